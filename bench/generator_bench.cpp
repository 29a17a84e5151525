// The QR code generator: drawing the image and the SVG text in one walk, and the PNG export of
// a code (the PNG data of the export image) against the bare libraries doing the same:
// libqrencode encoding the text and libpng writing the code's modules straight into a 1-bit
// palette PNG of the same size (as the qrencode command does), for texts of 20, 300 and 2,000
// bytes. The export and the bare pair run interleaved; after the runs, the ratios are printed.
#include <benchmark/benchmark.h>
#include <png.h>
#include <qrencode.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/Interleaved.h"
#include "creation/QRCodeGenerator.h"
#include "platform/media/ImageFile.h"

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

// The PNG bytes of a code already drawn (what an export costs once the code is on screen).
void BM_PngOfDrawnCode(benchmark::State& state) {
    const std::string text = textOfLength(static_cast<size_t>(state.range(0)));
    auto drawing = tesmora::drawQRCode(tesmora::QRCodeText{text, false, "UTF-8"}, kLevel, kMargin, false,
                                       platform::Color::black(), platform::Color::white(), 1.0);
    if (!drawing) {
        state.SkipWithError("drawing failed");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        auto png = platform::encodePng(*drawing->image);
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(png);
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}

// ---- the bare libraries ---------------------------------------------------------------------

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

// libqrencode and libpng alone: the text encoded, and the modules written as a 1-bit palette
// PNG at the module size and margin the generator uses, row by row (the qrencode command's way).
std::vector<uint8_t> bareCodePng(const std::string& text) {
    QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code) return {};
    const int n = code->width;
    const int module = tesmora::qrModuleSize(n, kMargin, false);
    const int side = (n + 2 * kMargin) * module;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> row(static_cast<size_t>(side + 7) / 8);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        QRcode_free(code);
        return {};
    }
    png_set_write_fn(png, &bytes, appendToVector, noFlush);
    png_color palette[2] = {{0, 0, 0}, {255, 255, 255}};  // dark modules 0, light 1
    png_set_IHDR(png, info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 1, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    std::memset(row.data(), 0xFF, row.size());
    for (int y = 0; y < kMargin * module; ++y) png_write_row(png, row.data());
    for (int y = 0; y < n; ++y) {
        std::memset(row.data(), 0xFF, row.size());
        for (int x = 0; x < n; ++x) {
            if (!(code->data[y * n + x] & 1)) continue;
            for (int k = 0; k < module; ++k) {
                const int px = (kMargin + x) * module + k;
                row[static_cast<size_t>(px / 8)] &= static_cast<uint8_t>(~(0x80 >> (px % 8)));
            }
        }
        for (int k = 0; k < module; ++k) png_write_row(png, row.data());
    }
    std::memset(row.data(), 0xFF, row.size());
    for (int y = 0; y < kMargin * module; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    QRcode_free(code);
    return bytes;
}

// A generator with the code drawn, as the export sheet finds it, at scale 1.
struct DrawnGenerator {
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tesmora-generator-bench-" + std::to_string(::getpid()) + ".json");
    platform::UserDefaults defaults{file};
    tesmora::QRCodeGenerator generator;
    explicit DrawnGenerator(const std::string& text) {
        defaults.setInteger(tesmora::kQRCodeErrorCorrectionLevelKey, kLevel);
        defaults.setInteger(tesmora::kQRCodeMarginKey, kMargin);
        generator.setScreenScale(1.0);
        generator.setCode(text);
    }
    ~DrawnGenerator() {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
};

// Argument 0: the PNG export of the code on screen (the PNG data of imageForExporting), the
// export's own work. Argument 1: the drawing made again first, for every export.
void BM_ExportVersusBare(benchmark::State& state) {
    const std::string text = textOfLength(static_cast<size_t>(state.range(0)));
    const bool draw = state.range(1) != 0;
    DrawnGenerator drawn(text);
    if (!drawn.generator.drawCode(drawn.defaults)) {
        state.SkipWithError("drawing failed");
        return;
    }
    using Clock = bench::ThreadCpuClock;
    bench::PairTimes times;
    size_t ourBytes = 0, bareBytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (draw) drawn.generator.drawCode(drawn.defaults);
        auto png = drawn.generator.pngDataForExporting(drawn.defaults);
        benchmark::DoNotOptimize(png);
        const auto t1 = Clock::now();
        auto plain = bareCodePng(text);
        benchmark::DoNotOptimize(plain);
        const auto t2 = Clock::now();
        ourBytes = png ? png->size() : 0;
        bareBytes = plain.size();
        times.ours += t1 - t0;
        times.theirs += t2 - t1;
    }
    times.report(state, "export", "bare");
    state.counters["png_bytes"] = static_cast<double>(ourBytes);
    state.counters["bare_png_bytes"] = static_cast<double>(bareBytes);
    state.SetLabel(draw ? "drawn again" : "code on screen");
}

BENCHMARK(BM_EncodeOnly)->Arg(20)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawImageAndSvg)->Arg(20)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngOfDrawnCode)->Arg(20)->Arg(300)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportVersusBare)->ArgsProduct({{20, 300, 2000}, {0, 1}})->Unit(benchmark::kMicrosecond)->MinTime(2.0);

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
            if (median || !haveMedian_.count(name + "/" + arg)) {
                times_[name][arg] = run.GetAdjustedCPUTime();
                if (auto r = run.counters.find("ratio"); r != run.counters.end()) ratios_[name][arg] = r->second;
            }
            if (median) haveMedian_.insert(name + "/" + arg);
        }
    }
    void printRatios() const {
        auto encode = times_.find("BM_EncodeOnly");
        if (encode != times_.end()) {
            std::printf("\nRatio to libqrencode's encoding alone (CPU time):\n");
            for (const char* bench : {"BM_DrawImageAndSvg", "BM_PngOfDrawnCode"}) {
                auto it = times_.find(bench);
                if (it == times_.end()) continue;
                for (const char* arg : {"20", "300", "2000"}) {
                    auto found = it->second.find(arg);
                    auto base = encode->second.find(arg);
                    if (found == it->second.end() || base == encode->second.end() || base->second <= 0) continue;
                    std::printf("  %-20s %5s bytes: %7.2fx\n", bench, arg, found->second / base->second);
                }
            }
        }
        if (auto it = ratios_.find("BM_ExportVersusBare"); it != ratios_.end()) {
            std::printf("\nPNG export against bare libqrencode + libpng (interleaved, CPU time):\n");
            for (const char* draw : {"0", "1"})
                for (const char* arg : {"20", "300", "2000"})
                    if (auto r = it->second.find(std::string(arg) + "/" + draw); r != it->second.end())
                        std::printf("  %5s bytes, %-14s: %7.2fx\n", arg,
                                    *draw == '0' ? "code on screen" : "drawn again", r->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
    std::map<std::string, std::map<std::string, double>> ratios_;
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
