// The VEVENT reader: texts, availability, UTC, floating, TZID and all-day times, a missing end,
// and recurrence.
#include "parsing/VEventReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "parsing/CodeParser.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/people/Event.h"

namespace tesmora::test {
namespace {

namespace people = platform::people;

// Parses a literal such as "2024-03-15 09:00" in UTC, so expected values do not change when a test
// moves the device zone. The optional from parseDate is dereferenced unchecked, so every literal
// passed here must parse.
double utc(const char* text) {
    return *platform::parseDate(text, "yyyy-MM-dd HH:mm", "UTC");
}

class VEventReaderTest : public ::testing::Test {
protected:
    // Every test starts from the phone profile, because WebAddressOnlyFromSystem5On swaps in a
    // profile with an older system version.
    void SetUp() override { platform::DeviceProfile::setCurrent(platform::DeviceProfile::phone()); }
    // Puts the host zone back to UTC and restores the phone profile, so a zone or profile set in
    // one test does not carry into the next.
    void TearDown() override {
        platform::setHostTimeZone("UTC");
        platform::DeviceProfile::setCurrent(platform::DeviceProfile::phone());
    }

    // The device's time zone, as the system reads it.
    static void deviceZone(const char* zone) { platform::setHostTimeZone(zone); }

    // Reads the event as the parser hands it over: the escaped copy of the block.
    static EventCardReading read(const std::string& body) {
        // Each line of the body must end in CRLF, since END:VEVENT is appended directly after the
        // last one.
        const std::string text = "BEGIN:VEVENT\r\n" + body + "END:VEVENT";
        // replaceEscapes runs first, as the parser does before handing a block over. A fresh Event
        // per call keeps fields from one read out of the next.
        return VEventReader::initParseVEvent(CodeParser::replaceEscapes(text), std::make_shared<people::Event>());
    }
};

TEST_F(VEventReaderTest, EventAsACalendarProgramExportsIt) {
    const auto r = read(
        "DTSTART:20240315T090000Z\r\n"
        "DTEND:20240315T103000Z\r\n"
        "DTSTAMP:20240301T120000Z\r\n"
        "UID:abc123@example.com\r\n"
        "CREATED:20240301T115900Z\r\n"
        "DESCRIPTION:Agenda:\\n1. Budget\\n2. Plans\\, dates and rooms; long descri\r\n"
        " ption folded here.\r\n"
        "LOCATION:Room 4\\, Building B\r\n"
        "SEQUENCE:0\r\n"
        "STATUS:CONFIRMED\r\n"
        "SUMMARY:Quarterly review\r\n"
        "TRANSP:OPAQUE\r\n"
        "URL:http://example.com/review\r\n");
    ASSERT_TRUE(r.event);
    const auto& e = *r.event;
    EXPECT_EQ(r.summary, "Quarterly review");
    EXPECT_EQ(e.title, "Quarterly review");
    EXPECT_EQ(e.location, "Room 4, Building B");
    // The folded line starting with a space is joined to the previous one with that space dropped,
    // giving "descri" + "ption". \n becomes a newline and \, becomes a comma.
    EXPECT_EQ(e.notes, "Agenda:\n1. Budget\n2. Plans, dates and rooms; long description folded here.");
    EXPECT_EQ(e.url, "http://example.com/review");
    EXPECT_EQ(e.startDate, utc("2024-03-15 09:00"));
    EXPECT_EQ(e.endDate, utc("2024-03-15 10:30"));
    EXPECT_FALSE(e.allDay);
    // TRANSP:OPAQUE together with STATUS:CONFIRMED leaves the default, Busy.
    EXPECT_EQ(e.availability, people::EventAvailability::Busy);
    EXPECT_TRUE(e.recurrenceRules.empty());
}

TEST_F(VEventReaderTest, TimesInUtcFloatingAndNamedZones) {
    struct Case {
        const char* name;
        const char* lines;
        double start;
        double end;
    };
    // The device is two hours ahead of UTC in March (Helsinki, EET).
    const Case cases[] = {
        {"UTC, no end: one hour", "DTSTART:20240315T100000Z\r\n", utc("2024-03-15 10:00"), utc("2024-03-15 11:00")},
        {"UTC with end", "DTSTART:20240315T100000Z\r\nDTEND:20240315T113000Z\r\n", utc("2024-03-15 10:00"),
         utc("2024-03-15 11:30")},
        {"floating: device time", "DTSTART:20240315T100000\r\n", utc("2024-03-15 08:00"), utc("2024-03-15 09:00")},
        {"floating with floating end", "DTSTART:20240315T100000\r\nDTEND:20240315T120000\r\n", utc("2024-03-15 08:00"),
         utc("2024-03-15 10:00")},
        {"TZID", "DTSTART;TZID=America/New_York:20240315T100000\r\nDTEND;TZID=America/New_York:20240315T110000\r\n",
         utc("2024-03-15 14:00"), utc("2024-03-15 15:00")},
        {"quoted TZID", "DTSTART;VALUE=DATE-TIME;TZID=\"Europe/London\":20240315T100000\r\n", utc("2024-03-15 10:00"),
         utc("2024-03-15 11:00")},
        {"Windows zone name", "DTSTART;TZID=Eastern Standard Time:20240315T100000\r\n", utc("2024-03-15 14:00"),
         utc("2024-03-15 15:00")},
        {"unknown TZID: device time", "DTSTART;TZID=Nowhere/Special:20240315T100000\r\n", utc("2024-03-15 08:00"),
         utc("2024-03-15 09:00")},
        {"TZID start, UTC end", "DTSTART;TZID=Asia/Tokyo:20240315T180000\r\nDTEND:20240315T100000Z\r\n",
         utc("2024-03-15 09:00"), utc("2024-03-15 10:00")},
        {"invalid time", "DTSTART:20240315T250000Z\r\n", -1, -1},
    };
    // utc() ignores the host zone, so building the case table before this call does not change the
    // expectations.
    deviceZone("Europe/Helsinki");
    for (const auto& c : cases) {
        const auto r = read(std::string("SUMMARY:x\r\n") + c.lines);
        // A negative start marks the hour-25 case. It gives neither a start nor an end, rather
        // than a one-hour default.
        if (c.start < 0) {
            EXPECT_FALSE(r.event->startDate.has_value()) << c.name;
            EXPECT_FALSE(r.event->endDate.has_value()) << c.name;
            continue;
        }
        // With no DTEND the end is the start plus one hour. Tokyo 18:00 is 09:00 UTC, and "Eastern
        // Standard Time" reads like America/New_York, where 10:00 EDT is 14:00 UTC.
        EXPECT_EQ(r.event->startDate, c.start) << c.name;
        EXPECT_EQ(r.event->endDate, c.end) << c.name;
        EXPECT_FALSE(r.event->allDay) << c.name;
    }
    // The written UTC time shows two hours later on the device.
    const auto r = read("DTSTART:20240315T100000Z\r\n");
    // The end was never written: 10:00Z plus the default hour is 11:00Z, shown as 13:00 in
    // Helsinki.
    EXPECT_EQ(platform::formatDate(*r.event->startDate, "HH:mm", "Europe/Helsinki"), "12:00");
    EXPECT_EQ(platform::formatDate(*r.event->endDate, "HH:mm", "Europe/Helsinki"), "13:00");
}

// DTEND on a date is exclusive, so the stored end is the last day covered, at midnight. These
// expectations are UTC midnights, which hold with the UTC host zone.
TEST_F(VEventReaderTest, AllDayEvents) {
    struct Case {
        const char* name;
        const char* lines;
        const char* start;
        const char* end;
    };
    const Case cases[] = {
        {"exclusive end date", "DTSTART;VALUE=DATE:20240315\r\nDTEND;VALUE=DATE:20240316\r\n", "2024-03-15 00:00",
         "2024-03-15 00:00"},
        {"three days", "DTSTART;VALUE=DATE:20240315\r\nDTEND;VALUE=DATE:20240318\r\n", "2024-03-15 00:00",
         "2024-03-17 00:00"},
        {"end without VALUE=DATE", "DTSTART;VALUE=DATE:20240315\r\nDTEND:20240316\r\n", "2024-03-15 00:00",
         "2024-03-16 00:00"},
        {"no end", "DTSTART:20240315\r\n", "2024-03-15 00:00", "2024-03-15 00:00"},
        {"month boundary", "DTSTART;VALUE=DATE:20240229\r\nDTEND;VALUE=DATE:20240301\r\n", "2024-02-29 00:00",
         "2024-02-29 00:00"},
    };
    for (const auto& c : cases) {
        const auto r = read(std::string("SUMMARY:x\r\n") + c.lines);
        EXPECT_TRUE(r.event->allDay) << c.name;
        EXPECT_EQ(r.event->startDate, utc(c.start)) << c.name;
        // 15→16 gives an end equal to the start, and 15→18 ends on the 17th. 2024 is a leap year,
        // so 29 Feb → 1 Mar ends on 29 Feb. A DTEND without VALUE=DATE keeps its own day, 16
        // March.
        EXPECT_EQ(r.event->endDate, utc(c.end)) << c.name;
    }
}

TEST_F(VEventReaderTest, AllDayDatesAreMidnightOnTheDeviceEvenAcrossDaylightSaving) {
    deviceZone("Europe/Berlin");
    // Clocks go forward on 31 March: the day before the end is still the start day.
    const auto r = read("DTSTART;VALUE=DATE:20240331\r\nDTEND;VALUE=DATE:20240401\r\n");
    EXPECT_TRUE(r.event->allDay);
    // Midnight on 31 March in Berlin is still CET (UTC+1), so 30 March 23:00 UTC. Midnight on 1
    // April is CEST, 31 March 22:00 UTC. Taking a fixed 24 hours off that would give 30 March
    // 22:00, so equality with the start needs a step of one calendar day.
    EXPECT_EQ(r.event->startDate, utc("2024-03-30 23:00"));
    EXPECT_EQ(r.event->endDate, r.event->startDate);
}

TEST_F(VEventReaderTest, Recurrence) {
    using people::RecurrenceEnd;
    using people::RecurrenceFrequency;
    struct Case {
        const char* name;
        const char* lines;
        std::optional<people::RecurrenceRule> rule;
    };
    // A floating start, so a floating UNTIL is read in the device zone set below.
    const char* timed = "DTSTART:20240315T100000\r\n";
    const char* allDay = "DTSTART;VALUE=DATE:20240315\r\n";
    // FREQ is matched in any case, and INTERVAL=0 becomes 1. HOURLY, or no FREQ at all, yields no
    // rule. A UTC UNTIL wins over COUNT. A date-only UNTIL on a timed event falls back to COUNT.
    // An UNTIL with month 13 and day 40, and no COUNT, leaves the rule open-ended. The floating
    // UNTIL 10:00 in Helsinki (UTC+2) is 08:00 UTC.
    const Case cases[] = {
        {"weekly, ten times", "RRULE:FREQ=WEEKLY;COUNT=10\r\n",
         people::RecurrenceRule(RecurrenceFrequency::Weekly, 1, RecurrenceEnd::withOccurrenceCount(10))},
        {"every second month", "RRULE:FREQ=MONTHLY;INTERVAL=2\r\n",
         people::RecurrenceRule(RecurrenceFrequency::Monthly, 2, std::nullopt)},
        {"interval 0 counts as missing", "RRULE:FREQ=yearly;INTERVAL=0\r\n",
         people::RecurrenceRule(RecurrenceFrequency::Yearly, 1, std::nullopt)},
        {"hourly: no rule", "RRULE:FREQ=HOURLY;COUNT=3\r\n", std::nullopt},
        {"no frequency: no rule", "RRULE:COUNT=3\r\n", std::nullopt},
        {"daily until a device time", "RRULE:FREQ=DAILY;UNTIL=20240320T100000\r\n",
         people::RecurrenceRule(RecurrenceFrequency::Daily, 1, RecurrenceEnd::withEndDate(utc("2024-03-20 08:00")))},
        {"daily until a UTC time", "RRULE:FREQ=DAILY;UNTIL=20240320T100000Z;COUNT=4\r\n",
         people::RecurrenceRule(RecurrenceFrequency::Daily, 1, RecurrenceEnd::withEndDate(utc("2024-03-20 10:00")))},
        {"timed event, date-only UNTIL: falls back to COUNT", "RRULE:FREQ=DAILY;UNTIL=20240320;COUNT=4\r\n",
         people::RecurrenceRule(RecurrenceFrequency::Daily, 1, RecurrenceEnd::withOccurrenceCount(4))},
        {"bad UNTIL and no COUNT: no end", "RRULE:FREQ=DAILY;UNTIL=20241340T100000\r\n",
         people::RecurrenceRule(RecurrenceFrequency::Daily, 1, std::nullopt)},
    };
    deviceZone("Europe/Helsinki");
    for (const auto& c : cases) {
        const auto r = read(std::string(timed) + c.lines);
        if (!c.rule) {
            EXPECT_TRUE(r.event->recurrenceRules.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(r.event->recurrenceRules.size(), 1u) << c.name;
        // The whole rule is compared: frequency, interval and end.
        EXPECT_EQ(r.event->recurrenceRules[0], *c.rule) << c.name;
    }

    // All-day events read a date-only UNTIL (midnight on the device); a date-time falls back.
    auto untilDate = read(std::string(allDay) + "RRULE:FREQ=WEEKLY;UNTIL=20240412\r\n");
    ASSERT_EQ(untilDate.event->recurrenceRules.size(), 1u);
    // Helsinki is on EEST (UTC+3) by 12 April, so midnight there is 21:00 UTC on the 11th.
    EXPECT_EQ(untilDate.event->recurrenceRules[0].end, RecurrenceEnd::withEndDate(utc("2024-04-11 21:00")));
    auto untilTime = read(std::string(allDay) + "RRULE:FREQ=WEEKLY;UNTIL=20240412T000000Z;COUNT=5\r\n");
    ASSERT_EQ(untilTime.event->recurrenceRules.size(), 1u);
    // An all-day event does not read a date-time UNTIL, so COUNT=5 sets the end.
    EXPECT_EQ(untilTime.event->recurrenceRules[0].end, RecurrenceEnd::withOccurrenceCount(5));

    // A time in a named zone ends its recurrence in that zone too.
    auto zoned = read("DTSTART;TZID=America/New_York:20240315T100000\r\nRRULE:FREQ=DAILY;UNTIL=20240320T100000\r\n");
    ASSERT_EQ(zoned.event->recurrenceRules.size(), 1u);
    // The floating UNTIL takes the start's TZID. 10:00 EDT is 14:00 UTC, not the 07:00 UTC that
    // Helsinki would give.
    EXPECT_EQ(zoned.event->recurrenceRules[0].end, RecurrenceEnd::withEndDate(utc("2024-03-20 14:00")));
}

TEST_F(VEventReaderTest, RecurringRuleParts) {
    struct Case {
        const char* rule;
        const char* key;
        std::optional<std::string> value;
    };
    // Keys match in any case, but only as whole names, so XCOUNT is not COUNT. Values come back
    // uppercased. COUNT and INTERVAL keep leading digits ("7x" → "7"), give nothing for zero,
    // negative or non-numeric values, and clamp an overflow to 2147483647. An empty UNTIL is
    // returned as an empty string, not as nothing.
    const Case cases[] = {
        {"FREQ=weekly;COUNT=10", "FREQ", "WEEKLY"},
        {"FREQ=WEEKLY;COUNT=10", "COUNT", "10"},
        {"FREQ=WEEKLY;COUNT=7x", "COUNT", "7"},
        {"FREQ=WEEKLY;COUNT=0", "COUNT", std::nullopt},
        {"FREQ=WEEKLY;INTERVAL=-2", "INTERVAL", std::nullopt},
        {"FREQ=WEEKLY;INTERVAL=abc", "INTERVAL", std::nullopt},
        {"FREQ=WEEKLY;INTERVAL=99999999999", "INTERVAL", "2147483647"},
        {"FREQ=WEEKLY", "COUNT", std::nullopt},
        {"FREQ=WEEKLY;XCOUNT=5", "COUNT", std::nullopt},
        {"FREQ=WEEKLY;BYDAY=mo,we", "BYDAY", "MO,WE"},
        {"freq=daily;until=", "UNTIL", ""},
    };
    for (const auto& c : cases) {
        // Called statically with the raw rule text, without reading an event.
        EXPECT_EQ(VEventReader::parseVEventRecurringRule(c.rule, c.key), c.value) << c.rule << " " << c.key;
    }
}

TEST_F(VEventReaderTest, Availability) {
    struct Case {
        const char* lines;
        people::EventAvailability availability;
    };
    const Case cases[] = {
        {"", people::EventAvailability::Busy},
        {"TRANSP:TRANSPARENT\r\n", people::EventAvailability::Free},
        {"TRANSP:opaque\r\n", people::EventAvailability::Busy},
        {"STATUS:TENTATIVE\r\n", people::EventAvailability::Tentative},
        {"TRANSP:TRANSPARENT\r\nSTATUS:TENTATIVE\r\n", people::EventAvailability::Tentative},
        {"STATUS:TENTATIVE\r\nTRANSP:TRANSPARENT\r\n", people::EventAvailability::Tentative},
        {"TRANSP:TRANSPARENT\r\nSTATUS:CONFIRMED\r\n", people::EventAvailability::Free},
    };
    // No lines gives Busy, and TRANSPARENT gives Free. STATUS:TENTATIVE overrides TRANSP in either
    // order, while CONFIRMED leaves Free as it is.
    for (const auto& c : cases) EXPECT_EQ(read(c.lines).event->availability, c.availability) << c.lines;
}

TEST_F(VEventReaderTest, SummaryChoices) {
    struct Case {
        const char* lines;
        const char* summary;
    };
    const Case cases[] = {
        {"SUMMARY;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9\r\n", "Café"},
        {"SUMMARY;ENCODING=QUOTED-PRINTABLE:Caf=E9 =\r\nat noon\r\n", "Café at noon"},
        {"SUMMARY;LANGUAGE=en:  Lunch \r\nDESCRIPTION:Notes\r\n", "Lunch"},
        {"DESCRIPTION:Only notes\r\n", "Only notes"},
        {"SUMMARY:\r\nDESCRIPTION:Notes instead\r\n", "Notes instead"},
        {"LOCATION:Somewhere\r\n", "Event"},
        {"", "Event"},
    };
    // Quoted-printable is decoded as UTF-8 bytes under CHARSET=UTF-8, and a lone =E9 still gives
    // é. A soft break "=\r\n" joins the lines. Whitespace is trimmed and LANGUAGE is ignored. A
    // missing or empty SUMMARY falls back to DESCRIPTION, then to "Event".
    for (const auto& c : cases) EXPECT_EQ(read(c.lines).summary, c.summary) << c.lines;
    // The decoded text reaches the event title as well as the returned summary.
    EXPECT_EQ(read("SUMMARY;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9\r\n").event->title, "Café");
}

TEST_F(VEventReaderTest, WebAddressOnlyFromSystem5On) {
    EXPECT_EQ(read("URL:http://example.com/e\r\n").event->url, "http://example.com/e");
    auto profile = platform::DeviceProfile::phone();
    profile.systemVersion = "4.3.5";
    platform::DeviceProfile::setCurrent(profile);
    // Under system version 4.3.5 the URL is dropped, while the RRULE on the same event is still
    // read.
    const auto old = read("URL:http://example.com/e\r\nRRULE:FREQ=DAILY\r\n");
    EXPECT_FALSE(old.event->url.has_value());
    EXPECT_EQ(old.event->recurrenceRules.size(), 1u);
}

TEST_F(VEventReaderTest, ReadsThroughTheParserIntoTheGivenEvent) {
    auto event = std::make_shared<people::Event>();
    event->calendarIdentifier = "cal-1";
    const auto r =
        CodeParser().initParseVEvent("BEGIN:VEVENT\nSUMMARY:Party\nDTSTART:20240101T200000Z\nEND:VEVENT", event);
    // The given event is filled in place: the same pointer comes back, and the calendarIdentifier
    // set beforehand is kept.
    EXPECT_EQ(r.event, event);
    EXPECT_EQ(r.summary, "Party");
    EXPECT_EQ(event->calendarIdentifier, "cal-1");
    EXPECT_EQ(event->startDate, utc("2024-01-01 20:00"));
    // Given a null event, the reader still returns an event of its own.
    EXPECT_TRUE(VEventReader::initParseVEvent("BEGIN:VEVENT\nEND:VEVENT", nullptr).event);
}

}  // namespace
}  // namespace tesmora::test
