#pragma once
// Formats a telephone number by the patterns of a country. The patterns come from the data file
// "PhoneFormats.plist" among the resources: a dictionary whose keys are lower-case country codes
// and whose values are arrays of groups, each group an array of pattern strings.
//
// Pattern characters: "#" takes one digit; "$" copies the rest of the input; a character that
// can be entered on a phone pad ("0"-"9", "#", "*", "+", ",", "-") must be present in the input;
// any other character (blank, brackets, full stop ...) is written and consumes the same
// character of the input when it is there. Characters are handled as single bytes.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tesmora {

class PhoneNumberFormatter {
public:
    using Groups = std::vector<std::vector<std::string>>;
    using Formats = std::map<std::string, Groups>;

    PhoneNumberFormatter() = default;
    explicit PhoneNumberFormatter(Formats formats) : formats_(std::move(formats)) {}

    // The formats of the data file; an unreadable or malformed file gives no formats (and
    // entries of the wrong shape are skipped).
    static PhoneNumberFormatter fromFile(const std::filesystem::path& path);
    // The formats of resourcesDir()/PhoneFormats.plist, read once.
    static const PhoneNumberFormatter& shared();

    // The number formatted for the country (lower-case code), or the input unchanged when the
    // country has no entry or no pattern takes the whole input.
    std::string format(const std::string& number, const std::string& countryCode) const;
    // The same for the current country (currentCountryCode()).
    std::string formatForCurrentLocale(const std::string& number) const;

    const Formats& formats() const { return formats_; }

    // "0"-"9", "#", "*", "+", "," and "-".
    static bool canBeInputByPhonePad(char c);
    // One pattern applied to the whole input: the output when it takes every input character.
    static std::optional<std::string> applyPattern(const std::string& pattern, const std::string& input);

    // The current country in lower case: the override when set, else the region of the process
    // locale (LC_ALL, LC_MESSAGES, LANG: "de_DE.UTF-8" gives "de"); "" when there is none.
    static std::string currentCountryCode();
    static void setCountryCodeOverride(std::optional<std::string> code);

    // The user's first preferred language in lower case ("ja", "en" ...): the override when set,
    // else LANGUAGE's first entry or the locale's language; "en" when there is none.
    static std::string preferredLanguage();
    static void setPreferredLanguageOverride(std::optional<std::string> language);

private:
    Formats formats_;
};

}  // namespace tesmora
