// The colour choice screen: the luminance warning, editing the two colours with the swatches,
// the wheel and the slider, Reset, Done (stored for the generator, handed over, warning shown)
// and Cancel (nothing stored), on the phone and the tablet; a code drawn in chosen colours is
// still read.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/Keys.h"
#include "creation/ColorChoice.h"
#include "creation/ColorPickerViewController_iPad.h"
#include "creation/ColorPickerViewController_iPhone.h"
#include "creation/QRCodeGenerator.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ColorArchive.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/screens/ScreenTest.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
using platform::Color;

// The exact text of the low-contrast alert, compared whole both in the rule tests and on screen.
constexpr const char* kWarningMessage =
    "The luminance difference between the background and foreground colors is low and the resulting image may "
    "not be scannable. This is just an estimation and cannot be calculated precisely.";

// What the screen answered through its request.
struct Answers {
    // How many times the screen reported Done.
    int done = 0;
    // How many times the screen reported Cancel.
    int cancelled = 0;
    // The colours from the last Done; left default until Done is called.
    Color foreground, background;
};

// Builds the request the screens are constructed with; its callbacks write into answers, which
// must outlive the screen.
ColorChoiceRequest requestFor(Answers& answers, Color foreground, Color background, bool iPad = false) {
    ColorChoiceRequest request;
    request.foreground = foreground;
    request.background = background;
    request.isIPad = iPad;
    // Each Done counts and overwrites the last colours, so a test sees only the latest choice.
    request.done = [&answers](const Color& fg, const Color& bg) {
        ++answers.done;
        answers.foreground = fg;
        answers.background = bg;
    };
    request.cancelled = [&answers] { ++answers.cancelled; };
    return request;
}

// Reads a colour from the standard defaults; empty when nothing is stored under the key.
std::optional<Color> stored(const char* key) {
    return platform::colorForKey(platform::UserDefaults::standard(), key);
}

// --- the luminance rule

TEST(ColorChoiceRuleTest, TheWarningComesWhenTheLuminancesAreCloserThanTheLimit) {
    // One pair, the expected absolute luma difference and whether it is low.
    struct Case {
        const char* what;
        Color foreground, background;
        double difference;
        bool warning;
    } cases[] = {
        {"black on white", Color::black(), Color::white(), 1.0, false},
        {"black on grey", Color::black(), Color::grey(0.5), 0.5, true},
        {"green on white", Color(0, 1, 0), Color::white(), 0.2848, true},
        {"red on white", Color(1, 0, 0), Color::white(), 0.7874, false},
        {"blue on white", Color(0, 0, 1), Color::white(), 0.9278, false},
        {"white on black", Color::white(), Color::black(), 1.0, false},
        {"the same colour", Color(0.3, 0.2, 0.9), Color(0.3, 0.2, 0.9), 0.0, true},
    };
    for (const auto& c : cases) {
        const double fg = colorLuma(c.foreground), bg = colorLuma(c.background);
        // Both orders are checked through the absolute difference; the rule itself takes the two
        // lumas as arguments.
        EXPECT_NEAR(std::abs(fg - bg), c.difference, 1e-12) << c.what;
        EXPECT_EQ(lumaDifferenceIsLow(fg, bg), c.warning) << c.what;
    }
    // Exactly the limit is enough contrast; anything less is not, either way round.
    EXPECT_FALSE(lumaDifferenceIsLow(0.72, 0.0));
    EXPECT_FALSE(lumaDifferenceIsLow(0.0, 0.72));
    // The largest double below 0.72 is already low, so the limit has no tolerance band.
    EXPECT_TRUE(lumaDifferenceIsLow(std::nextafter(0.72, 0.0), 0.0));
    EXPECT_TRUE(lumaDifferenceIsLow(0.0, std::nextafter(0.72, 0.0)));
}

// Two separate warnings: low contrast, and a foreground lighter than its background; when both
// apply they are joined by a blank line.
TEST(ColorChoiceRuleTest, LightCodesOnDarkBackgroundsAreWarnedOfToo) {
    // The two message texts, kept separate so the combined case can be built from them.
    const std::string low = kWarningMessage, light = "Many readers cannot read light codes on a dark background.";
    struct Case {
        const char* what;
        Color foreground, background;
        std::string message;
    } cases[] = {
        {"black on white", Color::black(), Color::white(), ""},
        {"navy on yellow", Color(0, 0, 0.5), Color(1, 1, 0), ""},
        {"white on black", Color::white(), Color::black(), light},
        {"yellow on navy", Color(1, 1, 0), Color(0, 0, 0.5), light},
        {"black on grey", Color::black(), Color::grey(0.5), low},
        {"light grey on grey", Color::grey(0.6), Color::grey(0.5), low + "\n\n" + light},
        {"the same colour", Color::grey(0.5), Color::grey(0.5), low},
    };
    for (const auto& c : cases) {
        const double fg = colorLuma(c.foreground), bg = colorLuma(c.background);
        // The lighter test must agree with whether the light text appears in the message.
        EXPECT_EQ(foregroundIsLighter(fg, bg), c.message.find(light) != std::string::npos) << c.what;
        EXPECT_EQ(colorWarningMessage(fg, bg), c.message) << c.what;
    }
}

// Colours are made storable before archiving, so the generator can always read them back.
TEST(ColorChoiceRuleTest, StoredColoursAreAlwaysReadableByTheGenerator) {
    // Components that are not numbers would make the archive unreadable: they are stored as 0.
    const Color broken(std::nan(""), 2.0, -1.0, std::numeric_limits<double>::infinity());
    // Not-a-number becomes 0 and the others are clamped to 0..1: 2 and infinity give 1, −1 gives
    // 0.
    EXPECT_EQ(storableColor(broken), Color(0, 1, 0, 1));
    // A colour already in range, alpha included, is stored unchanged.
    EXPECT_EQ(storableColor(Color(0.2, 0.4, 0.6, 0.5)), Color(0.2, 0.4, 0.6, 0.5));
}

// --- the phone screen

class PhoneColorChoiceTest : public ScreenTest {
protected:
    // Builds a phone screen on the given colours and shows it; its answers go to the fixture's
    // answers.
    std::shared_ptr<ColorPickerViewController_iPhone> open(Color foreground, Color background) {
        auto screen = std::make_shared<ColorPickerViewController_iPhone>(requestFor(answers, foreground, background));
        show(screen);
        return screen;
    }
    // Shared by every screen a test opens, so counts add up across screens.
    Answers answers;
};

// The phone screen starts by editing the background; its wheel, labels and swatches show the
// colours it was given.
TEST_F(PhoneColorChoiceTest, TheScreenOpensOnTheBackgroundWithBothColoursShown) {
    // Tracking must be started before the screen opens for its page hit to be recorded.
    platform::AnalyticsTracker::shared().startTracker("test", 0);
    auto screen = open(Color(0, 0, 0.5), Color(1, 1, 0.8));
    EXPECT_TRUE(screen->settingBackground());
    EXPECT_FALSE(screen->isIPad());
    // On the phone the picker sits in the content screen's view, found by its tag.
    EXPECT_EQ(screen->picker(), screen->contentScreen()->view()->viewWithTag(ColorPickerViewController::kPickerTag));
    EXPECT_EQ(screen->picker()->frame(), platform::Rect(16, 10, 300, 240));
    EXPECT_EQ(screen->picker()->selectedColor(), Color(1, 1, 0.8));
    EXPECT_EQ(screen->bgView1()->backgroundColor(), Color(1, 1, 0.8));
    EXPECT_EQ(screen->bgView2()->backgroundColor(), Color(1, 1, 0.8));
    EXPECT_EQ(screen->fgView()->backgroundColor(), Color(0, 0, 0.5));
    // Dark navy on pale yellow has enough contrast and a darker foreground, so no warning.
    EXPECT_FALSE(screen->lumaWarning());
    EXPECT_TRUE(screen->warningButton()->isHidden());
    EXPECT_EQ(screen->swatches()[4]->frame(), platform::Rect(223, 287, 30, 30));
    EXPECT_EQ(screen->swatches()[8]->color(), Color(1, 0, 1));

    const std::string text = driver.render();
    // Each line must appear somewhere in the driver's text rendering of the screen.
    for (const char* line : {"[Cancel]  Colors  [Done]", "Color: #FFFFCC", "Background: #FFFFCC", "Foreground: #000080",
                             "[Gray]", "*Background* | Foreground", "[Reset]"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("[Warning]"), std::string::npos) << text;
    const auto& hits = platform::AnalyticsTracker::shared().recordedHits();
    ASSERT_FALSE(hits.empty());
    // The last hit is the phone screen's page name.
    EXPECT_EQ(hits.back().action, "Color Picker - iPhone");
}

// The warning is worked out again whenever either colour changes, and it covers both rules.
TEST_F(PhoneColorChoiceTest, TheWarningFollowsEveryChangeOfAColour) {
    struct Case {
        Color foreground, background;
        bool warning;
    } cases[] = {
        {Color::black(), Color::white(), false},
        {Color::black(), Color::grey(0.5), true},
        {Color(0, 1, 0), Color::white(), true},
        // Light on dark: enough contrast, but many readers do not read it.
        {Color::white(), Color::black(), true},
        {Color(1, 1, 0), Color(0, 0, 0.5), true},
        // A background no one can see is exported on white: it is judged as that white.
        {Color::black(), Color::clear(), false},
        {Color(0, 0, 0.5), Color(0.2, 0.4, 0.6, 0), false},
        {Color::white(), Color::clear(), true},
        // One barely seen is exported in its own colour.
        {Color::black(), Color(0, 0, 0, 0.01), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.foreground.toString() + " on " + c.background.toString());
        // A new screen for each case, so every case starts from the screen's first warning check.
        auto screen = open(c.foreground, c.background);
        EXPECT_EQ(screen->lumaWarning(), c.warning);
        EXPECT_EQ(screen->warningButton()->isHidden(), !c.warning);
    }
    // Black on white, then a grey background from the swatches: the warning shows and explains.
    auto screen = open(Color::black(), Color::white());
    ASSERT_TRUE(driver.tap("Gray"));
    // The grey swatch sets the background, since the screen starts on the background.
    settle();
    EXPECT_TRUE(screen->lumaWarning());
    // Grey 0.5 has luma 0.5, a difference of 0.5 from black, which is below 0.72.
    EXPECT_DOUBLE_EQ(screen->backgroundLuma(), 0.5);
    EXPECT_TRUE(driver.isShowing("[Warning]"));
    ASSERT_TRUE(driver.tap("Warning"));
    auto alert = window->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Warning");
    EXPECT_EQ(alert->message(), kWarningMessage);
    ASSERT_TRUE(driver.dismissAlert("OK"));
    // White again: the warning goes.
    ASSERT_TRUE(driver.tap("White"));
    EXPECT_FALSE(screen->lumaWarning());
    EXPECT_FALSE(driver.isShowing("[Warning]"));
    // Taps on swatches and on the warning neither finish nor cancel the screen.
    EXPECT_EQ(answers.done + answers.cancelled, 0);
}

// Done stores both colours, hands them over and shows any warning; it never blocks the choice.
TEST_F(PhoneColorChoiceTest, DoneStoresBothColoursForTheGeneratorAndHandsThemOverEvenWithTheWarning) {
    auto screen = open(Color::black(), Color::white());
    ASSERT_TRUE(driver.tap("Gray"));
    // Nothing is stored before Done.
    EXPECT_FALSE(stored(kForegroundColorKey));
    EXPECT_FALSE(stored(kBackgroundColorKey));

    // Done is tapped while the grey background is low contrast against black.
    ASSERT_TRUE(driver.tap("Done"));
    // The warning is shown, and the choice is taken all the same.
    auto alert = window->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), kWarningMessage);
    EXPECT_EQ(answers.done, 1);
    EXPECT_EQ(answers.foreground, Color::black());
    EXPECT_EQ(answers.background, Color::grey(0.5));
    // A swatch's grey stays a grey, stored in the grey form.
    EXPECT_EQ(platform::UserDefaults::standard().dataForKey(kBackgroundColorKey),
              platform::archiveColor(Color::grey(0.5)));
    EXPECT_EQ(platform::UserDefaults::standard().dataForKey(kBackgroundColorKey)->at(5), 1);

    // The generator reads them, also from the file (the phone writes it at once).
    QRCodeGenerator generator;
    // The generator reads the colours from the same defaults the screen wrote to.
    generator.loadColors(platform::UserDefaults::standard());
    EXPECT_EQ(generator.foregroundColor(), Color::black());
    EXPECT_EQ(generator.backgroundColor(), Color::grey(0.5));
    // A second defaults object on the same file, which sees the colours only if the phone screen
    // wrote them to disk.
    platform::UserDefaults fromDisk(platform::UserDefaults::standard().file());
    EXPECT_EQ(platform::colorForKey(fromDisk, kBackgroundColorKey), Color::grey(0.5));
    EXPECT_EQ(platform::colorForKey(fromDisk, kForegroundColorKey), Color::black());
    EXPECT_EQ(answers.cancelled, 0);
}

// Yellow on black has enough contrast but is lighter than its background, so it is warned of and
// kept.
TEST_F(PhoneColorChoiceTest, LightOnDarkIsWarnedOfAndKept) {
    auto screen = open(Color::black(), Color::white());
    // The screen starts on the background, so this swatch sets it.
    ASSERT_TRUE(driver.tap("Black"));  // the background
    ASSERT_TRUE(driver.selectSegment("Foreground"));
    ASSERT_TRUE(driver.tap("Yellow"));
    EXPECT_TRUE(screen->lumaWarning());
    EXPECT_TRUE(driver.isShowing("[Warning]"));
    ASSERT_TRUE(driver.tap("Done"));
    auto alert = window->visibleAlert();
    ASSERT_TRUE(alert);
    // Only the light-on-dark text, since the contrast itself is high enough.
    EXPECT_EQ(alert->message(), "Many readers cannot read light codes on a dark background.");
    // The screen never refuses the colours.
    EXPECT_EQ(answers.done, 1);
    EXPECT_EQ(answers.foreground, Color(1, 1, 0));
    EXPECT_EQ(answers.background, Color::black());
    EXPECT_EQ(stored(kForegroundColorKey), Color(1, 1, 0));
    EXPECT_EQ(stored(kBackgroundColorKey), Color::black());
}

// Cancel drops every edit and leaves the stored archives unchanged, even after Reset.
TEST_F(PhoneColorChoiceTest, CancelAfterChangesLeavesTheStoredColoursAsTheyWere) {
    auto& defaults = platform::UserDefaults::standard();
    platform::setColorForKey(defaults, kForegroundColorKey, Color(0.5, 0, 0));
    platform::setColorForKey(defaults, kBackgroundColorKey, Color(1, 1, 0.5));
    // The raw archived data is kept, so the check below is on exact bytes and not on decoded
    // colours.
    const auto fgBefore = defaults.dataForKey(kForegroundColorKey), bgBefore = defaults.dataForKey(kBackgroundColorKey);

    auto screen = open(Color(0.5, 0, 0), Color(1, 1, 0.5));
    ASSERT_TRUE(driver.tap("Cyan"));
    ASSERT_TRUE(driver.selectSegment("Foreground"));
    ASSERT_TRUE(driver.tap("Blue"));
    // Edits live only in the screen's temporary colours until Done.
    EXPECT_EQ(screen->foregroundTempColor(), Color(0, 0, 1));
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_EQ(answers.cancelled, 1);
    EXPECT_EQ(answers.done, 0);
    EXPECT_EQ(defaults.dataForKey(kForegroundColorKey), fgBefore);
    EXPECT_EQ(defaults.dataForKey(kBackgroundColorKey), bgBefore);

    // Reset, then Cancel: still nothing changes outside the screen.
    auto again = open(Color(0.5, 0, 0), Color(1, 1, 0.5));
    ASSERT_TRUE(driver.tap("Reset"));
    // Reset puts the temporary colours back to black on white.
    EXPECT_EQ(again->foregroundTempColor(), Color::black());
    EXPECT_EQ(again->backgroundTempColor(), Color::white());
    // The picker follows the reset background, since the background is still the colour being
    // edited.
    EXPECT_EQ(again->picker()->selectedColor(), Color::white());
    EXPECT_TRUE(driver.isShowing("Background: #FFFFFF"));
    EXPECT_TRUE(driver.isShowing("Foreground: #000000"));
    ASSERT_TRUE(driver.tap("Cancel"));
    // The fixture's answers are shared, so this is the second Cancel in all.
    EXPECT_EQ(answers.cancelled, 2);
    EXPECT_EQ(answers.done, 0);
    EXPECT_EQ(defaults.dataForKey(kForegroundColorKey), fgBefore);
    EXPECT_EQ(defaults.dataForKey(kBackgroundColorKey), bgBefore);
}

// The switch chooses which temporary colour the wheel and slider write to; switching itself
// changes no colour.
TEST_F(PhoneColorChoiceTest, TheWheelAndTheSliderEditTheColourTheSwitchChose) {
    auto screen = open(Color::black(), Color::white());
    // Switching shows the foreground in the control and changes neither colour.
    ASSERT_TRUE(driver.selectSegment("Foreground"));
    settle();
    EXPECT_FALSE(screen->settingBackground());
    EXPECT_EQ(screen->picker()->selectedColor(), Color::black());
    EXPECT_EQ(screen->foregroundTempColor(), Color::black());
    EXPECT_EQ(screen->backgroundTempColor(), Color::white());

    // Full brightness, then a drag to the left rim: cyan; then half brightness.
    ASSERT_TRUE(driver.setSlider("Brightness", 1.0));
    // At full brightness the left rim of the wheel gives cyan, (0, 1, 1).
    ASSERT_TRUE(driver.drag("Color Wheel", {102, 102}, {2, 102}));
    // Brightness scales the whole colour: cyan at 0.25 gives (0, 0.25, 0.25).
    ASSERT_TRUE(driver.setSlider("Brightness", 0.25));
    const Color chosen = screen->foregroundTempColor();
    EXPECT_NEAR(chosen.red, 0, 1e-12);
    EXPECT_NEAR(chosen.green, 0.25, 1e-12);
    EXPECT_NEAR(chosen.blue, 0.25, 1e-12);
    EXPECT_EQ(chosen.alpha, 1.0);
    EXPECT_EQ(screen->fgView()->backgroundColor(), chosen);
    EXPECT_EQ(screen->backgroundTempColor(), Color::white());
    EXPECT_EQ(screen->bgView1()->backgroundColor(), Color::white());
    // 0.25 × 255 = 63.75, which is shown rounded as 40 hexadecimal in each of green and blue.
    EXPECT_TRUE(driver.isShowing("Foreground: #004040")) << driver.render();
    // The dark teal has a difference from white of more than 0.72, so no warning.
    EXPECT_FALSE(screen->lumaWarning());

    // Back to the background: the control shows white; Done hands over both edited colours.
    ASSERT_TRUE(driver.selectSegment("Background"));
    // Switching back shows the background colour in the control again.
    EXPECT_EQ(screen->picker()->selectedColor(), Color::white());
    ASSERT_TRUE(driver.tap("Done"));
    // No alert on Done, because neither rule fires for these colours.
    EXPECT_FALSE(window->visibleAlert());
    EXPECT_EQ(answers.done, 1);
    EXPECT_EQ(answers.foreground, chosen);
    EXPECT_EQ(answers.background, Color::white());
    // The wheel's colour is stored as it was handed over.
    EXPECT_EQ(stored(kForegroundColorKey), chosen);
}

// Colours edited through a swatch, the wheel and the slider still give a code that the reader
// decodes, and the drawing uses the foreground colour.
TEST_F(PhoneColorChoiceTest, ACodeDrawnInTheChosenColoursIsStillRead) {
    open(Color::black(), Color::white());
    // A pale yellow background from the swatch and the slider...
    ASSERT_TRUE(driver.tap("Yellow"));
    // A tap in place on the wheel, with the background still the colour being edited.
    ASSERT_TRUE(driver.drag("Color Wheel", {127, 59}, {127, 59}, 1));
    // ...and a dark blue foreground.
    ASSERT_TRUE(driver.selectSegment("Foreground"));
    ASSERT_TRUE(driver.tap("Blue"));
    ASSERT_TRUE(driver.setSlider("Brightness", 0.45));
    ASSERT_TRUE(driver.tap("Done"));
    ASSERT_EQ(answers.done, 1);

    QRCodeGenerator generator;
    // Scale 1 keeps the drawn image at its base size for reading.
    generator.setScreenScale(1);
    generator.loadColors(platform::UserDefaults::standard());
    EXPECT_EQ(generator.foregroundColor(), answers.foreground);
    EXPECT_EQ(generator.backgroundColor(), answers.background);
    // Both colours really left black on white, so the read below is of a coloured code.
    EXPECT_NE(platform::hexString(generator.backgroundColor()), "FFFFFF");
    EXPECT_NE(platform::hexString(generator.foregroundColor()), "000000");
    generator.setCode("http://example.com/colours");
    ASSERT_TRUE(generator.drawCode());
    // The drawn image must decode to the same text.
    EXPECT_EQ(readSymbol(*generator.codeImage()), "http://example.com/colours");
    // The vector output fills with the chosen foreground's hexadecimal form.
    EXPECT_NE(generator.codeVector().find("fill=\"#" + platform::hexString(answers.foreground) + "\""),
              std::string::npos);
}

// --- the tablet screen

class TabletColorChoiceTest : public ScreenTest {
protected:
    // Screens run with the tablet profile.
    bool tablet() const override { return true; }
    Answers answers;
};

// The tablet screen is its own content screen, uses the navigation stack's bar and toolbar, and
// turns with the device; its Done and Cancel act as on the phone.
TEST_F(TabletColorChoiceTest, TheScreenUsesThePopoversStackAndTurnsWithTheDevice) {
    platform::AnalyticsTracker::shared().startTracker("test", 0);
    auto screen =
        std::make_shared<ColorPickerViewController_iPad>(requestFor(answers, Color::black(), Color::white(), true));
    // As the generator wraps it: its own navigation stack with the toolbar shown.
    auto nav = ui::NavigationController::withRoot(screen);
    nav->setToolbarHidden(false);
    show(nav);
    EXPECT_TRUE(screen->isIPad());
    // On the tablet the picker lives in the screen's own view, not in a separate content screen.
    EXPECT_EQ(screen->contentScreen(), screen);
    EXPECT_EQ(screen->view()->viewWithTag(ColorPickerViewController::kPickerTag), screen->picker());
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), screen->cancelButton());
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), screen->doneButton());
    // Three items: the switch, then the middle item, then Reset.
    ASSERT_EQ(screen->toolbarItems().size(), 3u);
    EXPECT_EQ(screen->toolbarItems()[0]->customView(), screen->switcher());
    EXPECT_EQ(screen->toolbarItems()[2], screen->resetButton());
    EXPECT_EQ(screen->switcher()->frame().size, platform::Size(200, 30));
    for (auto o : {ui::InterfaceOrientation::Portrait, ui::InterfaceOrientation::LandscapeLeft,
                   ui::InterfaceOrientation::PortraitUpsideDown, ui::InterfaceOrientation::LandscapeRight})
        EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(o));
    const auto& hits = platform::AnalyticsTracker::shared().recordedHits();
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.back().action, "Color Picker - iPad");

    // Switched to the foreground first, so the red swatch sets the foreground.
    ASSERT_TRUE(driver.selectSegment("Foreground"));
    ASSERT_TRUE(driver.tap("Red"));
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_EQ(answers.done, 1);
    EXPECT_EQ(answers.foreground, Color(1, 0, 0));
    EXPECT_EQ(answers.background, Color::white());
    EXPECT_EQ(stored(kForegroundColorKey), Color(1, 0, 0));
    EXPECT_EQ(stored(kBackgroundColorKey), Color::white());
    // Cancel after Done still calls the cancel callback, and the colours stored by Done stay.
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_EQ(answers.cancelled, 1);
}

}  // namespace
}  // namespace tesmora::test
