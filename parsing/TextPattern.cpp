/*
 * Wraps ICU regular expressions for matching UTF-8 texts. PatternSubject converts a text once to
 * UTF-16, cuts matched ranges back to UTF-8 and builds a lower-cased ASCII copy on demand.
 * TextPattern checks that copy against its word list to skip subjects, or for line-wise patterns
 * whole lines, that cannot match. Each query leases a matcher, runs it and turns matches into
 * MatchGroups; cached shares compiled patterns between callers.
 */
#include "parsing/TextPattern.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <mutex>
#include <unordered_map>

#include "platform/foundation/Log.h"
#include "platform/foundation/Regex.h"

namespace tesmora {

// ---- Subjects ----

PatternSubject::PatternSubject(std::string_view utf8)
    : units_(std::make_unique<icu::UnicodeString>(
          icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size()))))) {}

PatternSubject::~PatternSubject() = default;

std::string PatternSubject::cut(int32_t start, int32_t end) const {
    std::string out;
    units_->tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

// The lower-cased copy is built on the first call and kept; it stops at the first UTF-16 unit
// outside ASCII. From then on every word counts as possibly held. Words are searched exactly as
// given.
bool PatternSubject::mayHold(std::string_view word) const {
    if (!lowered_) {
        std::string lowered;
        const int32_t n = units_->length();
        lowered.reserve(static_cast<std::size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const char16_t u = units_->charAt(i);
            if (u >= 0x80) {
                outsideAscii_ = true;
                break;
            }
            lowered += static_cast<char>(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
        }
        lowered_ = std::move(lowered);
    }
    return outsideAscii_ || lowered_->find(word) != std::string::npos;
}

// Gives nothing when it cannot tell (no words, or text outside ASCII). Gives -1 when no line
// starting at or after `from` holds a word, otherwise the earliest such line start. Offsets in the
// ASCII copy equal UTF-16 unit offsets, so the result can go straight to RegexMatcher::find.
std::optional<int32_t> PatternSubject::lineHoldingAny(const std::vector<std::string>& words, int32_t from) const {
    if (words.empty()) return std::nullopt;
    mayHold(words.front());  // makes the lowered copy
    if (outsideAscii_) return std::nullopt;
    const std::string& text = *lowered_;
    auto lineStart = [&](std::size_t at) {
        while (at > 0) {
            const char c = text[at - 1];
            if (c == '\n' || c == '\r' || c == '\v' || c == '\f') break;
            --at;
        }
        return at;
    };
    std::size_t best = std::string::npos;
    for (const std::string& word : words) {
        std::size_t at = static_cast<std::size_t>(from);
        while ((at = text.find(word, at)) != std::string::npos) {
            const std::size_t start = lineStart(at);
            // A word on a line that began before `from` does not count, and the search moves on by
            // one. Example: with from 10, a word at 12 on a line starting at 8 is skipped, and a
            // word at 30 on a line starting at 25 gives 25.
            if (start >= static_cast<std::size_t>(from)) {
                best = std::min(best, start);
                break;
            }
            at += 1;
        }
    }
    return best == std::string::npos ? -1 : static_cast<int32_t>(best);
}

// ---- Matchers ----

// The pattern's own matcher when it is free, otherwise one made for this call; reset on the
// subject either way.
class TextPattern::MatcherLease {
public:
    MatcherLease(const TextPattern& owner, const PatternSubject& subject) : owner_(owner) {
        UErrorCode status = U_ZERO_ERROR;
        // The first lease takes the pattern's own matcher, built once and then reused. A lease
        // that finds the flag already set compiles a matcher of its own, so two concurrent calls
        // never share one.
        if (!owner_.matcherInUse_.exchange(true, std::memory_order_acquire)) {
            owned_ = true;
            if (!owner_.matcher_) owner_.matcher_.reset(owner_.pattern_->matcher(status));
            matcher_ = owner_.matcher_.get();
        } else {
            local_.reset(owner_.pattern_->matcher(status));
            matcher_ = local_.get();
        }
        // On failure get() returns null, and every caller then gives an empty result.
        if (U_FAILURE(status) || !matcher_) {
            matcher_ = nullptr;
            return;
        }
        matcher_->reset(subject.units());
    }
    ~MatcherLease() {
        // The kept matcher holds no reference to the subject once the call is over.
        static const icu::UnicodeString kNothing;
        // The matcher is cleared before the flag is released, so the next holder never sees this
        // subject. The release store pairs with the acquire exchange above.
        if (matcher_) matcher_->reset(kNothing);
        if (owned_) owner_.matcherInUse_.store(false, std::memory_order_release);
    }
    MatcherLease(const MatcherLease&) = delete;
    MatcherLease& operator=(const MatcherLease&) = delete;

    icu::RegexMatcher* get() const { return matcher_; }

private:
    const TextPattern& owner_;
    bool owned_ = false;
    std::unique_ptr<icu::RegexMatcher> local_;
    icu::RegexMatcher* matcher_ = nullptr;
};

namespace {

MatchGroups groupsOf(icu::RegexMatcher& m, const PatternSubject& subject) {
    MatchGroups out;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = m.groupCount();
    out.groups.reserve(static_cast<std::size_t>(n) + 1);
    // Group 0 is the whole match. A group that took no part has start -1 and gives nothing. status
    // is reset so that one failing group does not blank the groups after it.
    for (int32_t g = 0; g <= n; ++g) {
        const int32_t s = m.start(g, status);
        const int32_t e = m.end(g, status);
        if (U_FAILURE(status) || s < 0) {
            out.groups.emplace_back(std::nullopt);
            status = U_ZERO_ERROR;
            continue;
        }
        out.groups.emplace_back(subject.cut(s, e));
    }
    return out;
}

}  // namespace

TextPattern::TextPattern(std::string_view pattern, int platformOptions, std::string_view words) {
    // Words are split at '|': "up|down" gives two words, a trailing bar adds none, and "a||b"
    // keeps an empty word between them.
    while (!words.empty()) {
        const std::size_t bar = words.find('|');
        words_.emplace_back(words.substr(0, bar));
        words = bar == std::string_view::npos ? std::string_view() : words.substr(bar + 1);
    }
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    pattern_.reset(icu::RegexPattern::compile(text, platform::Regex::icuFlags(platformOptions), error, status));
    // Skipping lines holds only when every match begins a line, which needs a leading '^' with
    // line anchors, and when there are words to look for.
    lineWise_ = !words_.empty() && !pattern.empty() && pattern.front() == '^' &&
                (platformOptions & platform::kRegexAnchorsMatchLines) != 0;
    // A pattern that fails to compile leaves pattern_ null, and mayMatch then rejects every
    // subject.
    if (U_FAILURE(status)) {
        pattern_.reset();
        platform::log(std::string("parser: a pattern does not compile: ") + u_errorName(status));
    }
}

TextPattern::~TextPattern() = default;

bool TextPattern::mayMatch(const PatternSubject& subject) const {
    if (!pattern_) return false;
    // Without words nothing can be ruled out.
    if (words_.empty()) return true;
    for (const std::string& word : words_)
        if (subject.mayHold(word)) return true;
    return false;
}

// The next match at or after `from` (the end of the previous match). A line-wise pattern over an
// ASCII text starts at the first line that can hold a match: lines without any of its words
// cannot, as every match starts a line and holds a word on it.
bool TextPattern::findFrom(icu::RegexMatcher& m, const PatternSubject& subject, int32_t from) const {
    UErrorCode status = U_ZERO_ERROR;
    if (lineWise_) {
        if (const auto line = subject.lineHoldingAny(words_, from)) {
            if (*line < 0) return false;
            from = *line;
        }
    }
    const bool found = m.find(from, status) && U_SUCCESS(status);
    if (U_FAILURE(status)) platform::log(std::string("parser: matching failed: ") + u_errorName(status));
    return found;
}

std::optional<MatchGroups> TextPattern::first(const PatternSubject& subject) const {
    if (!mayMatch(subject)) return std::nullopt;
    MatcherLease lease(*this, subject);
    icu::RegexMatcher* m = lease.get();
    if (!m || !findFrom(*m, subject, 0)) return std::nullopt;
    return groupsOf(*m, subject);
}

std::vector<MatchGroups> TextPattern::every(const PatternSubject& subject) const {
    std::vector<MatchGroups> out;
    if (!mayMatch(subject)) return out;
    MatcherLease lease(*this, subject);
    icu::RegexMatcher* m = lease.get();
    if (!m) return out;
    UErrorCode status = U_ZERO_ERROR;
    // Without line skipping, ICU's own find() steps from match to match.
    if (!lineWise_) {
        while (m->find(status) && U_SUCCESS(status)) out.push_back(groupsOf(*m, subject));
        if (U_FAILURE(status)) platform::log(std::string("parser: matching failed: ") + u_errorName(status));
        return out;
    }
    // A line-wise match is never empty (it holds a word): the next one starts at its end.
    int32_t from = 0;
    const int32_t length = subject.units().length();
    // The bound stops the loop once `from` passes the end of the subject.
    while (from <= length && findFrom(*m, subject, from)) {
        out.push_back(groupsOf(*m, subject));
        from = m->end(status);
        if (U_FAILURE(status)) break;
    }
    return out;
}

bool TextPattern::found(const PatternSubject& subject) const {
    if (!mayMatch(subject)) return false;
    MatcherLease lease(*this, subject);
    icu::RegexMatcher* m = lease.get();
    if (!m) return false;
    UErrorCode status = U_ZERO_ERROR;
    // found and starts search the whole subject without line skipping. starts records offsets in
    // UTF-16 units.
    return m->find(status) && U_SUCCESS(status);
}

std::vector<int32_t> TextPattern::starts(const PatternSubject& subject) const {
    std::vector<int32_t> out;
    if (!mayMatch(subject)) return out;
    MatcherLease lease(*this, subject);
    icu::RegexMatcher* m = lease.get();
    if (!m) return out;
    UErrorCode status = U_ZERO_ERROR;
    while (m->find(status) && U_SUCCESS(status)) {
        const int32_t s = m->start(status);
        if (U_FAILURE(status)) break;
        out.push_back(s);
    }
    return out;
}

std::optional<MatchGroups> TextPattern::first(std::string_view text) const {
    return first(PatternSubject(text));
}

std::vector<MatchGroups> TextPattern::every(std::string_view text) const {
    return every(PatternSubject(text));
}

bool TextPattern::found(std::string_view text) const {
    return found(PatternSubject(text));
}

std::shared_ptr<const TextPattern> TextPattern::cached(std::string_view pattern, int platformOptions,
                                                       std::string_view words) {
    constexpr std::size_t kMostKept = 512;
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<const TextPattern>> kept;
    // The key joins options, words and pattern: options 8, words "up|down" and pattern "^a" give
    // "8/up|down/^a".
    std::string key = std::to_string(platformOptions);
    key += '/';
    key += words;
    key += '/';
    key += pattern;
    std::lock_guard lock(mutex);
    if (auto it = kept.find(key); it != kept.end()) return it->second;
    // At 512 entries the whole map is dropped instead of evicting one entry. Compiling happens
    // under the lock, so concurrent first uses of one pattern compile it once.
    if (kept.size() >= kMostKept) kept.clear();  // patterns still in use live on in their holders
    auto compiled = std::make_shared<const TextPattern>(pattern, platformOptions, words);
    kept.emplace(std::move(key), compiled);
    return compiled;
}

}  // namespace tesmora
