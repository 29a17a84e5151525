// Launch, review prompt, old-system warning and the life cycle of the application delegate, on
// a simulated phone and tablet.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/Placeholders.h"
#include "app/TabletNavigator.h"
#include "app/TesmoraAppDelegate.h"
#include "app/TesmoraAppDelegateLaunch.h"
#include "app/TesmoraAppDelegate_iPad.h"
#include "app/TesmoraAppDelegate_iPhone.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Window.h"
#include "scanning/ScanViewController_iPhone.h"
#include "tablet/TabletMainScreen.h"
#include "tablet/TesmoraNavigationController.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/ApplicationTest.h"
#include "tests/support/app/RecordingMainScreen.h"

using namespace tesmora;
using platform::UserDefaults;
using namespace platform::ui;

namespace {

// Seconds in one day, used to back-date the last review prompt; for example 15 * kDay places it
// 1,296,000 seconds before now.
constexpr double kDay = 86400;

// The clock starts at whole seconds (the fixture's epoch), which keeps the day arithmetic exact.
class AppDelegateTest : public test::ApplicationTest {
protected:
    // resetPlatform runs after the base setup, so each test starts with no delegate, window,
    // recorded hits or cached defaults.
    void SetUp() override {
        ApplicationTest::SetUp();
        resetPlatform();
    }
    // A new process on the same device and data: the defaults file stays.
    static void resetPlatform() {
        // The delegate is detached before the window and application are reset, so no old delegate
        // receives the reset.
        platform::Application::shared().setDelegate(nullptr);
        Window::resetForTesting();
        platform::Application::resetForTesting();
        platform::Application::shared().setRecording(true);
        platform::AnalyticsTracker::resetForTesting();
        // Pending defaults are written to the file first; the standard defaults are then rebuilt
        // from that same file, so values a test set before a relaunch survive it.
        UserDefaults::standard().synchronize();
        UserDefaults::resetStandardForTesting(UserDefaults::standard().file());
    }
    // Simulates a fresh process. After the platform reset, launchApplication builds a new
    // delegate, a phone one by default, with the given launch options, such as a URL launch.
    std::shared_ptr<TesmoraAppDelegate> relaunch(bool tablet = false, const platform::LaunchOptions& options = {}) {
        resetPlatform();
        return launchApplication(tablet, options);
    }
    // Empty when the delegate is of another type, such as a tablet delegate.
    static std::shared_ptr<TesmoraAppDelegate_iPhone> phone(const std::shared_ptr<TesmoraAppDelegate>& d) {
        return std::dynamic_pointer_cast<TesmoraAppDelegate_iPhone>(d);
    }
    // The first tab's root as the phone scan screen, whose scanner-open count and scanner state
    // the tests read.
    static std::shared_ptr<ScanViewController_iPhone> scanTab(const std::shared_ptr<TesmoraAppDelegate>& d) {
        return std::dynamic_pointer_cast<ScanViewController_iPhone>(phone(d)->tabRootViewController(0));
    }
    // Collects the actions of the recorded event hits of one category, in recording order. Hits of
    // other kinds are skipped, and repeated actions are kept.
    static std::vector<std::string> events(const std::string& category) {
        std::vector<std::string> out;
        for (const auto& hit : platform::AnalyticsTracker::shared().recordedHits())
            if (hit.kind == platform::AnalyticsHit::Kind::Event && hit.category == category) out.push_back(hit.action);
        return out;
    }
    // True when any recorded event of the category has exactly this action.
    static bool tracked(const std::string& category, const std::string& action) {
        auto list = events(category);
        return std::find(list.begin(), list.end(), action) != list.end();
    }
    // The order follows the system: the application resigns active before it enters the
    // background, and it enters the foreground before it becomes active again.
    static void goToBackground() {
        platform::Application::shared().resignActive();
        platform::Application::shared().enterBackground();
    }
    static void returnToForeground() {
        platform::Application::shared().enterForeground();
        platform::Application::shared().becomeActive();
    }
};

// Reads one settings-bundle property list. Returns the keys of its PreferenceSpecifiers that carry
// a DefaultValue, plus each ButtonAction prefixed with "action:". A missing or unreadable file, or
// a missing or non-array PreferenceSpecifiers, gives an empty set, so every expected key is then
// reported as missing.
std::set<std::string> schemaKeys(const std::string& file) {
    std::set<std::string> keys;
    auto plist = platform::readPropertyList(platform::Paths::resourcesDir() / "AppSettings.bundle" / file);
    if (!plist) return keys;
    const platform::Value* specs = plist->find("PreferenceSpecifiers");
    if (!specs || !specs->isArray()) return keys;
    for (const auto& spec : specs->asArray()) {
        const platform::Value* key = spec.find("Key");
        // A specifier with a Key but no DefaultValue is left out, because only keys with a default
        // can answer when the file holds no value.
        if (key && key->isString() && spec.find("DefaultValue")) keys.insert(key->asString());
        const platform::Value* action = spec.find("ButtonAction");
        // The prefix keeps button actions apart from preference keys that might share a name.
        if (action && action->isString()) keys.insert("action:" + action->asString());
    }
    return keys;
}

}  // namespace

// A phone launch shows five tabs with Scan selected. Schema defaults are readable but not
// persisted, the review count starts at 1, and one launch event is sent. No scanner opens, because
// scan_on_launch reads false by default.
TEST_F(AppDelegateTest, PhoneLaunchShowsTheFiveTabsAndRegistersTheSchemaDefaults) {
    // Read before the launch; the stored launch time must equal it exactly, so the fixture's clock
    // does not move during the launch.
    double start = platform::nowSeconds();
    auto d = launchApplication(false);
    ASSERT_TRUE(d);
    EXPECT_EQ(TesmoraAppDelegate::shared(), d);
    EXPECT_FALSE(d->isIPad());
    EXPECT_TRUE(d->isBackgroundSupported());

    auto tabs = d->tabBarController();
    ASSERT_TRUE(tabs);
    EXPECT_EQ(d->window()->rootViewController(), tabs);
    EXPECT_TRUE(d->window()->isKeyWindow());
    std::vector<std::string> titles;
    for (const auto& item : tabs->tabBar()->items()) titles.push_back(item->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Scan", "Create", "History", "Settings", "Info"}));
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_TRUE(Driver().isShowing("Scan"));
    EXPECT_TRUE(d->activityIndicator() && d->activityLabel());
    EXPECT_FALSE(d->activityIndicator()->isAnimating());

    auto& defaults = UserDefaults::standard();
    // Schema defaults answer without being written to the file.
    EXPECT_FALSE(defaults.boolForKey("scan_on_launch"));
    EXPECT_FALSE(defaults.boolForKey("icloud_integration"));
    EXPECT_TRUE(defaults.boolForKey("sound_on_scan"));
    EXPECT_EQ(defaults.integerForKey("purge_after"), 3);
    EXPECT_EQ(defaults.integerForKey("qrcode_ecl"), 1);
    EXPECT_EQ(defaults.integerForKey("qrcode_margin"), 4);
    EXPECT_EQ(defaults.stringForKey("tesmora_version"), "0.1.0");
    EXPECT_EQ(defaults.persistentValues().count("scan_on_launch"), 0u);
    // Launch time and the review counting (a first launch starts counting for its version).
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(kApplicationLaunchTimeKey), start);
    EXPECT_EQ(defaults.integerForKey(kLaunchCountSinceReviewDialogKey), 1);
    EXPECT_EQ(defaults.stringForKey(kReviewVersionKey), "0.1.0");
    // A first launch shows neither a review prompt nor a warning.
    EXPECT_FALSE(alert());

    EXPECT_EQ(events("Application"), std::vector<std::string>{"Launched - iPhone"});
    EXPECT_TRUE(platform::AnalyticsTracker::shared().isStarted());
    EXPECT_TRUE(d->managedObjectContext());
    EXPECT_EQ(platform::Application::shared().applicationState(), platform::ApplicationState::Active);
    // With scan_on_launch false, the Scan tab opened no scanner on its first appearance.
    EXPECT_EQ(scanTab(d)->scannerOpenCount(), 0);
}

TEST_F(AppDelegateTest, PhoneScanCreateAndHistoryStacksHandModalScreensOnAndPresentThemThemselves) {
    auto d = launchApplication(false);
    ASSERT_TRUE(d && d->tabBarController());
    const auto& tabs = d->tabBarController()->viewControllers();
    ASSERT_EQ(tabs.size(), 5u);
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        SCOPED_TRACE(i);
        auto nav = std::dynamic_pointer_cast<TesmoraNavigationController>(tabs[i]);
        // Exactly tabs 0 to 2 (Scan, Create, History) are TesmoraNavigationController stacks.
        // Settings and Info fail the cast and are skipped.
        EXPECT_EQ(nav != nullptr, i < 3);
        if (!nav) continue;
        // No presenting screen is set on the phone: a modal screen is shown by the stack itself,
        // full screen, and goes again with the stack's own dismissal.
        EXPECT_FALSE(nav->controllerForPresentingModalViewController());
        EXPECT_FALSE(nav->isIPad());
        auto modal = std::make_shared<platform::ui::ViewController>();
        ASSERT_TRUE(nav->presentViewController(modal, false));
        EXPECT_EQ(nav->presentedViewController(), modal);
        // Full screen because isIPad is unset, so presentViewController left the modal's own style
        // in place.
        EXPECT_EQ(modal->modalPresentationStyle(), platform::ui::ModalPresentationStyle::FullScreen);
        ASSERT_TRUE(nav->dismissViewControllerAnimated(false));
        // Dismissal finishes on the run loop, so half a second is run before checking that the
        // modal is gone.
        platform::RunLoop::main().runFor(0.5);
        EXPECT_FALSE(nav->presentedViewController());
    }
}

// A tablet launch sets a split view as the window's root instead of a tab bar. The history list is
// the master side and the main screen is the detail side.
TEST_F(AppDelegateTest, TabletLaunchShowsTheSplitViewWithHistoryAndMainScreen) {
    auto d = launchApplication(true);
    auto pad = std::dynamic_pointer_cast<TesmoraAppDelegate_iPad>(d);
    ASSERT_TRUE(pad);
    EXPECT_TRUE(d->isIPad());
    EXPECT_FALSE(d->tabBarController());
    EXPECT_EQ(d->window()->rootViewController(), pad->splitViewController());
    EXPECT_EQ(pad->splitViewController()->detailViewController(), pad->detailViewController());
    // The master side is checked by class name only.
    EXPECT_EQ(pad->rootViewController()->className(), "HistoryViewController_iPad");
    // The detail screen must implement TabletMainScreen, which the navigator and delegate call.
    EXPECT_TRUE(std::dynamic_pointer_cast<TabletMainScreen>(pad->detailViewController()));
    EXPECT_EQ(events("Application"), std::vector<std::string>{"Launched - iPad"});
    // The tablet's schema has no vibration setting.
    auto& defaults = UserDefaults::standard();
    // The tablet's schema registers no vibration default, yet its other keys, such as
    // scan_on_launch and the QR code error level, are present.
    EXPECT_FALSE(defaults.objectForKey("vibrate_on_scan").has_value());
    EXPECT_TRUE(defaults.objectForKey("scan_on_launch").has_value());
    EXPECT_EQ(defaults.integerForKey("qrcode_ecl"), 1);
}

TEST_F(AppDelegateTest, EverySchemaOffersTheKeysTheApplicationReads) {
    const std::set<std::string> shared = {"icloud_integration",
                                          "scan_on_launch",
                                          "purge_old_records",
                                          "purge_after",
                                          "tesmora_version",
                                          "camera_scan_mode",
                                          "sound_on_scan",
                                          "safe_browsing_lookup",
                                          "scan_and_go",
                                          "action:twitterButtonAction",
                                          "action:facebookButtonAction",
                                          "action:reviewButtonAction",
                                          "action:goFacebookButtonAction",
                                          "action:goTwitterButtonAction"};
    struct Case {
        const char* file;
        std::set<std::string> extra;
        std::set<std::string> absent;
    };
    const Case cases[] = {
        {"Root~iphone.plist", {"vibrate_on_scan"}, {}},
        {"Root.plist", {"vibrate_on_scan"}, {}},
        {"Root~ipad.plist", {}, {"vibrate_on_scan"}},
        {"Root-ios4.plist", {"vibrate_on_scan"}, {"icloud_integration"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto keys = schemaKeys(c.file);
        for (const auto& k : shared)
            if (!c.absent.count(k)) {
                EXPECT_TRUE(keys.count(k)) << k;
            }
        for (const auto& k : c.extra) EXPECT_TRUE(keys.count(k)) << k;
        for (const auto& k : c.absent) EXPECT_FALSE(keys.count(k)) << k;
    }
    auto qr = schemaKeys("Qrcode.plist");
    for (const char* k : {"qrcode_ecl", "qrcode_margin", "qrcode_character_encoding", "qrcode_pes"})
        EXPECT_TRUE(qr.count(k)) << k;
}

// Three cases: setting off, setting on with a user launch, and setting on with a URL launch. Only
// the user launch with the setting on opens the scanner, exactly once.
TEST_F(AppDelegateTest, ScanOnLaunchOpensTheScannerOnlyWhenTheUserStartedTheApplication) {
    struct Case {
        bool scanOnLaunch;
        bool byURL;
        int scannerOpened;
    };
    const Case cases[] = {{false, false, 0}, {true, false, 1}, {true, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scan_on_launch " << c.scanOnLaunch << " by URL " << c.byURL);
        UserDefaults::standard().setBool("scan_on_launch", c.scanOnLaunch);
        // A URL launch opens the page, checked below by the driver, instead of the scanner.
        auto d = relaunch(false, c.byURL ? launchOptionsForURL("http://example.com/a") : platform::LaunchOptions{});
        EXPECT_EQ(scanTab(d)->scannerOpenCount(), c.scannerOpened);
        // The launch decision is scan_on_launch and not a URL launch. For example, on with a user
        // launch gives true, and on with a URL launch gives false. shouldDisplayScanner, the
        // request for a later activation, stays false in every case.
        EXPECT_EQ(d->scanViewShouldDisplayScanner(), c.scanOnLaunch && !c.byURL);
        EXPECT_FALSE(d->shouldDisplayScanner());
        EXPECT_EQ(scanTab(d)->displayingScannerView(), c.scannerOpened > 0);
        EXPECT_EQ(Driver().isShowing("http://example.com/a"), c.byURL);
    }
}

// The prompt shows when the stored count plus this launch reaches 9, at least 14 days have passed,
// the stored version is current and it is not done; showing resets the count to 0. Example: "due"
// has 8 + 1 = 9 and 15 days, so the prompt shows; "one launch short" has 7 + 1 = 8, so it does
// not. The count is held at INT64_MAX rather than overflowing.
TEST_F(AppDelegateTest, ReviewPromptFollowsTheCountTheDaysAndTheVersion) {
    struct Case {
        const char* name;
        long long storedCount;  // before the launch adds one
        double daysAgo;
        const char* reviewVersion;
        bool done;
        bool shown;
        long long countAfter;
    };
    const Case cases[] = {
        {"due", 8, 15, "0.1.0", false, true, 0},
        {"one launch short", 7, 15, "0.1.0", false, false, 8},
        {"too recent", 8, 13, "0.1.0", false, false, 9},
        {"exactly 14 days", 8, 14, "0.1.0", false, true, 0},
        {"new version restarts counting", 20, 100, "0.0.9", false, false, 1},
        {"answered before", 20, 100, "0.0.9", true, false, 21},
        {"due at the 64-bit limit", INT64_MAX, 15, "0.1.0", false, true, 0},
        {"held at the 64-bit limit", INT64_MAX, 100, "0.1.0", true, false, INT64_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = UserDefaults::standard();
        double now = platform::nowSeconds();
        // The setting is on in every case, so each launch opens exactly one scanner, which is
        // counted after the prompt.
        defaults.setBool("scan_on_launch", true);
        defaults.setInteger(kLaunchCountSinceReviewDialogKey, c.storedCount);
        defaults.setDouble(kReviewDialogLastShownKey, now - c.daysAgo * kDay);
        defaults.setString(kReviewVersionKey, c.reviewVersion);
        defaults.setBool(kReviewDoneKey, c.done);
        auto d = relaunch();
        auto shown = alert();
        EXPECT_EQ(static_cast<bool>(shown), c.shown);
        EXPECT_EQ(UserDefaults::standard().integerForKey(kLaunchCountSinceReviewDialogKey), c.countAfter);
        if (c.shown) {
            EXPECT_EQ(shown->title(), "Information");
            EXPECT_NE(shown->message().find("Tesmora version 0.1.0 for some time"), std::string::npos);
            EXPECT_EQ(shown->buttonTitleAtIndex(0), "Don't Ask Again");
            EXPECT_EQ(shown->buttonTitleAtIndex(1), "Yes");
            EXPECT_EQ(shown->buttonTitleAtIndex(2), "Not Now");
            EXPECT_EQ(d->alertType(), TesmoraAppDelegate::kAlertTypeReview);
            // The start-up scanner's first run moves the clock by a few milliseconds.
            EXPECT_NEAR(UserDefaults::standard().doubleForKey(kReviewDialogLastShownKey), now, 0.1);
            // The activation that shows the prompt asks for no scanner of its own: the one the
            // Scan tab opened on its first appearance stays the only one.
            EXPECT_FALSE(d->shouldDisplayScanner());
            // Index 2 is "Not Now", which closes the prompt and records no answer.
            shown->dismissWithClickedButtonIndex(2, false);
        }
        // One scanner opening whether or not the prompt was shown.
        EXPECT_EQ(scanTab(d)->scannerOpenCount(), 1);
        // A version change while not done restarts counting. The stored version becomes the
        // current one and the last-shown time becomes now, so the 14-day wait also starts again.
        if (std::string(c.reviewVersion) != "0.1.0" && !c.done) {
            EXPECT_EQ(UserDefaults::standard().stringForKey(kReviewVersionKey), "0.1.0");
            EXPECT_NEAR(UserDefaults::standard().doubleForKey(kReviewDialogLastShownKey), now, 0.1);
        }
    }
}

// Each button of a due prompt: "Not Now" records nothing; "Don't Ask Again" and "Yes" set the done
// flag and send their own event; only "Yes" opens the review page.
TEST_F(AppDelegateTest, ReviewAnswersAreRecordedAndYesOpensTheReviewPage) {
    struct Case {
        const char* button;
        const char* event;  // "" = none
        bool done;
        bool pageOpened;
    };
    const Case cases[] = {
        {"Not Now", "", false, false},
        {"Don't Ask Again", "Review dialog denied", true, false},
        {"Yes", "Review dialog accepted", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto& defaults = UserDefaults::standard();
        defaults.setBool(kReviewDoneKey, false);
        defaults.setString(kReviewVersionKey, "0.1.0");
        defaults.setInteger(kLaunchCountSinceReviewDialogKey, 9);
        // With 9 stored, the count is 10 after this launch, and 30 days have passed, which meets
        // both thresholds of the previous test.
        defaults.setDouble(kReviewDialogLastShownKey, platform::nowSeconds() - 30 * kDay);
        relaunch();
        ASSERT_TRUE(alert());
        ASSERT_TRUE(Driver().dismissAlert(c.button));
        EXPECT_EQ(UserDefaults::standard().boolForKey(kReviewDoneKey), c.done);
        // resetPlatform clears recorded hits on each relaunch, so each case sees only its own
        // answer's event.
        EXPECT_EQ(tracked("Application", "Review dialog denied"), std::string(c.event) == "Review dialog denied");
        EXPECT_EQ(tracked("Application", "Review dialog accepted"), std::string(c.event) == "Review dialog accepted");
        const auto& opened = platform::Application::shared().openedURLs();
        EXPECT_EQ(opened.size(), c.pageOpened ? 1u : 0u);
        if (c.pageOpened) {
            EXPECT_EQ(opened[0], "https://tesmora.example/review");
        }
        EXPECT_FALSE(alert());
    }
    // Once answered, no later version brings the prompt back.
    UserDefaults::standard().setString("tesmora_version", "9.0");
    UserDefaults::standard().setInteger(kLaunchCountSinceReviewDialogKey, 50);
    relaunch();
    EXPECT_FALSE(alert());
}

// Below 4.3, the warning shows with "OK" and "Why?". Each "OK" raises the show count, and after
// two launches the shown flag is set, so a third launch shows no warning and sends no event.
TEST_F(AppDelegateTest, OldSystemWarningIsShownOnAtMostTwoLaunchesWithOk) {
    auto profile = platform::DeviceProfile::phone();
    profile.systemVersion = "4.2.1";
    platform::DeviceProfile::setCurrent(profile);

    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        auto d = relaunch();
        auto shown = alert();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->title(), "Warning");
        EXPECT_NE(shown->message().find("You are using iOS version 4.2.1."), std::string::npos);
        EXPECT_EQ(shown->buttonTitleAtIndex(0), "OK");
        EXPECT_EQ(shown->buttonTitleAtIndex(1), "Why?");
        EXPECT_EQ(d->alertType(), TesmoraAppDelegate::kAlertTypeOldSystemWarning);
        EXPECT_TRUE(tracked("Application", "iOS 4.2.1 and earlier warning shown"));
        ASSERT_TRUE(Driver().dismissAlert("OK"));
        EXPECT_EQ(UserDefaults::standard().integerForKey(kOldSystemWarningShowCountKey), launch);
    }
    relaunch();
    EXPECT_FALSE(alert());
    EXPECT_TRUE(UserDefaults::standard().boolForKey(kOldSystemWarningShownKey));
    // The hits were cleared by the relaunch, so this checks the third launch alone.
    EXPECT_FALSE(tracked("Application", "iOS 4.2.1 and earlier warning shown"));
}

// "Why?" replaces the warning with an explanation and sets the shown flag without raising the show
// count, so one "Why?" stops the warning for good.
TEST_F(AppDelegateTest, OldSystemWarningWhyExplainsAndIsNotShownAgain) {
    auto profile = platform::DeviceProfile::phone();
    profile.systemVersion = "4.1";
    platform::DeviceProfile::setCurrent(profile);
    relaunch();
    ASSERT_TRUE(Driver().dismissAlert("Why?"));
    auto why = alert();
    ASSERT_TRUE(why);
    EXPECT_EQ(why->title(), "Information");
    EXPECT_NE(why->message().find("older iOS versions"), std::string::npos);
    EXPECT_TRUE(Driver().dismissAlert("OK"));
    EXPECT_TRUE(UserDefaults::standard().boolForKey(kOldSystemWarningShownKey));
    EXPECT_EQ(UserDefaults::standard().integerForKey(kOldSystemWarningShowCountKey), 0);
    relaunch();
    EXPECT_FALSE(alert());
}

// 4.3 and later get no warning. A plain string comparison would put "10.0" before "4.3", so
// compareVersionStrings compares numerically: 10.0 is above 5.0.
TEST_F(AppDelegateTest, OldSystemWarningComparesVersionsNumerically) {
    for (const char* version : {"4.3", "4.3.1", "5.0", "10.0"}) {
        SCOPED_TRACE(version);
        auto profile = platform::DeviceProfile::phone();
        profile.systemVersion = version;
        platform::DeviceProfile::setCurrent(profile);
        relaunch();
        EXPECT_FALSE(alert());
    }
    EXPECT_LT(compareVersionStrings("4.2.1", "4.3"), 0);
    EXPECT_GT(compareVersionStrings("10.0", "5.0"), 0);
    EXPECT_EQ(compareVersionStrings("4.3", "4.3"), 0);
}

// The old system and a due review open both alerts on one launch. The two alerts share button
// indices, so the test checks that each answer affects only its own alert's state.
TEST_F(AppDelegateTest, WarningAndReviewPromptOpenTogetherKeepTheirOwnButtons) {
    auto profile = platform::DeviceProfile::phone();
    profile.systemVersion = "4.2";
    platform::DeviceProfile::setCurrent(profile);
    auto& defaults = UserDefaults::standard();
    defaults.setString(kReviewVersionKey, "0.1.0");
    defaults.setInteger(kLaunchCountSinceReviewDialogKey, 9);
    defaults.setDouble(kReviewDialogLastShownKey, platform::nowSeconds() - 30 * kDay);
    auto d = relaunch();
    auto review = d->reviewAlert();
    auto warning = d->oldSystemWarningAlert();
    ASSERT_TRUE(review && warning);
    EXPECT_EQ(alert(), review);  // shown last, on top

    // "Yes" on the review prompt (index 1, the warning's "Why?" index) answers the review.
    ASSERT_TRUE(Driver().dismissAlert("Yes"));
    EXPECT_TRUE(tracked("Application", "Review dialog accepted"));
    EXPECT_TRUE(UserDefaults::standard().boolForKey(kReviewDoneKey));
    EXPECT_FALSE(UserDefaults::standard().boolForKey(kOldSystemWarningShownKey));
    EXPECT_EQ(alert(), warning);

    ASSERT_TRUE(Driver().dismissAlert("OK"));
    // "OK" on the warning raises its count to 1. The single opened URL is the review page from
    // "Yes".
    EXPECT_EQ(UserDefaults::standard().integerForKey(kOldSystemWarningShowCountKey), 1);
    EXPECT_FALSE(alert());
    EXPECT_EQ(platform::Application::shared().openedURLs().size(), 1u);
}

// Entering the background with scan_on_launch on closes the modal, selects tab 0 and asks for the
// scanner on return. With the setting off, or during an outside login, the modal and tab stay.
// Each return counts a launch, restamps the launch time and ends the analytics task.
TEST_F(AppDelegateTest, BackgroundAndReturnOnThePhone) {
    struct Case {
        const char* name;
        bool scanOnLaunch;
        bool outsideLogin;
        bool backToScanTab;  // modal closed, tab 0, scanner opened on return
    };
    const Case cases[] = {
        {"scan-on-launch on", true, false, true},
        {"scan-on-launch off", false, false, false},
        {"during an outside login", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().setBool("scan_on_launch", c.scanOnLaunch);
        auto d = relaunch();
        auto tabs = d->tabBarController();
        // Each case starts with no modal screen on the tab bar.
        if (tabs->modalViewController()) tabs->dismissModalViewControllerAnimated(false);
        int openedBefore = scanTab(d)->scannerOpenCount();
        tabs->setSelectedIndex(2);
        ASSERT_TRUE(tabs->presentModalViewController(std::make_shared<PlaceholderViewController>("Composer"), false));
        d->setExternalAppWillAuthorize(c.outsideLogin);
        long long countBefore = UserDefaults::standard().integerForKey(kLaunchCountSinceReviewDialogKey);

        // The 42 seconds spent in the foreground become the usage hit's value.
        platform::RunLoop::main().advance(42);
        goToBackground();
        EXPECT_EQ(static_cast<bool>(tabs->modalViewController()), !c.backToScanTab);
        EXPECT_EQ(tabs->selectedIndex(), c.backToScanTab ? 0 : 2);
        EXPECT_EQ(d->shouldDisplayScanner(), c.backToScanTab);
        const auto& hits = platform::AnalyticsTracker::shared().recordedHits();
        // Searches from the newest hit for the last Time hit, the usage report sent on entering
        // the background.
        auto usage = std::find_if(hits.rbegin(), hits.rend(), [](const auto& h) { return h.category == "Time"; });
        ASSERT_NE(usage, hits.rend());
        EXPECT_EQ(usage->action, "Usage");
        EXPECT_EQ(usage->value, 42);
        // Entering the background opened a task for the analytics dispatch, and at least one
        // dispatch ran.
        EXPECT_NE(d->analyticsDispatchTask(), platform::kInvalidBackgroundTask);
        EXPECT_GE(platform::AnalyticsTracker::shared().dispatchCount(), 1u);

        // Only 5 seconds in the background, so the return ends the task before its 30 seconds are
        // up.
        platform::RunLoop::main().advance(5);
        returnToForeground();
        EXPECT_EQ(d->analyticsDispatchTask(), platform::kInvalidBackgroundTask);
        EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 0u);
        EXPECT_TRUE(tracked("Application", "Resumed - iPhone"));
        // Each return to the foreground counts as a launch for the review prompt.
        EXPECT_EQ(UserDefaults::standard().integerForKey(kLaunchCountSinceReviewDialogKey), countBefore + 1);
        EXPECT_NEAR(UserDefaults::standard().doubleForKey(kApplicationLaunchTimeKey), platform::nowSeconds(), 0.1);
        EXPECT_EQ(scanTab(d)->scannerOpenCount(), openedBefore + (c.backToScanTab ? 1 : 0));
        // The activation after an outside login only ends the login.
        EXPECT_FALSE(d->externalAppWillAuthorize());
        if (c.outsideLogin) {
            // During an outside login, the composer stays presented because the return to the Scan
            // tab was skipped.
            EXPECT_TRUE(tabs->modalViewController());
        }
    }
}

// The dispatch task ends 30 seconds after the application enters the background: it is still open
// at 29 seconds and gone at 30.
TEST_F(AppDelegateTest, AnalyticsBackgroundTaskEndsAfterItsTime) {
    auto d = relaunch();
    auto& app = platform::Application::shared();
    auto& loop = platform::RunLoop::main();

    goToBackground();
    EXPECT_EQ(app.backgroundTaskCount(), 1u);
    loop.advance(29);
    EXPECT_EQ(app.backgroundTaskCount(), 1u);
    loop.advance(1);
    EXPECT_EQ(app.backgroundTaskCount(), 0u);
    EXPECT_EQ(d->analyticsDispatchTask(), platform::kInvalidBackgroundTask);

    // A short return: the delayed end of the first period does not end the second one early.
    returnToForeground();
    goToBackground();
    loop.advance(5);
    returnToForeground();
    loop.advance(10);
    goToBackground();
    loop.advance(20);  // the first period's 30 seconds are over
    EXPECT_EQ(app.backgroundTaskCount(), 1u);
    loop.advance(10);
    EXPECT_EQ(app.backgroundTaskCount(), 0u);

    // Termination: a usage report and a task of 20 seconds.
    returnToForeground();
    // Termination sends a usage hit and opens a task that is gone after 20 seconds.
    app.terminate();
    EXPECT_EQ(platform::AnalyticsTracker::shared().recordedHits().back().action, "Usage");
    EXPECT_EQ(app.backgroundTaskCount(), 1u);
    loop.advance(20);
    EXPECT_EQ(app.backgroundTaskCount(), 0u);
}

// 3.1.3 offers no background tasks, so none is begun, yet the usage hit is still recorded.
TEST_F(AppDelegateTest, BackgroundTasksNeedASystemThatOffersThem) {
    auto profile = platform::DeviceProfile::phone();
    profile.systemVersion = "3.1.3";
    platform::DeviceProfile::setCurrent(profile);
    auto d = relaunch();
    // Any alert this old version brings is closed with index 0 so the test can continue.
    if (auto a = alert()) a->dismissWithClickedButtonIndex(0, false);
    EXPECT_FALSE(d->isBackgroundSupported());
    goToBackground();
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 0u);
    EXPECT_TRUE(tracked("Time", "Usage"));
}

TEST_F(AppDelegateTest, TabletOpensTheScannerFromTheScanView) {
    UserDefaults::standard().setBool("scan_on_launch", true);
    auto d = relaunch(true);
    auto pad = std::dynamic_pointer_cast<TesmoraAppDelegate_iPad>(d);
    ASSERT_TRUE(pad && pad->mainScreen());
    // The launch had the main screen open its scanner.
    EXPECT_FALSE(d->shouldDisplayScanner());

    // What the delegate asks of the main screen, recorded: from the Create view, back to the
    // Scan view first.
    auto main = std::make_shared<test::RecordingMainScreen>();
    // The navigator's new main screen is also what the delegate's mainScreen returns, so the
    // delegate reaches the main screen through the navigator.
    pad->tabletNavigator()->setMainScreen(main);
    ASSERT_EQ(pad->mainScreen(), main);
    // Starting from the Create tab, the return switches to Scan once, as a single recorded tag,
    // and then opens the scanner.
    main->selectedTag = TabletMainScreen::kCreateTabTag;
    goToBackground();
    // With scan_on_launch on, entering the background sets the request that the next activation
    // answers.
    EXPECT_TRUE(d->shouldDisplayScanner());
    returnToForeground();
    EXPECT_EQ(main->selectedTabbarItemTag(), TabletMainScreen::kScanTabTag);
    EXPECT_EQ(main->shownTags, std::vector<int>{TabletMainScreen::kScanTabTag});
    EXPECT_EQ(main->scannerOpenings, 1);
    EXPECT_FALSE(d->shouldDisplayScanner());
    EXPECT_TRUE(tracked("Application", "Resumed - iPad"));

    // From the Scan view: the scanner at once.
    goToBackground();
    returnToForeground();
    // Already on Scan, so no new switch is recorded, only a second scanner opening.
    EXPECT_EQ(main->shownTags.size(), 1u);
    EXPECT_EQ(main->scannerOpenings, 2);
}

// Slots are numbered from 1 to kUploadSlotCount. Every slot gets a client and slot 2 is marked
// busy; on entering the background, only the busy slot keeps its client.
TEST_F(AppDelegateTest, UploadSlotsReleaseOnlyIdleClientsInTheBackground) {
    auto d = relaunch();
    for (int n = 1; n <= TesmoraAppDelegate::kUploadSlotCount; ++n)
        d->uploadSlot(n).client = std::make_shared<platform::services::CloudStorageClient>(d->cloudStorageSession());
    d->uploadSlot(2).busy = true;
    goToBackground();
    for (int n = 1; n <= TesmoraAppDelegate::kUploadSlotCount; ++n)
        EXPECT_EQ(static_cast<bool>(d->uploadSlot(n).client), n == 2) << n;
}

// With TESMORA_RESOURCES pointing at an empty directory, no settings bundle is found. No schema
// defaults are registered, including the review page address, yet the phone still launches with
// five tabs.
TEST_F(AppDelegateTest, ALaunchWithoutTheSettingsBundleRegistersNothing) {
    test::TempDir emptyResources;
    const char* previous = std::getenv("TESMORA_RESOURCES");
    // The old value is copied before setenv can overwrite it. It is restored right after the
    // launch, so later tests read the usual resources.
    std::string saved = previous ? previous : "";
    setenv("TESMORA_RESOURCES", emptyResources.str().c_str(), 1);
    auto d = relaunch();
    // An empty saved value is restored as an unset variable.
    if (saved.empty())
        unsetenv("TESMORA_RESOURCES");
    else
        setenv("TESMORA_RESOURCES", saved.c_str(), 1);

    auto& defaults = UserDefaults::standard();
    EXPECT_FALSE(defaults.objectForKey("scan_on_launch").has_value());
    EXPECT_FALSE(defaults.objectForKey("qrcode_ecl").has_value());
    EXPECT_FALSE(defaults.objectForKey(kReviewPageURLKey).has_value());
    EXPECT_EQ(d->tabBarController()->tabBar()->items().size(), 5u);
    // scan_on_launch has no default and reads false, so no scanner opens.
    EXPECT_EQ(scanTab(d)->scannerOpenCount(), 0);
    // Without a review page, "Yes" records the answer and opens nothing.
    d->reviewOnAppStore(true);
    EXPECT_TRUE(defaults.boolForKey(kReviewDoneKey));
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
}
