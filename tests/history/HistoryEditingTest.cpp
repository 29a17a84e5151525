// The history's editing modes, its deletions and purge, the save that retries while the store
// refuses it, and the bounded rebuild of a list that cannot be built.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "core/CodeHistory.h"
#include "core/Keys.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Containers.h"
#include "tests/history/HistoryScreenFixture.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
using platform::UserDefaults;

using HistoryEditingTest = HistoryScreenTest;

// Listed newest first.
const std::vector<CodeFields> kFourCodes = {
    {.raw = "alpha", .time = 10, .starred = true},
    {.raw = "bravo", .time = 20},
    {.raw = "charlie", .time = 30, .starred = true},
    {.raw = "delta", .time = 40},
};

// Edit enters the deletion mode: Action becomes Trash, the bar takes the deletion tint and the
// edit button becomes a Done-style "Done". Tapping Done reverses all three.
TEST_F(HistoryEditingTest, EditSwapsTheButtonsAndTheBarTint) {
    addCodes(kFourCodes);
    showHistory();
    auto bar = stack->navigationBar();
    ASSERT_TRUE(left());
    EXPECT_EQ(left()->systemItem(), ui::BarButtonSystemItem::Action);

    ASSERT_TRUE(driver.tap("Edit"));
    settle();
    EXPECT_TRUE(table().isEditing());
    EXPECT_EQ(screen->tableViewEditingMode(), HistoryViewController::kDeletionMode);
    EXPECT_EQ(left()->systemItem(), ui::BarButtonSystemItem::Trash);
    EXPECT_EQ(bar->tintColor(), HistoryViewController::kDeletionBarTint);
    EXPECT_EQ(screen->editButton()->title(), "Done");
    EXPECT_EQ(screen->editButton()->style(), ui::BarButtonItemStyle::Done);
    // Several rows can be picked for deletion.
    EXPECT_TRUE(table().allowsMultipleSelectionDuringEditing());

    ASSERT_TRUE(driver.tap("Done"));
    settle();
    EXPECT_FALSE(table().isEditing());
    EXPECT_EQ(left()->systemItem(), ui::BarButtonSystemItem::Action);
    EXPECT_EQ(bar->tintColor(), HistoryViewController::kNormalBarTint);
    EXPECT_EQ(screen->editButton()->title(), "Edit");
    EXPECT_EQ(screen->editButton()->style(), ui::BarButtonItemStyle::Bordered);
}

// Thousands of codes: "Delete All" and "Delete Unstarred" run behind the waiting overlay while the
// store deletes on the worker queue; the screen answers meanwhile (its buttons do nothing, a timer
// fires), and the list comes back, out of the editing mode, when the deletion is done.
TEST_F(HistoryEditingTest, ThousandsOfCodesAreDeletedBehindTheWaitingOverlay) {
    // Just over kLongOperationCodes, so both deletions are expected to show the waiting overlay.
    const std::size_t many = HistoryViewController::kLongOperationCodes + 200;
    struct Case {
        const char* button;
        std::size_t left;
    };
    // Every fourth code, starting with the first, is starred; those are the ones Delete Unstarred
    // keeps.
    for (const Case& c : {Case{"Delete Unstarred", many / 4}, Case{"Delete All", 0}}) {
        SCOPED_TRACE(c.button);
        std::vector<CodeFields> codes;
        for (std::size_t i = 0; i < many; ++i)
            codes.push_back({.raw = "code " + std::to_string(i), .time = double(i + 1), .starred = i % 4 == 0});
        addCodes(codes);
        showHistory();
        ASSERT_EQ(std::size_t(rowCount()), many);
        ASSERT_TRUE(driver.tap("Edit"));
        settle();
        ASSERT_TRUE(driver.tap("Trash"));
        settle();
        // The store's worker is held, so that the deletion waits while the test looks.
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        auto release = [&] {
            std::lock_guard lock(mutex);
            open = true;
            changed.notify_all();
        };
        // On scope exit it opens the gate and waits for the worker to go idle. A failed ASSERT
        // midway therefore does not leave the worker blocked for the next case or test.
        struct Release {
            std::function<void()> fn;
            ~Release() {
                fn();
                platform::RunLoop::main().worker().waitUntilIdle();
            }
        } releaseAtEnd{release};
        platform::RunLoop::main().worker().post([&] {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
        });
        // (The clock is stepped: a settle would wait for the held worker.)
        ASSERT_TRUE(driver.dismissSheet(c.button));
        bool fired = false;
        // A main-loop timer shows that the screen keeps running while the deletion waits.
        platform::RunLoop::main().after(0.5, [&] { fired = true; });
        step(0.5);
        EXPECT_TRUE(fired);
        // The screen reports busy, and the overlay's label sits inside the table view.
        EXPECT_TRUE(screen->isBusy());
        ASSERT_TRUE(screen->loadingLabel());
        EXPECT_EQ(screen->loadingLabel()->text(), "Deleting the codes...");
        EXPECT_EQ(screen->loadingView()->superview(), screen->tableView());
        ASSERT_TRUE(driver.tap("Done"));  // ignored until the deletion is done
        step(0.5);
        // Done had no effect: the table is still editing.
        EXPECT_TRUE(table().isEditing());

        // Opening the gate lets the deletion run. runUntil then waits up to 20 seconds for the
        // screen to stop being busy.
        release();
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !screen->isBusy(); }, 20));
        settle();
        EXPECT_EQ(std::size_t(rowCount()), c.left);
        EXPECT_EQ(storedTexts(context()).size(), c.left);
        EXPECT_FALSE(table().isEditing());
        EXPECT_EQ(screen->loadingView()->superview(), nullptr);
        EXPECT_TRUE(databaseAlerts.empty());
        // Empties the store before the next case.
        ASSERT_TRUE(CodeHistory::deleteCodes(context(), true));
    }
}

// With no codes, Edit leaves the left button as it was instead of replacing it with Trash.
TEST_F(HistoryEditingTest, AnEmptyListGetsNoTrashButton) {
    showHistory();
    auto before = left();
    ASSERT_TRUE(driver.tap("Edit"));
    settle();
    EXPECT_EQ(left(), before);
    // The deletion and purge passes run on an empty list without harm.
    UserDefaults::standard().setBool(kPurgeOldRecordsKey, true);
    UserDefaults::standard().setInteger(kPurgeAfterKey, 1);
    // Both calls run on an empty store with purging on for one period. The test expects no rows
    // and no database alert.
    screen->configureHistoryWithDeleteStarred(true, true);
    screen->configureHistoryWithDeleteStarred(true, false);
    EXPECT_EQ(rowCount(), 0);
    EXPECT_TRUE(databaseAlerts.empty());
}

// The raw texts of kFourCodes, expected whenever nothing is deleted.
const std::vector<std::string> kAll = {"alpha", "bravo", "charlie", "delta"};

// Each case starts from a store holding only the four codes. The sheet adds "Delete Selected (n)"
// only when rows are picked, and each button leaves the expected codes in both the store and the
// table.
TEST_F(HistoryEditingTest, DeletionSheetDeletesAllUnstarredOrSelectedCodes) {
    struct Case {
        std::vector<std::string> select;  // rows picked before the Trash button
        std::string button;
        std::vector<std::string> sheet;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {{}, "Delete All", {"Delete All", "Delete Unstarred", "Cancel"}, {}},
        {{}, "Delete Unstarred", {"Delete All", "Delete Unstarred", "Cancel"}, {"alpha", "charlie"}},
        {{"bravo", "charlie"},
         "Delete Selected (2)",
         {"Delete All", "Delete Unstarred", "Delete Selected (2)", "Cancel"},
         {"alpha", "delta"}},
        {{"bravo"}, "Cancel", {"Delete All", "Delete Unstarred", "Delete Selected (1)", "Cancel"}, kAll},
        {{}, "Cancel", {"Delete All", "Delete Unstarred", "Cancel"}, kAll},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // reset, deleteCodes(true) and save empty the store, so each case starts from the four
        // codes alone.
        context().reset();
        ASSERT_TRUE(CodeHistory::deleteCodes(context(), true));
        ASSERT_TRUE(context().save().hasValue());
        addCodes(kFourCodes);
        showHistory();
        ASSERT_TRUE(driver.tap("Edit"));
        settle();
        for (const auto& raw : c.select) ASSERT_TRUE(driver.selectRow(raw));
        ASSERT_TRUE(driver.tap("Trash"));
        settle();
        // For example, picking "bravo" and "charlie" adds "Delete Selected (2)" just before
        // Cancel.
        EXPECT_EQ(sheetButtons(), c.sheet);
        EXPECT_EQ(sheet()->title(), "Please Confirm");
        ASSERT_TRUE(driver.dismissSheet(c.button));
        settle();
        EXPECT_EQ(storedTexts(context()), c.left);
        std::vector<std::string> shown;
        for (int i = 0; i < rowCount(); ++i) shown.push_back(cell(i)->codeLabel()->text());
        EXPECT_EQ(shown, c.left);
        // A deletion ends the editing; cancelling keeps it.
        EXPECT_EQ(table().isEditing(), c.button == "Cancel");
        // No inconsistent table update is recorded across the deletion.
        EXPECT_EQ(table().inconsistentUpdateCount(), 0);
    }
}

// Calling deleteTapped again while its sheet is open closes the sheet. Nothing is deleted and
// editing continues.
TEST_F(HistoryEditingTest, TrashWhileTheSheetIsOpenClosesTheSheet) {
    addCodes(kFourCodes);
    showHistory();
    ASSERT_TRUE(driver.tap("Edit"));
    settle();
    screen->deleteTapped();
    settle();
    ASSERT_TRUE(sheet());
    screen->deleteTapped();
    settle();
    EXPECT_FALSE(sheet());
    EXPECT_FALSE(screen->actionSheet());
    EXPECT_EQ(storedTexts(context()).size(), 4u);
    EXPECT_TRUE(table().isEditing());
}

// "Select Individually" in the export sheet starts the selection mode. There the left button
// counts the picked rows and is enabled only above zero.
TEST_F(HistoryEditingTest, SelectionModeCountsTheSelectedRowsOnItsSendButton) {
    addCodes(kFourCodes);
    showHistory();
    ASSERT_TRUE(driver.tap("Action"));
    settle();
    EXPECT_EQ(sheet()->title(), "Export History");
    EXPECT_EQ(sheetButtons(), (std::vector<std::string>{"Export All", "Export Starred", "Export Unstarred",
                                                        "Select Individually", "Cancel"}));
    ASSERT_TRUE(driver.dismissSheet("Select Individually"));
    settle();
    EXPECT_TRUE(table().isEditing());
    // Unlike the deletion mode, the bar keeps its normal tint and the edit button reads Cancel.
    EXPECT_EQ(screen->tableViewEditingMode(), HistoryViewController::kSelectionMode);
    EXPECT_EQ(stack->navigationBar()->tintColor(), HistoryViewController::kNormalBarTint);
    EXPECT_EQ(screen->editButton()->title(), "Cancel");
    EXPECT_EQ(left()->title(), "Send (0)");
    EXPECT_FALSE(left()->isEnabled());

    for (const char* raw : {"alpha", "bravo", "delta"}) ASSERT_TRUE(driver.selectRow(raw));
    EXPECT_EQ(left()->title(), "Send (3)");
    EXPECT_TRUE(left()->isEnabled());
    // Selecting opens nothing in this mode.
    EXPECT_TRUE(navigator->results.empty());
    // Selecting a picked row again unpicks it. After alpha and bravo are unpicked, only delta is
    // left of the three, giving "Send (1)".
    for (const char* raw : {"alpha", "bravo"}) ASSERT_TRUE(driver.selectRow(raw));
    EXPECT_EQ(left()->title(), "Send (1)");
    EXPECT_TRUE(left()->isEnabled());
    ASSERT_TRUE(driver.selectRow("delta"));
    EXPECT_EQ(left()->title(), "Send (0)");
    EXPECT_FALSE(left()->isEnabled());

    // Sending: the mode ends and the export's destinations are offered.
    ASSERT_TRUE(driver.selectRow("charlie"));
    ASSERT_TRUE(driver.tap("Send (1)"));
    settle();
    EXPECT_EQ(sheetButtons(), (std::vector<std::string>{"Send by Email", "Upload to Dropbox", "Cancel"}));
    // Cancelling the destination sheet still ends the selection mode, and nothing is deleted.
    ASSERT_TRUE(driver.dismissSheet("Cancel"));
    EXPECT_FALSE(table().isEditing());
    EXPECT_EQ(left()->systemItem(), ui::BarButtonSystemItem::Action);
    EXPECT_EQ(screen->editButton()->title(), "Edit");
    EXPECT_EQ(storedTexts(context()).size(), 4u);
}

// On system version 4.3 the table allows no multiple selection while editing, and the export sheet
// has no "Select Individually". Rows are then deleted one at a time.
TEST_F(HistoryEditingTest, OldSystemsOfferNoSelectionButDeleteRowByRowThroughTheRetryingSave) {
    auto profile = platform::DeviceProfile::phone();
    profile.systemVersion = "4.3";
    platform::DeviceProfile::setCurrent(profile);
    addCodes(kFourCodes);
    showHistory();
    EXPECT_FALSE(table().allowsMultipleSelectionDuringEditing());
    ASSERT_TRUE(driver.tap("Action"));
    settle();
    EXPECT_EQ(sheetButtons(), (std::vector<std::string>{"Export All", "Export Starred", "Export Unstarred", "Cancel"}));
    ASSERT_TRUE(driver.dismissSheet("Cancel"));
    ASSERT_TRUE(driver.tap("Edit"));
    settle();

    // The store refuses the deletion: the row is gone from the list, the overlay shows and the
    // save is tried again until the store takes it.
    RefuseWrites refusal(storeFile());
    // Read before the deletion, so that the retries are counted from here.
    const int attempts = screen->saveAttemptCount();
    ASSERT_TRUE(driver.deleteRow("bravo"));
    settle();
    EXPECT_EQ(rowCount(), 3);
    ASSERT_TRUE(screen->loadingView());
    EXPECT_EQ(screen->loadingView()->superview(), screen->tableView());
    EXPECT_EQ(screen->loadingView()->alpha(), 0.8);
    EXPECT_EQ(screen->loadingLabel()->text(), "The history could not be saved.\nTrying again...");
    advance(1.0);
    // Within one stepped second the save was tried at least twice more, and the overlay stays
    // while the store refuses.
    EXPECT_GE(screen->saveAttemptCount(), attempts + 2);
    EXPECT_TRUE(screen->loadingView()->superview());
    refusal.lift();
    advance(1.0);
    // Once writes are allowed again, a try within the next second succeeds, and the overlay and
    // its indicator go away.
    EXPECT_FALSE(screen->loadingView()->superview());
    EXPECT_FALSE(screen->loadingIndicator()->isAnimating());
    const int settled = screen->saveAttemptCount();
    advance(3.0);
    // After a successful save no further attempts are made.
    EXPECT_EQ(screen->saveAttemptCount(), settled);
    // Read back from the file itself.
    navigator->store.managedObjectContext()->reset();
    EXPECT_EQ(storedTexts(context()), (std::vector<std::string>{"alpha", "charlie", "delta"}));
}

// The screen purges when it appears. Only a positive period with purging on deletes anything, and
// starred codes stay at any age.
TEST_F(HistoryEditingTest, PurgeOnAppearanceDeletesOldUnstarredCodesOnly) {
    const double period = CodeHistory::kPurgePeriodSeconds;
    // Example: with a period of 1, "old" and "oldest" go and "within" stays. With 0.5, "within"
    // goes as well.
    const std::vector<CodeFields> codes = {
        {.raw = "new", .time = 60},
        {.raw = "within", .time = period - 60},
        {.raw = "old", .time = period + 60},
        {.raw = "old starred", .time = 2 * period, .starred = true},
        {.raw = "oldest", .time = 30 * period},
    };
    struct Case {
        std::optional<platform::Value> purgeAfter;
        bool purge = true;
        std::vector<std::string> left;
    };
    const std::vector<std::string> all = {"new", "within", "old", "old starred", "oldest"};
    // A string value, zero, a negative count or an absent setting each leave every code in place.
    const Case cases[] = {
        {platform::Value(1), true, {"new", "within", "old starred"}},
        {platform::Value(0.5), true, {"new", "old starred"}},
        {platform::Value(3), false, all},  // purging off
        {std::nullopt, true, all},         // no period at all
        {platform::Value(0), true, all},
        {platform::Value(-2), true, all},
        {platform::Value(std::string("soon")), true, all},
    };
    for (const auto& c : cases) {
        // The trace shows the setting's value, or "absent".
        SCOPED_TRACE(c.purgeAfter ? c.purgeAfter->asString() : std::string("absent"));
        ASSERT_TRUE(CodeHistory::deleteCodes(context(), true));
        ASSERT_TRUE(context().save().hasValue());
        addCodes(codes);
        UserDefaults::standard().setBool(kPurgeOldRecordsKey, c.purge);
        if (c.purgeAfter)
            UserDefaults::standard().setObject(kPurgeAfterKey, *c.purgeAfter);
        else
            UserDefaults::standard().removeObjectForKey(kPurgeAfterKey);
        showHistory();
        EXPECT_EQ(storedTexts(context()), c.left);
        EXPECT_EQ(rowCount(), int(c.left.size()));
    }
}

// A screen whose store context can be made to fail.
class FailingContextScreen : public HistoryViewController_iPhone {
public:
    using HistoryViewController_iPhone::HistoryViewController_iPhone;
    // Selects how managedObjectContext fails: Throws raises an exception and Missing returns
    // nullptr.
    enum class Failure { None, Throws, Missing };
    Failure failure = Failure::None;
    // Counts every call to managedObjectContext, whether it failed or not.
    int contextRequests = 0;

protected:
    // Fails as failure says; with None it returns the base class's context.
    std::shared_ptr<platform::data::Context> managedObjectContext() override {
        ++contextRequests;
        if (failure == Failure::Throws) throw std::runtime_error("the store went away");
        if (failure == Failure::Missing) return nullptr;
        return HistoryViewController_iPhone::managedObjectContext();
    }
};

// When the context throws or is missing, the list build fails twice and then gives up. The screen
// is left with no results controller, no rows and a single database alert.
TEST_F(HistoryEditingTest, AListThatCannotBeBuiltIsRebuiltOnceThenLeftEmptyWithTheDatabaseAlert) {
    addCodes(kFourCodes);
    for (auto failure : {FailingContextScreen::Failure::Throws, FailingContextScreen::Failure::Missing}) {
        databaseAlerts.clear();
        auto failing = std::make_shared<FailingContextScreen>(navigator);
        failing->failure = failure;
        screen = failing;
        stack = showInNavigation(screen);
        // Two failures: the first build and one rebuild.
        EXPECT_EQ(screen->listBuildFailureCount(), 2);
        EXPECT_EQ(databaseAlerts.size(), 1u);
        EXPECT_FALSE(screen->resultsController());
        EXPECT_EQ(rowCount(), 0);

        // Once the store answers again, its notifications bring the list back.
        failing->failure = FailingContextScreen::Failure::None;
        // With the failure cleared, this notification rebuilds the list with all four codes, and
        // no second alert follows.
        platform::NotificationCenter::defaultCenter().postNotification(kReinitManagedObjectContext);
        settle();
        EXPECT_EQ(rowCount(), 4);
        EXPECT_EQ(databaseAlerts.size(), 1u);
        // A save tried while the store was gone goes through at its next try.
        advance(1.0);
        // One stepped second later, no overlay is left in the table.
        EXPECT_FALSE(screen->loadingView() && screen->loadingView()->superview());
    }
}

// kRefetchAllDatabaseData builds a new results controller and purges along the way. With a period
// of 1, "ancient", at twice the period, is deleted and the four codes remain.
TEST_F(HistoryEditingTest, StoreNotificationsRebuildTheListAndPurge) {
    addCodes(kFourCodes);
    showHistory();
    auto before = screen->resultsController();
    UserDefaults::standard().setBool(kPurgeOldRecordsKey, true);
    // Set with setDouble, while the appearance test sets the same key with setObject.
    UserDefaults::standard().setDouble(kPurgeAfterKey, 1);
    addCodes({{.raw = "ancient", .time = 2 * CodeHistory::kPurgePeriodSeconds}});
    platform::NotificationCenter::defaultCenter().postNotification(kRefetchAllDatabaseData);
    settle();
    EXPECT_NE(screen->resultsController(), before);
    EXPECT_EQ(storedTexts(context()), kAll);
    EXPECT_EQ(rowCount(), 4);
}

}  // namespace
}  // namespace tesmora::test
