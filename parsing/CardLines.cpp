/*
 * Matches vCard-like text with hand-written scanners for the patterns noted in its comments, and
 * returns each match's captures as MatchGroups. The constructor splits the text at line feeds into
 * offset pairs. matchLine, first and every try a LineShape (names, optional group prefix, optional
 * parameters, value shape) on single lines. The special finders walk lines or the whole text for
 * extensions, social profiles, labels, dates and photos; birthday, dates and inlinePhoto can run
 * across line feeds. Names are compared case-insensitively against lower-case words. Group 0 is
 * always the whole matched text, and absent optional captures are pushed as nullopt, so group
 * counts stay fixed.
 */
#include "parsing/CardLines.h"

#include <algorithm>
#include <initializer_list>

namespace tesmora::vcard {

namespace {

// These character classes cover ASCII only: bytes at or above 0x80 are never letters or digits,
// and lower changes only A–Z.
bool isAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isWordChar(char c) {
    return isAlnum(c) || c == '_';
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the text holds the word (lower case) at `at`, letters in any case.
bool holdsAt(std::string_view text, std::size_t at, std::string_view word) {
    // The check `at > text.size()` comes first so that `text.size() - at` cannot wrap around. For
    // example, the two-letter word "x-" at 5 in a six-character text fails on the second test.
    if (at > text.size() || text.size() - at < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (lower(text[at + k]) != word[k]) return false;
    return true;
}

// The next place at or after `from` where the text holds the word (lower case) in any case.
std::size_t findWord(std::string_view text, std::string_view word, std::size_t from) {
    // An empty word gives npos. Only positions whose character equals the first letter in either
    // case are checked in full; a non-letter first character is its own upper case.
    if (word.empty() || text.size() < word.size()) return std::string_view::npos;
    const char first = word[0];
    const char upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
        if (text[i] != first && text[i] != upper) continue;
        if (holdsAt(text, i, word)) return i;
    }
    return std::string_view::npos;
}

std::optional<std::string> cut(std::string_view s) {
    // Always yields a value. Absent groups are pushed as nullopt explicitly by the callers.
    return std::string(s);
}

bool allOf(std::string_view s, bool (*pred)(char)) {
    return std::all_of(s.begin(), s.end(), pred);
}

bool isDateChar(char c) {
    return isDigit(c) || c == '-';
}

bool isBase64Char(char c) {
    return isAlnum(c) || c == '/' || c == '+' || c == '=';
}

// The value groups of a shape over the text after the colon (a whole line's rest); false when
// the value does not have the shape.
bool appendValue(ValueShape shape, std::string_view v, MatchGroups& m) {
    auto& g = m.groups;
    // The fields of v between semicolons, at most `count` of them; the last one is the rest.
    auto fields = [&](std::size_t count) {
        // Splits into at most `count` fields, and the last keeps any further semicolons. For
        // example, "a;b;c;d;e;f" with count 5 gives a, b, c, d and "e;f". An empty v gives one
        // empty field.
        std::vector<std::string_view> out;
        std::size_t from = 0;
        while (out.size() + 1 < count) {
            const std::size_t semicolon = v.find(';', from);
            if (semicolon == std::string_view::npos) break;
            out.push_back(v.substr(from, semicolon - from));
            from = semicolon + 1;
        }
        out.push_back(v.substr(from));
        return out;
    };
    switch (shape) {
    case ValueShape::Rest: g.push_back(cut(v)); return true;
    case ValueShape::RestNonEmpty:
        if (v.empty()) return false;
        g.push_back(cut(v));
        return true;
    case ValueShape::Name: {
        // family;given[;middle[;prefix[;suffix and the rest]]]: the optional parts are empty
        // when absent.
        const auto f = fields(5);
        // At least family and given are required, and exactly five groups are always pushed. For
        // example, "Doe;John" gives Doe, John, "", "", "".
        if (f.size() < 2) return false;
        for (std::size_t i = 0; i < 5; ++i) g.push_back(cut(i < f.size() ? f[i] : std::string_view()));
        return true;
    }
    case ValueShape::Organisation: {
        const auto f = fields(3);
        // Asking for up to three fields detects a third component. "a;b" gives a and b, while "a"
        // gives a and an empty string.
        if (f.size() > 2) return false;  // a third component: no match
        g.push_back(cut(f[0]));
        g.push_back(cut(f.size() > 1 ? f[1] : std::string_view()));
        return true;
    }
    case ValueShape::Address: {
        const auto f = fields(7);
        // The seventh field keeps any further semicolons, so "1;2;3;4;5;6;7;8" passes with "7;8"
        // as its last group.
        if (f.size() < 7) return false;
        for (const auto& part : f) g.push_back(cut(part));
        return true;
    }
    case ValueShape::Date:
        // The value must be exactly 8 digits, optionally followed by z or Z. For example,
        // "12345678Z" gives "12345678" and "Z", and 8 digits alone give "12345678" and nullopt.
        if (v.size() < 8 || v.size() > 9 || !allOf(v.substr(0, 8), isDigit)) return false;
        if (v.size() == 9 && lower(v[8]) != 'z') return false;
        g.push_back(cut(v.substr(0, 8)));
        g.push_back(v.size() == 9 ? cut(v.substr(8)) : std::nullopt);
        return true;
    case ValueShape::DateTime:
        // The value must be 8 digits, T, 6 digits and an optional Z, so 15 or 16 characters.
        // "12345678T123456" gives "12345678", "123456" and nullopt.
        if (v.size() < 15 || v.size() > 16 || !allOf(v.substr(0, 8), isDigit) || lower(v[8]) != 't' ||
            !allOf(v.substr(9, 6), isDigit))
            return false;
        if (v.size() == 16 && lower(v[15]) != 'z') return false;
        g.push_back(cut(v.substr(0, 8)));
        g.push_back(cut(v.substr(9, 6)));
        g.push_back(v.size() == 16 ? cut(v.substr(15)) : std::nullopt);
        return true;
    }
    return false;
}

// The length of a group prefix ("item1.") at the start of a line, 0 when there is none.
std::size_t groupPrefixLength(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && isAlnum(line[n])) ++n;
    // A run of one or more letters or digits must be followed by a dot. The length includes the
    // dot, so "item1.tel:1" gives 6, and a line of just "item1" gives 0.
    return n > 0 && n < line.size() && line[n] == '.' ? n + 1 : 0;
}

// (;[^:\n]+)?: at `at` in the line, followed by the colon. The value starts after the colon.
bool parametersAndColon(std::string_view line, std::size_t at, bool withParameters, MatchGroups& m,
                        std::size_t& valueStart) {
    // The parameters need at least one character between the ';' and the first colon. The captured
    // group starts with the ';'. Without parameter support, a ';' here fails the match because it
    // is not ':'.
    if (at < line.size() && line[at] == ';' && withParameters) {
        const std::size_t colon = line.find(':', at + 1);
        if (colon == std::string_view::npos || colon == at + 1) return false;
        m.groups.push_back(cut(line.substr(at, colon - at)));
        valueStart = colon + 1;
        return true;
    }
    if (at >= line.size() || line[at] != ':') return false;
    // The nullopt keeps the parameter group in place, so every match of a shape with parameters
    // has the same group count.
    if (withParameters) m.groups.emplace_back(std::nullopt);
    valueStart = at + 1;
    return true;
}

}  // namespace

bool isPlainCardText(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Text with any byte at or above 0x80, or with a vertical tab, form feed or carriage
        // return, is not plain.
        if (u >= 0x80 || u == 0x0B || u == 0x0C || u == 0x0D) return false;
    }
    return true;
}

CardLines::CardLines(std::string_view text) : text_(text), plain_(isPlainCardText(text)) {
    std::size_t start = 0;
    // The `<=` bound keeps a last line with no line feed. An empty text gives one empty line.
    // "a\n\n" gives "a" and "", with nothing after the final line feed.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        // "^" does not match at the very end of a text that ends with a line feed.
        if (!(start == text.size() && start > 0)) lines_.push_back(Line{start, end});
        start = end + 1;
    }
}

std::optional<MatchGroups> CardLines::matchLine(const Line& line, const LineShape& shape) const {
    const std::string_view text = lineText(line);
    // Names are tried in order. If one name's parameters or value fail, the next name gets its
    // turn. The groups are the whole line, then the prefix (only when the shape allows one), then
    // the parameters (only when allowed), then the value groups.
    auto tryAt = [&](std::size_t nameAt, std::size_t prefixLength) -> std::optional<MatchGroups> {
        for (const std::string_view name : shape.names) {
            if (!holdsAt(text, nameAt, name)) continue;
            MatchGroups m;
            m.groups.push_back(cut(text));
            if (shape.groupPrefix) m.groups.push_back(prefixLength ? cut(text.substr(0, prefixLength)) : std::nullopt);
            std::size_t valueStart = 0;
            if (!parametersAndColon(text, nameAt + name.size(), shape.parameters, m, valueStart)) continue;
            if (!appendValue(shape.value, text.substr(valueStart), m)) continue;
            return m;
        }
        return std::nullopt;
    };
    // A prefixed start is tried first and position 0 second. For "item1.tel:1" with the name
    // "tel", the match is at 6 with prefix "item1.". A line without a prefix gets a nullopt prefix
    // group.
    if (shape.groupPrefix) {
        if (const std::size_t prefix = groupPrefixLength(text)) {
            if (auto m = tryAt(prefix, prefix)) return m;
        }
    }
    return tryAt(0, 0);
}

std::optional<MatchGroups> CardLines::first(const LineShape& shape) const {
    // Returns the match of the earliest line, in text order.
    for (const Line& line : lines_)
        if (auto m = matchLine(line, shape)) return m;
    return std::nullopt;
}

std::vector<MatchGroups> CardLines::every(const LineShape& shape) const {
    std::vector<MatchGroups> out;
    for (const Line& line : lines_)
        if (auto m = matchLine(line, shape)) out.push_back(std::move(*m));
    return out;
}

std::vector<MatchGroups> CardLines::extensions() const {
    std::vector<MatchGroups> out;
    for (const Line& line : lines_) {
        const std::string_view text = lineText(line);
        auto tryAt = [&](std::size_t at, std::size_t prefixLength) -> std::optional<MatchGroups> {
            // Requires "x-" and then at least one letter or '-'. Parameters are always allowed.
            // For example, "X-FOO;A=1:v" gives "X-FOO;A=1:v", nullopt, "FOO", ";A=1", "v". A digit
            // ends the name, so "x-foo1:v" fails.
            if (!holdsAt(text, at, "x-")) return std::nullopt;
            std::size_t end = at + 2;
            while (end < text.size() && (isLetter(text[end]) || text[end] == '-')) ++end;
            if (end == at + 2) return std::nullopt;
            MatchGroups m;
            m.groups.push_back(cut(text));
            m.groups.push_back(prefixLength ? cut(text.substr(0, prefixLength)) : std::nullopt);
            m.groups.push_back(cut(text.substr(at + 2, end - at - 2)));
            std::size_t valueStart = 0;
            if (!parametersAndColon(text, end, true, m, valueStart)) return std::nullopt;
            m.groups.push_back(cut(text.substr(valueStart)));
            return m;
        };
        std::optional<MatchGroups> m;
        if (const std::size_t prefix = groupPrefixLength(text)) m = tryAt(prefix, prefix);
        if (!m) m = tryAt(0, 0);
        if (m) out.push_back(std::move(*m));
    }
    return out;
}

std::vector<MatchGroups> CardLines::socialProfiles() const {
    // The line must start with this text in any case. The type runs to the first colon and must
    // not be empty.
    static constexpr std::string_view kStart = "x-socialprofile;type=";
    std::vector<MatchGroups> out;
    for (const Line& line : lines_) {
        const std::string_view text = lineText(line);
        if (!holdsAt(text, 0, kStart)) continue;
        const std::size_t colon = text.find(':', kStart.size());
        if (colon == std::string_view::npos || colon == kStart.size()) continue;
        MatchGroups m;
        m.groups.push_back(cut(text));
        m.groups.push_back(cut(text.substr(kStart.size(), colon - kStart.size())));
        std::string_view rest = text.substr(colon + 1);
        // An "x-apple:" right after the colon (any case) is captured on its own, as written.
        // Otherwise its group is nullopt. "X-SOCIALPROFILE;type=foo:x-apple:abc" gives "foo",
        // "x-apple:", "abc".
        if (holdsAt(rest, 0, "x-apple:")) {
            m.groups.push_back(cut(rest.substr(0, 8)));
            rest.remove_prefix(8);
        } else {
            m.groups.emplace_back(std::nullopt);
        }
        m.groups.push_back(cut(rest));
        out.push_back(std::move(m));
    }
    return out;
}

bool CardLines::companyCard() const {
    static constexpr std::string_view kLine = "x-abshowas:company";
    for (const Line& line : lines_) {
        const std::string_view text = lineText(line);
        // The whole line must equal the keyword, ignoring case. Any extra character, a trailing
        // space included, fails.
        if (text.size() == kLine.size() && holdsAt(text, 0, kLine)) return true;
    }
    return false;
}

std::optional<MatchGroups> CardLines::groupLabel(std::string_view prefix) const {
    std::string word;
    // The prefix is reduced to lower-case letters, digits and dots. An empty result matches the
    // start of every line.
    for (const char c : prefix)
        if (isAlnum(c) || c == '.') word += lower(c);
    for (const Line& line : lines_) {
        const std::string_view text = lineText(line);
        if (!holdsAt(text, 0, word) || !holdsAt(text, word.size(), "x-")) continue;
        std::size_t at = word.size() + 2;
        // Both the 'a' and the 'b' are optional, so "x-label:", "x-alabel:" and "x-ablabel:" all
        // match. For example, "item1.X-ABLabel:Home" with prefix "item1." gives "Home". An empty
        // label is skipped.
        if (at < text.size() && lower(text[at]) == 'a') ++at;
        if (at < text.size() && lower(text[at]) == 'b') ++at;
        if (!holdsAt(text, at, "label:")) continue;
        at += 6;
        if (at >= text.size()) continue;
        MatchGroups m;
        m.groups.push_back(cut(text));
        m.groups.push_back(cut(text.substr(at)));
        return m;
    }
    return std::nullopt;
}

namespace {

// After a property name at `at`: ;?[^:\n]*:([0-9-]{10}). The end of the match, or npos.
std::size_t dateTail(std::string_view text, std::size_t at, std::string_view& date) {
    // The first ':' or line feed after the name must be a colon, so the name, its parameters and
    // the colon share a line. Exactly ten digits or '-' must follow. For "bday:0000-00-00", the
    // date is characters 5–14 and the result is 15.
    const std::size_t stop = text.find_first_of(":\n", at);
    if (stop == std::string_view::npos || text[stop] != ':') return std::string_view::npos;
    if (text.size() - stop - 1 < 10) return std::string_view::npos;
    date = text.substr(stop + 1, 10);
    if (!allOf(date, isDateChar)) return std::string_view::npos;
    return stop + 11;
}

}  // namespace

std::optional<MatchGroups> CardLines::birthday() const {
    // Searches the whole text, not line starts, so "bday" also counts inside a longer word. The
    // first hit whose date follows wins. Group 0 runs from the name to the date's end, and
    // anything after the ten characters is ignored.
    for (std::size_t at = findWord(text_, "bday", 0); at != std::string_view::npos;
         at = findWord(text_, "bday", at + 1)) {
        std::string_view date;
        const std::size_t end = dateTail(text_, at + 4, date);
        if (end == std::string_view::npos) continue;
        MatchGroups m;
        m.groups.push_back(cut(text_.substr(at, end - at)));
        m.groups.push_back(cut(date));
        return m;
    }
    return std::nullopt;
}

std::vector<MatchGroups> CardLines::dates() const {
    std::vector<MatchGroups> out;
    std::size_t from = 0;
    while (from < text_.size()) {
        // The next name at or after `from` whose date follows.
        std::size_t found = std::string_view::npos, end = 0, nameLength = 0;
        std::string_view date;
        std::size_t at = from;
        while (true) {
            // Takes the nearer of the next x-anniversary and x-abdate. 13 and 8 are those names'
            // lengths. When the date tail fails, the search resumes one character further on.
            const std::size_t anniversary = findWord(text_, "x-anniversary", at);
            const std::size_t abdate = findWord(text_, "x-abdate", at);
            const std::size_t next = std::min(anniversary, abdate);
            if (next == std::string_view::npos) break;
            const std::size_t length = next == anniversary ? 13 : 8;
            const std::size_t e = dateTail(text_, next + length, date);
            if (e != std::string_view::npos) {
                found = next;
                end = e;
                nameLength = length;
                break;
            }
            at = next + 1;
        }
        if (found == std::string_view::npos) break;
        // A group prefix: letters and digits, then the dot just before the name.
        std::size_t start = found;
        // The prefix walk never goes back past `from`, where the previous match ended.
        // "item2.X-ABDATE:…" gives "item2." as the prefix, while a dot with no letters or digits
        // before it gives nullopt.
        if (found > from && text_[found - 1] == '.') {
            std::size_t s = found - 1;
            while (s > from && isAlnum(text_[s - 1])) --s;
            if (s < found - 1) start = s;
        }
        MatchGroups m;
        m.groups.push_back(cut(text_.substr(start, end - start)));
        m.groups.push_back(start < found ? cut(text_.substr(start, found - start)) : std::nullopt);
        m.groups.push_back(cut(text_.substr(found, nameLength)));
        m.groups.push_back(cut(date));
        out.push_back(std::move(m));
        // The search resumes at the match's end, so matches never overlap.
        from = end;
    }
    return out;
}

namespace {

constexpr std::string_view kPhotoNames[] = {"photo", "logo", "x-ms-cardpicture"};

std::size_t photoNameLength(std::string_view text, std::size_t at) {
    for (const std::string_view name : kPhotoNames)
        if (holdsAt(text, at, name)) return name.size();
    return 0;
}

}  // namespace

std::optional<MatchGroups> CardLines::inlinePhoto() const {
    for (const Line& line : lines_) {
        // The name must start its line, and no group prefix is allowed. The search runs in the
        // whole text, so everything after the name can span lines.
        const std::size_t nameLength = photoNameLength(text_, line.start);
        if (!nameLength) continue;
        const std::size_t nameEnd = line.start + nameLength;
        // [^:]+ runs to the first colon, over line feeds too; the value after it ends its line.
        const std::size_t colon = text_.find(':', nameEnd);
        if (colon == std::string_view::npos) continue;
        std::size_t valueEnd = text_.find('\n', colon + 1);
        if (valueEnd == std::string_view::npos) valueEnd = text_.size();
        const std::string_view value = text_.substr(colon + 1, valueEnd - colon - 1);
        // The value runs from the colon to the end of that colon's line. It must not be empty and
        // may hold only letters, digits, '/', '+' and '='.
        if (value.empty() || !allOf(value, isBase64Char)) continue;
        // The keyword that stands last before the colon, with at least one character before it
        // and only parameters on its line after it.
        std::optional<MatchGroups> found;
        // Scans backward from the colon, so the keyword closest to the colon wins. For
        // "PHOTO;ENCODING=BASE64:AAAA", the keyword group is "BASE64", not "ENCODING=b", and its
        // parameter group is nullopt. The lowest start is nameEnd + 1, so one character must
        // separate the name from the keyword.
        for (std::size_t k = colon; k > nameEnd + 1 && !found;) {
            --k;
            for (const std::string_view keyword : {std::string_view("base64"), std::string_view("encoding=b")}) {
                if (k + keyword.size() > colon || !holdsAt(text_, k, keyword)) continue;
                const std::string_view after = text_.substr(k + keyword.size(), colon - k - keyword.size());
                // Whatever follows the keyword before the colon must be empty, or must start with
                // ';' and hold no line feed. "PHOTO;ENCODING=b;TYPE=JPEG:AAAA" gives ";TYPE=JPEG".
                if (!after.empty() && (after[0] != ';' || after.find('\n') != std::string_view::npos)) continue;
                MatchGroups m;
                m.groups.push_back(cut(text_.substr(line.start, valueEnd - line.start)));
                m.groups.push_back(cut(text_.substr(line.start, nameLength)));
                m.groups.push_back(cut(text_.substr(k, keyword.size())));
                m.groups.push_back(after.empty() ? std::nullopt : cut(after));
                m.groups.push_back(cut(value));
                found = std::move(m);
                // This exits only the keyword loop. The `!found` test then ends the outer scan.
                break;
            }
        }
        if (found) return found;
    }
    return std::nullopt;
}

std::optional<MatchGroups> CardLines::photoAddress() const {
    for (const Line& line : lines_) {
        const std::string_view text = lineText(line);
        const std::size_t nameLength = photoNameLength(text, 0);
        // The name must be followed directly by ';', and the colon must have at least one
        // character after it.
        if (!nameLength || nameLength >= text.size() || text[nameLength] != ';') continue;
        const std::size_t colon = text.find(':', nameLength + 1);
        if (colon == std::string_view::npos || colon + 1 >= text.size()) continue;
        // The last "VALUE=uri" or "VALUE=url" before the colon that ends a word.
        std::optional<std::size_t> last;
        // Keeps the last "value=uri" or "value=url" before the colon that is followed by a
        // non-word character. The group keeps the three letters as written, so "PHOTO;VALUE=Uri:x"
        // gives "Uri" and "x".
        for (std::size_t at = findWord(text, "value=ur", nameLength + 1); at != std::string_view::npos && at < colon;
             at = findWord(text, "value=ur", at + 1)) {
            // The character after i or l must lie at or before the colon. Later hits are further
            // right, so the loop stops.
            if (at + 9 > colon) break;
            const char c = lower(text[at + 8]);
            if ((c == 'i' || c == 'l') && !isWordChar(text[at + 9])) last = at;
        }
        if (!last) continue;
        MatchGroups m;
        m.groups.push_back(cut(text));
        m.groups.push_back(cut(text.substr(0, nameLength)));
        m.groups.push_back(cut(text.substr(*last + 6, 3)));
        m.groups.push_back(cut(text.substr(colon + 1)));
        return m;
    }
    return std::nullopt;
}

bool isAsciiText(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::optional<std::string_view> firstBlock(std::string_view text, std::string_view begin, std::string_view end) {
    // The first BEGIN; the first END after it (none after the first BEGIN: none after any).
    const std::size_t b = findWord(text, begin, 0);
    if (b == std::string_view::npos) return std::nullopt;
    const std::size_t e = findWord(text, end, b + begin.size());
    if (e == std::string_view::npos) return std::nullopt;
    return text.substr(b, e + end.size() - b);
}

bool blockOnOneLine(std::string_view text, std::string_view begin, std::string_view end) {
    // Line feed, vertical tab, form feed and carriage return all end a line.
    auto isLineEnd = [](char c) { return c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    for (std::size_t b = findWord(text, begin, 0); b != std::string_view::npos; b = findWord(text, begin, b + 1)) {
        // The block may only end where its line does.
        std::size_t lineEnd = b + begin.size();
        while (lineEnd < text.size() && !isLineEnd(text[lineEnd])) ++lineEnd;
        // The end word must close the begin's line and must not overlap the begin word. Any begin
        // occurrence that qualifies is enough.
        if (lineEnd >= b + begin.size() + end.size() && holdsAt(text, lineEnd - end.size(), end)) return true;
    }
    return false;
}

std::optional<std::string> ruleValue(std::string_view rule, std::string_view key) {
    std::string word;
    for (const char c : key) word += lower(c);
    for (std::size_t at = findWord(rule, word, 0); at != std::string_view::npos; at = findWord(rule, word, at + 1)) {
        // \b before the key: its first character is a letter, so the one before must not be a
        // word character.
        const bool boundary = at == 0 || isWordChar(rule[at - 1]) != isWordChar(rule[at]);
        // The key must be followed directly by '='. The value runs to the next ';' or line feed,
        // or to the end, and may be empty. With "FREQ=WEEKLY;BYDAY=MO", key "BYDAY" gives "MO",
        // while key "DAY" is skipped inside "BYDAY", because 'Y' and 'D' are both word characters.
        if (!boundary || at + word.size() >= rule.size() || rule[at + word.size()] != '=') continue;
        const std::size_t start = at + word.size() + 1;
        const std::size_t end = rule.find_first_of(";\n", start);
        return std::string(rule.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    }
    return std::nullopt;
}

}  // namespace tesmora::vcard
