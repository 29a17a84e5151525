// The album ladder's pictures made at the decoder's resolution: each must hold exactly the grey
// subset the decoder would take from the picture drawn at the scaled size (and from its inverted
// and sharpened copies made by the image filters), for photos larger and smaller than the size,
// with and without alpha.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#include "platform/foundation/RunLoop.h"
#include "platform/media/ImageFile.h"
#include "scanning/Decoder.h"
#include "scanning/Filter.h"
#include "scanning/LadderPictures.h"
#include "scanning/WideKernel.h"

using namespace tesmora;
using platform::Image;
using platform::Pixel;
using platform::PixelFormat;

namespace {

// A photo of random colours (premultiplied: no colour above its alpha when it has one).
std::shared_ptr<Image> randomPhoto(int width, int height, PixelFormat format, unsigned seed) {
    std::mt19937 random(seed);
    auto photo = Image::create(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t a =
                platform::hasAlpha(format) ? static_cast<uint8_t>(random() % 4 ? 255 : random() % 256) : 255;
            auto c = [&] { return static_cast<uint8_t>(random() % (a + 1)); };
            photo->setPixel(x, y, Pixel{c(), c(), c(), a});
        }
    return photo;
}

// The photo drawn at the scaled size as the ladder scales it: each pixel the photo pixel under
// its centre, in premultiplied BGRA.
std::shared_ptr<Image> drawnAt(const Image& photo, int width, int height) {
    auto out = Image::create(width, height, PixelFormat::BGRA32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int sx = std::min(photo.width() - 1, static_cast<int>(std::floor((x + 0.5) * photo.width() / width)));
            const int sy =
                std::min(photo.height() - 1, static_cast<int>(std::floor((y + 0.5) * photo.height() / height)));
            out->setPixel(x, y, photo.pixel(sx, sy));
        }
    return out;
}

// The subset the decoder takes from a whole picture.
std::vector<uint8_t> subsetOf(const std::shared_ptr<Image>& picture, bool isSubset = false) {
    auto decoder = Decoder::create(FormatReaderSet{});
    decoder->setPictureIsSubset(isSubset);
    decoder->decodeImage(picture,
                         {0, 0, static_cast<float>(picture->pointWidth()), static_cast<float>(picture->pointHeight())});
    platform::RunLoop::main().runUntilIdle();
    const auto& subset = decoder->subsetImage();
    std::vector<uint8_t> bytes;
    for (int y = 0; y < subset->height(); ++y)
        bytes.insert(bytes.end(), subset->row(y), subset->row(y) + subset->width());
    return bytes;
}

// The heap's blocks in use, mapped ones included.
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::vector<uint8_t> pixelsOf(const Image& grey) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < grey.height(); ++y) bytes.insert(bytes.end(), grey.row(y), grey.row(y) + grey.width());
    return bytes;
}

}  // namespace

TEST(LadderPictures, HoldTheDecodersSubsetOfTheScaledPictureAndItsCopies) {
    struct Case {
        const char* name;
        int width, height;
        PixelFormat format;
        double size;
        int scaledWidth, scaledHeight;
        bool plain = false;  // every pixel the same colour
    };
    const Case cases[] = {
        {"smaller photo, enlarged", 200, 150, PixelFormat::BGRA32, 600, 800, 600},
        {"larger photo, reduced twice", 1000, 700, PixelFormat::BGRA32, 600, 858, 600},
        {"photo over 720 pixels each way, sampled", 1000, 760, PixelFormat::BGRA32, 600, 790, 600},
        {"opaque photo", 640, 480, PixelFormat::BGRX32, 300, 400, 300},
        {"grey photo, tall", 120, 300, PixelFormat::Grey8, 250, 250, 625},
        {"colour order RGBA", 90, 90, PixelFormat::RGBA32, 100, 100, 100},
        {"too small for the kernel", 2, 9, PixelFormat::BGRA32, 2, 2, 9},
        {"plain photo with alpha", 50, 50, PixelFormat::BGRA32, 600, 600, 600, true},
        {"plain opaque photo", 640, 480, PixelFormat::BGRX32, 300, 400, 300, true},
        {"plain grey photo", 50, 70, PixelFormat::Grey8, 250, 250, 350, true},
        {"plain colour order RGBA", 3, 3, PixelFormat::RGBA32, 100, 100, 100, true},
    };
    using Kind = LadderPictures::Kind;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto photo = randomPhoto(c.width, c.height, c.format, 7);
        if (c.plain) {
            const Pixel colour = photo->pixel(0, 0);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) photo->setPixel(x, y, colour);
        }
        // One preparation of the photo serves every size: another size's pictures come first.
        const auto prepared = LadderPictures::prepare(photo);
        LadderPictures other(prepared, 150);
        for (Kind kind : {Kind::Resized, Kind::Inverted, Kind::Sharpened, Kind::SharpenedInverted})
            ASSERT_TRUE(other.picture(kind));
        LadderPictures ladder(prepared, c.size);
        ASSERT_EQ(ladder.width(), c.scaledWidth);
        ASSERT_EQ(ladder.height(), c.scaledHeight);

        auto drawn = drawnAt(*photo, c.scaledWidth, c.scaledHeight);
        auto sharpened = Filter::sharpenedImage(drawn);
        const std::pair<Kind, std::shared_ptr<Image>> expected[] = {
            {Kind::Resized, drawn},
            {Kind::Inverted, Filter::invertedImage(drawn)},
            {Kind::Sharpened, sharpened},
            {Kind::SharpenedInverted, Filter::invertedImage(sharpened)},
        };
        for (const auto& [kind, reference] : expected) {
            SCOPED_TRACE(static_cast<int>(kind));
            auto picture = ladder.picture(kind);
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->format(), PixelFormat::Grey8);
            // Its pixels are the decoder's subset, which a decoder told so takes as it is.
            const SubsetSize size = Decoder::subsetSizeFor(c.scaledWidth, c.scaledHeight);
            EXPECT_EQ(picture->width(), static_cast<int>(size.width));
            EXPECT_EQ(picture->height(), static_cast<int>(size.height));
            const auto want = subsetOf(reference);
            EXPECT_EQ(pixelsOf(*picture), want);
            EXPECT_EQ(subsetOf(picture, true), want);
            // The same when it is the first picture asked of a new photo.
            EXPECT_EQ(pixelsOf(*LadderPictures(photo, c.size).picture(kind)), want);
        }
    }
}

// The pictures are made several samples at a time, the sharpened ones eight or four at a time
// as the processor allows, then one by one: with the wider kernel and without it, each picture is
// the decoder's subset, for rows whose samples end at every count left over, with alpha, and on
// photos of only the extremes 0 and 255, where each channel's sharpened sum is clamped both ways.
TEST(LadderPictures, PicturesAreTheSameWithEachKernel) {
    struct Case {
        int width, height;
        PixelFormat format;
        double size;
        bool extremes;
    };
    const Case cases[] = {
        {97, 61, PixelFormat::BGRA32, 61, false},   {98, 61, PixelFormat::BGRA32, 61, true},
        {99, 61, PixelFormat::BGRX32, 61, false},   {100, 61, PixelFormat::RGBA32, 61, true},
        {101, 61, PixelFormat::Grey8, 61, false},   {102, 61, PixelFormat::BGRA32, 61, false},
        {103, 61, PixelFormat::BGRA32, 61, true},   {104, 61, PixelFormat::BGRX32, 61, false},
        {200, 150, PixelFormat::BGRA32, 600, true}, {640, 480, PixelFormat::BGRX32, 300, false},
        {9, 5, PixelFormat::BGRA32, 5, false},
    };
    struct WideKernelBack {
        ~WideKernelBack() { allowWideKernel(true); }
    } back;
    using Kind = LadderPictures::Kind;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.size) +
                     (c.extremes ? ", extremes" : ""));
        auto photo = randomPhoto(c.width, c.height, c.format, 11);
        if (c.extremes) {
            std::mt19937 random(5);
            auto extreme = [&] { return static_cast<uint8_t>(random() % 2 ? 255 : 0); };
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const uint8_t a = platform::hasAlpha(c.format) ? extreme() : 255;
                    photo->setPixel(x, y,
                                    Pixel{static_cast<uint8_t>(extreme() & a), static_cast<uint8_t>(extreme() & a),
                                          static_cast<uint8_t>(extreme() & a), a});
                }
        }
        allowWideKernel(true);
        LadderPictures sizes(photo, c.size);
        auto drawn = drawnAt(*photo, sizes.width(), sizes.height());
        auto sharpened = Filter::sharpenedImage(drawn);
        const std::pair<Kind, std::vector<uint8_t>> expected[] = {
            {Kind::Resized, subsetOf(drawn)},
            {Kind::Inverted, subsetOf(Filter::invertedImage(drawn))},
            {Kind::Sharpened, subsetOf(sharpened)},
            {Kind::SharpenedInverted, subsetOf(Filter::invertedImage(sharpened))},
        };
        for (bool wide : {true, false}) {
            SCOPED_TRACE(wide ? "wide kernels allowed" : "wide kernels off");
            allowWideKernel(wide);
            if (!wide) {
                EXPECT_FALSE(wideKernel());
            }
            LadderPictures ladder(photo, c.size);
            for (const auto& [kind, want] : expected) EXPECT_EQ(pixelsOf(*ladder.picture(kind)), want);
        }
    }
}

// Row by row, sixteen pixels at a time and then one by one: widths on both sides of sixteen, one
// pixel, and a photo of only the extremes 0 and 255 in every channel.
TEST(LadderPictures, FullSizeGreyIsTheDecodersGreyOfThePhotoAndOfItsInvertedCopy) {
    for (PixelFormat format : {PixelFormat::BGRA32, PixelFormat::BGRX32, PixelFormat::RGBA32, PixelFormat::Grey8})
        for (const auto& [width, height, extremes] :
             {std::tuple{37, 23, false}, std::tuple{16, 2, false}, std::tuple{1, 1, false}, std::tuple{33, 5, true}}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(format)) + ": " + std::to_string(width) + " x " +
                         std::to_string(height) + (extremes ? ", extremes" : ""));
            auto photo = randomPhoto(width, height, format, 3);
            if (extremes) {
                std::mt19937 random(9);
                auto extreme = [&] { return static_cast<uint8_t>(random() % 2 ? 255 : 0); };
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const uint8_t a = platform::hasAlpha(format) ? extreme() : 255;
                        photo->setPixel(x, y,
                                        Pixel{static_cast<uint8_t>(extreme() & a), static_cast<uint8_t>(extreme() & a),
                                              static_cast<uint8_t>(extreme() & a), a});
                    }
            }
            auto decoderGrey = [&](const std::shared_ptr<Image>& picture) {
                auto decoder = Decoder::create(FormatReaderSet{});
                decoder->setFullSize(true);
                decoder->decodeImage(picture, {0, 0, static_cast<float>(width), static_cast<float>(height)});
                platform::RunLoop::main().runUntilIdle();
                return pixelsOf(*decoder->subsetImage());
            };
            EXPECT_EQ(pixelsOf(*LadderPictures::fullSizeGrey(*photo, false)), decoderGrey(photo));
            EXPECT_EQ(pixelsOf(*LadderPictures::fullSizeGrey(*photo, true)), decoderGrey(Filter::invertedImage(photo)));
        }
}

// The pictures of the passes after the ladder, made from a grey picture of one value (a blank
// photo): the neighbourhood's mean with no spread, and the blur of a plain area.
TEST(LadderPictures, PassesAfterTheLadderOnAPlainPicture) {
    for (const uint8_t value : {0, 37, 255}) {
        auto grey = Image::create(45, 30, PixelFormat::Grey8);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 45; ++x) grey->row(y)[x] = value;
        EXPECT_EQ(pixelsOf(*LadderPictures::locallyNormalised(*grey, 4)), std::vector<uint8_t>(45 * 30, 128));
        EXPECT_EQ(pixelsOf(*LadderPictures::smoothed(*grey)), std::vector<uint8_t>(45 * 30, value));
        EXPECT_EQ(pixelsOf(*LadderPictures::contrastStretched(*grey)), std::vector<uint8_t>(45 * 30, value));
        // One pixel apart, the whole computation: the mean moves, the rest of the picture follows.
        grey->row(0)[0] = static_cast<uint8_t>(value ^ 1);
        EXPECT_NE(pixelsOf(*LadderPictures::locallyNormalised(*grey, 4)), std::vector<uint8_t>(45 * 30, 128));
    }
}

// The blur: the kernel (1 2 1) across and down over 16, the border repeating its edge pixels,
// summed pixel by pixel, on pictures down to one pixel wide or high.
TEST(LadderPictures, SmoothedIsTheKernelOverEachNeighbourhood) {
    std::mt19937 random(5);
    for (const auto& [width, height] : {std::pair{23, 17}, std::pair{1, 9}, std::pair{7, 1}, std::pair{2, 2}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        auto grey = Image::create(width, height, PixelFormat::Grey8);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) grey->row(y)[x] = static_cast<uint8_t>(random() % 256);
        auto at = [&](int x, int y) {
            return int{grey->row(std::clamp(y, 0, height - 1))[std::clamp(x, 0, width - 1)]};
        };
        std::vector<uint8_t> want;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int v = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) v += at(x + dx, y + dy) * (2 - std::abs(dx)) * (2 - std::abs(dy));
                want.push_back(static_cast<uint8_t>((v + 8) / 16));
            }
        EXPECT_EQ(pixelsOf(*LadderPictures::smoothed(*grey)), want);
    }
}

// Each value against its neighbourhood's mean and spread, summed pixel by pixel in doubles, with
// windows cut by the border and windows wider than the picture; on pictures of random values and
// of few values (whose values often fall on or next to a half, where the rounding is decided
// with care), widths that are not a multiple of four, one-pixel pictures, the extremes 0 and 255
// and windows too large for the four-at-a-time path.
TEST(LadderPictures, EvenedLightIsEachValueAgainstItsNeighbourhood) {
    struct Case {
        int width, height, radius;
        std::vector<int> values;  // drawn from these; empty: any value
    };
    const Case cases[] = {
        {23, 17, 3, {}},
        {5, 40, 6, {}},
        {31, 2, 4, {}},
        {1, 1, 4, {}},
        {1, 9, 1, {}},
        {9, 1, 1, {}},
        {4, 4, 1, {0, 255}},
        {37, 29, 1, {0, 255}},
        {38, 21, 2, {0, 255}},
        {39, 23, 1, {0, 1, 254, 255}},
        {41, 19, 1, {100, 101, 102}},
        {42, 25, 2, {0, 64, 128, 192, 255}},
        {103, 97, 2, {100, 101, 102, 103}},
        {101, 99, 2, {0, 1, 254, 255}},
        {203, 150, 1, {}},
        {27, 31, 0, {}},
        {300, 3, 140, {}},
        {21, 300, 128, {0, 255}},
    };
    std::mt19937 random(11);
    for (const auto& c : cases) {
        const int width = c.width, height = c.height, radius = c.radius;
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", radius " + std::to_string(radius) +
                     ", " + std::to_string(c.values.size()) + " values");
        auto grey = Image::create(width, height, PixelFormat::Grey8);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                grey->row(y)[x] =
                    static_cast<uint8_t>(c.values.empty() ? random() % 256 : c.values[random() % c.values.size()]);
        std::vector<uint8_t> want;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                double sum = 0, squares = 0, n = 0;
                for (int v = std::max(0, y - radius); v < std::min(height, y + radius + 1); ++v)
                    for (int u = std::max(0, x - radius); u < std::min(width, x + radius + 1); ++u) {
                        sum += grey->row(v)[u];
                        squares += double(grey->row(v)[u]) * grey->row(v)[u];
                        ++n;
                    }
                const double mean = sum / n, spread = std::sqrt(std::max(0.0, squares / n - mean * mean));
                want.push_back(static_cast<uint8_t>(std::clamp(
                    static_cast<int>(std::lround(128.0 + 64.0 * (grey->row(y)[x] - mean) / (spread + 8.0))), 0, 255)));
            }
        EXPECT_EQ(pixelsOf(*LadderPictures::locallyNormalised(*grey, radius)), want);
    }
}

TEST(LadderPictures, HeapTakenBeforeThePhotoIsReadCoversItsPixelsToo) {
    // From the file's header: what the loaded photo's ladder takes, and the photo's own pixels
    // (one byte a pixel for a grey file, four for colour); nothing for a header without pixels.
    struct Case {
        int width, height;
        bool grey;
    };
    for (const Case& c :
         {Case{320, 360, false}, Case{440, 240, true}, Case{1000, 700, false}, Case{2592, 1936, false}}) {
        const auto photo = Image::create(c.width, c.height, c.grey ? PixelFormat::Grey8 : PixelFormat::BGRA32);
        platform::ImageFileInfo file;
        file.width = c.width;
        file.height = c.height;
        file.grey = c.grey;
        const std::size_t pixels = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
        EXPECT_EQ(LadderPictures::heapNeeded(file, 600),
                  LadderPictures::heapNeeded(*photo, 600) + pixels * (c.grey ? 1 : 4))
            << c.width << " x " << c.height;
    }
    EXPECT_EQ(LadderPictures::heapNeeded(platform::ImageFileInfo{}, 600), 0u);
}

// A photo a pixel or two wide and thousands long (a divider line from a mail, a few dozen bytes
// of PNG), scaled so that its shorter side is 600, would give pictures of gigabytes. A size
// whose pictures would take more than the ceiling is not made, and such a photo takes no heap
// beyond its own pixels. Ordinary photos, and the thinnest photo whose pictures fit, keep their
// pictures and the heap they take: the photo's pixels (4 bytes each in colour) when they are a
// block of the heap (under 32 MiB; a larger photo is mapped on its own), 8 bytes a pixel for one
// whose values are kept (at most 720 pixels on its shorter side and 64 MiB of values, 6 bytes a
// pixel: a longer strip is sampled like a larger photo), and 9 times the subset of the largest
// size (rows × row bytes).
TEST(LadderPictures, PicturesPastTheCeilingAreNotMadeAndNoPhotoTakesMoreHeap) {
    struct Case {
        const char* photo;
        int width, height;
        bool made, valuesKept;
        std::size_t subsetRows, subsetRowBytes;  // of the largest size, when made
    };
    const Case cases[] = {
        {"small phone photo", 320, 240, true, true, 360, 480},
        {"upright phone photo", 480, 640, true, true, 480, 368},
        {"5-megapixel photo", 2592, 1944, true, false, 360, 480},
        {"12-megapixel photo", 4032, 3024, true, false, 360, 480},
        {"48-megapixel photo", 8000, 6000, true, false, 360, 480},
        {"100-megapixel photo", 10000, 10000, true, false, 360, 368},
        {"panorama", 6000, 1000, true, false, 360, 2160},
        {"long strip of 200 to 1", 40, 8000, true, true, 72000, 368},
        {"longest strip 720 wide whose values are kept", 720, 15534, true, true, 7767, 368},
        {"one row longer", 720, 15535, true, false, 7767, 368},
        {"strip of 720 x 138,000", 720, 138000, true, false, 69000, 368},
        {"thinnest that fits", 1, 225, true, true, 81000, 368},
        {"thinnest of 100 megapixels that fits", 666, 149850, true, false, 81000, 368},
        {"one pixel thinner", 1, 226, false, true, 0, 0},
        {"divider line", 1, 600, false, true, 0, 0},
        {"1 x 2,000", 1, 2000, false, true, 0, 0},
        {"1 x 5,000", 1, 5000, false, true, 0, 0},
        {"1 x 20,000", 1, 20000, false, true, 0, 0},
        {"2 x 30,000", 2, 30000, false, true, 0, 0},
        {"600 x 1", 600, 1, false, true, 0, 0},
        {"1 x 1,000,000", 1, 1000000, false, false, 0, 0},
        {"300 x 300,000", 300, 300000, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photo);
        const std::size_t pixels = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
        const std::size_t prepared = c.valuesKept ? 8 * pixels : 0;
        const std::size_t ladder = c.made ? prepared + 9 * c.subsetRows * c.subsetRowBytes : 0;
        const std::size_t photoHeap = 4 * pixels < (std::size_t{32} << 20) ? 4 * pixels : 0;
        platform::ImageFileInfo file;
        file.width = c.width;
        file.height = c.height;
        EXPECT_EQ(LadderPictures::heapNeeded(file, 600), photoHeap + ladder);
        EXPECT_LE(LadderPictures::heapNeeded(file, 600), LadderPictures::kHeapCeiling);
        if (pixels > (std::size_t{16} << 20)) continue;  // the heap alone: no photo drawn of the largest
        const auto photo = Image::create(c.width, c.height, PixelFormat::BGRA32);
        EXPECT_EQ(LadderPictures::heapNeeded(*photo, 600), ladder);
        if (c.height > 30000) continue;                    // the heap alone: no pictures made of the longest photo
        photo->setPixel(0, 0, Pixel{255, 255, 255, 255});  // not of one value: its values are made if kept
        const std::size_t before = heapInUse();
        const LadderPictures pictures(photo, 600);
        const auto resized = pictures.picture(LadderPictures::Kind::Resized);
        if (!c.made) {
            EXPECT_FALSE(resized);
            EXPECT_EQ(pictures.width(), 0);
            continue;
        }
        ASSERT_TRUE(resized);
        EXPECT_EQ(static_cast<std::size_t>(resized->height()), c.subsetRows);
        EXPECT_EQ(static_cast<std::size_t>(resized->stride()), c.subsetRowBytes);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's allocator keeps its own count
        // The four pictures, with the values kept for them, take no more than that heap.
        const auto others = {pictures.picture(LadderPictures::Kind::Inverted),
                             pictures.picture(LadderPictures::Kind::Sharpened),
                             pictures.picture(LadderPictures::Kind::SharpenedInverted)};
        EXPECT_EQ(others.size(), 3u);
        EXPECT_LE(heapInUse() - before, ladder);
#endif
    }
}
