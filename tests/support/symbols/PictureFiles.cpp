/*
 * Encodes pictures as JPEG in memory through libjpeg, and writes PNG files row by row through
 * libpng so that a large page never exists as a whole image. encodeJpeg fixes the colour space and
 * scan layout before compression starts, then adds an orientation marker before the first
 * scanline. writePngRows owns the file and the libpng structures. The two PNG writers hand it a
 * header lambda that sets the IHDR and a row lambda that fills one buffer, which is reused for
 * every row.
 */
#include "tests/support/symbols/PictureFiles.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace tesmora::test {

using platform::Image;
using platform::Pixel;

std::vector<uint8_t> encodeJpeg(const Image& picture, const JpegKind& kind) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows this buffer itself; the bytes are copied out and the buffer is
    // released with std::free at the end.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(picture.width());
    cinfo.image_height = static_cast<JDIMENSION>(picture.height());
    const int components = kind.grey ? 1 : 3;
    cinfo.input_components = components;
    cinfo.in_color_space = kind.grey ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults reads in_color_space and input_components, so both must be set before this
    // call.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kind.quality, TRUE);
    // scan_info points into this array, so it must stay alive until jpeg_finish_compress.
    jpeg_scan_info separate[3];
    if (kind.scans == JpegScans::Progressive) jpeg_simple_progression(&cinfo);
    if (kind.scans == JpegScans::OneComponentEach) {
        // Each scan holds one component with the full spectral range 0 to 63 and no successive
        // approximation; a grey picture gets a single scan.
        for (int c = 0; c < components; ++c) separate[c] = {1, {c, 0, 0, 0}, 0, 63, 0, 0};
        cinfo.scan_info = separate;
        cinfo.num_scans = components;
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (kind.orientation != 1) {
        // "Exif", then a big-endian TIFF header and one directory of one entry: the orientation.
        const uint8_t exif[] = {
            'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
            8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, static_cast<uint8_t>(kind.orientation),
            0,   0,   0,   0,    0,    0};
        // APP1 markers must be written after jpeg_start_compress and before the first scanline.
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    std::vector<uint8_t> row(static_cast<size_t>(picture.width()) * static_cast<size_t>(components));
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < picture.width(); ++x) {
            const Pixel p = picture.pixel(x, y);
            if (kind.grey) {
                // A grey JPEG takes only the green channel, with no mixing of red and blue.
                row[static_cast<size_t>(x)] = p.g;
                continue;
            }
            row[static_cast<size_t>(x) * 3] = p.r;
            row[static_cast<size_t>(x) * 3 + 1] = p.g;
            row[static_cast<size_t>(x) * 3 + 2] = p.b;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

bool writeFileBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checking good() after close also catches a failure that shows up only when the file is
    // flushed.
    return out.good();
}

namespace {

// Writes a PNG a row at a time: `header` sets its kind and size, `row(y, bytes)` fills row y of
// `rowBytes` bytes as stored.
bool writePngRows(const std::filesystem::path& file, int height, size_t rowBytes,
                  const std::function<void(png_structp, png_infop)>& header,
                  const std::function<void(int, png_byte*)>& row) {
    // The file is opened first, so a failed open returns before any libpng structure exists.
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // The row buffer is made before setjmp, so a libpng error that jumps back lands after its
    // construction and it is still freed on return.
    std::vector<png_byte> bytes(rowBytes);
    bool written = png && info;
    // setjmp returns nonzero when libpng jumps back on an error; writing stops, and the structures
    // and file are still closed below.
    if (written && setjmp(png_jmpbuf(png))) written = false;
    if (written) {
        png_init_io(png, out);
        header(png, info);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            row(y, bytes.data());
            png_write_row(png, bytes.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    // False if the close fails or if writing failed, even when the other step succeeded.
    return std::fclose(out) == 0 && written;
}

}  // namespace

bool writePageWithSymbol(const std::filesystem::path& file, int width, int height, const Symbol& symbol, int x0, int y0,
                         int module) {
    // Each row as palette indexes, a bit a pixel: 0 white, 1 black.
    auto header = [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1,
                     PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_color palette[2] = {{255, 255, 255}, {0, 0, 0}};
        png_set_PLTE(png, info, palette, 2);
    };
    // At one bit a pixel, a row takes its width in bits rounded up to bytes: a width of 10 needs 2
    // bytes.
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    return writePngRows(file, height, rowBytes, header, [&](int y, png_byte* row) {
        std::fill(row, row + rowBytes, png_byte{0});
        const int sy = y - y0;
        // x is clipped to the page and to the symbol's extent. The bit for pixel x is 0x80 >> (x %
        // 8) in byte x / 8, most significant first: x = 9 sets mask 0x40 in byte 1.
        if (sy >= 0 && sy < symbol.height() * module)
            for (int x = std::max(x0, 0); x < std::min(width, x0 + symbol.width() * module); ++x)
                if (symbol.get((x - x0) / module, sy / module))
                    row[static_cast<size_t>(x) / 8] |= static_cast<png_byte>(0x80 >> (x % 8));
    });
}

bool writeNoisePhotoWithSymbol(const std::filesystem::path& file, int width, int height, const Symbol& symbol,
                               int module) {
    auto header = [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // Level 0 with no filtering makes each row about width × 4 + 1 bytes, so a 1000 × 1000
        // page is about 4 MB.
        png_set_compression_level(png, 0);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    };
    // With 21 modules at 10 pixels, quiet is 40 and side is 290; on a width of 400, x0 is 55.
    const int quiet = 4 * module, side = symbol.width() * module + 2 * quiet;
    const int x0 = (width - side) / 2, y0 = (height - side) / 2;
    // A fixed start, so every file written with the same arguments has the same bytes.
    uint32_t state = 20261216;
    return writePngRows(file, height, static_cast<size_t>(width) * 4, header, [&](int y, png_byte* row) {
        for (int x = 0; x < width; ++x) {
            png_byte* p = row + static_cast<size_t>(x) * 4;
            const int sx = x - x0, sy = y - y0;
            if (sx >= 0 && sy >= 0 && sx < side && sy < side) {
                // Integer division truncates towards zero, so with quiet 40 and module 10, sx = 35
                // gives mx = 0; the sx >= quiet test below keeps the quiet zone white.
                const int mx = (sx - quiet) / module, my = (sy - quiet) / module;
                const bool dark =
                    sx >= quiet && sy >= quiet && mx < symbol.width() && my < symbol.height() && symbol.get(mx, my);
                p[0] = p[1] = p[2] = dark ? 0 : 255;
            } else {
                // The state advances only for pixels outside the white square, so the noise
                // depends on where the square lies.
                state = state * 1664525u + 1013904223u;  // grain of every colour
                p[0] = static_cast<png_byte>(state >> 24);
                p[1] = static_cast<png_byte>(state >> 16);
                p[2] = static_cast<png_byte>(state >> 8);
            }
            p[3] = 255;
        }
    });
}

}  // namespace tesmora::test
