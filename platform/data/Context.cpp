/*
 * Tracks the managed objects of one context and connects them to a SQLite-backed store reached
 * through a coordinator. Objects are registered weakly by id, and inserts, edits and deletions
 * stay pending until save() writes them in one commit and swaps temporary ids for row ids. Changes
 * are batched: the first change calls beginChange, which warns observers and schedules
 * processPendingChanges, and that later hands them one ChangeSet. Fetches read stored rows and,
 * when the entity has unsaved changes, merge those in memory before sorting and cutting the
 * window. Saves from elsewhere arrive through mergeChangesFromContextDidSaveNotification.
 */
#include "platform/data/Context.h"

#include <algorithm>
#include <climits>

#include "platform/foundation/RunLoop.h"

namespace platform::data {

namespace {

// Rank of an object among equal sort keys: stored rows by id, unsaved inserts after them.
int64_t rankOf(const ManagedObject& o, uint64_t insertOrder) {
    // Example: a stored row with id 7 ranks 7. An unsaved insert with insertOrder 3 ranks
    // INT64_MAX/2 + 3, so among equal keys inserts follow every stored row and keep their creation
    // order.
    if (o.objectID() > 0) return o.objectID();
    return INT64_MAX / 2 + int64_t(insertOrder);
}

// One entry of a merged fetch: its id, its tie-break rank and its sort-key values in descriptor
// order. It also carries the object itself, which stays null in ID-only fetches.
struct Candidate {
    ObjectID id = 0;
    int64_t rank = 0;
    std::vector<AttributeValue> keys;
    std::shared_ptr<ManagedObject> object;
};

// Compares by each sort descriptor in turn. When all keys are equal, ties fall back to rank, in
// the direction of the last descriptor, or ascending when there are no descriptors.
bool before(const Candidate& a, const Candidate& b, const std::vector<SortDescriptor>& sorts) {
    for (size_t i = 0; i < sorts.size(); ++i) {
        int c = compareValues(a.keys[i], b.keys[i]);
        if (c != 0) return sorts[i].ascending ? c < 0 : c > 0;
    }
    bool ascending = sorts.empty() || sorts.back().ascending;
    return ascending ? a.rank < b.rank : a.rank > b.rank;
}

}  // namespace

Context::Context(ConcurrencyType type) : type_(type) {}

// Live registered objects lose their pointer back to this context, so they cannot reach it after
// it is gone.
Context::~Context() {
    if (coordinator_) coordinator_->unregisterContext(this);
    for (auto& [id, weak] : registered_)
        if (auto o = weak.lock()) o->context_ = nullptr;
}

// Unregisters from any previous coordinator first; passing null just detaches the context.
void Context::setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator) {
    if (coordinator_) coordinator_->unregisterContext(this);
    coordinator_ = std::move(coordinator);
    if (coordinator_) coordinator_->registerContext(this);
}

namespace {
Error noStore() {
    return Error(Error::Kind::Unavailable, "no store");
}
}  // namespace

Expected<std::shared_ptr<const EntityDescription>> Context::entityNamed(const std::string& name) {
    if (!coordinator_) return Error(Error::Kind::Unavailable, "the context has no coordinator");
    auto entity = coordinator_->managedObjectModel()->entity(name);
    if (!entity) return Error(Error::Kind::NotFound, "unknown entity " + name);
    return entity;
}

// Observers are held as raw pointers and not owned, so each must be removed before it is
// destroyed.
void Context::addObserver(ContextObserver* observer) {
    observers_.push_back(observer);
}
void Context::removeObserver(ContextObserver* observer) {
    std::erase(observers_, observer);
}

// Entries are keyed by owner, so removeDidSaveObserver drops every entry added with that owner.
void Context::addDidSaveObserver(const void* owner, DidSaveObserver observer) {
    didSaveObservers_.emplace_back(owner, std::move(observer));
}
void Context::removeDidSaveObserver(const void* owner) {
    std::erase_if(didSaveObservers_, [owner](const auto& p) { return p.first == owner; });
}

// Only the first change of a batch notifies; the flag stays set until processPendingChanges clears
// it. Observers are called from a copy of the list, and one is skipped if an earlier callback
// removed it.
void Context::beginChange() {
    if (changeBegun_) return;
    changeBegun_ = true;
    auto observers = observers_;
    for (ContextObserver* o : observers)
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) o->contextWillChange(*this);
    scheduleProcessing();
}

void Context::storeWillChange() {
    beginChange();
}

// Does nothing without a scheduler or when a run is already queued. weak_from_this is empty unless
// a shared_ptr owns the context; then nothing is scheduled, and changes wait for an explicit
// processPendingChanges or save. The flag is cleared before processing, so changes made by
// observers can queue another run.
void Context::scheduleProcessing() {
    if (processingScheduled_ || !scheduler_) return;
    std::weak_ptr<Context> weak = weak_from_this();
    if (weak.expired()) return;
    processingScheduled_ = true;
    scheduler_([weak] {
        if (auto self = weak.lock()) {
            self->processingScheduled_ = false;
            self->processPendingChanges();
        }
    });
}

// Returns null for an unknown entity or a missing coordinator. The object gets one null value per
// attribute, a temporary id counted down from nextTemporaryID_, and the next insert order. It is
// listed as registered, pending and freshly inserted before awakeFromInsert runs, so that hook
// already sees a complete object.
std::shared_ptr<ManagedObject> Context::insertNewObject(const std::string& entityName) {
    auto named = entityNamed(entityName);
    if (!named) return nullptr;
    const auto& entity = *named;
    beginChange();
    auto object = entity->makeObject();
    object->entity_ = entity;
    object->values_.assign(entity->attributes().size(), AttributeValue{});
    object->changedKeys_.assign(entity->attributes().size(), false);
    object->id_ = nextTemporaryID_--;
    object->context_ = this;
    object->inserted_ = true;
    object->insertOrder_ = ++insertCounter_;
    registered_[object->id_] = object;
    pending_[object->id_] = object;
    unInserted_[object->id_] = {object->id_, entity, object};
    object->awakeFromInsert();
    return object;
}

void Context::objectWillChange(ManagedObject& object) {
    (void)object;
    beginChange();
}

// Inserted and deleted objects are already pending in that state, so only stored objects become
// updated. An object listed as inserted in the current batch is not reported as updated as well.
void Context::objectDidChange(ManagedObject& object) {
    if (object.inserted_ || object.deleted_) return;
    object.updated_ = true;
    auto self = object.shared_from_this();
    pending_[object.id_] = self;
    if (!unInserted_.count(object.id_)) unUpdated_[object.id_] = {object.id_, object.entity_, self};
}

// Ignores null, already deleted objects and objects of other contexts.
void Context::deleteObject(const std::shared_ptr<ManagedObject>& object) {
    if (!object || object->context_ != this || object->deleted_) return;
    beginChange();
    const ObjectID id = object->id_;
    unUpdated_.erase(id);
    if (object->inserted_) {
        // Never saved: it simply goes away.
        pending_.erase(id);
        registered_.erase(id);
        object->inserted_ = false;
        object->deleted_ = true;
        object->context_ = nullptr;
        // If the insert is still in the unreported batch, insert and delete cancel out and
        // observers hear of neither. Otherwise the insert was already reported, so the deletion is
        // reported too.
        if (!unInserted_.erase(id)) unDeleted_[id] = {id, object->entity_, object};
        return;
    }
    // A stored object stays pending, so save() turns it into a row delete.
    object->deleted_ = true;
    pending_[id] = object;
    unDeleted_[id] = {id, object->entity_, object};
}

// Runs whenever a change was begun, even if nothing was collected, so observers that got
// contextWillChange also get a ChangeSet, possibly empty. The lists and the flag are cleared
// before notifying, which lets observer callbacks start the next batch.
void Context::processPendingChanges() {
    if (!changeBegun_ && unInserted_.empty() && unUpdated_.empty() && unDeleted_.empty()) return;
    ChangeSet set;
    for (auto& [id, c] : unInserted_) set.inserted.push_back(std::move(c));
    for (auto& [id, c] : unUpdated_) set.updated.push_back(std::move(c));
    for (auto& [id, c] : unDeleted_) set.deleted.push_back(std::move(c));
    unInserted_.clear();
    unUpdated_.clear();
    unDeleted_.clear();
    changeBegun_ = false;
    auto observers = observers_;
    for (ContextObserver* o : observers)
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
            o->contextObjectsDidChange(*this, set);
}

// Inserts come first in creation order, then stored objects by id; save() writes rows in this
// order.
ObjectList Context::unsavedObjects() const {
    ObjectList objects;
    objects.reserve(pending_.size());
    for (const auto& [id, o] : pending_) objects.push_back(o);
    std::sort(objects.begin(), objects.end(), [](const auto& a, const auto& b) {
        if (a->inserted_ != b->inserted_) return a->inserted_;
        if (a->inserted_) return a->insertOrder_ < b->insertOrder_;
        return a->id_ < b->id_;
    });
    return objects;
}

// Pending changes are reported first, so observers see the final batch before the commit. With
// nothing pending, save succeeds even without a store.
Expected<void> Context::save() {
    processPendingChanges();
    if (pending_.empty()) return {};
    if (!coordinator_ || !coordinator_->hasStore()) return noStore();

    const ObjectList objects = unsavedObjects();
    std::vector<StoreRowChange> changes;
    changes.reserve(objects.size());
    // changes[i] describes objects[i]. The loop after the commit relies on that pairing to give
    // each insert the rowid found in changes[i].
    for (const auto& o : objects) {
        StoreRowChange c;
        c.entity = o->entity_;
        if (o->deleted_) {
            c.op = StoreRowChange::Op::Delete;
            c.rowid = o->id_;
        } else if (o->inserted_) {
            c.op = StoreRowChange::Op::Insert;
            c.values = o->values_;
        } else {
            c.op = StoreRowChange::Op::Update;
            c.rowid = o->id_;
            c.values = o->values_;
            c.changed = o->changedKeys_;
        }
        changes.push_back(std::move(c));
    }
    // Other contexts on the store see it change under them.
    coordinator_->notifyStoreWillChange(this);
    coordinator_->lock();
    std::optional<Expected<StoreChanges>> committed;
    // committed stays empty when the coordinator has no store, so hadStore is checked before it is
    // read.
    bool hadStore = coordinator_->withStore(
        [&](SQLiteStore& store) { committed = store.commit(changes, coordinator_->isUbiquitous()); });
    coordinator_->unlock();
    if (!hadStore) return noStore();
    // Nothing was written: every object keeps its unsaved state (and its temporary id).
    if (!*committed) return committed->error();
    const SaveNotification done = std::move(**committed);

    std::vector<std::pair<ObjectID, ObjectID>> newIDs;
    // Deleted objects are unregistered and detached. Inserts are re-registered under their new row
    // id, and each old/new pair is collected for observers. Every object's changed-key flags are
    // cleared, so later merges may overwrite all its keys again.
    for (size_t i = 0; i < objects.size(); ++i) {
        auto& o = objects[i];
        if (o->deleted_) {
            registered_.erase(o->id_);
            o->context_ = nullptr;
        } else if (o->inserted_) {
            registered_.erase(o->id_);
            newIDs.emplace_back(o->id_, changes[i].rowid);
            o->id_ = changes[i].rowid;
            o->inserted_ = false;
            registered_[o->id_] = o;
        } else {
            o->updated_ = false;
        }
        std::fill(o->changedKeys_.begin(), o->changedKeys_.end(), false);
    }
    pending_.clear();
    if (!newIDs.empty()) {
        auto observers = observers_;
        for (ContextObserver* ob : observers)
            if (std::find(observers_.begin(), observers_.end(), ob) != observers_.end())
                ob->contextObjectIDsDidChange(*this, newIDs);
    }
    coordinator_->didCommit();
    // Did-save observers run from a copy, so one may add or remove observers during its call; all
    // of them get the same notification.
    auto saveObservers = didSaveObservers_;
    for (const auto& [owner, fn] : saveObservers) fn(done);
    return {};
}

// Deletes rows directly in the store and leaves this context's pending changes alone. The result
// is then merged as if another context had saved it, so matching live objects become deleted and
// observers hear of it. Returns the number of rows deleted.
Expected<size_t> Context::deleteObjectsMatching(const std::string& entityName,
                                                const std::optional<Predicate>& predicate,
                                                const DeletionCondition& condition) {
    auto named = entityNamed(entityName);
    if (!named) return named.error();
    if (!coordinator_ || !coordinator_->hasStore()) return noStore();
    // The lists keep what they show now, so that they can describe the change.
    beginChange();
    coordinator_->notifyStoreWillChange(this);
    coordinator_->lock();
    std::optional<Expected<StoreChanges>> deleted;
    const bool hadStore = coordinator_->withStore([&](SQLiteStore& store) {
        deleted =
            store.deleteWhere(**named, predicate ? &*predicate : nullptr, condition, coordinator_->isUbiquitous());
    });
    coordinator_->unlock();
    if (!hadStore) return noStore();
    if (!*deleted) return deleted->error();
    coordinator_->didCommit();
    const size_t count = (*deleted)->deleted.size();
    mergeChangesFromContextDidSaveNotification(**deleted);
    auto saveObservers = didSaveObservers_;
    for (const auto& [owner, fn] : saveObservers) fn(**deleted);
    return count;
}

// Works like deleteObjectsMatching, but the store work runs on the worker with the coordinator's
// mutex held. done is always posted to the main run loop, errors included. If the context is gone
// when the result arrives, done is never called.
void Context::deleteObjectsMatchingInBackground(const std::string& entityName,
                                                const std::optional<Predicate>& predicate,
                                                const DeletionCondition& condition,
                                                std::function<void(Expected<size_t>)> done) {
    auto named = entityNamed(entityName);
    if (!named) {
        RunLoop::main().post([done, error = named.error()] { done(error); });
        return;
    }
    auto coordinator = coordinator_;
    if (!coordinator || !coordinator->hasStore()) {
        RunLoop::main().post([done] { done(noStore()); });
        return;
    }
    beginChange();
    coordinator->notifyStoreWillChange(this);
    std::weak_ptr<Context> weak = weak_from_this();
    const auto entity = *named;
    // The entity, predicate and condition are captured by value, so the worker never reads this
    // context's state.
    RunLoop::main().worker().post([weak, coordinator, entity, predicate, condition, done] {
        std::optional<Expected<StoreChanges>> deleted;
        bool hadStore;
        {
            std::lock_guard lock(coordinator->mutex());
            hadStore = coordinator->withStore([&](SQLiteStore& store) {
                deleted = store.deleteWhere(*entity, predicate ? &*predicate : nullptr, condition,
                                            coordinator->isUbiquitous());
            });
        }
        if (hadStore && *deleted) coordinator->didCommit();
        RunLoop::main().post([weak, hadStore, deleted = std::move(deleted), done] {
            auto self = weak.lock();
            if (!self) return;
            if (!hadStore) return done(noStore());
            if (!*deleted) return done(deleted->error());
            const size_t count = (*deleted)->deleted.size();
            self->mergeChangesFromContextDidSaveNotification(**deleted);
            auto saveObservers = self->didSaveObservers_;
            for (const auto& [owner, fn] : saveObservers) fn(**deleted);
            done(count);
        });
    });
}

// Drops every registered object and all unsaved and unreported changes without telling observers.
// Detached objects keep their values but no longer reach this context. A processing run already
// queued then finds nothing to do and returns.
void Context::reset() {
    for (auto& [id, weak] : registered_)
        if (auto o = weak.lock()) o->context_ = nullptr;
    registered_.clear();
    pending_.clear();
    unInserted_.clear();
    unUpdated_.clear();
    unDeleted_.clear();
    changeBegun_ = false;
}

// Matches by identity of the description object, not by entity name.
bool Context::hasPendingFor(const EntityDescription& entity) const {
    for (const auto& [id, o] : pending_)
        if (&o->entity() == &entity) return true;
    return false;
}

// An object still alive under this id is returned as it is and the row's values are dropped, so
// unsaved edits survive a refetch. Otherwise the values are padded with nulls or cut to the
// attribute count.
std::shared_ptr<ManagedObject> Context::materialize(const std::shared_ptr<const EntityDescription>& entity, ObjectID id,
                                                    std::vector<AttributeValue> values) {
    auto it = registered_.find(id);
    if (it != registered_.end()) {
        if (auto o = it->second.lock()) return o;
    }
    auto object = entity->makeObject();
    object->entity_ = entity;
    object->values_ = std::move(values);
    object->values_.resize(entity->attributes().size());
    object->changedKeys_.assign(entity->attributes().size(), false);
    object->id_ = id;
    object->context_ = this;
    registered_[id] = object;
    // Sweep example: with 5000 live entries left, the next sweep waits until 10000. With 100 left
    // it waits until 4096, so small contexts do not sweep on every fetch.
    if (registered_.size() > sweepAt_) {  // drop entries of objects nobody holds any more
        for (auto i = registered_.begin(); i != registered_.end();)
            i = i->second.expired() ? registered_.erase(i) : std::next(i);
        sweepAt_ = std::max<size_t>(4096, registered_.size() * 2);
    }
    object->awakeFromFetch();
    return object;
}

// With unsaved changes for the entity, the store window is widened, since each pending stored
// object may drop out of the stored rows. Example: offset 10, limit 20 and 3 pending stored
// objects read from row 0 with limit 33. A limit of 0 stays unlimited.
Expected<Context::StoreSelection> Context::selectForFetch(const EntityDescription& entity, const FetchRequest& request,
                                                          bool keysOnly) {
    StoreSelection selection;
    const Predicate* predicate = request.predicate ? &*request.predicate : nullptr;
    selection.pending = hasPendingFor(entity);
    size_t limit = request.fetchLimit, offset = request.fetchOffset;
    if (selection.pending) {
        // Unsaved changes are merged with the stored rows afterwards, so the rows are read from
        // the start, with room for the stored objects that the changes replace or remove.
        size_t excluded = 0;
        for (const auto& [id, o] : pending_)
            if (&o->entity() == &entity && !o->inserted_) ++excluded;
        limit = limit ? offset + limit + excluded : 0;
        offset = 0;
    }
    std::optional<Expected<std::vector<StoreRow>>> rows;
    bool hadStore = coordinator_->withStore([&](SQLiteStore& store) {
        rows = store.select(entity, predicate, request.sortDescriptors, limit, offset, keysOnly);
    });
    if (!hadStore) return noStore();
    if (!*rows) return rows->error();
    selection.rows = std::move(**rows);
    return selection;
}

// Without pending changes, the store has already filtered, sorted and windowed the rows. Otherwise
// stored rows of pending objects are replaced by their in-memory objects, and pending objects that
// match the predicate are added. All of them are then sorted with before() and the window is cut
// here.
Expected<ObjectList> Context::executeFetchRequest(const FetchRequest& request) {
    auto named = entityNamed(request.entityName);
    if (!named) return named.error();
    const auto& entity = *named;
    const Predicate* predicate = request.predicate ? &*request.predicate : nullptr;
    const size_t limit = request.fetchLimit, offset = request.fetchOffset;
    auto selection = selectForFetch(*entity, request, false);
    if (!selection) return selection.error();
    const bool pending = selection->pending;
    std::vector<StoreRow>& rows = selection->rows;
    ObjectList objects;
    if (!pending) {
        objects.reserve(rows.size());
        for (auto& row : rows) objects.push_back(materialize(entity, row.rowid, std::move(row.values)));
        return objects;
    }
    std::vector<int> keyIndexes;
    for (const auto& s : request.sortDescriptors) keyIndexes.push_back(entity->indexOf(s.key));
    auto candidateOf = [&](std::shared_ptr<ManagedObject> o) {
        Candidate c;
        c.id = o->id_;
        c.rank = rankOf(*o, o->insertOrder_);
        for (int k : keyIndexes) c.keys.push_back(o->values_[size_t(k)]);
        c.object = std::move(o);
        return c;
    };
    std::vector<Candidate> candidates;
    for (auto& row : rows) {
        auto p = pending_.find(row.rowid);
        if (p != pending_.end()) continue;  // replaced by its unsaved state below
        candidates.push_back(candidateOf(materialize(entity, row.rowid, std::move(row.values))));
    }
    for (const auto& [id, o] : pending_)
        if (&o->entity() == entity.get() && !o->deleted_ && (!predicate || predicate->evaluate(*o)))
            candidates.push_back(candidateOf(o));
    std::sort(candidates.begin(), candidates.end(),
              [&](const Candidate& a, const Candidate& b) { return before(a, b, request.sortDescriptors); });
    // Example: 40 candidates, offset 10 and limit 20 give indices 10 to 29. With only 5 candidates
    // the loop starts past end and returns nothing.
    size_t end = limit ? std::min(candidates.size(), offset + limit) : candidates.size();
    for (size_t i = offset; i < end; ++i) objects.push_back(std::move(candidates[i].object));
    return objects;
}

// Does the same merge as executeFetchRequest without materializing stored rows. With keysOnly,
// each row's values are used directly as its sort keys, and a stored row's rank is its rowid,
// matching rankOf.
Expected<std::vector<ObjectID>> Context::fetchObjectIDs(const FetchRequest& request) {
    auto named = entityNamed(request.entityName);
    if (!named) return named.error();
    const auto& entity = *named;
    const Predicate* predicate = request.predicate ? &*request.predicate : nullptr;
    const size_t limit = request.fetchLimit, offset = request.fetchOffset;
    auto selection = selectForFetch(*entity, request, true);
    if (!selection) return selection.error();
    const bool pending = selection->pending;
    std::vector<StoreRow>& rows = selection->rows;
    std::vector<ObjectID> ids;
    if (!pending) {
        ids.reserve(rows.size());
        for (const auto& row : rows) ids.push_back(row.rowid);
        return ids;
    }
    std::vector<int> keyIndexes;
    for (const auto& s : request.sortDescriptors) keyIndexes.push_back(entity->indexOf(s.key));
    std::vector<Candidate> candidates;
    candidates.reserve(rows.size() + pending_.size());
    for (auto& row : rows) {
        if (pending_.count(row.rowid)) continue;
        Candidate c;
        c.id = row.rowid;
        c.rank = row.rowid;
        c.keys = std::move(row.values);
        candidates.push_back(std::move(c));
    }
    for (const auto& [id, o] : pending_)
        if (&o->entity() == entity.get() && !o->deleted_ && (!predicate || predicate->evaluate(*o))) {
            Candidate c;
            c.id = o->id_;
            c.rank = rankOf(*o, o->insertOrder_);
            for (int k : keyIndexes) c.keys.push_back(o->values_[size_t(k)]);
            candidates.push_back(std::move(c));
        }
    std::sort(candidates.begin(), candidates.end(),
              [&](const Candidate& a, const Candidate& b) { return before(a, b, request.sortDescriptors); });
    size_t end = limit ? std::min(candidates.size(), offset + limit) : candidates.size();
    for (size_t i = offset; i < end; ++i) ids.push_back(candidates[i].id);
    return ids;
}

// With unsaved changes it counts the merged IDs. Otherwise the window is applied here to the store
// count: 25 rows with offset 10 and limit 20 give 15, and offset 30 gives 0.
Expected<size_t> Context::countForFetchRequest(const FetchRequest& request) {
    auto named = entityNamed(request.entityName);
    if (!named) return named.error();
    const auto& entity = *named;
    if (hasPendingFor(*entity)) {
        auto ids = fetchObjectIDs(request);
        if (!ids) return ids.error();
        return ids->size();
    }
    std::optional<Expected<size_t>> counted;
    const Predicate* predicate = request.predicate ? &*request.predicate : nullptr;
    bool hadStore = coordinator_->withStore([&](SQLiteStore& store) { counted = store.count(*entity, predicate); });
    if (!hadStore) return noStore();
    if (!*counted) return counted->error();
    const size_t n = **counted;
    size_t total = n > request.fetchOffset ? n - request.fetchOffset : 0;
    if (request.fetchLimit) total = std::min(total, request.fetchLimit);
    return total;
}

// Unsaved changes for the entity make this fail with Unsupported, rather than return a count that
// ignores them.
Expected<size_t> Context::countStoredObjectsInIDRange(const FetchRequest& request, ObjectID first, ObjectID last) {
    auto named = entityNamed(request.entityName);
    if (!named) return named.error();
    const auto& entity = *named;
    if (hasPendingFor(*entity)) return Error(Error::Kind::Unsupported, "unsaved changes are not counted by range");
    std::optional<Expected<size_t>> counted;
    const Predicate* predicate = request.predicate ? &*request.predicate : nullptr;
    bool hadStore = coordinator_->withStore(
        [&](SQLiteStore& store) { counted = store.countInIDRange(*entity, predicate, first, last); });
    if (!hadStore) return noStore();
    return std::move(*counted);
}

Expected<std::optional<std::pair<ObjectID, ObjectID>>> Context::storedIDRange(const std::string& entityName) {
    auto named = entityNamed(entityName);
    if (!named) return named.error();
    std::optional<Expected<std::optional<std::pair<int64_t, int64_t>>>> range;
    bool hadStore = coordinator_->withStore([&](SQLiteStore& store) { range = store.idRange(**named); });
    if (!hadStore) return noStore();
    return std::move(*range);
}

// Returns one slot per requested id, null where the entity is unknown, the row is absent or the
// store read failed. Live registered objects are used first, and only positive ids, which are
// stored rows, are read from the store.
std::vector<std::shared_ptr<ManagedObject>> Context::objectsWithIDs(const std::string& entityName,
                                                                    const std::vector<ObjectID>& ids) {
    std::vector<std::shared_ptr<ManagedObject>> out(ids.size());
    auto named = entityNamed(entityName);
    if (!named) return out;
    const auto& entity = *named;
    std::vector<ObjectID> missing;
    for (size_t i = 0; i < ids.size(); ++i) {
        auto it = registered_.find(ids[i]);
        if (it != registered_.end())
            if (auto o = it->second.lock()) {
                out[i] = o;
                continue;
            }
        if (ids[i] > 0) missing.push_back(ids[i]);
    }
    if (missing.empty()) return out;
    std::vector<StoreRow> rows;
    coordinator_->withStore([&](SQLiteStore& store) {
        if (auto read = store.rowsWithIDs(*entity, missing)) rows = std::move(*read);
    });
    std::unordered_map<ObjectID, std::shared_ptr<ManagedObject>> loaded;
    for (auto& row : rows) loaded[row.rowid] = materialize(entity, row.rowid, std::move(row.values));
    for (size_t i = 0; i < ids.size(); ++i)
        if (!out[i]) {
            auto it = loaded.find(ids[i]);
            if (it != loaded.end()) out[i] = it->second;
        }
    return out;
}

std::shared_ptr<ManagedObject> Context::existingObjectWithID(const std::string& entityName, ObjectID id) {
    return objectsWithIDs(entityName, {id}).front();
}

// Inserts this context already holds live are skipped as its own save. Updated values overwrite
// only keys this context has not changed. Deleted objects leave the registry and pending state,
// and an insert not yet reported cancels with its deletion. Observers are notified before this
// returns.
void Context::mergeChangesFromContextDidSaveNotification(const SaveNotification& notification) {
    if (notification.empty()) return;
    beginChange();
    for (const auto& item : notification.inserted) {
        if (!item.entity) continue;
        auto it = registered_.find(item.id);
        if (it != registered_.end() && !it->second.expired()) continue;  // saved by this context
        auto o = materialize(item.entity, item.id, item.values);
        unInserted_[item.id] = {item.id, item.entity, o};
    }
    for (const auto& item : notification.updated) {
        if (!item.entity) continue;
        std::shared_ptr<ManagedObject> o;
        auto it = registered_.find(item.id);
        if (it != registered_.end()) o = it->second.lock();
        if (o) {
            // The store's values win for every key this context has not changed itself.
            for (size_t i = 0; i < item.values.size() && i < o->values_.size(); ++i)
                if (!o->changedKeys_[i]) o->values_[i] = item.values[i];
        } else {
            o = materialize(item.entity, item.id, item.values);
        }
        if (!unInserted_.count(item.id)) unUpdated_[item.id] = {item.id, item.entity, o};
    }
    for (const auto& item : notification.deleted) {
        std::shared_ptr<ManagedObject> o;
        auto it = registered_.find(item.id);
        if (it != registered_.end()) {
            o = it->second.lock();
            registered_.erase(it);
        }
        pending_.erase(item.id);
        unUpdated_.erase(item.id);
        if (o) {
            o->deleted_ = true;
            o->updated_ = false;
            o->context_ = nullptr;
        }
        if (!unInserted_.erase(item.id)) unDeleted_[item.id] = {item.id, item.entity, o};
    }
    processPendingChanges();
}

}  // namespace platform::data
