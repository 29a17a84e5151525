// The row menu of the history list: opening and closing with the bounce, the demonstration,
// the buttons, renaming and its keyboard room, and the single closing while renaming.
#include <functional>

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Window.h"
#include "tests/history/HistoryScreenFixture.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;

class HistoryRowMenuTest : public HistoryScreenTest {
protected:
    // Listed newest first; the demonstration has run on the first row.
    void showThree() {
        addCodes({{.raw = "alpha", .kind = "URL", .time = 10},
                  {.raw = "bravo", .kind = "Text", .time = 20, .userSummary = std::nullopt},
                  {.raw = "charlie", .kind = "Email", .time = 30}});
        showHistory();
        ASSERT_TRUE(screen->demoSwipeAnimationDone());
        ASSERT_FALSE(screen->sideSwipeCell());
    }
    double contentX(int row) { return cell(row)->mainView()->frame().x(); }
    bool stripShown() { return screen->sideSwipeView()->superview() != nullptr; }
    void rename(const std::string& raw, const std::string& typed) {
        ASSERT_TRUE(driver.swipeRow(raw));
        settle();
        ASSERT_TRUE(driver.tap("Rename"));
        settle();
        ASSERT_TRUE(screen->sideSwipeTextField() && screen->sideSwipeTextField()->isFirstResponder());
        if (!typed.empty()) {
            ASSERT_TRUE(driver.typeText(typed));
        }
        ASSERT_TRUE(driver.pressReturn());
        settle();
    }
};

using TabletHistoryRowMenuTest = TabletHistoryScreenTest;

TEST_F(HistoryRowMenuTest, FirstAppearanceDemonstratesTheMenuOnTheFirstRowOnce) {
    addCodes({{.raw = "alpha", .time = 10, .userSummary = std::nullopt}, {.raw = "bravo", .time = 20}});
    screen = makeScreen();
    stack = ui::NavigationController::withRoot(screen);
    show(std::make_shared<RecordedScreen>("Other", "Other"));
    window->setRootViewController(stack);
    // Opened to the left on the first row ...
    ASSERT_TRUE(screen->sideSwipeCell());
    EXPECT_EQ(screen->sideSwipeCell(), cell(0));
    EXPECT_EQ(contentX(0), -320);
    EXPECT_EQ(screen->sideSwipeDirection(), ui::SwipeDirection::Left);
    // ... and closed by itself after the opening, with the delay and the bounce.
    step(0.2);
    EXPECT_TRUE(screen->animatingSideSwipe());
    EXPECT_EQ(contentX(0), 100);
    settle();
    EXPECT_FALSE(screen->sideSwipeCell());
    EXPECT_EQ(contentX(0), 0);
    EXPECT_FALSE(stripShown());
    EXPECT_TRUE(screen->demoSwipeAnimationDone());
    // Closing a menu without typing stores the empty own title; the row shows its kind.
    EXPECT_EQ(stored("alpha")->userSummary(), "");
    EXPECT_EQ(cell(0)->typeLabel()->text(), "Text");

    // Shown again: no second demonstration.
    stack->pushViewController(std::make_shared<RecordedScreen>("Pushed", "Pushed"), false);
    stack->popViewControllerAnimated(false);
    EXPECT_FALSE(screen->sideSwipeCell());
}

TEST_F(HistoryRowMenuTest, SwipeOpensTheMenuAndASecondSwipeClosesItWithTheBounce) {
    showThree();
    ASSERT_TRUE(driver.swipeRow("alpha"));
    EXPECT_EQ(contentX(0), -320);
    settle();
    ASSERT_TRUE(stripShown());
    EXPECT_EQ(screen->sideSwipeView()->frame(), cell(0)->frame());
    // The strip lies directly below its row.
    const auto& subviews = table().subviews();
    auto strip = std::find(subviews.begin(), subviews.end(), screen->sideSwipeView());
    ASSERT_NE(strip + 1, subviews.end());
    EXPECT_EQ(*(strip + 1), cell(0));
    std::vector<double> xs;
    for (const auto& b : screen->buttons()) xs.push_back(b->frame().x());
    EXPECT_EQ(xs, (std::vector<double>{21, 101, 181, 261}));
    EXPECT_EQ(screen->buttons()[0]->frame().y(), 15);
    // No row can be edited while a menu is open.
    EXPECT_FALSE(screen->canEditRowAtIndexPath(table(), {0, 1}));

    ASSERT_TRUE(driver.swipeRow("alpha"));
    EXPECT_EQ(contentX(0), 100);
    step(0.2);
    EXPECT_EQ(contentX(0), 0);
    step(0.2);
    EXPECT_EQ(contentX(0), 10);
    step(0.15);
    EXPECT_EQ(contentX(0), 0);
    EXPECT_TRUE(stripShown());
    step(0.15);
    EXPECT_FALSE(stripShown());
    EXPECT_FALSE(screen->sideSwipeCell());
    EXPECT_TRUE(screen->canEditRowAtIndexPath(table(), {0, 1}));

    // A right swipe slides the content right and bounces the other way.
    ASSERT_TRUE(driver.swipeRow("bravo", ui::SwipeDirection::Right));
    EXPECT_EQ(contentX(1), 320);
    settle();
    screen->removeSideSwipeView(true);
    EXPECT_EQ(contentX(1), -100);
    step(0.4);
    EXPECT_EQ(contentX(1), -10);
    settle();
    EXPECT_EQ(contentX(1), 0);
}

TEST_F(HistoryRowMenuTest, SwipingAnotherRowClosesTheFirstMenuAtOnce) {
    showThree();
    ASSERT_TRUE(driver.swipeRow("alpha"));
    settle();
    ASSERT_TRUE(driver.swipeRow("charlie"));
    EXPECT_EQ(contentX(0), 0);
    EXPECT_EQ(contentX(2), -320);
    EXPECT_EQ(screen->sideSwipeCell(), cell(2));
    EXPECT_EQ(screen->sideSwipeView()->frame(), cell(2)->frame());
    settle();
    // A swipe while the menu is moving is ignored.
    screen->removeSideSwipeView(true);
    ASSERT_TRUE(driver.swipeRow("bravo"));
    EXPECT_EQ(contentX(1), 0);
    settle();
    EXPECT_FALSE(screen->sideSwipeCell());
}

TEST_F(HistoryRowMenuTest, StarButtonFlipsTheStarOnceTheRowHasSettled) {
    showThree();
    ASSERT_TRUE(driver.swipeRow("bravo"));
    settle();
    ASSERT_TRUE(driver.tap("Star"));
    // The star changes when the closing ends.
    EXPECT_FALSE(stored("bravo")->starred().value_or(false));
    settle();
    EXPECT_TRUE(*stored("bravo")->starred());
    EXPECT_EQ(cell(1)->favoriteImage()->alpha(), 1);
    navigator->store.managedObjectContext()->reset();
    EXPECT_TRUE(*stored("bravo")->starred());  // saved

    ASSERT_TRUE(driver.swipeRow("bravo"));
    settle();
    ASSERT_TRUE(driver.tap("Star"));
    settle();
    EXPECT_FALSE(*stored("bravo")->starred());
    EXPECT_EQ(cell(1)->favoriteImage()->alpha(), 0);
}

TEST_F(HistoryRowMenuTest, RenamingTrimsTheNameAndABlankNameShowsTheKindAgain) {
    showThree();
    struct Case {
        std::string typed;
        std::string stored;
        std::string title;
    };
    const Case cases[] = {
        {"  Work site \t ", "Work site", "Work site"},
        {"   ", "", "Text"},
        {"Ünïcode ✓", "Ünïcode ✓", "Ünïcode ✓"},
        {"", "", "Text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        if (auto field = cell(1)->typeField()) field->setText("");
        rename("bravo", c.typed);
        EXPECT_FALSE(screen->sideSwipeCell());
        EXPECT_EQ(stored("bravo")->userSummary(), c.stored);
        EXPECT_EQ(cell(1)->typeLabel()->text(), c.title);
        EXPECT_EQ(cell(1)->typeField()->alpha(), 0);
        for (const auto& b : screen->buttons()) EXPECT_EQ(b->alpha(), 1);
    }
    // The swipes work again after renaming.
    ASSERT_TRUE(driver.swipeRow("alpha"));
    EXPECT_EQ(screen->sideSwipeCell(), cell(0));
}

TEST_F(HistoryRowMenuTest, ClosingWhileRenamingStoresOnceAndLeavesNoMovingMenuBehind) {
    showThree();
    ASSERT_TRUE(driver.swipeRow("charlie"));
    settle();
    ASSERT_TRUE(driver.tap("Rename"));
    settle();
    ASSERT_TRUE(driver.typeText("Mail to Ana"));
    const int saves = screen->saveAttemptCount();
    // The list goes away while the field has the keyboard (as when another screen is pushed).
    stack->pushViewController(std::make_shared<RecordedScreen>("Pushed", "Pushed"), false);
    EXPECT_EQ(screen->saveAttemptCount(), saves + 1);
    EXPECT_FALSE(screen->sideSwipeCell());
    EXPECT_FALSE(screen->animatingSideSwipe());
    EXPECT_EQ(ui::View::runningAnimationCount(), 0);
    EXPECT_EQ(stored("charlie")->userSummary(), "Mail to Ana");
    EXPECT_FALSE(window->firstResponder());
    stack->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(screen->saveAttemptCount(), saves + 2);  // the appearance's own save
    // A menu opened now stays open: nothing left over closes it.
    ASSERT_TRUE(driver.swipeRow("alpha"));
    settle();
    EXPECT_EQ(screen->sideSwipeCell(), cell(0));
    EXPECT_EQ(contentX(0), -320);
}

TEST_F(HistoryRowMenuTest, DeleteButtonRemovesTheCodeAtOnceAndQrCodeButtonShowsIt) {
    showThree();
    ASSERT_TRUE(driver.swipeRow("bravo"));
    settle();
    ASSERT_TRUE(driver.tap("Delete"));
    // No bounce: closed and removed at once.
    EXPECT_FALSE(screen->sideSwipeCell());
    EXPECT_EQ(ui::View::runningAnimationCount(), 0);
    EXPECT_EQ(storedTexts(context()), (std::vector<std::string>{"alpha", "charlie"}));
    EXPECT_EQ(rowCount(), 2);

    ASSERT_TRUE(driver.swipeRow("charlie"));
    settle();
    ASSERT_TRUE(driver.tap("Display QR Code"));
    settle();
    EXPECT_EQ(navigator->generators, std::vector<std::string>{"charlie"});
    EXPECT_EQ(screen->presentedViewController()->className(), "RecordedGenerator");
    EXPECT_FALSE(screen->sideSwipeCell());
}

TEST_F(HistoryRowMenuTest, TappingTheOpenRowOnlyClosesItAndAnotherRowOpensItsCode) {
    showThree();
    ASSERT_TRUE(driver.swipeRow("alpha"));
    settle();
    ASSERT_TRUE(table().userTapRow({0, 0}));
    settle();
    EXPECT_TRUE(navigator->results.empty());
    EXPECT_FALSE(screen->sideSwipeCell());
    EXPECT_FALSE(table().indexPathForSelectedRow());

    ASSERT_TRUE(driver.swipeRow("alpha"));
    settle();
    ASSERT_TRUE(table().userTapRow({0, 2}));
    settle();
    ASSERT_EQ(navigator->results.size(), 1u);
    EXPECT_EQ(navigator->results[0].rawText, "charlie");
    EXPECT_FALSE(screen->sideSwipeCell());
}

// The menu works on the record it opened on: whatever ends the renaming or the star's closing,
// the title and the star land on that record, also when the list has meanwhile reused the row
// for another record (more rows than fit; the oldest is renamed at the bottom of the list).
TEST_F(HistoryRowMenuTest, TheTitleAndTheStarLandOnTheRecordTheMenuOpenedOn) {
    std::vector<CodeFields> codes;
    for (int i = 0; i < 12; ++i) codes.push_back({.raw = "code " + std::to_string(i), .time = 10.0 * (i + 1)});
    addCodes(codes);
    const std::string oldest = "code 11", above = "code 10";

    // The return key ends only a renaming; a swipe does nothing while the keyboard is up.
    struct Ending {
        const char* name;
        bool endsRenaming, endsStarClosing;
        std::function<ui::Result(ui::Driver&)> run;
    };
    const Ending endings[] = {
        {"scroll to the top", true, true, [](ui::Driver& d) { return d.scroll(ui::ScrollDirection::Top); }},
        {"select the row above", true, true, [&](ui::Driver& d) { return d.selectRow(above); }},
        {"swipe the row above", false, true, [&](ui::Driver& d) { return d.swipeRow(above); }},
        {"return", true, false, [](ui::Driver& d) { return d.pressReturn(); }},
    };
    // Which codes carry the title and the star.
    auto carriers = [&] {
        std::vector<std::string> titled, starred;
        for (const auto& c : codes) {
            auto code = stored(c.raw);
            if (code->userSummary().value_or("") == "Mine") titled.push_back(c.raw);
            if (code->starred().value_or(false)) starred.push_back(c.raw);
        }
        return std::make_pair(titled, starred);
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        for (const auto& c : codes) {
            auto code = stored(c.raw);
            code->setUserSummary(std::string());
            code->setStarred(false);
        }
        ASSERT_TRUE(context().save());
        showHistory();
        settle();
        if (ending.endsRenaming) {
            ASSERT_TRUE(driver.swipeRow(oldest));
            settle();
            ASSERT_TRUE(driver.tap("Rename"));
            settle();
            ASSERT_TRUE(driver.typeText("Mine"));
            ASSERT_TRUE(ending.run(driver));
            settle();
            EXPECT_FALSE(screen->sideSwipeCell());
            EXPECT_EQ(carriers().first, std::vector<std::string>{oldest});
            stack->popToRootViewControllerAnimated(false);
            settle();
        }
        if (!ending.endsStarClosing) continue;
        // The star flips as the closing ends: the ending comes while the row slides back.
        ASSERT_TRUE(driver.swipeRow(oldest));
        settle();
        ASSERT_TRUE(driver.tap("Star"));
        ASSERT_TRUE(ending.run(driver));
        settle();
        EXPECT_EQ(carriers().second, std::vector<std::string>{oldest});
    }
}

TEST_F(HistoryRowMenuTest, SwipesOnATableBeingEditedDoNothing) {
    showThree();
    ASSERT_TRUE(driver.tap("Edit"));
    settle();
    driver.swipeRow("alpha");
    settle();
    EXPECT_FALSE(screen->sideSwipeCell());
    EXPECT_EQ(contentX(0), 0);
}

TEST_F(HistoryRowMenuTest, OldPhonesMakeRoomForTheKeyboardWhileRenaming) {
    auto profile = platform::DeviceProfile::phone();
    profile.systemVersion = "4.3";
    platform::DeviceProfile::setCurrent(profile);
    showThree();
    ASSERT_TRUE(driver.swipeRow("charlie"));
    settle();
    ASSERT_TRUE(driver.tap("Rename"));
    settle();
    EXPECT_EQ(table().contentInset().bottom, 167);
    ASSERT_TRUE(driver.pressReturn());
    settle();
    EXPECT_EQ(table().contentInset(), platform::EdgeInsets{});
}

TEST_F(TabletHistoryRowMenuTest, TabletMenuHasThreeButtonsItsThirdDeletesAndRenamingMakesRoom) {
    addCodes({{.raw = "alpha", .time = 10}, {.raw = "bravo", .time = 20}});
    // Laid out on the 320-point strip (the rows of the split view's master are as wide).
    auto loaded = makeScreen();
    loaded->view();
    std::vector<double> xs;
    for (const auto& b : loaded->buttons()) xs.push_back(b->frame().x());
    EXPECT_EQ(xs, (std::vector<double>{21, 140, 259}));
    EXPECT_EQ(loaded->buttonData()[2].image, "Trash");
    showHistory();
    ASSERT_TRUE(driver.swipeRow("bravo"));
    settle();

    ASSERT_TRUE(driver.tap("Rename"));
    settle();
    EXPECT_EQ(screen->tableView()->contentInset().bottom, 264);  // portrait, system 5.1
    ASSERT_TRUE(driver.typeText("Second"));
    ASSERT_TRUE(driver.pressReturn());
    settle();
    EXPECT_EQ(screen->tableView()->contentInset(), platform::EdgeInsets{});
    EXPECT_EQ(stored("bravo")->userSummary(), "Second");

    ASSERT_TRUE(driver.rotate(ui::InterfaceOrientation::LandscapeLeft));
    settle();
    ASSERT_TRUE(driver.swipeRow("Second"));
    settle();
    ASSERT_TRUE(driver.tap("Rename"));
    settle();
    EXPECT_EQ(screen->tableView()->contentInset().bottom, 352);
    ASSERT_TRUE(driver.pressReturn());
    settle();

    ASSERT_TRUE(driver.swipeRow("alpha"));
    settle();
    ASSERT_TRUE(driver.tap("Delete"));
    settle();
    EXPECT_EQ(storedTexts(context()), std::vector<std::string>{"bravo"});
}

}  // namespace
}  // namespace tesmora::test
