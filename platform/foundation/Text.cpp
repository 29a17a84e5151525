#include "platform/foundation/Text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace platform {

namespace {

// Marks an ill-formed sequence; stands for one U+FFFD.
constexpr char32_t kIllFormed = 0x110000;

// Decodes one code point at s[i] and moves i past it. An ill-formed sequence gives kIllFormed
// for its maximal subpart: the longest start of a well-formed sequence that is there, at least
// one byte (so "\xE6\xA9x" is one replacement and "x", "\xC0\xAF" two replacements). This is
// the rule ICU's conversion follows, so indexes counted here match the indexes of ICU strings.
char32_t decodeOrIllFormed(std::string_view s, std::size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int trail = 0;
    char32_t cp = 0;
    // Allowed range of the first trail byte; the ones after it are always 80..BF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        trail = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        trail = 2;
        cp = c & 0x0F;
        if (c == 0xE0)
            lo = 0xA0;  // no overlong forms
        else if (c == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        trail = 3;
        cp = c & 0x07;
        if (c == 0xF0)
            lo = 0x90;  // no overlong forms
        else if (c == 0xF4)
            hi = 0x8F;  // nothing beyond U+10FFFF
    } else {
        ++i;  // 80..C1 and F5..FF never start a sequence
        return kIllFormed;
    }
    std::size_t j = i + 1;
    for (int k = 0; k < trail; ++k, ++j) {
        const unsigned char cc = j < s.size() ? static_cast<unsigned char>(s[j]) : 0;
        if (j >= s.size() || cc < lo || cc > hi) {
            i = j;  // the bytes read so far are the maximal subpart
            return kIllFormed;
        }
        cp = (cp << 6) | (cc & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    i = j;
    return cp;
}

// As decodeOrIllFormed, with U+FFFD for an ill-formed sequence.
char32_t decode(std::string_view s, std::size_t& i) {
    const char32_t cp = decodeOrIllFormed(s, i);
    return cp == kIllFormed ? 0xFFFD : cp;
}

void append(std::string& out, char32_t cp) {
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Byte offset of the cut at UTF-16 index u; a cut inside a pair moves to the pair's start.
std::size_t cutOffset(std::string_view s, std::size_t u) {
    std::size_t i = 0, units = 0;
    while (i < s.size()) {
        std::size_t before = i;
        char32_t cp = decode(s, i);
        std::size_t w = cp >= 0x10000 ? 2 : 1;
        if (units + w > u) return before;
        units += w;
    }
    return s.size();
}

bool isNewline(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isSpace(char32_t c) {
    if (c < 0x80) return c == 0x09 || c == 0x20;  // the only ASCII space separator is U+0020
    return !isNewline(c) && u_charType(c) == U_SPACE_SEPARATOR;
}

template <typename Pred>
std::string_view trimmed(std::string_view s, Pred drop) {
    // The first kept character.
    std::size_t first = s.size();
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t before = i;
        if (!drop(decode(s, i))) {
            first = before;
            break;
        }
    }
    if (first == s.size()) return {};
    // The end of the last kept character. An ASCII byte is always a character of its own (never
    // part of a sequence, well-formed or not), so ASCII at the end is read backwards.
    std::size_t end = s.size();
    while (end > first && static_cast<unsigned char>(s[end - 1]) < 0x80) {
        if (!drop(static_cast<char32_t>(s[end - 1]))) return s.substr(first, end - first);
        --end;
    }
    std::size_t last = first;
    for (std::size_t i = first; i < end;)
        if (!drop(decode(s, i))) last = i;
    return s.substr(first, last - first);
}

template <typename Pred>
std::string trim(std::string_view s, Pred drop) {
    return std::string(trimmed(s, drop));
}

icu::UnicodeString uni(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

std::size_t utf16Length(std::string_view s) {
    std::size_t i = 0, units = 0;
    while (i < s.size()) units += decode(s, i) >= 0x10000 ? 2 : 1;
    return units;
}

std::string utf16Substring(std::string_view s, std::size_t start, std::size_t length) {
    std::size_t from = cutOffset(s, start);
    std::size_t end = length >= kNotFound - start ? s.size() : cutOffset(s, start + length);
    if (end <= from) return {};
    return std::string(s.substr(from, end - from));
}

std::string utf16Prefix(std::string_view s, std::size_t n) {
    return std::string(s.substr(0, cutOffset(s, n)));
}

std::string utf16PrefixOfCharacters(std::string_view s, std::size_t n) {
    const icu::UnicodeString u = uni(s);
    if (static_cast<std::size_t>(u.length()) <= n) return std::string(s);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) return utf16Prefix(s, n);
    characters->setText(u);
    // The last boundary at or before n.
    int32_t boundary = characters->preceding(static_cast<int32_t>(n) + 1);
    if (boundary == icu::BreakIterator::DONE) boundary = 0;
    return utf16Prefix(s, static_cast<std::size_t>(boundary));
}

std::size_t utf8OffsetOfUtf16Index(std::string_view s, std::size_t i) {
    return cutOffset(s, i);
}

std::vector<std::size_t> utf8OffsetsOfUtf16Indexes(std::string_view s, const std::vector<std::size_t>& ascending) {
    std::vector<std::size_t> out;
    out.reserve(ascending.size());
    std::size_t i = 0, units = 0;
    for (const std::size_t u : ascending) {
        // As cutOffset: the start of the character that would pass the index.
        while (i < s.size()) {
            std::size_t next = i;
            const std::size_t w = decode(s, next) >= 0x10000 ? 2 : 1;
            if (units + w > u) break;
            units += w;
            i = next;
        }
        out.push_back(i);
    }
    return out;
}

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = decode(s, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string fromUtf16(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
        }
        append(out, c);
    }
    return out;
}

std::optional<std::string> decodeStrictly(std::string_view bytes, const char* charset) {
    if (bytes.empty()) return std::string();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(charset, &status), ucnv_close);
    if (U_FAILURE(status) || !converter) return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    std::u16string units(bytes.size() * 2 + 16, u'\0');
    const int32_t length =
        ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(units.data()), static_cast<int32_t>(units.size()),
                      bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    units.resize(static_cast<std::size_t>(length));
    return fromUtf16(units);
}

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // ASCII bytes (always well-formed) are passed over eight at a time.
        if (s.size() - i >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, s.data() + i, 8);
            if ((chunk & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (decodeOrIllFormed(s, i) == kIllFormed) return false;
    }
    return true;
}

std::string trimWhitespace(std::string_view s) {
    return trim(s, isSpace);
}

std::string trimWhitespaceAndNewlines(std::string_view s) {
    return std::string(trimmedOfWhitespaceAndNewlines(s));
}

std::string_view trimmedOfWhitespaceAndNewlines(std::string_view s) {
    // Most texts begin and end with an ASCII character that stays (an ASCII byte is a character
    // of its own): they are kept whole without being read.
    const auto keptAscii = [](unsigned char c) { return c < 0x80 && c != 0x09 && c != 0x20 && (c < 0x0A || c > 0x0D); };
    if (!s.empty() && keptAscii(static_cast<unsigned char>(s.front())) &&
        keptAscii(static_cast<unsigned char>(s.back())))
        return s;
    return trimmed(s, [](char32_t c) { return isSpace(c) || isNewline(c); });
}

namespace {

bool isAsciiText(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII texts of the same length compared letter by letter: case folding lowers ASCII letters
// and leaves every other ASCII character as it is.
bool sameAsciiIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (isAsciiText(a) && isAsciiText(b)) return a.size() == b.size() && sameAsciiIgnoringCase(a, b);
    return uni(a).caseCompare(uni(b), U_FOLD_CASE_DEFAULT) == 0;
}

bool hasPrefixIgnoreCase(std::string_view s, std::string_view prefix) {
    // An ASCII prefix against a text whose first characters are ASCII: each folds to one unit.
    const std::string_view head = s.substr(0, prefix.size());
    if (isAsciiText(prefix) && isAsciiText(head))
        return head.size() == prefix.size() && sameAsciiIgnoringCase(head, prefix);
    icu::UnicodeString us = uni(s).foldCase(), up = uni(prefix).foldCase();
    return us.startsWith(up);
}

bool hasSuffixIgnoreCase(std::string_view s, std::string_view suffix) {
    icu::UnicodeString us = uni(s).foldCase(), up = uni(suffix).foldCase();
    return us.endsWith(up);
}

std::string precomposed(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !nfc) return std::string(s);
    const icu::UnicodeString out = nfc->normalize(uni(s), status);
    return U_FAILURE(status) ? std::string(s) : utf8(out);
}

namespace {

// ASCII text changes case letter by letter, as the root locale changes it, without ICU (whose
// locale data a process would otherwise load for a file name's ending).
std::optional<std::string> asciiCase(std::string_view s, bool upper) {
    std::string out(s);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string toLower(std::string_view s) {
    if (auto ascii = asciiCase(s, false)) return std::move(*ascii);
    return utf8(uni(s).toLower(icu::Locale::getRoot()));
}
std::string toUpper(std::string_view s) {
    if (auto ascii = asciiCase(s, true)) return std::move(*ascii);
    return utf8(uni(s).toUpper(icu::Locale::getRoot()));
}

std::optional<std::string> percentDecode(std::string_view s) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size());
    // The runs between escapes are copied whole.
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t percent = std::min(s.find('%', i), s.size());
        out.append(s.substr(i, percent - i));
        if (percent == s.size()) break;
        if (percent + 2 >= s.size()) return std::nullopt;
        int h = hex(s[percent + 1]), l = hex(s[percent + 2]);
        if (h < 0 || l < 0) return std::nullopt;
        out += static_cast<char>(h * 16 + l);
        i = percent + 3;
    }
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

std::vector<std::string> split(std::string_view s, std::string_view sep) {
    std::vector<std::string> out;
    if (sep.empty()) {
        out.emplace_back(s);
        return out;
    }
    std::size_t pos = 0;
    while (true) {
        std::size_t f = s.find(sep, pos);
        if (f == std::string_view::npos) {
            out.emplace_back(s.substr(pos));
            return out;
        }
        out.emplace_back(s.substr(pos, f - pos));
        pos = f + sep.size();
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(s);
    // A one-character word is looked for as a character (one memchr).
    auto next = [&](std::size_t pos) { return from.size() == 1 ? s.find(from.front(), pos) : s.find(from, pos); };
    std::size_t f = next(0);
    if (f == std::string_view::npos) return std::string(s);
    std::string out;
    // Room for the text with one replacement (all of them when the words do not grow).
    out.reserve(s.size() + (to.size() > from.size() ? to.size() - from.size() : 0));
    std::size_t pos = 0;
    for (; f != std::string_view::npos; f = next(pos)) {
        out.append(s, pos, f - pos);
        out.append(to);
        pos = f + from.size();
    }
    out.append(s, pos);
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    append(out, cp);
}

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a letter of the alphabet; -1 for anything else.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Four letters for every three bytes, the last group padded with "=".
void appendBase64(std::string& out, const uint8_t* bytes, std::size_t n) {
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += kBase64Alphabet[(group >> shift) & 63];
    }
    if (i == n) return;
    const bool two = n - i == 2;
    const uint32_t group = (uint32_t{bytes[i]} << 16) | (two ? uint32_t{bytes[i + 1]} << 8 : 0);
    out += kBase64Alphabet[(group >> 18) & 63];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += two ? kBase64Alphabet[(group >> 6) & 63] : '=';
    out += '=';
}

}  // namespace

std::string base64Encode(std::span<const uint8_t> bytes, int lineLength) {
    // Bytes per line: three for every four characters; all of them on one line below four.
    const std::size_t perLine = lineLength >= 4 ? static_cast<std::size_t>(lineLength / 4) * 3 : bytes.size();
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4 + (perLine ? bytes.size() / perLine * 2 : 0));
    for (std::size_t at = 0; at < bytes.size(); at += perLine) {
        const std::size_t n = std::min(perLine, bytes.size() - at);
        if (at > 0) out += "\r\n";
        appendBase64(out, bytes.data() + at, n);
    }
    return out;
}

std::vector<uint8_t> base64Decode(std::string_view text) {
    // Only letters of the alphabet count (line breaks, blanks and padding are skipped); each byte
    // is given as soon as its eight bits are in.
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int v = base64Value(c);
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>((bits >> count) & 0xFF));
        }
    }
    return out;
}

namespace {

void escapeByte(std::string& out, unsigned char c) {
    switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    char b[8];
    std::snprintf(b, sizeof b, "\\x%02x", c);
    out += b;
}

// The code point of the well-formed UTF-8 sequence at s[i] and its length; length 0 when the
// bytes there are not one.
std::pair<char32_t, std::size_t> decodeAt(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {c, 1};
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return {0, 0};
    char32_t cp = c & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (d & 0x3F);
    }
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, n};
}

bool shownAsEscape(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
           cp == 0x2028 || cp == 0x2029;
}
}  // namespace

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto [cp, n] = decodeAt(text, i);
        if (n == 0 || cp < 0x20 || cp == 0x7F) {
            escapeByte(out, static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        if (shownAsEscape(cp)) {
            char b[12];
            std::snprintf(b, sizeof b, "\\u%04x", static_cast<unsigned>(cp));
            out += b;
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

}  // namespace platform
