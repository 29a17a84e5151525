/*
 * Tests pop-overs and the split view on a tablet-sized window, driven through the UiTest fixture's
 * window and driver. PopoverTest builds a main screen with a two-button toolbar and a large
 * button. Every pop-over it makes gets the same PopoverLog delegate, so one events list shows the
 * order of should and did calls across a test. SplitTest puts a master and a detail
 * RecordingController in a split view. Its SplitLog delegate moves the master's bar button into
 * and out of the detail's toolbar. A shared Recorder gathers every screen's life-cycle and
 * rotation calls in one sequence, which tests clear before the step they check.
 */
#include <gtest/gtest.h>
#include <algorithm>

#include "platform/ui/Containers.h"
#include "platform/ui/Controls.h"
#include "tests/platform/ui/RecordingController.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

// Records each delegate call as "should" or "did", in order. Its answer to the should-dismiss
// question is whatever allow holds, so a test can refuse a dismissal and then let the next one
// through.
struct PopoverLog : PopoverControllerDelegate {
    std::vector<std::string> events;
    bool allow = true;
    bool popoverControllerShouldDismissPopover(PopoverController&) override {
        events.push_back("should");
        return allow;
    }
    void popoverControllerDidDismissPopover(PopoverController&) override { events.push_back("did"); }
};

// Fixture whose SetUp leaves a tablet window with Main as root, a toolbar with Settings and Info
// at opposite ends, and a button lower down for tapping away from the toolbar.
class PopoverTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Switched to the tablet before any screen is built. The last part of the off-screen test
        // shows presenting failing once the fixture is started again with false.
        useTablet();
        main = std::make_shared<ViewController>();
        main->setTitle("Main");
        toolbar = std::make_shared<Toolbar>(Rect{0, 0, 768, 44});
        // The tap actions capture this and count taps into the fixture's fields, so a test can
        // tell whether a tap reached the button or was taken by the pop-over.
        settings = BarButtonItem::withTitle("Settings", BarButtonItemStyle::Bordered, [this] { ++settingsTaps; });
        info = BarButtonItem::withTitle("Info", BarButtonItemStyle::Bordered, [this] { ++infoTaps; });
        toolbar->setItems({settings, BarButtonItem::flexibleSpace(), info});
        main->view()->addSubview(toolbar);
        area = std::make_shared<Button>(ButtonType::RoundedRect, Rect{100, 300, 200, 100});
        area->setTitle("Scan with Camera");
        main->view()->addSubview(area);
        window->setRootViewController(main);
    }
    // Each pop-over made here reports to the fixture's single log. The content screen's title is
    // what the rendered "Pop-over from [...]" text shows under its frame line.
    std::shared_ptr<PopoverController> makePopover(const std::string& title, Size size) {
        auto content = std::make_shared<ViewController>();
        content->setTitle(title);
        auto p = PopoverController::withContent(content);
        p->setPopoverContentSize(size);
        p->setDelegate(log);
        return p;
    }
    std::shared_ptr<ViewController> main;
    std::shared_ptr<Toolbar> toolbar;
    std::shared_ptr<BarButtonItem> settings, info;
    std::shared_ptr<Button> area;
    // Created with the fixture rather than in SetUp, so it exists before makePopover hands it out
    // as a delegate.
    std::shared_ptr<PopoverLog> log = std::make_shared<PopoverLog>();
    int settingsTaps = 0, infoTaps = 0;
};

TEST_F(PopoverTest, ShouldDismissIsAskedOnlyForTapsOutside) {
    auto p = makePopover("Settings", {320, 613});
    ASSERT_TRUE(p->presentPopoverFromBarButtonItem(settings, PopoverArrowDirection::Up, true));
    EXPECT_TRUE(p->isPopoverVisible());
    EXPECT_EQ(p->popoverArrowDirection(), PopoverArrowDirection::Up);
    std::string screen = driver.render();
    // The driver renders the pop-over as a line naming its anchor button, followed by its
    // content's title frame.
    EXPECT_NE(screen.find("Pop-over from [Settings]:\n  ┌ Settings"), std::string::npos) << screen;
    p->dismissPopoverAnimated(false);
    EXPECT_TRUE(log->events.empty());  // dismissal from code: no delegate call
    ASSERT_TRUE(p->presentPopoverFromBarButtonItem(settings, PopoverArrowDirection::Up, true));
    // With allow false the outside tap is put to the delegate and refused, so the pop-over must
    // stay up.
    log->allow = false;
    ASSERT_TRUE(driver.tapOutsidePopover());
    EXPECT_TRUE(p->isPopoverVisible());
    log->allow = true;
    ASSERT_TRUE(driver.tapOutsidePopover());
    EXPECT_FALSE(p->isPopoverVisible());
    // Trace: the refused tap logs "should"; the allowed tap logs "should" and then "did". The
    // earlier dismissal from code added nothing.
    EXPECT_EQ(log->events, (std::vector<std::string>{"should", "should", "did"}));
}

TEST_F(PopoverTest, TheItemsBarPassesTapsThroughAndOtherTapsGoToThePopover) {
    auto p = makePopover("Settings", {320, 613});
    ASSERT_TRUE(p->presentPopoverFromBarButtonItem(settings, PopoverArrowDirection::Up, true));
    // Info is on the same toolbar as the anchor, so the tap passes through to the button and the
    // delegate is not asked.
    ASSERT_TRUE(driver.tap("Info"));  // on the same toolbar: reaches the button
    EXPECT_EQ(infoTaps, 1);
    EXPECT_TRUE(p->isPopoverVisible());
    EXPECT_TRUE(log->events.empty());
    auto r = driver.tap("Scan with Camera");  // elsewhere: the pop-over takes the tap
    EXPECT_TRUE(r);
    // A tap anywhere else is taken by the pop-over. It closes the pop-over without pressing the
    // button, and the driver's result says so in its message.
    EXPECT_EQ(r.message, "the tap closed the pop-over");
    EXPECT_FALSE(p->isPopoverVisible());
}

TEST_F(PopoverTest, SeveralPopoversAndArrowChoice) {
    auto scan = makePopover("Scanner", {420, 458});
    ASSERT_TRUE(scan->presentPopoverFromRect({190, 195, 1, 1}, main->view(), PopoverArrowDirection::Up, false));
    // The anchor spans y 195 to 196, so an upward arrow puts the pop-over's top at 196 in view
    // coordinates, plus the 20-point offset of the view in the window: 216.
    EXPECT_EQ(scan->frameInWindow().y(), 20 + 196);  // below the anchor (the view starts under the status bar)
    auto album = makePopover("Album", {320, 480});
    ASSERT_TRUE(album->presentPopoverFromRect({190, 370, 1, 1}, main->view(), PopoverArrowDirection::Left, true));
    EXPECT_EQ(album->popoverArrowDirection(), PopoverArrowDirection::Left);
    // With a left arrow the pop-over starts at the anchor's right edge: x 190 plus width 1 is 191.
    EXPECT_EQ(album->frameInWindow().x(), 191);
    EXPECT_EQ(window->visiblePopovers().size(), 2u);
    // The window's list puts the pop-over presented last first.
    EXPECT_EQ(window->visiblePopovers().front(), album);
    // An arrow that does not fit gives way to the next allowed one.
    auto low = makePopover("Low", {300, 600});
    // Up would put the pop-over below the anchor, from y 910 to 1510, which does not fit on the
    // screen, so the other allowed direction, Down, is chosen.
    ASSERT_TRUE(low->presentPopoverFromRect({300, 900, 10, 10}, main->view(),
                                            PopoverArrowDirection::Up | PopoverArrowDirection::Down, false));
    EXPECT_EQ(low->popoverArrowDirection(), PopoverArrowDirection::Down);
}

TEST_F(PopoverTest, PresentingFromAViewOffScreenOrOnThePhoneFails) {
    auto p = makePopover("X", {320, 320});
    auto loose = std::make_shared<View>(Rect{0, 0, 100, 100});
    // A view never added to the window cannot anchor a pop-over. The result is false and carries
    // this message.
    auto r = p->presentPopoverFromRect({0, 0, 1, 1}, loose, PopoverArrowDirection::Any, false);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.message, "the view to show the pop-over from is not on screen");
    auto hidden = std::make_shared<View>(Rect{0, 0, 100, 100});
    main->view()->addSubview(hidden);
    hidden->setHidden(true);
    EXPECT_FALSE(p->presentPopoverFromRect({0, 0, 1, 1}, hidden, PopoverArrowDirection::Any, false));
    // A bar button item that is on no toolbar on screen cannot anchor a pop-over either.
    EXPECT_FALSE(p->presentPopoverFromBarButtonItem(BarButtonItem::withTitle("Nowhere", BarButtonItemStyle::Plain),
                                                    PopoverArrowDirection::Any, false));
    EXPECT_FALSE(p->isPopoverVisible());

    // Starts the fixture again with false and gives it a fresh root. The same request that works
    // on the tablet is then expected to fail.
    start(false);
    auto phoneRoot = std::make_shared<ViewController>();
    window->setRootViewController(phoneRoot);
    auto q = makePopover("Y", {320, 320});
    EXPECT_FALSE(q->presentPopoverFromRect({0, 0, 1, 1}, phoneRoot->view(), PopoverArrowDirection::Any, false));
}

// A screen that closes its pop-over as it goes, going with its window: the pop-over leaves the
// window's list while that list is still there (the sanitizer build saw a use after free).
TEST_F(PopoverTest, AScreenThatClosesItsPopoverAsItGoesCanGoWithItsWindow) {
    // Its destructor dismisses its still-visible pop-over and reports through a pointer to the
    // test's local flag. The destructor only runs when the last owner of the screen lets it go.
    struct ClosingScreen : ViewController {
        std::shared_ptr<PopoverController> popover;
        bool* closed = nullptr;
        ~ClosingScreen() override {
            if (popover && popover->isPopoverVisible()) {
                popover->dismissPopoverAnimated(false);
                *closed = true;
            }
        }
    };
    bool closed = false;
    // A weak pointer, so watching the pop-over does not keep it alive past the window.
    std::weak_ptr<PopoverController> left;
    {
        auto screen = std::make_shared<ClosingScreen>();
        screen->closed = &closed;
        window->setRootViewController(screen);
        screen->popover = makePopover("Picker", {320, 480});
        ASSERT_TRUE(screen->popover->presentPopoverFromRect({45, 120, 1, 1}, screen->view(),
                                                            static_cast<unsigned>(PopoverArrowDirection::Left), false));
        ASSERT_EQ(window->visiblePopovers().size(), 1u);
        left = screen->popover;
    }
    // The inner scope has ended, so the window holds the last reference to the screen. Resetting
    // the window runs ClosingScreen's destructor while the window is being torn down.
    window.reset();
    EXPECT_TRUE(closed);
    // Once the screen is gone, nothing holds the pop-over any more and it is freed.
    EXPECT_TRUE(left.expired());
}

TEST_F(PopoverTest, ADelegateMayCloseThePopoverItselfAndAnswerNo) {
    struct Closer : PopoverControllerDelegate {
        int did = 0;
        // Closes the pop-over itself from inside the should-dismiss call and then answers no.
        bool popoverControllerShouldDismissPopover(PopoverController& p) override {
            p.dismissPopoverAnimated(false);
            return false;
        }
        void popoverControllerDidDismissPopover(PopoverController&) override { ++did; }
    };
    auto closer = std::make_shared<Closer>();
    auto p = makePopover("Info", {400, 613});
    p->setDelegate(closer);
    ASSERT_TRUE(p->presentPopoverFromBarButtonItem(info, PopoverArrowDirection::Up, true));
    auto r = driver.tapOutsidePopover();
    EXPECT_TRUE(r);
    // The tap succeeds with an empty message, and the pop-over is found closed.
    EXPECT_EQ(r.message, "");
    EXPECT_FALSE(p->isPopoverVisible());
    EXPECT_EQ(closer->did, 0);  // it answered no: no did-dismiss call
}

// --- split view and rotation

struct SplitLog : SplitViewControllerDelegate {
    std::vector<std::string> events;
    std::shared_ptr<BarButtonItem> item;
    std::shared_ptr<PopoverController> popover;
    std::shared_ptr<Toolbar> toolbar;
    // Called when the master is hidden: keeps the bar button and the pop-over the split view hands
    // over. It inserts the button at index 1 of the toolbar, right after the toolbar's first item.
    void splitViewControllerWillHideViewController(SplitViewController&, const std::shared_ptr<ViewController>&,
                                                   const std::shared_ptr<BarButtonItem>& b,
                                                   const std::shared_ptr<PopoverController>& p) override {
        events.push_back("willHide");
        item = b;
        popover = p;
        if (toolbar) {
            auto items = toolbar->items();
            items.insert(items.begin() + 1, b);
            toolbar->setItems(items, true);
        }
    }
    // Undoes willHide: removes the item at index 1. This relies on willHide having inserted the
    // button there first. It then drops the kept button and pop-over.
    void splitViewControllerWillShowViewController(SplitViewController&, const std::shared_ptr<ViewController>&,
                                                   const std::shared_ptr<BarButtonItem>&) override {
        events.push_back("willShow");
        if (toolbar) {
            auto items = toolbar->items();
            items.erase(items.begin() + 1);
            toolbar->setItems(items, true);
        }
        item.reset();
        popover.reset();
    }
};

// Fixture with a portrait split view of History (master) and Main (detail), both allowed to
// rotate, all writing to one recorder. The detail holds a full-width toolbar that starts as
// [Settings, flexible space].
class SplitTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        useTablet();
        master = std::make_shared<RecordingController>("History", rec, true);
        detail = std::make_shared<RecordingController>("Main", rec, true);
        split = std::make_shared<SplitViewController>();
        split->setViewControllers({master, detail});
        bar = std::make_shared<Toolbar>(Rect{0, 0, 768, 44});
        // Flexible width lets the toolbar follow the detail's width when a rotation resizes it.
        bar->setAutoresizingMask(Autoresizing::FlexibleWidth);
        bar->setItems(
            {BarButtonItem::withTitle("Settings", BarButtonItemStyle::Bordered), BarButtonItem::flexibleSpace()});
        detail->view()->addSubview(bar);
        // The toolbar and the delegate are set before the split view becomes root. Becoming root
        // in portrait already sends willHide, and the first test expects to see it, with the
        // button already on the bar.
        log->toolbar = bar;
        split->setDelegate(log);
        window->setRootViewController(split);
    }
    std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
    std::shared_ptr<RecordingController> master, detail;
    std::shared_ptr<SplitViewController> split;
    std::shared_ptr<Toolbar> bar;
    std::shared_ptr<SplitLog> log = std::make_shared<SplitLog>();
};

TEST_F(SplitTest, PortraitHidesTheMasterBehindABarButtonAndAPopover) {
    EXPECT_EQ(log->events, (std::vector<std::string>{"willHide"}));
    EXPECT_TRUE(split->isMasterHidden());
    // With the master hidden, the detail takes the full 768-point portrait width.
    EXPECT_EQ(detail->view()->frame(), (Rect{0, 0, 768, 1004}));
    EXPECT_FALSE(master->isVisible());
    ASSERT_TRUE(log->item);
    EXPECT_EQ(bar->items().at(1), log->item);
    // The master's bar button takes its title from the master, History. Tapping it shows the
    // master in the pop-over the delegate was given.
    ASSERT_TRUE(driver.tap("History"));
    EXPECT_TRUE(log->popover->isPopoverVisible());
    EXPECT_EQ(log->popover->contentViewController(), master);
    EXPECT_NE(driver.render().find("Pop-over from [History]:"), std::string::npos) << driver.render();
}

TEST_F(SplitTest, RotationToLandscapeShowsTheMasterAndResizesInThePlatformsOrder) {
    auto pane = std::make_shared<View>(Rect{389, 44, 380, 420});
    // Both the left margin and the width are flexible, so a change in the parent's width is split
    // between them in proportion to their sizes.
    pane->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleWidth);
    detail->view()->addSubview(pane);
    ASSERT_TRUE(driver.tap("History"));  // the master in its pop-over
    // Clears the setup and tap events, so only the rotation's calls are left to check.
    rec->clear();
    ASSERT_TRUE(driver.rotate(InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(window->orientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(Screen::main().statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    // The split view calls the delegate once more: the master now shows beside the detail, so its
    // button leaves the toolbar and two items remain.
    EXPECT_EQ(log->events, (std::vector<std::string>{"willHide", "willShow"}));
    EXPECT_FALSE(split->isMasterHidden());
    EXPECT_EQ(bar->items().size(), 2u);
    EXPECT_EQ(master->view()->frame(), (Rect{0, 0, 320, 748}));
    // In landscape the master takes 320 points, a 1-point gap follows, and the detail fills the
    // rest: 321 + 703 = 1024. Both are 748 tall.
    EXPECT_EQ(detail->view()->frame(), (Rect{321, 0, 703, 748}));
    // The detail narrows by 65 points, from 768 to 703. The margin and the width (389 + 380 = 769)
    // share that change: 389 − 65·389/769 ≈ 356.1 and 380 − 65·380/769 ≈ 347.9.
    EXPECT_NEAR(pane->frame().x(), 356.1, 0.1);
    EXPECT_NEAR(pane->frame().width(), 347.9, 0.1);
    // willRotate to both, then the master appears, then the animation and the end.
    auto e = rec->events;
    // Index of the first matching event, or the list's size if none matches. The size case makes
    // the comparisons below fail for a missing event.
    auto pos = [&](const std::string& s) { return std::find(e.begin(), e.end(), s) - e.begin(); };
    EXPECT_LT(pos("Main.willRotate"), pos("Main.willAnimateRotation"));
    EXPECT_LT(pos("Main.willAnimateRotation"), pos("Main.didRotate"));
    EXPECT_LT(pos("History.willAnimateRotation"), pos("History.didRotate"));
    // Passes only if Main.didRotate was recorded at all.
    EXPECT_LT(pos("Main.didRotate"), static_cast<long>(e.size()));
    EXPECT_TRUE(master->isVisible());

    ASSERT_TRUE(driver.rotate(InterfaceOrientation::Portrait));
    EXPECT_EQ(log->events.back(), "willHide");
    EXPECT_EQ(detail->view()->frame(), (Rect{0, 0, 768, 1004}));
    // Going back to portrait widens the detail by 65 again in the same proportions, which returns
    // the pane exactly to 389 and 380.
    EXPECT_NEAR(pane->frame().x(), 389, 1e-6);
    EXPECT_NEAR(pane->frame().width(), 380, 1e-6);
}

// A screen with a pane that it rotates itself: the pane is on screen, but the rotation calls
// reach it through its host only.
class PaneHost : public RecordingController {
public:
    // Named Main and allowed to rotate, so it can take the detail's place in the split view.
    PaneHost(std::shared_ptr<Recorder> rec, std::shared_ptr<RecordingController> pane)
        : RecordingController("Main", std::move(rec), true), pane_(std::move(pane)) {}
    // Declares the pane among its visible children, so the window lists the pane as shown.
    std::vector<std::shared_ptr<ViewController>> visibleChildViewControllers() const override { return {pane_}; }
    // Declares no children for appearance calls.
    std::vector<std::shared_ptr<ViewController>> appearanceChildViewControllers() const override { return {}; }
    // Records its own didRotate, then passes the call on to the pane. That is the only didRotate
    // the pane is expected to get.
    void didRotateFromInterfaceOrientation(InterfaceOrientation from) override {
        RecordingController::didRotateFromInterfaceOrientation(from);
        pane_->sendDidRotate(from);
    }

private:
    std::shared_ptr<RecordingController> pane_;
};

TEST_F(SplitTest, APaneItsHostRotatesIsOnScreenAndRotatedOnce) {
    auto pane = std::make_shared<RecordingController>("Pane", rec, true);
    auto host = std::make_shared<PaneHost>(rec, pane);
    auto button = std::make_shared<Button>(ButtonType::RoundedRect, Rect{20, 60, 200, 44});
    button->setTitle("In the pane");
    int taps = 0;
    button->addTarget([&taps] { ++taps; }, ControlEvent::TouchUpInside);
    pane->view()->addSubview(button);
    host->view()->addSubview(pane->view());
    split->setViewControllers({master, host});
    // Replacing the detail with the host puts the host's view, and with it the pane and its
    // button, on screen.
    settle();

    auto shown = window->visibleViewControllers();
    EXPECT_NE(std::find(shown.begin(), shown.end(), pane), shown.end());
    ASSERT_TRUE(driver.tap("In the pane"));
    EXPECT_EQ(taps, 1);

    rec->clear();
    ASSERT_TRUE(driver.rotate(InterfaceOrientation::LandscapeLeft));
    // One didRotate reaches the pane, the one from its host, and no willRotate reaches it.
    EXPECT_EQ(std::count(rec->events.begin(), rec->events.end(), "Pane.didRotate"), 1);
    EXPECT_EQ(std::count(rec->events.begin(), rec->events.end(), "Pane.willRotate"), 0);
    EXPECT_EQ(std::count(rec->events.begin(), rec->events.end(), "Main.didRotate"), 1);
}

TEST_F(SplitTest, APopoverThatOptsOutIsNotMovedByTheWindowAfterARotation) {
    // Uses EXPECT_TRUE rather than ASSERT_TRUE, since gtest's ASSERT macros can only be used in
    // functions that return void, and this lambda returns the pop-over.
    auto make = [&](const std::string& title) {
        auto content = std::make_shared<ViewController>();
        content->setTitle(title);
        auto p = PopoverController::withContent(content);
        p->setPopoverContentSize({320, 480});
        EXPECT_TRUE(p->presentPopoverFromRect({300, 370, 1, 1}, detail->view(), PopoverArrowDirection::Left, false));
        return p;
    };
    auto followed = make("Followed");
    auto kept = make("Kept");
    // Only kept opts out of being placed again by the window after a rotation.
    kept->setPresentsAgainAfterRotation(false);
    const Rect before = kept->anchorRectInWindow();
    // Both pop-overs start from the same anchor, so any difference afterwards comes from the
    // rotation.
    ASSERT_EQ(followed->anchorRectInWindow(), before);

    ASSERT_TRUE(driver.rotate(InterfaceOrientation::LandscapeLeft));
    // The detail moved right of the master: the window placed one pop-over at the anchor's new
    // place and left the other to its screen.
    EXPECT_TRUE(followed->isPopoverVisible());
    EXPECT_TRUE(kept->isPopoverVisible());
    // The detail moved to x 321, so the window placed the followed pop-over at the anchor's new
    // place in the window.
    EXPECT_NE(followed->anchorRectInWindow(), before);
    EXPECT_EQ(kept->anchorRectInWindow(), before);
}

TEST_F(SplitTest, ARotationThatTheScreenRefusesDoesNotHappen) {
    // Created with rotates false, so it accepts only portrait.
    auto stubborn = std::make_shared<RecordingController>("Stubborn", rec, false);
    ASSERT_TRUE(detail->presentModalViewController(stubborn, false));
    rec->clear();
    // The modal screen over the detail refuses landscape, so the rotation fails before any screen
    // is told, and nothing is recorded.
    EXPECT_FALSE(driver.rotate(InterfaceOrientation::LandscapeRight));
    EXPECT_TRUE(rec->events.empty());
    EXPECT_EQ(window->orientation(), InterfaceOrientation::Portrait);
}

// A sheet leaves the screen under it showing: that screen decides, and the sheet turns with it
// (told of the turn, centred again, still shown). A full-screen screen over a sheet decides again.
TEST_F(SplitTest, TheScreenUnderASheetDecidesAndTheSheetTurnsWithIt) {
    // Each case presents a portrait-only sheet from the detail, which rotates. In one case a
    // portrait-only full-screen screen is added on top. The case gives the result the rotation
    // should have.
    struct Case {
        const char* name;
        ModalPresentationStyle style;
        bool fullScreenOnTop;  // a full-screen screen that does not turn, presented by the sheet
        bool turns;
    };
    const Case cases[] = {
        {"form sheet", ModalPresentationStyle::FormSheet, false, true},
        {"page sheet", ModalPresentationStyle::PageSheet, false, true},
        {"full screen over a form sheet", ModalPresentationStyle::FormSheet, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = std::make_shared<RecordingController>("Sheet", rec, false);  // turns only upright
        sheet->setModalPresentationStyle(c.style);
        ASSERT_TRUE(detail->presentModalViewController(sheet, false));
        if (c.fullScreenOnTop) {
            // Constructed without the rotates flag, so it defaults to portrait only and now
            // decides the rotation, which is refused.
            ASSERT_TRUE(sheet->presentModalViewController(std::make_shared<RecordingController>("Top", rec), false));
        }
        rec->clear();
        EXPECT_EQ(static_cast<bool>(driver.rotate(InterfaceOrientation::LandscapeLeft)), c.turns);
        EXPECT_EQ(window->orientation(),
                  c.turns ? InterfaceOrientation::LandscapeLeft : InterfaceOrientation::Portrait);
        EXPECT_EQ(detail->modalViewController(), sheet);
        if (c.turns) {
            EXPECT_NE(std::find(rec->events.begin(), rec->events.end(), "Sheet.didRotate"), rec->events.end());
            const Rect f = sheet->view()->frameInWindow();
            // The sheet is centred again in the 1024-point-wide landscape window: its middle is at
            // 512.
            EXPECT_EQ(f.midX(), 512);
            // Turned back upright so the next case starts from portrait.
            ASSERT_TRUE(driver.rotate(InterfaceOrientation::Portrait));
        }
        // Dismissed from the detail, so the next case presents onto the detail again with no sheet
        // in place.
        ASSERT_TRUE(detail->dismissModalViewControllerAnimated(false));
        settle();
    }
}

// A navigation stack in a pop-over passes on the size its top screen asks for, unless it was given
// one of its own; the pop-over on screen has that size.
TEST_F(SplitTest, ANavigationStackInAPopoverTakesItsTopScreensSize) {
    struct Case {
        const char* name;
        // When empty, the stack gets no size of its own and should pass on the list's 320 × 576.
        std::optional<Size> stackSize;
        Size shown;
    };
    const Case cases[] = {
        {"the top screen's", std::nullopt, {320, 576}},
        {"the stack's own", Size{400, 613}, {400, 613}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = std::make_shared<RecordingController>("List", rec, true);
        list->setContentSizeForViewInPopover({320, 576});
        auto stack = NavigationController::withRoot(list);
        if (c.stackSize) stack->setContentSizeForViewInPopover(*c.stackSize);
        auto popover = PopoverController::withContent(stack);
        // The pop-over takes the size from its content when it is created, before it is presented.
        EXPECT_EQ(popover->popoverContentSize(), c.shown);
        ASSERT_TRUE(popover->presentPopoverFromBarButtonItem(bar->items().at(0), PopoverArrowDirection::Up, false));
        EXPECT_EQ(popover->frameInWindow().size, c.shown);
        // Closed so the next case presents from the same Settings item with no pop-over in the
        // way.
        popover->dismissPopoverAnimated(false);
    }
}

}  // namespace
}  // namespace platform::ui::test
