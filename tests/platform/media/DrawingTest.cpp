#include "platform/media/Drawing.h"
#include "platform/media/ImageFile.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

using platform::BitmapContext;
using platform::BlendMode;
using platform::Image;
using platform::InterpolationQuality;
using platform::Pixel;
using platform::PixelFormat;

namespace {

// Reads PNG bytes back through cairo's own reader.
std::shared_ptr<Image> readPng(const std::vector<uint8_t>& bytes) {
    struct Reader {
        const std::vector<uint8_t>* bytes;
        size_t pos = 0;
    } reader{&bytes};
    auto read = [](void* closure, unsigned char* data, unsigned int length) -> cairo_status_t {
        auto* r = static_cast<Reader*>(closure);
        if (r->pos + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->pos, length);
        r->pos += length;
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read, &reader);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    const bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    auto image = Image::fromData(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
                                 alpha ? PixelFormat::BGRA32 : PixelFormat::BGRX32, cairo_image_surface_get_data(s),
                                 cairo_image_surface_get_stride(s));
    cairo_surface_destroy(s);
    return image;
}

// A 2 × 2 picture: red, green / blue, white.
std::shared_ptr<Image> quad() {
    auto image = Image::create(2, 2, PixelFormat::BGRA32);
    image->setPixel(0, 0, {255, 0, 0, 255});
    image->setPixel(1, 0, {0, 255, 0, 255});
    image->setPixel(0, 1, {0, 0, 255, 255});
    image->setPixel(1, 1, {255, 255, 255, 255});
    return image;
}

}  // namespace

TEST(BitmapContextTest, SizesInPointsAndPixels) {
    struct Case {
        double w, h, scale;
        int pw, ph;
    };
    for (const Case& c :
         {Case{10, 20, 1, 10, 20}, Case{10, 20, 2, 20, 40}, Case{348, 348, 2, 696, 696}, Case{2.5, 3.2, 1, 3, 4}}) {
        auto ctx = BitmapContext::create(c.w, c.h, c.scale);
        ASSERT_TRUE(ctx);
        EXPECT_EQ(ctx->pixelWidth(), c.pw);
        EXPECT_EQ(ctx->pixelHeight(), c.ph);
        auto image = ctx->image();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), c.pw);
        EXPECT_EQ(image->scale(), c.scale);
        EXPECT_EQ(image->format(), PixelFormat::BGRA32);
        EXPECT_EQ(image->pixel(0, 0), (Pixel{0, 0, 0, 0})) << "a new context is transparent";
    }
    EXPECT_FALSE(BitmapContext::create(0, 10));
    EXPECT_FALSE(BitmapContext::create(10, -1));
    EXPECT_FALSE(BitmapContext::create(10, 10, 0));
    EXPECT_FALSE(BitmapContext::create(1e9, 1e9));
    EXPECT_FALSE(BitmapContext::create(std::nan(""), 10));
    auto opaque = BitmapContext::create(4, 4, 1, true);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->image()->format(), PixelFormat::BGRX32);
    EXPECT_EQ(opaque->image()->pixel(1, 1), (Pixel{0, 0, 0, 255}));
}

TEST(BitmapContextTest, FillsInPointsAtTheScale) {
    auto ctx = BitmapContext::create(10, 10, 2);
    ctx->setFillColor(1, 1, 1);
    ctx->fillAll();
    ctx->setFillColor(1, 0, 0);
    ctx->fillRect(2, 3, 4, 1);  // pixels x 4..11, y 6..7
    auto image = ctx->image();
    EXPECT_EQ(image->pixel(4, 6), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(image->pixel(11, 7), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(image->pixel(3, 6), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(image->pixel(12, 6), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(image->pixel(4, 8), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(image->pixel(19, 19), (Pixel{255, 255, 255, 255}));
}

TEST(BitmapContextTest, TranslucentFillIsKeptPremultiplied) {
    auto ctx = BitmapContext::create(2, 2);
    ctx->setFillColor(0, 0, 1, 0.5);
    ctx->fillAll();
    const Pixel p = ctx->image()->pixel(0, 0);
    EXPECT_EQ(p.r, 0);
    EXPECT_NEAR(p.b, 128, 1);
    EXPECT_NEAR(p.a, 128, 1);
    // Global alpha multiplies the colour's alpha.
    auto faded = BitmapContext::create(2, 2);
    faded->setFillColor(0, 0, 1, 0.5);
    faded->setAlpha(0.5);
    faded->fillAll();
    EXPECT_NEAR(faded->image()->pixel(1, 1).a, 64, 1);
}

TEST(BitmapContextTest, BlendModes) {
    // Difference with opaque white inverts: the inverted copy of a picture.
    {
        auto ctx = BitmapContext::withContentsOf(*quad());
        ASSERT_TRUE(ctx);
        ctx->setBlendMode(BlendMode::Difference);
        ctx->setFillColor(1, 1, 1);
        ctx->fillAll();
        auto image = ctx->image();
        EXPECT_EQ(image->pixel(0, 0), (Pixel{0, 255, 255, 255}));
        EXPECT_EQ(image->pixel(1, 1), (Pixel{0, 0, 0, 255}));
    }
    // Copy replaces, translucency included, only inside the rectangle.
    {
        auto ctx = BitmapContext::withContentsOf(*quad());
        ctx->setBlendMode(BlendMode::Copy);
        ctx->setFillColor(0, 0, 0, 0);
        ctx->fillRect(0, 0, 1, 1);
        auto image = ctx->image();
        EXPECT_EQ(image->pixel(0, 0).a, 0);
        EXPECT_EQ(image->pixel(1, 0), (Pixel{0, 255, 0, 255}));
    }
    // Source-in is kept inside the rectangle too (cairo's operator alone would clear outside it).
    {
        auto ctx = BitmapContext::withContentsOf(*quad());
        ctx->setBlendMode(BlendMode::SourceIn);
        ctx->setFillColor(0, 0, 0);
        ctx->fillRect(0, 0, 1, 2);
        auto image = ctx->image();
        EXPECT_EQ(image->pixel(0, 1), (Pixel{0, 0, 0, 255}));
        EXPECT_EQ(image->pixel(1, 1), (Pixel{255, 255, 255, 255}));
    }
    // Overlay of black over a picture: values up to half become black, the rest stretch.
    {
        auto image = Image::create(2, 1, PixelFormat::BGRX32);
        image->setPixel(0, 0, {100, 100, 100, 255});
        image->setPixel(1, 0, {200, 200, 200, 255});
        auto ctx = BitmapContext::withContentsOf(*image);
        ctx->setBlendMode(BlendMode::Overlay);
        ctx->setFillColor(0, 0, 0);
        ctx->fillAll();
        auto out = ctx->image();
        EXPECT_EQ(out->pixel(0, 0).r, 0);
        EXPECT_NEAR(out->pixel(1, 0).r, 2 * 200 - 255, 1);
    }
}

TEST(BitmapContextTest, NearestInterpolationKeepsPixelsSharp) {
    auto source = quad();
    auto sharp = BitmapContext::create(8, 8);
    sharp->setInterpolationQuality(InterpolationQuality::None);
    sharp->drawImage(*source, 0, 0, 8, 8);
    auto image = sharp->image();
    std::set<uint32_t> colours;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const Pixel p = image->pixel(x, y);
            colours.insert(p.r << 16 | p.g << 8 | p.b);
            const Pixel expected = source->pixel(x / 4, y / 4);
            ASSERT_EQ(p, expected) << x << "," << y;
        }
    EXPECT_EQ(colours.size(), 4u);

    auto smooth = BitmapContext::create(8, 8);
    smooth->drawImage(*source, 0, 0, 8, 8);
    auto blurred = smooth->image();
    EXPECT_NE(blurred->pixel(3, 0), source->pixel(0, 0)) << "the default quality blends neighbours";
}

TEST(BitmapContextTest, DrawsGreyAndRgbaImagesUpright) {
    auto grey = Image::create(1, 2, PixelFormat::Grey8);
    grey->setPixel(0, 0, {0, 0, 0, 255});
    grey->setPixel(0, 1, {255, 255, 255, 255});
    auto rgba = Image::create(1, 1, PixelFormat::RGBA32);
    rgba->setPixel(0, 0, {10, 20, 30, 255});
    auto ctx = BitmapContext::create(2, 2);
    ctx->setInterpolationQuality(InterpolationQuality::None);
    ctx->drawImage(*grey, 0, 0, 1, 2);
    ctx->drawImage(*rgba, 1, 0, 1, 1);
    auto image = ctx->image();
    EXPECT_EQ(image->pixel(0, 0), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(image->pixel(0, 1), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(image->pixel(1, 0), (Pixel{10, 20, 30, 255}));
    EXPECT_EQ(image->pixel(1, 1).a, 0);
}

TEST(BitmapContextTest, ClipToMaskTintsOnlyWhereTheMaskCovers) {
    // An icon: opaque left column, transparent right column.
    auto icon = Image::create(2, 2, PixelFormat::BGRA32);
    icon->setPixel(0, 0, {255, 255, 255, 255});
    icon->setPixel(0, 1, {255, 255, 255, 255});
    auto ctx = BitmapContext::create(2, 2);
    ctx->saveState();
    ctx->clipToMask(*icon, 0, 0, 2, 2);
    ctx->setFillColor(1, 0, 0);
    ctx->fillAll();
    ctx->restoreState();
    auto image = ctx->image();
    EXPECT_EQ(image->pixel(0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(image->pixel(0, 1), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(image->pixel(1, 0).a, 0);

    // After the restore the clip is gone.
    ctx->setFillColor(0, 0, 1);
    ctx->fillRect(1, 0, 1, 1);
    EXPECT_EQ(ctx->image()->pixel(1, 0), (Pixel{0, 0, 255, 255}));

    // A grey mask without alpha: white lets drawing through, black keeps it out; blend modes
    // still apply through the mask.
    auto greyMask = Image::create(2, 1, PixelFormat::Grey8);
    greyMask->setPixel(0, 0, {255, 255, 255, 255});
    auto base = Image::create(2, 1, PixelFormat::BGRX32);
    base->fill({255, 255, 255, 255});
    auto masked = BitmapContext::withContentsOf(*base);
    masked->clipToMask(*greyMask, 0, 0, 2, 1);
    masked->setBlendMode(BlendMode::Difference);
    masked->setFillColor(1, 1, 1);
    masked->fillAll();
    EXPECT_EQ(masked->image()->pixel(0, 0), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(masked->image()->pixel(1, 0), (Pixel{255, 255, 255, 255}));
    masked->resetClip();
    masked->fillAll();
    EXPECT_EQ(masked->image()->pixel(1, 0), (Pixel{0, 0, 0, 255}));
}

TEST(BitmapContextTest, FlippedTransformAndClear) {
    // A flipped coordinate system still fills what it names.
    auto ctx = BitmapContext::create(4, 4);
    ctx->translate(0, 4);
    ctx->scaleBy(1, -1);
    ctx->setFillColor(0, 1, 0);
    ctx->fillRect(0, 0, 4, 1);  // the bottom row on the bitmap
    auto image = ctx->image();
    EXPECT_EQ(image->pixel(0, 3), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(image->pixel(0, 0).a, 0);
    ctx->fillAll();
    ctx->clearRect(0, 0, 1, 1);
    EXPECT_EQ(ctx->image()->pixel(0, 3).a, 0);
    EXPECT_EQ(ctx->image()->pixel(0, 0).a, 255);
}

TEST(BitmapContextTest, TakeImageHandsOverThePixelsAndEndsTheContext) {
    auto ctx = BitmapContext::create(3, 3, 2);
    ctx->setFillColor(1, 0, 0);
    ctx->fillRect(0, 0, 1, 1);
    auto copy = ctx->image();
    auto taken = ctx->takeImage();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->width(), 6);
    EXPECT_EQ(taken->scale(), 2.0);
    EXPECT_TRUE(taken->samePixels(*copy));
    // Drawing afterwards changes neither image and is harmless.
    ctx->saveState();
    ctx->fillAll();
    ctx->restoreState();
    ctx->restoreState();
    EXPECT_EQ(taken->pixel(5, 5).a, 0);
    EXPECT_FALSE(ctx->image());
    EXPECT_FALSE(ctx->takeImage());
    // The copy made before was independent of the context.
    auto again = BitmapContext::create(1, 1);
    auto before = again->image();
    again->fillAll();
    EXPECT_EQ(before->pixel(0, 0).a, 0);
}

TEST(BitmapContextTest, GreyContextGivesGreyImages) {
    auto ctx = BitmapContext::create(3, 1, 1, true, PixelFormat::Grey8);
    ASSERT_TRUE(ctx);
    ctx->setFillColor(1, 1, 1);
    ctx->fillRect(1, 0, 1, 1);
    auto image = ctx->takeImage();
    EXPECT_EQ(image->format(), PixelFormat::Grey8);
    EXPECT_EQ(image->pixel(0, 0).r, 0);
    EXPECT_EQ(image->pixel(1, 0).r, 255);
}

TEST(PngBytesTest, RoundTripThroughAnotherReader) {
    auto ctx = BitmapContext::create(3, 2, 1);
    ctx->setFillColor(1, 0.5, 0);
    ctx->fillRect(0, 0, 1, 2);
    ctx->setFillColor(0, 0, 1, 0.5);
    ctx->fillRect(1, 0, 1, 2);
    auto image = ctx->image();
    auto png = platform::encodePng(*image);
    ASSERT_TRUE(png);
    ASSERT_GT(png->size(), 8u);
    EXPECT_EQ(std::memcmp(png->data(), "\x89PNG\r\n\x1a\n", 8), 0);
    auto back = readPng(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 3);
    EXPECT_EQ(back->height(), 2);
    EXPECT_TRUE(back->samePixels(*image));

    // Grey and RGBA images are written too.
    auto grey = Image::create(2, 2, PixelFormat::Grey8);
    grey->setPixel(1, 1, {200, 200, 200, 255});
    auto greyBack = readPng(*platform::encodePng(*grey));
    ASSERT_TRUE(greyBack);
    EXPECT_EQ(greyBack->pixel(1, 1), (Pixel{200, 200, 200, 255}));
    auto rgba = Image::create(1, 1, PixelFormat::RGBA32);
    rgba->setPixel(0, 0, {1, 2, 3, 255});
    EXPECT_EQ(readPng(*platform::encodePng(*rgba))->pixel(0, 0), (Pixel{1, 2, 3, 255}));
}
