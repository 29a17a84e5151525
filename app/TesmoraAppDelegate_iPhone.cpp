#include "app/TesmoraAppDelegate_iPhone.h"

#include "app/Placeholders.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Window.h"

namespace tesmora {

using namespace platform::ui;

namespace {

// The Scan screen of a tab: the screen itself or the first screen of its navigation stack.
std::shared_ptr<PhoneScanScreen> scanScreenOf(const std::shared_ptr<ViewController>& vc) {
    if (auto scan = std::dynamic_pointer_cast<PhoneScanScreen>(vc)) return scan;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc); nav && !nav->viewControllers().empty())
        return std::dynamic_pointer_cast<PhoneScanScreen>(nav->viewControllers().front());
    return nullptr;
}

TesmoraAppDelegate_iPhone::ScanScreenFactory& scanScreenFactory() {
    static TesmoraAppDelegate_iPhone::ScanScreenFactory factory;
    return factory;
}

// The Scan tab's screen: the installed one, else the stand-in.
std::shared_ptr<ViewController> makeScanScreen() {
    std::shared_ptr<ViewController> screen;
    if (scanScreenFactory()) screen = scanScreenFactory()();
    if (!screen) screen = std::make_shared<ScanPlaceholderViewController>();
    return screen;
}

}  // namespace

void TesmoraAppDelegate_iPhone::setScanScreenFactory(ScanScreenFactory factory) {
    scanScreenFactory() = std::move(factory);
}

void TesmoraAppDelegate_iPhone::loadMainInterface() {
    window_ = std::make_shared<Window>();
    tabBarController_ = std::make_shared<TabBarController>();
    std::vector<std::shared_ptr<ViewController>> roots = {
        makeScanScreen(),
        std::make_shared<PlaceholderViewController>(platform::L("Create"), "CreateViewController_iPhone"),
        std::make_shared<PlaceholderViewController>(platform::L("History"), "HistoryViewController_iPhone"),
        std::make_shared<PlaceholderViewController>(platform::L("Settings"), "SettingsViewController"),
        std::make_shared<PlaceholderViewController>(platform::L("Info"), "InfoViewController"),
    };
    std::vector<std::shared_ptr<ViewController>> tabs;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        auto nav = NavigationController::withRoot(roots[i]);
        nav->tabBarItem()->setTag(static_cast<int>(i));
        tabs.push_back(nav);
    }
    tabBarController_->setViewControllers(tabs);

    // The start-up overlay of the camera scanner: stopped and empty until the Scan tab uses it.
    platform::Rect frame = Screen::main().applicationFrame();
    activityIndicator_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge);
    activityIndicator_->setFrame({frame.size.width / 2 - 18, frame.size.height / 2 - 18, 37, 37});
    activityIndicator_->setHidesWhenStopped(true);
    activityLabel_ = std::make_shared<Label>(platform::Rect{20, frame.size.height / 2 + 30, frame.size.width - 40, 21});
    activityLabel_->setTextAlignment(TextAlignment::Center);
    activityLabel_->setTextColor(platform::Color::white());
}

std::shared_ptr<ViewController> TesmoraAppDelegate_iPhone::tabRootViewController(int tab) const {
    if (!tabBarController_) return nullptr;
    const auto& tabs = tabBarController_->viewControllers();
    if (tab < 0 || tab >= static_cast<int>(tabs.size())) return nullptr;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(tabs[static_cast<std::size_t>(tab)]);
        nav && !nav->viewControllers().empty())
        return nav->viewControllers().front();
    return tabs[static_cast<std::size_t>(tab)];
}

void TesmoraAppDelegate_iPhone::installRootScreens() {
    static const char* const titles[] = {"Scan", "Create", "History", "Settings", "Info"};
    const auto& tabs = tabBarController_->viewControllers();
    for (std::size_t i = 0; i < tabs.size() && i < 5; ++i) tabs[i]->tabBarItem()->setTitle(platform::L(titles[i]));
    window_->setRootViewController(tabBarController_);
    window_->addSubview(activityIndicator_);
    window_->addSubview(activityLabel_);
}

void TesmoraAppDelegate_iPhone::displayScanner() {
    if (!tabBarController_) return;
    // The Scan tab is selected first when another tab is shown.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto scan = scanScreenOf(tabBarController_->selectedViewController())) {
            scan->scanWithCameraButtonTapped();
            setShouldDisplayScanner(false);
            return;
        }
        tabBarController_->setSelectedIndex(kScanTab);
    }
}

void TesmoraAppDelegate_iPhone::returnToScanScreen() {
    if (!tabBarController_) return;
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
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    if (tabBarController_) tabBarController_->dismissModalViewControllerAnimated(true);
}

}  // namespace tesmora
