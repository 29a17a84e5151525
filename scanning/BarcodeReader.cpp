#define ZX_USE_UTF8 1
#include "scanning/BarcodeReader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TESMORA_READER_AVX2 1
#endif

#include <ZXing/ReadBarcode.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/media/LibZXing.h"
#include "scanning/WideKernel.h"

namespace tesmora {

FormatReaderSet::FormatReaderSet(std::initializer_list<FormatReader> readers) {
    for (FormatReader reader : readers) insert(reader);
}

const char* formatReaderName(FormatReader reader) {
    switch (reader) {
    case FormatReader::QRCode: return "QR Code";
    case FormatReader::DataMatrix: return "Data Matrix";
    case FormatReader::Aztec: return "Aztec";
    }
    return "QR Code";
}

FormatReaderSet FormatReaderSet::standard() {
    return {FormatReader::QRCode, FormatReader::DataMatrix, FormatReader::Aztec};
}

int FormatReaderSet::size() const {
    return (bits_ & 1) + ((bits_ >> 1) & 1) + ((bits_ >> 2) & 1);
}

namespace {

constexpr FormatReader kOrder[] = {FormatReader::QRCode, FormatReader::DataMatrix, FormatReader::Aztec};

ZXing::BarcodeFormat libraryFormat(FormatReader reader) {
    switch (reader) {
    case FormatReader::QRCode: return ZXing::BarcodeFormat::QRCode;
    case FormatReader::DataMatrix: return ZXing::BarcodeFormat::DataMatrix;
    case FormatReader::Aztec: return ZXing::BarcodeFormat::Aztec;
    }
    return ZXing::BarcodeFormat::None;
}

int rank(ZXing::BarcodeFormat format) {
    for (int i = 0; i < 3; ++i)
        if (libraryFormat(kOrder[i]) == format) return i;
    return -1;
}

// The library's options for our readers: only the formats asked for (never its default of
// every format), the hybrid (local average) binarizer, and no extra passes over downscaled
// copies: the picture is already reduced to the size the readers should see. (The passes after
// the album ladder may ask for another binarizer or the downscaled copies.)
// A picture already in black and white (BarcodeReader::blackAndWhite) is read as it is: every
// value above 0 is white.
ZXing::DecodeHints hintsFor(ZXing::BarcodeFormats formats, const ReadingOptions& options, bool blackAndWhite) {
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    switch (options.binarizer) {
    case ReadingOptions::Binarizer::LocalAverage: hints.setBinarizer(ZXing::Binarizer::LocalAverage); break;
    case ReadingOptions::Binarizer::GlobalHistogram: hints.setBinarizer(ZXing::Binarizer::GlobalHistogram); break;
    case ReadingOptions::Binarizer::FixedThreshold: hints.setBinarizer(ZXing::Binarizer::FixedThreshold); break;
    }
    if (blackAndWhite) hints.setBinarizer(ZXing::Binarizer::BoolCast);
    hints.setTryDownscale(options.downscale);
    return hints;
}

// The first ECI a symbol declares, from the library's ECI-protocol bytes ("\\NNNNNN" after the
// symbology identifier); -1 when there is none.
int firstEci(const ZXing::Result& result) {
    if (!result.hasECI()) return -1;
    const ZXing::ByteArray eciBytes = result.bytesECI();
    const std::string text(eciBytes.begin(), eciBytes.end());
    for (std::size_t i = 0; i + 7 <= text.size(); ++i) {
        if (text[i] != '\\') continue;
        if (text[i + 1] == '\\') {
            ++i;  // an escaped backslash of the content
            continue;
        }
        int eci = 0;
        for (std::size_t k = 1; k <= 6; ++k) {
            const char c = text[i + k];
            if (c < '0' || c > '9') return -1;
            eci = eci * 10 + (c - '0');
        }
        return eci;
    }
    return -1;
}

// Whether the library's text of a symbol that names no character set stands for every one of its
// bytes: it is what they read as in UTF-8, Shift JIS or Latin 1. (The library guesses a set and
// drops the bytes that do not belong to it: binary bytes would lose some.)
bool readsEveryByte(const std::string& text, const std::string& bytes) {
    if (text == bytes) return true;
    for (const char* charset : {"Shift_JIS", "ISO-8859-1"})
        if (platform::decodeStrictly(bytes, charset) == text) return true;
    return false;
}

// The symbol's text: the library's reading when it is whole UTF-8 without replacement
// characters (and, without a declared character set, stands for every byte), otherwise its bytes
// read in the declared character set or by what they are.
std::string symbolText(const ZXing::Result& result) {
    std::string text = result.text();
    const ZXing::ByteArray& raw = result.bytes();
    const std::string bytes(raw.begin(), raw.end());
    const int eci = firstEci(result);
    if (platform::isValidUtf8(text) && text.find("\xEF\xBF\xBD") == std::string::npos &&
        (eci >= 0 || readsEveryByte(text, bytes)))
        return text;
    return BarcodeReader::textOfSymbolBytes(bytes, BarcodeReader::charsetOfEci(eci));
}

// The local-average binarizer's blocks: 8 × 8 pixels, at least 5 of them each way, and the span
// of values under which a block counts as one of little contrast.
constexpr int kBlock = 8;
constexpr int kLeastSide = 5 * kBlock;
constexpr int kLeastSpan = 24;

struct BlockValues {
    int sum = 0;
    int darkest = 0;
    int lightest = 0;
};

// Sum, darkest and lightest value of the 8 × 8 block at (x, y).
BlockValues blockValues(const uint8_t* data, std::size_t bytesPerRow, int x, int y) {
    BlockValues values{0, 255, 0};
    for (int row = 0; row < kBlock; ++row) {
        const uint8_t* p = data + static_cast<std::size_t>(y + row) * bytesPerRow + x;
        for (int i = 0; i < kBlock; ++i) {
            values.sum += p[i];
            values.darkest = std::min<int>(values.darkest, p[i]);
            values.lightest = std::max<int>(values.lightest, p[i]);
        }
    }
    return values;
}

#if defined(__SSE2__)
// The same for the two blocks side by side at (x, y) and (x + 8, y), the first in [0].
void blockPairValues(const uint8_t* data, std::size_t bytesPerRow, int x, int y, BlockValues (&values)[2]) {
    const uint8_t* p = data + static_cast<std::size_t>(y) * bytesPerRow + x;
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i darkest = v, lightest = v;
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = _mm_sad_epu8(v, zero);
    for (int row = 1; row < kBlock; ++row) {
        v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + static_cast<std::size_t>(row) * bytesPerRow));
        darkest = _mm_min_epu8(darkest, v);
        lightest = _mm_max_epu8(lightest, v);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
    }
    // Down to the low byte of each 64-bit half.
    for (int bits : {32, 16, 8}) {
        darkest = _mm_min_epu8(darkest, _mm_srli_epi64(darkest, bits));
        lightest = _mm_max_epu8(lightest, _mm_srli_epi64(lightest, bits));
    }
    values[0] = {_mm_cvtsi128_si32(sums), _mm_cvtsi128_si32(darkest) & 0xFF, _mm_cvtsi128_si32(lightest) & 0xFF};
    values[1] = {_mm_extract_epi16(sums, 4), _mm_extract_epi16(darkest, 4) & 0xFF,
                 _mm_extract_epi16(lightest, 4) & 0xFF};
}
#endif

#if defined(TESMORA_READER_AVX2)
// The same for the four blocks side by side at (x, y) … (x + 24, y), the first in [0]: each
// block is one 64-bit lane of the 256-bit rows.
__attribute__((target("avx2"))) void blockQuadValues(const uint8_t* data, std::size_t bytesPerRow, int x, int y,
                                                     BlockValues* values) {
    const uint8_t* p = data + static_cast<std::size_t>(y) * bytesPerRow + x;
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i darkest = v, lightest = v;
    const __m256i zero = _mm256_setzero_si256();
    __m256i sums = _mm256_sad_epu8(v, zero);
    for (int row = 1; row < kBlock; ++row) {
        v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + static_cast<std::size_t>(row) * bytesPerRow));
        darkest = _mm256_min_epu8(darkest, v);
        lightest = _mm256_max_epu8(lightest, v);
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(v, zero));
    }
    // Down to the low byte of each 64-bit lane.
    for (int bits : {32, 16, 8}) {
        darkest = _mm256_min_epu8(darkest, _mm256_srli_epi64(darkest, bits));
        lightest = _mm256_max_epu8(lightest, _mm256_srli_epi64(lightest, bits));
    }
    alignas(32) uint64_t sum[4], dark[4], light[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sum), sums);
    _mm256_store_si256(reinterpret_cast<__m256i*>(dark), darkest);
    _mm256_store_si256(reinterpret_cast<__m256i*>(light), lightest);
    for (int k = 0; k < 4; ++k)
        values[k] = {static_cast<int>(sum[k]), static_cast<int>(dark[k] & 0xFF), static_cast<int>(light[k] & 0xFF)};
}

// Thirty-two pixels a step of thresholdRow, from the first while 32 remain; where it stopped.
__attribute__((target("avx2"))) int thresholdThirtyTwo(const uint8_t* src, const uint8_t* thresholds, uint8_t* dest,
                                                       int width) {
    const __m256i ones = _mm256_set1_epi8(-1);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(thresholds + x));
        const __m256i black = _mm256_cmpeq_epi8(_mm256_min_epu8(v, t), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + x), _mm256_xor_si256(black, ones));
    }
    return x;
}
#endif

// One row of pixels against the thresholds of their blocks, one a pixel: 0 where a value is at
// most its threshold, else 255. (The picture is at least 16 pixels wide: the last 16 are done
// again from width − 16.) `wide`: 32 pixels a step first (see WideKernel.h).
void thresholdRow(const uint8_t* src, const uint8_t* thresholds, uint8_t* dest, int width, [[maybe_unused]] bool wide) {
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi8(-1);
    auto sixteen = [&](int x) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(thresholds + x));
        const __m128i black = _mm_cmpeq_epi8(_mm_min_epu8(v, t), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + x), _mm_xor_si128(black, ones));
    };
    int x = 0;
#if defined(TESMORA_READER_AVX2)
    if (wide) x = thresholdThirtyTwo(src, thresholds, dest, width);
#endif
    for (; x + 16 <= width; x += 16) sixteen(x);
    if (x < width) sixteen(width - 16);
#else
    for (int x = 0; x < width; ++x) dest[x] = src[x] <= thresholds[x] ? 0 : 255;
#endif
}

// The rows of a grey picture in memory, as they are.
class ViewRows {
public:
    explicit ViewRows(const GreyView& picture)
        : data_(picture.data), bytesPerRow_(static_cast<std::size_t>(picture.bytesPerRow)) {}
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    // Rows y … y + count − 1 (count at most kBlock), bytesPerRow() apart.
    const uint8_t* rows(int y, int /*count*/) { return data_ + static_cast<std::size_t>(y) * bytesPerRow_; }

private:
    const uint8_t* data_;
    std::size_t bytesPerRow_;
};

// The rows of a picture given row by row, made as they are first asked for and kept in a ring of
// the last kHeldRows, which holds every row from its first use for its black points to its use
// against them (see blackAndWhiteOf): each row is made once. A row asked for again after it left
// the ring is made again.
class MadeRows {
public:
    static constexpr int kHeldRows = 6 * kBlock;

    explicit MadeRows(const GreyRows& picture)
        : picture_(picture),
          bytesPerRow_((static_cast<std::size_t>(picture.width) + 31) & ~std::size_t{31}),
          held_(bytesPerRow_ * kHeldRows),
          heldRow_(kHeldRows, -1),
          together_(bytesPerRow_ * kBlock) {}
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    const uint8_t* rows(int y, int count) {
        for (int i = 0; i < count; ++i) {
            const int slot = (y + i) % kHeldRows;
            if (heldRow_[static_cast<std::size_t>(slot)] == y + i) continue;
            picture_.row(y + i, held_.data() + static_cast<std::size_t>(slot) * bytesPerRow_);
            heldRow_[static_cast<std::size_t>(slot)] = y + i;
        }
        const int first = y % kHeldRows;
        if (first + count <= kHeldRows) return held_.data() + static_cast<std::size_t>(first) * bytesPerRow_;
        // Rows that run round the ring's end (the last, overlapping block of a picture whose
        // height is off the 8-pixel grid): copied together.
        for (int i = 0; i < count; ++i)
            std::memcpy(together_.data() + static_cast<std::size_t>(i) * bytesPerRow_,
                        held_.data() + static_cast<std::size_t>((y + i) % kHeldRows) * bytesPerRow_, bytesPerRow_);
        return together_.data();
    }

private:
    const GreyRows& picture_;
    std::size_t bytesPerRow_;
    std::vector<uint8_t> held_;
    std::vector<int> heldRow_;
    std::vector<uint8_t> together_;
};

// The local-average black and white of a picture of at least kLeastSide pixels each way (see
// BarcodeReader::blackAndWhite), its rows taken from `source`, in one sweep down the picture:
// the black points of a row of blocks, then the rows of pixels whose thresholds they complete
// (two rows of blocks above it, for the most part), so that a row is asked for twice within a
// few rows of blocks. With `oneValue`, it is told whether every pixel of the picture is alike.
template <typename Rows>
void blackAndWhiteOf(Rows& source, int width, int height, uint8_t* out, std::size_t outBytesPerRow,
                     bool* oneValue = nullptr) {
    const int across = (width + kBlock - 1) / kBlock;
    const int down = (height + kBlock - 1) / kBlock;
    // The block's left or top edge: the last block of a row or column ends at the picture's edge.
    auto blockX = [&](int bx) { return std::min(bx * kBlock, width - kBlock); };
    auto blockY = [&](int by) { return std::min(by * kBlock, height - kBlock); };

    std::vector<int> points(static_cast<std::size_t>(across) * static_cast<std::size_t>(down));
    std::vector<BlockValues> rowValues(static_cast<std::size_t>(across));
    // Each block's threshold: the sums of five black points across, then of five of those down,
    // for the squares' centres two blocks in from the edges.
    std::vector<int> across5(points.size());
    std::vector<int> thresholds(static_cast<std::size_t>(across));
    std::vector<uint8_t> pixelThresholds(static_cast<std::size_t>(width));
    const bool wide = wideKernel();
    const std::size_t bytesPerRow = source.bytesPerRow();
    // The blocks cover every pixel: the picture is of one value when each of them is of the first's.
    bool alike = true;
    int first = -1;

    // The pixels of a row of blocks against the thresholds of the blocks that decide them: their
    // own, or in the last 8 columns or rows the last block there (written after the one it
    // overlaps). Needs the black points of the rows of blocks up to two below its square's centre.
    auto thresholdBlockRow = [&](int by) {
        const int cy = std::clamp(by, 2, down - 3);
        const int* s = across5.data() + static_cast<std::size_t>(cy - 2) * across;
        for (int cx = 2; cx < across - 2; ++cx)
            thresholds[static_cast<std::size_t>(cx)] =
                (s[cx] + s[cx + across] + s[cx + 2 * across] + s[cx + 3 * across] + s[cx + 4 * across]) / 25;
        for (int bx = 0; bx < across; ++bx)
            std::memset(pixelThresholds.data() + blockX(bx),
                        thresholds[static_cast<std::size_t>(std::clamp(bx, 2, across - 3))], kBlock);
        const bool last = by + 1 == down;
        const int endRow = last ? height : std::min((by + 1) * kBlock, height - kBlock);
        for (int y = last ? height - kBlock : by * kBlock; y < endRow; ++y)
            thresholdRow(source.rows(y, 1), pixelThresholds.data(), out + static_cast<std::size_t>(y) * outBytesPerRow,
                         width, wide);
    };

    int unthresholded = 0;  // the first row of blocks whose pixels are not written yet
    for (int by = 0; by < down; ++by) {
        // Black points, block by block in reading order (each may look at the ones before it).
        const uint8_t* data = source.rows(blockY(by), kBlock);
        int bx = 0;
#if defined(TESMORA_READER_AVX2)
        // Four blocks at a time while all four lie at their own place.
        if (wide)
            for (; (bx + 4) * kBlock <= width; bx += 4)
                blockQuadValues(data, bytesPerRow, bx * kBlock, 0, rowValues.data() + bx);
#endif
#if defined(__SSE2__)
        // Two blocks at a time while both lie at their own place.
        for (; (bx + 2) * kBlock <= width; bx += 2) {
            BlockValues pair[2];
            blockPairValues(data, bytesPerRow, bx * kBlock, 0, pair);
            rowValues[static_cast<std::size_t>(bx)] = pair[0];
            rowValues[static_cast<std::size_t>(bx) + 1] = pair[1];
        }
#endif
        for (; bx < across; ++bx)
            rowValues[static_cast<std::size_t>(bx)] = blockValues(data, bytesPerRow, blockX(bx), 0);
        int* row = points.data() + static_cast<std::size_t>(by) * across;
        const int* above = by > 0 ? row - across : row;
        if (first < 0) first = rowValues[0].darkest;
        for (bx = 0; bx < across; ++bx) {
            const BlockValues& v = rowValues[static_cast<std::size_t>(bx)];
            alike = alike && v.darkest == first && v.lightest == first;
            int point = v.sum / (kBlock * kBlock);
            if (v.lightest - v.darkest <= kLeastSpan) {
                point = v.darkest / 2;
                if (by > 0 && bx > 0) {
                    const int neighbours = (above[bx] + 2 * row[bx - 1] + above[bx - 1]) / 4;
                    if (v.darkest < neighbours) point = neighbours;
                }
            }
            row[bx] = point;
        }
        int* sums = across5.data() + static_cast<std::size_t>(by) * across;
        for (int cx = 2; cx < across - 2; ++cx)
            sums[cx] = row[cx - 2] + row[cx - 1] + row[cx] + row[cx + 1] + row[cx + 2];
        // The rows of blocks whose squares of black points are now complete.
        while (unthresholded < down && std::clamp(unthresholded, 2, down - 3) + 2 <= by)
            thresholdBlockRow(unthresholded++);
    }
    if (oneValue) *oneValue = alike;
}

}  // namespace

bool BarcodeReader::blackAndWhite(const GreyView& picture, uint8_t* out, std::size_t outBytesPerRow) {
    if (!picture.data || picture.width < kLeastSide || picture.height < kLeastSide ||
        picture.bytesPerRow < picture.width)
        return false;
    ViewRows rows(picture);
    blackAndWhiteOf(rows, picture.width, picture.height, out, outBytesPerRow);
    return true;
}

bool BarcodeReader::blackAndWhite(const GreyRows& picture, uint8_t* out, std::size_t outBytesPerRow) {
    if (!picture.row || picture.width < kLeastSide || picture.height < kLeastSide) return false;
    MadeRows rows(picture);
    blackAndWhiteOf(rows, picture.width, picture.height, out, outBytesPerRow);
    return true;
}

std::string BarcodeReader::charsetOfEci(int eci) {
    static const std::map<int, const char*> kCharsets = {
        {0, "IBM437"},        {1, "ISO-8859-1"},    {2, "IBM437"},        {3, "ISO-8859-1"},   {4, "ISO-8859-2"},
        {5, "ISO-8859-3"},    {6, "ISO-8859-4"},    {7, "ISO-8859-5"},    {8, "ISO-8859-6"},   {9, "ISO-8859-7"},
        {10, "ISO-8859-8"},   {11, "ISO-8859-9"},   {12, "ISO-8859-10"},  {13, "ISO-8859-11"}, {15, "ISO-8859-13"},
        {16, "ISO-8859-14"},  {17, "ISO-8859-15"},  {18, "ISO-8859-16"},  {20, "Shift_JIS"},   {21, "windows-1250"},
        {22, "windows-1251"}, {23, "windows-1252"}, {24, "windows-1256"}, {25, "UTF-16BE"},    {26, "UTF-8"},
        {27, "US-ASCII"},     {28, "Big5"},         {29, "GB18030"},      {30, "EUC-KR"},
    };
    const auto it = kCharsets.find(eci);
    return it == kCharsets.end() ? std::string() : std::string(it->second);
}

std::string BarcodeReader::textOfSymbolBytes(const std::string& bytes, const std::string& declaredCharset) {
    if (!declaredCharset.empty())
        if (auto text = platform::decodeStrictly(bytes, declaredCharset.c_str())) return *text;
    if (platform::isValidUtf8(bytes)) return bytes;
    if (auto text = platform::decodeStrictly(bytes, "Shift_JIS")) return *text;
    return platform::decodeStrictly(bytes, "ISO-8859-1").value_or(std::string());
}

namespace {

// The readers over a picture the library is given as it is (grey values), or in black and
// white as ours (every value above 0 white). When several readers yield a text, the one that
// comes last in the order QR Code, Data Matrix, Aztec decides. May throw.
std::optional<BarcodeReading> readView(const ZXing::ImageView& view, const FormatReaderSet& readers,
                                       const ReadingOptions& options, bool givenBlackAndWhite) {
    ZXing::BarcodeFormats formats;
    for (FormatReader reader : kOrder)
        if (readers.contains(reader)) formats |= libraryFormat(reader);
    // One pass over the picture runs all readers on a single binarised bitmap; the reader
    // that comes last in the order decides, as if each had run on its own.
    const ZXing::Results results = ZXing::ReadBarcodes(view, hintsFor(formats, options, givenBlackAndWhite));
    const ZXing::Result* winner = nullptr;
    int winnerRank = -1;
    int sameFormat = 0;
    for (const ZXing::Result& result : results) {
        if (!result.isValid()) continue;
        const int r = rank(result.format());
        if (r > winnerRank) {
            winner = &result;
            winnerRank = r;
            sameFormat = 1;
        } else if (r == winnerRank) {
            ++sameFormat;
        }
    }
    if (!winner) return std::nullopt;
    BarcodeReading reading{{}, kOrder[winnerRank]};
    if (sameFormat > 1) {
        // Several symbols of the deciding format: the lone reader of that format would give
        // the one it meets first, which the combined pass does not tell; ask it.
        const ZXing::Result single =
            ZXing::ReadBarcode(view, hintsFor(libraryFormat(kOrder[winnerRank]), options, givenBlackAndWhite));
        reading.text = symbolText(single.isValid() ? single : *winner);
    } else {
        reading.text = symbolText(*winner);
    }
    return reading;
}

// Whether the reading's black and white is ours: the local-average reading of the picture as it
// is, at least kLeastSide pixels each way. (Downscaled copies would be made from the grey values,
// so those readings keep them.)
bool blackAndWhiteIsOurs(int width, int height, const ReadingOptions& options) {
    return options.binarizer == ReadingOptions::Binarizer::LocalAverage && !options.downscale && width >= kLeastSide &&
           height >= kLeastSide;
}

// The black and white of a picture of this size: rows of whole 16 bytes, each byte written.
std::size_t blackAndWhiteBytesPerRow(int width) {
    return (static_cast<std::size_t>(width) + 15) & ~std::size_t{15};
}

std::unique_ptr<uint8_t[]> blackAndWhiteRows(int width, int height) {
    return std::make_unique_for_overwrite<uint8_t[]>(blackAndWhiteBytesPerRow(width) *
                                                     static_cast<std::size_t>(height));
}

ZXing::ImageView blackAndWhiteView(const uint8_t* rows, int width, int height) {
    return ZXing::ImageView(rows, width, height, ZXing::ImageFormat::Lum,
                            static_cast<int>(blackAndWhiteBytesPerRow(width)));
}

}  // namespace

std::optional<std::string> BarcodeReader::unavailable() {
    return platform::codeReaderUnavailable();
}

std::optional<BarcodeReading> BarcodeReader::read(const GreyView& picture, const FormatReaderSet& readers,
                                                  const ReadingOptions& options) {
    if (readers.empty() || !picture.data || picture.width <= 0 || picture.height <= 0 ||
        picture.bytesPerRow < picture.width)
        return std::nullopt;
    // A picture of one value holds no symbol: no reader is asked (a blank photo then costs a
    // look at its pixels per pass, not a full search). The first row is compared with its first
    // value, every other row with the first row.
    const std::size_t width = static_cast<std::size_t>(picture.width);
    uint8_t differs = 0;
    for (std::size_t x = 0; x < width; ++x) differs |= static_cast<uint8_t>(picture.data[x] ^ picture.data[0]);
    bool uniform = differs == 0;
    for (int y = 1; y < picture.height && uniform; ++y)
        uniform =
            std::memcmp(picture.data + static_cast<std::size_t>(y) * picture.bytesPerRow, picture.data, width) == 0;
    if (uniform) return std::nullopt;
    try {
        // The local-average reading of the picture as it is gets its black and white from us, made
        // with whole rows of blocks at a time, and the library only tells black from white.
        if (blackAndWhiteIsOurs(picture.width, picture.height, options)) {
            const auto blackAndWhite = blackAndWhiteRows(picture.width, picture.height);
            BarcodeReader::blackAndWhite(picture, blackAndWhite.get(), blackAndWhiteBytesPerRow(picture.width));
            return readView(blackAndWhiteView(blackAndWhite.get(), picture.width, picture.height), readers, options,
                            true);
        }
        return readView(
            ZXing::ImageView(picture.data, picture.width, picture.height, ZXing::ImageFormat::Lum, picture.bytesPerRow),
            readers, options, false);
    } catch (const std::exception&) {
        platform::log("Caught unknown exception!");
    } catch (...) {
        platform::log("Caught unknown exception!");
    }
    return std::nullopt;
}

std::optional<BarcodeReading> BarcodeReader::read(const GreyRows& picture, const FormatReaderSet& readers,
                                                  const ReadingOptions& options) {
    if (readers.empty() || !picture.row || picture.width <= 0 || picture.height <= 0) return std::nullopt;
    try {
        if (!blackAndWhiteIsOurs(picture.width, picture.height, options)) {
            // The library's own black and white (or its downscaled copies) from the rows gathered.
            const std::size_t bytesPerRow = blackAndWhiteBytesPerRow(picture.width);
            std::vector<uint8_t> grey(bytesPerRow * static_cast<std::size_t>(picture.height));
            for (int y = 0; y < picture.height; ++y)
                picture.row(y, grey.data() + static_cast<std::size_t>(y) * bytesPerRow);
            return read(GreyView{grey.data(), picture.width, picture.height, static_cast<int>(bytesPerRow)}, readers,
                        options);
        }
        // The black and white alone is held. A picture of one value holds no symbol: its blocks
        // tell, and no reader is asked.
        const auto blackAndWhite = blackAndWhiteRows(picture.width, picture.height);
        MadeRows rows(picture);
        bool oneValue = false;
        blackAndWhiteOf(rows, picture.width, picture.height, blackAndWhite.get(),
                        blackAndWhiteBytesPerRow(picture.width), &oneValue);
        if (oneValue) return std::nullopt;
        return readView(blackAndWhiteView(blackAndWhite.get(), picture.width, picture.height), readers, options, true);
    } catch (const std::exception&) {
        platform::log("Caught unknown exception!");
    } catch (...) {
        platform::log("Caught unknown exception!");
    }
    return std::nullopt;
}

}  // namespace tesmora
