/*
 * Checks the image filters against hand-worked values or pixel-by-pixel references: a brightness
 * shift, a redraw into tight RGBA rows, a Laplacian kernel, inverted copies, a sharpened copy
 * (brightness and a stretch, then the kernel) and grey copies. The helpers build uniform and
 * seeded noise pictures, write out the sharpening pixel by pixel, and take the grey subset a
 * decoder makes. Because the noise is opaque and seeded, each reference comparison can expect
 * alpha 255 and repeats exactly between runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/media/Image.h"
#include "scanning/Decoder.h"
#include "scanning/Filter.h"

using platform::Image;
using platform::Pixel;
using platform::PixelFormat;
using tesmora::Filter;

namespace {

// Every pixel gets the same value in all three colours and an opaque fourth byte; BGRX32 unless a
// format is given.
std::shared_ptr<Image> uniform(int width, int height, uint8_t value, PixelFormat format = PixelFormat::BGRX32) {
    auto image = Image::create(width, height, format);
    image->fill(Pixel{value, value, value, 255});
    return image;
}

// A picture of random opaque colours, its width odd so that both whole blocks and the pixels
// after them are filtered.
std::shared_ptr<Image> noise(PixelFormat format, int width = 37, int height = 9, unsigned seed = 5) {
    // A fixed seed makes the noise, and so any failing comparison, the same on every run.
    std::mt19937 random(seed);
    auto image = Image::create(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->setPixel(x, y, Pixel{uint8_t(random()), uint8_t(random()), uint8_t(random()), 255});
    return image;
}

// The kernel step and the sharpening map written out pixel by pixel (RGBA result).
std::shared_ptr<Image> referenceSharpened(const Image& image, bool map) {
    // Channel c of the pixel (0 red, 1 green, 2 blue); with map it is first raised by 70, capped
    // at 255, then stretched as 2w − 255 with a floor of 0. For example 100 gives w = 170 and 85,
    // while 57 gives w = 127, and 254 ≤ 255 gives 0.
    auto value = [&](int x, int y, int c) {
        const Pixel p = image.pixel(x, y);
        const int v = c == 0 ? p.r : c == 1 ? p.g : p.b;
        if (!map) return v;
        const int w = std::min(v + 70, 255);
        return 2 * w <= 255 ? 0 : 2 * w - 255;
    };
    auto out = Image::create(image.width(), image.height(), PixelFormat::RGBA32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            int c[3];
            for (int k = 0; k < 3; ++k) {
                c[k] = value(x, y, k);
                // The kernel needs all four neighbours, so border pixels keep their own (mapped)
                // value; the neighbours are mapped too, so the mapping comes before the kernel.
                if (x > 0 && y > 0 && x + 1 < image.width() && y + 1 < image.height())
                    c[k] = std::clamp(
                        5 * c[k] - value(x - 1, y, k) - value(x + 1, y, k) - value(x, y - 1, k) - value(x, y + 1, k), 0,
                        255);
            }
            // The fourth byte is always 255 here, so only opaque inputs can match this reference.
            out->setPixel(x, y, Pixel{uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 255});
        }
    return out;
}

// The grey subset a decoder makes of a picture, decoded whole.
std::shared_ptr<Image> decoderSubset(const std::shared_ptr<Image>& picture) {
    auto decoder = tesmora::Decoder::create();
    // The rectangle covers the whole picture in its own pixel units.
    decoder->decodeImage(picture, {0, 0, float(picture->width()), float(picture->height())});
    auto subset = decoder->subsetImage();
    // The main run loop is drained before the subset is returned, so work the decoder queued there
    // has run.
    platform::RunLoop::main().runUntilIdle();
    return subset;
}

}  // namespace

TEST(Filter, BrightnessMovesTheThreeColourBytesAndKeepsTheFourth) {
    auto image = Image::create(2, 1, PixelFormat::RGBA32, 2.0);
    uint8_t* p = image->data();
    // Two pixels: 200, 10, 0 with fourth byte 77, and 255, 186, 185 with fourth byte 3.
    const uint8_t bytes[8] = {200, 10, 0, 77, 255, 186, 185, 3};
    std::copy(bytes, bytes + 8, p);

    auto brighter = Filter::brightness(image, 70);
    ASSERT_TRUE(brighter);
    const uint8_t* b = brighter->data();
    // Adding 70 clamps at 255: 200 → 255, 186 → 255, 185 → 255, while 10 → 80 and 0 → 70; bytes 3
    // and 7 keep 77 and 3.
    EXPECT_EQ((std::vector<int>(b, b + 8)), (std::vector<int>{255, 80, 70, 77, 255, 255, 255, 3}));
    EXPECT_EQ(brighter->format(), PixelFormat::RGBA32);
    // Row stride and scale are carried over from the input.
    EXPECT_EQ(brighter->stride(), image->stride());
    EXPECT_DOUBLE_EQ(brighter->scale(), 2.0);
    EXPECT_EQ(p[0], 200);  // the input is untouched

    auto darker = Filter::brightness(image, -70);
    const uint8_t* d = darker->data();
    // Subtracting 70 clamps at 0: 10 → 0, 186 → 116.
    EXPECT_EQ((std::vector<int>(d, d + 8)), (std::vector<int>{130, 0, 0, 77, 185, 116, 115, 3}));

    // A Grey8 picture is shifted too: 250 + 10 clamps to 255.
    auto grey = Filter::brightness(uniform(3, 1, 250, PixelFormat::Grey8), 10);
    EXPECT_EQ(grey->pixel(2, 0).r, 255);
    EXPECT_FALSE(Filter::brightness(nullptr, 70));
}

// Pixel{10, 20, 30, 40} is set in a BGRA picture but read back as bytes 10, 20, 30, 40, so the
// redraw stores red first.
TEST(Filter, RedrawIsPlainRgbaWithTightRows) {
    auto image = Image::create(3, 2, PixelFormat::BGRA32, 2.0);
    image->setPixel(1, 1, Pixel{10, 20, 30, 40});
    auto redrawn = Filter::deinterlacedImageFromImage(image);
    ASSERT_TRUE(redrawn);
    EXPECT_EQ(redrawn->format(), PixelFormat::RGBA32);
    // Tight rows: 3 pixels × 4 bytes = 12, and the scale is reset to 1.0 although the input had
    // 2.0.
    EXPECT_EQ(redrawn->stride(), 12);
    EXPECT_EQ(redrawn->width(), 3);
    EXPECT_DOUBLE_EQ(redrawn->scale(), 1.0);
    const uint8_t* p = redrawn->row(1) + 4;
    EXPECT_EQ((std::vector<int>(p, p + 4)), (std::vector<int>{10, 20, 30, 40}));
}

TEST(Filter, LaplacianSharpensOffTheBorderOnly) {
    // A 5 × 5 picture of 100 with 120 in the middle; the fourth byte holds 9 everywhere.
    auto image = Image::create(5, 5, PixelFormat::RGBA32);
    image->fill(Pixel{100, 100, 100, 9});
    image->setPixel(2, 2, Pixel{120, 120, 120, 9});
    image->setPixel(0, 0, Pixel{250, 0, 0, 9});  // on the border: never changed nor clamped

    auto sharp = Filter::laplacian(image);
    ASSERT_TRUE(sharp);
    EXPECT_EQ(sharp->pixel(2, 2), (Pixel{200, 200, 200, 9}));  // 5·120 − 4·100
    EXPECT_EQ(sharp->pixel(1, 2), (Pixel{80, 80, 80, 9}));     // 5·100 − 120 − 3·100
    // All four neighbours are 100: 5·100 − 4·100 leaves 100.
    EXPECT_EQ(sharp->pixel(1, 1), (Pixel{100, 100, 100, 9}));
    EXPECT_EQ(sharp->pixel(0, 0), (Pixel{250, 0, 0, 9}));
    EXPECT_EQ(sharp->pixel(4, 2), (Pixel{100, 100, 100, 9}));
    EXPECT_EQ(image->pixel(2, 2).r, 120);

    // Clamping at both ends.
    auto spike = Image::create(3, 3, PixelFormat::RGBA32);
    spike->fill(Pixel{0, 255, 0, 255});
    spike->setPixel(1, 1, Pixel{255, 0, 0, 255});
    // Red: 5·255 − 0 clamps to 255; green: 0 − 4·255 clamps to 0; the fourth byte is kept.
    EXPECT_EQ(Filter::laplacian(spike)->pixel(1, 1), (Pixel{255, 0, 0, 255}));
}

TEST(Filter, LaplacianLeavesUniformAndThinPicturesUnchanged) {
    // The pixel set at (0, 1) lies on the border, so it never reaches an interior result.
    for (auto image : {uniform(6, 6, 77), uniform(6, 2, 10), uniform(2, 6, 10), uniform(1, 1, 3)}) {
        if (image->height() > 1) image->setPixel(0, 1, Pixel{200, 0, 50, 255});
        auto sharp = Filter::laplacian(image);
        ASSERT_TRUE(sharp);
        if (image->width() >= 3 && image->height() >= 3) {
            EXPECT_EQ(sharp->pixel(3, 3), image->pixel(3, 3));
        } else {
            // Under 3 pixels wide or high there is no interior pixel, so the output must equal the
            // input.
            EXPECT_TRUE(sharp->samePixels(*image));
        }
    }
    // The kernel step alone, with bits arguments that it ignores.
    // Byte 3 and the border take the input's values whatever the output held.
    std::vector<uint8_t> in(4 * 4 * 4, 50), out(4 * 4 * 4, 0);
    in[(1 * 4 + 1) * 4] = 60;
    Filter::performLaplacian(in.data(), out.data(), 4, 4, 8, 1);
    // 5·60 − 4·50 = 100.
    EXPECT_EQ(out[(1 * 4 + 1) * 4], 5 * 60 - 4 * 50);
    // 5·50 − 60 − 3·50 = 40.
    EXPECT_EQ(out[(1 * 4 + 2) * 4], 5 * 50 - 60 - 3 * 50);
    // The fourth byte is taken from the input (50), not left as the output's 0.
    EXPECT_EQ(out[(1 * 4 + 1) * 4 + 3], 50);
    EXPECT_EQ(out[0], 50);
    // Pixel (2, 3) lies on the bottom row, so it keeps its input value.
    EXPECT_EQ(out[(3 * 4 + 2) * 4 + 1], 50);
}

TEST(Filter, InvertedCopyTurnsBlackOnWhiteIntoWhiteOnBlack) {
    for (PixelFormat format : {PixelFormat::BGRX32, PixelFormat::BGRA32, PixelFormat::Grey8}) {
        auto image = uniform(4, 4, 255, format);
        image->setPixel(1, 2, Pixel{0, 0, 0, 255});
        image->setPixel(2, 2, Pixel{10, 100, 200, 255});
        auto inverted = Filter::invertedImage(image);
        ASSERT_TRUE(inverted);
        EXPECT_EQ(inverted->format(), format);
        EXPECT_EQ(inverted->pixel(0, 0), (Pixel{0, 0, 0, 255}));
        EXPECT_EQ(inverted->pixel(1, 2), (Pixel{255, 255, 255, 255}));
        // A Grey8 picture cannot hold the colour pixel, so only the colour formats are checked
        // there.
        if (format != PixelFormat::Grey8) {
            EXPECT_EQ(inverted->pixel(2, 2), (Pixel{245, 155, 55, 255}));
        }
        // Inverting twice gives back the original pixels.
        EXPECT_TRUE(Filter::invertedImage(inverted)->samePixels(*image));
    }
}

TEST(Filter, SharpenedCopyStretchesValuesAbove57) {
    // For uniform pictures the Laplacian changes nothing, so this is the brightness and
    // overlay mapping: v → 0 while v + 70 ≤ 127, else 2·min(v + 70, 255) − 255.
    const std::pair<int, int> table[] = {{0, 0},    {30, 0},    {57, 0},    {58, 1},
                                         {100, 85}, {150, 185}, {185, 255}, {255, 255}};
    for (auto [value, expected] : table) {
        // Uniform pictures have every value equal, so the corner and the interior pixel both show
        // only the mapping: 150 → 220 → 185.
        auto sharp = Filter::sharpenedImage(uniform(5, 4, static_cast<uint8_t>(value)));
        ASSERT_TRUE(sharp);
        EXPECT_EQ(sharp->format(), PixelFormat::RGBA32);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{2, 2}})
            EXPECT_EQ(sharp->pixel(x, y).r, expected) << "value " << value;
    }
    // Dark values are black wherever they sit; an edge between two levels is steepened.
    auto image = uniform(6, 3, 40);
    for (int y = 0; y < 3; ++y)
        for (int x = 3; x < 6; ++x) image->setPixel(x, y, Pixel{120, 120, 120, 255});
    auto sharp = Filter::sharpenedImage(image);
    EXPECT_EQ(sharp->pixel(1, 1).r, 0);
    EXPECT_EQ(sharp->pixel(2, 1).r, 0);    // 120 maps to 125; 5·0 − 125 clamps to 0
    EXPECT_EQ(sharp->pixel(3, 1).r, 250);  // 5·125 − 0 − 3·125
    // All neighbours of (4, 1) map to 125, so the kernel leaves 125.
    EXPECT_EQ(sharp->pixel(4, 1).r, 125);
    EXPECT_EQ(sharp->pixel(1, 1).a, 255);
}

TEST(Filter, WholeBlocksAndTheirTailsFilterAlike) {
    for (PixelFormat format : {PixelFormat::BGRX32, PixelFormat::BGRA32, PixelFormat::RGBA32}) {
        SCOPED_TRACE(static_cast<int>(format));
        // The odd width of 37 leaves pixels after the last whole block in each row.
        auto image = noise(format);
        EXPECT_TRUE(Filter::laplacian(image)->samePixels(*referenceSharpened(*image, false)));
        EXPECT_TRUE(Filter::sharpenedImage(image)->samePixels(*referenceSharpened(*image, true)));
        auto inverted = Filter::invertedImage(image);
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x) {
                const Pixel p = image->pixel(x, y);
                // The noise is opaque, so the inverted pixel's fourth byte stays 255.
                ASSERT_EQ(inverted->pixel(x, y),
                          (Pixel{uint8_t(255 - p.r), uint8_t(255 - p.g), uint8_t(255 - p.b), 255}));
            }
    }
}

TEST(Filter, InvertedCopyIsWrittenIntoAFittingBuffer) {
    auto image = noise(PixelFormat::BGRX32);
    auto buffer = Image::createForOverwrite(image->width(), image->height(), PixelFormat::BGRX32);
    // A buffer of the same size and format is filled and handed back instead of a new picture.
    auto written = Filter::invertedImage(image, buffer);
    EXPECT_EQ(written, buffer);
    EXPECT_TRUE(written->samePixels(*Filter::invertedImage(image)));
    // A buffer of another size or format, or the picture itself, is not written over.
    for (const auto& unfit :
         {Image::create(5, 5, PixelFormat::BGRX32), Image::create(37, 9, PixelFormat::Grey8), image}) {
        // For an unfit buffer a new picture is returned, holding the same pixels.
        auto copy = Filter::invertedImage(image, unfit);
        EXPECT_NE(copy, unfit);
        EXPECT_TRUE(copy->samePixels(*written));
    }
}

TEST(Filter, GreyCopiesAreWhatTheDecoderMakesOfTheSquareAndItsInvertedCopy) {
    // Every channel value at several mixes, so that each rounding case of the grey sum occurs.
    auto square = noise(PixelFormat::BGRX32, 101, 60, 11);
    auto grey = Image::createForOverwrite(square->width(), square->height(), PixelFormat::Grey8);
    auto invertedGrey = Image::createForOverwrite(square->width(), square->height(), PixelFormat::Grey8);
    Filter::greyCopies(square->data(), square->stride(), *grey, invertedGrey.get());
    // The grey copy is checked through the decoder's subset, against the subset of the colour
    // square.
    EXPECT_TRUE(decoderSubset(grey)->samePixels(*decoderSubset(square)));
    EXPECT_TRUE(decoderSubset(invertedGrey)->samePixels(*decoderSubset(Filter::invertedImage(square))));
    // Without an inverted picture only the grey one is made.
    auto again = Image::createForOverwrite(square->width(), square->height(), PixelFormat::Grey8);
    // The inverted target is left out, so only the grey picture is written.
    Filter::greyCopies(square->data(), square->stride(), *again);
    EXPECT_TRUE(again->samePixels(*grey));
}
