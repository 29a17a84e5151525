// Tests for the scanner controller drive it through simulated cameras, a virtual run-loop clock
// and a recording delegate, so that frame counts and report times are exact. SetUp gives each test
// its own data folder and defaults file, a chosen device profile and step mode, in which a camera
// delivers a frame only when a test asks for one. open() presents a new scanner and waits until
// its capture session runs. decodeFrame() feeds one frame, drains the run loop and returns that
// frame's trace. Tests then advance virtual time to see what reaches the Opener, and TearDown
// resets every process-wide singleton the scanner touched.
#define ZX_USE_UTF8 1
#include <gtest/gtest.h>

#include <set>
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
#include "platform/ui/Driver.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "scanning/TesmoraOverlayViewController.h"
#include "scanning/TesmoraScannerController.h"
#include "tests/support/TestSupport.h"
#include "tests/support/screens/RecordingNavigator.h"
#include "tests/support/symbols/SymbolPictures.h"

using platform::DeviceProfile;
using platform::Image;
using platform::Pixel;
using platform::PixelFormat;
using platform::RunLoop;
using platform::UserDefaults;
using namespace platform::media;
namespace ui = platform::ui;
using namespace tesmora;

namespace {

// ---- pictures --------------------------------------------------------------------------------

// A white page with a QR Code of the text in its middle (or none for an empty text).
std::shared_ptr<Image> page(int width, int height, const std::string& text = "", int module = 5) {
    return tesmora::test::cameraPicture(text, width, height, module);
}

// ---- the opener ------------------------------------------------------------------------------

struct Opener : TesmoraScannerDelegate {
    // One delivered text, with the batch flag the scanner passed and the virtual time of delivery,
    // so tests can measure the report delay against a start time.
    struct Result {
        std::string text;
        bool batch;
        double time;
    };
    std::vector<Result> results;
    // One entry per cancel callback, holding the batch flag in effect at that moment; tests
    // compare the whole vector to check the call count as well.
    std::vector<bool> cancels;
    void tesmoraScannerControllerDidScanResult(TesmoraScannerController&, const std::string& text,
                                               bool batchMode) override {
        // Under the virtual clock now() is simulated time, so a report posted 0.1 s after a decode
        // records exactly that gap.
        results.push_back({text, batchMode, RunLoop::main().now()});
    }
    void tesmoraScannerControllerDidCancel(TesmoraScannerController&, bool batchMode) override {
        cancels.push_back(batchMode);
    }
};

// Each test gets a fresh window, scanner and navigator; the opener and navigator are created per
// fixture, so results never carry over between tests.
class ScannerTest : public ::testing::Test {
protected:
    // The defaults file and the data folder live here, so saved camera and scan-mode choices
    // cannot leak into the next test.
    tesmora::test::TempDir data;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    // Held by the fixture as well as the scanner, so the recorded results can still be read after
    // the scanner is dismissed or released.
    std::shared_ptr<Opener> opener = std::make_shared<Opener>();
    std::shared_ptr<TesmoraScannerController> scanner;
    // Supplies the start-up label, the spinner and the pending request that the scanner reads when
    // it opens.
    std::shared_ptr<tesmora::test::RecordingNavigator> navigator =
        std::make_shared<tesmora::test::RecordingNavigator>();

    void SetUp() override {
        auto& loop = RunLoop::main();
        // Clears timers and posted work left by the previous test before the clock is switched to
        // virtual time.
        loop.resetForTesting();
        loop.useVirtualClock(true);
        // A fixed start time makes every now() reading repeat from run to run.
        loop.setVirtualTime(1765000000);
        platform::Paths::setDataFolder(data.path());
        // Standard defaults are rebuilt on a file inside the temp folder, so every test starts
        // with nothing stored.
        UserDefaults::resetStandardForTesting(data.path() / "defaults.json");
        // Default profile for tests that do not choose one: this model with a front camera.
        setDevice("iPhone4,1");
        // In step mode the session hands over a frame only on deliverNextFrame(), so decoded and
        // dropped counts are exact.
        CaptureSession::setStepMode(true);
        // The frame counter is shared by the whole process (a test below relies on that), so it is
        // zeroed here for each test.
        TesmoraScannerController::resetFrameCounterForTesting();
    }
    // Scanner, root and window go first, so their teardown runs while the singletons it uses still
    // exist; the singletons are reset after.
    void TearDown() override {
        scanner.reset();
        root.reset();
        window.reset();
        ui::Window::resetForTesting();
        platform::AnalyticsTracker::resetForTesting();
        platform::Application::resetForTesting();
        navigator.reset();
        CaptureSession::setStepMode(false);
        DeviceProfile::setCurrent(DeviceProfile::phone());
        CaptureDevice::resetDevicesForTesting();
        RunLoop::main().resetForTesting();
        platform::Paths::setDataFolder({});
    }

    // Builds a phone or tablet profile with the given model and front-camera flag, makes it
    // current, reconfigures the main screen from it and recreates the capture devices; tests that
    // change a camera (torch, frame source) do so after this call.
    static void setDevice(const std::string& model, bool front = true, bool tablet = false) {
        DeviceProfile p = tablet ? DeviceProfile::tablet() : DeviceProfile::phone();
        p.model = model;
        p.hasFrontCamera = front;
        DeviceProfile::setCurrent(p);
        ui::Screen::main().configureFromDeviceProfile();
        CaptureDevice::resetDevicesForTesting();
    }
    // A still-image source makes every frame the back camera delivers the same picture.
    static void showOnBackCamera(std::shared_ptr<Image> picture) {
        CaptureDevice::deviceAtPosition(CaptureDevicePosition::Back)
            ->setFrameSource(std::make_shared<StillImageFrameSource>(std::move(picture)));
    }

    // Opens a new scanner full screen, as the phone's Scan screen does, and lets it start.
    void open(bool isIPad = false) {
        // A new window and root on each call, so loops that dismiss and open again start from a
        // clean hierarchy.
        window = ui::Window::create();
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        scanner = TesmoraScannerController::create(opener, isIPad, ui::InterfaceOrientation::Portrait, navigator);
        // ASSERT in a void helper returns only from open(); the failure is still recorded, but the
        // calling test goes on.
        ASSERT_TRUE(root->presentModalViewController(scanner, false));
        // Start-up work posted by the scanner runs here; only afterwards is the session expected
        // to exist and run.
        RunLoop::main().runUntilIdle();
        ASSERT_TRUE(scanner->captureSession());
        ASSERT_TRUE(scanner->captureSession()->isRunning());
    }
    // Delivers one frame from the session's current camera; in step mode nothing arrives without
    // this call.
    bool frame() { return scanner->captureSession()->deliverNextFrame(); }
    // One frame, then the decoders' notices.
    TesmoraScannerController::FrameTrace decodeFrame() {
        // decodeFrame expects the scanner to be decoding: a dropped frame leaves the count
        // unchanged and fails the check below.
        auto before = scanner->decodedFrameCount();
        frame();
        // Decoder notices are posted back to the run loop; draining it makes lastFrameTrace() and
        // the counts reflect this frame.
        RunLoop::main().runUntilIdle();
        EXPECT_EQ(scanner->decodedFrameCount(), before + 1);
        return scanner->lastFrameTrace();
    }
    std::shared_ptr<TesmoraOverlayViewController_iPhone> phoneOverlay() const {
        // Returns null on a tablet scanner, whose overlay is a different class.
        return std::dynamic_pointer_cast<TesmoraOverlayViewController_iPhone>(scanner->overlayController());
    }
};

// ---- capture set-up --------------------------------------------------------------------------

TEST_F(ScannerTest, CropAndPresetFollowTheProcessor) {
    // Per model: the session preset expected and the side of the square crop taken from each
    // frame.
    struct Case {
        const char* model;
        SessionPreset preset;
        float crop;
    };
    // The first model runs at 640x480 with a 420-pixel crop; the second at the Medium preset with
    // a 300-pixel crop.
    for (const Case& c :
         {Case{"iPhone4,1", SessionPreset::Preset640x480, 420}, Case{"iPhone3,1", SessionPreset::Medium, 300}}) {
        SCOPED_TRACE(c.model);
        setDevice(c.model);
        open();
        EXPECT_EQ(scanner->captureSession()->sessionPreset(), c.preset);
        // The crop is a square anchored at the frame's origin, e.g. 0,0,420,420 for the first
        // model.
        EXPECT_EQ(scanner->cropRect(), (FloatRect{0, 0, c.crop, c.crop}));
        decodeFrame();
        ASSERT_TRUE(scanner->decoder1());
        // The decoder's image is the cut square itself, so its width equals the crop side.
        EXPECT_EQ(scanner->decoder1()->image()->width(), static_cast<int>(c.crop));
        EXPECT_EQ(scanner->decoder1()->cropRect(), (FloatRect{0, 0, c.crop, c.crop}));
        EXPECT_EQ(scanner->currentDevice(), scanner->backCamera());
        EXPECT_EQ(scanner->currentDevice()->focusMode(), FocusMode::ContinuousAutoFocus);
        // While the scanner runs, the idle timer is kept off so the screen does not sleep.
        EXPECT_TRUE(platform::Application::shared().isIdleTimerDisabled());
        // Dismissing tears down the session and overlay, so the next case opens a fresh scanner on
        // the same fixture.
        root->dismissModalViewControllerAnimated(false);
        EXPECT_FALSE(scanner->captureSession());
        EXPECT_FALSE(scanner->overlayController());
    }
}

TEST_F(ScannerTest, StartClearsTheStartUpLabelAndTracksTheScreen) {
    // The label and spinner are the navigator's start-up indicators; opening the scanner must
    // blank the one and stop the other.
    auto label = navigator->label;
    label->setText("Please wait, initializing scanner...");
    auto spinner = navigator->spinner;
    spinner->startAnimating();
    // The tracker is started before open(), otherwise the scanner's page view would have nowhere
    // to be recorded.
    platform::AnalyticsTracker::shared().startTracker("tracking-id", 0);
    open();
    EXPECT_EQ(label->text(), "");
    EXPECT_FALSE(spinner->isAnimating());
    bool tracked = false;
    // Any page view with the phone scanner's screen name passes; other hits are ignored.
    for (const auto& hit : platform::AnalyticsTracker::shared().recordedHits())
        tracked = tracked || (hit.kind == platform::AnalyticsHit::Kind::Pageview && hit.action == "Scanner - iPhone");
    EXPECT_TRUE(tracked);
}

TEST_F(ScannerTest, TheSavedCameraChoiceIsUsed) {
    // Stored before open(), because the scanner reads the saved camera choice as it starts.
    UserDefaults::standard().setBool(kUseFrontCameraKey, true);
    open();
    EXPECT_EQ(scanner->currentDevice(), scanner->frontCamera());
    EXPECT_TRUE(scanner->useFrontCamera());
}

// ---- the frame pipeline ----------------------------------------------------------------------

TEST_F(ScannerTest, SharpeningCadence) {
    // Frame numbers, as the trace reports them, on which the normal and the inverted copies were
    // sharpened during 60 blank frames.
    struct Case {
        const char* model;
        std::set<uint64_t> normal, inverted;
    };
    // The older model alternates every five frames from frame 5 (normal on 5, 15 … 55, inverted on
    // 10, 20 … 60); the newer one sharpens only from frame 40, inverted on 40, 50, 60 and normal
    // on 45, 55.
    const Case cases[] = {
        {"iPhone4,1", {45, 55}, {40, 50, 60}},
        {"iPhone1,2", {5, 15, 25, 35, 45, 55}, {10, 20, 30, 40, 50, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // No front camera is needed here; the back camera is the one in use.
        setDevice(c.model, false);
        open();
        std::set<uint64_t> normal, inverted;
        for (int i = 0; i < 60; ++i) {
            auto trace = decodeFrame();
            if (trace.normalSharpened) normal.insert(trace.frame);
            if (trace.invertedSharpened) inverted.insert(trace.frame);
        }
        EXPECT_EQ(normal, c.normal);
        EXPECT_EQ(inverted, c.inverted);
        root->dismissModalViewControllerAnimated(false);
    }
}

// On this model a blank page fails every frame, and the inverted copy is decoded on decoded frames
// 3, 6 and 9 of ten.
TEST_F(ScannerTest, InvertedCopyIsDecodedOnEveryThirdFailingFrameOnOldPhones) {
    setDevice("iPhone1,2", false);
    open();
    std::vector<uint64_t> inverted;
    for (int i = 0; i < 10; ++i)
        if (decodeFrame().invertedDecoded) inverted.push_back(scanner->decodedFrameCount());
    EXPECT_EQ(inverted, (std::vector<uint64_t>{3, 6, 9}));

    // The counter is shared by the process: a second scanner goes on from where it stands.
    root->dismissModalViewControllerAnimated(false);
    // After ten frames and the dismissal, the shared counter stands at 2.
    EXPECT_EQ(TesmoraScannerController::frameCounter(), 2);
    open();
    inverted.clear();
    for (int i = 0; i < 4; ++i)
        if (decodeFrame().invertedDecoded) inverted.push_back(scanner->decodedFrameCount());
    // The second scanner's first inverted decode comes on its 2nd frame rather than its 3rd,
    // because the count goes on from the first scanner; the next would fall after its 4th.
    EXPECT_EQ(inverted, (std::vector<uint64_t>{2}));
}

TEST_F(ScannerTest, CurrentPhonesDecodeTheInvertedCopyOfEveryFailingFrame) {
    open();
    // On the default model every failing frame also tries the inverted copy, and the shared
    // counter is left at 1 after five frames.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(decodeFrame().invertedDecoded);
    EXPECT_EQ(TesmoraScannerController::frameCounter(), 1);
}

TEST_F(ScannerTest, TheRunningCameraFeedsTheScannerOnItsOwn) {
    // Step mode off: the camera now delivers frames by itself as virtual time advances.
    CaptureSession::setStepMode(false);
    showOnBackCamera(page(640, 480));
    open();
    RunLoop::main().advance(0.5);
    // Half a second of running yields at least ten decoded frames of the blank page.
    EXPECT_GE(scanner->decodedFrameCount(), 10u);
    CaptureDevice::deviceAtPosition(CaptureDevicePosition::Back)
        ->setFrameSource(std::make_shared<StillImageFrameSource>(page(640, 480, "live")));
    RunLoop::main().advance(0.5);
    ASSERT_EQ(opener->results.size(), 1u);
    EXPECT_EQ(opener->results[0].text, "live");
}

TEST_F(ScannerTest, AWhiteOnBlackCodeIsFoundThroughTheInvertedCopy) {
    auto picture = page(640, 480, "inverted text");
    auto inverted = Image::create(640, 480, PixelFormat::BGRA32);
    // Every colour channel is flipped and alpha kept opaque, making a light code on a dark page
    // that only the inverted copy can read.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            auto p = picture->pixel(x, y);
            inverted->setPixel(x, y, Pixel{uint8_t(255 - p.r), uint8_t(255 - p.g), uint8_t(255 - p.b), 255});
        }
    showOnBackCamera(inverted);
    open();
    auto trace = decodeFrame();
    EXPECT_TRUE(trace.invertedDecoded);
    EXPECT_TRUE(trace.textFound);
    // The report follows the decode by about 0.1 s, so 0.2 s is enough for it to arrive.
    RunLoop::main().advance(0.2);
    ASSERT_EQ(opener->results.size(), 1u);
    EXPECT_EQ(opener->results[0].text, "inverted text");
}

TEST_F(ScannerTest, FramesWithAPaddedRowStrideAreCutCorrectly) {
    open();
    auto picture = page(640, 480, "stride", 4);
    // Each row carries 192 bytes beyond 640 × 4, so the text is found only if the cut steps by the
    // buffer's stride and not by width times four.
    auto buffer = PixelBuffer::fromImage(*picture, 640 * 4 + 192);
    CaptureVideoDataOutput output;
    // The buffer is handed straight to the scanner's capture callback, bypassing the session and
    // its step mode.
    scanner->captureOutputDidOutputSampleBuffer(output, SampleBuffer{buffer, RunLoop::main().now(), 1});
    EXPECT_TRUE(scanner->lastFrameTrace().textFound);
    RunLoop::main().advance(0.2);
    ASSERT_EQ(opener->results.size(), 1u);
    EXPECT_EQ(opener->results[0].text, "stride");
}

// ---- single and batch scans ------------------------------------------------------------------

TEST_F(ScannerTest, SingleScanStopsAfterTheFirstText) {
    showOnBackCamera(page(640, 480, "hello"));
    open();
    EXPECT_FALSE(scanner->batchMode());
    const double t0 = RunLoop::main().now();
    EXPECT_TRUE(decodeFrame().textFound);
    // A single scan stops decoding on the first text, so every later frame is dropped.
    EXPECT_FALSE(scanner->decoding());
    for (int i = 0; i < 5; ++i) {
        RunLoop::main().advance(0.5);
        frame();
    }
    EXPECT_EQ(scanner->decodedFrameCount(), 1u);
    // The five frames delivered afterwards, half a second apart, are all counted as dropped and
    // none as decoded.
    EXPECT_EQ(scanner->droppedFrameCount(), 5u);
    ASSERT_EQ(opener->results.size(), 1u);
    EXPECT_EQ(opener->results[0].text, "hello");
    EXPECT_FALSE(opener->results[0].batch);
    // The report arrives no sooner than 0.1 s and before 0.12 s after the decode.
    EXPECT_GE(opener->results[0].time - t0, 0.1);
    EXPECT_LT(opener->results[0].time - t0, 0.12);
    // The indicators show that a code was read.
    EXPECT_FALSE(scanner->overlayController()->greenImage()->isHidden());
    // Green shows a read code; orange is hidden.
    EXPECT_TRUE(scanner->overlayController()->orangeImage()->isHidden());
}

TEST_F(ScannerTest, BatchScanReportsAfterATenthAndResumesAfterOneSecond) {
    // Stored value 1 opens the scanner in batch mode.
    UserDefaults::standard().setInteger(kCameraScanModeKey, 1);
    showOnBackCamera(page(640, 480, "batch me"));
    open();
    ASSERT_TRUE(scanner->batchMode());
    const double t0 = RunLoop::main().now();
    EXPECT_TRUE(decodeFrame().textFound);

    // At 0.09 s the report is still pending; by 0.12 s it has arrived, close to 0.1 s after the
    // decode.
    RunLoop::main().advance(0.09);
    EXPECT_TRUE(opener->results.empty());
    RunLoop::main().advance(0.03);
    ASSERT_EQ(opener->results.size(), 1u);
    EXPECT_TRUE(opener->results[0].batch);
    EXPECT_NEAR(opener->results[0].time - t0, 0.1, 0.011);

    // Until a second has passed every frame is dropped.
    uint64_t decoded = scanner->decodedFrameCount();
    // Frames go in every 0.1 s, from about 0.12 s up to just under 0.99 s after the decode; none
    // of them is decoded.
    while (RunLoop::main().now() - t0 < 0.99) {
        frame();
        RunLoop::main().advance(0.1);
    }
    EXPECT_EQ(scanner->decodedFrameCount(), decoded);
    // Moves to 0.01 s past the one-second mark, when decoding resumes and the green indicator is
    // hidden again.
    RunLoop::main().advance(1.0 - (RunLoop::main().now() - t0) + 0.01);
    EXPECT_TRUE(scanner->decoding());
    EXPECT_TRUE(scanner->overlayController()->greenImage()->isHidden());  // scanning again
    const double t1 = RunLoop::main().now();
    EXPECT_GE(t1 - t0, 1.0);
    EXPECT_TRUE(decodeFrame().textFound);
    RunLoop::main().advance(0.2);
    // The same text again is reported again; the opener decides what counts (an immediate
    // repeat is not counted there).
    ASSERT_EQ(opener->results.size(), 2u);
    EXPECT_EQ(opener->results[1].text, "batch me");
    EXPECT_TRUE(opener->results[1].batch);
}

TEST_F(ScannerTest, APendingScanRequestForcesASingleScan) {
    UserDefaults::standard().setInteger(kCameraScanModeKey, 1);
    // A pending request with a return address makes this a single scan even though batch is the
    // saved mode.
    navigator->request.returnUrlString = "http://example.com/{CODE}";
    showOnBackCamera(page(640, 480, "request"));
    open();
    EXPECT_FALSE(scanner->batchMode());
    auto overlay = phoneOverlay();
    EXPECT_FALSE(overlay->batchMode());
    // With a request pending the mode switcher is hidden and left on its first segment.
    EXPECT_TRUE(overlay->batchSwitcher()->isHidden());
    EXPECT_EQ(overlay->batchSwitcher()->selectedSegmentIndex(), 0);
    EXPECT_EQ(overlay->cancelButton()->title(), "Cancel");
    decodeFrame();
    // Three seconds later another frame still is not decoded: a single scan does not resume.
    RunLoop::main().advance(3);
    frame();
    ASSERT_EQ(opener->results.size(), 1u);
    EXPECT_FALSE(opener->results[0].batch);
    EXPECT_EQ(scanner->decodedFrameCount(), 1u);
}

// ---- cancel and teardown ---------------------------------------------------------------------

TEST_F(ScannerTest, NothingPendingReachesTheOpenerAfterCancel) {
    UserDefaults::standard().setInteger(kCameraScanModeKey, 1);
    showOnBackCamera(page(640, 480, "late"));
    open();
    auto device = scanner->currentDevice();
    // The torch is switched on so the test can check that cancelling turns it off.
    scanner->toggleTorch();
    ASSERT_EQ(device->torchMode(), TorchMode::On);
    EXPECT_TRUE(decodeFrame().textFound);
    ui::Driver driver(window);
    // In batch mode the cancel button reads Done; the tap lands inside the 0.1 s before the
    // pending report.
    ASSERT_TRUE(driver.tap("Done"));  // within the tenth of a second before the report
    // Cancel reports the batch flag in effect, here true.
    ASSERT_EQ(opener->cancels, (std::vector<bool>{true}));
    EXPECT_FALSE(scanner->captureSession());
    EXPECT_FALSE(scanner->decoding());
    EXPECT_EQ(device->torchMode(), TorchMode::Off);
    // The status bar hidden by the full-screen scanner is shown again.
    EXPECT_FALSE(ui::Screen::main().isStatusBarHidden());
    RunLoop::main().advance(2.0);
    EXPECT_TRUE(opener->results.empty());
    // Neither the pending report nor the one-second batch restart takes effect after cancel.
    EXPECT_FALSE(scanner->decoding());  // no restart either
}

TEST_F(ScannerTest, ADecodersQueuedNoticeDoesNotReachTheOpenerAfterCancel) {
    showOnBackCamera(page(640, 480, "queued"));
    open();
    // frame() without draining the loop: the decode has run and its notice to the opener is still
    // queued.
    frame();  // decoded; its notice waits on the run loop
    EXPECT_TRUE(scanner->lastFrameTrace().textFound);
    // Cancelling before the loop runs must drop the queued notice.
    scanner->cancelled();
    RunLoop::main().advance(2.0);
    EXPECT_TRUE(opener->results.empty());
    EXPECT_EQ(opener->cancels.size(), 1u);
}

TEST_F(ScannerTest, NothingPendingReachesTheOpenerAfterTeardown) {
    showOnBackCamera(page(640, 480, "gone"));
    open();
    EXPECT_TRUE(decodeFrame().textFound);
    root->dismissModalViewControllerAnimated(false);
    // Releasing the scanner while its report is still pending; advancing afterwards must deliver
    // nothing.
    scanner.reset();
    RunLoop::main().advance(2.0);
    EXPECT_TRUE(opener->results.empty());
    // Teardown gives back the idle timer that the running scanner had disabled.
    EXPECT_FALSE(platform::Application::shared().isIdleTimerDisabled());
}

// ---- torch and camera ------------------------------------------------------------------------

TEST_F(ScannerTest, TorchButtonTurnsTorchAndFlashOnAndOff) {
    open();
    auto overlay = phoneOverlay();
    auto device = scanner->currentDevice();
    ASSERT_TRUE(overlay->torchButton());
    EXPECT_TRUE(overlay->torchButton()->isEnabled());
    // The image name shows what a tap will do: Torch_On while the torch is off.
    EXPECT_EQ(overlay->torchButtonImageName(), "Torch_On");

    // The button says what a tap does: on while the torch is off, off while it is on.
    ui::Driver driver(window);
    // The accessible label follows the same rule as the image: it names the action a tap performs.
    EXPECT_TRUE(driver.isShowing("Turn Torch On"));
    ASSERT_TRUE(driver.tap("Turn Torch On"));
    EXPECT_EQ(device->torchMode(), TorchMode::On);
    // Flash follows the torch in both directions.
    EXPECT_EQ(device->flashMode(), FlashMode::On);
    EXPECT_EQ(overlay->torchButtonImageName(), "Torch_Off");
    EXPECT_TRUE(driver.isShowing("Turn Torch Off"));
    EXPECT_FALSE(driver.isShowing("Turn Torch On"));
    EXPECT_EQ(overlay->torchButton()->image(), platform::Image::named("Torch_Off"));
    // Toggling the torch leaves decoding running.
    EXPECT_FALSE(scanner->pauseDecoding());

    overlay->toggleTorch();
    EXPECT_EQ(device->torchMode(), TorchMode::Off);
    EXPECT_EQ(device->flashMode(), FlashMode::Off);
    EXPECT_EQ(overlay->torchButtonImageName(), "Torch_On");

    // A camera that cannot be locked keeps its torch as it is.
    device->setLockFails(true);
    overlay->toggleTorch();
    EXPECT_EQ(device->torchMode(), TorchMode::Off);
}

TEST_F(ScannerTest, FramesDuringACameraSwitchAreDroppedWithoutCounting) {
    open();
    for (int i = 0; i < 7; ++i) decodeFrame();
    // Sharpen counters, the shared frame counter and the decoded count, captured before and after
    // the switch to show the dropped frame changed none of them.
    auto counters = [&] {
        return std::vector<int64_t>{scanner->doSharpen(), scanner->skipSharpen(),
                                    TesmoraScannerController::frameCounter(),
                                    static_cast<int64_t>(scanner->decodedFrameCount())};
    };
    auto before = counters();
    auto dropped = scanner->droppedFrameCount();
    auto session = scanner->captureSession();
    // A frame that the camera delivers while the switch lets the run loop run.
    RunLoop::main().post([session] { session->deliverNextFrame(); });
    ui::Driver driver(window);
    ASSERT_TRUE(driver.tap("Switch Camera"));
    // That frame is counted as dropped and as nothing else.
    EXPECT_EQ(scanner->droppedFrameCount(), dropped + 1);
    EXPECT_EQ(counters(), before);
    EXPECT_EQ(scanner->currentDevice(), scanner->frontCamera());
    // The choice is saved, so the next scanner opens on the front camera.
    EXPECT_TRUE(UserDefaults::standard().boolForKey(kUseFrontCameraKey));
    // The session holds only the new camera's input, the old one having been removed.
    EXPECT_EQ(session->inputs().size(), 1u);
    EXPECT_EQ(session->currentDevice(), scanner->frontCamera());
    // The front camera has no torch: its button is disabled.
    EXPECT_FALSE(phoneOverlay()->torchButton()->isEnabled());

    // The front camera's frames are decoded from here on.
    CaptureDevice::deviceAtPosition(CaptureDevicePosition::Front)
        ->setFrameSource(std::make_shared<StillImageFrameSource>(page(640, 480, "front")));
    EXPECT_TRUE(decodeFrame().textFound);
    RunLoop::main().advance(0.2);
    ASSERT_EQ(opener->results.size(), 1u);
    EXPECT_EQ(opener->results[0].text, "front");

    ASSERT_TRUE(driver.tap("Switch Camera"));
    EXPECT_EQ(scanner->currentDevice(), scanner->backCamera());
    EXPECT_FALSE(UserDefaults::standard().boolForKey(kUseFrontCameraKey));
}

TEST_F(ScannerTest, SwitchingWithoutAFrontCameraKeepsTheBackCamera) {
    // A profile without a front camera, yet the saved choice asks for one: the scanner falls back
    // to the back camera.
    setDevice("iPhone3,1", false);
    UserDefaults::standard().setBool(kUseFrontCameraKey, true);
    open();
    EXPECT_EQ(scanner->currentDevice(), scanner->backCamera());
    // The torch is given and turned on by hand, through the configuration lock, so the switch's
    // effect on it can be seen.
    scanner->currentDevice()->setHasTorch(true);
    {
        std::string e;
        ASSERT_TRUE(scanner->currentDevice()->lockForConfiguration(&e));
        scanner->currentDevice()->setTorchMode(TorchMode::On);
        scanner->currentDevice()->unlockForConfiguration();
    }
    scanner->switchCamera();
    EXPECT_EQ(scanner->currentDevice(), scanner->backCamera());
    EXPECT_EQ(scanner->currentDevice()->torchMode(), TorchMode::Off);
    // The choice is written back as an explicit false, not just left unset.
    EXPECT_EQ(UserDefaults::standard().objectForKey(kUseFrontCameraKey),
              std::optional<platform::Value>(platform::Value(false)));
    EXPECT_EQ(scanner->captureSession()->inputs().size(), 1u);
}

// ---- overlays --------------------------------------------------------------------------------

TEST_F(ScannerTest, ToolbarShowsWhatTheCamerasOffer) {
    struct Case {
        const char* name;
        bool front, torch;
        std::vector<std::string> items;
    };
    // Items are built from what the cameras offer: a switch button only with a front camera, a
    // torch button only with a torch, and a fixed space only when both appear.
    const Case cases[] = {
        {"front and torch", true, true, {"Switch Camera", "space", "Turn Torch On", "flexible", "Cancel"}},
        {"front, no torch", true, false, {"Switch Camera", "flexible", "Cancel"}},
        {"torch only", false, true, {"Turn Torch On", "flexible", "Cancel"}},
        {"neither", false, false, {"flexible", "Cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setDevice("iPhone4,1", c.front);
        // Done after setDevice, whose recreated devices would otherwise restore the torch.
        if (!c.torch) CaptureDevice::deviceAtPosition(CaptureDevicePosition::Back)->setHasTorch(false);
        open();
        std::vector<std::string> items;
        for (const auto& item : phoneOverlay()->bottomToolbar()->items()) {
            // Spacers have no display name, so they are recorded by kind; a fixed space of any
            // width other than 5 shows as "other space" and fails the comparison.
            if (item->systemItem() == ui::BarButtonSystemItem::FlexibleSpace)
                items.push_back("flexible");
            else if (item->systemItem() == ui::BarButtonSystemItem::FixedSpace)
                items.push_back(item->width() == 5 ? "space" : "other space");
            else
                items.push_back(item->displayName());
        }
        EXPECT_EQ(items, c.items);
        root->dismissModalViewControllerAnimated(false);
    }
}

TEST_F(ScannerTest, OverlayOpensInTheSavedModeAndSwitches) {
    UserDefaults::standard().setInteger(kCameraScanModeKey, 1);
    open();
    auto overlay = phoneOverlay();
    EXPECT_TRUE(overlay->batchMode());
    EXPECT_FALSE(overlay->batchSwitcher()->isHidden());
    EXPECT_EQ(overlay->batchSwitcher()->selectedSegmentIndex(), 1);
    // In batch mode the cancel button reads Done, matching the hint text.
    EXPECT_EQ(overlay->cancelButton()->title(), "Done");
    EXPECT_EQ(overlay->infoLabel()->text(),
              "Batch scanning activated. Scanning will continue until you tap the \"Done\" button.");

    ui::Driver driver(window);
    // Tapping a segment changes the mode of the overlay and the scanner together, with title and
    // hint following.
    ASSERT_TRUE(driver.tap("Single Scan"));
    EXPECT_FALSE(overlay->batchMode());
    EXPECT_FALSE(scanner->batchMode());
    EXPECT_EQ(overlay->cancelButton()->title(), "Cancel");
    EXPECT_EQ(overlay->infoLabel()->text(), "Center the QR Code to be scanned in the viewfinder below.");
    ASSERT_TRUE(driver.tap("Batch Scan"));
    EXPECT_TRUE(scanner->batchMode());
    EXPECT_EQ(overlay->cancelButton()->title(), "Done");
}

TEST_F(ScannerTest, HintTakesTheLargestFontThatFits) {
    open();
    auto overlay = phoneOverlay();
    auto fits = [](const std::string& text, double size) {
        // A size fits when the text wrapped at 300 points is no taller than 50 points.
        return ui::measureText(text, ui::Font::systemFont(size), 300).height <= 50;
    };
    // The single-scan hint fits at 17 points.
    EXPECT_EQ(overlay->infoLabel()->font().pointSize, 17);
    ASSERT_TRUE(fits(overlay->infoLabel()->text(), 17));
    // The longer batch hint takes a smaller size: the largest that fits.
    ui::Driver driver(window);
    ASSERT_TRUE(driver.tap("Batch Scan"));
    // The size chosen lies between 11 and 17 and is the largest that fits: one point more would
    // overflow.
    double size = overlay->infoLabel()->font().pointSize;
    EXPECT_LT(size, 17);
    EXPECT_GE(size, 11);
    EXPECT_TRUE(fits(overlay->infoLabel()->text(), size));
    EXPECT_FALSE(fits(overlay->infoLabel()->text(), size + 1));
}

TEST_F(ScannerTest, TabletScannerShowsIndicatorsOnlyAndTurnsWithTheDevice) {
    setDevice("iPad2,1", true, true);
    open(true);
    // A tablet scanner gets the tablet overlay, which has indicators only and no toolbar.
    EXPECT_TRUE(std::dynamic_pointer_cast<TesmoraOverlayViewController_iPad>(scanner->overlayController()));
    EXPECT_EQ(scanner->screenName(), "Scanner - iPad");
    // The tablet uses the same 420-pixel crop as the first phone model.
    EXPECT_EQ(scanner->cropRect().width, 420);
    EXPECT_TRUE(scanner->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    // The tablet's back camera has no torch.
    EXPECT_FALSE(scanner->currentDevice()->hasTorch());
    // The main screen drives the scanner directly.
    scanner->batchModeEnabled(true);
    scanner->cancelled();
    EXPECT_EQ(opener->cancels, (std::vector<bool>{true}));
}

}  // namespace

namespace {

// A stored "camera_scan_mode" other than 0 or 1 (a hand-edited or damaged setting) counts as the
// schema's default, so the overlay never opens in batch mode with no segment selected.
TEST_F(ScannerTest, ScanModeValuesOutsideTheListReadAsTheDefault) {
    struct Case {
        const char* name;
        std::optional<platform::Value> stored;
        std::optional<platform::Value> registered;
        bool batch;
    };
    using platform::Value;
    // Stored 2 or −1 fall back to the registered default; text "1" counts as batch; other text and
    // nothing at all count as single.
    const Case cases[] = {
        {"single", Value(0LL), Value(0LL), false},
        {"batch", Value(1LL), Value(0LL), true},
        {"two, default single", Value(2LL), Value(0LL), false},
        {"two, default batch", Value(2LL), Value(1LL), true},
        {"negative", Value(-1LL), Value(0LL), false},
        {"text one", Value(std::string("1")), Value(0LL), true},
        {"other text", Value(std::string("batch")), Value(0LL), false},
        {"nothing stored or registered", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate defaults file per case, so no value stored in an earlier case remains.
        UserDefaults::resetStandardForTesting(data.path() / (std::string(c.name) + ".json"));
        // Registered first, then stored, so the stored value is the one read unless it is out of
        // range.
        if (c.registered) UserDefaults::standard().registerDefaults({{kCameraScanModeKey, *c.registered}});
        if (c.stored) UserDefaults::standard().setObject(kCameraScanModeKey, *c.stored);
        // The static reading must agree with what the scanner and its overlay then show.
        EXPECT_EQ(TesmoraOverlayViewController::batchModeSetting(), c.batch);
        open();
        EXPECT_EQ(scanner->batchMode(), c.batch);
        EXPECT_EQ(phoneOverlay()->batchSwitcher()->selectedSegmentIndex(), c.batch ? 1 : 0);
        root->dismissModalViewControllerAnimated(false);
        // Lets the dismissal's posted work finish before the next case rebuilds defaults and opens
        // again.
        RunLoop::main().runUntilIdle();
    }
}

}  // namespace
