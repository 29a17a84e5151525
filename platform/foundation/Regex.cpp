/*
 * Compiles a pattern once with ICU and runs searches and replacements over UTF-8 text. A pattern
 * that fails to compile leaves a null ICU pattern and a message in error_, and every query then
 * returns its empty result. Each query converts the text to UTF-16 and makes its own matcher, so
 * calls on one Regex share only the compiled pattern. makeMatch turns the matcher's groups into a
 * RegexMatch whose ranges count UTF-16 units, not UTF-8 bytes.
 */
#include "platform/foundation/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "platform/foundation/Log.h"

namespace platform {

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;  // immutable once compiled: shared by threads
};

namespace {

icu::UnicodeString uni(std::string_view s) {
    // The result is UTF-16, so every offset ICU reports afterwards counts UTF-16 units.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace

// Each platform bit adds its own ICU flag and unknown bits are ignored; for example 17
// (case-insensitive plus anchors-match-lines) gives UREGEX_CASE_INSENSITIVE | UREGEX_MULTILINE.
uint32_t Regex::icuFlags(int o) {
    uint32_t f = 0;
    if (o & kRegexCaseInsensitive) f |= UREGEX_CASE_INSENSITIVE;
    if (o & kRegexAllowCommentsAndWhitespace) f |= UREGEX_COMMENTS;
    if (o & kRegexIgnoreMetacharacters) f |= UREGEX_LITERAL;
    if (o & kRegexDotMatchesLineSeparators) f |= UREGEX_DOTALL;
    if (o & kRegexAnchorsMatchLines) f |= UREGEX_MULTILINE;
    if (o & kRegexUseUnixLineSeparators) f |= UREGEX_UNIX_LINES;
    if (o & kRegexUseUnicodeWordBoundaries) f |= UREGEX_UWORD;
    return f;
}

Regex::Regex(std::string_view pattern, int options)
    : pattern_(pattern), options_(options), impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError pe;
    impl_->pattern.reset(icu::RegexPattern::compile(uni(pattern), icuFlags(options), pe, status));
    if (U_FAILURE(status)) {
        // Dropping whatever compile returned makes isValid() false; the message names the ICU
        // error and the parse offset from UParseError.
        impl_->pattern.reset();
        error_ = std::string("invalid pattern: ") + u_errorName(status) + " at offset " + std::to_string(pe.offset);
    }
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::isValid() const {
    // impl_ is null in a Regex that was moved from, so that one also reports invalid.
    return impl_ && impl_->pattern;
}

std::optional<std::string> RegexMatch::group(std::size_t i) const {
    // An index past the last group gives nullopt, the same as a group that did not take part.
    return i < groups_.size() ? groups_[i] : std::nullopt;
}

Range RegexMatch::range(std::size_t i) const {
    return i < ranges_.size() ? ranges_[i] : Range{};
}

namespace {

RegexMatch makeMatch(icu::RegexMatcher& m, const icu::UnicodeString& text) {
    RegexMatch r;
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = m.groupCount();
    std::vector<std::optional<std::string>> groups;
    std::vector<Range> ranges;
    // g runs up to groupCount inclusive so that index 0 holds the whole match; for "(a)|(b)" on
    // "b", group 1 has start -1 and gets nullopt and Range{}, and group 2 gets "b" with range {0,
    // 1}.
    for (int32_t g = 0; g <= n; ++g) {
        int32_t s = m.start(g, status);
        int32_t e = m.end(g, status);
        if (U_FAILURE(status) || s < 0) {
            groups.emplace_back(std::nullopt);
            ranges.emplace_back(Range{});
            // The status is cleared so that the groups after a failing one are still read.
            status = U_ZERO_ERROR;
            continue;
        }
        groups.emplace_back(utf8(text.tempSubStringBetween(s, e)));
        // Offsets are UTF-16 units: a match after "é" starts at 1, though "é" takes 2 UTF-8 bytes.
        ranges.push_back(Range{static_cast<std::size_t>(s), static_cast<std::size_t>(e - s)});
    }
    return RegexMatch::fromParts(std::move(groups), std::move(ranges));
}

}  // namespace

std::vector<RegexMatch> Regex::allMatches(std::string_view text) const {
    std::vector<RegexMatch> out;
    if (!isValid()) return out;
    icu::UnicodeString u = uni(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(u, status));
    if (U_FAILURE(status)) return out;
    while (m->find(status) && U_SUCCESS(status)) out.push_back(makeMatch(*m, u));
    // Matches found before the failure are still returned.
    if (U_FAILURE(status)) log(std::string("regex: matching failed: ") + u_errorName(status));
    return out;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text) const {
    if (!isValid()) return std::nullopt;
    icu::UnicodeString u = uni(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(u, status));
    // The status is checked both before find (matcher creation) and after it (the search itself).
    if (U_FAILURE(status) || !m->find(status) || U_FAILURE(status)) return std::nullopt;
    return makeMatch(*m, u);
}

bool Regex::matches(std::string_view text) const {
    if (!isValid()) return false;
    icu::UnicodeString u = uni(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(u, status));
    // find rather than a whole-text match: any match anywhere makes this true.
    return U_SUCCESS(status) && m->find(status) && U_SUCCESS(status);
}

std::size_t Regex::numberOfMatches(std::string_view text) const {
    if (!isValid()) return 0;
    icu::UnicodeString u = uni(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(u, status));
    std::size_t n = 0;
    while (U_SUCCESS(status) && m->find(status) && U_SUCCESS(status)) ++n;
    return n;
}

std::string Regex::replaceAll(std::string_view text, std::string_view templ) const {
    // An invalid pattern, or a failure in the matcher or the replacement, gives back the text
    // unchanged.
    if (!isValid()) return std::string(text);
    icu::UnicodeString u = uni(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(u, status));
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString result = m->replaceAll(uni(templ), status);
    if (U_FAILURE(status)) {
        log(std::string("regex: replacement failed: ") + u_errorName(status));
        return std::string(text);
    }
    return utf8(result);
}

}  // namespace platform
