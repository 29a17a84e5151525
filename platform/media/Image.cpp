/*
 * Implements the Image buffer and its pixel access. The constructors check the size against
 * kMaxPixels and raise the stride to the 4-byte-aligned minimum. The factories either zero the
 * bytes (create) or leave them for the caller to write (createForOverwrite, fromData,
 * convertedTo). pixel() and the local store() translate each PixelFormat's byte order to and from
 * Pixel, and fill, setPixel and the grey paths of convertedTo all write through store. named()
 * keeps one process-wide cache behind a mutex, keyed by resources folder and name, and caches a
 * failed lookup as null.
 */
#include "platform/media/Image.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/media/ImageFile.h"

namespace platform {

int bytesPerPixel(PixelFormat format) {
    return format == PixelFormat::Grey8 ? 1 : 4;
}

bool hasAlpha(PixelFormat format) {
    return format == PixelFormat::BGRA32 || format == PixelFormat::RGBA32;
}

// Computed in 64 bits so width × 4 cannot overflow before rounding: width 3 in Grey8 gives (3 + 3)
// & ~3 = 4, and width 5 in BGRX32 gives 20.
int minimumStride(int width, PixelFormat format) {
    const int64_t bytes = static_cast<int64_t>(width) * bytesPerPixel(format);
    return static_cast<int>((bytes + 3) & ~int64_t{3});
}

// The delegated constructor validates and allocates without initialising, so the zero fill must
// follow it.
Image::Image(int width, int height, PixelFormat format, int stride, double scale)
    : Image(Uninitialized{}, width, height, format, stride, scale) {
    std::fill(bytes_.begin(), bytes_.end(), uint8_t{0});
}

Image::Image(Uninitialized, int width, int height, PixelFormat format, int stride, double scale)
    : width_(width), height_(height), stride_(0), format_(format), scale_(scale > 0 ? scale : 1.0) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("image size must be positive");
    // The product is taken in 64 bits and checked before any allocation; the padding bytes do not
    // count towards the limit.
    if (static_cast<int64_t>(width) * height > kMaxPixels) throw std::length_error("image exceeds the pixel limit");
    stride_ = std::max(stride, minimumStride(width, format));
    bytes_.resize(static_cast<size_t>(stride_) * static_cast<size_t>(height));
}

std::shared_ptr<Image> Image::create(int width, int height, PixelFormat format, double scale) {
    return std::make_shared<Image>(width, height, format, 0, scale);
}

// The Uninitialized constructor is private, so make_shared cannot reach it and the pointer is
// built from new.
std::shared_ptr<Image> Image::createForOverwrite(int width, int height, PixelFormat format, double scale, int stride) {
    return std::shared_ptr<Image>(new Image(Uninitialized{}, width, height, format, stride, scale));
}

std::shared_ptr<Image> Image::fromData(int width, int height, PixelFormat format, const uint8_t* src, int srcStride,
                                       double scale, int stride) {
    std::shared_ptr<Image> image(new Image(Uninitialized{}, width, height, format, stride, scale));
    const size_t rowBytes = static_cast<size_t>(width) * platform::bytesPerPixel(format);
    for (int y = 0; y < height; ++y) {
        std::memcpy(image->row(y), src + static_cast<size_t>(y) * srcStride, rowBytes);
        // srcStride and the image stride may differ; each row's padding is zeroed so no byte of
        // the buffer stays undefined.
        std::memset(image->row(y) + rowBytes, 0, static_cast<size_t>(image->stride_) - rowBytes);
    }
    return image;
}

std::shared_ptr<Image> Image::named(const std::string& name) {
    namespace fs = std::filesystem;
    static std::mutex mutex;
    static std::map<std::pair<fs::path, std::string>, std::shared_ptr<Image>> cache;
    // Read before locking; the folder is part of the key, so a different resources folder leads to
    // fresh lookups.
    const fs::path resources = Paths::resourcesDir();
    std::lock_guard lock(mutex);
    const auto key = std::make_pair(resources, name);
    // A hit returns the cached value, including null from an earlier failed lookup.
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    std::shared_ptr<Image> image;
    const fs::path asGiven(name);
    // Names stay inside the resources folder.
    const bool inside = !name.empty() && asGiven.is_relative() &&
                        std::none_of(asGiven.begin(), asGiven.end(), [](const fs::path& part) { return part == ".."; });
    if (inside) {
        std::vector<fs::path> candidates;
        if (asGiven.has_extension() || asGiven.has_parent_path()) {
            candidates.push_back(resources / asGiven);
        } else {
            candidates.push_back(resources / "images" / (name + ".png"));
            candidates.push_back(resources / (name + ".png"));
        }
        for (const auto& file : candidates) {
            std::error_code ec;
            if (!fs::is_regular_file(file, ec)) continue;
            auto loaded = loadImage(file);
            if (loaded)
                image = *loaded;
            else
                log("image \"" + name + "\": " + loaded.error().message);
            // The first file that exists ends the search even when it fails to decode, so the
            // later candidate is not tried and null is cached.
            break;
        }
    }
    cache.emplace(key, image);
    return image;
}

// No bounds check; an out-of-range x or y reads outside the row.
Pixel Image::pixel(int x, int y) const {
    const uint8_t* p = row(y) + static_cast<size_t>(x) * bytesPerPixel();
    switch (format_) {
    case PixelFormat::BGRX32: return {p[2], p[1], p[0], 255};
    case PixelFormat::BGRA32: return {p[2], p[1], p[0], p[3]};
    case PixelFormat::RGBA32: return {p[0], p[1], p[2], p[3]};
    case PixelFormat::Grey8: return {p[0], p[0], p[0], 255};
    }
    return {};
}

namespace {

// White gives (255 × 65536 + 32768) >> 16 = 255; pure red gives (4996725 + 32768) >> 16 = 76,
// matching 0.299 × 255 ≈ 76.
uint8_t greyOf(uint8_t r, uint8_t g, uint8_t b) {
    // Integer form of 0.299 R + 0.587 G + 0.114 B, rounded.
    return static_cast<uint8_t>((r * 19595u + g * 38470u + b * 7471u + 32768u) >> 16);
}

// Channels are stored as given, with no premultiplying; BGRX32 gets 255 in its ignored byte and
// Grey8 drops alpha.
inline void store(uint8_t* p, PixelFormat format, Pixel px) {
    switch (format) {
    case PixelFormat::BGRX32:
        p[0] = px.b;
        p[1] = px.g;
        p[2] = px.r;
        p[3] = 255;
        break;
    case PixelFormat::BGRA32:
        p[0] = px.b;
        p[1] = px.g;
        p[2] = px.r;
        p[3] = px.a;
        break;
    case PixelFormat::RGBA32:
        p[0] = px.r;
        p[1] = px.g;
        p[2] = px.b;
        p[3] = px.a;
        break;
    case PixelFormat::Grey8: p[0] = greyOf(px.r, px.g, px.b); break;
    }
}

}  // namespace

void Image::setPixel(int x, int y, Pixel p) {
    store(row(y) + static_cast<size_t>(x) * bytesPerPixel(), format_, p);
}

void Image::fill(Pixel p) {
    const int bpp = bytesPerPixel();
    uint8_t one[4] = {};
    // One pixel is encoded once, then its bpp bytes are copied across every row, leaving the
    // padding as it was.
    store(one, format_, p);
    for (int y = 0; y < height_; ++y) {
        uint8_t* r = row(y);
        for (int x = 0; x < width_; ++x) std::memcpy(r + static_cast<size_t>(x) * bpp, one, bpp);
    }
}

std::shared_ptr<Image> Image::clone() const {
    return std::make_shared<Image>(*this);
}

std::shared_ptr<Image> Image::convertedTo(PixelFormat format) const {
    // Even the same format yields a new image, never this one.
    if (format == format_) return clone();
    // Every pixel is written below; the row padding (if any) is cleared.
    std::shared_ptr<Image> out(new Image(Uninitialized{}, width_, height_, format, 0, scale_));
    const size_t outRowBytes = static_cast<size_t>(width_) * platform::bytesPerPixel(format);
    const int outBpp = platform::bytesPerPixel(format);
    for (int y = 0; y < height_; ++y) {
        const uint8_t* in = row(y);
        uint8_t* o = out->row(y);
        std::memset(o + outRowBytes, 0, static_cast<size_t>(out->stride_) - outRowBytes);
        // Any conversion to or from Grey8 goes pixel by pixel: grey reads as r = g = b, and colour
        // is reduced through greyOf.
        if (format_ == PixelFormat::Grey8 || format == PixelFormat::Grey8) {
            for (int x = 0; x < width_; ++x) store(o + static_cast<size_t>(x) * outBpp, format, pixel(x, y));
            continue;
        }
        // Between 32-bit formats: swap red and blue where the orders differ.
        const bool swap = (format_ == PixelFormat::RGBA32) != (format == PixelFormat::RGBA32);
        const bool keepAlpha = hasAlpha(format_) && hasAlpha(format);
        // Alpha survives only between two alpha formats; otherwise the fourth byte is ORed with
        // 255. BGRX32 to RGBA32 thus turns B, G, R, X into R, G, B, 255.
        const uint8_t alphaOr = keepAlpha ? 0 : 255;
        const int first = swap ? 2 : 0, third = swap ? 0 : 2;
        int x = 0;
        // Four pixels at a time through a local block, which the compiler turns into vector code.
        for (; x + 4 <= width_; x += 4, in += 16, o += 16) {
            uint8_t block[16];
            for (int k = 0; k < 16; k += 4) {
                block[k] = in[k + first];
                block[k + 1] = in[k + 1];
                block[k + 2] = in[k + third];
                block[k + 3] = in[k + 3] | alphaOr;
            }
            std::memcpy(o, block, 16);
        }
        for (; x < width_; ++x, in += 4, o += 4) {
            o[0] = in[first];
            o[1] = in[1];
            o[2] = in[third];
            o[3] = in[3] | alphaOr;
        }
    }
    return out;
}

std::shared_ptr<Image> Image::cropped(int x, int y, int w, int h) const {
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t y0 = std::max<int64_t>(y, 0);
    // Clipping in 64 bits: on a 10 × 10 image, cropped(-2, 3, 5, 20) gives x 0..3 and y 3..10, a 3
    // × 7 copy.
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + w, width_);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + h, height_);
    if (x1 <= x0 || y1 <= y0) return nullptr;
    const int bpp = bytesPerPixel();
    // The copy reads with this image's stride and gets the minimum stride of its own width,
    // keeping the scale.
    return fromData(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), format_, row(static_cast<int>(y0)) + x0 * bpp,
                    stride_, scale_);
}

bool Image::samePixels(const Image& other) const {
    if (width_ != other.width_ || height_ != other.height_) return false;
    // Bytes are compared directly only for the same format, and never for BGRX32, whose ignored
    // fourth byte may differ between equal pixels; padding is never compared.
    if (format_ == other.format_ && format_ != PixelFormat::BGRX32) {
        const size_t rowBytes = static_cast<size_t>(width_) * bytesPerPixel();
        for (int y = 0; y < height_; ++y)
            if (std::memcmp(row(y), other.row(y), rowBytes) != 0) return false;
        return true;
    }
    // Mixed formats compare through pixel(), so a Grey8 value equals a BGRX32 pixel whose r, g and
    // b all match it; premultiplied values are compared as stored.
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (!(pixel(x, y) == other.pixel(x, y))) return false;
    return true;
}

}  // namespace platform
