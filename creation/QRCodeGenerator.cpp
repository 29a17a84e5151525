/*
 * Turns a text into a QR Code symbol with libqrencode and draws it. qrCodeText picks the bytes and
 * mode, and drawQRCode encodes them. drawQRCode then sizes modules with qrModuleSize and collects
 * the dark runs of each row. paintSymbol paints those runs into a bitmap and qrCodeSvg writes them
 * as rect elements. Exports repaint the same runs at whole pixels a module, as qrExportLayout lays
 * them out, on white when the background cannot be seen. QRCodeGenerator holds the text, colours
 * and last successful drawing; drawCode reads the settings from the user defaults and leaves the
 * SVG text for codeVector to write when first asked.
 */
#include "creation/QRCodeGenerator.h"

#include <qrencode.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "creation/ColorChoice.h"
#include "platform/foundation/Localization.h"
#include "platform/media/ColorArchive.h"
#include "platform/media/Drawing.h"
#include "platform/media/ImageFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Window.h"

namespace tesmora {

namespace {

// Lets unique_ptr release an encoder result with QRcode_free, so every early return in drawQRCode
// frees the symbol.
struct QRcodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

// Closes the ICU converter when its unique_ptr goes, including when qrCodeText returns early.
struct ConverterDeleter {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// A stored integer outside int is clamped to the nearest int bound rather than wrapped, so a huge
// error correction level stays out of range and drawQRCode still refuses it.
int clampToInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Text up to its first NUL, as the encoder reads a C string.
std::string cString(std::string text) {
    // For "ab\0cd" the NUL is at 2, so "ab" is kept; a text without a NUL comes back unchanged.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

// Converts UTF-16 text to Shift_JIS in two passes. A preflight call with no buffer reports the
// byte count, which ICU signals with U_BUFFER_OVERFLOW_ERROR and which is not a failure here. The
// real conversion then fills a string of exactly that size. Any other failure in either pass gives
// an empty string.
std::string toShiftJis(UConverter* converter, const icu::UnicodeString& text) {
    UErrorCode error = U_ZERO_ERROR;
    const int32_t needed = ucnv_fromUChars(converter, nullptr, 0, text.getBuffer(), text.length(), &error);
    if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error)) return {};
    std::string out(static_cast<size_t>(needed), '\0');
    // The error code must be reset, since ICU calls do nothing when handed one that already holds
    // an error.
    error = U_ZERO_ERROR;
    ucnv_fromUChars(converter, out.data(), needed, text.getBuffer(), text.length(), &error);
    if (U_FAILURE(error)) return {};
    return out;
}

// Converts Shift_JIS bytes back to UTF-16 by writing straight into the string's buffer, sized one
// unit per byte plus one. releaseBuffer sets the final length, and a failed conversion leaves the
// string empty.
icu::UnicodeString fromShiftJis(UConverter* converter, const std::string& bytes) {
    UErrorCode error = U_ZERO_ERROR;
    icu::UnicodeString out;
    const int32_t capacity = static_cast<int32_t>(bytes.size()) + 1;
    UChar* buffer = out.getBuffer(capacity);
    const int32_t length =
        ucnv_toUChars(converter, buffer, capacity, bytes.data(), static_cast<int32_t>(bytes.size()), &error);
    out.releaseBuffer(U_SUCCESS(error) ? length : 0);
    return out;
}

// Writes the decimal digits of value with to_chars; 24 characters hold any long long, sign
// included.
void appendInt(std::string& out, long long value) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

// Writes the SVG prologue and root element, with side × side as both pixel size and viewBox, so
// one user unit is one point of the drawing. It then adds a path filling that whole square with
// the background colour. The root element is left open for the rects and the closing tag that
// qrCodeSvg adds.
void appendSvgStart(std::string& svg, int side, const std::string& background) {
    svg +=
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
        "<svg version=\"1.1\" id=\"QRCode_Layer\" xmlns:ev=\"http://www.w3.org/2001/xml-events\"\n"
        "  xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" x=\"0px\" y=\"0px\" "
        "width=\"";
    appendInt(svg, side);
    svg += "px\" height=\"";
    appendInt(svg, side);
    svg += "px\"\n  viewBox=\"0 0 ";
    appendInt(svg, side);
    svg += ' ';
    appendInt(svg, side);
    svg += "\" enable-background=\"new 0 0 ";
    appendInt(svg, side);
    svg += ' ';
    appendInt(svg, side);
    svg += "\" xml:space=\"preserve\">\n<path fill=\"";
    svg += background;
    svg += "\" d=\"M0,0v";
    appendInt(svg, side);
    svg += 'h';
    appendInt(svg, side);
    svg += "V0H0z\"/>";
}

// Appends one rect element for a dark run; coordinates and sizes are in the drawing's points.
void appendSvgRect(std::string& svg, int x, int y, const std::string& fill, int width, int height) {
    svg += "<rect x=\"";
    appendInt(svg, x);
    svg += "\" y=\"";
    appendInt(svg, y);
    svg += "\" fill=\"";
    svg += fill;
    svg += "\" width=\"";
    appendInt(svg, width);
    svg += "\" height=\"";
    appendInt(svg, height);
    svg += "\"/>\n";
}

// Paints a drawn symbol into a context: the background over all of it (on white with
// `onWhite`), then each dark run, `unit` points a module, the code (its quiet zone included)
// `offset` points in from the left and top.
void paintSymbol(platform::BitmapContext& context, const QRCodeDrawing& drawing, int unit, int offset, bool onWhite) {
    const platform::Color& background = drawing.background;
    const platform::Color& foreground = drawing.foreground;
    // Every pixel is painted first (with Copy), so the context need not have been cleared.
    context.setBlendMode(platform::BlendMode::Copy);
    // On white, the first fill copies opaque white, and Normal blending then lets a translucent
    // background mix over it. Otherwise the background itself is copied, so a transparent
    // background stays transparent in the picture.
    if (onWhite) {
        context.setFillColor(1, 1, 1, 1);
        context.fillAll();
        context.setBlendMode(platform::BlendMode::Normal);
    }
    context.setFillColor(background.red, background.green, background.blue, background.alpha);
    context.fillAll();
    context.setBlendMode(platform::BlendMode::Normal);
    context.setFillColor(foreground.red, foreground.green, foreground.blue, foreground.alpha);
    // Run coordinates are points and always whole multiples of the module size m. Dividing by m
    // gives modules from the picture's edge, and multiplying by unit gives target units. With m
    // 12, a 4-module quiet zone and a run starting at column 2, x is 72, that is 6 modules, which
    // at 17 pixels a module and offset 3 lands at 105.
    const int m = drawing.moduleSize;
    for (const QRCodeRun& run : drawing.runs)
        context.fillRect(offset + run.x / m * unit, offset + run.y / m * unit, run.width / m * unit, unit);
}

}  // namespace

// Each setting is taken as stored with no range check here; drawQRCode and qrExportLayout reject
// what they cannot use.
QRCodeSettings QRCodeSettings::fromUserDefaults(const platform::UserDefaults& defaults) {
    QRCodeSettings s;
    s.errorCorrectionLevel = clampToInt(defaults.integerForKey(kQRCodeErrorCorrectionLevelKey));
    s.margin = clampToInt(defaults.integerForKey(kQRCodeMarginKey));
    s.characterEncoding = clampToInt(defaults.integerForKey(kQRCodeCharacterEncodingKey));
    s.exportSize = static_cast<float>(defaults.doubleForKey(kQRCodeExportSizeKey));
    return s;
}

// Any value other than 1 takes the UTF-8 path, including the 0 that a missing key reads as.
QRCodeText qrCodeText(const std::string& text, int characterEncoding) {
    QRCodeText out;
    if (characterEncoding != 1) {
        out.encodingName = "UTF-8";
        out.bytes = cString(text);
        return out;
    }
    out.encodingName = "Shift_JIS";
    out.kanji = true;
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterDeleter> converter(ucnv_open("Shift_JIS", &error));
    // If the converter cannot be opened, the result keeps the Shift_JIS name and Kanji flag but
    // has empty bytes.
    if (U_FAILURE(error) || !converter) return out;
    // Characters Shift_JIS lacks become "?" (malformed UTF-8 too, through U+FFFD).
    ucnv_setSubstChars(converter.get(), "?", 1, &error);
    const std::string lossy = toShiftJis(converter.get(), icu::UnicodeString::fromUTF8(text));
    // Read back as Shift_JIS and written again, as the text the encoder is given.
    ucnv_resetToUnicode(converter.get());
    const icu::UnicodeString readBack = fromShiftJis(converter.get(), lossy);
    ucnv_resetFromUnicode(converter.get());
    out.bytes = cString(toShiftJis(converter.get(), readBack));
    return out;
}

// Example: a 21-module symbol with margin 4 on a phone gives a total of 29 and r = 320 / 29 ≈
// 11.03. The truncation 11 leaves a remainder, so m becomes 12 and the drawn side 348. A total of
// 32 divides 320 exactly and gives 10. A negative margin counts as 0.
int qrModuleSize(int symbolWidth, int margin, bool isIPad) {
    const long long total = static_cast<long long>(symbolWidth) + 2LL * std::max(margin, 0);
    // A zero or negative total cannot divide the side, so only the minimum is returned.
    if (total <= 0) return kQRCodeMinimumModuleSize;
    const float side = static_cast<float>(isIPad ? kQRCodeTabletSide : kQRCodePhoneSide);
    const float r = side / static_cast<float>(total);
    const int truncated = static_cast<int>(r);
    int m = truncated;
    // r / truncated > 1 tests for a fractional part, and adding 1 before truncating rounds up. A
    // ratio below 1 also becomes 1 this way before the minimum of 5 applies.
    if (truncated == 0 || r / static_cast<float>(truncated) > 1.0f) m = static_cast<int>(r + 1.0f);
    return std::max(m, kQRCodeMinimumModuleSize);
}

std::optional<QRCodeDrawing> drawQRCode(const QRCodeText& text, int errorCorrectionLevel, int margin, bool isIPad,
                                        const platform::Color& foreground, const platform::Color& background,
                                        double scale, bool withSvg) {
    // Levels outside L..H are refused before encoding, since the int is cast straight to
    // QRecLevel.
    if (errorCorrectionLevel < QR_ECLEVEL_L || errorCorrectionLevel > QR_ECLEVEL_H) return std::nullopt;
    // Version 0 lets the encoder choose the version, and the final 1 keeps letters case-sensitive.
    // Kanji mode is only a hint for the Shift_JIS bytes.
    std::unique_ptr<QRcode, QRcodeDeleter> symbol(QRcode_encodeString(text.bytes.c_str(), 0,
                                                                      static_cast<QRecLevel>(errorCorrectionLevel),
                                                                      text.kanji ? QR_MODE_KANJI : QR_MODE_8, 1));
    if (!symbol) return std::nullopt;

    const int n = symbol->width;
    const int q = std::max(margin, 0);
    const int m = qrModuleSize(n, q, isIPad);
    // Computed in long long, so a large module size and width cannot overflow before the 32767
    // limit is checked.
    const long long sideLong = static_cast<long long>(m) * (static_cast<long long>(n) + 2LL * q);
    if (sideLong > 32767) return std::nullopt;  // beyond any bitmap we can make
    const int side = static_cast<int>(sideLong);

    QRCodeDrawing drawing;
    drawing.symbolWidth = n;
    drawing.moduleSize = m;
    drawing.side = side;
    drawing.fill = "#" + platform::hexString(foreground);
    // The SVG writes no alpha: a fully transparent background is written white, as the PNG export
    // lays it on white, rather than in the colour no one would see.
    const bool backgroundUnseen = backgroundIsExportedOnWhite(background);
    drawing.backgroundFill = "#" + (backgroundUnseen ? std::string("FFFFFF") : platform::hexString(background));
    drawing.foreground = foreground;
    drawing.background = background;

    // One walk in reading order: each maximal horizontal run of dark modules in a row is one
    // filled rectangle of the image (the union of its squares) and one rect of the SVG text.
    const unsigned char* modules = symbol->data;
    // start is the quiet zone in points; runs are stored in drawing points with the quiet zone
    // included.
    const int start = m * q;
    for (int row = 0; row < n; ++row) {
        const unsigned char* cells = modules + static_cast<size_t>(row) * n;
        const int y = start + row * m;
        for (int col = 0; col < n;) {
            // In libqrencode's data, bit 0 of each module byte marks a dark module; the other bits
            // describe the module's role and are ignored.
            if (!(cells[col] & 1)) {
                ++col;
                continue;
            }
            const int first = col;
            while (col < n && (cells[col] & 1)) ++col;
            // Modules 3 to 6 dark with m 12 and start 48: first is 3, col stops at 7, so the run
            // is x 84, width 48.
            drawing.runs.push_back(QRCodeRun{start + first * m, y, (col - first) * m});
        }
    }

    // paintSymbol paints every pixel, so the context's initial contents do not matter; the bitmap
    // is side points at the given scale.
    auto context = platform::BitmapContext::createForOverwrite(side, side, scale, false);
    if (!context) return std::nullopt;
    paintSymbol(*context, drawing, m, 0, false);

    drawing.image = context->takeImage();
    if (!drawing.image) return std::nullopt;
    // Runs are kept either way, so the SVG text can be written later from the drawing alone.
    if (withSvg) drawing.svg = qrCodeSvg(drawing);
    return drawing;
}

std::string qrCodeSvg(const QRCodeDrawing& drawing) {
    std::string svg;
    // Reserves an estimate, room for the prologue plus about one rect's markup per run, to avoid
    // repeated growth.
    svg.reserve(640 + drawing.runs.size() * (40 + drawing.fill.size()));
    appendSvgStart(svg, drawing.side, drawing.backgroundFill);
    for (const QRCodeRun& run : drawing.runs)
        appendSvgRect(svg, run.x, run.y, drawing.fill, run.width, drawing.moduleSize);
    svg += "</svg>\n";
    return svg;
}

// Example: 500 pixels for 29 modules gives 17 pixels a module and a code of 493, with 3 extra
// pixels of quiet zone at left and top and 4 at right and bottom. 50 pixels gives 1 pixel a
// module, below the minimum of 3, so the side is raised to 87 with no offset.
std::optional<QRCodeExportLayout> qrExportLayout(float chosenSize, int modules) {
    if (modules <= 0 || !std::isfinite(chosenSize) || chosenSize <= 0) return std::nullopt;
    // Whole pixels only: a module or picture cannot have part of one.
    const long long pixels = static_cast<long long>(std::min(chosenSize, static_cast<float>(INT_MAX)));
    QRCodeExportLayout layout;
    long long modulePixels = pixels / modules;
    long long side = pixels;
    if (modulePixels < kQRCodeMinimumExportPixelsPerModule) {
        modulePixels = kQRCodeMinimumExportPixelsPerModule;
        side = modulePixels * modules;
        layout.raised = true;
    }
    // A raised side can exceed int even when the chosen size did not.
    if (side > INT_MAX) return std::nullopt;
    layout.side = static_cast<int>(side);
    layout.modulePixels = static_cast<int>(modulePixels);
    layout.offset = static_cast<int>((side - modulePixels * modules) / 2);
    return layout;
}

float qrExportSize(float chosenSize, int modules) {
    const auto layout = qrExportLayout(chosenSize, modules);
    // An invalid or zero size passes through unchanged.
    return layout ? static_cast<float>(layout->side) : chosenSize;
}

std::shared_ptr<platform::Image> qrImageForExporting(const QRCodeDrawing& drawing, float exportSize) {
    // Without a module size, run coordinates cannot be turned back into modules.
    if (!drawing.image || drawing.moduleSize <= 0) return nullptr;
    // A background no one can see would leave a reader nothing to tell the modules from.
    const bool onWhite = backgroundIsExportedOnWhite(drawing.background);
    if (exportSize == 0) {
        if (!onWhite) return drawing.image;
        // The drawn image's own size and scale.
        auto context = platform::BitmapContext::createForOverwrite(drawing.side, drawing.side, drawing.image->scale());
        if (!context) return nullptr;
        paintSymbol(*context, drawing, drawing.moduleSize, 0, true);
        return context->takeImage();
    }
    // Painted anew rather than the drawn image scaled: scaling gives modules of unequal widths.
    const auto layout = qrExportLayout(exportSize, drawing.side / drawing.moduleSize);
    if (!layout) return nullptr;
    // Scale 1 makes one point one pixel, so the layout's pixels are the picture's pixels.
    auto context = platform::BitmapContext::createForOverwrite(layout->side, layout->side, 1.0);
    if (!context) return nullptr;
    paintSymbol(*context, drawing, layout->modulePixels, layout->offset, onWhite);
    return context->takeImage();
}

// The drawn image follows the main screen's scale until setScreenScale changes it.
QRCodeGenerator::QRCodeGenerator() : screenScale_(platform::ui::Screen::main().scale()) {}

void QRCodeGenerator::loadColors(const platform::UserDefaults& defaults) {
    foregroundColor_ = platform::colorForKey(defaults, kForegroundColorKey).value_or(platform::Color::black());
    backgroundColor_ = platform::colorForKey(defaults, kBackgroundColorKey).value_or(platform::Color::white());
}

const std::string& QRCodeGenerator::textToDraw() const {
    if (isEncryptEnabled_ && encryptedCode_) return *encryptedCode_;
    return code_;
}

bool QRCodeGenerator::drawCode(const platform::UserDefaults& defaults) {
    // Cleared first so a failed drawing leaves no image. This also makes the export methods return
    // nothing until a drawing succeeds again.
    codeImage_.reset();
    const QRCodeSettings settings = QRCodeSettings::fromUserDefaults(defaults);
    const QRCodeText text = qrCodeText(textToDraw(), settings.characterEncoding);
    encodingLabelText_ = text.encodingName;
    // No SVG text is written here; codeVector writes it from lastDrawing_ when asked.
    auto drawing = drawQRCode(text, settings.errorCorrectionLevel, settings.margin, isIPad_, foregroundColor_,
                              backgroundColor_, screenScale_, false);
    if (!drawing) {
        auto alert = platform::ui::AlertView::make(platform::L(kQRCodeErrorTitle), platform::L(kQRCodeErrorMessage),
                                                   nullptr, platform::L(kQRCodeErrorButton));
        alert->show();
        return false;
    }
    codeImage_ = drawing->image;
    moduleSize_ = drawing->moduleSize;
    side_ = drawing->side;
    lastDrawing_ = std::move(*drawing);
    // The cached SVG belonged to the previous drawing; dropping it makes codeVector write the new
    // one.
    codeVector_.reset();
    return true;
}

const std::string& QRCodeGenerator::codeVector() const {
    static const std::string kNone;
    // side stays 0 until a drawing succeeds, since a successful one has at least 5 points a
    // module.
    if (lastDrawing_.side == 0) return kNone;
    if (!codeVector_) codeVector_ = qrCodeSvg(lastDrawing_);
    return *codeVector_;
}

bool QRCodeGenerator::drawCode() {
    return drawCode(platform::UserDefaults::standard());
}

float QRCodeGenerator::exportSize(const platform::UserDefaults& defaults) const {
    return qrExportSize(QRCodeSettings::fromUserDefaults(defaults).exportSize, modules());
}

std::string QRCodeGenerator::exportSizeNote(const platform::UserDefaults& defaults) const {
    if (!codeImage_) return {};
    const float chosen = QRCodeSettings::fromUserDefaults(defaults).exportSize;
    const auto layout = qrExportLayout(chosen, modules());
    // A note appears only when the layout had to raise the chosen size; a fitting size, 0 or an
    // invalid size gives none.
    if (!layout || !layout->raised) return {};
    const int pixels = layout->side;
    return platform::formatString(
        platform::L("Saved, mailed and uploaded pictures of this code are %i × %i pixels: at %i pixels its modules "
                    "would be too small to read."),
        {pixels, pixels, static_cast<int>(std::lround(chosen))});
}

std::shared_ptr<platform::Image> QRCodeGenerator::imageForExporting(const platform::UserDefaults& defaults) const {
    // codeImage_ decides rather than lastDrawing_, so after a failed drawing nothing is exported
    // even though the last drawing is still kept.
    if (!codeImage_) return nullptr;
    return qrImageForExporting(lastDrawing_, QRCodeSettings::fromUserDefaults(defaults).exportSize);
}

std::shared_ptr<platform::Image> QRCodeGenerator::imageForExporting() const {
    return imageForExporting(platform::UserDefaults::standard());
}

platform::Expected<std::vector<uint8_t>> QRCodeGenerator::pngDataForExporting(
    const platform::UserDefaults& defaults) const {
    auto image = imageForExporting(defaults);
    // Without an image there is nothing to encode, which is reported as NotFound rather than as an
    // empty PNG.
    if (!image) return platform::unexpected(platform::Error::Kind::NotFound, "no code is drawn");
    return platform::encodePng(*image);
}

platform::Expected<std::vector<uint8_t>> QRCodeGenerator::pngDataForExporting() const {
    return pngDataForExporting(platform::UserDefaults::standard());
}

}  // namespace tesmora
