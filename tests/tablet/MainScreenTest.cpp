// The tablet's main screen in its split view: the panes' frames and timing in both orientations,
// the toolbar's pop-overs, taps outside them, rotation with pop-overs and panes open, the
// background table and the full-screen code.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Keys.h"
#include "creation/CodeGeneratorViewController_iPad.h"
#include "creation/CreateViewController_iPad.h"
#include "detail/CodeDetailViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Image.h"
#include "platform/people/Person.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/Window.h"
#include "tablet/ScanViewController_iPad.h"
#include "tablet/TesmoraNavigationController.h"
#include "tests/support/screens/RecordingNavigator.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
using platform::Rect;
using ui::InterfaceOrientation;

// The history list's place: a screen that turns with the device.
class TurningScreen : public ui::ViewController {
public:
    // Answers yes for every orientation, so the history pane never holds the split in one
    // orientation while the tests turn the device.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) const override { return true; }
};

// Each test starts from a settled split view with the history list on the left and the tablet's
// main scan screen on the right; the recording navigator collects what the main screen hands off
// (browsers opened, codes stored, history, pending request).
class MainScreenTest : public ScreenTest {
protected:
    // Answers true so the base fixture runs its screens as a tablet's.
    bool tablet() const override { return true; }
    // The base set-up runs first so that `window` and `driver` exist before anything is shown.
    void SetUp() override {
        ScreenTest::SetUp();
        navigator = std::make_shared<RecordingNavigator>();
        // The main screen is built on the recording navigator, so later checks of browsers, stored
        // codes and history read what this screen did.
        main = std::make_shared<ScanViewController_iPad>(navigator);
        master = std::make_shared<TurningScreen>();
        master->setTitle("History");
        split = std::make_shared<ui::SplitViewController>();
        // The split's delegate is the one the main screen supplies, so the split's turns and pane
        // changes reach the main screen.
        split->setDelegate(main->splitViewDelegate());
        // The history list is wrapped in a navigation controller as the first pane; the main
        // screen is the second.
        split->setViewControllers({ui::NavigationController::withRoot(master), main});
        show(split);
        // Lets the first layout and any start-up animation finish, so every test begins from a
        // screen at rest.
        settle();
    }
    // Moves the clock on without letting running animations jump to their end.
    static void step(double seconds) { platform::RunLoop::main().advance(seconds); }
    // Rotates only when the window is not already in `o`, then settles in either case. The ASSERT
    // here returns from `turn` alone: a failed rotation marks the test failed, but the caller goes
    // on.
    void turn(InterfaceOrientation o) {
        if (window->orientation() != o) {
            ASSERT_TRUE(driver.rotate(o));
        }
        settle();
    }
    // Gives v's place among the main view's direct subviews, later places drawn above earlier
    // ones. When v is not a direct subview, `find` returns the end, so the result equals the
    // subview count.
    std::size_t indexInMain(const std::shared_ptr<ui::View>& v) const {
        const auto& subviews = main->view()->subviews();
        return static_cast<std::size_t>(std::find(subviews.begin(), subviews.end(), v) - subviews.begin());
    }

    // Records what the main screen hands off: browsers opened, codes stored, the history and a
    // pending request.
    std::shared_ptr<RecordingNavigator> navigator;
    std::shared_ptr<ScanViewController_iPad> main;
    // The history list's screen, kept so it can be wrapped as the split's first pane.
    std::shared_ptr<ui::ViewController> master;
    std::shared_ptr<ui::SplitViewController> split;
};

// --- the panes

TEST_F(MainScreenTest, PanesSlideInInTheirStagesAndFramesInBothOrientations) {
    // One orientation's expected pane geometry, sampled at three moments of the slide-in.
    struct Case {
        InterfaceOrientation orientation;
        double p;                         // width of the detail pane
        Rect generatorRest;               // the generator pane at rest
        std::vector<double> detailXs;     // detail pane's x at 0, 0.3, 0.5 s (each stage's target)
        std::vector<double> generatorXs;  // generator pane's x likewise
    };
    // Portrait and landscape differ only in the detail pane's width, its x positions and the
    // generator's resting frame; the generator's x samples are the same in both.
    const std::vector<Case> cases{
        {InterfaceOrientation::Portrait, 380, {0, 473, 768, 482}, {389, 404, 389}, {30, -20, 0}},
        {InterfaceOrientation::LandscapeLeft, 348, {0, 473, 702, 226}, {357, 372, 357}, {30, -20, 0}},
    };
    for (const auto& c : cases) {
        // Tags failures with the orientation's numeric value, since the loop runs the same checks
        // twice.
        SCOPED_TRACE(static_cast<int>(c.orientation));
        turn(c.orientation);
        // The pane width is appended to the text, so each case parses a different code, and the
        // generator's code is checked against it below.
        main->parseCode(std::string("http://example.com/") + std::to_string(c.p), true, false);
        auto detail = main->detailViewController();
        auto generator = main->generatorViewController();
        ASSERT_TRUE(detail);
        ASSERT_TRUE(generator);
        // A plain URL result gets the code-detail pane, not a navigation stack as event and
        // contact results do.
        EXPECT_TRUE(std::dynamic_pointer_cast<CodeDetailViewController>(detail));
        auto dv = detail->view();
        auto gv = generator->view();
        std::vector<double> dxs, gxs;
        // The deltas move the clock to 0, 0.31 and 0.51 s, just past each stage's end. In portrait
        // the detail pane's x reads 389, then 404, then 389 again, while the generator's x reads
        // 30, then -20, then 0.
        for (double dt : {0.0, 0.31, 0.2}) {
            step(dt);
            dxs.push_back(dv->frame().x());
            gxs.push_back(gv->frame().x());
            // Width, y and height hold at every sample, so the panes move only sideways.
            EXPECT_EQ(dv->frame().width(), c.p);
            EXPECT_EQ(dv->frame().y(), 44);
            EXPECT_EQ(dv->frame().height(), 420);
        }
        EXPECT_EQ(dxs, c.detailXs);
        EXPECT_EQ(gxs, c.generatorXs);
        // Only after settling does the generator reach its resting frame; in portrait that is 768
        // wide and 482 high at y 473.
        settle();
        EXPECT_EQ(gv->frame(), c.generatorRest);
        EXPECT_EQ(generator->code(), "http://example.com/" + std::to_string(c.p));
        // Directly below the decode overlay, the newer pane above the older.
        EXPECT_LT(indexInMain(dv), indexInMain(gv));
        // The generator sits directly under the decode overlay, so the overlay's dimming covers
        // both panes.
        EXPECT_EQ(indexInMain(gv) + 1, indexInMain(main->decodeOverlayView()));
        EXPECT_TRUE(detail->isVisible());
    }
}

// A second result replaces the detail and generator panes but keeps the same second-level
// controller object for reuse.
TEST_F(MainScreenTest, ANewResultSlidesTheOldPanesOutAndTheSecondLevelPaneStaysNamed) {
    main->parseCode(std::string("http://example.com/first"), true, false);
    settle();
    auto first = main->detailViewController();
    auto firstGenerator = main->generatorViewController();
    // A card with only a first name, enough for the contact request to open the second-level pane.
    auto card = std::make_shared<platform::people::Person>();
    card->firstName = "Ana";
    // The detail pane asks its delegate, the main screen's hand-offs.
    auto detail = std::dynamic_pointer_cast<CodeDetailViewController>(first);
    ASSERT_TRUE(detail && detail->delegate());
    EXPECT_EQ(detail->delegate(), main->handOffs());
    // Calls the delegate the way the detail pane would, which puts an action-less, untitled
    // unknown-person screen in a navigation stack over the detail pane.
    detail->delegate()->codeDetailViewModalContactViewRequested(detail.get(), card);
    settle();
    auto second = main->secondLevelDetailViewController();
    ASSERT_TRUE(second);
    auto person = std::dynamic_pointer_cast<platform::people::UnknownPersonViewController>(
        std::static_pointer_cast<ui::NavigationController>(second)->topViewController());
    ASSERT_TRUE(person);
    EXPECT_FALSE(person->allowsActions());
    EXPECT_TRUE(person->title().empty());
    // The second-level pane comes to rest at the same x as the detail pane in portrait.
    EXPECT_EQ(second->view()->frame().x(), 389);
    // It is stacked above the first-level detail pane.
    EXPECT_GT(indexInMain(second->view()), indexInMain(first->view()));

    // No settle before the checks: the frames read right after the call are the slide-out targets.
    main->parseCode(std::string("http://example.com/second"), true, false);
    // The old panes go out to the right (detail) and the left-hand pane to the right as well.
    EXPECT_EQ(first->view()->frame().x(), 389 + 380);
    EXPECT_EQ(second->view()->frame().x(), 389 + 380);
    EXPECT_EQ(firstGenerator->view()->frame().x(), 768);
    settle();
    // After settling, every old pane view has left the hierarchy.
    EXPECT_FALSE(first->view()->superview());
    EXPECT_FALSE(second->view()->superview());
    EXPECT_FALSE(firstGenerator->view()->superview());
    // The second-level controller object stays the same, while the detail and generator panes are
    // new.
    EXPECT_EQ(main->secondLevelDetailViewController(), second);
    EXPECT_NE(main->detailViewController(), first);
    EXPECT_NE(main->generatorViewController(), firstGenerator);
}

TEST_F(MainScreenTest, EventAndContactResultsComeInNavigationStacks) {
    // An event result comes as a tablet navigation stack whose bar shows Add on the left and
    // nothing on the right.
    main->parseCode(std::string("BEGIN:VEVENT\nSUMMARY:Launch\nDTSTART:20260110T100000Z\nEND:VEVENT"), true, false);
    settle();
    auto eventPane = std::dynamic_pointer_cast<TesmoraNavigationController>(main->detailViewController());
    ASSERT_TRUE(eventPane);
    EXPECT_TRUE(eventPane->isIPad());
    EXPECT_FALSE(eventPane->isNavigationBarHidden());
    auto event = eventPane->topViewController();
    ASSERT_TRUE(std::dynamic_pointer_cast<platform::people::EventViewController>(event));
    // The pane's bar as it comes on screen: Add on the left, which opens the event editor, and no
    // right button.
    ASSERT_TRUE(event->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(event->navigationItem()->leftBarButtonItem()->displayName(), "Add");
    EXPECT_FALSE(event->navigationItem()->rightBarButtonItem());
    // The rendered text shows the bar's left button beside the event screen's title.
    EXPECT_NE(driver.render().find("[Add]  Event Details"), std::string::npos) << driver.render();
    EXPECT_EQ(driver.render().find("[Edit]"), std::string::npos);
    ASSERT_TRUE(driver.tap("Add"));
    settle();
    // Add opens the event editor as a form sheet on the main screen; its Cancel closes it again.
    ASSERT_TRUE(std::dynamic_pointer_cast<platform::people::EventEditViewController>(main->modalViewController()));
    EXPECT_EQ(main->modalViewController()->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    ASSERT_TRUE(driver.tap("Cancel"));
    settle();
    EXPECT_FALSE(main->modalViewController());
    // The generator keeps the event's text after the editor is closed.
    EXPECT_NE(main->generatorViewController()->code().find("VEVENT"), std::string::npos);

    // A contact result is also a navigation stack, but with its bar hidden and a person screen
    // that allows actions and has a title, unlike the second-level contact pane.
    main->parseCode(std::string("MECARD:N:Rivera,Ana;TEL:5551234;;"), true, false);
    settle();
    auto cardPane = std::dynamic_pointer_cast<TesmoraNavigationController>(main->detailViewController());
    ASSERT_TRUE(cardPane);
    EXPECT_TRUE(cardPane->isNavigationBarHidden());
    auto person =
        std::dynamic_pointer_cast<platform::people::UnknownPersonViewController>(cardPane->topViewController());
    ASSERT_TRUE(person);
    EXPECT_TRUE(person->allowsActions());
    EXPECT_FALSE(person->title().empty());
}

// A modal presented from the second-level pane's top screen is shown by the main screen as a form
// sheet. Dismissing it through that pane also slides the pane away, while the controller stays the
// second-level one.
TEST_F(MainScreenTest, TheNavigationControllerForwardsAsAFormSheetAndSlidesTheSecondLevelPaneOutFirst) {
    main->parseCode(std::string("http://example.com/"), true, false);
    // The requesting pane is passed as null, and the hand-offs still open the second-level pane.
    main->handOffs()->codeDetailViewModalContactViewRequested(nullptr, std::make_shared<platform::people::Person>());
    settle();
    auto second = std::dynamic_pointer_cast<TesmoraNavigationController>(main->secondLevelDetailViewController());
    ASSERT_TRUE(second);
    auto sheet = std::make_shared<ui::ViewController>();
    // Not animated, so the sheet is in place at once, without a settle.
    ASSERT_TRUE(second->topViewController()->presentModalViewController(sheet, false));
    EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(main->modalViewController(), sheet);
    ASSERT_TRUE(second->dismissModalViewControllerAnimated(false));
    settle();
    EXPECT_FALSE(main->modalViewController());
    EXPECT_FALSE(second->view()->superview());
    EXPECT_EQ(main->secondLevelDetailViewController(), second);
}

// Tapping the tab already shown keeps the panes and the "Content Display Area" label; switching to
// Create flips the content and clears both panes.
TEST_F(MainScreenTest, TheScanCreateFlipClearsThePanesAndTheSameTabChangesNothing) {
    main->parseCode(std::string("http://example.com/"), true, false);
    settle();
    ASSERT_TRUE(driver.tap("Scan"));  // already shown
    settle();
    EXPECT_TRUE(main->detailViewController());
    EXPECT_EQ(main->contentLabel()->text(), "Content Display Area");

    ASSERT_TRUE(driver.tap("Create"));
    // The tab's tag changes at once, before the flip's animation runs.
    EXPECT_EQ(main->selectedTabbarItemTag(), TabletMainScreen::kCreateTabTag);
    // 0.21 s into the flip, the label already reads the Create side's text.
    step(0.21);
    EXPECT_EQ(main->contentLabel()->text(), "Content Preview Area");
    settle();
    EXPECT_FALSE(main->detailViewController());
    EXPECT_FALSE(main->generatorViewController());
    // After the flip the scan view is hidden and the create pane's view shown.
    EXPECT_TRUE(main->scanView()->isHidden());
    EXPECT_FALSE(main->createViewController()->view()->isHidden());
}

// The Create side holds the tablet's kind list; its editor is a form sheet on the main screen, and
// what it makes is parsed into the panes as a created code. The detail pane's mail comes as a form
// sheet on the main screen too.
TEST_F(MainScreenTest, TheCreatePaneMakesItsCodeIntoThePanesAndComposersAreFormSheetsOnTheMainScreen) {
    // Scan-and-go is switched on, so the checks below show that a created code opens no browser.
    platform::UserDefaults::standard().setBool(kScanAndGoKey, true);
    ASSERT_TRUE(driver.tap("Create"));
    settle();
    auto pane = std::dynamic_pointer_cast<CreateViewController_iPad>(main->createViewController());
    ASSERT_TRUE(pane);
    // Picking the URL kind opens its editor as a form sheet on the main screen.
    ASSERT_TRUE(driver.selectRow("URL"));
    settle();
    auto sheet = main->presentedViewController();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    ASSERT_TRUE(driver.typeText("example.com/pier"));
    ASSERT_TRUE(driver.tap("Create"));
    settle();
    EXPECT_FALSE(main->presentedViewController());
    ASSERT_TRUE(main->generatorViewController());
    EXPECT_EQ(main->generatorViewController()->code(), "http://example.com/pier");
    EXPECT_TRUE(std::dynamic_pointer_cast<CodeDetailViewController>(main->detailViewController()));
    // Scan-and-go was held off for this code only.
    EXPECT_FALSE(main->noScanAndGo());
    // No browser was opened, and the code was stored once with `scanned` false, marking it as
    // created.
    EXPECT_TRUE(navigator->browsers.empty());
    const auto kept = navigator->stored();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rawData, "http://example.com/pier");
    EXPECT_FALSE(kept[0].scanned);

    // Lets the platform say it can send mail, so "Send by Email" presents the composer.
    ui::MailComposeViewController::setCanSendMail(true);
    ASSERT_TRUE(driver.tap("Send by Email"));
    settle();
    auto mail = std::dynamic_pointer_cast<ui::MailComposeViewController>(main->presentedViewController());
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_NE(mail->messageBody().find("http://example.com/pier"), std::string::npos) << mail->messageBody();
    ASSERT_TRUE(mail->mailComposeDelegate());
    // Finishing as the composer's delegate would, with a cancel result, dismisses it; afterwards
    // no alert is left showing.
    mail->mailComposeDelegate()->mailComposeControllerDidFinish(*mail, ui::MailComposeResult::Cancelled, "");
    settle();
    EXPECT_FALSE(main->presentedViewController());
    EXPECT_FALSE(window->visibleAlert());
}

// The Create pane's address-book pop-over: its Cancel closes it and forgets it (a turn of the
// device does not bring it back), as the editor's picker pop-over does.
TEST_F(MainScreenTest, TheAddressBookPopoversCancelClosesIt) {
    // Opens the Contact Card kind, whose action sheet offers the address book; choosing it opens
    // the create pane's pop-over.
    ASSERT_TRUE(driver.tap("Create"));
    settle();
    auto pane = std::dynamic_pointer_cast<CreateViewController_iPad>(main->createViewController());
    ASSERT_TRUE(pane);
    ASSERT_TRUE(driver.selectRow("Contact Card"));
    ASSERT_TRUE(driver.dismissSheet("Select from Address Book"));
    settle();
    ASSERT_TRUE(pane->popoverController());
    ASSERT_EQ(window->visiblePopovers().size(), 1u);
    ASSERT_TRUE(driver.tap("Cancel"));
    settle();
    // Cancel both closes the pop-over and clears the pane's reference to it.
    EXPECT_FALSE(pane->popoverController());
    EXPECT_TRUE(window->visiblePopovers().empty());
    // A turn of the device shows no pop-over again, since the pane no longer holds one to bring
    // back.
    turn(InterfaceOrientation::LandscapeLeft);
    EXPECT_TRUE(window->visiblePopovers().empty());
}

// --- pop-overs

TEST_F(MainScreenTest, ToolbarPopoversAreTogglesThatExcludeEachOther) {
    // Tapping Settings twice opens and then closes its pop-over, and the controller itself goes
    // away.
    ASSERT_TRUE(driver.tap("Settings"));
    EXPECT_TRUE(main->settingsPopoverController());
    ASSERT_TRUE(driver.tap("Settings"));
    EXPECT_FALSE(main->settingsPopoverController());

    ASSERT_TRUE(driver.tap("Settings"));
    // Info closes the settings pop-over before opening its own.
    ASSERT_TRUE(driver.tap("Info"));
    EXPECT_FALSE(main->settingsPopoverController());
    ASSERT_TRUE(main->infoPopoverController());
    EXPECT_TRUE(main->infoPopoverController()->isPopoverVisible());
    // "Scan Info" inside the info pop-over swaps it for the warning pop-over, which is 320 × 613.
    ASSERT_TRUE(driver.tap("Scan Info"));
    EXPECT_FALSE(main->infoPopoverController());
    ASSERT_TRUE(main->warningPopoverController());
    EXPECT_EQ(main->warningPopoverController()->popoverContentSize(), (platform::Size{320, 613}));
}

TEST_F(MainScreenTest, InPortraitTheHistoryButtonOnlyClosesItsPopoverAndOtherButtonsCloseItFirst) {
    // In portrait the toolbar's second item is the History button.
    ASSERT_EQ(main->toolbar()->items().at(1)->title(), "History");
    ASSERT_TRUE(driver.tap("History"));
    ASSERT_TRUE(main->popoverController());
    EXPECT_TRUE(main->popoverController()->isPopoverVisible());
    // Another toolbar button hides the history pop-over but keeps its controller, unlike the
    // settings pop-over, which is dropped.
    ASSERT_TRUE(driver.tap("Settings"));
    EXPECT_FALSE(main->popoverController()->isPopoverVisible());
    EXPECT_TRUE(main->settingsPopoverController());

    ASSERT_TRUE(driver.tap("History"));
    EXPECT_FALSE(main->settingsPopoverController());
    EXPECT_TRUE(main->popoverController()->isPopoverVisible());
    // A second tap on History only hides its pop-over; it reopens nothing else.
    ASSERT_TRUE(driver.tap("History"));
    EXPECT_FALSE(main->popoverController()->isPopoverVisible());
    EXPECT_FALSE(main->settingsPopoverController());

    // In landscape the history list is a pane, so the pop-over controller is dropped and the
    // toolbar's second item is no longer History.
    turn(InterfaceOrientation::LandscapeLeft);
    EXPECT_FALSE(main->popoverController());
    EXPECT_NE(main->toolbar()->items().at(1)->title(), "History");
}

// Each pop-over is opened through the screen's action method; a tap outside clears its controller,
// leaves the decode overlay at alpha 0 and leaves no scanner.
TEST_F(MainScreenTest, ATapOutsideEachPopoverClosesItWithItsEffect) {
    struct Case {
        std::string name;
        // Opens the pop-over; `field` reads the controller it should leave behind.
        std::function<void()> open;
        std::function<std::shared_ptr<ui::PopoverController>()> field;
    };
    const std::vector<Case> cases{
        {"settings", [&] { main->settingsTapped(); }, [&] { return main->settingsPopoverController(); }},
        {"info", [&] { main->infoTapped(); }, [&] { return main->infoPopoverController(); }},
        {"scan info", [&] { main->warningTapped(); }, [&] { return main->warningPopoverController(); }},
        {"scan", [&] { main->scanWithCameraTapped(); }, [&] { return main->scanPopoverController(); }},
        {"album", [&] { main->scanFromPhotoAlbumsTapped(); }, [&] { return main->albumPickerPopoverController(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        settle();
        ASSERT_TRUE(c.field());
        ASSERT_TRUE(driver.tapOutsidePopover());
        settle();
        EXPECT_FALSE(c.field());
        // Checked for every case, not just the scan ones: a tap outside never leaves the overlay
        // dimmed or a scanner running.
        EXPECT_EQ(main->decodeOverlayView()->alpha(), 0);
        EXPECT_FALSE(main->scanner());
    }
}

TEST_F(MainScreenTest, TheScanPopoverOffersTheModeSwitchUnlessARequestIsPending) {
    // Scan mode 1 gives batch mode: the scanner shows three toolbar items, the mode switch's
    // second segment is selected, the pop-over is 420 × 458 and the overlay dims to 0.8.
    platform::UserDefaults::standard().setInteger(kCameraScanModeKey, 1);
    main->scanWithCameraTapped();
    settle();
    ASSERT_TRUE(main->scanner());
    EXPECT_TRUE(main->batchMode());
    EXPECT_EQ(main->scanner()->toolbarItems().size(), 3u);
    EXPECT_EQ(main->modeSwitch()->selectedSegmentIndex(), 1);
    EXPECT_EQ(main->scanPopoverController()->popoverContentSize(), (platform::Size{420, 458}));
    EXPECT_NEAR(main->decodeOverlayView()->alpha(), 0.8, 1e-9);
    ASSERT_TRUE(driver.tapOutsidePopover());
    settle();

    // With a return address pending, batch mode is off both on the screen and in the scanner, and
    // the mode switch's item is left out, giving two items.
    navigator->request.returnUrlString = "myapp://result?code={CODE}";
    main->scanWithCameraTapped();
    settle();
    ASSERT_TRUE(main->scanner());
    EXPECT_FALSE(main->batchMode());
    EXPECT_FALSE(main->scanner()->batchMode());
    EXPECT_EQ(main->scanner()->toolbarItems().size(), 2u);
}

// --- rotation

TEST_F(MainScreenTest, RotationRestartsTheScannerAndTheBatchCountGoesOnAcrossIt) {
    platform::UserDefaults::standard().setInteger(kCameraScanModeKey, 1);
    main->scanWithCameraTapped();
    settle();
    auto first = main->scanner();
    ASSERT_TRUE(first);
    // A batch result counts once.
    main->tesmoraScannerControllerDidScanResult(*first, "A", true);
    EXPECT_EQ(main->batchScanCount(), 1);
    // The turn replaces the scanner with a new one, and the scan pop-over is visible again while
    // the display flag reads false.
    turn(InterfaceOrientation::LandscapeLeft);
    auto second = main->scanner();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(main->displayScanPopover());
    EXPECT_TRUE(main->scanPopoverController()->isPopoverVisible());
    // The count goes on; the new scanner starts with no previous result, so the same text right
    // after the rotation counts again (the store keeps it once), and an immediate repeat does not.
    main->tesmoraScannerControllerDidScanResult(*second, "A", true);
    EXPECT_EQ(main->batchScanCount(), 2);
    main->tesmoraScannerControllerDidScanResult(*second, "A", true);
    EXPECT_EQ(main->batchScanCount(), 2);
    main->tesmoraScannerControllerDidScanResult(*second, "B", true);
    EXPECT_EQ(main->batchScanCount(), 3);
    // History lists newest first and holds "A" once, though it was counted twice.
    EXPECT_EQ(navigator->history(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(MainScreenTest, RotationShowsTheAlbumPopoverAgainTenPointsLower) {
    // Opened through the action method, so the anchor read below is the album button's.
    main->scanFromPhotoAlbumsTapped();
    settle();
    auto album = main->albumPickerPopoverController();
    ASSERT_TRUE(album);
    const double before = album->anchorRectInWindow().y();
    turn(InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(main->albumPickerPopoverController(), album);
    EXPECT_TRUE(album->isPopoverVisible());
    // After the turn the same controller is shown again, its anchor 10 points lower in window
    // coordinates.
    EXPECT_EQ(album->anchorRectInWindow().y() - before, 10);
}

TEST_F(MainScreenTest, RotationBringsTheGeneratorPaneBackAtTheNewFrameAndItDoesNotVanish) {
    main->parseCode(std::string("http://example.com/"), true, false);
    settle();
    auto generator = main->generatorViewController();
    auto detail = main->detailViewController();
    // The window rotates at once: the slide-out has not ended when the slide-in starts.
    ASSERT_TRUE(driver.rotate(InterfaceOrientation::LandscapeLeft));
    settle();
    EXPECT_EQ(main->generatorViewController(), generator);
    EXPECT_EQ(generator->view()->superview(), main->view());
    // The landscape resting frame matches the landscape case of the pane test.
    EXPECT_EQ(generator->view()->frame(), (Rect{0, 473, 702, 226}));
    // Compared within half a point, so a width off by a fraction still passes.
    EXPECT_NEAR(detail->view()->frame().width(), 348, 0.5);
    ASSERT_TRUE(driver.rotate(InterfaceOrientation::Portrait));
    settle();
    EXPECT_EQ(generator->view()->superview(), main->view());
    // Turning back gives the portrait resting frame, and the view stays in the main view
    // throughout.
    EXPECT_EQ(generator->view()->frame(), (Rect{0, 473, 768, 482}));
}

// Every orientation is allowed with a system sheet open over the main screen: the screen under
// the sheet decides, and the sheet stays, with what was typed into it, through a turn and back.
TEST_F(MainScreenTest, TheDeviceTurnsWithASystemSheetOpenAndTheSheetKeepsItsFields) {
    // Lets the platform say it can send mail and text, so both composer actions are offered.
    ui::MailComposeViewController::setCanSendMail(true);
    ui::MessageComposeViewController::setCanSendText(true);
    struct Case {
        const char* name;
        std::function<void()> open;
        // An empty field means nothing is typed, as for the people picker.
        std::string field, typed;  // a field of the sheet and what is typed into it ("": none)
    };
    // Parses a result and taps one of its actions. An ASSERT inside the lambda returns from the
    // lambda only, so the test goes on to check the sheet.
    auto result = [&](const std::string& text, const std::string& action) {
        main->parseCode(text, true, false);
        settle();
        ASSERT_TRUE(driver.tap(action)) << driver.render();
        settle();
    };
    // Five system sheets, four opened from a scanned result and one through the Create side's
    // contact kind.
    const std::vector<Case> cases{
        {"mail composer", [&] { result("MATMSG:TO:a@x.example;SUB:Hi;BODY:Body;;", "Send Email"); }, "Subject",
         " there"},
        {"message composer", [&] { result("SMSTO:5550100:hi", "Send Text Message"); }, "To", "1"},
        {"people picker", [&] { result("MECARD:N:Rivera,Ana;TEL:5551234;;", "Add to Existing Contact"); }, "", ""},
        {"event editor", [&] { result("BEGIN:VEVENT\nSUMMARY:Launch\nDTSTART:20260110T100000Z\nEND:VEVENT", "Add"); },
         "Title", " again"},
        {"new contact form",
         [&] {
             ASSERT_TRUE(driver.tap("Create"));
             settle();
             ASSERT_TRUE(driver.selectRow("Contact Card"));
             settle();
             ASSERT_TRUE(driver.dismissSheet("Create New"));
             settle();
         },
         "First", "Ana"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        auto sheet = main->modalViewController();
        ASSERT_TRUE(sheet) << driver.render();
        EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
        if (!c.field.empty()) {
            ASSERT_TRUE(driver.typeText(c.field, c.typed));
        }
        // The rendering before any turn; its part from "Form sheet:" on covers the sheet and what
        // was typed into it.
        const std::string before = driver.render();
        // Landscape and then back to portrait: the window takes each orientation, and the same
        // sheet stays up.
        for (auto o : {InterfaceOrientation::LandscapeLeft, InterfaceOrientation::Portrait}) {
            ASSERT_TRUE(driver.rotate(o)) << driver.render();
            settle();
            EXPECT_EQ(window->orientation(), o);
            EXPECT_EQ(main->modalViewController(), sheet);
            const std::string now = driver.render();
            const auto form = now.find("Form sheet:");
            ASSERT_NE(form, std::string::npos) << now;
            // The sheet's rendered part after each turn must equal the one before, typed text
            // included.
            EXPECT_EQ(now.substr(form), before.substr(before.find("Form sheet:")));
        }
        // Dismissed without animation, so the next case starts with no sheet up.
        ASSERT_TRUE(main->dismissModalViewControllerAnimated(false));
        // Returns to the Scan tab when a case left another tab selected.
        if (main->selectedTabbarItemTag() != TabletMainScreen::kScanTabTag) {
            ASSERT_TRUE(driver.tap("Scan"));
        }
        settle();
    }
}

// Behind a form sheet nothing takes a touch: not the tab bar, the kind list, the toolbar or the
// detail pane's rows; the sheet's own controls work.
TEST_F(MainScreenTest, NothingBehindAFormSheetTakesATouch) {
    // Opens the URL editor as a form sheet over the Create side.
    ASSERT_TRUE(driver.tap("Create"));
    settle();
    ASSERT_TRUE(driver.selectRow("URL"));
    settle();
    auto editor = main->modalViewController();
    ASSERT_TRUE(editor);
    // The tab, Settings and Info taps all report failure while the sheet is up.
    for (const auto& behind : {"Scan", "Settings", "Info"}) {
        SCOPED_TRACE(behind);
        EXPECT_FALSE(driver.tap(behind));
    }
    // The kind list behind the sheet cannot be selected either; the tab, the sheet and the
    // pop-overs stay as they were.
    EXPECT_FALSE(driver.selectRow("Text"));
    settle();
    EXPECT_EQ(main->selectedTabbarItemTag(), TabletMainScreen::kCreateTabTag);
    EXPECT_EQ(main->modalViewController(), editor);
    EXPECT_FALSE(main->settingsPopoverController());
    ASSERT_TRUE(driver.typeText("example.com/pier"));
    // The Scan tab cannot be reached, and the sheet's "Create" button takes this tap.
    ASSERT_TRUE(driver.tap("Create"));  // the sheet's own
    settle();
    EXPECT_FALSE(main->modalViewController());
    ASSERT_TRUE(main->generatorViewController());
    EXPECT_EQ(main->generatorViewController()->code(), "http://example.com/pier");

    // The mail composer over the detail pane: the pane's rows stay out of reach.
    ui::MailComposeViewController::setCanSendMail(true);
    ASSERT_TRUE(driver.tap("Send by Email"));
    settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<ui::MailComposeViewController>(main->modalViewController()));
    // The detail pane's rows report failure under the composer, and no browser is opened.
    EXPECT_FALSE(driver.tap("Go to URL"));
    EXPECT_FALSE(driver.tap("Copy to Clipboard"));
    settle();
    EXPECT_TRUE(navigator->browsers.empty());
    // Cancel asks whether to delete the draft; choosing that closes the composer.
    ASSERT_TRUE(driver.tap("Cancel"));
    ASSERT_TRUE(driver.dismissSheet("Delete Draft"));
    settle();
    EXPECT_FALSE(main->modalViewController());
    // With nothing over it, the row works again and opens exactly one browser.
    ASSERT_TRUE(driver.tap("Go to URL"));
    EXPECT_EQ(navigator->browsers.size(), 1u);
}

// --- the full-screen code

TEST_F(MainScreenTest, TheFullScreenCodeGrowsShrinksOnATouchAndIgnoresTouchesWhileMoving) {
    // W and H are the main view's size in each orientation.
    struct Case {
        InterfaceOrientation orientation;
        double W, H;
    };
    for (const auto& c :
         {Case{InterfaceOrientation::Portrait, 768, 1004}, Case{InterfaceOrientation::LandscapeLeft, 703, 748}}) {
        SCOPED_TRACE(c.W);
        turn(c.orientation);
        // Sets the small code's display rect before asking for the full-screen view.
        main->handOffs()->codeGeneratorSetCodeDisplayRect({100, 60, 200, 200});
        main->handOffs()->codeGeneratorFullScreenCodeViewRequestedWithCopyOfImage(
            platform::Image::create(10, 10, platform::PixelFormat::BGRA32));
        // The frame starts as a square inset 20 from the sides and centred vertically: in portrait
        // y = 1004/2 − 768/2 + 20 = 138, side 768 − 40 = 728.
        auto code = main->codeImageView();
        ASSERT_TRUE(code);
        EXPECT_EQ(code->frame(), (Rect{20, c.H / 2 - c.W / 2 + 20, c.W - 40, c.W - 40}));
        // A touch while the code is growing does nothing.
        main->touchesEnded({});  // growing: nothing
        // At 0.31 s the inset is 40 (portrait {40, 158, 688, 688}) and the overlay has reached
        // 0.9.
        step(0.31);
        EXPECT_EQ(code->frame(), (Rect{40, c.H / 2 - c.W / 2 + 40, c.W - 80, c.W - 80}));
        EXPECT_NEAR(main->decodeOverlayView()->alpha(), 0.9, 1e-9);
        // By 0.47 s the animation has ended, so the next touch is taken.
        step(0.16);
        EXPECT_FALSE(main->animatingFullScreenCodeDisplay());
        // The touch starts the shrink: the frame is set back to the inset-20 square at once.
        main->touchesEnded({});
        EXPECT_EQ(code->frame(), (Rect{20, c.H / 2 - c.W / 2 + 20, c.W - 40, c.W - 40}));
        // 0.11 s later the code is a 200-point square centred across, 49 points above the bottom:
        // in portrait {284, 755, 200, 200}; the overlay is at 0.
        step(0.11);
        EXPECT_EQ(code->frame(), (Rect{c.W / 2 - 100, c.H - 200 - 49, 200, 200}));
        EXPECT_EQ(main->decodeOverlayView()->alpha(), 0);
        // A touch while the code is shrinking does nothing.
        main->touchesEnded({});  // shrinking: nothing
        // 0.21 s later the image view is gone from the screen and from the hierarchy.
        step(0.21);
        EXPECT_FALSE(main->codeImageView());
        EXPECT_FALSE(code->superview());
    }
}

// The generator pane's Full Screen: the dimmed screen covers the toolbar, the Scan view and the
// panes, so nothing under it is reached while the code is up; a tap on the code by its name, on a
// control under it by the control's name (the step says where the tap landed), or anywhere lands
// on the code and puts it back.
TEST_F(MainScreenTest, WhileTheFullScreenCodeIsUpATapAnywhereClosesItAndNothingUnderItIsReached) {
    main->parseCode(std::string("http://example.com/full"), true, false);
    settle();
    // Brings the code up through the generator pane's button; the ASSERTs return from the lambda
    // only.
    auto showCode = [&] {
        ASSERT_TRUE(driver.tap("Full Screen"));
        settle();
        ASSERT_TRUE(main->codeImageView());
    };
    struct Way {
        std::string name;
        std::function<platform::ui::Result()> tap;
        // The driver's message for the tap; an empty message means the tap hit its target
        // directly.
        std::string says;
    };
    std::vector<Way> ways = {
        {"the code by its name", [&] { return driver.tap("Full-screen code"); }, ""},
        // Where the toolbar's Settings button lies under the dimmed screen.
        {"anywhere", [&] { return driver.tapAt(main->toolbar()->frameInWindow().center()); }, ""},
    };
    // Each copy of `under` is captured by value, so every closure keeps its own control's name
    // after the loop; `driver` is captured by reference.
    for (const std::string under : {"Settings", "Info", "Copy to Clipboard", "Scan from Photo Albums", "Create"})
        ways.push_back({under, [&driver = driver, under] { return driver.tap(under); },
                        "the tap landed on \"Full-screen code\", which covers \"" + under + "\""});
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        showCode();
        // The tap must succeed, and its message must match the expected one: empty when aimed at
        // the code or at a point, otherwise that the code covered the named control.
        const auto tapped = way.tap();
        ASSERT_TRUE(tapped) << tapped.message;
        EXPECT_EQ(tapped.message, way.says);
        settle();
        // After each way the code is gone, the overlay is clear, no pop-over has opened and the
        // Scan tab is still selected.
        EXPECT_FALSE(main->codeImageView());
        EXPECT_EQ(main->decodeOverlayView()->alpha(), 0);
        EXPECT_FALSE(main->settingsPopoverController());
        EXPECT_FALSE(main->infoPopoverController());
        EXPECT_FALSE(main->albumPickerPopoverController());
        EXPECT_EQ(main->selectedTabbarItemTag(), TabletMainScreen::kScanTabTag);
    }
    // The screen takes touches again.
    ASSERT_TRUE(driver.tap("Settings"));
    EXPECT_TRUE(main->settingsPopoverController());
}

// --- background

TEST_F(MainScreenTest, EnteringTheBackgroundClosesWhatTheTableSays) {
    // One row of the table: the outside-login flag, the scan-on-launch setting, and which of the
    // three is closed on entering the background.
    struct Case {
        bool outsideLogin;
        bool scanOnLaunch;
        bool scanClosed, settingsClosed, fullScreenClosed;
    };
    const std::vector<Case> cases{
        {true, true, false, false, false},
        {true, false, false, false, false},
        // Closing the scan pop-over hides the decode overlay at once, and the full-screen code with it.
        {false, false, true, false, true},
        {false, true, true, true, true},
    };
    for (const auto& c : cases) {
        // Tags each row with its two inputs as digits, for example "10".
        SCOPED_TRACE(std::to_string(c.outsideLogin) + std::to_string(c.scanOnLaunch));
        navigator->externalLogin = c.outsideLogin;
        platform::UserDefaults::standard().setBool(kScanOnLaunchKey, c.scanOnLaunch);
        main->parseCode(std::string("http://example.com/"), true, false);
        settle();
        // Settings, the full-screen code and the scan pop-over are opened in turn, so all three
        // are up before the screen goes to the background.
        main->settingsTapped();
        main->handOffs()->codeGeneratorSetCodeDisplayRect({0, 0, 100, 100});
        main->handOffs()->codeGeneratorFullScreenCodeViewRequestedWithCopyOfImage(
            platform::Image::create(4, 4, platform::PixelFormat::BGRA32));
        settle();
        main->scanWithCameraTapped();
        settle();
        ASSERT_TRUE(main->scanPopoverController());
        ASSERT_TRUE(main->settingsPopoverController());
        // Kept so the scanner's delegate can be checked after the pop-over has let it go.
        auto scanner = main->scanner();

        main->enteredBackground();
        settle();
        // `!ptr` is true when the controller is gone, which compares directly with the row's flag.
        EXPECT_EQ(!main->scanPopoverController(), c.scanClosed);
        EXPECT_EQ(!main->settingsPopoverController(), c.settingsClosed);
        EXPECT_EQ(!main->codeImageView(), c.fullScreenClosed);
        // The panes stay in every case.
        EXPECT_TRUE(main->detailViewController());
        EXPECT_TRUE(main->generatorViewController());
        EXPECT_EQ(main->generatorViewController()->view()->superview(), main->view());
        if (c.scanClosed) {
            // A closed scan pop-over leaves its scanner with no delegate.
            EXPECT_FALSE(scanner->delegate());
        }

        // Back to a clean screen for the next case.
        navigator->externalLogin = false;
        if (main->scanPopoverController()) {
            ASSERT_TRUE(driver.tapOutsidePopover());
        }
        // A second action call closes the settings pop-over, as a second tap does.
        if (main->settingsPopoverController()) main->settingsTapped();
        // Closed without animation, and the settle lets the next row start with nothing on screen.
        main->hideFullScreenCodeAnimated(false);
        settle();
    }
}

TEST_F(MainScreenTest, TheAlbumPopoverStaysOpenInTheBackground) {
    // Scan-on-launch is on, which with the scan pop-over open closes it in the background; the
    // album pop-over stays visible.
    platform::UserDefaults::standard().setBool(kScanOnLaunchKey, true);
    main->scanFromPhotoAlbumsTapped();
    settle();
    main->enteredBackground();
    settle();
    ASSERT_TRUE(main->albumPickerPopoverController());
    EXPECT_TRUE(main->albumPickerPopoverController()->isPopoverVisible());
}

}  // namespace
}  // namespace tesmora::test
