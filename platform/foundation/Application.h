#pragma once
// The application object: URLs opened in other programs, background tasks, local
// notifications, the badge and network indicator, and the life-cycle events.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"

namespace platform {

inline constexpr int kInvalidBackgroundTask = 0;

inline constexpr const char* kApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
// Launch-option keys.
inline constexpr const char* kLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";
inline constexpr const char* kLaunchOptionsSourceApplicationKey = "UIApplicationLaunchOptionsSourceApplicationKey";

using LaunchOptions = std::map<std::string, Value>;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunchingWithOptions(const LaunchOptions& /*options*/) { return true; }
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillResignActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationWillTerminate() {}
    // A URL sent by another program; the default hands it to handleOpenURL.
    virtual bool openURL(const std::string& url, const std::string& /*sourceApplication*/) {
        return handleOpenURL(url);
    }
    virtual bool handleOpenURL(const std::string& /*url*/) { return false; }
};

enum class ApplicationState { NotRunning, Inactive, Active, Background };

struct LocalNotification {
    std::string alertBody;
    double fireDate = 0;  // seconds since 1970; 0 = at once
};

class Application {
public:
    static Application& shared();
    // A fresh application object in place of the shared one (tests).
    static void resetForTesting();

    void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }

    // True when the URL's scheme is one this device opens: http, https, mailto, the device
    // profile's schemes, the registered ones, the application's own (declared in its desktop
    // file among the resources), and those the desktop has a program for (x-scheme-handler in
    // the XDG MIME lists and desktop files).
    bool canOpenURL(const std::string& url) const;
    void registerScheme(const std::string& scheme);
    // Opens the URL in another program: the opener command gets the URL as one argument
    // (spawned directly, never through a shell). Does not wait for the opener (it is reaped in
    // the background); answers whether it started. In recording mode the URL is only recorded.
    // Every URL opened is listed in openedURLs().
    bool openURL(const std::string& url);
    void setRecording(bool on) { recording_ = on; }
    bool isRecording() const { return recording_; }
    const std::vector<std::string>& openedURLs() const { return opened_; }
    void clearOpenedURLs() { opened_.clear(); }
    // The opener program and leading arguments; default {"xdg-open"}.
    void setOpenerCommand(std::vector<std::string> argv) { opener_ = std::move(argv); }

    // Background tasks: ended by endBackgroundTask or expired (the expiry handler runs on the
    // main loop) backgroundTimeAllowed() seconds after the application entered the background.
    int beginBackgroundTask(std::function<void()> expiryHandler);
    void endBackgroundTask(int task);
    std::size_t backgroundTaskCount() const { return tasks_.size(); }
    void setBackgroundTimeAllowed(double seconds) { backgroundTime_ = seconds; }
    double backgroundTimeAllowed() const { return backgroundTime_; }
    // Runs the expiry handlers of every running task now (tests), then ends those tasks.
    void expireBackgroundTasks();

    // Local notifications. One whose fire date has come (at once for 0 or a date past) is
    // delivered: the system shows it through the presenter the host installs (a phone's banner)
    // and it leaves the scheduled list; a later one waits on the main run loop for its date.
    void scheduleLocalNotification(const std::string& text, double fireDate = 0);
    // Every notification scheduled so far, delivered or not, in order.
    const std::vector<LocalNotification>& localNotifications() const { return notifications_; }
    // Those still waiting for their date, in order.
    std::vector<LocalNotification> scheduledLocalNotifications() const;
    // How a delivered notification is shown (none: it is not shown).
    void setNotificationPresenter(std::function<void(const LocalNotification&)> presenter) {
        presenter_ = std::move(presenter);
    }

    void setNetworkActivityIndicatorVisible(bool v) { networkIndicator_ = v; }
    bool isNetworkActivityIndicatorVisible() const { return networkIndicator_; }
    void setApplicationIconBadgeNumber(int n) { badge_ = n; }
    int applicationIconBadgeNumber() const { return badge_; }
    void setIdleTimerDisabled(bool v) { idleTimerDisabled_ = v; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }

    // Life cycle, played by the host: each calls the delegate, then posts the notification.
    bool launch(const LaunchOptions& options = {});
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    void terminate();
    // A URL from another program (delegate's openURL).
    bool receiveURL(const std::string& url, const std::string& sourceApplication = "");
    ApplicationState applicationState() const { return state_; }

private:
    struct Task {
        std::function<void()> expiry;
    };
    void scheduleExpiry();

    std::shared_ptr<ApplicationDelegate> delegate_;
    std::set<std::string> schemes_;
    bool recording_ = false;
    std::vector<std::string> opened_;
    std::vector<std::string> opener_ = {"xdg-open"};
    std::map<int, Task> tasks_;
    int nextTask_ = 1;
    double backgroundTime_ = 600;
    TimerHandle expiryTimer_;
    void deliverNotification(std::uint64_t id);

    std::vector<LocalNotification> notifications_;
    struct ScheduledNotification {
        std::uint64_t id;
        LocalNotification notification;
        TimerHandle timer;
    };
    std::vector<ScheduledNotification> scheduled_;
    std::uint64_t nextNotification_ = 1;
    std::function<void(const LocalNotification&)> presenter_;
    bool networkIndicator_ = false;
    int badge_ = 0;
    bool idleTimerDisabled_ = false;
    ApplicationState state_ = ApplicationState::NotRunning;
};

}  // namespace platform
