// The tablet generator pane in a host that plays the tablet's main screen: layout in both
// orientations, the controls after a failed drawing, the pop-overs and the sheet on rotation.
#include <gtest/gtest.h>

#include "core/Keys.h"
#include "creation/CodeGeneratorViewController_iPad.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Window.h"
#include "tests/support/screens/RecordingNavigator.h"
#include "tests/support/screens/ScreenTest.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
using platform::Rect;

// Collects what the pane sends its delegate, in arrival order: every display rectangle and every
// full-screen request. The tests read the last rectangle or compare counts before and after an
// action.
class RecordingHost : public CodeGeneratorDelegate {
public:
    void codeGeneratorSetCodeDisplayRect(const Rect& rect) override { rects.push_back(rect); }
    void codeGeneratorFullScreenCodeViewRequestedWithCopyOfImage(std::shared_ptr<platform::Image> image) override {
        fullScreen.push_back(std::move(image));
    }
    std::vector<Rect> rects;
    std::vector<std::shared_ptr<platform::Image>> fullScreen;
};

class GeneratorPaneTest : public ScreenTest {
protected:
    // Returns true so the base sets the screen up as a tablet's; the first test checks that the
    // pane then reports isIPad.
    bool tablet() const override { return true; }
    void SetUp() override {
        ScreenTest::SetUp();
        // Stores the margin before any pane draws, so sizes such as the 482-point code button do
        // not depend on a value an earlier test left in the defaults.
        platform::UserDefaults::standard().setInteger(kQRCodeMarginKey, 4);
        host = std::make_shared<ui::ViewController>();
        show(host);
    }
    // As the main screen does: a pane for the code, its view in the host's, slid into sight.
    std::shared_ptr<CodeGeneratorViewController_iPad> showPane(const std::string& code) {
        // The recorder is attached before the code is set, and Portrait is set before the view
        // joins the host. After that, the first layout the tests check is the portrait one, and
        // its rectangle reaches the recorder.
        auto p = std::make_shared<CodeGeneratorViewController_iPad>(navigator);
        p->setDelegate(recorder);
        p->setCode(code);
        p->setInterfaceOrientation(ui::InterfaceOrientation::Portrait);
        host->view()->addSubview(p->view());
        slideIn(*p);
        return p;
    }
    // Keeps the frame's y, width and height and moves only x to 0. After
    // realignFrameWithOrientation the pane sits at x = -702, its own width to the left, so this
    // brings it fully into sight before anything is tapped.
    static void slideIn(CodeGeneratorViewController_iPad& p) {
        Rect f = p.view()->frame();
        p.view()->setFrame(Rect(0, f.y(), f.width(), f.height()));
        settle();
    }

    // A new fixture is built for each test, so the navigator's recorded screens and the host's
    // rectangles start empty every time.
    std::shared_ptr<RecordingNavigator> navigator = std::make_shared<RecordingNavigator>();
    std::shared_ptr<RecordingHost> recorder = std::make_shared<RecordingHost>();
    std::shared_ptr<ui::ViewController> host;
};

TEST_F(GeneratorPaneTest, PortraitAndLandscapeLayouts) {
    auto p = showPane("http://example.com/pane");
    EXPECT_TRUE(p->isIPad());
    EXPECT_EQ(readSymbol(*p->codeImage()), "http://example.com/pane");
    EXPECT_EQ(p->codeButton()->frame(), Rect(143, 0, 482, 482));
    EXPECT_EQ(p->actionButton()->frame(), Rect(645, 444, 40, 28));
    EXPECT_EQ(p->settingsButton()->frame(), Rect(645, 394, 40, 28));
    EXPECT_EQ(p->colorButton()->frame(), Rect(645, 344, 40, 28));
    EXPECT_EQ(p->encryptButton()->frame(), Rect(645, 294, 40, 28));
    EXPECT_EQ(p->magnifyButton()->frame(), Rect(83, 394, 40, 28));
    EXPECT_EQ(p->encodingLabel()->frame(), Rect(23, 453, 100, 21));
    // The sheet's rectangle is the action button grown 10 points up and 10 to the left: 645 → 635,
    // 444 → 434, 40×28 → 50×38. The two popover rectangles below grow their buttons only 10 points
    // upward.
    EXPECT_EQ(p->actionSheetRect(), Rect(635, 434, 50, 38));
    EXPECT_EQ(p->settingsPopoverRect(), Rect(645, 384, 40, 38));
    EXPECT_EQ(p->colorPopoverRect(), Rect(645, 334, 40, 38));
    ASSERT_FALSE(recorder->rects.empty());
    EXPECT_EQ(recorder->rects.back(), Rect(143, 0, 482, 482));
    EXPECT_EQ(p->encodingLabel()->text(), "UTF-8");

    // A rotation takes both calls in this order; only after realignFrameWithOrientation is the
    // landscape frame in place.
    p->willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft, 0.3);
    p->realignFrameWithOrientation(ui::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(p->view()->frame(), Rect(-702, 473, 702, 226));
    EXPECT_EQ(p->codeButton()->frame(), Rect(238, 0, 226, 226));
    // In landscape the four buttons keep their 50-point spacing from portrait (444, 394, 344, 294
    // there; 188, 138, 88, 38 here).
    EXPECT_EQ(p->actionButton()->frame().origin, platform::Point(484, 188));
    EXPECT_EQ(p->settingsButton()->frame().origin, platform::Point(484, 138));
    EXPECT_EQ(p->colorButton()->frame().origin, platform::Point(484, 88));
    EXPECT_EQ(p->encryptButton()->frame().origin, platform::Point(484, 38));
    EXPECT_EQ(recorder->rects.back(), Rect(238, 0, 226, 226));

    // The code and the magnify button ask the host for the full-screen code, with a copy.
    slideIn(*p);
    // One request comes from the magnify button and one from the code button itself, hence the
    // count of two.
    ASSERT_TRUE(driver.tap("Full Screen"));
    ASSERT_TRUE(driver.tap("QR Code"));
    ASSERT_EQ(recorder->fullScreen.size(), 2u);
    // The pointers differ while the pixels match, so the host receives its own image object and
    // not the one the pane displays.
    EXPECT_NE(recorder->fullScreen[0], p->codeImage());
    EXPECT_TRUE(recorder->fullScreen[0]->samePixels(*p->codeImage()));
}

TEST_F(GeneratorPaneTest, AfterAFailedDrawingTheControlsComeBackWithTheCode) {
    // 1500 bytes draw at the level the fixture leaves in place; the test needs a drawn code before
    // it makes the drawing fail.
    auto p = showPane(std::string(1500, 'y'));
    ASSERT_TRUE(p->codeImage());
    const size_t rectsBefore = recorder->rects.size();
    // The level is stored before Settings opens. The failed redraw comes when the popover is
    // dismissed, because 1500 bytes do not fit at level 3.
    platform::UserDefaults::standard().setInteger(kQRCodeErrorCorrectionLevelKey, 3);
    ASSERT_TRUE(driver.tap("Settings"));
    ASSERT_EQ(navigator->settingsScreens.size(), 1u);
    // On the tablet the settings screen has no Done button; closing the popover by tapping outside
    // it ends the settings.
    EXPECT_FALSE(navigator->settingsScreens[0].showDoneButton);
    ASSERT_TRUE(p->settingsPopoverController());
    ASSERT_TRUE(driver.tapOutsidePopover());
    settle();
    EXPECT_FALSE(p->settingsPopoverController());
    ASSERT_TRUE(window->visibleAlert());
    EXPECT_EQ(window->visibleAlert()->title(), "Error");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    // With no drawing, the code button leaves the view and the exports and magnify are disabled.
    // Settings stays enabled and Encrypt stays in place, so the user can still reach a setting
    // that fits.
    EXPECT_FALSE(p->codeImage());
    EXPECT_FALSE(p->codeButton()->superview());
    EXPECT_FALSE(p->actionButton()->isEnabled());
    EXPECT_FALSE(p->magnifyButton()->isEnabled());
    EXPECT_TRUE(p->settingsButton()->isEnabled());
    EXPECT_TRUE(p->encryptButton()->superview());
    EXPECT_EQ(recorder->rects.size(), rectsBefore);  // no code, no rectangle
    // Called directly because the button is disabled; this checks that the method itself opens no
    // sheet while there is no code.
    p->actionTapped();
    EXPECT_FALSE(window->visibleActionSheet());

    // A setting that fits again: the code and every control are back.
    platform::UserDefaults::standard().setInteger(kQRCodeErrorCorrectionLevelKey, 0);
    ASSERT_TRUE(driver.tap("Settings"));
    ASSERT_TRUE(driver.tapOutsidePopover());
    settle();
    ASSERT_TRUE(p->codeImage());
    EXPECT_EQ(p->codeButton()->superview(), p->view());
    EXPECT_TRUE(p->actionButton()->isEnabled());
    EXPECT_TRUE(p->magnifyButton()->isEnabled());
    // Exactly one new rectangle: the redraw that fits again reports once.
    EXPECT_EQ(recorder->rects.size(), rectsBefore + 1);
    EXPECT_EQ(readSymbol(*p->codeImage()), std::string(1500, 'y'));
}

TEST_F(GeneratorPaneTest, TheColourPopoverStaysOnATapOutsideAndClosesWithItsAnswer) {
    auto p = showPane("coloured pane");
    ASSERT_TRUE(driver.tap("Colors"));
    ASSERT_EQ(navigator->colorScreens.size(), 1u);
    EXPECT_TRUE(navigator->colorScreens[0].request.isIPad);
    ASSERT_TRUE(p->popoverController());
    EXPECT_EQ(p->popoverController()->popoverContentSize(), platform::Size(320, 447));
    // Unlike the settings popover, this one stays open after a tap outside it; only the colour
    // screen's answer closes it.
    driver.tapOutsidePopover();
    EXPECT_TRUE(p->popoverController()->isPopoverVisible());
    navigator->colorScreens[0].request.done(platform::Color(0, 0.4, 0, 1), platform::Color::white());
    settle();
    EXPECT_FALSE(p->popoverController());
    // The foreground's green 0.4 × 255 = 102 = 0x66, so the vector drawing's fill reads #006600.
    EXPECT_NE(p->codeVector().find("fill=\"#006600\""), std::string::npos);
    EXPECT_EQ(readSymbol(*p->codeImage()), "coloured pane");

    ASSERT_TRUE(driver.tap("Colors"));
    // A cancelled colour request closes the popover too, and none is left in the window.
    navigator->colorScreens[1].request.cancelled();
    settle();
    EXPECT_FALSE(p->popoverController());
    EXPECT_TRUE(window->visiblePopovers().empty());
}

TEST_F(GeneratorPaneTest, ARotationClosesTheSheetWithoutActingAndKeepsIt) {
    auto p = showPane("rotated");
    ASSERT_TRUE(driver.tap("Action"));
    auto sheet = p->actionSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isShownAsPopover());
    p->willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft, 0.3);
    // The rotation hides the sheet but does not drop it, and it sets the flag that makes the
    // dismissal act on nothing.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(p->actionSheetDismissForRotation());
    EXPECT_EQ(p->actionSheet(), sheet);  // index 3 ("Share on Twitter") did nothing
    EXPECT_FALSE(window->visibleAlert());
    EXPECT_TRUE(p->actionSheetFirstSheet());

    // The host shows it again once the pane is back; a choice then acts.
    p->realignFrameWithOrientation(ui::InterfaceOrientation::LandscapeLeft);
    slideIn(*p);
    // Clears the rotation flag before the sheet is shown again, so the choice that follows is
    // taken as a real one and acts.
    p->setActionSheetDismissForRotation(false);
    ASSERT_TRUE(sheet->showFromRect(p->actionSheetRect(), p->view(), true));
    ASSERT_TRUE(driver.dismissSheet("Share on Twitter"));
    EXPECT_EQ(window->visibleAlert()->message(), "The Twitter service is not set up.");
    // After acting on a choice the pane no longer holds the sheet.
    EXPECT_FALSE(p->actionSheet());
}

TEST_F(GeneratorPaneTest, EncryptionLaysThePaneOutAgain) {
    auto p = showPane("locked pane");
    const size_t rects = recorder->rects.size();
    ASSERT_TRUE(driver.tap("Encrypt"));
    p->encryptionKeyTextField()->setText("pw");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    EXPECT_EQ(p->encryptButton()->accessibilityLabel(), "Encrypted");
    // Turning encryption on redraws once, which the recorder sees as one more rectangle.
    EXPECT_EQ(recorder->rects.size(), rects + 1);
    EXPECT_EQ(readSymbol(*p->codeImage()), p->encryptedCode());
}

}  // namespace
}  // namespace tesmora::test
