#pragma once
// A list over a fetch request for a table: sections and rows, objects loaded page by page
// (never the whole store at once), and change callbacks computed from each processed batch
// of changes of its context.
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/Context.h"
#include "platform/data/FetchRequest.h"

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
    std::vector<SectionInfo> sections() const;
    size_t numberOfObjectsInSection(size_t section) const { return section == 0 ? count_ : 0; }
    size_t count() const { return count_; }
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

private:
    bool loadIDs();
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
};

}  // namespace platform::data
