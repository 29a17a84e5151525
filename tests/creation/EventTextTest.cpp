// The event text of a calendar event: dates in local time or as days, default dates, escaped
// values, the recurrence rule and the CR LF line ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "creation/EventText.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/people/Event.h"

namespace tesmora::test {
namespace {

namespace people = platform::people;

// Every date in these tests is read and written in this zone, so the expected texts show the same
// wall-clock times as the inputs.
constexpr const char* kZone = "Europe/Berlin";

// Returns the parsed instant in seconds, the unit that defaultEventDates works in below.
double local(const char* text) {
    return *platform::parseDate(text, "yyyy-MM-dd HH:mm:ss", kZone);
}

// A one-hour event from 09:00 to 10:00 local time; most cases start from it and change one thing.
people::Event meeting(const char* title) {
    people::Event e;
    e.title = title;
    e.startDate = local("2024-03-15 09:00:00");
    e.endDate = local("2024-03-15 10:00:00");
    return e;
}

// Replaces any existing rules with just this one, so each case sets exactly the rule whose RRULE
// line it expects.
people::Event withRule(people::Event e, people::RecurrenceRule rule) {
    e.setRecurrenceRules({std::move(rule)});
    return e;
}

// The event is built by a function, so each case makes a fresh event when the loop runs, and the
// name is attached to any failure message.
struct EventCase {
    const char* name;
    std::function<people::Event()> event;
    std::string text;
};

class EventTextTest : public ::testing::Test {
protected:
    // The web-address test below changes the process-wide device profile; restoring the phone
    // profile here keeps the URL line in the texts of the tests that run after it.
    void TearDown() override { platform::DeviceProfile::setCurrent(platform::DeviceProfile::phone()); }
};

TEST_F(EventTextTest, TextOfACalendarEvent) {
    using F = people::RecurrenceFrequency;
    // Default dates come from this moment: rounded down to a multiple of five minutes it gives
    // 10:05:00, and an hour later gives 11:05:00.
    const double now = local("2024-03-15 10:07:30");
    const std::vector<EventCase> cases = {
        {"one-hour meeting with only a title", [] { return meeting("Team meeting"); },
         "BEGIN:VEVENT\r\nSUMMARY:Team meeting\r\nDTSTART:20240315T090000\r\nDTEND:20240315T100000\r\nEND:VEVENT"},
        {"all-day event: days without a time, the end as the stored last day",
         [] {
             people::Event e;
             e.title = "Holiday";
             e.allDay = true;
             e.startDate = local("2024-03-15 00:00:00");
             // DTEND is written as 20240316, the stored day itself, not the day before.
             e.endDate = local("2024-03-16 00:00:00");
             return e;
         },
         "BEGIN:VEVENT\r\nSUMMARY:Holiday\r\nDTSTART:20240315\r\nDTEND:20240316\r\nEND:VEVENT"},
        {"no dates: the last full five minutes and an hour later",
         [] {
             // With no dates at all, the event takes the defaults from now.
             people::Event e;
             e.title = "Call";
             return e;
         },
         "BEGIN:VEVENT\r\nSUMMARY:Call\r\nDTSTART:20240315T100500\r\nDTEND:20240315T110500\r\nEND:VEVENT"},
        {"a start without an end counts as no dates",
         [] {
             // There is no title, so no SUMMARY line is written, unlike the blank but present
             // title further down, which still gets an empty SUMMARY line.
             people::Event e;
             e.startDate = local("2020-01-01 08:00:00");
             return e;
         },
         "BEGIN:VEVENT\r\nDTSTART:20240315T100500\r\nDTEND:20240315T110500\r\nEND:VEVENT"},
        {"values trimmed and escaped; notes on one line; the web address's colons escaped",
         [] {
             // The title's outer spaces and newline are trimmed, and its colon, comma and
             // semicolon are each escaped with a backslash.
             people::Event e = meeting("  Lunch: A, B; C \n");
             e.location = "Room 4, Building B";
             // The CR LF, lone LF and lone CR line ends each become the two characters backslash
             // and n.
             e.notes = "Agenda:\r\n1. Budget\n2. Plans; dates\r3. End";
             e.url = "http://example.com/lunch?a=1;b=2";
             return e;
         },
         "BEGIN:VEVENT\r\nSUMMARY:Lunch\\: A\\, B\\; C\r\nLOCATION:Room 4\\, Building B\r\n"
         "DESCRIPTION:Agenda\\:\\n1. Budget\\n2. Plans\\; dates\\n3. End\r\n"
         "URL;VALUE=URI:http\\://example.com/lunch?a=1\\;b=2\r\n"
         "DTSTART:20240315T090000\r\nDTEND:20240315T100000\r\nEND:VEVENT"},
        {"present but empty values still give their lines",
         [] {
             people::Event e = meeting(" ");
             e.location = "";
             return e;
         },
         "BEGIN:VEVENT\r\nSUMMARY:\r\nLOCATION:\r\nDTSTART:20240315T090000\r\nDTEND:20240315T100000\r\nEND:VEVENT"},
        {"weekly rule with a count",
         [] {
             // The RRULE line goes between SUMMARY and DTSTART, with INTERVAL always written and
             // COUNT added from the end.
             return withRule(meeting("Gym"), {F::Weekly, 2, people::RecurrenceEnd::withOccurrenceCount(5)});
         },
         "BEGIN:VEVENT\r\nSUMMARY:Gym\r\nRRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=5\r\n"
         "DTSTART:20240315T090000\r\nDTEND:20240315T100000\r\nEND:VEVENT"},
        {"weekly rule with an end date",
         [] {
             // UNTIL is written in the same local form as DTSTART, 09:00 in the given zone.
             return withRule(meeting("Gym"),
                             {F::Weekly, 1, people::RecurrenceEnd::withEndDate(local("2024-04-12 09:00:00"))});
         },
         "BEGIN:VEVENT\r\nSUMMARY:Gym\r\nRRULE:FREQ=WEEKLY;INTERVAL=1;UNTIL=20240412T090000\r\n"
         "DTSTART:20240315T090000\r\nDTEND:20240315T100000\r\nEND:VEVENT"},
        {"all-day yearly rule with an end date: the end as a day",
         [] {
             people::Event e;
             e.title = "Birthday";
             e.allDay = true;
             e.startDate = local("2024-03-15 00:00:00");
             // The start and end are the same day, and the text keeps them equal instead of moving
             // the end.
             e.endDate = local("2024-03-15 00:00:00");
             return withRule(e, {F::Yearly, 1, people::RecurrenceEnd::withEndDate(local("2030-03-15 00:00:00"))});
         },
         "BEGIN:VEVENT\r\nSUMMARY:Birthday\r\nRRULE:FREQ=YEARLY;INTERVAL=1;UNTIL=20300315\r\n"
         "DTSTART:20240315\r\nDTEND:20240315\r\nEND:VEVENT"},
        {"daily and monthly rules without an end; only the first rule counts",
         [] {
             people::Event e = meeting("Standup");
             // Only the monthly rule, the first in the list, is written; the daily one is dropped.
             e.setRecurrenceRules({{F::Monthly, 3, std::nullopt}, {F::Daily, 1, std::nullopt}});
             return e;
         },
         "BEGIN:VEVENT\r\nSUMMARY:Standup\r\nRRULE:FREQ=MONTHLY;INTERVAL=3\r\n"
         "DTSTART:20240315T090000\r\nDTEND:20240315T100000\r\nEND:VEVENT"},
        {"an interval below 1 gives no rule; a count of 0 adds nothing",
         [] {
             // An interval of 0 drops the whole RRULE line, even though a valid count of 3 is set.
             return withRule(meeting("Odd"), {F::Daily, 0, people::RecurrenceEnd::withOccurrenceCount(3)});
         },
         "BEGIN:VEVENT\r\nSUMMARY:Odd\r\nDTSTART:20240315T090000\r\nDTEND:20240315T100000\r\nEND:VEVENT"},
        {"an end with neither a date nor a count",
         [] {
             // A count of 0 keeps the rule but leaves out COUNT.
             return withRule(meeting("Gym"), {F::Daily, 1, people::RecurrenceEnd::withOccurrenceCount(0)});
         },
         "BEGIN:VEVENT\r\nSUMMARY:Gym\r\nRRULE:FREQ=DAILY;INTERVAL=1\r\n"
         "DTSTART:20240315T090000\r\nDTEND:20240315T100000\r\nEND:VEVENT"},
    };
    for (const EventCase& c : cases) EXPECT_EQ(eventTextForEvent(c.event(), now, kZone), c.text) << c.name;
}

TEST_F(EventTextTest, WebAddressOnlyFromSystemVersionFiveOn) {
    people::Event e = meeting("Talk");
    e.url = "http://example.com";
    auto profile = platform::DeviceProfile::phone();
    profile.systemVersion = "4.3";
    platform::DeviceProfile::setCurrent(profile);
    // With the dates set, now is unused, so 0 is passed; on system version 4.3 the URL line is
    // left out.
    EXPECT_EQ(eventTextForEvent(e, 0, kZone),
              "BEGIN:VEVENT\r\nSUMMARY:Talk\r\nDTSTART:20240315T090000\r\nDTEND:20240315T100000\r\nEND:VEVENT");
}

TEST_F(EventTextTest, DatesAreWrittenInTheGivenZone) {
    people::Event e = meeting("Call");  // 08:00 to 09:00 UTC
    EXPECT_EQ(eventTextForEvent(e, 0, "America/New_York"),
              "BEGIN:VEVENT\r\nSUMMARY:Call\r\nDTSTART:20240315T040000\r\nDTEND:20240315T050000\r\nEND:VEVENT");
    // 1000 seconds rounds down to 900, the last multiple of 300, and the end is 3600 seconds
    // later, at 4500.
    EXPECT_EQ(defaultEventDates(1000.0).start, 900.0);
    EXPECT_EQ(defaultEventDates(1000.0).end, 4500.0);
    // 1200 is already a multiple of 300, so it is kept as it is.
    EXPECT_EQ(defaultEventDates(1200.0).start, 1200.0);
}

}  // namespace
}  // namespace tesmora::test
