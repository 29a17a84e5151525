// The decode command against ZXingReader (zxing-cpp-tools), the command-line reader a user would
// pick instead, on 5-megapixel camera photos the bench draws: one photo per process, and a batch
// of photos in one process (time per photo). Each pair of runs is interleaved, so that both
// programs meet the same load on the machine. Also, in one process: the header check of a photo
// against loading it whole. And the most memory a decode holds for photos of every shape the
// album takes (BM_DecodePeakMemory, below).
//
// The tesmora program is the one built beside this bench; TESMORA_BENCH_BINARY names another
// (an older build, to compare). ZXingReader must be on PATH. Ratios are given in CPU time (user
// and system, of the child process) and in wall time.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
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
#include "tests/support/symbols/PictureFiles.h"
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

// A JPEG of the picture as a camera stores it (quality 90), with an EXIF orientation and in several
// scans when asked.
bool writeJpeg(const Image& image, const fs::path& file, int orientation = 1, bool progressive = false) {
    using tesmora::test::JpegScans;
    return tesmora::test::writeFileBytes(
        file, tesmora::test::encodeJpeg(image, {.quality = 90,
                                                .scans = progressive ? JpegScans::Progressive : JpegScans::One,
                                                .orientation = orientation}));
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

// The most memory a decode holds, photo by photo, over photos of every shape the album takes:
// thin ones, small phone photos, 5, 12, 48 and 100 megapixels, and long narrow ones up to the
// pixel limit; each with a code or of colour noise (a photo without a code goes through every
// pass). One photo per process, on the phone (argument 1: 0) and on the tablet (1); the peak
// resident memory of the process, its CPU time and what it read are reported. The photos are
// drawn once into a folder of their own under the photo folder (kept with TESMORA_BENCH_PHOTOS:
// the largest take a while to draw), each by a process of its own: a child started from this
// one counts this one's resident memory as its own from the start, so this one stays small.
enum class Content { Code, SmallCode, Noise, Blank, Dot };
enum class FileKind { Png, GreyPng, Jpeg, ProgressiveJpeg };

struct MemoryPhoto {
    const char* name;
    int width, height;  // as drawn (and stored)
    Content content;
    FileKind kind;
    int orientation = 1;  // of a JPEG
};

const MemoryPhoto kMemoryPhotos[] = {
    {"divider line 1 x 2,000", 1, 2000, Content::Blank, FileKind::GreyPng},
    {"noise strip 3 x 900", 3, 900, Content::Noise, FileKind::Png},
    {"phone 320 x 240, code", 320, 240, Content::Code, FileKind::Png},
    {"phone 640 x 480, code", 640, 480, Content::Code, FileKind::Jpeg},
    {"phone 640 x 480, noise", 640, 480, Content::Noise, FileKind::Jpeg},
    {"5 MP, code", 2592, 1944, Content::Code, FileKind::Jpeg},
    {"5 MP, noise", 2592, 1944, Content::Noise, FileKind::Jpeg},
    {"12 MP upright, code", 4032, 3024, Content::Code, FileKind::Jpeg, 6},
    {"12 MP upright, noise", 4032, 3024, Content::Noise, FileKind::Jpeg, 6},
    {"12 MP, small code", 4032, 3024, Content::SmallCode, FileKind::Jpeg},
    {"48 MP, code", 8000, 6000, Content::Code, FileKind::Jpeg},
    {"48 MP, noise", 8000, 6000, Content::Noise, FileKind::Jpeg},
    {"48 MP, small code", 8000, 6000, Content::SmallCode, FileKind::Jpeg},
    {"100 MP, code", 10000, 10000, Content::Code, FileKind::Jpeg},
    {"100 MP, noise", 10000, 10000, Content::Noise, FileKind::Jpeg},
    {"100 MP upright, noise", 10000, 10000, Content::Noise, FileKind::Jpeg, 6},
    {"100 MP, small code (PNG)", 10000, 10000, Content::SmallCode, FileKind::Png},
    {"100 MP, noise (PNG)", 10000, 10000, Content::Noise, FileKind::Png},
    {"720 x 138,000, code", 720, 138000, Content::Code, FileKind::Png},
    {"720 x 138,000, noise", 720, 138000, Content::Noise, FileKind::Png},
    {"721 x 138,000, noise", 721, 138000, Content::Noise, FileKind::Png},
    {"666 x 149,850, noise", 666, 149850, Content::Noise, FileKind::Png},
    {"300 x 300,000, noise", 300, 300000, Content::Noise, FileKind::Png},
    {"138,000 x 720, noise", 138000, 720, Content::Noise, FileKind::Png},
    {"100 MP grey, noise", 10000, 10000, Content::Noise, FileKind::GreyPng},
    {"100 MP, noise (progressive JPEG)", 10000, 10000, Content::Noise, FileKind::ProgressiveJpeg},
    {"48 MP, code (progressive JPEG)", 8000, 6000, Content::Code, FileKind::ProgressiveJpeg},
    {"720 x 138,000 grey, a dot", 720, 138000, Content::Dot, FileKind::GreyPng},
    {"720 x 138,000, a dot", 720, 138000, Content::Dot, FileKind::Png},
};

// The picture of a memory photo: a code (a third of the shorter side, or a small one of 4 pixels
// a module that only the photo's own size shows), colour noise, or a white page (with a dot of
// 3 × 3 pixels in its middle).
std::shared_ptr<Image> drawMemoryPhoto(const MemoryPhoto& p, const std::string& text) {
    using namespace tesmora::test;
    const bool grey = p.kind == FileKind::GreyPng;
    auto picture = page(p.width, p.height, 255, grey ? PixelFormat::Grey8 : PixelFormat::BGRX32);
    if (p.content == Content::Noise) {
        std::mt19937 random(7);
        for (int y = 0; y < p.height; ++y) {
            uint8_t* row = picture->row(y);
            for (int x = 0; x < p.width * picture->bytesPerPixel(); ++x) row[x] = static_cast<uint8_t>(random() >> 24);
        }
    }
    if (p.content == Content::Dot) {
        for (int y = p.height / 2; y < p.height / 2 + 3; ++y)
            for (int x = p.width / 2; x < p.width / 2 + 3; ++x) picture->setPixel(x, y, platform::Pixel{0, 0, 0, 255});
        return picture;
    }
    if (p.content != Content::Code && p.content != Content::SmallCode) return picture;
    const Symbol symbol = encodeSymbol(Symbology::QRCode, text, 4);
    const int module = p.content == Content::SmallCode ? 4 : std::min(p.width, p.height) / 3 / symbol.width();
    paintCentred(*picture, symbol, module);
    return picture;
}

fs::path memoryPhotoFolder() {
    static const fs::path folder = [] {
        const char* chosen = std::getenv("TESMORA_BENCH_PHOTOS");
        const fs::path f =
            chosen && *chosen ? fs::path(chosen) / "memory" : fs::temp_directory_path() / "tesmora-memory-bench";
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// The file of memory photo `index` (and the text of its code), drawn when it is not there yet.
std::string memoryPhotoFile(size_t index, std::string& text) {
    const MemoryPhoto& p = kMemoryPhotos[index];
    text = p.content == Content::Code || p.content == Content::SmallCode
               ? "https://example.org/memory/" + std::to_string(p.width) + "x" + std::to_string(p.height)
               : "";
    const fs::path file =
        memoryPhotoFolder() /
        ("photo-" + std::to_string(index) + "-" + std::to_string(p.width) + "x" + std::to_string(p.height) +
         (p.kind == FileKind::Png || p.kind == FileKind::GreyPng ? ".png" : ".jpg"));
    if (fs::exists(file)) return file.string();
    const pid_t drawer = ::fork();
    if (drawer == 0) {
        const auto picture = drawMemoryPhoto(p, text);
        const bool jpeg = p.kind == FileKind::Jpeg || p.kind == FileKind::ProgressiveJpeg;
        const bool written = jpeg ? writeJpeg(*picture, file, p.orientation, p.kind == FileKind::ProgressiveJpeg)
                                  : platform::writePng(*picture, file).hasValue();
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    if (drawer < 0 || ::waitpid(drawer, &status, 0) != drawer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::error_code ec;
        fs::remove(file, ec);
    }
    return file.string();
}

void BM_DecodePeakMemory(benchmark::State& state) {
    const size_t index = static_cast<size_t>(state.range(0));
    const bool tablet = state.range(1) == 1;
    std::string text;
    const std::string file = memoryPhotoFile(index, text);
    const fs::path data = memoryPhotoFolder() / (tablet ? "data-tablet" : "data-phone");
    const fs::path out = memoryPhotoFolder() / ("out-" + std::to_string(::getpid()) + ".txt");
    bench::ChildOutcome outcome;
    for (auto _ : state) {
        outcome = run({bench::tesmoraBinary(), "--device", tablet ? "tablet" : "phone", "--data", data.string(),
                       "decode", "--raw", file},
                      out.string());
    }
    std::string said = slurp(out);
    fs::remove(out);
    if (!said.empty() && said.back() == '\n') said.pop_back();
    const bool right = text.empty() ? outcome.status == 1 : outcome.status == 0 && said == text;
    state.counters["peak_MiB"] = outcome.peakMiB;
    state.counters["cpu_s"] = outcome.cpuSeconds;
    state.counters["status"] = outcome.status;
    state.counters["read_as_drawn"] = right;
    state.SetLabel(std::string(kMemoryPhotos[index].name) + (tablet ? ", tablet" : ", phone") + ": " +
                   (said.empty() ? "no code" : said));
}
BENCHMARK(BM_DecodePeakMemory)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int64_t>(std::size(kMemoryPhotos)) - 1, 1), {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
