#pragma once
// Reading and writing image files: PNG (libpng) and JPEG (libjpeg-turbo).
//
// Loaded photos come back upright: the EXIF orientation of a JPEG is applied, as a photo
// album shows it. Colour images load as BGRA32 (premultiplied; BGRX32-compatible when
// opaque), grey images as Grey8. Failures are values with a one-line message.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/Image.h"

namespace platform {

// The outcome of loading an image: an image, or a one-line error message.
struct ImageResult {
    std::shared_ptr<Image> image;
    std::string error;
    explicit operator bool() const { return image != nullptr; }
};

// The outcome of writing a file or encoding bytes: ok, or a one-line error message.
struct WriteResult {
    bool ok = false;
    std::string error;
    explicit operator bool() const { return ok; }
};

// Loads a PNG or JPEG file (recognised by its first bytes, not its name). Errors for a missing
// or unreadable file, an empty file, an unknown format, a truncated or corrupt file, and a
// picture larger than maxPixels (checked before the pixel buffer is allocated).
ImageResult loadImage(const std::string& path, int64_t maxPixels = Image::kMaxPixels);
// The same from bytes in memory.
ImageResult decodeImageData(const std::vector<uint8_t>& bytes, int64_t maxPixels = Image::kMaxPixels);

// Writes an image as a PNG file (8-bit RGBA, or 8-bit grey for Grey8; alpha un-premultiplied).
WriteResult writePng(const Image& image, const std::string& path);
// Encodes an image as PNG bytes; empty on failure.
std::vector<uint8_t> encodePng(const Image& image);

// EXIF orientation (1..8) found in a JPEG's APP1 Exif segment; 1 when absent or unreadable.
int jpegExifOrientation(const uint8_t* data, size_t size);
// Returns the image turned upright for an EXIF orientation (1..8); 1 or an unknown value
// returns the image itself.
std::shared_ptr<Image> applyExifOrientation(const std::shared_ptr<Image>& image, int orientation);

}  // namespace platform
