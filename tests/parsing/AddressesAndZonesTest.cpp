// The address a code opens (as the detail screen hands it to the system: the canonical address
// rebuilt with its host in ASCII form), and the time zone an event keeps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "parsing/CodeParser.h"
#include "parsing/SBPunyCode.h"
#include "platform/foundation/Date.h"
#include "platform/people/Event.h"
#include "platform/people/ui/EventScreens.h"
#include "tests/parsing/ParserTestSupport.h"

namespace tesmora::test {
namespace {

// The value the detail screen opens for the result (the map address of a location, the URL of a
// bookmark, otherwise the canonical text), encoded as it encodes it.
std::string addressOpened(const CodeParseResult& r) {
    std::size_t index = 0;
    if (r.codeType == CodeContentType::Location) index = 1;
    if (r.codeType == CodeContentType::Bookmark) index = 2;
    if (index >= r.codeValues.size()) return {};
    return urlEncodeWithPunyCode(r.codeValues[index], true, false, false);
}

TEST_F(ParserTest, AddressesOpened) {
    struct Case {
        const char* text;
        CodeContentType type;
        const char* opened;
    };
    using T = CodeContentType;
    const Case cases[] = {
        // The host ends at "#", "?", "/", ":" and the end of the line.
        {"http://example.com#top", T::URL, "http://example.com#top"},
        {"http://example.com?q=a b#frag", T::URL, "http://example.com?q=a%20b#frag"},
        {"http://example.com/p?q=1#x", T::URL, "http://example.com/p?q=1#x"},
        {"http://bücher.de#top", T::URL, "http://xn--bcher-kva.de#top"},
        {"http://bücher.de?x=1", T::URL, "http://xn--bcher-kva.de?x=1"},
        // User information is kept apart from the host and never converted; the port is kept.
        {"http://user:pw@host.example/p", T::URL, "http://user:pw@host.example/p"},
        {"http://jürgen@bücher.de/", T::URL, "http://j%C3%BCrgen@xn--bcher-kva.de/"},
        {"http://a@b@host.example/", T::URL, "http://a%40b@host.example/"},
        {"http://example.com:8080/a", T::URL, "http://example.com:8080/a"},
        {"https://user@bücher.de:8443/x#y", T::URL, "https://user@xn--bcher-kva.de:8443/x#y"},
        {"http://[::1]:8080/x", T::URL, "http://[::1]:8080/x"},
        // Upper-case letters outside ASCII are folded before the host is encoded.
        {"https://BÜCHER.de/", T::URL, "https://xn--bcher-kva.de/"},
        {"http://MÜNCHEN.Example.COM/", T::URL, "http://xn--mnchen-3ya.Example.COM/"},
        {"www.example.com/a b", T::URL, "http://www.example.com/a%20b"},
        // Bookmarks: the URL field ends at its semicolon; escaped characters stand for themselves.
        {"MEBKM:TITLE:Shop;URL:http://example.org;;", T::Bookmark, "http://example.org"},
        {"MEBKM:TITLE:Shop;URL:http\\://example.org/a\\;b;;", T::Bookmark, "http://example.org/a;b"},
        {"MEBKM:TITLE:Books;URL:BÜCHER.de/x;;", T::Bookmark, "http://xn--bcher-kva.de/x"},
        {"MEBKM:TITLE:No end;URL:https://example.net/p", T::Bookmark, "https://example.net/p"},
    };
    for (const auto& c : cases) {
        const CodeParseResult r = parse(c.text);
        EXPECT_EQ(r.codeType, c.type) << c.text;
        EXPECT_EQ(addressOpened(r), c.opened) << c.text;
    }
}

TEST_F(ParserTest, BookmarkFieldsAreReadLikeCardFields) {
    const CodeParseResult r = parse("MEBKM:TITLE:Tea\\; and cakes;URL:http\\://example.org/menu;;");
    ASSERT_EQ(r.codeValues.size(), 3u);
    EXPECT_EQ(r.codeValues[1], "Tea; and cakes");
    EXPECT_EQ(r.codeValues[2], "http://example.org/menu");
    EXPECT_EQ(r.codeSummary, "Tea; and cakes");
}

class EventZoneTest : public ParserTest {
protected:
    void SetUp() override {
        ParserTest::SetUp();
        platform::setHostTimeZone("Europe/Helsinki");
    }
    void TearDown() override {
        platform::setHostTimeZone("UTC");
        ParserTest::TearDown();
    }
    static EventParseResult event(const std::string& start) {
        ParseResult r = parseAny("BEGIN:VEVENT\nSUMMARY:Call\n" + start + "\nEND:VEVENT");
        EXPECT_TRUE(std::holds_alternative<EventParseResult>(r));
        if (auto* e = std::get_if<EventParseResult>(&r)) return *e;
        return {};
    }
    static std::string shownZone(const platform::people::Event& e) {
        for (const auto& row : platform::people::eventFieldRows(e))
            if (row.label == "Time Zone") return row.value;
        return "(none)";
    }
};

TEST_F(EventZoneTest, EventsKeepTheZoneTheirTimesAreGivenIn) {
    struct Case {
        const char* start;
        const char* zone;
        const char* starts;  // the start as the event screen shows it
    };
    const Case cases[] = {
        {"DTSTART;TZID=America/New_York:20240315T100000", "America/New_York", "10:00"},
        {"DTSTART;TZID=Eastern Standard Time:20240315T100000", "America/New_York", "10:00"},
        {"DTSTART:20240315T100000Z", "UTC", "10:00"},
        {"DTSTART:20240315T100000", "Europe/Helsinki", "10:00"},  // floating: the device's
        {"DTSTART;TZID=Nowhere/Special:20240315T100000", "Europe/Helsinki", "10:00"},
    };
    for (const auto& c : cases) {
        const EventParseResult r = event(c.start);
        ASSERT_TRUE(r.event) << c.start;
        EXPECT_EQ(r.event->timeZone, c.zone) << c.start;
        EXPECT_NE(shownZone(*r.event).find(c.zone == std::string("UTC") ? "UTC" : c.zone), std::string::npos)
            << c.start << ": " << shownZone(*r.event);
        bool startShown = false;
        for (const auto& row : platform::people::eventFieldRows(*r.event))
            if (row.label == "Starts") startShown = row.value.find(c.starts) != std::string::npos;
        EXPECT_TRUE(startShown) << c.start;
    }
    // An all-day event has no zone of its own.
    const EventParseResult allDay = event("DTSTART;VALUE=DATE:20240315");
    ASSERT_TRUE(allDay.event);
    EXPECT_TRUE(allDay.event->allDay);
    EXPECT_EQ(allDay.event->timeZone, "");
}

}  // namespace
}  // namespace tesmora::test
