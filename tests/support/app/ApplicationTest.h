#pragma once
// The fixture of the tests that run the whole application (the real delegate, its navigator and
// screens): the screen test's clock, data folder and platform, with no application delegate and
// empty analytics before the start, the camera in step mode where a fixture asks for it, and the
// application's launch and alerts at hand.
//
//   class HistoryInApplicationTest : public test::ApplicationTest {};
//   TEST_F(HistoryInApplicationTest, ...) { auto d = launchPhone(); ... EXPECT_EQ(alertText(), "..."); }
#include <memory>
#include <string>

#include "app/TesmoraAppDelegate_iPad.h"
#include "app/TesmoraAppDelegate_iPhone.h"
#include "platform/foundation/Application.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {

class ApplicationTest : public ScreenTest {
protected:
    // Whether the camera hands over a frame only when a test asks for one; a fixture may override it.
    virtual bool steppedCamera() const { return false; }

    void SetUp() override;
    void TearDown() override;

    // Starts the application on a phone or a tablet (see launchApplication).
    static std::shared_ptr<TesmoraAppDelegate_iPhone> launchPhone(const platform::LaunchOptions& options = {});
    static std::shared_ptr<TesmoraAppDelegate_iPad> launchTablet(const platform::LaunchOptions& options = {});

    // The alert on the key window (none when there is no key window or no alert).
    static std::shared_ptr<platform::ui::AlertView> alert();
    // That alert's "title / message"; "" when none is shown.
    static std::string alertText();
};

}  // namespace tesmora::test
