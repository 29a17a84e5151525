#pragma once
// The camera: capture devices, a capture session with its inputs and outputs, and a video data
// output that hands frames to its delegate on the main run loop.
//
// Devices come from the device profile (platform::DeviceProfile::current()): no camera, a back
// camera only, or a back and a front camera. Each device has its own frame source
// (FrameSource.h); by default a still source of plain grey frames. The back camera of a phone
// has a torch and a flash; the front camera and the tablet's cameras have neither.
//
// A running session delivers one frame per frame interval of its input device's source, sized
// by its preset ("640x480": 640 × 480, medium: 480 × 360), as 32-bit BGRA with a row stride
// (SampleBuffer). A frame that falls due while the delegate is still handling the previous one
// is dropped when the output discards late frames (always, here). Delivery runs on the main run
// loop's timers, so the virtual clock drives it in tests; in step mode (CaptureSession::
// setStepMode) the session delivers nothing by itself and a test hands out each frame with
// deliverNextFrame().
//
//   auto session = std::make_shared<CaptureSession>();
//   session->setSessionPreset(SessionPreset::Medium);
//   session->addInput(CaptureDeviceInput::withDevice(CaptureDevice::defaultDevice()));
//   auto output = std::make_shared<CaptureVideoDataOutput>();
//   output->setSampleBufferDelegate(delegate);
//   session->addOutput(output);
//   session->startRunning();
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/media/FrameSource.h"
#include "platform/media/Image.h"

namespace platform::media {

enum class CaptureDevicePosition { Unspecified = 0, Back = 1, Front = 2 };
enum class TorchMode { Off = 0, On = 1, Auto = 2 };
enum class FlashMode { Off = 0, On = 1, Auto = 2 };
enum class FocusMode { Locked = 0, AutoFocus = 1, ContinuousAutoFocus = 2 };

class CaptureDevice : public std::enable_shared_from_this<CaptureDevice> {
public:
    CaptureDevice(std::string uniqueID, std::string localizedName, CaptureDevicePosition position, bool hasTorch,
                  bool hasFlash);

    // The video devices of the current device profile (the same objects until
    // resetDevicesForTesting or a new profile).
    static std::vector<std::shared_ptr<CaptureDevice>> devices();
    // The back camera, else the first device; null without a camera.
    static std::shared_ptr<CaptureDevice> defaultDevice();
    // The device at a position (null when absent).
    static std::shared_ptr<CaptureDevice> deviceAtPosition(CaptureDevicePosition position);
    // Builds the devices again from DeviceProfile::current() with fresh state and default
    // sources (tests; also after a profile change).
    static void resetDevicesForTesting();

    const std::string& uniqueID() const { return uniqueID_; }
    const std::string& localizedName() const { return name_; }
    CaptureDevicePosition position() const { return position_; }
    bool hasTorch() const { return hasTorch_; }
    bool hasFlash() const { return hasFlash_; }
    TorchMode torchMode() const { return torch_; }
    FlashMode flashMode() const { return flash_; }
    FocusMode focusMode() const { return focus_; }
    bool isTorchModeSupported(TorchMode mode) const { return mode == TorchMode::Off || hasTorch_; }
    bool isFlashModeSupported(FlashMode mode) const { return mode == FlashMode::Off || hasFlash_; }
    bool isFocusModeSupported(FocusMode mode) const;

    // Torch, flash and focus change only while the device is locked for configuration; the
    // setters answer false (and change nothing) when it is not locked or the mode is not
    // supported.
    bool lockForConfiguration(std::string* error = nullptr);
    void unlockForConfiguration();
    bool isLockedForConfiguration() const { return locked_; }
    bool setTorchMode(TorchMode mode);
    bool setFlashMode(FlashMode mode);
    bool setFocusMode(FocusMode mode);

    // Where the device's frames come from (never null).
    std::shared_ptr<FrameSource> frameSource() const { return source_; }
    void setFrameSource(std::shared_ptr<FrameSource> source);

    // --- test knobs
    // Makes lockForConfiguration fail ("device is in use by another application").
    void setLockFails(bool fails) { lockFails_ = fails; }
    void setHasTorch(bool v) { hasTorch_ = v; }
    void setHasFlash(bool v) { hasFlash_ = v; }
    void setSupportsContinuousAutoFocus(bool v) { continuousAF_ = v; }

private:
    std::string uniqueID_;
    std::string name_;
    CaptureDevicePosition position_;
    bool hasTorch_;
    bool hasFlash_;
    bool continuousAF_ = true;
    bool locked_ = false;
    bool lockFails_ = false;
    TorchMode torch_ = TorchMode::Off;
    FlashMode flash_ = FlashMode::Off;
    FocusMode focus_ = FocusMode::AutoFocus;
    std::shared_ptr<FrameSource> source_;
};

// An input of a session made from a device.
class CaptureDeviceInput {
public:
    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}
    // Null (with `error` set) when there is no device.
    static std::shared_ptr<CaptureDeviceInput> withDevice(const std::shared_ptr<CaptureDevice>& device,
                                                          std::string* error = nullptr);
    const std::shared_ptr<CaptureDevice>& device() const { return device_; }

private:
    std::shared_ptr<CaptureDevice> device_;
};

// One camera frame: a BGRA pixel buffer (4 bytes per pixel, alpha 255) with a row stride that
// may exceed 4 × width, and its presentation time. Its bytes are read only: a frame handed on by
// a source is shared, not copied.
class PixelBuffer {
public:
    // A buffer holding a copy of an image's pixels as BGRA (rows padded to bytesPerRow, at least
    // 4 × width; 0 means 4 × width rounded up to 64 bytes).
    static std::shared_ptr<PixelBuffer> fromImage(const Image& image, int bytesPerRow = 0);
    // A frame source's picture (opaque BGRA32, as sources give them) as a buffer: shared as it
    // is when its rows are 4 × width rounded up to 64 bytes, else copied once.
    static std::shared_ptr<PixelBuffer> wrapping(std::shared_ptr<const Image> frame);
    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerRow() const { return bytesPerRow_; }
    // The bytes are readable between lock and unlock (the lock is counted).
    void lockBaseAddress() { ++locks_; }
    void unlockBaseAddress() {
        if (locks_ > 0) --locks_;
    }
    bool isLocked() const { return locks_ > 0; }
    // bytesPerRow × height bytes; null while the buffer is not locked.
    const uint8_t* baseAddress() const { return locks_ > 0 ? pixels_->data() : nullptr; }

private:
    explicit PixelBuffer(std::shared_ptr<const Image> pixels);
    int width_, height_, bytesPerRow_;
    int locks_ = 0;
    std::shared_ptr<const Image> pixels_;  // BGRA32, stride bytesPerRow_
};

struct SampleBuffer {
    std::shared_ptr<PixelBuffer> pixelBuffer;
    double presentationTime = 0;  // the main run loop's clock
    uint64_t frameNumber = 0;     // 1, 2 ... per session
};

class CaptureVideoDataOutput;

class CaptureVideoDataOutputSampleBufferDelegate {
public:
    virtual ~CaptureVideoDataOutputSampleBufferDelegate() = default;
    // A frame, on the main run loop.
    virtual void captureOutputDidOutputSampleBuffer(CaptureVideoDataOutput& output,
                                                    const SampleBuffer& sampleBuffer) = 0;
};

// Delivers frames to a delegate (not owned) on the main run loop. Only 32-bit BGRA is offered.
class CaptureVideoDataOutput {
public:
    static constexpr uint32_t kPixelFormat32BGRA = 0x42475241;  // 'BGRA'

    void setSampleBufferDelegate(std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::shared_ptr<CaptureVideoDataOutputSampleBufferDelegate> sampleBufferDelegate() const {
        return delegate_.lock();
    }
    bool alwaysDiscardsLateVideoFrames() const { return discardLate_; }
    void setAlwaysDiscardsLateVideoFrames(bool v) { discardLate_ = v; }
    uint32_t pixelFormat() const { return kPixelFormat32BGRA; }
    // False for any format but kPixelFormat32BGRA.
    bool setPixelFormat(uint32_t format) { return format == kPixelFormat32BGRA; }

    // Hands a frame to the delegate now. A frame that arrives while the delegate is handling
    // the previous one is dropped (late) when late frames are discarded, else handed over after
    // it. Answers whether the delegate got it.
    bool deliver(const SampleBuffer& sampleBuffer);
    bool isDelivering() const { return delivering_; }
    // Frames handed to the delegate / dropped as late.
    uint64_t deliveredFrameCount() const { return delivered_; }
    uint64_t droppedFrameCount() const { return dropped_; }
    // Counts a frame the session dropped because it fell due during the previous one.
    void noteLateFrame() { ++dropped_; }

private:
    std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate_;
    bool discardLate_ = true;
    bool delivering_ = false;
    uint64_t delivered_ = 0;
    uint64_t dropped_ = 0;
    std::vector<SampleBuffer> queued_;
};

enum class SessionPreset {
    Preset640x480,  // "640x480": 640 × 480
    Medium,         // 480 × 360
};
// Frame size of a preset.
int presetWidth(SessionPreset preset);
int presetHeight(SessionPreset preset);
// "640x480" / "medium".
std::string toString(SessionPreset preset);

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
public:
    CaptureSession() = default;
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    SessionPreset sessionPreset() const { return preset_; }
    void setSessionPreset(SessionPreset preset) { preset_ = preset; }

    // Changes between begin and commit take effect together (nesting is counted).
    void beginConfiguration() { ++configuring_; }
    void commitConfiguration();
    bool isConfiguring() const { return configuring_ > 0; }

    bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
    // Adds an input (false for a null one, one already added or a second input of the same
    // device).
    bool addInput(const std::shared_ptr<CaptureDeviceInput>& input);
    void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
    const std::vector<std::shared_ptr<CaptureDeviceInput>>& inputs() const { return inputs_; }
    bool addOutput(const std::shared_ptr<CaptureVideoDataOutput>& output);
    void removeOutput(const std::shared_ptr<CaptureVideoDataOutput>& output);
    const std::vector<std::shared_ptr<CaptureVideoDataOutput>>& outputs() const { return outputs_; }

    void startRunning();
    void stopRunning();
    bool isRunning() const { return running_; }

    // The device whose frames are delivered: the first input's (null without inputs).
    std::shared_ptr<CaptureDevice> currentDevice() const;

    // Takes the next frame from the current device's source and hands it to every output now.
    // Answers whether some output's delegate got it (false when the session is not running,
    // has no input, the source had no frame, or every output dropped it).
    bool deliverNextFrame();
    // Frames taken from the source so far.
    uint64_t frameCount() const { return frameNumber_; }

    // Step mode (process-wide, for tests): running sessions deliver frames only through
    // deliverNextFrame().
    static void setStepMode(bool on);
    static bool stepMode();

private:
    void scheduleFrame(double due);
    void frameTimerFired(double due);
    std::optional<SampleBuffer> takeFrame();

    SessionPreset preset_ = SessionPreset::Medium;
    int configuring_ = 0;
    bool running_ = false;
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs_;
    std::vector<std::shared_ptr<CaptureVideoDataOutput>> outputs_;
    TimerHandle frameTimer_;
    double lastDeliveryEnd_ = -1;
    uint64_t frameNumber_ = 0;
};

// Chooses the back camera's source from the environment: TESMORA_CAMERA may name a Video4Linux2
// device ("/dev/video0"), a .y4m file, a raw file "PATH.bgra:WIDTHxHEIGHT" or picture files
// separated by ':' (see openFrameSource). Answers false with `error` set when it names a
// source that cannot be opened (the default source stays); true when it is unset or used.
bool configureCameraFromEnvironment(std::string* error = nullptr);

}  // namespace platform::media
