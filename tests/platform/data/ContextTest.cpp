/*
 * Exercises a Context backed by a SQLite file that openStack builds, using the note model from
 * StoreTestModel. It inserts, saves, fetches and deletes notes, then reopens the file to check
 * what was saved. It checks that fetches, pages and counts combine unsaved inserts, updates and
 * deletes with stored rows. It checks that failed saves report an error and keep the pending
 * changes. It checks that another context's save merges in, and that predicates give the same
 * answers in memory and in the store.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/platform/data/StoreTestModel.h"
#include "tests/support/TestSupport.h"

using namespace storetest;
using tesmora::test::TempDir;

// Notes are ordered by time, newest first, so times 1, 3, 2 come back as b, c, a.
TEST(Context, InsertSaveFetchDeleteAcrossReopen) {
    TempDir dir;
    const auto file = dir.path() / "Store.sqlite";
    {
        // The inner scope ends this stack before the same file is opened again, so the second half
        // sees only what reached the file.
        auto s = openStack(file);
        ASSERT_FALSE(s.error) << *s.error;
        addNote(*s.context, "a", 1);
        addNote(*s.context, "b", 3);
        addNote(*s.context, "c", 2);
        EXPECT_TRUE(s.context->hasChanges());
        ASSERT_TRUE(s.context->save().hasValue());
        EXPECT_FALSE(s.context->hasChanges());
        auto r = s.context->executeFetchRequest(newestFirst());
        ASSERT_TRUE(r.hasValue());
        EXPECT_EQ(texts(*r), (std::vector<std::string>{"b", "c", "a"}));
        // Every fetched row must carry a positive id once the save has stored it.
        for (const auto& o : *r) EXPECT_GT(o->objectID(), 0);
        // Row 1 of b, c, a is "c", the only note the reopened store must lack.
        s.context->deleteObject((*r)[1]);
        ASSERT_TRUE(s.context->save().hasValue());
    }
    auto s = openStack(file);
    ASSERT_FALSE(s.error);
    auto r = s.context->executeFetchRequest(newestFirst());
    EXPECT_EQ(texts(*r), (std::vector<std::string>{"b", "a"}));
    // Same row, same object while someone holds it.
    auto again = s.context->executeFetchRequest(newestFirst());
    // Both fetches run while r still holds the first result, so the context must hand back the
    // same object.
    EXPECT_EQ((*again)[0].get(), (*r)[0].get());
}

TEST(Context, FetchSeesUnsavedInsertsUpdatesAndDeletes) {
    TempDir dir;
    auto s = openStack(dir.path() / "Store.sqlite");
    for (int i = 1; i <= 5; ++i) addNote(*s.context, "n" + std::to_string(i), i);
    ASSERT_TRUE(s.context->save().hasValue());
    // Notes n1 to n5 were given times 1 to 5.
    auto all = s.context->executeFetchRequest(newestFirst()).value();  // n5 .. n1
    s.context->deleteObject(all[0]);                                   // n5 gone
    all[4]->setValueForKey("time", 10.0);                              // n1 becomes newest
    addNote(*s.context, "new", 3.5);
    auto r = s.context->executeFetchRequest(newestFirst());
    // After the deletion, the new time of 10 and the insert at 3.5, the order is n1(10), n4(4),
    // new(3.5), n3(3), n2(2), although nothing has been saved yet.
    EXPECT_EQ(texts(*r), (std::vector<std::string>{"n1", "n4", "new", "n3", "n2"}));
    auto page = newestFirst();
    page.fetchOffset = 1;
    page.fetchLimit = 2;
    // Offset and limit apply to the merged order: skipping n1 and taking two leaves n4 and new.
    EXPECT_EQ(texts(s.context->executeFetchRequest(page).value()), (std::vector<std::string>{"n4", "new"}));
    // The count also includes unsaved work: 5 stored, minus 1 deleted, plus 1 inserted, gives 5.
    EXPECT_EQ(s.context->countForFetchRequest(newestFirst()), 5u);
    // After saving, the store gives the same answer.
    ASSERT_TRUE(s.context->save().hasValue());
    // A second stack on the same file has only the saved rows, so it must agree with the unsaved
    // answer above.
    auto other = openStack(dir.path() / "Store.sqlite");
    EXPECT_EQ(texts(other.context->executeFetchRequest(newestFirst()).value()),
              (std::vector<std::string>{"n1", "n4", "new", "n3", "n2"}));
}

// With a coordinator but no store added, saving and fetching fail, and nothing pending may be
// lost.
TEST(Context, SaveWithoutStoreIsItsOwnOutcomeAndKeepsChanges) {
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(noteModel());
    auto context = std::make_shared<Context>(ConcurrencyType::MainQueue);
    context->setPersistentStoreCoordinator(coordinator);
    addNote(*context, "kept", 1);
    // The missing store gives the Unavailable kind of error rather than a store failure.
    EXPECT_EQ(context->save().error().kind, platform::Error::Kind::Unavailable);
    EXPECT_TRUE(context->hasChanges());
    // Fetching also fails while there is no store, even though an unsaved note exists.
    EXPECT_FALSE(context->executeFetchRequest(newestFirst()).hasValue());
    TempDir dir;
    // Adding a store afterwards lets the same pending insert be saved.
    ASSERT_TRUE(coordinator->addSQLiteStore(dir.path() / "Late.sqlite"));
    EXPECT_TRUE(context->save().hasValue());
    EXPECT_EQ(texts(context->executeFetchRequest(newestFirst()).value()), std::vector<std::string>{"kept"});
}

TEST(Context, SaveErrorIsReportedAndChangesStay) {
    TempDir dir;
    auto s = openStack(dir.path() / "Store.sqlite");
    addNote(*s.context, "x", 1);
    ASSERT_TRUE(s.context->save().hasValue());
    // A trigger that refuses every insert makes the next save fail inside its transaction.
    s.coordinator->withStore([](SQLiteStore& store) {
        sqlite3* db = nullptr;
        // A separate SQLite connection on the store's file installs the trigger, so the store
        // meets it only at the next save.
        sqlite3_open(store.path().c_str(), &db);
        sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON Note BEGIN SELECT RAISE(ABORT, 'refused'); END",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    addNote(*s.context, "y", 2);
    auto result = s.context->save();
    // The result converts to false when the save failed.
    ASSERT_FALSE(result);
    // The error message carries the text raised by the trigger.
    EXPECT_NE(result.error().message.find("refused"), std::string::npos);
    // The refused insert stays pending in the context.
    EXPECT_TRUE(s.context->hasChanges());
    // A fresh stack sees only "x", so nothing from the failed transaction reached the file.
    auto other = openStack(dir.path() / "Store.sqlite");
    EXPECT_EQ(texts(other.context->executeFetchRequest(newestFirst()).value()), std::vector<std::string>{"x"});
}

TEST(Context, MergeChangesSavedByAnotherContext) {
    TempDir dir;
    auto s = openStack(dir.path() / "Store.sqlite");
    // The second context shares the first one's coordinator and therefore the same store.
    auto second = std::make_shared<Context>();
    second->setPersistentStoreCoordinator(s.coordinator);
    // The checks right after second->save() rely on this observer having merged into s.context by
    // the time save returns.
    second->addDidSaveObserver(
        nullptr, [&](const SaveNotification& n) { s.context->mergeChangesFromContextDidSaveNotification(n); });

    auto mine = addNote(*s.context, "shared", 1);
    ASSERT_TRUE(s.context->save().hasValue());
    // The second context loads its own object for the row that the first context saved.
    auto theirs = second->existingObjectWithID("Note", mine->objectID());
    ASSERT_TRUE(theirs);
    mine->setValueForKey("title", std::string("local title"));  // unsaved local change
    // These changes, saved from the second context, reach mine only through the merge.
    theirs->setValueForKey("text", std::string("changed elsewhere"));
    theirs->setValueForKey("title", std::string("their title"));
    addNote(*second, "from second", 2);
    ASSERT_TRUE(second->save().hasValue());

    // A merged value replaces a field that mine had not changed.
    EXPECT_EQ(stringValue(mine->valueForKey("text")), "changed elsewhere");
    // A field that mine changed locally keeps the local value.
    EXPECT_EQ(stringValue(mine->valueForKey("title")), "local title");  // own change kept
    // The merge also brings in the second context's insert: "from second" (time 2) comes before
    // the shared note (time 1).
    EXPECT_EQ(texts(s.context->executeFetchRequest(newestFirst()).value()),
              (std::vector<std::string>{"from second", "changed elsewhere"}));
    second->deleteObject(theirs);
    ASSERT_TRUE(second->save().hasValue());
    // A deletion saved elsewhere marks the local object as deleted.
    EXPECT_TRUE(mine->isDeleted());
    EXPECT_EQ(texts(s.context->executeFetchRequest(newestFirst()).value()), std::vector<std::string>{"from second"});
}

// Each case is checked twice: against an unsaved note through the in-memory match, and after
// saving and resetting through the store.
TEST(Predicates, ContainsIgnoresCaseAndDiacriticsInMemoryAndInStore) {
    struct Case {
        const char* stored;
        const char* search;
        bool found;
    };
    const Case cases[] = {
        {"Café Crème", "cafe creme", true},
        {"CAFÉ", "café", true},
        {"naïve Ölung", "OLUNG", true},
        {"Straße 5", "STRASSE", true},
        {"Ærø", "ærø", true},
        {"plain", "plaid", false},
        {"Ça va", "ça", true},
        {"Zürich", "zurich", true},
        {"Zürich", "zurigh", false},
        {"日本語テキスト", "テキスト", true},
        {"Cafe\xCC\x81 (decomposed)", "café", true},
        {"crème", "CRE\xCC\x80ME", true},
    };
    TempDir dir;
    auto s = openStack(dir.path() / "Store.sqlite");
    for (const auto& c : cases) {
        // Resetting first means the context holds no object left over from the previous case.
        s.context->reset();
        auto o = addNote(*s.context, c.stored, 1);
        auto request = newestFirst();
        request.predicate = Predicate::contains(
            "text", c.search, ComparisonOptions::CaseInsensitive | ComparisonOptions::DiacriticInsensitive);
        EXPECT_EQ(s.context->executeFetchRequest(request).value().size(), c.found ? 1u : 0u)
            << "unsaved: " << c.stored << " / " << c.search;
        ASSERT_TRUE(s.context->save().hasValue());
        // The reset after saving makes the second check read the saved row.
        s.context->reset();
        EXPECT_EQ(s.context->executeFetchRequest(request).value().size(), c.found ? 1u : 0u)
            << "stored: " << c.stored << " / " << c.search;
        // The store holds only this case's note, so row 0 is that note; deleting it leaves an
        // empty store for the next case.
        s.context->deleteObject(s.context->executeFetchRequest(newestFirst()).value().at(0));
        ASSERT_TRUE(s.context->save().hasValue());
    }
}

// Without comparison options, both contains and equality are exact and case-sensitive.
TEST(Predicates, OrOfEqualityAndContainsWithoutOptionsIsExact) {
    TempDir dir;
    auto s = openStack(dir.path() / "Store.sqlite");
    addNote(*s.context, "Alpha", 1, "URL");
    addNote(*s.context, "beta", 2, "Text");
    addNote(*s.context, "gamma", 3, "Email");
    ASSERT_TRUE(s.context->save().hasValue());
    auto request = newestFirst();
    request.predicate =
        Predicate::orPredicate({Predicate::equal("title", std::string("URL")), Predicate::contains("text", "amm")});
    // title == "URL" matches Alpha (time 1), and "amm" is found in gamma (time 3); newest first
    // gives gamma, Alpha.
    EXPECT_EQ(texts(s.context->executeFetchRequest(request).value()), (std::vector<std::string>{"gamma", "Alpha"}));
    request.predicate = Predicate::contains("text", "alpha");  // case matters without [c]
    EXPECT_TRUE(s.context->executeFetchRequest(request).value().empty());
    request.predicate = Predicate::equal("title", std::string("url"));
    EXPECT_TRUE(s.context->executeFetchRequest(request).value().empty());
}

TEST(Predicates, TextsWithQuotesAndSqlAreStoredAndFoundUnchanged) {
    const std::vector<std::string> nasty = {
        "Robert'); DROP TABLE \"Note\"; --",
        "' OR '1'='1",
        "100% _match_ \\ escape",
        "\"quoted\" ''double'' `tick`",
        std::string("nul\0byte", 8),
        "line1\nline2\r\n\ttab",
    };
    TempDir dir;
    const auto file = dir.path() / "Store.sqlite";
    {
        auto s = openStack(file);
        double t = 1;
        // Each text is stored as both text and title, at times 1 to 6.
        for (const auto& text : nasty) addNote(*s.context, text, t++, text);
        // The plain note gives a row that none of the searches below should match.
        addNote(*s.context, "innocent", t++);
        ASSERT_TRUE(s.context->save().hasValue());
    }
    auto s = openStack(file);
    auto all = s.context->executeFetchRequest(newestFirst());
    // 6 texts plus "innocent" gives 7 rows after reopening.
    ASSERT_EQ(all->size(), nasty.size() + 1);
    for (const auto& text : nasty) {
        auto request = newestFirst();
        request.predicate = Predicate::contains(
            "text", text, ComparisonOptions::CaseInsensitive | ComparisonOptions::DiacriticInsensitive);
        auto found = s.context->executeFetchRequest(request);
        ASSERT_TRUE(found.hasValue()) << found.error().message;
        // Each search must find exactly one row, so quotes, percent signs and NUL bytes must reach
        // the store as data.
        ASSERT_EQ(found->size(), 1u) << text;
        EXPECT_EQ(stringValue((*found)[0]->valueForKey("text")), text);
        request.predicate = Predicate::equal("title", text);
        ASSERT_EQ(s.context->executeFetchRequest(request).value().size(), 1u) << text;
    }
    auto request = newestFirst();
    request.predicate = Predicate::contains("text", "%");  // no wildcard meaning
    EXPECT_EQ(s.context->executeFetchRequest(request).value().size(), 1u);
}
