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

// ---- Matchers ----

// The pattern's own matcher when it is free, otherwise one made for this call; reset on the
// subject either way.
class TextPattern::MatcherLease {
public:
    MatcherLease(const TextPattern& owner, const PatternSubject& subject) : owner_(owner) {
        UErrorCode status = U_ZERO_ERROR;
        if (!owner_.matcherInUse_.exchange(true, std::memory_order_acquire)) {
            owned_ = true;
            if (!owner_.matcher_) owner_.matcher_.reset(owner_.pattern_->matcher(status));
            matcher_ = owner_.matcher_.get();
        } else {
            local_.reset(owner_.pattern_->matcher(status));
            matcher_ = local_.get();
        }
        if (U_FAILURE(status) || !matcher_) {
            matcher_ = nullptr;
            return;
        }
        matcher_->reset(subject.units());
    }
    ~MatcherLease() {
        // The kept matcher holds no reference to the subject once the call is over.
        static const icu::UnicodeString kNothing;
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

TextPattern::TextPattern(std::string_view pattern, int platformOptions) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    pattern_.reset(icu::RegexPattern::compile(text, platform::Regex::icuFlags(platformOptions), error, status));
    if (U_FAILURE(status)) {
        pattern_.reset();
        platform::log(std::string("parser: a pattern does not compile: ") + u_errorName(status));
    }
}

TextPattern::~TextPattern() = default;

std::optional<MatchGroups> TextPattern::first(const PatternSubject& subject) const {
    if (!pattern_) return std::nullopt;
    MatcherLease lease(*this, subject);
    icu::RegexMatcher* m = lease.get();
    if (!m) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!m->find(status) || U_FAILURE(status)) return std::nullopt;
    return groupsOf(*m, subject);
}

std::vector<MatchGroups> TextPattern::every(const PatternSubject& subject) const {
    std::vector<MatchGroups> out;
    if (!pattern_) return out;
    MatcherLease lease(*this, subject);
    icu::RegexMatcher* m = lease.get();
    if (!m) return out;
    UErrorCode status = U_ZERO_ERROR;
    while (m->find(status) && U_SUCCESS(status)) out.push_back(groupsOf(*m, subject));
    if (U_FAILURE(status)) platform::log(std::string("parser: matching failed: ") + u_errorName(status));
    return out;
}

bool TextPattern::found(const PatternSubject& subject) const {
    if (!pattern_) return false;
    MatcherLease lease(*this, subject);
    icu::RegexMatcher* m = lease.get();
    if (!m) return false;
    UErrorCode status = U_ZERO_ERROR;
    return m->find(status) && U_SUCCESS(status);
}

std::vector<int32_t> TextPattern::starts(const PatternSubject& subject) const {
    std::vector<int32_t> out;
    if (!pattern_) return out;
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

std::shared_ptr<const TextPattern> TextPattern::cached(std::string_view pattern, int platformOptions) {
    constexpr std::size_t kMostKept = 512;
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<const TextPattern>> kept;
    std::string key = std::to_string(platformOptions);
    key += '/';
    key += pattern;
    std::lock_guard lock(mutex);
    if (auto it = kept.find(key); it != kept.end()) return it->second;
    if (kept.size() >= kMostKept) kept.clear();  // patterns still in use live on in their holders
    auto compiled = std::make_shared<const TextPattern>(pattern, platformOptions);
    kept.emplace(std::move(key), compiled);
    return compiled;
}

}  // namespace tesmora
