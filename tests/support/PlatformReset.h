#pragma once
// Puts the platform's process-wide state back as a new test expects it: no application
// delegate or window, empty analytics, no pending blocks or timers (after the worker finished),
// the phone profile and the XDG folders. Header-only, for test programs that link the UI kit.
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"

namespace tesmora::test {

inline void resetPlatformForTesting() {
    platform::Application::shared().setDelegate(nullptr);
    platform::ui::Window::resetForTesting();
    platform::AnalyticsTracker::resetForTesting();
    platform::Application::resetForTesting();
    platform::RunLoop::main().worker().waitUntilIdle();
    platform::RunLoop::main().resetForTesting();
    platform::DeviceProfile::setCurrent(platform::DeviceProfile::phone());
    platform::ui::Screen::main().configureFromDeviceProfile();
    platform::Paths::setDataFolder({});
}

}  // namespace tesmora::test
