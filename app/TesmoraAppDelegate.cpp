/*
 * Runs the application's life cycle. Launch registers defaults, starts analytics, sets the
 * scan-on-launch flags and installs the root screens. Activation runs the review check and then
 * the scanner. Background and termination record usage time, flush analytics under a background
 * task and save the store. Incoming URLs are routed by scheme to the scan-request parser, the
 * social network's client, the cloud-storage link or the in-app browser. Alert answers reach their
 * handlers by matching the alert's pointer, and every store save reports to noteSave.
 */
#include "app/TesmoraAppDelegate.h"

#include <cctype>
#include <cmath>

#include "app/AppNavigator.h"
#include "core/CodeStore.h"
#include "creation/CodeGeneratorViewController.h"
#include "detail/BrowserPresentation.h"
#include "detail/TesmoraWebViewDelegate.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BindWeak.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Window.h"

namespace tesmora {

using platform::UserDefaults;
namespace fs = std::filesystem;

namespace {

std::string lowerAscii(std::string s) {
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // which it does not accept.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "Launched - iPhone" and its kin.
std::string withDevice(const std::string& action, const std::string& device) {
    return action + " - " + device;
}

}  // namespace

// Walks both texts together: a digit in both opens a numeric run, and any other byte is compared
// as it stands. For example, "4.10" against "4.3" matches "4" and ".", then the runs "10" and "3"
// differ in length, giving 1.
int compareVersionStrings(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (std::isdigit(ca) && std::isdigit(cb)) {
            // Leading zeros are skipped before the run is measured, so "04" and "4" compare equal,
            // and "00" and "0" both give an empty run.
            std::size_t ei = i, ej = j;
            while (ei < a.size() && a[ei] == '0') ++ei;
            while (ej < b.size() && b[ej] == '0') ++ej;
            std::size_t si = ei, sj = ej;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            std::size_t la = ei - si, lb = ej - sj;
            // Once leading zeros are gone, a longer run of digits is always the larger number.
            if (la != lb) return la < lb ? -1 : 1;
            // Runs of equal length compare byte by byte in numeric order, as in "39" < "41".
            int c = a.compare(si, la, b, sj, lb);
            if (c != 0) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one text runs out first, the one with text left is greater, so "4.0" > "4" and the
    // result is 1.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// --- service settings

// --- the delegate

TesmoraAppDelegate::TesmoraAppDelegate() : store_(std::make_unique<CodeStore>(this)) {
    // Every save, the screens' too, tells whether the history holds what it was given.
    store_->setSaveObserver([this](const platform::Expected<void>& saved) { noteSave(saved); });
}

TesmoraAppDelegate::~TesmoraAppDelegate() {
    // The pending end of the analytics task is cancelled so its timer does not fire after this
    // object is gone.
    analyticsDispatchTimer_.invalidate();
    if (navigator_) navigator_->detach();
}

std::shared_ptr<TesmoraAppDelegate> TesmoraAppDelegate::shared() {
    // The cast yields null when the application's delegate is of another type.
    return std::dynamic_pointer_cast<TesmoraAppDelegate>(platform::Application::shared().delegate());
}

platform::AnalyticsTracker& TesmoraAppDelegate::analyticsTracker() const {
    return platform::AnalyticsTracker::shared();
}

void TesmoraAppDelegate::registerDefaultsFromSettingsBundle(const std::string& fileName) {
    fs::path bundle = ServiceSettings::settingsBundle();
    std::error_code ec;
    // The error_code overloads make a missing or unreadable bundle or file count as absent instead
    // of throwing, so launch goes on with the other defaults.
    if (!fs::is_directory(bundle, ec)) return;
    fs::path file = bundle / fileName;
    if (!fs::exists(file, ec)) return;
    UserDefaults::standard().registerDefaultsFromSchema(file);
}

bool TesmoraAppDelegate::didFinishLaunchingWithOptions(const platform::LaunchOptions& options) {
    auto& defaults = UserDefaults::standard();
    const auto& device = platform::DeviceProfile::current();

    // 1-2. Device family and the settings defaults.
    isIPad_ = deviceName() == "iPad";
    ServiceSettings::registerDefaults();
    // The tablet and the phone each read their own settings schema, and the code schema is added
    // after it.
    registerDefaultsFromSettingsBundle(isIPad_ ? "Root~ipad.plist" : "Root~iphone.plist");
    registerDefaultsFromSettingsBundle("Qrcode.plist");

    // 3. Background tasks exist from system 4.0 on.
    isBackgroundSupported_ = false;
    // For example, "3.1.3" gives -1 and leaves background support off, while "4.0.1" gives 1 and
    // turns it on.
    if (compareVersionStrings(device.systemVersion, "4.0") >= 0) isBackgroundSupported_ = true;

    // 4. Usage analytics.
    auto& tracker = analyticsTracker();
    tracker.setDebug(false);
    tracker.startTracker(serviceSettings().analyticsTrackingID, kAnalyticsDispatchPeriod);
    tracker.trackEvent("Application", withDevice("Launched", deviceName()));

    // 5-7.
    double now = platform::nowSeconds();
    defaults.setDouble(kApplicationLaunchTimeKey, now);
    store_->setICloudEnabled(defaults.boolForKey(kICloudIntegrationKey));
    // The scanner is only queued on a plain launch; a launch that carries options, such as a URL,
    // leaves both flags off.
    if (options.empty() && defaults.boolForKey(kScanOnLaunchKey)) {
        shouldDisplayScanner_ = true;
        scanViewShouldDisplayScanner_ = true;
    }

    // 8. Review counting.
    defaults.incrementInteger(kLaunchCountSinceReviewDialogKey);
    defaults.synchronize();

    // 9-10. The root screens.
    installRootScreens();
    if (window_) window_->makeKeyAndVisible();

    // 11. Warning, outside services, the store.
    displayOldOperatingSystemWarning();
    initializeFacebook();
    initializeDropbox();
    initializeSharing();
    // Called for its effect of making the store's context during launch; the returned context is
    // not kept.
    managedObjectContext();
    return true;
}

void TesmoraAppDelegate::applicationDidBecomeActive() {
    // The return from an outside login uses up the flag and skips both the review check and the
    // scanner.
    if (externalAppWillAuthorize_) {
        // The return from an outside login.
        externalAppWillAuthorize_ = false;
        return;
    }
    // The review check runs first because showing the prompt clears shouldDisplayScanner_, and
    // this keeps the scanner from covering the prompt.
    determineReviewDialog();
    if (shouldDisplayScanner_) displayScanner();
}

void TesmoraAppDelegate::trackUsageTime() {
    double launched = UserDefaults::standard().doubleForKey(kApplicationLaunchTimeKey);
    double seconds = platform::nowSeconds() - launched;
    // The time is counted from the last launch or return to the foreground and rounded, so 125.6
    // seconds is reported as 126.
    analyticsTracker().trackEvent("Time", "Usage", "", std::llround(seconds));
}

void TesmoraAppDelegate::beginAnalyticsDispatch(double endAfterSeconds) {
    // Without background support the dispatch still runs, but there is no task or timer to end.
    if (isBackgroundSupported_) {
        // A task still running from an earlier period is ended before its identifier is replaced.
        endAnalyticsDispatch();
        analyticsDispatchTask_ = platform::Application::shared().beginBackgroundTask(
            platform::ui::bindWeak(this, &TesmoraAppDelegate::endAnalyticsDispatch));
    }
    // The task is begun before the dispatch so the upload of events is covered when the app leaves
    // the foreground.
    analyticsTracker().dispatch();
    if (isBackgroundSupported_) {
        analyticsDispatchTimer_ = platform::RunLoop::main().after(
            endAfterSeconds, platform::ui::bindWeak(this, &TesmoraAppDelegate::endAnalyticsDispatch));
    }
}

// Both the timer and the task's expiry call this, and the sentinel check lets it run any number of
// times without ending a task twice.
void TesmoraAppDelegate::endAnalyticsDispatch() {
    // The delayed end of an earlier period must not end the task of a later one.
    analyticsDispatchTimer_.invalidate();
    if (analyticsDispatchTask_ != platform::kInvalidBackgroundTask) {
        platform::Application::shared().endBackgroundTask(analyticsDispatchTask_);
        analyticsDispatchTask_ = platform::kInvalidBackgroundTask;
    }
}

void TesmoraAppDelegate::applicationDidEnterBackground() {
    trackUsageTime();
    beginAnalyticsDispatch(kDispatchTaskSeconds);
    // Scan-on-launch, unless an outside login is under way, sends the interface back to the scan
    // screen and queues the scanner for the next activation.
    if (!externalAppWillAuthorize_ && UserDefaults::standard().boolForKey(kScanOnLaunchKey)) {
        platform::ui::Screen::main().setStatusBarHidden(false);
        returnToScanScreen();
        shouldDisplayScanner_ = true;
    } else {
        shouldDisplayScanner_ = false;
    }
    // Clients of uploads still running are kept; only idle slots let theirs go.
    releaseIdleUploadClients();
    saveContext();
}

void TesmoraAppDelegate::applicationWillEnterForeground() {
    auto& defaults = UserDefaults::standard();
    saveContext();
    // The task from the last background period is ended now, because the app is active again.
    endAnalyticsDispatch();
    // The usage span starts again from now, so the next trackUsageTime counts only this stay in
    // the foreground.
    defaults.setDouble(kApplicationLaunchTimeKey, platform::nowSeconds());
    defaults.incrementInteger(kLaunchCountSinceReviewDialogKey);
    defaults.synchronize();
    analyticsTracker().trackEvent("Application", withDevice("Resumed", deviceName()));
}

void TesmoraAppDelegate::applicationWillTerminate() {
    trackUsageTime();
    // The termination window is 20 seconds instead of the 30 used when entering the background.
    beginAnalyticsDispatch(kTerminationDispatchTaskSeconds);
    saveContext();
}

// --- review prompt and old-system warning

void TesmoraAppDelegate::determineReviewDialog() {
    auto& defaults = UserDefaults::standard();
    std::string version = defaults.stringForKey(kTesmoraVersionKey).value_or("");
    double now = platform::nowSeconds();
    // Once the user has answered "Don't Ask Again" or "Yes", no prompt is ever shown again.
    if (defaults.boolForKey(kReviewDoneKey)) return;
    // A new version resets the count to 1 and the last-shown time to now, so each version waits a
    // full period before it asks.
    if (version != defaults.stringForKey(kReviewVersionKey).value_or("")) {
        defaults.setString(kReviewVersionKey, version);
        defaults.setInteger(kLaunchCountSinceReviewDialogKey, 1);
        defaults.setDouble(kReviewDialogLastShownKey, now);
        defaults.synchronize();
    }
    long long count = defaults.integerForKey(kLaunchCountSinceReviewDialogKey);
    double lastShown = defaults.doubleForKey(kReviewDialogLastShownKey);
    // The prompt needs a count of at least 9 and at least kReviewInterval seconds since it was
    // last shown. For example, a count of 9 after 15 days shows it, while a count of 8 does not.
    if (count < kReviewLaunchCount - 1 || now - lastShown < kReviewInterval) return;

    alertType_ = kAlertTypeReview;
    shouldDisplayScanner_ = false;
    // The counters are reset before the alert appears, so an answer that records nothing still
    // waits another full period.
    defaults.setInteger(kLaunchCountSinceReviewDialogKey, 0);
    defaults.setDouble(kReviewDialogLastShownKey, now);
    defaults.synchronize();
    std::string message = platform::formatString(
        platform::L("You have been using Tesmora version %@ for some time. It will assist future development of "
                    "Tesmora if you review or rate this version on the App Store. Would you like to do this now?"),
        {version});
    reviewAlert_ =
        platform::ui::AlertView::make(platform::L("Information"), message, shared_from_this(),
                                      platform::L("Don't Ask Again"), {platform::L("Yes"), platform::L("Not Now")});
    reviewAlert_->show();
}

// Both answers set the done flag, so either one stops all later prompts.
void TesmoraAppDelegate::reviewOnAppStore(bool review) {
    auto& defaults = UserDefaults::standard();
    defaults.setBool(kReviewDoneKey, true);
    defaults.synchronize();
    if (review) {
        std::string page = serviceSettings().reviewPageURL;
        // A page that cannot be opened is ignored.
        if (!page.empty()) platform::Application::shared().openURL(page);
    }
}

void TesmoraAppDelegate::displayOldOperatingSystemWarning() {
    auto& defaults = UserDefaults::standard();
    std::string systemVersion = platform::DeviceProfile::current().systemVersion;
    if (compareVersionStrings(systemVersion, "4.3") >= 0) return;
    if (defaults.boolForKey(kOldSystemWarningShownKey)) return;
    // Each OK raises the count. The warning appears on two launches, and the third launch sets the
    // shown flag and stops.
    if (defaults.integerForKey(kOldSystemWarningShowCountKey) > 1) {
        defaults.setBool(kOldSystemWarningShownKey, true);
        defaults.synchronize();
        return;
    }
    alertType_ = kAlertTypeOldSystemWarning;
    analyticsTracker().trackEvent("Application", "iOS 4.2.1 and earlier warning shown");
    std::string message = platform::formatString(
        platform::L("You are using iOS version %@. This will be the last version of Tesmora that will support your "
                    "iOS version. Please update your iOS to the latest version in order to continue receiving "
                    "updates to Tesmora."),
        {systemVersion});
    warningAlert_ = platform::ui::AlertView::make(platform::L("Warning"), message, shared_from_this(),
                                                  platform::L("OK"), {platform::L("Why?")});
    warningAlert_->show();
}

void TesmoraAppDelegate::alertViewDidDismissWithButtonIndex(platform::ui::AlertView& alert, int index) {
    // Each alert keeps its own answers, whichever of the two was shown last.
    if (reviewAlert_ && &alert == reviewAlert_.get()) {
        reviewAlert_.reset();
        reviewAlertAnswered(index);
    } else if (warningAlert_ && &alert == warningAlert_.get()) {
        warningAlert_.reset();
        oldSystemWarningAnswered(index);
    }
}

void TesmoraAppDelegate::reviewAlertAnswered(int index) {
    // Index 0 refuses and index 1 accepts; any other index does nothing beyond the counters reset
    // when the prompt was shown.
    if (index == 0) {
        analyticsTracker().trackEvent("Application", "Review dialog denied");
        reviewOnAppStore(false);
    } else if (index == 1) {
        analyticsTracker().trackEvent("Application", "Review dialog accepted");
        reviewOnAppStore(true);
    }
}

void TesmoraAppDelegate::oldSystemWarningAnswered(int index) {
    auto& defaults = UserDefaults::standard();
    if (index == 0) {
        defaults.incrementInteger(kOldSystemWarningShowCountKey);
        defaults.synchronize();
    } else if (index == 1) {
        defaults.setBool(kOldSystemWarningShownKey, true);
        defaults.synchronize();
        auto why = platform::ui::AlertView::make(
            platform::L("Information"),
            platform::L("Apple provides updates to their developer tools occasionally. With their latest update, "
                        "developers are no longer able to support certain older iOS versions and you are using one "
                        "of those on your device."),
            nullptr, platform::L("OK"));
        why->show();
    }
}

// --- URLs

bool TesmoraAppDelegate::handleOpenURL(const std::string& url) {
    if (url.empty()) return true;
    // The URL is passed on with no source application.
    return openURL(url, "");
}

bool TesmoraAppDelegate::openURL(const std::string& url, const std::string& /*sourceApplication*/) {
    if (url.empty()) return true;
    std::string scheme = platform::urlScheme(url);
    // The three scan schemes are always handled and answered true, whatever the rest of the URL
    // holds.
    if (scheme == "scan" || scheme == "tesmora" || scheme == "zxing") {
        parseTesmoraOrScanUrlSchemeForUrl(url);
        return true;
    }
    ServiceSettings settings = serviceSettings();
    if (!settings.socialNetworkAppID.empty()) {
        // Both sides are lowercased, so an app ID of "ABC" matches the schemes "fbabctesmora" and
        // "fbabctesmorapro". When there is no client the URL is refused.
        std::string base = "fb" + lowerAscii(settings.socialNetworkAppID) + "tesmora";
        if (scheme == base || scheme == base + "pro") return facebook_ ? facebook_->handleOpenURL(url) : false;
    }
    if (!settings.cloudStorageAppKey.empty() && scheme == "db-" + lowerAscii(settings.cloudStorageAppKey))
        return handleCloudStorageReturn(url);
    // Any other scheme goes to the in-app browser and is answered true.
    openURLInBrowser(url);
    return true;
}

void TesmoraAppDelegate::parseTesmoraOrScanUrlSchemeForUrl(const std::string& url) {
    std::string lower = lowerAscii(url);
    bool isRequest = false;
    // The prefixes are looked for anywhere in the lowercased URL; without one, the URL only queues
    // the scanner.
    for (const char* prefix : {"scan://scan/?", "tesmora://scan/?", "zxing://scan/?"})
        if (lower.find(prefix) != std::string::npos) isRequest = true;
    if (url.empty() || !isRequest) {
        shouldDisplayScanner_ = true;
        return;
    }
    auto pieces = platform::split(url, "?");
    // The query is the text between the first "?" and the next one, if there is a next one.
    std::string query = pieces.size() >= 2 ? pieces[1] : std::string();
    for (const auto& pair : platform::split(query, "&")) {
        auto parts = platform::split(pair, "=");
        if (parts.size() < 2) continue;
        std::string key = platform::percentDecode(platform::toLower(parts[0])).value_or("");
        // Keys are lowercased before decoding, and "+" in a value becomes a space before decoding.
        // Text that fails to decode becomes empty, so the pair is skipped.
        std::string value = platform::percentDecode(platform::replaceAll(parts[1], "+", " ")).value_or("");
        if (key.empty()) continue;
        if (key == "ret" && !value.empty()) {
            scanRequest_.returnUrlString = value;
            std::string probe = platform::replaceAll(value, "{CODE}", "test");
            if (!platform::isWellFormedUrl(probe) || !platform::Application::shared().canOpenURL(probe))
                scanRequest_.returnUrlString.reset();
        } else if (key == "browser" && !value.empty()) {
            std::string v = platform::toLower(value);
            // Only "ext" or "external", in any case, opens the return address outside; any other
            // value turns outside opening off.
            scanRequest_.returnUrlShouldLaunchInExternalApp = v == "ext" || v == "external";
        }
    }
    shouldDisplayScanner_ = true;
}

bool TesmoraAppDelegate::handleCloudStorageReturn(const std::string& url) {
    // Both flags are cleared first, so a cancelled or failed return also ends the pending login
    // and the queued upload.
    externalAppWillAuthorize_ = false;
    uploadAfterLink_ = false;
    if (url.empty() || url.find("/cancel") != std::string::npos) return false;
    if (!cloudStorageSession_ || !cloudStorageSession_->handleOpenURL(url)) return false;
    if (cloudStorageSession_->isLinking()) {
        // The account's tokens are still being fetched: the upload waits for the link.
        uploadAfterLink_ = true;
    } else if (cloudStorageSession_->isLinked()) {
        // The uploader is held weakly, so an upload screen that has since closed is skipped.
        if (auto uploader = dropboxController()) uploader->uploadToDropbox();
    }
    return true;
}

void TesmoraAppDelegate::openURLInBrowser(const std::string& url) {
    if (url.empty()) return;
    // Any modal screen is dismissed without animation first, so the browser can be presented at
    // once.
    if (auto presenter = browserPresenter(); presenter && presenter->modalViewController())
        presenter->dismissModalViewControllerAnimated(false);
    // The scanner is turned off so the next activation does not cover the browser.
    shouldDisplayScanner_ = false;
    presentBrowser(url, false, isIPad_);
}

void TesmoraAppDelegate::presentBrowser(const std::string& address, bool animated, bool formSheet) {
    auto presenter = browserPresenter();
    if (!presenter) return;
    auto result = tesmora::presentBrowser(
        {presenter, isIPad_, animated, formSheet, nullptr}, {CodeContentType::URL, {address}, std::nullopt},
        std::dynamic_pointer_cast<TesmoraWebViewDelegate>(shared_from_this()), nullptr);
    if (!result) platform::log("application: cannot show the browser: " + result.message);
}

std::shared_ptr<CodeGeneratorViewController> TesmoraAppDelegate::shownGenerator() const {
    if (!window_) return nullptr;
    for (const auto& screen : window_->visibleViewControllers())
        if (auto generator = std::dynamic_pointer_cast<CodeGeneratorViewController>(screen)) return generator;
    return nullptr;
}

void TesmoraAppDelegate::openMicroblogProfile() {
    ServiceSettings settings = serviceSettings();
    auto& app = platform::Application::shared();
    if (!settings.microblogProfileAppURL.empty() && app.canOpenURL(settings.microblogProfileAppURL)) {
        app.openURL(settings.microblogProfileAppURL);
        return;
    }
    // When the app address is unset or cannot be opened, the web profile is shown in the animated
    // browser.
    presentBrowser(settings.microblogProfileWebURL, true, false);
}

// --- outside services: TesmoraAppDelegateServices.cpp

// --- store

std::shared_ptr<platform::data::Context> TesmoraAppDelegate::managedObjectContext() {
    return store_->managedObjectContext();
}

void TesmoraAppDelegate::noteSave(const platform::Expected<void>& saved) {
    // A success clears any failure kept so far. For example, failures A and B report A, and a
    // later success reports none and adds one to the count.
    if (saved) {
        saveFailure_.reset();
        ++successfulSaves_;
    } else if (!saveFailure_) {
        saveFailure_ = saved.error();  // the first failure is the one reported
    }
}

void TesmoraAppDelegate::saveContext() {
    (void)store_->saveContext();  // a failure raises the database error; noteSave hears of it
}

void TesmoraAppDelegate::reloadCoreDataObjects() {
    store_->reloadCoreDataObjects();
}

bool TesmoraAppDelegate::coordinatorIsICloudEnabled() const {
    return store_->coordinatorIsICloudEnabled();
}

void TesmoraAppDelegate::saveCodeToHistoryWithRawData(const std::string& rawData, const std::string& codeType,
                                                      const std::string& summary, bool scanned, bool matchOrigin) {
    (void)store_->saveCodeToHistoryWithRawData(rawData, codeType, summary, scanned, matchOrigin);  // see noteSave
}

}  // namespace tesmora
