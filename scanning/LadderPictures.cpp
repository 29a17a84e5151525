#include "scanning/LadderPictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TESMORA_LADDER_AVX2 1
#endif

#include "platform/foundation/LargePages.h"
#include "platform/media/ImageFile.h"
#include "scanning/Filter.h"
#include "scanning/WideKernel.h"

namespace tesmora {

using platform::Image;
using platform::PixelFormat;

namespace {

// A pixel as the scaled picture holds it: premultiplied colour with alpha (a grey photo is drawn
// as grey colour, a photo without alpha as opaque).
struct Colour {
    int r, g, b, a;
};

// A pixel of a photo whose layout is known at compile time, at a byte offset of its row.
template <PixelFormat F>
inline Colour pixelAt(const uint8_t* row, size_t offset) {
    const uint8_t* p = row + offset;
    if constexpr (F == PixelFormat::BGRX32) return {p[2], p[1], p[0], 255};
    if constexpr (F == PixelFormat::BGRA32) return {p[2], p[1], p[0], p[3]};
    if constexpr (F == PixelFormat::RGBA32) return {p[0], p[1], p[2], p[3]};
    return {p[0], p[0], p[0], 255};
}

// The weighted sum the decoder turns into grey: grey = (sum + 128) / 256.
inline int greySum(int r, int g, int b) {
    return r * 77 + g * 150 + b * 29;
}

// The grey value of a colour with alpha, laid over white.
inline uint8_t greyOver(int sum, int alpha) {
    return static_cast<uint8_t>(std::min(255, ((sum + 128) >> 8) + 255 - alpha));
}

// The grey value of the inverted copy, whose colour values are 255 minus these and which is
// opaque: (77 (255 − r) + 150 (255 − g) + 29 (255 − b) + 128) / 256.
inline uint8_t greyInverted(int sum) {
    return static_cast<uint8_t>((65408 - sum) >> 8);
}

// The sharpened copy's colour map: brightness +70, then the overlay with black.
inline int brightenAndDarken(int v) {
    const int w = std::min(v + 70, 255);
    return 2 * w <= 255 ? 0 : 2 * w - 255;
}

// The nearest whole number, halves away from zero (std::lround), for |v| < 2^31 (the evened
// light's values lie within ±2,200): the part cut off by truncation is exact, so it decides the
// rounding exactly.
inline int roundedHalfAway(double v) {
    const int whole = static_cast<int>(v);
    const double rest = v - whole;
    return rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole;
}

// Rows padded to a multiple of 16 bytes, as the decoder's subset.
std::shared_ptr<Image> subsetPicture(int width, int height, double scale) {
    const int stride = (width + 15) & ~15;
    auto image = Image::createForOverwrite(width, height, PixelFormat::Grey8, 1.0, stride);
    image->setScale(scale);
    for (int y = 0; y < height; ++y) std::memset(image->row(y) + width, 0, static_cast<size_t>(stride - width));
    return image;
}

// Whether every pixel of the picture is the same bytes as its first (a blank photo, a lens cap):
// every picture made from it is then of one value, which the first sample gives.
bool isOneValue(const Image& picture) {
    const size_t rowBytes = static_cast<size_t>(picture.width()) * static_cast<size_t>(picture.bytesPerPixel());
    const size_t pixel = static_cast<size_t>(picture.bytesPerPixel());
    const uint8_t* first = picture.row(0);
    for (int y = 0; y < picture.height(); ++y) {
        const uint8_t* row = picture.row(y);
        for (size_t x = 0; x < rowBytes; x += pixel)
            if (std::memcmp(row + x, first, pixel) != 0) return false;
    }
    return true;
}

void fillWith(Image& out, uint8_t value) {
    for (int y = 0; y < out.height(); ++y) std::memset(out.row(y), value, static_cast<size_t>(out.width()));
}

// For each of `count` positions of a picture scaled from `from` to `to` pixels, the pixel of the
// original under the position's centre.
std::vector<int> nearest(int from, double to, int count) {
    std::vector<int> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] =
            std::clamp(static_cast<int>(std::floor((i + 0.5) * from / to)), 0, std::max(from - 1, 0));
    return out;
}

// A pixel's colour as the sharpened copy maps it (each channel through brightenAndDarken), and its
// alpha.
struct MappedPixel {
    uint8_t r, g, b, a;
};

// A neighbourhood of the evened light: the sum of its values, of their squares, and their count.
struct Window {
    int64_t sum, squares;
    int count;
};

// A value set against its neighbourhood's mean and spread, in doubles: the picture's definition.
inline uint8_t evenedValue(int value, const Window& window) {
    const double n = static_cast<double>(window.count);
    const double mean = static_cast<double>(window.sum) / n;
    const double squares = static_cast<double>(window.squares);
    const double spread = std::sqrt(std::max(0.0, squares / n - mean * mean));
    const double v = 128.0 + 64.0 * (value - mean) / (spread + 8.0);
    return static_cast<uint8_t>(std::clamp(roundedHalfAway(v), 0, 255));
}

// The largest radius whose windows (at most 255 × 255 pixels) the four-at-a-time path serves.
constexpr int kFloatWindowRadius = 127;

#if defined(__SSE2__)
// The evened values of a row, four at a time, from the first pixel to the last whole four;
// answers where it stopped. With n pixels in the window, sum S, squares Q and the value g, the
// value before rounding is exactly 128 + 64 (n g − S) / (√(n Q − S²) + 8 n), n Q − S² and n g − S
// being whole numbers. In 32-bit floats (each step correctly rounded) that value is within
// 7e-4 of the exact one for windows of at most 2^16 pixels, and the doubles of evenedValue are
// within 2e-4 of it; so wherever the float value lies more than 1/128 from a half, both round to
// the same whole number. The few values that lie closer are worked out by evenedValue itself.
//
// `lanes` holds three floats a pixel of the row, written in one pass before the four-at-a-time
// pass reads them.
template <typename WindowAt>
int evenedFour(const uint8_t* row, uint8_t* dest, int width, WindowAt window, std::vector<float>& lanes) {
    const size_t w = static_cast<size_t>(width);
    lanes.resize(3 * w);
    float* spreads = lanes.data();
    float* differences = spreads + w;
    float* counts = differences + w;
    for (size_t x = 0; x < w; ++x) {
        const Window at = window(static_cast<int>(x));
        const int64_t n = at.count;
        spreads[x] = static_cast<float>(n * at.squares - at.sum * at.sum);
        differences[x] = static_cast<float>(64 * (n * row[x] - at.sum));
        counts[x] = static_cast<float>(8 * n);
    }
    const __m128 offset = _mm_set1_ps(2048.5f);  // 1920 + 128 + ½: positive whole parts to cut
    const __m128 low = _mm_set1_ps(1.0f / 128), high = _mm_set1_ps(1.0f - 1.0f / 128);
    const __m128i whole = _mm_set1_epi32(1920);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128 below = _mm_add_ps(_mm_sqrt_ps(_mm_loadu_ps(spreads + x)), _mm_loadu_ps(counts + x));
        const __m128 v = _mm_add_ps(_mm_div_ps(_mm_loadu_ps(differences + x), below), offset);
        const __m128i rounded = _mm_cvttps_epi32(v);  // v ≥ 8: the floor of v
        const __m128 rest = _mm_sub_ps(v, _mm_cvtepi32_ps(rounded));
        const int close = _mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(rest, low), _mm_cmpgt_ps(rest, high)));
        const __m128i values = _mm_sub_epi32(rounded, whole);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(values, values), values);  // clamped to 0 … 255
        const int four = _mm_cvtsi128_si32(bytes);
        std::memcpy(dest + x, &four, 4);
        if (close) [[unlikely]]
            for (int k = 0; k < 4; ++k)
                if (close & (1 << k)) dest[x + k] = evenedValue(row[x + k], window(x + k));
    }
    return x;
}
#endif

// Aspect fill into a square of size × size: the shorter side becomes `size`, the longer one keeps
// the proportion; whole pixels rounded up. (A hair below a whole number is that number:
// 1500 × (500 / 1500) is 500, not 501.)
std::pair<int, int> aspectFill(double width, double height, double size) {
    const double factor = std::max(size / width, size / height);
    return {static_cast<int>(std::ceil(width * factor - 1e-9)), static_cast<int>(std::ceil(height * factor - 1e-9))};
}

std::pair<int, int> aspectFill(const Image& photo, double size) {
    return aspectFill(photo.pointWidth(), photo.pointHeight(), size);
}

// Photos up to this many pixels on their shorter side keep their per-pixel values (twice the
// decoder's 360: at most four photo pixels a sample of the largest pictures), when those take
// no more than kGatheredBytes (6 bytes a pixel: photos of up to about 11 megapixels, such as a
// strip of 720 × 15,000). A longer strip is sampled pixel by pixel, as a larger photo is: its
// values would take more memory than the photo itself.
constexpr int kGatheredShorterSide = 720;
constexpr std::size_t kGatheredBytes = std::size_t{64} << 20;
constexpr std::size_t kGatheredBytesPerPixel = 6;

bool keepsValues(int width, int height) {
    return std::min(width, height) <= kGatheredShorterSide &&
           static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kGatheredBytesPerPixel <=
               kGatheredBytes;
}

}  // namespace

class LadderPictures::Photo {
public:
    explicit Photo(std::shared_ptr<const Image> image) : image_(std::move(image)) {
        if (!image_ || image_->width() <= 0 || image_->height() <= 0) return;
        oneValue_ = isOneValue(*image_);
        gathered_ = keepsValues(image_->width(), image_->height());
    }

    const std::shared_ptr<const Image>& image() const { return image_; }
    bool oneValue() const { return oneValue_; }
    // Whether the pictures are gathered from the values below (else sampled from the photo).
    bool gathered() const { return gathered_; }

    // Row after row, a value a photo pixel: its grey value, the grey value of the inverted copy,
    // and its colour as the sharpened copy maps it.
    const uint8_t* grey() const { return eachRow(grey_, Filter::greyRow); }
    const uint8_t* inverted() const { return eachRow(inverted_, Filter::invertedGreyRow); }
    const MappedPixel* mapped() const {
        if (!mapped_) {
            static_assert(sizeof(MappedPixel) == 4);
            mapped_.reset(new MappedPixel[pixelCount()]);  // every value written below
            const size_t width = static_cast<size_t>(image_->width());
            for (int y = 0; y < image_->height(); ++y)
                Filter::sharpeningColoursRow(
                    *image_, y, reinterpret_cast<uint8_t*>(mapped_.get() + static_cast<size_t>(y) * width));
        }
        return mapped_.get();
    }

private:
    size_t pixelCount() const { return static_cast<size_t>(image_->width()) * static_cast<size_t>(image_->height()); }

    // The values of every row of the photo through `row`, made on first need.
    template <typename Row>
    const uint8_t* eachRow(std::unique_ptr<uint8_t[]>& values, Row row) const {
        if (!values) {
            values.reset(new uint8_t[pixelCount()]);  // every value written below
            const size_t width = static_cast<size_t>(image_->width());
            for (int y = 0; y < image_->height(); ++y)
                row(image_->row(y), values.get() + static_cast<size_t>(y) * width, width, image_->format());
        }
        return values.get();
    }

    std::shared_ptr<const Image> image_;
    bool oneValue_ = false;
    bool gathered_ = false;
    mutable std::unique_ptr<uint8_t[]> grey_, inverted_;
    mutable std::unique_ptr<MappedPixel[]> mapped_;
};

std::shared_ptr<const LadderPictures::Photo> LadderPictures::prepare(std::shared_ptr<const Image> photo) {
    return std::make_shared<const Photo>(std::move(photo));
}

LadderPictures::LadderPictures(std::shared_ptr<const Image> photo, double size)
    : LadderPictures(prepare(std::move(photo)), size) {}

namespace {

// The heap the pictures of one size take at most: four alive at once, their black and white and
// the reader's bitmap, and the last passes' two pictures and their sums. None when that is more
// than the ceiling: those pictures are not made. (A photo a few pixels wide and thousands long,
// scaled so that its shorter side is the size, would give pictures of gigabytes.)
std::optional<std::size_t> picturesHeap(double pointWidth, double pointHeight, double size) {
    if (!(pointWidth > 0) || !(pointHeight > 0) || !(size > 0)) return std::nullopt;
    // Far past the ceiling, and past what sizes in whole pixels hold: at the ladder's sizes the
    // subset keeps at least 100 pixels across and 0.6 of the scaled length.
    const double factor = std::max(size / pointWidth, size / pointHeight);
    if (std::max(pointWidth, pointHeight) * factor > double{1 << 30}) return std::nullopt;
    const auto [width, height] = aspectFill(pointWidth, pointHeight, size);
    const SubsetSize subset = Decoder::subsetSizeFor(static_cast<float>(width), static_cast<float>(height));
    const std::size_t bytes = 9 * static_cast<std::size_t>(subset.bytesPerRow) * subset.height;
    if (bytes > LadderPictures::kHeapCeiling) return std::nullopt;
    return bytes;
}

// The heap an album decode of a photo of this size in pixels and in points takes.
std::size_t ladderHeap(int photoWidth, int photoHeight, double pointWidth, double pointHeight, double largestSize) {
    if (photoWidth <= 0 || photoHeight <= 0) return 0;
    // A photo whose pictures are not made is not decoded: it takes nothing more.
    const auto pictures = picturesHeap(pointWidth, pointHeight, largestSize);
    if (!pictures) return 0;
    const std::size_t pixels = static_cast<std::size_t>(photoWidth) * static_cast<std::size_t>(photoHeight);
    // Grey, inverted and mapped values (6 bytes a pixel), then the black and white and the
    // reader's bitmap of the full-size passes (2 more).
    const std::size_t perPhoto = keepsValues(photoWidth, photoHeight) ? (kGatheredBytesPerPixel + 2) * pixels : 0;
    return perPhoto + *pictures;
}

}  // namespace

std::size_t LadderPictures::heapNeeded(const Image& photo, double largestSize) {
    return std::min(ladderHeap(photo.width(), photo.height(), photo.pointWidth(), photo.pointHeight(), largestSize),
                    kHeapCeiling);
}

std::size_t LadderPictures::heapNeeded(const platform::ImageFileInfo& file, double largestSize) {
    if (file.width <= 0 || file.height <= 0) return 0;
    // A photo too large for one block of the heap is mapped on its own: no heap of its own.
    std::size_t photo =
        static_cast<std::size_t>(file.width) * static_cast<std::size_t>(file.height) * (file.grey ? 1 : 4);
    if (photo >= platform::kLargestHeapBlock) photo = 0;
    return std::min(photo + ladderHeap(file.width, file.height, file.width, file.height, largestSize), kHeapCeiling);
}

LadderPictures::~LadderPictures() = default;

LadderPictures::LadderPictures(std::shared_ptr<const Photo> photo, double size)
    : prepared_(std::move(photo)), photo_(prepared_ ? prepared_->image() : nullptr) {
    if (!photo_) return;
    if (!picturesHeap(photo_->pointWidth(), photo_->pointHeight(), size)) {
        photo_.reset();  // pictures too large to make: none
        return;
    }
    std::tie(width_, height_) = aspectFill(*photo_, size);
    oneValue_ = prepared_->oneValue();
    photoColumns_ = nearest(photo_->width(), width_, width_);
    photoRows_ = nearest(photo_->height(), height_, height_);

    // The decoder's sampling of a whole picture of that size, in its 32-bit floats.
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    subset_ = Decoder::subsetSizeFor(w, h);
    const float scale = std::min(1.0f, std::max(360.0f / w, 360.0f / h));
    columns_.resize(subset_.width);
    rows_.resize(subset_.height);
    for (uint32_t i = 0; i < subset_.width; ++i)
        columns_[i] = std::clamp(static_cast<int>(std::floor((static_cast<float>(i) + 0.5f) / scale)), 0, width_ - 1);
    for (uint32_t j = 0; j < subset_.height; ++j)
        rows_[j] = std::clamp(static_cast<int>(std::floor((static_cast<float>(j) + 0.5f) / scale)), 0, height_ - 1);
}

namespace {

// The four pictures' grey values at the subset's samples, with the photo's pixel layout known at
// compile time. `cols`/`rows` hold, for each sample, the photo's column (a byte offset) and row
// under the scaled picture's pixel there and under its four neighbours (left, right / above,
// below), and whether the scaled pixel lies on the scaled picture's border.
struct Sample {
    size_t at, before, after;  // byte offsets (columns) or row indexes (rows)
    bool border;
    bool operator==(const Sample&) const = default;
};

template <PixelFormat F>
void fill(Image& out, const Image& photo, const std::vector<Sample>& cols, const std::vector<Sample>& rows,
          bool sharpened, bool inverted, bool kernel) {
    std::array<int, 256> mapped{};
    for (int v = 0; v < 256; ++v) mapped[static_cast<size_t>(v)] = brightenAndDarken(v);
    // A sample that reads the same photo pixels as the one before it (a photo smaller than the
    // scaled picture) has its value: it is copied, and so is a row that reads the same rows.
    std::vector<uint8_t> sameAsBefore(cols.size());
    for (size_t i = 1; i < cols.size(); ++i) sameAsBefore[i] = cols[i] == cols[i - 1];
    for (size_t j = 0; j < rows.size(); ++j) {
        const Sample& r = rows[j];
        uint8_t* dest = out.row(static_cast<int>(j));
        if (j > 0 && r == rows[j - 1]) {
            std::memcpy(dest, out.row(static_cast<int>(j - 1)), cols.size());
            continue;
        }
        const uint8_t* here = photo.row(static_cast<int>(r.at));
        const uint8_t* above = photo.row(static_cast<int>(r.before));
        const uint8_t* below = photo.row(static_cast<int>(r.after));
        for (size_t i = 0; i < cols.size(); ++i) {
            if (sameAsBefore[i]) {
                dest[i] = dest[i - 1];
                continue;
            }
            const Sample& c = cols[i];
            const Colour centre = pixelAt<F>(here, c.at);
            int sum;
            if (!sharpened) {
                sum = greySum(centre.r, centre.g, centre.b);
            } else if (!kernel || c.border || r.border) {
                sum = greySum(mapped[static_cast<size_t>(centre.r)], mapped[static_cast<size_t>(centre.g)],
                              mapped[static_cast<size_t>(centre.b)]);
            } else {
                const Colour l = pixelAt<F>(here, c.before), rt = pixelAt<F>(here, c.after);
                const Colour a = pixelAt<F>(above, c.at), b = pixelAt<F>(below, c.at);
                auto k = [&](int centreValue, int n1, int n2, int n3, int n4) {
                    const int v = 5 * mapped[static_cast<size_t>(centreValue)] - mapped[static_cast<size_t>(n1)] -
                                  mapped[static_cast<size_t>(n2)] - mapped[static_cast<size_t>(n3)] -
                                  mapped[static_cast<size_t>(n4)];
                    return std::clamp(v, 0, 255);
                };
                sum = greySum(k(centre.r, l.r, rt.r, a.r, b.r), k(centre.g, l.g, rt.g, a.g, b.g),
                              k(centre.b, l.b, rt.b, a.b, b.b));
            }
            dest[i] = inverted ? greyInverted(sum) : greyOver(sum, centre.a);
        }
    }
}

void fillAny(Image& out, const Image& photo, const std::vector<Sample>& cols, const std::vector<Sample>& rows,
             bool sharpened, bool inverted, bool kernel) {
    switch (photo.format()) {
    case PixelFormat::BGRX32: fill<PixelFormat::BGRX32>(out, photo, cols, rows, sharpened, inverted, kernel); break;
    case PixelFormat::BGRA32: fill<PixelFormat::BGRA32>(out, photo, cols, rows, sharpened, inverted, kernel); break;
    case PixelFormat::RGBA32: fill<PixelFormat::RGBA32>(out, photo, cols, rows, sharpened, inverted, kernel); break;
    case PixelFormat::Grey8: fill<PixelFormat::Grey8>(out, photo, cols, rows, sharpened, inverted, kernel); break;
    }
}

// A mapped pixel as one 32-bit word (r in the low byte, alpha in the high one).
inline uint32_t word(const MappedPixel& p) {
    uint32_t w;
    std::memcpy(&w, &p, sizeof w);
    return w;
}

#if defined(TESMORA_LADDER_AVX2)
// Eight mapped pixels, one a 32-bit lane, at their indexes in a row.
__attribute__((target("avx2"))) inline __m256i gatherEight(const MappedPixel* row, const uint32_t* at) {
    return _mm256_setr_epi32(static_cast<int>(word(row[at[0]])), static_cast<int>(word(row[at[1]])),
                             static_cast<int>(word(row[at[2]])), static_cast<int>(word(row[at[3]])),
                             static_cast<int>(word(row[at[4]])), static_cast<int>(word(row[at[5]])),
                             static_cast<int>(word(row[at[6]])), static_cast<int>(word(row[at[7]])));
}

// Eight 32-bit values (each 0 … 255) as eight bytes.
__attribute__((target("avx2"))) inline void storeEight(uint8_t* to, __m256i values) {
    // After the packs each 128-bit half holds its four bytes in its first 32 bits.
    const __m256i words = _mm256_packs_epi32(values, values);
    const __m256i bytes =
        _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(bytes));
}
#endif

// The same pictures from a prepared photo's per-pixel values, whose rows are `width` values
// apart; `cols` and `rows` are pixel indexes. A row that reads the same photo rows as the one
// before it is copied.
void gather(Image& out, const uint8_t* values, size_t width, const std::vector<Sample>& cols,
            const std::vector<Sample>& rows) {
    std::vector<uint32_t> at(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) at[i] = static_cast<uint32_t>(cols[i].at);
    for (size_t j = 0; j < rows.size(); ++j) {
        uint8_t* dest = out.row(static_cast<int>(j));
        if (j > 0 && rows[j] == rows[j - 1]) {
            std::memcpy(dest, out.row(static_cast<int>(j - 1)), cols.size());
            continue;
        }
        const uint8_t* src = values + rows[j].at * width;
        size_t i = 0;
        for (; i + 8 <= at.size(); i += 8) {
            const uint32_t* a = at.data() + i;
            const uint64_t eight = uint64_t{src[a[0]]} | uint64_t{src[a[1]]} << 8 | uint64_t{src[a[2]]} << 16 |
                                   uint64_t{src[a[3]]} << 24 | uint64_t{src[a[4]]} << 32 | uint64_t{src[a[5]]} << 40 |
                                   uint64_t{src[a[6]]} << 48 | uint64_t{src[a[7]]} << 56;
            std::memcpy(dest + i, &eight, 8);
        }
        for (; i < at.size(); ++i) dest[i] = src[at[i]];
    }
}

#if defined(__SSE2__)
// The weighted sums of four sharpened samples, from their centres' and neighbours' mapped colours
// (one pixel a 32-bit lane): per channel 5 centre − the four neighbours, clamped to 0 … 255 (the
// saturating pack), then 77 r + 150 g + 29 b. Every step is exact in its 16- or 32-bit lanes.
inline __m128i sharpenedSums(__m128i centre, __m128i left, __m128i right, __m128i above, __m128i below) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i five = _mm_set1_epi16(5);
    auto half = [&](auto unpack) {
        const __m128i around = _mm_add_epi16(_mm_add_epi16(unpack(left, zero), unpack(right, zero)),
                                             _mm_add_epi16(unpack(above, zero), unpack(below, zero)));
        return _mm_sub_epi16(_mm_mullo_epi16(unpack(centre, zero), five), around);
    };
    const __m128i clamped = _mm_packus_epi16(half([](__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }),
                                             half([](__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }));
    const __m128i weights = _mm_setr_epi16(77, 150, 29, 0, 77, 150, 29, 0);
    // Per pixel two 32-bit parts, 77 r + 150 g and 29 b, added into the pixel's first lane.
    __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(clamped, zero), weights);
    __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(clamped, zero), weights);
    low = _mm_add_epi32(low, _mm_srli_epi64(low, 32));
    high = _mm_add_epi32(high, _mm_srli_epi64(high, 32));
    return _mm_unpacklo_epi64(_mm_shuffle_epi32(low, _MM_SHUFFLE(3, 3, 2, 0)),
                              _mm_shuffle_epi32(high, _MM_SHUFFLE(3, 3, 2, 0)));
}

// Four 32-bit values (each 0 … 255) as four bytes.
inline void storeFour(uint8_t* dest, __m128i values) {
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(values, values), values);
    const int four = _mm_cvtsi128_si32(bytes);
    std::memcpy(dest, &four, 4);
}
#endif

#if defined(TESMORA_LADDER_AVX2)
// Eight samples a step of one row of the sharpened picture and its inverted copy, from `i` while
// eight remain before `end`; the sample after the last one made. The same arithmetic as
// sharpenedSums and the four-sample loop in sharpen, in 256-bit lanes: the 8- and 16-bit unpacks
// and packs work within each 128-bit half, so each half holds four pixels in their order.
__attribute__((target("avx2"))) size_t sharpenEight(const MappedPixel* here, const MappedPixel* above,
                                                    const MappedPixel* below, const uint32_t* at,
                                                    const uint32_t* before, const uint32_t* after, size_t i, size_t end,
                                                    uint8_t* dest, uint8_t* destInverted) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i five = _mm256_set1_epi16(5);
    const __m256i weights = _mm256_setr_epi16(77, 150, 29, 0, 77, 150, 29, 0, 77, 150, 29, 0, 77, 150, 29, 0);
    const __m256i round = _mm256_set1_epi32(128), white = _mm256_set1_epi32(255), inverse = _mm256_set1_epi32(65408);
    for (; i + 8 <= end; i += 8) {
        const __m256i centre = gatherEight(here, at + i);
        const __m256i left = gatherEight(here, before + i), right = gatherEight(here, after + i);
        const __m256i up = gatherEight(above, at + i), down = gatherEight(below, at + i);
        const __m256i aroundLow =
            _mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(left, zero), _mm256_unpacklo_epi8(right, zero)),
                             _mm256_add_epi16(_mm256_unpacklo_epi8(up, zero), _mm256_unpacklo_epi8(down, zero)));
        const __m256i aroundHigh =
            _mm256_add_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(left, zero), _mm256_unpackhi_epi8(right, zero)),
                             _mm256_add_epi16(_mm256_unpackhi_epi8(up, zero), _mm256_unpackhi_epi8(down, zero)));
        const __m256i clamped = _mm256_packus_epi16(
            _mm256_sub_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(centre, zero), five), aroundLow),
            _mm256_sub_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(centre, zero), five), aroundHigh));
        __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi8(clamped, zero), weights);
        __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi8(clamped, zero), weights);
        low = _mm256_add_epi32(low, _mm256_srli_epi64(low, 32));
        high = _mm256_add_epi32(high, _mm256_srli_epi64(high, 32));
        const __m256i sums = _mm256_unpacklo_epi64(_mm256_shuffle_epi32(low, _MM_SHUFFLE(3, 3, 2, 0)),
                                                   _mm256_shuffle_epi32(high, _MM_SHUFFLE(3, 3, 2, 0)));
        const __m256i over = _mm256_add_epi32(_mm256_srli_epi32(_mm256_add_epi32(sums, round), 8),
                                              _mm256_sub_epi32(white, _mm256_srli_epi32(centre, 24)));
        storeEight(dest + i, _mm256_min_epi32(over, white));
        storeEight(destInverted + i, _mm256_srli_epi32(_mm256_sub_epi32(inverse, sums), 8));
    }
    return i;
}
#endif

// The sharpened picture and its inverted copy from the mapped colours: each sample's weighted
// sum, laid over white by the centre's alpha in `out`, and inverted (the inverted copy is opaque)
// in `inverted`.
void sharpen(Image& out, Image& inverted, const MappedPixel* mapped, size_t width, const std::vector<Sample>& cols,
             const std::vector<Sample>& rows, bool kernel) {
    const size_t count = cols.size();
    auto k = [](int centre, int n1, int n2, int n3, int n4) {
        return std::clamp(5 * centre - n1 - n2 - n3 - n4, 0, 255);
    };
    // The samples off the picture's left and right border (the kernel's), which run together.
    size_t first = 0, end = count;
    while (first < end && cols[first].border) ++first;
    while (end > first && cols[end - 1].border) --end;
#if defined(TESMORA_LADDER_AVX2)
    // The samples' columns as 32-bit indexes, for the 8-lane kernel's gathers.
    const bool wide = kernel && wideKernel();
    std::vector<uint32_t> at, before, after;
    if (wide) {
        at.resize(count);
        before.resize(count);
        after.resize(count);
        for (size_t i = 0; i < count; ++i) {
            at[i] = static_cast<uint32_t>(cols[i].at);
            before[i] = static_cast<uint32_t>(cols[i].before);
            after[i] = static_cast<uint32_t>(cols[i].after);
        }
    }
#endif
    for (size_t j = 0; j < rows.size(); ++j) {
        const Sample& r = rows[j];
        uint8_t* dest = out.row(static_cast<int>(j));
        uint8_t* destInverted = inverted.row(static_cast<int>(j));
        if (j > 0 && r == rows[j - 1]) {
            std::memcpy(dest, out.row(static_cast<int>(j - 1)), count);
            std::memcpy(destInverted, inverted.row(static_cast<int>(j - 1)), count);
            continue;
        }
        const MappedPixel* here = mapped + r.at * width;
        const MappedPixel* above = mapped + r.before * width;
        const MappedPixel* below = mapped + r.after * width;
        auto one = [&](size_t i) {
            const Sample& c = cols[i];
            const MappedPixel m = here[c.at];
            int sum;
            if (!kernel || c.border || r.border) {
                sum = greySum(m.r, m.g, m.b);
            } else {
                const MappedPixel l = here[c.before], rt = here[c.after], a = above[c.at], b = below[c.at];
                sum = greySum(k(m.r, l.r, rt.r, a.r, b.r), k(m.g, l.g, rt.g, a.g, b.g), k(m.b, l.b, rt.b, a.b, b.b));
            }
            dest[i] = greyOver(sum, m.a);
            destInverted[i] = greyInverted(sum);
        };
        size_t i = 0;
#if defined(__SSE2__)
        if (kernel && !r.border) {
            for (; i < first; ++i) one(i);
#if defined(TESMORA_LADDER_AVX2)
            if (wide)
                i = sharpenEight(here, above, below, at.data(), before.data(), after.data(), i, end, dest,
                                 destInverted);
#endif
            const __m128i round = _mm_set1_epi32(128), white = _mm_set1_epi32(255), inverse = _mm_set1_epi32(65408);
            for (; i + 4 <= end; i += 4) {
                const Sample *c0 = &cols[i], *c1 = &cols[i + 1], *c2 = &cols[i + 2], *c3 = &cols[i + 3];
                auto four = [](const MappedPixel* row, size_t a, size_t b, size_t c, size_t d) {
                    return _mm_setr_epi32(static_cast<int>(word(row[a])), static_cast<int>(word(row[b])),
                                          static_cast<int>(word(row[c])), static_cast<int>(word(row[d])));
                };
                const __m128i centre = four(here, c0->at, c1->at, c2->at, c3->at);
                const __m128i sums = sharpenedSums(centre, four(here, c0->before, c1->before, c2->before, c3->before),
                                                   four(here, c0->after, c1->after, c2->after, c3->after),
                                                   four(above, c0->at, c1->at, c2->at, c3->at),
                                                   four(below, c0->at, c1->at, c2->at, c3->at));
                // ((sum + 128) >> 8) + 255 − alpha, at most 255; and (65408 − sum) >> 8.
                const __m128i over = _mm_add_epi32(_mm_srli_epi32(_mm_add_epi32(sums, round), 8),
                                                   _mm_sub_epi32(white, _mm_srli_epi32(centre, 24)));
                storeFour(dest + i, _mm_min_epi16(over, white));
                storeFour(destInverted + i, _mm_srli_epi32(_mm_sub_epi32(inverse, sums), 8));
            }
        }
#endif
        for (; i < count; ++i) one(i);
    }
}

}  // namespace

std::shared_ptr<Image> LadderPictures::picture(Kind kind) const {
    if (!photo_ || subset_.width == 0 || subset_.height == 0) return nullptr;
    if (kind == Kind::SharpenedInverted && sharpenedInverted_) return std::exchange(sharpenedInverted_, nullptr);
    const int sw = static_cast<int>(subset_.width), sh = static_cast<int>(subset_.height);
    auto out = subsetPicture(sw, sh, static_cast<double>(sw) / width_);
    const Image& photo = *photo_;
    const bool gathered = prepared_->gathered() && !oneValue_;
    // Columns as byte offsets into the photo's rows, or as pixel indexes into the prepared values.
    const size_t unit = gathered ? 1 : static_cast<size_t>(photo.bytesPerPixel());
    // The scaled picture's column x (or row y) and its neighbours, as the photo's.
    std::vector<Sample> cols(subset_.width), rows(subset_.height);
    for (size_t i = 0; i < cols.size(); ++i) {
        const int x = columns_[i];
        cols[i] = {static_cast<size_t>(photoColumns_[static_cast<size_t>(x)]) * unit,
                   static_cast<size_t>(photoColumns_[static_cast<size_t>(std::max(x - 1, 0))]) * unit,
                   static_cast<size_t>(photoColumns_[static_cast<size_t>(std::min(x + 1, width_ - 1))]) * unit,
                   x == 0 || x == width_ - 1};
    }
    for (size_t j = 0; j < rows.size(); ++j) {
        const int y = rows_[j];
        rows[j] = {static_cast<size_t>(photoRows_[static_cast<size_t>(y)]),
                   static_cast<size_t>(photoRows_[static_cast<size_t>(std::max(y - 1, 0))]),
                   static_cast<size_t>(photoRows_[static_cast<size_t>(std::min(y + 1, height_ - 1))]),
                   y == 0 || y == height_ - 1};
    }
    const bool sharpened = kind == Kind::Sharpened || kind == Kind::SharpenedInverted;
    const bool inverted = kind == Kind::Inverted || kind == Kind::SharpenedInverted;
    // The kernel works on pixels off the border of a picture at least 3 pixels each way.
    const bool kernel = width_ >= 3 && height_ >= 3;
    if (oneValue_) {
        // Every sample as the first (the kernel gives back the centre's value on a plain area).
        auto first = subsetPicture(1, 1, 1.0);
        fillAny(*first, photo, {cols[0]}, {rows[0]}, sharpened, inverted, false);
        fillWith(*out, first->row(0)[0]);
        return out;
    }
    if (!gathered) {
        fillAny(*out, photo, cols, rows, sharpened, inverted, kernel);
        return out;
    }
    const size_t width = static_cast<size_t>(photo.width());
    switch (kind) {
    case Kind::Resized: gather(*out, prepared_->grey(), width, cols, rows); break;
    case Kind::Inverted: gather(*out, prepared_->inverted(), width, cols, rows); break;
    case Kind::Sharpened:
    case Kind::SharpenedInverted: {
        // Both come from the same sums: the inverted copy is kept for the call that asks for it.
        auto other = subsetPicture(sw, sh, out->scale());
        if (kind == Kind::Sharpened) {
            sharpen(*out, *other, prepared_->mapped(), width, cols, rows, kernel);
            sharpenedInverted_ = std::move(other);
        } else {
            sharpen(*other, *out, prepared_->mapped(), width, cols, rows, kernel);
        }
        break;
    }
    }
    return out;
}

std::shared_ptr<Image> LadderPictures::fullSizeGrey(const Image& photo, bool inverted) {
    auto out = subsetPicture(photo.width(), photo.height(), photo.scale());
    const size_t width = static_cast<size_t>(photo.width());
    for (int y = 0; y < photo.height(); ++y)
        (inverted ? Filter::invertedGreyRow : Filter::greyRow)(photo.row(y), out->row(y), width, photo.format());
    return out;
}

std::shared_ptr<Image> LadderPictures::contrastStretched(const Image& grey) {
    const int width = grey.width(), height = grey.height();
    auto out = subsetPicture(width, height, grey.scale());
    std::array<size_t, 256> histogram{};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) ++histogram[grey.row(y)[x]];
    const size_t total = static_cast<size_t>(width) * height, cut = total / 100;
    int low = 0, high = 255;
    for (size_t seen = 0; low < 255 && seen + histogram[static_cast<size_t>(low)] <= cut; ++low)
        seen += histogram[static_cast<size_t>(low)];
    for (size_t seen = 0; high > 0 && seen + histogram[static_cast<size_t>(high)] <= cut; --high)
        seen += histogram[static_cast<size_t>(high)];
    std::array<uint8_t, 256> map{};
    for (int v = 0; v < 256; ++v)
        map[static_cast<size_t>(v)] = high <= low
                                          ? static_cast<uint8_t>(v)
                                          : static_cast<uint8_t>(std::clamp((v - low) * 255 / (high - low), 0, 255));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out->row(y)[x] = map[grey.row(y)[x]];
    return out;
}

std::shared_ptr<Image> LadderPictures::locallyNormalised(const Image& grey, int radius) {
    const int width = grey.width(), height = grey.height();
    auto out = subsetPicture(width, height, grey.scale());
    if (isOneValue(grey)) {
        // Each value is its neighbourhood's mean, with no spread.
        fillWith(*out, 128);
        return out;
    }
    // Sums and sums of squares over each neighbourhood, in whole numbers (exact in a double): the
    // columns' sums over the rows of the window, kept as the window moves down, then summed across
    // through running totals along the row.
    const size_t w = static_cast<size_t>(width);
    std::vector<int64_t> columnSum(w, 0), columnSquares(w, 0), across(w + 1, 0), acrossSquares(w + 1, 0);
    auto addRow = [&](int y, int64_t sign) {
        const uint8_t* row = grey.row(y);
        for (size_t x = 0; x < w; ++x) {
            const int64_t v = row[x];
            columnSum[x] += sign * v;
            columnSquares[x] += sign * v * v;
        }
    };
    // Windows of at most 2^16 pixels are worked out four at a time in 32-bit floats (see
    // evenedFour), larger ones one by one.
    [[maybe_unused]] const bool narrow = radius >= 0 && radius <= kFloatWindowRadius;
    [[maybe_unused]] std::vector<float> lanes;
    int top = 0, bottom = 0;  // the rows summed: top ≤ row < bottom
    for (int y = 0; y < height; ++y) {
        const int y0 = std::max(0, y - radius), y1 = std::min(height, y + radius + 1);
        for (; bottom < y1; ++bottom) addRow(bottom, 1);
        for (; top < y0; ++top) addRow(top, -1);
        for (size_t x = 0; x < w; ++x) {
            across[x + 1] = across[x] + columnSum[x];
            acrossSquares[x + 1] = acrossSquares[x] + columnSquares[x];
        }
        const uint8_t* row = grey.row(y);
        uint8_t* dest = out->row(y);
        const int rows = y1 - y0;
        auto window = [&](int x) {
            const int x0 = std::max(0, x - radius), x1 = std::min(width, x + radius + 1);
            return Window{across[x1] - across[x0], acrossSquares[x1] - acrossSquares[x0], (x1 - x0) * rows};
        };
        int x = 0;
#if defined(__SSE2__)
        if (narrow) x = evenedFour(row, dest, width, window, lanes);
#endif
        for (; x < width; ++x) dest[x] = evenedValue(row[x], window(x));
    }
    return out;
}

std::shared_ptr<Image> LadderPictures::smoothed(const Image& grey) {
    const int width = grey.width(), height = grey.height();
    auto out = subsetPicture(width, height, grey.scale());
    if (isOneValue(grey)) {
        fillWith(*out, grey.row(0)[0]);  // (16 v + 8) / 16
        return out;
    }
    // The kernel (1 2 1) across and down, over 16; the border repeats its edge pixels. Whole
    // numbers throughout, so the sums across each row, then down, are the 3 × 3 sum itself.
    const size_t w = static_cast<size_t>(width);
    std::vector<uint16_t> across(w * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = grey.row(y);
        uint16_t* dest = across.data() + static_cast<size_t>(y) * w;
        for (size_t x = 0; x < w; ++x) {
            const size_t left = x == 0 ? 0 : x - 1, right = x + 1 == w ? x : x + 1;
            dest[x] = static_cast<uint16_t>(row[left] + 2 * row[x] + row[right]);
        }
    }
    for (int y = 0; y < height; ++y) {
        const uint16_t* above = across.data() + static_cast<size_t>(std::max(y - 1, 0)) * w;
        const uint16_t* here = across.data() + static_cast<size_t>(y) * w;
        const uint16_t* below = across.data() + static_cast<size_t>(std::min(y + 1, height - 1)) * w;
        uint8_t* dest = out->row(y);
        for (size_t x = 0; x < w; ++x) dest[x] = static_cast<uint8_t>((above[x] + 2 * here[x] + below[x] + 8) / 16);
    }
    return out;
}

}  // namespace tesmora
