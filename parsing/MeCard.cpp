// The MECARD reader: "MECARD:" followed by NAME:value; fields, each value ending at the next
// semicolon. Escaped colons, commas and semicolons are placeholder tokens in the text it is given.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parsing/CodeParser.h"
#include "parsing/TextPattern.h"
#include "parsing/VCardSupport.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/people/Person.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tesmora {

namespace {

using platform::people::Labeled;
using platform::people::Person;
using platform::people::PostalAddress;

constexpr int kOptions = platform::kRegexCaseInsensitive | platform::kRegexAnchorsMatchLines;  // 17

struct MeCardPatterns {
    TextPattern nameTwoParts{R"((:|;)N:([^,;]*),([^;]*))", kOptions, "n:"};
    TextPattern nameOnePart{R"((:|;)N:([^;]*))", kOptions, "n:"};
    TextPattern nickname{R"((:|;)NICKNAME:([^;]*))", kOptions, "nickname:"};
    TextPattern organization{R"((:|;)ORG:([^;]*))", kOptions, "org:"};
    TextPattern telephone{R"((:|;)TEL:([^;]*))", kOptions, "tel:"};
    TextPattern videoTelephone{R"((:|;)TEL-AV:([^;]*))", kOptions, "tel-av:"};
    TextPattern email{R"((:|;)EMAIL:([^;]*))", kOptions, "email:"};
    TextPattern url{R"((:|;)URL:([^;]*))", kOptions, "url:"};
    TextPattern note{R"((:|;)NOTE:([^;]*))", kOptions, "note:"};
    TextPattern birthday{R"((:|;)BDAY:([0-9]{8});)", kOptions, "bday:"};
    TextPattern addressSevenParts{R"((:|;)ADR:([^,]*),([^,]*),([^,]*),([^,]*),([^,]*),([^,]*),([^;]*);)", kOptions,
                                  "adr:"};
    TextPattern addressOnePart{R"((:|;)ADR:([^;]*);)", kOptions, "adr:"};
};

const MeCardPatterns& patterns() {
    static const MeCardPatterns compiled;
    return compiled;
}

// The fields a MECARD reader asks for, and their names.
enum class Field { Name, Nickname, Organization, Telephone, VideoTelephone, Email, Url, Note, Birthday, Address };
constexpr std::string_view kFieldNames[] = {"N",     "NICKNAME", "ORG",  "TEL",  "TEL-AV",
                                            "EMAIL", "URL",      "NOTE", "BDAY", "ADR"};

// A field's name and colon as the first eight bytes of a little-endian word: a byte of the
// text fits a letter when, with 0x20 set, it is the letter in lower case (only the letter in
// either case does), and fits any other byte when it is that byte.
struct NameWord {
    uint64_t caseBits = 0;  // 0x20 where the name has a letter
    uint64_t mask = 0;      // 0xFF for each byte of the name and colon within the word
    uint64_t want = 0;
    std::size_t length = 0;  // of the name and colon
};
static constexpr std::array<NameWord, std::size(kFieldNames)> kNameWords = [] {
    std::array<NameWord, std::size(kFieldNames)> words{};
    for (std::size_t f = 0; f < std::size(kFieldNames); ++f) {
        const std::string_view name = kFieldNames[f];
        NameWord& w = words[f];
        w.length = name.size() + 1;
        for (std::size_t k = 0; k < w.length && k < 8; ++k) {
            const char c = k < name.size() ? name[k] : ':';
            const bool letter = c >= 'A' && c <= 'Z';
            if (letter) w.caseBits |= uint64_t{0x20} << (8 * k);
            w.want |= uint64_t{static_cast<unsigned char>(letter ? c | 0x20 : c)} << (8 * k);
            w.mask |= uint64_t{0xFF} << (8 * k);
        }
    }
    return words;
}();

enum class Shape { Value, TwoPartName, Birthday, SevenPartAddress, OnePartAddress };

// The values of one field as cut from the text (not yet unescaped): one, two or seven parts.
struct FieldValue {
    std::array<std::string_view, 7> parts;
};

// The fields of a MECARD as the patterns above find them: (:|;)NAME: and what follows it as its
// shape says, the first such place in the text that fits, or every one left to right without
// overlapping. The text is read once: every place where ":" or ";" is followed by a field name
// and its colon is noted, and the values are cut as views of the text.
//
// By hand only in a text where letters of the field names can only be written as ASCII letters:
// case folding lets a few other characters stand for them (the Kelvin sign for "k", the long s
// for "s", the sharp s and the Latin ligatures for pairs of letters), and a text holding one of
// those is left to the patterns.
class MeCardFields {
public:
    MeCardFields(const MeCardFields&) = delete;
    MeCardFields& operator=(const MeCardFields&) = delete;
    explicit MeCardFields(std::string_view text) : text_(text) {
        // One pass finds every ":" and ";" and notes the places where a field name follows, and
        // looks at every byte that is not ASCII for a character that folds to letters of a name.
        // The bytes are read through locals: the stores into the places would otherwise make the
        // compiler read the text's start and size again.
        const char* const bytes = text.data();
        const std::size_t size = text.size();
        std::size_t at = 0;
#if defined(__SSE2__)
        // Sixteen bytes at a time: a bit for each separator, and a bit for each byte that is not
        // ASCII (its top bit). The last bytes are read from a copy padded with zeros.
        const __m128i colons = _mm_set1_epi8(':');
        const __m128i semicolons = _mm_set1_epi8(';');
        for (; at < size; at += 16) {
            __m128i chunk;
            if (at + 16 <= size) {
                chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            } else {
                alignas(16) char last[16] = {};
                std::memcpy(last, bytes + at, size - at);
                chunk = _mm_load_si128(reinterpret_cast<const __m128i*>(last));
            }
            auto separators = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, colons), _mm_cmpeq_epi8(chunk, semicolons))));
            for (; separators; separators &= separators - 1)
                noteSeparator(at + static_cast<std::size_t>(std::countr_zero(separators)));
            for (auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk)); high; high &= high - 1)
                if (foldsToNameLettersAt(at + static_cast<std::size_t>(std::countr_zero(high)))) byHand_ = false;
        }
#endif
        if constexpr (std::endian::native == std::endian::little) {
            // Eight bytes at a time. ":" and ";" differ in their lowest bit only, so both become
            // zero below and no other byte does; the zero test is exact (no carry crosses bytes).
            constexpr uint64_t kOnes = 0x0101010101010101u;
            constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7Fu;
            constexpr uint64_t kHighs = 0x8080808080808080u;
            for (; at + 8 <= size; at += 8) {
                uint64_t word;
                std::memcpy(&word, bytes + at, 8);
                const uint64_t separators = (word | kOnes) ^ (kOnes * ';');
                uint64_t zeros = ~(((separators & kLows) + kLows) | separators | kLows);
                for (; zeros; zeros &= zeros - 1)
                    noteSeparator(at + static_cast<std::size_t>(std::countr_zero(zeros)) / 8);
                // The first bytes of characters that are not ASCII (rare in a card's names).
                for (uint64_t high = word & kHighs; high; high &= high - 1)
                    if (foldsToNameLettersAt(at + static_cast<std::size_t>(std::countr_zero(high)) / 8))
                        byHand_ = false;
            }
        }
        for (; at < size; ++at) {
            const auto c = static_cast<unsigned char>(bytes[at]);
            if (c == ':' || c == ';') noteSeparator(at);
            if (c >= 0x80 && foldsToNameLettersAt(at)) byHand_ = false;
        }
    }

    // The pattern of a field, compiled only for a text the fields are not read by hand in.
    using Pattern = const TextPattern MeCardPatterns::*;

    std::optional<FieldValue> first(Field field, Pattern pattern, Shape shape = Shape::Value) {
        if (byHand_ && firstOf_[static_cast<std::size_t>(field)] == kNoPlace) return std::nullopt;
        if (!byHand_) {
            auto m = (patterns().*pattern).first(subject());
            if (!m) return std::nullopt;
            return keep(std::move(*m));
        }
        std::optional<FieldValue> out(std::in_place);
        for (uint32_t i = firstOf_[static_cast<std::size_t>(field)]; i != kNoPlace; i = places_[i].next)
            if (valueAt(places_[i], shape, *out) != kAbsent) return out;
        out.reset();
        return out;
    }

    // The first value of a one-value field (the shape fits at every place of the field).
    std::optional<std::string_view> firstValue(Field field, Pattern pattern) {
        if (!byHand_) {
            auto m = first(field, pattern);
            if (!m) return std::nullopt;
            return m->parts[0];
        }
        const uint32_t i = firstOf_[static_cast<std::size_t>(field)];
        if (i == kNoPlace) return std::nullopt;
        const std::size_t value = valueStart(places_[i]);
        return text_.substr(value, upTo(value, ';') - value);
    }

    // At least as many as the values every() gives for the field (the places named by it), when
    // the fields are read by hand; otherwise nothing is known and the answer is 0.
    std::size_t mostValues(Field field) const {
        return byHand_ ? countOf_[static_cast<std::size_t>(field)] : 0;
    }

    // Whether the values given are views of the text (read by hand), rather than of kept matches.
    bool byHand() const {
        return byHand_;
    }

    // Every value of a one-value field, left to right.
    template <typename Take>
    void every(Field field, Pattern pattern, Take take) {
        if (!byHand_) {
            for (auto& m : (patterns().*pattern).every(subject())) take(keep(std::move(m)).parts[0]);
            return;
        }
        std::size_t from = 0;  // the end of the last value taken: matches do not overlap
        for (uint32_t i = firstOf_[static_cast<std::size_t>(field)]; i != kNoPlace; i = places_[i].next) {
            const Place& place = places_[i];
            if (place.at < from) continue;
            const std::size_t value = valueStart(place);
            const std::size_t end = upTo(value, ';');
            take(text_.substr(value, end - value));
            from = end;
        }
    }

private:
    static constexpr uint32_t kNoPlace = UINT32_MAX;
    static constexpr std::size_t kFieldCount = std::size(kFieldNames);

    struct Place {
        Field field;
        std::size_t at;  // the ":" or ";" before the name
        uint32_t next;   // the next place of the same field, or kNoPlace
    };

    // Notes the place of the ":" or ";" at `at` when a field name and its colon follow it.
    [[gnu::always_inline]] void noteSeparator(std::size_t at) {
        const auto field = fieldNamedAt(at + 1);
        if (!field) return;
        if (placeCount_ == roomForPlaces_) moreThanAtHand();
        const auto f = static_cast<std::size_t>(*field);
        const auto index = static_cast<uint32_t>(placeCount_++);
        places_[index] = {*field, at, kNoPlace};
        if (lastOf_[f] == kNoPlace)
            firstOf_[f] = index;
        else
            places_[lastOf_[f]].next = index;
        lastOf_[f] = index;
        ++countOf_[f];
    }

    // Whether the character starting at `at` is one that case folding reads as letters of a name:
    // the Kelvin sign, the long s, the sharp s (both cases) and the Latin ligatures.
    bool foldsToNameLettersAt(std::size_t at) const {
        auto byte = [this](std::size_t i) { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0u; };
        switch (byte(at)) {
        case 0xC3: return byte(at + 1) == 0x9F;
        case 0xC5: return byte(at + 1) == 0xBF;
        case 0xE1: return byte(at + 1) == 0xBA && byte(at + 2) == 0x9E;
        case 0xE2: return byte(at + 1) == 0x84 && byte(at + 2) == 0xAA;
        case 0xEF: return byte(at + 1) == 0xAC;
        default: return false;
        }
    }

    // A card with more places than the room at hand keeps them all on the heap.
    void moreThanAtHand() {
        if (more_.empty()) more_.assign(atHand_.begin(), atHand_.end());
        more_.resize(more_.size() * 2);
        places_ = more_.data();
        roomForPlaces_ = more_.size();
    }

    // The field whose name, in any letter case, and colon start at `at`. The names that share an
    // initial differ before their colons end (N:, NICKNAME:, NOTE:; TEL:, TEL-AV:), so at most
    // one fits.
    [[gnu::always_inline]] std::optional<Field> fieldNamedAt(std::size_t at) const {
        if (at >= text_.size()) return std::nullopt;
        // Where eight bytes follow, a name is compared as one word; otherwise byte by byte.
        uint64_t word = 0;
        const bool wordAtHand = std::endian::native == std::endian::little && at + 8 <= text_.size();
        if (wordAtHand) std::memcpy(&word, text_.data() + at, 8);
        auto named = [&](Field field) -> bool {
            const NameWord& name = kNameWords[static_cast<std::size_t>(field)];
            if (wordAtHand && at + name.length <= text_.size()) {
                if (((word | name.caseBits) & name.mask) != name.want) return false;
                // A name and colon longer than the word: only "NICKNAME:", whose colon is left.
                return name.length <= 8 || text_[at + 8] == ':';
            }
            const std::string_view letters = kFieldNames[static_cast<std::size_t>(field)];
            if (at + letters.size() >= text_.size() || text_[at + letters.size()] != ':') return false;
            for (std::size_t k = 1; k < letters.size(); ++k)
                if (asciiUpper(text_[at + k]) != letters[k]) return false;
            return true;
        };
        auto either = [&](Field field) { return named(field) ? std::optional<Field>(field) : std::nullopt; };
        switch (asciiUpper(text_[at])) {
        case 'N':
            if (named(Field::Name)) return Field::Name;
            if (named(Field::Nickname)) return Field::Nickname;
            return either(Field::Note);
        case 'O': return either(Field::Organization);
        case 'T':
            if (named(Field::Telephone)) return Field::Telephone;
            return either(Field::VideoTelephone);
        case 'E': return either(Field::Email);
        case 'U': return either(Field::Url);
        case 'B': return either(Field::Birthday);
        case 'A': return either(Field::Address);
        default: return std::nullopt;
        }
    }

    static constexpr std::array<uint32_t, kFieldCount> filled(uint32_t value) {
        std::array<uint32_t, kFieldCount> out{};
        out.fill(value);
        return out;
    }

    static char asciiUpper(char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }

    // The first of the stop characters at or after `from` (the text's end when none).
    std::size_t upTo(std::size_t from, char stop, char otherStop = '\0') const {
        if (!otherStop) return std::min(text_.find(stop, from), text_.size());
        const char second = otherStop;
        for (std::size_t at = from; at < text_.size(); ++at)
            if (text_[at] == stop || text_[at] == second) return at;
        return text_.size();
    }

    static constexpr std::size_t kAbsent = std::string_view::npos;

    // Where the value at a place starts: after the separator, the name and its colon.
    static std::size_t valueStart(const Place& place) {
        return place.at + 1 + kFieldNames[static_cast<std::size_t>(place.field)].size() + 1;
    }

    // The value at a place as the shape reads it, put into `out`, and the end of the match;
    // kAbsent when the shape does not fit there (`out` may then hold parts of it).
    std::size_t valueAt(const Place& place, Shape shape, FieldValue& out) const {
        const std::size_t value = valueStart(place);
        auto cut = [&](std::size_t from, std::size_t end) { return text_.substr(from, end - from); };
        std::size_t end = value;
        switch (shape) {
        case Shape::Value:
            end = upTo(value, ';');
            out.parts[0] = cut(value, end);
            break;
        case Shape::TwoPartName: {
            const std::size_t comma = upTo(value, ',', ';');
            if (comma == text_.size() || text_[comma] != ',') return kAbsent;
            end = upTo(comma + 1, ';');
            out.parts[0] = cut(value, comma);
            out.parts[1] = cut(comma + 1, end);
            break;
        }
        case Shape::Birthday:
            if (value + 9 > text_.size() || text_[value + 8] != ';') return kAbsent;
            for (std::size_t k = value; k < value + 8; ++k)
                if (text_[k] < '0' || text_[k] > '9') return kAbsent;
            out.parts[0] = cut(value, value + 8);
            end = value + 9;
            break;
        case Shape::SevenPartAddress: {
            std::size_t from = value;
            for (std::size_t part = 0; part < 6; ++part) {
                const std::size_t comma = upTo(from, ',');
                if (comma == text_.size()) return kAbsent;
                out.parts[part] = cut(from, comma);
                from = comma + 1;
            }
            const std::size_t semicolon = upTo(from, ';');
            if (semicolon == text_.size()) return kAbsent;
            out.parts[6] = cut(from, semicolon);
            end = semicolon + 1;
            break;
        }
        case Shape::OnePartAddress: {
            const std::size_t semicolon = upTo(value, ';');
            if (semicolon == text_.size()) return kAbsent;
            out.parts[0] = cut(value, semicolon);
            end = semicolon + 1;
            break;
        }
        }
        return end;
    }

    const PatternSubject& subject() {
        if (!subject_) subject_.emplace(text_);
        return *subject_;
    }

    // A match of a pattern kept for the reading, its groups after the separator as the parts.
    FieldValue keep(MatchGroups m) {
        kept_.push_back(std::move(m));
        const MatchGroups& held = kept_.back();
        FieldValue out;
        for (std::size_t part = 0; part < out.parts.size(); ++part)
            if (held.took(part + 2)) out.parts[part] = *held.groups[part + 2];
        return out;
    }

    std::string_view text_;
    // By hand only in a text without a character case folding could read as letters of a name.
    bool byHand_ = true;
    // The places in text order: room for a usual card at hand, more on the heap.
    static constexpr std::size_t kRoomAtHand = 24;
    std::array<Place, kRoomAtHand> atHand_;
    std::vector<Place> more_;
    Place* places_ = atHand_.data();
    std::size_t placeCount_ = 0;
    std::size_t roomForPlaces_ = kRoomAtHand;
    // Each field's places as a chain through Place::next, and how many there are.
    std::array<uint32_t, kFieldCount> firstOf_ = filled(kNoPlace);
    std::array<uint32_t, kFieldCount> lastOf_ = filled(kNoPlace);
    std::array<uint32_t, kFieldCount> countOf_ = filled(0);
    std::optional<PatternSubject> subject_;
    // Stable: the views above point into them. A list, which (unlike a deque) allocates nothing
    // until a match is kept.
    std::list<MatchGroups> kept_;
};

// The white space and line ends that trimming drops, read at `at` (a character of its own for an
// ASCII byte; the character starting there otherwise).
bool trimmedAt(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) return c == ' ' || c == '\t' || (c >= '\n' && c <= '\r');
    int32_t next = static_cast<int32_t>(at);
    UChar32 u;
    U8_NEXT(text.data(), next, static_cast<int32_t>(text.size()), u);
    if (u < 0) return false;
    if (u == 0x85 || u == 0x2028 || u == 0x2029) return true;
    return u_charType(u) == U_SPACE_SEPARATOR;
}

// Whether the last character of a text may be one that trimming drops, judged by its last byte
// (which is not ASCII): every such character outside ASCII ends in one of these bytes.
bool mayEndInTrimmed(unsigned char last) {
    return (last >= 0x80 && last <= 0x8A) || last == 0x9F || last == 0xA0 || last == 0xA8 || last == 0xA9 ||
           last == 0xAF;
}

// Where a text trimmed of white space and line ends starts and ends, read on its bytes: ASCII
// white space and line ends are dropped at both ends; nothing when an end is not ASCII and may be
// white space (the text trimming then decides).
std::optional<std::pair<std::size_t, std::size_t>> trimmedBounds(std::string_view text) {
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    auto asciiTrimmed = [](unsigned char c) { return c == ' ' || c == '\t' || (c >= '\n' && c <= '\r'); };
    std::size_t from = 0;
    while (from < size && asciiTrimmed(static_cast<unsigned char>(bytes[from]))) ++from;
    if (from == size) return std::make_pair(size, size);
    if (static_cast<unsigned char>(bytes[from]) >= 0x80 && trimmedAt(text, from)) return std::nullopt;
    std::size_t end = size;
    while (end > from && asciiTrimmed(static_cast<unsigned char>(bytes[end - 1]))) --end;
    const auto last = static_cast<unsigned char>(bytes[end - 1]);
    if (last >= 0x80 && mayEndInTrimmed(last)) return std::nullopt;
    return std::make_pair(from, end);
}

// The tokens CodeParser::replaceEscapes writes for escaped colons, commas and semicolons, after
// their common start, with the characters they stand for.
constexpr std::string_view kTokenStart = "#TESMORA_";
constexpr std::pair<std::string_view, char> kTokenEnds[] = {{"COLON#", ':'}, {"COMMA#", ','}, {"SEMICOLON#", ';'}};

// The token at `at`: its length and the character it stands for.
std::optional<std::pair<std::size_t, char>> tokenAt(std::string_view text, std::size_t at) {
    if (text.compare(at, kTokenStart.size(), kTokenStart) != 0) return std::nullopt;
    for (const auto& [end, stands] : kTokenEnds)
        if (text.compare(at + kTokenStart.size(), end.size(), end) == 0)
            return std::make_pair(kTokenStart.size() + end.size(), stands);
    return std::nullopt;
}

// The tokens replaced and the backslashes read (CodeParser::readBackslashes) in one pass. The
// tokens begin and end with "#" and hold no other, so two of them overlap only in a "#" that ends
// one and begins the next; then the order in which cleanEscapes replaces the three kinds decides,
// and nothing is given here. Otherwise the tokens are apart, and replacing them one kind after
// the other gives what one pass gives. No backslash pair is made or split by a replacement: a
// token stands for neither a backslash nor "n".
std::optional<std::string> unescapedInOnePass(std::string_view value) {
    // The text is copied in runs between the escapes (the result is shorter than the value, and
    // often short enough to need no room of its own).
    std::string out;
    std::size_t run = 0;  // the start of the run not yet copied
    for (std::size_t i = 0; i < value.size();) {
        const char c = value[i];
        if (c == '#') {
            if (const auto token = tokenAt(value, i)) {
                const std::size_t end = i + token->first;
                if (tokenAt(value, end - 1)) return std::nullopt;
                out.append(value, run, i - run);
                out += token->second;
                i = run = end;
                continue;
            }
        } else if (c == '\\' && i + 1 < value.size() && (value[i + 1] == '\\' || value[i + 1] == 'n')) {
            out.append(value, run, i - run);
            out += value[i + 1] == 'n' ? '\n' : '\\';
            i = run = i + 2;
            continue;
        }
        ++i;
    }
    out.append(value, run);
    return out;
}

// Whether a text holds "#" or a backslash, with which every escape token and every backslash
// escape starts.
bool holdsEscapes(std::string_view text) {
    return std::memchr(text.data(), '#', text.size()) || std::memchr(text.data(), '\\', text.size());
}

// Where the first "#" or backslash of a text is (npos when it holds neither).
std::size_t firstEscape(std::string_view text) {
    const void* hash = std::memchr(text.data(), '#', text.size());
    const std::size_t until =
        hash ? static_cast<std::size_t>(static_cast<const char*>(hash) - text.data()) : text.size();
    const void* backslash = std::memchr(text.data(), '\\', until);
    if (backslash) return static_cast<std::size_t>(static_cast<const char*>(backslash) - text.data());
    return hash ? until : std::string_view::npos;
}

// A value as CodeParser::cleanEscapes gives it: unescaped, then trimmed. `mayHoldEscapes`: false
// when the value is known to hold none (it is then not looked through).
std::string cleaned(std::string_view value, bool mayHoldEscapes) {
    if (mayHoldEscapes && holdsEscapes(value)) {
        std::optional<std::string> unescaped = unescapedInOnePass(value);
        if (!unescaped) return CodeParser::cleanEscapes(value);
        const auto bounds = trimmedBounds(*unescaped);
        if (!bounds) return platform::trimWhitespaceAndNewlines(*unescaped);
        unescaped->erase(bounds->second);
        unescaped->erase(0, bounds->first);
        return std::move(*unescaped);
    }
    // Most values begin and end with ASCII that is not white space: nothing to trim.
    if (!value.empty()) {
        const auto front = static_cast<unsigned char>(value.front());
        const auto back = static_cast<unsigned char>(value.back());
        if (front > ' ' && front < 0x80 && back > ' ' && back < 0x80) return std::string(value);
    }
    const auto bounds = trimmedBounds(value);
    if (!bounds) return platform::trimWhitespaceAndNewlines(value);
    return std::string(value.substr(bounds->first, bounds->second - bounds->first));
}

// A text trimmed of white space and line ends, as a view of it.
std::string_view trimmedView(std::string_view text) {
    if (const auto bounds = trimmedBounds(text)) return text.substr(bounds->first, bounds->second - bounds->first);
    return platform::trimmedOfWhitespaceAndNewlines(text);
}

}  // namespace

ContactCardReading CodeParser::initParseMeCard(const std::string& text, std::shared_ptr<Person> card) const {
    // Every member of a person record is set by its constructor: the record is not cleared first.
    if (!card) card = std::make_shared_for_overwrite<Person>();
    Person& person = *card;
    MeCardFields fields(text);
    // A value read by hand is a view of the text: it can hold escapes only when it reaches past
    // the text's first "#" or backslash.
    const std::size_t escapesFrom = firstEscape(text);
    const bool textHoldsEscapes = escapesFrom != std::string_view::npos;
    auto clean = [&](std::string_view value) {
        const bool mayHoldEscapes =
            textHoldsEscapes &&
            (!fields.byHand() || static_cast<std::size_t>(value.data() - text.data()) + value.size() > escapesFrom);
        return cleaned(value, mayHoldEscapes);
    };
    using P = MeCardPatterns;
    // The summary is the first of: the name, the nickname, the organisation, the first telephone
    // (video telephones after the others), e-mail or web address.
    std::optional<std::string> summary;

    // Name: "last,first", or words of which the last is the last name.
    if (auto m = fields.first(Field::Name, &P::nameTwoParts, Shape::TwoPartName)) {
        std::string last = clean(m->parts[0]);
        std::string first = clean(m->parts[1]);
        // "first last": both are trimmed, so only the space between them is trimmed, when one is
        // empty.
        if (first.empty()) {
            summary = last;
        } else if (last.empty()) {
            summary = first;
        } else {
            summary.emplace();
            summary->reserve(first.size() + 1 + last.size());
            *summary += first;
            *summary += ' ';
            *summary += last;
        }
        person.lastName = std::move(last);
        person.firstName = std::move(first);
    } else if (auto m = fields.firstValue(Field::Name, &P::nameOnePart)) {
        // Split at single spaces: the words before the last, joined again by single spaces, are
        // the text before the last space.
        const std::string_view whole = *m;
        const std::size_t lastSpace = whole.rfind(' ');
        if (lastSpace == std::string_view::npos) {
            person.firstName = clean(whole);
        } else {
            person.lastName = clean(whole.substr(lastSpace + 1));
            person.firstName = clean(whole.substr(0, lastSpace));
        }
        summary = clean(whole);
    }

    if (auto m = fields.firstValue(Field::Nickname, &P::nickname)) {
        person.nickname = clean(*m);
        if (!summary) summary = *person.nickname;
    }
    if (auto m = fields.firstValue(Field::Organization, &P::organization)) {
        person.organization = clean(*m);
        if (!summary) summary = *person.organization;
    }

    // Each kept value of a list field, unescaped, with its label.
    auto listOf = [&](Field field, MeCardFields::Pattern pattern, const std::string& label,
                      platform::people::LabeledTexts& list) {
        fields.every(field, pattern, [&](std::string_view value) {
            Labeled<std::string>& entry = list.emplace_back();
            if (!label.empty()) entry.label = label;
            entry.value = clean(value);
        });
    };
    // The lists are filled in place: a record's list holds its first entry without memory of its
    // own, and moving it would move the entry.
    platform::people::LabeledTexts &phones = person.phones, &emails = person.emails, &urls = person.urls;
    phones.clear();
    emails.clear();
    urls.clear();
    phones.reserve(fields.mostValues(Field::Telephone) + fields.mostValues(Field::VideoTelephone));
    emails.reserve(fields.mostValues(Field::Email));
    urls.reserve(fields.mostValues(Field::Url));
    listOf(Field::Telephone, &P::telephone, "", phones);
    listOf(Field::VideoTelephone, &P::videoTelephone, platform::people::kOtherLabel, phones);
    listOf(Field::Email, &P::email, "", emails);
    listOf(Field::Url, &P::url, "", urls);
    if (!summary) {
        for (const auto* list : {&phones, &emails, &urls}) {
            if (!list->empty()) {
                summary = list->front().value;
                break;
            }
        }
    }
    if (auto m = fields.firstValue(Field::Note, &P::note)) person.note = clean(*m);

    // Birthday: midnight of the day in the device's time zone; an impossible date is skipped.
    if (auto m = fields.first(Field::Birthday, &P::birthday, Shape::Birthday))
        if (auto date = vcard::readDate(m->parts[0], "yyyyMMdd")) person.birthday = *date;

    std::vector<Labeled<PostalAddress>> addresses;
    if (auto m = fields.first(Field::Address, &P::addressSevenParts, Shape::SevenPartAddress)) {
        const std::string_view postOfficeBox = trimmedView(m->parts[0]);
        const std::string_view extended = trimmedView(m->parts[1]);
        addresses.reserve(1);
        PostalAddress& address = addresses.emplace_back().value;
        if (extended.empty() && postOfficeBox.empty()) {
            address.street = clean(m->parts[2]);
        } else {
            std::string street(m->parts[2]);
            if (!extended.empty()) {
                street += ", ";
                street += extended;
            }
            if (!postOfficeBox.empty()) {
                street += ", ";
                street += postOfficeBox;
            }
            address.street = cleaned(street, textHoldsEscapes);
        }
        address.city = clean(m->parts[3]);
        address.state = clean(m->parts[4]);
        address.zip = clean(m->parts[5]);
        address.country = clean(m->parts[6]);
    } else if (auto m = fields.first(Field::Address, &P::addressOnePart, Shape::OnePartAddress)) {
        addresses.reserve(1);
        PostalAddress& address = addresses.emplace_back().value;
        address.street = clean(m->parts[0]);
        address.country = std::string();
    }

    person.addresses = std::move(addresses);

    // Every value above is trimmed already; only the two-part name was trimmed on its own.
    if (!summary) return ContactCardReading{platform::trimWhitespaceAndNewlines(platform::L("Contact Card")), card};
    return ContactCardReading{std::move(*summary), std::move(card)};
}

}  // namespace tesmora
