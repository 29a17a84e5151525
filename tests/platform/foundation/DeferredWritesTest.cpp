// Settings and usage reports of a short run are written once, as the application ends (or leaves
// the foreground), not at every change; nothing is lost on the way.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestSupport.h"

using namespace platform;
using tesmora::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Points the data folder at a TempDir and turns on deferred writes for each test, then undoes both
// and resets the shared application, tracker and run loop.
class DeferredWritesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set first, so the defaults file and the tracker's queue file both land in the TempDir.
        Paths::setDataFolder(dir.path());
        AnalyticsTracker::resetForTesting();
        UserDefaults::setWritesDeferred(true);
    }
    void TearDown() override {
        // Turned off before the rest, so no later test inherits deferred writes.
        UserDefaults::setWritesDeferred(false);
        Application::resetForTesting();
        AnalyticsTracker::resetForTesting();
        RunLoop::main().resetForTesting();
        Paths::setDataFolder({});
    }
    TempDir dir;
};

}  // namespace

TEST_F(DeferredWritesTest, SettingsAndReportsWaitForTheEndOfTheRunThenAreAllThere) {
    auto& defaults = UserDefaults::standard();
    defaults.setInteger("launch_count", 3);
    defaults.setString("name", "kept");
    // synchronize reports success, yet the checks below show no file is written while deferred.
    EXPECT_TRUE(defaults.synchronize());
    auto& tracker = AnalyticsTracker::shared();
    tracker.startTracker("UA-test", 0);
    tracker.trackEvent("Application", "Launched");
    // Nothing is written yet, and this run still reads its own values.
    EXPECT_FALSE(fs::exists(defaults.file()));
    EXPECT_FALSE(fs::exists(tracker.queueFile()));
    EXPECT_EQ(defaults.integerForKey("launch_count"), 3);

    // Ending the application writes the pending settings and the tracker queue.
    Application::shared().terminate();

    // One write each, holding everything.
    const UserDefaults reread(defaults.file());
    EXPECT_EQ(reread.integerForKey("launch_count"), 3);
    EXPECT_EQ(reread.stringForKey("name"), "kept");
    ASSERT_TRUE(fs::exists(tracker.queueFile()));
    // Resetting drops the tracker's memory, so the queue below is read back from the file: one
    // queued hit.
    AnalyticsTracker::resetForTesting();
    EXPECT_EQ(AnalyticsTracker::shared().queuedHits().size(), 1u);
}

TEST_F(DeferredWritesTest, LeavingTheForegroundWritesToo) {
    auto& defaults = UserDefaults::standard();
    defaults.setBool("flag", true);
    // Leaving the foreground writes deferred settings too, as the fresh read shows.
    Application::shared().enterBackground();
    EXPECT_TRUE(UserDefaults(defaults.file()).boolForKey("flag"));
    // Returns to the foreground so the application's state is back where the test found it.
    Application::shared().enterForeground();
}

TEST_F(DeferredWritesTest, WithoutDeferringEachChangeIsWrittenAtOnce) {
    // Turned off inside the test; TearDown turns it off as well.
    UserDefaults::setWritesDeferred(false);
    auto& defaults = UserDefaults::standard();
    defaults.setInteger("launch_count", 4);
    EXPECT_EQ(UserDefaults(defaults.file()).integerForKey("launch_count"), 4);
}
