// The VEVENT reader: texts, availability, dates and time zones, recurrence.
#include "parsing/VEventReader.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>

#include "parsing/CardLines.h"
#include "parsing/VCardReader.h"
#include "parsing/VCardSupport.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"

namespace tesmora {

namespace people = platform::people;
using vcard::Groups;

namespace {

// Default length of a timed event with no readable DTEND: the end becomes the start plus one hour.
constexpr double kOneHour = 3600.0;

// The ICU zone a TZID parameter names (an Olson name or a Windows zone name); empty when the
// parameters name none or one that is not known, so that the device's zone applies.
std::string zoneOfParameters(const std::optional<std::string>& parameters) {
    if (!parameters) return {};
    // The TZID value may be quoted and runs up to the next semicolon, colon, quote or newline.
    const auto m = vcard::linePatternWith<R"(;TZID="?([^;:"\n]+))", ";tzid=">().first(*parameters);
    if (!m) return {};
    const std::string id = platform::trimWhitespace(m->g(1));
    if (id.empty()) return {};
    const icu::UnicodeString uid = icu::UnicodeString::fromUTF8(id);
    icu::UnicodeString canonical;
    UBool isSystem = false;
    UErrorCode status = U_ZERO_ERROR;
    // Olson names resolve here; isSystem is false for an ID that is not in ICU's zone database,
    // which sends it on to the Windows lookup.
    icu::TimeZone::getCanonicalID(uid, canonical, isSystem, status);
    if (U_FAILURE(status) || !isSystem || canonical.isEmpty()) {
        // ICU calls return at once when handed a failed status, so the status must be cleared
        // before the second lookup.
        status = U_ZERO_ERROR;
        canonical.remove();
        // A null region asks ICU for the default mapping of the Windows name.
        icu::TimeZone::getIDForWindowsID(uid, nullptr, canonical, status);
        if (U_FAILURE(status) || canonical.isEmpty()) return {};
    }
    std::string out;
    canonical.toUTF8String(out);
    return out;
}

// The date written as "yyyyMMdd" one calendar day earlier (nothing for a malformed date).
std::optional<std::string> previousDay(const std::string& yyyymmdd) {
    // Callers pass eight digits already matched by a date pattern.
    if (yyyymmdd.size() != 8) return std::nullopt;
    int y = std::atoi(yyyymmdd.substr(0, 4).c_str());
    int m = std::atoi(yyyymmdd.substr(4, 2).c_str());
    int d = std::atoi(yyyymmdd.substr(6, 2).c_str());
    // Days from the civil date and back (proleptic Gregorian calendar).
    int z = static_cast<int>(vcard::daysSinceEpoch(y, m, d)) - 1 + 719468;
    // A 400-year era has 146097 days; negative counts are offset first, so the division floors
    // instead of truncating.
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    // Year within the era (0 to 399), corrected for the leap days of 4-, 100- and 400-year cycles.
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index with March as 0. For 20240301 the day before is doy 365 of March-year 2023, so
    // mp is 11, d is 365 - 337 + 1 = 29 and m is 2. January and February then add one year: 2023 +
    // 1 = 2024, giving 20240229.
    const int mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y = yoe + era * 400 + (m <= 2);
    // Years outside 0..9999 do not fit the four-digit form.
    if (y < 0 || y > 9999) return std::nullopt;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return std::string(buf);
}

// The leading integer of a text, as the platform's number reading takes it: white space, an
// optional sign and digits; 0 when there are none; clamped to the int range.
long long leadingInteger(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long value = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        value = value * 10 + (s[i++] - '0');
        // Once past INT_MAX the value is pinned at INT_MAX + 1, so more digits cannot overflow,
        // and the rest are skipped. Negated, that is exactly INT_MIN, so "-99999999999" gives
        // INT_MIN.
        if (value > INT_MAX) {
            value = static_cast<long long>(INT_MAX) + 1;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        }
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return value;
}

// Fills one event from an unfolded VEVENT text. The date steps leave allDay_ and startZone_ behind
// for the recurrence step, so the steps must run in run()'s order.
class Reading {
public:
    Reading(const std::string& text, people::Event& event) : text_(text), lines_(text), event_(event) {}

    std::string run() {
        readTexts();
        readAvailability();
        // A date-only DTSTART wins; timed dates are read only when none is present.
        if (!readAllDayDates()) readTimedDates();
        readRecurrence();
        // The localized fallback goes only into the returned summary; event_.title stays unset.
        if (!hasSummary()) summary_ = platform::L("Event");
        return platform::trimWhitespaceAndNewlines(*summary_);
    }

private:
    // An empty SUMMARY counts as missing, so DESCRIPTION can still supply the summary.
    bool hasSummary() const { return summary_.has_value() && !summary_->empty(); }

    // A line shape read by hand over a plain text, by its pattern over any other.
    std::optional<Groups> first(const vcard::LineShape& shape, const TextPattern& pattern) const {
        // Plain texts use the hand reader; any other text goes through the regex over the UTF-16
        // subject.
        return lines_.plain() ? lines_.first(shape) : pattern.first(subject());
    }
    // The text once in UTF-16 for every pattern (made on first use).
    const PatternSubject& subject() const {
        // Mutable so that const readers can build it lazily; texts read entirely by hand never
        // build it.
        if (!subject_) subject_.emplace(text_);
        return *subject_;
    }

    // NAME(;parameters)?:value, the name in upper case.
    std::optional<std::string> textProperty(const vcard::LineShape& shape, std::string_view name) const {
        // Group 1 holds the optional parameters and group 2 the value.
        const auto m = lines_.plain() ? lines_.first(shape)
                                      : TextPattern::cached("^" + std::string(name) + R"((;[^:\n]+)?:(.*)$)",
                                                            vcard::kLineOptions, platform::toLower(name))
                                            ->first(subject());
        if (!m) return std::nullopt;
        // The value is decoded by whatever encoding the parameters name, if any.
        return vcard::prepared(m->g(2), vcard::encodingOf(m->groups[1]));
    }

    void readTexts() {
        static const vcard::LineShape kSummary{false, {"summary"}};
        static const vcard::LineShape kLocation{false, {"location"}};
        static const vcard::LineShape kDescription{false, {"description"}};
        static const vcard::LineShape kUrl{false, {"url"}};
        if (auto title = textProperty(kSummary, "SUMMARY")) {
            event_.title = *title;
            summary_ = *title;
        }
        if (auto location = textProperty(kLocation, "LOCATION")) event_.location = *location;
        if (auto notes = textProperty(kDescription, "DESCRIPTION")) {
            event_.notes = *notes;
            // DESCRIPTION stands in as the summary only when SUMMARY gave nothing non-empty.
            if (!hasSummary()) summary_ = *notes;
        }
        // The URL is read in any case but stored only where systemVersionAtLeast5 holds.
        if (auto url = textProperty(kUrl, "URL"); url && vcard::systemVersionAtLeast5()) event_.url = *url;
    }

    void readAvailability() {
        static const vcard::LineShape kTransparency{false, {"transp"}, false, vcard::ValueShape::RestNonEmpty};
        static const vcard::LineShape kStatus{false, {"status"}, false, vcard::ValueShape::RestNonEmpty};
        // Values are compared upper-cased; any value other than TRANSPARENT or OPAQUE leaves
        // availability unchanged.
        if (const auto m = first(kTransparency, vcard::linePatternWith<R"(^TRANSP:(.+)$)", "transp:">())) {
            const std::string value = platform::toUpper(m->g(1));
            if (value == "TRANSPARENT")
                event_.availability = people::EventAvailability::Free;
            else if (value == "OPAQUE")
                event_.availability = people::EventAvailability::Busy;
        }
        // Read after TRANSP, so TENTATIVE overrides Free or Busy.
        if (const auto m = first(kStatus, vcard::linePatternWith<R"(^STATUS:(.+)$)", "status:">())) {
            if (platform::toUpper(m->g(1)) == "TENTATIVE") event_.availability = people::EventAvailability::Tentative;
        }
    }

    // Returns true whenever a date-only DTSTART exists, even if its date fails to read, so timed
    // dates are then skipped.
    bool readAllDayDates() {
        static const vcard::LineShape kStartDay{false, {"dtstart"}, true, vcard::ValueShape::Date};
        static const vcard::LineShape kEndDay{false, {"dtend"}, true, vcard::ValueShape::Date};
        const auto start =
            first(kStartDay, vcard::linePatternWith<R"(^DTSTART(;[^:\n]+)?:([0-9]{8})(Z)?$)", "dtstart">());
        if (!start) return false;
        // The end defaults to the start, so a missing DTEND gives a one-day event.
        if (auto day = readDate(start->g(2), "yyyyMMdd")) {
            event_.startDate = *day;
            event_.endDate = *day;
            event_.allDay = true;
        }
        allDay_ = true;
        if (const auto end =
                first(kEndDay, vcard::linePatternWith<R"(^DTEND(;[^:\n]+)?:([0-9]{8})(Z)?$)", "dtend">())) {
            std::optional<double> day = readDate(end->g(2), "yyyyMMdd");
            // Only a DTEND whose parameters are exactly ";VALUE=DATE" (any case) is treated as
            // exclusive. With DTSTART 20240301 and DTEND 20240302, the end is read from 20240301,
            // the same day as the start.
            if (day && platform::toUpper(end->g(1)) == ";VALUE=DATE") {
                // The end date is exclusive: the event ends with the day before (a calendar day,
                // so that a daylight-saving change cannot put the end before the start).
                const auto before = previousDay(end->g(2));
                // If the day before cannot be formed, the end keeps the start day.
                day = before ? readDate(*before, "yyyyMMdd") : std::nullopt;
            }
            if (day) event_.endDate = *day;
        }
        return true;
    }

    // A date-time of "yyyyMMdd" and "HHmmss": with the Z in UTC, otherwise in the zone its TZID
    // names, otherwise in the device's zone.
    std::optional<double> readDateTime(const Groups& m, const std::string& zone) const {
        // Group 2 is the date, group 3 the time and group 4 the optional Z.
        return readDate(m.g(2) + m.g(3), "yyyyMMddHHmmss", m.took(4) ? std::string("UTC") : zone);
    }

    // A date in the zone (empty: the device's, read once per event).
    std::optional<double> readDate(std::string_view text, std::string_view pattern,
                                   const std::string& zone = {}) const {
        return vcard::readDate(text, pattern, zone.empty() ? deviceZone() : zone);
    }

    // The device's zone, read once per event.
    const std::string& deviceZone() const {
        if (deviceZone_.empty()) deviceZone_ = vcard::deviceTimeZone();
        return deviceZone_;
    }

    void readTimedDates() {
        static const vcard::LineShape kStart{false, {"dtstart"}, true, vcard::ValueShape::DateTime};
        static const vcard::LineShape kEnd{false, {"dtend"}, true, vcard::ValueShape::DateTime};
        allDay_ = false;
        if (const auto start = first(
                kStart, vcard::linePatternWith<R"(^DTSTART(;[^:\n]+)?:([0-9]{8})T([0-9]{6})(Z)?$)", "dtstart">())) {
            // Kept for a timed UNTIL without Z in the RRULE.
            startZone_ = zoneOfParameters(start->groups[1]);
            if (auto date = readDateTime(*start, startZone_)) {
                event_.startDate = *date;
                // Provisional end, replaced below when DTEND reads.
                event_.endDate = *date + kOneHour;
                event_.allDay = false;
                // The event keeps the zone its times were given in: UTC for a time ending in Z,
                // the TZID's zone, or the device's for a floating time.
                if (start->took(4))
                    event_.timeZone = "UTC";
                else if (!startZone_.empty())
                    event_.timeZone = startZone_;
                else
                    event_.timeZone = deviceZone();
            }
        }
        // DTEND is read in its own TZID's zone, independent of the start's, and is read even when
        // no timed DTSTART matched.
        if (const auto end =
                first(kEnd, vcard::linePatternWith<R"(^DTEND(;[^:\n]+)?:([0-9]{8})T([0-9]{6})(Z)?$)", "dtend">())) {
            if (auto date = readDateTime(*end, zoneOfParameters(end->groups[1]))) event_.endDate = *date;
        }
    }

    void readRecurrence() {
        static const vcard::LineShape kRule{false, {"rrule"}, false};
        // Only an RRULE line without parameters matches.
        const auto m = first(kRule, vcard::linePatternWith<R"(^RRULE:(.*)$)", "rrule:">());
        if (!m) return;
        const std::string rule = m->g(1);
        // The rule parser upper-cases values, so the comparisons use upper-case names; frequencies
        // not listed, such as HOURLY, give no rule.
        const auto frequencyText = VEventReader::parseVEventRecurringRule(rule, "FREQ");
        if (!frequencyText) return;
        people::RecurrenceFrequency frequency;
        if (*frequencyText == "DAILY")
            frequency = people::RecurrenceFrequency::Daily;
        else if (*frequencyText == "WEEKLY")
            frequency = people::RecurrenceFrequency::Weekly;
        else if (*frequencyText == "MONTHLY")
            frequency = people::RecurrenceFrequency::Monthly;
        else if (*frequencyText == "YEARLY")
            frequency = people::RecurrenceFrequency::Yearly;
        else
            return;

        int interval = 1;
        // The parser returns INTERVAL only as a positive number clamped to int range, so atoi
        // yields at least 1.
        if (auto text = VEventReader::parseVEventRecurringRule(rule, "INTERVAL")) interval = std::atoi(text->c_str());

        std::optional<people::RecurrenceEnd> end;
        // The UNTIL form must match the start's kind: a date for all-day events, a date-time for
        // timed ones. A mismatch gives no end date and falls through to COUNT.
        if (auto until = VEventReader::parseVEventRecurringRule(rule, "UNTIL"); until && !until->empty()) {
            std::optional<double> date;
            if (allDay_) {
                if (auto d = vcard::linePattern<R"(^([0-9]{8})(Z)?$)">().first(*until))
                    date = readDate(d->g(1), "yyyyMMdd");
            } else if (auto d = vcard::linePattern<R"(^([0-9]{8})T([0-9]{6})(Z)?$)">().first(*until)) {
                // UNTIL without Z uses the start's TZID zone; when that is empty, readDate uses
                // the device's zone.
                date = readDate(d->g(1) + d->g(2), "yyyyMMddHHmmss", d->took(3) ? std::string("UTC") : startZone_);
            }
            if (date) end = people::RecurrenceEnd::withEndDate(*date);
        }
        // COUNT is used only when no UNTIL date was read.
        if (!end) {
            if (auto count = VEventReader::parseVEventRecurringRule(rule, "COUNT"))
                end = people::RecurrenceEnd::withOccurrenceCount(std::atoi(count->c_str()));
        }
        people::RecurrenceRule recurrence(frequency, interval, end);
        if (vcard::systemVersionAtLeast5())
            event_.setRecurrenceRules({recurrence});
        else
            event_.setRecurrenceRule(recurrence);
    }

    // A reference: the text must outlive this object, as the unfolded string in initParseVEvent
    // does.
    const std::string& text_;
    const vcard::CardLines lines_;
    mutable std::optional<PatternSubject> subject_;
    people::Event& event_;
    std::optional<std::string> summary_;
    bool allDay_ = false;
    std::string startZone_;           // the zone of a timed start's TZID; empty = the device's
    mutable std::string deviceZone_;  // read on first use
};

}  // namespace

std::optional<std::string> VEventReader::parseVEventRecurringRule(std::string_view rule, std::string_view key) {
    std::string escapedKey;
    // Keeping only letters, digits and '-' lets the key be spliced into a regex without escaping;
    // a key with none of them finds nothing.
    for (char c : key) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') escapedKey += c;
    }
    if (escapedKey.empty()) return std::nullopt;
    std::optional<std::string> found;
    if (vcard::isPlainCardText(rule)) {
        found = vcard::ruleValue(rule, escapedKey);
    } else if (const auto m = vcard::firstMatch("\\b" + escapedKey + "=([^;\\n]*)", rule)) {
        found = m->g(1);
    }
    if (!found) return std::nullopt;
    const std::string value = platform::toUpper(*found);
    const std::string upperKey = platform::toUpper(key);
    // Numeric keys are checked upper-cased. "2X" gives "2", "0" or "-3" gives nothing, and
    // "99999999999" gives "2147483647".
    if (upperKey == "INTERVAL" || upperKey == "COUNT") {
        const long long number = leadingInteger(value);
        if (number <= 0) return std::nullopt;
        return std::to_string(number);
    }
    return value;
}

EventCardReading VEventReader::initParseVEvent(const std::string& text, std::shared_ptr<people::Event> event) {
    // With no event passed in, a fresh one is filled and returned.
    if (!event) event = std::make_shared<people::Event>();
    // Folded continuation lines are joined first, since every pattern reads whole lines.
    const std::string unfolded = VCardReader::unfoldVCard(text);
    Reading reading(unfolded, *event);
    std::string summary = reading.run();
    return EventCardReading{std::move(summary), std::move(event)};
}

// Same reading as VEventReader::initParseVEvent, reached through the parser object.
EventCardReading CodeParser::initParseVEvent(const std::string& text, std::shared_ptr<people::Event> event) const {
    return VEventReader::initParseVEvent(text, std::move(event));
}

}  // namespace tesmora
