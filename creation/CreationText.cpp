#include "creation/CreationText.h"

#include <charconv>
#include <cmath>

#include "platform/foundation/Text.h"

namespace tesmora {

namespace {

// The byte length of a line break other than CR and LF at s[i] (vertical tab, form feed, U+0085,
// U+2028, U+2029), 0 when there is none.
std::size_t otherLineBreakAt(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0x0B || c == 0x0C) return 1;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
        return 3;
    return 0;
}

std::string lineFeeds(std::string_view text, bool anyBreak) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += '\n';
        } else if (const std::size_t n = anyBreak ? otherLineBreakAt(text, i) : 0; n > 0) {
            out += '\n';
            i += n - 1;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string withLineFeeds(std::string_view text) {
    return lineFeeds(text, false);
}

std::string withAnyLineBreakAsLineFeed(std::string_view text) {
    return lineFeeds(text, true);
}

std::string withCRLF(std::string_view text) {
    return platform::replaceAll(withLineFeeds(text), "\n", "\r\n");
}

std::string withBackslashesEscaped(std::string_view text) {
    return platform::replaceAll(text, "\\", "\\\\");
}

std::string escapeForVCard(std::string_view value) {
    // Line breaks of any kind first become line feeds, so that none can end the line the value
    // stands in (a reader takes a lone CR or U+2028 as the start of a new property).
    std::string out = withBackslashesEscaped(withAnyLineBreakAsLineFeed(value));
    out = platform::replaceAll(out, ":", "\\:");
    out = platform::replaceAll(out, ",", "\\,");
    out = platform::replaceAll(out, ";", "\\;");
    return platform::replaceAll(out, "\n", "\\n");
}

std::string fixedSixDecimals(double value) {
    char buf[400];  // room for the largest double written without an exponent
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (res.ec != std::errc()) return "0.000000";
    return std::string(buf, res.ptr);
}

}  // namespace tesmora
