#pragma once
// The phone's Navigator: the browser and the generator are presented on the asking tab screen,
// and the tab bar, the History tab and the camera scanner's start-up overlay are the phone's.
#include "app/AppNavigator.h"

namespace tesmora {

class PhoneNavigator : public AppNavigator {
public:
    explicit PhoneNavigator(TesmoraAppDelegate* delegate) : AppNavigator(delegate) {}

    // The phone's browser with the screen's presenter as its delegate.
    void showBrowser(PresentingScreen& from, const BrowserRequest& request) override;
    // The phone's generator, with the cloud storage's uploads.
    void showGenerator(PresentingScreen& from, const std::string& code) override;

    void switchToHistoryTab() override;
    std::shared_ptr<platform::ui::TabBar> tabBar() const override;
    std::shared_ptr<platform::ui::Label> activityLabel() const override;
    std::shared_ptr<platform::ui::ActivityIndicatorView> activityIndicator() const override;
};

}  // namespace tesmora
