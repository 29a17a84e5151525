/*
 * Converts between seconds since 1970 and text through ICU. formatDate, DateFormatter and
 * parseDate all build a SimpleDateFormat through makeFormat, with a fixed locale and the given
 * zone, and scale by 1000 because ICU's UDate counts milliseconds. nowSeconds takes the main run
 * loop's virtual clock when dates follow it. hostTimeZone caches its answer per thread against a
 * global counter that setHostTimeZone raises after it writes TZ. formatDateStyle uses ICU's styled
 * forms in en_US.
 */
#include "platform/foundation/Date.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {

icu::UnicodeString uni(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

void applyZone(icu::DateFormat& f, std::string_view zone) {
    if (zone.empty()) return;  // the process's default zone (TZ)
    // The format takes ownership of the created zone.
    f.adoptTimeZone(icu::TimeZone::createTimeZone(uni(zone)));
}

std::unique_ptr<icu::SimpleDateFormat> makeFormat(std::string_view pattern, std::string_view zone, UErrorCode& status) {
    // en_US_POSIX keeps English month names and ASCII digits whatever the user's locale is, so
    // exports and parsing do not change with the device's settings.
    auto f = std::make_unique<icu::SimpleDateFormat>(uni(pattern), icu::Locale("en_US_POSIX"), status);
    // A pattern ICU rejects gives nullptr: callers then answer "" or nullopt.
    if (U_FAILURE(status)) return nullptr;
    applyZone(*f, zone);
    return f;
}

}  // namespace

double nowSeconds() {
    RunLoop& loop = RunLoop::main();
    // Under a virtual clock, dates move only as the run loop's time does.
    if (loop.datesFollowVirtualClock()) return loop.now();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string formatDate(double seconds, std::string_view pattern, std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    auto f = makeFormat(pattern, timeZone, status);
    if (!f) return {};
    icu::UnicodeString out;
    // ICU counts milliseconds: 1.5 seconds becomes a UDate of 1500.
    f->format(static_cast<UDate>(seconds * 1000.0), out);
    return utf8(out);
}

struct DateFormatter::Impl {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

DateFormatter::DateFormatter(std::string_view pattern, std::string_view timeZone) : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    // A rejected pattern leaves format null, and every later format() call answers "" with no
    // error.
    impl_->format = makeFormat(pattern, timeZone, status);
}

DateFormatter::~DateFormatter() = default;

std::string DateFormatter::format(double seconds) const {
    if (!impl_->format) return {};
    icu::UnicodeString out;
    impl_->format->format(static_cast<UDate>(seconds * 1000.0), out);
    return utf8(out);
}

std::optional<double> parseDate(std::string_view text, std::string_view pattern, std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    auto f = makeFormat(pattern, timeZone, status);
    if (!f) return std::nullopt;
    // Strict: with "yyyy-MM-dd", "2026-02-30" fails instead of rolling over to March 2.
    f->setLenient(false);
    icu::UnicodeString u = uni(text);
    icu::ParsePosition pos(0);
    UDate d = f->parse(u, pos);
    // A match that stops early is refused: "2026-12-14x" with "yyyy-MM-dd" stops at index 10 of 11
    // characters, so the answer is nullopt.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != u.length()) return std::nullopt;
    return d / 1000.0;
}

namespace {

// How many times the device's zone was changed through setHostTimeZone.
std::atomic<uint64_t> hostZoneChanges{0};

}  // namespace

void setHostTimeZone(const std::string& zone) {
    setenv("TZ", zone.c_str(), 1);
    // After the variable: a reader that sees the new count detects the new zone.
    hostZoneChanges.fetch_add(1, std::memory_order_release);
}

uint64_t hostTimeZoneChanges() {
    return hostZoneChanges.load(std::memory_order_acquire);
}

std::string hostTimeZone() {
    // Detected once per thread, and again after each change through setHostTimeZone (the only
    // way this application changes TZ while it runs: reading the environment on every call
    // costs more than the rest of a card's date).
    thread_local uint64_t detectedAfter = UINT64_MAX;  // the changes counted then; none yet
    thread_local std::string detected;
    const uint64_t changes = hostZoneChanges.load(std::memory_order_acquire);
    // The thread saw the zone after the same number of changes, so its cached name still holds.
    if (detectedAfter == changes) return detected;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    std::string name;
    if (zone) {
        icu::UnicodeString id;
        zone->getID(id);
        name = utf8(id);
    }
    // A host with no zone, or one that ICU cannot name, counts as UTC.
    if (name.empty() || name == "Etc/Unknown") name = "UTC";
    // The cache is filled only after detection, so a later change raises the count and forces
    // detection again.
    detectedAfter = changes;
    detected = name;
    return name;
}

std::string formatDateStyle(double seconds, DateStyle dateStyle, DateStyle timeStyle, std::string_view timeZone) {
    auto style = [](DateStyle s) {
        switch (s) {
        case DateStyle::None: return icu::DateFormat::kNone;
        case DateStyle::Short: return icu::DateFormat::kShort;
        case DateStyle::Medium: return icu::DateFormat::kMedium;
        case DateStyle::Long: return icu::DateFormat::kLong;
        case DateStyle::Full: return icu::DateFormat::kFull;
        }
        // Reached only for a value outside the enum; such a value gets no part.
        return icu::DateFormat::kNone;
    };
    std::unique_ptr<icu::DateFormat> f(
        icu::DateFormat::createDateTimeInstance(style(dateStyle), style(timeStyle), icu::Locale("en_US")));
    if (!f) return {};
    applyZone(*f, timeZone);
    icu::UnicodeString out;
    f->format(static_cast<UDate>(seconds * 1000.0), out);
    // ICU 72 puts a narrow no-break space before AM/PM; the platform writes a plain space.
    out.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x202F)), icu::UnicodeString(" "));
    return utf8(out);
}

}  // namespace platform
