#include "platform/media/Drawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace platform {

namespace {

constexpr int kBytesPerPixel = 4;  // BGRA32 and BGRX32

// An owned cairo surface.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfaceHandle = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A cairo surface that reads an image's pixels, with the image copy it may need kept alive.
struct ImageSurface {
    std::shared_ptr<Image> holder;  // set when the pixels had to be converted
    SurfaceHandle surface;
    explicit operator bool() const { return surface != nullptr; }
};

ImageSurface surfaceReading(const Image& image) {
    ImageSurface out;
    const Image* source = &image;
    const bool direct =
        (image.format() == PixelFormat::BGRA32 || image.format() == PixelFormat::BGRX32) && image.stride() % 4 == 0;
    if (!direct) {
        const PixelFormat target = hasAlpha(image.format()) ? PixelFormat::BGRA32 : PixelFormat::BGRX32;
        try {
            out.holder = image.convertedTo(target);
        } catch (const std::exception&) {
            return out;
        }
        if (!out.holder || out.holder->stride() % 4 != 0) return out;
        source = out.holder.get();
    }
    const cairo_format_t format = source->format() == PixelFormat::BGRA32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    // cairo only reads from a source surface, so the const pixels are never written.
    cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<uint8_t*>(source->data()), format,
                                                             source->width(), source->height(), source->stride());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return out;
    }
    out.surface.reset(s);
    return out;
}

// An A8 surface holding the coverage of a mask image: alpha where the image has alpha, else grey.
SurfaceHandle coverageOf(const Image& mask) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, mask.width(), mask.height());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const bool alpha = hasAlpha(mask.format());
    for (int y = 0; y < mask.height(); ++y) {
        uint8_t* row = data + static_cast<size_t>(y) * stride;
        for (int x = 0; x < mask.width(); ++x) {
            const Pixel p = mask.pixel(x, y);
            row[x] = alpha ? p.a : static_cast<uint8_t>((p.r * 19595u + p.g * 38470u + p.b * 7471u + 32768u) >> 16);
        }
    }
    cairo_surface_mark_dirty(s);
    return SurfaceHandle(s);
}

cairo_operator_t operatorFor(BlendMode mode) {
    switch (mode) {
    case BlendMode::Normal: return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case BlendMode::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case BlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case BlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case BlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case BlendMode::Hue: return CAIRO_OPERATOR_HSL_HUE;
    case BlendMode::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case BlendMode::Color: return CAIRO_OPERATOR_HSL_COLOR;
    case BlendMode::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case BlendMode::Clear: return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Copy: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::SourceIn: return CAIRO_OPERATOR_IN;
    case BlendMode::SourceOut: return CAIRO_OPERATOR_OUT;
    case BlendMode::SourceAtop: return CAIRO_OPERATOR_ATOP;
    case BlendMode::DestinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case BlendMode::DestinationIn: return CAIRO_OPERATOR_DEST_IN;
    case BlendMode::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::DestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case BlendMode::Xor: return CAIRO_OPERATOR_XOR;
    case BlendMode::PlusLighter: return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

cairo_filter_t filterFor(InterpolationQuality quality) {
    switch (quality) {
    case InterpolationQuality::None: return CAIRO_FILTER_NEAREST;
    case InterpolationQuality::Low: return CAIRO_FILTER_BILINEAR;
    case InterpolationQuality::Medium: return CAIRO_FILTER_GOOD;
    case InterpolationQuality::High: return CAIRO_FILTER_BEST;
    case InterpolationQuality::Default: return CAIRO_FILTER_GOOD;
    }
    return CAIRO_FILTER_GOOD;
}

double clamp01(double v) {
    if (!(v >= 0.0)) return 0.0;  // also NaN
    return v > 1.0 ? 1.0 : v;
}

}  // namespace

// The part of the graphics state that cairo does not keep itself.
struct BitmapContext::State {
    double red = 0, green = 0, blue = 0, alpha = 1;  // fill colour
    double globalAlpha = 1;
    BlendMode blendMode = BlendMode::Normal;
    InterpolationQuality interpolation = InterpolationQuality::Default;
    std::shared_ptr<cairo_surface_t> mask;  // A8 coverage in device pixels, or none
};

std::unique_ptr<BitmapContext> BitmapContext::create(double width, double height, double scale, bool opaque,
                                                     PixelFormat format) {
    return make(width, height, scale, opaque, format, true);
}

std::unique_ptr<BitmapContext> BitmapContext::createForOverwrite(double width, double height, double scale, bool opaque,
                                                                 PixelFormat format) {
    return make(width, height, scale, opaque, format, false);
}

std::unique_ptr<BitmapContext> BitmapContext::make(double width, double height, double scale, bool opaque,
                                                   PixelFormat format, bool cleared) {
    if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(scale) || width <= 0 || height <= 0 ||
        scale <= 0)
        return nullptr;
    const double pw = std::ceil(width * scale - 1e-9);
    const double ph = std::ceil(height * scale - 1e-9);
    if (pw < 1 || ph < 1 || pw > 32767 || ph > 32767 || pw * ph > static_cast<double>(Image::kMaxPixels))
        return nullptr;
    if (format == PixelFormat::RGBA32) format = PixelFormat::BGRA32;
    if (opaque && format == PixelFormat::BGRA32) format = PixelFormat::BGRX32;
    const int pixelWidth = static_cast<int>(pw), pixelHeight = static_cast<int>(ph);
    // The pixels live in an image (zero-filled: transparent, or black when opaque, unless the
    // caller covers them) that cairo draws into, so that takeImage() can hand them over without a
    // copy.
    std::shared_ptr<Image> pixels;
    try {
        const PixelFormat pixelFormat = format == PixelFormat::BGRA32 ? PixelFormat::BGRA32 : PixelFormat::BGRX32;
        const int stride = kBytesPerPixel * pixelWidth;  // cairo's stride of 32-bit pixels
        pixels = cleared ? std::make_shared<Image>(pixelWidth, pixelHeight, pixelFormat, stride, scale)
                         : Image::createForOverwrite(pixelWidth, pixelHeight, pixelFormat, scale, stride);
    } catch (const std::exception&) {
        return nullptr;
    }
    std::unique_ptr<BitmapContext> ctx(new BitmapContext());
    ctx->pixels_ = std::move(pixels);
    ctx->pixelWidth_ = pixelWidth;
    ctx->pixelHeight_ = pixelHeight;
    ctx->scale_ = scale;
    ctx->format_ = format;
    ctx->state_ = std::make_shared<State>();
    // Only transparent-capable colour contexts paint pixels themselves; the others draw through
    // cairo from the start.
    if (format != PixelFormat::BGRA32 && !ctx->cr()) return nullptr;
    return ctx;
}

cairo_t* BitmapContext::cr() const {
    if (cr_) return cr_;
    cairo_surface_t* surface = nullptr;
    if (pixels_) {
        const cairo_format_t cf = format_ == PixelFormat::BGRA32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
        surface =
            cairo_image_surface_create_for_data(pixels_->data(), cf, pixelWidth_, pixelHeight_, pixels_->stride());
    } else {
        // After takeImage(): later drawing goes into a scratch pixel that nobody reads.
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    }
    if (surface && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        surface = nullptr;
    }
    if (!surface) return nullptr;
    surface_ = surface;
    cr_ = cairo_create(surface);
    if (pixels_) cairo_scale(cr_, scale_, scale_);
    // Until now the context's only state was the initial one, saved as many times as the
    // context's own state was: cairo's stack is given the same depth.
    for (size_t i = 0; i < saved_.size(); ++i) cairo_save(cr_);
    return cr_;
}

std::unique_ptr<BitmapContext> BitmapContext::withContentsOf(const Image& image) {
    PixelFormat format = image.format() == PixelFormat::RGBA32 ? PixelFormat::BGRA32 : image.format();
    auto ctx = create(image.pointWidth(), image.pointHeight(), image.scale(), false, format);
    if (!ctx || ctx->pixelWidth_ != image.width() || ctx->pixelHeight_ != image.height()) return nullptr;
    ImageSurface source = surfaceReading(image);
    if (!source || !ctx->cr()) return nullptr;
    cairo_t* cr = cairo_create(ctx->surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, source.surface.get(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return ctx;
}

BitmapContext::~BitmapContext() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

void BitmapContext::saveState() {
    if (cr_) cairo_save(cr_);
    saved_.push_back(state_);
    state_ = std::make_shared<State>(*state_);
}

void BitmapContext::restoreState() {
    if (saved_.empty()) return;
    if (cr_) cairo_restore(cr_);
    state_ = saved_.back();
    saved_.pop_back();
}

void BitmapContext::translate(double tx, double ty) {
    if (cairo_t* c = cr()) cairo_translate(c, tx, ty);
}

void BitmapContext::scaleBy(double sx, double sy) {
    if (sx == 0 || sy == 0) return;  // a singular transform would put cairo in an error state
    if (cairo_t* c = cr()) cairo_scale(c, sx, sy);
}

void BitmapContext::setFillColor(double red, double green, double blue, double alpha) {
    state_->red = clamp01(red);
    state_->green = clamp01(green);
    state_->blue = clamp01(blue);
    state_->alpha = clamp01(alpha);
}

void BitmapContext::setBlendMode(BlendMode mode) {
    state_->blendMode = mode;
}

void BitmapContext::setAlpha(double alpha) {
    state_->globalAlpha = clamp01(alpha);
}

void BitmapContext::setInterpolationQuality(InterpolationQuality quality) {
    state_->interpolation = quality;
}

void BitmapContext::setShouldAntialias(bool antialias) {
    if (cairo_t* c = cr()) cairo_set_antialias(c, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// Runs `draw` (which sets a source and a path or clip and paints with OVER) so that its result is
// composited through the mask clip in the current blend mode; without a mask clip `draw` paints
// straight into the context in the blend mode.
template <typename Draw>
void BitmapContext::paintThroughMask(Draw draw) {
    cairo_t* c = cr();
    if (!c) return;
    const cairo_operator_t op = operatorFor(state_->blendMode);
    if (!state_->mask) {
        cairo_set_operator(c, op);
        draw(c);
        cairo_set_operator(c, CAIRO_OPERATOR_OVER);
        return;
    }
    cairo_push_group(c);
    cairo_set_operator(c, CAIRO_OPERATOR_OVER);
    draw(c);
    cairo_pop_group_to_source(c);
    cairo_set_operator(c, op);
    cairo_matrix_t saved;
    cairo_get_matrix(c, &saved);
    cairo_identity_matrix(c);
    cairo_mask_surface(c, state_->mask.get(), 0, 0);
    cairo_set_matrix(c, &saved);
    cairo_set_operator(c, CAIRO_OPERATOR_OVER);
}

// Paints the device rectangle [x0, x1) × [y0, y1) (whole pixels, clipped to the context) in the
// fill colour, as cairo would, when that needs no cairo: no cairo context made yet (so no
// transform but the scale, no clip, antialiasing on), colour pixels, and a fill that replaces
// what it covers (Copy, or Normal with a colour that stays opaque in 8 bits). Answers false when
// it cannot, and then paints nothing.
bool BitmapContext::fillPixels(double x0, double y0, double x1, double y1) {
    if (cr_ || !pixels_ || format_ != PixelFormat::BGRA32 || state_->mask) return false;
    const State& s = *state_;
    const double a = s.alpha * s.globalAlpha;
    // cairo's colour: each premultiplied component as 16 bits, rounded, of which a pixel keeps the
    // high byte.
    auto component = [](double v) { return static_cast<uint32_t>(static_cast<uint16_t>(v * 65535.0 + 0.5)) >> 8; };
    const uint32_t alpha = component(a);
    if (s.blendMode != BlendMode::Copy && !(s.blendMode == BlendMode::Normal && alpha == 255)) return false;
    const uint32_t pixel =
        alpha << 24 | component(s.red * a) << 16 | component(s.green * a) << 8 | component(s.blue * a);
    const int left = static_cast<int>(std::clamp(std::min(x0, x1), 0.0, static_cast<double>(pixelWidth_)));
    const int right = static_cast<int>(std::clamp(std::max(x0, x1), 0.0, static_cast<double>(pixelWidth_)));
    const int top = static_cast<int>(std::clamp(std::min(y0, y1), 0.0, static_cast<double>(pixelHeight_)));
    const int bottom = static_cast<int>(std::clamp(std::max(y0, y1), 0.0, static_cast<double>(pixelHeight_)));
    if (left >= right || top >= bottom) return true;
    uint8_t* first = pixels_->row(top) + static_cast<size_t>(left) * kBytesPerPixel;
    for (int x = left; x < right; ++x) std::memcpy(first + static_cast<size_t>(x - left) * kBytesPerPixel, &pixel, 4);
    const size_t span = static_cast<size_t>(right - left) * kBytesPerPixel;
    for (int y = top + 1; y < bottom; ++y)
        std::memcpy(pixels_->row(y) + static_cast<size_t>(left) * kBytesPerPixel, first, span);
    return true;
}

void BitmapContext::fillRect(double x, double y, double width, double height) {
    const State& s = *state_;
    if (!cr_) {
        // The rectangle's corners in device pixels, as cairo places them (the origin, then the
        // origin plus the size); whole pixels only, within cairo's coordinate range.
        const double device[4] = {x * scale_, y * scale_, width * scale_, height * scale_};
        bool whole = true;
        double rounded[4];
        for (int i = 0; i < 4; ++i) {
            rounded[i] = std::round(device[i]);
            whole = whole && std::abs(device[i]) < 4194304.0 && std::abs(device[i] - rounded[i]) < 1.0 / 1024;
        }
        if (whole && fillPixels(rounded[0], rounded[1], rounded[0] + rounded[2], rounded[1] + rounded[3])) return;
    }
    const double a = s.alpha * s.globalAlpha;
    const cairo_operator_t op = operatorFor(s.blendMode);
    const bool unbounded = !s.mask && (op == CAIRO_OPERATOR_IN || op == CAIRO_OPERATOR_OUT ||
                                       op == CAIRO_OPERATOR_DEST_IN || op == CAIRO_OPERATOR_DEST_ATOP);
    paintThroughMask([&](cairo_t* c) {
        cairo_set_source_rgba(c, s.red, s.green, s.blue, a);
        cairo_rectangle(c, x, y, width, height);
        if (!unbounded) {
            cairo_fill(c);
            return;
        }
        // These operators are unbounded in cairo (they would change pixels outside the shape);
        // clipping to the shape keeps them inside the rectangle.
        cairo_save(c);
        cairo_clip(c);
        cairo_paint(c);
        cairo_restore(c);
    });
}

void BitmapContext::fillAll() {
    const double w = pixelWidth_, h = pixelHeight_;
    if (!cr_ && fillPixels(0, 0, w, h)) return;
    cairo_t* c = cr();
    if (!c) return;
    // The bounds in user coordinates: the device rectangle mapped back through the transform.
    double x1 = 0, y1 = 0, x2 = w, y2 = h;
    cairo_device_to_user(c, &x1, &y1);
    cairo_device_to_user(c, &x2, &y2);
    fillRect(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
}

void BitmapContext::clearRect(double x, double y, double width, double height) {
    cairo_t* c = cr();
    if (!c) return;
    cairo_save(c);
    cairo_set_operator(c, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(c, x, y, width, height);
    cairo_fill(c);
    cairo_restore(c);
}

void BitmapContext::drawImage(const Image& image, double x, double y, double width, double height) {
    if (!(width > 0) || !(height > 0)) return;
    ImageSurface source = surfaceReading(image);
    if (!source) return;
    const double alpha = state_->globalAlpha;
    const cairo_filter_t filter = filterFor(state_->interpolation);
    paintThroughMask([&](cairo_t* c) {
        cairo_save(c);
        cairo_rectangle(c, x, y, width, height);
        cairo_clip(c);
        cairo_translate(c, x, y);
        cairo_scale(c, width / image.width(), height / image.height());
        cairo_set_source_surface(c, source.surface.get(), 0, 0);
        cairo_pattern_t* pattern = cairo_get_source(c);
        cairo_pattern_set_filter(pattern, filter);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_paint_with_alpha(c, alpha);
        cairo_restore(c);
    });
}

void BitmapContext::clipToRect(double x, double y, double width, double height) {
    cairo_t* c = cr();
    if (!c) return;
    cairo_rectangle(c, x, y, width, height);
    cairo_clip(c);
}

void BitmapContext::clipToMask(const Image& mask, double x, double y, double width, double height) {
    clipToRect(x, y, width, height);
    SurfaceHandle coverage = coverageOf(mask);
    if (!coverage || !cr_) return;
    // Lay the coverage over the rectangle in device pixels.
    cairo_surface_t* device = cairo_image_surface_create(CAIRO_FORMAT_A8, pixelWidth_, pixelHeight_);
    if (cairo_surface_status(device) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(device);
        return;
    }
    cairo_t* cr = cairo_create(device);
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    cairo_set_matrix(cr, &m);
    if (width > 0 && height > 0) {
        cairo_rectangle(cr, x, y, width, height);
        cairo_clip(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, width / mask.width(), height / mask.height());
        cairo_set_source_surface(cr, coverage.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), filterFor(state_->interpolation));
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
    }
    if (state_->mask) {
        // Intersect with the mask clip already in force.
        cairo_identity_matrix(cr);
        cairo_reset_clip(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
        cairo_set_source_surface(cr, state_->mask.get(), 0, 0);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    state_->mask = std::shared_ptr<cairo_surface_t>(device, cairo_surface_destroy);
}

void BitmapContext::resetClip() {
    if (cr_) cairo_reset_clip(cr_);
    state_->mask.reset();
}

std::shared_ptr<Image> BitmapContext::image() const {
    if (!pixels_) return nullptr;
    if (surface_) cairo_surface_flush(surface_);
    try {
        if (format_ == PixelFormat::Grey8) return pixels_->convertedTo(PixelFormat::Grey8);
        return pixels_->clone();
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<Image> BitmapContext::takeImage() {
    if (!pixels_) return nullptr;
    if (cr_) {
        cairo_surface_flush(surface_);
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
        cr_ = nullptr;
        surface_ = nullptr;
    }
    // Later calls draw into a scratch pixel that nobody reads (cr() makes it when needed).
    saved_.clear();
    state_ = std::make_shared<State>();
    std::shared_ptr<Image> pixels = std::move(pixels_);
    pixels_.reset();
    if (format_ == PixelFormat::Grey8) {
        try {
            return pixels->convertedTo(PixelFormat::Grey8);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    return pixels;
}

}  // namespace platform
