#include "platform/media/ImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

namespace platform {

namespace {

// Files above this size are refused before they are read.
constexpr uint64_t kMaxFileBytes = 512ull * 1024 * 1024;

using ImageExpected = Expected<std::shared_ptr<Image>>;

Unexpected failure(Error::Kind kind, std::string message) {
    return unexpected(kind, std::move(message));
}

std::string tooLarge(int64_t width, int64_t height) {
    return "image is too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
}

Error::Kind kindOfErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return Error::Kind::NotFound;
    case EACCES:
    case EPERM:
    case EROFS: return Error::Kind::Permission;
    case ENOSPC:
    case EDQUOT: return Error::Kind::DiskFull;
    default: return Error::Kind::Io;
    }
}

// Clears the bytes past the pixels of every row (the decoders write only the pixels).
void clearRowPadding(Image& image) {
    const size_t rowBytes = static_cast<size_t>(image.width()) * image.bytesPerPixel();
    const size_t padding = static_cast<size_t>(image.stride()) - rowBytes;
    if (padding == 0) return;
    for (int y = 0; y < image.height(); ++y) std::memset(image.row(y) + rowBytes, 0, padding);
}

void premultiplyBgra(Image& image) {
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* p = image.row(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            const unsigned a = p[3];
            if (a == 255) continue;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
        }
    }
}

uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// ---- reading bytes for the header check ---------------------------------------------------

// Bytes at an offset, from memory or from an open file; fewer than asked at the end.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual size_t readAt(uint64_t offset, uint8_t* out, size_t count) = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t readAt(uint64_t offset, uint8_t* out, size_t count) override {
        if (offset >= size_) return 0;
        const size_t n = std::min<uint64_t>(count, size_ - offset);
        std::memcpy(out, data_ + offset, n);
        return n;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

// A file's bytes. A read that fails ends the bytes there, as the end of the file would, and is
// remembered: the readers then report it (error()) instead of a picture cut short.
class FileSource : public ByteSource {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    size_t readAt(uint64_t offset, uint8_t* out, size_t count) override {
        size_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && !error_) error_ = errno;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return done;
    }
    // The error of the first read that failed (0: none did).
    int error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
};

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool isPng(const uint8_t* data, size_t size) {
    return size >= 8 && std::memcmp(data, kPngSignature, 8) == 0;
}

bool isJpeg(const uint8_t* data, size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

int exifOrientationInTiff(const uint8_t* tiff, size_t size);

// The IHDR chunk: its length, name and checksum, a size and a valid depth and colour type.
Expected<ImageFileInfo> pngInfo(ByteSource& source) {
    uint8_t h[33];
    if (source.readAt(0, h, sizeof h) < sizeof h) return failure(Error::Kind::Corrupt, "image data is truncated (PNG)");
    if (bigEndian32(h + 8) != 13 || std::memcmp(h + 12, "IHDR", 4) != 0)
        return failure(Error::Kind::Corrupt, "image data is corrupt (PNG: IHDR missing)");
    if (crc32(crc32(0, nullptr, 0), h + 12, 17) != bigEndian32(h + 29))
        return failure(Error::Kind::Corrupt, "image data is corrupt (PNG: IHDR checksum)");
    const uint32_t width = bigEndian32(h + 16), height = bigEndian32(h + 20);
    const unsigned depth = h[24], colourType = h[25];
    bool depthOk = false;
    switch (colourType) {
    case 0: depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16; break;
    case 3: depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8; break;
    case 2:
    case 4:
    case 6: depthOk = depth == 8 || depth == 16; break;
    default: break;
    }
    if (!depthOk || h[26] != 0 || h[27] != 0 || h[28] > 1 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        return failure(Error::Kind::Corrupt, "image data is corrupt (PNG: bad IHDR)");
    if (width == 0 || height == 0) return failure(Error::Kind::Invalid, "image has no pixels");
    ImageFileInfo info;
    info.format = ImageFileFormat::Png;
    info.width = static_cast<int>(width);
    info.height = static_cast<int>(height);
    return info;
}

bool isStartOfFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Whether a start-of-frame marker begins a picture stored in several scans, coarse to fine.
bool isProgressive(uint8_t marker) {
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

// The bytes the decoder holds for the coefficients of a whole picture stored in several scans:
// for each component, its 8 × 8 blocks (rounded up to whole sampling units) of 64 two-byte
// coefficients. `sampling` holds each component's horizontal and vertical sampling factors.
int64_t coefficientBytes(int64_t width, int64_t height, const std::vector<std::pair<int, int>>& sampling) {
    int most[2] = {1, 1};
    for (const auto& [h, v] : sampling) most[0] = std::max(most[0], h), most[1] = std::max(most[1], v);
    auto blocks = [](int64_t pixels, int factor, int mostFactor) {
        const int64_t count = (pixels * factor + 8 * mostFactor - 1) / (8 * mostFactor);
        return (count + factor - 1) / factor * factor;
    };
    int64_t bytes = 0;
    for (const auto& [h, v] : sampling) bytes += blocks(width, h, most[0]) * blocks(height, v, most[1]) * 128;
    return bytes;
}

// The most memory reading a picture may take, for the largest picture allowed.
int64_t readingBudget(int64_t maxPixels) {
    return std::min(maxPixels, std::numeric_limits<int64_t>::max() / kReadingBytesPerPixel) * kReadingBytesPerPixel;
}

std::string tooLargeInScans(int64_t width, int64_t height) {
    return "image is too large for a JPEG stored in several scans (" + std::to_string(width) + " x " +
           std::to_string(height) + " pixels)";
}

// The markers up to the start of scan: the frame's size, and the first Exif segment's
// orientation (as the decoder applies it). A picture stored in several scans (progressive, or
// its components one scan each) whose decoding would take more than kReadingBytesPerPixel of
// maxPixels is too large.
Expected<ImageFileInfo> jpegInfo(ByteSource& source, int64_t maxPixels) {
    const auto truncated = [] { return failure(Error::Kind::Corrupt, "image data is truncated (JPEG)"); };
    uint64_t pos = 2;
    int width = -1, height = -1;
    int orientation = 0;  // 0: no Exif segment seen yet
    bool progressive = false, separateScans = false;
    std::vector<std::pair<int, int>> sampling;
    std::vector<uint8_t> segment;
    for (;;) {
        uint8_t m[4];
        if (source.readAt(pos, m, 2) < 2) return truncated();
        if (m[0] != 0xFF) return failure(Error::Kind::Corrupt, "image data is corrupt (JPEG: marker expected)");
        const uint8_t marker = m[1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD9) break;                                   // end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
            pos += 2;
            continue;
        }
        if (marker == 0xDA) {
            // The start of the first scan: fewer components than the frame's means one scan each.
            uint8_t n = 0;
            if (source.readAt(pos + 4, &n, 1) == 1 && !sampling.empty() && n < sampling.size()) separateScans = true;
            break;
        }
        if (source.readAt(pos + 2, m + 2, 2) < 2) return truncated();
        const size_t length = static_cast<size_t>(m[2]) << 8 | m[3];
        if (length < 2) return failure(Error::Kind::Corrupt, "image data is corrupt (JPEG: bad segment length)");
        if (isStartOfFrame(marker) && width < 0) {
            uint8_t f[6];
            if (length < 8) return failure(Error::Kind::Corrupt, "image data is corrupt (JPEG: bad frame header)");
            if (source.readAt(pos + 4, f, 6) < 6) return truncated();
            height = f[1] << 8 | f[2];
            width = f[3] << 8 | f[4];
            progressive = isProgressive(marker);
            // Each component: its identifier, its sampling factors (4 bits each way) and table.
            std::vector<uint8_t> components(3 * static_cast<size_t>(f[5]));
            if (length >= 8 + components.size() &&
                source.readAt(pos + 10, components.data(), components.size()) == components.size())
                for (size_t i = 0; i < components.size(); i += 3)
                    sampling.emplace_back(std::max(1, components[i + 1] >> 4), std::max(1, components[i + 1] & 15));
        } else if (marker == 0xE1 && orientation == 0 && length >= 8) {
            segment.resize(length - 2);
            if (source.readAt(pos + 4, segment.data(), segment.size()) < segment.size()) return truncated();
            if (std::memcmp(segment.data(), "Exif\0\0", 6) == 0)
                orientation = exifOrientationInTiff(segment.data() + 6, segment.size() - 6);
        }
        pos += 2 + length;
    }
    if (width < 0) return truncated();
    if (width == 0 || height == 0) return failure(Error::Kind::Invalid, "image has no pixels");
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if ((progressive || separateScans) && pixels <= maxPixels) {
        const int64_t picture = pixels * (sampling.size() == 1 ? 1 : 4);
        if (picture + coefficientBytes(width, height, sampling) > readingBudget(maxPixels))
            return failure(Error::Kind::TooLarge, tooLargeInScans(width, height));
    }
    ImageFileInfo info;
    info.format = ImageFileFormat::Jpeg;
    info.orientation = orientation == 0 ? 1 : orientation;
    const bool turned = info.orientation >= 5;
    info.width = turned ? height : width;
    info.height = turned ? width : height;
    return info;
}

Expected<ImageFileInfo> infoFrom(ByteSource& source, int64_t maxPixels) {
    uint8_t head[8];
    const size_t n = source.readAt(0, head, sizeof head);
    if (n == 0) return failure(Error::Kind::Invalid, "image data is empty");
    if (!isPng(head, n) && !isJpeg(head, n))
        return failure(Error::Kind::Unsupported, "image data is not a PNG or JPEG image");
    Expected<ImageFileInfo> info = isPng(head, n) ? pngInfo(source) : jpegInfo(source, maxPixels);
    if (info && static_cast<int64_t>(info->width) * info->height > maxPixels)
        return failure(Error::Kind::TooLarge, tooLarge(info->width, info->height));
    return info;
}

// ---- PNG decoding ---------------------------------------------------------------------------

std::string pngError(const png_image& image) {
    std::string message = image.message;
    if (message.find("end of data") != std::string::npos || message.find("EOF") != std::string::npos ||
        message.find("Read Error") != std::string::npos || message.find("Not enough image data") != std::string::npos)
        return "image data is truncated (PNG)";
    return "image data is corrupt (PNG: " + message + ")";
}

// Whether a palette file's colours are read as they are stored: no chunk before the image data
// names a gamma, colour space or profile (which the reader would convert from) or transparency.
// The colours are then the palette's own, and an index past its end reads as opaque black.
bool plainPalette(ByteSource& source, uint64_t size) {
    uint64_t at = 8;  // past the signature
    while (at + 8 <= size) {
        uint8_t head[8];
        if (source.readAt(at, head, sizeof head) < sizeof head) return false;
        const uint32_t length = bigEndian32(head);
        const uint8_t* type = head + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) return true;
        for (const char* named : {"gAMA", "cHRM", "sRGB", "iCCP", "tRNS"})
            if (std::memcmp(type, named, 4) == 0) return false;
        if (length > size - at - 12) return false;  // the reader reports what is wrong
        at += 12 + static_cast<uint64_t>(length);
    }
    return false;
}

// Fills BGRA rows from the palette indexes stored at the start of each row (one byte a pixel),
// from the right so that no index is overwritten before it is read.
void expandPaletteRows(Image& out, const uint8_t* colormap, int entries) {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = colormap + 4 * i;
        const uint32_t opaqueBlack = 0xFF000000u;  // B, G, R, A in memory
        colours[i] =
            i < entries ? uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | 0xFF000000u : opaqueBlack;
    }
    const int width = out.width();
    for (int y = 0; y < out.height(); ++y) {
        uint8_t* row = out.row(y);
        for (int x = width - 1; x >= 0; --x) {
            const uint32_t colour = colours[row[x]];
            std::memcpy(row + 4 * static_cast<size_t>(x), &colour, 4);
        }
    }
}

// One row's indexes (one byte a pixel) from its filtered bytes `in` and its filter; `prior` is
// the row above, unfiltered, or null for the first row. `out` may lie before `in` in the same
// buffer. False for an unknown filter.
bool unfilterRow(uint8_t filter, const uint8_t* in, uint8_t* out, const uint8_t* prior, size_t width) {
    switch (filter) {
    case 0: std::memmove(out, in, width); return true;
    case 1:
        for (size_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(in[x] + (x > 0 ? out[x - 1] : 0));
        return true;
    case 2:
        for (size_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(in[x] + (prior ? prior[x] : 0));
        return true;
    case 3:
        for (size_t x = 0; x < width; ++x) {
            const int left = x > 0 ? out[x - 1] : 0, up = prior ? prior[x] : 0;
            out[x] = static_cast<uint8_t>(in[x] + ((left + up) >> 1));
        }
        return true;
    case 4:
        for (size_t x = 0; x < width; ++x) {
            const int a = x > 0 ? out[x - 1] : 0, b = prior ? prior[x] : 0, c = x > 0 && prior ? prior[x - 1] : 0;
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            out[x] = static_cast<uint8_t>(in[x] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
        }
        return true;
    default: return false;
    }
}

// The indexes of an 8-bit palette file that is not interlaced, whose image data (every chunk of
// it whole and checked) is one zlib stream of exactly the rows and is followed by the end chunk
// and nothing else, each row's indexes at the start of its picture row; and its palette
// (BGRA, opaque). False for any other file, or any fault in one, which the reader then reads
// (and reports) itself; the rows may then have been written.
//
// The reader inflates the stream a row at a time into a row of its own, so that most of it goes
// through zlib's slow loop. Here it is inflated whole, a piece of a chunk at a time, into the last
// bytes of the picture, then each stored row (a filter byte, then the filtered indexes) is
// unfiltered into its row: a row's indexes end before its stored row begins, so no stored byte
// is overwritten before it is read.
bool readPaletteIndexes(ByteSource& source, uint64_t size, Image& out, uint8_t (&colormap)[4 * 256], int& entries) {
    const size_t width = static_cast<size_t>(out.width()), height = static_cast<size_t>(out.height());
    uint8_t head[33];
    if (size < 33 || source.readAt(0, head, sizeof head) < sizeof head || bigEndian32(head + 8) != 13 ||
        std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    const uint8_t* header = head + 16;
    if (bigEndian32(header) != width || bigEndian32(header + 4) != height || header[8] != 8 || header[9] != 3 ||
        header[10] != 0 || header[11] != 0 || header[12] != 0)
        return false;
    // The chunk at `at`, when it lies within the file: its data's length and its type.
    struct Chunk {
        uint32_t length = 0;
        uint8_t type[4] = {};
        bool is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
    };
    auto chunkAt = [&](uint64_t at, Chunk& chunk) {
        uint8_t bytes[8];
        if (at > size || size - at < 12 || source.readAt(at, bytes, sizeof bytes) < sizeof bytes) return false;
        chunk.length = bigEndian32(bytes);
        std::memcpy(chunk.type, bytes + 4, 4);
        return chunk.length <= size - at - 12;
    };
    auto storedCrc = [&](uint64_t at, const Chunk& chunk, uint32_t& crc) {
        uint8_t bytes[4];
        if (source.readAt(at + 8 + chunk.length, bytes, sizeof bytes) < sizeof bytes) return false;
        crc = bigEndian32(bytes);
        return true;
    };
    uint64_t at = 33;
    Chunk chunk;
    entries = -1;
    for (; chunkAt(at, chunk) && !chunk.is("IDAT"); at += 12 + static_cast<uint64_t>(chunk.length)) {
        if (!chunk.is("PLTE")) continue;
        if (entries >= 0 || chunk.length == 0 || chunk.length % 3 != 0 || chunk.length > 3 * 256) return false;
        uint8_t palette[3 * 256];
        if (source.readAt(at + 8, palette, chunk.length) < chunk.length) return false;
        entries = static_cast<int>(chunk.length / 3);
        for (int i = 0; i < entries; ++i) {
            const uint8_t* rgb = palette + 3 * i;
            uint8_t* bgra = colormap + 4 * i;
            bgra[0] = rgb[2], bgra[1] = rgb[1], bgra[2] = rgb[0], bgra[3] = 255;
        }
    }
    // The stream must name the largest window, 32 KB, as far back as any distance reaches: the
    // reader keeps only as many bytes as the header names, where here every byte inflated so far
    // stays, so a stream reaching further back than its header names reads only here.
    uint8_t streamHeader = 0;
    if (entries < 0 || !chunkAt(at, chunk) || chunk.length < 2 || source.readAt(at + 8, &streamHeader, 1) < 1 ||
        streamHeader != 0x78)
        return false;

    const size_t stored = width + 1, stride = static_cast<size_t>(out.stride());
    if (stride < 4 * width) return false;
    const size_t storedBytes = stored * height;
    if (storedBytes > std::numeric_limits<uInt>::max()) return false;
    uint8_t* const first = out.row(0);
    uint8_t* const storedRows = first + stride * height - storedBytes;
    z_stream stream{};
    if (inflateInit2(&stream, 15) != Z_OK) return false;
    struct End {
        z_stream& s;
        ~End() { inflateEnd(&s); }
    } end{stream};
    stream.next_out = storedRows;
    stream.avail_out = static_cast<uInt>(storedBytes);
    int status = Z_OK;
    std::vector<uint8_t> piece;
    for (; chunkAt(at, chunk) && chunk.is("IDAT"); at += 12 + static_cast<uint64_t>(chunk.length)) {
        if (status == Z_STREAM_END) return false;  // a chunk after the stream's end
        // The chunk's data a piece at a time, inflated and summed as it comes; its checksum last.
        uLong crc = crc32_z(crc32_z(0, nullptr, 0), chunk.type, 4);
        for (uint32_t done = 0; done < chunk.length;) {
            const uint32_t count = std::min<uint32_t>(chunk.length - done, 1u << 16);
            piece.resize(count);
            if (source.readAt(at + 8 + done, piece.data(), count) < count) return false;
            crc = crc32_z(crc, piece.data(), count);
            if (status == Z_STREAM_END) return false;  // data after the stream's end
            stream.next_in = piece.data();
            stream.avail_in = count;
            while (stream.avail_in > 0 && status == Z_OK) status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) return false;
            if (stream.avail_in != 0) return false;  // data after the stream's end
            done += count;
        }
        uint32_t expected = 0;
        if (!storedCrc(at, chunk, expected) || crc != expected) return false;
    }
    if (status != Z_STREAM_END || stream.avail_out != 0) return false;
    // Then the end chunk, last in the file.
    uint32_t endCrc = 0;
    if (!chunkAt(at, chunk) || chunk.length != 0 || at + 12 != size || !chunk.is("IEND") ||
        !storedCrc(at, chunk, endCrc) || endCrc != crc32_z(crc32_z(0, nullptr, 0), chunk.type, 4))
        return false;

    const uint8_t* prior = nullptr;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = storedRows + y * stored;
        uint8_t* indexes = first + y * stride;
        if (!unfilterRow(row[0], row + 1, indexes, prior, width)) return false;
        prior = indexes;
    }
    return true;
}

// A PNG of `size` bytes from `source`, which libpng reads through `begin` (from memory, or from
// the file a little at a time).
template <typename Begin>
ImageExpected decodePng(ByteSource& source, uint64_t size, Begin begin, int64_t maxPixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!begin(image)) {
        std::string error = pngError(image);
        png_image_free(&image);
        return failure(Error::Kind::Corrupt, error);
    }
    if (image.width == 0 || image.height == 0) {
        png_image_free(&image);
        return failure(Error::Kind::Invalid, "image has no pixels");
    }
    if (static_cast<int64_t>(image.width) * image.height > maxPixels) {
        auto error = tooLarge(image.width, image.height);
        png_image_free(&image);
        return failure(Error::Kind::TooLarge, error);
    }
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const bool grey = (image.format & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA)) == 0;
    // An opaque palette file read as it is stored is read as its indexes, then turned into
    // colours through its palette here (the reader's own expansion does the same a pixel at a
    // time, through several steps).
    const bool indexes = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0 && !alpha &&
                         (image.flags & PNG_IMAGE_FLAG_COLORSPACE_NOT_sRGB) == 0 && plainPalette(source, size);
    image.format = indexes ? PNG_FORMAT_BGRA_COLORMAP : grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGRA;
    std::shared_ptr<Image> out;
    try {
        // Every pixel is written by the decoder; only row padding is cleared.
        out = Image::createForOverwrite(static_cast<int>(image.width), static_cast<int>(image.height),
                                        grey ? PixelFormat::Grey8 : PixelFormat::BGRA32);
    } catch (const std::exception&) {
        png_image_free(&image);
        return failure(Error::Kind::TooLarge, tooLarge(image.width, image.height));
    }
    uint8_t colormap[4 * 256] = {};
    int entries = static_cast<int>(std::min<png_uint_32>(image.colormap_entries, 256));
    if (indexes) {
        int stored = 0;
        if (readPaletteIndexes(source, size, *out, colormap, stored) && stored == entries) {
            png_image_free(&image);
            expandPaletteRows(*out, colormap, entries);
            clearRowPadding(*out);
            return out;
        }
        std::memset(colormap, 0, sizeof colormap);
        image.colormap_entries = 256;
    }
    if (!png_image_finish_read(&image, nullptr, out->data(), out->stride(), indexes ? colormap : nullptr)) {
        std::string error = pngError(image);
        png_image_free(&image);
        return failure(Error::Kind::Corrupt, error);
    }
    if (indexes) expandPaletteRows(*out, colormap, entries);
    clearRowPadding(*out);
    if (alpha) premultiplyBgra(*out);
    return out;
}

// ---- JPEG decoding --------------------------------------------------------------------------

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    bool truncated = false;
    char message[JMSG_LENGTH_MAX] = {};
};

void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void jpegEmitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (level < 0) {
        // A warning. Running out of data means the file was cut short: the decoder would
        // otherwise fill the rest of the picture with grey and report success.
        if (cinfo->err->msg_code == JWRN_JPEG_EOF) err->truncated = true;
        cinfo->err->num_warnings++;
    }
}

std::string jpegError(const JpegErrorManager& err) {
    if (err.truncated || err.pub.msg_code == JERR_INPUT_EOF || err.pub.msg_code == JERR_INPUT_EMPTY)
        return "image data is truncated (JPEG)";
    return std::string("image data is corrupt (JPEG: ") + err.message + ")";
}

// libjpeg's input from a ByteSource, a buffer at a time. At the end of the data it warns and
// ends the image, as its own sources do (the error manager tells the file was cut short).
struct JpegSource {
    jpeg_source_mgr pub;
    ByteSource* source;
    uint64_t offset;
    bool started;
    JOCTET buffer[1 << 16];
    static constexpr JOCTET kEnd[2] = {0xFF, JPEG_EOI};
};

void jpegInitSource(j_decompress_ptr) {}
void jpegTermSource(j_decompress_ptr) {}

boolean jpegFillInput(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    const size_t n = src->source->readAt(src->offset, src->buffer, sizeof src->buffer);
    if (n == 0) {
        if (!src->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->pub.next_input_byte = JpegSource::kEnd;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    src->offset += n;
    src->started = true;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

void jpegSkipInput(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<JpegSource*>(cinfo->src);
    if (count <= 0) return;
    const size_t skip = static_cast<size_t>(count);
    if (skip <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += skip;
        src->pub.bytes_in_buffer -= skip;
        return;
    }
    src->offset += skip - src->pub.bytes_in_buffer;
    src->pub.bytes_in_buffer = 0;
}

void jpegSourceFrom(jpeg_decompress_struct& cinfo, JpegSource& src, ByteSource& source) {
    src.pub.init_source = jpegInitSource;
    src.pub.fill_input_buffer = jpegFillInput;
    src.pub.skip_input_data = jpegSkipInput;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = jpegTermSource;
    src.pub.next_input_byte = nullptr;
    src.pub.bytes_in_buffer = 0;
    src.source = &source;
    src.offset = 0;
    src.started = false;
    cinfo.src = &src.pub;
}

int exifOrientationOf(ByteSource& source, uint64_t size);

// Rows of a picture turned as an EXIF orientation asks: rows [first, first + count) of a
// `width` × `height` picture (row `first` at `rows`, rows `stride` bytes apart) are copied to
// where they go in `out`, already of the turned size. Output pixel (ox, oy) comes from picture
// pixel (x0 + ox·dxx + oy·dxy, y0 + ox·dyx + oy·dyy); the output is walked in tiles so that a
// turn by a quarter reads the picture a few rows at a time.
template <size_t Bytes>
void turnRows(const uint8_t* rows, ptrdiff_t stride, int width, int height, int first, int count, Image& out,
              int orientation) {
    const int w = width, h = height;
    int x0 = 0, y0 = 0, dxx = 1, dxy = 0, dyx = 0, dyy = 1;
    switch (orientation) {
    case 2: x0 = w - 1, dxx = -1; break;                                          // mirrored
    case 3: x0 = w - 1, y0 = h - 1, dxx = -1, dyy = -1; break;                    // upside down
    case 4: y0 = h - 1, dyy = -1; break;                                          // mirrored vertically
    case 5: dxx = 0, dxy = 1, dyx = 1, dyy = 0; break;                            // transposed
    case 6: y0 = h - 1, dxx = 0, dxy = 1, dyx = -1, dyy = 0; break;               // turned a quarter clockwise
    case 7: x0 = w - 1, y0 = h - 1, dxx = 0, dxy = -1, dyx = -1, dyy = 0; break;  // transversed
    case 8: x0 = w - 1, dxx = 0, dxy = -1, dyx = 1, dyy = 0; break;               // turned a quarter anticlockwise
    default: break;
    }
    // Where the rows go: a band of the output's rows (turned by a half or mirrored) or of its
    // columns (turned by a quarter), the whole of it the other way.
    const int last = first + count - 1;
    int oxBegin = 0, oxEnd = out.width(), oyBegin = 0, oyEnd = out.height();
    if (dyy != 0) {
        oyBegin = dyy > 0 ? first - y0 : y0 - last;
        oyEnd = oyBegin + count;
    } else {
        oxBegin = dyx > 0 ? first - y0 : y0 - last;
        oxEnd = oxBegin + count;
    }
    const ptrdiff_t stepX = dxx * static_cast<ptrdiff_t>(Bytes) + dyx * stride;
    const ptrdiff_t stepY = dxy * static_cast<ptrdiff_t>(Bytes) + dyy * stride;
    // The offset of output pixel (0, 0)'s picture pixel from row `first`, which may lie outside
    // the rows: only the offsets of the pixels copied are taken from it.
    const ptrdiff_t origin = (y0 - first) * stride + x0 * static_cast<ptrdiff_t>(Bytes);
    constexpr int kTile = 64;
    for (int ty = oyBegin; ty < oyEnd; ty += kTile) {
        const int yEnd = std::min(ty + kTile, oyEnd);
        for (int tx = oxBegin; tx < oxEnd; tx += kTile) {
            const int xEnd = std::min(tx + kTile, oxEnd);
            for (int oy = ty; oy < yEnd; ++oy) {
                const uint8_t* src = rows + (origin + oy * stepY + tx * stepX);
                uint8_t* dest = out.row(oy) + static_cast<size_t>(tx) * Bytes;
                for (int ox = tx; ox < xEnd; ++ox, src += stepX, dest += Bytes) std::memcpy(dest, src, Bytes);
            }
        }
    }
}

void turnRowsOf(const uint8_t* rows, ptrdiff_t stride, int bytesPerPixel, int width, int height, int first, int count,
                Image& out, int orientation) {
    if (bytesPerPixel == 1)
        turnRows<1>(rows, stride, width, height, first, count, out, orientation);
    else
        turnRows<4>(rows, stride, width, height, first, count, out, orientation);
}

// A JPEG of `size` bytes from `source`. A picture the EXIF orientation turns is decoded a band
// of rows at a time, each band turned into place: no second copy of the whole picture is made.
ImageExpected decodeJpeg(ByteSource& source, uint64_t size, int64_t maxPixels) {
    const int orientation = exifOrientationOf(source, size);
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.emit_message = jpegEmitMessage;
    // Everything that must survive a longjmp lives outside this frame's registers.
    std::shared_ptr<Image> out;
    std::shared_ptr<Image> band;
    std::string error;
    std::vector<uint8_t> cmykRow;
    auto input = std::make_unique<JpegSource>();

    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return failure(Error::Kind::Corrupt, jpegError(err));
    }
    jpeg_create_decompress(&cinfo);
    jpegSourceFrom(cinfo, *input, source);
    jpeg_read_header(&cinfo, TRUE);
    if (err.truncated) {
        jpeg_destroy_decompress(&cinfo);
        return failure(Error::Kind::Corrupt, jpegError(err));
    }
    if (cinfo.image_width == 0 || cinfo.image_height == 0) {
        jpeg_destroy_decompress(&cinfo);
        return failure(Error::Kind::Invalid, "image has no pixels");
    }
    if (static_cast<int64_t>(cinfo.image_width) * cinfo.image_height > maxPixels) {
        error = tooLarge(cinfo.image_width, cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return failure(Error::Kind::TooLarge, error);
    }
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    // What the decoder may hold besides the picture: a picture stored in several scans has all its
    // coefficients held at once, and one whose coefficients would take more is refused.
    {
        const int64_t picture = static_cast<int64_t>(cinfo.image_width) * cinfo.image_height * (grey ? 1 : 4);
        cinfo.mem->max_memory_to_use = static_cast<long>(std::max<int64_t>(readingBudget(maxPixels) - picture, 1));
    }
    if (setjmp(err.jump)) {
        const bool scansTooLarge = err.pub.msg_code == JERR_NO_BACKING_STORE;
        error = scansTooLarge ? tooLargeInScans(cinfo.image_width, cinfo.image_height) : jpegError(err);
        jpeg_destroy_decompress(&cinfo);
        return failure(scansTooLarge ? Error::Kind::TooLarge : Error::Kind::Corrupt, error);
    }
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width), height = static_cast<int>(cinfo.output_height);
    const PixelFormat format = grey ? PixelFormat::Grey8 : PixelFormat::BGRA32;
    const bool turned = orientation >= 2 && orientation <= 8;
    constexpr int kBand = 64;
    try {
        // Every row is written by the decoder (or turned into place); only row padding is cleared.
        const bool swapSides = orientation >= 5 && orientation <= 8;
        out = Image::createForOverwrite(swapSides ? height : width, swapSides ? width : height, format);
        if (turned) band = Image::createForOverwrite(width, std::min(kBand, height), format);
    } catch (const std::exception&) {
        error = tooLarge(cinfo.output_width, cinfo.output_height);
        jpeg_destroy_decompress(&cinfo);
        return failure(Error::Kind::TooLarge, error);
    }
    if (cmyk) cmykRow.resize(static_cast<size_t>(cinfo.output_width) * 4);
    // Adobe writes CMYK inverted; so do nearly all CMYK JPEGs.
    const bool adobeInverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int row = static_cast<int>(cinfo.output_scanline);
        uint8_t* dest = turned ? band->row(row % kBand) : out->row(row);
        JSAMPROW rowPtr = cmyk ? cmykRow.data() : dest;
        jpeg_read_scanlines(&cinfo, &rowPtr, 1);
        if (cmyk) {
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
                unsigned c = cmykRow[x * 4], m = cmykRow[x * 4 + 1], y = cmykRow[x * 4 + 2], k = cmykRow[x * 4 + 3];
                if (!adobeInverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                dest[x * 4 + 0] = static_cast<uint8_t>(y * k / 255);
                dest[x * 4 + 1] = static_cast<uint8_t>(m * k / 255);
                dest[x * 4 + 2] = static_cast<uint8_t>(c * k / 255);
                dest[x * 4 + 3] = 255;
            }
        }
        if (err.truncated) break;
        // A full band, or the last rows, into their place in the turned picture.
        if (turned && (row % kBand == kBand - 1 || row + 1 == height))
            turnRowsOf(band->data(), band->stride(), band->bytesPerPixel(), width, height, row - row % kBand,
                       row % kBand + 1, *out, orientation);
    }
    if (err.truncated) {
        jpeg_destroy_decompress(&cinfo);
        return failure(Error::Kind::Corrupt, jpegError(err));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (err.truncated) return failure(Error::Kind::Corrupt, jpegError(err));
    clearRowPadding(*out);
    return out;
}

// ---- EXIF -----------------------------------------------------------------------------------

struct TiffReader {
    const uint8_t* data;
    size_t size;
    bool littleEndian;
    bool u16(size_t at, unsigned& v) const {
        if (at + 2 > size) return false;
        v = littleEndian ? data[at] | data[at + 1] << 8 : data[at] << 8 | data[at + 1];
        return true;
    }
    bool u32(size_t at, uint32_t& v) const {
        if (at + 4 > size) return false;
        const uint8_t* p = data + at;
        v = littleEndian ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                         : bigEndian32(p);
        return true;
    }
};

int exifOrientationInTiff(const uint8_t* tiff, size_t size) {
    if (size < 8) return 1;
    TiffReader r{tiff, size, false};
    if (tiff[0] == 'I' && tiff[1] == 'I')
        r.littleEndian = true;
    else if (!(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    unsigned magic = 0;
    uint32_t ifd = 0;
    if (!r.u16(2, magic) || magic != 42 || !r.u32(4, ifd)) return 1;
    unsigned count = 0;
    if (!r.u16(ifd, count)) return 1;
    for (unsigned i = 0; i < count; ++i) {
        const size_t entry = static_cast<size_t>(ifd) + 2 + static_cast<size_t>(i) * 12;
        unsigned tag = 0, type = 0, value = 0;
        uint32_t n = 0;
        if (!r.u16(entry, tag) || !r.u16(entry + 2, type) || !r.u32(entry + 4, n)) return 1;
        if (tag != 0x0112) continue;
        if (type != 3 || n < 1 || !r.u16(entry + 8, value)) return 1;
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

// The orientation of a JPEG's first APP1 Exif segment, among the segments before its image data;
// 1 when there is none, or the segments up to it are not well formed.
int exifOrientationOf(ByteSource& source, uint64_t size) {
    uint8_t m[6];
    if (size < 4 || source.readAt(0, m, 2) < 2 || m[0] != 0xFF || m[1] != 0xD8) return 1;
    uint64_t pos = 2;
    std::vector<uint8_t> segment;
    while (pos + 4 <= size) {
        if (source.readAt(pos, m, 4) < 4 || m[0] != 0xFF) return 1;
        const uint8_t marker = m[1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)  // start of scan or end of image: no more headers
            return 1;
        const size_t length = static_cast<size_t>(m[2]) << 8 | m[3];
        if (length < 2 || pos + 2 + length > size) return 1;
        const size_t segmentSize = length - 2;
        if (marker == 0xE1 && segmentSize >= 6) {
            if (source.readAt(pos + 4, m, 6) < 6) return 1;
            if (std::memcmp(m, "Exif\0\0", 6) == 0) {
                segment.resize(segmentSize - 6);
                if (source.readAt(pos + 10, segment.data(), segment.size()) < segment.size()) return 1;
                return exifOrientationInTiff(segment.data(), segment.size());
            }
        }
        pos += 2 + length;
    }
    return 1;
}

// ---- PNG encoding ---------------------------------------------------------------------------

// The pixel as a 32-bit key: the stored bytes, with the ignored fourth byte of BGRX32 set.
inline uint32_t pixelKey(const uint8_t* p, uint32_t alphaOr) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v | alphaOr;
}

// Up to 256 distinct pixel keys in the order first met, with a small hash for their indexes.
class ColourTable {
public:
    static constexpr int kMaxColours = 256;
    ColourTable() { std::fill(std::begin(slots_), std::end(slots_), int16_t{-1}); }
    int count() const { return count_; }
    uint32_t colour(int index) const { return colours_[index]; }
    // The index of a key, added when new; -1 when the table is full.
    int indexOf(uint32_t key) {
        uint32_t slot = hash(key);
        for (;;) {
            const int16_t at = slots_[slot];
            if (at < 0) break;
            if (colours_[at] == key) return at;
            slot = (slot + 1) & (kSlots - 1);
        }
        if (count_ == kMaxColours) return -1;
        colours_[count_] = key;
        slots_[slot] = static_cast<int16_t>(count_);
        return count_++;
    }

private:
    static constexpr uint32_t kSlots = 1024;
    static uint32_t hash(uint32_t key) { return (key * 2654435761u) >> 22; }
    uint32_t colours_[kMaxColours] = {};
    int16_t slots_[kSlots];
    int count_ = 0;
};

// What goes into the PNG: its colour type and depth, the packed rows, and the palette.
struct PngRows {
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    size_t rowBytes = 0;
    std::unique_ptr<uint8_t[]> rows;  // height × rowBytes, every byte written
    std::vector<png_color> palette;
    std::vector<png_byte> transparency;  // alpha of the first palette entries (the rest are opaque)

    void allocate(int width, int height, int bitsPerPixel) {
        rowBytes = (static_cast<size_t>(width) * bitsPerPixel + 7) / 8;
        rows.reset(new uint8_t[rowBytes * static_cast<size_t>(height)]);
    }
    uint8_t* row(int y) { return rows.get() + rowBytes * static_cast<size_t>(y); }
};

// The 32-bit key of the fourth byte set to 255 (the alpha of BGRX32 pixels, which is ignored).
uint32_t opaqueAlphaKey() {
    const uint8_t bytes[4] = {0, 0, 0, 255};
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

// A stored pixel key as the straight (not premultiplied) colour and alpha libpng takes.
Pixel straightPixel(uint32_t key, PixelFormat format) {
    uint8_t b[4];
    std::memcpy(b, &key, 4);
    Pixel p = format == PixelFormat::RGBA32 ? Pixel{b[0], b[1], b[2], b[3]} : Pixel{b[2], b[1], b[0], b[3]};
    if (format == PixelFormat::BGRX32) p.a = 255;
    if (p.a != 255) {
        auto straight = [&](uint8_t v) {
            return p.a == 0 ? uint8_t{0} : static_cast<uint8_t>(std::min(255, (v * 255 + p.a / 2) / p.a));
        };
        p = Pixel{straight(p.r), straight(p.g), straight(p.b), p.a};
    }
    return p;
}

// 8 bits in reverse order: the first pixel of a group of eight goes to the top bit.
struct ReversedBits {
    uint8_t table[256];
    ReversedBits() {
        for (int v = 0; v < 256; ++v) {
            int r = 0;
            for (int b = 0; b < 8; ++b)
                if (v & (1 << b)) r |= 0x80 >> b;
            table[v] = static_cast<uint8_t>(r);
        }
    }
};
const ReversedBits kReversed;

// Packs a 32-bit image as one bit per pixel, on the bet that it holds at most two colours
// (a code, a badge): bit 0 for the first pixel's colour, 1 for the other. False as soon as a
// third colour turns up.
bool packTwoColours(const Image& image, PngRows& out, uint32_t colours[2], int& count) {
    const uint32_t alphaOr = image.format() == PixelFormat::BGRX32 ? opaqueAlphaKey() : 0;
    const int width = image.width();
    uint32_t c0 = pixelKey(image.row(0), alphaOr), c1 = c0;
    bool second = false;
    // Bits of up to eight pixels; false for a third colour.
    auto slowBits = [&](const uint8_t* p, int n, unsigned& bits) {
        bits = 0;
        for (int i = 0; i < n; ++i, p += 4) {
            const uint32_t key = pixelKey(p, alphaOr);
            if (key == c0) continue;
            if (!second) {
                c1 = key;
                second = true;
            } else if (key != c1) {
                return false;
            }
            bits |= 0x80u >> i;
        }
        return true;
    };
    const size_t pixelBytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < image.height(); ++y) {
        const uint8_t* p = image.row(y);
        uint8_t* dest = out.row(y);
        // A row like the one above (a code's module rows repeat) packs as that row did: it holds
        // no colour the row above did not.
        if (y > 0 && std::memcmp(p, image.row(y - 1), pixelBytes) == 0) {
            std::memcpy(dest, out.row(y - 1), out.rowBytes);
            continue;
        }
        int x = 0;
#if defined(__SSE2__)
        const __m128i orAlpha = _mm_set1_epi32(static_cast<int>(alphaOr));
        for (; x + 8 <= width; x += 8, p += 32) {
            const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), orAlpha);
            const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), orAlpha);
            const __m128i k0 = _mm_set1_epi32(static_cast<int>(c0)), k1 = _mm_set1_epi32(static_cast<int>(c1));
            const int m0 = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, k0))) |
                           _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, k0))) << 4;
            const int m1 = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, k1))) |
                           _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, k1))) << 4;
            if ((m0 | m1) == 0xFF) {
                *dest++ = second ? kReversed.table[m1 & ~m0] : 0;
                continue;
            }
            unsigned bits;
            if (!slowBits(p, 8, bits)) return false;
            *dest++ = static_cast<uint8_t>(bits);
        }
#endif
        for (; x < width; x += 8, p += 32) {
            unsigned bits;
            if (!slowBits(p, std::min(8, width - x), bits)) return false;
            *dest++ = static_cast<uint8_t>(bits);
        }
    }
    colours[0] = c0;
    colours[1] = c1;
    count = second ? 2 : 1;
    return true;
}

// The palette entries (straight colours) and the transparency entries up to the last
// translucent colour.
void setPalette(PngRows& out, const uint32_t* colours, int count, PixelFormat format) {
    out.palette.resize(static_cast<size_t>(count));
    size_t transparent = 0;
    std::vector<png_byte> alpha(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const Pixel p = straightPixel(colours[i], format);
        out.palette[static_cast<size_t>(i)] = png_color{p.r, p.g, p.b};
        alpha[static_cast<size_t>(i)] = p.a;
        if (p.a != 255) transparent = static_cast<size_t>(i) + 1;
    }
    alpha.resize(transparent);
    out.transparency = std::move(alpha);
}

int depthForCount(int count) {
    return count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
}

// Indexes packed at `depth` bits, first pixel in the top bits.
void packIndexes(const uint8_t* indexes, int width, int depth, uint8_t* dest) {
    if (depth == 8) {
        std::memcpy(dest, indexes, static_cast<size_t>(width));
        return;
    }
    const int perByte = 8 / depth;
    for (int x = 0; x < width; x += perByte) {
        unsigned byte = 0;
        for (int i = 0; i < perByte; ++i) {
            byte <<= depth;
            if (x + i < width) byte |= indexes[x + i];
        }
        *dest++ = static_cast<uint8_t>(byte);
    }
}

// A 32-bit image of at most 256 colours as palette rows; false when it has more.
bool packPalette(const Image& image, PngRows& out) {
    const int width = image.width(), height = image.height();
    uint32_t two[2];
    int count = 0;
    out.allocate(width, height, 1);
    if (packTwoColours(image, out, two, count)) {
        out.colourType = PNG_COLOR_TYPE_PALETTE;
        out.bitDepth = 1;
        setPalette(out, two, count, image.format());
        return true;
    }
    const uint32_t alphaOr = image.format() == PixelFormat::BGRX32 ? opaqueAlphaKey() : 0;
    ColourTable table;
    std::unique_ptr<uint8_t[]> indexes(new uint8_t[static_cast<size_t>(width) * height]);
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = image.row(y);
        uint8_t* dest = indexes.get() + static_cast<size_t>(y) * width;
        uint32_t last = pixelKey(p, alphaOr) + 1;  // never the first pixel's key
        int lastIndex = 0;
        for (int x = 0; x < width; ++x, p += 4) {
            const uint32_t key = pixelKey(p, alphaOr);
            if (key != last) {
                lastIndex = table.indexOf(key);
                if (lastIndex < 0) return false;
                last = key;
            }
            dest[x] = static_cast<uint8_t>(lastIndex);
        }
    }
    out.colourType = PNG_COLOR_TYPE_PALETTE;
    out.bitDepth = depthForCount(table.count());
    out.allocate(width, height, out.bitDepth);
    for (int y = 0; y < height; ++y)
        packIndexes(indexes.get() + static_cast<size_t>(y) * width, width, out.bitDepth, out.row(y));
    std::vector<uint32_t> colours(static_cast<size_t>(table.count()));
    for (int i = 0; i < table.count(); ++i) colours[static_cast<size_t>(i)] = table.colour(i);
    setPalette(out, colours.data(), table.count(), image.format());
    return true;
}

// A grey image at the smallest depth that holds its levels exactly (0 and 255 in one bit,
// multiples of 85 in two, of 17 in four).
void packGrey(const Image& image, PngRows& out) {
    const int width = image.width(), height = image.height();
    bool seen[256] = {};
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = image.row(y);
        for (int x = 0; x < width; ++x) seen[p[x]] = true;
    }
    int depth = 1;
    for (int v = 0; v < 256; ++v) {
        if (!seen[v]) continue;
        if (v % 255 != 0) depth = std::max(depth, v % 85 == 0 ? 2 : v % 17 == 0 ? 4 : 8);
    }
    out.colourType = PNG_COLOR_TYPE_GRAY;
    out.bitDepth = depth;
    out.allocate(width, height, depth);
    const int step = depth == 8 ? 1 : 255 / ((1 << depth) - 1);
    std::vector<uint8_t> levels(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = image.row(y);
        if (depth == 8) {
            std::memcpy(out.row(y), p, static_cast<size_t>(width));
            continue;
        }
        for (int x = 0; x < width; ++x) levels[static_cast<size_t>(x)] = static_cast<uint8_t>(p[x] / step);
        packIndexes(levels.data(), width, depth, out.row(y));
    }
}

// Any 32-bit image as 8-bit RGB, or RGBA when some pixel is translucent.
void packTrueColour(const Image& image, PngRows& out) {
    const int width = image.width(), height = image.height();
    bool translucent = false;
    if (hasAlpha(image.format()))
        for (int y = 0; y < height && !translucent; ++y) {
            const uint8_t* p = image.row(y);
            for (int x = 0; x < width; ++x)
                if (p[x * 4 + 3] != 255) {
                    translucent = true;
                    break;
                }
        }
    const int channels = translucent ? 4 : 3;
    out.colourType = translucent ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    out.bitDepth = 8;
    out.allocate(width, height, channels * 8);
    const bool rgba = image.format() == PixelFormat::RGBA32;
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = image.row(y);
        uint8_t* d = out.row(y);
        for (int x = 0; x < width; ++x, p += 4, d += channels) {
            if (p[3] != 255 && image.format() != PixelFormat::BGRX32) {
                uint32_t key;
                std::memcpy(&key, p, 4);
                const Pixel s = straightPixel(key, image.format());
                d[0] = s.r;
                d[1] = s.g;
                d[2] = s.b;
            } else {
                d[0] = rgba ? p[0] : p[2];
                d[1] = p[1];
                d[2] = rgba ? p[2] : p[0];
            }
            if (translucent) d[3] = p[3];
        }
    }
}

struct PngWriteState {
    std::vector<uint8_t>* bytes;
    std::string error;
};

void pngAppend(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    try {
        state->bytes->insert(state->bytes->end(), data, data + length);
    } catch (const std::exception&) {
        png_error(png, "out of memory");
    }
}

void pngFlush(png_structp) {}

void pngFail(png_structp png, png_const_charp message) {
    if (auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png))) state->error = message;
    png_longjmp(png, 1);
}

void pngWarn(png_structp, png_const_charp) {}

Expected<std::vector<uint8_t>> writeRows(int width, int height, PngRows& rows) {
    std::vector<uint8_t> bytes;
    bytes.reserve(rows.rowBytes * static_cast<size_t>(height) / 4 + 256);
    std::vector<png_bytep> pointers(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) pointers[static_cast<size_t>(y)] = rows.row(y);
    PngWriteState state{&bytes, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, pngFail, pngWarn);
    if (!png) return failure(Error::Kind::Failed, "cannot encode the image as PNG");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return failure(Error::Kind::Failed, "cannot encode the image as PNG");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return failure(Error::Kind::Failed, "cannot encode the image as PNG: " + state.error);
    }
    png_set_write_fn(png, &state, pngAppend, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), rows.bitDepth,
                 rows.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!rows.palette.empty()) png_set_PLTE(png, info, rows.palette.data(), static_cast<int>(rows.palette.size()));
    if (!rows.transparency.empty())
        png_set_tRNS(png, info, rows.transparency.data(), static_cast<int>(rows.transparency.size()), nullptr);
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace

// ---- public ---------------------------------------------------------------------------------

int jpegExifOrientation(const uint8_t* data, size_t size) {
    MemorySource source(data, size);
    return exifOrientationOf(source, size);
}

std::shared_ptr<Image> applyExifOrientation(const std::shared_ptr<Image>& image, int orientation) {
    if (!image || orientation < 2 || orientation > 8) return image;
    const int w = image->width(), h = image->height();
    const bool swapSides = orientation >= 5;
    // Every pixel is written below; only row padding is cleared.
    auto out = Image::createForOverwrite(swapSides ? h : w, swapSides ? w : h, image->format(), image->scale());
    turnRowsOf(image->data(), image->stride(), image->bytesPerPixel(), w, h, 0, h, *out, orientation);
    clearRowPadding(*out);
    return out;
}

Expected<ImageFileInfo> imageInfoFromData(const uint8_t* data, size_t size, int64_t maxPixels) {
    MemorySource source(data, size);
    return infoFrom(source, maxPixels);
}

namespace {

// An open file descriptor, closed when it goes.
struct FileHandle {
    int fd = -1;
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens an image file for reading and checks it is a regular, non-empty file of a size that
// may be read; the size comes back in `size`.
Expected<void> openImageFile(const std::filesystem::path& path, FileHandle& file, uint64_t& size) {
    const std::string name = path.string();
    file.fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return failure(Error::Kind::NotFound, "image file not found: " + name);
        return failure(kindOfErrno(error), "cannot open image file: " + name);
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return failure(Error::Kind::Io, "cannot read image file: " + name);
    if (!S_ISREG(st.st_mode)) return failure(Error::Kind::Invalid, "not an image file: " + name);
    if (st.st_size == 0) return failure(Error::Kind::Invalid, "image file is empty: " + name);
    if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes)
        return failure(Error::Kind::TooLarge, "image file is too large: " + name);
    size = static_cast<uint64_t>(st.st_size);
    return {};
}

// The error of a file that could not be read: what the system said, and the file.
Error readError(int error, const std::filesystem::path& path) {
    return Error(kindOfErrno(error), std::string(std::strerror(error)) + ": " + path.string());
}

// A stream over a file's bytes for the PNG reader, whose reads go through the file's source so
// that a read that fails is seen there.
std::FILE* openStream(FileSource& source) {
    struct Reading {
        FileSource* source;
        uint64_t offset;
    };
    cookie_io_functions_t functions{};
    functions.read = [](void* cookie, char* out, size_t count) -> ssize_t {
        auto* reading = static_cast<Reading*>(cookie);
        const int before = reading->source->error();
        const size_t n = reading->source->readAt(reading->offset, reinterpret_cast<uint8_t*>(out), count);
        reading->offset += n;
        if (n == 0 && reading->source->error() != before) return -1;
        return static_cast<ssize_t>(n);
    };
    functions.close = [](void* cookie) {
        delete static_cast<Reading*>(cookie);
        return 0;
    };
    auto* reading = new Reading{&source, 0};
    std::FILE* stream = ::fopencookie(reading, "rb", functions);
    if (!stream) delete reading;
    return stream;
}

}  // namespace

Expected<ImageFileInfo> readImageInfo(const std::filesystem::path& path, int64_t maxPixels) {
    FileHandle file;
    uint64_t size = 0;
    if (auto opened = openImageFile(path, file, size); !opened) return opened.error();
    FileSource source(file.fd);
    auto info = infoFrom(source, maxPixels);
    if (source.error()) return readError(source.error(), path);
    if (!info) return Error(info.error().kind, info.error().message + ": " + path.string());
    return info;
}

Expected<std::shared_ptr<Image>> decodeImageData(const uint8_t* data, size_t size, int64_t maxPixels) {
    if (!data || size == 0) return failure(Error::Kind::Invalid, "image data is empty");
    MemorySource source(data, size);
    if (isPng(data, size))
        return decodePng(
            source, size, [&](png_image& image) { return png_image_begin_read_from_memory(&image, data, size) != 0; },
            maxPixels);
    if (isJpeg(data, size)) return decodeJpeg(source, size, maxPixels);
    return failure(Error::Kind::Unsupported, "image data is not a PNG or JPEG image");
}

Expected<std::shared_ptr<Image>> decodeImageData(const std::vector<uint8_t>& bytes, int64_t maxPixels) {
    return decodeImageData(bytes.data(), bytes.size(), maxPixels);
}

Expected<std::shared_ptr<Image>> loadImage(const std::filesystem::path& path, int64_t maxPixels) {
    FileHandle file;
    uint64_t size = 0;
    if (auto opened = openImageFile(path, file, size); !opened) return opened.error();
    // The file is read as it is decoded, a little at a time: only the picture is held whole.
    FileSource source(file.fd);
    uint8_t head[8];
    const size_t n = source.readAt(0, head, sizeof head);
    Expected<std::shared_ptr<Image>> image = failure(Error::Kind::Unsupported, "image data is not a PNG or JPEG image");
    if (n < sizeof head && n < size) {
        image = failure(Error::Kind::Io, "cannot read image file");
    } else if (isPng(head, n)) {
        // The reader's own stream over the file (it reads from the start).
        std::FILE* stream = openStream(source);
        if (!stream) return failure(Error::Kind::Io, "cannot read image file: " + path.string());
        struct Close {
            std::FILE* stream;
            ~Close() { std::fclose(stream); }
        } closing{stream};
        std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
        image = decodePng(
            source, size, [&](png_image& png) { return png_image_begin_read_from_stdio(&png, stream) != 0; },
            maxPixels);
    } else if (isJpeg(head, n)) {
        image = decodeJpeg(source, size, maxPixels);
    }
    // Bytes that could not be read leave a picture that is not the file's, whatever the reader made of it.
    if (source.error()) return readError(source.error(), path);
    if (!image) return Error(image.error().kind, image.error().message + ": " + path.string());
    return image;
}

Expected<std::vector<uint8_t>> encodePng(const Image& image) {
    PngRows rows;
    try {
        if (image.format() == PixelFormat::Grey8)
            packGrey(image, rows);
        else if (!packPalette(image, rows))
            packTrueColour(image, rows);
    } catch (const std::bad_alloc&) {
        return failure(Error::Kind::TooLarge, "cannot encode the image as PNG: out of memory");
    }
    return writeRows(image.width(), image.height(), rows);
}

Expected<void> writePng(const Image& image, const std::filesystem::path& path) {
    auto bytes = encodePng(image);
    if (!bytes) return bytes.error();
    const std::string name = path.string();
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) return failure(kindOfErrno(errno), "cannot create file: " + name);
    const bool written = std::fwrite(bytes->data(), 1, bytes->size(), file) == bytes->size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        const int error = !written ? writeError : errno;
        std::remove(name.c_str());
        return failure(kindOfErrno(error), "cannot write file: " + name);
    }
    return {};
}

}  // namespace platform
