#include <gtest/gtest.h>

#include <sstream>

#include "tests/platform/data/StoreTestModel.h"
#include "tests/support/TestSupport.h"

using namespace storetest;
using tesmora::test::TempDir;

namespace {

// Records the callbacks as text: "will", "section+0", "insert ->2", "delete 3->", "move 1->4",
// "update 0->0", "did".
struct Recorder : FetchedResultsControllerDelegate {
    std::vector<std::string> events;
    std::vector<std::string> objects;
    void controllerWillChangeContent(FetchedResultsController&) override { events.push_back("will"); }
    void controllerDidChangeSection(FetchedResultsController&, const SectionInfo&, size_t index,
                                    ChangeType type) override {
        events.push_back(std::string(type == ChangeType::Insert ? "section+" : "section-") + std::to_string(index));
    }
    void controllerDidChangeObject(FetchedResultsController&, const std::shared_ptr<ManagedObject>& object,
                                   std::optional<IndexPath> from, ChangeType type,
                                   std::optional<IndexPath> to) override {
        static const char* names[] = {"", "insert", "delete", "move", "update"};
        std::ostringstream s;
        s << names[int(type)] << " " << (from ? std::to_string(from->row) : "") << "->"
          << (to ? std::to_string(to->row) : "");
        events.push_back(s.str());
        objects.push_back(object ? stringValue(object->valueForKey("text")).value_or("?") : "<none>");
    }
    void controllerDidChangeContent(FetchedResultsController&) override { events.push_back("did"); }
};

}  // namespace

TEST(FetchedResultsController, InsertsAndDeletesOfOneBatch) {
    TempDir dir;
    auto s = openStack(dir.path() / "Store.sqlite");
    for (int i = 1; i <= 4; ++i) addNote(*s.context, "n" + std::to_string(i), i * 10);
    ASSERT_TRUE(s.context->save().hasValue());

    FetchedResultsController list(newestFirst(), s.context);
    auto recorder = std::make_shared<Recorder>();
    list.setDelegate(recorder);
    ASSERT_TRUE(list.performFetch());
    ASSERT_EQ(list.numberOfSections(), 1u);
    EXPECT_EQ(list.numberOfObjectsInSection(0), 4u);  // n4 n3 n2 n1

    // One batch: delete n3 (row 1) and n1 (row 3), insert a newest and a middle one.
    auto rows = s.context->executeFetchRequest(newestFirst()).value();
    s.context->deleteObject(rows[1]);
    s.context->deleteObject(rows[3]);
    addNote(*s.context, "top", 50);
    addNote(*s.context, "mid", 25);
    ASSERT_TRUE(s.context->save().hasValue());

    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"will", "delete 1->", "delete 3->", "insert ->0", "insert ->2", "did"}));
    EXPECT_EQ(recorder->objects, (std::vector<std::string>{"n3", "n1", "top", "mid"}));
    ASSERT_EQ(list.numberOfObjectsInSection(0), 4u);
    std::vector<std::string> shown;
    for (size_t i = 0; i < 4; ++i) shown.push_back(*stringValue(list.objectAtIndexPath({0, i})->valueForKey("text")));
    EXPECT_EQ(shown, (std::vector<std::string>{"top", "n4", "mid", "n2"}));
    // Inserted rows keep their identity after the save gave them permanent ids.
    EXPECT_EQ(list.indexPathForObject(*list.objectAtIndexPath({0, 2})), (IndexPath{0, 2}));
    EXPECT_GT(list.objectAtIndexPath({0, 0})->objectID(), 0);
}

TEST(FetchedResultsController, MovesUpdatesAndSections) {
    TempDir dir;
    auto s = openStack(dir.path() / "Store.sqlite");
    FetchedResultsController list(newestFirst(), s.context);
    auto recorder = std::make_shared<Recorder>();
    list.setDelegate(recorder);
    ASSERT_TRUE(list.performFetch());
    EXPECT_EQ(list.numberOfSections(), 0u);

    auto a = addNote(*s.context, "a", 1);
    auto b = addNote(*s.context, "b", 2);
    auto c = addNote(*s.context, "c", 3);
    s.context->processPendingChanges();
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"will", "section+0", "insert ->0", "insert ->1", "insert ->2", "did"}));
    ASSERT_TRUE(s.context->save().hasValue());

    recorder->events.clear();
    a->setValueForKey("time", 9.0);                        // a: last -> first
    b->setValueForKey("title", std::string("renamed b"));  // same place
    s.context->processPendingChanges();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will", "update 1->2", "move 2->0", "did"}));

    recorder->events.clear();
    s.context->deleteObject(a);
    s.context->deleteObject(b);
    s.context->deleteObject(c);
    ASSERT_TRUE(s.context->save().hasValue());
    EXPECT_EQ(recorder->events.front(), "will");
    EXPECT_EQ(recorder->events[1], "section-0");
    EXPECT_EQ(recorder->events.size(), 6u);
    EXPECT_EQ(list.numberOfSections(), 0u);
}

TEST(FetchedResultsController, FiltersWithItsPredicate) {
    TempDir dir;
    auto s = openStack(dir.path() / "Store.sqlite");
    auto request = newestFirst();
    request.predicate = Predicate::contains(
        "text", "cafe", ComparisonOptions::CaseInsensitive | ComparisonOptions::DiacriticInsensitive);
    FetchedResultsController list(request, s.context);
    auto recorder = std::make_shared<Recorder>();
    list.setDelegate(recorder);
    ASSERT_TRUE(list.performFetch());
    addNote(*s.context, "tea", 1);
    ASSERT_TRUE(s.context->save().hasValue());
    EXPECT_TRUE(recorder->events.empty());
    addNote(*s.context, "CAFÉ noir", 2);
    ASSERT_TRUE(s.context->save().hasValue());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will", "section+0", "insert ->0", "did"}));
}

TEST(FetchedResultsController, PagesThroughALargeStoreWithoutHoldingIt) {
    TempDir dir;
    auto s = openStack(dir.path() / "Store.sqlite");
    const size_t total = 3000;
    for (size_t i = 0; i < total; ++i) addNote(*s.context, "row " + std::to_string(i), double(i));
    ASSERT_TRUE(s.context->save().hasValue());
    s.context->reset();
    const size_t liveBefore = ManagedObject::liveCount();

    auto request = newestFirst();
    request.fetchBatchSize = 20;
    FetchedResultsController list(request, s.context);
    ASSERT_TRUE(list.performFetch());
    ASSERT_EQ(list.numberOfObjectsInSection(0), total);
    size_t maxLive = 0;
    for (size_t i = 0; i < total; ++i) {
        auto o = list.objectAtIndexPath({0, i});
        ASSERT_TRUE(o);
        ASSERT_EQ(numberOf(o->valueForKey("time")), double(total - 1 - i));
        maxLive = std::max(maxLive, ManagedObject::liveCount() - liveBefore);
    }
    EXPECT_LE(list.heldObjectCount(), 6u * 20u);
    EXPECT_LE(maxLive, 6u * 20u + 1);
}
