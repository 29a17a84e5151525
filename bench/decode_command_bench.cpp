// The decode command against ZXingReader (zxing-cpp-tools), the command-line reader a user would
// pick instead, on 5-megapixel camera photos the bench draws: one photo per process, and a batch
// of photos in one process (time per photo). Each pair of runs is interleaved, so that both
// programs meet the same load on the machine. Also, in one process: the header check of a photo
// against loading it whole.
//
// The tesmora program is the one built beside this bench; TESMORA_BENCH_BINARY names another
// (an older build, to compare). ZXingReader must be on PATH. Ratios are given in CPU time (user
// and system, of the child process) and in wall time.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "platform/media/Image.h"
#include "platform/media/ImageFile.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace fs = std::filesystem;
using platform::Image;
using platform::PixelFormat;

namespace {

constexpr int kPhotoWidth = 2592, kPhotoHeight = 1936;  // 5 megapixels
constexpr int kBatch = 8;

// A phone photo of a printed code: uneven light, sensor noise, the symbol a third of the
// shorter side, slightly off-centre.
std::shared_ptr<Image> photo(const std::string& text, unsigned seed) {
    std::mt19937 random(seed);
    const auto symbol =
        tesmora::test::encodeSymbol(tesmora::test::Symbology::QRCode, text, 4, tesmora::test::Charset::Unnamed);
    auto image = Image::createForOverwrite(kPhotoWidth, kPhotoHeight, PixelFormat::BGRX32);
    const int module = kPhotoHeight / 3 / symbol.width();
    const int x0 = kPhotoWidth / 2 - symbol.width() * module / 2 + static_cast<int>(random() % 200) - 100;
    const int y0 = kPhotoHeight / 2 - symbol.height() * module / 2 + static_cast<int>(random() % 200) - 100;
    for (int y = 0; y < kPhotoHeight; ++y) {
        uint8_t* row = image->row(y);
        for (int x = 0; x < kPhotoWidth; ++x, row += 4) {
            int v = 200 - (x * 50) / kPhotoWidth - (y * 30) / kPhotoHeight;
            const int sx = (x - x0) / module, sy = (y - y0) / module;
            if (x >= x0 && y >= y0 && sx < symbol.width() && sy < symbol.height() && symbol.get(sx, sy)) v = 45;
            v = std::clamp(v + static_cast<int>(random() % 7) - 3, 0, 255);
            row[0] = static_cast<uint8_t>(std::max(0, v - 6));
            row[1] = static_cast<uint8_t>(v);
            row[2] = static_cast<uint8_t>(std::min(255, v + 4));
            row[3] = 255;
        }
    }
    return image;
}

bool writeJpeg(const Image& image, const fs::path& file) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(image.row(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(out) == 0;
}

// The photos, drawn once per process into a temporary folder (or into the folder
// TESMORA_BENCH_PHOTOS names, where they are kept).
struct Photos {
    fs::path folder;
    bool keep = false;
    std::vector<std::string> files;
    std::vector<std::string> texts;
    Photos() {
        const char* chosen = std::getenv("TESMORA_BENCH_PHOTOS");
        keep = chosen && *chosen;
        folder = keep ? fs::path(chosen)
                      : fs::temp_directory_path() / ("tesmora-decode-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        for (int i = 0; i < kBatch; ++i) {
            texts.push_back("https://example.org/decode-bench/photo-" + std::to_string(i) + "?ref=shelf-" +
                            std::to_string(40 + i));
            files.push_back((folder / ("photo-" + std::to_string(i) + ".jpg")).string());
            writeJpeg(*photo(texts.back(), static_cast<unsigned>(i + 1)), files.back());
        }
    }
    ~Photos() {
        std::error_code ec;
        if (!keep) fs::remove_all(folder, ec);
    }
};

Photos& photos() {
    static Photos p;
    return p;
}

// Runs a program and waits; its output goes to `output` (a file) when given, else nowhere.
bench::ChildOutcome run(const std::vector<std::string>& args, const std::string& output = "/dev/null") {
    return bench::runChild(args, output);
}

std::vector<std::string> tesmoraArgs(const fs::path& data, const std::vector<std::string>& files) {
    std::vector<std::string> args = {bench::tesmoraBinary(), "--data", data.string(), "decode"};
    args.insert(args.end(), files.begin(), files.end());
    return args;
}

std::vector<std::string> readerArgs(const std::vector<std::string>& files) {
    std::vector<std::string> args = {"ZXingReader"};
    args.insert(args.end(), files.begin(), files.end());
    return args;
}

std::string slurp(const fs::path& file) {
    std::string text;
    if (std::FILE* in = std::fopen(file.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
        std::fclose(in);
    }
    return text;
}

// Both programs read every photo's text (checked once, before timing).
bool bothRead(const std::vector<std::string>& files, const std::vector<std::string>& texts, const fs::path& data,
              std::string& why) {
    const fs::path out = photos().folder / "out.txt";
    for (const auto& [args, name] :
         {std::pair{tesmoraArgs(data, files), "tesmora"}, std::pair{readerArgs(files), "ZXingReader"}}) {
        if (run(args, out.string()).status != 0) {
            why = std::string(name) + " failed";
            return false;
        }
        const std::string said = slurp(out);
        for (const auto& t : texts)
            if (said.find(t) == std::string::npos) {
                why = std::string(name) + " did not read " + t;
                return false;
            }
    }
    return true;
}

using Clock = std::chrono::steady_clock;

// Argument: photos per process: 1 (each photo of the batch in a process of its own), or the
// whole batch in one process. Times are per photo.
void BM_DecodeCommandVersusZXingReader(benchmark::State& state) {
    auto& p = photos();
    const size_t perProcess = static_cast<size_t>(state.range(0));
    const fs::path data = p.folder / ("data-" + std::to_string(perProcess));
    std::string why;
    if (!bothRead(p.files, p.texts, data, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    Clock::duration ours{}, theirs{};
    double oursCpu = 0, theirsCpu = 0;
    for (auto _ : state) {
        for (size_t first = 0; first < p.files.size(); first += perProcess) {
            const std::vector<std::string> files(p.files.begin() + static_cast<long>(first),
                                                 p.files.begin() + static_cast<long>(first + perProcess));
            auto t0 = Clock::now();
            oursCpu += run(tesmoraArgs(data, files)).cpuSeconds;
            auto t1 = Clock::now();
            theirsCpu += run(readerArgs(files)).cpuSeconds;
            auto t2 = Clock::now();
            ours += t1 - t0;
            theirs += t2 - t1;
        }
    }
    const double n = static_cast<double>(state.iterations()) * static_cast<double>(p.files.size());
    const double oursMs = std::chrono::duration<double, std::milli>(ours).count() / n;
    const double theirsMs = std::chrono::duration<double, std::milli>(theirs).count() / n;
    state.counters["tesmora_cpu_ms"] = oursCpu * 1000 / n;
    state.counters["reader_cpu_ms"] = theirsCpu * 1000 / n;
    state.counters["cpu_ratio"] = oursCpu / theirsCpu;
    state.counters["tesmora_wall_ms"] = oursMs;
    state.counters["reader_wall_ms"] = theirsMs;
    state.counters["wall_ratio"] = oursMs / theirsMs;
    state.SetLabel(perProcess == 1 ? "one photo per process" : std::to_string(perProcess) + " photos in one process");
}
BENCHMARK(BM_DecodeCommandVersusZXingReader)
    ->Arg(1)
    ->Arg(kBatch)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What a file check costs: the header alone, or the whole photo decoded.
void BM_PhotoHeaderCheck(benchmark::State& state) {
    const auto& file = photos().files.front();
    for (auto _ : state) benchmark::DoNotOptimize(platform::readImageInfo(file));
}
BENCHMARK(BM_PhotoHeaderCheck)->Unit(benchmark::kMicrosecond);

void BM_PhotoLoad(benchmark::State& state) {
    const auto& file = photos().files.front();
    for (auto _ : state) benchmark::DoNotOptimize(platform::loadImage(file));
}
BENCHMARK(BM_PhotoLoad)->Unit(benchmark::kMillisecond);

// A phone photo taken upright is stored turned (EXIF orientation 6) and turned back on loading.
void BM_PhotoTurnUpright(benchmark::State& state) {
    static const auto photo = platform::loadImage(photos().files.front()).valueOr(nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::applyExifOrientation(photo, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PhotoTurnUpright)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
