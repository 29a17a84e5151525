#pragma once
// A fixture for UI kit tests: a fresh phone (or tablet) window, the virtual clock, and a data
// folder of its own.
#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"

namespace platform::ui::test {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { start(false); }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        window.reset();
        Window::resetForTesting();
        RunLoop::main().resetForTesting();
        Paths::setDataFolder({});
        DeviceProfile::setCurrent(DeviceProfile::phone());
        Screen::main().configureFromDeviceProfile();
    }
    // Starts again on the tablet.
    void useTablet() { start(true); }
    void start(bool tablet) {
        if (window) window->setRootViewController(nullptr);
        window.reset();
        RunLoop::main().resetForTesting();
        RunLoop::main().useVirtualClock(true);
        DeviceProfile::setCurrent(tablet ? DeviceProfile::tablet() : DeviceProfile::phone());
        Window::resetForTesting();
        Paths::setDataFolder(dir.path());
        window = Window::create();
        window->makeKeyAndVisible();
    }
    // Lets animations and transitions finish.
    void settle() { RunLoop::main().advance(2.0); }

    tesmora::test::TempDir dir;
    std::shared_ptr<Window> window;
    Driver driver;
};

}  // namespace platform::ui::test
