#include "platform/data/PersistentStoreCoordinator.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/data/Context.h"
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

StoreChanges PersistentStoreCoordinator::importUbiquitousChanges() {
    StoreChanges done;
    {
        std::lock_guard lock(mutex_);
        if (!store_ || !ubiquitous_) return done;
        flushOutboxLocked();
        const fs::path root = *options_.ubiquitousContentURL / *options_.ubiquitousContentName;
        std::error_code ec;
        if (!fs::is_directory(root, ec)) return done;
        // Logs of the other devices, each device's in sequence order.
        std::map<std::string, std::map<int64_t, fs::path>> logs;
        for (const auto& deviceDir : fs::directory_iterator(root, ec)) {
            if (!deviceDir.is_directory()) continue;
            const std::string device = deviceDir.path().filename().string();
            if (device == store_->deviceID()) continue;
            const int64_t from = store_->importedSequence(device);
            std::error_code ec2;
            for (const auto& file : fs::directory_iterator(deviceDir.path(), ec2)) {
                auto sequence = sequenceOfLogFile(file.path());
                if (sequence && *sequence > from) logs[device][*sequence] = file.path();
            }
        }
        bool first = true;
        for (const auto& [device, files] : logs) {
            int64_t expected = store_->importedSequence(device) + 1;
            for (const auto& [sequence, path] : files) {
                if (sequence != expected) break;  // a log still on its way: wait for it
                auto text = readFile(path);
                if (!text) break;
                if (first) {
                    for (Context* c : contexts_) c->storeWillChange();
                    first = false;
                }
                auto applied = store_->applyLog(device, sequence, *text);
                if (!applied) break;
                for (auto& i : applied->inserted) done.inserted.push_back(std::move(i));
                for (auto& u : applied->updated) done.updated.push_back(std::move(u));
                for (auto& d : applied->deleted) done.deleted.push_back(std::move(d));
                ++expected;
            }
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
