#include "parsing/HandPatterns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "platform/foundation/Text.h"

namespace tesmora::handpatterns {

namespace {

constexpr std::size_t kAbsent = std::string_view::npos;

struct Range {
    std::size_t begin = kAbsent;
    std::size_t end = kAbsent;
};

// Whether the bytes are well-formed UTF-8 (most texts are ASCII).
bool wellFormed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return platform::isValidUtf8(bytes.substr(i));
    return true;
}

// Storage given back for the groups of this thread's next match (see giveBack).
thread_local MatchGroups spareGroups;

// The groups cut from the text, the first range being the whole match (left empty when only the
// parts are wanted); a range that did not take part is absent. The checks compare bytes as the
// expressions compare characters, ill-formed bytes included (they never match a character the
// checks look for, as their replacement does not); but an expression's groups hold the
// replacement, so a match over ill-formed bytes is left to the expression.
Answer matched(std::string_view text, Groups groups, std::initializer_list<Range> ranges) {
    const Range whole = *ranges.begin();
    if (!wellFormed(text.substr(whole.begin, whole.end - whole.begin))) return std::nullopt;
    MatchGroups m = std::move(spareGroups);
    m.groups.resize(ranges.size());
    auto group = m.groups.begin();
    for (const Range& r : ranges) {
        std::optional<std::string>& cut = *group++;
        if (&r == ranges.begin() && groups == Groups::Parts) {
            if (cut)
                cut->clear();
            else
                cut.emplace();
        } else if (r.begin == kAbsent) {
            cut.reset();
        } else if (cut) {
            cut->assign(text.substr(r.begin, r.end - r.begin));
        } else {
            cut.emplace(text.substr(r.begin, r.end - r.begin));
        }
    }
    return Answer(std::move(m));
}

const Answer kNoMatch = Answer(std::optional<MatchGroups>());

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAsciiAlnumOrHyphen(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

enum class Compared { Yes, No, CannotTell };

// Whether the text holds the word (lower-case ASCII) at `at`, in any letter case.
Compared wordAt(std::string_view text, std::size_t at, std::string_view word) {
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (at + k >= text.size()) return Compared::No;
        const char c = text[at + k];
        if (static_cast<unsigned char>(c) >= 0x80)
            return foldingToAsciiAt(text, at + k) ? Compared::CannotTell : Compared::No;
        if (asciiLower(c) != word[k]) return Compared::No;
    }
    return Compared::Yes;
}

// Whether the text starts with `word` (ASCII, lower case); when it does not, `otherwise` is what
// the check answers: no match, or that it cannot tell.
bool startsWithWord(std::string_view text, std::string_view word, Answer& otherwise) {
    switch (wordAt(text, 0, word)) {
    case Compared::Yes: return true;
    case Compared::No: otherwise = kNoMatch; return false;
    case Compared::CannotTell: otherwise = std::nullopt; return false;
    }
    return false;
}

// The length of the line end at `at` (LF, VT, FF, CR, NEL, LS, PS), 0 when there is none.
std::size_t lineEndAt(std::string_view text, std::size_t at) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (b >= 0x0A && b <= 0x0D) return 1;
    if (b == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) return 2;
    if (b == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[at + 2]) == 0xA8 || static_cast<unsigned char>(text[at + 2]) == 0xA9))
        return 3;
    return 0;
}

// The first line end at or after `from` (the text's end when none).
std::size_t lineEnd(std::string_view text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b > 0x0D && b != 0xC2 && b != 0xE2) || b < 0x0A) continue;
        if (lineEndAt(text, i)) return i;
    }
    return text.size();
}

// The end of the run of [a-zA-Z0-9-] (without regard to case; without the hyphen when
// `hyphens` is false) from `from`; nullopt when the run meets a character that folds to ASCII
// letters (the Kelvin sign and the long s belong to it).
std::optional<std::size_t> schemeRunEnd(std::string_view text, std::size_t from, bool hyphens = true) {
    std::size_t p = from;
    while (p < text.size()) {
        const char c = text[p];
        if (static_cast<unsigned char>(c) >= 0x80) {
            if (foldingToAsciiAt(text, p)) return std::nullopt;
            break;
        }
        if (!isAsciiAlnumOrHyphen(c) || (!hyphens && c == '-')) break;
        ++p;
    }
    return p;
}

std::size_t digitsRunEnd(std::string_view text, std::size_t from) {
    std::size_t p = from;
    while (p < text.size() && ((text[p] >= '0' && text[p] <= '9') || text[p] == '.' || text[p] == '-')) ++p;
    return p;
}

// An optional "URL:" before the body that starts at the given place, as (URL:)? tries it.
template <typename Body>
Answer afterOptionalUrlWord(std::string_view text, Body body) {
    switch (wordAt(text, 0, "url:")) {
    case Compared::CannotTell: return std::nullopt;
    case Compared::Yes: {
        Answer a = body(4);
        if (!a || *a) return a;
        break;
    }
    case Compared::No: break;
    }
    return body(0);
}

}  // namespace

void giveBack(MatchGroups&& match) {
    // Kept only while small: a long text's groups would stay with the thread.
    constexpr std::size_t kMostKept = 256;
    // A match without groups (the checks that tell only whether there is one) has nothing to keep.
    if (match.groups.capacity() == 0 || match.groups.capacity() > 16) return;
    for (const std::optional<std::string>& group : match.groups)
        if (group && group->capacity() > kMostKept) return;
    spareGroups = std::move(match);
}

std::size_t foldingToAsciiAt(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t k) { return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u; };
    switch (byte(0)) {
    case 0xC3: return byte(1) == 0x9F ? 2 : 0;                     // sharp s
    case 0xC4: return byte(1) == 0xB0 ? 2 : 0;                     // capital I with dot above
    case 0xC5: return byte(1) == 0xBF || byte(1) == 0x89 ? 2 : 0;  // long s; n after apostrophe
    case 0xC7: return byte(1) == 0xB0 ? 2 : 0;                     // j with caron
    case 0xE1:
        return byte(1) == 0xBA && byte(2) >= 0x96 && byte(2) <= 0x9E &&  // h, t, w, y, a with marks;
                       (byte(2) <= 0x9A || byte(2) == 0x9E)              // capital sharp s
                   ? 3
                   : 0;
    case 0xE2: return byte(1) == 0x84 && byte(2) == 0xAA ? 3 : 0;                     // Kelvin sign
    case 0xEF: return byte(1) == 0xAC && byte(2) >= 0x80 && byte(2) <= 0x86 ? 3 : 0;  // Latin ligatures
    default: return 0;
    }
}

bool holdsFoldingToAscii(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Eight ASCII bytes at a time are passed over (every such character starts at 0xC3 or above).
        if (i % 8 == 0 && text.size() - i >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, text.data() + i, 8);
            if ((chunk & 0x8080808080808080ull) == 0) {
                i += 7;
                continue;
            }
        }
        if (static_cast<unsigned char>(text[i]) >= 0xC3 && foldingToAsciiAt(text, i)) return true;
    }
    return false;
}

Answer webAddress(std::string_view text, Groups groups) {
    return afterOptionalUrlWord(text, [&](std::size_t at) -> Answer {
        const Compared http = wordAt(text, at, "http");
        if (http != Compared::Yes) return http == Compared::No ? kNoMatch : std::nullopt;
        std::size_t p = at + 4;
        switch (wordAt(text, p, "s")) {
        case Compared::CannotTell: return std::nullopt;
        case Compared::Yes: ++p; break;
        case Compared::No: break;
        }
        const Compared separator = wordAt(text, p, "://");
        if (separator != Compared::Yes) return separator == Compared::No ? kNoMatch : std::nullopt;
        p += 3;
        const std::size_t end = lineEnd(text, p);
        if (end == p) return kNoMatch;
        return matched(text, groups, {{0, end}, at == 0 ? Range{} : Range{0, 4}, {at, end}});
    });
}

Answer wwwAddress(std::string_view text, Groups groups) {
    return afterOptionalUrlWord(text, [&](std::size_t at) -> Answer {
        const Compared www = wordAt(text, at, "www.");
        if (www != Compared::Yes) return www == Compared::No ? kNoMatch : std::nullopt;
        const auto run = schemeRunEnd(text, at + 4);
        if (!run) return std::nullopt;
        if (*run == at + 4 || *run >= text.size() || text[*run] != '.') return kNoMatch;
        const std::size_t end = lineEnd(text, *run + 1);
        return matched(text, groups, {{0, end}, at == 0 ? Range{} : Range{0, 4}, {at, end}});
    });
}

Answer appAddress(std::string_view text, Groups groups) {
    const auto run = schemeRunEnd(text, 0);
    if (!run) return std::nullopt;
    if (*run == 0 || text.substr(*run, 3) != "://") return kNoMatch;
    return matched(text, groups, {{0, lineEnd(text, *run + 3)}, {0, *run + 1}});
}

Answer geoLine(std::string_view text, Groups groups) {
    // The fields after the colon at `colon`, to the end of the line; nothing when they do not fit.
    auto fieldsFrom = [&](std::size_t start, Range charset, std::size_t colon) -> std::optional<Answer> {
        const std::size_t latitudeEnd = digitsRunEnd(text, colon + 1);
        if (latitudeEnd >= text.size() || (text[latitudeEnd] != ';' && text[latitudeEnd] != ',')) return std::nullopt;
        const std::size_t longitudeEnd = digitsRunEnd(text, latitudeEnd + 1);
        if (longitudeEnd < text.size() && !lineEndAt(text, longitudeEnd)) return std::nullopt;
        return matched(text, groups,
                       {{start, longitudeEnd},
                        charset,
                        {colon + 1, latitudeEnd},
                        {latitudeEnd, latitudeEnd + 1},
                        {latitudeEnd + 1, longitudeEnd}});
    };
    for (std::size_t start = 0; start < text.size();) {
        const Compared geo = wordAt(text, start, "geo");
        if (geo == Compared::CannotTell) return std::nullopt;
        if (geo == Compared::Yes) {
            const std::size_t p = start + 3;
            if (p < text.size() && text[p] == ':') {
                if (auto m = fieldsFrom(start, {}, p)) return *m;
            } else if (p < text.size() && text[p] == ';') {
                const Compared charset = wordAt(text, p + 1, "charset=");
                if (charset == Compared::CannotTell) return std::nullopt;
                const std::size_t colon = charset == Compared::Yes ? text.find(':', p + 9) : kAbsent;
                if (colon != kAbsent)
                    if (auto m = fieldsFrom(start, {p, colon}, colon)) return *m;
            }
        }
        // The next line's start.
        std::size_t end = lineEnd(text, start);
        if (end == text.size()) break;
        start = end + lineEndAt(text, end);
    }
    return kNoMatch;
}

std::optional<bool> isMeCard(std::string_view text) {
    static constexpr AsciiWord kWord("mecard:");
    if (startsWithAsciiWord(text, kWord)) return true;
    switch (wordAt(text, 0, "mecard:")) {
    case Compared::CannotTell: return std::nullopt;
    case Compared::No: return false;
    case Compared::Yes: break;
    }
    return true;
}

Answer meCard(std::string_view text, Groups groups) {
    const std::optional<bool> isCard = isMeCard(text);
    if (!isCard) return std::nullopt;
    if (!*isCard) return kNoMatch;
    return matched(text, groups, {{0, lineEnd(text, 7)}});
}

Answer telephone(std::string_view text, Groups groups) {
    if (Answer otherwise; !startsWithWord(text, "tel:", otherwise)) return otherwise;
    if (text.substr(4, 2) == "//") {
        const std::size_t end = lineEnd(text, 6);
        if (end > 6) return matched(text, groups, {{0, end}, {4, 6}, {6, end}});
    }
    const std::size_t end = lineEnd(text, 4);
    if (end == 4) return kNoMatch;
    return matched(text, groups, {{0, end}, {}, {4, end}});
}

Answer mailto(std::string_view text, Groups groups) {
    if (Answer otherwise; !startsWithWord(text, "mailto:", otherwise)) return otherwise;
    const std::size_t question = text.find('?', 7);
    if (question == kAbsent) return matched(text, groups, {{0, text.size()}, {7, text.size()}, {}});
    const std::size_t end = lineEnd(text, question + 1);
    return matched(text, groups, {{0, end}, {7, question}, {question, end}});
}

Answer encryptedText(std::string_view text, Groups groups) {
    if (Answer otherwise; !startsWithWord(text, "enc", otherwise)) return otherwise;
    Range parameters;
    std::size_t colon = 3;
    if (text.size() > 3 && text[3] == ';') {
        const std::size_t stop = text.find_first_of(":\n", 4);
        if (stop == kAbsent || text[stop] != ':') return kNoMatch;
        parameters = {3, stop};
        colon = stop;
    }
    if (colon >= text.size() || text[colon] != ':') return kNoMatch;
    const std::size_t end = lineEnd(text, colon + 1);
    if (end == colon + 1) return kNoMatch;
    return matched(text, groups, {{0, end}, parameters, {colon + 1, end}});
}

namespace {

// "\A<word>(.*)$", or "(.+)$" when the rest may not be empty: the word, then the rest of its line.
Answer wordThenLine(std::string_view text, std::string_view word, bool restNeeded, Groups groups) {
    if (Answer otherwise; !startsWithWord(text, word, otherwise)) return otherwise;
    const std::size_t end = lineEnd(text, word.size());
    if (restNeeded && end == word.size()) return kNoMatch;
    return matched(text, groups, {{0, end}, {word.size(), end}});
}

// The end of the run of [a-zA-Z0-9] (without regard to case) from `from`; nullopt when the run
// meets a character that folds to ASCII letters.
std::optional<std::size_t> lettersRunEnd(std::string_view text, std::size_t from) {
    return schemeRunEnd(text, from, false);
}

}  // namespace

Answer bookmark(std::string_view text, Groups groups) {
    if (Answer otherwise; !startsWithWord(text, "mebkm:title:", otherwise)) return otherwise;
    // The title runs to the last ";URL:" of the first line that has an address after it.
    const std::size_t end = lineEnd(text, 12);
    for (std::size_t at = end; at-- > 12;) {
        if (text[at] != ';') continue;
        const Compared url = wordAt(text, at + 1, "url:");
        if (url == Compared::CannotTell) return std::nullopt;
        if (url == Compared::Yes && at + 5 < end) return matched(text, groups, {{0, end}, {12, at}, {at + 5, end}});
    }
    for (std::size_t at = 12; at < end; ++at)
        if (foldingToAsciiAt(text, at)) return std::nullopt;
    return kNoMatch;
}

Answer venueAppLink(std::string_view text, Groups groups) {
    if (Answer otherwise; !startsWithWord(text, "foursquare://venue/", otherwise)) return otherwise;
    const auto run = lettersRunEnd(text, 19);
    if (!run) return std::nullopt;
    if (*run == 19 || (*run < text.size() && !lineEndAt(text, *run))) return kNoMatch;
    return matched(text, groups, {{0, *run}, {19, *run}});
}

Answer foursquareLink(std::string_view text, Groups groups) {
    return wordThenLine(text, "foursquare://", false, groups);
}

Answer smtpMail(std::string_view text, Groups groups) {
    if (Answer otherwise; !startsWithWord(text, "smtp:", otherwise)) return otherwise;
    const std::size_t first = text.find(':', 5);
    if (first == kAbsent) return kNoMatch;
    const std::size_t second = text.find(':', first + 1);
    if (second == kAbsent) return kNoMatch;
    return matched(text, groups, {{0, text.size()}, {5, first}, {first + 1, second}, {second + 1, text.size()}});
}

std::optional<bool> isMatMsg(std::string_view text) {
    static constexpr AsciiWord kWord("matmsg:");
    switch (startsWithAsciiWord(text, kWord) ? Compared::Yes : wordAt(text, 0, "matmsg:")) {
    case Compared::CannotTell: return std::nullopt;
    case Compared::No: return false;
    case Compared::Yes: break;
    }
    // As matched(): a match over ill-formed bytes is left to the expression.
    if (!wellFormed(text)) return std::nullopt;
    return true;
}

std::optional<bool> isWifiNetwork(std::string_view text) {
    static constexpr AsciiWord kWord("wifi:");
    switch (startsWithAsciiWord(text, kWord) ? Compared::Yes : wordAt(text, 0, "wifi:")) {
    case Compared::CannotTell: return std::nullopt;
    case Compared::No: return false;
    case Compared::Yes: break;
    }
    if (!wellFormed(text.substr(0, lineEnd(text, 5)))) return std::nullopt;
    return true;
}

Answer matMsg(std::string_view text, Groups groups) {
    if (Answer otherwise; !startsWithWord(text, "matmsg:", otherwise)) return otherwise;
    return matched(text, groups, {{0, text.size()}});
}

Answer storeLink(std::string_view text, Groups groups) {
    if (Answer otherwise; !startsWithWord(text, "itms", otherwise)) return otherwise;
    const auto run = schemeRunEnd(text, 4);
    if (!run) return std::nullopt;
    if (text.substr(*run, 3) != "://") return kNoMatch;
    const std::size_t end = lineEnd(text, *run + 3);
    return matched(text, groups, {{0, end}, {0, *run + 1}, *run == 4 ? Range{} : Range{4, *run}, {*run + 3, end}});
}

Answer facebookLink(std::string_view text, Groups groups) {
    return wordThenLine(text, "fb://", true, groups);
}

Answer yelpLink(std::string_view text, Groups groups) {
    if (Answer otherwise; !startsWithWord(text, "yelp", otherwise)) return otherwise;
    std::size_t scheme = 4;
    if (text.substr(4, 3) != "://") {
        if (text.substr(4, 4) != "4://") return kNoMatch;
        scheme = 5;
    }
    std::size_t rest = scheme + 3;
    if (rest < text.size() && text[rest] == '/') ++rest;
    const std::size_t end = lineEnd(text, rest);
    return matched(text, groups, {{0, end}, {0, scheme}, {rest, end}});
}

Answer gowallaLink(std::string_view text, Groups groups) {
    return wordThenLine(text, "gowalla://", false, groups);
}

Answer streamLink(std::string_view text, Groups groups) {
    if (Answer otherwise; !startsWithWord(text, "strmindx", otherwise)) return otherwise;
    bool cannotTell = false;
    for (const std::string_view protocol : {"http", "rtsp", "rtmp"}) {
        const Compared c = wordAt(text, 8, protocol);
        if (c == Compared::CannotTell) cannotTell = true;
        if (c != Compared::Yes || text.substr(12, 3) != "://") continue;
        const std::size_t end = lineEnd(text, 15);
        return matched(text, groups, {{0, end}, {8, 12}, {15, end}});
    }
    return cannotTell ? std::nullopt : kNoMatch;
}

Answer messengerPin(std::string_view text, Groups groups) {
    if (Answer otherwise; !startsWithWord(text, "bbm:", otherwise)) return otherwise;
    const auto run = lettersRunEnd(text, 4);
    if (!run) return std::nullopt;
    if (*run < 12 || text.substr(12, 8) != "00000000") return kNoMatch;
    const std::size_t end = lineEnd(text, 20);
    return matched(text, groups, {{0, end}, {4, 12}, {20, end}});
}

Answer wifiNetwork(std::string_view text, Groups groups) {
    return wordThenLine(text, "wifi:", false, groups);
}

Answer marketLink(std::string_view text, Groups groups) {
    return wordThenLine(text, "market://", false, groups);
}

Answer dataLink(std::string_view text, Groups groups) {
    if (Answer otherwise; !startsWithWord(text, "data:", otherwise)) return otherwise;
    const auto type = lettersRunEnd(text, 5);
    if (!type) return std::nullopt;
    if (*type == 5 || *type >= text.size() || text[*type] != '/') return kNoMatch;
    const auto subtype = lettersRunEnd(text, *type + 1);
    if (!subtype) return std::nullopt;
    if (*subtype == *type + 1 || *subtype >= text.size() || text[*subtype] != ';') return kNoMatch;
    return matched(text, groups, {{0, lineEnd(text, *subtype + 1)}});
}

namespace {

// Where the colon after "SMS", "SMSTO", "MMS" or "MMSTO" is (any letter case); when the text
// does not start with one of them, `otherwise` is what the check answers.
std::optional<std::size_t> messageColon(std::string_view text, bool mmsToo, Answer& otherwise) {
    const Compared first = wordAt(text, 0, "s");
    if (first == Compared::CannotTell || (first == Compared::No && !mmsToo)) {
        otherwise = first == Compared::CannotTell ? std::nullopt : kNoMatch;
        return std::nullopt;
    }
    if (first == Compared::No && !startsWithWord(text, "m", otherwise)) return std::nullopt;
    if (!startsWithWord(text.substr(1), "ms", otherwise)) return std::nullopt;
    // (TO)? is tried first; without it the colon must follow "SMS", where the "T" stands.
    switch (wordAt(text, 3, "to:")) {
    case Compared::CannotTell: otherwise = std::nullopt; return std::nullopt;
    case Compared::Yes: return 5;
    case Compared::No: break;
    }
    if (text.size() > 3 && text[3] == ':') return 3;
    otherwise = kNoMatch;
    return std::nullopt;
}

}  // namespace

Answer textMessageWithQuery(std::string_view text, Groups groups) {
    Answer otherwise;
    const auto colon = messageColon(text, true, otherwise);
    if (!colon) return otherwise;
    // The look-ahead: an SMS text whose first "?" or ":" after the colon is a colon.
    if (wordAt(text, 0, "s") == Compared::Yes) {
        const std::size_t stop = text.find_first_of("?:", *colon + 1);
        if (stop != kAbsent && text[stop] == ':') return kNoMatch;
    }
    const std::size_t question = text.find('?', *colon + 1);
    if (question == kAbsent) return kNoMatch;
    const bool slashes = text.substr(*colon + 1, 2) == "//";
    const std::size_t number = *colon + 1 + (slashes ? 2 : 0);
    return matched(text, groups,
                   {{0, text.size()},
                    {0, 1},
                    *colon == 5 ? Range{3, 5} : Range{},
                    slashes ? Range{*colon + 1, *colon + 3} : Range{},
                    {number, question},
                    {question, text.size()}});
}

Answer textMessage(std::string_view text, Groups groups) {
    Answer otherwise;
    const auto colon = messageColon(text, false, otherwise);
    if (!colon) return otherwise;
    // ([^:]+) needs one character; after "//" first, else from the colon on.
    auto numberAt = [&](std::size_t from) { return from < text.size() && text[from] != ':'; };
    Range slashes;
    std::size_t number = *colon + 1;
    if (text.substr(number, 2) == "//" && numberAt(number + 2)) {
        slashes = {number, number + 2};
        number += 2;
    }
    if (!numberAt(number)) return kNoMatch;
    const std::size_t numberEnd = std::min(text.find(':', number), text.size());
    const std::size_t message = numberEnd < text.size() ? numberEnd + 1 : numberEnd;
    return matched(
        text, groups,
        {{0, text.size()}, *colon == 5 ? Range{3, 5} : Range{}, slashes, {number, numberEnd}, {message, text.size()}});
}

namespace {

// Where firstField's match lies: the opener, the value and the end.
struct FieldPlace {
    std::size_t opener = kAbsent;
    std::size_t value = kAbsent;
    std::size_t end = kAbsent;
};

// The first field's place of each key (as many places as keys, at most kMostFieldKeys); nullopt
// when the check cannot tell, an opener of kAbsent when there is no such field. One pass over the
// openers answers every key as a pass of its own would: a key is settled at the first opener
// where it cannot tell or where its field starts.
template <std::size_t N>
std::array<std::optional<FieldPlace>, N> firstFieldPlaces(std::string_view text, std::string_view openers,
                                                          const std::array<std::string_view, N>& keys, char assign,
                                                          char stop) {
    static_assert(N >= 1 && N <= kMostFieldKeys);
    std::array<std::optional<FieldPlace>, N> places;
    for (std::size_t k = 0; k < N; ++k) places[k] = FieldPlace{};
    if (openers.empty()) return places;
    // The openers (one or two characters) compared byte by byte: find_first_of would ask memchr
    // about the set at every byte. Eight bytes at a time are passed over while none of them is an
    // opener.
    const char firstOpener = openers.front();
    const char lastOpener = openers.back();
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const std::uint64_t firstBytes = kOnes * static_cast<unsigned char>(firstOpener);
    const std::uint64_t lastBytes = kOnes * static_cast<unsigned char>(lastOpener);
    // The high bit of each zero byte of v, exact up to its lowest zero byte (a borrow may mark
    // bytes above it).
    auto zeroBytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    auto nextOpener = [&](std::size_t from) {
        if (openers.size() > 2) return text.find_first_of(openers, from);
        std::size_t i = from;
        for (; i < text.size() && text.size() - i >= 8; i += 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, text.data() + i, 8);
            const std::uint64_t found = zeroBytes(chunk ^ firstBytes) | zeroBytes(chunk ^ lastBytes);
            if (found == 0) continue;
            // The lowest marked byte is the first opener (the first byte is the lowest on a
            // little-endian machine; elsewhere the bytes are looked at one by one).
            if constexpr (std::endian::native == std::endian::little)
                return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
            break;
        }
        for (; i < text.size(); ++i)
            if (text[i] == firstOpener || text[i] == lastOpener) return i;
        return kAbsent;
    };
    unsigned open = (1u << N) - 1;  // the keys not settled yet
    for (std::size_t at = nextOpener(0); at != kAbsent && open != 0; at = nextOpener(at + 1)) {
        for (std::size_t index = 0; index < N; ++index) {
            if ((open & (1u << index)) == 0) continue;
            const std::string_view key = keys[index];
            switch (wordAt(text, at + 1, key)) {
            case Compared::CannotTell:
                places[index] = std::nullopt;
                open &= ~(1u << index);
                continue;
            case Compared::No: continue;
            case Compared::Yes: break;
            }
            const std::size_t value = at + 1 + key.size();
            if (value >= text.size() || text[value] != assign) continue;
            const std::size_t end = std::min(text.find(stop, value + 1), text.size());
            places[index] = FieldPlace{at, value + 1, end};
            open &= ~(1u << index);
        }
    }
    return places;
}

std::optional<FieldPlace> firstFieldPlace(std::string_view text, std::string_view openers, std::string_view key,
                                          char assign, char stop) {
    return firstFieldPlaces<1>(text, openers, {key}, assign, stop)[0];
}

// A field's value as a view of the text from its place.
std::optional<std::optional<std::string_view>> fieldValueAt(std::string_view text,
                                                            const std::optional<FieldPlace>& place) {
    if (!place) return std::nullopt;
    if (place->opener == kAbsent) return std::optional<std::string_view>();
    // As firstField: a match over ill-formed bytes is left to the expression.
    if (!wellFormed(text.substr(place->opener, place->end - place->opener))) return std::nullopt;
    return std::optional<std::string_view>(text.substr(place->value, place->end - place->value));
}

}  // namespace

Answer firstField(std::string_view text, std::string_view openers, std::string_view key, char assign, char stop,
                  Groups groups) {
    const std::optional<FieldPlace> place = firstFieldPlace(text, openers, key, assign, stop);
    if (!place) return std::nullopt;
    if (place->opener == kAbsent) return kNoMatch;
    return matched(text, groups,
                   {{place->opener, place->end}, {place->opener, place->opener + 1}, {place->value, place->end}});
}

std::optional<std::optional<std::string_view>> firstFieldValue(std::string_view text, std::string_view openers,
                                                               std::string_view key, char assign, char stop) {
    return fieldValueAt(text, firstFieldPlace(text, openers, key, assign, stop));
}

FieldValues firstFieldValues(std::string_view text, std::string_view openers,
                             std::initializer_list<std::string_view> keys, char assign, char stop) {
    FieldValues values;
    auto readAll = [&](const auto& places) {
        for (std::size_t k = 0; k < places.size(); ++k) values[k] = fieldValueAt(text, places[k]);
    };
    const std::string_view* key = keys.begin();
    switch (keys.size()) {
    case 1: readAll(firstFieldPlaces<1>(text, openers, {key[0]}, assign, stop)); break;
    case 2: readAll(firstFieldPlaces<2>(text, openers, {key[0], key[1]}, assign, stop)); break;
    case 3: readAll(firstFieldPlaces<3>(text, openers, {key[0], key[1], key[2]}, assign, stop)); break;
    case 4: readAll(firstFieldPlaces<4>(text, openers, {key[0], key[1], key[2], key[3]}, assign, stop)); break;
    default: break;
    }
    return values;
}

// ---- Addresses of the outside services ----
//
// Read by hand only in a text wholly in ASCII (no character there folds to another) and for a
// host of printable ASCII; any other text or host is left to the expression. The host is given
// in lower case.

namespace {

bool isAsciiOnly(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isPrintableAscii(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

bool isLetterOrDot(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.';
}

// A host that [a-zA-Z\.]* before it may run into: only letters and dots.
bool isLettersAndDots(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), isLetterOrDot);
}

bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The end of the run of bytes the predicate accepts, from `from`.
template <typename Accept>
std::size_t runEnd(std::string_view text, std::size_t from, Accept accept) {
    std::size_t p = from;
    while (p < text.size() && accept(text[p])) ++p;
    return p;
}

// "http://" or "https://" at `at`: the end of it, or kAbsent.
std::size_t afterWebScheme(std::string_view text, std::size_t at) {
    if (wordAt(text, at, "http") != Compared::Yes) return kAbsent;
    std::size_t p = at + 4;
    if (wordAt(text, p, "s") == Compared::Yes) ++p;
    return wordAt(text, p, "://") == Compared::Yes ? p + 3 : kAbsent;
}

// Where a host written after a run of [a-zA-Z\.]* from `from` starts, followed by `after`:
// the run must end where the host does (its next character, "/", is not of the run), so there is
// at most one such place. kAbsent when there is none.
std::size_t hostAfterLettersAndDots(std::string_view text, std::size_t from, std::string_view host,
                                    std::string_view after) {
    const std::size_t end = runEnd(text, from, isLetterOrDot);
    if (end - from < host.size()) return kAbsent;
    const std::size_t start = end - host.size();
    if (wordAt(text, start, host) != Compared::Yes || wordAt(text, end, after) != Compared::Yes) return kAbsent;
    return start;
}

bool isCoordinateByte(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

Answer mapLink(std::string_view text, std::string_view host, Groups groups) {
    if (!isAsciiOnly(text) || !isPrintableAscii(host)) return std::nullopt;
    return afterOptionalUrlWord(text, [&](std::size_t at) -> Answer {
        const std::size_t scheme = afterWebScheme(text, at);
        if (scheme == kAbsent || wordAt(text, scheme, host) != Compared::Yes) return kNoMatch;
        const std::size_t from = scheme + host.size();
        const std::size_t line = lineEnd(text, from);
        // .* is greedy: the last place on the line where the rest matches.
        for (std::size_t p = line; p-- > from;) {
            if (wordAt(text, p, "q=") != Compared::Yes || isWordByte(text[p - 1])) continue;
            const std::size_t latitude = p + 2;
            const std::size_t latitudeEnd = runEnd(text, latitude, isCoordinateByte);
            if (latitudeEnd == latitude) continue;
            std::size_t longitude = kAbsent;
            if (wordAt(text, latitudeEnd, "%2c") == Compared::Yes)
                longitude = latitudeEnd + 3;
            else if (latitudeEnd < text.size() && text[latitudeEnd] == ',')
                longitude = latitudeEnd + 1;
            if (longitude == kAbsent) continue;
            const std::size_t longitudeEnd = runEnd(text, longitude, isCoordinateByte);
            if (longitudeEnd == longitude) continue;
            // .*?%28 takes the first "%28" on the line, (.*)%29 the last "%29" after it.
            const std::string_view rest = text.substr(0, line);
            const std::size_t open = rest.find("%28", longitudeEnd);
            if (open == kAbsent) continue;
            const std::size_t close = rest.rfind("%29");
            if (close == kAbsent || close < open + 3) continue;
            return matched(text, groups,
                           {{0, close + 3},
                            at == 0 ? Range{} : Range{0, 4},
                            {at, scheme},
                            {latitude, latitudeEnd},
                            {latitudeEnd, longitude},
                            {longitude, longitudeEnd},
                            {open + 3, close}});
        }
        return kNoMatch;
    });
}

Answer altMapLink(std::string_view text, std::string_view host, Groups groups) {
    if (!isAsciiOnly(text) || !isPrintableAscii(host)) return std::nullopt;
    return afterOptionalUrlWord(text, [&](std::size_t at) -> Answer {
        const std::size_t scheme = afterWebScheme(text, at);
        if (scheme == kAbsent || wordAt(text, scheme, host) != Compared::Yes ||
            wordAt(text, scheme + host.size(), "/maps/") != Compared::Yes)
            return kNoMatch;
        const std::size_t from = scheme + host.size() + 6;
        const std::size_t line = lineEnd(text, from);
        for (std::size_t p = line; p-- > from;) {
            if (wordAt(text, p, "cp=") != Compared::Yes || isWordByte(text[p - 1])) continue;
            const std::size_t latitude = p + 3;
            const std::size_t latitudeEnd = runEnd(text, latitude, isCoordinateByte);
            if (latitudeEnd == latitude || latitudeEnd >= text.size() || text[latitudeEnd] != '~') continue;
            const std::size_t longitude = latitudeEnd + 1;
            const std::size_t longitudeEnd = runEnd(text, longitude, isCoordinateByte);
            if (longitudeEnd == longitude) continue;
            return matched(text, groups,
                           {{0, longitudeEnd},
                            at == 0 ? Range{} : Range{0, 4},
                            {at, scheme},
                            {latitude, latitudeEnd},
                            {longitude, longitudeEnd}});
        }
        return kNoMatch;
    });
}

Answer tweetLink(std::string_view text, std::string_view host, Groups groups) {
    if (!isAsciiOnly(text) || !isLettersAndDots(host)) return std::nullopt;
    return afterOptionalUrlWord(text, [&](std::size_t at) -> Answer {
        const std::size_t scheme = afterWebScheme(text, at);
        if (scheme == kAbsent) return kNoMatch;
        const std::size_t start = hostAfterLettersAndDots(text, scheme, host, "/home");
        if (start == kAbsent) return kNoMatch;
        const std::size_t from = start + host.size() + 5;
        const std::size_t line = lineEnd(text, from);
        for (std::size_t p = line; p-- > from;) {
            if ((text[p] != '?' && text[p] != '&') || wordAt(text, p + 1, "status=") != Compared::Yes) continue;
            const std::size_t status = p + 8;
            // [^&]* runs over line ends.
            const std::size_t statusEnd = std::min(text.find('&', status), text.size());
            return matched(text, groups,
                           {{0, statusEnd},
                            at == 0 ? Range{} : Range{0, 4},
                            {at, statusEnd},
                            {scheme, start},
                            {p, p + 1},
                            {status, statusEnd}});
        }
        return kNoMatch;
    });
}

Answer videoLink(std::string_view text, std::string_view host, std::string_view shortHost, Groups groups) {
    if (!isAsciiOnly(text) || !isLettersAndDots(host) || !isPrintableAscii(shortHost)) return std::nullopt;
    auto isIdByte = [](char c) { return isAsciiAlnumOrHyphen(c) || c == '_'; };
    return afterOptionalUrlWord(text, [&](std::size_t at) -> Answer {
        // The groups 3 to 6 of the forms after "http://" (absent for "youtube://"), and where the
        // identifier starts.
        Range inner, run, page, separator;
        std::size_t id = kAbsent;
        std::size_t prefixEnd = kAbsent;  // the end of group 2
        if (wordAt(text, at, "youtube://") == Compared::Yes) {
            id = at + 10;
            prefixEnd = id;
            if (runEnd(text, id, isIdByte) == id) id = kAbsent;
        } else if (const std::size_t scheme = afterWebScheme(text, at); scheme != kAbsent) {
            // The watch page or the "v/" form on the host, else the short host.
            if (const std::size_t start = hostAfterLettersAndDots(text, scheme, host, "/"); start != kAbsent) {
                const std::size_t path = start + host.size() + 1;
                if (wordAt(text, path, "watch") == Compared::Yes) {
                    const std::size_t line = lineEnd(text, path + 5);
                    for (std::size_t p = line; p-- > path + 5;) {
                        if ((text[p] != '?' && text[p] != '&') || wordAt(text, p + 1, "v=") != Compared::Yes ||
                            runEnd(text, p + 3, isIdByte) == p + 3)
                            continue;
                        id = p + 3;
                        separator = {p, p + 1};
                        break;
                    }
                }
                if (id == kAbsent && wordAt(text, path, "v/") == Compared::Yes &&
                    runEnd(text, path + 2, isIdByte) > path + 2)
                    id = path + 2;
                if (id != kAbsent) {
                    run = {scheme, start};
                    page = {path, id};
                }
            }
            if (id == kAbsent && wordAt(text, scheme, shortHost) == Compared::Yes &&
                wordAt(text, scheme + shortHost.size(), "/") == Compared::Yes &&
                runEnd(text, scheme + shortHost.size() + 1, isIdByte) > scheme + shortHost.size() + 1)
                id = scheme + shortHost.size() + 1;
            if (id != kAbsent) inner = {scheme, id};
            prefixEnd = id;
        }
        if (id == kAbsent) return kNoMatch;
        const std::size_t idEnd = runEnd(text, id, isIdByte);
        return matched(text, groups,
                       {{0, lineEnd(text, idEnd)},
                        at == 0 ? Range{} : Range{0, 4},
                        {at, prefixEnd},
                        inner,
                        run,
                        page,
                        separator,
                        {id, idEnd}});
    });
}

Answer venueLink(std::string_view text, std::string_view host, Groups groups) {
    if (!isAsciiOnly(text) || !isLettersAndDots(host)) return std::nullopt;
    return afterOptionalUrlWord(text, [&](std::size_t at) -> Answer {
        const std::size_t scheme = afterWebScheme(text, at);
        if (scheme == kAbsent) return kNoMatch;
        const std::size_t start = hostAfterLettersAndDots(text, scheme, host, "/venue/");
        if (start == kAbsent) return kNoMatch;
        const std::size_t id = start + host.size() + 7;
        const std::size_t idEnd = runEnd(text, id, [](char c) { return isAsciiAlnumOrHyphen(c) && c != '-'; });
        if (idEnd == id) return kNoMatch;
        return matched(text, groups,
                       {{0, lineEnd(text, idEnd)}, at == 0 ? Range{} : Range{0, 4}, {scheme, start}, {id, idEnd}});
    });
}

Answer venueSlugLink(std::string_view text, std::string_view host, Groups groups) {
    if (!isAsciiOnly(text) || !isLettersAndDots(host)) return std::nullopt;
    auto isIdByte = [](char c) { return isAsciiAlnumOrHyphen(c) && c != '-'; };
    return afterOptionalUrlWord(text, [&](std::size_t at) -> Answer {
        const std::size_t scheme = afterWebScheme(text, at);
        if (scheme == kAbsent) return kNoMatch;
        const std::size_t start = hostAfterLettersAndDots(text, scheme, host, "/v/");
        if (start == kAbsent) return kNoMatch;
        const std::size_t path = start + host.size() + 3;
        auto idAt = [&](std::size_t p) { return p + 24 <= text.size() && runEnd(text, p, isIdByte) >= p + 24; };
        // ([^/]+/)? first (over line ends too), then the identifier right after "v/".
        Range slug;
        std::size_t id = kAbsent;
        if (const std::size_t slash = text.find('/', path); slash != kAbsent && slash > path && idAt(slash + 1)) {
            slug = {path, slash + 1};
            id = slash + 1;
        } else if (idAt(path)) {
            id = path;
        }
        if (id == kAbsent) return kNoMatch;
        return matched(
            text, groups,
            {{0, lineEnd(text, id + 24)}, at == 0 ? Range{} : Range{0, 4}, {scheme, start}, slug, {id, id + 24}});
    });
}

}  // namespace tesmora::handpatterns
