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
class PopoverController;
class ActivityIndicatorView;
class Label;
}  // namespace platform::ui

namespace tesmora {

class CodeStore;
class AppNavigator;

// What the delegate asks of the tablet's main screen.
class TabletMainScreen {
public:
    static constexpr int kScanTabTag = 1000;
    static constexpr int kCreateTabTag = 1001;
    virtual ~TabletMainScreen() = default;
    // The tag of the selected item of the main screen's tab bar (`tabbar`).
    virtual int selectedTabbarItemTag() const = 0;
    virtual void selectFirstTabbarItem() = 0;
    virtual void switchBetweenScanAndCreateViews(int tag) = 0;
    virtual void scanWithCameraTapped() = 0;
    virtual std::shared_ptr<platform::ui::PopoverController> settingsPopoverController() const = 0;
    virtual void setSettingsPopoverController(std::shared_ptr<platform::ui::PopoverController> popover) = 0;
};

// Clients of the outside services, installed once they exist.
class SocialNetworkClient {
public:
    virtual ~SocialNetworkClient() = default;
    // A return URL of the service's login; true when the client took it.
    virtual bool handleOpenURL(const std::string& url) = 0;
};

class CloudStorageSession {
public:
    virtual ~CloudStorageSession() = default;
    // The return URL of the account link; true when the session accepted it.
    virtual bool handleOpenURL(const std::string& url) = 0;
    virtual bool isLinked() const = 0;
};

class CloudStorageUploadClient {
public:
    virtual ~CloudStorageUploadClient() = default;
};

// A screen that uploads to the cloud storage (history export, generator); it is sent
// uploadToDropbox again once the account link has come back.
class DropboxUploader {
public:
    virtual ~DropboxUploader() = default;
    virtual void uploadToDropbox() = 0;
};

// One of the four upload slots.
struct UploadSlot {
    std::shared_ptr<CloudStorageUploadClient> client;  // kept after the upload until released while idle
    bool busy = false;
    int task = platform::kInvalidBackgroundTask;
};

class TesmoraAppDelegate : public platform::ApplicationDelegate,
                           public platform::ui::AlertViewDelegate,
                           public TesmoraWebViewDelegate,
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
    const std::shared_ptr<SocialNetworkClient>& facebook() const { return facebook_; }
    void setFacebook(std::shared_ptr<SocialNetworkClient> c) { facebook_ = std::move(c); }
    const std::shared_ptr<CloudStorageSession>& cloudStorageSession() const { return cloudStorageSession_; }
    void setCloudStorageSession(std::shared_ptr<CloudStorageSession> s) { cloudStorageSession_ = std::move(s); }
    bool externalAppWillAuthorize() const { return externalAppWillAuthorize_; }
    void setExternalAppWillAuthorize(bool v) { externalAppWillAuthorize_ = v; }
    std::shared_ptr<DropboxUploader> dropboxController() const { return dropboxController_.lock(); }
    void setDropboxController(const std::shared_ptr<DropboxUploader>& c) { dropboxController_ = c; }
    int dropboxRequests() const { return dropboxRequests_; }
    void setDropboxRequests(int n) { dropboxRequests_ = n; }
    // Slots 1 to 4.
    UploadSlot& uploadSlot(int number) { return slots_.at(static_cast<std::size_t>(number - 1)); }
    const UploadSlot& uploadSlot(int number) const { return slots_.at(static_cast<std::size_t>(number - 1)); }
    void initializeFacebook();
    void initializeDropbox();
    // Drops the clients of the slots that are not busy.
    void releaseIdleUploadClients();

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

    std::shared_ptr<SocialNetworkClient> facebook_;
    std::shared_ptr<CloudStorageSession> cloudStorageSession_;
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
