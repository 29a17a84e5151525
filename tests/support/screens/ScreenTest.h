#pragma once
// The fixture of every screen test: the virtual clock at a fixed time, a data folder of its own
// with fresh user defaults, the application object recording what it would open, a phone (or
// tablet) screen and window, the Driver, and the platform's process-wide state put back on
// tear-down.
//
//   class HistoryTest : public test::ScreenTest {};
//   TEST_F(HistoryTest, ...) { show(navigationRoot(screen)); driver.tap("Edit"); settle(); ... }
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/Driver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {

class ScreenTest : public ::testing::Test {
public:
    // The virtual clock's start: 2025-12-06 05:46:40 UTC.
    static constexpr double kEpoch = 1765000000;

protected:
    // Which device the test runs on; a fixture may override it.
    virtual bool tablet() const { return false; }

    void SetUp() override;
    void TearDown() override;

    // Puts the screen at the root of the window (making the window first).
    void show(const std::shared_ptr<platform::ui::ViewController>& root);
    // The screen at the root of a navigation stack, on screen.
    std::shared_ptr<platform::ui::NavigationController> showInNavigation(
        const std::shared_ptr<platform::ui::ViewController>& screen);
    // Lets animations end and every block and timer that is due run (the clock does not move).
    static void settle();
    // Moves the virtual clock on, running what falls due, then settles.
    static void advance(double seconds);

    TempDir data;
    std::shared_ptr<platform::ui::Window> window;
    platform::ui::Driver driver;
};

}  // namespace tesmora::test
