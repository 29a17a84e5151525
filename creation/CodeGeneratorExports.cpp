#include "creation/CodeGeneratorExports.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Date.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Regex.h"
#include "platform/media/Drawing.h"

namespace tesmora {

std::string generatorExportStamp(double secondsSince1970) {
    return platform::formatDate(secondsSince1970, "yyyyMMdd-HHmmss", "");
}

std::string generatorMailBaseName(const std::string& stamp) {
    return platform::formatString("tesmora-qrcode-%@.", {stamp});
}

bool isMailableWebAddress(const std::string& code) {
    static const platform::Regex pattern("\\Ahttps?://.+$",
                                         platform::kRegexCaseInsensitive | platform::kRegexAnchorsMatchLines);
    return pattern.matches(code);
}

std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string generatorMailBody(const std::string& code, bool encrypted, const std::string& productPage) {
    const std::string sentence = platform::formatString(
        platform::L(encrypted ? "Encrypted QR Code created using %@." : "QR Code created using %@."),
        {std::string(kGeneratorProductName)});
    std::string body = platform::formatString("%@<br />", {sentence}) + productPage;
    // An encrypted code's mail carries no plain text: the picture holds the code encrypted, and
    // the address above it would give away what the user chose to hide.
    if (encrypted) return body;
    // The code's text goes into HTML: it is escaped, so a code cannot add markup to the mail.
    if (isMailableWebAddress(code)) body = platform::formatString("%@<br /><br />%@", {escapeHtml(code), body});
    return body;
}

GeneratorPaper generatorPaper(int paperSize) {
    switch (paperSize) {
    case 1: return {595.2, 841.8};
    case 2: return {420.4, 595.2};
    default: return {612, 792};
    }
}

float generatorPrintedCodeSide(double pageWidth) {
    return static_cast<float>(pageWidth + pageWidth * -0.13);
}

double generatorPrintScale(const platform::Image& code, int paperSize) {
    const double side = generatorPrintedCodeSide(generatorPaper(paperSize).width);
    if (code.width() <= 0) return 1.0;
    // A whole number of page pixels for each pixel of the code, as few as give at least one a point.
    const double multiple = std::max(1.0, std::ceil(side / code.width()));
    return std::clamp(multiple * code.width() / side, 1.0, kGeneratorMostPrintScale);
}

std::shared_ptr<platform::Image> generatorPrintPage(const platform::Image& code, int paperSize) {
    const GeneratorPaper paper = generatorPaper(paperSize);
    // At one pixel a point a large code's modules would come out under two pixels, blurred into
    // each other when printed, and a small code's in unequal widths: the page has a whole number
    // of pixels for each pixel of the code, which starts on a whole pixel.
    const double scale = generatorPrintScale(code, paperSize);
    auto context = platform::BitmapContext::create(paper.width, paper.height, scale, false);
    if (!context) return nullptr;
    context->setInterpolationQuality(platform::InterpolationQuality::None);
    const double side = generatorPrintedCodeSide(paper.width);
    const auto onPixel = [scale](double points) { return std::round(points * scale) / scale; };
    context->drawImage(code, onPixel((paper.width - side) / 2), onPixel((paper.height - side) / 2), side, side);
    return context->takeImage();
}

namespace {

struct Rgb {
    double r, g, b;
};

// A colour laid over what is below it, in 0..255.
Rgb over(const platform::Color& top, const Rgb& under) {
    const double a = std::clamp(top.alpha, 0.0, 1.0);
    auto mix = [&](double t, double u) { return 255.0 * std::clamp(t, 0.0, 1.0) * a + u * (1 - a); };
    return {mix(top.red, under.r), mix(top.green, under.g), mix(top.blue, under.b)};
}

double distance(const Rgb& a, const Rgb& b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

}  // namespace

std::vector<std::string> halfBlockLines(const platform::Image& code, int moduleSize, const platform::Color& foreground,
                                        const platform::Color& background, int minimumQuietZone) {
    if (moduleSize <= 0) return {};
    const double modulePixels = moduleSize * code.scale();
    const int modules = static_cast<int>(std::lround(code.width() / modulePixels));
    if (modules <= 0) return {};
    // What light and dark modules show over a white ground (the drawing fills the background
    // first and the dark modules over it).
    const Rgb light = over(background, Rgb{255, 255, 255});
    const Rgb dark = over(foreground, light);

    // The modules, light where the image has none.
    std::vector<bool> isDark(static_cast<size_t>(modules) * modules);
    for (int row = 0; row < modules; ++row) {
        for (int column = 0; column < modules; ++column) {
            const int x = std::min(code.width() - 1, static_cast<int>((column + 0.5) * modulePixels));
            const int y = std::min(code.height() - 1, static_cast<int>((row + 0.5) * modulePixels));
            const platform::Pixel p = code.pixel(x, y);
            // Pixels are stored premultiplied: read them over white, as the screen shows them.
            const double a = p.a / 255.0;
            const Rgb seen{p.r + 255.0 * (1 - a), p.g + 255.0 * (1 - a), p.b + 255.0 * (1 - a)};
            isDark[static_cast<size_t>(row) * modules + column] = distance(seen, dark) < distance(seen, light);
        }
    }

    // The image's own quiet zone: light rows and columns around the dark modules.
    int first = modules, last = -1;
    for (int i = 0; i < modules * modules; ++i) {
        if (!isDark[static_cast<size_t>(i)]) continue;
        first = std::min({first, i / modules, i % modules});
        last = std::max({last, i / modules, i % modules});
    }
    const int zone = last < 0 ? 0 : std::min(first, modules - 1 - last);
    const int extra = std::max(0, minimumQuietZone - zone);
    const int total = modules + 2 * extra;
    auto darkAt = [&](int row, int column) {
        row -= extra;
        column -= extra;
        if (row < 0 || column < 0 || row >= modules || column >= modules) return false;
        return static_cast<bool>(isDark[static_cast<size_t>(row) * modules + column]);
    };

    std::vector<std::string> lines;
    for (int row = 0; row < total; row += 2) {
        std::string line;
        for (int column = 0; column < total; ++column) {
            const bool top = darkAt(row, column);
            const bool bottom = row + 1 < total ? darkAt(row + 1, column) : false;
            if (!top && !bottom)
                line += "█";
            else if (top && bottom)
                line += " ";
            else if (!top)
                line += "▀";
            else
                line += "▄";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace tesmora
