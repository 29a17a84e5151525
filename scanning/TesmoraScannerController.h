#pragma once
// The live camera scanner: shows the camera picture with an overlay on top, cuts a centred
// square out of every frame, decodes it, its inverted copy and now and then a sharpened copy,
// and reports each text to its delegate 0.1 s after the frame.
//
// Single scan: decoding stops at the first text; the opener closes the scanner. Batch scan:
// decoding resumes 1.0 s after each text until the user ends the scan (cancelled).
//
// One scanner serves one scan: when its view disappears it drops its overlay and its capture
// session, so openers make a new scanner each time. After cancelled() or teardown no pending
// result or restart reaches the delegate.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Navigator.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/Camera.h"
#include "platform/ui/ViewController.h"
#include "scanning/BarcodeReader.h"
#include "scanning/Decoder.h"
#include "scanning/TesmoraOverlayViewController.h"

namespace tesmora {

class TesmoraScannerController;

// What the scanner tells its opener. Both operations are required.
class TesmoraScannerDelegate {
public:
    virtual ~TesmoraScannerDelegate() = default;
    // A decoded text, 0.1 s after the frame that yielded it, with the scanner's batch flag.
    virtual void tesmoraScannerControllerDidScanResult(TesmoraScannerController& scanner, const std::string& text,
                                                       bool batchMode) = 0;
    // The user ended the scan; the capture has stopped.
    virtual void tesmoraScannerControllerDidCancel(TesmoraScannerController& scanner, bool batchMode) = 0;
};

// The camera picture: fills the scanner's view with the session's frames (aspect fill).
class CapturePreviewView : public platform::ui::View {
public:
    explicit CapturePreviewView(std::shared_ptr<platform::media::CaptureSession> session, platform::Rect frame = {});
    std::shared_ptr<platform::media::CaptureSession> session() const { return session_.lock(); }
    bool aspectFill() const { return aspectFill_; }
    void setAspectFill(bool v) { aspectFill_ = v; }
    platform::ui::InterfaceOrientation orientation() const { return orientation_; }
    void setOrientation(platform::ui::InterfaceOrientation o) { orientation_ = o; }
    void render(platform::ui::RenderContext& ctx) const override;
    std::string className() const override { return "CapturePreviewView"; }

private:
    std::weak_ptr<platform::media::CaptureSession> session_;
    bool aspectFill_ = true;
    platform::ui::InterfaceOrientation orientation_ = platform::ui::InterfaceOrientation::Portrait;
};

class TesmoraScannerController : public platform::ui::ViewController,
                                 public TesmoraOverlayDelegate,
                                 public DecoderDelegate,
                                 public platform::media::CaptureVideoDataOutputSampleBufferDelegate {
public:
    // initWithDelegate:isIPad:orientation:. Reads "camera_scan_mode" (batch unless a scan
    // request is pending) and makes the overlay of the device variant.
    // The navigator tells of a pending scan request and holds the start-up label and spinner
    // (none: no request, no overlay to clear).
    static std::shared_ptr<TesmoraScannerController> create(
        std::weak_ptr<TesmoraScannerDelegate> delegate, bool isIPad,
        platform::ui::InterfaceOrientation orientation = platform::ui::InterfaceOrientation::Portrait,
        std::shared_ptr<Navigator> navigator = nullptr);
    TesmoraScannerController(std::weak_ptr<TesmoraScannerDelegate> delegate, bool isIPad,
                             platform::ui::InterfaceOrientation orientation, std::shared_ptr<Navigator> navigator);
    ~TesmoraScannerController() override;

    std::shared_ptr<TesmoraScannerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TesmoraScannerDelegate> d) { delegate_ = std::move(d); }
    const FormatReaderSet& readers() const { return readers_; }
    void setReaders(FormatReaderSet readers) { readers_ = readers; }

    // --- screen life
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation o) const override;
    std::string className() const override { return "TesmoraScannerController"; }
    // "Scanner - iPhone" or "Scanner - iPad" (tracked when the screen appears).
    const std::string& screenName() const { return screenName_; }

    // --- steps
    void initCapture();
    void addCaptureSessionLayers();
    void stopCapture();
    void startNewScan();
    void alertDelegate(const std::string& text);

    // --- TesmoraOverlayDelegate (the tablet's main screen calls these directly too)
    void cancelled() override;
    void batchModeEnabled(bool batchMode) override;
    void toggleTorch() override;
    void switchCamera() override;
    std::shared_ptr<platform::media::CaptureDevice> currentDevice() const override { return currentDevice_.lock(); }

    // --- DecoderDelegate
    void decoderDidDecodeImage(Decoder& decoder, const std::shared_ptr<platform::Image>& image,
                               const std::shared_ptr<platform::Image>& subset, const DecodeResult& result) override;
    void decoderFailedToDecodeImage(Decoder& decoder, const std::shared_ptr<platform::Image>& image,
                                    const std::shared_ptr<platform::Image>& subset, const std::string& reason) override;

    // --- the camera output's frames
    void captureOutputDidOutputSampleBuffer(platform::media::CaptureVideoDataOutput& output,
                                            const platform::media::SampleBuffer& sampleBuffer) override;

    // --- state
    const std::shared_ptr<TesmoraOverlayViewController>& overlayController() const { return overlayController_; }
    const std::shared_ptr<platform::media::CaptureSession>& captureSession() const { return captureSession_; }
    const std::shared_ptr<CapturePreviewView>& previewLayer() const { return previewLayer_; }
    const std::shared_ptr<platform::media::CaptureDevice>& backCamera() const { return backCamera_; }
    const std::shared_ptr<platform::media::CaptureDevice>& frontCamera() const { return frontCamera_; }
    FloatRect cropRect() const { return cropRect_; }
    const std::shared_ptr<Decoder>& decoder1() const { return decoder1_; }
    const std::shared_ptr<Decoder>& decoder2() const { return decoder2_; }
    bool isIPad() const { return isIPad_; }
    platform::ui::InterfaceOrientation orientation() const { return orientation_; }
    bool batchMode() const { return batchMode_; }
    bool decoding() const { return decoding_; }
    bool pauseDecoding() const { return pauseDecoding_; }
    bool oldDevice() const { return oldDevice_; }
    bool useFrontCamera() const { return useFrontCamera_; }
    int32_t doSharpen() const { return doSharpen_; }
    int32_t skipSharpen() const { return skipSharpen_; }

    // The process-wide frame counter shared by every scanner (starts at 1).
    static int32_t frameCounter();
    static void resetFrameCounterForTesting(int32_t value = 1);

    // What the pipeline did with the latest frame it decoded (diagnostics and tests).
    struct FrameTrace {
        uint64_t frame = 0;              // frames decoded since the scanner appeared (1, 2 ...)
        bool normalSharpened = false;    // the normal copy was replaced by its sharpened copy
        bool invertedSharpened = false;  // the inverted copy was replaced by its sharpened copy
        bool invertedDecoded = false;    // the inverted copy went to a second decoder
        bool textFound = false;          // one of the decoders yielded a text
    };
    const FrameTrace& lastFrameTrace() const { return trace_; }
    uint64_t decodedFrameCount() const { return trace_.frame; }
    // Frames that arrived while decoding was off or paused.
    uint64_t droppedFrameCount() const { return droppedFrames_; }

private:
    std::shared_ptr<platform::media::CaptureDeviceInput> makeInput(
        const std::shared_ptr<platform::media::CaptureDevice>& device);
    void setContinuousAutoFocus(const std::shared_ptr<platform::media::CaptureDevice>& device);
    void torchAndFlashOff(const std::shared_ptr<platform::media::CaptureDevice>& device);
    void cancelPendingTimers();

    std::weak_ptr<TesmoraScannerDelegate> delegate_;
    std::shared_ptr<TesmoraOverlayViewController> overlayController_;
    std::shared_ptr<Navigator> navigator_;
    FormatReaderSet readers_ = FormatReaderSet::standard();
    std::shared_ptr<platform::media::CaptureSession> captureSession_;
    std::shared_ptr<CapturePreviewView> previewLayer_;
    std::shared_ptr<platform::media::CaptureDevice> backCamera_;
    std::shared_ptr<platform::media::CaptureDevice> frontCamera_;
    std::weak_ptr<platform::media::CaptureDevice> currentDevice_;
    FloatRect cropRect_;
    std::shared_ptr<Decoder> decoder1_;
    std::shared_ptr<Decoder> decoder2_;
    bool isIPad_ = false;
    platform::ui::InterfaceOrientation orientation_ = platform::ui::InterfaceOrientation::Portrait;
    bool batchMode_ = false;
    bool decoding_ = false;
    bool pauseDecoding_ = false;
    bool oldDevice_ = false;
    bool useFrontCamera_ = false;
    int32_t doSharpen_ = 1;
    int32_t skipSharpen_ = 1;
    std::string screenName_;
    std::vector<platform::TimerHandle> pendingTimers_;
    FrameTrace trace_;
    uint64_t droppedFrames_ = 0;
};

}  // namespace tesmora
