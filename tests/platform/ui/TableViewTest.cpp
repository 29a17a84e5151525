/*
 * Tests the table view against a controller that serves rows from a vector of titled sections of
 * strings and logs each selection, deselection and delete commit it is told of. The fixture puts
 * that list, titled "History" with one untitled section of three rows, at the root of a navigation
 * controller in the test window. Tests then work on the table directly or through the driver,
 * which taps, swipes and renders the screen as text. Cells are dequeued under the single
 * identifier "Cell" and counted only when one has to be made, so reuse can be checked by the
 * count.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/Containers.h"
#include "platform/ui/TableView.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

// A list screen over a vector of sections of strings, recording what the table tells it.
class ListScreen : public TableViewController {
public:
    // The style enum is passed to the base constructor as its integer value.
    explicit ListScreen(TableViewStyle style = TableViewStyle::Plain) : TableViewController(static_cast<int>(style)) {}
    // Each pair is a header title, where empty means no header, and that section's rows; the
    // counts are read straight from here, so a test that changes it must then announce the change
    // to the table or reload it.
    std::vector<std::pair<std::string, std::vector<std::string>>> sections;
    std::vector<std::string> log;
    // Counts only the cells made because the reuse queue had no "Cell" to hand back.
    int cellsMade = 0;
    // Read by implementsCommitEditingStyle; when false the table offers no delete for any row, so
    // swipes find nothing to confirm.
    bool deletes = true;

    int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(sections.size()); }
    int numberOfRowsInSection(TableView&, int s) override {
        return static_cast<int>(sections[static_cast<std::size_t>(s)].second.size());
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, int s) override {
        auto& t = sections[static_cast<std::size_t>(s)].first;
        // An empty title gives nullopt, so the fixture's single section renders its rows with no
        // "Section" line above them.
        return t.empty() ? std::nullopt : std::optional<std::string>(t);
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
        // The queue is asked first, and a new cell is made only when it is empty, which is what
        // makes cellsMade a measure of reuse.
        auto cell = t.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
            ++cellsMade;
        }
        cell->textLabel()->setText(
            sections[static_cast<std::size_t>(ip.section)].second[static_cast<std::size_t>(ip.row)]);
        return cell;
    }
    // Every row is 72 points high, so row 2 starts at y 144 (2 × 72).
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath&) override { return 72.0; }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { log.push_back("select " + toString(ip)); }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        log.push_back("deselect " + toString(ip));
    }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        // Returning nullopt refuses the selection; any other section is selected at the tapped
        // path unchanged.
        if (ip.section == 9) return std::nullopt;
        return ip;
    }
    bool implementsCommitEditingStyle() const override { return deletes; }
    // The row is erased from the model before deleteRowsAtIndexPaths, so the count the table reads
    // afterwards is one less than before, matching the single deletion.
    void commitEditingStyle(TableView& t, TableViewCellEditingStyle, const IndexPath& ip) override {
        log.push_back("commit " + toString(ip));
        auto& rows = sections[static_cast<std::size_t>(ip.section)].second;
        // ip.row must be a valid row of that section; the erase shifts every later row up by one.
        rows.erase(rows.begin() + ip.row);
        t.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Fade);
    }
    std::string className() const override { return "ListScreen"; }
};

class TableViewTest : public UiTest {
protected:
    // Each test starts with three rows "alpha", "beta", "gamma" in one untitled section at the
    // root of a navigation controller.
    void SetUp() override {
        UiTest::SetUp();
        list = std::make_shared<ListScreen>();
        list->setTitle("History");
        list->sections = {{"", {"alpha", "beta", "gamma"}}};
        window->setRootViewController(NavigationController::withRoot(list));
    }
    std::shared_ptr<ListScreen> list;
};

TEST_F(TableViewTest, RowsComeFromTheDataSourceAndCellsAreReused) {
    auto t = list->tableView();
    EXPECT_EQ(t->numberOfSections(), 1);
    EXPECT_EQ(t->numberOfRowsInSection(0), 3);
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "beta");
    // Row 2 begins at 2 × 72 = 144, and the row spans the whole 320-point width.
    EXPECT_EQ(t->rectForRowAtIndexPath({0, 2}), (Rect{0, 144, 320, 72}));
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 3}), nullptr);
    int made = list->cellsMade;
    t->reloadData();
    // reloadData with unchanged rows gets every cell back from the reuse queue, so no new cell is
    // counted.
    EXPECT_EQ(list->cellsMade, made);  // the reuse queue served them
    EXPECT_EQ(*t->indexPathForRowWithText("gamma"), (IndexPath{0, 2}));
}

TEST_F(TableViewTest, SingleSelectionDeselectsThePreviousRow) {
    ASSERT_TRUE(driver.selectRow("alpha"));
    ASSERT_TRUE(driver.selectRow("gamma"));
    // With single selection, tapping "gamma" first reports the deselection of "alpha", then the
    // new selection.
    EXPECT_EQ(list->log, (std::vector<std::string>{"select [0, 0]", "deselect [0, 0]", "select [0, 2]"}));
    EXPECT_EQ(list->tableView()->indexPathForSelectedRow(), (IndexPath{0, 2}));
    // The driver marks the selected row with "▸" in the rendered text.
    EXPECT_NE(driver.render().find("▸ gamma"), std::string::npos);
    // A deselection made from code is not reported to the delegate, so the log stays at three
    // entries.
    list->tableView()->deselectRowAtIndexPath({0, 2}, true);  // from code: no call
    EXPECT_EQ(list->log.size(), 3u);
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());
}

TEST_F(TableViewTest, MultipleSelectionWhileEditingTogglesRows) {
    auto t = list->tableView();
    t->setAllowsMultipleSelectionDuringEditing(true);
    // Editing with multiple selection allowed turns each tap into a toggle, so the third tap on
    // "alpha" deselects it.
    list->setEditing(true, true);
    ASSERT_TRUE(driver.selectRow("alpha"));
    ASSERT_TRUE(driver.selectRow("beta"));
    ASSERT_TRUE(driver.selectRow("alpha"));
    EXPECT_EQ(list->log, (std::vector<std::string>{"select [0, 0]", "select [0, 1]", "deselect [0, 0]"}));
    EXPECT_EQ(t->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 1}}));
    std::string screen = driver.render();
    EXPECT_NE(screen.find("[ ] alpha"), std::string::npos) << screen;
    EXPECT_NE(screen.find("[x] beta"), std::string::npos);
    // Leaving editing clears every selected row.
    list->setEditing(false, true);
    EXPECT_TRUE(t->indexPathsForSelectedRows().empty());
}

TEST_F(TableViewTest, TapsWhileEditingWithoutSelectionDoNothing) {
    // Editing without any selection during editing allowed: the tap lands, but no delegate method
    // is called.
    list->setEditing(true, false);
    ASSERT_TRUE(driver.selectRow("beta"));
    EXPECT_TRUE(list->log.empty());
}

TEST_F(TableViewTest, SwipeToDeleteCommitsAndTheRowGoes) {
    auto t = list->tableView();
    t->clearChangeLog();
    // A swipe only shows the Delete confirmation on the row; nothing is committed until that
    // button is tapped.
    ASSERT_TRUE(driver.swipeRow("beta"));
    EXPECT_EQ(t->deleteConfirmationRow(), (IndexPath{0, 1}));
    EXPECT_NE(driver.render().find("beta [Delete]"), std::string::npos);
    ASSERT_TRUE(driver.deleteRow("beta"));
    EXPECT_EQ(list->log.back(), "commit [0, 1]");
    EXPECT_EQ(t->numberOfRowsInSection(0), 2);
    ASSERT_EQ(t->changeLog().size(), 1u);
    // One change was logged: the deletion announced from commitEditingStyle.
    EXPECT_EQ(toString(t->changeLog()[0]), "delete row [0, 1] fade");
    // "gamma" moved up into row 1 once "beta" was erased from the model.
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "gamma");
    EXPECT_FALSE(driver.deleteRow("alpha"));  // no delete button shown
}

// Deleting as a user does: the row's swipe, then the Delete it shows; a table that deletes no
// rows keeps them.
TEST_F(TableViewTest, SwipeToDeleteSwipesThenTapsDelete) {
    // Does the swipe and the tap on Delete in one call; after the commit no row shows a
    // confirmation.
    ASSERT_TRUE(driver.swipeToDeleteRow("beta"));
    EXPECT_EQ(list->log, (std::vector<std::string>{"commit [0, 1]"}));
    EXPECT_FALSE(list->tableView()->deleteConfirmationRow());
    list->deletes = false;
    // With deletes false no Delete appears, so the call fails and the two remaining rows stay.
    EXPECT_FALSE(driver.swipeToDeleteRow("gamma"));
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
}

TEST_F(TableViewTest, SwipeRecognizersOnTheTableTakeTheSwipe) {
    auto t = list->tableView();
    std::optional<IndexPath> swiped;
    // A recognizer on the table itself takes the left swipe, so no delete confirmation appears;
    // the handler turns the touch point into a row path.
    auto left = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer& g) {
        EXPECT_EQ(g.state(), kGestureRecognized);
        swiped = t->indexPathForRowAtPoint(g.locationInView(t.get()));
    });
    left->setDirection(SwipeDirection::Left);
    t->addGestureRecognizer(left);
    ASSERT_TRUE(driver.swipeRow("gamma", SwipeDirection::Left));
    EXPECT_EQ(swiped, (IndexPath{0, 2}));
    EXPECT_FALSE(t->deleteConfirmationRow());
    list->deletes = false;
    // With deletes off and no recognizer for rightward swipes, the swipe has no taker and the
    // driver reports failure.
    EXPECT_FALSE(driver.swipeRow("gamma", SwipeDirection::Right));  // nothing reacts to it
}

TEST_F(TableViewTest, BatchedChangesKeepUntouchedCellsAndAreLogged) {
    auto t = list->tableView();
    auto gammaCell = t->cellForRowAtIndexPath({0, 2});
    t->clearChangeLog();
    // From "alpha", "beta", "gamma" to "new", "alpha", "gamma", "delta": deletions use old paths
    // (beta at 1), insertions use new paths (0 and 3).
    list->sections[0].second = {"new", "alpha", "gamma", "delta"};
    t->beginUpdates();
    t->deleteRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Fade);
    t->insertRowsAtIndexPaths({{0, 0}, {0, 3}}, TableViewRowAnimation::Fade);
    t->endUpdates();
    EXPECT_EQ(t->numberOfRowsInSection(0), 4);
    // "gamma" goes from old row 2 to new row 2 (one row deleted above it, one inserted), and the
    // same cell object is kept rather than made again.
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 2}), gammaCell);  // moved down, not made again
    std::vector<std::string> texts;
    for (auto& c : t->visibleCells()) texts.push_back(c->textLabel()->text());
    EXPECT_EQ(texts, (std::vector<std::string>{"new", "alpha", "gamma", "delta"}));
    std::vector<std::string> changes;
    for (auto& c : t->changeLog()) changes.push_back(toString(c));
    // Changes are logged in the order they were called, deletions before insertions here.
    EXPECT_EQ(changes,
              (std::vector<std::string>{"delete row [0, 1] fade", "insert row [0, 0] fade", "insert row [0, 3] fade"}));
    EXPECT_EQ(t->inconsistentUpdateCount(), 0);
}

TEST_F(TableViewTest, MovesAndSectionChanges) {
    auto t = list->tableView();
    list->sections = {{"", {"beta", "alpha", "gamma"}}, {"Starred", {"star"}}};
    t->beginUpdates();
    // The row move and the new section are applied together at endUpdates, matching the model
    // changed above.
    t->moveRowAtIndexPath({0, 0}, {0, 1});
    t->insertSections({1}, TableViewRowAnimation::Top);
    t->endUpdates();
    EXPECT_EQ(t->numberOfSections(), 2);
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "alpha");
    EXPECT_EQ(t->cellForRowAtIndexPath({1, 0})->textLabel()->text(), "star");
    std::string screen = driver.render();
    // A titled section is rendered as a "Section" line with its rows indented by two spaces.
    EXPECT_NE(screen.find("Section \"Starred\"\n  star"), std::string::npos) << screen;
    list->sections.pop_back();
    // Outside a batch the section deletion applies at once; the model was shortened first so the
    // counts agree.
    t->deleteSections({1}, TableViewRowAnimation::Fade);
    EXPECT_EQ(t->numberOfSections(), 1);
}

TEST_F(TableViewTest, CountsThatDoNotMatchTheChangesReload) {
    auto t = list->tableView();
    list->sections[0].second.push_back("delta");
    list->sections[0].second.push_back("epsilon");
    // The model grew by two but only one insertion is announced: 3 + 1 is not 5, so the table
    // counts an inconsistent update and reloads everything.
    t->insertRowsAtIndexPaths({{0, 3}}, TableViewRowAnimation::Fade);  // two were added
    EXPECT_EQ(t->inconsistentUpdateCount(), 1);
    EXPECT_EQ(t->numberOfRowsInSection(0), 5);
    EXPECT_EQ(t->cellForRowAtIndexPath({0, 4})->textLabel()->text(), "epsilon");
}

// A view laid over a whole row (a menu slid out from under it) is written right after that row,
// wherever the row is; a view over part of the table is written after the rows.
TEST_F(TableViewTest, AViewOverARowIsWrittenUnderThatRow) {
    // The menu button takes row 1's frame and is inserted below that row's cell; "note" covers
    // only part of the width at y 80.
    auto t = list->tableView();
    auto menu = std::make_shared<Button>(ButtonType::Custom, t->rectForRowAtIndexPath({0, 1}));
    menu->setTitle("Menu");
    auto note = std::make_shared<Label>(Rect{20, 80, 200, 30});
    note->setText("Note");
    t->addSubview(note);
    t->insertSubviewBelow(menu, t->visibleCellForRowAtIndexPath({0, 1}));
    const std::string rows =
        "┌ History ──────────────────────────────\n"
        "History\n";
    // The view covering a whole row is written right after that row; the partial one after all
    // rows.
    EXPECT_EQ(driver.render(), rows + "alpha\nbeta\n[Menu]\ngamma\nNote\n");
    // Moving the menu onto row 0's frame moves its place in the rendering to just after "alpha".
    menu->setFrame(t->rectForRowAtIndexPath({0, 0}));
    EXPECT_EQ(driver.render(), rows + "alpha\n[Menu]\nbeta\ngamma\nNote\n");
}

TEST_F(TableViewTest, GroupedTableRendersSectionsWithTheirRows) {
    auto grouped = std::make_shared<ListScreen>(TableViewStyle::Grouped);
    grouped->setTitle("Details");
    grouped->sections = {{"", {"URL: http://example.com"}}, {"Actions", {"Open in Safari", "Copy"}}};
    window->setRootViewController(NavigationController::withRoot(grouped));
    // In a grouped table the untitled first section's row is written plainly, and the titled
    // section gets its "Section" line with its rows indented.
    EXPECT_EQ(driver.render(),
              "┌ Details ──────────────────────────────\n"
              "Details\n"
              "URL: http://example.com\n"
              "Section \"Actions\"\n"
              "  Open in Safari\n"
              "  Copy\n");
}

}  // namespace
}  // namespace platform::ui::test
