#include "scanning/Filter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace tesmora {

using platform::Image;
using platform::PixelFormat;

namespace {

uint8_t clampByte(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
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
    // one straight run, in blocks of 16 (which the compiler makes vector code of); byte 3 is put
    // back afterwards.
    std::memcpy(out, here, 4);
    std::memcpy(out + stride - 4, here + stride - 4, 4);
    size_t c = 4;
    for (; c + 16 <= stride - 4; c += 16) {
        uint8_t block[16];
        for (size_t k = 0; k < 16; ++k) block[k] = kernelByte(above, here, below, c + k);
        std::memcpy(out + c, block, 16);
    }
    for (; c < stride - 4; ++c) out[c] = kernelByte(above, here, below, c);
    for (size_t a = 7; a < stride; a += 4) out[a] = here[a];
}

// Row y of the picture redrawn as plain RGBA, its colour bytes optionally through a table.
void rgbaRow(const Image& image, int y, uint8_t* out, const std::array<uint8_t, 256>* table) {
    const uint8_t* in = image.row(y);
    const int width = image.width();
    switch (image.format()) {
    case PixelFormat::RGBA32: std::memcpy(out, in, static_cast<size_t>(width) * 4); break;
    case PixelFormat::BGRA32:
    case PixelFormat::BGRX32: {
        const uint8_t alphaOr = image.format() == PixelFormat::BGRX32 ? 255 : 0;
        for (size_t i = 0; i < static_cast<size_t>(width) * 4; i += 4) {
            out[i] = in[i + 2];
            out[i + 1] = in[i + 1];
            out[i + 2] = in[i];
            out[i + 3] = in[i + 3] | alphaOr;
        }
        break;
    }
    case PixelFormat::Grey8:
        for (int x = 0; x < width; ++x) {
            out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = in[x];
            out[x * 4 + 3] = 255;
        }
        break;
    }
    if (table) {
        const auto& t = *table;
        for (int x = 0; x < width; ++x) {
            uint8_t* p = out + x * 4;
            p[0] = t[p[0]];
            p[1] = t[p[1]];
            p[2] = t[p[2]];
        }
    }
}

// The redraw of a picture (through a colour table when given) and the kernel step over it,
// made row by row over three rows of the redraw, so that only the result is a whole picture.
std::shared_ptr<Image> sharpened(const Image& image, const std::array<uint8_t, 256>* table) {
    const int width = image.width(), height = image.height();
    auto out = Image::createForOverwrite(width, height, PixelFormat::RGBA32);
    if (width < 3 || height < 3) {
        for (int y = 0; y < height; ++y) rgbaRow(image, y, out->row(y), table);
        return out;
    }
    const size_t stride = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> ring(3 * stride);
    auto slot = [&](int y) { return ring.data() + static_cast<size_t>(y % 3) * stride; };
    rgbaRow(image, 0, slot(0), table);
    rgbaRow(image, 1, slot(1), table);
    std::memcpy(out->row(0), slot(0), stride);
    for (int y = 1; y < height - 1; ++y) {
        rgbaRow(image, y + 1, slot(y + 1), table);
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
    return sharpened(*image, nullptr);
}

std::shared_ptr<Image> Filter::invertedImage(const std::shared_ptr<Image>& image) {
    if (!image) return nullptr;
    auto out = image->clone();
    const int bpp = out->bytesPerPixel();
    for (int y = 0; y < out->height(); ++y) {
        uint8_t* p = out->row(y);
        if (bpp == 1) {
            for (int x = 0; x < out->width(); ++x) p[x] = static_cast<uint8_t>(255 - p[x]);
            continue;
        }
        // Filling opaque white in the difference mode over the (premultiplied) picture.
        for (int x = 0; x < out->width(); ++x, p += 4) {
            p[0] = static_cast<uint8_t>(255 - p[0]);
            p[1] = static_cast<uint8_t>(255 - p[1]);
            p[2] = static_cast<uint8_t>(255 - p[2]);
            p[3] = 255;
        }
    }
    return out;
}

std::shared_ptr<Image> Filter::sharpenedImage(const std::shared_ptr<Image>& image) {
    if (!image) return nullptr;
    // Brightness +70 and the overlay with black, as one table over the colour bytes: an
    // overlay of black maps a value w to 0 where w ≤ 127.5 and to 2w − 255 above.
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const int w = std::min(v + 70, 255);
        table[v] = static_cast<uint8_t>(2 * w <= 255 ? 0 : 2 * w - 255);
    }
    return sharpened(*image, &table);
}

}  // namespace tesmora
