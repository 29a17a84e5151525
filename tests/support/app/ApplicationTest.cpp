/*
 * Steps around ScreenTest: setup clears the delegate, runs the base setup, empties analytics and,
 * when steppedCamera says so, turns on the camera's step mode. Teardown turns that mode off and
 * resets the capture devices before the base teardown. The launch helpers narrow
 * launchApplication's delegate to the phone or tablet type.
 */
#include "tests/support/app/ApplicationTest.h"

#include "app/TesmoraAppDelegateLaunch.h"
#include "platform/foundation/Analytics.h"
#include "platform/media/Camera.h"
#include "platform/ui/Window.h"

namespace tesmora::test {

void ApplicationTest::SetUp() {
    platform::Application::shared().setDelegate(nullptr);
    ScreenTest::SetUp();
    platform::AnalyticsTracker::resetForTesting();
    if (steppedCamera()) platform::media::CaptureSession::setStepMode(true);
}

void ApplicationTest::TearDown() {
    if (steppedCamera()) {
        platform::media::CaptureSession::setStepMode(false);
        platform::media::CaptureDevice::resetDevicesForTesting();
    }
    ScreenTest::TearDown();
}

std::shared_ptr<TesmoraAppDelegate_iPhone> ApplicationTest::launchPhone(const platform::LaunchOptions& options) {
    // dynamic_pointer_cast yields null when the launched delegate is not the phone kind.
    return std::dynamic_pointer_cast<TesmoraAppDelegate_iPhone>(launchApplication(false, options));
}

std::shared_ptr<TesmoraAppDelegate_iPad> ApplicationTest::launchTablet(const platform::LaunchOptions& options) {
    return std::dynamic_pointer_cast<TesmoraAppDelegate_iPad>(launchApplication(true, options));
}

std::shared_ptr<platform::ui::AlertView> ApplicationTest::alert() {
    auto window = platform::ui::Window::keyWindowShared();
    return window ? window->visibleAlert() : nullptr;
}

std::string ApplicationTest::alertText() {
    auto shown = alert();
    return shown ? shown->title() + " / " + shown->message() : std::string();
}

}  // namespace tesmora::test
