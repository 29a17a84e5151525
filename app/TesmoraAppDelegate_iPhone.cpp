/*
 * Builds the phone's interface as a tab bar of five navigation stacks and answers the delegate's
 * lookups against it. loadMainInterface must run before installRootScreens, which titles the tabs
 * and puts the tab bar and the scanner overlay into the window. Every screen lookup goes through
 * tabRootViewController, which yields null until the tab bar exists. The in-app browser is
 * presented from the tab bar controller and closed on it.
 */
#include "app/TesmoraAppDelegate_iPhone.h"

#include "app/PhoneNavigator.h"
#include "app/Placeholders.h"
#include "creation/CreateViewController_iPhone.h"
#include "detail/BrowserPresentation.h"
#include "history/HistoryViewController_iPhone.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Window.h"
#include "scanning/ScanViewController_iPhone.h"
#include "settings/InfoViewController_iPhone.h"
#include "settings/SettingsViewController.h"
#include "tablet/TesmoraNavigationController.h"

namespace tesmora {

using namespace platform::ui;

void TesmoraAppDelegate_iPhone::loadMainInterface() {
    window_ = std::make_shared<Window>();
    navigator_ = std::make_shared<PhoneNavigator>(this);
    tabBarController_ = std::make_shared<TabBarController>();
    // The order must match the Tab enum, because a tab's position becomes both its tag and the
    // index tabRootViewController looks up: roots[2] is the History screen and kHistoryTab is 2.
    std::vector<std::shared_ptr<ViewController>> roots = {
        std::make_shared<ScanViewController_iPhone>(navigator_),
        std::make_shared<CreateViewController_iPhone>(navigator_),
        std::make_shared<HistoryViewController_iPhone>(navigator_),
        std::make_shared<SettingsViewController>(navigator_),
        std::make_shared<InfoViewController_iPhone>(navigator_),
    };
    std::vector<std::shared_ptr<ViewController>> tabs;
    // Scan, Create and History keep their stacks in the navigation controller that hands modal
    // screens on; on the phone none is set, so the stack presents them itself.
    for (std::size_t i = 0; i < roots.size(); ++i) {
        std::shared_ptr<NavigationController> nav;
        if (const int tab = static_cast<int>(i); tab == kScanTab || tab == kCreateTab || tab == kHistoryTab)
            nav = TesmoraNavigationController::withRoot(roots[i]);
        else
            nav = NavigationController::withRoot(roots[i]);
        nav->tabBarItem()->setTag(static_cast<int>(i));
        tabs.push_back(nav);
    }
    tabBarController_->setViewControllers(tabs);

    // The start-up overlay of the camera scanner: stopped and empty until the Scan tab uses it.
    platform::Rect frame = Screen::main().applicationFrame();
    activityIndicator_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge);
    // Centres the 37-point spinner: on a 320-wide frame its x is 160 - 18 = 142, so it spans 142
    // to 179.
    activityIndicator_->setFrame({frame.size.width / 2 - 18, frame.size.height / 2 - 18, 37, 37});
    activityIndicator_->setHidesWhenStopped(true);
    // The label sits 30 points below the vertical centre, inset 20 points on each side, so a
    // 320-wide frame gives it a width of 280.
    activityLabel_ = std::make_shared<Label>(platform::Rect{20, frame.size.height / 2 + 30, frame.size.width - 40, 21});
    activityLabel_->setTextAlignment(TextAlignment::Center);
    activityLabel_->setTextColor(platform::Color::white());
}

std::shared_ptr<ViewController> TesmoraAppDelegate_iPhone::tabRootViewController(int tab) const {
    if (!tabBarController_) return nullptr;
    const auto& tabs = tabBarController_->viewControllers();
    // A negative tab, or one at or past the count, gives null instead of indexing past the array.
    if (tab < 0 || tab >= static_cast<int>(tabs.size())) return nullptr;
    // A stack answers with its bottom (root) screen, not whatever is pushed on top; an empty
    // stack, or a tab that is not a stack, answers with the tab's own controller.
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(tabs[static_cast<std::size_t>(tab)]);
        nav && !nav->viewControllers().empty())
        return nav->viewControllers().front();
    return tabs[static_cast<std::size_t>(tab)];
}

std::shared_ptr<ScanViewController> TesmoraAppDelegate_iPhone::scanScreen() const {
    // Null before the tab bar is built or when the tab's root is not of the asked type; the same
    // holds for the two lookups below.
    return std::dynamic_pointer_cast<ScanViewController>(tabRootViewController(kScanTab));
}

std::shared_ptr<HistoryViewController> TesmoraAppDelegate_iPhone::historyList() const {
    return std::dynamic_pointer_cast<HistoryViewController>(tabRootViewController(kHistoryTab));
}

std::shared_ptr<CreateViewController> TesmoraAppDelegate_iPhone::createScreen() const {
    return std::dynamic_pointer_cast<CreateViewController>(tabRootViewController(kCreateTab));
}

void TesmoraAppDelegate_iPhone::installRootScreens() {
    static const char* const titles[] = {"Scan", "Create", "History", "Settings", "Info"};
    const auto& tabs = tabBarController_->viewControllers();
    // The bound of five stops a sixth tab from reading past titles; such a tab would simply stay
    // untitled.
    for (std::size_t i = 0; i < tabs.size() && i < 5; ++i) tabs[i]->tabBarItem()->setTitle(platform::L(titles[i]));
    window_->setRootViewController(tabBarController_);
    window_->addSubview(activityIndicator_);
    window_->addSubview(activityLabel_);
}

void TesmoraAppDelegate_iPhone::displayScanner() {
    if (!tabBarController_) return;
    // The Scan tab is selected first when another tab is shown.
    if (tabBarController_->selectedIndex() != kScanTab) tabBarController_->setSelectedIndex(kScanTab);
    if (auto scan = std::dynamic_pointer_cast<ScanViewController_iPhone>(tabRootViewController(kScanTab))) {
        // The pending-scanner flag is cleared only after the Scan root was found and its camera
        // opened; if the cast fails, the flag keeps its value.
        scan->scanWithCameraButtonTapped();
        setShouldDisplayScanner(false);
    }
}

void TesmoraAppDelegate_iPhone::returnToScanScreen() {
    if (!tabBarController_) return;
    // Any modal screen is dismissed without animation before the switch, so the Scan tab is not
    // left covered by it.
    if (tabBarController_->modalViewController()) tabBarController_->dismissModalViewControllerAnimated(false);
    tabBarController_->setSelectedIndex(kScanTab);
}

std::shared_ptr<ViewController> TesmoraAppDelegate_iPhone::browserPresenter() const {
    return tabBarController_;
}

void TesmoraAppDelegate_iPhone::goToFacebook() {
    presentBrowser(serviceSettings().socialPageURL, true, false);
}

void TesmoraAppDelegate_iPhone::goToTwitter() {
    openMicroblogProfile();
}

void TesmoraAppDelegate_iPhone::dismissContactModalView() {
    // Closes on the same controller browserPresenter returns, so the browser is dismissed from
    // where it was presented.
    closeBrowser(tabBarController_.get());
}

}  // namespace tesmora
