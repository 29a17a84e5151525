// The store's side of the history: the search predicate, the deletion and purge passes, the
// refresh of a reopened code, and the newest-first list over a large store.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/CodeHistory.h"
#include "platform/data/FetchedResultsController.h"
#include "platform/data/Model.h"
#include "platform/data/PersistentStoreCoordinator.h"
#include "platform/foundation/Localization.h"
#include "tests/history/HistoryTestSupport.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

using namespace platform::data;

// Each test gets a fresh SQLite store in its own temporary directory, so codes stored by one test
// never reach another.
class CodeHistoryTest : public ::testing::Test {
protected:
    // Owns the directory that holds the store file. The large search test later rebuilds the stack
    // on this same file to check what survives a reopen.
    TempDir dir;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<Context> context;

    void SetUp() override {
        // The coordinator is built from the Code model before the store is added. The ASSERT ends
        // SetUp early, so no test runs without a store.
        coordinator = std::make_shared<PersistentStoreCoordinator>(Code::model());
        ASSERT_TRUE(coordinator->addSQLiteStore(dir.path() / "Tesmora.sqlite"));
        context = std::make_shared<Context>();
        context->setPersistentStoreCoordinator(coordinator);
    }
    // Localization is a shared instance. Clearing it stops a translated kind name set by one test
    // from changing the searches of the next.
    void TearDown() override { platform::Localization::shared().clear(); }

    // Translates each searchable kind key through the current localization, in the order of
    // searchCodeTypes. The search can then match kinds by the names a user sees rather than by
    // their stored keys.
    std::vector<std::string> localizedKinds() {
        std::vector<std::string> out;
        for (const auto& k : CodeHistory::searchCodeTypes()) out.push_back(platform::L(k));
        return out;
    }
    // Runs the same request the screens use and returns the raw texts of the matches, in the
    // request's order.
    std::vector<std::string> search(const std::string& text) {
        return rawTexts(*context, CodeHistory::searchRequest(text, localizedKinds()));
    }
};

// The search table holds 23 kinds, from "Location" to "Encrypted Text". The plain text kind and
// the venue URL kind are left out of it, yet both still count as known kinds.
TEST_F(CodeHistoryTest, SearchKindTableHoldsTheTwentyThreeLabelsButNotTextNorVenueUrl) {
    const auto& kinds = CodeHistory::searchCodeTypes();
    ASSERT_EQ(kinds.size(), 23u);
    EXPECT_EQ(kinds.front(), "Location");
    EXPECT_EQ(kinds.back(), "Encrypted Text");
    for (const char* absent : {"Text", "Foursquare Venue URL"})
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), absent), 0) << absent;
    // Being known and being searchable by name are separate checks: isKnownCodeType accepts both
    // kinds that the search table omits.
    EXPECT_TRUE(CodeHistory::isKnownCodeType("Text"));
    EXPECT_TRUE(CodeHistory::isKnownCodeType("Foursquare Venue URL"));
    // A path-shaped string is not taken as a kind.
    EXPECT_FALSE(CodeHistory::isKnownCodeType("../../etc/passwd"));
}

// Nine codes with times 1 to 9 cover each place a search can match: the localized kind name, the
// summary, the user's own title and the raw text. They also cover texts holding characters that
// SQL or LIKE treat specially.
TEST_F(CodeHistoryTest, SearchFindsKindsByLocalizedNameAndTheThreeTextsIgnoringCaseAndAccents) {
    insertCodes(*context, {
                              {.raw = "MECARD:N:Doe;;", .kind = "Contact Card", .summary = "Jane Doe", .time = 1},
                              {.raw = "plain words", .kind = "Text", .summary = "plain words", .time = 2},
                              {.raw = "http://example.com/cafe", .kind = "URL", .summary = "Café Ünïque", .time = 3},
                              {.raw = "tel:123",
                               .kind = "Phone Call",
                               .summary = "123",
                               .time = 4,
                               .userSummary = std::string("Grand-mère")},
                              {.raw = "SMSTO:555:hello", .kind = "Text Message", .summary = "555", .time = 5},
                              {.raw = "card games", .kind = "Text", .summary = "card games", .time = 6},
                              {.raw = "100% sure", .kind = "Text", .time = 7},
                              {.raw = "a_b", .kind = "Text", .time = 8},
                              {.raw = "O'Brien \"quoted\" back\\slash", .kind = "Text", .time = 9},
                          });
    // One search text and the raw texts it must find.
    struct Case {
        std::string text;
        std::vector<std::string> found;  // newest first
    };
    const Case cases[] = {
        // "Contact Card" by its name; the record of kind Text only through its own texts.
        {"card", {"card games", "MECARD:N:Doe;;"}},
        {"CARD", {"card games", "MECARD:N:Doe;;"}},
        // Summary without case or accents.
        {"cafe unique", {"http://example.com/cafe"}},
        {"CAFÉ", {"http://example.com/cafe"}},
        // The own title.
        {"grand-MERE", {"tel:123"}},
        // The raw text.
        {"smsto", {"SMSTO:555:hello"}},
        // "Text" names the kinds "Text Message" and "Encrypted Text", never the kind "Text".
        {"text", {"SMSTO:555:hello"}},
        // Characters special to SQL and to LIKE patterns are plain characters.
        {"%", {"100% sure"}},
        {"_", {"a_b"}},
        {"'", {"O'Brien \"quoted\" back\\slash"}},
        {"\"quoted\"", {"O'Brien \"quoted\" back\\slash"}},
        {"\\", {"O'Brien \"quoted\" back\\slash"}},
        {"') OR 1=1 --", {}},
        {"x'; DROP TABLE Code; --", {}},
        {"no such thing", {}},
    };
    // Each case goes through the full request, and a failure reports its search text. For example,
    // "card" finds "card games" (time 6) before the contact card (time 1).
    for (const auto& c : cases) EXPECT_EQ(search(c.text), c.found) << c.text;
    // An empty text finds everything; the table is intact after the hostile texts.
    EXPECT_EQ(search("").size(), 9u);
}

// Kind names are matched in the current language, because localizedKinds is read again at each
// search. Once "Contact Card" reads "Visitenkarte", part of the German name finds the card and the
// English name no longer does.
TEST_F(CodeHistoryTest, SearchMatchesTheKindNamesOfTheCurrentLanguage) {
    insertCodes(*context, {{.raw = "MECARD:N:Doe;;", .kind = "Contact Card", .summary = "Jane", .time = 1}});
    // Set after insertion: only the names passed to the search change, not the stored kind.
    platform::Localization::shared().setString("Contact Card", "Visitenkarte");
    EXPECT_EQ(search("visiten"), std::vector<std::string>{"MECARD:N:Doe;;"});
    EXPECT_EQ(search("contact"), std::vector<std::string>{});
}

// Inspects the predicate's SQL rather than its results. The search text must turn up only among
// the bound values and never inside the statement.
TEST_F(CodeHistoryTest, SearchTextReachesSqlOnlyAsABoundParameter) {
    const std::string hostile = "zz' OR '1'='1";
    // The kind keys and their localized names are passed side by side, in the same order.
    auto predicate = CodeHistory::searchPredicate(hostile, CodeHistory::searchCodeTypes(), localizedKinds());
    ASSERT_TRUE(predicate);
    std::string sql;
    std::vector<AttributeValue> params;
    // appendSQL writes the condition into sql and its values into params. The ASSERT stops the
    // test if the predicate cannot be expressed in SQL.
    ASSERT_TRUE(predicate->appendSQL(*Code::entityDescription(), sql, params));
    // Neither the text's letters nor its quote marks appear in the SQL, so the statement's shape
    // does not depend on the search text.
    EXPECT_EQ(sql.find("zz"), std::string::npos) << sql;
    EXPECT_EQ(sql.find('\''), std::string::npos) << sql;
    // There are three placeholders and three values, one per searched text. Each value is the
    // lowercased text, e.g. "zz' OR '1'='1" becomes "zz' or '1'='1", so the folding happens before
    // binding.
    EXPECT_EQ(std::count(sql.begin(), sql.end(), '?'), 3) << sql;
    ASSERT_EQ(params.size(), 3u);
    for (const auto& p : params) EXPECT_EQ(std::get<std::string>(p), "zz' or '1'='1");
    // An empty search text gives no predicate at all, which matches the earlier check that an
    // empty text finds every code.
    EXPECT_FALSE(CodeHistory::searchPredicate("", CodeHistory::searchCodeTypes(), localizedKinds()));
}

// Checks the store's search against a reference. Every code is fetched, the predicate is evaluated
// in memory on each, and the list from the store must match that result in count and in its first
// page. The comparison is repeated after edits, a purge, two deletions, a reopen and a fresh
// insert.
TEST_F(CodeHistoryTest, SearchOverManyCodesFindsWhatFoldingEveryCodeFindsThroughEditsDeletionsAndReopening) {
    // Enough codes that texts many codes hold are searched by a pass over the searchable copies
    // and rare ones through the full-text index; the kinds by their localized names in both.
    const char* kinds[] = {"URL", "Text", "Contact Card", "Email", "Location", "Phone Call"};
    // 3000 codes with times 0 to 2999. Kinds cycle through six, every 100th code has an accented
    // summary, every 7th is starred and every 250th has the title "Grand-Mère", so some texts are
    // common and others rare.
    std::vector<CodeFields> codes;
    for (int i = 0; i < 3000; ++i)
        codes.push_back({.raw = "http://example.com/item/" + std::to_string(i),
                         .kind = kinds[i % 6],
                         .summary = i % 100 == 0 ? "Café Ünïque " + std::to_string(i) : "",
                         .time = double(i),
                         .starred = i % 7 == 0,
                         .userSummary = i % 250 == 0 ? std::string("Grand-Mère") : std::string()});
    insertCodes(*context, codes);
    // stage names the current step in every failure message.
    auto expectSearchesFindWhatFoldingFinds = [&](const std::string& stage) {
        // reset drops cached objects, so both the reference and the list read what the last save
        // left in the store.
        context->reset();
        FetchRequest all(Code::kEntityName);
        all.sortDescriptors = {{"time", false}};
        const auto everything = context->executeFetchRequest(all).value();
        // A mix of common and rare fragments, accented and uppercase forms, kind names, special
        // characters, and "renamed", which only matches after the edits.
        for (const std::string text : {"c", "CA", "caf", "CAFE U", "café ünïque 2", "example", "item/1", "e-m", "mère",
                                       "email", "contact", "loc", "zzz", "\"", "%", "renamed", "RENAMÉ"}) {
            // The same predicate the store runs is evaluated here on each fetched object, and its
            // answers form the expected list.
            const auto predicate = CodeHistory::searchPredicate(text, CodeHistory::searchCodeTypes(), localizedKinds());
            std::vector<std::string> expected;
            for (const auto& o : everything)
                if (predicate->evaluate(*o)) expected.push_back(Code::from(o)->rawData().value_or(""));
            // The list as the screens use it: its count, then its first page.
            FetchedResultsController list(CodeHistory::searchRequest(text, localizedKinds()), context);
            ASSERT_TRUE(list.performFetch());
            ASSERT_EQ(list.numberOfObjectsInSection(0), expected.size()) << stage << ": " << text;
            // Only the first kPageSize rows are compared one by one; the count covers the rest.
            for (size_t row = 0; row < CodeHistory::kPageSize && row < expected.size(); ++row)
                ASSERT_EQ(Code::from(list.objectAtIndexPath({0, row}))->rawData(), expected[row])
                    << stage << ": " << text << " " << row;
        }
    };
    expectSearchesFindWhatFoldingFinds("stored");

    // Own titles given and taken away, kinds and summaries refreshed.
    FetchRequest some(Code::kEntityName);
    // Only codes with time below 600 are edited, so later searches see edited and untouched codes
    // side by side.
    some.predicate = Predicate::compare("time", Predicate::Kind::Less, 600.0);
    // For example, time 0 is divisible by 3, 250, 5 and 11. It gets the title "Renamed cafe",
    // which is then removed, and it becomes an Email with the new summary. Time 3 gets "Renamed
    // Café".
    for (auto& o : context->executeFetchRequest(some).value()) {
        auto code = Code::from(o);
        const int i = int(code->time().value_or(0));
        if (i % 3 == 0) code->setUserSummary(std::string("Renamed ") + (i % 2 ? "Café" : "cafe"));
        if (i % 250 == 0) code->setUserSummary(std::nullopt);
        if (i % 5 == 0) code->setCodeType(std::string("Email"));
        if (i % 11 == 0) code->setSummary(std::string("Ünïque summary"));
    }
    ASSERT_TRUE(context->save().hasValue());
    expectSearchesFindWhatFoldingFinds("edited");

    // The cutoff is the time value 1000 itself, so unstarred codes with smaller times are removed.
    EXPECT_GT(CodeHistory::purgeCodesOlderThan(*context, 1000).value(), 0u);
    ASSERT_TRUE(context->save().hasValue());
    expectSearchesFindWhatFoldingFinds("purged");

    // false keeps the starred codes and deletes the rest.
    EXPECT_GT(CodeHistory::deleteCodes(*context, false).value(), 0u);
    ASSERT_TRUE(context->save().hasValue());
    expectSearchesFindWhatFoldingFinds("unstarred deleted");

    // The stack built again on the same file.
    context.reset();
    coordinator = std::make_shared<PersistentStoreCoordinator>(Code::model());
    ASSERT_TRUE(coordinator->addSQLiteStore(dir.path() / "Tesmora.sqlite"));
    context = std::make_shared<Context>();
    context->setPersistentStoreCoordinator(coordinator);
    expectSearchesFindWhatFoldingFinds("reopened");

    // true deletes starred codes too, which leaves the store empty.
    EXPECT_GT(CodeHistory::deleteCodes(*context, true).value(), 0u);
    ASSERT_TRUE(context->save().hasValue());
    expectSearchesFindWhatFoldingFinds("all deleted");
    // A single code in an emptied store. Its accented raw text must still be found by an
    // unaccented, uppercase search.
    insertCodes(*context, {{.raw = "Café again", .time = 5000}});
    expectSearchesFindWhatFoldingFinds("one code");
    EXPECT_EQ(search("CAFE AGAIN"), std::vector<std::string>{"Café again"});
}

// Every pass on an empty store returns 0. With four codes, false removes the two unstarred ones
// and true then removes the other two.
TEST_F(CodeHistoryTest, DeletionPassesKeepOrDropStarredCodesAndAnEmptyStoreIsFine) {
    // Nothing to delete, nothing to index.
    EXPECT_EQ(CodeHistory::deleteCodes(*context, true).value(), 0u);
    EXPECT_EQ(CodeHistory::deleteCodes(*context, false).value(), 0u);
    // 1e12 is later than any time in use, yet there is nothing to purge.
    EXPECT_EQ(CodeHistory::purgeCodesOlderThan(*context, 1e12).value(), 0u);

    const std::vector<CodeFields> codes = {{.raw = "a", .time = 1, .starred = true},
                                           {.raw = "b", .time = 2},
                                           {.raw = "c", .time = 3, .starred = true},
                                           {.raw = "d", .time = 4}};
    insertCodes(*context, codes);
    // b and d are unstarred. Only c and a remain, read back newest first.
    EXPECT_EQ(CodeHistory::deleteCodes(*context, false).value(), 2u);
    ASSERT_TRUE(context->save().hasValue());
    EXPECT_EQ(storedTexts(*context), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(CodeHistory::deleteCodes(*context, true).value(), 2u);
    ASSERT_TRUE(context->save().hasValue());
    EXPECT_TRUE(storedTexts(*context).empty());

    // A code whose star was never set counts as unstarred.
    auto code = insertCode(*context, {.raw = "no flag", .time = 5});
    // The star is cleared to no value after insertion.
    code->setStarred(std::nullopt);
    ASSERT_TRUE(context->save().hasValue());
    // deleteCodes(false) counts the code with no star among those to delete.
    EXPECT_EQ(CodeHistory::deleteCodes(*context, false).value(), 1u);
}

// The purge keeps codes at or after the cutoff, and starred codes of any age.
TEST_F(CodeHistoryTest, PurgeDeletesUnstarredCodesBeforeTheCutoffOnly) {
    const double now = 1765000000, period = CodeHistory::kPurgePeriodSeconds;
    // purgeCutoff(now, 2) lies two purge periods before now.
    const double cutoff = *CodeHistory::purgeCutoff(now, 2);
    EXPECT_DOUBLE_EQ(cutoff, now - 2 * period);
    insertCodes(*context, {
                              {.raw = "oldest", .time = cutoff - 10 * period},
                              {.raw = "old starred", .time = cutoff - 5 * period, .starred = true},
                              {.raw = "old", .time = cutoff - 1},
                              {.raw = "at the cutoff", .time = cutoff},
                              {.raw = "new", .time = now - 1},
                              {.raw = "new starred", .time = now, .starred = true},
                          });
    // Only "oldest" and "old" are both unstarred and before the cutoff, hence 2. "at the cutoff"
    // has exactly the cutoff time and stays, so the comparison is strict.
    EXPECT_EQ(CodeHistory::purgeCodesOlderThan(*context, cutoff).value(), 2u);
    ASSERT_TRUE(context->save().hasValue());
    EXPECT_EQ(storedTexts(*context), (std::vector<std::string>{"new starred", "new", "at the cutoff", "old starred"}));
}

// A count of periods that is zero, negative, NaN or infinite gives no cutoff, and so no purge.
TEST_F(CodeHistoryTest, PurgeAfterThatIsAbsentZeroNegativeOrNotANumberGivesNoCutoff) {
    const double now = 1765000000;
    for (double p : {0.0, -1.0, -0.5, std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(CodeHistory::purgeCutoff(now, p)) << p;
    // Half a period is accepted; the count need not be whole.
    EXPECT_DOUBLE_EQ(*CodeHistory::purgeCutoff(now, 0.5), now - 0.5 * CodeHistory::kPurgePeriodSeconds);
    EXPECT_DOUBLE_EQ(*CodeHistory::purgeCutoff(now, 13), now - 13 * CodeHistory::kPurgePeriodSeconds);
}

// refreshStoredCode writes the parsed kind and summary onto a stored code and reports whether
// either one differed. Every other field is left as it was.
TEST_F(CodeHistoryTest, RefreshRewritesKindAndSummaryTogetherAndNothingElse) {
    // A parse of a URL whose summary is "example.com".
    CodeParseResult parse;
    parse.codeKeys = {"URL"};
    parse.codeValues = {"http://example.com/"};
    parse.codeSummary = "example.com";
    const ParseResult result = parse;
    struct Case {
        std::optional<std::string> kind, summary;
        bool changes;
    };
    // Only the first case already matches the parse in both fields. Each other case differs in one
    // field, including a field with no value, so each of them reports a change.
    const Case cases[] = {
        {"URL", "example.com", false}, {"URL", "old summary", true},        {"Text", "example.com", true},
        {"URL", std::nullopt, true},   {std::nullopt, "example.com", true},
    };
    for (const auto& c : cases) {
        // A fresh code for each case, with the other fields set, so the checks below can see
        // whether the refresh touched them.
        auto code = insertCode(*context, {.raw = "HTTP://EXAMPLE.COM",
                                          .time = 7,
                                          .starred = true,
                                          .userSummary = std::string("mine"),
                                          .iCloud = true});
        code->setCodeType(c.kind);
        code->setSummary(c.summary);
        // In every case, kind and summary end equal to the parse.
        EXPECT_EQ(CodeHistory::refreshStoredCode(*code, result), c.changes);
        EXPECT_EQ(code->codeType(), "URL");
        EXPECT_EQ(code->summary(), "example.com");
        // The stored text stays even though the canonical text differs.
        EXPECT_EQ(code->rawData(), "HTTP://EXAMPLE.COM");
        EXPECT_EQ(code->userSummary(), "mine");
        EXPECT_EQ(code->time(), 7);
        EXPECT_EQ(code->starred(), true);
        EXPECT_EQ(code->iCloud(), true);
        // scanned is checked as well, though the insertion does not set it here.
        EXPECT_EQ(code->scanned(), true);
    }
}

// Lists 100000 codes newest first through a results controller, while the number of objects it
// holds stays bounded.
TEST_F(CodeHistoryTest, ListOfAHundredThousandCodesIsNewestFirstAndLoadsOnlyAFewPages) {
    constexpr int kCodes = 100000;
    for (int i = 0; i < kCodes; ++i)
        insertCode(*context, {.raw = "code " + std::to_string(i), .time = 1.0e9 + i, .starred = i % 7 == 0});
    ASSERT_TRUE(context->save().hasValue());
    // After the save and reset no code is held in memory, so liveCount measures only what the list
    // loads.
    context->reset();

    // liveCount counts all live managed objects. The difference from this baseline is what the
    // list created.
    const size_t liveBefore = ManagedObject::liveCount();
    FetchedResultsController list(CodeHistory::listRequest(), context);
    ASSERT_TRUE(list.performFetch());
    ASSERT_EQ(list.numberOfSections(), 1u);
    ASSERT_EQ(list.numberOfObjectsInSection(0), size_t(kCodes));
    // Counting the rows loads none of them.
    EXPECT_EQ(list.heldObjectCount(), 0u);

    // Row r holds code kCodes-1-r; for example, row 0 is "code 99999".
    for (size_t row = 0; row < 20; ++row)
        EXPECT_EQ(Code::from(list.objectAtIndexPath({0, row}))->rawData(), "code " + std::to_string(kCodes - 1 - row));
    // After 20 rows have been read, at most one page is held.
    EXPECT_LE(list.heldObjectCount(), CodeHistory::kPageSize);

    // Scrolling to the end: rows in order, and what is held stays a few pages.
    size_t maxHeld = 0, maxLive = 0;
    // Starts at infinity so that the first row passes the strictly decreasing check.
    double previous = std::numeric_limits<double>::infinity();
    for (size_t row = 0; row < size_t(kCodes); ++row) {
        auto code = Code::from(list.objectAtIndexPath({0, row}));
        ASSERT_TRUE(code) << row;
        ASSERT_LT(*code->time(), previous) << row;
        previous = *code->time();
        // Sampled every 997 rows to keep the loop cheap.
        if (row % 997 == 0) {
            maxHeld = std::max(maxHeld, list.heldObjectCount());
            maxLive = std::max(maxLive, ManagedObject::liveCount() - liveBefore);
        }
    }
    // The last row is the oldest code, at time 1e9.
    EXPECT_EQ(previous, 1.0e9);
    // Both the objects the list holds and all live objects stay within ten pages, even after a
    // scroll through every row.
    EXPECT_LE(maxHeld, 10 * CodeHistory::kPageSize);
    EXPECT_LE(maxLive, 10 * CodeHistory::kPageSize);
}

}  // namespace
}  // namespace tesmora::test
