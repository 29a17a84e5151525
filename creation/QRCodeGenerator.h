#pragma once
// The QR code generator's core: the text to encode becomes a QR Code symbol (libqrencode) that is
// drawn in one walk over its modules both as a bitmap image and as SVG text, in the colours and
// with the settings kept in the user defaults.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Keys.h"
#include "platform/foundation/Color.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Image.h"

namespace tesmora {

// The error alert shown when no symbol can be made.
inline constexpr const char* kQRCodeErrorTitle = "Error";
inline constexpr const char* kQRCodeErrorMessage =
    "An error occurred while generating the QR Code. The content to be encoded may be too long. "
    "Please shorten it and try again.";
inline constexpr const char* kQRCodeErrorButton = "OK";

// Side the code is fitted to, in points, and the smallest module.
inline constexpr int kQRCodePhoneSide = 320;
inline constexpr int kQRCodeTabletSide = 600;
inline constexpr int kQRCodeMinimumModuleSize = 5;

// The drawing settings as the user defaults hold them (a missing key reads as 0).
struct QRCodeSettings {
    int errorCorrectionLevel = 0;
    int margin = 0;
    int characterEncoding = 0;
    float exportSize = 0;

    static QRCodeSettings fromUserDefaults(const platform::UserDefaults& defaults);
};

// The bytes handed to the encoder for a text.
struct QRCodeText {
    std::string bytes;         // up to the first NUL, as the encoder reads a C string
    bool kanji = false;        // Kanji mode hint (else 8-bit mode)
    std::string encodingName;  // "Shift_JIS" or "UTF-8"
};
// characterEncoding 1: the text in Shift_JIS, characters Shift_JIS lacks replaced by "?", in
// Kanji mode; any other value: the UTF-8 text in 8-bit mode.
QRCodeText qrCodeText(const std::string& text, int characterEncoding);

// Module size in points for a symbol of `symbolWidth` modules with `margin` quiet modules on
// each side: the fitting side divided by the total width, rounded up, at least 5.
int qrModuleSize(int symbolWidth, int margin, bool isIPad);

// A maximal horizontal run of dark modules in one row of a drawn symbol, in points.
struct QRCodeRun {
    int x = 0;
    int y = 0;
    int width = 0;
};

// One drawing of a symbol.
struct QRCodeDrawing {
    std::shared_ptr<platform::Image> image;  // side × side points at the given scale
    std::string svg;                         // empty when not asked for
    std::vector<QRCodeRun> runs;             // the dark runs, row by row
    std::string fill;                        // "#RRGGBB" of the dark modules
    std::string backgroundFill;              // and of the background
    platform::Color foreground;              // the colours the image is painted in
    platform::Color background;
    int symbolWidth = 0;  // modules
    int moduleSize = 0;   // points
    int side = 0;         // points
};

// Encodes the bytes (automatic version, case-sensitive) at the level and draws the symbol, and
// writes its SVG text when `withSvg`. nullopt when the encoder gives no symbol (no data, a level
// outside 0..3, data beyond the capacity of the largest version at that level) or the image
// cannot be made.
std::optional<QRCodeDrawing> drawQRCode(const QRCodeText& text, int errorCorrectionLevel, int margin, bool isIPad,
                                        const platform::Color& foreground, const platform::Color& background,
                                        double scale = 1.0, bool withSvg = true);
// The SVG text of a drawing: the background square, then one rect per dark run.
std::string qrCodeSvg(const QRCodeDrawing& drawing);

// Exported pictures give every module the same whole number of pixels, at least this many:
// with fewer, or with modules of unequal widths (a picture scaled to the size), common readers
// lose large codes.
inline constexpr int kQRCodeMinimumExportPixelsPerModule = 3;

// How a code `modules` wide (its quiet zone included) lies in an exported picture.
struct QRCodeExportLayout {
    int side = 0;          // the picture's side in pixels
    int modulePixels = 0;  // pixels a module
    int offset = 0;        // pixels of quiet zone added left of and above the code (the rest of
                           // the side goes right of and below it)
    bool raised = false;   // the chosen size was too small and `side` is larger
};
// The layout for a chosen size in pixels: as many whole pixels a module as the size holds, the
// code in its middle and the rest quiet zone; a size that cannot give every module
// kQRCodeMinimumExportPixelsPerModule pixels is raised to that many pixels a module. None for
// size 0 (the drawn image as it is), a negative or non-finite size, or no modules.
std::optional<QRCodeExportLayout> qrExportLayout(float chosenSize, int modules);
// The side of exported pictures: the layout's, else the chosen size (0 stays 0).
float qrExportSize(float chosenSize, int modules);

// The picture exported for a drawing at the chosen size: for size 0 the drawn image itself;
// otherwise the symbol painted anew as qrExportLayout lays it out, at one pixel a point, in the
// drawing's colours. A drawing whose background no one can see (backgroundIsExportedOnWhite) is
// laid on white: a fully transparent background would otherwise be written as transparent black,
// which readers take for dark. Empty when nothing is drawn or for an impossible size.
std::shared_ptr<platform::Image> qrImageForExporting(const QRCodeDrawing& drawing, float exportSize);

// What the generator screens keep: the text, its encrypted form, the colours, and the result of
// the last drawing.
class QRCodeGenerator {
public:
    QRCodeGenerator();

    const std::string& code() const { return code_; }
    void setCode(std::string code) { code_ = std::move(code); }
    const std::optional<std::string>& encryptedCode() const { return encryptedCode_; }
    void setEncryptedCode(std::optional<std::string> text) { encryptedCode_ = std::move(text); }
    bool isEncryptEnabled() const { return isEncryptEnabled_; }
    void setIsEncryptEnabled(bool on) { isEncryptEnabled_ = on; }
    bool isIPad() const { return isIPad_; }
    void setIsIPad(bool iPad) { isIPad_ = iPad; }
    // Pixels per point of the drawn image; the main screen's scale unless set.
    double screenScale() const { return screenScale_; }
    void setScreenScale(double scale) { screenScale_ = scale > 0 ? scale : 1.0; }

    const platform::Color& foregroundColor() const { return foregroundColor_; }
    void setForegroundColor(const platform::Color& c) { foregroundColor_ = c; }
    const platform::Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const platform::Color& c) { backgroundColor_ = c; }
    // Reads "fg_color" and "bg_color"; a missing or unreadable colour becomes black (foreground)
    // or white (background).
    void loadColors(const platform::UserDefaults& defaults);

    // The text a drawing encodes: the encrypted text while encryption is on and it is set,
    // otherwise the plain code.
    const std::string& textToDraw() const;

    // Draws the code from the settings in `defaults`. On success codeImage() and codeVector()
    // hold the new drawing; on failure codeImage() is empty, codeVector() keeps the last
    // successful text, and the error alert ("Error", kQRCodeErrorMessage, "OK"; no delegate) is
    // shown. encodingLabelText() names the encoding chosen either way.
    bool drawCode(const platform::UserDefaults& defaults);
    bool drawCode();  // with the standard user defaults

    const std::shared_ptr<platform::Image>& codeImage() const { return codeImage_; }
    // The SVG text of the last successful drawing (written when first asked for).
    const std::string& codeVector() const;
    const std::string& encodingLabelText() const { return encodingLabelText_; }
    // Module and image size of the last successful drawing (0 before any).
    int moduleSize() const { return moduleSize_; }
    int side() const { return side_; }
    // The width of the last drawing in modules, quiet zone included (0 before any).
    int modules() const { return moduleSize_ > 0 ? side_ / moduleSize_ : 0; }

    // The side of exported images in pixels: "qrcode_pes", raised as qrExportLayout says for the
    // drawn code (0: the drawn image as it is).
    float exportSize(const platform::UserDefaults& defaults) const;
    // When the chosen export size is too small for the drawn code: what the generator tells the
    // user ("... are exported at 354 × 354 pixels ..."); empty otherwise.
    std::string exportSizeNote(const platform::UserDefaults& defaults) const;

    // The code image at the export size (exportSize), laid on white when the background is
    // fully transparent; empty when nothing is drawn.
    std::shared_ptr<platform::Image> imageForExporting(const platform::UserDefaults& defaults) const;
    std::shared_ptr<platform::Image> imageForExporting() const;
    // The PNG data of imageForExporting (a code in two colours is a 1-bit palette PNG, with a
    // transparency entry for a translucent colour). An error of kind NotFound when nothing is
    // drawn.
    platform::Expected<std::vector<uint8_t>> pngDataForExporting(const platform::UserDefaults& defaults) const;
    platform::Expected<std::vector<uint8_t>> pngDataForExporting() const;

private:
    std::string code_;
    std::optional<std::string> encryptedCode_;
    bool isEncryptEnabled_ = false;
    bool isIPad_ = false;
    double screenScale_;
    platform::Color foregroundColor_ = platform::Color::black();
    platform::Color backgroundColor_ = platform::Color::white();
    std::shared_ptr<platform::Image> codeImage_;
    // The last successful drawing (kept for its SVG text and exports) and that text.
    QRCodeDrawing lastDrawing_;
    mutable std::optional<std::string> codeVector_;
    std::string encodingLabelText_;
    int moduleSize_ = 0;
    int side_ = 0;
};

}  // namespace tesmora
