#pragma once
// The text of an event code made from a calendar event: a bare VEVENT block (no surrounding
// calendar object) with CR LF line ends and none after END:VEVENT.
#include <string>
#include <string_view>

#include "platform/people/Event.h"

namespace tesmora {

// Start and end of an event that has no dates of its own: `now` cut back to a whole multiple of
// five minutes since 1970, and one hour later.
struct DefaultEventDates {
    double start = 0;
    double end = 0;
};
DefaultEventDates defaultEventDates(double now);

// The event's dates written for an event text in `timeZone` (an ICU zone name; "" = the
// process's zone): "yyyyMMdd'T'HHmmss" in local time without a zone, or "yyyyMMdd" for an all-day
// event (the end is the event's last day, as the application's own reader takes it).
std::string eventDateText(double date, bool allDay, std::string_view timeZone);

// The VEVENT text of a calendar event. `now` gives the dates of an event without both a start
// and an end (see defaultEventDates). SUMMARY, LOCATION, DESCRIPTION, URL (from system version 5
// on) and RRULE lines are written for the values the event has, trimmed and escaped as card
// values; then DTSTART and DTEND.
std::string eventTextForEvent(const platform::people::Event& event, double now, std::string_view timeZone);

}  // namespace tesmora
