/*
 * Keeps a one-section list over a fetch request in step with its context. performFetch either
 * reads a first page and counts the rest over later run-loop turns (countNextRange, endCounting,
 * reportCount), or counts at once. Rows are then served from a small most-recently-used page
 * cache, by offset or, once ids_ is loaded, by id. ids_ is the list's snapshot: it is taken before
 * a change arrives (contextWillChange) and diffed against a fresh id fetch in
 * contextObjectsDidChange to produce the delegate's callbacks. Counting state, ids_ and the page
 * cache are shared by all of these, so performFetch resets them together.
 */
#include "platform/data/FetchedResultsController.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace platform::data {

// The section key path and cache name arguments are ignored.
FetchedResultsController::FetchedResultsController(FetchRequest request, std::shared_ptr<Context> context,
                                                   std::optional<std::string>, std::optional<std::string>)
    : request_(std::move(request)), context_(std::move(context)) {
    // A zero batch size keeps the default of 50 rows per page.
    if (request_.fetchBatchSize) batch_ = request_.fetchBatchSize;
    if (context_) context_->addObserver(this);
}

FetchedResultsController::~FetchedResultsController() {
    // The pending count turn and report capture this, so they are cancelled before the controller
    // goes away.
    countTurn_.invalidate();
    report_.invalidate();
    if (context_) context_->removeObserver(this);
}

Expected<void> FetchedResultsController::performFetch() {
    pages_.clear();
    pageUse_.clear();
    ids_.reset();
    count_ = 0;
    fetched_ = false;
    counting_ = false;
    countTurn_.invalidate();
    countToReport_ = false;
    report_.invalidate();
    // With no context everything stays reset, so the list reads as empty and never fetched.
    if (!context_) return Error(Error::Kind::Unavailable, "no context");
    // A first page was read, and maybe a range count started: no whole count is needed now.
    if (fetchFirstPage()) return {};
    auto n = context_->countForFetchRequest(request_);
    if (!n) return n.error();
    count_ = *n;
    // fetched_ is set before loadIDs, which refuses to run otherwise.
    fetched_ = true;
    // Changes are under way: keep the list as it is now so that they can be described.
    if (context_->hasUnprocessedChanges()) loadIDs();
    return {};
}

bool FetchedResultsController::fetchFirstPage() {
    // Without a filter the store counts its rows without reading them; unsaved changes are
    // counted with the stored rows, all at once.
    if (!request_.predicate || request_.fetchLimit || request_.fetchOffset || context_->hasChanges() ||
        context_->hasUnprocessedChanges())
        return false;
    // One row more than a page: with the default size of 50, a 51st row tells that more rows
    // follow, without counting them.
    FetchRequest first = request_;
    first.fetchLimit = batch_ + 1;
    auto rows = context_->executeFetchRequest(first);
    if (!rows) return false;
    if (rows->size() > batch_) {
        // More rows follow: count them on the next turns, from the store's first id to its last.
        auto range = context_->storedIDRange(request_.entityName);
        // An error or an empty store leaves count_ at zero and falls back to the whole count in
        // performFetch.
        if (!range || !*range) return false;
        rows->pop_back();
        // The known count is the page plus the extra row: 50 rows cached and count_ 51 until the
        // count ends.
        count_ = batch_ + 1;
        counting_ = true;
        countedSoFar_ = 0;
        nextCountedID_ = (*range)->first;
        lastCountedID_ = (*range)->second;
        countTurn_ = RunLoop::main().after(0, [this] { countNextRange(); });
    } else {
        count_ = rows->size();
    }
    fetched_ = true;
    if (!rows->empty()) {
        pageUse_.push_front(0);
        pages_[0] = std::move(*rows);
    }
    return true;
}

void FetchedResultsController::countNextRange() {
    if (!counting_) return;
    // Takes at most idsPerTurn_ ids, comparing the remaining distance first so that the sum cannot
    // overflow; ids 1 to 20000 at 8192 per turn go as 1–8192, 8193–16384, then 16385–20000.
    const ObjectID last =
        lastCountedID_ - nextCountedID_ < idsPerTurn_ ? lastCountedID_ : nextCountedID_ + idsPerTurn_ - 1;
    auto n = context_->countStoredObjectsInIDRange(request_, nextCountedID_, last);
    if (!n) {
        // Unsaved changes meanwhile (or a store that went away): the count is made whole.
        finishCounting();
        return;
    }
    countedSoFar_ += *n;
    // The store's last id is reached: the sum over all ranges is the count.
    if (last >= lastCountedID_) {
        endCounting(countedSoFar_);
        return;
    }
    nextCountedID_ = last + 1;
    countTurn_ = RunLoop::main().after(0, [this] { countNextRange(); });
}

void FetchedResultsController::finishCounting() {
    if (!counting_) return;
    // A count of the whole request, unsaved changes included, replaces the partial sum.
    auto n = context_->countForFetchRequest(request_);
    // Without an answer the list keeps the rows it knows.
    endCounting(n ? *n : count_);
}

void FetchedResultsController::endCounting(size_t count) {
    if (!counting_) return;
    counting_ = false;
    // Drops a waiting turn, so a call from finishCounting stops the range count for good.
    countTurn_.invalidate();
    count_ = count;
    // countToReport_ makes the delegate hear of the count once, on a later turn or earlier from
    // contextObjectsDidChange, whichever comes first.
    countToReport_ = true;
    report_ = RunLoop::main().after(0, [this] { reportCount(); });
}

void FetchedResultsController::reportCount() {
    if (!countToReport_) return;
    countToReport_ = false;
    report_.invalidate();
    if (auto delegate = delegate_.lock()) delegate->controllerDidCountObjects(*this);
}

size_t FetchedResultsController::numberOfObjectsInSection(size_t section) {
    // An exact number is asked for, so a running count is finished synchronously first.
    finishCounting();
    return section == 0 ? count_ : 0;
}

size_t FetchedResultsController::count() {
    finishCounting();
    return count_;
}

std::vector<SectionInfo> FetchedResultsController::sections() {
    finishCounting();
    if (!count_) return {};
    return {SectionInfo{"", count_}};
}

bool FetchedResultsController::loadIDs() {
    if (!fetched_) return false;
    if (ids_) return true;
    auto ids = context_->fetchObjectIDs(request_);
    if (!ids) return false;
    ids_ = std::move(*ids);
    // The id list is exact, so it also ends a running count with its size and schedules the
    // report.
    if (counting_)
        endCounting(ids_->size());
    else
        count_ = ids_->size();
    return true;
}

const std::vector<std::shared_ptr<ManagedObject>>* FetchedResultsController::page(size_t index) {
    auto it = pages_.find(index);
    if (it != pages_.end()) {
        pageUse_.remove(index);
        pageUse_.push_front(index);
        return &it->second;
    }
    const size_t start = index * batch_;
    // Past the known rows there is nothing to load.
    if (start >= count_) return nullptr;
    // While the count goes on, the rows known are not all the rows there are.
    const size_t n = counting_ ? batch_ : std::min(batch_, count_ - start);
    // Far down the list, paging by offset would read every row above the page each time:
    // keep the ids of the list instead and load pages by id.
    if (!ids_ && start >= kOffsetPagingRows) loadIDs();
    std::vector<std::shared_ptr<ManagedObject>> objects;
    if (ids_) {
        // The page's ids in list order; objectsWithIDs answers null for ids gone since.
        std::vector<ObjectID> slice(ids_->begin() + long(start), ids_->begin() + long(start + n));
        objects = context_->objectsWithIDs(request_.entityName, slice);
    } else {
        FetchRequest r = request_;
        // The request's own offset is kept and the page start added: page 3 at 50 rows reads from
        // offset 150 more.
        r.fetchOffset = request_.fetchOffset + start;
        r.fetchLimit = n;
        auto result = context_->executeFetchRequest(r);
        // A failed fetch caches nothing, so the page is tried again on the next call.
        if (!result) return nullptr;
        objects = std::move(*result);
    }
    pageUse_.push_front(index);
    auto& stored = pages_[index] = std::move(objects);
    // Evicts least recently used pages beyond kMaxPages.
    while (pageUse_.size() > kMaxPages) {
        pages_.erase(pageUse_.back());
        pageUse_.pop_back();
    }
    return &stored;
}

std::shared_ptr<ManagedObject> FetchedResultsController::objectAtIndexPath(IndexPath indexPath) {
    if (indexPath.section != 0 || indexPath.row >= count_) return nullptr;
    // Row 123 with 50 rows per page is row 23 of page 2; a page shorter than that answers null.
    auto p = page(indexPath.row / batch_);
    if (!p) return nullptr;
    size_t i = indexPath.row % batch_;
    return i < p->size() ? (*p)[i] : nullptr;
}

std::optional<IndexPath> FetchedResultsController::indexPathForObject(const ManagedObject& object) {
    // Cached pages are searched first, by object identity, without touching the store.
    for (const auto& [index, objects] : pages_)
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i].get() == &object) return IndexPath{0, index * batch_ + i};
    // Otherwise the ids are loaded and kept, so the list follows changes from then on, and
    // searched by objectID.
    if (!loadIDs()) return std::nullopt;
    auto it = std::find(ids_->begin(), ids_->end(), object.objectID());
    if (it == ids_->end()) return std::nullopt;
    return IndexPath{0, size_t(it - ids_->begin())};
}

std::vector<std::shared_ptr<ManagedObject>> FetchedResultsController::fetchedObjects() {
    std::vector<std::shared_ptr<ManagedObject>> out;
    if (!fetched_) return out;
    if (ids_) {
        out = context_->objectsWithIDs(request_.entityName, *ids_);
        std::erase(out, nullptr);  // rows removed by another connection meanwhile
        return out;
    }
    // Without ids the whole request is run; a failure gives an empty list.
    auto result = context_->executeFetchRequest(request_);
    if (result) out = std::move(*result);
    return out;
}

size_t FetchedResultsController::heldObjectCount() const {
    size_t n = 0;
    for (const auto& [index, objects] : pages_) n += objects.size();
    return n;
}

void FetchedResultsController::contextWillChange(Context&) {
    // The list as it stands before the change, so that the change can be described.
    if (fetched_ && !ids_) loadIDs();
}

void FetchedResultsController::contextObjectIDsDidChange(Context&,
                                                         const std::vector<std::pair<ObjectID, ObjectID>>& changes) {
    if (!ids_) return;
    std::unordered_map<ObjectID, ObjectID> map(changes.begin(), changes.end());
    for (auto& id : *ids_)
        if (id < 0) {
            auto it = map.find(id);
            if (it != map.end()) id = it->second;
        }
}

namespace {

// Positions (into `sequence`) of a longest increasing subsequence.
std::vector<size_t> longestIncreasing(const std::vector<size_t>& sequence) {
    // tailValue[k] is the smallest last value of an increasing run of length k+1 found so far and
    // tailIndex[k] its position; previous links each position to the one before it in its run.
    std::vector<size_t> tailValue, tailIndex;
    std::vector<long> previous(sequence.size(), -1);
    for (size_t i = 0; i < sequence.size(); ++i) {
        auto it = std::lower_bound(tailValue.begin(), tailValue.end(), sequence[i]);
        size_t k = size_t(it - tailValue.begin());
        if (k == tailValue.size()) {
            tailValue.push_back(sequence[i]);
            tailIndex.push_back(i);
        } else {
            tailValue[k] = sequence[i];
            tailIndex[k] = i;
        }
        previous[i] = k ? long(tailIndex[k - 1]) : -1;
    }
    std::vector<size_t> out;
    if (tailIndex.empty()) return out;
    // Walks back from the end of the longest run. For [2,0,1,3] the tails become [2], [0], [0,1],
    // [0,1,3], and the walk gives positions 1, 2, 3.
    for (long i = long(tailIndex.back()); i >= 0; i = previous[size_t(i)]) out.push_back(size_t(i));
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace

void FetchedResultsController::contextObjectsDidChange(Context&, const ChangeSet& set) {
    // Before a fetch the list has no rows to describe.
    if (!fetched_) return;
    bool relevant = false;
    std::unordered_map<ObjectID, std::shared_ptr<ManagedObject>> objects;
    std::unordered_set<ObjectID> updated;
    // Objects the change set carries, by id, so that only the others are loaded; deletions merged
    // from elsewhere may come without one.
    auto note = [&](const std::vector<ChangedObject>& items) {
        for (const auto& c : items)
            if (c.entity && c.entity->name() == request_.entityName) {
                relevant = true;
                if (c.object) objects[c.id] = c.object;
            }
    };
    note(set.inserted);
    note(set.updated);
    note(set.deleted);
    for (const auto& c : set.updated)
        if (c.entity && c.entity->name() == request_.entityName) updated.insert(c.id);
    if (!relevant) return;

    // The table first learns the rows that the count found, then the changes.
    if (countToReport_) reportCount();
    // Without a snapshot no row changes can be computed: the delegate hears only of a content
    // change, and of a section change when the list emptied or filled.
    const bool haveOld = ids_.has_value();
    std::vector<ObjectID> oldIDs = haveOld ? std::move(*ids_) : std::vector<ObjectID>{};
    const size_t oldCount = count_;
    ids_.reset();
    pages_.clear();
    pageUse_.clear();
    auto fresh = context_->fetchObjectIDs(request_);
    if (!fresh) {
        // The store went away under the list: it is empty now.
        fresh = std::vector<ObjectID>{};
    }
    std::vector<ObjectID> newIDs = std::move(*fresh);
    count_ = newIDs.size();

    struct Change {
        std::shared_ptr<ManagedObject> object;
        std::optional<IndexPath> from, to;
        ChangeType type;
    };
    std::vector<Change> changes;
    if (haveOld) {
        std::unordered_map<ObjectID, size_t> oldIndex, newIndex;
        oldIndex.reserve(oldIDs.size());
        newIndex.reserve(newIDs.size());
        for (size_t i = 0; i < oldIDs.size(); ++i) oldIndex.emplace(oldIDs[i], i);
        for (size_t i = 0; i < newIDs.size(); ++i) newIndex.emplace(newIDs[i], i);
        std::vector<ObjectID> inserted;
        std::vector<size_t> commonNewPositions;  // in old order
        std::vector<ObjectID> commonIDs;
        // Old ids missing from the new list are deletions at their old row; the rest are kept in
        // old order together with their new rows.
        for (size_t i = 0; i < oldIDs.size(); ++i) {
            auto it = newIndex.find(oldIDs[i]);
            if (it == newIndex.end()) {
                auto o = objects.count(oldIDs[i]) ? objects[oldIDs[i]] : nullptr;
                changes.push_back({o, IndexPath{0, i}, std::nullopt, ChangeType::Delete});
            } else {
                commonNewPositions.push_back(it->second);
                commonIDs.push_back(oldIDs[i]);
            }
        }
        for (size_t i = 0; i < newIDs.size(); ++i)
            if (!oldIndex.count(newIDs[i])) inserted.push_back(newIDs[i]);
        std::vector<bool> stays(commonIDs.size(), false);
        // Common rows whose new positions form a longest increasing run keep their relative order
        // and stay; every other common row is a move. Old [A,B,C] and new [B,C,A] give new
        // positions [2,0,1]: B and C stay, and A moves from 0 to 2.
        for (size_t k : longestIncreasing(commonNewPositions)) stays[k] = true;
        // Inserts, moves and updated rows need objects; those not in the change set are loaded in
        // one call.
        std::vector<ObjectID> need;
        for (ObjectID id : inserted)
            if (!objects.count(id)) need.push_back(id);
        for (size_t k = 0; k < commonIDs.size(); ++k)
            if ((!stays[k] || updated.count(commonIDs[k])) && !objects.count(commonIDs[k]))
                need.push_back(commonIDs[k]);
        if (!need.empty()) {
            auto loaded = context_->objectsWithIDs(request_.entityName, need);
            for (size_t i = 0; i < need.size(); ++i) objects[need[i]] = loaded[i];
        }
        // Callbacks go as deletions in old order, insertions in new order, then moves and updates.
        for (ObjectID id : inserted)
            changes.push_back({objects[id], std::nullopt, IndexPath{0, newIndex[id]}, ChangeType::Insert});
        for (size_t k = 0; k < commonIDs.size(); ++k) {
            ObjectID id = commonIDs[k];
            if (!stays[k])
                changes.push_back(
                    {objects[id], IndexPath{0, oldIndex[id]}, IndexPath{0, newIndex[id]}, ChangeType::Move});
            else if (updated.count(id))
                changes.push_back(
                    {objects[id], IndexPath{0, oldIndex[id]}, IndexPath{0, newIndex[id]}, ChangeType::Update});
        }
    }
    ids_ = std::move(newIDs);
    // The single section appears or disappears when the count crosses zero.
    const bool sectionChange = (oldCount == 0) != (count_ == 0);
    if (changes.empty() && !sectionChange && haveOld) return;

    auto delegate = delegate_.lock();
    // Without a delegate the new ids are still kept for the next batch.
    if (!delegate) return;
    delegate->controllerWillChangeContent(*this);
    if (sectionChange) {
        if (count_ == 0)
            delegate->controllerDidChangeSection(*this, SectionInfo{"", 0}, 0, ChangeType::Delete);
        else
            delegate->controllerDidChangeSection(*this, SectionInfo{"", count_}, 0, ChangeType::Insert);
    }
    for (const auto& c : changes) delegate->controllerDidChangeObject(*this, c.object, c.from, c.type, c.to);
    delegate->controllerDidChangeContent(*this);
}

}  // namespace platform::data
