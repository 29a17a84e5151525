// Which passes after the album ladder earn their place: over photos drawn by tests/support
// (PhotoCorpus: varied photos, hard ones — blurred, glare, low contrast, turned Aztec and Data
// Matrix — and photos without a code), the ladder's own reads (every size and picture, then the
// photo's own size, as the Scan screen makes them), then for each photo it misses, each candidate
// pass alone. A pass is worth keeping when it reads photos the ladder missed and reads nothing
// (or a wrong text) from a photo without that code. Also the time each candidate takes on a
// photo it does not read, and the time the ladder's own pictures take without any reading.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scanning/BarcodeReader.h"
#include "scanning/LadderPictures.h"
#include "tests/support/symbols/PhotoCorpus.h"

using namespace tesmora;
using namespace tesmora::test;
using platform::Image;

namespace {

using Kind = LadderPictures::Kind;

std::optional<std::string> readGrey(const Image& grey, const ReadingOptions& options = {}) {
    const GreyView view{grey.data(), grey.width(), grey.height(), grey.stride()};
    auto reading = BarcodeReader::read(view, FormatReaderSet::standard(), options);
    if (!reading) return std::nullopt;
    return reading->text;
}

// What the ladder reads in a photo (the first text), as the Scan screen's passes do.
std::optional<std::string> ladderRead(const std::shared_ptr<Image>& photo) {
    const auto prepared = LadderPictures::prepare(photo);
    for (double size : {600, 500, 400, 300, 250, 200, 150, 100}) {
        LadderPictures pictures(prepared, size);
        for (Kind kind : {Kind::Resized, Kind::Inverted, Kind::Sharpened, Kind::SharpenedInverted})
            if (auto text = readGrey(*pictures.picture(kind))) return text;
    }
    for (bool inverted : {false, true})
        if (auto text = readGrey(*LadderPictures::fullSizeGrey(*photo, inverted))) return text;
    return std::nullopt;
}

struct Candidate {
    const char* name;
    std::function<std::optional<std::string>(const std::shared_ptr<Image>&)> read;
};

constexpr ReadingOptions kGlobal{ReadingOptions::Binarizer::GlobalHistogram, false};
constexpr ReadingOptions kFixed{ReadingOptions::Binarizer::FixedThreshold, false};

std::shared_ptr<Image> first(const std::shared_ptr<Image>& photo) {
    return LadderPictures(photo, 600).picture(Kind::Resized);
}

int radiusFor(const Image& grey) {
    return std::max(4, std::min(grey.width(), grey.height()) / 16);
}

const std::vector<Candidate>& candidates() {
    static const std::vector<Candidate> all = {
        {"global histogram", [](const auto& p) { return readGrey(*first(p), kGlobal); }},
        {"stretched, fixed threshold",
         [](const auto& p) { return readGrey(*LadderPictures::contrastStretched(*first(p)), kFixed); }},
        {"stretched", [](const auto& p) { return readGrey(*LadderPictures::contrastStretched(*first(p))); }},
        {"normalised",
         [](const auto& p) {
             auto g = first(p);
             return readGrey(*LadderPictures::locallyNormalised(*g, radiusFor(*g)));
         }},
        {"normalised, global histogram",
         [](const auto& p) {
             auto g = first(p);
             return readGrey(*LadderPictures::locallyNormalised(*g, radiusFor(*g)), kGlobal);
         }},
        {"smoothed", [](const auto& p) { return readGrey(*LadderPictures::smoothed(*first(p))); }},
        {"smoothed, global histogram",
         [](const auto& p) { return readGrey(*LadderPictures::smoothed(*first(p)), kGlobal); }},
        {"own size, downscaled copies",
         [](const auto& p) {
             return readGrey(*LadderPictures::fullSizeGrey(*p, false), {ReadingOptions::Binarizer::LocalAverage, true});
         }},
        {"own size, global histogram",
         [](const auto& p) { return readGrey(*LadderPictures::fullSizeGrey(*p, false), kGlobal); }},
        {"own size smoothed",
         [](const auto& p) { return readGrey(*LadderPictures::smoothed(*LadderPictures::fullSizeGrey(*p, false))); }}};
    return all;
}

struct Photo {
    std::string category;
    std::string text;  // empty: no code
    std::shared_ptr<Image> picture;
    bool ladder = false;  // the ladder reads the right text
};

std::vector<Photo>& photos() {
    static std::vector<Photo> all = [] {
        std::vector<Photo> out;
        auto add = [&](const std::vector<CorpusPhoto>& set) {
            for (const auto& p : set) {
                Photo photo{p.category, p.style.text, syntheticPhoto(p.style)};
                const auto read = ladderRead(photo.picture);
                photo.ladder = read && *read == photo.text;
                out.push_back(std::move(photo));
            }
        };
        add(variedPhotos(140, 23));
        add(hardPhotos(6, 3));
        add(codeFreePhotos(40, 5));
        return out;
    }();
    return all;
}

void BM_Ladder(benchmark::State& state) {
    int read = 0, codes = 0, varied = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < photos().size(); ++i) {
            const auto& p = photos()[i];
            if (p.text.empty()) continue;
            ++codes;
            read += p.ladder;
            if (i < 140) varied += p.ladder;
        }
    }
    state.counters["ladder_read"] = read;
    state.counters["ladder_read_of_140_varied"] = varied;
    state.counters["photos_with_a_code"] = codes;
    // Read / all, by category.
    std::map<std::string, std::pair<int, int>> byCategory;
    for (const auto& p : photos())
        if (!p.text.empty()) {
            byCategory[p.category].first += p.ladder;
            byCategory[p.category].second += 1;
        }
    std::string label;
    for (const auto& [category, counts] : byCategory)
        label += category + " " + std::to_string(counts.first) + "/" + std::to_string(counts.second) + "; ";
    state.SetLabel(label);
}
BENCHMARK(BM_Ladder)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Candidate(benchmark::State& state) {
    const Candidate& c = candidates()[static_cast<size_t>(state.range(0))];
    int rescued = 0, rescuedVaried = 0, wrong = 0;
    std::string categories;
    double missSeconds = 0;
    int misses = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < photos().size(); ++i) {
            const auto& p = photos()[i];
            if (p.ladder) continue;
            const auto start = std::chrono::steady_clock::now();
            const auto text = c.read(p.picture);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!text) {
                missSeconds += seconds;
                ++misses;
                continue;
            }
            if (*text != p.text) {
                ++wrong;
                continue;
            }
            ++rescued;
            if (i < 140) ++rescuedVaried;
            categories += p.category + " (" + std::to_string(i) + "); ";
        }
    }
    state.counters["rescued"] = rescued;
    state.counters["rescued_of_varied"] = rescuedVaried;
    state.counters["false_or_wrong"] = wrong;
    state.counters["miss_ms"] = misses ? missSeconds * 1000 / misses : 0;
    state.SetLabel(std::string(c.name) + ": " + categories);
}
BENCHMARK(BM_Candidate)->DenseRange(0, 9)->Iterations(1)->Unit(benchmark::kMillisecond);

// The candidates chosen greedily, each the one that reads most of what the ladder and the ones
// before it missed, with the running count.
void BM_GreedyChoice(benchmark::State& state) {
    const auto& all = candidates();
    std::vector<std::vector<int>> reads(all.size());  // per candidate: 1 right, -1 wrong, 0 none
    for (size_t k = 0; k < all.size(); ++k)
        for (const auto& p : photos()) {
            if (p.ladder) {
                reads[k].push_back(0);
                continue;
            }
            const auto text = all[k].read(p.picture);
            reads[k].push_back(!text ? 0 : *text == p.text ? 1 : -1);
        }
    std::vector<bool> covered(photos().size());
    std::string label;
    int total = 0, wrong = 0;
    for (auto _ : state) {
        for (;;) {
            size_t best = all.size();
            int bestGain = 0;
            for (size_t k = 0; k < all.size(); ++k) {
                int gain = 0;
                for (size_t i = 0; i < photos().size(); ++i) gain += !covered[i] && reads[k][i] == 1;
                if (gain > bestGain) bestGain = gain, best = k;
            }
            if (best == all.size()) break;
            for (size_t i = 0; i < photos().size(); ++i) {
                if (covered[i]) continue;
                if (reads[best][i] == 1) covered[i] = true, ++total;
                if (reads[best][i] == -1) ++wrong;
            }
            label += std::string(all[best].name) + " +" + std::to_string(bestGain) + "; ";
        }
    }
    int varied = 0;
    for (size_t i = 0; i < 140 && i < photos().size(); ++i) varied += covered[i];
    state.counters["rescued"] = total;
    state.counters["rescued_of_varied"] = varied;
    state.counters["false_or_wrong"] = wrong;
    state.SetLabel(label);
}
BENCHMARK(BM_GreedyChoice)->Iterations(1)->Unit(benchmark::kMillisecond);

// The ladder's own picture work on one small photo without a reading (the process bench's first
// low-contrast and "small" photos, as a user's unreadable photo costs): 0, every picture of the
// eight sizes from one preparation of the photo; 1, the two grey copies at the photo's own size;
// 2, the picture of the passes after the ladder and each of their pictures (evened light,
// stretched contrast, smoothed grain); 3, evened light alone.
void BM_PicturesOnly(benchmark::State& state) {
    const auto& corpus = variedPhotos(153, 11);
    const size_t index = state.range(1) == 0 ? 3 : 1;
    const auto photo = syntheticPhoto(corpus[index].style);
    const auto firstSize = first(photo);
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: {
            const auto prepared = LadderPictures::prepare(photo);
            for (double size : {600, 500, 400, 300, 250, 200, 150, 100}) {
                LadderPictures pictures(prepared, size);
                for (Kind kind : {Kind::Resized, Kind::Inverted, Kind::Sharpened, Kind::SharpenedInverted})
                    benchmark::DoNotOptimize(pictures.picture(kind));
            }
            break;
        }
        case 1:
            for (bool inverted : {false, true})
                benchmark::DoNotOptimize(LadderPictures::fullSizeGrey(*photo, inverted));
            break;
        case 2: {
            const auto grey = first(photo);
            benchmark::DoNotOptimize(LadderPictures::locallyNormalised(*grey, radiusFor(*grey)));
            benchmark::DoNotOptimize(LadderPictures::contrastStretched(*grey));
            benchmark::DoNotOptimize(LadderPictures::smoothed(*grey));
            break;
        }
        case 3: benchmark::DoNotOptimize(LadderPictures::locallyNormalised(*firstSize, radiusFor(*firstSize))); break;
        }
    }
    state.SetLabel(corpus[index].name + " (" + corpus[index].category + ", " + std::to_string(photo->width()) + " x " +
                   std::to_string(photo->height()) + ")");
}
BENCHMARK(BM_PicturesOnly)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
