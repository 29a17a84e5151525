#pragma once
// Small helpers shared by the vCard and VEVENT readers (not part of their public interface).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Regex.h"

namespace tesmora::vcard {

// Case-insensitive, with ^ and $ at every line start and end.
inline constexpr int kLineOptions = 17;

// The capture groups of one match; groups[0] is the whole match, nullopt = did not take part.
struct Groups {
    std::vector<std::optional<std::string>> groups;
    bool took(std::size_t i) const { return i < groups.size() && groups[i].has_value(); }
    std::string g(std::size_t i) const { return took(i) ? *groups[i] : std::string(); }
};

std::optional<Groups> firstMatch(const platform::Regex& regex, std::string_view text);
std::vector<Groups> everyMatch(const platform::Regex& regex, std::string_view text);
std::optional<Groups> firstMatch(std::string_view pattern, std::string_view text, int options = kLineOptions);

// Prepared value: decoded as quoted-printable when the parameters say so, then cleanEscapes.
std::string prepared(const std::string& value, const std::optional<std::string>& encoding);
// Decoded as quoted-printable when an encoding is given, else as it stands.
std::string decodedIfNeeded(const std::string& value, const std::optional<std::string>& encoding);
// The encoding that a parameter group gives (nothing when absent or not quoted-printable).
std::optional<std::string> encodingOf(const std::optional<std::string>& parameters);

// The ICU name of the device's time zone, read afresh on every call.
std::string deviceTimeZone();
// A date written in `pattern`, read strictly in the zone (empty = the device's zone).
std::optional<double> readDate(std::string_view text, std::string_view pattern, const std::string& zone = {});

// True when the device's system version is 5.0 or later (compared as numbers).
bool systemVersionAtLeast5();

}  // namespace tesmora::vcard
