#pragma once
// Picture files made by the tests and benchmarks themselves: JPEGs as cameras and web pages store
// them (in one scan or several, turned by an EXIF orientation), and PNGs of pages too large to
// hold in memory, written a row at a time.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/media/Image.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {

// How a JPEG is stored: its quality; colour (the chroma halved each way) or grey; in one scan, or
// in several (progressive, or each component in a scan of its own); and the EXIF orientation a
// camera tags it with (1: none), the picture stored as given.
enum class JpegScans { One, Progressive, OneComponentEach };
struct JpegKind {
    int quality = 95;
    bool grey = false;
    JpegScans scans = JpegScans::One;
    int orientation = 1;
};

// The JPEG of a picture (its colour, or its green channel for a grey one).
std::vector<uint8_t> encodeJpeg(const platform::Image& picture, const JpegKind& kind = {});

// Writes bytes to a file; false when they could not all be written.
bool writeFileBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

// A PNG of a white page of width × height pixels with the symbol painted on it, its top-left
// module at (x0, y0), `module` pixels a module: a palette of black and white (read back as colour),
// written a row at a time. False when the file could not be written.
bool writePageWithSymbol(const std::filesystem::path& file, int width, int height, const Symbol& symbol, int x0, int y0,
                         int module);

// A PNG of a photo of colour noise, width × height pixels of RGBA (opaque), with the symbol painted
// in its middle, `module` pixels a module, on a white square with a quiet zone of four modules:
// stored without compression, so that the file is as large as the pixels, written a row at a
// time. False when the file could not be written.
bool writeNoisePhotoWithSymbol(const std::filesystem::path& file, int width, int height, const Symbol& symbol,
                               int module);

}  // namespace tesmora::test
