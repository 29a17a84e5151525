#pragma once
// UTF-8 text helpers. Lengths, indexes and cuts are counted in UTF-16 code units, as the
// platform's strings count them; no cut ever splits a surrogate pair or a UTF-8 sequence.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A range of UTF-16 code units; location == kNotFound when there is none.
inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
struct Range {
    std::size_t location = kNotFound;
    std::size_t length = 0;
    bool found() const { return location != kNotFound; }
    bool operator==(const Range&) const = default;
};

// Ill-formed UTF-8 reads as U+FFFD, one per maximal subpart (the longest start of a well-formed
// sequence, at least one byte), exactly as ICU converts it: indexes and ranges of ICU strings
// (Regex) map back to the same bytes here.
// Number of UTF-16 code units.
std::size_t utf16Length(std::string_view s);
// The units [start, start+length) clamped to the text; a cut that would fall inside a surrogate
// pair moves outwards at the start and inwards at the end, so the pair is never split.
std::string utf16Substring(std::string_view s, std::size_t start, std::size_t length);
inline std::string utf16Substring(std::string_view s, std::size_t start) {
    return utf16Substring(s, start, kNotFound);
}
// The first n units (a pair that would be split is left out).
std::string utf16Prefix(std::string_view s, std::size_t n);
// The first n units at most, ending at a character boundary: a base character keeps its
// combining marks, an emoji sequence stays whole (a character that would be split is left out).
std::string utf16PrefixOfCharacters(std::string_view s, std::size_t n);
// Byte offset of UTF-16 index i (clamped to the end).
std::size_t utf8OffsetOfUtf16Index(std::string_view s, std::size_t i);
// The byte offsets of ascending UTF-16 indexes, each as utf8OffsetOfUtf16Index gives it, in one
// pass over the text.
std::vector<std::size_t> utf8OffsetsOfUtf16Indexes(std::string_view s, const std::vector<std::size_t>& ascending);
std::u16string toUtf16(std::string_view s);
std::string fromUtf16(std::u16string_view s);
bool isValidUtf8(std::string_view s);
// The canonical precomposed form (NFC).
std::string precomposed(std::string_view s);
// Bytes in a character set (an ICU converter name or alias: "Shift_JIS", "ISO-8859-1", "UTF-16",
// ...) as UTF-8 text; nothing when the set is unknown or a byte sequence does not belong to it.
// A byte-order mark the set does not consume stays in the text.
std::optional<std::string> decodeStrictly(std::string_view bytes, const char* charset);

// Trims Unicode white space (not line ends) / white space and line ends at both ends.
std::string trimWhitespace(std::string_view s);
std::string trimWhitespaceAndNewlines(std::string_view s);
// The same as a view of `s` (trimming only ever cuts its ends).
std::string_view trimmedOfWhitespaceAndNewlines(std::string_view s);

bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool hasPrefixIgnoreCase(std::string_view s, std::string_view prefix);
bool hasSuffixIgnoreCase(std::string_view s, std::string_view suffix);
// Full Unicode case mapping (ICU, root locale).
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);

// The text with every character that could drive a terminal, reorder the line or break it
// shown as a visible escape: C0 controls and DEL as \xNN (\n, \r, \t for the common ones), C1
// controls, bidi embeddings, overrides and isolates and the line and paragraph separators as
// \uNNNN, bytes that are not UTF-8 as \xNN. For outside text that is printed (screens, logs).
std::string printableText(std::string_view text);

// Decodes %XX escapes; nullopt on a malformed escape or when the result is not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view s);

std::vector<std::string> split(std::string_view s, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

// Appends a code point as UTF-8; a surrogate or a value past U+10FFFF becomes U+FFFD.
void appendUtf8(std::string& out, char32_t cp);

// Base64 (standard alphabet, "=" padding), through Nettle. With a line length of 4 or more the
// text is cut into lines of (lineLength / 4) * 4 characters separated by CR LF (none after the
// last line); a smaller line length writes one line.
std::string base64Encode(std::span<const uint8_t> bytes, int lineLength = 0);
// Decodes leniently: every character outside the alphabet ("=" included) is skipped wherever it
// stands; a final group of two characters gives one byte, of three two bytes, a lone one nothing.
std::vector<uint8_t> base64Decode(std::string_view text);

}  // namespace platform
