// The history list: its rows, the list following the store, the search, and the screen's
// paging over a large store.
#include "core/CodeHistory.h"
#include "history/HistoryImages.h"
#include "platform/data/Model.h"
#include "platform/foundation/Analytics.h"
#include "platform/ui/SearchDisplayController.h"
#include "tests/history/HistoryScreenFixture.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;

using HistoryListTest = HistoryScreenTest;
using TabletHistoryListTest = TabletHistoryScreenTest;

// The rows come in ascending order of the given time (30, 300, 7200, 100000), and each age reads
// that time in seconds: 300 is 5 minutes, 7200 is 2 hours, and 100000 (about 27.8 hours) shows as
// 1 day. A code with scanned = false says "created" instead of "scanned". An own title takes the
// kind's place as the row's first field.
TEST_F(HistoryListTest, RowsAreNewestFirstWithTitleSummaryAgeAndMarks) {
    // The tracker is started before the screen appears so that its pageview is recorded, because
    // the count at the end of this test depends on it.
    platform::AnalyticsTracker::shared().startTracker("UA-TEST", 0);
    addCodes({
        {.raw = "http://a.example/",
         .kind = "URL",
         .summary = "a.example",
         .time = 300,
         .starred = true,
         .userSummary = std::string("Work site"),
         .iCloud = true},
        {.raw = "note", .kind = "Text", .summary = "note", .time = 7200, .scanned = false},
        {.raw = "odd", .kind = "Hologram", .summary = "odd kind", .time = 30},
        {.raw = "plain", .kind = "Text", .summary = "plain", .time = 100000, .userSummary = std::nullopt},
    });
    showHistory();
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "Hologram | odd kind | Hologram - scanned 30 seconds ago",
                          "Work site | a.example | URL - scanned 5 minutes ago | (image: iCloud) | (image: Starred)",
                          "Text | note | Text - created 2 hours ago",
                          "Text | plain | Text - scanned 1 day ago",
                      }));
    // Row 1 is the row with the own title and both marks, and it is 72 points high.
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 1}).height(), 72);
    // The rename field holds the own title, and the kind as its placeholder.
    EXPECT_EQ(cell(1)->typeField()->text(), "Work site");
    EXPECT_EQ(cell(1)->typeField()->placeholder(), "URL");
    // A row with no own title has an empty, fully transparent rename field, a hidden iCloud image
    // and a transparent star.
    EXPECT_EQ(cell(2)->typeField()->text(), "");
    EXPECT_EQ(cell(2)->typeField()->alpha(), 0);
    EXPECT_TRUE(cell(2)->iCloudImage()->isHidden());
    EXPECT_EQ(cell(2)->favoriteImage()->alpha(), 0);

    // Kind icons come from the known kinds only, tinted by origin: the unknown kind shows the
    // text icon, scanned; a created text differs from a scanned one.
    auto scannedText =
        HistoryImages::colorizeImage(HistoryImages::imageNamed("Text"), HistoryViewController::kScannedIconTint);
    // Row 0 is the unknown kind, row 3 the scanned text and row 2 the created text. The unknown
    // kind must get the very same image object as row 3.
    auto oddIcon = cell(0)->codeImage()->image();
    ASSERT_TRUE(oddIcon && scannedText);
    EXPECT_EQ(oddIcon, cell(3)->codeImage()->image());
    EXPECT_NE(oddIcon, cell(2)->codeImage()->image());
    // The pixel at (16, 16) ties the shared icon to the text image colorized with the scanned
    // tint.
    EXPECT_EQ(oddIcon->pixel(16, 16), scannedText->pixel(16, 16));
    // Kind names map to icon names: the space becomes an underscore, and a name like "../secret"
    // falls back to the text icon.
    EXPECT_EQ(HistoryImages::kindIconName("Wi-Fi Network"), "Wi-Fi_Network");
    EXPECT_EQ(HistoryImages::kindIconName("../secret"), "Text");

    // The screen view is recorded each time the list is shown.
    int views = 0;
    // Only pageview hits with this action count, and one showHistory must give exactly one.
    for (const auto& hit : platform::AnalyticsTracker::shared().recordedHits())
        if (hit.kind == platform::AnalyticsHit::Kind::Pageview && hit.action == "History - iPhone") ++views;
    EXPECT_EQ(views, 1);
}

TEST_F(HistoryListTest, ChangesOfTheStoreBecomeFadedRowUpdates) {
    showHistory();
    EXPECT_EQ(rowCount(), 0);
    // The log is cleared so that it holds only what the first save causes.
    table().clearChangeLog();
    ASSERT_TRUE(navigator->store.saveCodeToHistoryWithRawData("first", "Text", "first", true));
    settle();
    using K = ui::TableChange::Kind;
    const auto fade = ui::TableViewRowAnimation::Fade;
    // The first row of an empty list inserts its section as well as the row, and both are faded.
    EXPECT_EQ(table().changeLog(),
              (std::vector<ui::TableChange>{{K::InsertSection, {0, 0}, {}, fade}, {K::InsertRow, {0, 0}, {}, fade}}));
    ASSERT_TRUE(navigator->store.saveCodeToHistoryWithRawData("second", "Text", "second", true));
    settle();
    EXPECT_EQ(titles().size(), 2u);
    // The newer code takes row 0, which pushes the first code down to row 1.
    EXPECT_EQ(cell(0)->codeLabel()->text(), "second");

    // An update fills the same row again, without a reload.
    table().clearChangeLog();
    // The cell is kept to prove that the update reuses this very cell.
    auto row = cell(1);
    auto first = stored("first");
    first->setStarred(true);
    first->setUserSummary(std::string("Renamed"));
    ASSERT_TRUE(context().save().hasValue());
    settle();
    // An empty log means no insert, delete or reload was issued, so the cell was refilled in
    // place.
    EXPECT_TRUE(table().changeLog().empty());
    EXPECT_EQ(cell(1), row);
    EXPECT_EQ(row->typeLabel()->text(), "Renamed");
    EXPECT_EQ(row->favoriteImage()->alpha(), 1);

    context().deleteObject(first);
    context().deleteObject(stored("second"));
    ASSERT_TRUE(context().save().hasValue());
    settle();
    // Removing the last rows deletes the section too. The row paths are those before the deletion,
    // rows 0 and 1.
    EXPECT_EQ(table().changeLog(), (std::vector<ui::TableChange>{{K::DeleteSection, {0, 0}, {}, fade},
                                                                 {K::DeleteRow, {0, 0}, {}, fade},
                                                                 {K::DeleteRow, {0, 1}, {}, fade}}));
    EXPECT_EQ(rowCount(), 0);
    // The table must have rejected no update as inconsistent with its row count.
    EXPECT_EQ(table().inconsistentUpdateCount(), 0);
}

TEST_F(HistoryListTest, SearchListsMatchesAndOpeningOneEndsTheSearchOnThePhone) {
    addCodes({{.raw = "WIFI:S:Harbour;T:WPA;P:x;;", .kind = "Wi-Fi Network", .summary = "Harbour", .time = 10},
              {.raw = "http://example.com/", .kind = "URL", .summary = "example.com", .time = 20},
              {.raw = "MECARD:N:Ana;;", .kind = "Contact Card", .summary = "Ana", .time = 30}});
    showHistory();
    // Typing "HARB" in upper case finds the summary "Harbour", so the match ignores case.
    ASSERT_TRUE(driver.typeText("Search", "HARB"));
    settle();
    auto search = screen->mySearchDisplayController();
    ASSERT_TRUE(search->isActive());
    auto results = search->searchResultsTableView();
    ASSERT_TRUE(screen->searchResultsController());
    // Searching fills a separate results list, and the three rows of the main table stay as they
    // were.
    EXPECT_EQ(titles().size(), 3u);  // the main list is untouched
    ASSERT_EQ(rows(results.get()).size(), 1u);
    EXPECT_EQ(cell(0, results.get())->codeLabel()->text(), "Harbour");
    // Rows of the search results cannot be edited; those of the main list can.
    EXPECT_FALSE(screen->canEditRowAtIndexPath(*results, {0, 0}));
    EXPECT_TRUE(screen->canEditRowAtIndexPath(table(), {0, 0}));

    // The kind's name finds its codes.
    screen->filterContentForSearchText("contact", 0);
    EXPECT_EQ(screen->searchResultsController()->count(), 1u);
    // An empty text lists every code.
    screen->filterContentForSearchText("", 0);
    EXPECT_EQ(screen->searchResultsController()->count(), 3u);

    // The filter is set back to one match and the results table reloaded, because the empty search
    // just before left all three codes listed.
    screen->filterContentForSearchText("harb", 0);
    results->reloadData();
    ASSERT_TRUE(results->userTapRow({0, 0}));
    settle();
    ASSERT_EQ(navigator->results.size(), 1u);
    EXPECT_EQ(navigator->results[0].kind, "Wi-Fi Network");
    // On the phone the tap ends the search and pushes the result screen.
    EXPECT_FALSE(search->isActive());
    EXPECT_EQ(stack->topViewController()->className(), "RecordedResultScreen");
}

TEST_F(HistoryListTest, ASearchShowsItsFirstRowsAtOnceAndEveryMatchOnceCounted) {
    // The 45 codes match "CAFE" through their raw text, and the 10 tea codes do not.
    std::vector<CodeFields> codes;
    for (int i = 0; i < 45; ++i)
        codes.push_back(
            {.raw = "cafe " + std::to_string(i), .summary = "Café " + std::to_string(i), .time = 100.0 + i});
    for (int i = 0; i < 10; ++i)
        codes.push_back({.raw = "tea " + std::to_string(i), .summary = "tea", .time = 50.0 + i});
    addCodes(codes);
    showHistory();
    ASSERT_TRUE(driver.typeText("Search", "CAFE"));
    auto results = screen->mySearchDisplayController()->searchResultsTableView();
    auto list = screen->searchResultsController();
    // Right after the keystroke: the first page and one more row; the rows below are a bound.
    ASSERT_TRUE(list->isCounting());
    // The extra row is the bound, which renders as "+ more rows below".
    EXPECT_EQ(results->numberOfRowsInSection(0), int(CodeHistory::kPageSize) + 1);
    const std::string shown = driver.render();
    EXPECT_NE(shown.find("+ more rows below"), std::string::npos) << shown;

    // A change of the store before the count came: the list is counted, then changed.
    results->clearChangeLog();
    stored("cafe 14")->setUserSummary(std::string("Corner cafe"));
    insertCode(context(), {.raw = "cafe new", .summary = "Café new", .time = kEpoch});
    ASSERT_TRUE(context().save().hasValue());
    settle();
    EXPECT_FALSE(list->isCounting());
    using K = ui::TableChange::Kind;
    ASSERT_FALSE(results->changeLog().empty());
    EXPECT_EQ(results->changeLog()[0], (ui::TableChange{K::AppendRows, {0, 21}, {0, 45}}));
    EXPECT_EQ(results->inconsistentUpdateCount(), 0);
    EXPECT_EQ(driver.render().find("+ more rows below"), std::string::npos);

    // Every match, in order, down to the last.
    const auto all = rows(results.get());
    // The 45 earlier matches plus the inserted one.
    ASSERT_EQ(all.size(), 46u);
    // The inserted code, saved with kEpoch, comes first. Then come Café 0 through Café 44, the
    // smaller given time first.
    EXPECT_EQ(cell(0, results.get())->codeLabel()->text(), "Café new");
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(cell(i + 1, results.get())->codeLabel()->text(), "Café " + std::to_string(i));
    // Row 15 is Café 14, since row i + 1 holds Café i, and it was renamed above.
    EXPECT_EQ(cell(15, results.get())->typeLabel()->text(), "Corner cafe");
    // Scrolling to the last row, 45, must make a real cell for it that shows Café 44.
    results->scrollToRowAtIndexPath({0, 45}, ui::TableViewScrollPosition::Bottom, false);
    ASSERT_TRUE(results->visibleCellForRowAtIndexPath({0, 45}));
    EXPECT_NE(driver.render().find("Café 44"), std::string::npos);
}

TEST_F(TabletHistoryListTest, OpeningASearchResultKeepsTheSearchAndHandsTheCodeToTheMainScreen) {
    addCodes({{.raw = "http://example.com/", .kind = "URL", .summary = "example.com", .time = 20},
              {.raw = "plain text", .kind = "Text", .summary = "plain text", .time = 30}});
    showHistory();
    ASSERT_TRUE(driver.typeText("Search", "example"));
    settle();
    auto search = screen->mySearchDisplayController();
    auto results = search->searchResultsTableView();
    ASSERT_EQ(rows(results.get()).size(), 1u);
    ASSERT_TRUE(results->userTapRow({0, 0}));
    settle();
    // On the tablet the search stays active, and the raw text goes to the main screen instead of
    // to a result screen.
    EXPECT_TRUE(search->isActive());
    EXPECT_EQ(navigator->mainScreenCodes, std::vector<std::string>{"http://example.com/"});
}

TEST_F(TabletHistoryListTest, TabletListHasExportAndEditButtonsAndAPopoverSize) {
    addCodes({{.raw = "one", .time = 5}});
    showHistory();
    ASSERT_TRUE(left());
    EXPECT_EQ(left()->systemItem(), ui::BarButtonSystemItem::Action);
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem()->title(), "Edit");
    EXPECT_EQ(screen->navigationItem()->title(), "History");
    // The popover size is fixed at 320 by 576 points.
    EXPECT_EQ(screen->contentSizeForViewInPopover(), (platform::Size{320, 576}));
    ASSERT_TRUE(table().userTapRow({0, 0}));
    settle();
    EXPECT_EQ(navigator->mainScreenCodes, std::vector<std::string>{"one"});
    // A tap on the tablet hands the code over without pushing a result.
    EXPECT_TRUE(navigator->results.empty());
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
}

TEST_F(HistoryListTest, ListOverAHundredThousandCodesLoadsOnlyThePagesItShows) {
    constexpr int kCodes = 100000;
    for (int i = 0; i < kCodes; ++i)
        insertCode(context(),
                   {.raw = "code " + std::to_string(i), .kind = i % 2 ? "URL" : "Text", .time = kEpoch - kCodes + i});
    ASSERT_TRUE(context().save().hasValue());
    // The reset drops every object held from the inserts, so later live counts measure only what
    // the list loads.
    context().reset();

    // The screen's list, without its table (which would make a cell for every row).
    auto history = std::make_shared<HistoryViewController_iPhone>(navigator);
    const size_t liveBefore = platform::data::ManagedObject::liveCount();
    ASSERT_TRUE(history->loadHistoryWithFetchedResultsControllerUsingSearch(std::nullopt));
    auto list = history->resultsController();
    ASSERT_EQ(list->count(), size_t(kCodes));
    // Loading knows the count of 100000 but holds no objects yet.
    EXPECT_EQ(list->heldObjectCount(), 0u);

    auto row = HistoryViewCell::create();
    for (int i = 0; i < 20; ++i) {
        // Row i shows code kCodes - 1 - i, so row 0 is code 99999 and row 19 is code 99980.
        history->configureCell(*list, *row, {0, i});
        EXPECT_EQ(row->codeLabel()->text(), "code " + std::to_string(kCodes - 1 - i));
    }
    EXPECT_LE(list->heldObjectCount(), 20u);
    size_t maxLive = 0;
    // Stepping by 7 walks the whole list. The live count is sampled when i is a multiple of 7000,
    // at i = 0, 7000, ... up to 98000, which is 15 samples.
    for (int i = 0; i < kCodes; i += 7) {
        history->configureCell(*list, *row, {0, i});
        if (i % 7000 == 0) maxLive = std::max(maxLive, platform::data::ManagedObject::liveCount() - liveBefore);
    }
    // The last row, 99999, holds the oldest code, code 0.
    history->configureCell(*list, *row, {0, kCodes - 1});
    EXPECT_EQ(row->codeLabel()->text(), "code 0");
    // Neither the live objects nor the objects the list holds may exceed 200, although the walk
    // touched over 14000 rows.
    EXPECT_LE(maxLive, 200u);
    EXPECT_LE(list->heldObjectCount(), 200u);
}

TEST_F(HistoryListTest, ScreenOverAHundredThousandCodesMakesOnlyTheRowsOnScreen) {
    for (int i = 0; i < 100000; ++i) insertCode(context(), {.raw = "code " + std::to_string(i), .time = double(i)});
    ASSERT_TRUE(context().save().hasValue());
    context().reset();
    const size_t liveBefore = platform::data::ManagedObject::liveCount();
    showHistory();
    // All 100000 rows are counted, yet at most 20 cells and 200 new live objects may exist.
    EXPECT_EQ(rowCount(), 100000);
    EXPECT_EQ(cell(0)->codeLabel()->text(), "code 99999");
    EXPECT_LE(table().visibleCells().size(), 20u);
    EXPECT_LE(platform::data::ManagedObject::liveCount() - liveBefore, 200u);
}

}  // namespace
}  // namespace tesmora::test
