#include "app/TesmoraAppDelegate_iPad.h"

#include "app/AppNavigator.h"
#include "app/Placeholders.h"
#include "history/HistoryViewController_iPad.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Window.h"

namespace tesmora {

using namespace platform::ui;

void TesmoraAppDelegate_iPad::loadMainInterface() {
    window_ = std::make_shared<Window>();
    navigator_ = std::make_shared<AppNavigator>(this, true);
    splitViewController_ = std::make_shared<SplitViewController>();
    rootViewController_ = std::make_shared<HistoryViewController_iPad>(navigator_);
    detailViewController_ = std::make_shared<TabletMainPlaceholderViewController>(navigator_);
    splitViewController_->setViewControllers(
        {NavigationController::withRoot(rootViewController_), detailViewController_});
}

void TesmoraAppDelegate_iPad::installRootScreens() {
    window_->setRootViewController(splitViewController_);
}

std::shared_ptr<TabletMainScreen> TesmoraAppDelegate_iPad::mainScreen() const {
    return std::dynamic_pointer_cast<TabletMainScreen>(detailViewController_);
}

void TesmoraAppDelegate_iPad::displayScanner() {
    auto main = mainScreen();
    if (!main) return;
    if (main->selectedTabbarItemTag() != TabletMainScreen::kScanTabTag) {
        main->selectFirstTabbarItem();
        main->switchBetweenScanAndCreateViews(TabletMainScreen::kScanTabTag);
    }
    main->scanWithCameraTapped();
    setShouldDisplayScanner(false);
}

void TesmoraAppDelegate_iPad::closeSettingsPopover() {
    auto main = mainScreen();
    if (!main) return;
    if (auto popover = main->settingsPopoverController()) popover->dismissPopoverAnimated(true);
    main->setSettingsPopoverController(nullptr);
}

void TesmoraAppDelegate_iPad::goToFacebook() {
    closeSettingsPopover();
    presentBrowser(serviceSettings().socialPageURL, true, false);
}

void TesmoraAppDelegate_iPad::goToTwitter() {
    closeSettingsPopover();
    openMicroblogProfile();
}

void TesmoraAppDelegate_iPad::dismissContactModalView() {
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    if (detailViewController_) detailViewController_->dismissModalViewControllerAnimated(true);
}

}  // namespace tesmora
