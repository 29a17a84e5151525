// The camera scanner's whole frame pipeline on 640 × 480 frames (frame copy, centred crop,
// inverted copy, the sharpening cadence and both decoders) against the bare decoder pass over
// the same crop, with and without a code in view.
#define ZX_USE_UTF8 1
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Camera.h"
#include "platform/media/FrameSource.h"
#include "platform/media/Image.h"
#include "scanning/Decoder.h"
#include "scanning/TesmoraScannerController.h"

using platform::Image;
using platform::Pixel;
using platform::PixelFormat;
using platform::RunLoop;
using namespace platform::media;
using namespace tesmora;

namespace {

// A camera-like 640 × 480 frame: noisy, uneven light, optionally with a QR code in the middle.
std::shared_ptr<Image> cameraFrame(bool withSymbol) {
    const int width = 640, height = 480;
    std::mt19937 random(7);
    auto frame = Image::create(width, height, PixelFormat::BGRA32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int base = 90 + (x * 80) / width + (y * 40) / height;
            const int v = std::clamp(base + static_cast<int>(random() % 31) - 15, 0, 255);
            frame->setPixel(x, y,
                            Pixel{static_cast<uint8_t>(v), static_cast<uint8_t>(std::min(255, v + 5)),
                                  static_cast<uint8_t>(v), 255});
        }
    if (withSymbol) {
        auto symbol = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                          .setMargin(2)
                          .encode("https://example.org/a/fairly/long/address?with=query&and=more", 0, 0);
        const int module = 320 / symbol.width();
        const int x0 = (width - symbol.width() * module) / 2;
        const int y0 = (height - symbol.height() * module) / 2;
        for (int y = 0; y < symbol.height() * module; ++y)
            for (int x = 0; x < symbol.width() * module; ++x) {
                const uint8_t v = symbol.get(x / module, y / module) ? 30 : 220;
                frame->setPixel(x0 + x, y0 + y, Pixel{v, v, v, 255});
            }
    }
    return frame;
}

// A scanner on a current phone (640 × 480 frames, 420-pixel crop) in step mode, shown as its
// opener shows it, in batch mode so that it keeps decoding.
struct Rig {
    std::shared_ptr<TesmoraScannerController> scanner;
    explicit Rig(bool withSymbol) {
        auto& loop = RunLoop::main();
        loop.resetForTesting();
        loop.useVirtualClock(true);
        platform::Paths::setDataFolder(std::filesystem::temp_directory_path() / "tesmora-scanner-bench");
        platform::UserDefaults::resetStandardForTesting(platform::Paths::configDir() / "bench-defaults.json");
        platform::UserDefaults::standard().setInteger(kCameraScanModeKey, 1);
        platform::DeviceProfile p = platform::DeviceProfile::phone();
        p.model = "iPhone4,1";
        platform::DeviceProfile::setCurrent(p);
        CaptureDevice::resetDevicesForTesting();
        CaptureDevice::defaultDevice()->setFrameSource(
            std::make_shared<StillImageFrameSource>(cameraFrame(withSymbol)));
        CaptureSession::setStepMode(true);
        scanner = TesmoraScannerController::create({}, false);
        scanner->view();
        scanner->viewDidAppear(false);
        loop.runUntilIdle();
    }
    ~Rig() {
        scanner->stopCapture();
        scanner.reset();
        CaptureSession::setStepMode(false);
        RunLoop::main().resetForTesting();
    }
    void frame() {
        scanner->captureSession()->deliverNextFrame();
        RunLoop::main().runUntilIdle();
        if (!scanner->decoding()) scanner->startNewScan();  // resume at once instead of after a second
    }
};

void BM_ScannerPipeline(benchmark::State& state) {
    const bool withSymbol = state.range(0) != 0;
    Rig rig(withSymbol);
    uint64_t found = 0;
    for (auto _ : state) {
        rig.frame();
        found += rig.scanner->lastFrameTrace().textFound ? 1 : 0;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["found"] =
        static_cast<double>(found) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.SetLabel(withSymbol ? "code in view" : "no code");
}
BENCHMARK(BM_ScannerPipeline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One decoder over the same 420 × 420 crop of the frame (the normal copy only).
void BM_BareDecoderPass(benchmark::State& state) {
    const bool withSymbol = state.range(0) != 0;
    auto frame = cameraFrame(withSymbol);
    auto crop = frame->cropped(110, 30, 420, 420)->convertedTo(PixelFormat::BGRX32);
    RunLoop::main().resetForTesting();
    RunLoop::main().useVirtualClock(true);
    uint64_t found = 0;
    for (auto _ : state) {
        auto decoder = Decoder::create();
        found += decoder->decodeImage(crop, FloatRect{0, 0, 420, 420}) ? 1 : 0;
        RunLoop::main().runUntilIdle();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["found"] =
        static_cast<double>(found) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.SetLabel(withSymbol ? "code in view" : "no code");
    RunLoop::main().resetForTesting();
}
BENCHMARK(BM_BareDecoderPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
