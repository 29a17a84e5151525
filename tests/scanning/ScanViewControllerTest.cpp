// The phone's Scan tab: camera results (feedback, single and batch scans, storing, showing),
// scan requests of other programs, the background handler, the event and contact results and
// the scan information page.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Camera.h"
#include "platform/media/FrameSource.h"
#include "platform/media/Sound.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Driver.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/Window.h"
#include "scanning/ScanViewController_iPhone.h"
#include "scanning/ScanWarningViewController.h"
#include "scanning/TesmoraScannerController.h"
#include "tests/scanning/ScanTabTest.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"
#include "tests/support/screens/RecordingNavigator.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace fs = std::filesystem;
using namespace tesmora;
using namespace platform::ui;
using platform::Image;
using platform::Pixel;
using platform::PixelFormat;
using platform::UserDefaults;
using platform::media::PlayedSound;
using platform::media::SystemSounds;

namespace {

using test::cameraPicture;

// Fixture for the phone's Scan tab that adds scan settings and a camera phone to the shared Scan
// tab fixture: sound on scan switched on, a camera-bearing phone profile, and capture sessions in
// step mode, so a test hands over each camera frame itself through deliverNextFrame.
class ScanViewControllerTest : public test::ScanTabTest {
protected:
    // The base SetUp runs first and resets the recorded sounds and the navigator. The defaults and
    // device below are then set on top of it, and the scanner's frame counter is reset so each
    // test starts from the same count.
    void SetUp() override {
        ScanTabTest::SetUp();
        UserDefaults::standard().setBool(kSoundOnScanKey, true);
        setDevice("iPhone4,1");
        platform::media::CaptureSession::setStepMode(true);
        TesmoraScannerController::resetFrameCounterForTesting();
    }
    // releaseScanTab runs before step mode and the capture devices are put back, so the tab and
    // any open scanner are let go first. The base TearDown calls releaseScanTab again, which then
    // only resets pointers that are already empty.
    void TearDown() override {
        releaseScanTab();
        platform::media::CaptureSession::setStepMode(false);
        platform::media::CaptureDevice::resetDevicesForTesting();
        ScanTabTest::TearDown();
    }

    // Starts from the phone profile and changes only the model and the camera flag. It applies the
    // profile to the main screen and resets the capture devices after the profile is set. The
    // default camera=true gives most tests a phone with a camera.
    static void setDevice(const std::string& model, bool camera = true) {
        auto p = platform::DeviceProfile::phone();
        p.model = model;
        p.hasCamera = camera;
        platform::DeviceProfile::setCurrent(p);
        Screen::main().configureFromDeviceProfile();
        platform::media::CaptureDevice::resetDevicesForTesting();
    }

    // The navigation controller that holds the Scan tab. It has a value only once showScanTab has
    // run.
    std::shared_ptr<NavigationController> nav() const { return scan->navigationController(); }
    // Taps the button titled "Scan with Camera", drains the main run loop so the presentation
    // finishes, and returns the modal scanner. Both checks are EXPECT rather than ASSERT, so a
    // failure still returns, possibly with null, and callers that need the scanner ASSERT on the
    // result.
    std::shared_ptr<TesmoraScannerController> openScanner() {
        EXPECT_TRUE(driver.tap("Scan with Camera"));
        platform::RunLoop::main().runUntilIdle();
        auto scanner = std::dynamic_pointer_cast<TesmoraScannerController>(scan->modalViewController());
        EXPECT_TRUE(scanner);
        return scanner;
    }
    // One result of the open scanner, as it reports it.
    void report(const std::string& text, bool batch) {
        // Calls the tab's delegate method with the tab's own scanner instead of going through the
        // camera. It then settles so any push or presentation the result starts is finished before
        // the test checks. An ASSERT failure here leaves only this helper, not the calling test.
        auto scanner = scan->scanner();
        ASSERT_TRUE(scanner);
        scan->tesmoraScannerControllerDidScanResult(*scanner, text, batch);
        settle();
    }
    void cancelScanner(bool batch) {
        // Takes the same path as report, through the cancel delegate method. The batch argument
        // tells the tab whether the run being ended was a batch run.
        auto scanner = scan->scanner();
        ASSERT_TRUE(scanner);
        scan->tesmoraScannerControllerDidCancel(*scanner, batch);
        settle();
    }
    // The text of the result the tab shows on top ("" when it shows none).
    std::string shownText() const {
        // Returns "" both when nothing is recorded and when the last recorded screen is not on
        // top. For example, after popToRoot the record remains but its screen is gone, so the
        // helper returns "".
        if (navigator->results.empty() || topScreen() != navigator->results.back().screen) return "";
        return navigator->results.back().rawText;
    }
};

TEST_F(ScanViewControllerTest, TheFirstScreenShowsItsControls) {
    showScanTab();
    // render gives the whole screen as text. Each control is looked up as a substring, and the
    // full render is printed when one is missing.
    const std::string screen = driver.render();
    for (const char* text : {"Scan Code", "Scan with Camera", "Scan from Photo Albums", "Move and Scale", "Scan Info"})
        EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    EXPECT_EQ(scan->decodeLabel()->text(), "Processing code. This may take some time...");
    // The decode label already holds its text while the overlay around it is hidden on the first
    // screen.
    EXPECT_TRUE(scan->decodeOverlayView()->isHidden());
    EXPECT_EQ(scan->screenName(), "Scan - iPhone");
}

// ---- single scans ------------------------------------------------------------------------------

TEST_F(ScanViewControllerTest, ACameraScanIsPlayedStoredAndShownWhenTheTabAppearsAgain) {
    // Before the tab is shown, the back camera gets a still picture made by cameraPicture from the
    // text "from the camera". Every frame the session delivers is that picture.
    platform::media::CaptureDevice::deviceAtPosition(platform::media::CaptureDevicePosition::Back)
        ->setFrameSource(std::make_shared<platform::media::StillImageFrameSource>(cameraPicture("from the camera")));
    showScanTab();
    auto scanner = openScanner();
    ASSERT_TRUE(scanner);
    // No scan mode is set in the defaults here, so the scanner opens in single mode. The status
    // bar is hidden while the scanner is shown.
    EXPECT_FALSE(scanner->batchMode());
    EXPECT_TRUE(scan->displayingScannerView());
    EXPECT_TRUE(Screen::main().isStatusBarHidden());

    ASSERT_TRUE(scanner->captureSession());
    // In step mode nothing reaches the decoder until this call hands over one frame. advance(0.2)
    // then moves the main run loop's clock so the timed work that carries the result to the tab
    // can run.
    ASSERT_TRUE(scanner->captureSession()->deliverNextFrame());
    platform::RunLoop::main().advance(0.2);
    settle();

    // One single-mode result closes the scanner and brings the status bar back. The text is shown,
    // stored once and kept as rawCode, while zxingResult stays empty and the decode overlay stays
    // hidden.
    EXPECT_FALSE(scan->modalViewController());
    EXPECT_FALSE(Screen::main().isStatusBarHidden());
    EXPECT_EQ(shownText(), "from the camera");
    EXPECT_EQ(topScreen()->title(), "Text");
    EXPECT_EQ(navigator->history(), std::vector<std::string>{"from the camera"});
    EXPECT_EQ(scan->rawCode(), "from the camera");
    EXPECT_FALSE(scan->zxingResult());
    EXPECT_TRUE(scan->decodeOverlayView()->isHidden());
    // Exactly one sound is recorded. With sound on and vibration not set, it is the system kind,
    // playing scanSoundPath.
    ASSERT_EQ(SystemSounds::played().size(), 1u);
    EXPECT_EQ(SystemSounds::played()[0].kind, PlayedSound::Kind::System);
    EXPECT_EQ(SystemSounds::played()[0].path, ScanViewController::scanSoundPath());
}

TEST_F(ScanViewControllerTest, ARepeatedScanIsShownAgainButStoredOnce) {
    showScanTab();
    // Two single scans of the same text in a row: each is shown, but the second repeats the last
    // stored text and is not stored again. The pop back to the root lets the next openScanner find
    // the camera button.
    for (int i = 0; i < 2; ++i) {
        openScanner();
        report("same text", false);
        EXPECT_EQ(shownText(), "same text");
        nav()->popToRootViewControllerAnimated(false);
    }
    EXPECT_EQ(navigator->history(), std::vector<std::string>{"same text"});
    // Another text in between is stored again.
    openScanner();
    report("other text", false);
    nav()->popToRootViewControllerAnimated(false);
    openScanner();
    report("same text", false);
    // Repeat detection looks only at the text stored last. "same text" after "other text" is
    // stored again, which gives three entries.
    EXPECT_EQ(navigator->history(), (std::vector<std::string>{"same text", "other text", "same text"}));
}

TEST_F(ScanViewControllerTest, TheScannerAskedForWhileAResultIsShownOpensOverItAndShowsTheNextOnTop) {
    showScanTab();
    // Pushes a detail screen for "first" above the tab's root before any scanner is open.
    scan->parseCode("first", false);
    settle();
    ASSERT_EQ(shownText(), "first");
    // While the detail screen is on top, the scanner still opens modally over the tab.
    scan->scanWithCameraButtonTapped();  // as the application delegate asks for it
    ASSERT_TRUE(std::dynamic_pointer_cast<TesmoraScannerController>(scan->modalViewController()));
    report("second", false);
    EXPECT_FALSE(scan->modalViewController());
    EXPECT_EQ(shownText(), "second");
    // There are three controllers: the root, the "first" detail and the "second" detail. The new
    // result is pushed above the old one instead of replacing it.
    EXPECT_EQ(nav()->viewControllers().size(), 3u);
    EXPECT_TRUE(scan->decodeOverlayView()->isHidden());
    // history lists the newest entry first, so "second" comes before "first".
    EXPECT_EQ(navigator->history(), (std::vector<std::string>{"second", "first"}));
}

TEST_F(ScanViewControllerTest, ScanFeedbackFollowsTheSoundAndVibrationSettings) {
    // Each case holds the two settings and what to expect of the one played sound: its kind,
    // whether it is audible and whether it vibrates. An empty kinds list means nothing is played.
    struct Case {
        bool sound, vibrate;
        std::vector<PlayedSound::Kind> kinds;
        bool audible, vibrated;
    };
    // Sound alone gives an audible system sound. Both settings give an alert that sounds and
    // vibrates. Vibration alone gives a silent system sound that vibrates. Neither setting gives
    // no sound at all.
    const Case cases[] = {
        {true, false, {PlayedSound::Kind::System}, true, false},
        {true, true, {PlayedSound::Kind::Alert}, true, true},
        {false, true, {PlayedSound::Kind::System}, false, true},
        {false, false, {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sound " << c.sound << " vibrate " << c.vibrate);
        // Each case starts from no recorded sounds and a fresh tab. The settings are written after
        // the tab is shown, so they are still in force when the scanner opens and the result
        // arrives.
        SystemSounds::resetForTesting();
        showScanTab();
        UserDefaults::standard().setBool(kSoundOnScanKey, c.sound);
        UserDefaults::standard().setBool(kVibrateOnScanKey, c.vibrate);
        openScanner();
        // The result is reported as a batch result, so the scanner stays up and no screen is
        // pushed. cancelScanner(true) can then end the run on the same scanner.
        report("feedback", true);
        const auto played = SystemSounds::played();
        ASSERT_EQ(played.size(), c.kinds.size());
        if (!played.empty()) {
            EXPECT_EQ(played[0].kind, c.kinds[0]);
            EXPECT_EQ(played[0].audible, c.audible);
            EXPECT_EQ(played[0].vibrated, c.vibrated);
        }
        cancelScanner(true);
        // Drops this case's window so the next showScanTab starts without it.
        Window::resetForTesting();
    }
}

// ---- batch scans -------------------------------------------------------------------------------

TEST_F(ScanViewControllerTest, BatchCountsAllButImmediateRepeatsAndTheEndShowsHistory) {
    showScanTab();
    openScanner();
    // For "A","A","B","A": the second "A" repeats the one just before it and is dropped. The last
    // "A" follows "B" and counts, so the count is 3 and three entries are stored.
    for (const char* text : {"A", "A", "B", "A"}) report(text, true);
    EXPECT_EQ(scan->batchScanCount(), 3);
    EXPECT_EQ(navigator->history(), (std::vector<std::string>{"A", "B", "A"}));
    // While a batch runs, nothing is pushed and the scanner stays presented.
    EXPECT_EQ(topScreen(), scan);  // nothing shown during the run
    EXPECT_TRUE(scan->modalViewController());

    // Ending a run with a count of 3 switches to the history tab once. It also resets the count to
    // 0 and closes the scanner without pushing anything.
    cancelScanner(true);
    EXPECT_EQ(navigator->historyTabSwitches, 1);
    EXPECT_EQ(scan->batchScanCount(), 0);
    EXPECT_EQ(topScreen(), scan);
    EXPECT_FALSE(scan->modalViewController());
}

TEST_F(ScanViewControllerTest, ABatchOfOneTextShowsItAtTheEnd) {
    showScanTab();
    openScanner();
    // Three reports of "only" count once, because the second and third each repeat the one before.
    for (int i = 0; i < 3; ++i) report("only", true);
    EXPECT_EQ(scan->batchScanCount(), 1);
    cancelScanner(true);
    // A run whose count is 1 shows its one text on the tab instead of switching to history.
    EXPECT_EQ(navigator->historyTabSwitches, 0);
    EXPECT_EQ(shownText(), "only");
    EXPECT_EQ(navigator->history(), std::vector<std::string>{"only"});

    // A run without results shows nothing.
    nav()->popToRootViewControllerAnimated(false);
    openScanner();
    // A run ended with a count of 0 neither shows a screen nor switches tabs.
    cancelScanner(true);
    EXPECT_EQ(topScreen(), scan);
    EXPECT_EQ(navigator->historyTabSwitches, 0);
}

// ---- scan requests -----------------------------------------------------------------------------

TEST_F(ScanViewControllerTest, AScanRequestIsAnsweredWithTheEncodedTextAndNothingIsStored) {
    platform::Application::shared().registerScheme("caller");
    // A value of 1 sets batch mode in the defaults, yet the scanner below opens in single mode
    // because a request is pending.
    UserDefaults::standard().setInteger(kCameraScanModeKey, 1);  // batch, yet the request scans once
    showScanTab();
    // Both {CODE} placeholders are filled with the same encoded text.
    navigator->request.returnUrlString = "caller://answer?code={CODE}&again={CODE}";
    auto scanner = openScanner();
    ASSERT_TRUE(scanner);
    EXPECT_FALSE(scanner->batchMode());
    report("a b&c", false);

    ASSERT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    // Worked through: "a b&c" has its space turned into %20 and its & into %26, which gives
    // a%20b%26c at each placeholder.
    EXPECT_EQ(platform::Application::shared().openedURLs()[0], "caller://answer?code=a%20b%26c&again=a%20b%26c");
    // An answered request clears returnUrlString. Nothing is stored, no result screen is pushed
    // and the scanner is closed.
    EXPECT_FALSE(navigator->request.returnUrlString);
    EXPECT_TRUE(navigator->history().empty());
    EXPECT_EQ(topScreen(), scan);
    EXPECT_FALSE(scan->modalViewController());
}

TEST_F(ScanViewControllerTest, AWebReturnAddressOpensInTheBrowserUnlessOutsideOpeningWasAsked) {
    showScanTab();
    // An https return address without the external flag: the answer opens in the recorded browser,
    // presented modally on the tab.
    navigator->request.returnUrlString = "https://example.com/r?c={CODE}";
    openScanner();
    report("xyz", false);
    ASSERT_TRUE(scan->modalViewController());
    EXPECT_EQ(scan->modalViewController()->className(), "RecordedBrowser");
    ASSERT_EQ(navigator->browsers.size(), 1u);
    const auto& browser = navigator->browsers[0];
    // The browser gets the address with {CODE} replaced by "xyz", offered as a URL with one
    // action.
    EXPECT_EQ(browser.codeValues, std::vector<std::string>{"https://example.com/r?c=xyz"});
    EXPECT_EQ(browser.codeActionSheet, std::vector<std::string>{"Open in Safari"});
    EXPECT_EQ(browser.codeType, CodeContentType::URL);
    EXPECT_TRUE(navigator->history().empty());
    // Closes the browser so the next openScanner can present the scanner.
    scan->dismissModalViewControllerAnimated(false);

    // The first request was used up, so it is set again, this time with the external flag. The
    // application opens the filled address and the flag is cleared.
    navigator->request.returnUrlString = "https://example.com/r?c={CODE}";
    navigator->request.returnUrlShouldLaunchInExternalApp = true;
    openScanner();
    report("xyz", false);
    EXPECT_FALSE(scan->modalViewController());
    EXPECT_EQ(platform::Application::shared().openedURLs(), std::vector<std::string>{"https://example.com/r?c=xyz"});
    EXPECT_FALSE(navigator->request.returnUrlShouldLaunchInExternalApp);
}

TEST_F(ScanViewControllerTest, CancellingDropsTheRequestAndReturnsToTheCaller) {
    platform::Application::shared().registerScheme("caller");
    showScanTab();
    navigator->request.returnUrlString = "Caller://answer?code={CODE}";
    navigator->request.returnUrlShouldLaunchInExternalApp = true;
    openScanner();
    cancelScanner(false);
    EXPECT_EQ(platform::Application::shared().openedURLs(), std::vector<std::string>{"Caller://"});
    EXPECT_FALSE(navigator->request.returnUrlString);
    EXPECT_FALSE(navigator->request.returnUrlShouldLaunchInExternalApp);

    // A web return address: nothing is opened.
    platform::Application::shared().clearOpenedURLs();
    // With an http return address and the external flag set, cancelling opens nothing but still
    // drops the request.
    navigator->request.returnUrlString = "http://example.com/?c={CODE}";
    navigator->request.returnUrlShouldLaunchInExternalApp = true;
    openScanner();
    cancelScanner(false);
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
    EXPECT_FALSE(navigator->request.returnUrlString);
}

// ---- background --------------------------------------------------------------------------------

TEST_F(ScanViewControllerTest, TheScannerClosedByTheBackgroundTakesThePendingRequestAndBatchWithIt) {
    platform::Application::shared().registerScheme("caller");
    showScanTab();
    navigator->request.returnUrlString = "caller://answer?code={CODE}";
    openScanner();
    // Going to the background closes the scanner, shows the status bar again, clears the scanner
    // flag and drops the pending request.
    ASSERT_TRUE(driver.enterBackground());
    settle();
    EXPECT_FALSE(scan->modalViewController());
    EXPECT_FALSE(Screen::main().isStatusBarHidden());
    EXPECT_FALSE(scan->displayingScannerView());
    EXPECT_FALSE(navigator->request.returnUrlString);
    ASSERT_TRUE(driver.enterForeground());
    settle();

    // The next text (a photo, a decrypted text) is an ordinary result.
    scan->parseCode("later text", false);
    // After coming back, the next parsed text is an ordinary result: it is stored and shown, and
    // no address is opened for the caller.
    settle();
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
    EXPECT_EQ(navigator->history(), std::vector<std::string>{"later text"});
    EXPECT_EQ(shownText(), "later text");

    // A batch run cut off by the background leaves no count for the next run's end.
    nav()->popToRootViewControllerAnimated(false);
    // Two distinct batch results bring the count to 2 before the background cuts the run off.
    openScanner();
    report("one", true);
    report("two", true);
    ASSERT_TRUE(driver.enterBackground());
    settle();
    // The background resets the count to 0.
    EXPECT_EQ(scan->batchScanCount(), 0);
    ASSERT_TRUE(driver.enterForeground());
    settle();
    openScanner();
    // The next run is ended empty. Because the count is 0 it shows nothing and does not switch,
    // where a count of 2 would have switched to history.
    cancelScanner(true);
    EXPECT_EQ(navigator->historyTabSwitches, 0);
    EXPECT_EQ(topScreen(), scan);
}

TEST_F(ScanViewControllerTest, TheBackgroundClosesOnlyTheScannerNotAMailBeingWritten) {
    showScanTab();
    openScanner();
    report("mail me", false);  // the scanner closed by itself; its flag stays set
    EXPECT_TRUE(scan->displayingScannerView());
    auto detail = topScreen();
    ASSERT_EQ(shownText(), "mail me");
    // The detail screen's mail, presented on the tab as its presenter does.
    auto composer = MailComposeViewController::create();
    // The composer is presented on the tab itself with animation, the way the detail screen's
    // presenter does it.
    ASSERT_TRUE(scan->presentModalViewController(composer, true));
    settle();

    // Going to the background leaves the composer presented and the detail on top. It still clears
    // the flag that the self-closed scanner left set.
    ASSERT_TRUE(driver.enterBackground());
    settle();
    EXPECT_EQ(scan->modalViewController(), composer);
    EXPECT_FALSE(scan->displayingScannerView());
    EXPECT_EQ(topScreen(), detail);
}

TEST_F(ScanViewControllerTest, ScanOnLaunchClosesTheFlaggedScreenAndReturnsToTheFirstScreen) {
    // scan_on_launch on is what lets the background close the flagged screen below.
    UserDefaults::standard().setBool("scan_on_launch", true);
    showScanTab();
    // A MECARD contact result shows a person screen pushed on the tab.
    scan->parseCode("MECARD:N:Doe,John;TEL:5551234;;", false);
    settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<platform::people::UnknownPersonViewController>(topScreen()));
    // A contact card presented on the tab marks it, as the detail screen's presenter does.
    scan->setDisplayingModalView(true);
    ASSERT_TRUE(scan->presentModalViewController(std::make_shared<ViewController>(), true));
    settle();
    EXPECT_TRUE(scan->displayingModalView());
    ASSERT_TRUE(scan->modalViewController());

    // With scan_on_launch on, going to the background dismisses the flagged modal, clears the flag
    // and pops back to the root, leaving one controller.
    ASSERT_TRUE(driver.enterBackground());
    settle();
    EXPECT_FALSE(scan->modalViewController());
    EXPECT_FALSE(scan->displayingModalView());
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
}

TEST_F(ScanViewControllerTest, NothingChangesWhileAnOutsideLoginIsUnderWay) {
    UserDefaults::standard().setBool("scan_on_launch", true);
    showScanTab();
    openScanner();
    // With externalLogin set, going to the background leaves the scanner presented and its flag
    // set, even though scan_on_launch is on.
    navigator->externalLogin = true;
    ASSERT_TRUE(driver.enterBackground());
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<TesmoraScannerController>(scan->modalViewController()));
    EXPECT_TRUE(scan->displayingScannerView());
}

// ---- launch, camera-less devices -------------------------------------------------------------------

TEST_F(ScanViewControllerTest, TheScannerOpensAtTheFirstAppearanceOnlyWhenLaunchAskedForIt) {
    UserDefaults::standard().setBool("scan_on_launch", true);
    // With both scan_on_launch and displayScannerAtLaunch set, the scanner opens when the tab
    // first appears.
    navigator->displayScannerAtLaunch = true;
    showScanTab();
    EXPECT_TRUE(std::dynamic_pointer_cast<TesmoraScannerController>(scan->modalViewController()));
    cancelScanner(false);
    EXPECT_FALSE(scan->modalViewController());
    // Leaving the tab and coming back after a cancel does not open the scanner again.
    tabs->setSelectedIndex(1);
    tabs->setSelectedIndex(0);
    settle();
    EXPECT_FALSE(scan->modalViewController());
}

TEST_F(ScanViewControllerTest, WithoutACameraTheAlbumButtonTakesThePlace) {
    // On a phone without a camera, the camera button and its label are hidden and the album button
    // and label take the frames checked below.
    setDevice("iPhone4,1", false);
    showScanTab();
    EXPECT_TRUE(scan->scanWithCameraButton()->isHidden());
    EXPECT_TRUE(scan->scanWithCameraLabel()->isHidden());
    EXPECT_EQ(scan->scanFromPhotoAlbumsButton()->frame(), (platform::Rect{20, 20, 280, 277}));
    EXPECT_EQ(scan->scanFromPhotoAlbumsLabel()->frame(), (platform::Rect{40, 218, 240, 21}));
    // Calling scan with the hidden camera button opens no scanner and leaves the scanner flag
    // unset.
    scan->scan(scan->scanWithCameraButton());
    EXPECT_FALSE(scan->modalViewController());
    EXPECT_FALSE(scan->displayingScannerView());
    // The information button shows the warning image on this camera-less profile.
    auto left = scan->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->image(), platform::Image::named("warning_button"));
}

// ---- event and contact results, decrypted texts ---------------------------------------------------

constexpr const char* kEventText =
    "BEGIN:VEVENT\nSUMMARY:Launch party\nDTSTART:20270105T180000Z\nDTEND:20270105T200000Z\nEND:VEVENT";

TEST_F(ScanViewControllerTest, AnEventResultOffersAddToCalendarAndSavingPopsTheEventScreen) {
    showScanTab();
    // An event text pushes an EventViewController that cannot be edited and has a right button.
    // The text is stored.
    scan->parseCode(kEventText, false);
    settle();
    auto eventScreen = std::dynamic_pointer_cast<platform::people::EventViewController>(topScreen());
    ASSERT_TRUE(eventScreen);
    EXPECT_EQ(scan->eventController(), eventScreen);
    EXPECT_FALSE(eventScreen->allowsEditing());
    ASSERT_TRUE(eventScreen->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(navigator->history(), std::vector<std::string>{kEventText});

    // Tapping the right button shows a sheet whose first button is "Add to Calendar". Choosing it
    // presents the edit screen modally and sets displayingModalView.
    ASSERT_TRUE(eventScreen->navigationItem()->rightBarButtonItem()->userTap());
    ASSERT_TRUE(window->visibleActionSheet());
    EXPECT_EQ(window->visibleActionSheet()->buttonTitleAtIndex(0), "Add to Calendar");
    ASSERT_TRUE(driver.dismissSheet("Add to Calendar"));
    settle();
    auto editor = std::dynamic_pointer_cast<platform::people::EventEditViewController>(scan->modalViewController());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(scan->displayingModalView());
    // Done closes the editor and clears the flag. It also pops the event screen so the root is on
    // top, and the store holds one event.
    ASSERT_TRUE(driver.tap("Done"));
    settle();
    EXPECT_FALSE(scan->modalViewController());
    EXPECT_FALSE(scan->displayingModalView());
    EXPECT_EQ(topScreen(), scan);
    EXPECT_EQ(scan->theEventStore()->events().size(), 1u);
}

TEST_F(ScanViewControllerTest, OnOldSystemsAnEventResultOpensTheEditScreenDirectly) {
    // A profile with systemVersion "4.1" makes olderThan42 report true. The event text then
    // presents the edit screen at once, and Done returns to the root.
    auto p = platform::DeviceProfile::phone();
    p.systemVersion = "4.1";
    platform::DeviceProfile::setCurrent(p);
    showScanTab();
    EXPECT_TRUE(scan->olderThan42());
    scan->parseCode(kEventText, false);
    settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<platform::people::EventEditViewController>(scan->modalViewController()));
    ASSERT_TRUE(driver.tap("Done"));
    settle();
    EXPECT_EQ(topScreen(), scan);
    EXPECT_FALSE(scan->modalViewController());
}

TEST_F(ScanViewControllerTest, AContactResultOffersItsCodeThroughTheActionButton) {
    showScanTab();
    const std::string card = "MECARD:N:Doe,John;TEL:5551234;;";
    scan->parseCode(card, false);
    settle();
    auto person = std::dynamic_pointer_cast<platform::people::UnknownPersonViewController>(topScreen());
    ASSERT_TRUE(person);
    ASSERT_TRUE(person->navigationItem()->rightBarButtonItem());
    // Tapping the person screen's right button and choosing "Display QR Code" presents the
    // recorded generator with the card text as it was parsed.
    ASSERT_TRUE(person->navigationItem()->rightBarButtonItem()->userTap());
    ASSERT_TRUE(driver.dismissSheet("Display QR Code"));
    settle();
    ASSERT_TRUE(scan->modalViewController());
    EXPECT_EQ(scan->modalViewController()->className(), "RecordedGenerator");
    EXPECT_EQ(navigator->generators, std::vector<std::string>{card});
}

// A decrypted text is a secret: shown in place of the detail screen, but not kept in the
// history in the clear (the encrypted code stays stored), and never sent to a scan request.
TEST_F(ScanViewControllerTest, ADecryptedTextReplacesTheDetailScreenAndIsNotStored) {
    showScanTab();
    scan->parseCode("first", false);
    settle();
    ASSERT_EQ(shownText(), "first");
    // The detail screen's presenter pops it and hands the text to the tab.
    nav()->popViewControllerAnimated(false);
    // After the pop, the decrypted text is pushed as the new detail, giving the root plus one
    // screen. It becomes codeForGenerator, while history still holds only "first".
    scan->parseDecryptedText("the plain text");
    settle();
    EXPECT_EQ(nav()->viewControllers().size(), 2u);
    EXPECT_EQ(shownText(), "the plain text");
    EXPECT_EQ(scan->codeForGenerator(), "the plain text");
    EXPECT_EQ(navigator->history(), std::vector<std::string>{"first"});

    platform::Application::shared().registerScheme("caller");
    // A request is pending, yet the decrypted text opens no caller address and is still shown.
    navigator->request.returnUrlString = "caller://answer?code={CODE}";
    nav()->popViewControllerAnimated(false);
    scan->parseDecryptedText("another secret");
    settle();
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
    EXPECT_EQ(shownText(), "another secret");
}

// A scan request that arrives while a mail is being written on the tab cannot open its scanner:
// it is dropped, so the next photo or text is stored as usual and nothing goes to the caller.
TEST_F(ScanViewControllerTest, AScanRequestThatCannotOpenItsScannerIsDropped) {
    platform::Application::shared().registerScheme("caller");
    showScanTab();
    auto composer = MailComposeViewController::create();
    // The composer is presented without animation before the request arrives.
    ASSERT_TRUE(scan->presentModalViewController(composer, false));
    settle();
    navigator->request.returnUrlString = "caller://answer?code={CODE}";
    // While the composer is presented, the scanner cannot open, so the request is dropped and the
    // composer stays.
    scan->scanWithCameraButtonTapped();  // as the application delegate asks for it
    settle();
    EXPECT_EQ(scan->modalViewController(), composer);
    EXPECT_FALSE(scan->displayingScannerView());
    EXPECT_FALSE(navigator->request.pending());

    scan->dismissModalViewControllerAnimated(false);
    // After the composer is dismissed, a parsed text is stored as usual and no address is opened
    // for the caller.
    scan->parseCode("a photo's text", false);
    settle();
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
    EXPECT_EQ(navigator->history(), std::vector<std::string>{"a photo's text"});
}

// ---- the scan information page -------------------------------------------------------------------

TEST_F(ScanViewControllerTest, TheInformationButtonFollowsTheDeviceAndThePageNeverStaysAfterLeavingTheTab) {
    struct Case {
        const char* model;
        const char* image;
    };
    // One model gets the check image on the information button, the other the warning image.
    for (const Case& c : {Case{"iPhone4,1", "check_button"}, Case{"iPhone1,2", "warning_button"}}) {
        SCOPED_TRACE(c.model);
        setDevice(c.model);
        showScanTab();
        auto left = scan->navigationItem()->leftBarButtonItem();
        ASSERT_TRUE(left);
        EXPECT_EQ(left->image(), platform::Image::named(c.image));
        // The tap pushes the information page, which flashes its scroll indicators at least once.
        ASSERT_TRUE(left->userTap());
        settle();
        auto page = std::dynamic_pointer_cast<ScanWarningViewController>(topScreen());
        ASSERT_TRUE(page);
        EXPECT_GE(page->scrollIndicatorFlashCount(), 1);

        // Leaving the tab and returning takes the page away and leaves the root on top.
        ASSERT_TRUE(tabs->userSelectTab(1));
        settle();
        ASSERT_TRUE(tabs->userSelectTab(0));
        settle();
        EXPECT_EQ(topScreen(), scan);
        Window::resetForTesting();
    }
}

TEST_F(ScanViewControllerTest, TheInformationPageTellsAboutTheDeviceAndFitsItsText) {
    struct Case {
        const char* model;
        bool camera;
        const char* begins;
    };
    const Case cases[] = {
        {"iPhone4,1", true, "You are using an iPhone with an autofocus camera."},
        {"iPhone1,2", true, "You are using an older iPhone which does not have an autofocus camera."},
        {"iPod3,1", false, "You are using an iPod Touch that does not have a camera."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        setDevice(c.model, c.camera);
        // The page is built on its own, and view() loads it so its labels and frames exist.
        // label(2) holds the device paragraph, which must begin with the case's sentence.
        auto page = std::make_shared<ScanWarningViewController>();
        page->view();
        const std::string paragraph = page->label(2)->text();
        EXPECT_EQ(paragraph.rfind(c.begins, 0), 0u) << paragraph;

        // The paragraph's box is whole lines of 21 points; the page below it moves up by what
        // it saves, and each of the three two-line sentences (as the English one is) adds 21.
        const double h = ScanWarningViewController::measuredHeight(paragraph);
        ASSERT_LT(h, 200);
        // Worked through: for h = 50, 50/21 is 2 by integer division, so box = 3*21 = 63 and saved
        // = 200 - 63 = 137. For h = 42, box is also 63, because an exact multiple still gains a
        // line.
        const double box = (static_cast<int>(h) / 21 + 1) * 21.0;
        const double saved = 200 - box;
        EXPECT_EQ(page->label(2)->frame().height(), box);
        // label(3) sits at 255 moved up by saved. With saved = 137 its y is 118.
        EXPECT_EQ(page->label(3)->frame().y(), 255 - saved);
        // label(5) text measures taller than one line, so the 42-point boxes below are two lines
        // of 21.
        ASSERT_GT(ScanWarningViewController::measuredHeight(page->label(5)->text()), 21);
        for (int n : {5, 7, 9}) EXPECT_EQ(page->label(n)->frame().height(), 42) << n;
        EXPECT_EQ(page->label(11)->frame().height(), 21);
        // Worked through with saved = 137: image(2), below label 5, is at 435 - 137 + 21 = 319.
        // image(5) and label(14), below all three two-line labels, gain 63, and so does the
        // content height.
        EXPECT_EQ(page->image(1)->frame().y(), 312 - saved);
        EXPECT_EQ(page->image(2)->frame().y(), 435 - saved + 21);
        EXPECT_EQ(page->image(5)->frame().y(), 804 - saved + 63);
        EXPECT_EQ(page->label(14)->frame().y(), 891 - saved + 63);
        EXPECT_EQ(page->scrollView()->contentSize().height, ScanWarningViewController::kPageHeight - saved + 63);
        // Every one of the five images has a picture loaded.
        for (int n = 1; n <= 5; ++n) EXPECT_TRUE(page->image(n)->image()) << n;
        EXPECT_EQ(page->label(10)->text(), "Micro QR Code");
        EXPECT_EQ(page->label(13)->text(), "Tesmora cannot scan this yet.");
    }
}

}  // namespace

namespace {

// A card written on one line is repaired by the parser; the Scan tab shows the parser's warning
// at once and still stores and shows the card.
TEST_F(ScanViewControllerTest, ARepairedCardShowsTheWarningAndIsStillShown) {
    showScanTab();
    // A vCard written on one line. The parser repairs it, and an alert titled "Warning" is raised
    // while the card is still stored and shown as a person screen.
    const std::string card = "BEGIN:VCARD VERSION:3.0 N:Doe;John;;; TEL:123 END:VCARD";
    scan->parseCode(card, false);
    settle();
    auto alert = window->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Warning");
    EXPECT_NE(alert->message().find("contains a vCard that has errors"), std::string::npos);
    ASSERT_EQ(navigator->history().size(), 1u);  // the repaired text is what is kept
    EXPECT_NE(navigator->history()[0].find("N:Doe;John"), std::string::npos);
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::people::UnknownPersonViewController>(topScreen()));
}

}  // namespace
