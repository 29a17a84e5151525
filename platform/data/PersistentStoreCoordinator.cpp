#include "platform/data/PersistentStoreCoordinator.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/data/Context.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Notification.h"

namespace platform::data {

namespace fs = std::filesystem;

namespace {

std::string logFileName(int64_t sequence) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%012lld.json", (long long)sequence);
    return buf;
}

std::optional<int64_t> sequenceOfLogFile(const fs::path& p) {
    if (p.extension() != ".json") return std::nullopt;
    const std::string stem = p.stem().string();
    if (stem.empty() || stem.size() > 18 || !std::all_of(stem.begin(), stem.end(), ::isdigit)) return std::nullopt;
    return std::stoll(stem);
}

}  // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model)
    : model_(std::move(model)) {}

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

Expected<void> PersistentStoreCoordinator::addSQLiteStore(const fs::path& url, const StoreOptions& options) {
    std::lock_guard lock(mutex_);
    if (store_) return Error(Error::Kind::Invalid, "a store is already added");
    auto store = SQLiteStore::open(url, model_);
    if (!store) return store.error();
    store_ = std::move(*store);
    url_ = url;
    options_ = options;
    ubiquitous_ = options.ubiquitousContentName.has_value() && options.ubiquitousContentURL.has_value();
    if (ubiquitous_) {
        // What changed while the store was open without its logs goes out now, so that the other
        // devices learn of it (a failure leaves it noted for the next time).
        if (auto logged = store_->logChangesMadeWhileUnsynchronised(); !logged)
            platform::log("store: the changes made while unsynchronised could not be logged: " +
                          logged.error().message);
        flushOutboxLocked();
    }
    return {};
}

bool PersistentStoreCoordinator::hasStore() const {
    std::lock_guard lock(mutex_);
    return store_ != nullptr;
}

std::optional<fs::path> PersistentStoreCoordinator::storeURL() const {
    std::lock_guard lock(mutex_);
    return url_;
}

bool PersistentStoreCoordinator::isUbiquitous() const {
    return ubiquitous_;
}

bool PersistentStoreCoordinator::withStore(const std::function<void(SQLiteStore&)>& fn) {
    std::lock_guard lock(mutex_);
    if (!store_) return false;
    fn(*store_);
    return true;
}

void PersistentStoreCoordinator::didCommit() {
    std::lock_guard lock(mutex_);
    if (store_ && ubiquitous_) flushOutboxLocked();
}

void PersistentStoreCoordinator::flushOutboxLocked() {
    const fs::path folder = *options_.ubiquitousContentURL / *options_.ubiquitousContentName / store_->deviceID();
    for (const auto& [sequence, body] : store_->outbox()) {
        // Private: the logs hold what the user scanned. A log that cannot be written stays in
        // the outbox and is tried again after the next save.
        if (!writeFileAtomically(folder / logFileName(sequence), body, 0600)) return;
        store_->removeFromOutbox(sequence);
    }
}

namespace {

// The logs of one device folder by sequence; filesystem errors are answered with what could be
// read (never an exception out of the import).
std::map<int64_t, fs::path> deviceLogs(const fs::path& folder) {
    std::map<int64_t, fs::path> logs;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (auto sequence = sequenceOfLogFile(it->path())) logs[*sequence] = it->path();
    return logs;
}

// The device folders of the container (links and anything else that is no folder left out).
std::vector<std::pair<std::string, fs::path>> deviceFolders(const fs::path& root) {
    std::vector<std::pair<std::string, fs::path>> out;
    std::error_code ec;
    fs::directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError) && !typeError) out.emplace_back(it->path().filename().string(), it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

void PersistentStoreCoordinator::setImportClock(std::function<double()> clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

StoreChanges PersistentStoreCoordinator::importUbiquitousChanges() {
    StoreChanges done;
    {
        std::lock_guard lock(mutex_);
        if (!store_ || !ubiquitous_) return done;
        flushOutboxLocked();
        const fs::path root = *options_.ubiquitousContentURL / *options_.ubiquitousContentName;
        const double now = clock_ ? clock_() : platform::nowSeconds();
        bool first = true;
        // Applies one log; what it changed joins `done`. The error when it cannot be read or applied.
        auto apply = [&](const std::string& device, int64_t sequence, const fs::path& path) -> Expected<void> {
            auto text = readFile(path);
            if (!text) return text.error();
            if (first) {
                for (Context* c : contexts_) c->storeWillChange();
                first = false;
            }
            auto applied = store_->applyLog(device, sequence, *text);
            if (!applied) return applied.error();
            for (auto& i : applied->inserted) done.inserted.push_back(std::move(i));
            for (auto& u : applied->updated) done.updated.push_back(std::move(u));
            for (auto& d : applied->deleted) done.deleted.push_back(std::move(d));
            return {};
        };
        for (const auto& [device, folder] : deviceFolders(root)) {
            if (device == store_->deviceID()) continue;
            const std::map<int64_t, fs::path> logs = deviceLogs(folder);
            // Logs skipped because they never came, come at last.
            for (int64_t sequence : store_->skippedLogs(device)) {
                auto late = logs.find(sequence);
                if (late == logs.end()) continue;
                if (auto applied = apply(device, sequence, late->second); !applied)
                    platform::log("cloud import: the late log " + late->second.filename().string() + " of device " +
                                  device + " cannot be imported (" + applied.error().message + "); it is left out");
                (void)store_->forgetSkippedLog(device, sequence);
            }
            // Then this device's logs in order, from the one after the last imported.
            int64_t expected = store_->importedSequence(device) + 1;
            // Logs missing side by side have been missing as long as the first of them.
            std::optional<double> missingSince;
            for (auto it = logs.upper_bound(expected - 1); it != logs.end();) {
                const bool present = it->first == expected;
                Expected<void> applied = present ? apply(device, expected, it->second) : Expected<void>();
                if (present && applied) {
                    ++expected;
                    ++it;
                    continue;
                }
                // A damaged log may still be on its way (a sync tool writing it in place): it is
                // tried again a few times. A missing one is waited for a while. Then each is
                // left out, with a warning, and the import goes on.
                auto blocked = store_->blockedLog(device);
                if (!blocked || blocked->sequence != expected)
                    blocked = SQLiteStore::BlockedLog{expected, 0, !present && missingSince ? *missingSince : now};
                blocked->since = std::min(blocked->since, now);  // a clock set back waits from now
                std::string why;
                if (present) {
                    if (++blocked->attempts >= kDamagedLogAttempts)
                        why = "it cannot be imported (" + applied.error().message + ")";
                } else if (now - blocked->since >= kMissingLogWait) {
                    why = "it has not come in " + std::to_string(static_cast<long long>(now - blocked->since)) +
                          " seconds";
                }
                if (why.empty()) {
                    (void)store_->setBlockedLog(device, blocked);
                    break;  // tried again at the next import
                }
                platform::log("cloud import: leaving out log " + logFileName(expected) + " of device " + device + ": " +
                              why);
                if (!store_->skipLog(device, expected, !present)) break;
                missingSince = present ? std::nullopt : std::optional<double>(blocked->since);
                ++expected;
                if (present) ++it;
            }
            // Nothing waits for a log any more once the device's position has passed it.
            if (auto blocked = store_->blockedLog(device); blocked && blocked->sequence < expected)
                (void)store_->setBlockedLog(device, std::nullopt);
        }
        // Rows the imports kept by a deletion's condition go back to the other devices.
        flushOutboxLocked();
    }
    if (!done.empty()) {
        std::vector<ImportObserver> observers;
        {
            std::lock_guard lock(observersMutex_);
            for (const auto& [owner, fn] : importObservers_) observers.push_back(fn);
        }
        for (const auto& fn : observers) fn(done);
        // Also announced on the notification centre, with the coordinator as object.
        platform::NotificationCenter::defaultCenter().postNotification(
            kPersistentStoreDidImportUbiquitousContentChanges, this,
            {{"inserted", platform::Value(done.inserted.size())},
             {"updated", platform::Value(done.updated.size())},
             {"deleted", platform::Value(done.deleted.size())}});
    }
    return done;
}

void PersistentStoreCoordinator::addImportObserver(const void* owner, ImportObserver observer) {
    std::lock_guard lock(observersMutex_);
    importObservers_.emplace_back(owner, std::move(observer));
}

void PersistentStoreCoordinator::removeImportObserver(const void* owner) {
    std::lock_guard lock(observersMutex_);
    std::erase_if(importObservers_, [owner](const auto& p) { return p.first == owner; });
}

void PersistentStoreCoordinator::registerContext(Context* context) {
    std::lock_guard lock(mutex_);
    contexts_.push_back(context);
}

void PersistentStoreCoordinator::notifyStoreWillChange(Context* except) {
    std::vector<Context*> contexts;
    {
        std::lock_guard lock(mutex_);
        contexts = contexts_;
    }
    for (Context* c : contexts)
        if (c != except) c->storeWillChange();
}

void PersistentStoreCoordinator::unregisterContext(Context* context) {
    std::lock_guard lock(mutex_);
    std::erase(contexts_, context);
}

}  // namespace platform::data
