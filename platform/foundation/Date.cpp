#include "platform/foundation/Date.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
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
    f.adoptTimeZone(icu::TimeZone::createTimeZone(uni(zone)));
}

std::unique_ptr<icu::SimpleDateFormat> makeFormat(std::string_view pattern, std::string_view zone, UErrorCode& status) {
    auto f = std::make_unique<icu::SimpleDateFormat>(uni(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return nullptr;
    applyZone(*f, zone);
    return f;
}

}  // namespace

double nowSeconds() {
    RunLoop& loop = RunLoop::main();
    if (loop.datesFollowVirtualClock()) return loop.now();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string formatDate(double seconds, std::string_view pattern, std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    auto f = makeFormat(pattern, timeZone, status);
    if (!f) return {};
    icu::UnicodeString out;
    f->format(static_cast<UDate>(seconds * 1000.0), out);
    return utf8(out);
}

struct DateFormatter::Impl {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

DateFormatter::DateFormatter(std::string_view pattern, std::string_view timeZone) : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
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
    f->setLenient(false);
    icu::UnicodeString u = uni(text);
    icu::ParsePosition pos(0);
    UDate d = f->parse(u, pos);
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != u.length()) return std::nullopt;
    return d / 1000.0;
}

std::string hostTimeZone() {
    // Detected once, and again when the TZ variable (which names it, and which tests set)
    // changes.
    thread_local std::optional<std::string> detectedFor;  // the TZ value ("\x01" for none)
    thread_local std::string detected;
    const char* tz = std::getenv("TZ");
    const std::string_view variable = tz ? std::string_view(tz) : std::string_view("\x01");
    if (detectedFor && *detectedFor == variable) return detected;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    std::string name;
    if (zone) {
        icu::UnicodeString id;
        zone->getID(id);
        name = utf8(id);
    }
    if (name.empty() || name == "Etc/Unknown") name = "UTC";
    detectedFor = std::string(variable);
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
