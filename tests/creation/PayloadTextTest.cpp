// The editors' payload texts: one text per kind from the form values, the empty payload, the
// recipient list, query escaping, the line ends, and numbers and dates under a process locale
// that writes a decimal comma.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <optional>
#include <string>
#include <vector>

#include "creation/ContactCardRows.h"
#include "creation/EventText.h"
#include "creation/PayloadText.h"
#include "platform/foundation/Date.h"
#include "platform/people/Person.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

using T = CodeContentType;
using W = WiFiEncryptionChoice;

// The one time zone for the whole file: the test dates are parsed in it and the same name is
// passed to every payloadText call, so the expected wall-clock times such as 20240315T090000 come
// out the same on any machine.
constexpr const char* kZone = "Europe/Berlin";

// Turns a "yyyy-MM-dd HH:mm:ss" wall-clock text in kZone into the double that the form values and
// the Payload dates hold; the result is dereferenced directly, so every text passed here must
// match that pattern.
double local(const char* text) {
    return *platform::parseDate(text, "yyyy-MM-dd HH:mm:ss", kZone);
}

// The name is streamed into the failure message, so a failed expectation says which row of the
// table it came from.
struct PayloadCase {
    const char* name;
    T kind;
    PayloadFormValues values;
    std::string text;
};

// Only commonText is set; every other field keeps its PayloadFormValues default.
PayloadFormValues common(std::string text) {
    PayloadFormValues v;
    v.commonText = std::move(text);
    return v;
}

// The place name goes in recipientText, the same field the message kinds read recipients from.
// With the default empty name, the link ends in "(Location)", as the cases expect.
PayloadFormValues at(double latitude, double longitude, std::string name = "") {
    PayloadFormValues v;
    v.latitude = latitude;
    v.longitude = longitude;
    v.recipientText = std::move(name);
    return v;
}

// The three text fields in order: recipient, subject, body. wifi and eventOn reuse them for other
// meanings.
PayloadFormValues fields(std::string recipient, std::string subject, std::string body = "") {
    PayloadFormValues v;
    v.recipientText = std::move(recipient);
    v.subjectText = std::move(subject);
    v.commonText = std::move(body);
    return v;
}

// The network name travels in recipientText and the password in subjectText.
PayloadFormValues wifi(std::string name, std::string password, W choice) {
    PayloadFormValues v = fields(std::move(name), std::move(password));
    v.encryption = choice;
    return v;
}

// The title goes in recipientText, the location in subjectText and the notes in commonText. Both
// dates are parsed in kZone, so the expected DTSTART and DTEND repeat the given clock times.
PayloadFormValues eventOn(std::string title, std::string location, std::string notes, const char* start,
                          const char* end, bool allDay) {
    PayloadFormValues v = fields(std::move(title), std::move(location), std::move(notes));
    v.startDate = local(start);
    v.endDate = local(end);
    v.eventAllDay = allDay;
    return v;
}

// Each case passes 0 as the current time; every event case sets both of its dates itself.
TEST(PayloadText, TextOfEveryKind) {
    PayloadFormValues phone;
    // The leading spaces and the trailing newline are trimmed away, giving "TEL:+1 555 0100".
    phone.phoneText = "  +1 555 0100\n";
    // Worked example for the first location row: 48.858 and 2.2945 are written with six decimals,
    // the comma between them is escaped as %2C, and the default name sits in %28Location%29.
    const std::vector<PayloadCase> cases = {
        {"web address: scheme and host kept, the rest escaped", T::URL, common("  http://Example.com/a b?q=1\n"),
         "http://Example.com/a%20b?q=1"},
        {"web address without a scheme: unchanged", T::URL, common("example.com/a b"), "example.com/a b"},
        {"location without a name", T::Location, at(48.858, 2.2945),
         "http://maps.google.com/maps?f=q&q=48.858000%2C2.294500+%28Location%29"},
        {"location with a name of spaces and an ampersand", T::Location, at(-33.8675, 151.207, " Tom & Jerry's "),
         "http://maps.google.com/maps?f=q&q=-33.867500%2C151.207000+%28Tom%20%26%20Jerry%27s%29"},
        {"location without a map", T::Location, PayloadFormValues(),
         "http://maps.google.com/maps?f=q&q=0.000000%2C0.000000+%28Location%29"},
        {"phone call", T::PhoneCall, phone, "TEL:+1 555 0100"},
        {"text message to three recipients", T::TextMessage, fields("123, 456;789 .", "", " Hi "),
         "SMSTO:123, 456, 789:Hi"},
        {"text message of two lines", T::TextMessage, fields("+1555", "", "a\nb"), "SMSTO:+1555:a\r\nb"},
        {"e-mail: colons of recipients and subject escaped, not of the body", T::Email,
         fields("ann@example.com", " Re: news ", "line 1: x\nline 2"),
         "SMTP:ann@example.com:Re\\: news:line 1: x\r\nline 2"},
        {"e-mail to two recipients", T::Email, fields("a@example.com; b@example.com", "", ""),
         "SMTP:a@example.com, b@example.com::"},
        {"event with only a title and chosen dates", T::Event,
         eventOn(" Meeting ", "", "", "2024-03-15 09:00:00", "2024-03-15 10:00:00", false),
         "BEGIN:VEVENT\r\nSUMMARY:Meeting\r\nDTSTART:20240315T090000\r\nDTEND:20240315T100000\r\nEND:VEVENT"},
        {"all-day event with a location and notes of two lines; nothing escaped but the breaks", T::Event,
         eventOn("Trip", "Oslo, Norway; North", "Pack: boots\r\nmap", "2024-07-01 00:00:00", "2024-07-03 00:00:00",
                 true),
         "BEGIN:VEVENT\r\nSUMMARY:Trip\r\nLOCATION:Oslo, Norway; North\r\nDESCRIPTION:Pack: boots\\nmap\r\n"
         "DTSTART:20240701\r\nDTEND:20240703\r\nEND:VEVENT"},
        {"event title and location with line breaks stay on their lines", T::Event,
         eventOn("Party\nDTSTART:19990101T000000", "Hall\rB", "", "2024-03-15 09:00:00", "2024-03-15 10:00:00", false),
         "BEGIN:VEVENT\r\nSUMMARY:Party\\nDTSTART:19990101T000000\r\nLOCATION:Hall\\nB\r\n"
         "DTSTART:20240315T090000\r\nDTEND:20240315T100000\r\nEND:VEVENT"},
        {"text trimmed", T::Text, common("\n  Hello \t"), "Hello"},
        {"text with CR LF keeps one CR before each LF", T::Text, common("a\r\nb\nc\rd"), "a\r\nb\r\nc\r\nd"},
        {"venue link", T::FoursquareVenueWebURL, common(" https://foursquare.com/v/4b0588c1f964a520f2c122e3 "),
         "https://foursquare.com/v/4b0588c1f964a520f2c122e3"},
        {"store link", T::iTunesURL, common("itms-apps://apps.example.com/app/id284882215"),
         "itms-apps://apps.example.com/app/id284882215"},
        {"clipboard contents", T::ClipboardContents, common(" copied\n"), "copied"},
        {"tweet", T::Tweet, common("Hello world!"), "http://twitter.com/home?status=Hello%20world%21"},
        {"tweet with reserved and non-ASCII characters", T::Tweet, common("a+b=c & d/e?f#g 100% caf\xC3\xA9\n"),
         "http://twitter.com/home?status=a%2Bb%3Dc%20%26%20d%2Fe%3Ff%23g%20100%25%20caf%C3%A9"},
        {"wireless network with WPA, names and passwords escaped", T::WiFiNetwork, wifi("My;Net", "p:a,s\\s", W::WPA),
         "WIFI:S:My\\;Net;T:WPA;P:p\\:a\\,s\\\\s;;"},
        {"wireless network with WEP, not trimmed", T::WiFiNetwork, wifi(" Cafe ", " key ", W::WEP),
         "WIFI:S: Cafe ;T:WEP;P: key ;;"},
        {"wireless network without encryption", T::WiFiNetwork, wifi("Home", "ignored", W::None),
         "WIFI:S:Home;T:nopass;;;"},
        {"a double quote stays as typed", T::WiFiNetwork, wifi("\"Quoted\"", "x", W::WPA),
         "WIFI:S:\"Quoted\";T:WPA;P:x;;"},
    };
    // EXPECT rather than ASSERT, so every row is checked even after one fails.
    for (const PayloadCase& c : cases) EXPECT_EQ(payloadText(c.kind, c.values, 0, kZone).text, c.text) << c.name;
}

TEST(PayloadText, NothingToEncodeGivesTheEmptyPayload) {
    // Bookmark and ContactCard give nothing from a plain text, and neither does the out-of-range
    // kind 99. Blank or whitespace-only text gives nothing for the text-only kinds.
    const std::vector<std::pair<T, PayloadFormValues>> cases = {
        {T::Text, common(" \n\t \r\n ")},       {T::URL, common("  ")},
        {T::FoursquareVenueWebURL, common("")}, {T::iTunesURL, common("\n")},
        {T::ClipboardContents, common("")},     {T::Bookmark, common("text")},
        {T::ContactCard, common("text")},       {static_cast<T>(99), common("text")},
    };
    // toInt(kind) labels the failure, since the rows have no names.
    for (const auto& [kind, values] : cases) {
        const Payload p = payloadText(kind, values, 0, kZone);
        // Both the empty() test and the text itself are checked, so the two cannot disagree.
        EXPECT_TRUE(p.empty()) << toInt(kind);
        EXPECT_EQ(p.text, "") << toInt(kind);
    }
    // Kinds with fixed parts always give a text.
    EXPECT_EQ(payloadText(T::PhoneCall, PayloadFormValues(), 0, kZone).text, "TEL:");
    EXPECT_EQ(payloadText(T::Tweet, PayloadFormValues(), 0, kZone).text, "http://twitter.com/home?status=");
}

TEST(PayloadText, EventWithoutDatesUsesTheLastFiveMinutesAndReportsThem) {
    // Worked example: at 10:07:30 the start goes back to the last five-minute mark, 10:05:00, and
    // the end is one hour later, 11:05:00.
    const double now = local("2024-03-15 10:07:30");
    const Payload first = payloadText(T::Event, fields("Lunch", "", ""), now, kZone);
    EXPECT_EQ(first.text,
              "BEGIN:VEVENT\r\nSUMMARY:Lunch\r\nDTSTART:20240315T100500\r\nDTEND:20240315T110500\r\nEND:VEVENT");
    // ASSERT, because both optionals are dereferenced on the next lines.
    ASSERT_TRUE(first.startDate && first.endDate);
    EXPECT_EQ(*first.startDate, local("2024-03-15 10:05:00"));
    EXPECT_EQ(*first.endDate, local("2024-03-15 11:05:00"));

    // The editor keeps the dates, so a later preview writes the same ones.
    PayloadFormValues again = fields("Lunch", "", "");
    again.startDate = first.startDate;
    again.endDate = first.endDate;
    // Ten minutes later, at 10:17:30, fresh dates would start at 10:15:00. The same text shows the
    // given dates win, and the empty startDate shows dates are reported only when payloadText
    // chose them.
    const Payload second = payloadText(T::Event, again, now + 600, kZone);
    EXPECT_EQ(second.text, first.text);
    EXPECT_FALSE(second.startDate.has_value());
}

TEST(PayloadText, LocationReportsTheMapCentreItUsed) {
    // The Payload carries the latitude and longitude it wrote into the link. With no values given,
    // both are 0.0.
    const Payload withMap = payloadText(T::Location, at(52.520008, 13.404954, "Home"), 0, kZone);
    EXPECT_EQ(withMap.text, "http://maps.google.com/maps?f=q&q=52.520008%2C13.404954+%28Home%29");
    EXPECT_EQ(withMap.latitude, 52.520008);
    EXPECT_EQ(withMap.longitude, 13.404954);
    const Payload without = payloadText(T::Location, PayloadFormValues(), 0, kZone);
    EXPECT_EQ(without.latitude, 0.0);
    EXPECT_EQ(without.longitude, 0.0);

    // PayloadHosts, passed as the fifth argument, replaces the host of the map link and of the
    // tweet link. The rest of each link keeps its form.
    PayloadHosts hosts;
    hosts.mapServiceHost = "maps.example.com";
    hosts.twitterWebHost = "social.example.com";
    EXPECT_EQ(payloadText(T::Location, at(1, 2), 0, kZone, hosts).text,
              "http://maps.example.com/maps?f=q&q=1.000000%2C2.000000+%28Location%29");
    EXPECT_EQ(payloadText(T::Tweet, common("x"), 0, kZone, hosts).text, "http://social.example.com/home?status=x");
}

TEST(PayloadText, RecipientList) {
    // Spaces, commas, semicolons and a trailing period split or end the list. Empty pieces are
    // dropped and the rest joined with ", ", so ". , ;" and "" both give "".
    const std::pair<const char*, const char*> cases[] = {
        {"123, 456;789 .", "123, 456, 789"},
        {"  a@example.com  ", "a@example.com"},
        {"a@example.com;;b@example.com.", "a@example.com, b@example.com"},
        {". , ;", ""},
        {"", ""},
        {"one\ttwo", "one\ttwo"},  // only spaces, commas and semicolons separate
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(recipientList(in), out) << in;
}

// ---------------------------------------------------------------------------------------------
// A process whose locale writes a decimal comma

// Switches the C and C++ locales of the process to German for the test's life. The locale is
// made from the system's locale sources into a temporary folder when it is not installed.
class GermanLocale {
public:
    // If no installed German locale loads, localedef compiles one into dir_. LOCPATH then points
    // the C library at that folder before a second try. If either step fails, active_ stays false
    // and the test reports it.
    GermanLocale() {
        if (!tryLocale()) {
            const std::string command = "localedef -i de_DE -f UTF-8 " + dir_.str() + "/de_DE.UTF-8 >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0) {
                setenv("LOCPATH", dir_.str().c_str(), 1);
                tryLocale();
            }
        }
    }
    // Puts back the classic C++ locale and the "C" C locale and drops LOCPATH, so later tests in
    // the same process do not run under German formatting.
    ~GermanLocale() {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    bool active() const { return active_; }

private:
    // Three spellings are tried because systems name the locale differently. std::locale throws
    // runtime_error for a name it does not know. Success is counted only when setlocale also
    // accepts the same name.
    bool tryLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            try {
                std::locale::global(std::locale(name));
            } catch (const std::runtime_error&) {
                continue;
            }
            if (std::setlocale(LC_ALL, name)) return active_ = true;
        }
        return false;
    }

    // The folder that localedef writes into and that LOCPATH names.
    TempDir dir_;
    bool active_ = false;
};

// Each check below expects a point or plain digits where a German locale would write a comma or a
// thousands separator.
TEST(PayloadText, NumbersAndDatesDoNotFollowTheProcessLocale) {
    GermanLocale german;
    // scripts/install-deps installs the locales (and makes this one): CI never skips the test.
    ASSERT_TRUE(german.active()) << "no German locale can be made here: run scripts/install-deps";
    // "%f" follows the C locale, so a comma here proves the switch took effect before any payload
    // is checked.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%f", 48.858);
    ASSERT_STREQ(buf, "48,858000");  // the locale is really in force

    // Under the locale, naive formatting would give 48,858000. The %2C in the expectation is the
    // escaped separator between latitude and longitude, not a decimal comma.
    EXPECT_EQ(payloadText(T::Location, at(48.858, 2.2945), 0, kZone).text,
              "http://maps.google.com/maps?f=q&q=48.858000%2C2.294500+%28Location%29");
    EXPECT_EQ(
        payloadText(T::Event, eventOn("A", "", "", "2024-03-15 09:00:00", "2024-03-15 10:00:00", false), 0, kZone).text,
        "BEGIN:VEVENT\r\nSUMMARY:A\r\nDTSTART:20240315T090000\r\nDTEND:20240315T100000\r\nEND:VEVENT");

    platform::people::Event repeating;
    repeating.startDate = local("2024-03-15 09:00:00");
    repeating.endDate = local("2024-03-15 10:00:00");
    // An interval of 12345 would be grouped as 12.345 by a stream using the German locale. The
    // expected INTERVAL=12345 shows it is not, and the absent end adds no COUNT or UNTIL to the
    // rule.
    repeating.setRecurrenceRule(
        platform::people::RecurrenceRule(platform::people::RecurrenceFrequency::Weekly, 12345, std::nullopt));
    EXPECT_EQ(eventTextForEvent(repeating, 0, kZone),
              "BEGIN:VEVENT\r\nRRULE:FREQ=WEEKLY;INTERVAL=12345\r\nDTSTART:20240315T090000\r\nDTEND:20240315T100000"
              "\r\nEND:VEVENT");

    platform::people::Person p;
    // Midnight in kZone must still give the same calendar day. at(0) throws rather than reading
    // past the end if the Birthday group has no row.
    p.birthday = local("1980-05-17 00:00:00");
    EXPECT_EQ(contactCardRowsForPerson(p, kZone)[ContactCardGroup::Birthday].at(0).code, "BDAY:1980-05-17");
}

}  // namespace
}  // namespace tesmora::test
