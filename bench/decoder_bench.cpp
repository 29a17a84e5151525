// The decoder's cost over a camera frame against the bare reading library, and the image
// filters over a full-size album photo.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench/BareRead.h"
#include "bench/Interleaved.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/Drawing.h"
#include "platform/media/Image.h"
#include "scanning/Decoder.h"
#include "scanning/Filter.h"
#include "scanning/LadderPictures.h"
#include "tests/support/symbols/PhotoCorpus.h"
#include "tests/support/symbols/SymbolPictures.h"

using platform::Image;
using platform::PixelFormat;
using tesmora::Decoder;
using tesmora::Filter;
using namespace tesmora::test;

namespace {

const std::string kAddress = "https://example.org/a/fairly/long/address?with=query&and=more";

// A camera-like frame: noisy, uneven light, optionally with a QR code in the middle.
std::shared_ptr<Image> cameraFrame(int width, int height, bool withSymbol) {
    auto frame = unevenFrame(width, height);
    if (withSymbol) {
        const Symbol symbol = encodeSymbol(Symbology::QRCode, kAddress, 2, Charset::Unnamed);
        paintCentred(*frame, symbol, std::min(width, height) / 2 / symbol.width(), 30, 220);
    }
    return frame;
}

// The decoder's pass over one frame: the centred 420 × 420 crop, the grey subset, the reader
// turns, and the queued notice delivered. The crop is either the decoder's crop rectangle over
// the frame, or a copied picture of the square decoded whole.
enum class Crop { Rectangle, Copy };

bool decoderPass(const std::shared_ptr<Image>& frame, Crop crop = Crop::Rectangle) {
    const int x = (frame->width() - 420) / 2, y = (frame->height() - 420) / 2;
    auto decoder = Decoder::create();
    bool decoded;
    if (crop == Crop::Copy) {
        decoded = decoder->decodeImage(frame->cropped(x, y, 420, 420), {0, 0, 420, 420});
    } else {
        decoded = decoder->decodeImage(frame, {static_cast<float>(x), static_cast<float>(y), 420, 420});
    }
    platform::RunLoop::main().runUntilIdle();
    return decoded;
}

// The grey subset that the decoder hands to the readers, made once.
std::shared_ptr<Image> greySubset(const std::shared_ptr<Image>& frame) {
    auto crop = frame->cropped((frame->width() - 420) / 2, (frame->height() - 420) / 2, 420, 420);
    auto decoder = Decoder::create();
    decoder->decodeImage(crop, {0, 0, 420, 420});
    platform::RunLoop::main().runUntilIdle();
    return decoder->subsetImage();
}

// Both in the same loop, alternating, so the ratio compares like with like.
// Arguments: frame with a symbol (1) or without (0); crop by rectangle (0) or by copy (1).
void BM_DecoderPassVersusBareCall(benchmark::State& state) {
    const bool withSymbol = state.range(0) != 0;
    const Crop crop = state.range(1) ? Crop::Copy : Crop::Rectangle;
    auto frame = cameraFrame(640, 480, withSymbol);
    auto grey = greySubset(frame);
    const auto hints = bench::decoderHints();
    if (decoderPass(frame, crop) != withSymbol || bench::bareRead(*grey, hints) != withSymbol) {
        state.SkipWithError("the frame did not decode as expected");
        return;
    }
    using Clock = bench::ThreadCpuClock;
    bench::PairTimes times;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(decoderPass(frame, crop));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(bench::bareRead(*grey, hints));
        auto t2 = Clock::now();
        times.ours += t1 - t0;
        times.theirs += t2 - t1;
    }
    times.report(state, "pass", "bare");
    state.SetLabel(std::string(withSymbol ? "QR code" : "no symbol") +
                   (crop == Crop::Copy ? ", copied crop" : ", crop rectangle"));
}
BENCHMARK(BM_DecoderPassVersusBareCall)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

void BM_DecoderPass(benchmark::State& state) {
    auto frame = cameraFrame(640, 480, state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(decoderPass(frame));
}
BENCHMARK(BM_DecoderPass)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_BareCall(benchmark::State& state) {
    auto grey = greySubset(cameraFrame(640, 480, state.range(0) != 0));
    const auto hints = bench::decoderHints();
    for (auto _ : state) benchmark::DoNotOptimize(bench::bareRead(*grey, hints));
}
BENCHMARK(BM_BareCall)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The grey subset alone: the 420 × 420 centre of a frame reduced to 360 × 360.
void BM_PrepareSubset(benchmark::State& state) {
    auto frame = cameraFrame(640, 480, true);
    auto decoder = Decoder::create();
    decoder->setImage(frame);
    decoder->setCropRect({110, 30, 420, 420});
    for (auto _ : state) {
        decoder->prepareSubset();
        benchmark::DoNotOptimize(decoder->subsetImage());
    }
}
BENCHMARK(BM_PrepareSubset)->Unit(benchmark::kMicrosecond);

// ---- an album photo of 2592 × 1936 ---------------------------------------------------------

std::shared_ptr<Image> albumPhoto() {
    static auto photo = [] {
        auto image = cameraFrame(2592, 1936, true)->convertedTo(PixelFormat::BGRA32);
        return image;
    }();
    return photo;
}

void BM_AlbumPhotoInverted(benchmark::State& state) {
    auto photo = albumPhoto();
    for (auto _ : state) benchmark::DoNotOptimize(Filter::invertedImage(photo));
}
BENCHMARK(BM_AlbumPhotoInverted)->Unit(benchmark::kMillisecond);

void BM_AlbumPhotoSharpened(benchmark::State& state) {
    auto photo = albumPhoto();
    for (auto _ : state) benchmark::DoNotOptimize(Filter::sharpenedImage(photo));
}
BENCHMARK(BM_AlbumPhotoSharpened)->Unit(benchmark::kMillisecond);

void BM_AlbumPhotoBrightness(benchmark::State& state) {
    auto photo = albumPhoto();
    for (auto _ : state) benchmark::DoNotOptimize(Filter::brightness(photo, 70));
}
BENCHMARK(BM_AlbumPhotoBrightness)->Unit(benchmark::kMillisecond);

void BM_AlbumPhotoLaplacian(benchmark::State& state) {
    auto photo = albumPhoto();
    for (auto _ : state) benchmark::DoNotOptimize(Filter::laplacian(photo));
}
BENCHMARK(BM_AlbumPhotoLaplacian)->Unit(benchmark::kMillisecond);

// The whole photo through the decoder (reduced to a 482 × 360 subset) and its derived copies.
void BM_AlbumPhotoDecodeWithCopies(benchmark::State& state) {
    auto photo = albumPhoto();
    const tesmora::FloatRect whole{0, 0, 2592, 1936};
    for (auto _ : state) {
        for (const auto& picture : {photo, Filter::invertedImage(photo), Filter::sharpenedImage(photo)}) {
            auto decoder = Decoder::create();
            benchmark::DoNotOptimize(decoder->decodeImage(picture, whole));
        }
        platform::RunLoop::main().runUntilIdle();
    }
}
BENCHMARK(BM_AlbumPhotoDecodeWithCopies)->Unit(benchmark::kMillisecond);

// The album ladder's four pictures at its first size (600) of the 5-megapixel photo, each decoded
// as the ladder does: made at the decoder's resolution (LadderPictures), against the pictures
// drawn at the scaled size (803 × 600) and copied whole for the inverted and sharpened passes.
// "first_call_ms" is the first round in this process (fresh pages, libraries opened), which a
// one-photo run of the program pays; the rest are later rounds.
double ladderRound(bool drawn) {
    auto photo = albumPhoto();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<Image>> pictures;
    if (drawn) {
        auto context = platform::BitmapContext::create(803, 600, 1.0);
        context->setInterpolationQuality(platform::InterpolationQuality::None);
        context->drawImage(*photo, 0, 0, 803, 600);
        auto resized = context->takeImage();
        auto sharpened = Filter::sharpenedImage(resized);
        pictures = {resized, Filter::invertedImage(resized), sharpened, Filter::invertedImage(sharpened)};
    } else {
        using Kind = tesmora::LadderPictures::Kind;
        tesmora::LadderPictures ladder(photo, 600);
        for (Kind kind : {Kind::Resized, Kind::Inverted, Kind::Sharpened, Kind::SharpenedInverted})
            pictures.push_back(ladder.picture(kind));
    }
    for (const auto& picture : pictures) {
        auto decoder = Decoder::create();
        benchmark::DoNotOptimize(decoder->decodeImage(
            picture, {0, 0, static_cast<float>(picture->pointWidth()), static_cast<float>(picture->pointHeight())}));
    }
    platform::RunLoop::main().runUntilIdle();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_AlbumLadderFirstSize(benchmark::State& state) {
    const bool drawn = state.range(0) == 1;
    static double first[2] = {-1, -1};
    if (first[drawn] < 0) first[drawn] = ladderRound(drawn);
    for (auto _ : state) benchmark::DoNotOptimize(ladderRound(drawn));
    state.counters["first_call_ms"] = first[drawn];
    state.SetLabel(drawn ? "drawn at the scaled size, copied whole" : "made at the decoder's resolution");
}
BENCHMARK(BM_AlbumLadderFirstSize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every size of the album ladder over a small photo, its pictures made at the decoder's
// resolution: the sharpened pair (argument 1) or the resized and inverted pictures (argument 0).
// Sizes above the photo's shorter side enlarge it, the others reduce it. No decoding: only the
// pictures, and what the photo's sizes share (prepared once a photo).
void BM_SmallPhotoLadderPictures(benchmark::State& state) {
    const bool sharpened = state.range(0) == 1;
    // The first low-contrast photo of the process bench's varied photos (320 × 360), as read
    // from its file.
    static const auto photo = [] {
        for (const auto& p : variedPhotos(153, 11))
            if (p.category == "low contrast")
                return std::shared_ptr<const Image>(syntheticPhoto(p.style)->convertedTo(PixelFormat::BGRA32));
        return std::shared_ptr<const Image>();
    }();
    using Kind = tesmora::LadderPictures::Kind;
    const Kind kinds[2] = {sharpened ? Kind::Sharpened : Kind::Resized,
                           sharpened ? Kind::SharpenedInverted : Kind::Inverted};
    for (auto _ : state) {
        const auto prepared = tesmora::LadderPictures::prepare(photo);
        for (double size : {600, 500, 400, 300, 250, 200, 150, 100}) {
            tesmora::LadderPictures ladder(prepared, size);
            for (Kind kind : kinds) benchmark::DoNotOptimize(ladder.picture(kind));
        }
    }
    state.SetLabel(sharpened ? "sharpened and inverted sharpened" : "resized and inverted");
}
BENCHMARK(BM_SmallPhotoLadderPictures)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
