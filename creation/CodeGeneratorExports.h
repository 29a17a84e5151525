#pragma once
// The forms in which a generated code leaves the generator, apart from the screens that send
// them: the mail's body and attachment names, the printed page, and the code drawn as text with
// half blocks for a terminal.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Color.h"
#include "platform/media/Image.h"

namespace tesmora {

// --- names

// The date and time stamp of export file names: "yyyyMMdd-HHmmss" in the device's zone.
std::string generatorExportStamp(double secondsSince1970);
// "tesmora-qrcode-<stamp>." (the mail attachments add "png" or "svg").
std::string generatorMailBaseName(const std::string& stamp);

// --- mail

// The product the mail names.
inline constexpr const char* kGeneratorProductName = "Tesmora Pro";

// Whether the text starts with "http://" or "https://" (any letter case) followed by at least one
// character on its first line: such a code is placed above the mail's sentence.
bool isMailableWebAddress(const std::string& code);
// The text with the characters that mean something in HTML written as entities (& < > " ').
std::string escapeHtml(const std::string& text);
// The HTML body: the (localised) sentence "QR Code created using Tesmora Pro." (or the encrypted
// one), a line break and the product page; a web-address code escaped and placed above it,
// unless the code is encrypted (the body then holds no plain text).
std::string generatorMailBody(const std::string& code, bool encrypted, const std::string& productPage);

// --- printing

// Paper by index (0 Letter, 1 A4, 2 A5; anything else is Letter), in points.
struct GeneratorPaper {
    double width;
    double height;
};
GeneratorPaper generatorPaper(int paperSize);
// The code's side on a page of that width: 87% of it (computed in double precision, kept as a float).
float generatorPrintedCodeSide(double pageWidth);
// Pixels a point of the printed page: the code image's pixels each become the same whole number
// of page pixels, the fewest that give at least one pixel a point (at most
// kGeneratorMostPrintScale), so that every module keeps whole pixels of one width.
inline constexpr double kGeneratorMostPrintScale = 8.0;
double generatorPrintScale(const platform::Image& code, int paperSize);
// The printed page: a transparent page of the paper's size at generatorPrintScale pixels a point
// with the code drawn unsmoothed, 87% of the page's width, in the middle (from a whole pixel).
// Empty when the page cannot be made.
std::shared_ptr<platform::Image> generatorPrintPage(const platform::Image& code, int paperSize);

// --- the terminal

// The code drawn with half blocks, two module rows a character row: "█" both light, " " both
// dark, "▀" light over dark, "▄" dark over light (for a terminal that shows light text on a dark
// ground). The modules are read at the middle of each `moduleSize`-point square of the image, a
// module counting as dark when its colour is nearer the foreground than the background; the
// image's quiet zone is kept and widened to `minimumQuietZone` light modules on every side.
std::vector<std::string> halfBlockLines(const platform::Image& code, int moduleSize, const platform::Color& foreground,
                                        const platform::Color& background, int minimumQuietZone = 2);

}  // namespace tesmora
