#define ZX_USE_UTF8 1
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <ZXing/ReadBarcode.h>

#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/Image.h"
#include "scanning/BarcodeReader.h"
#include "scanning/Decoder.h"
#include "scanning/Filter.h"
#include "scanning/WideKernel.h"
#include "tests/support/symbols/SymbolPictures.h"

using platform::Image;
using platform::Pixel;
using platform::PixelFormat;
using platform::RunLoop;
using tesmora::BarcodeReader;
using tesmora::Decoder;
using tesmora::DecoderDelegate;
using tesmora::DecodeResult;
using tesmora::Filter;
using tesmora::FloatRect;
using tesmora::FormatReader;
using tesmora::FormatReaderSet;
using tesmora::SubsetSize;
using tesmora::test::encodeSymbol;
using tesmora::test::page;
using tesmora::test::paint;
using tesmora::test::paintCentred;
using tesmora::test::Symbol;
using tesmora::test::Symbology;

namespace {

// ---- pictures made here ---------------------------------------------------------------------

// A 3 × 3 box blur, applied `times` times.
std::shared_ptr<Image> blurred(std::shared_ptr<Image> image, int times) {
    for (int t = 0; t < times; ++t) {
        auto out = image->clone();
        for (int y = 1; y < image->height() - 1; ++y)
            for (int x = 1; x < image->width() - 1; ++x) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) sum += image->pixel(x + dx, y + dy).g;
                const auto v = static_cast<uint8_t>((sum + 4) / 9);
                out->setPixel(x, y, Pixel{v, v, v, 255});
            }
        image = out;
    }
    return image;
}

// ---- decoding through the delegate ----------------------------------------------------------

struct Recorder : DecoderDelegate {
    std::vector<std::string> events;
    std::optional<std::string> text;
    std::optional<std::string> reason;
    std::shared_ptr<Image> willSubset;
    std::shared_ptr<Image> deliveredImage;
    bool detach = false;

    void decoderWillDecodeImage(Decoder&, const std::shared_ptr<Image>&,
                                const std::shared_ptr<Image>& subset) override {
        events.push_back("will");
        willSubset = subset;
    }
    void decoderDidDecodeImage(Decoder& decoder, const std::shared_ptr<Image>& image, const std::shared_ptr<Image>&,
                               const DecodeResult& result) override {
        events.push_back("did");
        text = result.text;
        deliveredImage = image;
        EXPECT_TRUE(result.points.empty());
        if (detach) decoder.setDelegate({});
    }
    void decoderFailedToDecodeImage(Decoder&, const std::shared_ptr<Image>& image, const std::shared_ptr<Image>&,
                                    const std::string& why) override {
        events.push_back("failed");
        reason = why;
        deliveredImage = image;
    }
};

class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::main().resetForTesting(); }
    void TearDown() override { RunLoop::main().resetForTesting(); }

    // Decodes the picture (whole, or the given rectangle) and delivers the notices.
    std::optional<std::string> decodeNow(const std::shared_ptr<Image>& image,
                                         std::optional<FloatRect> crop = std::nullopt,
                                         FormatReaderSet readers = FormatReaderSet::standard()) {
        auto recorder = std::make_shared<Recorder>();
        auto decoder = Decoder::create(readers, recorder);
        const FloatRect rect =
            crop ? *crop
                 : FloatRect{0, 0, static_cast<float>(image->pointWidth()), static_cast<float>(image->pointHeight())};
        const bool decoded = decoder->decodeImage(image, rect);
        RunLoop::main().runUntilIdle();
        EXPECT_EQ(decoded, recorder->text.has_value());
        EXPECT_EQ(recorder->events.size(), 2u);
        return recorder->text;
    }
};

// The library's settings that the reader wrapper uses, for comparing with lone readers.
ZXing::DecodeHints loneReaderHints(ZXing::BarcodeFormat format) {
    ZXing::DecodeHints hints;
    hints.setFormats(format).setBinarizer(ZXing::Binarizer::LocalAverage).setTryDownscale(false);
    return hints;
}

// What running the three readers one after another gives: the last that yields a text.
std::optional<std::string> threeLoneReaders(const Image& grey) {
    const ZXing::ImageView view(grey.data(), grey.width(), grey.height(), ZXing::ImageFormat::Lum, grey.stride());
    std::optional<std::string> text;
    for (auto format : {ZXing::BarcodeFormat::QRCode, ZXing::BarcodeFormat::DataMatrix, ZXing::BarcodeFormat::Aztec}) {
        auto result = ZXing::ReadBarcode(view, loneReaderHints(format));
        if (result.isValid()) text = result.text();
    }
    return text;
}

std::optional<std::string> wrapperReads(const Image& grey, FormatReaderSet readers = FormatReaderSet::standard()) {
    auto reading = BarcodeReader::read({grey.data(), grey.width(), grey.height(), grey.stride()}, readers);
    if (!reading) return std::nullopt;
    return reading->text;
}

// The same with the picture given a row at a time.
std::optional<std::string> wrapperReadsRows(const Image& grey, FormatReaderSet readers = FormatReaderSet::standard(),
                                            const tesmora::ReadingOptions& options = {}) {
    const tesmora::GreyRows rows{grey.width(), grey.height(), [&](int y, uint8_t* row) {
                                     std::memcpy(row, grey.row(y), static_cast<size_t>(grey.width()));
                                 }};
    auto reading = BarcodeReader::read(rows, readers, options);
    if (!reading) return std::nullopt;
    return reading->text;
}

}  // namespace

// ---- sizes ----------------------------------------------------------------------------------

TEST(DecoderSubset, SizesFollowTheShorterSideRule) {
    struct Case {
        float width, height;
        SubsetSize size;
    };
    const Case cases[] = {
        {420, 420, {360, 360, 368}},
        {300, 300, {300, 300, 304}},
        {600, 400, {540, 360, 544}},
        {1000, 700, {514, 360, 528}},  // in double arithmetic the height would come out 359
        {300, 600, {300, 600, 304}},
        {2000, 2000, {360, 360, 368}},
        {600, 800, {360, 480, 368}},
        {361, 10000, {360, 9972, 368}},
        {16, 1, {16, 1, 16}},
        {17, 3, {17, 3, 32}},
        {0, 100, {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decoder::subsetSizeFor(c.width, c.height), c.size) << c.width << " x " << c.height;
}

TEST_F(DecoderTest, SubsetOfAPictureHasTheTableSizeAndIsFreedAfterTheDecode) {
    auto decoder = Decoder::create();
    ASSERT_FALSE(decoder->decodeImage(page(1000, 700), {0, 0, 1000, 700}));
    EXPECT_EQ(decoder->subsetWidth(), 514u);
    EXPECT_EQ(decoder->subsetHeight(), 360u);
    EXPECT_EQ(decoder->subsetBytesPerRow(), 528u);
    ASSERT_TRUE(decoder->subsetImage());
    EXPECT_EQ(decoder->subsetImage()->stride(), 528);
    EXPECT_EQ(decoder->subsetImage()->format(), PixelFormat::Grey8);
    EXPECT_EQ(decoder->subsetData(), nullptr);
}

TEST_F(DecoderTest, SubsetSamplesTheCropWithoutInterpolation) {
    // A 720 × 720 picture whose pixel (x, y) is grey x % 256 on even rows, 7 on odd ones.
    auto image = Image::create(720, 720, PixelFormat::Grey8);
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 720; ++x) image->row(y)[x] = static_cast<uint8_t>(y % 2 ? 7 : x % 256);
    auto decoder = Decoder::create();
    decoder->decodeImage(image, {0, 0, 720, 720});
    auto subset = decoder->subsetImage();
    ASSERT_TRUE(subset);
    ASSERT_EQ(subset->width(), 360);
    // Subset pixel i takes picture pixel 2i + 1 (the one under its centre): odd rows.
    EXPECT_EQ(subset->pixel(10, 10).r, 7);

    // A crop away from the origin, not reduced: an exact copy of that rectangle.
    decoder = Decoder::create();
    decoder->decodeImage(image, {100, 200, 50, 40});
    subset = decoder->subsetImage();
    ASSERT_EQ(subset->width(), 50);
    ASSERT_EQ(subset->height(), 40);
    EXPECT_EQ(subset->pixel(0, 0).r, 100);
    EXPECT_EQ(subset->pixel(49, 0).r, 149);
    EXPECT_EQ(subset->pixel(5, 1).r, 7);

    // The crop is in points: a picture at scale 2 has two pixels per point.
    auto retina = Image::create(200, 200, PixelFormat::BGRX32, 2.0);
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 200; ++y) retina->setPixel(x, y, x < 100 ? Pixel{0, 0, 0, 255} : Pixel{255, 255, 255, 255});
    decoder = Decoder::create();
    decoder->decodeImage(retina, {50, 0, 50, 100});
    subset = decoder->subsetImage();
    ASSERT_EQ(subset->width(), 50);
    ASSERT_EQ(subset->height(), 100);
    EXPECT_EQ(subset->pixel(0, 0).r, 255);

    // Colour becomes luminance; translucent colour lies over white.
    auto colour = Image::create(2, 1, PixelFormat::BGRA32);
    colour->setPixel(0, 0, Pixel{255, 0, 0, 255});
    colour->setPixel(1, 0, Pixel{0, 0, 0, 0});
    decoder = Decoder::create();
    decoder->decodeImage(colour, {0, 0, 2, 1});
    EXPECT_NEAR(decoder->subsetImage()->pixel(0, 0).r, 76, 1);
    EXPECT_EQ(decoder->subsetImage()->pixel(1, 0).r, 255);
}

TEST_F(DecoderTest, SubsetGreyIsLuminanceForEveryColourFormat) {
    // Random colours in rows long enough for the sixteen-pixel runs and a remainder.
    std::mt19937 random(5);
    for (PixelFormat format : {PixelFormat::BGRX32, PixelFormat::BGRA32, PixelFormat::RGBA32}) {
        auto image = Image::create(37, 3, format);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 37; ++x) {
                const auto a = static_cast<uint8_t>(format == PixelFormat::BGRX32 ? 255 : random() % 256);
                auto channel = [&] { return static_cast<uint8_t>(a ? random() % (a + 1) : 0); };
                image->setPixel(x, y, Pixel{channel(), channel(), channel(), a});
            }
        auto decoder = Decoder::create();
        decoder->decodeImage(image, {0, 0, 37, 3});
        auto subset = decoder->subsetImage();
        ASSERT_TRUE(subset);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 37; ++x) {
                const Pixel p = image->pixel(x, y);
                const int grey = std::min(255, ((p.r * 77 + p.g * 150 + p.b * 29 + 128) >> 8) + 255 - p.a);
                ASSERT_EQ(subset->pixel(x, y).r, grey) << x << "," << y;
            }
    }
}

// The grey values of the picture's inverted copy, as the decoder takes them from the inverted
// copy itself: reduced, taken whole at its own size, a rectangle of it, a grey picture and one
// the caller made at the decoder's resolution (which is its own subset only as it is).
TEST_F(DecoderTest, InvertedSubsetIsTheSubsetOfTheInvertedCopy) {
    struct Case {
        const char* name;
        int width, height;
        PixelFormat format;
        FloatRect crop;  // empty: the whole picture
        bool fullSize, pictureIsSubset;
    };
    const Case cases[] = {
        {"reduced, opaque", 800, 500, PixelFormat::BGRX32, {}, false, false},
        {"reduced, with alpha", 723, 411, PixelFormat::BGRA32, {}, false, false},
        {"whole, colour order RGBA", 37, 3, PixelFormat::RGBA32, {}, false, false},
        {"a rectangle", 300, 200, PixelFormat::BGRA32, {17, 9, 120, 70}, false, false},
        {"grey, reduced", 900, 400, PixelFormat::Grey8, {}, false, false},
        {"grey, whole", 45, 30, PixelFormat::Grey8, {}, false, false},
        {"grey, the caller's subset", 45, 30, PixelFormat::Grey8, {}, false, true},
        {"own size, too small to be read by rows", 39, 300, PixelFormat::BGRA32, {}, true, false},
    };
    std::mt19937 random(11);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = Image::create(c.width, c.height, c.format);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const auto a = static_cast<uint8_t>(platform::hasAlpha(c.format) ? random() % 256 : 255);
                auto channel = [&] { return static_cast<uint8_t>(random() % (a + 1)); };
                picture->setPixel(x, y, Pixel{channel(), channel(), channel(), a});
            }
        const FloatRect crop =
            c.crop.width > 0 ? c.crop : FloatRect{0, 0, static_cast<float>(c.width), static_cast<float>(c.height)};
        auto subsetOf = [&](const std::shared_ptr<Image>& image, bool inverted) {
            auto decoder = Decoder::create(FormatReaderSet{});
            decoder->setFullSize(c.fullSize);
            decoder->setPictureIsSubset(c.pictureIsSubset && !inverted);
            decoder->setInverted(inverted);
            decoder->decodeImage(image, crop);
            RunLoop::main().runUntilIdle();
            std::vector<uint8_t> bytes;
            const auto& subset = decoder->subsetImage();
            if (subset)
                for (int y = 0; y < subset->height(); ++y)
                    bytes.insert(bytes.end(), subset->row(y), subset->row(y) + subset->width());
            return bytes;
        };
        const auto expected = subsetOf(Filter::invertedImage(picture), false);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(subsetOf(picture, true), expected);
    }
}

// A photo read at its own size (the last passes over an album photo) gets no subset: the readers
// take its rows as they turn grey, and read what the grey copy shows, or its inverted copy.
TEST_F(DecoderTest, AtItsOwnSizeAPictureIsReadFromItsRows) {
    auto photo = [](PixelFormat format, bool whiteOnBlack) {
        auto picture = page(300, 200, whiteOnBlack ? 0 : 255, format);
        paintCentred(*picture, encodeSymbol(Symbology::QRCode, "own size"), 4, whiteOnBlack ? 255 : 0,
                     whiteOnBlack ? 0 : 255);
        return picture;
    };
    struct Case {
        const char* name;
        std::shared_ptr<Image> picture;
        bool inverted;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"colour", photo(PixelFormat::BGRA32, false), false, "own size"},
        {"colour, inverted", photo(PixelFormat::BGRA32, false), true, std::nullopt},
        {"white on black", photo(PixelFormat::BGRX32, true), false, std::nullopt},
        {"white on black, inverted", photo(PixelFormat::BGRX32, true), true, "own size"},
        {"grey white on black, inverted", photo(PixelFormat::Grey8, true), true, "own size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<Recorder>();
        auto decoder = Decoder::create(FormatReaderSet::standard(), recorder);
        decoder->setFullSize(true);
        decoder->setInverted(c.inverted);
        EXPECT_EQ(decoder->decodeImage(c.picture, {0, 0, 300, 200}), c.text.has_value());
        RunLoop::main().runUntilIdle();
        EXPECT_EQ(recorder->text, c.text);
        EXPECT_FALSE(recorder->willSubset);
        EXPECT_FALSE(decoder->subsetImage());
        EXPECT_EQ(decoder->subsetWidth(), 300u);
        EXPECT_EQ(decoder->subsetHeight(), 200u);
        EXPECT_EQ(recorder->deliveredImage, c.picture);
    }
    // A grey picture taken as it is is its own subset (its rows copied only to pad them).
    auto grey = photo(PixelFormat::Grey8, false);
    auto decoder = Decoder::create();
    decoder->setFullSize(true);
    EXPECT_TRUE(decoder->decodeImage(grey, {0, 0, 300, 200}));
    ASSERT_TRUE(decoder->subsetImage());
    EXPECT_EQ(decoder->subsetImage()->width(), 300);
}

// ---- reading --------------------------------------------------------------------------------

TEST_F(DecoderTest, ReadsEachFormatInUtf8) {
    struct Case {
        Symbology symbology;
        FormatReader reader;
        std::string text;
        int module;
    };
    const Case cases[] = {
        {Symbology::QRCode, FormatReader::QRCode, "https://example.org/über?q=東京", 4},
        {Symbology::DataMatrix, FormatReader::DataMatrix, "Grüße aus der Matrix 12345", 5},
        {Symbology::Aztec, FormatReader::Aztec, "AZTEC: naïve 東京", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A camera-like frame: the symbol in the middle; the scanner decodes the centred square.
        auto frame = page(640, 480);
        paintCentred(*frame, encodeSymbol(c.symbology, c.text), c.module);
        auto crop = frame->cropped(110, 30, 420, 420);
        EXPECT_EQ(decodeNow(crop), c.text);
        // The same frame decoded through a crop rectangle.
        EXPECT_EQ(decodeNow(frame, FloatRect{110, 30, 420, 420}), c.text);
        // The reader set decides which symbols are read at all.
        FormatReaderSet others = FormatReaderSet::standard();
        others.remove(c.reader);
        EXPECT_EQ(decodeNow(crop, std::nullopt, others), std::nullopt);
    }
}

TEST_F(DecoderTest, WhiteOnBlackIsReadThroughTheInvertedCopy) {
    auto picture = page(400, 400, 0);
    paintCentred(*picture, encodeSymbol(Symbology::QRCode, "inverted symbol"), 6, 255, 0);
    EXPECT_EQ(decodeNow(picture), std::nullopt);
    EXPECT_EQ(decodeNow(Filter::invertedImage(picture)), "inverted symbol");
}

TEST_F(DecoderTest, DimBlurredSymbolIsReadOnlyThroughTheSharpenedCopy) {
    // Dark modules of 60 on 76: too little contrast for the binarizer, blurred on top.
    auto picture = page(360, 360, 76);
    paintCentred(*picture, encodeSymbol(Symbology::QRCode, "sharpen me"), 8, 60, 76);
    picture = blurred(picture, 2);
    EXPECT_EQ(decodeNow(picture), std::nullopt);
    EXPECT_EQ(decodeNow(Filter::invertedImage(picture)), std::nullopt);
    EXPECT_EQ(decodeNow(Filter::sharpenedImage(picture)), "sharpen me");
}

TEST_F(DecoderTest, MicroQrIsNotRead) {
    // The library's writer cannot make Micro QR symbols; this M3 symbol holding "TESMORA" was
    // made with another encoder.
    const char* rows[] = {
        "#######.#.#.#.#", "#.....#.#....#.", "#.###.#.####...", "#.###.#.#####..", "#.###.#.###..##",
        "#.....#...###.#", "#######....####", "........#.#..##", "####..##...####", ".###..##.#..#.#",
        "##.#########..#", ".#.#..#.####..#", "#...####.##.#..", "..#.##.##.#.#.#", "####.#..#..#.#.",
    };
    std::vector<bool> modules;
    for (const char* row : rows)
        for (int x = 0; x < 15; ++x) modules.push_back(row[x] == '#');
    auto picture = page(200, 200);
    paint(*picture, Symbol(15, 15, std::move(modules)), 40, 40, 8);
    // The library reads it when asked for Micro QR...
    auto grey = picture->convertedTo(PixelFormat::Grey8);
    ZXing::DecodeHints micro = loneReaderHints(ZXing::BarcodeFormat::MicroQRCode);
    auto result = ZXing::ReadBarcode(
        ZXing::ImageView(grey->data(), grey->width(), grey->height(), ZXing::ImageFormat::Lum, grey->stride()), micro);
    ASSERT_TRUE(result.isValid());
    EXPECT_EQ(result.text(), "TESMORA");
    // ...but the decoder's readers are QR Code, Data Matrix and Aztec only.
    EXPECT_EQ(decodeNow(picture), std::nullopt);
}

TEST_F(DecoderTest, WithSeveralSymbolsTheLastReaderDecides) {
    using F = Symbology;
    // Data Matrix and Aztec are found near the middle of the picture; QR Code anywhere.
    struct Case {
        const char* name;
        F centred;
        FormatReaderSet readers;
        const char* expected;
    };
    const Case cases[] = {
        {"QR + Data Matrix", F::DataMatrix, FormatReaderSet::standard(), "matrix"},
        {"QR + Aztec", F::Aztec, FormatReaderSet::standard(), "aztec"},
        {"QR + Aztec, no Aztec reader", F::Aztec, {FormatReader::QRCode, FormatReader::DataMatrix}, "qr"},
        {"QR + Data Matrix, QR reader only", F::DataMatrix, {FormatReader::QRCode}, "qr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = page(600, 400);
        paint(*picture, encodeSymbol(F::QRCode, "qr"), 10, 10, 4);
        paintCentred(*picture, encodeSymbol(c.centred, c.centred == F::Aztec ? "aztec" : "matrix"), 5);
        EXPECT_EQ(decodeNow(picture, std::nullopt, c.readers), c.expected);
    }

    // Two QR codes: the one a lone QR Code reader would give.
    auto two = page(600, 360);
    paint(*two, encodeSymbol(F::QRCode, "first"), 320, 40, 4);
    paint(*two, encodeSymbol(F::QRCode, "second"), 20, 150, 4);
    auto grey = two->convertedTo(PixelFormat::Grey8);
    ASSERT_TRUE(threeLoneReaders(*grey));
    EXPECT_EQ(decodeNow(two), threeLoneReaders(*grey));
}

TEST(BarcodeReader, OnePassAgreesWithThreeLoneReaders) {
    // Random pages with one to four symbols of random formats, sizes and places: the single pass
    // over all three formats gives what the three readers give one after another.
    std::mt19937 random(20261214);
    const Symbology formats[] = {Symbology::QRCode, Symbology::DataMatrix, Symbology::Aztec};
    int found = 0;
    for (int trial = 0; trial < 120; ++trial) {
        auto grey = Image::create(360 + static_cast<int>(random() % 200), 360, PixelFormat::Grey8);
        grey->fill(Pixel{255, 255, 255, 255});
        const int symbols = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < symbols; ++i) {
            const auto format = formats[random() % 3];
            const auto symbol = encodeSymbol(format, "symbol " + std::to_string(i));
            const int module = 2 + static_cast<int>(random() % 5);
            const int side = (symbol.width() + 4) * module;
            for (int attempt = 0; attempt < 20; ++attempt) {
                const int x = static_cast<int>(random() % grey->width());
                const int y = static_cast<int>(random() % grey->height());
                if (x + side > grey->width() || y + side > grey->height()) continue;
                bool free = true;  // quiet zone of two modules, away from other symbols
                for (int yy = y; yy < y + side && free; ++yy)
                    for (int xx = x; xx < x + side && free; ++xx) free = grey->row(yy)[xx] == 255;
                if (!free) continue;
                paint(*grey, symbol, x + 2 * module, y + 2 * module, module, 0, 254);
                break;
            }
        }
        const auto expected = threeLoneReaders(*grey);
        found += expected.has_value();
        EXPECT_EQ(wrapperReads(*grey), expected) << "trial " << trial;
        EXPECT_EQ(wrapperReadsRows(*grey), expected) << "trial " << trial << ", row by row";
    }
    EXPECT_GT(found, 60);
}

// A picture given a row at a time reads as the picture in memory: with the decoder's own black
// and white, the library's other binarizers (the rows gathered first), pictures too small for the
// decoder's, a symbol in the last blocks (which overlap the ones before them) of a picture off
// the 8-pixel grid, and pictures of one value, which no reader is asked to read.
TEST(BarcodeReader, APictureGivenRowByRowReadsAsThePictureItself) {
    using Binarizer = tesmora::ReadingOptions::Binarizer;
    auto withSymbol = [](int width, int height, const std::string& text, int x, int y, int module) {
        auto grey = page(width, height, 255, PixelFormat::Grey8);
        paint(*grey, encodeSymbol(Symbology::QRCode, text), x, y, module);
        return grey;
    };
    struct Case {
        const char* name;
        std::shared_ptr<Image> grey;
        tesmora::ReadingOptions options;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"the decoder's black and white", withSymbol(200, 160, "rows", 40, 30, 4), {}, "rows"},
        {"the library's histogram",
         withSymbol(200, 160, "histogram", 40, 30, 4),
         {Binarizer::GlobalHistogram, false},
         "histogram"},
        {"the library's fixed threshold",
         withSymbol(200, 160, "fixed", 40, 30, 4),
         {Binarizer::FixedThreshold, false},
         "fixed"},
        {"downscaled copies", withSymbol(400, 400, "down", 100, 100, 6), {Binarizer::LocalAverage, true}, "down"},
        {"a symbol in the last blocks", withSymbol(253, 229, "corner", 160, 136, 3), {}, "corner"},
        {"too narrow for the decoder's", withSymbol(39, 200, "7", 4, 60, 1), {}, "7"},
        {"one value", page(120, 90, 200, PixelFormat::Grey8), {}, std::nullopt},
        {"one value, too small for the decoder's", page(20, 20, 0, PixelFormat::Grey8), {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inMemory = BarcodeReader::read({c.grey->data(), c.grey->width(), c.grey->height(), c.grey->stride()},
                                                  FormatReaderSet::standard(), c.options);
        EXPECT_EQ(inMemory ? std::optional(inMemory->text) : std::nullopt, c.text);
        EXPECT_EQ(wrapperReadsRows(*c.grey, FormatReaderSet::standard(), c.options), c.text);
    }
    // Nothing to read with, or nothing to read.
    auto grey = withSymbol(200, 160, "rows", 40, 30, 4);
    EXPECT_EQ(wrapperReadsRows(*grey, FormatReaderSet{}), std::nullopt);
    EXPECT_FALSE(BarcodeReader::read(tesmora::GreyRows{200, 160, nullptr}, FormatReaderSet::standard()));
    EXPECT_FALSE(BarcodeReader::read(tesmora::GreyRows{0, 160, [](int, uint8_t*) {}}, FormatReaderSet::standard()));
}

// The local-average rule written out pixel by pixel: the black point of every block, then for
// each pixel the block that decides it (the last block of its row or column when it lies in it).
std::vector<uint8_t> localAverageByTheRule(const std::vector<uint8_t>& grey, int width, int height, int stride) {
    const int across = (width + 7) / 8, down = (height + 7) / 8;
    auto left = [&](int bx) { return std::min(bx * 8, width - 8); };
    auto top = [&](int by) { return std::min(by * 8, height - 8); };
    std::vector<int> point(static_cast<size_t>(across * down));
    auto bp = [&](int bx, int by) -> int& { return point[static_cast<size_t>(by * across + bx)]; };
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            int sum = 0, darkest = 255, lightest = 0;
            for (int y = top(by); y < top(by) + 8; ++y)
                for (int x = left(bx); x < left(bx) + 8; ++x) {
                    const int v = grey[static_cast<size_t>(y * stride + x)];
                    sum += v;
                    darkest = std::min(darkest, v);
                    lightest = std::max(lightest, v);
                }
            int p = sum / 64;
            if (lightest - darkest <= 24) {
                p = darkest / 2;
                if (bx > 0 && by > 0) {
                    const int n = (bp(bx, by - 1) + 2 * bp(bx - 1, by) + bp(bx - 1, by - 1)) / 4;
                    if (darkest < n) p = n;
                }
            }
            bp(bx, by) = p;
        }
    std::vector<uint8_t> out(static_cast<size_t>(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int bx = x >= width - 8 ? across - 1 : x / 8;
            const int by = y >= height - 8 ? down - 1 : y / 8;
            const int cx = std::clamp(bx, 2, across - 3), cy = std::clamp(by, 2, down - 3);
            int sum = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) sum += bp(cx + dx, cy + dy);
            out[static_cast<size_t>(y * width + x)] = grey[static_cast<size_t>(y * stride + x)] <= sum / 25 ? 0 : 255;
        }
    return out;
}

TEST(BarcodeReader, BlackAndWhiteFollowsTheLocalAverageRule) {
    // Sizes on and off the 8-pixel grid (the last blocks overlapping), rows longer than the
    // picture, and values that make blocks of little contrast (dark and light, next to blocks of
    // much) as well as plain noise.
    struct Case {
        const char* name;
        int width, height, stride;
        int (*value)(int x, int y, std::mt19937& random);
    };
    const Case cases[] = {
        {"noise", 40, 40, 40, [](int, int, std::mt19937& r) { return static_cast<int>(r() % 256); }},
        {"faint noise off the grid", 93, 61, 112,
         [](int, int, std::mt19937& r) { return 120 + static_cast<int>(r() % 30); }},
        {"dark and light patches", 131, 77, 131,
         [](int x, int y, std::mt19937& r) {
             return ((x / 13 + y / 11) % 3 == 0 ? 20 : 200) + static_cast<int>(r() % 20);
         }},
        {"a bar code in low contrast", 57, 170, 64,
         [](int x, int, std::mt19937& r) { return (x / 3) % 2 ? 140 + static_cast<int>(r() % 8) : 112; }},
        {"a dark page with light spots", 360, 41, 368,
         [](int x, int y, std::mt19937& r) { return (x % 29 < 3 && y % 17 < 3) ? 250 : static_cast<int>(r() % 25); }},
        {"a ramp", 47, 47, 48, [](int x, int y, std::mt19937&) { return (x * 5 + y * 3) % 256; }},
    };
    // With the processor's wide kernels and without them (see WideKernel.h).
    struct WideKernelBack {
        ~WideKernelBack() { tesmora::allowWideKernel(true); }
    } back;
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide kernels allowed" : "wide kernels off");
        tesmora::allowWideKernel(wide);
        std::mt19937 random(20261216);
        for (const Case& c : cases) {
            std::vector<uint8_t> grey(static_cast<size_t>(c.stride * c.height), 0);
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    grey[static_cast<size_t>(y * c.stride + x)] = static_cast<uint8_t>(c.value(x, y, random));
            const auto expected = localAverageByTheRule(grey, c.width, c.height, c.stride);
            // From the picture in memory, and from the same picture given a row at a time (each
            // row written into the reader's own row, whose bytes past the picture are not ours).
            int asked = 0;
            const tesmora::GreyRows rows{c.width, c.height, [&](int y, uint8_t* row) {
                                             ++asked;
                                             std::memcpy(row, grey.data() + static_cast<size_t>(y * c.stride),
                                                         static_cast<size_t>(c.width));
                                         }};
            for (bool byRows : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (byRows ? ", row by row" : ""));
                // Rows of the result wider than the picture; the bytes past it stay as they were.
                const int outStride = c.width + 5;
                std::vector<uint8_t> out(static_cast<size_t>(outStride * c.height), 7);
                ASSERT_TRUE(byRows ? BarcodeReader::blackAndWhite(rows, out.data(), static_cast<size_t>(outStride))
                                   : BarcodeReader::blackAndWhite({grey.data(), c.width, c.height, c.stride},
                                                                  out.data(), static_cast<size_t>(outStride)));
                int wrong = 0;
                for (int y = 0; y < c.height; ++y) {
                    for (int x = 0; x < c.width; ++x)
                        wrong += out[static_cast<size_t>(y * outStride + x)] !=
                                 expected[static_cast<size_t>(y * c.width + x)];
                    for (int x = c.width; x < outStride; ++x) wrong += out[static_cast<size_t>(y * outStride + x)] != 7;
                }
                EXPECT_EQ(wrong, 0);
                // Each row is made once, however often it is read.
                if (byRows) {
                    EXPECT_EQ(asked, c.height);
                }
            }
        }
    }
}

TEST(BarcodeReader, BlackAndWhiteNeedsFiveBlocksEachWay) {
    std::vector<uint8_t> grey(40 * 40, 128), out(40 * 40, 7);
    EXPECT_FALSE(BarcodeReader::blackAndWhite({grey.data(), 39, 40, 40}, out.data(), 40));
    EXPECT_FALSE(BarcodeReader::blackAndWhite({grey.data(), 40, 39, 40}, out.data(), 40));
    EXPECT_FALSE(BarcodeReader::blackAndWhite({nullptr, 40, 40, 40}, out.data(), 40));
    auto row = [&](int y, uint8_t* to) { std::memcpy(to, grey.data() + y * 40, 40); };
    EXPECT_FALSE(BarcodeReader::blackAndWhite(tesmora::GreyRows{39, 40, row}, out.data(), 40));
    EXPECT_FALSE(BarcodeReader::blackAndWhite(tesmora::GreyRows{40, 39, row}, out.data(), 40));
    EXPECT_FALSE(BarcodeReader::blackAndWhite(tesmora::GreyRows{40, 40, nullptr}, out.data(), 40));
    EXPECT_EQ(std::count(out.begin(), out.end(), 7), 40 * 40);
    EXPECT_TRUE(BarcodeReader::blackAndWhite({grey.data(), 40, 40, 40}, out.data(), 40));
    EXPECT_TRUE(BarcodeReader::blackAndWhite(tesmora::GreyRows{40, 40, row}, out.data(), 40));
}

TEST(BarcodeReader, EmptySetOrPictureReadsNothing) {
    auto grey = Image::create(200, 200, PixelFormat::Grey8);
    grey->fill(Pixel{255, 255, 255, 255});
    paint(*grey, encodeSymbol(Symbology::QRCode, "x"), 50, 50, 4);
    EXPECT_EQ(wrapperReads(*grey), "x");
    EXPECT_EQ(wrapperReads(*grey, FormatReaderSet{}), std::nullopt);
    EXPECT_FALSE(BarcodeReader::read({nullptr, 10, 10, 10}, FormatReaderSet::standard()));
    EXPECT_FALSE(BarcodeReader::read({grey->data(), 0, 200, 200}, FormatReaderSet::standard()));
    EXPECT_FALSE(BarcodeReader::read({grey->data(), 200, 200, 100}, FormatReaderSet::standard()));
}

// ---- notices --------------------------------------------------------------------------------

TEST_F(DecoderTest, NoticesArriveAfterTheCallReturns) {
    auto picture = page(300, 300);
    paintCentred(*picture, encodeSymbol(Symbology::QRCode, "later"), 5);
    auto recorder = std::make_shared<Recorder>();
    auto decoder = Decoder::create(FormatReaderSet::standard(), recorder);
    EXPECT_TRUE(decoder->decodeImage(picture, {0, 0, 300, 300}));
    EXPECT_EQ(recorder->events, std::vector<std::string>{"will"});
    ASSERT_TRUE(recorder->willSubset);
    EXPECT_EQ(recorder->willSubset->width(), 300);
    EXPECT_FALSE(recorder->text);

    decoder.reset();  // the queued notice keeps the decoder alive
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will", "did"}));
    EXPECT_EQ(recorder->text, "later");
    EXPECT_EQ(recorder->deliveredImage, picture);

    // A failure likewise, with the localised reason.
    platform::Localization::shared().setString("Decoder BarcodeDetectionFailure", "No code found");
    auto failing = std::make_shared<Recorder>();
    decoder = Decoder::create(FormatReaderSet::standard(), failing);
    EXPECT_FALSE(decoder->decodeImage(page(300, 300), {0, 0, 300, 300}));
    EXPECT_FALSE(failing->reason);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(failing->events, (std::vector<std::string>{"will", "failed"}));
    EXPECT_EQ(failing->reason, "No code found");
}

TEST_F(DecoderTest, DetachedOrGoneDelegateHearsNothing) {
    auto picture = page(300, 300);
    paintCentred(*picture, encodeSymbol(Symbology::QRCode, "nobody"), 5);

    auto detached = std::make_shared<Recorder>();
    auto decoder = Decoder::create(FormatReaderSet::standard(), detached);
    decoder->decodeImage(picture, {0, 0, 300, 300});
    decoder->setDelegate({});
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(detached->events, std::vector<std::string>{"will"});

    auto gone = std::make_shared<Recorder>();
    decoder = Decoder::create(FormatReaderSet::standard(), gone);
    decoder->decodeImage(picture, {0, 0, 300, 300});
    gone.reset();
    RunLoop::main().runUntilIdle();  // nothing to deliver to, and no crash

    // A delegate that detaches inside its notice (as the scanner does).
    auto detaching = std::make_shared<Recorder>();
    detaching->detach = true;
    decoder = Decoder::create(FormatReaderSet::standard(), detaching);
    decoder->decodeImage(picture, {0, 0, 300, 300});
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(detaching->text, "nobody");
    EXPECT_FALSE(decoder->delegate());
}

TEST_F(DecoderTest, EmptyReaderSetFails) {
    auto picture = page(300, 300);
    paintCentred(*picture, encodeSymbol(Symbology::QRCode, "unread"), 5);
    EXPECT_EQ(decodeNow(picture, std::nullopt, FormatReaderSet{}), std::nullopt);
}

TEST_F(DecoderTest, CropIsCheckedAgainstThePicture) {
    auto picture = page(400, 300);
    paintCentred(*picture, encodeSymbol(Symbology::QRCode, "clipped"), 5);
    // Overhanging the picture: the part inside is decoded.
    EXPECT_EQ(decodeNow(picture, FloatRect{-100, -50, 600, 400}), "clipped");
    auto decoder = Decoder::create();
    decoder->decodeImage(picture, {200, 100, 1000, 1000});
    EXPECT_EQ(decoder->subsetWidth(), 200u);
    EXPECT_EQ(decoder->subsetHeight(), 200u);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const FloatRect outside[] = {
        {400, 0, 10, 10},   {-20, -20, 20, 20}, {0, 0, 0, 100},     {0, 0, -50, 100},
        {nan, 0, 100, 100}, {0, 0, inf, 100},   {0, 0, 0.4f, 0.4f},
    };
    for (const FloatRect& rect : outside) {
        auto recorder = std::make_shared<Recorder>();
        auto d = Decoder::create(FormatReaderSet::standard(), recorder);
        EXPECT_FALSE(d->decodeImage(picture, rect));
        EXPECT_FALSE(d->subsetImage());
        RunLoop::main().runUntilIdle();
        EXPECT_EQ(recorder->events, (std::vector<std::string>{"will", "failed"}));
    }
    auto recorder = std::make_shared<Recorder>();
    auto d = Decoder::create(FormatReaderSet::standard(), recorder);
    EXPECT_FALSE(d->decodeImage(nullptr, {0, 0, 10, 10}));
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will", "failed"}));
}
