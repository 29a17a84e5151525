// The QR code generator: drawing the image and the SVG text in one walk, and the PNG bytes of
// the image, for texts of 20, 300 and 2,000 bytes, against libqrencode's encoding alone. After
// the runs, the ratio of each drawing to the encoding of the same text is printed.
#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "creation/QRCodeGenerator.h"
#include "platform/media/Drawing.h"

namespace {

constexpr int kLevel = 0;  // L: the only level besides M that holds 2,000 bytes
constexpr int kMargin = 4;

std::string textOfLength(size_t length) {
    // A web-address-like mix of letters, digits and punctuation (8-bit mode).
    static const std::string pattern = "https://example.com/path/Item-0042?q=Quick+Brown+Fox&n=7;";
    std::string text;
    while (text.size() < length) text += pattern;
    text.resize(length);
    return text;
}

void BM_EncodeOnly(benchmark::State& state) {
    const std::string text = textOfLength(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
        benchmark::DoNotOptimize(code);
        QRcode_free(code);
    }
}

// What drawCode does: encode, draw the image and write the SVG text.
void BM_DrawImageAndSvg(benchmark::State& state) {
    const std::string text = textOfLength(static_cast<size_t>(state.range(0)));
    const tesmora::QRCodeText input{text, false, "UTF-8"};
    size_t svgBytes = 0;
    for (auto _ : state) {
        auto drawing =
            tesmora::drawQRCode(input, kLevel, kMargin, false, platform::Color::black(), platform::Color::white(), 1.0);
        if (!drawing)
            state.SkipWithError("drawing failed");
        else
            svgBytes = drawing->svg.size();
        benchmark::DoNotOptimize(drawing);
    }
    state.counters["svg_bytes"] = static_cast<double>(svgBytes);
}

// The drawing followed by the PNG bytes of the image (what a PNG export costs).
void BM_DrawAndPng(benchmark::State& state) {
    const std::string text = textOfLength(static_cast<size_t>(state.range(0)));
    const tesmora::QRCodeText input{text, false, "UTF-8"};
    size_t pngBytes = 0;
    for (auto _ : state) {
        auto drawing =
            tesmora::drawQRCode(input, kLevel, kMargin, false, platform::Color::black(), platform::Color::white(), 1.0);
        if (!drawing) {
            state.SkipWithError("drawing failed");
            break;
        }
        auto png = platform::pngRepresentation(*drawing->image);
        pngBytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(png);
    }
    state.counters["png_bytes"] = static_cast<double>(pngBytes);
}

BENCHMARK(BM_EncodeOnly)->Arg(20)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawImageAndSvg)->Arg(20)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawAndPng)->Arg(20)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Keeps the CPU time per iteration of every run, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median counts; otherwise the single run.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            const std::string name = run.run_name.function_name;
            const std::string arg = run.run_name.args;
            if (median || !haveMedian_.count(name + "/" + arg)) times_[name][arg] = run.GetAdjustedCPUTime();
            if (median) haveMedian_.insert(name + "/" + arg);
        }
    }
    void printRatios() const {
        auto encode = times_.find("BM_EncodeOnly");
        if (encode == times_.end()) return;
        std::printf("\nRatio to libqrencode's encoding alone (CPU time):\n");
        for (const char* bench : {"BM_DrawImageAndSvg", "BM_DrawAndPng"}) {
            auto it = times_.find(bench);
            if (it == times_.end()) continue;
            for (const char* arg : {"20", "300", "2000"}) {
                auto found = it->second.find(arg);
                auto base = encode->second.find(arg);
                if (found == it->second.end()) continue;
                const double time = found->second;
                if (base == encode->second.end() || base->second <= 0) continue;
                std::printf("  %-20s %5s bytes: %7.2fx\n", bench, arg, time / base->second);
            }
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
    std::set<std::string> haveMedian_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
