#pragma once
// A context: the objects the application works with, their unsaved changes, fetches that see
// those changes, and the save that writes them in one transaction. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/data/FetchRequest.h"
#include "platform/data/ManagedObject.h"
#include "platform/data/PersistentStoreCoordinator.h"

namespace platform::data {

enum class ConcurrencyType { Confinement, MainQueue };
enum class MergePolicy { Error, StoreTrumpByProperty, ObjectTrumpByProperty };

using ObjectList = std::vector<std::shared_ptr<ManagedObject>>;

// One processed batch of changes as lists see them.
struct ChangedObject {
    ObjectID id = 0;
    std::shared_ptr<const EntityDescription> entity;
    std::shared_ptr<ManagedObject> object;  // may be null for a deletion merged from elsewhere
};
struct ChangeSet {
    std::vector<ChangedObject> inserted, updated, deleted;
    bool empty() const { return inserted.empty() && updated.empty() && deleted.empty(); }
};

// What a save wrote (the did-save notification): row ids with the values after the save.
using SaveNotification = StoreChanges;

class ContextObserver {
public:
    virtual ~ContextObserver() = default;
    // Before the first change after the last processed batch (or before the store changes
    // under the context).
    virtual void contextWillChange(class Context&) {}
    virtual void contextObjectsDidChange(class Context&, const ChangeSet&) {}
    // Temporary ids of saved inserts and their permanent ids.
    virtual void contextObjectIDsDidChange(class Context&, const std::vector<std::pair<ObjectID, ObjectID>>&) {}
};

class Context : public std::enable_shared_from_this<Context> {
public:
    explicit Context(ConcurrencyType type = ConcurrencyType::Confinement);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    ConcurrencyType concurrencyType() const { return type_; }
    void setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    const std::shared_ptr<PersistentStoreCoordinator>& persistentStoreCoordinator() const { return coordinator_; }
    void setMergePolicy(MergePolicy policy) { mergePolicy_ = policy; }
    MergePolicy mergePolicy() const { return mergePolicy_; }

    // Runs fn on the context's queue and waits (here: at once, on the calling main thread).
    void performBlockAndWait(const std::function<void()>& fn) { fn(); }
    // Where processPendingChanges is scheduled after a change (e.g. the main run loop).
    void setChangeProcessingScheduler(std::function<void(std::function<void()>)> scheduler) {
        scheduler_ = std::move(scheduler);
    }

    std::shared_ptr<ManagedObject> insertNewObject(const std::string& entityName);
    void deleteObject(const std::shared_ptr<ManagedObject>& object);
    bool hasChanges() const { return !pending_.empty(); }
    // Changes made since the last processed batch.
    bool hasUnprocessedChanges() const {
        return changeBegun_ || !unInserted_.empty() || !unUpdated_.empty() || !unDeleted_.empty();
    }
    // Writes every unsaved change in one transaction. Error::Kind::Unavailable when there is no
    // store (yet); any other failure is the store's (a full disk is Kind::DiskFull). A failed save
    // keeps every change for the next one, and nothing of it counts as saved.
    Expected<void> save();
    // The objects with unsaved changes (inserted, changed or deleted since the last save): the
    // inserted ones first, in the order of their insertion, then the others in the order of their
    // ids.
    ObjectList unsavedObjects() const;
    // Forgets every object and unsaved change.
    void reset();

    Expected<ObjectList> executeFetchRequest(const FetchRequest& request);
    Expected<size_t> countForFetchRequest(const FetchRequest& request);
    // A large count a piece at a time: the stored objects with ids from `first` to `last` that the
    // request's predicate matches (its limit and offset aside). Only without unsaved changes of
    // the entity (Error::Kind::Unsupported otherwise: they are not among the stored rows).
    Expected<size_t> countStoredObjectsInIDRange(const FetchRequest& request, ObjectID first, ObjectID last);
    // The smallest and the largest id of the entity's stored objects; none when there are none.
    Expected<std::optional<std::pair<ObjectID, ObjectID>>> storedIDRange(const std::string& entityName);
    // The ids of the matching objects in order (unsaved changes included).
    Expected<std::vector<ObjectID>> fetchObjectIDs(const FetchRequest& request);
    // Deletes, straight in the store and in one transaction, every stored object of the entity that
    // the predicate matches (every one without a predicate), without loading them: thousands go at
    // once. With a condition, those that have its attribute set stay, and the other devices learn
    // of the deletion with its condition. The context takes the deletion in as it takes an import
    // (its objects are deleted, its lists follow); unsaved inserts are not among the objects, and
    // unsaved changes of deleted objects go with them. Answers how many were deleted.
    Expected<size_t> deleteObjectsMatching(const std::string& entityName, const std::optional<Predicate>& predicate,
                                           const DeletionCondition& condition = {});
    // The same with the store's part on the run loop's worker queue: `done` comes on the main run
    // loop once the context has taken the deletion in (not when the context is gone by then).
    // Meanwhile the context may be used; what reaches the store waits for the deletion.
    void deleteObjectsMatchingInBackground(const std::string& entityName, const std::optional<Predicate>& predicate,
                                           const DeletionCondition& condition,
                                           std::function<void(Expected<size_t>)> done);
    // Objects for ids (null where an id no longer exists).
    std::vector<std::shared_ptr<ManagedObject>> objectsWithIDs(const std::string& entityName,
                                                               const std::vector<ObjectID>& ids);
    std::shared_ptr<ManagedObject> existingObjectWithID(const std::string& entityName, ObjectID id);

    // Takes in what another context saved or an import wrote to the store.
    void mergeChangesFromContextDidSaveNotification(const SaveNotification& notification);
    // Hands the batch of changes since the last call to the observers.
    void processPendingChanges();

    void addObserver(ContextObserver* observer);
    void removeObserver(ContextObserver* observer);
    using DidSaveObserver = std::function<void(const SaveNotification&)>;
    void addDidSaveObserver(const void* owner, DidSaveObserver observer);
    void removeDidSaveObserver(const void* owner);

    // Called by objects and the coordinator.
    void objectWillChange(ManagedObject& object);
    void objectDidChange(ManagedObject& object);
    void storeWillChange();

private:
    Expected<std::shared_ptr<const EntityDescription>> entityNamed(const std::string& name);
    std::shared_ptr<ManagedObject> materialize(const std::shared_ptr<const EntityDescription>& entity, ObjectID id,
                                               std::vector<AttributeValue> values);
    void beginChange();
    void scheduleProcessing();
    bool hasPendingFor(const EntityDescription& entity) const;
    // The stored rows a fetch starts from (whole objects, or ids with their sort keys).
    struct StoreSelection {
        std::vector<StoreRow> rows;
        bool pending = false;  // unsaved changes of the entity are to be merged in
    };
    Expected<StoreSelection> selectForFetch(const EntityDescription& entity, const FetchRequest& request,
                                            bool keysOnly);

    ConcurrencyType type_;
    MergePolicy mergePolicy_ = MergePolicy::Error;
    std::shared_ptr<PersistentStoreCoordinator> coordinator_;
    std::unordered_map<ObjectID, std::weak_ptr<ManagedObject>> registered_;
    size_t sweepAt_ = 4096;
    std::unordered_map<ObjectID, std::shared_ptr<ManagedObject>> pending_;
    std::map<ObjectID, ChangedObject> unInserted_, unUpdated_, unDeleted_;
    bool changeBegun_ = false;
    bool processingScheduled_ = false;
    ObjectID nextTemporaryID_ = -1;
    uint64_t insertCounter_ = 0;
    std::function<void(std::function<void()>)> scheduler_;
    std::vector<ContextObserver*> observers_;
    std::vector<std::pair<const void*, DidSaveObserver>> didSaveObservers_;
};

}  // namespace platform::data
