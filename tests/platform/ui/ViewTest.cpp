/*
 * Tests the view base: subview order and the weak link to the superview, hit testing, coordinate
 * conversion with scrolled bounds, autoresizing, animations and transitions, and text measurement.
 * Every test runs under UiTest, whose run loop uses a virtual clock, so time moves only when a
 * test advances it and animation timings can be checked exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Render.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

using ViewTest = UiTest;

TEST_F(ViewTest, SubviewsKeepTheirOrderAndSuperviewIsWeak) {
    auto parent = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    parent->addSubview(a);
    parent->addSubview(b);
    // c goes just below b, giving the order a, c, b.
    parent->insertSubviewBelow(c, b);  // a c b
    ASSERT_EQ(parent->subviews().size(), 3u);
    EXPECT_EQ(parent->subviews()[1], c);
    // Inserting a view that is already a subview moves it rather than adding it twice.
    parent->insertSubviewAbove(a, b);  // moves a to the top: c b a
    EXPECT_EQ(parent->subviews()[0], c);
    EXPECT_EQ(parent->subviews()[2], a);
    b->setTag(7);
    EXPECT_EQ(parent->viewWithTag(7), b);
    EXPECT_EQ(parent->viewWithTag(8), nullptr);
    EXPECT_EQ(a->superview(), parent);
    std::weak_ptr<View> weakParent = parent;
    // Once the parent is gone, a's superview reads as null.
    parent.reset();  // the subviews do not keep their superview alive
    EXPECT_TRUE(weakParent.expired());
    EXPECT_EQ(a->superview(), nullptr);
}

TEST_F(ViewTest, HitTestingSkipsHiddenTransparentAndInertViews) {
    auto root = std::make_shared<View>(Rect{0, 0, 200, 200});
    auto under = std::make_shared<Button>(ButtonType::RoundedRect, Rect{10, 10, 100, 100});
    auto over = std::make_shared<View>(Rect{10, 10, 100, 100});
    root->addSubview(under);
    root->addSubview(over);
    // The last added subview is on top, so it wins where both cover the point.
    EXPECT_EQ(root->hitTest({50, 50}), over);
    over->setHidden(true);
    EXPECT_EQ(root->hitTest({50, 50}), under);
    over->setHidden(false);
    over->setAlpha(0.0);
    EXPECT_EQ(root->hitTest({50, 50}), under);
    over->setAlpha(1.0);
    over->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({50, 50}), under);
    // A point in the root but in no child returns the root; a point outside the root returns null.
    EXPECT_EQ(root->hitTest({150, 150}), root);
    EXPECT_EQ(root->hitTest({250, 50}), nullptr);
}

TEST_F(ViewTest, CoordinatesFollowFramesAndScrolling) {
    // An extra first subview in the window, so outer is not the window's only child.
    window->addSubview(std::make_shared<View>());
    auto outer = std::make_shared<View>(Rect{10, 20, 300, 300});
    auto inner = std::make_shared<View>(Rect{5, 5, 50, 50});
    window->addSubview(outer);
    outer->addSubview(inner);
    // inner's (1, 1) is (6, 6) in outer and (16, 26) in the window.
    EXPECT_EQ(inner->convertPointToView({1, 1}, nullptr), (Point{16, 26}));
    outer->setBounds({0, 100, 300, 300});  // scrolled down by 100
    // A bounds origin at y 100 shifts the content up by 100: 26 − 100 = −74.
    EXPECT_EQ(inner->convertPointToView({1, 1}, nullptr), (Point{16, -74}));
    EXPECT_EQ(inner->convertPointFromView({16, -74}, nullptr), (Point{1, 1}));
    // inner's frame origin (5, 5) maps to (15, 25 − 100) = (15, −75).
    EXPECT_EQ(outer->convertRectToView(inner->frame(), nullptr).origin, (Point{15, -75}));
}

struct ResizeCase {
    unsigned mask;
    Rect before;
    Rect after;  // when the superview grows from 300 × 200 to 400 × 100
};

TEST_F(ViewTest, AutoresizingSharesTheChangeAmongFlexibleParts) {
    using namespace Autoresizing;
    const ResizeCase cases[] = {
        {None, {10, 10, 100, 50}, {10, 10, 100, 50}},
        {FlexibleWidth, {10, 10, 100, 50}, {10, 10, 200, 50}},
        {FlexibleLeftMargin, {10, 10, 100, 50}, {110, 10, 100, 50}},
        // left margin 100, right margin 100: the 100 points split evenly, the view stays centred
        {FlexibleLeftMargin | FlexibleRightMargin, {100, 10, 100, 50}, {150, 10, 100, 50}},
        // margin 100 and width 50 of 150 flexible points: 2/3 and 1/3 of the change
        {FlexibleLeftMargin | FlexibleWidth, {100, 10, 50, 50}, {166.6666667, 10, 83.3333333, 50}},
        // heights: top 20, height 100, bottom 80 flexible; the superview shrinks by 100
        {FlexibleTopMargin | FlexibleHeight | FlexibleBottomMargin, {0, 20, 10, 100}, {0, 10, 10, 50}},
        {FlexibleHeight, {0, 20, 10, 100}, {0, 20, 10, 0}},
    };
    // Each case gets a fresh parent; the 1e-4 tolerance allows for the thirds in the uneven split.
    for (const auto& c : cases) {
        auto parent = std::make_shared<View>(Rect{0, 0, 300, 200});
        auto child = std::make_shared<View>(c.before);
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame({0, 0, 400, 100});
        EXPECT_TRUE(nearlyEqual(child->frame(), c.after, 1e-4))
            << "mask " << c.mask << ": " << toString(child->frame()) << " instead of " << toString(c.after);
    }
}

TEST_F(ViewTest, TabletPaneFollowsItsMaskWhenTheScreenTurns) {
    // The detail pane at rest in portrait, flexible left margin and width, in a view that
    // shrinks from 768 to 703 points.
    auto main = std::make_shared<View>(Rect{0, 0, 768, 960});
    // The right margin is 768 − 389 − 380 = −1; the flexible parts are margin 389 and width 380
    // out of 769.
    auto pane = std::make_shared<View>(Rect{389, 44, 380, 420});
    pane->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleWidth);
    main->addSubview(pane);
    main->setFrame({0, 0, 703, 704});
    // The 65-point shrink is shared: 389 − 65 × 389 / 769 ≈ 356.1 and 380 − 65 × 380 / 769 ≈
    // 347.9.
    EXPECT_NEAR(pane->frame().x(), 356.1, 0.1);
    EXPECT_NEAR(pane->frame().width(), 347.9, 0.1);
    // No vertical flexibility, so the shorter height leaves y at 44.
    EXPECT_EQ(pane->frame().y(), 44);
}

TEST_F(ViewTest, AnimatedFrameReadsItsTargetWhileMoving) {
    auto v = std::make_shared<View>(Rect{0, 0, 100, 100});
    bool done = false;
    View::animate(
        1.0, 0, AnimationOption::AllowUserInteraction,
        [&] {
            v->setFrame({200, 0, 100, 100});
        },
        [&](bool finished) { done = finished; });
    // The model frame takes the target at once; only the presentation frame moves over time.
    EXPECT_EQ(v->frame().x(), 200);  // the model value is the target at once
    EXPECT_TRUE(v->isAnimating());
    RunLoop::main().advance(0.5);
    // Halfway through a second, the presentation x is 100 of 200, so the motion is linear.
    EXPECT_NEAR(v->presentationFrame().x(), 100, 1e-6);
    EXPECT_FALSE(done);
    RunLoop::main().advance(0.5);
    // The completion gets finished = true only once the full duration has run.
    EXPECT_TRUE(done);
    EXPECT_FALSE(v->isAnimating());
    EXPECT_EQ(v->presentationFrame().x(), 200);
    EXPECT_EQ(View::runningAnimationCount(), 0);
}

TEST_F(ViewTest, ChainedCompletionsRunInOrderOnTheClock) {
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    std::vector<std::pair<std::string, double>> log;
    double t0 = RunLoop::main().now();
    View::animate(
        0.3, 0, 0,
        [&] {
            v->setFrame({-100, 0, 10, 10});
        },
        [&](bool) {
            log.push_back({"first", RunLoop::main().now() - t0});
            // Started at 0.3 with a 0.15 delay and 0.2 duration, this one ends at 0.3 + 0.15 + 0.2
            // = 0.65.
            View::animate(
                0.2, 0.15, 0, [&] { v->setAlpha(0.5); },
                [&](bool) {
                    log.push_back({"second", RunLoop::main().now() - t0});
                });
        });
    RunLoop::main().advance(0.4);
    // At 0.4 only the first completion has run; the second needs the clock at 0.65.
    ASSERT_EQ(log.size(), 1u);
    RunLoop::main().advance(1.0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NEAR(log[0].second, 0.3, 1e-6);
    EXPECT_NEAR(log[1].second, 0.65, 1e-6);
    EXPECT_EQ(v->alpha(), 0.5);
}

TEST_F(ViewTest, ZeroDurationCompletionRunsOnTheNextPass) {
    bool done = false;
    // Even with no duration the completion is not called straight away.
    View::animate(
        0, [] {}, [&](bool) { done = true; });
    EXPECT_FALSE(done);
    // It runs once the run loop drains its pending work.
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(done);
}

TEST_F(ViewTest, TransitionSwapsViewsAndSettles) {
    auto parent = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto a = std::make_shared<View>(), b = std::make_shared<View>();
    parent->addSubview(a);
    parent->addSubview(b);
    b->setHidden(true);
    // With ShowHideTransitionViews the hidden flags swap at once, before the flip has run.
    View::transition(a, b, 0.4, AnimationOption::ShowHideTransitionViews | AnimationOption::TransitionFlipFromRight);
    EXPECT_TRUE(a->isHidden());
    EXPECT_FALSE(b->isHidden());
    EXPECT_TRUE(settleAnimations());
    EXPECT_EQ(View::runningAnimationCount(), 0);
}

TEST_F(ViewTest, TextMeasurementWrapsAtWords) {
    Font f = Font::systemFont(10);  // 5 points a glyph, 2.5 a space, lines of 12
    EXPECT_EQ(measureText("", f, 100).height, 0);
    // Four glyphs at 5 points each give 20.
    EXPECT_EQ(measureText("abcd", f, 100).width, 20);
    EXPECT_EQ(measureText("abcd", f, 100).height, 12);
    // "abcd efgh" needs 45 points, more than 30, so it wraps at the space.
    EXPECT_EQ(measureText("abcd efgh", f, 30).height, 24);      // two lines
    // Six glyphs fit in 30 points, so the 13-glyph word takes three lines.
    EXPECT_EQ(measureText("abcdefghijklm", f, 30).height, 36);  // a long word breaks: 6 + 6 + 1
    // A newline always starts a new line.
    EXPECT_EQ(measureText("ab\ncd", f, 100).height, 24);
}

}  // namespace
}  // namespace platform::ui::test
