/*
 * Tests the shared Application: which URL schemes it reports it can open, whether from the device
 * profile, registration, the desktop's handler files and lists or its own resources folder; how
 * openURL records URLs or starts an opener process; life-cycle delegate calls and broadcasts;
 * background task expiry; and local notifications. The fixture points every XDG folder variable
 * into a fresh TempDir. Before and after each test it resets the application, the main run loop,
 * the notification center and the device profile, so the shared objects start alike. Timers run on
 * the run loop's virtual clock and fire only through advance(). Work done by child processes is
 * awaited by polling.
 */
#include "platform/foundation/Application.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/foundation/Date.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/SchemeHandlers.h"
#include "tests/support/TestSupport.h"

using namespace platform;
using tesmora::test::TempDir;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is saved before it is overwritten, so the destructor can put it back; a
    // variable that was unset is unset again, not set to empty.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    // Only the pointer to the name is kept, so the name must outlive the object; every use here
    // passes a string literal.
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Waits (at most a minute) until the condition holds.
bool eventually(const std::function<bool()>& condition) {
    // 6000 tries 10 ms apart come to about a minute; the check after the loop gives one more
    // chance after the last sleep.
    for (int i = 0; i < 6000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Member order matters: xdg is built before the variables that name its path, and members are
// destroyed in reverse, so the variables are restored before the folder goes.
class ApplicationTest : public ::testing::Test {
protected:
    // The desktop's scheme handlers come from these folders only, empty unless a test adds some.
    TempDir xdg;
    // Only the variables are set; the folders do not exist until a test writes a file into them.
    ScopedEnv configHome{"XDG_CONFIG_HOME", (xdg.path() / "config").string()};
    ScopedEnv configDirs{"XDG_CONFIG_DIRS", (xdg.path() / "etc").string()};
    ScopedEnv dataHome{"XDG_DATA_HOME", (xdg.path() / "data").string()};
    ScopedEnv dataDirs{"XDG_DATA_DIRS", (xdg.path() / "usr").string()};
    // With the desktop named "Test", a list named "test-mimeapps.list" in these folders applies,
    // as SchemesTheDesktopHasProgramsFor relies on.
    ScopedEnv desktop{"XDG_CURRENT_DESKTOP", "Test"};

    void SetUp() override {
        Application::resetForTesting();
        RunLoop::main().resetForTesting();
        // With the virtual clock, expiry and notification dates are reached by RunLoop::advance
        // rather than by waiting.
        RunLoop::main().useVirtualClock(true);
        NotificationCenter::defaultCenter().removeAllObserversForTesting();
        // The phone profile counts tel and sms as openable; SchemesThisDeviceOpens shows that the
        // tablet profile refuses tel.
        DeviceProfile::setCurrent(DeviceProfile::phone());
    }
    // Resetting again keeps anything left by this test, such as observers or background tasks,
    // from reaching the next test.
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
    // The scheme is matched without regard to case ("HTTPS"). A string with no scheme, or one
    // whose scheme starts with '-', is refused.
    EXPECT_TRUE(app().canOpenURL("http://example.org"));
    EXPECT_TRUE(app().canOpenURL("HTTPS://example.org"));
    EXPECT_TRUE(app().canOpenURL("mailto:a@b.c"));
    EXPECT_TRUE(app().canOpenURL("tel:123"));
    EXPECT_TRUE(app().canOpenURL("sms:123"));
    EXPECT_FALSE(app().canOpenURL("facetime:123"));
    EXPECT_FALSE(app().canOpenURL("no scheme"));
    EXPECT_FALSE(app().canOpenURL("-flag:x"));
    // A scheme registered in mixed case then answers for its lowercase form.
    app().registerScheme("FaceTime");
    EXPECT_TRUE(app().canOpenURL("facetime:123"));
    // A profile change takes effect at the next question: tel is refused on the tablet while http
    // still opens.
    DeviceProfile::setCurrent(DeviceProfile::tablet());
    EXPECT_FALSE(app().canOpenURL("tel:123"));
    EXPECT_TRUE(app().canOpenURL("http://example.org"));
}

TEST_F(ApplicationTest, RecordingModeRecordsInsteadOfOpening) {
    // The opener is a path that does not exist. openURL can return true only because recording
    // mode stores the URL without running anything. An unknown scheme is refused and not recorded.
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
    // The script prints each argument in brackets on its own line into a ".part" file, then
    // renames it, so the test never reads half-written output.
    ASSERT_TRUE(writeFileAtomically(script,
                                    "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" + out.string() +
                                        ".part\"\nmv \"" + out.string() + ".part\" \"" + out.string() + "\"\n",
                                    0755));
    // The extra opener argument must arrive before the URL, unsplit.
    app().setOpenerCommand({script.string(), "--new-window"});
    // Holds a space, a semicolon, "$( )", backquotes and both quote kinds. Had any shell read the
    // URL, one of the touch commands would have made the marker file.
    const std::string url =
        "http://example.org/a b;touch " + marker.string() + "$(touch " + marker.string() + ")`id`'\"";
    EXPECT_TRUE(app().openURL(url));
    // openURL returns before the opener has finished, so the test waits for the output file.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(out); }));  // the opener runs on its own
    EXPECT_EQ(readFile(out), "[--new-window]\n[" + url + "]\n");
    EXPECT_FALSE(std::filesystem::exists(marker));

    // An opener that cannot be started makes openURL return false at once, even though a working
    // opener runs on its own.
    app().setOpenerCommand({(dir.path() / "missing").string()});
    EXPECT_FALSE(app().openURL("http://example.org"));
}

TEST_F(ApplicationTest, LifeCycleCallsTheDelegateThenBroadcasts) {
    // Each overridden delegate call appends a word to the shared trace, so its order can be
    // compared with that of the broadcasts.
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
    // Only the address of this variable is used, as the observer's identity.
    int observer = 0;
    // Observers are added for three broadcasts only, so the trace shows where each of them falls
    // relative to its delegate call.
    for (const char* name : {kApplicationDidBecomeActiveNotification, kApplicationDidEnterBackgroundNotification,
                             kApplicationWillTerminateNotification})
        NotificationCenter::defaultCenter().addObserver(&observer, name, nullptr,
                                                        [&](const Notification& n) { trace += "[" + n.name + "] "; });
    // One launch option, so the delegate writes "launch(1)".
    EXPECT_TRUE(app().launch({{kLaunchOptionsURLKey, Value("tesmora://scan")}}));
    app().becomeActive();
    EXPECT_EQ(app().applicationState(), ApplicationState::Active);
    app().resignActive();
    app().enterBackground();
    EXPECT_EQ(app().applicationState(), ApplicationState::Background);
    app().enterForeground();
    app().terminate();
    EXPECT_TRUE(app().receiveURL("tesmora://x", "other"));
    // For each observed event the delegate's call comes before the broadcast. resign and
    // foreground have no bracketed entry because no observer was added for them. receiveURL still
    // reaches the delegate after terminate.
    EXPECT_EQ(trace,
              "launch(1) active [UIApplicationDidBecomeActiveNotification] resign background "
              "[UIApplicationDidEnterBackgroundNotification] foreground terminate "
              "[UIApplicationWillTerminateNotification] url:tesmora://x ");
}

TEST_F(ApplicationTest, BackgroundTasksEndOrExpire) {
    int expired = 0;
    int a = kInvalidBackgroundTask, b = kInvalidBackgroundTask;
    // This handler ends its own task and clears a; b's handler never runs because b is ended
    // before any expiry.
    a = app().beginBackgroundTask([&] {
        ++expired;
        app().endBackgroundTask(a);
        a = kInvalidBackgroundTask;
    });
    b = app().beginBackgroundTask([&] { ++expired; });
    EXPECT_NE(a, kInvalidBackgroundTask);
    EXPECT_NE(a, b);
    EXPECT_EQ(app().backgroundTaskCount(), 2u);
    // Ending a task by hand lowers the count at once, with no handler call.
    app().endBackgroundTask(b);
    EXPECT_EQ(app().backgroundTaskCount(), 1u);

    // Expiry comes the allowed time after entering the background, on the run loop.
    app().setBackgroundTimeAllowed(30);
    // The countdown starts on entering the background. With 30 s allowed, advance(29) fires
    // nothing and the next advance(1) reaches 30 and runs a's handler.
    app().enterBackground();
    RunLoop::main().advance(29);
    EXPECT_EQ(expired, 0);
    RunLoop::main().advance(1);
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(a, kInvalidBackgroundTask);
    // a's handler ended the only remaining task, so none is left.
    EXPECT_EQ(app().backgroundTaskCount(), 0u);

    // Returning to the foreground stops the countdown; tests can also expire at once.
    int c = app().beginBackgroundTask([&] { ++expired; });
    (void)c;
    // Back in the foreground no expiry is pending, so 100 s pass with c still alive and its
    // handler unrun.
    app().enterForeground();
    RunLoop::main().advance(100);
    EXPECT_EQ(expired, 1);
    // Expires at once; the count is 0 even though c's handler never ends c, so expiring removes
    // the task itself.
    app().expireBackgroundTasks();
    EXPECT_EQ(expired, 2);
    EXPECT_EQ(app().backgroundTaskCount(), 0u);
}

TEST_F(ApplicationTest, IndicatorAndLocalNotifications) {
    // The setter and getter are checked together, and the indicator stays visible until it is set
    // otherwise.
    app().setNetworkActivityIndicatorVisible(true);
    EXPECT_TRUE(app().isNetworkActivityIndicatorVisible());
    // Scheduled with no date, so the notification goes straight into the list of delivered ones.
    app().scheduleLocalNotification("Upload to Dropbox completed for file a.zip.");
    ASSERT_EQ(app().localNotifications().size(), 1u);
    EXPECT_EQ(app().localNotifications()[0].alertBody, "Upload to Dropbox completed for file a.zip.");
}

TEST_F(ApplicationTest, NotificationsAreShownWhenTheirDateComesAndWaitTillThen) {
    std::vector<std::string> shown;
    // The presenter receives each notification as it is shown, in order of showing.
    app().setNotificationPresenter([&](const platform::LocalNotification& n) { shown.push_back(n.alertBody); });
    app().scheduleLocalNotification("now");
    // This is the only notification dated ahead, 60 s on, so it alone stays in
    // scheduledLocalNotifications.
    app().scheduleLocalNotification("in a minute", platform::nowSeconds() + 60);
    // A date of 1 lies long past and is shown at once, like the undated one, in the order of
    // scheduling.
    app().scheduleLocalNotification("long ago", 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"now", "long ago"}));
    ASSERT_EQ(app().scheduledLocalNotifications().size(), 1u);
    EXPECT_EQ(app().scheduledLocalNotifications()[0].alertBody, "in a minute");
    // 59 s on, nothing new has shown; one more second reaches the date and shows it.
    platform::RunLoop::main().advance(59);
    EXPECT_EQ(shown.size(), 2u);
    platform::RunLoop::main().advance(1);
    EXPECT_EQ(shown, (std::vector<std::string>{"now", "long ago", "in a minute"}));
    EXPECT_TRUE(app().scheduledLocalNotifications().empty());
    // localNotifications keeps all three after showing, while the scheduled list empties.
    EXPECT_EQ(app().localNotifications().size(), 3u);
}

namespace {

// Child processes of this one that have ended and were not waited for.
int zombieChildren() {
    // Counts this process's ended children that were not waited for, by reading /proc/<pid>/stat
    // for each entry.
    int zombies = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(e.path() / "stat");
        std::string line;
        // Entries of /proc that are not processes have no stat file, so the read fails and they
        // are skipped.
        if (!std::getline(in, line)) continue;
        // The command name in parentheses may itself hold spaces or ')', so the last ')' is
        // searched for. Skipping ") " reaches the state and parent fields: "12 (a b) Z 34 ..."
        // gives state 'Z' and parent 34.
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && state == 'Z') ++zombies;
    }
    return zombies;
}

}  // namespace

TEST_F(ApplicationTest, ASlowOpenerDoesNotHoldTheApplication) {
    TempDir dir;
    const auto script = dir.path() / "slow-opener.sh";
    const auto gate = dir.path() / "gate";
    const auto done = dir.path() / "done";
    // cat blocks opening the FIFO until a writer comes, so the opener stays running until the test
    // lets it go.
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    // It waits until the test lets it go (or gives up after a while), then notes the URL.
    ASSERT_TRUE(writeFileAtomically(
        script,
        "#!/bin/sh\ntimeout 30 cat \"" + gate.string() + "\" > /dev/null\necho \"$1\" > \"" + done.string() + "\"\n",
        0755));
    app().setOpenerCommand({script.string()});
    EXPECT_TRUE(app().openURL("http://example.org/slow"));
    // done is still absent, so openURL has returned while the opener is blocked on the FIFO.
    EXPECT_FALSE(std::filesystem::exists(done));  // back while the opener still runs
    { std::ofstream(gate) << "go\n"; }
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(done); }));
    // After the opener exits the application has waited for it, so no ended child of this process
    // lingers.
    EXPECT_TRUE(eventually([] { return zombieChildren() == 0; }));
}

namespace {

void writeText(const std::filesystem::path& file, const std::string& text) {
    // ASSERT inside a void helper stops only this helper, not the test that called it.
    ASSERT_TRUE(writeFileAtomically(file, text));
}

std::string desktopEntry(const std::string& mimeTypes, const std::string& extra = "") {
    // A minimal usable application entry with an Exec line; extra adds further key lines, such as
    // "Hidden=true\n".
    return "[Desktop Entry]\nType=Application\nName=Handler\nExec=handler %u\nMimeType=" + mimeTypes + "\n" + extra;
}

}  // namespace

TEST_F(ApplicationTest, SchemesTheDesktopHasProgramsFor) {
    // User entries go under XDG_DATA_HOME/applications, system entries under
    // XDG_DATA_DIRS/applications, both set by the fixture.
    const auto userApps = xdg.path() / "data" / "applications";
    const auto systemApps = xdg.path() / "usr" / "applications";
    // Declared in a desktop file's MimeType line.
    writeText(systemApps / "maps.desktop", desktopEntry("text/plain;x-scheme-handler/geo;x-scheme-handler/maps;"));
    // Named the default in a list, its file in a subfolder ("vendor-facetime.desktop").
    writeText(systemApps / "vendor" / "facetime.desktop", desktopEntry(""));
    writeText(xdg.path() / "config" / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/facetime=missing.desktop;vendor-facetime.desktop;\n"
              "[Removed Associations]\nx-scheme-handler/maps=maps.desktop;\n");
    // Added by a list of the desktop in use.
    writeText(userApps / "store.desktop", desktopEntry(""));
    // Found only because the fixture names the desktop "Test".
    writeText(xdg.path() / "etc" / "test-mimeapps.list", "[Added Associations]\nx-scheme-handler/itms=store.desktop\n");
    // Not usable: hidden, not an application, or no program to run.
    writeText(userApps / "hidden.desktop", desktopEntry("x-scheme-handler/hidden;", "Hidden=true\n"));
    writeText(userApps / "link.desktop", "[Desktop Entry]\nType=Link\nURL=x\nMimeType=x-scheme-handler/link;\n");
    writeText(userApps / "noexec.desktop", "[Desktop Entry]\nType=Application\nMimeType=x-scheme-handler/noexec;\n");
    // A list under any other name is not read, so "other" stays unopenable.
    writeText(xdg.path() / "config" / "other.list", "[Default Applications]\nx-scheme-handler/other=maps.desktop\n");

    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"geo:52.5,13.4", true},    {"GEO:1,2", true},
        {"facetime://123", true},   {"itms://store/app", true},
        {"maps://?q=x", false},     {"hidden:x", false},
        {"link:x", false},          {"noexec:x", false},
        {"other:x", false},         {"zxing://scan/?ret=x", true},
        {"tesmora://scan", true},   {"scan:x", true},
        {"unknownscheme:x", false},
    };
    // zxing, tesmora and scan open with no handler file written here.
    for (const auto& c : cases) EXPECT_EQ(app().canOpenURL(c.url), c.opens) << c.url;
    // Reports the entry that was chosen, here the second of the two listed in the default.
    EXPECT_EQ(schemeHandler("facetime"), "vendor-facetime.desktop");

    // Without them, nothing beyond the device's own.
    std::filesystem::remove_all(xdg.path());
    EXPECT_FALSE(app().canOpenURL("geo:52.5,13.4"));
    EXPECT_TRUE(app().canOpenURL("zxing://scan/"));
}

// The schemes the application declares itself follow the resources folder in use, back and forth.
TEST_F(ApplicationTest, OwnSchemesFollowTheResourcesFolder) {
    TempDir first, second;
    writeText(first.path() / "tesmora.desktop", desktopEntry("x-scheme-handler/firstown;"));
    writeText(second.path() / "tesmora.desktop", desktopEntry("x-scheme-handler/secondown;"));
    // Two rounds, so that a return to the first folder cannot reuse an answer kept from the
    // second.
    for (int round = 0; round < 2; ++round) {
        {
            ScopedEnv resources("TESMORA_RESOURCES", first.path().string());
            EXPECT_TRUE(app().canOpenURL("firstown:x"));
            EXPECT_FALSE(app().canOpenURL("secondown:x"));
            // With the folder set, tesmora is refused, so the application's own schemes come only
            // from that folder's desktop file.
            EXPECT_FALSE(app().canOpenURL("tesmora://scan"));
        }
        {
            ScopedEnv resources("TESMORA_RESOURCES", second.path().string());
            EXPECT_FALSE(app().canOpenURL("firstown:x"));
            EXPECT_TRUE(app().canOpenURL("secondown:x"));
        }
        {
            // Set but empty: the folder of the program, as when unset.
            ScopedEnv resources("TESMORA_RESOURCES", "");
            EXPECT_FALSE(app().canOpenURL("secondown:x"));
            EXPECT_TRUE(app().canOpenURL("tesmora://scan"));
        }
    }
}

namespace {

// Dates every file and folder under the root an hour back, as a desktop's applications are.
void installedAnHourAgo(const std::filesystem::path& root) {
    // Backdating means any later write gives a new time even within the same second as the setup.
    const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        utimensat(AT_FDCWD, entry.path().c_str(), hourAgo, 0);
    // The recursive iterator does not visit the root itself, so it is dated separately.
    utimensat(AT_FDCWD, root.c_str(), hourAgo, 0);
}

}  // namespace

// The answers are kept per scheme while the folders and lists stay as they were: every change
// that installs, removes or re-associates a handler is seen by the next question.
TEST_F(ApplicationTest, SchemeAnswersFollowChangesOfTheDesktop) {
    const auto apps = xdg.path() / "data" / "applications";
    const auto list = xdg.path() / "config" / "mimeapps.list";
    writeText(apps / "maps.desktop", desktopEntry("x-scheme-handler/geo;"));
    // The list names text/plain only, so geo rests on the MimeType line of maps.desktop alone.
    writeText(list, "[Default Applications]\ntext/plain=maps.desktop\n");
    installedAnHourAgo(xdg.path());
    EXPECT_TRUE(app().canOpenURL("geo:1,2"));
    EXPECT_FALSE(app().canOpenURL("maps:x"));
    // Asked again with nothing changed, the kept answer is given.
    EXPECT_TRUE(app().canOpenURL("geo:1,2"));  // kept

    // A program installed in a subfolder.
    writeText(apps / "vendor" / "atlas.desktop", desktopEntry("x-scheme-handler/maps;"));
    EXPECT_TRUE(app().canOpenURL("maps:x"));
    installedAnHourAgo(xdg.path());
    EXPECT_TRUE(app().canOpenURL("maps:x"));

    // The list rewritten in place: its folder keeps its time, the file does not.
    {
        std::ofstream out(list, std::ios::trunc);
        out << "[Removed Associations]\nx-scheme-handler/maps=vendor-atlas.desktop;\n";
    }
    EXPECT_FALSE(app().canOpenURL("maps:x"));
    installedAnHourAgo(xdg.path());

    // A desktop file rewritten in place to declare a scheme never asked about before.
    {
        std::ofstream out(apps / "vendor" / "atlas.desktop", std::ios::trunc);
        out << desktopEntry("x-scheme-handler/maps;x-scheme-handler/atlas;");
    }
    EXPECT_TRUE(app().canOpenURL("atlas:x"));
    installedAnHourAgo(xdg.path());

    // A program removed.
    std::filesystem::remove(apps / "maps.desktop");
    EXPECT_FALSE(app().canOpenURL("geo:1,2"));

    // Other folders named by the environment.
    TempDir other;
    writeText(other.path() / "applications" / "geo.desktop", desktopEntry("x-scheme-handler/geo;"));
    installedAnHourAgo(other.path());
    // The new folder is backdated, so only the changed variable can show the new handler.
    ScopedEnv elsewhere{"XDG_DATA_DIRS", other.path().string()};
    EXPECT_TRUE(app().canOpenURL("geo:1,2"));
}

// Kept answers are dropped when a variable that names the folders changes, to a value that
// begins like the old one or to the old one again.
TEST_F(ApplicationTest, SchemeAnswersFollowTheEnvironmentBackAndForth) {
    TempDir root;
    const auto withHandler = root.path() / "a";
    // "ab" begins with "a", so a check that compares values only by prefix would take one for the
    // other.
    const auto without = root.path() / "ab";  // the other's name and one letter more
    writeText(withHandler / "applications" / "geo.desktop", desktopEntry("x-scheme-handler/geo;"));
    std::filesystem::create_directories(without / "applications");
    // Both trees are backdated so that only the variables change between steps.
    installedAnHourAgo(xdg.path());
    installedAnHourAgo(root.path());
    struct Step {
        const char* variable;
        std::filesystem::path folder;
        bool opens;
    };
    // Step by step: a opens; ab does not; back to a opens; HOME=a opens; DIRS=ab still opens
    // through HOME; HOME=ab does not.
    const Step steps[] = {
        {"XDG_DATA_DIRS", withHandler, true}, {"XDG_DATA_DIRS", without, false}, {"XDG_DATA_DIRS", withHandler, true},
        {"XDG_DATA_HOME", withHandler, true}, {"XDG_DATA_DIRS", without, true},  {"XDG_DATA_HOME", without, false},
    };
    std::vector<std::unique_ptr<ScopedEnv>> set;
    for (const Step& step : steps) {
        set.push_back(std::make_unique<ScopedEnv>(step.variable, step.folder.string()));
        EXPECT_EQ(app().canOpenURL("geo:1,2"), step.opens) << step.variable << '=' << step.folder;
        // Asked a second time, the kept answer must match the first.
        EXPECT_EQ(app().canOpenURL("geo:1,2"), step.opens) << "asked again";
    }
    // Back as they were, one by one (the last set first).
    while (!set.empty()) set.pop_back();
    EXPECT_FALSE(app().canOpenURL("geo:1,2"));
}
