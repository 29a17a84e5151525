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

// The values a reading takes for the record's single fields, as views: of the text when it is read
// by hand, of the matches kept otherwise.
struct Picked {
    std::optional<std::array<std::string_view, 2>> twoPartName;  // last, first
    std::optional<std::string_view> name;                        // the whole value
    std::optional<std::string_view> nickname;
    std::optional<std::string_view> organization;
    std::optional<std::string_view> note;
    std::optional<std::string_view> birthday;                // eight digits
    std::optional<std::array<std::string_view, 7>> address;  // seven parts
    std::optional<std::string_view> onePartAddress;
};

// No label, made in its place.
struct NoLabel {
    operator std::string() const { return std::string(); }
};

// A MECARD read by hand, in one pass over its text: each ":" or ";" followed by a field name, in
// any letter case, and its colon is a place of that field, and each place is taken as the
// field's pattern above would take it, in text order:
// - a one-value field (nickname, organisation, note) takes its first place, its value running to
//   the next ";" or the end;
// - the name, birthday and address take the first place where their shape fits: "last,first"
//   before the whole value; eight digits and ";"; seven parts before one part ending in ";";
// - telephones, e-mails and web addresses take every place that is not inside the value taken
//   before it (matches do not overlap), cleaned straight into the record's lists; video
//   telephones come after the other telephones.
//
// By hand only in a text where letters of the field names can only be written as ASCII letters:
// case folding lets a few other characters stand for them (the Kelvin sign for "k", the long s
// for "s", the sharp s and the Latin ligatures for pairs of letters), and a text holding one of
// those is left to the patterns.
template <typename Clean>
class HandReading {
public:
    HandReading(std::string_view text, Person& person, Clean clean)
        : bytes_(text.data()), size_(text.size()), person_(person), clean_(clean) {}
    HandReading(const HandReading&) = delete;
    HandReading& operator=(const HandReading&) = delete;

    Picked picked;

    // Reads the text; false (with the lists left to be cleared) when it holds a character that
    // folds to letters of a name.
    bool read() {
        // The text is read through locals: the stores of a place would otherwise make the
        // compiler read its start and size again.
        const char* const bytes = bytes_;
        const std::size_t size = size_;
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
            for (auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk)); high; high &= high - 1)
                if (foldsToNameLettersAt(at + static_cast<std::size_t>(std::countr_zero(high)))) return false;
            auto separators = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, colons), _mm_cmpeq_epi8(chunk, semicolons))));
            for (; separators; separators &= separators - 1)
                placeAt(at + static_cast<std::size_t>(std::countr_zero(separators)));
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
                // The first bytes of characters that are not ASCII (rare in a card's names).
                for (uint64_t high = word & kHighs; high; high &= high - 1)
                    if (foldsToNameLettersAt(at + static_cast<std::size_t>(std::countr_zero(high)) / 8)) return false;
                const uint64_t separators = (word | kOnes) ^ (kOnes * ';');
                uint64_t zeros = ~(((separators & kLows) + kLows) | separators | kLows);
                for (; zeros; zeros &= zeros - 1) placeAt(at + static_cast<std::size_t>(std::countr_zero(zeros)) / 8);
            }
        }
        for (; at < size; ++at) {
            const auto c = static_cast<unsigned char>(bytes[at]);
            if (c >= 0x80 && foldsToNameLettersAt(at)) return false;
            if (c == ':' || c == ';') placeAt(at);
        }
        endValuesAt(size);
        // The video telephones, after the others.
        for (const std::string_view value : videoTelephones_)
            person_.phones.emplace_back(platform::people::kOtherLabel, clean_(value));
        return true;
    }

private:
    // The values that end at the next ";" (or the text's end), each begun at most once at a time:
    // a place of a list field inside the value before it is not taken, as the matches of its
    // pattern do not overlap.
    enum Open { kFirstName, kNickname, kOrganization, kNote, kTelephone, kVideoTelephone, kEmail, kUrl, kOpenCount };

    // Takes the place of the ":" or ";" at `at`, when a field name and its colon follow it. A ";"
    // first ends the values still open: no name holds one, so the first ";" at or after a value's
    // start is the first separator after its place that is one.
    [[gnu::always_inline]] void placeAt(std::size_t at) {
        if (open_ && bytes_[at] == ';') endValuesAt(at);
        const auto field = fieldNamedAt(at + 1);
        if (!field) return;
        // The value starts after the separator, the name and its colon.
        const std::size_t value = at + 1 + kFieldNames[static_cast<std::size_t>(*field)].size() + 1;
        switch (*field) {
        case Field::Name:
            // "last,first" where a comma comes before the next ";"; otherwise the value is the
            // whole name, wanted only from the first place.
            if (!picked.twoPartName) {
                const std::size_t stop = upTo(value, ',', ';');
                if (stop != size_ && bytes_[stop] == ',') {
                    picked.twoPartName.emplace(std::array{cut(value, stop), std::string_view()});
                    open(kFirstName, stop + 1);
                } else if (!picked.name) {
                    picked.name = cut(value, stop);
                }
            }
            break;
        case Field::Nickname: openFirst(picked.nickname, kNickname, value); break;
        case Field::Organization: openFirst(picked.organization, kOrganization, value); break;
        case Field::Note: openFirst(picked.note, kNote, value); break;
        case Field::Telephone: openUnlessOpen(kTelephone, value); break;
        case Field::VideoTelephone: openUnlessOpen(kVideoTelephone, value); break;
        case Field::Email: openUnlessOpen(kEmail, value); break;
        case Field::Url: openUnlessOpen(kUrl, value); break;
        case Field::Birthday:
            if (!picked.birthday && value + 9 <= size_ && bytes_[value + 8] == ';' && eightDigitsAt(value))
                picked.birthday = cut(value, value + 8);
            break;
        case Field::Address:
            if (!picked.address) {
                if (!picked.onePartAddress) {
                    const std::size_t semicolon = upTo(value, ';');
                    if (semicolon != size_) picked.onePartAddress = cut(value, semicolon);
                }
                takeSevenPartAddress(value);
            }
            break;
        }
    }

    void open(Open value, std::size_t from) {
        openFrom_[value] = from;
        open_ |= 1u << value;
    }
    // The value of a one-value field at its first place.
    void openFirst(std::optional<std::string_view>& taken, Open value, std::size_t from) {
        if (taken) return;
        taken.emplace();
        open(value, from);
    }
    void openUnlessOpen(Open value, std::size_t from) {
        if (!(open_ & (1u << value))) open(value, from);
    }

    // Ends the open values at `end`, and puts each where it goes.
    [[gnu::always_inline]] void endValuesAt(std::size_t end) {
        for (unsigned values = open_; values; values &= values - 1) {
            const auto which = static_cast<Open>(std::countr_zero(values));
            const std::string_view value = cut(openFrom_[which], end);
            switch (which) {
            case kFirstName: (*picked.twoPartName)[1] = value; break;
            case kNickname: picked.nickname = value; break;
            case kOrganization: picked.organization = value; break;
            case kNote: picked.note = value; break;
            case kTelephone: person_.phones.emplace_back(NoLabel(), clean_(value)); break;
            case kVideoTelephone: videoTelephones_.push_back(value); break;
            case kEmail: person_.emails.emplace_back(NoLabel(), clean_(value)); break;
            case kUrl: person_.urls.emplace_back(NoLabel(), clean_(value)); break;
            case kOpenCount: break;
            }
        }
        open_ = 0;
    }

    // Whether the eight bytes at `at` are ASCII digits: each is 0x30-0x39, so its high half is 3
    // and adding 6 to it leaves the high half 3 (no carry leaves a byte).
    bool eightDigitsAt(std::size_t at) const {
        if constexpr (std::endian::native == std::endian::little) {
            uint64_t word;
            std::memcpy(&word, bytes_ + at, 8);
            constexpr uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0u;
            constexpr uint64_t kThrees = 0x3030303030303030u;
            return (word & kHighHalves) == kThrees && ((word + 0x0606060606060606u) & kHighHalves) == kThrees;
        }
        for (std::size_t k = at; k < at + 8; ++k)
            if (bytes_[k] < '0' || bytes_[k] > '9') return false;
        return true;
    }

    // The seven parts of an address at `value`, when they are there: six ending in ",", the last
    // in ";".
    void takeSevenPartAddress(std::size_t value) {
        std::array<std::string_view, 7> parts;
        std::size_t from = value;
        for (std::size_t part = 0; part < 6; ++part) {
            const std::size_t comma = upTo(from, ',');
            if (comma == size_) return;
            parts[part] = cut(from, comma);
            from = comma + 1;
        }
        const std::size_t semicolon = upTo(from, ';');
        if (semicolon == size_) return;
        parts[6] = cut(from, semicolon);
        picked.address = parts;
    }

    // Whether the character starting at `at` is one that case folding reads as letters of a name:
    // the Kelvin sign, the long s, the sharp s (both cases) and the Latin ligatures.
    bool foldsToNameLettersAt(std::size_t at) const {
        auto byte = [this](std::size_t i) { return i < size_ ? static_cast<unsigned char>(bytes_[i]) : 0u; };
        switch (byte(at)) {
        case 0xC3: return byte(at + 1) == 0x9F;
        case 0xC5: return byte(at + 1) == 0xBF;
        case 0xE1: return byte(at + 1) == 0xBA && byte(at + 2) == 0x9E;
        case 0xE2: return byte(at + 1) == 0x84 && byte(at + 2) == 0xAA;
        case 0xEF: return byte(at + 1) == 0xAC;
        default: return false;
        }
    }

    // The field whose name, in any letter case, and colon start at `at`. The names that share an
    // initial differ before their colons end (N:, NICKNAME:, NOTE:; TEL:, TEL-AV:), so at most
    // one fits.
    [[gnu::always_inline]] std::optional<Field> fieldNamedAt(std::size_t at) const {
        if (at >= size_) return std::nullopt;
        // Most separators are followed by a value, whose first letter starts no name: that is
        // told first. With 0x20 set, only the letters of either case fall in "a"-"z".
        constexpr uint32_t kInitials = 1u << ('n' - 'a') | 1u << ('o' - 'a') | 1u << ('t' - 'a') | 1u << ('e' - 'a') |
                                       1u << ('u' - 'a') | 1u << ('b' - 'a') | 1u << ('a' - 'a');
        const unsigned letter = (static_cast<unsigned char>(bytes_[at]) | 0x20u) - 'a';
        if (letter >= 26 || !(kInitials >> letter & 1)) return std::nullopt;
        // Where eight bytes follow, a name is compared as one word; otherwise byte by byte.
        uint64_t word = 0;
        const bool wordAtHand = std::endian::native == std::endian::little && at + 8 <= size_;
        if (wordAtHand) std::memcpy(&word, bytes_ + at, 8);
        auto named = [&](Field field) -> bool {
            const NameWord& name = kNameWords[static_cast<std::size_t>(field)];
            if (wordAtHand && at + name.length <= size_) {
                if (((word | name.caseBits) & name.mask) != name.want) return false;
                // A name and colon longer than the word: only "NICKNAME:", whose colon is left.
                return name.length <= 8 || bytes_[at + 8] == ':';
            }
            const std::string_view letters = kFieldNames[static_cast<std::size_t>(field)];
            if (at + letters.size() >= size_ || bytes_[at + letters.size()] != ':') return false;
            for (std::size_t k = 1; k < letters.size(); ++k)
                if (asciiUpper(bytes_[at + k]) != letters[k]) return false;
            return true;
        };
        auto either = [&](Field field) { return named(field) ? std::optional<Field>(field) : std::nullopt; };
        switch (asciiUpper(bytes_[at])) {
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

    static char asciiUpper(char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }

    // The first of the stop characters at or after `from` (the text's end when none).
    std::size_t upTo(std::size_t from, char stop) const {
        if (from >= size_) return size_;
        const void* found = std::memchr(bytes_ + from, stop, size_ - from);
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes_) : size_;
    }
    std::size_t upTo(std::size_t from, char stop, char otherStop) const {
        for (std::size_t at = from; at < size_; ++at)
            if (bytes_[at] == stop || bytes_[at] == otherStop) return at;
        return size_;
    }

    std::string_view cut(std::size_t from, std::size_t end) const {
        return std::string_view(bytes_ + from, end - from);
    }

    const char* const bytes_;
    const std::size_t size_;
    Person& person_;
    const Clean clean_;
    // The values not ended yet (a bit for each) and where each starts.
    unsigned open_ = 0;
    std::array<std::size_t, kOpenCount> openFrom_;
    // Rare: kept until the other telephones are in.
    platform::people::InlineList<std::string_view, 2> videoTelephones_;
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
    // The shortest token is its start and six more characters. Each comparison has a size known
    // here, which the compiler makes a word or two.
    static_assert(kTokenStart.size() == 9 && kTokenEnds[0].first.size() == 6 && kTokenEnds[1].first.size() == 6 &&
                  kTokenEnds[2].first.size() == 10);
    const std::size_t left = text.size() - at;
    if (left < 9 + 6 || std::memcmp(text.data() + at, kTokenStart.data(), 9) != 0) return std::nullopt;
    const char* const rest = text.data() + at + 9;
    if (std::memcmp(rest, kTokenEnds[0].first.data(), 6) == 0) return std::make_pair(9 + 6, kTokenEnds[0].second);
    if (std::memcmp(rest, kTokenEnds[1].first.data(), 6) == 0) return std::make_pair(9 + 6, kTokenEnds[1].second);
    if (left >= 9 + 10 && std::memcmp(rest, kTokenEnds[2].first.data(), 10) == 0)
        return std::make_pair(9 + 10, kTokenEnds[2].second);
    return std::nullopt;
}

// Where the next "#" or backslash of a value is, at or after `from` (the value's size when none).
std::size_t nextEscape(std::string_view value, std::size_t from) {
    const char* const bytes = value.data();
    const std::size_t size = value.size();
    std::size_t at = from;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: a byte equal to one of the two becomes zero, and the lowest zero
        // byte is told exactly (a borrow only runs upwards from a zero byte).
        constexpr uint64_t kOnes = 0x0101010101010101u;
        constexpr uint64_t kHighs = 0x8080808080808080u;
        auto zeros = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
        for (; at + 8 <= size; at += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + at, 8);
            const uint64_t found = zeros(word ^ (kOnes * '#')) | zeros(word ^ (kOnes * '\\'));
            if (found) return at + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        }
    }
    for (; at < size; ++at)
        if (bytes[at] == '#' || bytes[at] == '\\') return at;
    return size;
}

// The tokens replaced and the backslashes read (CodeParser::readBackslashes) in one pass, into
// `out`, which has room for the value's size (the result is never longer); the result's length,
// or nothing when the pass cannot give what the two steps give. The tokens begin and end with
// "#" and hold no other, so two of them overlap only in a "#" that ends one and begins the next;
// then the order in which cleanEscapes replaces the three kinds decides. Otherwise the tokens
// are apart, and replacing them one kind after the other gives what one pass gives. No backslash
// pair is made or split by a replacement: a token stands for neither a backslash nor "n".
std::optional<std::size_t> unescapeTo(char* out, std::string_view value) {
    // The text is copied in runs between the escapes.
    std::size_t length = 0;
    std::size_t run = 0;  // the start of the run not yet copied
    auto copyRun = [&](std::size_t end) {
        std::memcpy(out + length, value.data() + run, end - run);
        length += end - run;
    };
    for (std::size_t i = nextEscape(value, 0); i < value.size(); i = nextEscape(value, i)) {
        if (value[i] == '#') {
            if (const auto token = tokenAt(value, i)) {
                const std::size_t end = i + token->first;
                if (tokenAt(value, end - 1)) return std::nullopt;
                copyRun(i);
                out[length++] = token->second;
                i = run = end;
                continue;
            }
        } else if (i + 1 < value.size() && (value[i + 1] == '\\' || value[i + 1] == 'n')) {
            copyRun(i);
            out[length++] = value[i + 1] == 'n' ? '\n' : '\\';
            i = run = i + 2;
            continue;
        }
        ++i;
    }
    copyRun(value.size());
    return length;
}

// Whether a text holds "#" or a backslash, with which every escape token and every backslash
// escape starts.
bool holdsEscapes(std::string_view text) {
    const char* const bytes = text.data();
    const std::size_t size = text.size();
    if (size < 8) {
        for (std::size_t i = 0; i < size; ++i)
            if (bytes[i] == '#' || bytes[i] == '\\') return true;
        return false;
    }
    if (size <= 16 && std::endian::native == std::endian::little) {
        // The first and the last eight bytes (which overlap in a text shorter than 16), each
        // looked at as a word: a byte equal to one of the two becomes zero, and the test for a
        // zero byte is exact.
        auto holds = [](uint64_t word) {
            constexpr uint64_t kOnes = 0x0101010101010101u;
            constexpr uint64_t kHighs = 0x8080808080808080u;
            auto zeroIn = [](uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
            return zeroIn(word ^ (kOnes * '#')) || zeroIn(word ^ (kOnes * '\\'));
        };
        uint64_t first, last;
        std::memcpy(&first, bytes, 8);
        std::memcpy(&last, bytes + size - 8, 8);
        return holds(first) || holds(last);
    }
    return std::memchr(bytes, '#', size) || std::memchr(bytes, '\\', size);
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
        // Unescaped into room at hand where the value fits, then made once, trimmed.
        constexpr std::size_t kRoomAtHand = 256;
        char atHand[kRoomAtHand];
        std::string onHeap;
        char* room = atHand;
        if (value.size() > kRoomAtHand) {
            onHeap.resize(value.size());
            room = onHeap.data();
        }
        const std::optional<std::size_t> length = unescapeTo(room, value);
        if (!length) return CodeParser::cleanEscapes(value);
        const std::string_view unescaped(room, *length);
        const auto bounds = trimmedBounds(unescaped);
        if (!bounds) return platform::trimWhitespaceAndNewlines(unescaped);
        return std::string(unescaped.substr(bounds->first, bounds->second - bounds->first));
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

// A value to be cleaned where it is put: a text made from it (an optional's emplace, a list
// entry's member) is made in its place, without a move.
struct CleanedText {
    std::string_view value;
    bool mayHoldEscapes;
    operator std::string() const {
        // Most values hold no escapes and begin and end with ASCII that is not white space.
        if (!mayHoldEscapes && !value.empty()) {
            const auto front = static_cast<unsigned char>(value.front());
            const auto back = static_cast<unsigned char>(value.back());
            if (front > ' ' && front < 0x80 && back > ' ' && back < 0x80) return std::string(value);
        }
        return cleaned(value, mayHoldEscapes);
    }
};

// The values of one reading, to be cleaned where they are put. A value may hold escapes only
// when it ends past `escapesFrom`, an address: the text's first "#" or backslash for the views of
// the text, 0 for the views of matches of a text that holds one; none when the text holds none.
struct Cleaner {
    uintptr_t escapesFrom;
    CleanedText operator()(std::string_view value) const {
        return {value, reinterpret_cast<uintptr_t>(value.data()) + value.size() > escapesFrom};
    }
};

// The fields of a text that holds a character case folding reads as letters of a name, read by
// the patterns: the single fields as views of the matches kept in `kept`, the lists cleaned
// straight into the record's (which are empty).
template <typename Clean>
void readWithPatterns(std::string_view text, Picked& picked, std::list<MatchGroups>& kept, Person& person,
                      Clean clean) {
    const MeCardPatterns& p = patterns();
    const PatternSubject subject(text);
    auto keep = [&](std::optional<MatchGroups> m) -> const MatchGroups* {
        if (!m) return nullptr;
        kept.push_back(std::move(*m));
        return &kept.back();
    };
    auto one = [&](const TextPattern& pattern, std::optional<std::string_view>& into) {
        if (const MatchGroups* m = keep(pattern.first(subject))) into = m->view(2);
    };
    if (const MatchGroups* m = keep(p.nameTwoParts.first(subject)))
        picked.twoPartName.emplace(std::array{m->view(2), m->view(3)});
    else
        one(p.nameOnePart, picked.name);
    one(p.nickname, picked.nickname);
    one(p.organization, picked.organization);
    one(p.note, picked.note);
    one(p.birthday, picked.birthday);
    if (const MatchGroups* m = keep(p.addressSevenParts.first(subject))) {
        std::array<std::string_view, 7> parts;
        for (std::size_t part = 0; part < parts.size(); ++part) parts[part] = m->view(part + 2);
        picked.address = parts;
    } else {
        one(p.addressOnePart, picked.onePartAddress);
    }
    auto listOf = [&](const TextPattern& pattern, const std::string& label, platform::people::LabeledTexts& list) {
        for (const MatchGroups& m : pattern.every(subject)) {
            if (label.empty())
                list.emplace_back(NoLabel(), clean(m.view(2)));
            else
                list.emplace_back(label, clean(m.view(2)));
        }
    };
    listOf(p.telephone, "", person.phones);
    listOf(p.videoTelephone, platform::people::kOtherLabel, person.phones);
    listOf(p.email, "", person.emails);
    listOf(p.url, "", person.urls);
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
    // The lists are filled in place: a record's list holds its first entry without memory of its
    // own, and moving it would move the entry.
    platform::people::LabeledTexts &phones = person.phones, &emails = person.emails, &urls = person.urls;
    phones.clear();
    emails.clear();
    urls.clear();
    // A value read by hand is a view of the text: it can hold escapes only when it reaches past
    // the text's first "#" or backslash.
    const std::size_t escapesFrom = firstEscape(text);
    const bool textHoldsEscapes = escapesFrom != std::string_view::npos;
    Cleaner clean{textHoldsEscapes ? reinterpret_cast<uintptr_t>(text.data()) + escapesFrom : UINTPTR_MAX};
    HandReading reading(text, person, clean);
    Picked& picked = reading.picked;
    std::list<MatchGroups> kept;  // stable: the views of a reading by the patterns point into it
    if (!reading.read()) {
        // The values are views of the matches: each may hold escapes when the text does.
        clean.escapesFrom = textHoldsEscapes ? 0 : UINTPTR_MAX;
        phones.clear();
        emails.clear();
        urls.clear();
        picked = Picked();
        readWithPatterns(text, picked, kept, person, clean);
    }

    // The summary is the first of: the name, the nickname, the organisation, the first telephone
    // (video telephones after the others), e-mail or web address.
    std::optional<std::string> summary;

    // Name: "last,first", or words of which the last is the last name.
    if (picked.twoPartName) {
        const std::string& last = person.lastName.emplace(clean((*picked.twoPartName)[0]));
        const std::string& first = person.firstName.emplace(clean((*picked.twoPartName)[1]));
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
    } else if (picked.name) {
        // Split at single spaces: the words before the last, joined again by single spaces, are
        // the text before the last space.
        const std::string_view whole = *picked.name;
        const std::size_t lastSpace = whole.rfind(' ');
        if (lastSpace == std::string_view::npos) {
            person.firstName.emplace(clean(whole));
            summary = *person.firstName;
        } else {
            person.lastName.emplace(clean(whole.substr(lastSpace + 1)));
            person.firstName.emplace(clean(whole.substr(0, lastSpace)));
            summary.emplace(clean(whole));
        }
    }

    if (picked.nickname) {
        person.nickname.emplace(clean(*picked.nickname));
        if (!summary) summary = *person.nickname;
    }
    if (picked.organization) {
        person.organization.emplace(clean(*picked.organization));
        if (!summary) summary = *person.organization;
    }
    if (!summary) {
        for (const auto* list : {&phones, &emails, &urls}) {
            if (!list->empty()) {
                summary = list->front().value;
                break;
            }
        }
    }
    if (picked.note) person.note.emplace(clean(*picked.note));

    // Birthday: midnight of the day in the device's time zone; an impossible date is skipped.
    if (picked.birthday)
        if (auto date = vcard::readDate(*picked.birthday, "yyyyMMdd")) person.birthday = *date;

    person.addresses.clear();
    if (picked.address) {
        const std::array<std::string_view, 7>& parts = *picked.address;
        const std::string_view postOfficeBox = trimmedView(parts[0]);
        const std::string_view extended = trimmedView(parts[1]);
        person.addresses.reserve(1);
        PostalAddress& address = person.addresses.emplace_back().value;
        if (extended.empty() && postOfficeBox.empty()) {
            address.street.emplace(clean(parts[2]));
        } else {
            std::string street(parts[2]);
            if (!extended.empty()) {
                street += ", ";
                street += extended;
            }
            if (!postOfficeBox.empty()) {
                street += ", ";
                street += postOfficeBox;
            }
            address.street.emplace(CleanedText{street, textHoldsEscapes});
        }
        address.city.emplace(clean(parts[3]));
        address.state.emplace(clean(parts[4]));
        address.zip.emplace(clean(parts[5]));
        address.country.emplace(clean(parts[6]));
    } else if (picked.onePartAddress) {
        person.addresses.reserve(1);
        PostalAddress& address = person.addresses.emplace_back().value;
        address.street.emplace(clean(*picked.onePartAddress));
        address.country.emplace();
    }

    // Every value above is trimmed already; only the two-part name was trimmed on its own.
    if (!summary) return ContactCardReading{platform::trimWhitespaceAndNewlines(platform::L("Contact Card")), card};
    return ContactCardReading{std::move(*summary), std::move(card)};
}

}  // namespace tesmora
