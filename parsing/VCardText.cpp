// Line-level work of the card readers: unfolding, quoted-printable values and their character
// sets, the address and profile clean-ups, regular-expression and date helpers.
#include <unicode/basictz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>

#include "parsing/CardLines.h"
#include "parsing/CodeParser.h"
#include "parsing/VCardReader.h"
#include "parsing/VCardSupport.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Text.h"

namespace tesmora {

namespace {

// The platform's newline characters: LF, VT, FF, CR, NEL, LINE and PARAGRAPH SEPARATOR.
bool isLineEnd(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The regular expressions' \s: tab, line feed, form feed, carriage return and the Z categories.
bool isRegexSpace(UChar32 c) {
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r') return true;
    const int8_t type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

template <typename Pred>
std::string_view trimFront(std::string_view s, Pred pred) {
    int32_t i = 0;
    const int32_t n = static_cast<int32_t>(s.size());
    while (i < n) {
        int32_t next = i;
        UChar32 c;
        U8_NEXT(s.data(), next, n, c);
        if (c < 0 || !pred(c)) break;
        i = next;
    }
    return s.substr(static_cast<std::size_t>(i));
}

template <typename Pred>
std::string_view trimBack(std::string_view s, Pred pred) {
    int32_t end = static_cast<int32_t>(s.size());
    while (end > 0) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(s.data(), 0, prev, c);
        if (c < 0 || !pred(c)) break;
        end = prev;
    }
    return s.substr(0, static_cast<std::size_t>(end));
}

std::string_view trimLineEnds(std::string_view s) {
    return trimBack(trimFront(s, isLineEnd), isLineEnd);
}

// Whether the text, upper-cased, holds "QUOTED-PRINTABLE". ASCII letters are compared without
// case; a text with other characters is upper-cased in full (some of them, such as the dotless
// i, upper-case to ASCII letters).
bool mentionsQuotedPrintable(std::string_view text) {
    static constexpr std::string_view kWord = "QUOTED-PRINTABLE";
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return platform::toUpper(text).find(kWord) != std::string::npos;
    for (std::size_t i = 0; i + kWord.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < kWord.size() && std::toupper(static_cast<unsigned char>(text[i + k])) == kWord[k]) ++k;
        if (k == kWord.size()) return true;
    }
    return false;
}

// True when the property part of a line (before its first colon) marks a quoted-printable value.
bool isQuotedPrintableLine(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    return mentionsQuotedPrintable(line.substr(0, colon));
}

bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes read as UTF-8 when they are valid UTF-8, otherwise as Latin 1.
std::string utf8OrLatin1(const std::string& bytes) {
    if (platform::isValidUtf8(bytes)) return bytes;
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) platform::appendUtf8(out, b);  // Latin 1 is the first 256 code points
    return out;
}

constexpr const char* kLatin1 = "ISO-8859-1";

}  // namespace

std::string VCardReader::unfoldVCard(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        if (first) {
            lines.emplace_back(trimLineEnds(piece));
            first = false;
        } else if (!lines.back().empty() && lines.back().back() == '=' && isQuotedPrintableLine(lines.back())) {
            // A soft line break of a quoted-printable value: the value goes on with this piece as
            // written (its leading white space belongs to the value).
            lines.back().pop_back();
            lines.back() += trimLineEnds(piece);
        } else if (std::string_view rest = trimFront(piece, isRegexSpace); rest.size() != piece.size()) {
            lines.back() += trimLineEnds(rest);
        } else {
            lines.emplace_back(trimLineEnds(piece));
        }
        start = end + 1;
    }
    return platform::join(lines, "\n");
}

std::optional<std::string> VCardReader::determineQuotedPrintableStringEncoding(std::string_view parameters) {
    if (!mentionsQuotedPrintable(parameters)) return std::nullopt;
    const std::string charset = vcard::charsetName(parameters);
    if (charset.empty()) return std::string();  // no charset: UTF-8, or Latin 1
    // Registered names and aliases, matched as the converters match them (case, '-' and '_'
    // do not count): "Shift_JIS", "SHIFT-JIS", "CP-1252", "macintosh" ...
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open(charset.c_str(), &status);
    if (U_FAILURE(status) || !conv) return std::string(kLatin1);
    std::string name = ucnv_getName(conv, &status);
    ucnv_close(conv);
    if (U_FAILURE(status) || name.empty()) return std::string(kLatin1);
    return name;
}

std::string VCardReader::decodeQuotedPrintableString(std::string_view text, const std::string& encoding) {
    // Runs of ASCII characters and "=XX" sequences are bytes in the value's character set; a
    // character outside ASCII (already text) stays as it is. A "=" followed by two letters or
    // digits that are not hexadecimal makes the value undecodable: it is then kept as written.
    std::string out;
    std::string bytes;
    auto flush = [&]() -> bool {
        if (bytes.empty()) return true;
        std::optional<std::string> decoded;
        if (encoding.empty()) {
            decoded = utf8OrLatin1(bytes);
        } else {
            decoded = platform::decodeStrictly(bytes, encoding.c_str());
        }
        if (!decoded) return false;
        out += *decoded;
        bytes.clear();
        return true;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '=' && i + 2 < text.size() && isAsciiAlnum(text[i + 1]) && isAsciiAlnum(text[i + 2])) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::string(text);
            bytes.push_back(static_cast<char>(hi * 16 + lo));
            i += 3;
        } else if (static_cast<unsigned char>(c) < 0x80) {
            bytes.push_back(c);
            ++i;
        } else {
            if (!flush()) return std::string(text);
            std::size_t j = i + 1;
            while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
            out.append(text.substr(i, j - i));
            i = j;
        }
    }
    if (!flush()) return std::string(text);
    return out;
}

std::string VCardReader::cleanAlternateAddressString(std::string_view text) {
    // Every ';' or ',', with or without one following space, becomes ", " (a second following
    // space stays after it).
    std::string s = platform::replaceAll(text, ";", ",");
    s = platform::replaceAll(s, ", ", ",");
    s = platform::replaceAll(s, ",", ", ");
    return platform::trimWhitespaceAndNewlines(s);
}

std::string VCardReader::cleanSocialProfileString(std::string_view text) {
    static const char* const kPrefixes[] = {
        "http://twitter.com/",         "https://twitter.com/",          "http://facebook.com/",
        "https://facebook.com/",       "http://www.flickr.com/photos/", "https://www.flickr.com/photos/",
        "http://www.linkedin.com/in/", "https://www.linkedin.com/in/",  "http://www.myspace.com/",
        "https://www.myspace.com/",
    };
    std::string s(text);
    for (const char* prefix : kPrefixes) s = platform::replaceAll(s, prefix, "");
    s = platform::replaceAll(s, "/", "");
    return platform::trimWhitespaceAndNewlines(s);
}

namespace vcard {

namespace {

bool isCharsetNameChar(char c) {
    return isAsciiAlnum(c) || c == '_' || c == '.' || c == '+' || c == '-';
}

}  // namespace

std::string charsetName(std::string_view parameters) {
    if (!isAsciiText(parameters) || parameters.find_first_of("\n\r\v\f") != std::string_view::npos) {
        static const TextPattern charsetPattern(R"(.*CHARSET="?([a-zA-Z0-9_.+-]+).*)", kLineOptions);
        const auto m = charsetPattern.first(parameters);
        return m ? m->g(1) : std::string();
    }
    // One line of ASCII: the pattern's greedy start finds the last "CHARSET=" (any case) followed
    // by a name, possibly after a quote.
    static constexpr std::string_view kKey = "CHARSET=";
    for (std::size_t end = parameters.size(); end >= kKey.size(); --end) {
        const std::size_t at = end - kKey.size();
        std::size_t k = 0;
        while (k < kKey.size() && std::toupper(static_cast<unsigned char>(parameters[at + k])) == kKey[k]) ++k;
        if (k != kKey.size()) continue;
        std::size_t from = end;
        if (from < parameters.size() && parameters[from] == '"' && from + 1 < parameters.size() &&
            isCharsetNameChar(parameters[from + 1]))
            ++from;
        std::size_t to = from;
        while (to < parameters.size() && isCharsetNameChar(parameters[to])) ++to;
        if (to > from) return std::string(parameters.substr(from, to - from));
    }
    return {};
}

std::optional<Groups> firstMatch(std::string_view pattern, std::string_view text, int options) {
    return TextPattern::cached(pattern, options)->first(text);
}

std::optional<std::string> encodingOf(const std::optional<std::string>& parameters) {
    if (!parameters) return std::nullopt;
    return VCardReader::determineQuotedPrintableStringEncoding(*parameters);
}

std::string decodedIfNeeded(const std::string& value, const std::optional<std::string>& encoding) {
    if (!encoding) return value;
    return VCardReader::decodeQuotedPrintableString(value, *encoding);
}

std::string prepared(const std::string& value, const std::optional<std::string>& encoding) {
    return CodeParser::cleanEscapes(decodedIfNeeded(value, encoding));
}

std::string deviceTimeZone() {
    return platform::hostTimeZone();
}

bool systemVersionAtLeast5() {
    const auto parts = platform::split(platform::DeviceProfile::current().systemVersion, ".");
    const int major = parts.empty() ? 0 : std::atoi(parts[0].c_str());
    return major >= 5;
}

// The days from 1970-01-01 to a day of the proleptic Gregorian calendar.
int64_t daysSinceEpoch(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

namespace {

// A date format and a calendar of its own for one pattern in one zone.
struct DateReader {
    std::unique_ptr<icu::SimpleDateFormat> format;
    std::unique_ptr<icu::Calendar> calendar;
    // The zone's distance from UTC in milliseconds when it never changes (a zone without
    // transitions, such as UTC or Etc/GMT+5); nothing for any other zone.
    std::optional<int32_t> fixedOffset;
    // In any other zone, the calendar's latest answers, by the fields they were asked for (packed
    // into one number, 0 for a slot not used yet): the date, or nothing for a rejected one.
    struct Answer {
        uint64_t fields = 0;
        std::optional<UDate> date;
    };
    std::array<Answer, 32> answers{};
    // The last stretch of time found in such a zone between two of its transitions (from its
    // first millisecond up to the next transition), in which its offset stays the same.
    struct Stretch {
        UDate from = 0;
        UDate to = 0;
        int32_t offset = 0;
    };
    std::optional<Stretch> stretch;
};

// The fields of a date packed into one number (none is 0): year, month, day, hour, minute and
// second as decimal digits.
uint64_t packed(const std::array<int, 6>& f) {
    uint64_t out = 0;
    for (const int v : f) out = out * 100 + static_cast<uint64_t>(v);
    return out * 10 + 1;
}

// The offset of a zone that has no transitions at all, read from the zone itself.
std::optional<int32_t> offsetNeverChanging(const icu::TimeZone& zone) {
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone);
    if (!basic || zone.useDaylightTime()) return std::nullopt;
    icu::TimeZoneTransition transition;
    // Earlier than any date a calendar holds.
    constexpr UDate kBeforeEverything = -1.0e18;
    if (basic->getNextTransition(kBeforeEverything, true, transition)) return std::nullopt;
    return zone.getRawOffset();
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The date and time on the wall clock as milliseconds since 1970 (as if in UTC), for a year after
// the calendar's change from the Julian calendar (15 October 1582): nothing for a field out of
// range or a day the month does not have, which the strict calendar rejects.
std::optional<UDate> wallClock(const std::array<int, 6>& f) {
    const auto [year, month, day, hour, minute, second] = f;
    static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    if (day > kDaysInMonth[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0)) return std::nullopt;
    const int64_t seconds = daysSinceEpoch(year, month, day) * 86400 + (hour * 60 + minute) * 60 + second;
    return static_cast<UDate>(seconds * 1000);
}

// The date of a wall-clock time in a zone that changes its offset, where the zone's transitions
// are far from it: the time less the offset of the stretch it falls in, when that stretch goes on
// for more than two days on either side. No other offset of the zone can then lead to the same
// wall-clock time (offsets differ by far less than two days) and the time is not skipped, so the
// strict calendar gives the same date. Nothing near a transition (the calendar decides).
std::optional<UDate> dateFarFromTransitions(DateReader& reader, UDate wall) {
    constexpr UDate kMargin = 2 * 86400000.0;
    auto within = [wall, kMargin](const DateReader::Stretch& stretch) -> std::optional<UDate> {
        const UDate date = wall - stretch.offset;
        if (date >= stretch.from + kMargin && date < stretch.to - kMargin) return date;
        return std::nullopt;
    };
    if (reader.stretch)
        if (const auto date = within(*reader.stretch)) return date;
    const auto* zone = dynamic_cast<const icu::BasicTimeZone*>(&reader.format->getTimeZone());
    if (!zone) return std::nullopt;
    // The stretch around the time less the offset the zone has at the wall-clock time read as UTC
    // (a guess: `within` tells whether it was right).
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t daylight = 0;
    zone->getOffset(wall, false, raw, daylight, status);
    if (U_FAILURE(status)) return std::nullopt;
    const UDate guess = wall - (raw + daylight);
    zone->getOffset(guess, false, raw, daylight, status);
    if (U_FAILURE(status)) return std::nullopt;
    DateReader::Stretch stretch;
    stretch.offset = raw + daylight;
    icu::TimeZoneTransition transition;
    stretch.from = zone->getPreviousTransition(guess, true, transition) ? transition.getTime() : -1.0e18;
    stretch.to = zone->getNextTransition(guess, false, transition) ? transition.getTime() : 1.0e18;
    reader.stretch = stretch;
    return within(stretch);
}

// The number written by n ASCII digits at s, or -1 when one of them is not a digit.
int digits(std::string_view s, std::size_t at, std::size_t n) {
    int value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

// The date and time fields of a text written wholly in digits in one of the readers' three
// patterns: year, month, day, hour, minute, second; nothing for any other text or pattern.
std::optional<std::array<int, 6>> fixedFields(std::string_view text, std::string_view pattern) {
    std::array<int, 6> f{0, 0, 0, 0, 0, 0};
    if (pattern == "yyyyMMdd" && text.size() == 8) {
        f = {digits(text, 0, 4), digits(text, 4, 2), digits(text, 6, 2), 0, 0, 0};
    } else if (pattern == "yyyyMMddHHmmss" && text.size() == 14) {
        f = {digits(text, 0, 4), digits(text, 4, 2),  digits(text, 6, 2),
             digits(text, 8, 2), digits(text, 10, 2), digits(text, 12, 2)};
    } else if (pattern == "yyyy-MM-dd" && text.size() == 10 && text[4] == '-' && text[7] == '-') {
        f = {digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2), 0, 0, 0};
    } else {
        return std::nullopt;
    }
    for (const int v : f)
        if (v < 0) return std::nullopt;
    return f;
}

// A reader for a pattern in a zone, added under `key`; the map's end when the pattern cannot be
// read.
std::map<std::string, DateReader>::iterator makeReader(std::map<std::string, DateReader>& readers, std::string key,
                                                       std::string_view pattern, const std::string& zoneName) {
    UErrorCode status = U_ZERO_ERROR;
    DateReader reader;
    reader.format = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
        icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return readers.end();
    reader.format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneName)));
    reader.format->setLenient(false);
    reader.calendar.reset(reader.format->getCalendar()->clone());
    if (!reader.calendar) return readers.end();
    reader.fixedOffset = offsetNeverChanging(reader.format->getTimeZone());
    return readers.emplace(std::move(key), std::move(reader)).first;
}

// A date written in the pattern read by its reader.
std::optional<double> readWith(DateReader& reader, std::string_view text, std::string_view pattern) {
    if (const auto f = fixedFields(text, pattern)) {
        // In a zone that never changes its offset, a Gregorian date is counted here: the same
        // arithmetic as the calendar's, without its field resolution.
        const std::optional<UDate> wall = (*f)[0] >= 1583 ? wallClock(*f) : std::nullopt;
        if (wall && reader.fixedOffset) return (*wall - *reader.fixedOffset) / 1000.0;
        // In any other zone, the same where its offset is steady.
        if (wall)
            if (const auto date = dateFarFromTransitions(reader, *wall)) return *date / 1000.0;
        // Otherwise the calendar answers, once for the same fields while its answer is kept.
        const uint64_t fields = packed(*f);
        DateReader::Answer& answer = reader.answers[(fields * 0x9E3779B97F4A7C15u) >> 59];
        if (answer.fields != fields) {
            icu::Calendar& calendar = *reader.calendar;
            calendar.clear();
            calendar.set((*f)[0], (*f)[1] - 1, (*f)[2], (*f)[3], (*f)[4], (*f)[5]);
            UErrorCode status = U_ZERO_ERROR;
            const UDate date = calendar.getTime(status);
            answer.fields = fields;
            answer.date = U_FAILURE(status) ? std::nullopt : std::optional<UDate>(date);
        }
        if (!answer.date) return std::nullopt;
        return *answer.date / 1000.0;
    }
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition position(0);
    const UDate date = reader.format->parse(u, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != u.length()) return std::nullopt;
    return date / 1000.0;
}

}  // namespace

std::optional<double> readDate(std::string_view text, std::string_view pattern, const std::string& zone) {
    // Read as platform::parseDate reads (en_US_POSIX, strict, the whole text). The format and its
    // calendar are made once per pattern and zone; a text of digits in one of the fixed patterns
    // goes straight into the strict calendar, which accepts and rejects exactly what the format
    // would (an impossible day, hour or wall-clock time in a daylight-saving gap is an error).
    constexpr std::size_t kMostKept = 64;
    thread_local std::map<std::string, DateReader> readers;
    // The reader used last, and its key: a card's dates are mostly read with one pattern in one
    // zone, one after the other.
    thread_local std::map<std::string, DateReader>::iterator latest = readers.end();
    // When the latest reader is the one for the device's zone: the zone changes counted when it
    // was found (the device's zone is the same while the count is); otherwise none.
    constexpr uint64_t kNotTheDevicesZone = UINT64_MAX;
    thread_local uint64_t latestForDeviceAfter = kNotTheDevicesZone;
    auto latestHasPattern = [&] {
        const std::string& key = latest->first;
        return key.size() > pattern.size() && key[pattern.size()] == '\n' &&
               key.compare(0, pattern.size(), pattern) == 0;
    };
    // A date in the device's zone right after another with the same pattern (a card's, a list of
    // cards') needs neither the zone's name nor a look for its reader.
    if (zone.empty() && latest != readers.end() && latestForDeviceAfter == platform::hostTimeZoneChanges() &&
        latestHasPattern())
        return readWith(latest->second, text, pattern);
    const uint64_t changes = platform::hostTimeZoneChanges();  // before the zone is detected
    const std::string zoneName = zone.empty() ? deviceTimeZone() : zone;
    auto isLatest = [&] {
        if (latest == readers.end()) return false;
        const std::string& key = latest->first;
        return key.size() == pattern.size() + 1 + zoneName.size() && latestHasPattern() &&
               key.compare(pattern.size() + 1, zoneName.size(), zoneName) == 0;
    };
    auto it = latest;
    if (!isLatest()) {
        std::string key(pattern);
        key += '\n';
        key += zoneName;
        it = readers.find(key);
        if (it == readers.end()) {
            if (readers.size() >= kMostKept) {
                readers.clear();
                latest = readers.end();
            }
            it = makeReader(readers, std::move(key), pattern, zoneName);
            if (it == readers.end()) {
                latestForDeviceAfter = kNotTheDevicesZone;
                return std::nullopt;
            }
        }
        latest = it;
    }
    latestForDeviceAfter = zone.empty() ? changes : kNotTheDevicesZone;
    return readWith(it->second, text, pattern);
}

}  // namespace vcard

}  // namespace tesmora
