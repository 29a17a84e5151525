// Every kind the create screens make, the whole way: the text is drawn as a QR code by the
// generator, read back from the picture by the barcode reader and classified by the content
// parser, which must give back the fields that went in — also for values holding the characters
// the formats use themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "creation/ContactCardRows.h"
#include "creation/ContactFieldSelection.h"
#include "creation/CreationText.h"
#include "creation/EventText.h"
#include "creation/PayloadText.h"
#include "creation/QRCodeGenerator.h"
#include "parsing/CodeParser.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Image.h"
#include "platform/people/Event.h"
#include "platform/people/Person.h"
#include "scanning/BarcodeReader.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace people = platform::people;
using T = CodeContentType;

// The one zone used by the host clock (set in SetUp), by local and by every writer call below
// (payloadText, eventTextForEvent, contactCardRowsForPerson). A date written and read back
// compares equal only because all three use the same zone.
constexpr const char* kZone = "America/Sao_Paulo";

// Turns a wall-clock text in kZone into the double timestamp the form values and events hold. The
// optional from parseDate is dereferenced without a check, so every literal passed here must match
// the "yyyy-MM-dd HH:mm:ss" pattern exactly.
double local(const char* text) {
    return *platform::parseDate(text, "yyyy-MM-dd HH:mm:ss", kZone);
}

// Each test starts from a fresh temporary data folder, reset application and analytics state, the
// phone profile and fixed symbol settings. What a symbol draws and what the parser returns then
// does not depend on an earlier test.
class RoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Paths::setDataFolder(dir_.path());
        platform::Application::resetForTesting();
        platform::AnalyticsTracker::resetForTesting();
        platform::DeviceProfile::setCurrent(platform::DeviceProfile::phone());
        // The readers take dates in the device's zone; the writers are given the same zone.
        platform::setHostTimeZone(kZone);
        // drawCode is given defaults_, so the error-correction, margin and character-encoding
        // settings it may read are fixed here rather than left at whatever an earlier run stored.
        defaults_.setInteger("qrcode_ecl", 1);
        defaults_.setInteger("qrcode_margin", 4);
        defaults_.setInteger("qrcode_character_encoding", 0);
    }
    void TearDown() override {
        // Puts the host zone back to UTC, so later tests in the same process do not inherit kZone.
        platform::setHostTimeZone("UTC");
        platform::AnalyticsTracker::resetForTesting();
        platform::Application::resetForTesting();
        platform::Paths::setDataFolder({});
    }

    // The text drawn by the generator and read back from its picture.
    std::string throughSymbol(const std::string& text) {
        // Draws the text at screen scale 1 and converts the picture to 8-bit grey, because the
        // reader takes a GreyView of width, height and stride. It then decodes the picture with
        // the standard reader set.
        QRCodeGenerator generator;
        generator.setCode(text);
        generator.setScreenScale(1.0);
        EXPECT_TRUE(generator.drawCode(defaults_)) << text;
        // A failure to draw or read does not abort the test. It returns a marker text, which then
        // fails the equality checks further on.
        if (!generator.codeImage()) return "<not drawn>";
        const std::shared_ptr<platform::Image> grey = generator.codeImage()->convertedTo(platform::PixelFormat::Grey8);
        const GreyView view{grey->data(), grey->width(), grey->height(), grey->stride()};
        const auto reading = BarcodeReader::read(view, FormatReaderSet::standard());
        EXPECT_TRUE(reading.has_value()) << text;
        if (!reading) return "<not read>";
        // The raw text must survive the symbol byte for byte. Checking it here points a failure at
        // the generator or reader rather than at the parser.
        EXPECT_EQ(reading->text, text);
        return reading->text;
    }

    // Each scan helper sends the text through a real symbol first, so every test covers the
    // generator, the reader and the parser together.
    ParseResult scan(const std::string& text) { return CodeParser().initParseCode(throughSymbol(text), true); }

    // Expects the plain-fields alternative of the parse result and compares the kinds as toInt
    // numbers. If another alternative comes back, it returns an empty result, so later field
    // lookups yield empty text and fail instead of crashing.
    CodeParseResult scanFields(const std::string& text, T expectedType) {
        const ParseResult r = scan(text);
        const auto* fields = std::get_if<CodeParseResult>(&r);
        EXPECT_TRUE(fields) << text;
        if (!fields) return {};
        EXPECT_EQ(toInt(fields->codeType), toInt(expectedType)) << text;
        return *fields;
    }

    // Returns null when the result is not a contact card, or is a card without a contact. Callers
    // ASSERT on it before they dereference.
    std::shared_ptr<people::Person> scanContact(const std::string& text) {
        const ParseResult r = scan(text);
        const auto* card = std::get_if<ContactParseResult>(&r);
        EXPECT_TRUE(card && card->contact) << text;
        return card ? card->contact : nullptr;
    }

    std::shared_ptr<people::Event> scanEvent(const std::string& text) {
        const ParseResult r = scan(text);
        const auto* event = std::get_if<EventParseResult>(&r);
        EXPECT_TRUE(event && event->event) << text;
        return event ? event->event : nullptr;
    }

    // The value of the field with this name (the empty text when there is none).
    static std::string field(const CodeParseResult& r, const std::string& name) {
        // Starts at index 1, skipping entry 0, which the URL cases read as the whole value. It
        // stops at the shorter of the keys and values, and the first matching key wins. Example:
        // keys {x, "Name", "Latitude"} make field(r, "Latitude") return codeValues[2]. A missing
        // name gives "", the same as an empty value.
        for (std::size_t i = 1; i < r.codeKeys.size() && i < r.codeValues.size(); ++i)
            if (r.codeKeys[i] == name) return r.codeValues[i];
        return {};
    }

    // Builds the payload text for the kind with the given now (0 by default) and kZone. An empty
    // payload is reported with the kind's number, and its text still goes on to be scanned.
    static std::string payload(T kind, const PayloadFormValues& values, double now = 0) {
        const Payload p = payloadText(kind, values, now, kZone);
        EXPECT_FALSE(p.empty()) << toInt(kind);
        return p.text;
    }

    // dir_ is declared before defaults_, so it is constructed first; the initializer of defaults_
    // uses dir_.path().
    TempDir dir_;
    platform::UserDefaults defaults_{dir_.path() / "defaults.json"};
};

// Form values with only commonText set, the single field the URL, text and tweet cases fill in.
PayloadFormValues common(std::string text) {
    PayloadFormValues v;
    v.commonText = std::move(text);
    return v;
}

// ---------------------------------------------------------------------------------------------

TEST_F(RoundTripTest, WebAddressStoreAndVenueLinks) {
    // The surrounding spaces are dropped. The inner space and the two UTF-8 bytes of the accented
    // letter come back percent-encoded, while "?q=" and "&x=1" stay as they are.
    const CodeParseResult url =
        scanFields(payload(T::URL, common(" http://example.com/a b?q=caf\xC3\xA9&x=1 ")), T::URL);
    EXPECT_EQ(url.codeValues.at(0), "http://example.com/a%20b?q=caf%C3%A9&x=1");

    const std::string venueLink = "https://foursquare.com/v/4b0588c1f964a520f2c122e3";
    // A venue web link is written as given but comes back classified as the slug URL kind.
    const CodeParseResult venue =
        scanFields(payload(T::FoursquareVenueWebURL, common(venueLink)), T::FoursquareVenueSlugURL);
    EXPECT_EQ(venue.codeValues.at(0), venueLink);

    // Registers the store scheme on the shared application, which SetUp and TearDown reset, before
    // the store link is scanned.
    platform::Application::shared().registerScheme("itms-apps");
    const std::string storeLink = "itms-apps://apps.example.com/app/id284882215";
    const CodeParseResult store = scanFields(payload(T::iTunesURL, common(storeLink)), T::iTunesURL);
    EXPECT_EQ(store.codeValues.at(0), storeLink);
}

TEST_F(RoundTripTest, Location) {
    // Each case gives the input coordinates and name, and the three field texts read back.
    // Coordinates come back with six decimals: 2.2945 reads as "2.294500". An empty name reads as
    // "Location".
    struct Case {
        double latitude, longitude;
        std::string name, readName, readLatitude, readLongitude;
    };
    const Case cases[] = {
        {48.858, 2.2945, "", "Location", "48.858000", "2.294500"},
        {-33.8675, 151.207, " Tom & Jerry's caf\xC3\xA9) + 100%; a:b ", "Tom & Jerry's caf\xC3\xA9) + 100%; a:b",
         "-33.867500", "151.207000"},
        // Parentheses of the name's own: it is read whole, not from its last "(".
        {50.8, -1.09, "Caf\xC3\xA9 (North pier)", "Caf\xC3\xA9 (North pier)", "50.800000", "-1.090000"},
        {0.5, 0.25, "Pier (3): gate (A), 2nd", "Pier (3): gate (A), 2nd", "0.500000", "0.250000"},
        {1, 2, "(Quay)", "(Quay)", "1.000000", "2.000000"},
    };
    // Each case starts from fresh form values, so no field of the previous case is carried over.
    for (const Case& c : cases) {
        PayloadFormValues v;
        v.latitude = c.latitude;
        v.longitude = c.longitude;
        // The location's name travels in recipientText.
        v.recipientText = c.name;
        const CodeParseResult r = scanFields(payload(T::Location, v), T::Location);
        EXPECT_EQ(field(r, "Name"), c.readName);
        EXPECT_EQ(field(r, "Latitude"), c.readLatitude);
        EXPECT_EQ(field(r, "Longitude"), c.readLongitude);
    }
}

TEST_F(RoundTripTest, PhoneCallTextMessageAndEmail) {
    PayloadFormValues phone;
    phone.phoneText = " +1 (555) 0100 ";
    // Spaces are dropped, inside as well: " +1 (555) 0100 " reads as "+1(555)0100".
    EXPECT_EQ(field(scanFields(payload(T::PhoneCall, phone), T::PhoneCall), "Phone"), "+1(555)0100");

    PayloadFormValues sms;
    sms.recipientText = "555 0100; 555-0199.";
    sms.commonText = "Meet at 5: bring food, drinks;\nsee you";
    const CodeParseResult message = scanFields(payload(T::TextMessage, sms), T::TextMessage);
    // Both spaces and ";" split numbers, the parts come back joined by ", ", and the trailing "."
    // goes. So "555 0100; 555-0199." reads as "555, 0100, 555-0199".
    EXPECT_EQ(field(message, "Phone"), "555, 0100, 555-0199");
    EXPECT_EQ(withLineFeeds(field(message, "Message")), "Meet at 5: bring food, drinks;\nsee you");
    // A typed backslash stays one, a typed "\n" two characters.
    sms.commonText = "Files in C:\\new\\ and \\\\server\nnot \\n a break";
    EXPECT_EQ(withLineFeeds(field(scanFields(payload(T::TextMessage, sms), T::TextMessage), "Message")),
              sms.commonText);

    PayloadFormValues mail;
    // To, Subject and Body each carry the commas, semicolons and colons the email format may use
    // as separators; all must come back whole.
    mail.recipientText = "ann@example.com, bob@example.com";
    mail.subjectText = "Re: news, plans; more";
    mail.commonText = "Hi: all,\nline two; end";
    const CodeParseResult email = scanFields(payload(T::Email, mail), T::Email);
    EXPECT_EQ(field(email, "To"), "ann@example.com, bob@example.com");
    EXPECT_EQ(field(email, "Subject"), "Re: news, plans; more");
    EXPECT_EQ(withLineFeeds(field(email, "Body")), "Hi: all,\nline two; end");

    // Backslashes come back as typed: a typed "\n" is no line break, "\:" no colon.
    PayloadFormValues paths;
    paths.recipientText = "ann@example.com";
    // The subject holds a backslash before a colon and a backslash at the end of "new".
    paths.subjectText = "C:\\new\\ and a\\:b";
    paths.commonText = "Use C:\\new\\temp, \\n is not a break; \\\\server\nsecond line";
    const CodeParseResult typed = scanFields(payload(T::Email, paths), T::Email);
    EXPECT_EQ(field(typed, "Subject"), paths.subjectText);
    EXPECT_EQ(withLineFeeds(field(typed, "Body")), paths.commonText);
}

TEST_F(RoundTripTest, TextClipboardAndTweet) {
    // Mixes CRLF and LF, double quotes and a four-byte UTF-8 character. Both sides go through
    // withLineFeeds, so only the line-break form is not compared byte for byte.
    const std::string text = "Caf\xC3\xA9 menu:\r\n1. soup, 2. bread; \"fresh\"\n\xF0\x9F\x8D\x9E";
    // Both the text and the clipboard kinds read back as the Text kind.
    for (T kind : {T::Text, T::ClipboardContents}) {
        const CodeParseResult r = scanFields(payload(kind, common(text)), T::Text);
        EXPECT_EQ(withLineFeeds(r.codeValues.at(0)), withLineFeeds(text));
    }

    // Characters with a meaning in a query string (+, =, &, %, #, @) and a line break must come
    // back unchanged in Status.
    const std::string tweet = "Hello world! a+b=c & 100% #tag @you caf\xC3\xA9\nnext line";
    const CodeParseResult r = scanFields(payload(T::Tweet, common(tweet)), T::Tweet);
    EXPECT_EQ(field(r, "Status"), tweet);
}

TEST_F(RoundTripTest, WirelessNetwork) {
    struct Case {
        std::string name, password;
        WiFiEncryptionChoice choice;
        std::string readEncryption, readPassword;
    };
    // The name goes in recipientText and the password in subjectText. The encryption comes back as
    // its label text, e.g. WPA reads as "WPA/WPA2".
    const Case cases[] = {
        {"My;Net", "p:a;s,s\\w", WiFiEncryptionChoice::WPA, "WPA/WPA2", "p:a;s,s\\w"},
        {" Caf\xC3\xA9, \"Guest\": 5G\\ ", "key;", WiFiEncryptionChoice::WEP, "WEP", "key;"},
        {"Open:Net;", "ignored", WiFiEncryptionChoice::None, "None", ""},
    };
    // With no encryption chosen, the typed password is not carried and Password reads as "".
    for (const Case& c : cases) {
        PayloadFormValues v;
        v.recipientText = c.name;
        v.subjectText = c.password;
        v.encryption = c.choice;
        const CodeParseResult r = scanFields(payload(T::WiFiNetwork, v), T::WiFiNetwork);
        EXPECT_EQ(field(r, "SSID"), c.name);
        EXPECT_EQ(field(r, "Encryption"), c.readEncryption);
        EXPECT_EQ(field(r, "Password"), c.readPassword);
    }
}

TEST_F(RoundTripTest, EventFromTheEditor) {
    // In the event editor the title travels in recipientText, the location in subjectText and the
    // notes in commonText; the dates are taken in kZone.
    PayloadFormValues timed;
    timed.recipientText = "Lunch: A, B; C";
    timed.subjectText = "Oslo; North, 2:nd floor";
    timed.commonText = "Bring: food\r\nand drinks, please;";
    timed.startDate = local("2024-03-15 12:30:00");
    timed.endDate = local("2024-03-15 13:30:00");
    auto event = scanEvent(payload(T::Event, timed));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->title, "Lunch: A, B; C");
    EXPECT_EQ(event->location, "Oslo; North, 2:nd floor");
    // The CRLF typed in the notes comes back as a single LF.
    EXPECT_EQ(event->notes, "Bring: food\nand drinks, please;");
    EXPECT_EQ(event->startDate, local("2024-03-15 12:30:00"));
    EXPECT_EQ(event->endDate, local("2024-03-15 13:30:00"));
    EXPECT_FALSE(event->allDay);

    // Backslashes in every value come back as typed, a typed "\n" too.
    PayloadFormValues slashes;
    slashes.recipientText = "Backup C:\\new\\ and \\n";
    slashes.subjectText = "\\\\server\\share; a\\,b";
    slashes.commonText = "Line \\n one\nline two \\";
    event = scanEvent(payload(T::Event, slashes));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->title, slashes.recipientText);
    EXPECT_EQ(event->location, slashes.subjectText);
    EXPECT_EQ(event->notes, slashes.commonText);

    PayloadFormValues allDay;
    // The line break is followed by text shaped like a date line. It must come back as part of the
    // title, leaving the dates checked below untouched.
    allDay.recipientText = "Trip\nDTSTART:19990101";  // a line break cannot add a line
    allDay.startDate = local("2024-07-01 00:00:00");
    allDay.endDate = local("2024-07-03 00:00:00");
    allDay.eventAllDay = true;
    event = scanEvent(payload(T::Event, allDay));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->title, "Trip\nDTSTART:19990101");
    EXPECT_TRUE(event->allDay);
    EXPECT_EQ(event->startDate, local("2024-07-01 00:00:00"));
    // The all-day end of midnight 2024-07-03 comes back as given.
    EXPECT_EQ(event->endDate, local("2024-07-03 00:00:00"));  // the end day is the last day

    PayloadFormValues noDates;
    noDates.recipientText = "Call";
    // With no dates chosen, a now of 10:07:30 gives a start of 10:05:00 and an end one hour after
    // that start.
    const double now = local("2024-03-15 10:07:30");
    event = scanEvent(payload(T::Event, noDates, now));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->startDate, local("2024-03-15 10:05:00"));
    EXPECT_EQ(event->endDate, local("2024-03-15 11:05:00"));
}

TEST_F(RoundTripTest, EventFromTheCalendar) {
    using F = people::RecurrenceFrequency;
    // The calendar path goes through eventTextForEvent with now 0, not through the form. The title
    // carries a backslash path and the URL carries ";" and "=".
    people::Event e;
    e.title = "Review: Q1, Q2; Q3 in C:\\new";
    e.location = "Room 4, Building B";
    e.notes = "Agenda:\r\n1. Budget; 2. Plans";
    e.url = "http://example.com/review?a=1;b=2";
    e.startDate = local("2024-03-15 09:00:00");
    e.endDate = local("2024-03-15 10:00:00");
    // A weekly rule with interval 2 that ends after 5 occurrences must compare equal after the
    // round trip.
    e.setRecurrenceRules({{F::Weekly, 2, people::RecurrenceEnd::withOccurrenceCount(5)}});
    auto event = scanEvent(eventTextForEvent(e, 0, kZone));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->title, e.title);
    EXPECT_EQ(event->location, e.location);
    // Only the CRLF of the notes changes, to LF; every other text field must match the input.
    EXPECT_EQ(event->notes, "Agenda:\n1. Budget; 2. Plans");
    EXPECT_EQ(event->url, e.url);
    EXPECT_EQ(event->startDate, e.startDate);
    EXPECT_EQ(event->endDate, e.endDate);
    EXPECT_EQ(event->recurrenceRules, e.recurrenceRules);

    people::Event days;
    days.title = "Holiday";
    days.allDay = true;
    days.startDate = local("2024-12-24 00:00:00");
    days.endDate = local("2024-12-26 00:00:00");
    // An all-day yearly rule that ends at a date; the start, end and rule must all come back
    // equal.
    days.setRecurrenceRules({{F::Yearly, 1, people::RecurrenceEnd::withEndDate(local("2030-12-24 00:00:00"))}});
    event = scanEvent(eventTextForEvent(days, 0, kZone));
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->allDay);
    EXPECT_EQ(event->startDate, days.startDate);
    EXPECT_EQ(event->endDate, days.endDate);
    EXPECT_EQ(event->recurrenceRules, days.recurrenceRules);

    // Copies e and replaces only its rules, with a daily rule that ends at a timed date.
    people::Event timedUntil = e;
    timedUntil.setRecurrenceRules({{F::Daily, 1, people::RecurrenceEnd::withEndDate(local("2024-04-01 09:00:00"))}});
    event = scanEvent(eventTextForEvent(timedUntil, 0, kZone));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->recurrenceRules, timedUntil.recurrenceRules);
}

// A contact whose values hold the card format's separators (; , :). It also has a phone label with
// a line break followed by an EMAIL line, an empty label, unset address parts and backslashes in
// the note.
people::Person trickyPerson() {
    people::Person p;
    p.prefix = "Dr.";
    p.firstName = "Ann";
    p.middleName = "B";
    p.lastName = "O'Neil, Smith";
    p.suffix = "Jr.";
    p.nickname = "Annie; A";
    p.organization = "A;B";
    p.department = "Sales: North";
    p.jobTitle = "Head, Sales";
    p.phones = {{people::kPersonPhoneMobileLabel, "+1 (555) 0100"},
                {"Boat: 1; 2", "+1 555 0199"},
                {"Dock\nEMAIL:evil@example.com", "0200"},
                {people::kPersonPhoneIPhoneLabel, "0300"},
                {people::kPersonPhoneHomeFAXLabel, "0400"},
                {people::kOtherLabel, "0500"},
                {"", "0600"}};
    // Exactly two emails. The EXPECT_EQ on emails therefore also shows that the phone label with
    // an EMAIL line added none.
    p.emails = {{people::kHomeLabel, "ann@example.com"}, {people::kOtherLabel, "o@example.com"}};
    p.urls = {{people::kPersonHomePageLabel, "http://ann.example.com/a;b"}, {people::kWorkLabel, "http://w.example"}};
    // Unset address parts are nullopt and are compared below through value_or(""), so unset and
    // empty count as the same.
    p.addresses = {{people::kHomeLabel, {"1 Main St, Apt 2", "Springfield", "IL", "62701", "USA", std::nullopt}},
                   {"Cabin", {"Lake Rd; 4", "Oslo", std::nullopt, std::nullopt, "Norway", std::nullopt}}};
    p.birthday = local("1980-05-17 00:00:00");
    p.instantMessages = {{people::kHomeLabel, {"Skype", "ann.s"}}, {"", {"Jabber", "ann@jabber.example"}}};
    p.socialProfiles = {{"", {"twitter", "ann", ""}}, {"", {"foo", "bar:baz", ""}}};
    p.note = "line 1\r\nline 2: a, b; c \\n C:\\new\\";
    return p;
}

TEST_F(RoundTripTest, ContactCardFromTheAddressBook) {
    const people::Person in = trickyPerson();
    // The rows built from the person are selected in full mode before the card is assembled. Every
    // field must then come back equal to the input.
    ContactFieldSelection selection(contactCardRowsForPerson(in, kZone));
    selection.setCreateFull(true);
    const auto out = scanContact(selection.assembleCard());
    ASSERT_TRUE(out);

    EXPECT_EQ(out->prefix, in.prefix);
    EXPECT_EQ(out->firstName, in.firstName);
    EXPECT_EQ(out->middleName, in.middleName);
    EXPECT_EQ(out->lastName, in.lastName);
    EXPECT_EQ(out->suffix, in.suffix);
    EXPECT_EQ(out->nickname, in.nickname);
    EXPECT_EQ(out->organization, in.organization);
    EXPECT_EQ(out->department, in.department);
    EXPECT_EQ(out->jobTitle, in.jobTitle);
    EXPECT_EQ(out->phones, in.phones);
    EXPECT_EQ(out->emails, in.emails);
    EXPECT_EQ(out->urls, in.urls);
    // The size is asserted first, so the loop's index into out->addresses stays in range.
    ASSERT_EQ(out->addresses.size(), in.addresses.size());
    for (std::size_t i = 0; i < in.addresses.size(); ++i) {
        const auto& a = in.addresses[i];
        const auto& b = out->addresses[i];
        EXPECT_EQ(b.label, a.label);
        EXPECT_EQ(b.value.street.value_or(""), a.value.street.value_or(""));
        EXPECT_EQ(b.value.city.value_or(""), a.value.city.value_or(""));
        EXPECT_EQ(b.value.state.value_or(""), a.value.state.value_or(""));
        EXPECT_EQ(b.value.zip.value_or(""), a.value.zip.value_or(""));
        EXPECT_EQ(b.value.country.value_or(""), a.value.country.value_or(""));
    }
    EXPECT_EQ(out->birthday, in.birthday);
    // For the second message, which had an empty label, only the value is compared; the first must
    // keep the home label.
    ASSERT_EQ(out->instantMessages.size(), 2u);
    EXPECT_EQ(out->instantMessages[0].value, in.instantMessages[0].value);
    EXPECT_EQ(out->instantMessages[0].label, people::kHomeLabel);
    EXPECT_EQ(out->instantMessages[1].value, in.instantMessages[1].value);
    ASSERT_EQ(out->socialProfiles.size(), 2u);
    EXPECT_EQ(out->socialProfiles[0].value.service, "twitter");
    EXPECT_EQ(out->socialProfiles[0].value.username, "ann");
    EXPECT_EQ(out->socialProfiles[1].value.service, "foo");
    EXPECT_EQ(out->socialProfiles[1].value.username, "bar:baz");
    // Only the CRLF becomes LF; the typed "\n" and the backslashes of the path stay.
    EXPECT_EQ(out->note, "line 1\nline 2: a, b; c \\n C:\\new\\");
    EXPECT_EQ(out->kind, people::PersonKind::Person);  // full mode writes no Card Type
}

TEST_F(RoundTripTest, CompanyCardWithChosenRows) {
    // A company card built from the default row choice: the department row is turned on and the
    // first phone row turned off. ASSERT stops the test if either setRowEnabled returns false.
    people::Person in;
    in.organization = "Acme, Inc.";
    in.department = "R&D";
    in.kind = people::PersonKind::Organization;
    in.phones = {{people::kWorkLabel, "0100"}, {"Night line", "0199"}};
    ContactFieldSelection selection(contactCardRowsForPerson(in, kZone));
    const int general = selection.sectionOfGroup(ContactCardGroup::General);
    ASSERT_TRUE(selection.setRowEnabled(general, 2, true));  // the department
    // Turning off row 0 of the Phone section drops the work number "0100" and leaves only the
    // "Night line" phone.
    ASSERT_TRUE(selection.setRowEnabled(selection.sectionOfGroup(ContactCardGroup::Phone), 0, false));
    const auto out = scanContact(selection.assembleCard());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->organization, "Acme, Inc.");
    EXPECT_EQ(out->department, "R&D");
    EXPECT_EQ(out->kind, people::PersonKind::Organization);
    const people::LabeledTexts phones = {{"Night line", "0199"}};
    EXPECT_EQ(out->phones, phones);
}

}  // namespace
}  // namespace tesmora::test
