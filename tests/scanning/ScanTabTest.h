#pragma once
// The fixture of the phone's Scan tab tests: the screen test's clock, data folder and platform,
// the system sounds reset, a recording navigator, and the Scan tab shown as the first of three
// tabs.
#include <memory>

#include "platform/media/Sound.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Window.h"
#include "scanning/ScanViewController_iPhone.h"
#include "tests/support/screens/RecordingNavigator.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {

class ScanTabTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        platform::media::SystemSounds::resetForTesting();
        navigator = std::make_shared<RecordingNavigator>();
    }
    void TearDown() override {
        releaseScanTab();
        ScreenTest::TearDown();
    }
    // Lets go of the tab, its window and the navigator (before the platform is put back).
    void releaseScanTab() {
        scan.reset();
        window.reset();
        tabs.reset();
        navigator.reset();
    }

    // The Scan tab as the first of three tabs, on screen.
    void showScanTab() {
        namespace ui = platform::ui;
        scan = std::make_shared<ScanViewController_iPhone>(navigator);
        tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({ui::NavigationController::withRoot(scan),
                                  ui::NavigationController::withRoot(std::make_shared<ui::ViewController>()),
                                  ui::NavigationController::withRoot(std::make_shared<ui::ViewController>())});
        navigator->setTabBar(tabs->tabBar());
        window = ui::Window::create();
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        ScreenTest::settle();
    }
    // The screen on top of the Scan tab's navigation stack.
    std::shared_ptr<platform::ui::ViewController> topScreen() const {
        return scan->navigationController()->topViewController();
    }

    std::shared_ptr<RecordingNavigator> navigator;
    std::shared_ptr<platform::ui::TabBarController> tabs;
    std::shared_ptr<ScanViewController_iPhone> scan;
};

}  // namespace tesmora::test
