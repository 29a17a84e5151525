// The text view with a hint: when the hint shows, how it is laid out, and how the driver finds it.
#include <gtest/gtest.h>

#include "platform/ui/Controls.h"
#include "platform/ui/PlaceHolderTextView.h"
#include "platform/ui/Render.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

class PlaceHolderTextViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        // The text view is created but not added. Each test chooses when it goes on screen,
        // because some tests set state before that.
        view = std::make_shared<UIPlaceHolderTextView>(Rect(10, 10, 300, 120));
        window->setRootViewController(root);
    }
    // Returns the hint label's alpha, or -1 when no subview other than the text view itself
    // carries the hint tag. This tells "no label" apart from a hidden label with alpha 0.
    double hintAlpha() const {
        auto label = view->viewWithTag(UIPlaceHolderTextView::kPlaceholderLabelTag);
        return label && label.get() != view.get() ? label->alpha() : -1;
    }
    std::shared_ptr<ViewController> root;
    std::shared_ptr<UIPlaceHolderTextView> view;
};

TEST_F(PlaceHolderTextViewTest, TheHintShowsExactlyWhileTheTextIsEmpty) {
    view->setPlaceholder("Enter status message");
    root->view()->addSubview(view);
    // A shown hint has alpha 0.7, and the render prints it in parentheses.
    EXPECT_DOUBLE_EQ(hintAlpha(), 0.7);
    EXPECT_TRUE(view->showsPlaceholder());
    EXPECT_NE(renderScreen().find("│ (Enter status message)"), std::string::npos);

    // Typed text hides it, deleting the last character shows it again.
    ASSERT_TRUE(driver.typeText("Enter status message", "Hi"));
    EXPECT_DOUBLE_EQ(hintAlpha(), 0);
    EXPECT_EQ(renderScreen().find("Enter status message"), std::string::npos);
    // One delete leaves "H" and the hint stays at 0; only the second delete, which empties the
    // text, restores 0.7.
    ASSERT_TRUE(driver.deleteBackward(1));
    EXPECT_DOUBLE_EQ(hintAlpha(), 0);
    ASSERT_TRUE(driver.deleteBackward(1));
    EXPECT_DOUBLE_EQ(hintAlpha(), 0.7);

    // Text from code, before the view is shown or after, hides it too; emptying shows it.
    view->setText("prefilled");
    EXPECT_DOUBLE_EQ(hintAlpha(), 0);
    EXPECT_FALSE(view->showsPlaceholder());
    view->setText("");
    EXPECT_DOUBLE_EQ(hintAlpha(), 0.7);

    // Another text view's typing leaves this hint alone.
    auto other = std::make_shared<UIPlaceHolderTextView>(Rect(10, 200, 300, 60));
    other->setAccessibilityLabel("Other");
    root->view()->addSubview(other);
    // This view holds text, so its hint stays at 0 even as the other view goes from "x" back to
    // empty.
    view->setText("kept");
    ASSERT_TRUE(driver.typeText("Other", "x"));
    ASSERT_TRUE(driver.deleteBackward(1));
    EXPECT_DOUBLE_EQ(hintAlpha(), 0);
}

TEST_F(PlaceHolderTextViewTest, TextGivenBeforeTheViewIsShownShowsNoHint) {
    view->setPlaceholder("Enter image description");
    // The text is set before the view joins the window, yet once it appears only the text renders.
    view->setText("A code for the fair");
    root->view()->addSubview(view);
    EXPECT_DOUBLE_EQ(hintAlpha(), 0);
    EXPECT_NE(renderScreen().find("│ A code for the fair"), std::string::npos);
    EXPECT_EQ(renderScreen().find("Enter image description"), std::string::npos);
}

TEST_F(PlaceHolderTextViewTest, AnEmptyHintMakesNoLabel) {
    root->view()->addSubview(view);
    view->setText("");
    // Setting a colour with no hint text must not create a label: there is no placeHolderLabel and
    // no subview with the hint tag.
    view->setPlaceholderColor(Color(1, 0, 0, 1));
    EXPECT_FALSE(view->placeHolderLabel());
    EXPECT_EQ(view->viewWithTag(UIPlaceHolderTextView::kPlaceholderLabelTag), nullptr);
    EXPECT_FALSE(view->showsPlaceholder());
    // A hint set and taken away again shows nothing.
    view->setPlaceholder("Notes");
    EXPECT_DOUBLE_EQ(hintAlpha(), 0.7);
    // Clearing the hint keeps the label but hides it, so hintAlpha reads 0 rather than -1.
    view->setPlaceholder("");
    EXPECT_DOUBLE_EQ(hintAlpha(), 0);
}

TEST_F(PlaceHolderTextViewTest, TheLabelSitsBehindInTheViewsFontAndWraps) {
    auto other = std::make_shared<Label>(Rect(0, 0, 10, 10));
    // Another subview is added first, so the test shows the label is placed behind it, at the
    // front of subviews.
    view->addSubview(other);
    view->setFont(Font(15, false));
    view->setPlaceholderColor(Color(0.5, 0.5, 0.5, 1));
    view->setPlaceholder(
        "A long hint that does not fit on one line of this narrow view and so wraps over several lines of it");
    root->view()->addSubview(view);
    auto label = view->placeHolderLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->tag(), 999);
    EXPECT_EQ(view->subviews().front(), label);  // behind the other subviews
    // The label is inset 8 points from the top left, so its width fits within 300 - 16 = 284. The
    // long hint wraps, so the label is taller than two lines of the 15-point font, less half a
    // point of tolerance.
    EXPECT_EQ(label->frame().x(), 8);
    EXPECT_EQ(label->frame().y(), 8);
    EXPECT_LE(label->frame().width(), 300 - 16);
    EXPECT_GT(label->frame().height(), 2 * Font(15, false).lineHeight() - 0.5);
    EXPECT_EQ(label->numberOfLines(), 0);
    // The label takes the view's font and placeholder colour and has a clear background.
    EXPECT_EQ(label->font(), Font(15, false));
    EXPECT_EQ(label->textColor(), Color(0.5, 0.5, 0.5, 1));
    EXPECT_EQ(label->backgroundColor(), Color::clear());
    EXPECT_EQ(view->placeholderColor(), Color(0.5, 0.5, 0.5, 1));
}

}  // namespace
}  // namespace platform::ui::test
