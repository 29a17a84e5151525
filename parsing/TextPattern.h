#pragma once
// Regular expressions (ICU syntax, the platform's option bits) as the parser and its readers use
// them: each pattern is compiled once per process, a text is turned into UTF-16 once however many
// patterns look at it, and a pattern's matcher is reset on each new text instead of being made
// anew.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
class RegexMatcher;
class UnicodeString;
U_NAMESPACE_END

namespace tesmora {

// The capture groups of one match, cut from the text that was matched.
// groups[0] is the whole match; a group that did not take part is std::nullopt.
struct MatchGroups {
    std::vector<std::optional<std::string>> groups;

    // Group i, or the empty text when it did not take part (or does not exist).
    std::string g(std::size_t i) const { return i < groups.size() && groups[i] ? *groups[i] : std::string(); }
    // The same without a copy, valid while the groups are.
    const std::string& ref(std::size_t i) const {
        static const std::string kEmpty;
        return i < groups.size() && groups[i] ? *groups[i] : kEmpty;
    }
    std::string_view view(std::size_t i) const { return ref(i); }
    bool took(std::size_t i) const { return i < groups.size() && groups[i].has_value(); }
};

// A text prepared for matching: its UTF-16 form (ill-formed UTF-8 reads as U+FFFD, one per
// maximal subpart, as everywhere else). Patterns matched over it keep no reference to it.
class PatternSubject {
public:
    explicit PatternSubject(std::string_view utf8);
    ~PatternSubject();
    PatternSubject(const PatternSubject&) = delete;
    PatternSubject& operator=(const PatternSubject&) = delete;

    const icu::UnicodeString& units() const { return *units_; }
    // The UTF-8 form of the units [start, end).
    std::string cut(int32_t start, int32_t end) const;
    // Whether the text may hold the word (lower-case ASCII) in any letter case: false only when
    // it cannot. A text with any character outside ASCII may (case folding lets some of them
    // stand for ASCII letters).
    bool mayHold(std::string_view word) const;
    // For a text wholly in ASCII: the start of the first line, at or after `from`, that holds one
    // of the words (lower-case) in any letter case; -1 when none does, nullopt for a text with
    // characters outside ASCII (which is searched in full).
    std::optional<int32_t> lineHoldingAny(const std::vector<std::string>& words, int32_t from) const;

private:
    std::unique_ptr<icu::UnicodeString> units_;
    mutable std::optional<std::string> lowered_;  // ASCII lower-cased; made on first use
    mutable bool outsideAscii_ = false;
};

class TextPattern {
public:
    // Compiles the pattern; an invalid pattern is logged and never matches. `words` ("|" between
    // them, lower-case ASCII) are words of which a text must hold at least one for the pattern to
    // match: texts that cannot hold any are not searched.
    TextPattern(std::string_view pattern, int platformOptions, std::string_view words = {});
    ~TextPattern();
    TextPattern(const TextPattern&) = delete;
    TextPattern& operator=(const TextPattern&) = delete;

    bool isValid() const { return pattern_ != nullptr; }

    // The first match, every match (not overlapping, left to right), or whether there is one.
    std::optional<MatchGroups> first(const PatternSubject& subject) const;
    std::vector<MatchGroups> every(const PatternSubject& subject) const;
    bool found(const PatternSubject& subject) const;
    // The UTF-16 start of each match of group 0 (no texts are cut).
    std::vector<int32_t> starts(const PatternSubject& subject) const;

    // The same on a text of its own (prepared for this one call).
    std::optional<MatchGroups> first(std::string_view text) const;
    std::vector<MatchGroups> every(std::string_view text) const;
    bool found(std::string_view text) const;

    // A pattern put together at run time (a key, a group prefix): compiled on first use and kept
    // for later calls (the process keeps a bounded number of them).
    static std::shared_ptr<const TextPattern> cached(std::string_view pattern, int platformOptions,
                                                     std::string_view words = {});

private:
    class MatcherLease;

    bool mayMatch(const PatternSubject& subject) const;
    bool findFrom(icu::RegexMatcher& m, const PatternSubject& subject, int32_t from) const;

    std::unique_ptr<icu::RegexPattern> pattern_;
    std::vector<std::string> words_;
    // The pattern begins with "^" and matches lines (every match starts a line that holds one of
    // the words): only such lines are searched.
    bool lineWise_ = false;
    // The matcher reused from one text to the next; a second thread that finds it in use makes
    // one of its own for that call.
    mutable std::unique_ptr<icu::RegexMatcher> matcher_;
    mutable std::atomic<bool> matcherInUse_{false};
};

}  // namespace tesmora
