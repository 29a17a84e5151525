#pragma once
// Small helpers shared by the vCard and VEVENT readers (not part of their public interface).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/TextPattern.h"

namespace tesmora::vcard {

// Case-insensitive, with ^ and $ at every line start and end.
inline constexpr int kLineOptions = 17;

using Groups = MatchGroups;

// A pattern's text as a template argument.
template <std::size_t N>
struct PatternText {
    constexpr PatternText(const char (&s)[N]) { std::copy_n(s, N, text); }
    char text[N];
};

// The pattern with kLineOptions, compiled once per process: linePattern<R"(^NOTE:(.*)$)">().
template <PatternText P>
const TextPattern& linePattern() {
    static const TextPattern compiled(std::string_view(P.text, sizeof(P.text) - 1), kLineOptions);
    return compiled;
}

// The same for a pattern that matches only texts holding one of the words ("|" between them,
// lower-case ASCII; see TextPattern): other texts are not searched.
template <PatternText P, PatternText W>
const TextPattern& linePatternWith() {
    static const TextPattern compiled(std::string_view(P.text, sizeof(P.text) - 1), kLineOptions,
                                      std::string_view(W.text, sizeof(W.text) - 1));
    return compiled;
}

// The first match of a pattern given as text (compiled on first use, then kept).
std::optional<Groups> firstMatch(std::string_view pattern, std::string_view text, int options = kLineOptions);

// Prepared value: decoded as quoted-printable when the parameters say so, then cleanEscapes.
std::string prepared(const std::string& value, const std::optional<std::string>& encoding);
// Decoded as quoted-printable when an encoding is given, else as it stands.
std::string decodedIfNeeded(const std::string& value, const std::optional<std::string>& encoding);
// The character set a parameter group names ("CHARSET=...", the last one with a name), or empty.
std::string charsetName(std::string_view parameters);
// The encoding that a parameter group gives (nothing when absent or not quoted-printable).
std::optional<std::string> encodingOf(const std::optional<std::string>& parameters);

// The ICU name of the device's time zone: detected once per process, and again when TZ changes.
std::string deviceTimeZone();
// A date written in `pattern`, read strictly in the zone (empty = the device's zone). The date
// formats are made once per pattern and zone and kept.
std::optional<double> readDate(std::string_view text, std::string_view pattern, const std::string& zone = {});

// The days from 1970-01-01 to a day of the proleptic Gregorian calendar (month 1-12).
int64_t daysSinceEpoch(int64_t year, int64_t month, int64_t day);

// True when the device's system version is 5.0 or later (compared as numbers).
bool systemVersionAtLeast5();

}  // namespace tesmora::vcard
