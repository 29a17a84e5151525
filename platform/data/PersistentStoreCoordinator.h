#pragma once
// The coordinator joins the model to its one SQLite store. The store may be added later on
// another thread (cloud mode); every access takes the coordinator's lock. In cloud mode every
// save is also written as a transaction log in the cloud container, and the logs of other
// devices are imported into the store.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/Model.h"
#include "platform/data/SQLiteStore.h"

namespace platform::data {

class Context;

// Options of addSQLiteStore.
struct StoreOptions {
    bool migratePersistentStoresAutomatically = true;
    bool inferMappingModelAutomatically = true;
    // Cloud: the content name ("Tesmora.store") and the folder of the transaction logs
    // (the container's "iCloudLogs"). Both set means the store is synchronised.
    std::optional<std::string> ubiquitousContentName;
    std::optional<std::filesystem::path> ubiquitousContentURL;
};

// Posted after changes of other devices were imported: to the import observers below with the
// changes, and on the default notification centre (object: the coordinator; user info: the
// numbers of "inserted", "updated" and "deleted" records).
inline constexpr const char* kPersistentStoreDidImportUbiquitousContentChanges =
    "PersistentStoreDidImportUbiquitousContentChangesNotification";

class PersistentStoreCoordinator : public std::enable_shared_from_this<PersistentStoreCoordinator> {
public:
    explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model);
    ~PersistentStoreCoordinator();

    const std::shared_ptr<const ManagedObjectModel>& managedObjectModel() const { return model_; }

    // Adds the store. On failure the coordinator stays without store.
    Expected<void> addSQLiteStore(const std::filesystem::path& url, const StoreOptions& options = {});
    bool hasStore() const;
    std::optional<std::filesystem::path> storeURL() const;
    bool isUbiquitous() const;

    // The coordinator's lock (recursive): held by every access, and by callers that add the
    // store on a background queue.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    std::recursive_mutex& mutex() { return mutex_; }

    // Runs fn with the store under the lock; false (and fn not run) when there is no store.
    bool withStore(const std::function<void(SQLiteStore&)>& fn);

    // Cloud mode: writes the pending transaction logs of this device, then imports the logs
    // of the other devices. The changes it imported are handed to the import observers (on
    // the calling thread) and returned. Nothing happens in local mode.
    //
    // Each device's logs are imported in sequence. A log that cannot be read or applied (damaged,
    // cut short, unreadable) is tried again at the next imports, kDamagedLogAttempts times in
    // all; a missing one is waited for kMissingLogWait seconds. Then each is left out with a
    // warning (a missing log that comes later is still imported), and the import goes on: no
    // log, device folder or file system error stops the import of the others.
    StoreChanges importUbiquitousChanges();
    static constexpr int kDamagedLogAttempts = 3;
    static constexpr double kMissingLogWait = 600;
    // The clock of the waits (wall-clock seconds; tests set their own).
    void setImportClock(std::function<double()> clock);
    // Observers of imports, called with the imported changes on the importing thread.
    using ImportObserver = std::function<void(const StoreChanges&)>;
    void addImportObserver(const void* owner, ImportObserver observer);
    void removeImportObserver(const void* owner);

    // Called by a context's save after its transaction committed.
    void didCommit();

    // Contexts over this coordinator learn that the store will change under them (import).
    void registerContext(Context* context);
    void unregisterContext(Context* context);
    // Tells every registered context but `except` that the store is about to change.
    void notifyStoreWillChange(Context* except);

private:
    void flushOutboxLocked();

    std::shared_ptr<const ManagedObjectModel> model_;
    mutable std::recursive_mutex mutex_;
    std::unique_ptr<SQLiteStore> store_;
    std::optional<std::filesystem::path> url_;
    StoreOptions options_;
    std::atomic<bool> ubiquitous_{false};
    std::mutex observersMutex_;
    std::vector<std::pair<const void*, ImportObserver>> importObservers_;
    std::vector<Context*> contexts_;
    std::function<double()> clock_;
};

}  // namespace platform::data
