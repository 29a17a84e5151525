// Whole tesmora processes against the command-line tools a user would run instead, each pair
// run interleaved (ours, theirs, ours, theirs ...) so that both meet the same load, with the
// median of the per-pair ratios reported (CPU time of the child, user and system; wall time too):
//   - `tesmora --version` (start-up alone; an empty program beside it shows the machine's floor);
//   - `tesmora decode PHOTO` against `ZXingReader PHOTO`, one photo per process, on small photos
//     of a few hundred pixels by category (clean, small, noisy, low contrast, glare) and on
//     5-megapixel photos; and a blank 50 × 50 PNG;
//   - one process over many varied photos against ZXingReader over the same files (per photo);
//   - `tesmora create text --png` against `qrencode -o` for a PNG of the same pixels;
//   - how many of 140 varied photos each reads, and any text read from 20 photos without a code.
// The photos are drawn by tests/support (PhotoCorpus) into a temporary folder (or the folder
// TESMORA_BENCH_PHOTOS names, where they are kept). TESMORA_BENCH_BINARY names another tesmora
// (an older build, to compare). ZXingReader and qrencode must be on PATH.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/media/ImageFile.h"
#include "tests/support/symbols/PhotoCorpus.h"

extern char** environ;

namespace fs = std::filesystem;
using platform::Image;
using namespace tesmora::test;

namespace {

constexpr int kRounds = 5;  // interleaved pairs per photo or command

std::string tesmoraBinary() {
    if (const char* b = std::getenv("TESMORA_BENCH_BINARY"); b && *b) return b;
#ifdef TESMORA_BINARY
    return TESMORA_BINARY;
#else
    return "tesmora";
#endif
}

struct Outcome {
    int status = -1;
    double cpu = 0;   // seconds, user + system
    double wall = 0;  // seconds
};

// Runs a program and waits; standard output goes to `output`, standard error to `errors`.
Outcome run(const std::vector<std::string>& args, const std::string& output = "/dev/null",
            const std::string& errors = "/dev/null") {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    const auto end = std::chrono::steady_clock::now();
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds(usage.ru_utime) + seconds(usage.ru_stime),
            std::chrono::duration<double>(end - start).count()};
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

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The pictures, drawn once per process.
struct Corpus {
    fs::path folder;
    bool keep = false;
    // What the runs write (pictures made, output read back): this process's own, so that runs
    // sharing a kept folder do not read each other's.
    fs::path scratch;
    std::map<std::string, std::vector<std::string>> small;  // category -> files
    std::vector<std::string> large;
    std::vector<std::string> varied;  // 153
    std::vector<std::string> goal;    // 140 with a code
    std::vector<std::string> goalTexts;
    std::vector<std::string> codeFree;  // 20
    std::string blank;

    Corpus() {
        const char* chosen = std::getenv("TESMORA_BENCH_PHOTOS");
        keep = chosen && *chosen;
        scratch = fs::temp_directory_path() / ("tesmora-process-bench-" + std::to_string(getpid()));
        folder = keep ? fs::path(chosen) : scratch;
        fs::create_directories(folder);
        fs::create_directories(scratch);
        auto write = [&](const std::string& name, const Image& picture) {
            const std::string file = (folder / name).string();
            if (!fs::exists(file) && !platform::writePng(picture, file))
                std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return file;
        };
        for (const auto& photo : variedPhotos(153, 11)) {
            const std::string file = write(photo.name + ".png", *syntheticPhoto(photo.style));
            varied.push_back(file);
            for (const char* c : {"clean", "small", "noisy", "low contrast", "glare"})
                if (photo.category == c && small[c].size() < 4) small[c].push_back(file);
        }
        for (const auto& photo : variedPhotos(140, 23)) {
            goal.push_back(write("goal-" + photo.name + ".png", *syntheticPhoto(photo.style)));
            goalTexts.push_back(photo.style.text);
        }
        for (const auto& photo : codeFreePhotos(20, 5))
            codeFree.push_back(write(photo.name + ".png", *syntheticPhoto(photo.style)));
        blank = write("blank-50.png", *page(50, 50));
        for (int i = 0; i < 3; ++i) {
            PhotoStyle style;
            style.text = "https://example.org/large/" + std::to_string(i);
            style.width = 2592;
            style.height = 1936;
            style.module = 1936.0 / 3 / 33;
            style.grain = 3;
            style.shading = 0.2;
            style.seed = static_cast<unsigned>(i + 1);
            const std::string file = (folder / ("large-" + std::to_string(i) + ".png")).string();
            if (!fs::exists(file) && !platform::writePng(*syntheticPhoto(style), file))
                std::fprintf(stderr, "cannot write %s\n", file.c_str());
            large.push_back(file);
        }
    }
    ~Corpus() {
        std::error_code ec;
        fs::remove_all(scratch, ec);
    }
};

Corpus& corpus() {
    static Corpus c;
    return c;
}

fs::path dataFolder(const std::string& name) {
    return corpus().folder / ("data-" + name);
}

std::vector<std::string> decodeArgs(const std::string& data, const std::vector<std::string>& files) {
    std::vector<std::string> args = {tesmoraBinary(), "--data", data, "decode"};
    args.insert(args.end(), files.begin(), files.end());
    return args;
}

std::vector<std::string> readerArgs(const std::vector<std::string>& files) {
    std::vector<std::string> args = {"ZXingReader"};
    args.insert(args.end(), files.begin(), files.end());
    return args;
}

// Interleaved pairs of two commands; the medians of each side and of the per-pair ratios.
struct Pairs {
    std::vector<double> ourCpu, theirCpu, ourWall, theirWall, cpuRatio, wallRatio;
    void add(const Outcome& ours, const Outcome& theirs) {
        ourCpu.push_back(ours.cpu);
        theirCpu.push_back(theirs.cpu);
        ourWall.push_back(ours.wall);
        theirWall.push_back(theirs.wall);
        cpuRatio.push_back(ours.cpu / std::max(theirs.cpu, 1e-6));
        wallRatio.push_back(ours.wall / std::max(theirs.wall, 1e-6));
    }
    void report(benchmark::State& state, double perItem = 1) const {
        state.counters["tesmora_cpu_ms"] = median(ourCpu) * 1000 / perItem;
        state.counters["peer_cpu_ms"] = median(theirCpu) * 1000 / perItem;
        state.counters["tesmora_wall_ms"] = median(ourWall) * 1000 / perItem;
        state.counters["peer_wall_ms"] = median(theirWall) * 1000 / perItem;
        state.counters["cpu_ratio"] = median(cpuRatio);
        state.counters["wall_ratio"] = median(wallRatio);
        state.counters["worst_cpu_ratio"] = cpuRatio.empty() ? 0 : *std::max_element(cpuRatio.begin(), cpuRatio.end());
    }
};

// Each file in processes of its own: tesmora, then ZXingReader, kRounds times.
void perProcess(benchmark::State& state, const std::vector<std::string>& files, const std::string& name) {
    const std::string data = dataFolder(name).string();
    // A photo either program cannot read is timed all the same (a miss is what a user waits for
    // too); the counts say how many each read.
    int oursRead = 0, theirsRead = 0;
    for (const auto& f : files) {
        oursRead += run(decodeArgs(data, {f})).status == 0;
        theirsRead += run(readerArgs({f}), (corpus().scratch / "one.txt").string()).status == 0 &&
                      slurp(corpus().scratch / "one.txt").find("Text:") != std::string::npos;
    }
    state.counters["tesmora_read"] = oursRead;
    state.counters["reader_read"] = theirsRead;
    Pairs pairs;
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round)
            for (const auto& f : files) pairs.add(run(decodeArgs(data, {f})), run(readerArgs({f})));
    pairs.report(state);
    state.SetLabel(name);
}

void BM_Version(benchmark::State& state) {
    Pairs pairs;
    for (auto _ : state)
        for (int round = 0; round < 20; ++round) pairs.add(run({tesmoraBinary(), "--version"}), run({"/bin/true"}));
    pairs.report(state);
    state.SetLabel("tesmora --version against an empty program (/bin/true)");
}
BENCHMARK(BM_Version)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

const char* const kCategories[] = {"clean", "small", "noisy", "low contrast", "glare"};

void BM_SmallPhotoPerProcess(benchmark::State& state) {
    const std::string category = kCategories[state.range(0)];
    perProcess(state, corpus().small[category], "small " + category);
}
BENCHMARK(BM_SmallPhotoPerProcess)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargePhotoPerProcess(benchmark::State& state) {
    perProcess(state, corpus().large, "5-megapixel photos");
}
BENCHMARK(BM_LargePhotoPerProcess)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlankPicture(benchmark::State& state) {
    const std::string data = dataFolder("blank").string();
    Pairs pairs;
    for (auto _ : state)
        for (int round = 0; round < 10; ++round)
            pairs.add(run(decodeArgs(data, {corpus().blank})), run(readerArgs({corpus().blank})));
    pairs.report(state);
    state.SetLabel("a blank 50 x 50 PNG (no code)");
}
BENCHMARK(BM_BlankPicture)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneProcessOverVariedPhotos(benchmark::State& state) {
    const auto& files = corpus().varied;
    const std::string data = dataFolder("batch").string();
    Pairs pairs;
    for (auto _ : state)
        for (int round = 0; round < 3; ++round) pairs.add(run(decodeArgs(data, files)), run(readerArgs(files)));
    pairs.report(state, static_cast<double>(files.size()));
    state.SetLabel(std::to_string(files.size()) + " varied photos in one process, per photo");
}
BENCHMARK(BM_OneProcessOverVariedPhotos)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The width and height of a PNG file, from its header.
std::pair<int, int> pngSize(const std::string& file) {
    auto info = platform::readImageInfo(file);
    if (!info) return {0, 0};
    return {info->width, info->height};
}

void BM_CreatePng(benchmark::State& state) {
    const fs::path folder = corpus().scratch;
    const std::string ours = (folder / "created.png").string(), theirs = (folder / "qrencode.png").string();
    const std::string text = "https://example.org/created/code?ref=bench-1234";
    const std::string data = dataFolder("create").string();
    const std::vector<std::string> create = {tesmoraBinary(), "--data",       data,    "create",
                                             "text",          "text=" + text, "--png", ours};
    if (run(create).status != 0) {
        state.SkipWithError("tesmora create failed");
        return;
    }
    // qrencode draws the same symbol (level L, margin 4) with as many pixels a module as make the
    // same picture size, or the nearest.
    const int modules = encodeSymbol(Symbology::QRCode, text, 4).width();
    const int width = pngSize(ours).first;
    const int perModule = std::max(1, static_cast<int>(std::lround(static_cast<double>(width) / modules)));
    const std::vector<std::string> encode = {"qrencode", "-l",   "L", "-m", "4", "-s", std::to_string(perModule),
                                             "-o",       theirs, text};
    Pairs pairs;
    for (auto _ : state)
        for (int round = 0; round < 10; ++round) pairs.add(run(create), run(encode));
    pairs.report(state);
    state.counters["tesmora_px"] = width;
    state.counters["qrencode_px"] = pngSize(theirs).first;
    state.SetLabel("create text --png against qrencode -o");
}
BENCHMARK(BM_CreatePng)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads of one tesmora process and of ZXingReader over the 140 photos and the 20 without a code.
void BM_PhotosRead(benchmark::State& state) {
    auto& c = corpus();
    std::vector<std::string> files = c.goal;
    files.insert(files.end(), c.codeFree.begin(), c.codeFree.end());
    const fs::path out = c.scratch / "read.txt", errors = c.scratch / "read-errors.txt";
    int ours = 0, theirs = 0, ourFalse = 0, theirFalse = 0;
    for (auto _ : state) {
        run(decodeArgs(dataFolder("goal").string(), files), out.string(), errors.string());
        const std::string said = slurp(out);
        // The output has one section a photo, headed by "── FILE".
        auto section = [&](size_t i) {
            const std::string head = "── " + files[i] + "\n";
            const size_t at = said.find(head);
            if (at == std::string::npos) return std::string();
            const size_t end = said.find("── ", at + head.size());
            return said.substr(at, end == std::string::npos ? std::string::npos : end - at);
        };
        const std::string failed = slurp(errors);
        for (size_t i = 0; i < files.size(); ++i) {
            const bool decoded = failed.find(files[i] + ": Decoding Failed") == std::string::npos;
            if (!decoded) continue;
            if (i < c.goal.size() && section(i).find(c.goalTexts[i]) != std::string::npos)
                ++ours;
            else
                ++ourFalse;
        }
        run(readerArgs(files), out.string());
        const std::string read = slurp(out);
        for (size_t i = 0; i < files.size(); ++i) {
            const size_t at = read.find("File:       " + files[i] + "\n");
            if (at == std::string::npos) continue;
            const size_t end = read.find("File:", at + 6);
            const std::string part = read.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (part.find("Text:       \"") == std::string::npos) continue;
            if (i < c.goal.size() && part.find(c.goalTexts[i]) != std::string::npos)
                ++theirs;
            else
                ++theirFalse;
        }
    }
    state.counters["tesmora_read"] = ours;
    state.counters["tesmora_false"] = ourFalse;
    state.counters["reader_read"] = theirs;
    state.counters["reader_false"] = theirFalse;
    state.counters["photos"] = static_cast<double>(c.goal.size());
    state.SetLabel("photos read of 140 varied, and texts read from 20 without a code");
}
BENCHMARK(BM_PhotosRead)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
