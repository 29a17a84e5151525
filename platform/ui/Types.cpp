/*
 * Formats geometry and colours as short strings and measures text with Font's fixed metrics, so
 * sizes are the same on every machine. textWidth sums per-code-point advances, decoding UTF-8 with
 * nextCodePoint. measureText splits the text at line ends and, when wrapping, lays out each
 * paragraph greedily word by word, breaking between characters when a word does not fit.
 */
#include "platform/ui/Types.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"

namespace platform {

namespace {
// Values within 1e-9 of a whole number print with no decimals, so 3.0000000001 gives "3". Other
// values print with four decimals, and trailing zeros and a bare point are dropped: 2.5 gives
// "2.5000", then "2.5".
std::string num(double v) {
    if (std::fabs(v - std::round(v)) < 1e-9) {
        char b[32];
        std::snprintf(b, sizeof b, "%.0f", v);
        return b;
    }
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", v);
    std::string s = b;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}
}  // namespace

// Prints as {{x, y}, {width, height}}, for example {{0, 20}, {320, 460}}.
std::string toString(const Rect& r) {
    return "{{" + num(r.x()) + ", " + num(r.y()) + "}, {" + num(r.width()) + ", " + num(r.height()) + "}}";
}
std::string toString(Point p) {
    return "{" + num(p.x) + ", " + num(p.y) + "}";
}
std::string toString(Size s) {
    return "{" + num(s.width) + ", " + num(s.height) + "}";
}

std::string Color::toString() const {
    return "rgba(" + num(red) + ", " + num(green) + ", " + num(blue) + ", " + num(alpha) + ")";
}

bool nearlyEqual(const Color& a, const Color& b, double t) {
    return std::fabs(a.red - b.red) <= t && std::fabs(a.green - b.green) <= t && std::fabs(a.blue - b.blue) <= t &&
           std::fabs(a.alpha - b.alpha) <= t;
}

}  // namespace platform

namespace platform::ui {

std::string toString(InterfaceOrientation o) {
    switch (o) {
    case InterfaceOrientation::Portrait: return "portrait";
    case InterfaceOrientation::PortraitUpsideDown: return "upside down";
    case InterfaceOrientation::LandscapeLeft: return "landscape left";
    case InterfaceOrientation::LandscapeRight: return "landscape right";
    }
    // Reached only for a value outside the four named orientations.
    return "portrait";
}

// For example, 17 × 1.2 = 20.4, which rounds to 20.
double Font::lineHeight() const {
    return std::round(pointSize * 1.2);
}

namespace {
// Decodes one code point; advances i.
char32_t nextCodePoint(const std::string& s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length. A stray continuation byte or an invalid lead byte
    // counts as one unit, and its raw byte value is used. For example, 0xC3 0xA9 gives (0x03 << 6)
    // | 0x29 = 0xE9.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    std::size_t j = 1;
    // A sequence cut off by the end of the string stops there, so i never passes s.size().
    for (; j < static_cast<std::size_t>(n) && i + j < s.size(); ++j)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
    i += j;
    return cp;
}

double advance(char32_t cp, const Font& f) {
    double base = f.bold ? 0.55 : 0.5;
    // Wide East Asian ranges take the full point size, whether the font is bold or not.
    bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
                (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
    if (wide) return f.pointSize;
    if (cp == ' ') return f.pointSize * 0.25;
    return f.pointSize * base;
}
}  // namespace

double textWidth(const std::string& text, const Font& font) {
    double w = 0;
    for (std::size_t i = 0; i < text.size();) w += advance(nextCodePoint(text, i), font);
    return w;
}

Size measureText(const std::string& text, const Font& font, double maxWidth, LineBreakMode mode) {
    if (text.empty()) return {0, 0};
    double lh = font.lineHeight();
    double widest = 0;
    int lines = 0;
    bool wrap = mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap;
    std::size_t start = 0;
    // The test is <=, so a trailing line end yields an empty last paragraph that still counts as a
    // line: "a\n" measures two lines.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!wrap || maxWidth <= 0) {
            widest = std::max(widest, textWidth(para, font));
            ++lines;
        } else {
            // Greedy word wrap; words wider than the line break between characters.
            double lineW = 0;
            int paraLines = 1;
            std::size_t i = 0;
            while (i < para.size()) {
                std::size_t wEnd = para.find(' ', i);
                if (wEnd == std::string::npos) wEnd = para.size();
                std::string word = para.substr(i, wEnd - i);
                double ww = textWidth(word, font);
                // A space is added only between words on the same line, never at the start of a
                // paragraph or of a new line.
                double space = (i > 0 && lineW > 0) ? advance(' ', font) : 0;
                if (mode == LineBreakMode::WordWrap && lineW > 0 && lineW + space + ww > maxWidth) {
                    widest = std::max(widest, lineW);
                    ++paraLines;
                    lineW = 0;
                    space = 0;
                }
                // A word wider than the whole line, or any word under CharacterWrap, is placed
                // code point by code point, starting a new line whenever the next character would
                // overflow.
                if (ww > maxWidth || mode == LineBreakMode::CharacterWrap) {
                    lineW += space;
                    for (std::size_t k = 0; k < word.size();) {
                        double a = advance(nextCodePoint(word, k), font);
                        if (lineW + a > maxWidth && lineW > 0) {
                            widest = std::max(widest, lineW);
                            ++paraLines;
                            lineW = 0;
                        }
                        lineW += a;
                    }
                } else {
                    lineW += space + ww;
                }
                // Skips the single space that ended the word.
                i = wEnd < para.size() ? wEnd + 1 : wEnd;
            }
            widest = std::max(widest, std::min(lineW, maxWidth));
            lines += paraLines;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (wrap && maxWidth > 0) widest = std::min(widest, maxWidth);
    // With size 10 and maxWidth 30, "ab cd" is 10 + 2.5 + 10 = 22.5 wide on one line, giving (23,
    // 12). With maxWidth 20 the text wraps onto two lines, giving (10, 24).
    return {std::ceil(widest), lh * lines};
}

}  // namespace platform::ui
