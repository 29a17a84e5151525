#include "platform/foundation/Application.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/foundation/Analytics.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SchemeHandlers.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

extern char** environ;

namespace platform {

namespace {

std::unique_ptr<Application>& instance() {
    static std::unique_ptr<Application> app = std::make_unique<Application>();
    return app;
}

// The scheme of a URL ("" when it has none): letters, digits, + - . before the first colon.
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    for (std::size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool ok = isalpha(static_cast<unsigned char>(c)) ||
                  (i > 0 && (isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
        if (!ok) return {};
    }
    return toLower(url.substr(0, colon));
}

// Starts argv directly (no shell) and goes on without waiting for it: an opener may take its
// time or stay for as long as the program it opened. A thread of its own waits for the child,
// so that it leaves no zombie behind. True when the program started.
bool spawnDetached(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (rc != 0) {
        log("application: cannot start the URL opener " + argv[0]);
        return false;
    }
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) log("application: the URL opener reported a failure");
    }).detach();
    return true;
}

// Whether the application itself declares the scheme (its desktop file's x-scheme-handler
// types), the file read once per resources folder. The resources folder changes only with
// $TESMORA_RESOURCES (the folder beside the program is found once per process): the schemes of
// the last folder are used again, without naming the folder, while the variable reads the same.
bool declaresOwnScheme(const std::string& scheme) {
    static std::mutex m;
    static std::map<std::filesystem::path, std::vector<std::string>> cache;
    static const std::vector<std::string>* last = nullptr;
    static std::optional<std::string> lastVariable;
    const char* variable = std::getenv("TESMORA_RESOURCES");
    std::lock_guard lock(m);
    if (!last || lastVariable.has_value() != (variable != nullptr) || (variable && *lastVariable != variable)) {
        const auto file = Paths::resourcesDir() / "tesmora.desktop";
        auto it = cache.find(file);
        if (it == cache.end()) it = cache.emplace(file, schemesOfDesktopFile(file)).first;
        last = &it->second;  // the map's nodes stay where they are
        lastVariable = variable ? std::optional<std::string>(variable) : std::nullopt;
    }
    return std::find(last->begin(), last->end(), scheme) != last->end();
}

}  // namespace

Application& Application::shared() {
    return *instance();
}

void Application::resetForTesting() {
    instance()->expiryTimer_.invalidate();
    for (auto& s : instance()->scheduled_) s.timer.invalidate();
    instance() = std::make_unique<Application>();
}

void Application::registerScheme(const std::string& scheme) {
    schemes_.insert(toLower(scheme));
}

bool Application::canOpenURL(const std::string& url) const {
    std::string scheme = schemeOf(url);
    if (scheme.empty()) return false;
    if (scheme == "http" || scheme == "https" || scheme == "mailto") return true;
    // The scheme is ASCII in lower case: an ASCII scheme of the device is compared without a
    // lower-cased copy.
    for (const auto& s : DeviceProfile::current().urlSchemes)
        if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })
                ? equalsIgnoreCase(s, scheme)
                : toLower(s) == scheme)
            return true;
    if (schemes_.count(scheme) > 0) return true;
    if (declaresOwnScheme(scheme)) return true;
    return schemeHandler(scheme).has_value();
}

bool Application::openURL(const std::string& url) {
    // The scheme check also keeps the URL from being read as an option by the opener.
    if (url.find('\0') != std::string::npos || !canOpenURL(url)) return false;
    opened_.push_back(url);
    if (recording_) return true;
    if (opener_.empty()) return false;
    std::vector<std::string> argv = opener_;
    argv.push_back(url);
    return spawnDetached(argv);
}

int Application::beginBackgroundTask(std::function<void()> expiryHandler) {
    int id = nextTask_++;
    tasks_[id] = Task{std::move(expiryHandler)};
    if (state_ == ApplicationState::Background) scheduleExpiry();
    return id;
}

void Application::endBackgroundTask(int task) {
    tasks_.erase(task);
    if (tasks_.empty()) expiryTimer_.invalidate();
}

void Application::expireBackgroundTasks() {
    expiryTimer_.invalidate();
    std::vector<int> ids;
    for (const auto& [id, t] : tasks_) ids.push_back(id);
    for (int id : ids) {
        auto it = tasks_.find(id);
        if (it == tasks_.end()) continue;  // ended by an earlier handler
        auto handler = it->second.expiry;
        if (handler) handler();
        tasks_.erase(id);  // the system ends what the handler left running
    }
}

void Application::scheduleExpiry() {
    if (expiryTimer_.isValid() || tasks_.empty()) return;
    Application* self = this;
    expiryTimer_ = RunLoop::main().after(backgroundTime_, [self] {
        if (instance().get() == self) self->expireBackgroundTasks();
    });
}

void Application::scheduleLocalNotification(const std::string& text, double fireDate) {
    const LocalNotification notification{text, fireDate};
    notifications_.push_back(notification);
    const double wait = fireDate - nowSeconds();
    if (fireDate == 0 || !(wait > 0)) {
        if (auto presenter = presenter_) presenter(notification);
        return;
    }
    const std::uint64_t id = nextNotification_++;
    Application* self = this;
    auto timer = RunLoop::main().after(wait, [self, id] {
        if (instance().get() == self) self->deliverNotification(id);
    });
    scheduled_.push_back({id, notification, timer});
}

void Application::deliverNotification(std::uint64_t id) {
    auto it = std::find_if(scheduled_.begin(), scheduled_.end(), [id](const auto& s) { return s.id == id; });
    if (it == scheduled_.end()) return;
    const LocalNotification notification = it->notification;
    scheduled_.erase(it);
    if (auto presenter = presenter_) presenter(notification);
}

std::vector<LocalNotification> Application::scheduledLocalNotifications() const {
    std::vector<LocalNotification> out;
    for (const auto& s : scheduled_) out.push_back(s.notification);
    return out;
}

bool Application::launch(const LaunchOptions& options) {
    state_ = ApplicationState::Inactive;
    bool ok = true;
    if (auto d = delegate_) ok = d->didFinishLaunchingWithOptions(options);
    std::map<std::string, Value> info(options.begin(), options.end());
    NotificationCenter::defaultCenter().postNotification(kApplicationDidFinishLaunchingNotification, this, info);
    return ok;
}

void Application::becomeActive() {
    state_ = ApplicationState::Active;
    if (auto d = delegate_) d->applicationDidBecomeActive();
    NotificationCenter::defaultCenter().postNotification(kApplicationDidBecomeActiveNotification, this);
}

void Application::resignActive() {
    state_ = ApplicationState::Inactive;
    if (auto d = delegate_) d->applicationWillResignActive();
    NotificationCenter::defaultCenter().postNotification(kApplicationWillResignActiveNotification, this);
}

void Application::enterBackground() {
    state_ = ApplicationState::Background;
    if (auto d = delegate_) d->applicationDidEnterBackground();
    NotificationCenter::defaultCenter().postNotification(kApplicationDidEnterBackgroundNotification, this);
    // The queued usage reports (and deferred settings) are written when the application leaves
    // the foreground.
    AnalyticsTracker::shared().persist();
    if (UserDefaults::writesDeferred()) UserDefaults::standard().flush();
    scheduleExpiry();
}

void Application::enterForeground() {
    expiryTimer_.invalidate();
    state_ = ApplicationState::Inactive;
    if (auto d = delegate_) d->applicationWillEnterForeground();
    NotificationCenter::defaultCenter().postNotification(kApplicationWillEnterForegroundNotification, this);
}

void Application::terminate() {
    if (auto d = delegate_) d->applicationWillTerminate();
    NotificationCenter::defaultCenter().postNotification(kApplicationWillTerminateNotification, this);
    // ... and when it ends: once per run, not on every report.
    AnalyticsTracker::shared().persist();
    if (UserDefaults::writesDeferred()) UserDefaults::standard().flush();
    state_ = ApplicationState::NotRunning;
}

bool Application::receiveURL(const std::string& url, const std::string& sourceApplication) {
    auto d = delegate_;
    return d ? d->openURL(url, sourceApplication) : false;
}

}  // namespace platform
