/*
 * Loads per-country phone patterns from a property list into a map keyed by lower-cased country
 * code, then formats a number by trying patterns until one consumes the whole input. The country
 * and language come from process-wide overrides, guarded by one mutex, or else from the POSIX
 * locale environment variables. shared() reads the bundled resource file once, while fromFile can
 * load any file.
 */
#include "detail/PhoneNumberFormatter.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"

namespace tesmora {

namespace {

// One mutex guards both overrides; the function-local statics are created on first use.
std::mutex& overrideMutex() {
    static std::mutex m;
    return m;
}
std::optional<std::string>& countryOverride() {
    static std::optional<std::string> v;
    return v;
}
std::optional<std::string>& languageOverride() {
    static std::optional<std::string> v;
    return v;
}

// The locale name the process runs in ("de_DE.UTF-8"), from the usual variables.
std::string processLocaleName() {
    // The first variable that is set and non-empty wins, in this order.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return v;
    }
    return {};
}

std::string lowerAscii(std::string s) {
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

PhoneNumberFormatter PhoneNumberFormatter::fromFile(const std::filesystem::path& path) {
    Formats formats;
    auto plist = platform::readPropertyList(path);
    // An unreadable file or a non-dictionary root gives an empty map, and format then returns
    // every number unchanged.
    if (!plist || !plist->isDictionary()) return PhoneNumberFormatter(std::move(formats));
    for (const auto& [country, groupsValue] : plist->asDictionary()) {
        if (!groupsValue.isArray()) continue;
        Groups groups;
        for (const auto& groupValue : groupsValue.asArray()) {
            // Groups that are not arrays are skipped, and non-string entries are dropped, so a
            // group may end up empty.
            if (!groupValue.isArray()) continue;
            std::vector<std::string> patterns;
            for (const auto& p : groupValue.asArray())
                if (p.isString()) patterns.push_back(p.asString());
            groups.push_back(std::move(patterns));
        }
        // Keys are lower-cased, so two keys that differ only in case share one slot, and the one
        // visited later replaces the other.
        formats[lowerAscii(country)] = std::move(groups);
    }
    return PhoneNumberFormatter(std::move(formats));
}

const PhoneNumberFormatter& PhoneNumberFormatter::shared() {
    // A function-local static is initialized once, and thread-safely, on first call.
    static const PhoneNumberFormatter instance = fromFile(platform::Paths::resourcesDir() / "PhoneFormats.plist");
    return instance;
}

bool PhoneNumberFormatter::canBeInputByPhonePad(char c) {
    return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == '+' || c == ',' || c == '-';
}

std::optional<std::string> PhoneNumberFormatter::applyPattern(const std::string& pattern, const std::string& input) {
    std::string out;
    std::size_t i = 0, j = 0;
    // The loop stops when either string runs out. Example: pattern "### ####" with input "5551234"
    // takes 555, writes the blank without consuming (the input has '1'), then takes 1234, giving
    // "555 1234". Pattern literals left after the input ends are not written: "###)" on "555"
    // gives "555".
    while (j < input.size() && i < pattern.size()) {
        const char p = pattern[i];
        const char c = input[j];
        if (p == '#') {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            out += c;
            ++j;
        } else if (p == '$') {
            out += c;
            ++j;
            continue;  // the pattern position stays: the rest of the input is copied
        } else if (!canBeInputByPhonePad(p)) {
            out += p;
            if (c == p) ++j;
        } else {
            // A pad character in the pattern must match the input exactly, or the pattern fails.
            if (c != p) return std::nullopt;
            out += c;
            ++j;
        }
        ++i;
    }
    // Rejected when the pattern ran out first; leftover pattern characters after the input ends
    // are accepted.
    if (j < input.size()) return std::nullopt;
    return out;
}

std::string PhoneNumberFormatter::format(const std::string& number, const std::string& countryCode) const {
    auto it = formats_.find(lowerAscii(countryCode));
    if (it == formats_.end()) return number;
    for (const auto& group : it->second) {
        // Groups are tried in file order, and within a group from last pattern to first; the first
        // pattern that takes the whole input wins.
        for (auto p = group.rbegin(); p != group.rend(); ++p) {
            if (auto out = applyPattern(*p, number)) return *out;
        }
    }
    return number;
}

std::string PhoneNumberFormatter::formatForCurrentLocale(const std::string& number) const {
    return format(number, currentCountryCode());
}

std::string PhoneNumberFormatter::currentCountryCode() {
    {
        std::lock_guard lock(overrideMutex());
        // The override is returned lower-cased, whatever case it was set in.
        if (countryOverride()) return lowerAscii(*countryOverride());
    }
    std::string name = processLocaleName();
    // language[_TERRITORY][.codeset][@modifier]
    auto cut = name.find_first_of(".@");
    // For example, "en_GB@euro" is cut to "en_GB" and gives "gb"; a name without '_', such as "C",
    // gives "".
    if (cut != std::string::npos) name.resize(cut);
    auto underscore = name.find('_');
    if (underscore == std::string::npos) return {};
    return lowerAscii(name.substr(underscore + 1));
}

void PhoneNumberFormatter::setCountryCodeOverride(std::optional<std::string> code) {
    std::lock_guard lock(overrideMutex());
    countryOverride() = std::move(code);
}

std::string PhoneNumberFormatter::preferredLanguage() {
    {
        std::lock_guard lock(overrideMutex());
        if (languageOverride()) return lowerAscii(*languageOverride());
    }
    std::string name;
    // LANGUAGE is a colon-separated list, and only its first entry is used: "pt_BR:en" gives
    // "pt_BR", which the cut below reduces to "pt".
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        name = list;
        if (auto colon = name.find(':'); colon != std::string::npos) name.resize(colon);
    } else {
        name = processLocaleName();
    }
    auto cut = name.find_first_of("_.@");
    if (cut != std::string::npos) name.resize(cut);
    // An empty name or the C/POSIX locale falls back to "en".
    if (name.empty() || name == "C" || name == "POSIX") return "en";
    return lowerAscii(name);
}

void PhoneNumberFormatter::setPreferredLanguageOverride(std::optional<std::string> language) {
    std::lock_guard lock(overrideMutex());
    languageOverride() = std::move(language);
}

}  // namespace tesmora
