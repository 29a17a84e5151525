/*
 * Builds the VEVENT text of a calendar event. eventTextForEvent takes the event's own dates, or
 * the five-minute-rounded defaults. It writes the optional lines through escapeForVCard, adds an
 * RRULE from the first recurrence rule, then DTSTART and DTEND through eventDateText. Finally it
 * turns every line end into CR LF.
 */
#include "creation/EventText.h"

#include <cmath>
#include <optional>

#include "creation/CreationText.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Text.h"

namespace tesmora {

namespace people = platform::people;

namespace {

// Only the number before the first dot counts: "5.1" gives 5 and passes, while "4.3" gives 4, so
// no URL line is written.
bool systemVersionAtLeast5() {
    const auto parts = platform::split(platform::DeviceProfile::current().systemVersion, ".");
    return !parts.empty() && std::atoi(parts[0].c_str()) >= 5;
}

const char* frequencyName(people::RecurrenceFrequency frequency) {
    switch (frequency) {
    case people::RecurrenceFrequency::Daily: return "DAILY";
    case people::RecurrenceFrequency::Weekly: return "WEEKLY";
    case people::RecurrenceFrequency::Monthly: return "MONTHLY";
    case people::RecurrenceFrequency::Yearly: return "YEARLY";
    }
    // This is reached only for a value outside the four named frequencies; the caller then writes
    // no rule at all.
    return nullptr;
}

// The RRULE line of the event's first rule; nothing without a rule or with an interval below 1.
std::optional<std::string> recurrenceLine(const people::Event& event, std::string_view timeZone) {
    if (event.recurrenceRules.empty()) return std::nullopt;
    const people::RecurrenceRule& rule = event.recurrenceRules.front();
    const char* frequency = frequencyName(rule.frequency);
    if (!frequency || rule.interval < 1) return std::nullopt;
    std::string line = std::string("RRULE:FREQ=") + frequency + ";INTERVAL=" + std::to_string(rule.interval);
    if (rule.end) {
        // An end date takes precedence over a count. A count of 0 adds nothing, so the rule is
        // then written without any end.
        if (rule.end->endDate)
            line += ";UNTIL=" + eventDateText(*rule.end->endDate, event.allDay, timeZone);
        else if (rule.end->occurrenceCount != 0)
            line += ";COUNT=" + std::to_string(rule.end->occurrenceCount);
    }
    return line;
}

}  // namespace

DefaultEventDates defaultEventDates(double now) {
    // Example: now = 1000 gives floor(3.33) * 300 = 900, so the start is 900 and the end is 4500.
    const double start = std::floor(now / 300.0) * 300.0;
    return {start, start + 3600.0};
}

std::string eventDateText(double date, bool allDay, std::string_view timeZone) {
    return platform::formatDate(date, allDay ? "yyyyMMdd" : "yyyyMMdd'T'HHmmss", timeZone);
}

std::string eventTextForEvent(const people::Event& event, double now, std::string_view timeZone) {
    double start = 0;
    double end = 0;
    // Both dates are needed. With only one of them the pair falls back to the defaults as a whole,
    // and the known date is dropped.
    if (event.startDate && event.endDate) {
        start = *event.startDate;
        end = *event.endDate;
    } else {
        const DefaultEventDates defaults = defaultEventDates(now);
        start = defaults.start;
        end = defaults.end;
    }

    // The lambda dereferences without checking, so it must only be called after the optional has
    // been tested, as each line below does.
    auto trimmed = [](const std::optional<std::string>& v) { return platform::trimWhitespaceAndNewlines(*v); };
    std::string text = "BEGIN:VEVENT\n";
    if (event.title) text += "SUMMARY:" + escapeForVCard(trimmed(event.title)) + "\n";
    if (event.location) text += "LOCATION:" + escapeForVCard(trimmed(event.location)) + "\n";
    // The escaping turns every line break of the notes (CR LF, CR or LF) into "\n".
    if (event.notes) text += "DESCRIPTION:" + escapeForVCard(trimmed(event.notes)) + "\n";
    if (event.url && systemVersionAtLeast5()) text += "URL;VALUE=URI:" + escapeForVCard(trimmed(event.url)) + "\n";
    if (auto rule = recurrenceLine(event, timeZone)) text += *rule + "\n";
    text += "DTSTART:" + eventDateText(start, event.allDay, timeZone) +
            "\nDTEND:" + eventDateText(end, event.allDay, timeZone) + "\nEND:VEVENT";
    // The lines are built with LF and converted only here. Because of this each line ends in
    // exactly one CR LF, and END:VEVENT has none after it.
    return withCRLF(text);
}

}  // namespace tesmora
