#pragma once
// The application's delegate: owns what lives as long as the process (the window and its root
// screens, the analytics tracker, the store of codes, the outside-service clients and upload
// slots, a pending scan request), runs the launch and every life-cycle callback, routes the URLs
// that other programs send, and shows the review prompt and the old-system warning.
//
// Screens never reach it directly: each is given the delegate's Navigator (AppNavigator) when it
// is made. The platform and the program reach it through TesmoraAppDelegate::shared(). The device variants
// (TesmoraAppDelegate_iPhone, TesmoraAppDelegate_iPad) build the root screens and do what
// differs between phone and tablet; launchApplication (TesmoraAppDelegateLaunch.h) starts
// either on a simulated device.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Keys.h"
#include "core/ScanRequest.h"
#include "core/ServiceSettings.h"
#include "detail/TesmoraWebViewDelegate.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/CloudStorage.h"
#include "platform/services/SocialNetworkClient.h"
#include "platform/ui/Dialogs.h"

namespace platform {
class AnalyticsTracker;
}
namespace platform::data {
class Context;
}
namespace platform::ui {
class Window;
class TabBarController;
class ViewController;
class ActivityIndicatorView;
class Label;
}  // namespace platform::ui

namespace tesmora {

class CodeStore;
class AppNavigator;
class ScanViewController;
class HistoryViewController;
class CreateViewController;
class CodeGeneratorViewController;

// A screen that uploads to the cloud storage (history export, generator); it is sent
// uploadToDropbox again once the account link has come back.
class DropboxUploader {
public:
    virtual ~DropboxUploader() = default;
    virtual void uploadToDropbox() = 0;
};

// One of the four upload slots.
struct UploadSlot {
    // The client of the slot's upload; kept after the upload until released while idle.
    std::shared_ptr<platform::services::CloudStorageClient> client;
    // An upload was started through this slot and has not reported back.
    bool busy = false;
    // The background task that covers the upload (kInvalidBackgroundTask when none).
    int task = platform::kInvalidBackgroundTask;
    // What keeps the uploaded file (its release removes it), held until the upload has ended.
    std::shared_ptr<void> file;
};

class TesmoraAppDelegate : public platform::ApplicationDelegate,
                           public platform::ui::AlertViewDelegate,
                           public TesmoraWebViewDelegate,
                           public platform::services::SocialNetworkSessionDelegate,
                           public platform::services::CloudStorageSessionDelegate,
                           public platform::services::CloudStorageNetworkDelegate,
                           public platform::services::CloudStorageClientDelegate,
                           public std::enable_shared_from_this<TesmoraAppDelegate> {
public:
    // Which of the delegate's two alerts was shown last.
    enum AlertType { kAlertTypeReview = 0, kAlertTypeOldSystemWarning = 1 };

    static constexpr int kReviewLaunchCount = 10;       // the stored count plus one
    static constexpr double kReviewInterval = 1209600;  // 14 days
    static constexpr double kDispatchTaskSeconds = 30.0;
    static constexpr double kTerminationDispatchTaskSeconds = 20.0;
    static constexpr double kAnalyticsDispatchPeriod = 30.0;
    static constexpr int kUploadSlotCount = 4;

    TesmoraAppDelegate();
    ~TesmoraAppDelegate() override;

    // The application object's delegate as this type (null when there is none).
    static std::shared_ptr<TesmoraAppDelegate> shared();

    // The device family's main interface: the window, the root screens and the outlets. Run
    // once, before the launch.
    virtual void loadMainInterface() = 0;

    // --- platform callbacks
    bool didFinishLaunchingWithOptions(const platform::LaunchOptions& options) override;
    void applicationDidBecomeActive() override;
    void applicationWillResignActive() override {}
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationWillTerminate() override;
    // URLs from other programs: an empty URL is answered true and nothing happens.
    bool openURL(const std::string& url, const std::string& sourceApplication) override;
    bool handleOpenURL(const std::string& url) override;
    void alertViewDidDismissWithButtonIndex(platform::ui::AlertView& alert, int index) override;

    // --- what the screens use
    std::shared_ptr<platform::ui::Window> window() const { return window_; }
    // The phone's tab bar controller (none on the tablet).
    std::shared_ptr<platform::ui::TabBarController> tabBarController() const { return tabBarController_; }
    std::shared_ptr<platform::ui::ActivityIndicatorView> activityIndicator() const { return activityIndicator_; }
    std::shared_ptr<platform::ui::Label> activityLabel() const { return activityLabel_; }
    platform::AnalyticsTracker& analyticsTracker() const;
    bool isIPad() const { return isIPad_; }
    bool isBackgroundSupported() const { return isBackgroundSupported_; }
    bool shouldDisplayScanner() const { return shouldDisplayScanner_; }
    void setShouldDisplayScanner(bool v) { shouldDisplayScanner_ = v; }
    bool scanViewShouldDisplayScanner() const { return scanViewShouldDisplayScanner_; }
    void setScanViewShouldDisplayScanner(bool v) { scanViewShouldDisplayScanner_ = v; }
    int alertType() const { return alertType_; }
    // Opens the camera scanner now; the base class does nothing.
    virtual void displayScanner() {}
    // Records the answer to the review question; with true opens the review page outside.
    void reviewOnAppStore(bool review);
    // Ends the analytics background task when one is running.
    void endAnalyticsDispatch();
    int analyticsDispatchTask() const { return analyticsDispatchTask_; }
    // The review check of each activation (shows the prompt when it is due).
    void determineReviewDialog();
    // The warning shown at launch on systems older than 4.3.
    void displayOldOperatingSystemWarning();
    // The alerts that are shown now (null when none).
    std::shared_ptr<platform::ui::AlertView> reviewAlert() const { return reviewAlert_; }
    std::shared_ptr<platform::ui::AlertView> oldSystemWarningAlert() const { return warningAlert_; }

    // --- scan requests and other URLs
    // The pending scan request of another program.
    ScanRequest& scanRequest() { return scanRequest_; }
    const ScanRequest& scanRequest() const { return scanRequest_; }
    // Reads a URL of the scan schemes: the request's return address and outside opening.
    void parseTesmoraOrScanUrlSchemeForUrl(const std::string& url);
    // The product's page on the social network / the maker's micro-blogging profile.
    virtual void goToFacebook() {}
    virtual void goToTwitter() {}
    void dismissContactModalView() override {}

    // --- outside-service clients and upload slots
    // The social network's client (made at launch; its session delegate is this delegate unless
    // a composer took the callbacks for its own login).
    const std::shared_ptr<platform::services::SocialNetworkClient>& facebook() const { return facebook_; }
    void setFacebook(std::shared_ptr<platform::services::SocialNetworkClient> c) { facebook_ = std::move(c); }
    // The cloud storage's session (made at launch, also the shared session of upload clients).
    const std::shared_ptr<platform::services::CloudStorageSession>& cloudStorageSession() const {
        return cloudStorageSession_;
    }
    void setCloudStorageSession(std::shared_ptr<platform::services::CloudStorageSession> s) {
        cloudStorageSession_ = std::move(s);
    }
    bool externalAppWillAuthorize() const { return externalAppWillAuthorize_; }
    void setExternalAppWillAuthorize(bool v) { externalAppWillAuthorize_ = v; }
    std::shared_ptr<DropboxUploader> dropboxController() const { return dropboxController_.lock(); }
    void setDropboxController(const std::shared_ptr<DropboxUploader>& c) { dropboxController_ = c; }
    // Cloud-storage requests running; the network activity indicator shows while above 0.
    int dropboxRequests() const { return dropboxRequests_; }
    void setDropboxRequests(int n) { dropboxRequests_ = n < 0 ? 0 : n; }
    // Slots 1 to 4.
    UploadSlot& uploadSlot(int number) { return slots_.at(static_cast<std::size_t>(number - 1)); }
    const UploadSlot& uploadSlot(int number) const { return slots_.at(static_cast<std::size_t>(number - 1)); }
    // Launch: the social-network client with the stored session (a clear-text copy of the
    // session that an earlier installation left in the user defaults is moved to the secret
    // store first), and the cloud storage's session with the slots free and no request counted.
    void initializeFacebook();
    void initializeDropbox();
    // Launch: the Facebook and tweet composers for every screen that shares (a micro-blogging
    // token an earlier version left in the user defaults is moved to the secret store first), and
    // the settings' button that forgets the micro-blogging login while that service is set up.
    void initializeSharing();
    // The social network's login with the permissions "publish_stream" and "user_photos", unless
    // the session is valid and no new login is forced. Says so when the service is not set up.
    void authorizeOnFacebook(bool force);
    // The cloud storage's account link in the browser (the login flag is set first). False when
    // the storage is not set up or the page could not be opened (the flag is cleared again).
    bool linkCloudStorage();
    // Drops the clients of the slots that are not busy.
    void releaseIdleUploadClients();
    // Takes the first free slot for a new upload client on the shared session: its client is
    // replaced and it is marked busy. None when all four are busy (or the storage is not set up).
    std::optional<int> takeUploadSlot();
    // Frees a slot whose upload did not start or has ended: not busy, its background task
    // ended, its file let go.
    void freeUploadSlot(int number);
    // Starts the upload of a local file in a taken slot, under a background task when the
    // system has them: the file goes as `fileName` into the root folder of the application's
    // folder. `file` is held until the upload reports back. On failure nothing was started and
    // the slot stays taken (its background task ended).
    platform::Expected<void> startDropboxBackgroundUploadWithRestClient(int clientNo, const std::string& fileName,
                                                                        const std::filesystem::path& fromPath,
                                                                        std::shared_ptr<void> file = nullptr);

    // --- the social network's session callbacks
    void socialNetworkDidLogin() override;
    void socialNetworkDidNotLogin(bool cancelled) override;
    void socialNetworkDidExtendToken(const std::string& accessToken, double expiresAt) override;
    void socialNetworkDidLogout() override;
    void socialNetworkSessionInvalidated() override;
    // Keeps the client's token and expiry in the secret store / removes the stored session and
    // the account name.
    void storeFacebookSession();
    void removeFacebookSession();

    // --- the cloud storage's callbacks
    void sessionDidReceiveAuthorizationFailure(platform::services::CloudStorageSession& session,
                                               const std::string& userId) override;
    void sessionDidLinkUserId(platform::services::CloudStorageSession& session, const std::string& userId) override;
    void sessionDidFailToLink(platform::services::CloudStorageSession& session, const platform::Error& error) override;
    void networkRequestStarted() override;
    void networkRequestStopped() override;
    void restClientUploadedFile(platform::services::CloudStorageClient& client, const std::string& destPath,
                                const std::string& srcPath,
                                const platform::services::CloudStorageMetadata& metadata) override;
    void restClientUploadFileFailedWithError(platform::services::CloudStorageClient& client,
                                             const platform::services::CloudStorageError& error) override;

    // --- the store of codes
    CodeStore& codeStore() { return *store_; }
    std::shared_ptr<platform::data::Context> managedObjectContext();
    void saveContext();
    void reloadCoreDataObjects();
    bool coordinatorIsICloudEnabled() const;
    void saveCodeToHistoryWithRawData(const std::string& rawData, const std::string& codeType,
                                      const std::string& summary, bool scanned, bool matchOrigin = true);
    // The first save that failed (the screens' saves included) since the store last wrote
    // everything (none once a later save succeeds): the program hosting the application reports
    // it to its caller.
    const std::optional<platform::Error>& saveFailure() const { return saveFailure_; }
    // Saves that wrote something, since the launch (a code read and stored is one).
    std::uint64_t successfulSaves() const { return successfulSaves_; }

    ServiceSettings serviceSettings() const { return ServiceSettings::current(); }

    // What the screens ask of their surroundings; every screen the delegate makes is given it.
    const std::shared_ptr<AppNavigator>& navigator() const { return navigator_; }

    // --- the screens a program hosting the application looks at, without naming a device's
    // classes (none where the device has no such screen)
    // The scan screen: the phone's Scan tab, the tablet's main screen.
    virtual std::shared_ptr<ScanViewController> scanScreen() const = 0;
    // The history list: the first screen of the phone's History tab, the tablet's split view master.
    virtual std::shared_ptr<HistoryViewController> historyList() const = 0;
    // The list of the kinds of code to create: the first screen of the phone's Create tab.
    virtual std::shared_ptr<CreateViewController> createScreen() const = 0;
    // The generator on screen, if any.
    virtual std::shared_ptr<CodeGeneratorViewController> shownGenerator() const;

protected:
    // "iPhone" or "iPad", as the analytics events name the device.
    virtual std::string deviceName() const = 0;
    // Launch step 9: the root screens go into the window.
    virtual void installRootScreens() = 0;
    // Entering the background with scan-on-launch: back to the Scan screen.
    virtual void returnToScanScreen() {}
    // The screen that presents the in-app browser (tab bar controller or main screen).
    virtual std::shared_ptr<platform::ui::ViewController> browserPresenter() const = 0;
    // Shows a web address in the in-app browser over the presenter.
    virtual void presentBrowser(const std::string& address, bool animated, bool formSheet);
    // An incoming URL of another scheme: close the modal screen, then the browser.
    void openURLInBrowser(const std::string& url);
    // The return of the cloud-storage login.
    bool handleCloudStorageReturn(const std::string& url);
    // Hands the micro-blogging profile to its application, else shows it in the browser.
    void openMicroblogProfile();

    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<platform::ui::TabBarController> tabBarController_;
    std::shared_ptr<platform::ui::ActivityIndicatorView> activityIndicator_;
    std::shared_ptr<platform::ui::Label> activityLabel_;
    std::atomic<bool> isIPad_{false};
    // Made by the device variant's loadMainInterface before any screen.
    std::shared_ptr<AppNavigator> navigator_;

private:
    void beginAnalyticsDispatch(double endAfterSeconds);
    void trackUsageTime();
    void registerDefaultsFromSettingsBundle(const std::string& fileName);
    void reviewAlertAnswered(int index);
    void oldSystemWarningAnswered(int index);

    bool isBackgroundSupported_ = false;
    int analyticsDispatchTask_ = platform::kInvalidBackgroundTask;
    platform::TimerHandle analyticsDispatchTimer_;
    std::atomic<bool> shouldDisplayScanner_{false};
    std::atomic<bool> scanViewShouldDisplayScanner_{false};
    int alertType_ = kAlertTypeReview;
    std::shared_ptr<platform::ui::AlertView> reviewAlert_;
    std::shared_ptr<platform::ui::AlertView> warningAlert_;

    ScanRequest scanRequest_;

    // The number of the slot whose client this is (0 when none holds it).
    int slotOfClient(const platform::services::CloudStorageClient& client) const;
    void showServiceAlert(const std::string& message);

    std::shared_ptr<platform::services::SocialNetworkClient> facebook_;
    std::shared_ptr<platform::services::CloudStorageSession> cloudStorageSession_;
    // A return URL of the cloud storage was taken while its tokens were still being fetched: the
    // registered uploader runs once the link is complete.
    bool uploadAfterLink_ = false;
    bool externalAppWillAuthorize_ = false;
    std::weak_ptr<DropboxUploader> dropboxController_;
    int dropboxRequests_ = 0;
    std::array<UploadSlot, kUploadSlotCount> slots_;

    std::unique_ptr<CodeStore> store_;
    std::optional<platform::Error> saveFailure_;
    std::uint64_t successfulSaves_ = 0;
    void noteSave(const platform::Expected<void>& saved);
};

// Numeric comparison of version texts ("4.3" < "5.0" < "10.0"): -1, 0 or 1.
int compareVersionStrings(const std::string& a, const std::string& b);

}  // namespace tesmora
