// Turns text into module grids with ZXing, paints them onto plain pictures, and reads symbols back
// with ZXing. encodeSymbol asks the writer for no margin and adds its own quiet zone, so callers
// set the border in modules. The picture builders start from an evenly lit page and paint the grid
// centred, at a whole number of pixels per module. readSymbol takes any picture and returns the
// decoded text, or nothing.
#define ZX_USE_UTF8 1
#include "tests/support/symbols/SymbolPictures.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <random>

namespace tesmora::test {

using platform::Image;
using platform::Pixel;
using platform::PixelFormat;

Symbol encodeSymbol(Symbology symbology, const std::string& text, int quietZone, Charset charset) {
    const ZXing::BarcodeFormat format = symbology == Symbology::QRCode       ? ZXing::BarcodeFormat::QRCode
                                        : symbology == Symbology::DataMatrix ? ZXing::BarcodeFormat::DataMatrix
                                                                             : ZXing::BarcodeFormat::Aztec;
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(0);
    // Only QR Code and Aztec are told to use UTF-8; Data Matrix keeps the writer's default
    // character set.
    if (charset == Charset::Utf8 && symbology != Symbology::DataMatrix) writer.setEncoding(ZXing::CharacterSet::UTF8);
    // With a zero size and no margin, each cell of the matrix is one module.
    const ZXing::BitMatrix matrix = writer.encode(text, 0, 0);
    // A 21 × 21 QR Code with a quiet zone of 4 gives a 29 × 29 grid.
    const int width = matrix.width() + 2 * quietZone, height = matrix.height() + 2 * quietZone;
    std::vector<bool> modules(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            modules[static_cast<std::size_t>(y + quietZone) * width + x + quietZone] = matrix.get(x, y);
    return Symbol(width, height, std::move(modules));
}

std::shared_ptr<Image> page(int width, int height, uint8_t light, PixelFormat format) {
    auto image = Image::create(width, height, format);
    image->fill(Pixel{light, light, light, 255});
    return image;
}

void paint(Image& image, const Symbol& symbol, int x0, int y0, int module, uint8_t dark, uint8_t light) {
    for (int y = 0; y < symbol.height() * module; ++y)
        for (int x = 0; x < symbol.width() * module; ++x) {
            // x / module maps a pixel to its module: with a module of 3, pixels 0 to 2 belong to
            // module 0.
            const uint8_t v = symbol.get(x / module, y / module) ? dark : light;
            image.setPixel(x0 + x, y0 + y, Pixel{v, v, v, 255});
        }
}

void paintCentred(Image& image, const Symbol& symbol, int module, uint8_t dark, uint8_t light) {
    // Integer division puts an odd leftover pixel on the right or bottom: a 100-pixel image with
    // 29 modules of 3 pixels (87) gives x0 = 6, leaving 7 on the right.
    paint(image, symbol, (image.width() - symbol.width() * module) / 2, (image.height() - symbol.height() * module) / 2,
          module, dark, light);
}

std::shared_ptr<Image> photoOf(Symbology symbology, const std::string& text, int width, int height, int module,
                               uint8_t dark, uint8_t light) {
    auto image = page(width, height, light, PixelFormat::BGRA32);
    paintCentred(*image, encodeSymbol(symbology, text), module, dark, light);
    return image;
}

std::shared_ptr<Image> printedPhoto(Symbology symbology, const std::string& text, int width, int height, int side,
                                    uint8_t dark, uint8_t light) {
    auto image = page(width, height, light, PixelFormat::BGRA32);
    const Symbol symbol = encodeSymbol(symbology, text, 4);
    // The module size is floored: side 200 over 29 modules gives 6 pixels, so the print is 174
    // pixels wide.
    paintCentred(*image, symbol, side / symbol.width(), dark, light);
    return image;
}

std::shared_ptr<Image> cameraPicture(const std::string& text, int width, int height, int module) {
    auto image = page(width, height, 255, PixelFormat::BGRX32);
    if (!text.empty()) paintCentred(*image, encodeSymbol(Symbology::QRCode, text), module);
    return image;
}

std::shared_ptr<Image> unevenFrame(int width, int height, PixelFormat format) {
    auto image = Image::create(width, height, format);
    // The fixed seed makes every frame of a given size identical.
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The base runs from 90 at the top left to about 208 at the bottom right; the noise
            // adds -15 to 15, and green is 5 brighter.
            const int base = 90 + (x * 80) / width + (y * 40) / height;
            const int v = std::clamp(base + static_cast<int>(random() % 31) - 15, 0, 255);
            image->setPixel(x, y,
                            Pixel{static_cast<uint8_t>(v), static_cast<uint8_t>(std::min(255, v + 5)),
                                  static_cast<uint8_t>(v), 255});
        }
    return image;
}

std::shared_ptr<Image> noisePhoto(int width, int height, unsigned seed) {
    auto image = page(width, height, 255, PixelFormat::BGRA32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Every pixel is overwritten, so the page colour never shows.
            const auto v = static_cast<uint8_t>(random() % 256);
            image->setPixel(x, y, Pixel{v, v, v, 255});
        }
    return image;
}

std::optional<std::string> readSymbol(const Image& picture) {
    // Converting to BGRX gives ZXing one known layout, with the image's own stride.
    std::shared_ptr<Image> opaque = picture.convertedTo(PixelFormat::BGRX32);
    ZXing::ImageView view(opaque->data(), opaque->width(), opaque->height(), ZXing::ImageFormat::BGRX,
                          opaque->stride());
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::DataMatrix | ZXing::BarcodeFormat::Aztec);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    // Only the text of the one result ReadBarcode returns is given back; nothing is returned when
    // no symbol decodes.
    if (!result.isValid()) return std::nullopt;
    return result.text();
}

}  // namespace tesmora::test
