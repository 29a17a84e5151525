/*
 * Implements the camera devices, pixel buffers, video output and capture session. Devices live in
 * one process-wide registry that is built from the device profile and rebuilt whenever the
 * profile's signature changes. A running session arms one main-run-loop timer per frame. Each
 * firing schedules the next timer, takes a picture from the current device's frame source, wraps
 * it as a BGRA pixel buffer and hands it to every output; deliver() guards the outputs against
 * re-entry. A process-wide step flag stops the timers, so that frames come only from
 * deliverNextFrame().
 */
#include "platform/media/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Log.h"

namespace platform::media {

// ---- devices ---------------------------------------------------------------------------------

namespace {

struct DeviceRegistry {
    bool built = false;
    // Compared with the current profile's signature on every devices() call to decide whether to
    // rebuild.
    std::string signature;  // the profile the devices were built from
    std::vector<std::shared_ptr<CaptureDevice>> devices;
};

DeviceRegistry& registry() {
    static DeviceRegistry r;
    return r;
}

std::string profileSignature(const DeviceProfile& p) {
    // The model followed by one letter per flag: model "X" as a tablet with only a back camera
    // gives "X|tc-". A change in any of these four fields triggers a rebuild.
    return p.model + "|" + (p.isTablet ? "t" : "p") + (p.hasCamera ? "c" : "-") + (p.hasFrontCamera ? "f" : "-");
}

void buildDevices() {
    auto& r = registry();
    const auto& profile = DeviceProfile::current();
    // Every device is replaced by a fresh object, so locks, modes and frame sources set on the
    // previous ones are lost; callers still holding the old shared_ptrs keep the old objects.
    r.devices.clear();
    if (profile.hasCamera) {
        bool phone = !profile.isTablet;
        r.devices.push_back(
            std::make_shared<CaptureDevice>("camera-back", "Back Camera", CaptureDevicePosition::Back, phone, phone));
        if (profile.hasFrontCamera) {
            auto front = std::make_shared<CaptureDevice>("camera-front", "Front Camera", CaptureDevicePosition::Front,
                                                         false, false);
            // The front camera never has a torch or flash and cannot autofocus continuously; the
            // back camera has a torch and flash only on a phone.
            front->setSupportsContinuousAutoFocus(false);
            r.devices.push_back(front);
        }
    }
    r.signature = profileSignature(profile);
    r.built = true;
}

bool gStepMode = false;

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

}  // namespace

CaptureDevice::CaptureDevice(std::string uniqueID, std::string localizedName, CaptureDevicePosition position,
                             bool hasTorch, bool hasFlash)
    : uniqueID_(std::move(uniqueID)),
      name_(std::move(localizedName)),
      position_(position),
      hasTorch_(hasTorch),
      hasFlash_(hasFlash),
      source_(std::make_shared<StillImageFrameSource>()) {}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devices() {
    auto& r = registry();
    // Built lazily, on first use or when the profile differs from the recorded one; the returned
    // vector is a copy that shares the device objects.
    if (!r.built || r.signature != profileSignature(DeviceProfile::current())) buildDevices();
    return r.devices;
}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDevice() {
    auto list = devices();
    if (list.empty()) return nullptr;
    auto back = deviceAtPosition(CaptureDevicePosition::Back);
    return back ? back : list.front();
}

std::shared_ptr<CaptureDevice> CaptureDevice::deviceAtPosition(CaptureDevicePosition position) {
    for (const auto& d : devices())
        if (d->position() == position) return d;
    return nullptr;
}

void CaptureDevice::resetDevicesForTesting() {
    buildDevices();
}

bool CaptureDevice::isFocusModeSupported(FocusMode mode) const {
    // Only continuous autofocus depends on the device; Locked and AutoFocus are always supported.
    return mode != FocusMode::ContinuousAutoFocus || continuousAF_;
}

bool CaptureDevice::lockForConfiguration(std::string* error) {
    if (lockFails_) {
        setError(error, "the camera is in use by another application");
        return false;
    }
    locked_ = true;
    return true;
}

void CaptureDevice::unlockForConfiguration() {
    locked_ = false;
}

bool CaptureDevice::setTorchMode(TorchMode mode) {
    if (!locked_ || !isTorchModeSupported(mode)) return false;
    torch_ = mode;
    return true;
}

bool CaptureDevice::setFlashMode(FlashMode mode) {
    if (!locked_ || !isFlashModeSupported(mode)) return false;
    flash_ = mode;
    return true;
}

bool CaptureDevice::setFocusMode(FocusMode mode) {
    if (!locked_ || !isFocusModeSupported(mode)) return false;
    focus_ = mode;
    return true;
}

void CaptureDevice::setFrameSource(std::shared_ptr<FrameSource> source) {
    // A null source falls back to a fresh grey still source, which keeps frameSource() non-null.
    source_ = source ? std::move(source) : std::make_shared<StillImageFrameSource>();
}

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::withDevice(const std::shared_ptr<CaptureDevice>& device,
                                                                   std::string* error) {
    if (!device) {
        setError(error, "no camera");
        return nullptr;
    }
    return std::make_shared<CaptureDeviceInput>(device);
}

// ---- frames ----------------------------------------------------------------------------------

namespace {

int paddedRowBytes(int width) {
    // Four bytes per pixel, rounded up to a multiple of 64: width 480 gives 1920 unchanged, while
    // width 100 gives 400, rounded up to 448.
    return (width * 4 + 63) / 64 * 64;
}

}  // namespace

PixelBuffer::PixelBuffer(std::shared_ptr<const Image> pixels)
    : width_(pixels->width()), height_(pixels->height()), bytesPerRow_(pixels->stride()), pixels_(std::move(pixels)) {}

std::shared_ptr<PixelBuffer> PixelBuffer::fromImage(const Image& image, int bytesPerRow) {
    if (bytesPerRow <= 0) bytesPerRow = paddedRowBytes(image.width());
    // Every byte is written below: the pixels, alpha made opaque where the format has none, and
    // the row padding cleared.
    auto pixels = Image::createForOverwrite(image.width(), image.height(), PixelFormat::BGRA32, 1.0, bytesPerRow);
    std::shared_ptr<Image> converted;
    const Image* source = &image;
    // BGRA32 and BGRX32 share the byte layout and are copied row by row; any other format is first
    // converted to BGRA32.
    if (image.format() != PixelFormat::BGRA32 && image.format() != PixelFormat::BGRX32) {
        converted = image.convertedTo(PixelFormat::BGRA32);
        source = converted.get();
    }
    const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* d = pixels->row(y);
        std::memcpy(d, source->row(y), rowBytes);
        // In BGRX32 the fourth byte is filler, so it is set to 255 to make each pixel opaque.
        if (source->format() == PixelFormat::BGRX32)
            for (int x = 0; x < image.width(); ++x) d[4 * x + 3] = 255;
        std::memset(d + rowBytes, 0, static_cast<std::size_t>(pixels->stride()) - rowBytes);
    }
    return std::shared_ptr<PixelBuffer>(new PixelBuffer(std::move(pixels)));
}

std::shared_ptr<PixelBuffer> PixelBuffer::wrapping(std::shared_ptr<const Image> frame) {
    if (!frame) return nullptr;
    // The frame is shared without a copy only when its layout already matches what fromImage would
    // produce.
    if (frame->format() == PixelFormat::BGRA32 && frame->stride() == paddedRowBytes(frame->width()))
        return std::shared_ptr<PixelBuffer>(new PixelBuffer(std::move(frame)));
    return fromImage(*frame);
}

bool CaptureVideoDataOutput::deliver(const SampleBuffer& sampleBuffer) {
    // delivering_ stays set while the delegate runs, so a deliver() made from inside the callback
    // is either counted as dropped or queued, never nested.
    if (delivering_) {
        if (discardLate_) {
            ++dropped_;
            return false;
        }
        queued_.push_back(sampleBuffer);
        return false;
    }
    auto delegate = delegate_.lock();
    // With the delegate gone, nothing is counted and the frame is lost.
    if (!delegate) return false;
    delivering_ = true;
    ++delivered_;
    delegate->captureOutputDidOutputSampleBuffer(*this, sampleBuffer);
    while (!queued_.empty()) {
        SampleBuffer next = queued_.front();
        queued_.erase(queued_.begin());
        // The delegate is locked again for each queued frame because the previous callback may
        // have released it; on a break, the remaining frames stay queued.
        auto d = delegate_.lock();
        if (!d) break;
        ++delivered_;
        d->captureOutputDidOutputSampleBuffer(*this, next);
    }
    delivering_ = false;
    return true;
}

// ---- session ---------------------------------------------------------------------------------

int presetWidth(SessionPreset preset) {
    // Any preset other than Preset640x480 gives the medium size.
    return preset == SessionPreset::Preset640x480 ? 640 : 480;
}

int presetHeight(SessionPreset preset) {
    return preset == SessionPreset::Preset640x480 ? 480 : 360;
}

std::string toString(SessionPreset preset) {
    return preset == SessionPreset::Preset640x480 ? "640x480" : "medium";
}

CaptureSession::~CaptureSession() {
    frameTimer_.invalidate();
}

void CaptureSession::commitConfiguration() {
    // Extra commits are ignored, so the count never goes below zero.
    if (configuring_ > 0) --configuring_;
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const {
    if (!input || !input->device()) return false;
    for (const auto& existing : inputs_)
        if (existing == input || existing->device() == input->device()) return false;
    return true;
}

bool CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input) {
    if (!canAddInput(input)) return false;
    inputs_.push_back(input);
    return true;
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input) {
    // Removes every occurrence; an input that was never added is a no-op.
    inputs_.erase(std::remove(inputs_.begin(), inputs_.end(), input), inputs_.end());
}

bool CaptureSession::addOutput(const std::shared_ptr<CaptureVideoDataOutput>& output) {
    if (!output || std::find(outputs_.begin(), outputs_.end(), output) != outputs_.end()) return false;
    outputs_.push_back(output);
    return true;
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureVideoDataOutput>& output) {
    outputs_.erase(std::remove(outputs_.begin(), outputs_.end(), output), outputs_.end());
}

std::shared_ptr<CaptureDevice> CaptureSession::currentDevice() const {
    return inputs_.empty() ? nullptr : inputs_.front()->device();
}

void CaptureSession::startRunning() {
    if (running_) return;
    running_ = true;
    // Clearing the end time means the first frame after a start is never treated as late.
    lastDeliveryEnd_ = -1;
    if (!gStepMode) {
        auto device = currentDevice();
        // Without an input, the first frame falls due after a 30 fps interval.
        double interval = device ? device->frameSource()->frameInterval() : 1.0 / 30.0;
        scheduleFrame(RunLoop::main().now() + interval);
    }
}

void CaptureSession::stopRunning() {
    running_ = false;
    frameTimer_.invalidate();
}

void CaptureSession::scheduleFrame(double due) {
    // The closure holds only a weak pointer, so a pending timer does not keep the session alive.
    // This requires the session to be owned by a shared_ptr; otherwise weak_from_this is empty and
    // no frame fires.
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    // The delay is clamped at zero, but due stays absolute, so each next frame is timed from the
    // previous due time rather than from now and the schedule does not drift.
    double delay = std::max(0.0, due - RunLoop::main().now());
    frameTimer_ = RunLoop::main().after(delay, [weak, due] {
        if (auto self = weak.lock()) self->frameTimerFired(due);
    });
}

void CaptureSession::frameTimerFired(double due) {
    // A timer firing in step mode returns without scheduling another, which ends that session's
    // timer chain.
    if (!running_ || gStepMode) return;
    auto device = currentDevice();
    // The interval is at least 1 ms, so a source reporting zero cannot schedule frames at the same
    // due time over and over.
    double interval = device ? std::max(1e-3, device->frameSource()->frameInterval()) : 1.0 / 30.0;
    // The next frame is due one interval later, whatever happens to this one.
    scheduleFrame(due + interval);
    // With a 33 ms interval, a frame due at 1.000 whose handling ended at 1.040 makes the frame
    // due at 1.033 late. That frame is still taken, which advances the source and the frame
    // number, but is then discarded.
    if (lastDeliveryEnd_ > due) {
        // This frame fell due while the previous one was still being handled: it is late.
        takeFrame();
        // The outputs are iterated over a copy, so that callbacks which add or remove outputs do
        // not invalidate the loop.
        for (const auto& output : std::vector(outputs_))
            if (output->alwaysDiscardsLateVideoFrames()) output->noteLateFrame();
        return;
    }
    deliverNextFrame();
    lastDeliveryEnd_ = RunLoop::main().now();
}

std::optional<SampleBuffer> CaptureSession::takeFrame() {
    auto device = currentDevice();
    if (!device) return std::nullopt;
    // The requested frame size follows the preset; for example, Medium asks the source for 480 ×
    // 360.
    auto image = device->frameSource()->nextFrame(presetWidth(preset_), presetHeight(preset_));
    if (!image) return std::nullopt;
    SampleBuffer sample;
    sample.pixelBuffer = PixelBuffer::wrapping(std::move(image));
    sample.presentationTime = RunLoop::main().now();
    // Late frames that were discarded also consume numbers, so delegates can see gaps in
    // frameNumber.
    sample.frameNumber = ++frameNumber_;
    return sample;
}

bool CaptureSession::deliverNextFrame() {
    if (!running_) return false;
    // Holds the session alive in case a delegate drops its last owner during delivery.
    auto keep = weak_from_this().lock();
    auto sample = takeFrame();
    if (!sample) return false;
    bool any = false;
    // deliver() is written first so that it runs for every output even after one has succeeded.
    for (const auto& output : std::vector(outputs_)) any = output->deliver(*sample) || any;
    return any;
}

void CaptureSession::setStepMode(bool on) {
    // The flag is shared by all sessions; sessions started while it is on schedule no timer.
    gStepMode = on;
}

bool CaptureSession::stepMode() {
    return gStepMode;
}

bool configureCameraFromEnvironment(std::string* error) {
    const char* choice = std::getenv("TESMORA_CAMERA");
    // An unset or empty variable leaves the default grey source in place.
    if (!choice || !*choice) return true;
    auto device = CaptureDevice::defaultDevice();
    if (!device) {
        setError(error, "this device has no camera");
        return false;
    }
    std::string message;
    auto source = openFrameSource(choice, &message);
    if (!source) {
        setError(error, message);
        return false;
    }
    // Only the default device gets the source: the back camera, or the first device when there is
    // none.
    device->setFrameSource(source);
    return true;
}

}  // namespace platform::media
