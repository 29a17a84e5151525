/*
 * Drives view controllers, navigation stacks, tab bars and modal presentation through a test
 * window, and asserts on the lifecycle calls each screen records, on frames and on the rendered
 * screen text. Every controller a test makes shares one Recorder, so rec->joined() shows loadView,
 * viewDidLoad, appear and disappear calls across screens in the order they ran. The UiTest base
 * supplies window, driver, settle and useTablet. Animated transitions finish only when
 * RunLoop::main() is advanced by kTransitionDuration, which lets tests check the will calls before
 * the did calls arrive.
 */
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Containers.h"
#include "tests/platform/ui/RecordingController.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

class ControllerTest : public UiTest {
protected:
    // One recorder is shared by every controller a test makes, so its event list interleaves all
    // screens in call order.
    std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
    // rotates is passed to RecordingController unchanged and is false unless a test asks for it.
    std::shared_ptr<RecordingController> make(const std::string& name, bool rotates = false) {
        return std::make_shared<RecordingController>(name, rec, rotates);
    }
};

TEST_F(ControllerTest, ViewLoadsOnFirstAccessAndUnloadsOffScreen) {
    auto a = make("A");
    EXPECT_FALSE(a->isViewLoaded());
    auto v = a->view();
    // A second view() call must return the same view and record no second load.
    EXPECT_EQ(a->view(), v);
    EXPECT_EQ(rec->joined(), "A.loadView,A.viewDidLoad");
    EXPECT_EQ(v->viewController(), a);
    // A memory warning unloads the view only while it is out of any window; the second warning
    // below, once the controller is the root, must keep the view and record nothing.
    a->didReceiveMemoryWarning();  // not on screen: the view goes
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_EQ(rec->events.back(), "A.viewDidUnload");
    window->setRootViewController(a);
    rec->clear();
    a->didReceiveMemoryWarning();  // on screen: kept
    EXPECT_TRUE(a->isViewLoaded());
    EXPECT_TRUE(rec->events.empty());
}

TEST_F(ControllerTest, RootScreenAppearsInTheWindowBelowTheStatusBar) {
    auto a = make("A");
    window->setRootViewController(a);
    EXPECT_EQ(rec->joined(), "A.loadView,A.viewDidLoad,A.willAppear,A.didAppear");
    // The status bar takes 20 points: the view starts at y 20 and is 460 high, filling to y 480.
    EXPECT_EQ(a->view()->frame(), (Rect{0, 20, 320, 460}));
    EXPECT_TRUE(a->isVisible());
}

TEST_F(ControllerTest, AnimatedPushSendsDidCallsAfterTheTransition) {
    auto a = make("A"), b = make("B");
    auto nav = NavigationController::withRoot(a);
    window->setRootViewController(nav);
    rec->clear();
    // With animation, A's willDisappear and B's load and willAppear happen at once; the did calls
    // wait for the run loop.
    nav->pushViewController(b, true);
    EXPECT_EQ(rec->joined(), "A.willDisappear,B.loadView,B.viewDidLoad,B.willAppear");
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(b->navigationController(), nav);
    RunLoop::main().advance(kTransitionDuration);
    EXPECT_EQ(rec->joined(), "A.willDisappear,B.loadView,B.viewDidLoad,B.willAppear,A.didDisappear,B.didAppear");
    // B's view sits below the 44-point bar.
    EXPECT_EQ(b->view()->frame(), (Rect{0, 44, 320, 416}));
    // The back button takes the title of the screen beneath the top.
    EXPECT_EQ(nav->navigationBar()->backButton()->title(), "A");

    rec->clear();
    // An unanimated pop sends all four calls at once, will before did, and detaches B from the
    // stack.
    auto popped = nav->popViewControllerAnimated(false);
    EXPECT_EQ(popped, b);
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(rec->joined(), "B.willDisappear,A.willAppear,B.didDisappear,A.didAppear");
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);  // the root stays
}

TEST_F(ControllerTest, BackButtonPopsAndTellsTheDelegate) {
    struct Delegate : NavigationControllerDelegate {
        std::vector<std::string> shown;
        void navigationControllerDidShowViewController(NavigationController&, const std::shared_ptr<ViewController>& vc,
                                                       bool) override {
            shown.push_back(vc->title());
        }
    };
    auto d = std::make_shared<Delegate>();
    auto a = make("A"), b = make("B");
    // A back item set on A is what the bar shows while B is on top, so it renders as [< List].
    a->navigationItem()->setBackBarButtonItem(BarButtonItem::withTitle("List", BarButtonItemStyle::Bordered));
    auto nav = NavigationController::withRoot(a);
    nav->setDelegate(d);
    window->setRootViewController(nav);
    nav->pushViewController(b, false);
    EXPECT_NE(driver.render().find("[< List]  B"), std::string::npos) << driver.render();
    // goBack taps the back button, and settle lets the pop finish before the top is checked.
    ASSERT_TRUE(driver.goBack());
    settle();
    EXPECT_EQ(nav->topViewController(), a);
    // The root as the stack came on screen, B pushed, A back on top.
    EXPECT_EQ(d->shown, (std::vector<std::string>{"A", "B", "A"}));
    // With only the root left there is no back button, so goBack reports false.
    EXPECT_FALSE(driver.goBack());
}

// A stack made with its root before its delegate was set (or before its view loaded) tells the
// delegate of the root as it comes on screen, once; a screen it was told of is not told again.
TEST_F(ControllerTest, TheDelegateHearsOfTheRootWhenTheStackComesOnScreen) {
    struct Delegate : NavigationControllerDelegate {
        std::vector<std::string> told;
        void navigationControllerWillShowViewController(NavigationController&,
                                                        const std::shared_ptr<ViewController>& vc, bool) override {
            told.push_back("will " + vc->title());
        }
        void navigationControllerDidShowViewController(NavigationController&, const std::shared_ptr<ViewController>& vc,
                                                       bool) override {
            told.push_back("did " + vc->title());
        }
    };
    struct Case {
        const char* name;
        bool loadViewFirst;  // the stack's view is loaded before the delegate is set
    };
    // Both orders, view loaded first or delegate set first, must give the same single will/did
    // pair for the root.
    for (const Case c : {Case{"delegate set before the view loads", false}, Case{"view loaded first", true}}) {
        SCOPED_TRACE(c.name);
        auto d = std::make_shared<Delegate>();
        auto nav = NavigationController::withRoot(make("Root"));
        if (c.loadViewFirst) nav->view();
        nav->setDelegate(d);
        // Setting the delegate alone reports nothing; the root is told of only once the stack is
        // in the window.
        EXPECT_TRUE(d->told.empty());
        window->setRootViewController(nav);
        settle();
        EXPECT_EQ(d->told, (std::vector<std::string>{"will Root", "did Root"}));
        // Off screen and on again: nothing new to tell.
        window->setRootViewController(make("Other"));
        window->setRootViewController(nav);
        settle();
        // Swapping the window's root away and back adds nothing, while a real push below is still
        // reported.
        EXPECT_EQ(d->told.size(), 2u);
        nav->pushViewController(make("Pushed"), false);
        settle();
        EXPECT_EQ(d->told.back(), "did Pushed");
    }
}

TEST_F(ControllerTest, PresentationGoesThroughTheOutermostContainerAndDismissalIsForwarded) {
    auto a = make("A"), m = make("M");
    auto nav = NavigationController::withRoot(a);
    window->setRootViewController(nav);
    rec->clear();
    // Presenting from A, which sits in a stack, is routed to nav, the outermost container: nav
    // becomes the presenter, and both A and nav report M as their modal screen.
    ASSERT_TRUE(a->presentModalViewController(m, true));
    EXPECT_EQ(m->presentingViewController(), nav);
    EXPECT_EQ(a->modalViewController(), m);
    EXPECT_EQ(nav->modalViewController(), m);
    EXPECT_EQ(window->topViewController(), m);
    EXPECT_FALSE(nav->view()->window());  // the presenter's screen left the window
    RunLoop::main().advance(kTransitionDuration);
    // M loads before anything disappears; the did calls wait until the transition time has passed.
    EXPECT_EQ(rec->joined(), "M.loadView,M.viewDidLoad,A.willDisappear,M.willAppear,A.didDisappear,M.didAppear");
    EXPECT_EQ(m->view()->frame(), (Rect{0, 20, 320, 460}));

    // A second presentation from the same stack fails while the first is up.
    auto r = a->presentModalViewController(make("N"), false);
    EXPECT_FALSE(r);
    EXPECT_NE(r.message.find("already presents"), std::string::npos);

    rec->clear();
    ASSERT_TRUE(m->dismissModalViewControllerAnimated(false));  // forwarded to the presenter
    EXPECT_EQ(rec->joined(), "M.willDisappear,A.willAppear,M.didDisappear,A.didAppear");
    EXPECT_EQ(nav->modalViewController(), nullptr);
    EXPECT_EQ(m->presentingViewController(), nullptr);
    // After the dismissal the stack's view is back in the window.
    EXPECT_TRUE(nav->view()->window());
    EXPECT_FALSE(a->dismissModalViewControllerAnimated(false));  // nothing left to dismiss
}

TEST_F(ControllerTest, DismissingOnThePresenterClosesEverythingAboveIt) {
    auto a = make("A"), m1 = make("M1"), m2 = make("M2");
    window->setRootViewController(a);
    ASSERT_TRUE(a->presentModalViewController(m1, false));
    ASSERT_TRUE(m1->presentModalViewController(m2, false));
    EXPECT_EQ(window->topViewController(), m2);
    // Dismissing on the lowest presenter removes M1 and M2 together, leaving A as the window's top
    // and visible.
    ASSERT_TRUE(a->dismissModalViewControllerAnimated(false));
    EXPECT_EQ(a->modalViewController(), nullptr);
    EXPECT_EQ(m1->modalViewController(), nullptr);
    EXPECT_EQ(window->topViewController(), a);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(m2->isVisible());
}

TEST_F(ControllerTest, PresentingFromAScreenOffTheWindowFails) {
    auto a = make("A");
    auto r = a->presentModalViewController(make("M"), false);
    EXPECT_FALSE(r);
    // The exact message is asserted, so changing its text breaks this test.
    EXPECT_EQ(r.message, "the presenting screen is not on screen");
    EXPECT_EQ(a->modalViewController(), nullptr);
}

TEST_F(ControllerTest, ARefusedDismissalLeavesTheScreenUp) {
    auto a = make("A"), m = make("M");
    window->setRootViewController(a);
    ASSERT_TRUE(a->presentModalViewController(m, false));
    // Only the next dismissal is made to fail: the first call returns false and leaves M up, the
    // second succeeds.
    ViewController::failNextDismissalsForTesting(1);
    EXPECT_FALSE(a->dismissModalViewControllerAnimated(false));
    EXPECT_EQ(a->modalViewController(), m);
    EXPECT_TRUE(a->dismissModalViewControllerAnimated(false));
    EXPECT_EQ(a->modalViewController(), nullptr);
}

TEST_F(ControllerTest, FormSheetOnTheTabletKeepsThePresenterVisible) {
    // useTablet switches to the tablet set-up; both screens are made with rotates on.
    useTablet();
    auto a = make("A", true), m = make("M", true);
    window->setRootViewController(a);
    m->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    rec->clear();
    ASSERT_TRUE(a->presentModalViewController(m, false));
    // Only M is recorded: a form sheet leaves A in place, so A gets no disappear calls.
    EXPECT_EQ(rec->joined(), "M.loadView,M.viewDidLoad,M.willAppear,M.didAppear");
    EXPECT_TRUE(a->view()->window());
    // In window coordinates the margins match on each side: 114 + 540 + 114 = 768 across and 202 +
    // 620 + 202 = 1024 down.
    EXPECT_EQ(m->view()->frameInWindow(), (Rect{114, 202, 540, 620}));
    std::string screen = driver.render();
    // A is still rendered, and its box comes before the sheet in the screen text.
    EXPECT_LT(screen.find("┌ A"), screen.find("Form sheet:")) << screen;
    rec->clear();
    ASSERT_TRUE(m->dismissModalViewControllerAnimated(false));
    // Dismissal likewise sends only M's calls, since A never left.
    EXPECT_EQ(rec->joined(), "M.willDisappear,M.didDisappear");
}

TEST_F(ControllerTest, FormSheetIsFullScreenOnThePhone) {
    auto a = make("A"), m = make("M");
    window->setRootViewController(a);
    m->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    ASSERT_TRUE(a->presentModalViewController(m, false));
    // On the phone a form sheet acts as a full-screen modal: A is no longer visible, and M takes
    // the 460-point area below the status bar.
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(m->view()->frame(), (Rect{0, 20, 320, 460}));
}

TEST_F(ControllerTest, TabSelectionFromCodeIsSilentAndTheUsersTapIsReported) {
    struct Delegate : TabBarControllerDelegate {
        std::vector<std::string> log;
        bool allow = true;
        bool tabBarControllerShouldSelectViewController(TabBarController&,
                                                        const std::shared_ptr<ViewController>& vc) override {
            log.push_back("should " + vc->title());
            return allow;
        }
        void tabBarControllerDidSelectViewController(TabBarController&,
                                                     const std::shared_ptr<ViewController>& vc) override {
            log.push_back("did " + vc->title());
        }
    };
    auto d = std::make_shared<Delegate>();
    auto a = make("Scan"), b = make("History"), c = make("Detail");
    auto nav = NavigationController::withRoot(b);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({a, nav});
    tabs->setDelegate(d);
    window->setRootViewController(tabs);
    // 411 = 460 - 49: a tab's screen fills what the tab bar leaves.
    EXPECT_EQ(a->view()->frame(), (Rect{0, 0, 320, 411}));  // above the 49-point tab bar
    rec->clear();
    // Selecting from code switches tabs and sends lifecycle calls, but asks and tells the delegate
    // nothing.
    tabs->setSelectedIndex(1);
    EXPECT_TRUE(d->log.empty());
    EXPECT_EQ(rec->joined(),
              "Scan.willDisappear,History.loadView,History.viewDidLoad,History.willAppear,"
              "Scan.didDisappear,History.didAppear");
    // A user's tap asks should first, then reports did.
    ASSERT_TRUE(driver.tap("Scan"));
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_EQ(d->log, (std::vector<std::string>{"should Scan", "did Scan"}));

    // With allow false the should call vetoes the switch, and the selection stays at 0.
    d->allow = false;
    ASSERT_TRUE(driver.tap("History"));
    EXPECT_EQ(tabs->selectedIndex(), 0);
    d->allow = true;
    ASSERT_TRUE(driver.tap("History"));
    nav->pushViewController(c, false);
    auto again = driver.tap("History", 1);  // the selected tab again (not the back button): back to its root
    ASSERT_TRUE(again) << again.message << driver.render();
    // settle lets the pop back to the stack's root finish.
    settle();
    EXPECT_EQ(nav->topViewController(), b);
}

TEST_F(ControllerTest, PlainTabBarReportsOnlyTheUsersTaps) {
    struct Delegate : TabBarDelegate {
        std::vector<int> tags;
        void tabBarDidSelectItem(TabBar&, const std::shared_ptr<TabBarItem>& item) override {
            tags.push_back(item->tag());
        }
    };
    auto d = std::make_shared<Delegate>();
    auto a = make("A");
    window->setRootViewController(a);
    auto bar = std::make_shared<TabBar>(Rect{0, 411, 320, 49});
    auto scan = std::make_shared<TabBarItem>("Scan", nullptr, 1000);
    auto create = std::make_shared<TabBarItem>("Create", nullptr, 1001);
    bar->setItems({scan, create});
    bar->setDelegate(d);
    a->view()->addSubview(bar);
    // Selecting an item from code is not reported to the delegate.
    bar->setSelectedItem(scan);
    EXPECT_TRUE(d->tags.empty());
    ASSERT_TRUE(driver.tap("Create"));
    ASSERT_TRUE(driver.tap("Create"));  // reported again, as the platform does
    EXPECT_EQ(d->tags, (std::vector<int>{1001, 1001}));
    EXPECT_EQ(bar->selectedItem(), create);
    // The selected item renders between asterisks.
    EXPECT_NE(driver.render().find("Tabs: [Scan] [*Create*]"), std::string::npos);
}

TEST_F(ControllerTest, PhoneRotationAskesTheTopScreen) {
    auto a = make("A");
    window->setRootViewController(NavigationController::withRoot(a));
    // rotate asks the top screen, A, which was made with rotates off; the call fails and the
    // window stays in portrait.
    auto r = window->rotate(InterfaceOrientation::LandscapeLeft);
    EXPECT_FALSE(r);
    EXPECT_EQ(window->orientation(), InterfaceOrientation::Portrait);
}

TEST_F(ControllerTest, EditButtonFlipsEditingAndItsTitle) {
    auto a = make("A");
    auto nav = NavigationController::withRoot(a);
    a->navigationItem()->setRightBarButtonItem(a->editButtonItem());
    window->setRootViewController(nav);
    // The edit item flips editing and changes its own title and style to Done; tapping Done turns
    // editing off again.
    ASSERT_TRUE(driver.tap("Edit"));
    EXPECT_TRUE(a->isEditing());
    EXPECT_EQ(a->editButtonItem()->title(), "Done");
    EXPECT_EQ(a->editButtonItem()->style(), BarButtonItemStyle::Done);
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_FALSE(a->isEditing());
}

TEST_F(ControllerTest, StackWhoseViewIsAnotherScreensView) {
    // A stack that only carries a screen for presentation forwarding, showing that screen's view.
    auto person = make("Person", true);
    auto nav = NavigationController::withRoot(person);
    nav->setNavigationBarHidden(true);
    // The stack is given person's view as its own, so a push has no stack view of its own to lay
    // out.
    nav->setView(person->view());
    auto host = make("Host");
    window->setRootViewController(host);
    host->view()->addSubview(nav->view());
    nav->pushViewController(make("Pushed"), false);  // nothing to lay out, nothing breaks
    EXPECT_EQ(nav->topViewController()->title(), "Pushed");
    // person's view stays in the window because host added it there, whatever the stack's top is.
    EXPECT_TRUE(person->view()->window());
}

TEST_F(ControllerTest, PushedScreenCanHideTheTabBar) {
    auto a = make("List"), b = make("Detail");
    // B hides the tab bar while it is pushed on top.
    b->setHidesBottomBarWhenPushed(true);
    auto nav = NavigationController::withRoot(a);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav});
    window->setRootViewController(tabs);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    nav->pushViewController(b, false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    // Without the 49-point bar, the stack's view grows to the full 460 below the status bar.
    EXPECT_EQ(nav->view()->frame().height(), 460);
    EXPECT_EQ(driver.render().find("Tabs:"), std::string::npos);
    nav->popViewControllerAnimated(false);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    // After the pop, List is the only tappable text, so no back button is left.
    EXPECT_EQ(driver.tappableTexts(), (std::vector<std::string>{"List"}));
}

}  // namespace
}  // namespace platform::ui::test
