/*
 * Tests a table view that makes cells only for the rows on screen and keeps them through
 * scrolling, growing counts, deletions and mixed row heights. LongList acts as both data source
 * and delegate: its ids vector backs 100000 rows, counted can report a partial count with more to
 * follow, and log records selections and deletions. The fixture places it under a navigation
 * controller so the table sits below the status and navigation bars. Form and FormCell check that
 * subviews built into a cell before it is owned still reach the window, take text, anchor sheets
 * and follow a rotation.
 */
#include <gtest/gtest.h>

#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TableView.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

// A long list: "Row N" cells from one reuse identifier, counting the cells it had to make.
class LongList : public TableViewController {
public:
    // ids starts as 0 to 99999, so each row's text equals its index until rows are deleted.
    LongList() {
        for (int i = 0; i < 100000; ++i) ids.push_back(i);
    }
    std::vector<int> ids;
    int made = 0;
    std::optional<double> tallRowHeight;  // every tenth row is this tall when set
    std::vector<std::string> log;
    // The rows counted so far, with more to follow, when set.
    std::optional<int> counted;

    // While counted is set, the table sees only that many rows. moreRowsMayFollow returning true
    // makes the render write the count below as "N+".
    int numberOfRowsInSection(TableView&, int) override { return counted ? *counted : static_cast<int>(ids.size()); }
    bool moreRowsMayFollow(TableView&, int) override { return counted.has_value(); }
    // made grows only when dequeue returns nothing, so it counts the cells the table had to
    // create.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Row");
            ++made;
        }
        cell->textLabel()->setText("Row " + std::to_string(ids[static_cast<std::size_t>(ip.row)]));
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        // Returning nullopt leaves the table's default height, 44 points in these tests.
        if (tallRowHeight && ip.row % 10 == 0) return tallRowHeight;
        return std::nullopt;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { log.push_back("select " + toString(ip)); }
    bool implementsCommitEditingStyle() const override { return true; }
    // The model row is erased before deleteRowsAtIndexPaths, so the data source count already
    // matches the table's expected count when the update runs.
    void commitEditingStyle(TableView& t, TableViewCellEditingStyle, const IndexPath& ip) override {
        log.push_back("delete " + toString(ip));
        ids.erase(ids.begin() + ip.row);
        t.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Fade);
    }
};

class TableScrollingTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        list = std::make_shared<LongList>();
        list->setTitle("History");
        window->setRootViewController(NavigationController::withRoot(list));
        table = list->tableView();
    }
    std::shared_ptr<LongList> list;
    std::shared_ptr<TableView> table;
};

TEST_F(TableScrollingTest, CellsAreMadeForTheVisibleRowsOnlyAndReusedWhileScrolling) {
    // 480 − 20 (status bar) − 44 (navigation bar) = 416 points: rows 0 to 9 of 44 points.
    std::string screen = driver.render();
    EXPECT_NE(screen.find("Row 0\n"), std::string::npos) << screen;
    // 99990 is 100000 minus the ten rows shown.
    EXPECT_NE(screen.find("Row 9\n… 99990 more rows below"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Row 10\n"), std::string::npos);
    EXPECT_EQ(list->made, 10);
    EXPECT_EQ(table->visibleCells().size(), 10u);
    // Content height comes from the row count and default height, even though only ten cells
    // exist.
    EXPECT_EQ(table->contentSize().height, 100000 * 44.0);

    // Fifty pages and a jump to the bottom create at most two more cells, because cells scrolled
    // out are dequeued for the rows coming in.
    for (int page = 0; page < 50; ++page) ASSERT_TRUE(driver.scroll(ScrollDirection::Down));
    ASSERT_TRUE(driver.scroll(ScrollDirection::Bottom));
    screen = driver.render();
    EXPECT_NE(screen.find("… 99990 more rows above\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Row 99999\n"), std::string::npos) << screen;
    EXPECT_LE(list->made, 12);  // the cells that scrolled out served the rows that came in
    EXPECT_LE(table->cellCount(), 12u);

    // reloadData refills the visible rows from the reuse queue, so made does not grow.
    table->reloadData();
    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_LE(list->made, 12);
}

// With a partial count of 12, the ten shown rows leave "2+" below. Raising the count with
// reloadRowCounts is logged as one AppendRows change and keeps the shown cells, the offset and the
// selection. A lower count is logged as ReloadData instead, which drops the selection.
TEST_F(TableScrollingTest, ACountThatGrowsKeepsTheShownRowsAndTheSelection) {
    list->counted = 12;
    table->reloadData();
    table->selectRowAtIndexPath(IndexPath{0, 3}, false, TableViewScrollPosition::None);
    std::string screen = driver.render();
    EXPECT_NE(screen.find("Row 9\n… 2+ more rows below"), std::string::npos) << screen;
    ASSERT_TRUE(driver.scroll(ScrollDirection::Bottom));
    const auto shown = table->visibleCells();
    const auto offset = table->contentOffset();
    table->clearChangeLog();

    // The rest is counted: the rows below come, nothing above moves.
    list->counted.reset();
    table->reloadRowCounts();
    EXPECT_EQ(table->changeLog(), (std::vector<TableChange>{{TableChange::Kind::AppendRows, {0, 12}, {0, 100000}}}));
    EXPECT_EQ(toString(table->changeLog()[0]), "append rows [0, 12] -> [0, 100000]");
    EXPECT_EQ(table->visibleCells(), shown);
    EXPECT_EQ(table->contentOffset().y, offset.y);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 100000);
    screen = driver.render();
    // At the bottom of 12 rows, rows 2 to 11 were shown. After the growth, 100000 − 12 = 99988
    // rows follow.
    EXPECT_NE(screen.find("Row 11\n… 99988 more rows below"), std::string::npos) << screen;
    ASSERT_TRUE(driver.scroll(ScrollDirection::Bottom));
    EXPECT_NE(driver.render().find("Row 99999\n"), std::string::npos);

    // Counts that went down are no growth: the table is loaded again.
    table->clearChangeLog();
    list->counted = 5;
    table->reloadRowCounts();
    EXPECT_EQ(table->changeLog(), (std::vector<TableChange>{{TableChange::Kind::ReloadData, {}, {}}}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

// selectRowAtIndex scrolls the row into view and calls didSelectRowAtIndexPath, and the render
// marks the selected row with ▸. Index 100000 is one past the last row, so it is refused.
TEST_F(TableScrollingTest, SelectingARowByIndexScrollsItIntoView) {
    ASSERT_TRUE(driver.selectRowAtIndex(5000));
    EXPECT_EQ(list->log, (std::vector<std::string>{"select [0, 5000]"}));
    EXPECT_TRUE(table->visibleCellForRowAtIndexPath({0, 5000}));
    EXPECT_NE(driver.render().find("▸ Row 5000"), std::string::npos);
    EXPECT_FALSE(driver.selectRowAtIndex(100000));
    // By text: the driver scrolls until the row shows.
    ASSERT_TRUE(driver.selectRow("Row 20"));
    EXPECT_EQ(list->log.back(), "select [0, 20]");
}

// Selecting by text prefers a row whose whole text matches, even one far off screen, over a shown
// row that merely contains the text. Only when no whole match exists does a partial match select.
TEST_F(TableScrollingTest, ARowWithTheWholeTextWinsOverAShownRowThatHoldsIt) {
    ASSERT_TRUE(driver.selectRowAtIndex(99990));
    // "Row 99990" on screen holds "Row 9999"; the row of that whole text is far above.
    ASSERT_TRUE(driver.selectRow("Row 9999"));
    EXPECT_EQ(list->log.back(), "select [0, 9999]");
    // Without a whole match, a part will do.
    ASSERT_TRUE(driver.selectRow("ow 4242"));
    EXPECT_EQ(list->log.back(), "select [0, 4242]");
}

// Row y positions add up the heights above: row 9 is at 100 + 8·44 = 452, row 10 at 452 + 44 = 496
// and row 11 at 496 + 100 = 596.
TEST_F(TableScrollingTest, RowsOfDifferentHeightsArePlacedAndFoundByPoint) {
    list->tallRowHeight = 100;
    table->reloadData();
    struct Case {
        IndexPath ip;
        Rect rect;
    };
    // Row 0 is 100 tall, rows 1–9 are 44, row 10 is 100 again.
    const Case cases[] = {{{0, 0}, {0, 0, 320, 100}},
                          {{0, 1}, {0, 100, 320, 44}},
                          {{0, 9}, {0, 452, 320, 44}},
                          {{0, 10}, {0, 496, 320, 100}},
                          {{0, 11}, {0, 596, 320, 44}}};
    for (auto& c : cases) {
        EXPECT_EQ(table->rectForRowAtIndexPath(c.ip), c.rect) << toString(c.ip);
        // A point at a row's top edge and one half a point above its bottom edge must both hit
        // that row.
        EXPECT_EQ(table->indexPathForRowAtPoint({10, c.rect.y()}), c.ip);
        EXPECT_EQ(table->indexPathForRowAtPoint({10, c.rect.maxY() - 0.5}), c.ip);
    }
    EXPECT_EQ(table->contentSize().height, 10000 * 100.0 + 90000 * 44.0);
    // A point at exactly the content height lies past the last row, so no index path is returned.
    EXPECT_FALSE(table->indexPathForRowAtPoint({10, table->contentSize().height}));
}

// Deleting row 500, below the screen, leaves the shown cell object in place. Deleting row 1, above
// the selected row 3, moves the selection and the same cell object to row 2. Because LongList
// changes its ids first, no update is counted as inconsistent.
TEST_F(TableScrollingTest, ChangesToRowsOutOfSightKeepTheShownCellsAndTheSelection) {
    table->selectRowAtIndexPath(IndexPath{0, 3}, false, TableViewScrollPosition::None);
    auto shown = table->visibleCellForRowAtIndexPath({0, 3});
    list->ids.erase(list->ids.begin() + 500);
    table->deleteRowsAtIndexPaths({{0, 500}}, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->visibleCellForRowAtIndexPath({0, 3}), shown);
    list->ids.erase(list->ids.begin() + 1);
    table->deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Fade);  // above: the row moves up
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
    EXPECT_EQ(table->visibleCellForRowAtIndexPath({0, 2}), shown);
    EXPECT_EQ(table->inconsistentUpdateCount(), 0);
}

// A swipe shows Delete beside the row, and the tap runs commitEditingStyle. After ids[2] is gone,
// the row reading "Row 4" sits at index 3.
TEST_F(TableScrollingTest, TheDeleteButtonShownAfterASwipeIsTappable) {
    ASSERT_TRUE(driver.swipeRow("Row 2"));
    EXPECT_NE(driver.render().find("Row 2 [Delete]"), std::string::npos);
    ASSERT_TRUE(driver.tap("Delete"));
    EXPECT_EQ(list->log, (std::vector<std::string>{"delete [0, 2]"}));
    EXPECT_FALSE(table->deleteConfirmationRow());
    EXPECT_EQ(driver.render().find("[Delete]"), std::string::npos);

    // A tap at the button's place on screen does the same ("Row 4" is the fourth row now).
    ASSERT_TRUE(driver.swipeRow("Row 4"));
    auto button = table->deleteConfirmationButton();
    ASSERT_TRUE(button && button->window());
    // The button's centre is converted into window coordinates by passing nullptr as the target
    // view, so tapAt hits it as a real touch would.
    ASSERT_TRUE(driver.tapAt(button->convertPointToView(button->bounds().center(), nullptr)));
    EXPECT_EQ(list->log.back(), "delete [0, 3]");
    EXPECT_EQ(driver.render().find("Row 4\n"), std::string::npos);
    // A tap elsewhere in the table only takes the confirmation away.
    ASSERT_TRUE(driver.swipeRow("Row 6"));
    ASSERT_TRUE(driver.selectRow("Row 1"));
    EXPECT_FALSE(table->deleteConfirmationRow());
    // The log stays at two entries: the tap on Row 1 only removed the confirmation and selected
    // nothing.
    EXPECT_EQ(list->log.size(), 2u);
}

// A form: one row with a text field, one with a button that shows a sheet or pop-over from
// itself. Its cells are made with their subviews before anything owns them.
class FormCell : public TableViewCell {
public:
    // The field and button are added in the constructor, before the cell belongs to any table. The
    // button spans x 250 to 310.
    FormCell() : TableViewCell(TableViewCellStyle::Default, "") {
        textLabel()->setText("Name");
        field = std::make_shared<TextField>(Rect{100, 10, 200, 24});
        field->setPlaceholder("Title");
        contentView()->addSubview(field);
        more = std::make_shared<Button>(ButtonType::Custom, Rect{250, 5, 60, 34});
        more->setTitle("More");
        more->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);  // keeps to the right edge
        contentView()->addSubview(more);
    }
    std::shared_ptr<TextField> field;
    std::shared_ptr<Button> more;
};

class Form : public TableViewController {
public:
    // The same cell is returned for the one row, so tests reach its field and button directly.
    std::shared_ptr<FormCell> cell = std::make_shared<FormCell>();
    int numberOfRowsInSection(TableView&, int) override { return 1; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override { return cell; }
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) const override { return true; }
};

TEST_F(TableScrollingTest, ViewsInsideACellAreInTheWindow) {
    auto form = std::make_shared<Form>();
    window->setRootViewController(NavigationController::withRoot(form));
    // typeText finds the field by its placeholder "Title".
    ASSERT_TRUE(driver.typeText("Title", "Dock"));
    EXPECT_TRUE(form->cell->field->isFirstResponder());
    EXPECT_EQ(form->cell->field->text(), "Dock");
    EXPECT_TRUE(form->cell->more->isVisibleOnScreen());
    auto sheet = ActionSheet::make("Share", nullptr, "Cancel", std::nullopt, {"Mail"});
    // The sheet is anchored to the button's own bounds, which works only if the button is in the
    // window.
    ASSERT_TRUE(sheet->showFromRect(form->cell->more->bounds(), form->cell->more, true));
    ASSERT_TRUE(driver.dismissSheet("Cancel"));
}

// On a tablet, rotating from portrait to landscape widens the window from 768 to 1024. The cell
// widens by 256, and its FlexibleLeftMargin button moves right by the same amount. The popover's
// anchor rect must follow that move, and with the arrow Up its top edge stays at the anchor's
// bottom.
TEST_F(TableScrollingTest, APopoverFromARectInACellFollowsItAfterARotation) {
    useTablet();
    auto form = std::make_shared<Form>();
    form->setContentSizeForViewInPopover({320, 200});
    window->setRootViewController(NavigationController::withRoot(form));
    auto content = std::make_shared<ViewController>();
    content->setContentSizeForViewInPopover({200, 100});
    auto pop = PopoverController::withContent(content);
    auto cell = std::dynamic_pointer_cast<FormCell>(form->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    auto anchor = cell->more;
    auto shown = pop->presentPopoverFromRect(anchor->bounds(), anchor, PopoverArrowDirection::Up, false);
    ASSERT_TRUE(shown) << shown.message;
    EXPECT_EQ(pop->anchorRectInWindow(), anchor->frameInWindow());
    double before = anchor->frameInWindow().x();
    ASSERT_TRUE(driver.rotate(InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(anchor->frameInWindow().x(), before + 1024 - 768);
    // The cell got wider: its button moved with the window's new width.
    EXPECT_TRUE(pop->isPopoverVisible());
    EXPECT_EQ(pop->anchorRectInWindow(), anchor->frameInWindow());
    EXPECT_EQ(pop->frameInWindow().y(), anchor->frameInWindow().maxY());
    // A tap outside the popover dismisses it.
    ASSERT_TRUE(driver.tapOutsidePopover());
    EXPECT_FALSE(pop->isPopoverVisible());
}

}  // namespace
}  // namespace platform::ui::test
