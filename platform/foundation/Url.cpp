/*
 * Three separate, stateless passes over URL text: urlScheme reads and lower-cases what stands
 * before the first colon, isWellFormedUrl checks every byte against a fixed character set and the
 * rules for "%" and "#", and percentEncode escapes each byte that is neither unreserved nor named
 * by the caller.
 */
#include "platform/foundation/Url.h"

#include <cctype>

namespace platform {

std::string urlScheme(std::string_view url) {
    // Only the first colon counts: ":x" has no scheme, and "mailto:a:b" gives "mailto".
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        // The first character must be a letter: "1http:" fails at i == 0, while "Svn+SSH:" gives
        // "svn+ssh".
        const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return {};
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

bool isWellFormedUrl(std::string_view s) {
    if (s.empty()) return false;
    static constexpr std::string_view allowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%";
    int hashes = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (allowed.find(c) == std::string_view::npos) return false;
        if (c == '#' && ++hashes > 1) return false;
        // A "%" too close to the end fails the length test before any digit is read: in "a%4"
        // (size 3), i == 1 gives 3 >= 3.
        if (c == '%' && (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
                         !std::isxdigit(static_cast<unsigned char>(s[i + 2]))))
            return false;
    }
    return true;
}

std::string percentEncode(std::string_view text, std::string_view alsoKept) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kNeverInUrl = "\"<>\\^`{|}";
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        // A character from alsoKept stays only if it is also printable ASCII (0x21 to 0x7E) and
        // not in kNeverInUrl, so a space or a non-ASCII byte listed there is still escaped.
        const bool kept = unreserved || (c > 0x20 && c < 0x7F && kNeverInUrl.find(ch) == std::string_view::npos &&
                                         alsoKept.find(ch) != std::string_view::npos);
        if (kept) {
            out += ch;
        } else {
            out += '%';
            // The high nibble comes first: byte 0xC3 becomes "%C3", and a space (0x20) becomes
            // "%20".
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace platform
