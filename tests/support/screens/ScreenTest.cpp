/*
 * Prepares each screen test on a virtual clock, its own data folder and defaults, a recording
 * application and a phone or tablet screen, then drives the main run loop for it. show makes the
 * window once and reuses it for later roots. settle runs queued work without moving the clock, and
 * advance moves the clock first, so a test calls one of them after an action before it checks the
 * screen. TearDown takes the root off before dropping the window and putting process-wide state
 * back.
 */
#include "tests/support/screens/ScreenTest.h"

#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Containers.h"
#include "tests/support/PlatformReset.h"

namespace tesmora::test {

void ScreenTest::SetUp() {
    auto& loop = platform::RunLoop::main();
    // The loop is cleared before the virtual clock is set, so blocks or timers left by an earlier
    // test cannot fall due at this test's time.
    loop.resetForTesting();
    loop.useVirtualClock(true);
    loop.setVirtualTime(kEpoch);
    platform::Paths::setDataFolder(data.path());
    platform::UserDefaults::resetStandardForTesting(data.path() / "defaults.json");
    platform::Application::resetForTesting();
    platform::Application::shared().setRecording(true);
    // The profile has to be current before the next line configures the main screen from it;
    // tablet() is virtual, so a fixture's override decides here.
    platform::DeviceProfile::setCurrent(tablet() ? platform::DeviceProfile::tablet()
                                                 : platform::DeviceProfile::phone());
    platform::ui::Screen::main().configureFromDeviceProfile();
    platform::ui::Window::resetForTesting();
}

void ScreenTest::TearDown() {
    if (window) window->setRootViewController(nullptr);
    window.reset();
    resetPlatformForTesting();
}

void ScreenTest::show(const std::shared_ptr<platform::ui::ViewController>& root) {
    if (!window) {
        window = platform::ui::Window::create();
        window->makeKeyAndVisible();
    }
    window->setRootViewController(root);
    settle();
}

std::shared_ptr<platform::ui::NavigationController> ScreenTest::showInNavigation(
    const std::shared_ptr<platform::ui::ViewController>& screen) {
    auto nav = platform::ui::NavigationController::withRoot(screen);
    show(nav);
    return nav;
}

void ScreenTest::settle() {
    // Three rounds, because each stage can post work for the others: a worker result posts a block
    // to the main loop, which may start an animation, whose end may queue more blocks.
    for (int i = 0; i < 3; ++i) {
        // Work of the worker queue (a page being read) posts its results first.
        platform::RunLoop::main().worker().waitUntilIdle();
        platform::ui::settleAnimations(30);
        platform::RunLoop::main().runUntilIdle();
    }
}

void ScreenTest::advance(double seconds) {
    // Timers that fall due within the interval run here, then settle finishes the work they post
    // at the new time.
    platform::RunLoop::main().advance(seconds);
    settle();
}

}  // namespace tesmora::test
