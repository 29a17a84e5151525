#include "platform/foundation/Application.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Notification.h"
#include "tests/support/TestSupport.h"

using namespace platform;
using tesmora::test::TempDir;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::resetForTesting();
        RunLoop::main().resetForTesting();
        RunLoop::main().useVirtualClock(true);
        NotificationCenter::defaultCenter().removeAllObserversForTesting();
        DeviceProfile::setCurrent(DeviceProfile::phone());
    }
    void TearDown() override {
        Application::resetForTesting();
        RunLoop::main().resetForTesting();
        NotificationCenter::defaultCenter().removeAllObserversForTesting();
        DeviceProfile::setCurrent(DeviceProfile::phone());
    }
    Application& app() { return Application::shared(); }
};

}  // namespace

TEST_F(ApplicationTest, SchemesThisDeviceOpens) {
    EXPECT_TRUE(app().canOpenURL("http://example.org"));
    EXPECT_TRUE(app().canOpenURL("HTTPS://example.org"));
    EXPECT_TRUE(app().canOpenURL("mailto:a@b.c"));
    EXPECT_TRUE(app().canOpenURL("tel:123"));
    EXPECT_TRUE(app().canOpenURL("sms:123"));
    EXPECT_FALSE(app().canOpenURL("facetime:123"));
    EXPECT_FALSE(app().canOpenURL("no scheme"));
    EXPECT_FALSE(app().canOpenURL("-flag:x"));
    app().registerScheme("FaceTime");
    EXPECT_TRUE(app().canOpenURL("facetime:123"));
    DeviceProfile::setCurrent(DeviceProfile::tablet());
    EXPECT_FALSE(app().canOpenURL("tel:123"));
    EXPECT_TRUE(app().canOpenURL("http://example.org"));
}

TEST_F(ApplicationTest, RecordingModeRecordsInsteadOfOpening) {
    app().setRecording(true);
    app().setOpenerCommand({"/nonexistent/opener"});
    EXPECT_TRUE(app().openURL("http://example.org/a"));
    EXPECT_FALSE(app().openURL("unknown:x"));
    EXPECT_EQ(app().openedURLs(), (std::vector<std::string>{"http://example.org/a"}));
}

TEST_F(ApplicationTest, OpenerGetsTheUrlAsOneArgumentWithoutAShell) {
    TempDir dir;
    const auto script = dir.path() / "opener.sh";
    const auto out = dir.path() / "argv.txt";
    const auto marker = dir.path() / "pwned";
    ASSERT_TRUE(writeFileAtomically(
        script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" + out.string() + "\"\n", 0755));
    app().setOpenerCommand({script.string(), "--new-window"});
    const std::string url =
        "http://example.org/a b;touch " + marker.string() + "$(touch " + marker.string() + ")`id`'\"";
    EXPECT_TRUE(app().openURL(url));
    EXPECT_EQ(readFile(out), "[--new-window]\n[" + url + "]\n");
    EXPECT_FALSE(std::filesystem::exists(marker));

    app().setOpenerCommand({(dir.path() / "missing").string()});
    EXPECT_FALSE(app().openURL("http://example.org"));
}

TEST_F(ApplicationTest, LifeCycleCallsTheDelegateThenBroadcasts) {
    struct Recorder : ApplicationDelegate {
        std::string* trace;
        bool didFinishLaunchingWithOptions(const LaunchOptions& o) override {
            *trace += "launch(" + std::to_string(o.size()) + ") ";
            return true;
        }
        void applicationDidBecomeActive() override { *trace += "active "; }
        void applicationWillResignActive() override { *trace += "resign "; }
        void applicationDidEnterBackground() override { *trace += "background "; }
        void applicationWillEnterForeground() override { *trace += "foreground "; }
        void applicationWillTerminate() override { *trace += "terminate "; }
        bool handleOpenURL(const std::string& url) override {
            *trace += "url:" + url + " ";
            return true;
        }
    };
    std::string trace;
    auto d = std::make_shared<Recorder>();
    d->trace = &trace;
    app().setDelegate(d);
    int observer = 0;
    for (const char* name : {kApplicationDidBecomeActiveNotification, kApplicationDidEnterBackgroundNotification,
                             kApplicationWillTerminateNotification})
        NotificationCenter::defaultCenter().addObserver(&observer, name, nullptr,
                                                        [&](const Notification& n) { trace += "[" + n.name + "] "; });
    EXPECT_TRUE(app().launch({{kLaunchOptionsURLKey, Value("tesmora://scan")}}));
    app().becomeActive();
    EXPECT_EQ(app().applicationState(), ApplicationState::Active);
    app().resignActive();
    app().enterBackground();
    EXPECT_EQ(app().applicationState(), ApplicationState::Background);
    app().enterForeground();
    app().terminate();
    EXPECT_TRUE(app().receiveURL("tesmora://x", "other"));
    EXPECT_EQ(trace,
              "launch(1) active [UIApplicationDidBecomeActiveNotification] resign background "
              "[UIApplicationDidEnterBackgroundNotification] foreground terminate "
              "[UIApplicationWillTerminateNotification] url:tesmora://x ");
}

TEST_F(ApplicationTest, BackgroundTasksEndOrExpire) {
    int expired = 0;
    int a = kInvalidBackgroundTask, b = kInvalidBackgroundTask;
    a = app().beginBackgroundTask([&] {
        ++expired;
        app().endBackgroundTask(a);
        a = kInvalidBackgroundTask;
    });
    b = app().beginBackgroundTask([&] { ++expired; });
    EXPECT_NE(a, kInvalidBackgroundTask);
    EXPECT_NE(a, b);
    EXPECT_EQ(app().backgroundTaskCount(), 2u);
    app().endBackgroundTask(b);
    EXPECT_EQ(app().backgroundTaskCount(), 1u);

    // Expiry comes the allowed time after entering the background, on the run loop.
    app().setBackgroundTimeAllowed(30);
    app().enterBackground();
    RunLoop::main().advance(29);
    EXPECT_EQ(expired, 0);
    RunLoop::main().advance(1);
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(a, kInvalidBackgroundTask);
    EXPECT_EQ(app().backgroundTaskCount(), 0u);

    // Returning to the foreground stops the countdown; tests can also expire at once.
    int c = app().beginBackgroundTask([&] { ++expired; });
    (void)c;
    app().enterForeground();
    RunLoop::main().advance(100);
    EXPECT_EQ(expired, 1);
    app().expireBackgroundTasks();
    EXPECT_EQ(expired, 2);
    EXPECT_EQ(app().backgroundTaskCount(), 0u);
}

TEST_F(ApplicationTest, IndicatorAndLocalNotifications) {
    app().setNetworkActivityIndicatorVisible(true);
    EXPECT_TRUE(app().isNetworkActivityIndicatorVisible());
    app().scheduleLocalNotification("Upload to Dropbox completed for file a.zip.");
    ASSERT_EQ(app().localNotifications().size(), 1u);
    EXPECT_EQ(app().localNotifications()[0].alertBody, "Upload to Dropbox completed for file a.zip.");
}
