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

class TabletMainScreen;
class TabletNavigator;

class TesmoraAppDelegate_iPad : public TesmoraAppDelegate {
public:
    // The window and the split view with its master and detail screens; the tablet's navigator
    // holds the main screen from then on.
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
    // The main screen as the application asks it (the one the tablet's navigator holds).
    std::shared_ptr<TabletMainScreen> mainScreen() const;
    const std::shared_ptr<TabletNavigator>& tabletNavigator() const { return tabletNavigator_; }

    // The main screen, the history list, the main screen's Create pane.
    std::shared_ptr<ScanViewController> scanScreen() const override;
    std::shared_ptr<HistoryViewController> historyList() const override;
    std::shared_ptr<CreateViewController> createScreen() const override;

protected:
    std::string deviceName() const override { return "iPad"; }
    void installRootScreens() override;
    std::shared_ptr<platform::ui::ViewController> browserPresenter() const override { return detailViewController_; }

private:
    void closeSettingsPopover();

    std::shared_ptr<TabletNavigator> tabletNavigator_;
    std::shared_ptr<platform::ui::SplitViewController> splitViewController_;
    std::shared_ptr<platform::ui::ViewController> rootViewController_;
    std::shared_ptr<platform::ui::ViewController> detailViewController_;
};

}  // namespace tesmora
