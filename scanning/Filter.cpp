#include "scanning/Filter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tesmora {

using platform::Image;
using platform::PixelFormat;

namespace {

uint8_t clampByte(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Grey values of a run of 32-bit pixels: 0.299 R + 0.587 G + 0.114 B in 8.8 fixed point;
// premultiplied colour with alpha is laid over white. R and B are the byte positions of red and
// blue. With Inverted, the grey values of the inverted copy (colour values 255 − v, opaque): with
// S = 77 R + 150 G + 29 B, (77 (255 − R) + 150 (255 − G) + 29 (255 − B) + 128) / 256 =
// (65408 − S) / 256, whatever the alpha.
template <size_t R, size_t B, bool Alpha, bool Inverted>
inline uint8_t greyOf(const uint8_t* p) {
    const unsigned sum = p[R] * 77u + p[1] * 150u + p[B] * 29u;
    if constexpr (Inverted) return static_cast<uint8_t>((65408u - sum) >> 8);
    unsigned v = (sum + 128u) >> 8;
    if constexpr (Alpha) {
        v += 255u - p[3];
        v = v > 255u ? 255u : v;
    }
    return static_cast<uint8_t>(v);
}

template <size_t R, size_t B, bool Alpha, bool Inverted = false>
void greyRun(const uint8_t* src, uint8_t* dest, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time; each 32-bit lane holds one pixel, and every product and sum
    // stays below 65536, so 16-bit arithmetic in the low half of the lane is exact.
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i weight0 = _mm_set1_epi32(R == 0 ? 77 : 29);
    const __m128i weight1 = _mm_set1_epi32(150);
    const __m128i weight2 = _mm_set1_epi32(R == 0 ? 29 : 77);
    const __m128i round = _mm_set1_epi32(128);
    const __m128i white = _mm_set1_epi32(255);
    const __m128i flipped = _mm_set1_epi32(65408);
    auto four = [&](const uint8_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i c0 = _mm_and_si128(v, low);
        const __m128i c1 = _mm_and_si128(_mm_srli_epi32(v, 8), low);
        const __m128i c2 = _mm_and_si128(_mm_srli_epi32(v, 16), low);
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c0, weight0), _mm_mullo_epi16(c1, weight1)),
                                          _mm_mullo_epi16(c2, weight2));
        if constexpr (Inverted) return _mm_srli_epi32(_mm_sub_epi16(flipped, sum), 8);
        __m128i grey = _mm_srli_epi32(_mm_add_epi16(sum, round), 8);
        if constexpr (Alpha) {
            grey = _mm_add_epi16(grey, _mm_sub_epi16(white, _mm_srli_epi32(v, 24)));
            grey = _mm_min_epi16(grey, white);
        }
        return grey;
    };
    for (; i + 16 <= count; i += 16) {
        const uint8_t* p = src + i * 4;
        const __m128i a = _mm_packs_epi32(four(p), four(p + 16));
        const __m128i b = _mm_packs_epi32(four(p + 32), four(p + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < count; ++i) dest[i] = greyOf<R, B, Alpha, Inverted>(src + i * 4);
}

// Bytes 255 − v.
void invertedBytes(const uint8_t* src, uint8_t* dest, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
    for (; i + 16 <= count; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i),
                         _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), all));
#endif
    for (; i < count; ++i) dest[i] = static_cast<uint8_t>(255 - src[i]);
}

// The colour bytes of every pixel through a table; the fourth byte of 32-bit pixels is kept.
void mapColourBytes(Image& image, const std::array<uint8_t, 256>& table) {
    const int bpp = image.bytesPerPixel();
    const int colourBytes = bpp == 1 ? 1 : 3;
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* p = image.row(y);
        for (int x = 0; x < image.width(); ++x, p += bpp)
            for (int c = 0; c < colourBytes; ++c) p[c] = table[p[c]];
    }
}

std::array<uint8_t, 256> brightnessTable(int value) {
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) table[v] = clampByte(v + value);
    return table;
}

inline uint8_t kernelByte(const uint8_t* above, const uint8_t* here, const uint8_t* below, size_t c) {
    int sum = 5 * here[c] - here[c - 4] - here[c + 4] - above[c] - below[c];
    sum = sum < 0 ? 0 : sum;
    return static_cast<uint8_t>(sum > 255 ? 255 : sum);
}

// One interior row of the kernel step (rows of `stride` = 4 × width bytes, width ≥ 3): the
// colour bytes off the border get the kernel's sum, the rest the input's values.
void kernelRow(const uint8_t* above, const uint8_t* here, const uint8_t* below, uint8_t* out, size_t stride) {
    // The kernel (0 −1 0 / −1 5 −1 / 0 −1 0) has whole-number weights and the bytes are whole
    // numbers, so integer sums give exactly the 32-bit float sums. All four bytes are summed in
    // one straight run, 16 at a time; byte 3 is put back afterwards.
    std::memcpy(out, here, 4);
    std::memcpy(out + stride - 4, here + stride - 4, 4);
    size_t c = 4;
#if defined(__SSE2__)
    // Sums of 16-bit lanes (−1020 … 1275), packed back to bytes with clamping to 0 … 255.
    const __m128i zero = _mm_setzero_si128();
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto half = [&](__m128i h, __m128i l, __m128i r, __m128i a, __m128i b, bool high) {
        auto widen = [&](__m128i v) { return high ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
        const __m128i centre = widen(h);
        __m128i sum = _mm_add_epi16(_mm_slli_epi16(centre, 2), centre);
        sum = _mm_sub_epi16(sum, _mm_add_epi16(widen(l), widen(r)));
        return _mm_sub_epi16(sum, _mm_add_epi16(widen(a), widen(b)));
    };
    for (; c + 16 <= stride - 4; c += 16) {
        const __m128i h = load(here + c), l = load(here + c - 4), r = load(here + c + 4);
        const __m128i a = load(above + c), b = load(below + c);
        const __m128i packed = _mm_packus_epi16(half(h, l, r, a, b, false), half(h, l, r, a, b, true));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), packed);
    }
#endif
    for (; c + 16 <= stride - 4; c += 16) {
        uint8_t block[16];
        for (size_t k = 0; k < 16; ++k) block[k] = kernelByte(above, here, below, c + k);
        std::memcpy(out + c, block, 16);
    }
    for (; c < stride - 4; ++c) out[c] = kernelByte(above, here, below, c);
    for (size_t a = 7; a < stride; a += 4) out[a] = here[a];
}

// The colour map of the sharpened copy: brightness +70, then the overlay with black, which maps
// a value w to 0 where w ≤ 127.5 and to 2w − 255 above.
uint8_t brightenAndDarken(int v) {
    const int w = std::min(v + 70, 255);
    return static_cast<uint8_t>(2 * w <= 255 ? 0 : 2 * w - 255);
}

#if defined(__SSE2__)
// The same over 16 bytes: w = v + 70 (saturated), then w − (255 − w) (saturated at 0).
inline __m128i brightenAndDarken(__m128i v) {
    const __m128i w = _mm_adds_epu8(v, _mm_set1_epi8(70));
    return _mm_subs_epu8(w, _mm_xor_si128(w, _mm_set1_epi8(static_cast<char>(0xFF))));
}
#endif

// Row y of the picture redrawn as plain RGBA, its colour bytes optionally through the
// sharpening map.
void rgbaRow(const Image& image, int y, uint8_t* out, bool mapColours) {
    const uint8_t* in = image.row(y);
    const int width = image.width();
    int x = 0;
    switch (image.format()) {
    case PixelFormat::RGBA32: std::memcpy(out, in, static_cast<size_t>(width) * 4); break;
    case PixelFormat::BGRA32:
    case PixelFormat::BGRX32: {
        const uint8_t alphaOr = image.format() == PixelFormat::BGRX32 ? 255 : 0;
#if defined(__SSE2__)
        // Per 32-bit pixel: red and blue swap places, green and alpha stay.
        const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
        const __m128i low = _mm_set1_epi32(0xFF);
        const __m128i alpha = _mm_set1_epi32(alphaOr ? static_cast<int>(0xFF000000u) : 0);
        for (; x + 4 <= width; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x * 4));
            __m128i o = _mm_or_si128(_mm_and_si128(v, keep), _mm_and_si128(_mm_srli_epi32(v, 16), low));
            o = _mm_or_si128(_mm_or_si128(o, _mm_slli_epi32(_mm_and_si128(v, low), 16)), alpha);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), o);
        }
#endif
        for (size_t i = static_cast<size_t>(x) * 4; i < static_cast<size_t>(width) * 4; i += 4) {
            out[i] = in[i + 2];
            out[i + 1] = in[i + 1];
            out[i + 2] = in[i];
            out[i + 3] = in[i + 3] | alphaOr;
        }
        break;
    }
    case PixelFormat::Grey8:
        for (; x < width; ++x) {
            out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = in[x];
            out[x * 4 + 3] = 255;
        }
        break;
    }
    if (!mapColours) return;
    x = 0;
#if defined(__SSE2__)
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; x + 4 <= width; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x * 4));
        const __m128i mapped =
            _mm_or_si128(_mm_andnot_si128(alphaBytes, brightenAndDarken(v)), _mm_and_si128(alphaBytes, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), mapped);
    }
#endif
    for (; x < width; ++x) {
        uint8_t* p = out + x * 4;
        p[0] = brightenAndDarken(p[0]);
        p[1] = brightenAndDarken(p[1]);
        p[2] = brightenAndDarken(p[2]);
    }
}

// The redraw of a picture (through the sharpening map when asked) and the kernel step over it,
// made row by row over three rows of the redraw, so that only the result is a whole picture.
std::shared_ptr<Image> sharpened(const Image& image, bool mapColours) {
    const int width = image.width(), height = image.height();
    auto out = Image::createForOverwrite(width, height, PixelFormat::RGBA32);
    if (width < 3 || height < 3) {
        for (int y = 0; y < height; ++y) rgbaRow(image, y, out->row(y), mapColours);
        return out;
    }
    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> ring(3 * stride);
    auto slot = [&](int y) { return ring.data() + static_cast<size_t>(y % 3) * stride; };
    rgbaRow(image, 0, slot(0), mapColours);
    rgbaRow(image, 1, slot(1), mapColours);
    std::memcpy(out->row(0), slot(0), stride);
    for (int y = 1; y < height - 1; ++y) {
        rgbaRow(image, y + 1, slot(y + 1), mapColours);
        kernelRow(slot(y - 1), slot(y), slot(y + 1), out->row(y), stride);
    }
    std::memcpy(out->row(height - 1), slot(height - 1), stride);
    return out;
}

}  // namespace

std::shared_ptr<Image> Filter::deinterlacedImageFromImage(const std::shared_ptr<Image>& image) {
    if (!image) return nullptr;
    auto out = image->convertedTo(PixelFormat::RGBA32);
    out->setScale(1.0);
    return out;
}

std::shared_ptr<Image> Filter::brightness(const std::shared_ptr<Image>& image, int value) {
    if (!image) return nullptr;
    auto out = image->clone();
    mapColourBytes(*out, brightnessTable(value));
    return out;
}

void Filter::performLaplacian(const uint8_t* inData, uint8_t* outData, int width, int height, int /*bitsPerPixel*/,
                              int /*bitsPerComponent*/) {
    if (!inData || !outData || width <= 0 || height <= 0) return;
    const size_t stride = static_cast<size_t>(width) * 4;
    if (width < 3 || height < 3) {
        std::memmove(outData, inData, stride * static_cast<size_t>(height));
        return;
    }
    std::memcpy(outData, inData, stride);
    std::memcpy(outData + (height - 1) * stride, inData + (height - 1) * stride, stride);
    for (int y = 1; y < height - 1; ++y)
        kernelRow(inData + (y - 1) * stride, inData + y * stride, inData + (y + 1) * stride, outData + y * stride,
                  stride);
}

std::shared_ptr<Image> Filter::laplacian(const std::shared_ptr<Image>& image) {
    if (!image) return nullptr;
    return sharpened(*image, false);
}

std::shared_ptr<Image> Filter::invertedImage(const std::shared_ptr<Image>& image) {
    return invertedImage(image, nullptr);
}

std::shared_ptr<Image> Filter::invertedImage(const std::shared_ptr<Image>& image, std::shared_ptr<Image> into) {
    if (!image) return nullptr;
    const bool reusable = into && into.get() != image.get() && into->width() == image->width() &&
                          into->height() == image->height() && into->format() == image->format() &&
                          into->stride() == image->stride();
    // Every byte of the copy is written below (the row padding as it is in the picture).
    std::shared_ptr<Image> out = reusable ? std::move(into)
                                          : Image::createForOverwrite(image->width(), image->height(), image->format(),
                                                                      image->scale(), image->stride());
    out->setScale(image->scale());
    const size_t rowBytes = static_cast<size_t>(image->width()) * image->bytesPerPixel();
    const size_t padding = static_cast<size_t>(image->stride()) - rowBytes;
    // Grey bytes become 255 − v; 32-bit pixels get 255 − v in their colour bytes and an opaque
    // fourth byte (filling opaque white in the difference mode over the premultiplied picture).
    const uint32_t alphaBits = image->bytesPerPixel() == 1 ? 0 : 0xFF000000u;
    const uint32_t flipBits = image->bytesPerPixel() == 1 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    for (int y = 0; y < image->height(); ++y) {
        const uint8_t* in = image->row(y);
        uint8_t* o = out->row(y);
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i flip = _mm_set1_epi32(static_cast<int>(flipBits));
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(alphaBits));
        for (; i + 16 <= rowBytes; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_or_si128(_mm_xor_si128(v, flip), alpha));
        }
#endif
        for (; i + 4 <= rowBytes; i += 4) {
            uint32_t v;
            std::memcpy(&v, in + i, 4);
            v = (v ^ flipBits) | alphaBits;
            std::memcpy(o + i, &v, 4);
        }
        for (; i < rowBytes; ++i) o[i] = static_cast<uint8_t>(255 - in[i]);
        std::memcpy(o + rowBytes, in + rowBytes, padding);
    }
    return out;
}

void Filter::greyRow(const uint8_t* src, uint8_t* dest, size_t count, PixelFormat format) {
    switch (format) {
    case PixelFormat::BGRX32: greyRun<2, 0, false>(src, dest, count); break;
    case PixelFormat::BGRA32: greyRun<2, 0, true>(src, dest, count); break;
    case PixelFormat::RGBA32: greyRun<0, 2, true>(src, dest, count); break;
    case PixelFormat::Grey8: std::memcpy(dest, src, count); break;
    }
}

void Filter::invertedGreyRow(const uint8_t* src, uint8_t* dest, size_t count, PixelFormat format) {
    switch (format) {
    case PixelFormat::BGRX32:
    case PixelFormat::BGRA32: greyRun<2, 0, false, true>(src, dest, count); break;
    case PixelFormat::RGBA32: greyRun<0, 2, false, true>(src, dest, count); break;
    case PixelFormat::Grey8: invertedBytes(src, dest, count); break;
    }
}

void Filter::greyCopies(const uint8_t* bgrx, int bytesPerRow, Image& grey, Image* invertedGrey) {
    const int width = grey.width(), height = grey.height();
    const bool inverted = invertedGrey && invertedGrey->width() == width && invertedGrey->height() == height &&
                          invertedGrey->format() == PixelFormat::Grey8;
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = bgrx + static_cast<size_t>(y) * bytesPerRow;
        greyRun<2, 0, false>(p, grey.row(y), static_cast<size_t>(width));
        std::memset(grey.row(y) + width, 0, static_cast<size_t>(grey.stride() - width));
        if (!inverted) continue;
        greyRun<2, 0, false, true>(p, invertedGrey->row(y), static_cast<size_t>(width));
        std::memset(invertedGrey->row(y) + width, 0, static_cast<size_t>(invertedGrey->stride() - width));
    }
}

void Filter::sharpeningColoursRow(const Image& image, int y, uint8_t* out) {
    rgbaRow(image, y, out, true);
}

std::shared_ptr<Image> Filter::sharpenedImage(const std::shared_ptr<Image>& image) {
    if (!image) return nullptr;
    // Brightness +70 and the overlay with black, as one map over the colour bytes.
    return sharpened(*image, true);
}

}  // namespace tesmora
