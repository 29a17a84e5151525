#pragma once
// The tablet's application delegate: a split view with the history list as its master and the
// main screen as its detail; the in-app browser is presented from the main screen.
#include <memory>
#include <string>

#include "app/TesmoraAppDelegate.h"

namespace platform::ui {
class SplitViewController;
}

namespace tesmora {

class TesmoraAppDelegate_iPad : public TesmoraAppDelegate {
public:
    // The window and the split view with its master and detail screens.
    void loadMainInterface() override;

    // Selects the main screen's Scan view when needed and opens its camera scanner.
    void displayScanner() override;
    void goToFacebook() override;
    void goToTwitter() override;
    void dismissContactModalView() override;

    std::shared_ptr<platform::ui::SplitViewController> splitViewController() const { return splitViewController_; }
    // The split view's master (the history list).
    std::shared_ptr<platform::ui::ViewController> rootViewController() const { return rootViewController_; }
    // The split view's detail (the main screen).
    std::shared_ptr<platform::ui::ViewController> detailViewController() const { return detailViewController_; }

protected:
    std::string deviceName() const override { return "iPad"; }
    void installRootScreens() override;
    std::shared_ptr<platform::ui::ViewController> browserPresenter() const override { return detailViewController_; }

private:
    std::shared_ptr<TabletMainScreen> mainScreen() const;
    void closeSettingsPopover();

    std::shared_ptr<platform::ui::SplitViewController> splitViewController_;
    std::shared_ptr<platform::ui::ViewController> rootViewController_;
    std::shared_ptr<platform::ui::ViewController> detailViewController_;
};

}  // namespace tesmora
