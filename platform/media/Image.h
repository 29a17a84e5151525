#pragma once
// Raster images: an owned pixel buffer with a row stride, a pixel format and a scale.
//
// Pixel formats (byte order in memory):
//   BGRX32  B, G, R, X  - 32-bit little-endian colour, the fourth byte is ignored
//                         (cairo CAIRO_FORMAT_RGB24 on little-endian machines; camera frames)
//   BGRA32  B, G, R, A  - premultiplied alpha (cairo CAIRO_FORMAT_ARGB32 on little-endian)
//   RGBA32  R, G, B, A  - premultiplied alpha (the plain RGBA layout of the image filters)
//   Grey8   one grey byte per pixel, opaque
// Images are shared as std::shared_ptr<platform::Image>. Sizes in points are the pixel sizes
// divided by the scale.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class PixelFormat { BGRX32, BGRA32, RGBA32, Grey8 };

// Bytes per pixel of a format: 4 for the 32-bit formats, 1 for Grey8.
int bytesPerPixel(PixelFormat format);
// Whether the format carries an alpha byte (BGRA32, RGBA32).
bool hasAlpha(PixelFormat format);
// The smallest row stride for a width: width × bytes per pixel rounded up to a multiple of 4
// (cairo's rule, so a surface can be made over the buffer).
int minimumStride(int width, PixelFormat format);

// One pixel as stored, channel by channel (premultiplied where the format has alpha).
// Grey8 reads as r = g = b = grey, a = 255; BGRX32 reads with a = 255.
struct Pixel {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Pixel&) const = default;
};

class Image {
public:
    // A zero-filled image. width and height must be positive; stride 0 means minimumStride;
    // a stride below minimumStride is raised to it. Throws std::invalid_argument for a
    // non-positive size and std::length_error when the buffer would exceed kMaxPixels.
    Image(int width, int height, PixelFormat format, int stride = 0, double scale = 1.0);

    // Largest pixel count an image may have (100 megapixels).
    static constexpr int64_t kMaxPixels = 100'000'000;

    static std::shared_ptr<Image> create(int width, int height, PixelFormat format, double scale = 1.0);
    // A picture of the application's resources, loaded once and then kept (one cache for the
    // whole program). A plain name is looked up as images/NAME.png, then NAME.png, under the
    // resources folder (Paths::resourcesDir()); a name with an extension or a folder
    // ("ScanInfo/sample_qrcode.png") as that file. Null when there is no such picture or it
    // cannot be read (also kept). Every caller gets the same image: it is shown, never changed.
    static std::shared_ptr<Image> named(const std::string& name);
    // An image whose bytes are left unspecified, for a caller that writes every byte at once.
    static std::shared_ptr<Image> createForOverwrite(int width, int height, PixelFormat format, double scale = 1.0,
                                                     int stride = 0);
    // Copies rows of `srcStride` bytes from `src` (at least srcStride × height bytes).
    static std::shared_ptr<Image> fromData(int width, int height, PixelFormat format, const uint8_t* src, int srcStride,
                                           double scale = 1.0, int stride = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    PixelFormat format() const { return format_; }
    int bytesPerPixel() const { return platform::bytesPerPixel(format_); }
    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale > 0 ? scale : 1.0; }
    // Size in points (pixels ÷ scale).
    double pointWidth() const { return width_ / scale_; }
    double pointHeight() const { return height_ / scale_; }

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    size_t byteCount() const { return bytes_.size(); }
    uint8_t* row(int y) { return bytes_.data() + static_cast<size_t>(y) * stride_; }
    const uint8_t* row(int y) const { return bytes_.data() + static_cast<size_t>(y) * stride_; }

    // Pixel access; coordinates must lie inside the image.
    Pixel pixel(int x, int y) const;
    void setPixel(int x, int y, Pixel p);
    // Fills every pixel (padding bytes untouched).
    void fill(Pixel p);

    // A deep copy (same format, stride and scale).
    std::shared_ptr<Image> clone() const;
    // The same picture in another format, same size and scale. Colour to grey uses
    // 0.299 R + 0.587 G + 0.114 B; formats without alpha drop it (colour kept as stored).
    std::shared_ptr<Image> convertedTo(PixelFormat format) const;
    // A copy of the rectangle (x, y, w, h) clipped to the image; empty pointer when the clipped
    // rectangle is empty.
    std::shared_ptr<Image> cropped(int x, int y, int w, int h) const;
    // Whether every pixel of both images reads the same (size and pixels; format may differ
    // only when the pixels agree).
    bool samePixels(const Image& other) const;

private:
    // Leaves the bytes uninitialised, for copies that write every pixel at once.
    struct Uninitialized {};
    Image(Uninitialized, int width, int height, PixelFormat format, int stride, double scale);

    // An allocator that leaves new bytes uninitialised (resize without zero-filling).
    template <typename T>
    struct DefaultInitAllocator : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = DefaultInitAllocator<U>;
        };
        DefaultInitAllocator() = default;
        template <typename U>
        DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
        template <typename U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
        template <typename U, typename... Args>
        void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };

    int width_;
    int height_;
    int stride_;
    PixelFormat format_;
    double scale_;
    std::vector<uint8_t, DefaultInitAllocator<uint8_t>> bytes_;
};

using ImagePtr = std::shared_ptr<Image>;

}  // namespace platform
