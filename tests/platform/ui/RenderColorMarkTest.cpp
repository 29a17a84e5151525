// A terminal shows no colour: text whose colour carries meaning (a warning's red, a limit's
// orange) is followed by the colour's name in the screen's text, and only there.
#include <gtest/gtest.h>

#include "platform/ui/Containers.h"
#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

// Only reds and oranges that can be seen get a mark. Every other hue, a red too dark to tell or
// fully transparent, gets an empty string.
TEST(ColorMark, WarningColoursAreNamedAndTheOthersLeftAlone) {
    struct Case {
        const char* what;
        Color color;
        std::string mark;
    };
    const Case cases[] = {
        {"red", Color(1, 0, 0), " (red)"},
        {"a darker red", Color(0.78, 0, 0), " (red)"},
        {"a red with a touch of blue", Color(1, 0, 0.2), " (red)"},
        {"orange", Color::orange(), " (orange)"},
        {"a reddish orange", Color(1, 0.3, 0), " (orange)"},
        {"black", Color::black(), ""},
        {"dark grey", Color::darkGray(), ""},
        {"white", Color::white(), ""},
        {"a slate blue", Color(0.22, 0.33, 0.53), ""},
        {"yellow", Color::yellow(), ""},
        {"green", Color(0, 0.6, 0), ""},
        {"magenta", Color(1, 0, 1), ""},
        {"a pale pink", Color(1, 0.8, 0.8), ""},
        {"a red too dark to tell", Color(0.3, 0, 0), ""},
        {"a red no one sees", Color(1, 0, 0, 0), ""},
        {"a red of components out of range", Color(2, -1, -1), " (red)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colorMark(c.color), c.mark) << c.what;
        // hasColorMark has to find a mark exactly when colorMark produced one, and no false mark
        // on plain text.
        EXPECT_EQ(hasColorMark("text" + c.mark), !c.mark.empty()) << c.what;
    }
}

class RenderColorMarkTest : public UiTest {};

TEST_F(RenderColorMarkTest, LabelsAndRowsShowTheirColourWhileTheirTextStaysAsItIs) {
    auto screen = std::make_shared<ViewController>();
    window->setRootViewController(NavigationController::withRoot(screen));
    auto counter = std::make_shared<Label>(Rect{10, 10, 100, 20});
    counter->setText("154");
    counter->setTextColor(Color::orange());
    auto plain = std::make_shared<Label>(Rect{10, 40, 100, 20});
    plain->setText("Notes");
    plain->setTextColor(Color::darkGray());
    auto row = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "Cell");
    row->setFrame({0, 70, 320, 44});
    row->textLabel()->setText("Starts");
    row->detailTextLabel()->setText("Jan 5, 2027, 6:00 PM");
    row->detailTextLabel()->setTextColor(Color(1, 0, 0));
    // Each view is cast to View so that the braced list holds one element type and can be
    // iterated.
    for (const auto& v : {std::static_pointer_cast<View>(counter), std::static_pointer_cast<View>(plain),
                          std::static_pointer_cast<View>(row)})
        screen->view()->addSubview(v);

    const std::string shown = driver.render();
    // Newlines on both sides make the match cover a whole rendered line, so the mark comes right
    // after the text.
    EXPECT_NE(shown.find("\n154 (orange)\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nNotes\n"), std::string::npos) << shown;
    // A Value1 row renders as "label: detail". The mark follows the red detail text at the end of
    // the line.
    EXPECT_NE(shown.find("\nStarts: Jan 5, 2027, 6:00 PM (red)\n"), std::string::npos) << shown;
    // What the program and its scripts find the row and the label by is their text alone.
    EXPECT_EQ(row->rowText(), "Starts: Jan 5, 2027, 6:00 PM");
    EXPECT_EQ(counter->text(), "154");
    EXPECT_EQ(counter->driverText(), "154");
}

}  // namespace
}  // namespace platform::ui::test
