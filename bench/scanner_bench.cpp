// The camera scanner's whole frame pass on 640 × 480 frames (the camera's frame, centred crop,
// inverted copy, the sharpening cadence and both decoders) against the bare reading-library
// calls it makes, with and without a code in view.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench/BareRead.h"
#include "bench/Interleaved.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Camera.h"
#include "platform/media/FrameSource.h"
#include "platform/media/Image.h"
#include "scanning/TesmoraScannerController.h"
#include "tests/support/symbols/SymbolPictures.h"

using platform::Image;
using platform::PixelFormat;
using platform::RunLoop;
using namespace platform::media;
using namespace tesmora;

namespace {

// A camera-like 640 × 480 frame: noisy, uneven light, optionally with a QR code in the middle.
std::shared_ptr<Image> cameraFrame(bool withSymbol) {
    auto frame = test::unevenFrame(640, 480, PixelFormat::BGRA32);
    if (withSymbol) {
        const auto symbol =
            test::encodeSymbol(test::Symbology::QRCode, "https://example.org/a/fairly/long/address?with=query&and=more",
                               2, test::Charset::Unnamed);
        test::paintCentred(*frame, symbol, 320 / symbol.width(), 30, 220);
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

// The whole frame pass (the camera's frame, the crop, the inverted copy, the sharpening
// cadence, the decoders and their notices) interleaved with the bare library calls it makes:
// the same reads over the same grey subsets its decoders made (the frame's, and the inverted
// copy's when the first found nothing; sharpened where the cadence sharpened them).
void BM_FramePassVersusBareCalls(benchmark::State& state) {
    const bool withSymbol = state.range(0) != 0;
    Rig rig(withSymbol);
    rig.frame();
    const auto hints = bench::decoderHints();
    const auto first = rig.scanner->decoder1() ? rig.scanner->decoder1()->subsetImage() : nullptr;
    if (!first || rig.scanner->lastFrameTrace().textFound != withSymbol ||
        bench::bareRead(*first, hints) != withSymbol) {
        state.SkipWithError("the frame did not decode as expected");
        return;
    }
    using Clock = bench::ThreadCpuClock;
    bench::PairTimes times;
    uint64_t calls = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        rig.frame();
        const auto t1 = Clock::now();
        const auto& trace = rig.scanner->lastFrameTrace();
        benchmark::DoNotOptimize(bench::bareRead(*rig.scanner->decoder1()->subsetImage(), hints));
        if (trace.invertedDecoded)
            benchmark::DoNotOptimize(bench::bareRead(*rig.scanner->decoder2()->subsetImage(), hints));
        const auto t2 = Clock::now();
        calls += trace.invertedDecoded ? 2 : 1;
        times.ours += t1 - t0;
        times.theirs += t2 - t1;
    }
    times.report(state, "pass", "bare");
    state.counters["bare_calls"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
    state.SetLabel(withSymbol ? "code in view" : "no code");
}
BENCHMARK(BM_FramePassVersusBareCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
