#pragma once
// Pictures with symbols in them, made by the tests and benchmarks themselves: the modules of a
// QR Code, Data Matrix or Aztec symbol (the zxing-cpp writer, no quiet zone), pages and photos
// with symbols painted on them, camera pictures, and photos of noise without any symbol.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/Image.h"

namespace tesmora::test {

enum class Symbology { QRCode, DataMatrix, Aztec };

// The modules of a symbol, without a quiet zone.
class Symbol {
public:
    Symbol(int width, int height, std::vector<bool> modules)
        : width_(width), height_(height), modules_(std::move(modules)) {}
    int width() const { return width_; }
    int height() const { return height_; }
    // True for a dark module.
    bool get(int x, int y) const { return modules_[static_cast<std::size_t>(y) * width_ + x]; }

private:
    int width_;
    int height_;
    std::vector<bool> modules_;
};

// The character set a symbol names: UTF-8 (where the symbology takes one), or none, as the
// writer makes it when it is not told one.
enum class Charset { Utf8, Unnamed };

// The symbol of a text, with `quietZone` light modules around it.
Symbol encodeSymbol(Symbology symbology, const std::string& text, int quietZone = 0, Charset charset = Charset::Utf8);

// A page of one grey value.
std::shared_ptr<platform::Image> page(int width, int height, uint8_t light = 255,
                                      platform::PixelFormat format = platform::PixelFormat::BGRX32);
// Paints the symbol with its top-left module at (x0, y0), `module` pixels a module.
void paint(platform::Image& image, const Symbol& symbol, int x0, int y0, int module, uint8_t dark = 0,
           uint8_t light = 255);
// Paints the symbol in the middle of the picture.
void paintCentred(platform::Image& image, const Symbol& symbol, int module, uint8_t dark = 0, uint8_t light = 255);
// A photo (BGRA) of the given size with the symbol of the text in its middle.
std::shared_ptr<platform::Image> photoOf(Symbology symbology, const std::string& text, int width, int height,
                                         int module, uint8_t dark = 0, uint8_t light = 255);
// A photo (BGRA) of the given size with the symbol of the text printed in its middle: as many
// whole pixels a module as let the symbol and a quiet zone of four modules fit `side` pixels.
std::shared_ptr<platform::Image> printedPhoto(Symbology symbology, const std::string& text, int width, int height,
                                              int side, uint8_t dark = 0, uint8_t light = 255);
// A camera picture (BGRX, 640 × 480 unless given) with a QR Code of the text in its middle;
// an empty text gives a blank page.
std::shared_ptr<platform::Image> cameraPicture(const std::string& text, int width = 640, int height = 480,
                                               int module = 8);
// A camera frame of a dim, unevenly lit surface: grey from about 90 at the top left to 210 at the
// bottom right, grain of up to ±15 (the same every time) and a faint green cast.
std::shared_ptr<platform::Image> unevenFrame(int width, int height,
                                             platform::PixelFormat format = platform::PixelFormat::BGRX32);
// A photo (BGRA) of grey noise without any symbol; the same seed gives the same photo.
std::shared_ptr<platform::Image> noisePhoto(int width, int height, unsigned seed = 7);

// The text of the symbol the picture shows, read by the zxing-cpp reader alone (QR Code, Data
// Matrix and Aztec); none when it finds none.
std::optional<std::string> readSymbol(const platform::Image& picture);

}  // namespace tesmora::test
