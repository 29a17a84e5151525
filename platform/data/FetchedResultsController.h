#pragma once
// A list over a fetch request for a table: sections and rows, objects loaded page by page
// (never the whole store at once), and change callbacks computed from each processed batch
// of changes of its context.
//
// A filtered list (a search) shows its first rows before it knows how many rows it has: its
// fetch reads the first page, and when more rows follow, the count goes on afterwards, a range
// of the store's rows per turn of the main run loop, so that the next keystroke never waits for
// a count of the whole store. Meanwhile the list knows the rows read so far and one more
// (numberOfObjectsKnownInSection, isCounting); its delegate hears controllerDidCountObjects
// when the rest is counted. numberOfObjectsInSection, count() and sections() are always exact:
// asked while the count goes on, they finish it at once.
#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/Context.h"
#include "platform/data/FetchRequest.h"
#include "platform/foundation/RunLoop.h"

namespace platform::data {

struct IndexPath {
    size_t section = 0;
    size_t row = 0;
    bool operator==(const IndexPath&) const = default;
};

enum class ChangeType { Insert = 1, Delete = 2, Move = 3, Update = 4 };

struct SectionInfo {
    std::string name;
    size_t numberOfObjects = 0;
};

class FetchedResultsController;

class FetchedResultsControllerDelegate {
public:
    virtual ~FetchedResultsControllerDelegate() = default;
    virtual void controllerWillChangeContent(FetchedResultsController&) {}
    virtual void controllerDidChangeSection(FetchedResultsController&, const SectionInfo&, size_t /*sectionIndex*/,
                                            ChangeType) {}
    // indexPath: the row before the batch (delete, move, update); newIndexPath: after it
    // (insert, move, update).
    virtual void controllerDidChangeObject(FetchedResultsController&, const std::shared_ptr<ManagedObject>& /*object*/,
                                           std::optional<IndexPath> /*indexPath*/, ChangeType,
                                           std::optional<IndexPath> /*newIndexPath*/) {}
    virtual void controllerDidChangeContent(FetchedResultsController&) {}
    // The list was shown with the rows known first and is now counted: more rows follow them;
    // nothing else changed. Comes on the run loop, or before the next batch of changes.
    virtual void controllerDidCountObjects(FetchedResultsController&) {}
};

class FetchedResultsController : public ContextObserver {
public:
    // Sections by a key path are not supported: the list has one section (none when empty).
    FetchedResultsController(FetchRequest request, std::shared_ptr<Context> context,
                             std::optional<std::string> sectionNameKeyPath = std::nullopt,
                             std::optional<std::string> cacheName = std::nullopt);
    ~FetchedResultsController() override;
    FetchedResultsController(const FetchedResultsController&) = delete;
    FetchedResultsController& operator=(const FetchedResultsController&) = delete;

    void setDelegate(std::weak_ptr<FetchedResultsControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<FetchedResultsControllerDelegate> delegate() const { return delegate_.lock(); }
    const FetchRequest& fetchRequest() const { return request_; }
    const std::shared_ptr<Context>& managedObjectContext() const { return context_; }

    Expected<void> performFetch();

    size_t numberOfSections() const { return count_ ? 1 : 0; }
    std::vector<SectionInfo> sections();
    size_t numberOfObjectsInSection(size_t section);
    size_t count();
    // The rows known now: all of them, or while the count goes on, those read so far and one
    // more (never more than there are).
    size_t numberOfObjectsKnownInSection(size_t section) const { return section == 0 ? count_ : 0; }
    bool isCounting() const { return counting_; }
    // Counts the rest at once (nothing when the count is done).
    void finishCounting();
    std::shared_ptr<ManagedObject> objectAtIndexPath(IndexPath indexPath);
    std::optional<IndexPath> indexPathForObject(const ManagedObject& object);
    // Every object of the list (loads them all; for exports and bulk passes).
    std::vector<std::shared_ptr<ManagedObject>> fetchedObjects();

    // Objects the controller itself holds at the moment.
    size_t heldObjectCount() const;
    size_t pageSize() const { return batch_; }

    void contextWillChange(Context&) override;
    void contextObjectsDidChange(Context&, const ChangeSet&) override;
    void contextObjectIDsDidChange(Context&, const std::vector<std::pair<ObjectID, ObjectID>>&) override;

    // Stored ids one turn of the count looks at (a few milliseconds of work).
    static constexpr ObjectID kCountedIDsPerTurn = 8192;
    void setIDsCountedPerTurn(ObjectID ids) { idsPerTurn_ = std::max<ObjectID>(1, ids); }

private:
    bool loadIDs();
    // The first page of a filtered list; false when the list is to be counted at once instead.
    bool fetchFirstPage();
    void countNextRange();
    // The count is known: the pieces still to count are dropped and the delegate is told.
    void endCounting(size_t count);
    void reportCount();
    const std::vector<std::shared_ptr<ManagedObject>>* page(size_t index);

    FetchRequest request_;
    std::shared_ptr<Context> context_;
    std::weak_ptr<FetchedResultsControllerDelegate> delegate_;
    bool fetched_ = false;
    size_t count_ = 0;
    std::optional<std::vector<ObjectID>> ids_;  // loaded once the list must follow changes
    size_t batch_ = 50;
    static constexpr size_t kMaxPages = 6;
    static constexpr size_t kOffsetPagingRows = 1000;
    std::map<size_t, std::vector<std::shared_ptr<ManagedObject>>> pages_;
    std::list<size_t> pageUse_;  // most recent first

    // The count that goes on after the first rows: the ids still to look at, what was counted.
    bool counting_ = false;
    ObjectID idsPerTurn_ = kCountedIDsPerTurn;
    ObjectID nextCountedID_ = 0, lastCountedID_ = 0;
    size_t countedSoFar_ = 0;
    TimerHandle countTurn_;
    // The delegate has yet to hear that the count is done.
    bool countToReport_ = false;
    TimerHandle report_;
};

}  // namespace platform::data
