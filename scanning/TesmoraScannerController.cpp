/*
 * Runs the camera scanner screen: it owns the capture session, the preview view and the phone or
 * tablet overlay, and acts as the overlay's delegate and as the receiver of camera frames and
 * decoder results. Construction goes through create(), because wiring the overlay's delegate needs
 * shared_from_this. viewDidAppear builds the session in initCapture, and the session starts on the
 * next run-loop turn. Each frame's centred square then goes to a fresh decoder, first as a normal
 * copy and then as an inverted copy. A successful decode clears decoding_ so later frames are
 * dropped until startNewScan restarts decoding in batch mode. Cancelling or leaving the screen
 * stops capture and clears the session.
 */
#include "scanning/TesmoraScannerController.h"

#include "parsing/TesmoraCommons.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BindWeak.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "scanning/Filter.h"

namespace tesmora {

using platform::Image;
using platform::PixelFormat;
using platform::Rect;
using platform::RunLoop;
namespace ui = platform::ui;
namespace media = platform::media;

namespace {
// Paces the inverted decode on the oldest phones; shared by every scanner of the process.
int32_t gFrameCounter = 1;
}  // namespace

// Reads the process-wide counter that decides, on old devices, which frames may try the inverted
// decode.
int32_t TesmoraScannerController::frameCounter() {
    return gFrameCounter;
}

void TesmoraScannerController::resetFrameCounterForTesting(int32_t value) {
    gFrameCounter = value;
}

// ---- preview ---------------------------------------------------------------------------------

CapturePreviewView::CapturePreviewView(std::shared_ptr<media::CaptureSession> session, Rect frame)
    : View(frame), session_(session) {
    // The preview takes no touches; the overlay added above it handles input.
    setUserInteractionEnabled(false);
}

// Draws one text line of the camera state. With a device named N, a running session gives
// "(camera: N, running)" and a session that is gone gives "(camera)". When the device's frame
// source sees nothing, the whole line becomes "(no camera: nothing feeds the N)".
void CapturePreviewView::render(ui::RenderContext& ctx) const {
    auto session = session_.lock();
    std::string line = "(camera";
    if (session) {
        auto device = session->currentDevice();
        if (device) line += ": " + device->localizedName();
        if (device && device->frameSource() && !device->frameSource()->seesSomething())
            line = "(no camera: nothing feeds the " + device->localizedName();
        else
            line += session->isRunning() ? ", running" : ", stopped";
    }
    ctx.line(line + ")");
    renderSubviews(ctx);
}

// ---- creation and screen life ----------------------------------------------------------------

std::shared_ptr<TesmoraScannerController> TesmoraScannerController::create(
    std::weak_ptr<TesmoraScannerDelegate> delegate, bool isIPad, ui::InterfaceOrientation orientation,
    std::shared_ptr<Navigator> navigator) {
    // make_shared puts the controller under a shared_ptr, which the overlay delegate wiring below
    // needs, since shared_from_this cannot run inside the constructor.
    auto scanner =
        std::make_shared<TesmoraScannerController>(std::move(delegate), isIPad, orientation, std::move(navigator));
    scanner->overlayController_->setDelegate(std::static_pointer_cast<TesmoraOverlayDelegate>(scanner));
    return scanner;
}

TesmoraScannerController::TesmoraScannerController(std::weak_ptr<TesmoraScannerDelegate> delegate, bool isIPad,
                                                   ui::InterfaceOrientation orientation,
                                                   std::shared_ptr<Navigator> navigator)
    : delegate_(std::move(delegate)), navigator_(std::move(navigator)), isIPad_(isIPad), orientation_(orientation) {
    decoding_ = false;
    const bool requestPending = navigator_ && navigator_->scanRequest().pending();
    // The stored batch setting applies only when no scan request is pending; a pending request
    // always forces single scan.
    batchMode_ = TesmoraOverlayViewController::batchModeSetting() && !requestPending;
    screenName_ = isIPad_ ? "Scanner - iPad" : "Scanner - iPhone";
    if (isIPad_) {
        overlayController_ = std::make_shared<TesmoraOverlayViewController_iPad>();
    } else {
        // Only the phone takes the whole screen; the tablet shows the scanner inside a
        // popover-sized view.
        setWantsFullScreenLayout(true);
        overlayController_ = std::make_shared<TesmoraOverlayViewController_iPhone>();
    }
    overlayController_->setNavigator(navigator_);
}

TesmoraScannerController::~TesmoraScannerController() {
    // Timers go first so no queued result or restart fires into a half-destroyed controller. The
    // decoders lose their delegate for the same reason, and the idle timer disabled in
    // viewDidAppear is turned back on.
    cancelPendingTimers();
    if (decoder1_) decoder1_->setDelegate({});
    if (decoder2_) decoder2_->setDelegate({});
    platform::Application::shared().setIdleTimerDisabled(false);
    stopCapture();
}

void TesmoraScannerController::loadView() {
    // The tablet is as wide as its popover content and 480 points tall; the phone uses the full
    // screen bounds.
    Rect frame = isIPad_ ? Rect(0, 0, contentSizeForViewInPopover().width, 480) : ui::Screen::main().bounds();
    auto root = ui::View::make(frame);
    root->setBackgroundColor(platform::Color::black());
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    setView(root);
    // Fallback for a controller not built through create(); shared_from_this still requires a
    // shared_ptr owner.
    if (overlayController_ && !overlayController_->delegate())
        overlayController_->setDelegate(std::static_pointer_cast<TesmoraOverlayDelegate>(
            std::static_pointer_cast<TesmoraScannerController>(shared_from_this())));
}

bool TesmoraScannerController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
    // The phone scanner stays in portrait; the tablet accepts every orientation.
    return isIPad_ || o == ui::InterfaceOrientation::Portrait;
}

void TesmoraScannerController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (!isIPad_) setWantsFullScreenLayout(true);
}

void TesmoraScannerController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    platform::AnalyticsTracker::shared().trackPageview(screenName_);
    // Keeps the screen from dimming while scanning; the destructor undoes this.
    platform::Application::shared().setIdleTimerDisabled(true);
    oldDevice_ = TesmoraCommons::oldDevice();
    // Restarts the sharpening cadence. From 1 and 1, a newer device sharpens first on its 40th
    // processed frame (the inverted copy), and after that on every fifth frame, alternating normal
    // and inverted. An old device starts at frame 5.
    doSharpen_ = 1;
    skipSharpen_ = 1;
    trace_ = {};
    // Frames are accepted only from here on; stopCapture clears the flag again.
    decoding_ = true;
    initCapture();
}

void TesmoraScannerController::viewWillDisappear(bool animated) {
    if (!isIPad_) ui::Screen::main().setStatusBarHidden(false);
    ViewController::viewWillDisappear(animated);
}

void TesmoraScannerController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (overlayController_) {
        // The overlay is released, so a later initCapture adds no overlay and every overlay call
        // is guarded by a null check.
        if (overlayController_->isViewLoaded()) overlayController_->view()->removeFromSuperview();
        overlayController_.reset();
    }
    if (previewLayer_) {
        previewLayer_->removeFromSuperview();
        previewLayer_.reset();
    }
    stopCapture();
}

// ---- capture ---------------------------------------------------------------------------------

std::shared_ptr<media::CaptureDeviceInput> TesmoraScannerController::makeInput(
    const std::shared_ptr<media::CaptureDevice>& device) {
    std::string error;
    // Returns null on failure after logging the reason; callers add the input only when one
    // exists.
    auto input = media::CaptureDeviceInput::withDevice(device, &error);
    if (!input) platform::log("Scanner: no camera input: " + error);
    return input;
}

void TesmoraScannerController::setContinuousAutoFocus(const std::shared_ptr<media::CaptureDevice>& device) {
    // Does nothing when the mode is unsupported or the device cannot be locked.
    if (!device || !device->isFocusModeSupported(media::FocusMode::ContinuousAutoFocus)) return;
    if (device->lockForConfiguration()) {
        device->setFocusMode(media::FocusMode::ContinuousAutoFocus);
        device->unlockForConfiguration();
    }
}

void TesmoraScannerController::torchAndFlashOff(const std::shared_ptr<media::CaptureDevice>& device) {
    // Needs a live session to bracket the change, so it is skipped after stopCapture.
    if (!device || !captureSession_) return;
    captureSession_->beginConfiguration();
    if (device->lockForConfiguration()) {
        device->setTorchMode(media::TorchMode::Off);
        device->setFlashMode(media::FlashMode::Off);
        device->unlockForConfiguration();
    }
    captureSession_->commitConfiguration();
}

void TesmoraScannerController::initCapture() {
    pauseDecoding_ = false;
    // The stored choice comes from switchCamera's last save.
    useFrontCamera_ = platform::UserDefaults::standard().boolForKey(kUseFrontCameraKey);

    // The session, the cameras and the output are built only when no session exists; the preview
    // and overlay below are added on every call.
    if (!captureSession_) {
        backCamera_.reset();
        frontCamera_.reset();
        for (const auto& device : media::CaptureDevice::devices()) {
            // Every device that is not at the back counts as front, and a later device replaces an
            // earlier one of the same kind.
            if (device->position() == media::CaptureDevicePosition::Back)
                backCamera_ = device;
            else
                frontCamera_ = device;
        }
        std::shared_ptr<media::CaptureDevice> current = (useFrontCamera_ && frontCamera_) ? frontCamera_ : backCamera_;
        // With no back camera, the front camera is used even when the stored choice is back.
        if (!current) current = frontCamera_;  // a device with a front camera only
        currentDevice_ = current;

        captureSession_ = std::make_shared<media::CaptureSession>();
        // The crop grows with the preset. With 640 × 480 frames, the 420 square sits at x = (640 −
        // 420) / 2 = 110 and y = (480 − 420) / 2 = 30.
        if (TesmoraCommons::isA5()) {
            captureSession_->setSessionPreset(media::SessionPreset::Preset640x480);
            cropRect_ = {0, 0, 420, 420};
        } else {
            captureSession_->setSessionPreset(media::SessionPreset::Medium);
            cropRect_ = {0, 0, 300, 300};
        }

        auto input = makeInput(current);
        auto output = std::make_shared<media::CaptureVideoDataOutput>();
        // Late frames are dropped, so slow decoding never builds a queue of stale pictures.
        output->setAlwaysDiscardsLateVideoFrames(true);
        output->setSampleBufferDelegate(std::static_pointer_cast<media::CaptureVideoDataOutputSampleBufferDelegate>(
            std::static_pointer_cast<TesmoraScannerController>(shared_from_this())));
        output->setPixelFormat(media::CaptureVideoDataOutput::kPixelFormat32BGRA);
        if (input) captureSession_->addInput(input);
        captureSession_->addOutput(output);
        setContinuousAutoFocus(current);
    }

    auto root = view();
    previewLayer_ = std::make_shared<CapturePreviewView>(captureSession_, root->bounds());
    previewLayer_->setAspectFill(true);
    previewLayer_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    if (isIPad_) previewLayer_->setOrientation(orientation_);
    root->addSubview(previewLayer_);
    if (overlayController_) {
        auto overlayView = overlayController_->view();
        overlayView->setFrame(root->bounds());
        root->addSubview(overlayView);
        overlayController_->viewWillAppear(false);
        overlayController_->viewDidAppear(false);
    }

    // The session starts on the next run-loop turn, after the preview and overlay are in the view
    // tree.
    RunLoop::main().after(0, platform::ui::bindWeak(this, &TesmoraScannerController::addCaptureSessionLayers));
}

void TesmoraScannerController::addCaptureSessionLayers() {
    if (!captureSession_) return;
    captureSession_->startRunning();
    if (!isIPad_) {
        if (navigator_) {
            if (auto label = navigator_->activityLabel()) label->setText("");
            if (auto spinner = navigator_->activityIndicator()) spinner->stopAnimating();
        }
        // Gives the main run loop 5 ms so the cleared label and stopped spinner can update.
        RunLoop::main().runFor(0.005);
    }
}

void TesmoraScannerController::stopCapture() {
    // Cleared first, so any frame arriving while the session shuts down is dropped.
    decoding_ = false;
    if (!captureSession_) return;
    auto device = currentDevice();
    // Only a torch left on is switched off, and only on a device with both torch and flash.
    if (device && device->hasTorch() && device->hasFlash() && device->torchMode() == media::TorchMode::On)
        torchAndFlashOff(device);
    auto session = captureSession_;
    session->stopRunning();
    // Removes the first input and output only; initCapture adds one of each.
    if (!session->inputs().empty()) session->removeInput(session->inputs().front());
    if (!session->outputs().empty()) session->removeOutput(session->outputs().front());
    // Dropping the session makes the next initCapture rebuild it and pick the camera again.
    captureSession_.reset();
}

// ---- frames ----------------------------------------------------------------------------------

void TesmoraScannerController::captureOutputDidOutputSampleBuffer(media::CaptureVideoDataOutput& /*output*/,
                                                                  const media::SampleBuffer& sampleBuffer) {
    // Dropped frames do not advance the sharpening cadence, the frame counter or the trace.
    if (!decoding_ || pauseDecoding_) {
        ++droppedFrames_;
        return;
    }
    auto pixels = sampleBuffer.pixelBuffer;
    if (!pixels || pixels->width() <= 0 || pixels->height() <= 0) return;
    // Holds the controller alive for the whole frame and supplies the weak decoder delegate below.
    auto keep = shared_from_this();

    FrameTrace trace;
    trace.frame = trace_.frame + 1;
    // Sharpening cadence: every fifth frame sharpens the normal or the inverted copy.
    const bool sharpen = doSharpen_ % 5 == 0 && (oldDevice_ || skipSharpen_ >= 40);
    const bool sharpenNormal = sharpen && doSharpen_ == 5;
    // Whether the inverted copy can be decoded on this frame (when the normal one finds nothing).
    const bool invertedMayRun = !oldDevice_ || gFrameCounter % 3 == 0;

    // The centred square of the frame, copied once. The frame's BGRA bytes are read as colour
    // without alpha. Its normal and inverted copies go to the decoders as the grey pictures the
    // decoders would make of them; the sharpening filters need the colour square.
    const int frameWidth = pixels->width(), frameHeight = pixels->height();
    cropRect_.x = (static_cast<float>(frameWidth) - cropRect_.width) / 2.0f;
    cropRect_.y = (static_cast<float>(frameHeight) - cropRect_.height) / 2.0f;
    // A frame smaller than the crop is clamped: for a 360-wide frame and a 420 crop, x is −30, so
    // x0 is 0 and w is 360.
    const int x0 = std::max(0, static_cast<int>(cropRect_.x));
    const int y0 = std::max(0, static_cast<int>(cropRect_.y));
    const int w = std::min(static_cast<int>(cropRect_.width), frameWidth - x0);
    const int h = std::min(static_cast<int>(cropRect_.height), frameHeight - y0);
    // The copies already start at the crop's corner, so the decoders read them from the origin.
    cropRect_.x = 0;
    cropRect_.y = 0;
    if (w <= 0 || h <= 0) return;
    // A grey picture of the last frame that only its finished decoder still holds: written over
    // instead of making a new one for every frame.
    auto greyBuffer = [w, h](const std::shared_ptr<Decoder>& last) {
        std::shared_ptr<Image> image = last ? last->image() : nullptr;
        // A use count of 2 means only the previous decoder and this local still hold the picture,
        // so it can be overwritten. It is reused only when its size and grey format match;
        // otherwise an uninitialised buffer is made for greyCopies to fill.
        if (image && image.use_count() == 2 && image->width() == w && image->height() == h &&
            image->format() == PixelFormat::Grey8)
            return image;
        return Image::createForOverwrite(w, h, PixelFormat::Grey8);
    };
    std::shared_ptr<Image> normal, inverted, colour;
    pixels->lockBaseAddress();
    const uint8_t* base =
        pixels->baseAddress() + static_cast<std::size_t>(y0) * pixels->bytesPerRow() + static_cast<std::size_t>(x0) * 4;
    if (sharpen) {
        colour = Image::fromData(w, h, PixelFormat::BGRX32, base, pixels->bytesPerRow());
        normal = colour;
    } else {
        normal = greyBuffer(decoder1_);
        // The inverted grey copy is made only when this frame may decode it.
        if (invertedMayRun) inverted = greyBuffer(decoder2_);
        Filter::greyCopies(base, pixels->bytesPerRow(), *normal, inverted.get());
    }
    pixels->unlockBaseAddress();
    // On a sharpening frame the inverted colour copy is made when it is needed (sharpened, or
    // decoded after the normal copy failed).
    auto invertedCopy = [&]() -> std::shared_ptr<Image>& {
        if (!inverted) inverted = Filter::invertedImage(colour);
        return inverted;
    };

    if (sharpen) {
        // After the increment below, the value is 41, which keeps the 40 threshold met from then
        // on.
        skipSharpen_ = 40;
        if (sharpenNormal) {
            normal = Filter::sharpenedImage(colour);
            trace.normalSharpened = true;
        } else {
            // Sharpening the inverted copy closes the cycle. The counter restarts at 1, so the
            // normal copy is sharpened five frames later.
            doSharpen_ = 0;
            inverted = Filter::sharpenedImage(invertedCopy());
            trace.invertedSharpened = true;
        }
    }
    doSharpen_ += 1;
    skipSharpen_ += 1;

    std::weak_ptr<DecoderDelegate> self =
        std::static_pointer_cast<DecoderDelegate>(std::static_pointer_cast<TesmoraScannerController>(keep));
    // Each frame gets a new decoder; the previous one is dropped, and its grey picture can then be
    // reused by greyBuffer.
    decoder1_ = Decoder::create(readers_, self);
    bool decoded = decoder1_->decodeImage(normal, cropRect_);
    // A successful decode stops frame handling until startNewScan turns it back on.
    decoding_ = !decoded;

    // The inverted copy is tried only when the normal one found nothing.
    if (!decoded && invertedMayRun) {
        gFrameCounter = 0;
        decoder2_ = Decoder::create(readers_, self);
        decoded = decoder2_->decodeImage(invertedCopy(), cropRect_);
        decoding_ = !decoded;
        trace.invertedDecoded = true;
    }
    gFrameCounter += 1;
    trace.textFound = decoded;
    trace_ = trace;
}

void TesmoraScannerController::decoderDidDecodeImage(Decoder& decoder, const std::shared_ptr<Image>& /*image*/,
                                                     const std::shared_ptr<Image>& /*subset*/,
                                                     const DecodeResult& result) {
    // Cleared so this decoder reports one result at most.
    decoder.setDelegate({});
    auto keep = shared_from_this();
    if (overlayController_) overlayController_->scanComplete();
    std::weak_ptr<TesmoraScannerController> weak = std::static_pointer_cast<TesmoraScannerController>(keep);
    std::string text = result.text;
    // Drops handles that have already fired or were cancelled, so batch scanning does not grow the
    // list without bound.
    pendingTimers_.erase(std::remove_if(pendingTimers_.begin(), pendingTimers_.end(),
                                        [](const platform::TimerHandle& t) { return !t.isValid(); }),
                         pendingTimers_.end());
    // The result reaches the delegate after 0.1 s through a weak reference, so a controller
    // destroyed in between is never called.
    pendingTimers_.push_back(RunLoop::main().after(0.1, [weak, text] {
        if (auto self = weak.lock()) self->alertDelegate(text);
    }));
    // Only batch mode resumes decoding on its own, one second after a result.
    if (batchMode_) {
        pendingTimers_.push_back(
            RunLoop::main().after(1.0, platform::ui::bindWeak(this, &TesmoraScannerController::startNewScan)));
    }
}

void TesmoraScannerController::decoderFailedToDecodeImage(Decoder& decoder, const std::shared_ptr<Image>& /*image*/,
                                                          const std::shared_ptr<Image>& /*subset*/,
                                                          const std::string& /*reason*/) {
    decoder.setDelegate({});
}

void TesmoraScannerController::alertDelegate(const std::string& text) {
    // Keeps the controller alive through the delegate call, even if the delegate releases it.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->tesmoraScannerControllerDidScanResult(*this, text, batchMode_);
}

void TesmoraScannerController::startNewScan() {
    auto keep = shared_from_this();
    if (overlayController_) overlayController_->scanStarted();
    // Frames are decoded again from the next one on.
    decoding_ = true;
}

void TesmoraScannerController::cancelPendingTimers() {
    for (auto& timer : pendingTimers_) timer.invalidate();
    pendingTimers_.clear();
}

// ---- overlay actions -------------------------------------------------------------------------

void TesmoraScannerController::cancelled() {
    auto keep = shared_from_this();
    // A result or restart still pending belongs to the scan that is ending, and so does a
    // decoder's notice still queued on the run loop.
    cancelPendingTimers();
    if (decoder1_) decoder1_->setDelegate({});
    if (decoder2_) decoder2_->setDelegate({});
    if (overlayController_ && overlayController_->isViewLoaded()) overlayController_->view()->removeFromSuperview();
    stopCapture();
    if (!isIPad_) ui::Screen::main().setStatusBarHidden(false);
    // The delegate is told last, after capture has stopped, with the current mode.
    if (auto d = delegate()) d->tesmoraScannerControllerDidCancel(*this, batchMode_);
}

void TesmoraScannerController::batchModeEnabled(bool batchMode) {
    // Changes only later behaviour: the restart after a result and the mode reported to the
    // delegate.
    batchMode_ = batchMode;
}

void TesmoraScannerController::toggleTorch() {
    auto keep = shared_from_this();
    // Frames are dropped while the device is reconfigured. The short run-loop spin lets frames
    // already queued arrive and be dropped.
    pauseDecoding_ = true;
    RunLoop::main().runFor(0.01);
    auto device = currentDevice();
    // Torch and flash flip together, based on the torch state, and only on a device that has both.
    if (device && device->hasTorch() && device->hasFlash()) {
        if (captureSession_) captureSession_->beginConfiguration();
        if (device->lockForConfiguration()) {
            if (device->torchMode() == media::TorchMode::Off) {
                device->setTorchMode(media::TorchMode::On);
                device->setFlashMode(media::FlashMode::On);
            } else {
                device->setTorchMode(media::TorchMode::Off);
                device->setFlashMode(media::FlashMode::Off);
            }
            device->unlockForConfiguration();
        }
        if (captureSession_) captureSession_->commitConfiguration();
    }
    pauseDecoding_ = false;
}

void TesmoraScannerController::switchCamera() {
    auto keep = shared_from_this();
    pauseDecoding_ = true;
    auto device = currentDevice();
    // The torch goes off on the camera being left, so it does not stay lit.
    if (device && device->hasTorch() && device->hasFlash()) torchAndFlashOff(device);

    if (captureSession_) {
        captureSession_->beginConfiguration();
        if (!captureSession_->inputs().empty()) captureSession_->removeInput(captureSession_->inputs().front());
    }
    std::shared_ptr<media::CaptureDevice> next;
    // Back switches to front when a front camera exists; anything else goes to the back camera.
    // With a front camera only, the same device is kept and the stored choice becomes back.
    if (device && device == backCamera_ && frontCamera_) {
        next = frontCamera_;
        useFrontCamera_ = true;
    } else {
        next = backCamera_ ? backCamera_ : device;
        useFrontCamera_ = false;
    }
    currentDevice_ = next;
    auto& defaults = platform::UserDefaults::standard();
    // Saved at once, so the next initCapture opens the same camera.
    defaults.setBool(kUseFrontCameraKey, useFrontCamera_);
    defaults.synchronize();
    if (captureSession_) {
        if (auto input = makeInput(next)) captureSession_->addInput(input);
        setContinuousAutoFocus(next);
        captureSession_->commitConfiguration();
    }
    RunLoop::main().runFor(0.01);
    pauseDecoding_ = false;
}

}  // namespace tesmora
