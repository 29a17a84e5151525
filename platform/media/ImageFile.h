#pragma once
// Reading and writing image files: PNG (libpng) and JPEG (libjpeg-turbo).
//
// Loaded photos come back upright: the EXIF orientation of a JPEG is applied as the picture is
// decoded, as a photo album shows it. Colour images load as BGRA32 (premultiplied;
// BGRX32-compatible when opaque), grey images as Grey8. Failures are values: an Error whose
// message is one line.
//
// A file can be checked and measured from its header alone (readImageInfo), which reads a few
// hundred bytes; loadImage reads the file once, a little at a time as it decodes it: what it
// holds is the picture and a few rows besides.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/foundation/Expected.h"
#include "platform/media/Image.h"

namespace platform {

enum class ImageFileFormat { Png, Jpeg };

// What an image file's header tells without decoding its pixels.
struct ImageFileInfo {
    ImageFileFormat format = ImageFileFormat::Png;
    // The size as the picture loads: upright, the EXIF orientation's quarter turns applied.
    int width = 0;
    int height = 0;
    // EXIF orientation of a JPEG (1..8); 1 for PNG and for a JPEG without one.
    int orientation = 1;
    // Whether the picture loads as Grey8.
    bool grey = false;
    bool operator==(const ImageFileInfo&) const = default;
};

// The most memory reading a picture may take, the picture itself included, in bytes a pixel of the
// largest picture allowed (maxPixels below): its own 4 and 2 more. Files are read a little at a
// time; but a JPEG stored in several scans (progressive) has the coefficients of the whole
// picture held while it is decoded, 3 to 6 bytes a pixel: one that would take more than this is
// too large to read.
constexpr int64_t kReadingBytesPerPixel = 6;

// The header of a PNG (signature and IHDR, its checksum checked) or a JPEG (markers up to the
// start of its first scan, with the EXIF orientation on the way). Error kinds: NotFound, Invalid
// (a folder, an empty file, no pixels), Unsupported (neither format), Corrupt (a damaged or cut
// header), TooLarge (more than maxPixels, or a JPEG in several scans too large to read), Io.
Expected<ImageFileInfo> readImageInfo(const std::filesystem::path& path, int64_t maxPixels = Image::kMaxPixels);
// The same from bytes in memory (only the header needs to be there).
Expected<ImageFileInfo> imageInfoFromData(const uint8_t* data, size_t size, int64_t maxPixels = Image::kMaxPixels);

// Loads a PNG or JPEG file (recognised by its first bytes, not its name). Errors for a missing
// or unreadable file, an empty file, an unknown format, a truncated or corrupt file, and a
// picture larger than maxPixels (checked against the header, before the pixel buffer is made) or
// too large to read (kReadingBytesPerPixel).
Expected<std::shared_ptr<Image>> loadImage(const std::filesystem::path& path, int64_t maxPixels = Image::kMaxPixels);
// The same from bytes in memory.
Expected<std::shared_ptr<Image>> decodeImageData(const uint8_t* data, size_t size,
                                                 int64_t maxPixels = Image::kMaxPixels);
Expected<std::shared_ptr<Image>> decodeImageData(const std::vector<uint8_t>& bytes,
                                                 int64_t maxPixels = Image::kMaxPixels);

// PNG bytes of an image; what the pixels read back as is exactly what was stored:
// - an image of at most 256 colours (two-colour codes, icons) becomes a palette PNG of 1, 2, 4
//   or 8 bits per pixel, with a transparency entry for each translucent colour;
// - a Grey8 image becomes a grey PNG, 1, 2 or 4 bits deep when its levels allow;
// - any other image 8-bit RGB, or RGBA when some pixel is translucent.
// Colours are stored straight (alpha un-premultiplied). The one PNG writer of the code base.
Expected<std::vector<uint8_t>> encodePng(const Image& image);
// Writes encodePng's bytes to a file.
Expected<void> writePng(const Image& image, const std::filesystem::path& path);

// EXIF orientation (1..8) found in a JPEG's APP1 Exif segment; 1 when absent or unreadable.
int jpegExifOrientation(const uint8_t* data, size_t size);
// Returns the image turned upright for an EXIF orientation (1..8); 1 or an unknown value
// returns the image itself.
std::shared_ptr<Image> applyExifOrientation(const std::shared_ptr<Image>& image, int orientation);

}  // namespace platform
