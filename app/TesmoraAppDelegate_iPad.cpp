/*
 * Builds the tablet interface as a split view. Its master is a navigation controller rooted on the
 * history list, and its detail is the scan screen, driven by a TabletNavigator that also serves as
 * the delegate's navigator. Each screen getter reaches its screen through the navigator's main
 * screen or the root with a dynamic cast, so it yields null when the screen is absent or of
 * another type. loadMainInterface must run before installRootScreens, which only puts the built
 * split view into the window.
 */
#include "app/TesmoraAppDelegate_iPad.h"

#include "app/TabletNavigator.h"
#include "creation/CreateViewController.h"
#include "detail/BrowserPresentation.h"
#include "history/HistoryViewController_iPad.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Window.h"
#include "tablet/ScanViewController_iPad.h"

namespace tesmora {

using namespace platform::ui;

void TesmoraAppDelegate_iPad::loadMainInterface() {
    window_ = std::make_shared<Window>();
    tabletNavigator_ = std::make_shared<TabletNavigator>(this);
    // navigator_ is set before the screens are made, because each screen is given it on
    // construction.
    navigator_ = tabletNavigator_;
    splitViewController_ = std::make_shared<SplitViewController>();
    auto history = std::make_shared<HistoryViewController_iPad>(navigator_);
    rootViewController_ = history;
    auto main = std::make_shared<ScanViewController_iPad>(navigator_);
    main->setHistoryViewController(history);
    // A weak capture keeps the closure held by the screen from keeping the navigator alive, since
    // the navigator is given that same screen below.
    std::weak_ptr<TabletNavigator> navigator = tabletNavigator_;
    main->setDetailServices([navigator]() -> std::shared_ptr<CodeDetailServices> {
        auto n = navigator.lock();
        // Once the navigator is gone, the screen gets no detail services.
        return n ? n->detailServices() : nullptr;
    });
    splitViewController_->setDelegate(main->splitViewDelegate());
    tabletNavigator_->setMainScreen(main);
    detailViewController_ = main;
    splitViewController_->setViewControllers(
        {NavigationController::withRoot(rootViewController_), detailViewController_});
}

void TesmoraAppDelegate_iPad::installRootScreens() {
    window_->setRootViewController(splitViewController_);
}

std::shared_ptr<TabletMainScreen> TesmoraAppDelegate_iPad::mainScreen() const {
    return tabletNavigator_ ? tabletNavigator_->mainScreen() : nullptr;
}

std::shared_ptr<ScanViewController> TesmoraAppDelegate_iPad::scanScreen() const {
    return std::dynamic_pointer_cast<ScanViewController>(mainScreen());
}

std::shared_ptr<CreateViewController> TesmoraAppDelegate_iPad::createScreen() const {
    auto main = std::dynamic_pointer_cast<ScanViewController_iPad>(mainScreen());
    return main ? std::dynamic_pointer_cast<CreateViewController>(main->createViewController()) : nullptr;
}

std::shared_ptr<HistoryViewController> TesmoraAppDelegate_iPad::historyList() const {
    return std::dynamic_pointer_cast<HistoryViewController>(rootViewController_);
}

void TesmoraAppDelegate_iPad::displayScanner() {
    auto main = mainScreen();
    if (!main) return;
    // The tabs are switched only when the scan tab is not already selected. The camera scan then
    // starts in either case.
    if (main->selectedTabbarItemTag() != TabletMainScreen::kScanTabTag) {
        main->selectFirstTabbarItem();
        main->switchBetweenScanAndCreateViews(TabletMainScreen::kScanTabTag);
    }
    main->scanWithCameraTapped();
    // Cleared so that the scanner is not opened a second time for the same request.
    setShouldDisplayScanner(false);
}

void TesmoraAppDelegate_iPad::closeSettingsPopover() {
    auto main = mainScreen();
    if (!main) return;
    if (auto popover = main->settingsPopoverController()) popover->dismissPopoverAnimated(true);
    // Cleared even when no popover was showing, so the screen keeps no dismissed controller.
    main->setSettingsPopoverController(nullptr);
}

void TesmoraAppDelegate_iPad::goToFacebook() {
    // The popover is closed first so that the browser does not open beneath it.
    closeSettingsPopover();
    presentBrowser(serviceSettings().socialPageURL, true, false);
}

void TesmoraAppDelegate_iPad::goToTwitter() {
    closeSettingsPopover();
    openMicroblogProfile();
}

void TesmoraAppDelegate_iPad::dismissContactModalView() {
    // The detail screen is passed as the screen the browser belongs to.
    closeBrowser(detailViewController_.get());
}

}  // namespace tesmora
