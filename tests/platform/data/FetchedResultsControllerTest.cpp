/*
 * Exercises FetchedResultsController, a list over a fetch request that reports changes in its
 * context to a delegate. Each batch of changes arrives as will, section and object changes, then
 * did. The list reads objects in batches of fetchBatchSize. A filtered list shows a first page at
 * once and counts the rest of the matching ids a set number per turn of the main run loop, then
 * reports the total through controllerDidCountObjects. Recorder turns each callback into text so
 * that whole sequences can be compared. CountedSearch builds a 60-note store and a counting list
 * over it.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/foundation/RunLoop.h"
#include "tests/platform/data/StoreTestModel.h"
#include "tests/support/TestSupport.h"

using namespace storetest;
using tesmora::test::TempDir;

namespace {

// Records the callbacks as text: "will", "section+0", "insert ->2", "delete 3->", "move 1->4",
// "update 0->0", "did".
struct Recorder : FetchedResultsControllerDelegate {
    // The callbacks in the order received, as text.
    std::vector<std::string> events;
    // The "text" value of each object named in an object change, in the same order.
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
        // A missing from or to path prints as nothing on that side, so an insert reads "insert
        // ->2" and a delete reads "delete 3->".
        s << names[int(type)] << " " << (from ? std::to_string(from->row) : "") << "->"
          << (to ? std::to_string(to->row) : "");
        events.push_back(s.str());
        objects.push_back(object ? stringValue(object->valueForKey("text")).value_or("?") : "<none>");
    }
    void controllerDidChangeContent(FetchedResultsController&) override { events.push_back("did"); }
    void controllerDidCountObjects(FetchedResultsController& list) override {
        // Records how many rows the list knew when it reported the count.
        events.push_back("counted " + std::to_string(list.numberOfObjectsKnownInSection(0)));
    }
};

// One turn of the main run loop (one posted block or timer).
void runOneTurn() {
    int turns = 0;
    // The predicate is false on its first call and true from its second, which is what limits the
    // run to one turn.
    platform::RunLoop::main().runUntil([&] { return turns++ >= 1; }, 0);
}

// A store of 30 notes holding "match" (newest: "match 29") between 30 others, and a list of
// the matches counted 7 ids a turn after a first page of 5.
struct CountedSearch {
    // dir is declared before s, so the directory exists when s is initialised from its path.
    TempDir dir;
    Stack s = openStack(dir.path() / "Store.sqlite");
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::unique_ptr<FetchedResultsController> list;

    CountedSearch() {
        for (int i = 0; i < 30; ++i) {
            // match i gets time 2i and other i gets time 2i+1, so the matches are interleaved with
            // the other notes and match 29 (time 58) is the newest match.
            addNote(*s.context, "match " + std::to_string(i), i * 2.0);
            addNote(*s.context, "other " + std::to_string(i), i * 2.0 + 1);
        }
        EXPECT_TRUE(s.context->save().hasValue());
        // The uppercase search still finds every "match" note because the list compares
        // case-insensitively.
        list = makeList("MATCH");
    }
    // Clears the main run loop so that no work posted by these lists carries into the next test.
    ~CountedSearch() { platform::RunLoop::main().resetForTesting(); }
    std::unique_ptr<FetchedResultsController> makeList(const std::string& text, size_t pageSize = 5) {
        auto request = newestFirst();
        request.predicate = Predicate::contains(
            "text", text, ComparisonOptions::CaseInsensitive | ComparisonOptions::DiacriticInsensitive);
        // The batch size is also the size of the first page a counting list shows.
        request.fetchBatchSize = pageSize;
        auto made = std::make_unique<FetchedResultsController>(request, s.context);
        // Seven ids a turn means counting 30 matches takes several turns.
        made->setIDsCountedPerTurn(7);
        made->setDelegate(recorder);
        EXPECT_TRUE(made->performFetch());
        return made;
    }
    std::vector<std::string> rows(FetchedResultsController& l, size_t n) {
        std::vector<std::string> out;
        for (size_t i = 0; i < n; ++i) {
            auto o = l.objectAtIndexPath({0, i});
            out.push_back(o ? stringValue(o->valueForKey("text")).value_or("?") : "<none>");
        }
        return out;
    }
    static std::vector<std::string> matches(int newest, int oldest) {
        std::vector<std::string> out;
        // For example, matches(29, 24) gives "match 29" down to "match 24", six entries.
        for (int i = newest; i >= oldest; --i) out.push_back("match " + std::to_string(i));
        return out;
    }
};

}  // namespace

TEST(FetchedResultsController, InsertsAndDeletesOfOneBatch) {
    TempDir dir;
    auto s = openStack(dir.path() / "Store.sqlite");
    // Times 10 to 40 put the list in the order n4, n3, n2, n1.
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

    // Deletions use row numbers from before the batch (n3 at 1, n1 at 3); insertions use row
    // numbers from after it (top at 0, mid at 2).
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"will", "delete 1->", "delete 3->", "insert ->0", "insert ->2", "did"}));
    EXPECT_EQ(recorder->objects, (std::vector<std::string>{"n3", "n1", "top", "mid"}));
    ASSERT_EQ(list.numberOfObjectsInSection(0), 4u);
    std::vector<std::string> shown;
    for (size_t i = 0; i < 4; ++i) shown.push_back(*stringValue(list.objectAtIndexPath({0, i})->valueForKey("text")));
    // Sorted by time: top(50), n4(40), mid(25), n2(20).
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
    // Processing pending changes is enough to notify the list; no save is needed.
    s.context->processPendingChanges();
    // The first inserts create section 0, with c, b, a at rows 0 to 2.
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"will", "section+0", "insert ->0", "insert ->1", "insert ->2", "did"}));
    ASSERT_TRUE(s.context->save().hasValue());

    recorder->events.clear();
    a->setValueForKey("time", 9.0);                        // a: last -> first
    b->setValueForKey("title", std::string("renamed b"));  // same place
    s.context->processPendingChanges();
    // After a gets time 9 the order is a, c, b: b's update is reported from row 1 to row 2, and a
    // moves from 2 to 0.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will", "update 1->2", "move 2->0", "did"}));

    recorder->events.clear();
    s.context->deleteObject(a);
    s.context->deleteObject(b);
    s.context->deleteObject(c);
    ASSERT_TRUE(s.context->save().hasValue());
    EXPECT_EQ(recorder->events.front(), "will");
    EXPECT_EQ(recorder->events[1], "section-0");
    // will, section-0, three deletes and did make six events.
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
    // A note the predicate rejects causes no callbacks at all, not even will or did.
    EXPECT_TRUE(recorder->events.empty());
    addNote(*s.context, "CAFÉ noir", 2);
    ASSERT_TRUE(s.context->save().hasValue());
    // "CAFÉ noir" matches "cafe" through the case and diacritic options and opens the first
    // section.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will", "section+0", "insert ->0", "did"}));
}

TEST(FetchedResultsController, PagesThroughALargeStoreWithoutHoldingIt) {
    TempDir dir;
    auto s = openStack(dir.path() / "Store.sqlite");
    const size_t total = 3000;
    for (size_t i = 0; i < total; ++i) addNote(*s.context, "row " + std::to_string(i), double(i));
    ASSERT_TRUE(s.context->save().hasValue());
    // The reset comes before the baseline is taken.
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
        // Row i must hold time 2999 - i, the newest first.
        ASSERT_EQ(numberOf(o->valueForKey("time")), double(total - 1 - i));
        // Objects alive beyond the baseline while walking the list.
        maxLive = std::max(maxLive, ManagedObject::liveCount() - liveBefore);
    }
    // Six batches of 20 is the most the list may hold at once.
    EXPECT_LE(list.heldObjectCount(), 6u * 20u);
    // One more than the list's limit allows for o, the row currently held by the loop.
    EXPECT_LE(maxLive, 6u * 20u + 1);
}

TEST(FetchedResultsController, AFilteredListShowsItsFirstRowsAndCountsTheRestOnLaterTurns) {
    CountedSearch t;
    auto& list = *t.list;
    // The first page and one row more are known; the rows below them are read as they are asked.
    EXPECT_TRUE(list.isCounting());
    EXPECT_EQ(list.numberOfSections(), 1u);
    // The first page of 5 plus one more row.
    EXPECT_EQ(list.numberOfObjectsKnownInSection(0), 6u);
    EXPECT_EQ(t.rows(list, 6), CountedSearch::matches(29, 24));
    // Three turns count 21 ids; with the 6 already known that is 27 of 30, so counting is still
    // going on.
    for (int turn = 0; turn < 3; ++turn) runOneTurn();
    EXPECT_TRUE(list.isCounting());
    EXPECT_TRUE(t.recorder->events.empty());
    platform::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(list.isCounting());
    EXPECT_EQ(t.recorder->events, (std::vector<std::string>{"counted 30"}));
    EXPECT_EQ(list.numberOfObjectsKnownInSection(0), 30u);
    EXPECT_EQ(t.rows(list, 31), [] {
        auto all = CountedSearch::matches(29, 0);
        all.push_back("<none>");
        return all;
    }());

    // Asked for the exact number, a list counts the rest at once; its delegate still hears of it
    // once, on the run loop.
    t.recorder->events.clear();
    // "t" occurs in both "match" and "other", so all 60 notes match.
    auto other = t.makeList("t");
    ASSERT_TRUE(other->isCounting());
    // Asking for the exact count finishes the count at once, but the delegate is told only on a
    // later turn.
    EXPECT_EQ(other->numberOfObjectsInSection(0), 60u);
    EXPECT_FALSE(other->isCounting());
    EXPECT_TRUE(t.recorder->events.empty());
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(t.recorder->events, (std::vector<std::string>{"counted 60"}));

    // A list no longer than its first page is counted at once.
    t.recorder->events.clear();
    struct Case {
        std::string text;
        size_t pageSize;
        bool counting;
        size_t known;
    };
    // "match 2" matches match 2 and match 20 to 29, 11 rows: a page of 10 reads 11 rows and cannot
    // yet tell that none follow, while pages of 11 and 12 already reach the end.
    for (const auto& c : std::vector<Case>{{"match 2", 11, false, 11},  // match 2, match 20 ... match 29
                                           {"match 2", 10, true, 11},
                                           {"match 2", 12, false, 11},
                                           {"other 29", 5, false, 1},
                                           {"none", 5, false, 0}}) {
        auto few = t.makeList(c.text, c.pageSize);
        EXPECT_EQ(few->isCounting(), c.counting) << c.text << " " << c.pageSize;
        EXPECT_EQ(few->numberOfObjectsKnownInSection(0), c.known) << c.text << " " << c.pageSize;
        // 11 for "match 2", 1 for "other 29" and 0 for "none".
        EXPECT_EQ(few->numberOfObjectsInSection(0), 11u * (c.text == "match 2") + (c.text == "other 29"));
    }
    // Running until idle would expose a stray "counted" event from the page-10 list, which was
    // destroyed while counting.
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(t.recorder->events.empty());  // those lists are gone
}

TEST(FetchedResultsController, AListReplacedWhileItCountsLeavesNothingBehind) {
    // The next keystroke: the list being counted goes, the new one counts its own rows.
    CountedSearch t;
    runOneTurn();
    ASSERT_TRUE(t.list->isCounting());
    // "match 7" matches one note, fewer than a page, so this list does not need to count.
    t.list = t.makeList("match 7");
    EXPECT_FALSE(t.list->isCounting());
    t.list = t.makeList("other");
    ASSERT_TRUE(t.list->isCounting());
    platform::RunLoop::main().runUntilIdle();
    // The only event is the last list's count; the lists it replaced report nothing.
    EXPECT_EQ(t.recorder->events, (std::vector<std::string>{"counted 30"}));
    EXPECT_EQ(t.list->numberOfObjectsInSection(0), 30u);
}

TEST(FetchedResultsController, AChangeOfTheStoreWhileTheListCountsComesAfterTheCount) {
    // The changes are described against the whole list: its delegate hears the count first.
    CountedSearch t;
    auto& list = *t.list;
    runOneTurn();
    runOneTurn();
    // After two turns, 6 + 14 = 20 rows are known.
    ASSERT_TRUE(list.isCounting());
    addNote(*t.s.context, "match newest", 100);
    ASSERT_TRUE(t.s.context->save().hasValue());
    EXPECT_FALSE(list.isCounting());
    // The save first finishes the count and reports 30, then reports the insert against the whole
    // list.
    EXPECT_EQ(t.recorder->events, (std::vector<std::string>{"counted 30", "will", "insert ->0", "did"}));
    EXPECT_EQ(list.numberOfObjectsKnownInSection(0), 31u);
    EXPECT_EQ(t.rows(list, 2), (std::vector<std::string>{"match newest", "match 29"}));

    // A row below the first page goes while a new list counts.
    t.recorder->events.clear();
    // The new list's search finds 31 matches now, including "match newest".
    t.list = t.makeList("match");
    auto& again = *t.list;
    ASSERT_TRUE(again.isCounting());
    auto old = t.s.context->executeFetchRequest(again.fetchRequest()).value();
    // Row 0 is match newest, and row k for k from 1 to 30 is match 30 - k, so row 20 is match 10,
    // below the first page.
    ASSERT_EQ(texts({old[20]}), (std::vector<std::string>{"match 10"}));
    t.s.context->deleteObject(old[20]);
    ASSERT_TRUE(t.s.context->save().hasValue());
    // The count of 31 is reported before the deletion, which uses row 20 of the full list.
    EXPECT_EQ(t.recorder->events, (std::vector<std::string>{"counted 31", "will", "delete 20->", "did"}));
    platform::RunLoop::main().runUntilIdle();
    // Running the loop adds nothing: the count has already been reported.
    EXPECT_EQ(t.recorder->events.size(), 4u);
    EXPECT_EQ(again.numberOfObjectsInSection(0), 30u);
    // After match 10 goes, match 9 moves up into row 20.
    EXPECT_EQ(t.rows(again, 30)[20], "match 9");
}
