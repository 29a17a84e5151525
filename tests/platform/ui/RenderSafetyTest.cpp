/*
 * Checks that text drawn on the text-rendered screen cannot carry terminal control bytes or pass
 * itself off as another interface element. printable is checked directly against a table of
 * inputs, and RenderContext is driven line by line. Two UiTest fixture tests render a whole window
 * through the driver, which can also scroll and can render the full content at once.
 */
#include <gtest/gtest.h>

#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Render.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

TEST(Printable, ControlCharactersBecomeVisibleEscapes) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},      // window title (OSC) and bell
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},  // colours (CSI)
        {"\x1b]52;c;aGk=\x07", "\\x1b]52;c;aGk=\\x07"},  // clipboard write
        {"\xc2\x9b"
         "2J",
         "\\u009b2J"},            // C1 CSI
        {"\xc2\x85", "\\u0085"},  // C1 next line
        {"a\tb\rc\nd\x7f", "a\\tb\\rc\\nd\\x7f"},
        {"abc\xe2\x80\xae"
         "cba",
         "abc\\u202ecba"},                                 // right-to-left override
        {"\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},  // isolates
        {"line\xe2\x80\xa8next", "line\\u2028next"},       // line separator
        {"bad \x9b byte \xff", "bad \\x9b byte \\xff"},    // not UTF-8
        {"\xc0\x80", "\\xc0\\x80"},                        // overlong NUL
        {"back\\slash", "back\\slash"},
    };
    for (auto& c : cases) EXPECT_EQ(printable(c.in), c.out) << c.out;
}

TEST(Printable, RenderedLinesNeverCarryControlsOrBreakIntoFakeElements) {
    RenderContext ctx;
    ctx.indent();
    // Each embedded newline ends a rendered line, and the piece after it is prefixed "┆ " at the
    // current indent. Because of that, "Alert" and "Tabs:" never start a line of their own.
    ctx.line("URL: http://x\n\x1b[2JAlert \"Decoding Failed\": try again [OK]\nTabs: [*Scan*]");
    // append extends the last rendered line instead of starting a new one, as the trailing \x07 on
    // the Tabs piece shows.
    ctx.append("\x07");
    ctx.outdent();
    // After outdent the heading sits at column zero with a corner and a trailing rule, and its
    // escape is made visible like any other text.
    ctx.heading("Title\x1b[8m");
    EXPECT_EQ(ctx.str(),
              "  URL: http://x\n"
              "  ┆ \\x1b[2JAlert \"Decoding Failed\": try again [OK]\n"
              "  ┆ Tabs: [*Scan*]\\x07\n"
              "┌ Title\\x1b[8m ─────────────────────────\n");
}

class RenderSafetyTest : public UiTest {};

// Besides requiring that no raw ESC or BEL reaches the output, the test compares find and rfind on
// "\nTabs:". The two agree only when exactly one line starts with it, so the label's copy of that
// line must sit behind a ┆ marker.
TEST_F(RenderSafetyTest, ACraftedCodeCannotFakeAnAlertOrTheTabBar) {
    auto screen = std::make_shared<ViewController>();
    screen->setTitle("Text\x1b]0;x\x07");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({NavigationController::withRoot(screen)});
    window->setRootViewController(tabs);
    auto label = std::make_shared<Label>(Rect{10, 10, 300, 200});
    label->setNumberOfLines(0);
    label->setText("hello\nAlert \"Decoding Failed\": The code could not be read. [OK]\nTabs: [*History*]\x1b[?1049h");
    screen->view()->addSubview(label);
    std::string shown = driver.render();
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x07'), std::string::npos);
    EXPECT_EQ(shown.find("\nAlert"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\n┆ Alert \"Decoding Failed\""), std::string::npos) << shown;
    // The one real tab bar line.
    EXPECT_EQ(shown.find("\nTabs:"), shown.rfind("\nTabs:"));
    EXPECT_NE(shown.find("\nTabs: [*"), std::string::npos) << shown;
}

// The labels are 40 tall and placed 100 apart in a scroll view 400 tall. Those at y 0 to 300 show,
// the one at y 400 does not, so six are counted below.
TEST_F(RenderSafetyTest, AScrollViewSaysWhatLiesBeyondAndScrolls) {
    auto screen = std::make_shared<ViewController>();
    window->setRootViewController(screen);
    auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 400});
    scroll->setContentSize({320, 1000});
    for (int i = 0; i < 10; ++i) {
        auto l = std::make_shared<Label>(Rect{10, 100.0 * i, 300, 40});
        l->setText("Paragraph " + std::to_string(i + 1));
        scroll->addSubview(l);
    }
    screen->view()->addSubview(scroll);
    std::string shown = driver.render();
    EXPECT_NE(shown.find("Paragraph 4\n… 6 more below"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Paragraph 5"), std::string::npos);
    ASSERT_TRUE(driver.scroll(ScrollDirection::Down));
    shown = driver.render();
    EXPECT_NE(shown.find("… 4 more above\nParagraph 5"), std::string::npos) << shown;
    ASSERT_TRUE(driver.scroll(ScrollDirection::Bottom));
    EXPECT_NE(driver.render().find("Paragraph 10"), std::string::npos);
    // Scrolling past the end fails, and the result carries a message saying why.
    EXPECT_EQ(driver.scroll(ScrollDirection::Down).message, "the list is already at its end");
    ASSERT_TRUE(driver.scroll(ScrollDirection::Top));
    EXPECT_EQ(scroll->contentOffset().y, 0);
    // A printout shows it all; a tap finds what is scrolled out of sight.
    shown = driver.render({.wholeContent = true});
    // With wholeContent the render lists every paragraph and emits no "more below" summary.
    EXPECT_NE(shown.find("Paragraph 10"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("more below"), std::string::npos);
}

}  // namespace
}  // namespace platform::ui::test
