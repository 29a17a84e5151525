#pragma once
// The tablet's Navigator: the history list's codes go to the main screen's parse operation, the
// browser is presented on the main screen, answering the main screen's hand-offs, the generator is
// a pane of the main screen (showGenerator does nothing), and the settings and information
// screens fill the main screen's pop-overs.
#include <memory>

#include "app/AppNavigator.h"
#include "tablet/TabletMainScreen.h"

namespace tesmora {

class TabletNavigator : public AppNavigator {
public:
    explicit TabletNavigator(TesmoraAppDelegate* delegate) : AppNavigator(delegate) {}

    // The main screen, held weakly: set when the main interface loads.
    std::shared_ptr<TabletMainScreen> mainScreen() const { return mainScreen_.lock(); }
    void setMainScreen(std::weak_ptr<TabletMainScreen> screen) { mainScreen_ = std::move(screen); }

    // The code goes to the main screen's parse operation, as a scanned code, not in batch mode.
    void showStoredCodeOnMainScreen(const std::shared_ptr<Code>& code) override;
    // The tablet's browser, on the main screen (marked as showing a modal screen), answering its
    // hand-offs (the main screen's browserDelegate).
    void showBrowser(PresentingScreen& from, const BrowserRequest& request) override;
    std::shared_ptr<platform::ui::ViewController> settingsScreen() override;
    std::shared_ptr<platform::ui::ViewController> infoScreen(std::weak_ptr<InfoScreenHost> host) override;

private:
    std::weak_ptr<TabletMainScreen> mainScreen_;
};

}  // namespace tesmora
