/*
 * Tests the pixel buffer type and the PNG and JPEG reading and writing built on it: strides and
 * pixel layout, format conversion, cropping, the PNG kind the encoder picks, Exif orientation,
 * header-only reads, error kinds and messages, and pictures looked up by name. Helpers build files
 * byte by byte (Exif segments, PNG headers, libpng-written palette files, PNGs taken apart into
 * chunks and rebuilt with zlib) so each case differs from a good file in one controlled way. Most
 * checks compare two routes to the same picture: decodeImageData against loadImage, a turned JPEG
 * against the upright one passed through applyExifOrientation, or a palette file against the same
 * file with an all-opaque tRNS chunk, which only libpng expands. ResourcesFolder points
 * Image::named at a temporary folder for one scope and restores the environment afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "platform/media/Image.h"
#include "platform/media/ImageFile.h"
#include "tests/support/TestSupport.h"
#include "tests/support/symbols/PictureFiles.h"

using platform::Image;
using platform::Pixel;
using platform::PixelFormat;
using tesmora::test::encodeJpeg;
using tesmora::test::JpegKind;
using tesmora::test::JpegScans;
using tesmora::test::writeFileBytes;

namespace {

// Pure colours at full alpha, one per quadrant: each has one channel above 180 except white, which
// has all three, and colourName depends on exactly that split.
const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 255};
const Pixel kBlue{0, 0, 255, 255};
const Pixel kWhite{255, 255, 255, 255};

// Four solid blocks of 16 × 8 pixels: red, green on top; blue, white below (32 × 16).
std::shared_ptr<Image> quadrants() {
    // 32 × 16 makes every quadrant 16 × 8, so a quarter turn gives a 16 × 32 picture whose corners
    // each stay a single solid block.
    auto image = Image::create(32, 16, PixelFormat::BGRX32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            image->setPixel(x, y, y < 8 ? (x < 16 ? kRed : kGreen) : (x < 16 ? kBlue : kWhite));
    return image;
}

// The colour nearest to a pixel among the four of `quadrants` (JPEG is lossy).
std::string colourName(Pixel p) {
    // White is tested first because it also passes each single-channel test below it; the margin
    // of 180 leaves room for JPEG's lossy shifts, and "?" marks a pixel that matches none.
    if (p.r > 180 && p.g > 180 && p.b > 180) return "white";
    if (p.r > 180) return "red";
    if (p.g > 180) return "green";
    if (p.b > 180) return "blue";
    return "?";
}

// Names one sample per quadrant in the order top-left, top-right, bottom-left, bottom-right. For
// 32 × 16, dx = 8 and dy = 4 give points (8, 4), (23, 4), (8, 11) and (23, 11), each in the middle
// of a 16 × 8 block; for a turned 16 × 32 they are (4, 8), (11, 8), (4, 23) and (11, 23).
std::string corners(const Image& image) {
    // Sample inside each block, away from edges, to stay clear of JPEG ringing.
    const int w = image.width(), h = image.height();
    const int dx = w / 4, dy = h / 4;
    return colourName(image.pixel(dx, dy)) + " " + colourName(image.pixel(w - 1 - dx, dy)) + " " +
           colourName(image.pixel(dx, h - 1 - dy)) + " " + colourName(image.pixel(w - 1 - dx, h - 1 - dy));
}

// An APP1 Exif segment holding only the orientation tag, big- or little-endian.
std::vector<uint8_t> exifSegment(int orientation, bool littleEndian) {
    // The TIFF body is built first because the segment's length field, written before it, counts
    // its bytes.
    std::vector<uint8_t> tiff;
    // Writes a 16-bit value in the chosen byte order, so one segment builder covers both Intel and
    // Motorola Exif.
    auto u16 = [&](unsigned v) {
        if (littleEndian) {
            tiff.push_back(v & 0xff);
            tiff.push_back(v >> 8);
        } else {
            tiff.push_back(v >> 8);
            tiff.push_back(v & 0xff);
        }
    };
    // A 32-bit value is written as two 16-bit halves; the low half goes first when little-endian,
    // so the four bytes run from least to most significant.
    auto u32 = [&](uint32_t v) {
        if (littleEndian) {
            u16(v & 0xffff);
            u16(v >> 16);
        } else {
            u16(v >> 16);
            u16(v & 0xffff);
        }
    };
    // "II" marks little-endian TIFF and "MM" big-endian; 42 follows, in that same order, as the
    // TIFF magic number.
    tiff.push_back(littleEndian ? 'I' : 'M');
    tiff.push_back(littleEndian ? 'I' : 'M');
    u16(42);
    u32(8);  // IFD0 right after the header
    u16(2);  // two entries: a make string first, then the orientation
    // Tag 0x010F (Make), type 2 (ASCII), count 4: four bytes fit in the entry's value field, so
    // "ABC\0" sits inline and the orientation entry is not the first one a reader meets.
    u16(0x010F);
    u16(2);
    u32(4);
    tiff.insert(tiff.end(), {'A', 'B', 'C', 0});
    // Tag 0x0112 (Orientation), type 3 (SHORT), count 1; the value fills the first two bytes of
    // the four-byte field and the zero short after it pads the rest. The TIFF body comes to 38
    // bytes: 8 of header, 2 of count, two 12-byte entries and 4 for the next offset.
    u16(0x0112);
    u16(3);
    u32(1);
    u16(static_cast<unsigned>(orientation));
    u16(0);
    u32(0);  // no next IFD
    std::vector<uint8_t> segment = {0xFF, 0xE1};
    // The length field counts itself, the six bytes of "Exif\0\0" and the TIFF body, but not the
    // FF E1 marker: 2 + 6 + 38 = 46, in a segment of 48 bytes.
    const size_t length = 2 + 6 + tiff.size();
    segment.push_back(static_cast<uint8_t>(length >> 8));
    segment.push_back(static_cast<uint8_t>(length & 0xff));
    segment.insert(segment.end(), {'E', 'x', 'i', 'f', 0, 0});
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}

// Offset 2 is just past the JPEG's FF D8 start-of-image marker, so the segment becomes the file's
// first marker segment, where readers look for Exif.
std::vector<uint8_t> withSegment(std::vector<uint8_t> jpeg, const std::vector<uint8_t>& segment) {
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// The CRC-32 PNG uses: start from all ones, reflected polynomial 0xEDB88320, invert at the end. 0u
// - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is xored
// in only for set bits, without a branch.
uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header chunk claims the given size, followed by the start of its image data.
std::vector<uint8_t> pngHeaderOnly(uint32_t width, uint32_t height) {
    // The eight-byte PNG signature, then the length 13 of the IHDR chunk that follows.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
    std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
    // Width, then height, each as four big-endian bytes, as IHDR stores them.
    for (uint32_t v : {width, height})
        for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<uint8_t>(v >> s));
    chunk.insert(chunk.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    // The checksum covers the chunk type and its data, not the length, which is why it is taken
    // over `chunk` before the chunk joins `png`.
    const uint32_t crc = crc32(chunk.data(), chunk.size());
    png.insert(png.end(), chunk.begin(), chunk.end());
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<uint8_t>(crc >> s));
    // An IDAT of four bytes: the usual zlib header 0x78 0x9C and two zero bytes, which are no
    // complete stream. The header declares the size, while any attempt to decode pixels runs out
    // of data.
    const std::vector<uint8_t> data = {'I', 'D', 'A', 'T', 0x78, 0x9c, 0, 0};
    const uint32_t dataCrc = crc32(data.data(), data.size());
    png.insert(png.end(), {0, 0, 0, 4});
    png.insert(png.end(), data.begin(), data.end());
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<uint8_t>(dataCrc >> s));
    return png;
}

}  // namespace

TEST(Image, StrideFormatsAndPixels) {
    // BGRX32 takes 4 bytes a pixel: 3 × 4 = 12, already a multiple of 4.
    Image bgrx(3, 2, PixelFormat::BGRX32);
    EXPECT_EQ(bgrx.stride(), 12);
    Image grey(5, 2, PixelFormat::Grey8);
    EXPECT_EQ(grey.stride(), 8);  // rounded up to 4 bytes
    // With the stride given as 16 and a fifth argument of 2.0, pointWidth is 5 / 2.0 = 2.5 and
    // byteCount is stride × height = 16 × 2 = 32.
    Image padded(5, 2, PixelFormat::Grey8, 16, 2.0);
    EXPECT_EQ(padded.stride(), 16);
    EXPECT_DOUBLE_EQ(padded.pointWidth(), 2.5);
    EXPECT_EQ(padded.byteCount(), 32u);

    bgrx.setPixel(1, 1, Pixel{10, 20, 30, 255});
    // Row 1 starts at row(1); pixel x = 1 is 4 bytes in, and its bytes are stored blue, green,
    // red.
    const uint8_t* p = bgrx.row(1) + 4;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{30, 20, 10}));  // B, G, R
    EXPECT_EQ(bgrx.pixel(1, 1), (Pixel{10, 20, 30, 255}));

    // RGBA32 stores red first and alpha last, the reverse of BGRA's colour order.
    Image rgba(1, 1, PixelFormat::RGBA32);
    rgba.setPixel(0, 0, Pixel{10, 20, 30, 40});
    EXPECT_EQ(rgba.data()[0], 10);
    EXPECT_EQ(rgba.data()[3], 40);
}

TEST(Image, RejectsEmptyAndOversizedBuffers) {
    // A zero or negative side is rejected as invalid_argument; 20000 × 20000 Grey8 is 400 million
    // bytes, past the size the type accepts, and gives length_error instead.
    EXPECT_THROW(Image(0, 10, PixelFormat::Grey8), std::invalid_argument);
    EXPECT_THROW(Image(10, -1, PixelFormat::Grey8), std::invalid_argument);
    EXPECT_THROW(Image(20000, 20000, PixelFormat::Grey8), std::length_error);
}

TEST(Image, ConversionsKeepColour) {
    auto image = Image::create(2, 1, PixelFormat::BGRA32);
    image->setPixel(0, 0, Pixel{200, 100, 50, 255});
    // Premultiplied: no channel above alpha, so red 100 at alpha 128. The conversions must carry
    // these stored values through unchanged, which memcmp over 2 pixels × 4 bytes = 8 bytes checks
    // after a round trip.
    image->setPixel(1, 0, Pixel{100, 0, 0, 128});  // premultiplied
    auto rgba = image->convertedTo(PixelFormat::RGBA32);
    EXPECT_EQ(rgba->pixel(0, 0), (Pixel{200, 100, 50, 255}));
    EXPECT_EQ(rgba->pixel(1, 0), (Pixel{100, 0, 0, 128}));
    EXPECT_TRUE(rgba->samePixels(*image));
    auto back = rgba->convertedTo(PixelFormat::BGRA32);
    EXPECT_EQ(std::memcmp(back->data(), image->data(), 8), 0);

    auto grey = image->convertedTo(PixelFormat::Grey8);
    // Luma weights: 0.299 × 200 + 0.587 × 100 + 0.114 × 50 = 59.8 + 58.7 + 5.7 = 124.2, allowed to
    // differ by 1 for rounding.
    EXPECT_NEAR(grey->pixel(0, 0).r, 0.299 * 200 + 0.587 * 100 + 0.114 * 50, 1);
    auto white = Image::create(1, 1, PixelFormat::BGRX32);
    white->fill(kWhite);
    EXPECT_EQ(white->convertedTo(PixelFormat::Grey8)->pixel(0, 0).r, 255);
}

TEST(Image, CroppedIsClippedToThePicture) {
    auto image = quadrants();
    // The requested 100 columns from x = 16 are clipped to the 16 that remain of the 32.
    auto right = image->cropped(16, 0, 100, 8);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->width(), 16);
    EXPECT_EQ(right->height(), 8);
    EXPECT_EQ(right->pixel(0, 0), kGreen);
    // From (-5, -5) a 7 × 7 rectangle covers columns and rows -5 to 1; clipped, that leaves 0 to
    // 1, a 2 × 2 crop whose pixel (1, 1) is source pixel (1, 1), red.
    auto corner = image->cropped(-5, -5, 7, 7);
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->width(), 2);
    EXPECT_EQ(corner->pixel(1, 1), kRed);
    // A start past the right edge or a zero width leaves nothing, and gives no image rather than
    // an empty one.
    EXPECT_FALSE(image->cropped(40, 0, 5, 5));
    EXPECT_FALSE(image->cropped(0, 0, 0, 5));
}

TEST(ImageFile, PngRoundTripsEachFormat) {
    tesmora::test::TempDir dir;
    auto colour = quadrants();
    auto grey = colour->convertedTo(PixelFormat::Grey8);
    auto translucent = Image::create(2, 1, PixelFormat::BGRA32);
    translucent->setPixel(0, 0, Pixel{100, 50, 0, 128});
    translucent->setPixel(1, 0, Pixel{0, 0, 0, 0});

    struct Case {
        std::shared_ptr<Image> image;
        PixelFormat loadedAs;
    };
    // BGRX comes back as BGRA32 with opaque alpha, grey stays Grey8, and the translucent pair
    // checks that alpha is kept exactly while colours may move by 1.
    for (const Case& c :
         {Case{colour, PixelFormat::BGRA32}, Case{grey, PixelFormat::Grey8}, Case{translucent, PixelFormat::BGRA32}}) {
        // Each case overwrites the same file, so a stale result from an earlier case would show up
        // as a pixel mismatch.
        const std::string path = (dir.path() / "out.png").string();
        ASSERT_TRUE(platform::writePng(*c.image, path));
        auto loaded = platform::loadImage(path);
        ASSERT_TRUE(loaded) << loaded.error().message;
        EXPECT_EQ((*loaded)->format(), c.loadedAs);
        for (int y = 0; y < c.image->height(); ++y)
            for (int x = 0; x < c.image->width(); ++x) {
                const Pixel a = c.image->pixel(x, y), b = (*loaded)->pixel(x, y);
                EXPECT_NEAR(a.r, b.r, 1);
                EXPECT_NEAR(a.g, b.g, 1);
                EXPECT_NEAR(a.b, b.b, 1);
                EXPECT_EQ(a.a, b.a);
            }
    }
    // The folder "missing" does not exist, so the write fails instead of creating it.
    EXPECT_FALSE(platform::writePng(*colour, (dir.path() / "missing" / "x.png").string()));
}

TEST(ImageFile, JpegIsTurnedUprightByItsExifOrientation) {
    const std::vector<uint8_t> plain = encodeJpeg(*quadrants());
    struct Case {
        int orientation;
        int width;
        int height;
        const char* corners;
    };
    // The expected corners follow each Exif turn; for example orientation 6 gives 16 × 32 with
    // "blue red white green", so the new top-left is the source's bottom-left.
    const Case cases[] = {
        {1, 32, 16, "red green blue white"}, {2, 32, 16, "green red white blue"}, {3, 32, 16, "white blue green red"},
        {4, 32, 16, "blue white red green"}, {5, 16, 32, "red blue green white"}, {6, 16, 32, "blue red white green"},
        {7, 16, 32, "white green blue red"}, {8, 16, 32, "green white red blue"},
    };
    for (const Case& c : cases) {
        // Every orientation is tried in both TIFF byte orders; jpegExifOrientation must read the
        // tag from either, and the decoded picture must be turned to match.
        for (bool littleEndian : {false, true}) {
            SCOPED_TRACE("orientation " + std::to_string(c.orientation));
            const auto jpeg = withSegment(plain, exifSegment(c.orientation, littleEndian));
            EXPECT_EQ(platform::jpegExifOrientation(jpeg.data(), jpeg.size()), c.orientation);
            auto loaded = platform::decodeImageData(jpeg);
            ASSERT_TRUE(loaded) << loaded.error().message;
            EXPECT_EQ((*loaded)->width(), c.width);
            EXPECT_EQ((*loaded)->height(), c.height);
            EXPECT_EQ(corners(**loaded), c.corners);
        }
    }
    // With no Exif segment at all, the picture loads upright.
    auto loaded = platform::decodeImageData(plain);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(corners(**loaded), "red green blue white");
}

// A turned JPEG is decoded a band of rows at a time, each band turned into place: in every
// orientation the picture is the whole picture decoded and then turned, for pictures of one band,
// several and a part of one, in colour and grey, read from memory and from a file.
TEST(ImageFile, AJpegIsTurnedUprightAsItIsRead) {
    tesmora::test::TempDir dir;
    struct Case {
        int width, height;
        bool grey;
    };
    // 150 × 133 and 70 × 200 against 64 × 64 and 33 × 129, in colour and grey, give pictures of
    // one band, of several, and ending part-way through a band, per the comment above.
    for (const Case& c : {Case{150, 133, false}, Case{70, 200, true}, Case{64, 64, false}, Case{33, 129, true}}) {
        auto picture = Image::create(c.width, c.height, PixelFormat::BGRX32);
        // A gradient that wraps through uint8_t, so every position differs from its mirror images
        // and a turn in the wrong direction changes the pixels.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                picture->setPixel(x, y,
                                  Pixel{static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 3),
                                        static_cast<uint8_t>((x ^ y) * 7), 255});
        const auto plain = encodeJpeg(*picture, {.grey = c.grey});
        const auto upright = platform::decodeImageData(plain);
        ASSERT_TRUE(upright);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.grey ? " grey" : "") +
                         ", orientation " + std::to_string(orientation));
            // The byte order alternates with the orientation's parity, so each orientation is
            // tried in one of the two orders.
            const auto jpeg = withSegment(plain, exifSegment(orientation, orientation % 2 == 0));
            // The expectation is the whole upright decode turned afterwards; both the in-memory
            // and the file route must match it pixel for pixel.
            const auto expected = platform::applyExifOrientation(*upright, orientation);
            const auto read = platform::decodeImageData(jpeg);
            ASSERT_TRUE(read) << read.error().message;
            EXPECT_TRUE((*read)->samePixels(*expected));
            const auto file = dir.path() / "turned.jpg";
            writeFileBytes(file, jpeg);
            const auto loaded = platform::loadImage(file);
            ASSERT_TRUE(loaded) << loaded.error().message;
            EXPECT_TRUE((*loaded)->samePixels(*expected));
        }
    }
}

// A JPEG stored in several scans has the coefficients of the whole picture held while it is
// decoded: one that would take more than 6 bytes a pixel of the largest picture allowed, its
// own pixels included, is too large, told from its header and when it is decoded; one stored in
// a single scan takes only its pixels and reads.
TEST(ImageFile, AJpegInSeveralScansThatWouldTakeTooMuchMemoryIsTooLarge) {
    tesmora::test::TempDir dir;
    auto picture = Image::create(1000, 1000, PixelFormat::BGRX32);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x)
            picture->setPixel(
                x, y, Pixel{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x + y), 255});
    // maxPixels is passed to all three entry points; reads says whether the picture fits under it.
    struct Case {
        const char* name;
        JpegKind kind;
        int64_t maxPixels;
        bool reads;
    };
    // 4 bytes a pixel of colour, 1 of grey; coefficients of 3 bytes a pixel in colour (the chroma
    // halved each way), 2 in grey.
    const Case cases[] = {
        {"one scan", {.scans = JpegScans::One}, 1'000'000, true},
        {"progressive", {.scans = JpegScans::Progressive}, 1'000'000, false},
        {"progressive, a larger picture allowed", {.scans = JpegScans::Progressive}, 2'000'000, true},
        {"a scan for each component", {.scans = JpegScans::OneComponentEach}, 1'000'000, false},
        {"a scan for each component, a larger picture allowed",
         {.scans = JpegScans::OneComponentEach},
         2'000'000,
         true},
        {"grey, progressive", {.grey = true, .scans = JpegScans::Progressive}, 1'000'000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto jpeg = encodeJpeg(*picture, c.kind);
        const auto file = dir.path() / "scans.jpg";
        writeFileBytes(file, jpeg);
        const auto header = platform::imageInfoFromData(jpeg.data(), jpeg.size(), c.maxPixels);
        const auto read = platform::decodeImageData(jpeg, c.maxPixels);
        // The same bytes go through the header reader, the in-memory decoder and the file loader,
        // and all three must agree.
        const auto loaded = platform::loadImage(file, c.maxPixels);
        EXPECT_EQ(bool(header), c.reads);
        EXPECT_EQ(bool(read), c.reads);
        EXPECT_EQ(bool(loaded), c.reads);
        if (c.reads) {
            EXPECT_EQ((*read)->width(), 1000);
            EXPECT_TRUE((*loaded)->samePixels(**read));
            continue;
        }
        // Every route must report TooLarge with the same wording and the picture's own size.
        for (const platform::Error* error : {&header.error(), &read.error(), &loaded.error()}) {
            EXPECT_EQ(error->kind, platform::Error::Kind::TooLarge);
            EXPECT_NE(error->message.find("image is too large for a JPEG stored in several scans (1000 x 1000 pixels)"),
                      std::string::npos)
                << error->message;
        }
    }
}

TEST(ImageFile, UnreadableExifMeansUpright) {
    const std::vector<uint8_t> plain = encodeJpeg(*quadrants());
    // Byte 4 + 6 + 4 is TIFF offset 4, the low byte of the little-endian IFD offset 8; setting it
    // to 0xF0 makes the offset 240, past the 38-byte TIFF body.
    auto bad = exifSegment(6, true);
    bad[4 + 6 + 4] = 0xF0;  // IFD offset far past the segment
    auto truncated = exifSegment(6, false);
    // Cutting 12 bytes leaves 36: the TIFF part ends 4 bytes into the orientation entry, after its
    // tag and type, and the length bytes become 0 and 34 to match.
    truncated.resize(truncated.size() - 12);  // the orientation entry is cut off...
    truncated[2] = 0;
    truncated[3] = static_cast<uint8_t>(truncated.size() - 2);  // ...and the length says so
    auto notTiff = exifSegment(6, true);
    // Byte 10 is the TIFF's first byte, so the byte order mark reads "XI", neither "II" nor "MM".
    notTiff[10] = 'X';
    // Orientation 9 is outside the range 1 to 8.
    auto outOfRange = exifSegment(9, true);
    for (const auto& segment : {bad, truncated, notTiff, outOfRange}) {
        const auto jpeg = withSegment(plain, segment);
        EXPECT_EQ(platform::jpegExifOrientation(jpeg.data(), jpeg.size()), 1);
        auto loaded = platform::decodeImageData(jpeg);
        ASSERT_TRUE(loaded) << loaded.error().message;
        EXPECT_EQ((*loaded)->width(), 32);
    }
    // A segment length running past the end of the data.
    std::vector<uint8_t> cut = {0xFF, 0xD8, 0xFF, 0xE1, 0x40, 0x00, 'E', 'x'};
    EXPECT_EQ(platform::jpegExifOrientation(cut.data(), cut.size()), 1);
}

TEST(ImageFile, BadFilesGiveAClearError) {
    tesmora::test::TempDir dir;
    const auto png = *platform::encodePng(*quadrants());
    const auto jpeg = encodeJpeg(*quadrants());
    ASSERT_FALSE(png.empty());

    auto corruptPng = png;
    // A flipped byte in the middle of the file lands in image data, so the chunk's stored checksum
    // no longer matches.
    corruptPng[png.size() / 2] ^= 0xFF;  // inside the image data: its checksum fails
    // Keeps only the start-of-image marker and the next marker's two bytes, then 200 bytes of 0x55
    // where a segment length and body belong.
    auto corruptJpeg = std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 4);
    corruptJpeg.insert(corruptJpeg.end(), 200, 0x55);
    auto hugeJpeg = jpeg;
    // After FF C0 come the length (2 bytes), the precision (1), then height and width (2 each);
    // bytes i + 5 to i + 8 set both to 0xEA60 = 60000. The bound i + 8 < size keeps every write
    // inside the data.
    for (size_t i = 2; i + 8 < hugeJpeg.size(); ++i)
        if (hugeJpeg[i] == 0xFF && hugeJpeg[i + 1] == 0xC0) {  // start of frame: set 60000 × 60000
            hugeJpeg[i + 5] = 0xEA;
            hugeJpeg[i + 6] = 0x60;
            hugeJpeg[i + 7] = 0xEA;
            hugeJpeg[i + 8] = 0x60;
            break;
        }

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    const Case cases[] = {
        {"empty.png", {}, "image file is empty"},
        {"text.png", {'h', 'e', 'l', 'l', 'o'}, "not a PNG or JPEG image"},
        {"half.png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2), "truncated"},
        {"header.png", std::vector<uint8_t>(png.begin(), png.begin() + 20), "truncated"},
        {"corrupt.png", corruptPng, "corrupt"},
        {"huge.png", pngHeaderOnly(30000, 30000), "too large (30000 x 30000 pixels)"},
        {"half.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), "truncated"},
        {"soi.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 3), "truncated"},
        {"corrupt.jpg", corruptJpeg, "corrupt"},
        {"huge.jpg", hugeJpeg, "too large (60000 x 60000 pixels)"},
    };
    // Each message must contain the case's phrase and hold no newline, so it fits on one line of
    // output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / c.name;
        writeFileBytes(path, c.bytes);
        auto result = platform::loadImage(path.string());
        EXPECT_FALSE(result);
        EXPECT_NE(result.error().message.find(c.error), std::string::npos) << result.error().message;
        EXPECT_EQ(result.error().message.find('\n'), std::string::npos);
    }

    auto missing = platform::loadImage((dir.path() / "nothing.png").string());
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("not found"), std::string::npos);
    // A path to a directory exists but is no picture, and loading it fails.
    auto folder = platform::loadImage(dir.str());
    EXPECT_FALSE(folder);

    // The pixel cap is checked against the header, whatever the caller's limit.
    writeFileBytes(dir.path() / "ok.png", png);
    EXPECT_TRUE(platform::loadImage((dir.path() / "ok.png").string()));
    // A cap of 100 pixels is less than the 32 × 16 = 512 the header gives, so a file that loads
    // without a cap fails with a cap.
    auto capped = platform::loadImage((dir.path() / "ok.png").string(), 100);
    EXPECT_FALSE(capped);
    EXPECT_NE(capped.error().message.find("too large"), std::string::npos);
}

namespace {

// The colour type and bit depth a PNG's header gives, and whether it has a tRNS chunk.
struct PngKind {
    // Left at -1 when the file is too short to hold an IHDR chunk.
    int colourType = -1;
    int bitDepth = -1;
    bool transparency = false;
    bool operator==(const PngKind&) const = default;
};

PngKind pngKind(const std::vector<uint8_t>& png) {
    PngKind kind;
    // 33 bytes is the signature (8), the IHDR length and type (8), its 13 bytes of data and its
    // 4-byte checksum; IHDR's data starts at 16, so width is at 16, height at 20, then bit depth
    // at 24 and colour type at 25.
    if (png.size() < 33) return kind;
    kind.bitDepth = png[24];
    kind.colourType = png[25];
    // Each chunk occupies its data length plus 12 bytes: 4 of length, 4 of type and 4 of checksum.
    for (size_t at = 8; at + 8 <= png.size();) {
        const size_t length =
            size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], "tRNS", 4) == 0) kind.transparency = true;
        at += 12 + length;
    }
    return kind;
}

// An image of `width` × 3 pixels whose pixel i (in reading order) is colours[i % size].
std::shared_ptr<Image> pattern(PixelFormat format, int width, const std::vector<Pixel>& colours) {
    auto image = Image::create(width, 3, format);
    // Pixel i lies at (i % width, i / width) and takes colours[i % size]; with an odd width and
    // two colours, e.g. 13, each row starts on the other colour from the row above, while an even
    // width makes every row repeat.
    for (int i = 0; i < width * 3; ++i) image->setPixel(i % width, i / width, colours[i % colours.size()]);
    return image;
}

std::vector<Pixel> greyLevels(int count, int step) {
    std::vector<Pixel> out;
    for (int i = 0; i < count; ++i) {
        // greyLevels(4, 85) gives 0, 85, 170 and 255, the levels 2 bits can hold; greyLevels(3,
        // 30) gives 0, 30 and 60, which fit no lower depth.
        const auto v = static_cast<uint8_t>(i * step);
        out.push_back({v, v, v, 255});
    }
    return out;
}

// A palette PNG written by the reference library itself, with the chunks a test asks for: a
// palette of `entries` colours (fewer than the indexes may name), rows of `width` indexes at
// `depth` bits, and optionally a gamma of 1.0 or a transparency of every entry opaque.
struct PaletteFile {
    int depth = 8;
    int entries = 256;
    int width = 37;
    bool gamma = false;
    bool opaqueTransparency = false;
    int filters = 0;  // PNG_FILTER_* flags; 0: the writer's own choice
    int rows = 5;
};

std::vector<uint8_t> paletteFile(const PaletteFile& f) {
    std::vector<uint8_t> bytes;
    // Errors and warnings from libpng arrive at the setjmp below, so the warning callback can be
    // empty.
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(png);
    // libpng reports a failure by jumping back here; the write struct is freed and an empty vector
    // returned, which the tests reject with ASSERT_FALSE(plain.empty()).
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_benign_errors(png, 1);  // indexes past the palette's end are written all the same
    // Every write appends to `bytes` through the io pointer; no flush function is needed for a
    // vector.
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(f.width), static_cast<png_uint_32>(f.rows), f.depth,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(static_cast<size_t>(f.entries));
    // 255 - i gives every entry a different green, so no two entries share a colour and a wrong
    // index shows as a wrong pixel.
    for (int i = 0; i < f.entries; ++i)
        palette[static_cast<size_t>(i)] = {static_cast<png_byte>(i * 37 % 256), static_cast<png_byte>(255 - i),
                                           static_cast<png_byte>(i * 101 % 256)};
    png_set_PLTE(png, info, palette.data(), f.entries);
    // Alphas of 255 for every entry: a tRNS chunk that changes no pixel but, per the comment
    // above, routes the file through the library's own expansion.
    std::vector<png_byte> alphas(static_cast<size_t>(f.entries), 255);
    if (f.opaqueTransparency) png_set_tRNS(png, info, alphas.data(), f.entries, nullptr);
    if (f.gamma) png_set_gAMA_fixed(png, info, PNG_FP_1);
    png_write_info(png, info);
    // Rows are handed over one index per byte; with packing set, libpng packs them into depth bits
    // each.
    if (f.depth < 8) png_set_packing(png);
    if (f.filters) png_set_filter(png, PNG_FILTER_TYPE_BASE, f.filters);
    // Indexes are taken modulo 2^depth, so for example depth 4 with 3 entries writes indexes up to
    // 15, twelve of them past the palette's end.
    const int levels = 1 << f.depth;
    std::vector<png_byte> row(static_cast<size_t>(f.width));
    for (int y = 0; y < f.rows; ++y) {
        // Every index the depth holds, those past the palette's end among them; after the first
        // rows, runs and steps that each filter suits.
        for (int x = 0; x < f.width; ++x)
            row[static_cast<size_t>(x)] = static_cast<png_byte>((y < 5        ? x * 7 + y * 3
                                                                 : y % 3 == 0 ? x / 5 * 40 + y
                                                                              : (x * x + y * 11) % 97 + x) %
                                                                levels);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// A PNG file's chunks after the signature, as types and data, and what follows its end chunk.
struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
    // When set, bytes() xors 1 into the chunk's correct CRC, so the stored checksum no longer fits
    // the data.
    bool staleChecksum = false;  // the checksum of the data before a change
};

struct PngChunks {
    std::vector<PngChunk> chunks;
    std::vector<uint8_t> after;   // bytes past the end chunk
    bool cutInImageData = false;  // the file ends half-way into its first image data chunk

    // Walks the chunks from just past the signature and stops at IEND or when fewer than 12 bytes
    // remain; everything from there on is kept in `after` so bytes() can write it back.
    explicit PngChunks(const std::vector<uint8_t>& png) {
        size_t at = 8;
        while (at + 12 <= png.size()) {
            const size_t length =
                size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | size_t(png[at + 3]);
            PngChunk chunk{std::string(png.begin() + at + 4, png.begin() + at + 8),
                           std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length)};
            chunks.push_back(chunk);
            at += 12 + length;
            if (chunk.type == "IEND") break;
        }
        after.assign(png.begin() + at, png.end());
    }

    std::vector<PngChunk>::iterator find(const std::string& type) {
        return std::find_if(chunks.begin(), chunks.end(), [&](const PngChunk& c) { return c.type == type; });
    }
    void insertBefore(const std::string& type, PngChunk chunk) { chunks.insert(find(type), std::move(chunk)); }

    // The image data of all chunks, and again as chunks of at most `size` bytes.
    std::vector<uint8_t> imageData() const {
        std::vector<uint8_t> data;
        for (const PngChunk& c : chunks)
            if (c.type == "IDAT") data.insert(data.end(), c.data.begin(), c.data.end());
        return data;
    }
    // Replaces the consecutive IDAT run starting at the first IDAT with new chunks of at most
    // `size` bytes; 20 bytes at size 7 give chunks of 7, 7 and 6. The parts.empty() test makes
    // empty data still give one empty IDAT.
    void setImageData(const std::vector<uint8_t>& data, size_t size) {
        auto first = find("IDAT");
        auto last = std::find_if(first, chunks.end(), [](const PngChunk& c) { return c.type != "IDAT"; });
        std::vector<PngChunk> parts;
        for (size_t at = 0; at < data.size() || parts.empty(); at += size)
            parts.push_back({"IDAT", std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(at),
                                                          data.begin() + static_cast<std::ptrdiff_t>(
                                                                             std::min(data.size(), at + size)))});
        // erase returns the position where the old run stood, so the new chunks take its place
        // ahead of whatever followed.
        chunks.insert(chunks.erase(first, last), parts.begin(), parts.end());
    }

    // CRC-32 over the type and data, the same sum as crc32 above, written here bit by bit with a
    // branch.
    static uint32_t crc(const PngChunk& c) {
        uint32_t crc = 0xFFFFFFFFu;
        auto add = [&](uint8_t byte) {
            crc ^= byte;
            for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        };
        for (char t : c.type) add(static_cast<uint8_t>(t));
        for (uint8_t b : c.data) add(b);
        return crc ^ 0xFFFFFFFFu;
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));
        auto put32 = [&](uint32_t v) {
            for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(v >> shift));
        };
        for (const PngChunk& c : chunks) {
            const size_t start = out.size();
            put32(static_cast<uint32_t>(c.data.size()));
            out.insert(out.end(), c.type.begin(), c.type.end());
            out.insert(out.end(), c.data.begin(), c.data.end());
            // A chunk marked stale gets the correct checksum with its lowest bit flipped.
            put32(crc(c) ^ (c.staleChecksum ? 1u : 0u));
            // The file is cut after the first IDAT's length, type and half its data; the checksum
            // just written is dropped with the rest by the resize.
            if (cutInImageData && c.type == "IDAT") {
                out.resize(start + 8 + c.data.size() / 2);
                return out;
            }
        }
        out.insert(out.end(), after.begin(), after.end());
        return out;
    }

    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
};

// The zlib stream of `data`, and back.
std::vector<uint8_t> deflated(const std::vector<uint8_t>& data) {
    // compressBound is the largest output compress can produce, so the buffer never runs short; it
    // is then shrunk to the size actually used.
    uLongf size = compressBound(data.size());
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, data.data(), data.size()), Z_OK);
    out.resize(size);
    return out;
}

// The output is exactly `size` bytes: a stream holding more fails with a zlib error that the
// EXPECT reports, while one holding less leaves trailing zeros.
std::vector<uint8_t> inflated(const std::vector<uint8_t>& stream, size_t size) {
    std::vector<uint8_t> out(size);
    uLongf length = size;
    EXPECT_EQ(uncompress(out.data(), &length, stream.data(), stream.size()), Z_OK);
    return out;
}

std::vector<Pixel> distinctColours(int count, uint8_t alpha = 255) {
    // Premultiplied colours: no channel above alpha.
    std::vector<Pixel> out;
    // The low digit counts 0 to alpha and the next digit carries, so all colours differ while
    // staying at or below alpha: with alpha 255, colour 256 is (0, 1, 0).
    for (int i = 0; i < count; ++i)
        out.push_back(
            {static_cast<uint8_t>(i % (alpha + 1)), static_cast<uint8_t>(i / (alpha + 1) % (alpha + 1)), 0, alpha});
    return out;
}

}  // namespace

TEST(ImageFile, PngTakesTheSmallestKindThatHoldsThePixelsExactly) {
    // The PNG colour type codes: 3 palette, 0 grey, 2 RGB, 6 RGBA.
    constexpr int kPalette = 3, kGrey = 0, kRgb = 2, kRgba = 6;
    const Pixel dark{20, 30, 40, 255}, light{250, 240, 230, 255}, glass{0, 0, 100, 128};
    // Two colours until the very last pixel, which is a third: the two-colour guess is undone.
    auto lateThird = pattern(PixelFormat::BGRX32, 13, {dark, light});
    // Width 13 puts (12, 2) at the last pixel, so the third colour appears only after a two-colour
    // encoding would already have been under way.
    lateThird->setPixel(12, 2, kRed);
    // Rows that repeat the row above (as a code's module rows do), then one that does not.
    auto repeatedThenThird = pattern(PixelFormat::BGRX32, 10, {dark, light});
    // Width 10 is even, so rows 0 and 1 are identical before row 2 brings the third colour at x =
    // 3.
    repeatedThenThird->setPixel(3, 2, kRed);
    struct Case {
        const char* name;
        std::shared_ptr<Image> image;
        PngKind kind;
    };
    // The depth is the least that indexes every colour: 2 colours take 1 bit, 3 or 4 take 2, up to
    // 16 take 4, up to 256 take 8, and 257 leave the palette for RGB or RGBA; any translucent
    // colour adds tRNS.
    const Case cases[] = {
        {"one colour", pattern(PixelFormat::BGRX32, 9, {dark}), {kPalette, 1, false}},
        {"a two-colour code", pattern(PixelFormat::BGRX32, 21, {dark, light}), {kPalette, 1, false}},
        {"two colours, width not a multiple of 8",
         pattern(PixelFormat::BGRA32, 13, {light, dark}),
         {kPalette, 1, false}},
        {"two colours, one translucent", pattern(PixelFormat::BGRA32, 16, {light, glass}), {kPalette, 1, true}},
        {"two colours in RGBA order", pattern(PixelFormat::RGBA32, 11, {kRed, kBlue}), {kPalette, 1, false}},
        {"a third colour at the end", lateThird, {kPalette, 2, false}},
        {"two colours, rows repeated, width not a multiple of 8",
         pattern(PixelFormat::BGRA32, 12, {dark, light}),
         {kPalette, 1, false}},
        {"repeated rows, then a third colour", repeatedThenThird, {kPalette, 2, false}},
        {"4 colours", pattern(PixelFormat::BGRX32, 7, {kRed, kGreen, kBlue, kWhite}), {kPalette, 2, false}},
        {"16 colours", pattern(PixelFormat::BGRX32, 17, distinctColours(16)), {kPalette, 4, false}},
        {"256 colours", pattern(PixelFormat::BGRA32, 100, distinctColours(256, 200)), {kPalette, 8, true}},
        {"257 colours", pattern(PixelFormat::BGRX32, 100, distinctColours(257)), {kRgb, 8, false}},
        {"257 colours, translucent", pattern(PixelFormat::BGRA32, 100, distinctColours(257, 77)), {kRgba, 8, false}},
        {"grey black and white", pattern(PixelFormat::Grey8, 10, greyLevels(2, 255)), {kGrey, 1, false}},
        {"grey, four levels", pattern(PixelFormat::Grey8, 10, greyLevels(4, 85)), {kGrey, 2, false}},
        {"grey, sixteen levels", pattern(PixelFormat::Grey8, 17, greyLevels(16, 17)), {kGrey, 4, false}},
        {"grey, other levels", pattern(PixelFormat::Grey8, 10, greyLevels(3, 30)), {kGrey, 8, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto png = platform::encodePng(*c.image);
        ASSERT_TRUE(png) << png.error().message;
        EXPECT_EQ(pngKind(*png), c.kind);
        auto back = platform::decodeImageData(*png);
        ASSERT_TRUE(back) << back.error().message;
        // Anything but grey decodes as BGRA32, whatever format was written.
        EXPECT_EQ((*back)->format(),
                  c.image->format() == PixelFormat::Grey8 ? PixelFormat::Grey8 : PixelFormat::BGRA32);
        EXPECT_TRUE((*back)->samePixels(*c.image));
    }
}

TEST(ImageFile, EveryPremultipliedPixelReadsBackAsStored) {
    // Each alpha with each colour value it allows: more than 256 colours, so RGBA.
    std::vector<Pixel> all;
    // For each alpha a, colour values run from 0 to a (in steps of 3 past 64), as (v, a - v, v /
    // 2, a), so no channel exceeds alpha.
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v <= a; v += (a > 64 ? 3 : 1))
            all.push_back({uint8_t(v), uint8_t(a - v), uint8_t(v / 2), uint8_t(a)});
    auto image = Image::create(static_cast<int>(all.size()), 1, PixelFormat::BGRA32);
    for (size_t x = 0; x < all.size(); ++x) image->setPixel(static_cast<int>(x), 0, all[x]);
    auto png = platform::encodePng(*image);
    ASSERT_TRUE(png);
    auto back = platform::decodeImageData(*png);
    ASSERT_TRUE(back);
    EXPECT_TRUE((*back)->samePixels(*image));
}

// An opaque palette file is read as its indexes and turned into colours here; a transparency
// chunk that makes every entry opaque sends the same file through the reader's own expansion,
// which must give the same pixels: at each depth, for indexes past the palette's end, and for a
// file whose gamma the reader converts from.
TEST(ImageFile, PaletteFilesReadAsTheReaderExpandsThem) {
    // Fields in order are depth, entries, width and gamma; e.g. {8, 200} leaves indexes 200 to 255
    // past the palette, {8, 5, 1} is one pixel wide and {4, 3, 61} has 61 columns.
    const PaletteFile cases[] = {
        {1, 2},     {2, 4},    {4, 16},   {8, 256},           {8, 200},
        {4, 3, 61}, {2, 1, 8}, {8, 5, 1}, {8, 256, 37, true}, {4, 9, 20, true},
    };
    for (PaletteFile c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + ", " + std::to_string(c.entries) + " entries, width " +
                     std::to_string(c.width) + (c.gamma ? ", gamma 1.0" : ""));
        const auto plain = paletteFile(c);
        // The second file differs from the first only by the all-opaque tRNS chunk.
        c.opaqueTransparency = true;
        const auto expanded = paletteFile(c);
        ASSERT_FALSE(plain.empty());
        // Confirms the writer kept the chunk, since the comparison would otherwise compare a file
        // with itself.
        ASSERT_TRUE(pngKind(expanded).transparency);
        auto read = platform::decodeImageData(plain);
        auto reference = platform::decodeImageData(expanded);
        ASSERT_TRUE(read) << read.error().message;
        ASSERT_TRUE(reference) << reference.error().message;
        EXPECT_EQ((*read)->format(), PixelFormat::BGRA32);
        EXPECT_TRUE((*read)->samePixels(**reference));
    }
    // The gamma is converted from (the colours differ from the palette's own), so a file naming
    // one is not read as stored.
    PaletteFile gamma{8, 256, 16, true};
    auto converted = platform::decodeImageData(paletteFile(gamma));
    gamma.gamma = false;
    auto stored = platform::decodeImageData(paletteFile(gamma));
    ASSERT_TRUE(converted && stored);
    EXPECT_FALSE((*converted)->samePixels(**stored));
}

// A plain 8-bit palette file whose image data is whole (and names a window of 32 KB) is inflated
// here in one stream; every other file is left to the reference library. So each file below,
// changed as each case says, must read as the same file with a transparency chunk of every entry
// opaque (which only the library reads) reads: the same pixels, or the same error.
TEST(ImageFile, PaletteFilesInflatedWholeReadAsTheReaderReadsThem) {
    tesmora::test::TempDir dir;
    constexpr int kWidth = 37, kRows = 24;
    // Each row stores a filter byte and then 37 indexes, 38 bytes; 38 × 24 = 912. The cases below
    // use 38 as that row length.
    constexpr size_t kStored = (kWidth + 1) * kRows;  // a filter byte a row, then the indexes
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    // The image data, changed and laid out again in chunks of at most `size` bytes.
    auto rewritten = [](PngChunks& f, const Edit& edit, size_t size = 8192) {
        std::vector<uint8_t> data = f.imageData();
        edit(data);
        f.setImageData(data, size);
    };
    // The rows as stored, changed, and deflated again.
    auto restored = [&](PngChunks& f, const Edit& edit) {
        rewritten(f, [&](std::vector<uint8_t>& data) {
            std::vector<uint8_t> rows = inflated(data, kStored);
            edit(rows);
            data = deflated(rows);
        });
    };
    // The stream's header with another window size (and its check bits made to fit).
    auto windowed = [](uint8_t method) {
        return [method](std::vector<uint8_t>& d) {
            d[0] = method;
            // Keeps the top three bits of the second byte, its dictionary flag and level, and
            // clears the five check bits.
            d[1] &= 0xE0;
            // Adds the amount that makes first × 256 + second a multiple of 31, as zlib requires.
            // For 0x18 with 0x80 kept: 24 × 256 + 128 = 6272, remainder 10, so 21 is added, giving
            // 0x95 and 6293 = 31 × 203.
            d[1] = static_cast<uint8_t>(d[1] + (31 - (d[0] * 256 + d[1]) % 31) % 31);
        };
    };
    const Edit same = [](std::vector<uint8_t>&) {};
    const std::pair<const char*, std::function<void(PngChunks&)>> changes[] = {
        {"as written", [](PngChunks&) {}},
        {"image data in chunks of 7 bytes", [&](PngChunks& f) { rewritten(f, same, 7); }},
        {"a text chunk after the image data",
         [](PngChunks& f) {
             f.insertBefore("IEND", {"tEXt", {'a', 0, 'b'}});
         }},
        {"bytes after the end chunk",
         [](PngChunks& f) {
             f.after = {1, 2, 3};
         }},
        {"no end chunk", [](PngChunks& f) { f.chunks.erase(f.find("IEND")); }},
        {"an empty image data chunk after the stream",
         [](PngChunks& f) {
             f.insertBefore("IEND", {"IDAT", {}});
         }},
        {"image data with a wrong checksum", [](PngChunks& f) { f.find("IDAT")->staleChecksum = true; }},
        {"the first of many image data chunks with a wrong checksum",
         [&](PngChunks& f) {
             rewritten(f, same, 7);
             f.find("IDAT")->staleChecksum = true;
         }},
        {"the last of many image data chunks with a wrong checksum",
         [&](PngChunks& f) {
             rewritten(f, same, 7);
             (f.find("IEND") - 1)->staleChecksum = true;
         }},
        {"the file cut inside the image data", [](PngChunks& f) { f.cutInImageData = true; }},
        {"a byte of the stream changed", [&](PngChunks& f) { rewritten(f, [](auto& d) { d[d.size() / 2] ^= 0x55; }); }},
        {"the stream's own checksum wrong", [&](PngChunks& f) { rewritten(f, [](auto& d) { d.back() ^= 1; }); }},
        {"the stream's checksum missing", [&](PngChunks& f) { rewritten(f, [](auto& d) { d.resize(d.size() - 4); }); }},
        {"the stream cut short", [&](PngChunks& f) { rewritten(f, [](auto& d) { d.resize(d.size() * 2 / 3); }); }},
        {"bytes after the stream's end", [&](PngChunks& f) { rewritten(f, [](auto& d) { d.push_back(0); }); }},
        {"a header naming a window of 512 bytes", [&](PngChunks& f) { rewritten(f, windowed(0x18)); }},
        {"a header naming a window too large", [&](PngChunks& f) { rewritten(f, windowed(0x88)); }},
        {"one row too many", [&](PngChunks& f) { restored(f, [](auto& rows) { rows.resize(rows.size() + 38); }); }},
        {"one row too few", [&](PngChunks& f) { restored(f, [](auto& rows) { rows.resize(rows.size() - 38); }); }},
        {"an unknown filter", [&](PngChunks& f) { restored(f, [](auto& rows) { rows[38 * 3] = 5; }); }},
        {"every filter in turn",
         [&](PngChunks& f) {
             restored(f, [](auto& rows) {
                 // Row y gets filter y % 5, cycling through None, Sub, Up, Average and Paeth over
                 // the 24 rows.
                 for (size_t y = 0; y < kRows; ++y) rows[38 * y] = static_cast<uint8_t>(y % 5);
             });
         }},
    };
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                           PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
    for (int filter : filters) {
        PaletteFile file{8, 200, kWidth};
        file.filters = filter;
        file.rows = kRows;
        // The writer names a small window for so few bytes: the stream is made again as a
        // usual one, which names 32 KB.
        PngChunks written(paletteFile(file));
        ASSERT_EQ(written.imageData().size() > 0, true);
        // Re-deflating the unchanged rows gives zlib's default header starting 0x78, which names a
        // 32 KB window, as the next line checks.
        restored(written, [](std::vector<uint8_t>&) {});
        ASSERT_EQ(written.imageData()[0], 0x78);
        for (const auto& [name, change] : changes) {
            SCOPED_TRACE(std::string(name) + ", filters " + std::to_string(filter));
            PngChunks plain = written, reference = written;
            // tRNS must come after the palette and before the image data, so it goes in just ahead
            // of the first IDAT; 200 entries match the palette.
            reference.insertBefore("IDAT", {"tRNS", std::vector<uint8_t>(200, 255)});
            change(plain);
            change(reference);
            auto read = platform::decodeImageData(plain.bytes());
            auto expected = platform::decodeImageData(reference.bytes());
            // Both reads must succeed or both fail; the message shown is the error of whichever
            // one failed.
            ASSERT_EQ(bool(read), bool(expected)) << (read ? expected.error().message : read.error().message);
            // The same file read from the disk, a little at a time.
            writeFileBytes(dir.path() / "palette.png", plain.bytes());
            auto loaded = platform::loadImage(dir.path() / "palette.png");
            ASSERT_EQ(bool(loaded), bool(expected)) << (loaded ? expected.error().message : loaded.error().message);
            if (expected) {
                EXPECT_TRUE((*read)->samePixels(**expected));
                EXPECT_TRUE((*loaded)->samePixels(**expected));
            } else {
                EXPECT_EQ(read.error().kind, expected.error().kind);
                EXPECT_EQ(read.error().message, expected.error().message);
                EXPECT_EQ(loaded.error().kind, expected.error().kind);
                // Read from a file, the same error carries ": " and the file's path at the end.
                EXPECT_EQ(loaded.error().message,
                          expected.error().message + ": " + (dir.path() / "palette.png").string());
            }
        }
    }
    // Ties of the Paeth predictor, which the order of its comparisons settles: stored rows 10 14,
    // then (Paeth) 2 2, where the second pixel's left (2) and above left (10) are as near as their
    // sum; then 10 2, and (Paeth) 14 2, where above (2) and above left (10) are.
    PaletteFile tie{8, 256, 2};
    tie.rows = 4;
    PngChunks ties(paletteFile(tie));
    PngChunks tieReference = ties;
    for (PngChunks* f : {&ties, &tieReference})
        rewritten(*f, [](std::vector<uint8_t>& d) { d = deflated({0, 10, 14, 4, 248, 0, 0, 10, 2, 4, 4, 0}); });
    tieReference.insertBefore("IDAT", {"tRNS", std::vector<uint8_t>(256, 255)});
    auto read = platform::decodeImageData(ties.bytes());
    auto expected = platform::decodeImageData(tieReference.bytes());
    ASSERT_TRUE(read && expected);
    EXPECT_TRUE((*read)->samePixels(**expected));
}

TEST(ImageFile, HeaderGivesFormatAndUprightSizeWithoutDecoding) {
    tesmora::test::TempDir dir;
    const auto plain = encodeJpeg(*quadrants());
    const auto png = *platform::encodePng(*quadrants());
    auto badChecksum = png;
    // Byte 20 is the top byte of the IHDR height.
    badChecksum[20] ^= 0x01;  // the height changes, the IHDR checksum no longer fits
    const auto jpegTurned = withSegment(plain, exifSegment(6, true));
    // A JPEG whose scan data is missing: its header is whole, the picture is not.
    auto headerOnlyJpeg = plain;
    // Cuts the file just after the FF DA start-of-scan marker, so every header segment before it
    // is whole and no scan data follows.
    for (size_t i = 2; i + 1 < headerOnlyJpeg.size(); ++i)
        if (headerOnlyJpeg[i] == 0xFF && headerOnlyJpeg[i + 1] == 0xDA) {
            headerOnlyJpeg.resize(i + 2);
            break;
        }

    using Kind = platform::Error::Kind;
    using platform::ImageFileFormat;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::optional<platform::ImageFileInfo> info;
        Kind error;
    };
    // Each info gives format, width, height and Exif orientation; a turned JPEG reports its
    // upright size, 16 × 32, with orientation 6.
    const Case cases[] = {
        {"a.png", png, platform::ImageFileInfo{ImageFileFormat::Png, 32, 16, 1}, {}},
        {"a.jpg", plain, platform::ImageFileInfo{ImageFileFormat::Jpeg, 32, 16, 1}, {}},
        {"turned.jpg", jpegTurned, platform::ImageFileInfo{ImageFileFormat::Jpeg, 16, 32, 6}, {}},
        {"scanless.jpg", headerOnlyJpeg, platform::ImageFileInfo{ImageFileFormat::Jpeg, 32, 16, 1}, {}},
        {"empty.png", {}, std::nullopt, Kind::Invalid},
        {"text.png", {'h', 'e', 'l', 'l', 'o'}, std::nullopt, Kind::Unsupported},
        {"header.png", std::vector<uint8_t>(png.begin(), png.begin() + 20), std::nullopt, Kind::Corrupt},
        {"checksum.png", badChecksum, std::nullopt, Kind::Corrupt},
        {"huge.png", pngHeaderOnly(30000, 30000), std::nullopt, Kind::TooLarge},
        {"nothing.png", pngHeaderOnly(0, 5), std::nullopt, Kind::Invalid},
        {"soi.jpg", std::vector<uint8_t>(plain.begin(), plain.begin() + 3), std::nullopt, Kind::Corrupt},
        {"cut.jpg", std::vector<uint8_t>(plain.begin(), plain.begin() + 40), std::nullopt, Kind::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.path() / c.name;
        writeFileBytes(path, c.bytes);
        auto info = platform::readImageInfo(path);
        if (c.info) {
            ASSERT_TRUE(info) << info.error().message;
            EXPECT_EQ(*info, *c.info);
            // The in-memory reader must give the same info; a failure there becomes a
            // default-constructed value that does not compare equal.
            EXPECT_EQ(platform::imageInfoFromData(c.bytes.data(), c.bytes.size()).valueOr(platform::ImageFileInfo{}),
                      *c.info);
        } else {
            ASSERT_FALSE(info);
            EXPECT_EQ(info.error().kind, c.error) << info.error().message;
            // Every error names the file it came from.
            EXPECT_NE(info.error().message.find(c.name), std::string::npos) << info.error().message;
        }
    }
    // The header's size is the size the picture loads at.
    auto loaded = platform::loadImage(dir.path() / "turned.jpg");
    ASSERT_TRUE(loaded);
    EXPECT_EQ((*loaded)->width(), 16);
    EXPECT_EQ((*loaded)->height(), 32);

    auto missing = platform::readImageInfo(dir.path() / "none.jpg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, Kind::NotFound);
    // A directory is Invalid; a cap of 100 pixels is below the 512 in a.png, so TooLarge; writing
    // into a folder that does not exist is NotFound.
    EXPECT_EQ(platform::readImageInfo(dir.path()).error().kind, Kind::Invalid);
    EXPECT_EQ(platform::readImageInfo(dir.path() / "a.png", 100).error().kind, Kind::TooLarge);
    EXPECT_EQ(platform::writePng(*quadrants(), dir.path() / "no" / "x.png").error().kind, Kind::NotFound);
}

namespace {

// Sets TESMORA_RESOURCES for the life of the object.
class ResourcesFolder {
public:
    // Keeps any earlier value so the destructor can put it back, or unset the variable when there
    // was none.
    explicit ResourcesFolder(const std::filesystem::path& dir) {
        if (const char* v = std::getenv("TESMORA_RESOURCES")) old_ = v;
        setenv("TESMORA_RESOURCES", dir.c_str(), 1);
    }
    ~ResourcesFolder() {
        if (old_)
            setenv("TESMORA_RESOURCES", old_->c_str(), 1);
        else
            unsetenv("TESMORA_RESOURCES");
    }

private:
    std::optional<std::string> old_;
};

std::shared_ptr<Image> solidImage(int w, int h, Pixel p) {
    auto image = Image::create(w, h, PixelFormat::BGRA32);
    image->fill(p);
    return image;
}

}  // namespace

TEST(NamedImage, LooksUpResourcesOnceAndStaysInside) {
    tesmora::test::TempDir first, second;
    std::filesystem::create_directories(first.path() / "images");
    std::filesystem::create_directories(first.path() / "ScanInfo");
    ASSERT_TRUE(platform::writePng(*solidImage(3, 2, kRed), first.path() / "images" / "badge.png"));
    ASSERT_TRUE(platform::writePng(*solidImage(4, 4, kGreen), first.path() / "top.png"));
    ASSERT_TRUE(platform::writePng(*solidImage(5, 1, kBlue), first.path() / "ScanInfo" / "sample.png"));
    writeFileBytes(first.path() / "images" / "broken.png", {'n', 'o', 't'});
    std::filesystem::create_directories(second.path() / "images");
    ASSERT_TRUE(platform::writePng(*solidImage(7, 7, kWhite), second.path() / "images" / "badge.png"));

    {
        ResourcesFolder resources(first.path());
        auto badge = Image::named("badge");
        ASSERT_TRUE(badge);
        EXPECT_TRUE(badge->samePixels(*solidImage(3, 2, kRed)));
        // The same shared_ptr comes back, so the second look-up reused the first picture instead
        // of reading the file again.
        EXPECT_EQ(Image::named("badge"), badge) << "loaded once";
        // A file removed after the first look-up stays served from the cache.
        std::filesystem::remove(first.path() / "images" / "badge.png");
        EXPECT_EQ(Image::named("badge"), badge);

        struct Case {
            const char* name;
            int width;  // 0: no picture
        };
        // Bare names and paths inside the folder resolve; names leaving the folder with "..",
        // absolute paths, the empty name and an unreadable file give no picture.
        const Case cases[] = {
            {"top", 4},
            {"ScanInfo/sample.png", 5},
            {"images/badge.png", 0},
            {"missing", 0},
            {"broken", 0},
            {"../top", 0},
            {"", 0},
            {"/etc/hostname", 0},
            {"ScanInfo/../top.png", 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto image = Image::named(c.name);
            EXPECT_EQ(image ? image->width() : 0, c.width);
        }
    }
    {
        // Another resources folder is another set of pictures.
        ResourcesFolder resources(second.path());
        auto badge = Image::named("badge");
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->width(), 7);
    }
}

TEST(NamedImage, TheApplicationsPicturesAreThere) {
    struct Case {
        const char* name;
        int side;
        Pixel centre;
    };
    const Pixel green{51, 179, 25, 255}, amber{243, 153, 25, 255};
    const Case cases[] = {
        {"PhotoAlbums_Big", 24, green},
        {"PhotoAlbums_Big_Highlighted", 24, green},
        {"check_button", 24, green},
        {"warning_button", 24, amber},
        {"Torch_On", 22, {255, 217, 25, 255}},
        {"Torch_Off", 22, {140, 140, 140, 255}},
        {"switch_camera", 22, {0, 0, 0, 0}},  // a ring: clear in the middle
        {"indicator_green", 16, {25, 204, 51, 255}},
        {"indicator_orange", 16, {255, 140, 0, 255}},
        {"warning", 16, {0xF0, 0xB0, 0x20, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Image::named(c.name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), c.side);
        EXPECT_EQ(image->height(), c.side);
        EXPECT_EQ(image->pixel(c.side / 2, c.side / 2), c.centre);
        // Every picture but "warning" must have a clear top-left corner.
        EXPECT_EQ(image->pixel(0, 0).a, c.name == std::string("warning") ? 255 : 0) << "clear corners on badges";
    }
}

TEST(ImageFile, EveryOrientationTurnsEveryFormatUpright) {
    // Where output pixel (x, y) of each turn comes from, for a picture of w × h.
    auto source = [](int orientation, int x, int y, int w, int h) {
        switch (orientation) {
        case 2: return std::pair{w - 1 - x, y};
        case 3: return std::pair{w - 1 - x, h - 1 - y};
        case 4: return std::pair{x, h - 1 - y};
        case 5: return std::pair{y, x};
        case 6: return std::pair{y, h - 1 - x};
        case 7: return std::pair{w - 1 - y, h - 1 - x};
        case 8: return std::pair{w - 1 - y, x};
        default: return std::pair{x, y};
        }
    };
    for (PixelFormat format : {PixelFormat::BGRA32, PixelFormat::Grey8}) {
        // Wider than a tile of the turn, and odd sizes.
        auto image = Image::create(70, 67, format);
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x) {
                const auto v = static_cast<uint8_t>(x * 3 + y * 7);
                image->setPixel(x, y, Pixel{v, v, v, 255});
            }
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(orientation);
            auto turned = platform::applyExifOrientation(image, orientation);
            ASSERT_TRUE(turned);
            // Orientations 5 to 8 swap the sides: 70 × 67 becomes 67 × 70.
            ASSERT_EQ(turned->width(), orientation >= 5 ? 67 : 70);
            ASSERT_EQ(turned->format(), format);
            bool same = true;
            for (int y = 0; y < turned->height(); ++y)
                for (int x = 0; x < turned->width(); ++x) {
                    auto [sx, sy] = source(orientation, x, y, image->width(), image->height());
                    // The result is gathered into one flag so a wrong turn gives one failure
                    // instead of one for each of the 4690 pixels.
                    same = same && turned->pixel(x, y) == image->pixel(sx, sy);
                }
            EXPECT_TRUE(same);
        }
    }
}
