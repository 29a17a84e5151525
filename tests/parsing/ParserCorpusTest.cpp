// Every result of a mixed corpus, compared field by field with a recorded copy
// (ParserCorpus.golden beside this file): the kind, keys, values, summary, actions, short titles,
// information texts, and the whole contact or event record. A change to the parser that alters any
// result of any kind shows here as the lines that differ.
//
// After an intended change, write the copy anew with TESMORA_UPDATE_GOLDEN=1 and read its diff.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parsing/CodeParser.h"
#include "parsing/VCardReader.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Text.h"
#include "platform/people/Event.h"
#include "platform/people/EventStore.h"
#include "platform/people/Person.h"
#include "tests/parsing/ParserTestSupport.h"

namespace tesmora::test {
namespace {

namespace people = platform::people;

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> texts = {
        // Addresses of every kind.
        "http://maps.google.com/maps?f=q&q=-33.8675%2C151.207+%28Cafe+Rio%20Bar%29",
        "URL:https://maps.google.com/?q=48.85,2.29%28Tour%29",
        "http://www.bing.com/maps/?v=2&cp=47.6097~-122.3331&lvl=16",
        "http://twitter.com/home?status=Hello+world%21",
        "https://mobile.twitter.com/home?a=1&status=%E2%82%AC+and+more",
        "http://www.youtube.com/watch?v=dQw4w9WgXcQ&feature=share",
        "youtube://dQw4w9WgXcQ",
        "http://youtu.be/dQw4w9WgXcQ",
        "https://foursquare.com/venue/12345",
        "http://foursquare.com/v/cafe/4b0588f1f964a52079c525e3",
        "http://example.com/some/path?query=value&x=1",
        "HTTP://EXAMPLE.COM/UPPER",
        "http://",
        "https://",
        "http://example.com\nsecond line",
        " http://example.com/leading-space",
        "\thttp://example.com/leading-tab",
        "URL:http://example.com/with-prefix",
        "url:www.example.com",
        "MEBKM:TITLE:Example;URL:http://example.com;;",
        "MEBKM:TITLE:;URL:example.org",
        "MEBKM:TITLE:Escaped;URL:http\\://example.org/a\\;b;;",
        "mebkm:title:lower;url:http://example.net",
        "foursquare://venue/4b0588f1f964a52079c525e3",
        "foursquare://venue/123",
        "foursquare://checkins",
        "itms-apps://store.example/app/id123",
        "itms://store.example/app/id1",
        "fb://profile/123",
        "yelp:///biz/some-place",
        "YELP4://biz/x",
        "gowalla://spots/1",
        "strmindxhttp://stream.example/live",
        "strmindxrtsp://stream.example/live",
        "market://search?q=pname:com.example",
        "GEO:48.8584;2.2945",
        "geo:-33.1,151.2",
        "GEO;CHARSET=UTF-8:1.5;2.5",
        "A note\nGEO:48.8584;2.2945",
        "GEO:48.8584;2.2945\nmore",
        "someapp://open?x=1",
        "tel://12345",
        "www.example.com/page",
        "www.example.com\nwww.example.org",
        "WWW.EXAMPLE.COM",
        "www.example",
        "data:text/plain;base64,SGVsbG8=",
        "DATA:TEXT/HTML;charset=utf-8,<b>x</b>",
        "data:nothing",
        // Messages, mails, PINs, networks and encrypted texts.
        "TEL:+1 555 123 4567",
        "tel:john@example.com",
        "TEL://+15550100",
        "sms:+15551234?body=Hello%20there",
        "MMSTO://+15551234?body=Hi&x=1",
        "SMSTO:+15551234:Hello there\\nsecond",
        "smsto:+15551234",
        "SMS:john@example.com:Mail me",
        "SMTP:john@example.com:Subject:Body text",
        "SMTP:a\\:b@example.com:S\\;ubj:Body: with colon",
        "MATMSG:TO:john@example.com;SUB:Hi;BODY:See you;;",
        "MATMSG:TO:a@example.com;CC:b@example.com,c@example.com;SUB:Hi\\;there;BODY:x\\ny;;",
        "mailto:john@example.com?subject=Hi&body=See%20you",
        "mailto:john@example.com?cc=a%40x.org,b%40y.org&body=%ZZ",
        "mailto:%E2%82%AC@example.com",
        "MAILTO:Upper@Example.com",
        "bbm:1234abcd00000000John",
        "BBM:1234ABCD00000000",
        "WIFI:S:Home Network;T:WPA;P:secret;;",
        "WIFI:T:nopass;S:Open Cafe;;",
        "wifi:S:Esc\\;aped\\:name;T:WEP;P:pa\\\\ss;H:true;;",
        "ENC:U2FsdGVkX1+abcdefghijklmnop==",
        "ENC;v1:abc",
        "enc:",
        // Contact cards.
        "MECARD:N:Doe,John;TEL:+15551234;EMAIL:john@example.com;ADR:1 Main St,Town;;",
        "MECARD:N:Müller,Jürgen;ORG:Beispiel GmbH;TEL:+4930123456;TEL:+491701234567;EMAIL:j@example.de;"
        "URL:http\\://example.de;NOTE:Sales\\, North;BDAY:19700101;ADR:,,Hauptstr. 1,Berlin,,10115,DE;;",
        "MECARD:N:Jane Q Public;NICKNAME:JQ;TEL-AV:+15550000;;",
        "mecard:org:Only An Org;;",
        "MECARD:BDAY:20230230;ADR:single part;;",
        "BEGIN:VCARD\nVERSION:3.0\nN:Doe;John;;;\nTEL;CELL:+15551234\nEMAIL;HOME:john@example.com\nEND:VCARD",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Appleseed;Johnny;Q;Dr.;Jr.\r\nFN:Dr. Johnny Q Appleseed Jr.\r\n"
        "ORG:Example Inc.;Research\r\nTITLE:Engineer\r\nTEL;TYPE=WORK,VOICE:+1 555 010 0000\r\n"
        "TEL;TYPE=HOME,FAX:+1 555 010 0001\r\nitem1.TEL:+1 555 010 0002\r\nitem1.X-ABLabel:_$!<Other>!$_\r\n"
        "item2.TEL:+1 555 010 0003\r\nitem2.X-ABLabel:iPhone\r\n"
        "EMAIL;TYPE=INTERNET,WORK:johnny@example.com\r\nitem3.EMAIL:x@example.com\r\nitem3.X-ABLabel:Custom\r\n"
        "URL;TYPE=WORK:http://example.com\r\nitem4.URL:http://home.example\r\nitem4.X-ABLabel:_$!<HomePage>!$_\r\n"
        "ADR;TYPE=WORK:;Suite 5;1 Infinite Loop;Cupertino;CA;95014;USA\r\n"
        "X-AIM;TYPE=HOME:johnnyaim\r\nX-JABBER:j@jabber.example\r\nX-SKYPE:jskype\r\nX-SPOUSE:Jane\r\n"
        "X-YAHOO:y1\r\nX-YAHOO-ID:y2\r\n"
        "X-SOCIALPROFILE;type=twitter;x-user=jq:http://twitter.com/jq\r\n"
        "item5.X-ABRELATEDNAMES:Mum\r\nitem5.X-ABLabel:_$!<Mother>!$_\r\n"
        "BDAY:1980-04-01\r\nitem6.X-ABDATE:2010-06-12\r\nitem6.X-ABLabel:_$!<Anniversary>!$_\r\n"
        "X-ANNIVERSARY:2011-07-13\r\nNOTE:Met at the conference\\, 2012\\nSecond line\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n"
        "TEL;WORK;VOICE:+49 30 1234567\r\nEMAIL;PREF;INTERNET:j.mueller@example.de\r\n"
        "ADR;WORK;ENCODING=QUOTED-PRINTABLE:;;Hauptstra=C3=9Fe 1;Berlin;;10115;Deutschland\r\n"
        "NOTE;ENCODING=QUOTED-PRINTABLE:first=\r\n second\r\nEND:VCARD",
        "BEGIN:VCARD\nVERSION:3.0\nFN:Only Formatted Name\nORG:Org\nX-ABShowAs:COMPANY\nEND:VCARD",
        "BEGIN:VCARD\nVERSION:3.0\nORG:Company Only\nX-ABShowAs:COMPANY\nADR:street only, town\nEND:VCARD",
        "BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nEMAIL:first@example.com\nEND:VCARD",
        "BEGIN:VCARD\nVERSION:3.0\nN:X;Y\nPHOTO;ENCODING=b;TYPE=JPEG:SGVsbG8gcGhvdG8=\nEND:VCARD",
        "BEGIN:VCARD\nVERSION:3.0\nN:X;Y\nPHOTO;VALUE=uri:http://photos.example/p.jpg\nEND:VCARD",
        "BEGIN:VCARD VERSION:3.0 N:Doe;Jane;;; FN:Jane Doe TEL;CELL:+15559876 EMAIL:jane@example.com END:VCARD",
        "BEGIN:VCARD\nVERSION:3.0 N:Two;Lines;;; TEL:+1555 NOTE:note ORG:Org END:VCARD",
        "Some text before\nBEGIN:VCARD\nVERSION:3.0\nN:Inner;Card\nEND:VCARD\nand after",
        "begin:vcard\nversion:3.0\nn:lower;case\ntel:1\nend:vcard",
        "BEGIN:VCARD\nVERSION:3.0\nN:Unfinished;Card\n",
        // Events.
        "BEGIN:VEVENT\r\nSUMMARY:Meeting\r\nDTSTART:20120101T100000\r\nDTEND:20120101T110000\r\nEND:VEVENT",
        "BEGIN:VEVENT\r\nSUMMARY:Launch\r\nLOCATION:Main hall\r\nDTSTART:20240315T100000Z\r\n"
        "DTEND:20240315T113000Z\r\nDESCRIPTION:Doors open at 9\\, bring a badge\r\nURL:http://example.com/e\r\n"
        "END:VEVENT",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:Call\r\n"
        "DTSTART;TZID=America/New_York:20240315T100000\r\nDTEND;TZID=America/New_York:20240315T110000\r\n"
        "STATUS:TENTATIVE\r\nRRULE:FREQ=DAILY;UNTIL=20240320T100000\r\nEND:VEVENT\r\nEND:VCALENDAR",
        "BEGIN:VEVENT\r\nSUMMARY:Holiday\r\nDTSTART;VALUE=DATE:20240315\r\nDTEND;VALUE=DATE:20240318\r\n"
        "RRULE:FREQ=YEARLY;COUNT=5\r\nTRANSP:TRANSPARENT\r\nEND:VEVENT",
        "BEGIN:VEVENT\r\nDESCRIPTION:Only a description\r\nDTSTART;TZID=Eastern Standard Time:20240315T100000\r\n"
        "RRULE:FREQ=WEEKLY;INTERVAL=2;UNTIL=20240412T000000Z\r\nEND:VEVENT",
        "BEGIN:VEVENT\r\nSUMMARY:Unknown zone\r\nDTSTART;TZID=Nowhere/Special:20240315T100000\r\nEND:VEVENT",
        "BEGIN:VEVENT\r\nSUMMARY:Bad time\r\nDTSTART:20240315T250000Z\r\nEND:VEVENT",
        "BEGIN:VEVENT SUMMARY:One line DTSTART:20240315T100000Z DTEND:20240315T110000Z END:VEVENT",
        "begin:vevent\nsummary:lower\ndtstart:20240101T080000\nend:vevent",
        "Prefix BEGIN:VEVENT\nSUMMARY:Inside\nDTSTART:20240101\nEND:VEVENT",
        "BEGIN:VEVENT\nEND:VEVENT",
        // Plain texts, near misses and characters that fold to the letters of a prefix.
        "Just a note written on a label, with nothing special in it at all.",
        "Lot 4711-B, best before 2025-06-30",
        "",
        "   ",
        "\n",
        "mecard",
        "TEL",
        "MATMSG",
        "WIFI",
        "BEGIN:VCARD",
        "END:VEVENT BEGIN:VEVENT",
        "\u017Fms:+15551234:long s",
        "\u017FMTP:a@b.c:s:b",
        "mar\u212Aet://kelvin",
        "WI\uFB01:S:ligature;;",
        "\u0130TMS://dotted",
        "\xFFhttp://bad-byte-first",
        "http://ex\xFF"
        "ample.com/bad-byte",
        "caf\xC3\xA9 cr\xC3\xA8me \xF0\x9F\x98\x80 and a long text of more than fifty units for the summary cut",
        "ENC\nnot encrypted",
        "x://y",
        "-://dash",
        "1a://digit",
    };
    // The vector is static, so the reference stays valid for the whole run of the tests.
    return texts;
}

// Makes a text printable on one line of the recorded copy. Line breaks, carriage returns and tabs
// become two-character escapes, and a backslash is doubled. Without that, an escaped "\n" already
// present in the text could not be told apart from a real line break. Validity is judged once for
// the whole string. In a string that is valid UTF-8, every byte from 0x80 up passes through
// unchanged. In an invalid one, every such byte is escaped, even those of well-formed sequences.
// For example, "\xFFhttp" is written as the four characters \xFF followed by "http".
std::string shown(const std::string& s) {
    // Bytes of ill-formed UTF-8 are written as \xNN, so the recorded copy stays text.
    const bool valid = platform::isValidUtf8(s);
    std::string out;
    for (const unsigned char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !valid)) {
            // "\xNN" takes five bytes with its terminating NUL, so eight is enough for any byte
            // value.
            char buf[8];
            // "%02X" always gives two upper-case digits, so 0x7F is written as "\x7F".
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

// A present string is quoted and an absent one is written as "-". An empty value ("") therefore
// stays distinct from a missing one.
std::string shown(const std::optional<std::string>& s) {
    return s ? "\"" + shown(*s) + "\"" : "-";
}

// Dates are always formatted in UTC, to the second. The result does not depend on the host zone
// that the fixture sets.
std::string shown(const std::optional<double>& d) {
    return d ? platform::formatDate(*d, "yyyy-MM-dd HH:mm:ss", "UTC") : "-";
}

// Writes the name, then each item in brackets on one line. An empty list still gives its line,
// "name:" with nothing after it, so a list that becomes empty shows up as a difference.
template <typename List, typename F>
void list(std::ostream& out, const char* name, const List& items, F each) {
    out << name << ":";
    for (const auto& item : items) out << " [" << each(item) << "]";
    out << "\n";
}

// Writes the scalar fields of the contact on one line, then one line per labelled list. The kind
// is written as its integer value. An image is recorded only by its byte count, so the copy never
// holds image bytes.
void dumpPerson(std::ostream& out, const people::Person& p) {
    out << "person: first=" << shown(p.firstName) << " last=" << shown(p.lastName) << " middle=" << shown(p.middleName)
        << " prefix=" << shown(p.prefix) << " suffix=" << shown(p.suffix) << " nickname=" << shown(p.nickname)
        << " org=" << shown(p.organization) << " title=" << shown(p.jobTitle) << " dept=" << shown(p.department)
        << " note=" << shown(p.note) << " birthday=" << shown(p.birthday) << " kind=" << static_cast<int>(p.kind)
        << " image=" << (p.imageData ? std::to_string(p.imageData->size()) : "-") << "\n";
    // A generic lambda, so the same formatter serves every list whose label and value are strings.
    auto labeled = [](const auto& l) { return shown(l.label) + "=" + shown(l.value); };
    list(out, "phones", p.phones, labeled);
    list(out, "emails", p.emails, labeled);
    list(out, "urls", p.urls, labeled);
    list(out, "related", p.relatedNames, labeled);
    // Date values are plain doubles. Wrapping them in an optional reuses the UTC formatter above.
    list(out, "dates", p.dates,
         [](const auto& l) { return shown(l.label) + "=" + shown(std::optional<double>(l.value)); });
    // Address parts are joined with "|" in a fixed order: street, city, state, zip, country,
    // country code. A part that is absent shows as "-".
    list(out, "addresses", p.addresses, [](const auto& l) {
        const auto& a = l.value;
        return shown(l.label) + "=" + shown(a.street) + "|" + shown(a.city) + "|" + shown(a.state) + "|" +
               shown(a.zip) + "|" + shown(a.country) + "|" + shown(a.countryCode);
    });
    // Each instant-message entry is written as its label, then service and user name joined by
    // ":".
    list(out, "ims", p.instantMessages,
         [](const auto& l) { return shown(l.label) + "=" + shown(l.value.service) + ":" + shown(l.value.username); });
    list(out, "profiles", p.socialProfiles, [](const auto& l) {
        return shown(l.label) + "=" + shown(l.value.service) + ":" + shown(l.value.username) + ":" + shown(l.value.url);
    });
}

// Writes the event's fields on one line. allDay is streamed without boolalpha, so it prints 0 or
// 1. Only whether a calendar identifier is set is recorded, not its value.
void dumpEvent(std::ostream& out, const people::Event& e) {
    out << "event: title=" << shown(e.title) << " location=" << shown(e.location) << " notes=" << shown(e.notes)
        << " url=" << shown(e.url) << " start=" << shown(e.startDate) << " end=" << shown(e.endDate)
        << " allDay=" << e.allDay << " zone=" << shown(e.timeZone)
        << " availability=" << static_cast<int>(e.availability)
        << " calendar=" << (e.calendarIdentifier.empty() ? "none" : "set") << "\n";
    // Each recurrence rule is written as frequency/interval, using the enum's integer value. An
    // end is added either as " until" with a date or as " x" with the occurrence count. For
    // example, a weekly rule every two weeks ending on a date might read "1/2 until 2024-04-12
    // 00:00:00", depending on the enum's numbering.
    list(out, "rules", e.recurrenceRules, [](const people::RecurrenceRule& r) {
        std::string s = std::to_string(static_cast<int>(r.frequency)) + "/" + std::to_string(r.interval);
        if (r.end)
            s += r.end->endDate ? " until " + shown(r.end->endDate) : " x" + std::to_string(r.end->occurrenceCount);
        return s;
    });
}

// Produces one block per parsed text. The block starts with the "== " line, which the diff report
// below uses to name the text a differing line belongs to. Keys, values and the summary are
// written for every shape of result. The action lists appear only for code results, a warning line
// only when one is present, the contact record only for contacts, and the event record plus the
// store line only for events.
std::string dump(const std::string& text, const ParseResult& result) {
    std::ostringstream out;
    out << "== " << shown(text) << "\n";
    // index() is the position of the active alternative in the ParseResult variant. A change of
    // result shape therefore shows as a changed number.
    out << "shape: " << result.index() << " type: " << toInt(codeTypeOf(result)) << "\n";
    auto strings = [](const std::string& s) { return shown(s); };
    list(out, "keys", codeKeysOf(result), strings);
    list(out, "values", codeValuesOf(result), strings);
    out << "summary: " << shown(codeSummaryOf(result)) << "\n";
    if (const auto* r = std::get_if<CodeParseResult>(&result)) {
        list(out, "actions", r->codeActions, strings);
        list(out, "constants", r->codeActionConstants, [](CodeActionConstant a) { return std::to_string(toInt(a)); });
        list(out, "sheet", r->codeActionSheet, strings);
        list(out, "info", r->codeInfo, strings);
    }
    // The warning line is written only when a warning exists. Its three parts are the title,
    // message and button, separated by " | ".
    if (const auto& w = repairWarningOf(result))
        out << "warning: " << shown(w->title) << " | " << shown(w->message) << " | " << shown(w->button) << "\n";
    if (const auto* c = std::get_if<ContactParseResult>(&result)) {
        // A contact result may carry no record; then no person lines are written.
        if (c->contact) dumpPerson(out, *c->contact);
    } else if (const auto* e = std::get_if<EventParseResult>(&result)) {
        if (e->event) dumpEvent(out, *e->event);
        // The store line is written for every event result, with or without an event record.
        out << "store: " << (e->eventStore ? "yes" : "no") << "\n";
    }
    return out.str();
}

// The recorded copy sits in the "parsing" folder beside the folder that the TESMORA_FIXTURES path
// names.
std::filesystem::path goldenPath() {
    return std::filesystem::path(TESMORA_FIXTURES).parent_path() / "parsing" / "ParserCorpus.golden";
}

class ParserCorpusTest : public ParserTest {
protected:
    void SetUp() override {
        // The base fixture runs first, so the data folder, application and device profile are in
        // place before the zone and fetcher are changed.
        ParserTest::SetUp();
        platform::setHostTimeZone("Europe/Helsinki");
        VCardReader::setPhotoFetcher([](const std::string& url, double) -> std::optional<std::vector<uint8_t>> {
            return std::vector<uint8_t>(url.begin(), url.end());
        });
    }
    // Undoes SetUp in reverse order: the fetcher is cleared and the zone is set back to UTC before
    // the base fixture tears down.
    void TearDown() override {
        VCardReader::setPhotoFetcher({});
        platform::setHostTimeZone("UTC");
        ParserTest::TearDown();
    }
};

// Parses every text twice, first for preview and then in full. The full blocks are prefixed with
// "(full) ", so the two passes stay apart in the copy. The concatenated output is compared byte
// for byte with the recorded copy.
TEST_F(ParserCorpusTest, EveryResultAsRecorded) {
    std::string all;
    for (const bool forPreview : {true, false}) {
        for (const std::string& text : corpus()) {
            all += forPreview ? "" : "(full) ";
            all += dump(text, parseAny(text, forPreview));
        }
    }
    // Only the exact value "1" rewrites the copy. The test is then skipped rather than passed. Any
    // other value, or no variable, compares against the copy.
    if (const char* update = std::getenv("TESMORA_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        // Writes the file in binary mode, so line ends are stored exactly as produced and the
        // later comparison is byte for byte.
        std::ofstream(goldenPath(), std::ios::binary) << all;
        GTEST_SKIP() << "written " << goldenPath();
    }
    // Reads the copy in binary mode too, for the same byte-exact comparison.
    std::ifstream in(goldenPath(), std::ios::binary);
    ASSERT_TRUE(in) << "missing " << goldenPath();
    std::stringstream recorded;
    recorded << in.rdbuf();
    const std::string expected = recorded.str();
    if (all == expected) return;
    // Show the first differing lines, with the text they belong to.
    std::istringstream a(all), b(expected);
    std::string la, lb, current;
    int shownDiffs = 0;
    // Walks both texts line by line in lockstep and reports at most 20 differing lines. One
    // inserted line shifts every following line, so without the cap a single change could flood
    // the report.
    while (shownDiffs < 20) {
        const bool ga = static_cast<bool>(std::getline(a, la));
        const bool gb = static_cast<bool>(std::getline(b, lb));
        // The loop stops only when both texts are exhausted. Extra lines on either side are
        // reported as differences against "<end>".
        if (!ga && !gb) break;
        // Remembers the most recent block header of the new output, in either its plain or its
        // "(full) " form, so each reported line names the text it came from.
        if (ga && (la.rfind("== ", 0) == 0 || la.rfind("(full) == ", 0) == 0)) current = la;
        if (la != lb || ga != gb) {
            // ADD_FAILURE records a failure but keeps going, so several differences are listed in
            // one run.
            ADD_FAILURE() << current << "\n  now:      " << (ga ? la : "<end>")
                          << "\n  recorded: " << (gb ? lb : "<end>");
            ++shownDiffs;
        }
    }
    // Reached after at least one difference has been found, so the test always fails here.
    FAIL() << "the results differ from " << goldenPath();
}

}  // namespace
}  // namespace tesmora::test
