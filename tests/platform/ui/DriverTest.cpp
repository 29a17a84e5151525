/*
 * Checks the test driver that plays the user: how it finds controls by title, accessibility label,
 * segment name or a label placed just before a control, and what it sends to them. It also covers
 * the one-line messages it returns when it cannot act, tapping at window points through gestures
 * and the responder chain, limiting a tap to one part of the screen, and moving the application to
 * the background and back. The fixture puts a custom "Torch" button, a two-segment control, a
 * "Scan sound" label and a switch in the root view of a navigation controller titled "Settings",
 * and counts button taps and segment changes. The last test checks that a form sheet or a covering
 * view keeps every driver action from reaching what lies behind it.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Application.h"
#include "platform/foundation/Notification.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TextInput.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

class DriverTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        root->setTitle("Settings");
        nav = NavigationController::withRoot(root);
        window->setRootViewController(nav);
        auto v = root->view();
        button = std::make_shared<Button>(ButtonType::Custom, Rect{10, 10, 40, 40});
        button->setAccessibilityLabel("Torch");
        // The lambdas capture this, so taps and changes count events for the current test only.
        button->addTarget([this] { ++taps; }, ControlEvent::TouchUpInside);
        v->addSubview(button);
        segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"Single Scan", "Batch Scan"},
                                                      Rect{10, 60, 300, 30});
        segments->setSelectedSegmentIndex(0);
        segments->addTarget([this] { ++changes; }, ControlEvent::ValueChanged);
        v->addSubview(segments);
        label = std::make_shared<Label>(Rect{10, 100, 100, 21});
        label->setText("Scan sound");
        v->addSubview(label);
        // The switch sits at y 100 on the same row as the label, to its right, with a zero size
        // given in its rect.
        sw = std::make_shared<Switch>(Rect{200, 100, 0, 0});
        v->addSubview(sw);
    }
    std::shared_ptr<ViewController> root;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<Button> button;
    std::shared_ptr<SegmentedControl> segments;
    std::shared_ptr<Label> label;
    std::shared_ptr<Switch> sw;
    int taps = 0, changes = 0;
};

TEST_F(DriverTest, FindsControlsByTitleLabelAndTheLabelBeforeThem) {
    ASSERT_TRUE(driver.tap("Torch"));
    EXPECT_EQ(taps, 1);
    ASSERT_TRUE(driver.selectSegment("batch scan"));  // case does not matter
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    ASSERT_TRUE(driver.selectSegment("Batch Scan"));  // no change, no event
    EXPECT_EQ(changes, 1);
    // The switch has no title of its own; "Scan sound" names it because that label comes before it
    // on screen.
    ASSERT_TRUE(driver.setSwitch("Scan sound", true));
    EXPECT_TRUE(sw->isOn());
    std::string screen = driver.render();
    // The render marks the selected segment with asterisks and shows a switch's state as (ON) on
    // the line after its label.
    EXPECT_NE(screen.find("Segments: Single Scan | *Batch Scan*"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Scan sound\n(ON)"), std::string::npos) << screen;
}

TEST_F(DriverTest, FailuresAreOneLineMessages) {
    struct Case {
        Result r;
        std::string message;
    };
    // Disabling the button first makes the second case fail with the disabled message instead of
    // tapping.
    button->setEnabled(false);
    // Each driver call runs as the array is initialized, in the order listed, so all results are
    // taken on the same screen. That screen has no alert, sheet, pop-over, editing field or back
    // button, since the root is the navigation stack's only controller.
    const Case cases[] = {
        {driver.tap("Nowhere"), "nothing titled \"Nowhere\" on screen"},
        {driver.tap("Torch"), "the button \"Torch\" is disabled"},
        {driver.selectRow("Row"), "no row \"Row\" on screen"},
        {driver.typeText("Name", "x"), "no text field \"Name\" on screen"},
        {driver.typeText("x"), "no text field is editing"},
        {driver.dismissAlert("OK"), "no alert on screen"},
        {driver.dismissSheet("OK"), "no action sheet on screen"},
        {driver.tapOutsidePopover(), "no pop-over on screen"},
        {driver.goBack(), "no back button on screen"},
        {driver.setSwitch("Nothing", true), "no switch \"Nothing\" on screen"},
    };
    for (auto& c : cases) {
        EXPECT_FALSE(c.r);
        EXPECT_EQ(c.r.message, c.message);
        // Every failure message must be a single line with no newline.
        EXPECT_EQ(c.r.message.find('\n'), std::string::npos);
    }
    // The disabled Torch button took no tap.
    EXPECT_EQ(taps, 0);
}

TEST_F(DriverTest, TapsReachGesturesAndTheResponderChain) {
    int tapped = 0;
    auto tappable = std::make_shared<View>(Rect{100, 200, 50, 50});
    tappable->setAccessibilityLabel("Code");
    // A tap by name lands at the centre of the 50 by 50 view, so the recognizer reports (25, 25)
    // in the view's own coordinates.
    tappable->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
        ++tapped;
        EXPECT_EQ(g.locationInView(g.view().get()), (Point{25, 25}));
    }));
    root->view()->addSubview(tappable);
    ASSERT_TRUE(driver.tap("Code"));
    EXPECT_EQ(tapped, 1);

    // This view overrides touchesEnded and has no gesture recognizer, so the count shows a point
    // tap delivered through the responder chain.
    struct Touchy : View {
        int ended = 0;
        using View::View;
        void touchesEnded(const Touch&) override { ++ended; }
    };
    auto touchy = std::make_shared<Touchy>(Rect{0, 300, 320, 100});
    root->view()->addSubview(touchy);
    // Window coordinates: the view is under the status bar and the navigation bar.
    ASSERT_TRUE(driver.tapAt({160, 20 + 44 + 350}));
    // Root-view y 350 is 50 points into touchy, whose frame spans y 300 to 400 there, which is
    // window y 364 to 464 after the 20 + 44 offset.
    EXPECT_EQ(touchy->ended, 1);
    // A point at x 500 reaches no view, so the tap fails.
    EXPECT_FALSE(driver.tapAt({500, 10}));
}

// Two parts of the screen with a button of the same name: a tap within one part takes its own.
TEST_F(DriverTest, ATapWithinAPartOfTheScreenTakesThatPartsButton) {
    std::vector<std::string> tapped;
    std::vector<std::shared_ptr<View>> parts;
    // Each iteration's part is a copy captured by value, so each button records its own name.
    // tapped is captured by reference and outlives every tap.
    for (const std::string part : {"upper", "lower"}) {
        // The parts are 80 high at y 150 and 250, so they do not overlap. Both buttons carry the
        // label "Settings", which is also the root's title.
        auto v = std::make_shared<View>(Rect{0, part == "upper" ? 150.0 : 250.0, 320, 80});
        auto b = std::make_shared<Button>(ButtonType::Custom, Rect{10, 10, 80, 40});
        b->setAccessibilityLabel("Settings");
        b->addTarget([&tapped, part] { tapped.push_back(part); }, ControlEvent::TouchUpInside);
        v->addSubview(b);
        root->view()->addSubview(v);
        parts.push_back(v);
    }
    // Tapping the lower part first shows that the match comes from the given part, not from the
    // first button found.
    ASSERT_TRUE(driver.tap("Settings", *parts[1]));
    ASSERT_TRUE(driver.tap("Settings", *parts[0]));
    EXPECT_EQ(tapped, (std::vector<std::string>{"lower", "upper"}));
    // Torch lies outside the upper part, so the scoped tap fails with a message that names that
    // limit.
    EXPECT_EQ(driver.tap("Torch", *parts[0]).message, "nothing titled \"Torch\" in that part of the screen");
}

TEST_F(DriverTest, BackgroundAndForegroundGoThroughTheApplication) {
    std::vector<std::string> seen;
    auto& nc = NotificationCenter::defaultCenter();
    // The observer is identified by the token's address, and removeObserver uses that address to
    // drop both blocks at the end.
    int token = 0;
    nc.addObserver(&token, kApplicationDidEnterBackgroundNotification, nullptr,
                   [&](const Notification&) { seen.push_back("background"); });
    nc.addObserver(&token, kApplicationWillEnterForegroundNotification, nullptr,
                   [&](const Notification&) { seen.push_back("foreground"); });
    // Each transition changes the shared application's state and posts its notification, so seen
    // records both in order.
    ASSERT_TRUE(driver.enterBackground());
    EXPECT_EQ(Application::shared().applicationState(), ApplicationState::Background);
    ASSERT_TRUE(driver.enterForeground());
    EXPECT_EQ(Application::shared().applicationState(), ApplicationState::Active);
    EXPECT_EQ(seen, (std::vector<std::string>{"background", "foreground"}));
    // The default centre and shared application are reached through static accessors and outlive
    // this test. The observers are therefore removed and the application reset so later tests
    // start clean.
    nc.removeObserver(&token);
    Application::resetForTesting();
}

// What a touch cover keeps from the user: behind a form sheet nothing at all (the sheet's own
// controls work), under a view that covers its frame only what lies there (a tap there, also one
// by a control's name, lands on the cover). No way of reaching a control gets to it.
TEST_F(DriverTest, NothingACoverKeepsFromTouchesIsReached) {
    // Runs in the tablet layout. Pushing behind over "List" gives goBack a back button to try.
    useTablet();
    auto behind = std::make_shared<ViewController>();
    behind->setTitle("Behind");
    auto stack = NavigationController::withRoot(std::make_shared<ViewController>());
    stack->topViewController()->setTitle("List");
    stack->pushViewController(behind, false);
    window->setRootViewController(stack);
    auto v = behind->view();
    int tapped = 0;
    auto button = std::make_shared<Button>(ButtonType::Custom, Rect{10, 10, 100, 40});
    button->setAccessibilityLabel("Torch");
    button->addTarget([&] { ++tapped; }, ControlEvent::TouchUpInside);
    v->addSubview(button);
    auto field = std::make_shared<TextField>(Rect{10, 60, 200, 30});
    field->setPlaceholder("Note");
    v->addSubview(field);
    auto aside = std::make_shared<Button>(ButtonType::Custom, Rect{600, 800, 100, 40});
    aside->setAccessibilityLabel("Aside");
    aside->addTarget([&] { ++tapped; }, ControlEvent::TouchUpInside);
    v->addSubview(aside);
    // settle lets layout finish, so the button's window frame, and the torch point taken from it,
    // are final before any step uses them.
    settle();
    const Point torch = button->frameInWindow().center();

    struct Step {
        const char* name;
        std::function<Result()> act;
    };
    // Five ways to reach the button, the field or the back button. Each step returns the driver's
    // result, so a blocked action shows up as a failing result.
    const std::vector<Step> steps{
        {"tap by name", [&] { return driver.tap("Torch"); }},
        {"type into a field", [&] { return driver.typeText("Note", "x"); }},
        {"back", [&] { return driver.goBack(); }},
        {"tap at", [&] { return driver.tapAt(torch); }},
        {"drag",
         [&] {
             return driver.dragAt(torch, {torch.x + 5, torch.y});
         }},
    };

    // A form sheet: nothing behind it, the sheet's own button works.
    auto sheet = std::make_shared<ViewController>();
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    int inside = 0;
    auto own = std::make_shared<Button>(ButtonType::Custom, Rect{10, 10, 100, 40});
    own->setAccessibilityLabel("Inside");
    own->addTarget([&] { ++inside; }, ControlEvent::TouchUpInside);
    sheet->view()->addSubview(own);
    // With the form sheet presented, each step must fail and nothing behind may change: no tap is
    // counted, no field starts editing and the stack is not popped.
    ASSERT_TRUE(behind->presentModalViewController(sheet, false));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_FALSE(step.act());
    }
    EXPECT_FALSE(driver.tap("Aside"));
    EXPECT_EQ(driver.tapAt(aside->frameInWindow().center()).message,
              "a form sheet is shown; nothing behind it takes a touch");
    EXPECT_EQ(tapped, 0);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(stack->topViewController(), behind);
    // The sheet's own button is still reached by name.
    ASSERT_TRUE(driver.tap("Inside"));
    EXPECT_EQ(inside, 1);
    // Dismissing the sheet and settling again brings the behind controller back within reach for
    // the second part of the test.
    ASSERT_TRUE(behind->dismissModalViewControllerAnimated(false));
    settle();

    // A view covering the upper part of the screen: what lies under it is not reached (a tap
    // there, by the place or by the name of what lies there, lands on the cover); what lies
    // beside it is.
    int covered = 0;
    // The 768 by 400 cover, added on top of the window, spans the top of the screen where Torch
    // and the field lie, but not Aside at y 800.
    auto cover = std::make_shared<View>(Rect{0, 0, 768, 400});
    cover->setTouchCover(TouchCover::Frame);
    cover->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++covered; }));
    window->addSubview(cover);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        (void)step.act();
    }
    EXPECT_EQ(tapped, 0);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(stack->topViewController(), behind);
    EXPECT_EQ(covered, 2);  // the tap by the button's name and the tap at its place
    // The tap by name says where it landed: on the cover, by its name when it has one.
    EXPECT_EQ(driver.tap("Torch").message, "the tap landed on what covers \"Torch\"");
    cover->setAccessibilityLabel("Shade");
    EXPECT_EQ(driver.tap("Torch").message, "the tap landed on \"Shade\", which covers \"Torch\"");
    // Both name taps above landed on the cover, raising its count from 2 to 4 while the button
    // stays untouched.
    EXPECT_EQ(covered, 4);
    EXPECT_EQ(tapped, 0);
    // Aside lies below the cover's 400-point height, so it is still reached.
    ASSERT_TRUE(driver.tap("Aside"));
    EXPECT_EQ(tapped, 1);
    cover->setHidden(true);  // a hidden cover keeps nothing
    ASSERT_TRUE(driver.tap("Torch"));
    EXPECT_EQ(tapped, 2);
}

}  // namespace
}  // namespace platform::ui::test
