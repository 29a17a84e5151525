#pragma once
// Regular expressions with ICU syntax, taking the platform's option bits.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Text.h"

namespace platform {

// The platform's option bits (not ICU's: they are translated).
enum RegexOptions : int {
    kRegexCaseInsensitive = 1,
    kRegexAllowCommentsAndWhitespace = 2,
    kRegexIgnoreMetacharacters = 4,
    kRegexDotMatchesLineSeparators = 8,
    kRegexAnchorsMatchLines = 16,
    kRegexUseUnixLineSeparators = 32,
    kRegexUseUnicodeWordBoundaries = 64,
};

class RegexMatch {
public:
    // Capture groups of the pattern, not counting group 0 (the whole match).
    std::size_t groupCount() const { return groups_.empty() ? 0 : groups_.size() - 1; }
    // Text of group i (0 = whole match); nullopt when the group did not take part.
    std::optional<std::string> group(std::size_t i) const;
    // UTF-16 range of group i; location kNotFound when it did not take part.
    Range range(std::size_t i) const;
    bool participated(std::size_t i) const { return i < groups_.size() && groups_[i].has_value(); }

    static RegexMatch fromParts(std::vector<std::optional<std::string>> groups, std::vector<Range> ranges) {
        RegexMatch m;
        m.groups_ = std::move(groups);
        m.ranges_ = std::move(ranges);
        return m;
    }

private:
    std::vector<std::optional<std::string>> groups_;
    std::vector<Range> ranges_;
};

class Regex {
public:
    Regex(std::string_view pattern, int options = 0);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    bool isValid() const;
    const std::string& errorMessage() const { return error_; }
    const std::string& pattern() const { return pattern_; }
    int options() const { return options_; }

    std::optional<RegexMatch> firstMatch(std::string_view text) const;
    std::vector<RegexMatch> allMatches(std::string_view text) const;
    bool matches(std::string_view text) const;  // a match anywhere in the text
    std::size_t numberOfMatches(std::string_view text) const;
    // Replaces every match by the template ($0..$9 groups, \ escapes the next character).
    std::string replaceAll(std::string_view text, std::string_view templ) const;

    // ICU flags for the platform's option bits.
    static uint32_t icuFlags(int platformOptions);

private:
    struct Impl;
    std::string pattern_;
    int options_ = 0;
    std::string error_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
