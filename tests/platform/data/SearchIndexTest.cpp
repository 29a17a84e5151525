// The store's search index: searchable copies of the attributes and the full-text index over them
// give exactly the rows that folding every row gives, stay right through saves, imports of other
// devices, writes of other connections and programs, and migration, and keep every searched text
// a bound value.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "platform/data/TextSearch.h"
#include "platform/foundation/RunLoop.h"
#include "tests/platform/data/StoreTestModel.h"
#include "tests/support/TestSupport.h"

using namespace storetest;
using tesmora::test::TempDir;

namespace {

// "Note" with two searchable texts, an indexed kind and an indexed time.
std::shared_ptr<const ManagedObjectModel> searchModel() {
    auto entity = std::make_shared<EntityDescription>("Note", std::vector<AttributeDescription>{
                                                                  {.name = "text", .searchable = true},
                                                                  {.name = "title", .searchable = true},
                                                                  {.name = "kind", .indexed = true},
                                                                  {"time", AttributeType::Double, true},
                                                                  {"flag", AttributeType::Boolean},
                                                              });
    return std::make_shared<ManagedObjectModel>(std::vector<std::shared_ptr<const EntityDescription>>{entity}, 3);
}

constexpr auto kCD = ComparisonOptions::CaseInsensitive | ComparisonOptions::DiacriticInsensitive;

// The search of the history's kind: the text in either field, or one of the given kinds.
Predicate searchFor(const std::string& text, const std::vector<std::string>& kinds = {}) {
    std::vector<Predicate> parts;
    for (const auto& k : kinds) parts.push_back(Predicate::equal("kind", k));
    parts.push_back(Predicate::contains("title", text, kCD));
    parts.push_back(Predicate::contains("text", text, kCD));
    return Predicate::orPredicate(std::move(parts));
}

std::vector<std::string> found(Context& context, const Predicate& predicate) {
    auto request = newestFirst();
    request.predicate = predicate;
    return texts(context.executeFetchRequest(request).value());
}

void sql(sqlite3* db, const std::string& text) {
    ASSERT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << text << ": " << sqlite3_errmsg(db);
}

// Rows the full-text index takes in together (the store's kRowsIndexedTogether): fewer rows
// written since it last did stay noted beside it.
constexpr int kRowsIndexedTogether = 256;

int64_t count(sqlite3* db, const std::string& query) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr), SQLITE_OK)
        << query << ": " << sqlite3_errmsg(db);
    const int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

// The full-text index is whole and holds exactly the searched texts of the rows, except for the
// rows noted since it last took rows in (fewer than it takes at a time), for which it holds what
// the notes say it holds (their texts before their first change since, or nothing for a new row).
// Compared piece by piece with an index made from those texts. The pair summary the file keeps
// holds every bit of those rows' texts. Answers the rows noted.
int64_t expectIndexMatchesRows(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sql(db, "INSERT INTO Note_search (Note_search) VALUES ('integrity-check')");
    const int64_t noted = count(db, "SELECT count(*) FROM Note_search_pending");
    EXPECT_LT(noted, kRowsIndexedTogether);
    sql(db,
        "CREATE VIRTUAL TABLE temp.expected USING fts5(folded_text, folded_title, content='', "
        "tokenize='trigram case_sensitive 1', detail=none, columnsize=0)");
    sql(db,
        "INSERT INTO temp.expected (rowid, folded_text, folded_title) SELECT id, coalesce(folded_text, text), "
        "coalesce(folded_title, title) FROM Note WHERE id NOT IN (SELECT id FROM Note_search_pending)");
    sql(db,
        "INSERT INTO temp.expected (rowid, folded_text, folded_title) SELECT id, folded_text, folded_title FROM "
        "Note_search_pending WHERE indexed");
    sql(db, "CREATE VIRTUAL TABLE temp.held USING fts5vocab(main, 'Note_search', 'row')");
    sql(db, "CREATE VIRTUAL TABLE temp.made USING fts5vocab(temp, 'expected', 'row')");
    const int64_t held =
        count(db,
              "SELECT (SELECT count(*) FROM Note WHERE id NOT IN (SELECT id FROM Note_search_pending)) + "
              "(SELECT count(*) FROM Note_search_pending WHERE indexed)");
    if (held > 0) {
        EXPECT_GT(count(db, "SELECT count(*) FROM temp.made"), 0);
    }
    EXPECT_EQ(
        count(db, "SELECT count(*) FROM (SELECT term, doc FROM temp.held EXCEPT SELECT term, doc FROM temp.made)"), 0);
    EXPECT_EQ(
        count(db, "SELECT count(*) FROM (SELECT term, doc FROM temp.made EXCEPT SELECT term, doc FROM temp.held)"), 0);

    PairSummary kept, rows;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT block, bits FROM Note_search_pairs", -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW)
        EXPECT_TRUE(kept.addBlockBits(sqlite3_column_int64(st, 0),
                                      std::string_view(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                                                       size_t(sqlite3_column_bytes(st, 1)))));
    sqlite3_finalize(st);
    EXPECT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT id, coalesce(folded_text, text), coalesce(folded_title, title) FROM Note "
                                 "WHERE id NOT IN (SELECT id FROM Note_search_pending)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 1; c <= 2; ++c)
            if (sqlite3_column_type(st, c) != SQLITE_NULL)
                rows.add(sqlite3_column_int64(st, 0),
                         std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                          size_t(sqlite3_column_bytes(st, c))));
            else
                rows.add(sqlite3_column_int64(st, 0), {});
    sqlite3_finalize(st);
    std::vector<int64_t> missing;  // blocks the kept summary lacks, or bits of them
    for (const int64_t number : rows.blockNumbers()) {
        const std::string want = rows.blockBits(number), have = kept.blockBits(number);
        bool whole = have.size() == want.size();
        for (size_t i = 0; whole && i < want.size(); ++i) whole = (want[i] & ~have[i]) == 0;
        if (!whole) missing.push_back(number);
    }
    EXPECT_EQ(missing, std::vector<int64_t>{});
    sqlite3_close(db);
    return noted;
}
}  // namespace

TEST(SearchIndex, FindsExactlyWhatFoldingEveryRowFinds) {
    // More rows than a selective search may find, so that both ways of answering run: through
    // the full-text index, and by a pass over the folded copies (short texts, texts most rows
    // hold); and lists of many and of few rows.
    TempDir dir;
    auto s = openStack(dir.path() / "Store.sqlite", {}, searchModel());
    ASSERT_FALSE(s.error) << *s.error;
    // Texts made of these pieces: accents, case, foldings that change the length, query syntax,
    // other scripts, a NUL, U+FFFF, U+FFFE and U+FFFD (which the full-text index reads alike).
    const std::string nul("\0", 1), u_ffff = "\xEF\xBF\xBF", u_fffe = "\xEF\xBF\xBE", u_fffd = "\xEF\xBF\xBD";
    const std::vector<std::string> pieces = {"a", "B", "é",    "É", "ss", "ß", "ﬃ", "\"",   "*",    "%",   "_",
                                             "'", " ", "日本", "😀", "Ö",  "x", "ç", "NEAR", "AND",  "OR",  "NOT",
                                             "-", "^", ":",    "(", "İ",  "Ǆ", nul, u_ffff, u_fffe, u_fffd};
    std::mt19937 random(7);
    auto piecesOf = [&](int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += pieces[random() % pieces.size()];
        return out;
    };
    std::vector<std::string> stored;
    for (int i = 0; i < 3000; ++i) {
        const std::string text = "Note " + piecesOf(int(random() % 8));
        auto o = addNote(*s.context, text, double(i), i % 3 ? std::optional(piecesOf(3)) : std::nullopt);
        o->setValueForKey("kind", std::string(i % 5 ? "plain" : "special"));
        stored.push_back(text);
    }
    ASSERT_TRUE(s.context->save().hasValue());
    s.context->reset();
    const auto everything = s.context->executeFetchRequest(newestFirst()).value();

    std::vector<std::string> searched = {
        "",       "e",     "É",  "ss",        "SS",       "ß",  "ﬁ",   "ffi",   "note",      "NOTE É",
        "日本",   "😀",     "\"", "\"\"",      "\" OR \"", "*",  "a*",  "NEAR(", "NEAR(a b)", "a AND b",
        "x OR y", "NOT a", "-",  "a-b",       "- a",      "^a", "(a)", "%",     "_",         "' OR 1=1 --",
        "zzz",    "ote",   " a", "{text}: a", "text:a",   "İ",  "i",   "ǆ"};
    searched.insert(searched.end(),
                    {nul, "e" + nul, "a" + nul + "b", u_ffff, "a" + u_ffff, u_fffd, u_fffd + "a", "a" + u_fffe});
    for (int i = 0; i < 60; ++i) {  // pieces of stored texts, from one to six bytes
        const std::string& from = stored[random() % stored.size()];
        const size_t at = random() % from.size();
        searched.push_back(from.substr(at, 1 + random() % 6));
    }
    for (const auto& text : searched) {
        for (const auto& predicate :
             {searchFor(text), searchFor(text, {"special"}), Predicate::notPredicate(searchFor(text)),
              Predicate::contains("title", text, kCD)}) {
            std::vector<std::string> expected;
            for (const auto& o : everything)
                if (predicate.evaluate(*o)) expected.push_back(stringValue(o->valueForKey("text")).value_or(""));
            auto request = newestFirst();
            request.predicate = predicate;
            // A list as the screens use it: its count, then its first page.
            FetchedResultsController list(request, s.context);
            ASSERT_TRUE(list.performFetch());
            ASSERT_EQ(list.numberOfObjectsInSection(0), expected.size()) << text;
            for (size_t row = 0; row < 20 && row < expected.size(); ++row)
                ASSERT_EQ(stringValue(list.objectAtIndexPath({0, row})->valueForKey("text")), expected[row])
                    << text << " row " << row;
            // And every match in order.
            ASSERT_EQ(texts(s.context->executeFetchRequest(request).value()), expected) << text;
        }
    }
}

TEST(SearchIndex, AListFindsItsFirstRowsWhereverTheyLieAndIsCountedInPieces) {
    // 6,000 notes: the first rows of a list are looked for walking the newest rows first; texts
    // that only old rows hold are found past that walk; the count follows range by range.
    TempDir dir;
    auto s = openStack(dir.path() / "Store.sqlite", {}, searchModel());
    for (int i = 0; i < 6000; ++i) {
        auto o = addNote(*s.context, "row " + std::to_string(i) + (i < 1500 && i % 50 == 0 ? " needle" : ""), i);
        o->setValueForKey("kind", std::string(i % 600 == 0 ? "special" : "plain"));
    }
    ASSERT_TRUE(s.context->save().hasValue());
    s.context->reset();
    auto everything = s.context->executeFetchRequest(newestFirst()).value();
    for (const auto& predicate :
         {searchFor("needle"), searchFor("NEEDLE", {"special"}), searchFor("ro"), searchFor("zz"), searchFor("row 59"),
          searchFor("row 12"), searchFor("w 1"), searchFor("e", {"special"})}) {
        std::vector<std::string> expected;
        for (const auto& o : everything)
            if (predicate.evaluate(*o)) expected.push_back(stringValue(o->valueForKey("text")).value_or(""));
        auto request = newestFirst();
        request.predicate = predicate;
        request.fetchBatchSize = 20;
        FetchedResultsController list(request, s.context);
        list.setIDsCountedPerTurn(500);
        ASSERT_TRUE(list.performFetch());
        const size_t known = list.numberOfObjectsKnownInSection(0);
        ASSERT_EQ(known, std::min<size_t>(expected.size(), 21)) << expected.size();
        for (size_t row = 0; row < known; ++row)
            ASSERT_EQ(stringValue(list.objectAtIndexPath({0, row})->valueForKey("text")), expected[row]) << row;
        platform::RunLoop::main().runUntilIdle();
        ASSERT_FALSE(list.isCounting());
        ASSERT_EQ(list.numberOfObjectsKnownInSection(0), expected.size());
        std::vector<std::string> all;
        for (size_t row = 0; row < expected.size(); ++row)
            all.push_back(stringValue(list.objectAtIndexPath({0, row})->valueForKey("text")).value_or("<none>"));
        ASSERT_EQ(all, expected);
    }
    platform::RunLoop::main().resetForTesting();
}

TEST(SearchIndex, RowsReadAfterACountFollowWritesMadeMeanwhile) {
    // A search's count keeps the ids of the few rows it found for the rows read next: a write in
    // between, on this connection or on another one, is not missed.
    TempDir dir;
    const auto file = dir.path() / "Store.sqlite";
    auto s = openStack(file, {}, searchModel());
    auto other = openStack(file, {}, searchModel());
    ASSERT_FALSE(s.error) << *s.error;
    ASSERT_FALSE(other.error) << *other.error;
    addNote(*s.context, "Crème one", 1);
    addNote(*s.context, "crème two", 2);
    addNote(*s.context, "other", 3);
    ASSERT_TRUE(s.context->save().hasValue());
    double time = 10;
    for (const std::string text : {"creme", "cr"}) {  // through the index, through the copies
        auto request = newestFirst();
        request.predicate = searchFor(text);
        auto firstPage = request;
        firstPage.fetchLimit = 20;
        auto expectRows = [&](const std::vector<std::string>& rows) {
            ASSERT_EQ(s.context->countForFetchRequest(request).value(), rows.size()) << text;
            EXPECT_EQ(texts(s.context->executeFetchRequest(firstPage).value()), rows) << text;
        };
        // This connection writes between the count and the rows.
        const auto before = texts(s.context->executeFetchRequest(request).value());
        ASSERT_EQ(s.context->countForFetchRequest(request).value(), before.size());
        addNote(*s.context, "CRÈME " + text, ++time);
        ASSERT_TRUE(s.context->save().hasValue());
        auto rows = texts(s.context->executeFetchRequest(firstPage).value());
        EXPECT_EQ(rows.size(), before.size() + 1) << text;
        EXPECT_EQ(rows.front(), "CRÈME " + text);
        // Another connection adds a row and removes one.
        ASSERT_EQ(s.context->countForFetchRequest(request).value(), rows.size());
        addNote(*other.context, "crÉme from elsewhere " + text, ++time);
        auto gone = other.context->executeFetchRequest(request).value().back();
        other.context->deleteObject(gone);
        ASSERT_TRUE(other.context->save().hasValue());
        rows.pop_back();
        rows.insert(rows.begin(), "crÉme from elsewhere " + text);
        EXPECT_EQ(texts(s.context->executeFetchRequest(firstPage).value()), rows) << text;
        expectRows(rows);
    }
}

TEST(SearchIndex, FollowsSavesAndStaysWhenASaveFails) {
    TempDir dir;
    const auto file = dir.path() / "Store.sqlite";
    auto s = openStack(file, {}, searchModel());
    ASSERT_FALSE(s.error) << *s.error;
    auto cafe = addNote(*s.context, "Café Crème", 1, "Déjà vu");
    addNote(*s.context, "other", 2);
    ASSERT_TRUE(s.context->save().hasValue());
    EXPECT_EQ(found(*s.context, searchFor("CREME")), std::vector<std::string>{"Café Crème"});
    EXPECT_EQ(found(*s.context, searchFor("deja")), std::vector<std::string>{"Café Crème"});

    cafe->setValueForKey("text", std::string("Thé Vert"));
    ASSERT_TRUE(s.context->save().hasValue());
    EXPECT_EQ(found(*s.context, searchFor("creme")), std::vector<std::string>{});
    EXPECT_EQ(found(*s.context, searchFor("the v")), std::vector<std::string>{"Thé Vert"});
    cafe->setValueForKey("flag", true);  // not searched: the index stays as it is
    cafe->setValueForKey("title", AttributeValue{});
    ASSERT_TRUE(s.context->save().hasValue());
    EXPECT_EQ(found(*s.context, searchFor("the v")), std::vector<std::string>{"Thé Vert"});
    EXPECT_EQ(found(*s.context, searchFor("deja")), std::vector<std::string>{});
    expectIndexMatchesRows(file);

    // A save the store refuses leaves the index as the rows are.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sql(db, "CREATE TRIGGER refuse BEFORE DELETE ON Note BEGIN SELECT RAISE(ABORT, 'refused'); END");
        sqlite3_close(db);
    }
    addNote(*s.context, "new crème", 3);
    s.context->deleteObject(cafe);
    EXPECT_FALSE(s.context->save().hasValue());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sql(db, "DROP TRIGGER refuse");
        sqlite3_close(db);
    }
    expectIndexMatchesRows(file);
    ASSERT_TRUE(s.context->save().hasValue());
    EXPECT_EQ(found(*s.context, searchFor("CRÈME")), std::vector<std::string>{"new crème"});
    EXPECT_EQ(found(*s.context, searchFor("vert")), std::vector<std::string>{});
    expectIndexMatchesRows(file);
}

// A large change leaves no free pages in the file: the notes of the changed rows and the index
// made again are given back, and the searches still find what the rows hold.
TEST(SearchIndex, ALargeChangeLeavesNoFreePages) {
    TempDir dir;
    const auto file = dir.path() / "Store.sqlite";
    auto s = openStack(file, {}, searchModel());
    ASSERT_FALSE(s.error) << *s.error;
    auto pragma = [&](const char* name) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, (std::string("PRAGMA ") + name).c_str(), -1, &st, nullptr), SQLITE_OK);
        const int value = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        sqlite3_close(db);
        return value;
    };
    EXPECT_EQ(pragma("auto_vacuum"), 2);  // incremental
    for (int i = 0; i < 5000; ++i) addNote(*s.context, "crème brûlée number " + std::to_string(i), i);
    ASSERT_TRUE(s.context->save().hasValue());
    EXPECT_EQ(pragma("freelist_count"), 0);
    EXPECT_EQ(found(*s.context, searchFor("BRULEE NUMBER 4999")), std::vector<std::string>{"crème brûlée number 4999"});
    expectIndexMatchesRows(file);

    // Most rows changed again: the same.
    for (auto& note : s.context->executeFetchRequest(newestFirst()).value())
        note->setValueForKey("title", std::string("Thé vert"));
    ASSERT_TRUE(s.context->save().hasValue());
    EXPECT_EQ(pragma("freelist_count"), 0);
    EXPECT_EQ(found(*s.context, searchFor("THE VERT")).size(), 5000u);
    expectIndexMatchesRows(file);
}

// Opening a store that needs no change writes nothing: no page goes to the write-ahead log (whose
// syncs every run would pay), and the file is the same bytes after it closes, for a store made
// with incremental vacuum and for one made before it.
TEST(SearchIndex, OpeningAStoreThatNeedsNoChangeWritesNothing) {
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "a file made without incremental vacuum" : "a file made with it");
        TempDir dir;
        const auto file = dir.path() / "Store.sqlite";
        if (older) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            sql(db, "CREATE TABLE Filler (x)");
            sqlite3_close(db);
        }
        {
            auto s = openStack(file, {}, searchModel());
            ASSERT_FALSE(s.error) << *s.error;
            addNote(*s.context, "Crème brûlée", 1);
            ASSERT_TRUE(s.context->save().hasValue());
        }
        std::string walPath = file.string() + "-wal";
        ASSERT_FALSE(std::filesystem::exists(walPath));  // the last connection closed it
        std::ifstream in(file, std::ios::binary);
        const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        {
            auto s = openStack(file, {}, searchModel());
            ASSERT_FALSE(s.error) << *s.error;
            EXPECT_EQ(found(*s.context, searchFor("BRULEE")), std::vector<std::string>{"Crème brûlée"});
            std::error_code ec;
            EXPECT_EQ(std::filesystem::file_size(walPath, ec), 0u);
        }
        in.open(file, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(before == after);
    }
}

TEST(SearchIndex, ImportsOfAnotherDeviceKeepItRight) {
    TempDir a, b, container;
    StoreOptions cloud;
    cloud.ubiquitousContentName = "Notes.store";
    cloud.ubiquitousContentURL = container.path() / "iCloudLogs";
    auto one = openStack(a.path() / "Store.sqlite", cloud, searchModel());
    auto two = openStack(b.path() / "Store.sqlite", cloud, searchModel());
    ASSERT_FALSE(one.error);
    ASSERT_FALSE(two.error);
    auto note = addNote(*one.context, "Crème brûlée", 1, "Dessert");
    auto gone = addNote(*one.context, "Tarte Tatin", 2);
    ASSERT_TRUE(one.context->save().hasValue());
    two.coordinator->importUbiquitousChanges();
    EXPECT_EQ(found(*two.context, searchFor("brulee")), std::vector<std::string>{"Crème brûlée"});
    EXPECT_EQ(found(*two.context, searchFor("tatin")), std::vector<std::string>{"Tarte Tatin"});

    note->setValueForKey("title", std::string("Entremets"));
    one.context->deleteObject(gone);
    ASSERT_TRUE(one.context->save().hasValue());
    two.coordinator->importUbiquitousChanges();
    two.context->reset();
    EXPECT_EQ(found(*two.context, searchFor("dessert")), std::vector<std::string>{});
    EXPECT_EQ(found(*two.context, searchFor("ENTREMETS")), std::vector<std::string>{"Crème brûlée"});
    EXPECT_EQ(found(*two.context, searchFor("tatin")), std::vector<std::string>{});
    expectIndexMatchesRows(b.path() / "Store.sqlite");
}

TEST(SearchIndex, AnOlderStoreGetsItsIndexOnOpenAndAnotherFoldingIsRedone) {
    TempDir dir;
    const auto file = dir.path() / "Store.sqlite";
    {
        // A file of an earlier model: no folded copies, no index.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sql(db, "CREATE TABLE Note (id INTEGER PRIMARY KEY, text TEXT, title TEXT, kind TEXT, time REAL)");
        sql(db, "INSERT INTO Note (text, title, time) VALUES ('Ærøskøbing', 'Ferry', 1), ('Zürich', NULL, 2)");
        sql(db, "PRAGMA user_version = 2");
        sqlite3_close(db);
    }
    {
        auto s = openStack(file, {}, searchModel());
        ASSERT_FALSE(s.error) << *s.error;
        EXPECT_EQ(found(*s.context, searchFor("zuri")), std::vector<std::string>{"Zürich"});
        EXPECT_EQ(found(*s.context, searchFor("ÆRØ")), std::vector<std::string>{"Ærøskøbing"});
        EXPECT_EQ(found(*s.context, searchFor("ferry")), std::vector<std::string>{"Ærøskøbing"});
        EXPECT_EQ(found(*s.context, searchFor("z")), std::vector<std::string>{"Zürich"});
    }
    expectIndexMatchesRows(file);
    {
        // Copies made by another folding (another Unicode version) are made again.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sql(db, "UPDATE Note SET folded_text = 'stale'");
        sql(db, "INSERT INTO Note_search (Note_search) VALUES ('delete-all')");
        sql(db, "INSERT INTO Note_search (rowid, folded_text, folded_title) SELECT id, 'stale', NULL FROM Note");
        sql(db, "UPDATE tesmora_metadata SET value = 'older' WHERE key = 'search_folding:Note'");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st, 0), 3);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    auto s = openStack(file, {}, searchModel());
    ASSERT_FALSE(s.error) << *s.error;
    EXPECT_EQ(found(*s.context, searchFor("stale")), std::vector<std::string>{});
    EXPECT_EQ(found(*s.context, searchFor("zurich")), std::vector<std::string>{"Zürich"});
    addNote(*s.context, "Zugspitze", 3);  // the rows are kept up to date again
    ASSERT_TRUE(s.context->save().hasValue());
    EXPECT_EQ(found(*s.context, searchFor("zug")), std::vector<std::string>{"Zugspitze"});
    expectIndexMatchesRows(file);
}

TEST(SearchIndex, RowsWrittenByAnotherProgramAreFoundAndBroughtIntoTheIndex) {
    // A program writing the rows and their copies, but not the index: the triggers note the
    // rows, which the searches test beside the index until it takes them in.
    TempDir dir;
    const auto file = dir.path() / "Store.sqlite";
    auto s = openStack(file, {}, searchModel());
    ASSERT_FALSE(s.error) << *s.error;
    addNote(*s.context, "Crème brûlée", 1);
    addNote(*s.context, "Tarte Tatin", 2);
    ASSERT_TRUE(s.context->save().hasValue());
    EXPECT_EQ(found(*s.context, searchFor("brulee")), std::vector<std::string>{"Crème brûlée"});
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sql(db, "INSERT INTO Note (text, folded_text, time) VALUES ('Île flottante', 'ile flottante', 3)");
        sql(db, "UPDATE Note SET text = 'Crème caramel', folded_text = 'creme caramel' WHERE time = 1");
        sql(db, "DELETE FROM Note WHERE time = 2");
        sqlite3_close(db);
    }
    auto expectFound = [&] {
        EXPECT_EQ(found(*s.context, searchFor("flottante")), std::vector<std::string>{"Île flottante"});
        EXPECT_EQ(found(*s.context, searchFor("caramel")), std::vector<std::string>{"Crème caramel"});
        EXPECT_EQ(found(*s.context, searchFor("brulee")), std::vector<std::string>{});
        EXPECT_EQ(found(*s.context, searchFor("tatin")), std::vector<std::string>{});
    };
    expectFound();
    addNote(*s.context, "Far breton", 4);
    ASSERT_TRUE(s.context->save().hasValue());
    expectIndexMatchesRows(file);
    expectFound();
}

TEST(SearchIndex, SearchedTextsReachSqlOnlyAsBoundValues) {
    auto entity = searchModel()->entity("Note");
    const std::string hostile = "zz\" OR \"1\"='1", withNul("zz\0'", 4);
    const std::string folded = foldText(hostile, kCD);
    const struct {
        std::string text;
        bool fullText;                    // whether the store lets the index answer
        std::vector<std::string> values;  // every bound value, in any order
    } cases[] = {
        // The kind, and the text once for both fields: its quoted pieces for the index and the
        // folded text for the rows the index finds, or the folded text for a pass over the copies.
        {hostile, true, {"special", fullTextQuery(folded), folded}},
        {hostile, false, {"special", folded}},
        {"z'", true, {"special", "z'"}},  // too short for the index
        // A text the copies cannot answer: once for each field, whose foldings are searched.
        {withNul, true, {"special", withNul, withNul}},
    };
    for (const auto& c : cases) {
        SearchIndexUse search;
        search.useFullText = [&](const std::string&) { return c.fullText; };
        std::string where;
        std::vector<AttributeValue> params;
        ASSERT_TRUE(searchFor(c.text, {"special"}).appendSQL(*entity, where, params, &search));
        EXPECT_EQ(where.find("zz"), std::string::npos) << where;
        EXPECT_EQ(where.find('\''), std::string::npos) << where;
        std::vector<std::string> values;
        for (const auto& p : params) values.push_back(std::get<std::string>(p));
        auto expected = c.values;
        std::sort(values.begin(), values.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(values, expected) << where;
    }
    // The pieces of a text: each three characters once, quotes doubled inside them.
    EXPECT_EQ(fullTextQuery("x\"y"), "\"x\"\"y\"");
    EXPECT_EQ(fullTextQuery("abcabc"), "\"abc\" AND \"bca\" AND \"cab\"");
    EXPECT_EQ(fullTextQuery("\xC3\xB1"
                            "and\xC3\xBA"),
              "\"\xC3\xB1"
              "an\" AND \"and\" AND \"nd\xC3\xBA\"");
}

// A store made by the earlier version (a copy of every searched text in every row, an index of
// the copies beside the rows, a full-text index with positions and its own copy of the texts)
// opens, searches as before, and gives the room back.
TEST(SearchIndex, AStoreOfTheEarlierLayoutIsMigratedAndShrunk) {
    TempDir dir;
    const auto file = dir.path() / "Store.sqlite";
    {
        auto s = openStack(file, {}, searchModel());
        ASSERT_FALSE(s.error) << *s.error;
        for (int i = 0; i < 3000; ++i)
            addNote(*s.context, (i % 100 == 0 ? "Crème brûlée No " : "https://example.com/item/") + std::to_string(i),
                    i);
        ASSERT_TRUE(s.context->save().hasValue());
    }
    {
        // The earlier layout, as that version wrote it.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sql(db, "DROP TABLE Note_search");
        sql(db,
            "CREATE VIRTUAL TABLE \"Note_search\" USING fts5(\"folded_text\", \"folded_title\", content='Note', "
            "content_rowid='id', tokenize='trigram case_sensitive 1')");
        sql(db, "UPDATE Note SET folded_text = lower(text) WHERE folded_text IS NULL");
        sql(db, "INSERT INTO Note_search (Note_search) VALUES ('rebuild')");
        sql(db, "CREATE INDEX \"Note_folded\" ON \"Note\" (\"folded_text\", \"folded_title\", \"kind\", \"time\")");
        sql(db, "UPDATE tesmora_metadata SET value = '2 unicode' WHERE key = 'search_folding:Note'");
        sqlite3_close(db);
    }
    const auto before = std::filesystem::file_size(file);
    auto s = openStack(file, {}, searchModel());
    ASSERT_FALSE(s.error) << *s.error;
    EXPECT_LT(std::filesystem::file_size(file), before);
    const auto hits = found(*s.context, searchFor("CREME brulee"));
    EXPECT_EQ(hits.size(), 30u);
    EXPECT_EQ(found(*s.context, searchFor("item/2999")), std::vector<std::string>{"https://example.com/item/2999"});
    EXPECT_EQ(found(*s.context, searchFor("no 2900")), std::vector<std::string>{"Crème brûlée No 2900"});
    addNote(*s.context, "Ile flottante", 5000);
    ASSERT_TRUE(s.context->save().hasValue());
    EXPECT_EQ(found(*s.context, searchFor("flott")), std::vector<std::string>{"Ile flottante"});
    expectIndexMatchesRows(file);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name = 'Note_folded'", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 0);
    sqlite3_finalize(st);
    // Lower-case web addresses keep no copy of their own.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM Note WHERE folded_text IS NOT NULL", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 31);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// The pair summary names the blocks of ids whose texts hold each byte and each adjacent byte pair
// of a text: never one fewer. (The pairs are hashed; none of those below shares a bit with another
// pair added here.)
TEST(SearchIndex, ThePairSummaryNamesTheBlocksThatMayHoldAText) {
    constexpr int64_t B = PairSummary::kBlockRows;
    PairSummary summary;
    summary.add(1, "row one");
    summary.add(B + 5, "zq at the start");
    summary.add(2 * B, "jeu");
    summary.add(3 * B + 7, "ends in zq");
    summary.add(5 * B, "日本");
    summary.add(-3, "below zero zq");
    summary.add(7 * B, "");  // a row without text: a block that holds nothing
    summary.add(9 * B + 1, "far zq");
    using Ranges = PairSummary::IDRanges;
    const struct {
        std::string text;
        std::optional<Ranges> ranges;  // none: most blocks may hold it
    } cases[] = {
        {"zq", Ranges{{-B, -1}, {B, 2 * B - 1}, {3 * B, 4 * B - 1}, {9 * B, 10 * B - 1}}},
        {"qz", Ranges{}},  // both bytes are there, never side by side
        {"j", Ranges{{2 * B, 3 * B - 1}}},
        {"r", Ranges{{-B, 2 * B - 1}, {9 * B, 10 * B - 1}}},  // adjacent blocks joined
        {"n", Ranges{{0, B - 1}, {3 * B, 4 * B - 1}}},
        {"日", Ranges{{5 * B, 6 * B - 1}}},  // every byte pair of the character
        {"本日", Ranges{}},
        {"x", Ranges{}},
        {"\xE6", Ranges{{5 * B, 6 * B - 1}}},  // one byte of a character
        {"e", std::nullopt},                   // five blocks of eight
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(summary.rangesHolding(c.text, 32), c.ranges) << c.text;
    // Too many ranges: the narrowest gaps are closed first, so that every block named stays
    // inside a range.
    EXPECT_EQ(summary.rangesHolding("zq", 3), (Ranges{{-B, 2 * B - 1}, {3 * B, 4 * B - 1}, {9 * B, 10 * B - 1}}));
    EXPECT_EQ(summary.rangesHolding("zq", 2), (Ranges{{-B, 4 * B - 1}, {9 * B, 10 * B - 1}}));
    EXPECT_EQ(summary.rangesHolding("zq", 1), (Ranges{{-B, 10 * B - 1}}));
    // Within a range of ids: only its blocks, cut to it.
    EXPECT_EQ(summary.rangesHolding("zq", 32, B + 10, 5 * B + 3), (Ranges{{B + 10, 2 * B - 1}, {3 * B, 4 * B - 1}}));
    EXPECT_EQ(summary.rangesHolding("zq", 32, B + 10, 3 * B + 3), std::nullopt);  // two blocks of three
    summary.clear();
    EXPECT_EQ(summary.rangesHolding("zq", 32), Ranges{});
}

// Short texts are looked for only in the blocks the summary names: every row that holds one is
// still found after this connection, another connection and another program write (rows added,
// changed, removed), and a list's count stays exact.
TEST(SearchIndex, ShortTextsAreFoundWhereverRowsHoldThemAfterEveryWrite) {
    TempDir dir;
    const auto file = dir.path() / "Store.sqlite";
    auto s = openStack(file, {}, searchModel());
    auto other = openStack(file, {}, searchModel());
    ASSERT_FALSE(s.error) << *s.error;
    ASSERT_FALSE(other.error) << *other.error;
    // 6,000 rows over six blocks: "zq" in a few rows of the second block only, "Ü" (searched
    // as "u") in one row of the fourth; no row holds "jv", "kw", "xy" or "ñ".
    for (int i = 0; i < 6000; ++i) {
        std::string text = "row " + std::to_string(i);
        if (i >= 1100 && i < 1200 && i % 30 == 0) text += " ZQ";
        if (i == 3500) text += " Ünder";
        auto o = addNote(*s.context, text, i);
        o->setValueForKey("kind", std::string(i == 4000 ? "special" : "plain"));
    }
    ASSERT_TRUE(s.context->save().hasValue());

    const std::vector<std::string> searched = {"zq", "ZQ", "q", "z", "qz", "jv", "kw", "xy", "ñ", "ü", "un", "9", "w "};
    // Each text as a list shows it (first page, then the count turn by turn) and as a whole fetch,
    // against the folding of every row.
    auto expectExact = [&](const std::string& when) {
        s.context->reset();
        const auto everything = s.context->executeFetchRequest(newestFirst()).value();
        for (const auto& text : searched)
            for (const auto& predicate : {searchFor(text), searchFor(text, {"special"})}) {
                std::vector<std::string> expected;
                for (const auto& o : everything)
                    if (predicate.evaluate(*o)) expected.push_back(stringValue(o->valueForKey("text")).value_or(""));
                auto request = newestFirst();
                request.predicate = predicate;
                request.fetchBatchSize = 20;
                FetchedResultsController list(request, s.context);
                list.setIDsCountedPerTurn(1500);
                ASSERT_TRUE(list.performFetch());
                platform::RunLoop::main().runUntilIdle();
                ASSERT_EQ(list.numberOfObjectsKnownInSection(0), expected.size()) << when << ": " << text;
                for (size_t row = 0; row < 20 && row < expected.size(); ++row)
                    ASSERT_EQ(stringValue(list.objectAtIndexPath({0, row})->valueForKey("text")), expected[row])
                        << when << ": " << text << " row " << row;
                ASSERT_EQ(texts(s.context->executeFetchRequest(request).value()), expected) << when << ": " << text;
                ASSERT_EQ(s.context->countForFetchRequest(request).value(), expected.size()) << when << ": " << text;
            }
    };
    expectExact("made");
    auto rowAt = [&](Context& context, double time) {
        auto request = newestFirst();
        request.predicate = Predicate::compare("time", Predicate::Kind::Equal, time);
        return context.executeFetchRequest(request).value().at(0);
    };

    // This connection: a row added (a new block), a row of the first block changed, one removed.
    addNote(*s.context, "added jv", 7000);
    rowAt(*s.context, 10)->setValueForKey("title", std::string("kw title"));
    s.context->deleteObject(rowAt(*s.context, 1110));
    ASSERT_TRUE(s.context->save().hasValue());
    expectExact("this connection");

    // Another connection: a row of the third block changed, a row added.
    rowAt(*other.context, 2500)->setValueForKey("text", std::string("row xy"));
    addNote(*other.context, "Año", 7001);
    ASSERT_TRUE(other.context->save().hasValue());
    expectExact("another connection");

    // Another program, which leaves the index behind: a row of the fifth block changed, one added.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sql(db, "UPDATE Note SET text = 'row qz' WHERE time = 4500");
        sql(db, "INSERT INTO Note (text, time) VALUES ('row 7002 zq', 7002)");
        sqlite3_close(db);
    }
    expectExact("another program");
    // This connection writes again; the rows noted meanwhile are still searched beside the index.
    rowAt(*s.context, 5500)->setValueForKey("text", std::string("ZQ again"));
    ASSERT_TRUE(s.context->save().hasValue());
    expectExact("this connection again");
    expectIndexMatchesRows(file);
    platform::RunLoop::main().resetForTesting();
}

// The rows written since the full-text index last took rows in are searched beside it, at every
// moment: a new row is found, a changed row by its new text and no longer by its old one, a
// deleted row not at all, whichever connection wrote them; then again once the index has taken
// them in, and in a store opened again with rows still noted (nothing is lost between).
TEST(SearchIndex, RowsNotInTheIndexYetAreFoundBesideIt) {
    TempDir dir;
    const auto file = dir.path() / "Store.sqlite";
    auto s = std::make_optional(openStack(file, {}, searchModel()));
    auto other = std::make_optional(openStack(file, {}, searchModel()));
    ASSERT_FALSE(s->error) << *s->error;
    ASSERT_FALSE(other->error) << *other->error;
    for (int i = 0; i < 600; ++i) addNote(*s->context, "Tarte " + std::to_string(i) + " aux pommes", i);
    ASSERT_TRUE(s->context->save().hasValue());
    EXPECT_EQ(expectIndexMatchesRows(file), 0);

    // Texts through the index (three characters or more) and through the copies (shorter).
    const std::vector<std::string> searched = {"tarte", "crème", "flan", "pommes", "zq", "é", "tarte 12", "flan 12"};
    auto expectExact = [&](Context& context, const std::string& when) {
        context.reset();
        const auto everything = context.executeFetchRequest(newestFirst()).value();
        for (const auto& text : searched) {
            std::vector<std::string> expected;
            for (const auto& o : everything)
                if (searchFor(text).evaluate(*o)) expected.push_back(stringValue(o->valueForKey("text")).value_or(""));
            ASSERT_EQ(found(context, searchFor(text)), expected) << when << ": " << text;
            auto request = newestFirst();
            request.predicate = searchFor(text);
            ASSERT_EQ(context.countForFetchRequest(request).value(), expected.size()) << when << ": " << text;
        }
    };
    auto rowAt = [](Context& context, double time) {
        auto request = newestFirst();
        request.predicate = Predicate::compare("time", Predicate::Kind::Equal, time);
        auto rows = context.executeFetchRequest(request).value();
        return rows.empty() ? nullptr : rows.front();
    };
    // One change a save, taking turns: a row added, one changed (its old text gone), one deleted;
    // every seventh save by the other connection. More saves than the index takes in at once.
    int64_t mostNoted = 0;
    for (int k = 0; k < kRowsIndexedTogether + 60; ++k) {
        Context& context = *(k % 7 == 3 ? other : s)->context;
        const std::string when = "save " + std::to_string(k);
        if (k % 3 == 0) {
            addNote(context, "Crème " + std::to_string(k) + (k % 2 ? " ZQ" : ""), 1000 + k);
        } else if (k % 3 == 1) {
            auto row = rowAt(context, k);
            ASSERT_TRUE(row) << when;
            row->setValueForKey("text", "Flan " + std::to_string(k) + (k % 2 ? " é" : ""));
        } else if (auto row = rowAt(context, k)) {
            context.deleteObject(row);
        }
        ASSERT_TRUE(context.save().hasValue()) << when;
        if (k % 16 == 0 || k == kRowsIndexedTogether - 2 || k == kRowsIndexedTogether + 1) {
            expectExact(*s->context, when);
            expectExact(*other->context, when);
            mostNoted = std::max(mostNoted, expectIndexMatchesRows(file));
        }
    }
    EXPECT_GT(mostNoted, kRowsIndexedTogether - 20);  // the searches above ran with many rows noted

    // Closed with rows noted (as a crash would leave them), opened again: found as before.
    s.reset();
    other.reset();
    const int64_t noted = expectIndexMatchesRows(file);
    EXPECT_GT(noted, 0);
    s.emplace(openStack(file, {}, searchModel()));
    ASSERT_FALSE(s->error) << *s->error;
    expectExact(*s->context, "opened again");
    EXPECT_EQ(expectIndexMatchesRows(file), noted);
    rowAt(*s->context, 500)->setValueForKey("title", std::string("crème"));
    ASSERT_TRUE(s->context->save().hasValue());
    expectExact(*s->context, "opened again, written");
}

// The pair summary the file keeps answers the first short search of a store opened again. A
// program that wrote without keeping it (an earlier version) leaves its own record of the schema:
// the next opening makes the summary again from every row, and no row is passed over.
TEST(SearchIndex, TheKeptPairSummaryIsMadeAgainAfterAnotherProgramWrote) {
    TempDir dir;
    const auto file = dir.path() / "Store.sqlite";
    {
        auto s = openStack(file, {}, searchModel());
        ASSERT_FALSE(s.error) << *s.error;
        for (int i = 0; i < 3000; ++i) addNote(*s.context, "row " + std::to_string(i), i);
        ASSERT_TRUE(s.context->save().hasValue());
        EXPECT_EQ(found(*s.context, searchFor("zq")), std::vector<std::string>{});
    }
    expectIndexMatchesRows(file);
    {
        // Rows of another block and of a block the summary has, written as an earlier version
        // writes them, which knew nothing of the kept summary and brought the index up to date.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sql(db, "UPDATE Note SET text = 'row ZQ', folded_text = 'row zq' WHERE time = 100");
        sql(db, "INSERT INTO Note (uuid, text, folded_text, time) VALUES ('0D5C1C4E-ZQ', 'Zq', 'zq', 5000)");
        sql(db,
            "INSERT INTO Note_search (Note_search, rowid, folded_text, folded_title) "
            "SELECT 'delete', id, folded_text, folded_title FROM Note_search_pending WHERE indexed");
        sql(db,
            "INSERT INTO Note_search (rowid, folded_text, folded_title) SELECT id, coalesce(folded_text, text), "
            "coalesce(folded_title, title) FROM Note WHERE id IN (SELECT id FROM Note_search_pending)");
        sql(db, "DELETE FROM Note_search_pending");
        sql(db, "UPDATE tesmora_metadata SET value = 'earlier ' || value WHERE key = 'schema_fingerprint'");
        sqlite3_close(db);
    }
    auto s = openStack(file, {}, searchModel());
    ASSERT_FALSE(s.error) << *s.error;
    EXPECT_EQ(found(*s.context, searchFor("zq")), (std::vector<std::string>{"Zq", "row ZQ"}));
    EXPECT_EQ(expectIndexMatchesRows(file), 0);
}
