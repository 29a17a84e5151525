// International host names through libidn's RFC 3492 coder, and the percent-escaping rules of
// web addresses.
#include "parsing/SBPunyCode.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"

#include <punycode.h>
#include <stringprep.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace tesmora {
namespace {

constexpr std::string_view kBasicHostCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_:";

// Code points of a UTF-8 text, read as the rest of the system reads it (a malformed sequence
// gives one U+FFFD per maximal subpart).
std::vector<uint32_t> codePoints(std::string_view s) {
    const std::u16string units = platform::toUtf16(s);
    std::vector<uint32_t> out;
    out.reserve(units.size());
    const int32_t length = static_cast<int32_t>(units.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(units.data(), i, length, c);
        out.push_back(static_cast<uint32_t>(c));
    }
    return out;
}

std::vector<std::string_view> splitAtDots(std::string_view s) {
    std::vector<std::string_view> labels;
    size_t start = 0;
    while (true) {
        const size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            labels.push_back(s.substr(start));
            return labels;
        }
        labels.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

enum class EscapeSet { Default, AllNonAlphanumeric, QueryValue };

// The parser's escaping: by default the characters "!;:&=+/?%#" stay as they are (with letters,
// digits and "-._~"); the other sets escape every one of them.
std::string percentEscape(std::string_view s, EscapeSet set) {
    return platform::percentEncode(s, set == EscapeSet::Default ? "!;:&=+/?%#" : "");
}

// ICU's line terminators (what "." and a line-anchored "$" stop at). Returns the byte length of
// the terminator starting at s[i], 0 when none.
size_t lineTerminatorAt(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\n' || c == '\r' || c == 0x0B || c == 0x0C) return 1;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9))
        return 3;
    return 0;
}

bool startsWithIgnoringAsciiCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

// The label as IDNA maps it before encoding (nameprep: case folded, compatibility forms
// normalised), or the label itself when the mapping refuses it.
std::string nameprepped(std::string_view label) {
    char* mapped = nullptr;
    const std::string input(label);
    if (stringprep_profile(input.c_str(), &mapped, "Nameprep", static_cast<Stringprep_profile_flags>(0)) !=
            STRINGPREP_OK ||
        !mapped) {
        std::free(mapped);
        return input;
    }
    std::string out(mapped);
    std::free(mapped);
    return out;
}

std::string stringToIDN(const std::string& text) {
    std::string result;
    for (const std::string_view written : splitAtDots(text)) {
        if (!result.empty()) result += '.';
        if (written.find_first_not_of(kBasicHostCharacters) == std::string_view::npos) {
            result += written;
            continue;
        }
        // A label with other characters is mapped first ("BÜCHER" is "bücher"); it may then be
        // plain ASCII ("ＡＢＣ" is "abc").
        const std::string mappedLabel = nameprepped(written);
        const std::string_view label = mappedLabel;
        if (label.find_first_not_of(kBasicHostCharacters) == std::string_view::npos) {
            result += label;
            continue;
        }
        const std::vector<uint32_t> input = codePoints(label);
        // Room for four output characters per UTF-16 unit of the label.
        size_t utf16Units = 0;
        for (const uint32_t cp : input) utf16Units += cp > 0xFFFF ? 2 : 1;
        std::string encoded(utf16Units * 4, '\0');
        size_t outputLength = encoded.size();
        const int status = punycode_encode(input.size(), input.data(), nullptr, &outputLength, encoded.data());
        if (status != PUNYCODE_SUCCESS) return text;
        encoded.resize(outputLength);
        result += "xn--";
        result += encoded;
    }
    return result;
}

std::string stringFromIDN(const std::string& text) {
    std::string result;
    for (const std::string_view label : splitAtDots(text)) {
        if (!result.empty()) result += '.';
        if (label.substr(0, 4) != "xn--") {
            result += label;
            continue;
        }
        const std::string_view encoded = label.substr(4);
        std::vector<punycode_uint> decoded(encoded.size());
        size_t outputLength = decoded.size();
        const int status = punycode_decode(encoded.size(), encoded.data(), &outputLength, decoded.data(), nullptr);
        if (status != PUNYCODE_SUCCESS) return text;
        for (size_t i = 0; i < outputLength; ++i) platform::appendUtf8(result, decoded[i]);
    }
    return result;
}

std::string urlEncodeWithPunyCode(const std::string& text, bool punyCode, bool encodeAllNonAlphanumeric,
                                  bool encodeScheme) {
    // Scheme: "http://" or "https://" in any case at the very start.
    size_t schemeLength = 0;
    if (startsWithIgnoringAsciiCase(text, "http://"))
        schemeLength = 7;
    else if (startsWithIgnoringAsciiCase(text, "https://"))
        schemeLength = 8;
    else
        return text;

    // Authority: up to the first "/", "?" or "#", and never past the end of the first line.
    size_t authorityEnd = schemeLength;
    while (authorityEnd < text.size() && text[authorityEnd] != '/' && text[authorityEnd] != '?' &&
           text[authorityEnd] != '#' && lineTerminatorAt(text, authorityEnd) == 0)
        ++authorityEnd;
    // Rest: up to the end of the first line.
    size_t restEnd = authorityEnd;
    while (restEnd < text.size() && lineTerminatorAt(text, restEnd) == 0) ++restEnd;

    const std::string_view view(text);
    const std::string_view scheme = view.substr(0, schemeLength);
    const std::string_view authority = view.substr(schemeLength, authorityEnd - schemeLength);
    const std::string_view rest = view.substr(authorityEnd, restEnd - authorityEnd);

    // The user information ends at the authority's last "@"; the host ends at the port's ":"
    // (a bracketed IPv6 address keeps its colons).
    const size_t at = authority.rfind('@');
    const std::string_view userInfo = at == std::string_view::npos ? std::string_view() : authority.substr(0, at);
    const std::string_view hostAndPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
    size_t hostEnd = hostAndPort.find(':');
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        const size_t close = hostAndPort.find(']');
        hostEnd = close == std::string_view::npos ? hostAndPort.size() : close + 1;
    }
    if (hostEnd == std::string_view::npos) hostEnd = hostAndPort.size();
    const std::string host(hostAndPort.substr(0, hostEnd));
    const std::string_view port = hostAndPort.substr(hostEnd);

    const EscapeSet restSet = encodeAllNonAlphanumeric ? EscapeSet::AllNonAlphanumeric : EscapeSet::Default;
    std::string out = encodeAllNonAlphanumeric && encodeScheme ? percentEscape(scheme, EscapeSet::AllNonAlphanumeric)
                                                               : std::string(scheme);
    if (at != std::string_view::npos) {
        out += percentEscape(userInfo, restSet);  // never converted to the ASCII form
        out += encodeAllNonAlphanumeric ? "%40" : "@";
    }
    const bool ipLiteral = !host.empty() && host.front() == '[';
    out += punyCode && !ipLiteral ? stringToIDN(host) : host;
    out += percentEscape(port, restSet);
    out += percentEscape(rest, restSet);
    return out;
}

std::string urlEncodeForQueryString(const std::string& text) {
    return percentEscape(text, EscapeSet::QueryValue);
}

}  // namespace tesmora
