/*
 * Drives the simulated camera stack. Devices are shaped by the current device profile, and
 * sessions pass frames from a frame source to a delegate on the main run loop. The tests also
 * cover frame sources that read stills, raw BGRA files, Y4M clips and video devices, plus the
 * recording of played system sounds. The fixture puts the main loop on a virtual clock, so
 * advancing it a second yields a predictable frame count. Devices, step mode and the profile are
 * shared statics, which SetUp and TearDown reset so no test sees another's camera.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/Camera.h"
#include "platform/media/FrameSource.h"
#include "platform/media/FrameSourceV4L2.h"
#include "platform/media/ImageFile.h"
#include "platform/media/Sound.h"
#include "tests/support/TestSupport.h"

using platform::DeviceProfile;
using platform::Image;
using platform::Pixel;
using platform::PixelFormat;
using platform::RunLoop;
using namespace platform::media;

namespace {

class CameraTest : public ::testing::Test {
protected:
    // Resets the loop and switches it to a virtual clock, so advance() moves time without waiting.
    // Then it sets the phone profile, rebuilds the devices from it, and turns step mode off so
    // frames come on the loop's schedule.
    void SetUp() override {
        RunLoop::main().resetForTesting();
        RunLoop::main().useVirtualClock(true);
        DeviceProfile::setCurrent(DeviceProfile::phone());
        CaptureDevice::resetDevicesForTesting();
        CaptureSession::setStepMode(false);
    }
    // Puts the shared statics back as SetUp left them, so a test that switched profile, source or
    // step mode leaves nothing behind.
    void TearDown() override {
        CaptureSession::setStepMode(false);
        DeviceProfile::setCurrent(DeviceProfile::phone());
        CaptureDevice::resetDevicesForTesting();
        RunLoop::main().resetForTesting();
    }
};

// Makes a BGRA image of the given size filled with one colour, for use as a still-image source.
std::shared_ptr<Image> solid(int w, int h, Pixel p) {
    auto image = Image::create(w, h, PixelFormat::BGRA32);
    image->fill(p);
    return image;
}

// Records every frame; optionally keeps the main loop busy while handling one.
struct Recorder : CaptureVideoDataOutputSampleBufferDelegate {
    // Each delivered sample, in order; tests read its pixel buffer after the callback has
    // returned.
    std::vector<SampleBuffer> frames;
    double busySeconds = 0;
    void captureOutputDidOutputSampleBuffer(CaptureVideoDataOutput&, const SampleBuffer& sample) override {
        frames.push_back(sample);
        // Running the loop inside the callback lets virtual time pass while the delegate is busy,
        // so frames due meanwhile find it still handling one.
        if (busySeconds > 0) RunLoop::main().runFor(busySeconds);
    }
};

// Builds the usual pipeline: a session at the given preset, the given camera as input, and one
// video output whose delegate is the recorder. The Rig keeps the recorder alive, since the
// output's delegate can be set from a weak reference.
struct Rig {
    std::shared_ptr<CaptureSession> session = std::make_shared<CaptureSession>();
    std::shared_ptr<CaptureVideoDataOutput> output = std::make_shared<CaptureVideoDataOutput>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    explicit Rig(SessionPreset preset = SessionPreset::Medium,
                 std::shared_ptr<CaptureDevice> device = CaptureDevice::defaultDevice()) {
        // The preset is set before the input is added. It fixes the frame size, for example 640 ×
        // 480 for Preset640x480.
        session->setSessionPreset(preset);
        session->addInput(CaptureDeviceInput::withDevice(device));
        output->setSampleBufferDelegate(recorder);
        session->addOutput(output);
    }
};

// Reads one pixel from a BGRA frame. The row starts at y × bytesPerRow, which may exceed 4 × width
// because rows are padded. Bytes 2, 1, 0 and 3 are red, green, blue and alpha, read while the
// buffer is locked.
Pixel pixelOf(const SampleBuffer& s, int x, int y) {
    auto& pb = *s.pixelBuffer;
    pb.lockBaseAddress();
    const uint8_t* p = pb.baseAddress() + static_cast<size_t>(y) * pb.bytesPerRow() + static_cast<size_t>(x) * 4;
    Pixel out{p[2], p[1], p[0], p[3]};
    pb.unlockBaseAddress();
    return out;
}

// Writes the bytes as given; binary mode keeps newlines from being translated.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// ---- devices ---------------------------------------------------------------------------------

TEST_F(CameraTest, DevicesFollowTheDeviceProfile) {
    struct Case {
        const char* name;
        bool tablet, camera, front;
        std::vector<CaptureDevicePosition> positions;
        bool backTorch;
    };
    // A back camera exists whenever the profile has a camera, and it comes first; a front one is
    // added only with hasFrontCamera. The back camera has torch and flash on a phone but not on a
    // tablet.
    const Case cases[] = {
        {"no camera", false, false, false, {}, false},
        {"back only", false, true, false, {CaptureDevicePosition::Back}, true},
        {"phone, both", false, true, true, {CaptureDevicePosition::Back, CaptureDevicePosition::Front}, true},
        {"tablet, both", true, true, true, {CaptureDevicePosition::Back, CaptureDevicePosition::Front}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceProfile p = c.tablet ? DeviceProfile::tablet() : DeviceProfile::phone();
        p.hasCamera = c.camera;
        p.hasFrontCamera = c.front;
        DeviceProfile::setCurrent(p);
        auto devices = CaptureDevice::devices();
        std::vector<CaptureDevicePosition> positions;
        for (auto& d : devices) positions.push_back(d->position());
        EXPECT_EQ(positions, c.positions);
        // defaultDevice is the back camera when there is one, and null when there is none.
        if (auto back = CaptureDevice::deviceAtPosition(CaptureDevicePosition::Back)) {
            EXPECT_EQ(back->hasTorch(), c.backTorch);
            EXPECT_EQ(back->hasFlash(), c.backTorch);
            EXPECT_EQ(CaptureDevice::defaultDevice(), back);
        } else {
            EXPECT_EQ(CaptureDevice::defaultDevice(), nullptr);
        }
        if (auto front = CaptureDevice::deviceAtPosition(CaptureDevicePosition::Front)) {
            EXPECT_FALSE(front->hasTorch());
        }
    }
    // An input cannot be made from no device.
    EXPECT_EQ(CaptureDeviceInput::withDevice(nullptr), nullptr);
}

TEST_F(CameraTest, TorchFlashAndFocusChangeOnlyUnderTheConfigurationLock) {
    auto back = CaptureDevice::defaultDevice();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->setTorchMode(TorchMode::On));  // not locked
    EXPECT_EQ(back->torchMode(), TorchMode::Off);

    // Setters succeed only between lock and unlock, and their values outlive the unlock.
    ASSERT_TRUE(back->lockForConfiguration());
    EXPECT_TRUE(back->setTorchMode(TorchMode::On));
    EXPECT_TRUE(back->setFlashMode(FlashMode::On));
    EXPECT_TRUE(back->setFocusMode(FocusMode::ContinuousAutoFocus));
    back->unlockForConfiguration();
    EXPECT_EQ(back->torchMode(), TorchMode::On);
    EXPECT_EQ(back->flashMode(), FlashMode::On);

    // With locking made to fail, lock returns false with an error text, and a later setter is
    // refused, so the torch stays on.
    back->setLockFails(true);
    std::string error;
    EXPECT_FALSE(back->lockForConfiguration(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(back->setTorchMode(TorchMode::Off));
    EXPECT_EQ(back->torchMode(), TorchMode::On);

    auto front = CaptureDevice::deviceAtPosition(CaptureDevicePosition::Front);
    // The front camera locks fine, yet it has no torch to switch and does not support continuous
    // autofocus.
    ASSERT_TRUE(front && front->lockForConfiguration());
    EXPECT_FALSE(front->setTorchMode(TorchMode::On));  // no torch
    EXPECT_FALSE(front->isFocusModeSupported(FocusMode::ContinuousAutoFocus));
}

// ---- session ---------------------------------------------------------------------------------

TEST_F(CameraTest, RunningSessionDeliversPresetSizedBgraFramesOnTheLoop) {
    // Each preset sets the frame size. The still is made at that size, so frames need no fitting.
    for (auto preset : {SessionPreset::Medium, SessionPreset::Preset640x480}) {
        SCOPED_TRACE(toString(preset));
        CaptureDevice::defaultDevice()->setFrameSource(std::make_shared<StillImageFrameSource>(
            solid(presetWidth(preset), presetHeight(preset), {200, 100, 50, 255})));
        Rig rig(preset);
        rig.session->startRunning();
        EXPECT_TRUE(rig.recorder->frames.empty());  // frames come from the loop, not at once
        // One virtual second gives 29 to 31 frames, about 30 a second, depending on where the
        // first and last ticks fall.
        RunLoop::main().advance(1.0);
        EXPECT_GE(rig.recorder->frames.size(), 29u);
        EXPECT_LE(rig.recorder->frames.size(), 31u);
        const auto& f = rig.recorder->frames.front();
        EXPECT_EQ(f.pixelBuffer->width(), presetWidth(preset));
        EXPECT_EQ(f.pixelBuffer->height(), presetHeight(preset));
        // Rows hold at least 4 bytes per pixel and are padded to a multiple of 64 bytes.
        EXPECT_GE(f.pixelBuffer->bytesPerRow(), 4 * presetWidth(preset));
        EXPECT_EQ(f.pixelBuffer->bytesPerRow() % 64, 0);
        EXPECT_EQ(pixelOf(f, 10, 10), (Pixel{200, 100, 50, 255}));
        // Frame numbers start at 1, and with nothing dropped the last one equals the count.
        EXPECT_EQ(f.frameNumber, 1u);
        EXPECT_EQ(rig.recorder->frames.back().frameNumber, rig.recorder->frames.size());

        rig.session->stopRunning();
        auto count = rig.recorder->frames.size();
        // After stopRunning, another second on the loop delivers nothing.
        RunLoop::main().advance(1.0);
        EXPECT_EQ(rig.recorder->frames.size(), count);
    }
}

TEST_F(CameraTest, FramesAreSharedWithTheSourceNotCopied) {
    // A still picture's frames are one image: every frame hands on the same bytes.
    CaptureDevice::defaultDevice()->setFrameSource(
        std::make_shared<StillImageFrameSource>(solid(480, 360, {9, 8, 7, 255})));
    // Step mode makes frames come only from deliverNextFrame, so exactly two are taken here.
    CaptureSession::setStepMode(true);
    Rig rig;
    rig.session->startRunning();
    ASSERT_TRUE(rig.session->deliverNextFrame());
    ASSERT_TRUE(rig.session->deliverNextFrame());
    ASSERT_EQ(rig.recorder->frames.size(), 2u);
    auto& first = *rig.recorder->frames[0].pixelBuffer;
    auto& second = *rig.recorder->frames[1].pixelBuffer;
    first.lockBaseAddress();
    second.lockBaseAddress();
    // The still's rows are 480 × 4 = 1920 bytes, already a multiple of 64. So its image is handed
    // on uncopied, and both frames point at the same bytes.
    EXPECT_EQ(first.baseAddress(), second.baseAddress());
    first.unlockBaseAddress();
    second.unlockBaseAddress();

    // A picture whose rows are not padded as frames are, or of another format, is copied once
    // into an opaque BGRA buffer.
    for (auto picture :
         {Image::create(30, 2, PixelFormat::BGRA32, 1.0), Image::create(16, 2, PixelFormat::BGRX32, 1.0)}) {
        // The 30-pixel BGRA picture has 120-byte rows, not a multiple of 64. The 16-pixel BGRX
        // picture has 64-byte rows but the wrong format. Both must be copied.
        picture->fill({1, 2, 3, 255});
        picture->data()[3] = 0;  // an alpha byte BGRX32 ignores (and the BGRA copy must not keep)
        // For BGRA the first pixel is made opaque again, so both cases expect the copy's first
        // pixel to read 1, 2, 3 with alpha 255.
        if (picture->format() == PixelFormat::BGRA32) picture->setPixel(0, 0, {1, 2, 3, 255});
        auto buffer = PixelBuffer::wrapping(picture);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->bytesPerRow() % 64, 0);
        buffer->lockBaseAddress();
        // The copy owns its own bytes, separate from the picture's data.
        EXPECT_NE(buffer->baseAddress(), picture->data());
        const uint8_t* p = buffer->baseAddress();
        EXPECT_EQ((Pixel{p[2], p[1], p[0], p[3]}), (Pixel{1, 2, 3, 255}));
        buffer->unlockBaseAddress();
    }
}

TEST_F(CameraTest, FramesFallingDueWhileTheDelegateIsBusyAreDropped) {
    Rig rig;
    rig.recorder->busySeconds = 0.1;  // three frame intervals
    rig.session->startRunning();
    // Each handled frame keeps the loop busy for 0.1 s. Frames falling due meanwhile are counted
    // as dropped, not queued.
    RunLoop::main().advance(1.0);
    // Each handled frame makes the next two or three late.
    EXPECT_GE(rig.recorder->frames.size(), 7u);
    EXPECT_LE(rig.recorder->frames.size(), 10u);
    EXPECT_GE(rig.output->droppedFrameCount(), 18u);
    EXPECT_EQ(rig.output->deliveredFrameCount(), rig.recorder->frames.size());
    // Every frame the session produces is either delivered or dropped, so the session's count is
    // their sum.
    EXPECT_EQ(rig.session->frameCount(), rig.output->deliveredFrameCount() + rig.output->droppedFrameCount());
}

TEST_F(CameraTest, StepModeDeliversOnlyOnRequest) {
    CaptureSession::setStepMode(true);
    Rig rig;
    EXPECT_FALSE(rig.session->deliverNextFrame());  // not running
    rig.session->startRunning();
    // In step mode, time passing on the loop produces no frames.
    RunLoop::main().advance(1.0);
    EXPECT_TRUE(rig.recorder->frames.empty());
    EXPECT_TRUE(rig.session->deliverNextFrame());
    EXPECT_TRUE(rig.session->deliverNextFrame());
    EXPECT_EQ(rig.recorder->frames.size(), 2u);

    // A frame handed out while the delegate still handles one is dropped as late.
    struct Reentrant : CaptureVideoDataOutputSampleBufferDelegate {
        CaptureSession* session = nullptr;
        int calls = 0;
        bool nested = true;
        // Asks for another frame from inside the first callback; that nested request must be
        // refused.
        void captureOutputDidOutputSampleBuffer(CaptureVideoDataOutput&, const SampleBuffer&) override {
            ++calls;
            if (calls == 1) nested = session->deliverNextFrame();
        }
    };
    auto reentrant = std::make_shared<Reentrant>();
    reentrant->session = rig.session.get();
    rig.output->setSampleBufferDelegate(reentrant);
    EXPECT_TRUE(rig.session->deliverNextFrame());
    // The nested call returned false, the delegate ran only once, and the refused frame counts as
    // dropped.
    EXPECT_FALSE(reentrant->nested);
    EXPECT_EQ(reentrant->calls, 1);
    EXPECT_EQ(rig.output->droppedFrameCount(), 1u);

    // No input or a dropped delegate: nothing is delivered.
    rig.output->setSampleBufferDelegate(std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate>());
    EXPECT_FALSE(rig.session->deliverNextFrame());
}

TEST_F(CameraTest, SessionInputsAndOutputs) {
    auto session = std::make_shared<CaptureSession>();
    auto back = CaptureDevice::deviceAtPosition(CaptureDevicePosition::Back);
    auto input = CaptureDeviceInput::withDevice(back);
    EXPECT_TRUE(session->addInput(input));
    // The same input object is refused the second time.
    EXPECT_FALSE(session->addInput(input));
    EXPECT_FALSE(session->addInput(CaptureDeviceInput::withDevice(back)));  // the same camera twice
    EXPECT_FALSE(session->addInput(nullptr));
    EXPECT_EQ(session->currentDevice(), back);
    // Inputs can be removed inside a begin/commit pair; isConfiguring is true only between the two
    // calls.
    session->beginConfiguration();
    EXPECT_TRUE(session->isConfiguring());
    session->removeInput(input);
    session->commitConfiguration();
    EXPECT_FALSE(session->isConfiguring());
    EXPECT_EQ(session->currentDevice(), nullptr);
    auto output = std::make_shared<CaptureVideoDataOutput>();
    EXPECT_TRUE(session->addOutput(output));
    EXPECT_FALSE(session->addOutput(output));
    EXPECT_FALSE(output->setPixelFormat(0x34323076));  // only BGRA
    session->startRunning();
    EXPECT_FALSE(session->deliverNextFrame());  // no input
}

// ---- sources ---------------------------------------------------------------------------------

TEST_F(CameraTest, StillPicturesAreFittedAndShownInTurn) {
    // 100 × 50 in 480 × 360: scaled by 4.8 to 480 × 240, centred (white bands above and below).
    auto wide = solid(100, 50, {255, 0, 0, 255});
    // 30 × 30 scales by 12 to 360 × 360, leaving 60-pixel white bands left and right, so x = 30 is
    // white.
    auto square = solid(30, 30, {0, 0, 255, 255});
    StillImageFrameSource source({wide, square});
    auto first = source.nextFrame(480, 360);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->format(), PixelFormat::BGRA32);
    EXPECT_EQ(first->width(), 480);
    // 360 − 240 leaves 120 rows split evenly, so rows 0–59 and 300–359 are white bands. That makes
    // y = 30 and y = 330 white, and y = 180 the picture.
    EXPECT_EQ(first->pixel(240, 30), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(first->pixel(240, 180), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(first->pixel(240, 330), (Pixel{255, 255, 255, 255}));
    auto second = source.nextFrame(480, 360);
    EXPECT_EQ(second->pixel(240, 180), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(second->pixel(30, 180), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(source.nextFrame(480, 360)->pixel(240, 180), (Pixel{255, 0, 0, 255}));  // loops

    // A source with no pictures still gives a frame, filled mid-grey.
    StillImageFrameSource empty;
    EXPECT_EQ(empty.nextFrame(480, 360)->pixel(0, 0), (Pixel{128, 128, 128, 255}));

    tesmora::test::TempDir dir;
    std::string error;
    // A missing file makes fromFiles fail with an error that names the file.
    EXPECT_FALSE(StillImageFrameSource::fromFiles({(dir.path() / "missing.png").string()}, &error));
    EXPECT_NE(error.find("missing.png"), std::string::npos);
}

TEST_F(CameraTest, RawFileFramesInOrder) {
    tesmora::test::TempDir dir;
    std::string path = (dir.path() / "frames.bgra").string();
    std::string bytes;
    // Two 4 × 2 frames of 32 bytes each, stored blue first. Every pixel of the first is 10, 11,
    // 12, 255 and of the second 20, 21, 22, 255.
    for (uint8_t v : {10, 20}) {
        for (int i = 0; i < 4 * 2; ++i)
            bytes += std::string{static_cast<char>(v), static_cast<char>(v + 1), static_cast<char>(v + 2), '\xff'};
    }
    writeFile(path, bytes + "xyz");  // a trailing part frame is ignored
    std::string error;
    // The looping source returns to the first frame after the last, so blue reads 10, 20, 10. The
    // fourth frame is the second again: red 22, green 21, blue 20.
    auto looping = RawFrameSource::open(path, 4, 2, true, &error);
    ASSERT_TRUE(looping) << error;
    EXPECT_EQ(looping->frameCount(), 2u);
    std::vector<int> blues;
    for (int i = 0; i < 3; ++i) blues.push_back(looping->nextFrame(4, 2)->pixel(1, 1).b);
    EXPECT_EQ(blues, (std::vector<int>{10, 20, 10}));
    EXPECT_EQ(looping->nextFrame(4, 2)->pixel(0, 0), (Pixel{22, 21, 20, 255}));

    // Without looping, each frame comes once, here fitted to 8 × 4, and then the source returns
    // null.
    auto once = RawFrameSource::open(path, 4, 2, false);
    ASSERT_TRUE(once);
    EXPECT_TRUE(once->nextFrame(8, 4));  // fitted
    EXPECT_TRUE(once->nextFrame(8, 4));
    EXPECT_FALSE(once->nextFrame(8, 4));

    // A 40 × 40 frame needs 6400 bytes, more than the 67 in the file. A zero width and a missing
    // file also fail.
    EXPECT_FALSE(RawFrameSource::open(path, 40, 40, true, &error));  // no whole frame
    EXPECT_FALSE(RawFrameSource::open(path, 0, 2, true, &error));
    EXPECT_FALSE(RawFrameSource::open((dir.path() / "none").string(), 4, 2, true, &error));
}

TEST_F(CameraTest, Y4MFramesConvertToColour) {
    tesmora::test::TempDir dir;
    // 2 × 2 frames in 4:4:4: white, black, and pure colours by chroma.
    auto frame = [](std::vector<uint8_t> y, std::vector<uint8_t> u, std::vector<uint8_t> v) {
        // Each frame is the "FRAME" line followed by the whole Y, U and V planes in turn.
        std::string s = "FRAME\n";
        for (auto* plane : {&y, &u, &v}) s.append(plane->begin(), plane->end());
        return s;
    };
    std::string path = (dir.path() / "clip.y4m").string();
    // On the limited-range scale, Y 235 with neutral chroma 128 is white and Y 16 is black; Y 81,
    // U 90, V 240 is red. The trailing "FRAME" with two bytes is a part frame, so two frames are
    // counted. F15:1 gives a 1/15 s interval.
    writeFile(path, "YUV4MPEG2 W2 H2 F15:1 Ip A1:1 C444\n" +
                        frame({235, 16, 235, 16}, {128, 128, 128, 128}, {128, 128, 128, 128}) +
                        frame({81, 81, 81, 81}, {90, 90, 90, 90}, {240, 240, 240, 240}) + "FRAME\n12");
    std::string error;
    auto source = Y4MFrameSource::open(path, true, &error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->frameCount(), 2u);
    EXPECT_NEAR(source->frameInterval(), 1.0 / 15, 1e-9);
    auto first = source->nextFrame(2, 2);
    EXPECT_EQ(first->pixel(0, 0), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(first->pixel(1, 0), (Pixel{0, 0, 0, 255}));
    auto red = source->nextFrame(2, 2)->pixel(0, 0);
    EXPECT_GT(red.r, 240);
    EXPECT_LT(red.g, 10);
    EXPECT_LT(red.b, 10);

    // 4:2:0 with odd sizes, and mono.
    std::string odd = (dir.path() / "odd.y4m").string();
    // No colour tag means 4:2:0. With width 3 and height 1, each chroma plane rounds up to 2 × 1,
    // so the frame is 3 luma bytes plus 2 × 2 × 1 chroma bytes.
    writeFile(odd, "YUV4MPEG2 W3 H1\nFRAME\n" + std::string(3, '\x80') + std::string(2 * 2 * 1, '\x80'));
    ASSERT_TRUE(Y4MFrameSource::open(odd, true, &error)) << error;
    std::string mono = (dir.path() / "mono.y4m").string();
    // Mono frames carry only luma: two bytes, 235 then 16, so the second pixel is black.
    writeFile(mono, "YUV4MPEG2 W2 H1 Cmono\nFRAME\n\xeb\x10");
    auto m = Y4MFrameSource::open(mono, true, &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->nextFrame(2, 1)->pixel(1, 0), (Pixel{0, 0, 0, 255}));

    struct Bad {
        const char* header;
        const char* why;
    };
    // Each bad file must fail with an error text: wrong magic, zero width, a 10-bit colour space,
    // and a frame cut short after two bytes.
    for (const Bad& b :
         {Bad{"NOTY4M W2 H2\n", "header"}, Bad{"YUV4MPEG2 W0 H2\n", "size"}, Bad{"YUV4MPEG2 W2 H2 C420p10\n", "colour"},
          Bad{"YUV4MPEG2 W2 H2 C444\nFRAME\nab", "part frame"}}) {
        SCOPED_TRACE(b.why);
        std::string p = (dir.path() / "bad.y4m").string();
        writeFile(p, b.header);
        error.clear();
        EXPECT_FALSE(Y4MFrameSource::open(p, true, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(CameraTest, CameraDevicesThatCannotBeOpenedFailCleanly) {
    std::string error;
    // A missing device path reports "no such camera". /dev/null opens but is not a capture device.
    // openFrameSource on a video device path also fails with a message.
    EXPECT_FALSE(V4L2FrameSource::open("/dev/video-none", 640, 480, &error));
    EXPECT_NE(error.find("no such camera"), std::string::npos);
    error.clear();
    EXPECT_FALSE(V4L2FrameSource::open("/dev/null", 640, 480, &error));  // not a capture device
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(openFrameSource("/dev/video97", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(CameraTest, EnvironmentChoosesTheBackCamerasSource) {
    tesmora::test::TempDir dir;
    std::string png = (dir.path() / "page.png").string();
    // The variable names a picture file, which becomes the default camera's still source, fitted
    // to each frame.
    ASSERT_TRUE(platform::writePng(*solid(40, 30, {0, 255, 0, 255}), png));
    ::setenv("TESMORA_CAMERA", png.c_str(), 1);
    std::string error;
    EXPECT_TRUE(configureCameraFromEnvironment(&error)) << error;
    auto frame = CaptureDevice::defaultDevice()->frameSource()->nextFrame(480, 360);
    EXPECT_EQ(frame->pixel(240, 180), (Pixel{0, 255, 0, 255}));

    std::string raw = (dir.path() / "clip.bgra").string();
    // One 4 × 2 raw frame of 32 bytes, each 64; the ":4x2" suffix gives its size.
    writeFile(raw, std::string(8 * 4, '\x40'));
    ::setenv("TESMORA_CAMERA", (raw + ":4x2").c_str(), 1);
    EXPECT_TRUE(configureCameraFromEnvironment(&error)) << error;
    EXPECT_EQ(CaptureDevice::defaultDevice()->frameSource()->nextFrame(4, 2)->pixel(3, 1), (Pixel{64, 64, 64, 255}));

    ::setenv("TESMORA_CAMERA", (dir.path() / "nothing.png").c_str(), 1);
    // A picture that does not exist fails, and so does a size suffix that is not numbers. With the
    // variable unset, configuration succeeds.
    EXPECT_FALSE(configureCameraFromEnvironment(&error));
    ::setenv("TESMORA_CAMERA", (dir.path() / "clip.bgra:axb").c_str(), 1);
    EXPECT_FALSE(configureCameraFromEnvironment(&error));
    ::unsetenv("TESMORA_CAMERA");
    EXPECT_TRUE(configureCameraFromEnvironment(&error));
}

// ---- sounds ----------------------------------------------------------------------------------

TEST_F(CameraTest, SoundsAreRecordedAsPlayed) {
    // Clears the recorded sounds so that only this test's plays are counted.
    SystemSounds::resetForTesting();
    tesmora::test::TempDir dir;
    std::string aiff = (dir.path() / "sound.aiff").string();
    // A 12-byte AIFF header whose size field says 32, then 32 zero bytes. That is enough for a
    // sound to be created, while the text file is refused.
    writeFile(aiff, std::string("FORM\0\0\0\x20"
                                "AIFF",
                                12) +
                        std::string(32, '\0'));
    std::string text = (dir.path() / "notes.txt").string();
    writeFile(text, "not a sound at all");

    EXPECT_FALSE(SystemSounds::createSystemSound((dir.path() / "none.aiff").string()));
    EXPECT_FALSE(SystemSounds::createSystemSound(text));
    auto sound = SystemSounds::createSystemSound(aiff);
    ASSERT_TRUE(sound);
    EXPECT_NE(*sound, kSystemSoundVibrate);

    SystemSounds::playSystemSound(*sound);
    SystemSounds::playAlertSound(*sound);
    SystemSounds::playSystemSound(kSystemSoundVibrate);
    SystemSounds::playSystemSound(12345);  // unknown: nothing
    auto played = SystemSounds::played();
    // Only the three known sounds are recorded. A system sound is audible only, an alert is
    // audible and vibrates, and the vibrate id only vibrates.
    ASSERT_EQ(played.size(), 3u);
    EXPECT_TRUE(played[0].audible);
    EXPECT_FALSE(played[0].vibrated);
    EXPECT_EQ(played[0].path, aiff);
    EXPECT_EQ(played[1].kind, PlayedSound::Kind::Alert);
    EXPECT_TRUE(played[1].audible && played[1].vibrated);
    EXPECT_FALSE(played[2].audible);
    EXPECT_TRUE(played[2].vibrated);

    // After disposal the id is unknown, so playing it adds nothing.
    SystemSounds::disposeSystemSound(*sound);
    SystemSounds::playSystemSound(*sound);
    EXPECT_EQ(SystemSounds::played().size(), 3u);
    SystemSounds::resetForTesting();
    EXPECT_TRUE(SystemSounds::played().empty());
}

}  // namespace
