/*
 * Tests BitmapContext drawing: sizes in points and pixels, fills, blend modes, interpolation,
 * image drawing, mask clipping, transforms, handing over the pixels, and PNG encoding. Each test
 * builds a context, draws, then reads pixels back through image() or takeImage() and compares them
 * with values worked out by hand. readPng decodes encodePng's output with cairo's own reader, so
 * the encoder is checked against a separate decoder. quad supplies a four-colour source picture.
 */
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
    // Closure state for cairo's stream reader: the bytes and how far into them cairo has read.
    struct Reader {
        const std::vector<uint8_t>* bytes;
        size_t pos = 0;
    } reader{&bytes};
    auto read = [](void* closure, unsigned char* data, unsigned int length) -> cairo_status_t {
        auto* r = static_cast<Reader*>(closure);
        // A read past the end reports an error, so truncated PNG data makes the surface fail.
        if (r->pos + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->pos, length);
        r->pos += length;
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read, &reader);
    // A failed decode still yields a surface in an error state, which is destroyed before
    // returning nullptr.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // cairo gives ARGB32 for PNGs with alpha and RGB24 otherwise; these map to BGRA32 and BGRX32,
    // and cairo's own stride is passed because its rows may be padded.
    const bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
    auto image = Image::fromData(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
                                 alpha ? PixelFormat::BGRA32 : PixelFormat::BGRX32, cairo_image_surface_get_data(s),
                                 cairo_image_surface_get_stride(s));
    cairo_surface_destroy(s);
    return image;
}

// A 2 × 2 picture: red, green / blue, white.
std::shared_ptr<Image> quad() {
    // Top row red then green, bottom row blue then white; the blend and interpolation tests rely
    // on these four distinct colours.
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
        // Pixel size is points times scale, rounded up: 3.2 at scale 1 gives 4, and 348 at scale 2
        // gives 696.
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
    // The context refuses zero or negative sizes, a zero scale, 1e9 × 1e9 points and NaN.
    EXPECT_FALSE(BitmapContext::create(0, 10));
    EXPECT_FALSE(BitmapContext::create(10, -1));
    EXPECT_FALSE(BitmapContext::create(10, 10, 0));
    EXPECT_FALSE(BitmapContext::create(1e9, 1e9));
    EXPECT_FALSE(BitmapContext::create(std::nan(""), 10));
    // The fourth argument asks for an opaque context: its image has no alpha channel and starts
    // opaque black instead of transparent.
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
    // 4,6 and 11,7 are opposite corners inside the rectangle; 3,6, 12,6 and 4,8 are the first
    // pixels past its left, right and bottom edges; 19,19 is the last pixel of the 20 × 20 bitmap.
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
    // Blue at alpha 0.5 is stored premultiplied, so b is about 255 × 0.5 = 128 rather than 255;
    // one step of rounding is allowed.
    const Pixel p = ctx->image()->pixel(0, 0);
    EXPECT_EQ(p.r, 0);
    EXPECT_NEAR(p.b, 128, 1);
    EXPECT_NEAR(p.a, 128, 1);
    // Global alpha multiplies the colour's alpha.
    auto faded = BitmapContext::create(2, 2);
    faded->setFillColor(0, 0, 1, 0.5);
    faded->setAlpha(0.5);
    faded->fillAll();
    // 0.5 × 0.5 × 255 = 63.75, so about 64.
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
        // Each channel becomes |255 − c|, so red 255,0,0 turns into 0,255,255 and white into
        // black.
        EXPECT_EQ(image->pixel(0, 0), (Pixel{0, 255, 255, 255}));
        EXPECT_EQ(image->pixel(1, 1), (Pixel{0, 0, 0, 255}));
    }
    // Copy replaces, translucency included, only inside the rectangle.
    {
        auto ctx = BitmapContext::withContentsOf(*quad());
        ctx->setBlendMode(BlendMode::Copy);
        ctx->setFillColor(0, 0, 0, 0);
        // Only pixel 0,0 lies inside the rectangle, so only it goes transparent, and pixel 1,0
        // stays green.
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
        // The rectangle is the left column, so blue at 0,1 turns black while white at 1,1 outside
        // it is untouched.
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
        // Overlay chooses by the destination: 100 is under half of 255, so it gives 2 × 100 × 0 =
        // 0; for 200 the result is 255 − 2 × (255 − 200) = 145.
        EXPECT_EQ(out->pixel(0, 0).r, 0);
        EXPECT_NEAR(out->pixel(1, 0).r, 2 * 200 - 255, 1);
    }
}

TEST(BitmapContextTest, NearestInterpolationKeepsPixelsSharp) {
    auto source = quad();
    // Drawing 2 × 2 onto 8 × 8 makes each source pixel a 4 × 4 block, so pixel x,y must equal
    // source pixel x/4, y/4, and exactly four colours appear.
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
    // Pixel 3,0 is the last of the red block, beside green, so smoothing must mix the two.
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
    // The black grey pixel at row 0 must land in bitmap row 0, so images are not drawn upside
    // down.
    ctx->drawImage(*grey, 0, 0, 1, 2);
    ctx->drawImage(*rgba, 1, 0, 1, 1);
    auto image = ctx->image();
    EXPECT_EQ(image->pixel(0, 0), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(image->pixel(0, 1), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(image->pixel(1, 0), (Pixel{10, 20, 30, 255}));
    // Neither image covers pixel 1,1, so it keeps the new context's transparency.
    EXPECT_EQ(image->pixel(1, 1).a, 0);
}

TEST(BitmapContextTest, ClipToMaskTintsOnlyWhereTheMaskCovers) {
    // An icon: opaque left column, transparent right column.
    auto icon = Image::create(2, 2, PixelFormat::BGRA32);
    icon->setPixel(0, 0, {255, 255, 255, 255});
    icon->setPixel(0, 1, {255, 255, 255, 255});
    auto ctx = BitmapContext::create(2, 2);
    // The clip belongs to the saved state, so restoreState removes it.
    ctx->saveState();
    // The mask's alpha decides where drawing passes: its left column is opaque, and its right
    // column is never set, so it stays transparent.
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
    // Where the mask is white, Difference of white on white gives black; under its black pixel the
    // white base is left alone.
    EXPECT_EQ(masked->image()->pixel(0, 0), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(masked->image()->pixel(1, 0), (Pixel{255, 255, 255, 255}));
    masked->resetClip();
    masked->fillAll();
    // With the clip reset, the right pixel is differenced too and turns black.
    EXPECT_EQ(masked->image()->pixel(1, 0), (Pixel{0, 0, 0, 255}));
}

TEST(BitmapContextTest, FlippedTransformAndClear) {
    // A flipped coordinate system still fills what it names.
    auto ctx = BitmapContext::create(4, 4);
    // Translating then flipping makes a point y map to bitmap row 4 − y, so y 0..1 covers row 3.
    ctx->translate(0, 4);
    ctx->scaleBy(1, -1);
    ctx->setFillColor(0, 1, 0);
    ctx->fillRect(0, 0, 4, 1);  // the bottom row on the bitmap
    auto image = ctx->image();
    EXPECT_EQ(image->pixel(0, 3), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(image->pixel(0, 0).a, 0);
    ctx->fillAll();
    // clearRect goes through the same flipped transform, so it clears bitmap pixel 0,3 and leaves
    // row 0 filled.
    ctx->clearRect(0, 0, 1, 1);
    EXPECT_EQ(ctx->image()->pixel(0, 3).a, 0);
    EXPECT_EQ(ctx->image()->pixel(0, 0).a, 255);
}

TEST(BitmapContextTest, TakeImageHandsOverThePixelsAndEndsTheContext) {
    auto ctx = BitmapContext::create(3, 3, 2);
    ctx->setFillColor(1, 0, 0);
    ctx->fillRect(0, 0, 1, 1);
    auto copy = ctx->image();
    // A 3 × 3 point context at scale 2 is handed over as a 6 × 6 image with scale 2 and the same
    // pixels as the earlier image().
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
    // image() returns a snapshot, so filling afterwards leaves its pixel transparent.
    auto before = again->image();
    again->fillAll();
    EXPECT_EQ(before->pixel(0, 0).a, 0);
}

// A context fills solid rectangles on whole pixels itself, without cairo, until something needs
// cairo: the pixels must be those cairo gives. Each script runs on a fresh context and on one whose
// cairo context was made first (so that cairo draws everything).
TEST(BitmapContextTest, FillsWithoutCairoGiveCairosPixels) {
    // One drawing call in a script; a to d carry its arguments, and a blend mode is stored as a
    // double and cast back in run.
    struct Step {
        enum { Colour, Blend, Alpha, Rect, All, Save, Restore, Translate, Antialias } op;
        double a = 0, b = 0, c = 0, d = 0;
    };
    using S = Step;
    struct Script {
        const char* name;
        double scale;
        std::vector<Step> steps;
    };
    const std::vector<Script> scripts = {
        {"modules on white at 3 px a point",
         3,
         {{S::Blend, double(BlendMode::Copy)},
          {S::Colour, 1, 1, 1, 1},
          {S::All},
          {S::Blend, double(BlendMode::Normal)},
          {S::Colour, 0, 0, 0, 1},
          {S::Rect, 1, 1, 3, 1},
          {S::Rect, 5, 2, 1, 1}}},
        {"translucent background copied, then opaque fill",
         2,
         {{S::Blend, double(BlendMode::Copy)},
          {S::Colour, 0.2, 0.4, 0.6, 0.5},
          {S::All},
          {S::Blend, double(BlendMode::Normal)},
          {S::Colour, 0.1, 0.7, 0.3, 1},
          {S::Rect, 0, 0, 2, 2}}},
        {"translucent fill over a colour (cairo blends)",
         2,
         {{S::Colour, 1, 1, 1, 1},
          {S::All},
          {S::Colour, 0, 0, 1, 0.5},
          {S::Rect, 1, 1, 4, 4},
          {S::Colour, 1, 0, 0, 1},
          {S::Rect, 0, 0, 1, 1}}},
        {"alpha just below opaque",
         1,
         {{S::Colour, 0.5, 0.25, 0.75, 0.999},
          {S::Rect, 0, 0, 5, 5},
          {S::Colour, 0.3, 0.3, 0.3, 0.9961},
          {S::Rect, 2, 2, 5, 5},
          {S::Colour, 0.9, 0.1, 0.5, 0.9999},
          {S::Rect, 4, 0, 3, 3}}},
        {"global alpha and clear colour copied",
         2,
         {{S::Colour, 1, 0, 0, 1},
          {S::All},
          {S::Alpha, 0.5},
          {S::Colour, 0, 1, 0, 1},
          {S::Rect, 1, 1, 2, 2},
          {S::Alpha, 1},
          {S::Blend, double(BlendMode::Copy)},
          {S::Colour, 0, 0, 1, 0},
          {S::Rect, 3, 3, 2, 2}}},
        {"negative sizes, edges outside, half points at 2 px, fractions at 1 px",
         2,
         {{S::Colour, 0, 0.5, 1, 1},
          {S::Rect, 4, 4, -2, -3},
          {S::Rect, -1, 6, 20, 1},
          {S::Rect, 7.5, 0.5, 0.5, 2.5},
          {S::Colour, 1, 0.5, 0, 1},
          {S::Rect, 0.25, 0.25, 1, 1},
          {S::Rect, 1.3, 3, 1, 1},
          {S::Rect, 2, 2, 0, 3}}},
        {"states saved before cairo is needed, restored after",
         2,
         {{S::Colour, 0, 0, 0, 1},
          {S::Save},
          {S::Colour, 1, 0, 0, 1},
          {S::Rect, 0, 0, 2, 2},
          {S::Save},
          {S::Translate, 1, 1},
          {S::Rect, 2, 2, 1, 1},
          {S::Restore},
          {S::Rect, 2, 2, 1, 1},
          {S::Restore},
          {S::Rect, 5, 5, 1, 1},
          {S::Translate, 0.5, 0},
          {S::Rect, 6, 0, 1, 1}}},
        {"antialiasing turned off",
         1,
         {{S::Antialias, 0}, {S::Colour, 0.4, 0.4, 0.4, 1}, {S::Rect, 1.4, 1.6, 3.2, 2.1}, {S::Rect, 0, 0, 1, 1}}},
        {"a scale that is no whole number",
         1.5,
         {{S::Colour, 1, 1, 0, 1}, {S::All}, {S::Colour, 0, 0, 0, 1}, {S::Rect, 1, 1, 1, 1}, {S::Rect, 2, 2, 2, 2}}},
    };
    // Calling cairo() first creates the cairo context, so every later fill goes through cairo;
    // without it, the context may fill whole-pixel rectangles itself.
    auto run = [](const Script& script, bool throughCairo) {
        auto ctx = BitmapContext::create(8, 8, script.scale);
        if (throughCairo) ctx->cairo();
        for (const Step& s : script.steps) {
            switch (s.op) {
            case S::Colour: ctx->setFillColor(s.a, s.b, s.c, s.d); break;
            case S::Blend: ctx->setBlendMode(static_cast<BlendMode>(static_cast<int>(s.a))); break;
            case S::Alpha: ctx->setAlpha(s.a); break;
            case S::Rect: ctx->fillRect(s.a, s.b, s.c, s.d); break;
            case S::All: ctx->fillAll(); break;
            case S::Save: ctx->saveState(); break;
            case S::Restore: ctx->restoreState(); break;
            case S::Translate: ctx->translate(s.a, s.b); break;
            case S::Antialias: ctx->setShouldAntialias(s.a != 0); break;
            }
        }
        return ctx->takeImage();
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        auto own = run(script, false), cairos = run(script, true);
        ASSERT_TRUE(own && cairos);
        EXPECT_EQ(own->stride(), cairos->stride());
        EXPECT_TRUE(own->samePixels(*cairos));
    }
    // Colours at random, opaque or copied, over random rectangles of whole pixels.
    unsigned seed = 7;
    // A linear congruential generator with a fixed seed keeps the 300 random scripts identical on
    // every run; next scales 16 bits of the state into 0..1.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xffff) / 65535.0;
    };
    for (int i = 0; i < 300; ++i) {
        // The scale cycles through 1, 2 and 3, so whole points always land on whole pixels.
        Script script{"random", double(1 + i % 3), {}};
        for (int k = 0; k < 6; ++k) {
            script.steps.push_back({S::Blend, double(next() < 0.5 ? BlendMode::Copy : BlendMode::Normal)});
            // Half the colours are fully opaque and the rest take a random alpha, so both opaque
            // and blended fills are tried.
            script.steps.push_back({S::Colour, next(), next(), next(), next() < 0.5 ? 1.0 : next()});
            // Origins are whole points from −1 to 9 and sizes run from 0 to 6, so rectangles can
            // start outside the 8 × 8 context, run past its edge or be empty.
            script.steps.push_back({S::Rect, std::floor(next() * 10) - 1, std::floor(next() * 10) - 1,
                                    std::floor(next() * 6), std::floor(next() * 6)});
        }
        auto own = run(script, false), cairos = run(script, true);
        ASSERT_TRUE(own && cairos);
        ASSERT_TRUE(own->samePixels(*cairos)) << "script " << i;
    }
}

TEST(BitmapContextTest, GreyContextGivesGreyImages) {
    // An opaque Grey8 context starts black, so one white point sets pixel 1 to 255 while pixel 0
    // stays 0.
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
    // Every PNG starts with this eight-byte signature.
    EXPECT_EQ(std::memcmp(png->data(), "\x89PNG\r\n\x1a\n", 8), 0);
    auto back = readPng(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 3);
    EXPECT_EQ(back->height(), 2);
    // The translucent right column is compared too, so premultiplied pixels must come back exactly
    // after encoding and cairo's decoding.
    EXPECT_TRUE(back->samePixels(*image));

    // Grey and RGBA images are written too.
    auto grey = Image::create(2, 2, PixelFormat::Grey8);
    grey->setPixel(1, 1, {200, 200, 200, 255});
    // The grey PNG comes back through cairo with all three channels equal to 200 and full alpha.
    auto greyBack = readPng(*platform::encodePng(*grey));
    ASSERT_TRUE(greyBack);
    EXPECT_EQ(greyBack->pixel(1, 1), (Pixel{200, 200, 200, 255}));
    auto rgba = Image::create(1, 1, PixelFormat::RGBA32);
    rgba->setPixel(0, 0, {1, 2, 3, 255});
    EXPECT_EQ(readPng(*platform::encodePng(*rgba))->pixel(0, 0), (Pixel{1, 2, 3, 255}));
}
