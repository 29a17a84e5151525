// The vCard reader: line-level work (unfolding, quoted-printable and charsets), cards as address
// books and phones write them, labels, extension properties, dates and the photo download.
#include "parsing/VCardReader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "parsing/CodeParser.h"
#include "parsing/TextPattern.h"
#include "parsing/VCardPhoto.h"
#include "parsing/VCardSupport.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/people/Person.h"
#include "tests/support/StalledNameLookups.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

using platform::people::Labeled;
using platform::people::Person;
using platform::people::PostalAddress;
namespace people = platform::people;

// ---------------------------------------------------------------------------------------------
// Line-level work

TEST(VCardUnfold, JoinsFoldedLinesWithCrLfOrLf) {
    // One unfolding case: a name shown on failure, the raw text, and the text expected after
    // unfolding.
    struct Case {
        const char* name;
        std::string text;
        std::string unfolded;
    };
    // CRLF becomes LF. A line that begins with spaces or tabs is joined to the line before with
    // all of that leading white space removed. For example, "abc\n\tdef\n \t ghi" becomes
    // "abcdefghi". Line ends at the start of the text and empty lines between properties are kept.
    const Case cases[] = {
        {"LF", "BEGIN:VCARD\nN:Doe;John\nEND:VCARD", "BEGIN:VCARD\nN:Doe;John\nEND:VCARD"},
        {"CRLF", "BEGIN:VCARD\r\nN:Doe;John\r\nEND:VCARD\r\n", "BEGIN:VCARD\nN:Doe;John\nEND:VCARD\n"},
        {"space fold", "NOTE:one two\r\n  three\r\nEND:VCARD", "NOTE:one twothree\nEND:VCARD"},
        {"tab fold", "NOTE:abc\n\tdef\n \t ghi\nX:1", "NOTE:abcdefghi\nX:1"},
        {"leading line ends of first line", "\r\nN:A;B", "\nN:A;B"},
        {"blank line between", "A:1\n\nB:2", "A:1\n\nB:2"},
    };
    // The case name is streamed into each failure, so a failing case can be identified.
    for (const auto& c : cases) EXPECT_EQ(VCardReader::unfoldVCard(c.text), c.unfolded) << c.name;
}

// In "first=\r\n second", the "=" and the line break are dropped, but the space is kept, giving
// "first second". An ordinary folded line loses its leading space instead.
TEST(VCardUnfold, QuotedPrintableSoftLineBreakJoinsTheNextLine) {
    // The "=" at the end of a quoted-printable line continues the value on the next line, whose
    // leading white space is part of the value.
    EXPECT_EQ(VCardReader::unfoldVCard("NOTE;ENCODING=QUOTED-PRINTABLE:first=\r\n second=\r\nthird\r\nEND:VCARD"),
              "NOTE;ENCODING=QUOTED-PRINTABLE:first secondthird\nEND:VCARD");
    // Only quoted-printable lines: a Base64 line ending in padding stays a line of its own.
    EXPECT_EQ(VCardReader::unfoldVCard("PHOTO;ENCODING=b:AAA=\nEND:VCARD"), "PHOTO;ENCODING=b:AAA=\nEND:VCARD");
    // The line has no quoted-printable parameter, so its trailing "=" is kept as text and the next
    // line is not joined.
    EXPECT_EQ(VCardReader::unfoldVCard("NOTE:a=\nEND:VCARD"), "NOTE:a=\nEND:VCARD");
}

// Returns no value when the parameters do not ask for quoted-printable, even if they name a
// charset. Returns an empty name for quoted-printable without a charset. Returns "ISO-8859-1" when
// the charset named is not recognised.
TEST(VCardQuotedPrintable, EncodingFromParameters) {
    EXPECT_EQ(VCardReader::determineQuotedPrintableStringEncoding(";CHARSET=UTF-8"), std::nullopt);
    EXPECT_EQ(VCardReader::determineQuotedPrintableStringEncoding(";TYPE=HOME"), std::nullopt);
    // Quoted-printable without a charset: decoded as UTF-8, or as Latin 1 when not UTF-8.
    EXPECT_EQ(VCardReader::determineQuotedPrintableStringEncoding(";ENCODING=QUOTED-PRINTABLE"), "");
    // A bare lower-case "quoted-printable" parameter counts as the encoding too.
    EXPECT_EQ(VCardReader::determineQuotedPrintableStringEncoding(";quoted-printable"), "");
    // Unknown names fall back to Latin 1.
    EXPECT_EQ(VCardReader::determineQuotedPrintableStringEncoding(";CHARSET=X-NOSUCH;ENCODING=QUOTED-PRINTABLE"),
              "ISO-8859-1");
}

// The charset a parameter group names, read by hand in one line of ASCII: the same name as the
// pattern finds, on tricky groups and on many put together at random.
TEST(VCardQuotedPrintable, CharsetNameAsThePatternFindsIt) {
    // The greedy ".*" in front of CHARSET makes the pattern take the last CHARSET= that is
    // followed by at least one name character. ";CHARSET=A;CHARSET=B" gives "B".
    // ";CHARSET=A;CHARSET=" gives "A", because the last occurrence has no name, so the match backs
    // off to the first.
    const TextPattern pattern(R"(.*CHARSET="?([a-zA-Z0-9_.+-]+).*)", vcard::kLineOptions);
    // Compares charsetName with what the pattern's first capture group gives, taking no match as
    // an empty name.
    auto expectSame = [&](const std::string& parameters) {
        const auto m = pattern.first(parameters);
        EXPECT_EQ(vcard::charsetName(parameters), m ? m->g(1) : std::string()) << parameters;
    };
    // The inputs include empty and quoted names, repeated and self-nested keys, line breaks and
    // bytes outside ASCII. The inline notes mark which inputs are decided by the pattern alone.
    const char* const tricky[] = {
        "",
        ";CHARSET=UTF-8",
        ";charset=utf-8;ENCODING=QUOTED-PRINTABLE",
        ";CHARSET=\"Shift_JIS\";ENCODING=QUOTED-PRINTABLE",
        ";CHARSET=\"\";CHARSET=LATIN1",
        ";CHARSET=A;CHARSET=B",
        ";CHARSET=A;CHARSET=",
        ";CHARSET=A;CHARSET=\"",
        ";CHARSET=A;CHARSET=\";",
        ";CHARSET=A;CHARSET=\"\"B",
        "CHARSET=CHARSET=X",
        "CHARSET=\"CHARSET=X",
        ";CHARSET=ISO-8859-1+x.y_z;rest",
        ";CharSet=iso 8859",
        ";CHARSET=A\n;CHARSET=B",  // another line: left to the pattern
        ";CHARSET=A\r;CHARSET=",
        ";CHARSET=caf\xc3\xa9",  // outside ASCII: left to the pattern
        ";CHAR\xc5\xbf"
        "ET=B",  // a long s folds to s
    };
    for (const char* parameters : tricky) expectSame(parameters);

    // The pieces mix keys, separators, quotes, name characters, white space and a second parameter
    // name. Random joins of them produce groups that hand-written cases would miss.
    const std::vector<std::string> pieces = {"CHARSET=", "charset=", "CHARSET", "=", "\"", ";", "UTF-8", "x",
                                             "_",        ".",        "+",       "-", " ",  ":", "\t",    "ENCODING"};
    // The seed is fixed, so every run checks the same 3000 groups and a failure can be reproduced.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    // Each random group has between 1 and 12 pieces.
    std::uniform_int_distribution<int> length(1, 12);
    for (int i = 0; i < 3000; ++i) {
        std::string parameters;
        for (int k = length(random); k > 0; --k) parameters += pieces[pick(random)];
        expectSame(parameters);
        // Stops at the first mismatch, so one fault does not repeat across thousands of messages.
        if (HasFailure()) return;
    }
}

// Each case runs through both steps the reader uses. The charset parameter goes to
// determineQuotedPrintableStringEncoding, and the name it returns is then used to decode. An alias
// that is not recognised would fall back to Latin 1 and show up as a wrong decoding.
TEST(VCardQuotedPrintable, DecodesInEveryCharset) {
    struct Case {
        const char* charset;
        const char* encoded;
        const char* decoded;
    };
    const Case cases[] = {
        {"UTF-8", "Caf=C3=A9", "Café"},
        {"utf-8", "=E2=82=AC 5", "€ 5"},
        {"ISO-8859-1", "M=FCller", "Müller"},
        {"ISO-8859-2", "=A3=F3d=BC", "Łódź"},
        {"MACINTOSH", "Caf=8E", "Café"},
        {"WINDOWS-1250", "=8Akoda", "Škoda"},
        {"CP-1250", "=8Akoda", "Škoda"},
        {"WINDOWS-1251", "=CF=F0=E8=E2=E5=F2", "Привет"},
        {"CP-1251", "=CF=F0=E8=E2=E5=F2", "Привет"},
        {"WINDOWS-1252", "=80 10", "€ 10"},
        {"CP-1252", "=80 10", "€ 10"},
        {"WINDOWS-1253", "=E1", "α"},
        {"WINDOWS-1254", "=F0", "ğ"},
        {"SHIFT-JIS", "=8E=52=93=63", "山田"},
        // The registered name with its underscore is Shift JIS too, not Latin 1.
        {"Shift_JIS", "=8E=52=93=63", "山田"},
        // A Shift JIS trail byte in the ASCII range may stand unencoded ("{" is 0x7B).
        {"SHIFT_JIS", "=93=FA=96{", "日本"},
        {"X-UNKNOWN", "M=FCller", "Müller"},
    };
    for (const auto& c : cases) {
        const std::string params = std::string(";CHARSET=") + c.charset + ";ENCODING=QUOTED-PRINTABLE";
        const auto encoding = VCardReader::determineQuotedPrintableStringEncoding(params);
        // ASSERT ends the test if a case is not recognised as quoted-printable at all, since
        // dereferencing the empty optional below would be meaningless.
        ASSERT_TRUE(encoding.has_value()) << c.charset;
        EXPECT_EQ(VCardReader::decodeQuotedPrintableString(c.encoded, *encoding), c.decoded) << c.charset;
    }
}

// With an empty charset name, the decoded bytes are taken as UTF-8 when they form valid UTF-8.
// "=FC" alone does not, so it is read as Latin 1 and gives "ü".
TEST(VCardQuotedPrintable, WithoutCharsetUtf8ElseLatin1) {
    EXPECT_EQ(VCardReader::decodeQuotedPrintableString("Caf=C3=A9", ""), "Café");
    EXPECT_EQ(VCardReader::decodeQuotedPrintableString("M=FCller", ""), "Müller");
}

// When any part fails, the whole value is returned as written: even the valid "=C3=A9" beside
// "=ZZ" stays encoded.
TEST(VCardQuotedPrintable, UndecodableValuesStayAsWritten) {
    const std::string utf8 = "UTF-8";
    // "=ZZ": letters that are not hexadecimal digits; the valid sequence stays too.
    EXPECT_EQ(VCardReader::decodeQuotedPrintableString("Caf=C3=A9 =ZZ", utf8), "Caf=C3=A9 =ZZ");
    // Bytes that the charset does not accept.
    EXPECT_EQ(VCardReader::decodeQuotedPrintableString("M=FCller", utf8), "M=FCller");
    // An "=" that starts no sequence, a literal percent sign and text outside ASCII stay.
    EXPECT_EQ(VCardReader::decodeQuotedPrintableString("a=b 100% =3D =41=", utf8), "a=b 100% = A=");
    // Characters already outside ASCII pass through unchanged next to decoded sequences.
    EXPECT_EQ(VCardReader::decodeQuotedPrintableString("Zoë =E2=82=AC", utf8), "Zoë €");
    EXPECT_EQ(VCardReader::decodeQuotedPrintableString("Zoë =E9", "ISO-8859-1"), "Zoë é");
}

// Leading and trailing spaces are trimmed. Every "," or ";" becomes ",", followed by a space
// unless white space already follows it. So ",Springfield" becomes ", Springfield", "; IL" becomes
// ", IL", and "a;;b" becomes "a, , b".
TEST(VCardText, AlternateAddressAndSocialProfileClean) {
    EXPECT_EQ(VCardReader::cleanAlternateAddressString(" Main St 1,Springfield; IL ,  USA "),
              "Main St 1, Springfield, IL ,  USA");
    EXPECT_EQ(VCardReader::cleanAlternateAddressString("a ,b;  c"), "a , b,  c");
    EXPECT_EQ(VCardReader::cleanAlternateAddressString("a;;b"), "a, , b");
    // The user name is the last non-empty path segment of the address. Surrounding spaces and a
    // trailing slash are dropped, and a bare name comes back unchanged.
    EXPECT_EQ(VCardReader::cleanSocialProfileString("http://twitter.com/jdoe"), "jdoe");
    EXPECT_EQ(VCardReader::cleanSocialProfileString("https://facebook.com/jdoe/"), "jdoe");
    EXPECT_EQ(VCardReader::cleanSocialProfileString("http://www.flickr.com/photos/jd/"), "jd");
    EXPECT_EQ(VCardReader::cleanSocialProfileString("http://www.linkedin.com/in/jdoe"), "jdoe");
    EXPECT_EQ(VCardReader::cleanSocialProfileString(" http://www.myspace.com/jdoe "), "jdoe");
    EXPECT_EQ(VCardReader::cleanSocialProfileString("jdoe"), "jdoe");
}

// The card readers' dates give what the date format gives: every day of several years, the
// days and months that do not exist, the years around the calendar reform, times of day out of
// range; in zones of a fixed offset (UTC, Etc/GMT+5, Etc/GMT-14) and in zones that change, some
// of them at midnight (Havana, Beirut, Sao Paulo until 2019) or by half an hour (Lord Howe). Each
// date is read twice: the second answer may be one the reader kept.
TEST(VCardText, DatesReadAsTheDateFormatReadsThem) {
    // Pads a number to two digits: 7 gives "07", 24 gives "24".
    auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    // Covers 17 years, months 0 to 13 and days 0 to 32, which gives 7854 texts, many of them
    // impossible dates. Adding 10000 and dropping the first digit pads the year to four digits:
    // year 1 becomes "10001" and then "0001".
    std::vector<std::string> days;
    for (const int year :
         {0, 1, 1582, 1583, 1600, 1899, 1900, 1969, 1970, 1971, 1972, 2000, 2018, 2023, 2024, 2100, 9999})
        for (int month = 0; month <= 13; ++month)
            for (int day = 0; day <= 32; ++day)
                days.push_back(std::to_string(10000 + year).substr(1) + two(month) + two(day));
    // With a fixed seed, the same 600 date-times are drawn on every run. Hour 24 and minute or
    // second 60 are included on purpose, as out-of-range values.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> hour(0, 24), minute(0, 60), pick(0, static_cast<int>(days.size()) - 1);
    std::vector<std::string> times;
    for (int i = 0; i < 600; ++i)
        times.push_back(days[pick(random)] + two(hour(random)) + two(minute(random)) + two(minute(random)));
    // Reads each text twice in the same pattern and zone. A reader kept from the first call must
    // give the same answer as the first call.
    auto readTwice = [](const std::string& text, const char* pattern, const char* zone) {
        const auto first = vcard::readDate(text, pattern, zone);
        const auto second = vcard::readDate(text, pattern, zone);
        EXPECT_EQ(first, second) << text << " " << zone;
        return first;
    };
    // Midnights that did not happen (the clocks went from 23:59:59 to 1:00) are among the days.
    const std::pair<const char*, const char*> skippedMidnights[] = {
        {"America/Havana", "20230312"}, {"Asia/Beirut", "20230326"}, {"America/Sao_Paulo", "20181104"}};
    for (const auto& [zone, day] : skippedMidnights) {
        EXPECT_EQ(readTwice(day, "yyyyMMdd", zone), std::nullopt) << zone;
        EXPECT_NE(readTwice(day, "yyyyMMdd", "UTC"), std::nullopt);
    }
    for (const char* zone : {"UTC", "Etc/GMT+5", "Etc/GMT-14", "Europe/Berlin", "Asia/Kolkata", "America/Sao_Paulo",
                             "Australia/Lord_Howe", "America/Havana", "Asia/Beirut"}) {
        int read = 0;
        for (const std::string& text : days) {
            const auto expected = platform::parseDate(text, "yyyyMMdd", zone);
            ASSERT_EQ(readTwice(text, "yyyyMMdd", zone), expected) << text << " " << zone;
            read += expected.has_value();
        }
        // Requires more than 4745 dates read per zone, so both sides cannot agree merely by
        // rejecting everything.
        EXPECT_GT(read, 365 * 13) << zone;
        for (const std::string& text : times)
            ASSERT_EQ(readTwice(text, "yyyyMMddHHmmss", zone), platform::parseDate(text, "yyyyMMddHHmmss", zone))
                << text << " " << zone;
        for (const std::string& text : days) {
            // The dashed form is built from the same digits, so "19700101" becomes "1970-01-01".
            const std::string dashed = text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6);
            ASSERT_EQ(readTwice(dashed, "yyyy-MM-dd", zone), platform::parseDate(dashed, "yyyy-MM-dd", zone))
                << dashed << " " << zone;
        }
    }
}

// Dates read one after the other in other patterns and zones, the device's zone among them as it
// changes: each is read in the pattern and zone it is asked for, never in the last reader's.
TEST(VCardText, DatesReadInTurnInOtherPatternsAndZones) {
    // Each date paired with the pattern it is written in.
    const std::pair<const char*, const char*> dates[] = {{"19700101", "yyyyMMdd"},
                                                         {"20240229", "yyyyMMdd"},
                                                         {"20240229123000", "yyyyMMddHHmmss"},
                                                         {"2024-02-29", "yyyy-MM-dd"}};
    // Empty: the device's zone, which is set in turn to the zones below.
    const char* zones[] = {"UTC", "", "Europe/Berlin", "", "Asia/Kolkata", "Etc/GMT+5", "", "America/Havana"};
    // The zones the device is set to, in turn, for each empty entry. There are three empty entries
    // per round over three rounds, so nine turns cycle through these three zones.
    const char* deviceZones[] = {"Asia/Tokyo", "UTC", "America/Sao_Paulo"};
    // turn keeps counting across rounds, so the device's zone keeps changing rather than
    // restarting each round.
    int turn = 0;
    for (int round = 0; round < 3; ++round) {
        for (const char* zone : zones) {
            std::string asked = zone;
            if (asked.empty()) {
                asked = deviceZones[turn++ % std::size(deviceZones)];
                // The device's zone is changed before reading. A reader kept from the previous
                // zone would then give the wrong answer.
                platform::setHostTimeZone(asked);
            }
            for (const auto& [text, pattern] : dates) {
                const auto expected = platform::parseDate(text, pattern, asked);
                ASSERT_TRUE(expected) << text << " " << asked;
                // readDate receives the entry as written, empty for the device's zone. The
                // expected value always comes from the zone actually meant.
                EXPECT_EQ(vcard::readDate(text, pattern, zone), expected) << text << " " << pattern << " " << asked;
            }
        }
    }
    // Puts the device's zone back to UTC for the tests that follow.
    platform::setHostTimeZone("UTC");
}

// The device's zone changed between two dates read in it with the same pattern and nothing read
// between them: the second is read in the new zone (back to a zone seen before, too), and again
// in a thread that read in the old zone before the change.
TEST(VCardText, DatesInTheDevicesZoneFollowItsChanges) {
    const std::pair<const char*, const char*> dates[] = {{"20240229", "yyyyMMdd"},
                                                         {"20240229123000", "yyyyMMddHHmmss"}};
    // The list returns to zones seen before (Tokyo, and UTC at the end), so a reader kept per zone
    // has to be found again correctly.
    const char* deviceZones[] = {"UTC", "Asia/Tokyo", "America/Sao_Paulo", "Asia/Tokyo", "Etc/GMT+5", "UTC"};
    for (const auto& [text, pattern] : dates) {
        for (const char* zone : deviceZones) {
            platform::setHostTimeZone(zone);
            const auto expected = platform::parseDate(text, pattern, zone);
            ASSERT_TRUE(expected) << text << " " << zone;
            // No zone argument means the device's zone, which was changed just above with nothing
            // read in between.
            EXPECT_EQ(vcard::readDate(text, pattern), expected) << text << " " << zone;
            EXPECT_EQ(vcard::readDate(text, pattern), expected) << text << " " << zone << " (again)";
        }
    }
    std::optional<double> before, after;
    platform::setHostTimeZone("Asia/Tokyo");
    // The thread reads in Tokyo, then changes the device's zone itself and reads again. The second
    // read must follow the change, even though the same thread read in the old zone.
    std::thread([&] {
        before = vcard::readDate("20240229", "yyyyMMdd");
        platform::setHostTimeZone("America/Sao_Paulo");
        after = vcard::readDate("20240229", "yyyyMMdd");
    }).join();
    EXPECT_EQ(before, platform::parseDate("20240229", "yyyyMMdd", "Asia/Tokyo"));
    EXPECT_EQ(after, platform::parseDate("20240229", "yyyyMMdd", "America/Sao_Paulo"));
    // Restores UTC, which the other date tests rely on.
    platform::setHostTimeZone("UTC");
}

// ---------------------------------------------------------------------------------------------
// Whole cards

double utcDate(const char* ymd) {
    // Midnight UTC of the day, in seconds. The optional is dereferenced without a check, so
    // callers may only pass real dates.
    return *platform::parseDate(ymd, "yyyy-MM-dd", "UTC");
}

// Writes one line per entry, as "name [label] value". The value type is given explicitly because a
// lambda cannot be deduced into the std::function parameter.
template <typename T, typename List>
std::string describeList(const char* name, const List& list, const std::function<std::string(const T&)>& value) {
    std::string out;
    for (const auto& e : list) out += std::string(name) + " [" + e.label + "] " + value(e.value) + "\n";
    return out;
}

std::string opt(const std::optional<std::string>& s) {
    // A present string is quoted and an absent one is "-", so an empty field and a missing field
    // read differently.
    return s ? "\"" + *s + "\"" : "-";
}

// Every field of the record, one per line, so that a failing case shows what differs.
std::string describe(const Person& p) {
    std::ostringstream out;
    // Absent fields give no line at all, while a field set to "" prints as "".
    auto line = [&](const char* name, const std::optional<std::string>& v) {
        if (v) out << name << ": " << opt(v) << "\n";
    };
    line("first", p.firstName);
    line("last", p.lastName);
    line("middle", p.middleName);
    line("prefix", p.prefix);
    line("suffix", p.suffix);
    line("nickname", p.nickname);
    line("organization", p.organization);
    line("department", p.department);
    line("jobTitle", p.jobTitle);
    line("note", p.note);
    // The birthday is compared to the minute. The kind appears only when it is Organization, and
    // the image only by its size.
    if (p.birthday) out << "birthday: " << platform::formatDate(*p.birthday, "yyyy-MM-dd HH:mm") << "\n";
    if (p.kind == people::PersonKind::Organization) out << "kind: organization\n";
    if (p.imageData) out << "image: " << p.imageData->size() << " bytes\n";
    auto text = [](const std::string& s) { return s; };
    out << describeList<std::string>("phone", p.phones, text);
    out << describeList<std::string>("email", p.emails, text);
    out << describeList<std::string>("url", p.urls, text);
    out << describeList<std::string>("related", p.relatedNames, text);
    out << describeList<double>("date", p.dates,
                                [](const double& d) { return platform::formatDate(d, "yyyy-MM-dd HH:mm"); });
    // The country code is not part of the comparison; the other five address parts are.
    out << describeList<PostalAddress>("address", p.addresses, [](const PostalAddress& a) {
        return "street=" + opt(a.street) + " city=" + opt(a.city) + " state=" + opt(a.state) + " zip=" + opt(a.zip) +
               " country=" + opt(a.country);
    });
    out << describeList<people::InstantMessage>(
        "im", p.instantMessages, [](const people::InstantMessage& m) { return m.service + ":" + m.username; });
    out << describeList<people::SocialProfile>(
        "social", p.socialProfiles, [](const people::SocialProfile& s) { return s.service + ":" + s.username; });
    return out.str();
}

// Sets all five parts, empty ones included, so describe prints "" for them rather than "-".
PostalAddress address(std::string street, std::string city, std::string state, std::string zip, std::string country) {
    PostalAddress a;
    a.street = std::move(street);
    a.city = std::move(city);
    a.state = std::move(state);
    a.zip = std::move(zip);
    a.country = std::move(country);
    return a;
}

// Sets only the street and an empty country, leaving city, state and zip absent. A one-line
// address is expected in exactly that form.
PostalAddress unstructured(std::string street) {
    PostalAddress a;
    a.street = std::move(street);
    a.country = std::string();
    return a;
}

// Every test starts on the phone profile. The photo fetcher records each URL it is asked for and
// returns no image. fetched therefore shows any download a card would have started.
class VCardReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::DeviceProfile::setCurrent(platform::DeviceProfile::phone());
        // No card of these tests may reach the network unless a test asks for it.
        VCardReader::setPhotoFetcher([this](const std::string& url, double) {
            fetched.push_back(url);
            return std::optional<std::vector<uint8_t>>();
        });
    }
    void TearDown() override {
        VCardReader::setPhotoFetcher({});
        platform::DeviceProfile::setCurrent(platform::DeviceProfile::phone());
    }

    // Reads a card as the parser hands it over: the escaped copy.
    static ContactCardReading read(const std::string& raw) {
        // Replaces escapes first, as the parser does before handing the card over, so the
        // expectations match what a user would see.
        return VCardReader::initParseVCard(CodeParser::replaceEscapes(raw), std::make_shared<Person>());
    }

    std::vector<std::string> fetched;
};

// expect fills an empty Person with the fields the card must yield. Both records are then compared
// through describe, one field per line.
struct CardCase {
    const char* name;
    std::string text;
    std::string summary;
    std::function<void(Person&)> expect;
};

TEST_F(VCardReaderTest, CardsAsAddressBooksAndPhonesWriteThem) {
    // Each case is a card in the form a real program writes, with its expected record and summary.
    const CardCase cases[] = {
        {"3.0 from a phone's address book, CRLF, folded, group labels",
         "BEGIN:VCARD\r\n"
         "VERSION:3.0\r\n"
         "N:Appleseed;Johnny;Q.;Mr.;Jr.\r\n"
         "FN:Mr. Johnny Q. Appleseed Jr.\r\n"
         "ORG:Orchard Inc.;Research\r\n"
         "TITLE:Grower\r\n"
         "item1.EMAIL;type=INTERNET;type=pref:johnny@example.com\r\n"
         "item1.X-ABLabel:_$!<Other>!$_\r\n"
         "EMAIL;type=INTERNET;type=WORK:j.appleseed@orchard.example\r\n"
         "TEL;type=CELL;type=VOICE;type=pref:+1 555 0100\r\n"
         "TEL;type=HOME;type=VOICE:+1 555 0101\r\n"
         "item2.TEL:+1 555 0102\r\n"
         "item2.X-ABLabel:_$!<iPhone>!$_\r\n"
         "item3.TEL:+1 555 0103\r\n"
         "item3.X-ABLabel:Boat\r\n"
         "TEL;type=WORK;type=FAX:+1 555 0104\r\n"
         "item4.ADR;type=HOME;type=pref:;Apt 2;1 Main St;Springfield;IL;62701;USA\r\n"
         "item4.X-ABADR:us\r\n"
         "item5.URL;type=pref:http://johnny.example\r\n"
         "item5.X-ABLabel:_$!<HomePage>!$_\r\n"
         "URL;type=WORK:http://orchard.example\r\n"
         "BDAY;value=date:1980-05-17\r\n"
         "X-AIM;type=HOME;type=pref:johnnyq\r\n"
         "X-SOCIALPROFILE;type=twitter:x-apple:johnnyq\r\n"
         "item6.X-ABRELATEDNAMES;type=pref:Jane\r\n"
         "item6.X-ABLabel:_$!<Spouse>!$_\r\n"
         "item7.X-ABDATE;type=pref:2005-06-01\r\n"
         "item7.X-ABLabel:_$!<Anniversary>!$_\r\n"
         "NOTE:Picks apples\\, pears\\nand plums. Folded \r\n"
         " across lines.\r\n"
         "END:VCARD\r\n",
         "Mr. Johnny Q. Appleseed Jr.",
         [](Person& p) {
             p.lastName = "Appleseed";
             p.firstName = "Johnny";
             p.middleName = "Q.";
             p.prefix = "Mr.";
             p.suffix = "Jr.";
             p.organization = "Orchard Inc.";
             p.department = "Research";
             p.jobTitle = "Grower";
             // "_$!<Other>!$_" in the group label maps to the other label. The "pref" type adds
             // nothing to a label.
             p.emails = {{people::kOtherLabel, "johnny@example.com"},
                         {people::kWorkLabel, "j.appleseed@orchard.example"}};
             // CELL gives the mobile label and HOME the home label. A group label with a known
             // name such as "_$!<iPhone>!$_" maps to its constant, while "Boat" is kept as
             // written. WORK with FAX gives the work fax label.
             p.phones = {{people::kPersonPhoneMobileLabel, "+1 555 0100"},
                         {people::kHomeLabel, "+1 555 0101"},
                         {people::kPersonPhoneIPhoneLabel, "+1 555 0102"},
                         {"Boat", "+1 555 0103"},
                         {people::kPersonPhoneWorkFAXLabel, "+1 555 0104"}};
             // The extended part "Apt 2" follows the street, joined by ", ". The item4.X-ABADR
             // line does not change the label.
             p.addresses = {{people::kHomeLabel, address("1 Main St, Apt 2", "Springfield", "IL", "62701", "USA")}};
             p.urls = {{people::kPersonHomePageLabel, "http://johnny.example"},
                       {people::kWorkLabel, "http://orchard.example"}};
             p.birthday = utcDate("1980-05-17");
             p.instantMessages = {{people::kHomeLabel, {people::kPersonInstantMessageServiceAIM, "johnnyq"}}};
             // The "x-apple:" prefix is removed to leave the user name. The profile has no label
             // and no URL.
             p.socialProfiles = {{"", {people::kPersonSocialProfileServiceTwitter, "johnnyq", ""}}};
             p.relatedNames = {{people::kPersonSpouseLabel, "Jane"}};
             p.dates = {{people::kPersonAnniversaryLabel, utcDate("2005-06-01")}};
             // The escaped comma and "\n" are decoded. On the folded line, the space before the
             // line break is kept and the space that starts the next line is dropped, which gives
             // "Folded across".
             p.note = "Picks apples, pears\nand plums. Folded across lines.";
         }},
        {"2.1 from a phone, UTF-8 quoted-printable, soft line breaks, LF",
         "BEGIN:VCARD\n"
         "VERSION:2.1\n"
         "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;\n"
         "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BCller\n"
         "TEL;CELL:+49 151 000000\n"
         "TEL;HOME:+49 30 000000\n"
         "TEL;WORK;FAX:+49 30 000001\n"
         "EMAIL;HOME:juergen@example.de\n"
         "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Hauptstra=C3=9Fe 5;Berlin;;10115;Deutsch=\n"
         "land\n"
         "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Gr=C3=BC=C3=9Fe aus =\n"
         "Berlin=0A=3D Ende\n"
         "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;JM;1;;;;;;;;;;;;;\n"
         "END:VCARD\n",
         "Jürgen Müller",
         [](Person& p) {
             // The soft line break joins "Deutsch" and "land". "=0A" and "=3D" decode to a line
             // break and "=". The X-ANDROID-CUSTOM nickname line sets nothing.
             p.lastName = "Müller";
             p.firstName = "Jürgen";
             p.phones = {{people::kPersonPhoneMobileLabel, "+49 151 000000"},
                         {people::kHomeLabel, "+49 30 000000"},
                         {people::kPersonPhoneWorkFAXLabel, "+49 30 000001"}};
             p.emails = {{people::kHomeLabel, "juergen@example.de"}};
             p.addresses = {{people::kHomeLabel, address("Hauptstraße 5", "Berlin", "", "10115", "Deutschland")}};
             p.note = "Grüße aus Berlin\n= Ende";
         }},
        {"2.1 Latin 1 quoted-printable, unstructured address",
         "BEGIN:VCARD\r\n"
         "VERSION:2.1\r\n"
         "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;Hans\r\n"
         "TEL;PREF;CELL:0170 1234567\r\n"
         "ADR;WORK;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Stra=DFe 1, M=FCnchen;Bayern\r\n"
         "END:VCARD\r\n",
         "Hans Müller",
         [](Person& p) {
             // "PREF" beside "CELL" still gives the mobile label.
             p.lastName = "Müller";
             p.firstName = "Hans";
             p.phones = {{people::kPersonPhoneMobileLabel, "0170 1234567"}};
             // An address without the structured leading fields keeps both its parts in the
             // street, cleaned as an alternate address: "Straße 1, München, Bayern".
             p.addresses = {{people::kWorkLabel, unstructured("Straße 1, München, Bayern")}};
         }},
        {"2.1 Shift JIS quoted-printable",
         "BEGIN:VCARD\r\n"
         "VERSION:2.1\r\n"
         "N;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:=8E=52=93=63;=91=BE=98=59;;;\r\n"
         "SOUND;X-IRMC-N;CHARSET=SHIFT_JIS:ﾔﾏﾀﾞ;ﾀﾛｳ;;;\r\n"
         "TEL;CELL:090-0000-0000\r\n"
         "ADR;HOME;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:;;=93=8C=8B=9E=93=73=8D=60=8B=E6;;;;\r\n"
         "END:VCARD\r\n",
         "太郎 山田",
         [](Person& p) {
             // The summary puts the first name before the last, as for N lines elsewhere. The
             // SOUND line adds nothing.
             p.lastName = "山田";
             p.firstName = "太郎";
             p.phones = {{people::kPersonPhoneMobileLabel, "090-0000-0000"}};
             // Only the street part holds text. The other parts are set but empty.
             p.addresses = {{people::kHomeLabel, address("東京都港区", "", "", "", "")}};
         }},
        {"4.0 card",
         "BEGIN:VCARD\n"
         "VERSION:4.0\n"
         "FN:Dr. Jane Doe\n"
         "N:Doe;Jane;;Dr.;\n"
         "TEL;TYPE=work,voice;VALUE=uri:tel:+1-555-555-5555\n"
         "EMAIL;TYPE=home:jane@example.com\n"
         "ADR;TYPE=work;LABEL=\"100 Waters Edge\\nBaytown\\, LA 30314\":;;100 Waters Edge;Baytown;LA;30314;USA\n"
         "NICKNAME:JD\n"
         "ROLE:Surgeon\n"
         "END:VCARD\n",
         "Dr. Jane Doe",
         [](Person& p) {
             // ROLE fills the job title. TYPE=work,voice gives the work label.
             p.lastName = "Doe";
             p.firstName = "Jane";
             p.prefix = "Dr.";
             p.nickname = "JD";
             p.jobTitle = "Surgeon";
             // With VALUE=uri, the number keeps its "tel:" prefix.
             p.phones = {{people::kWorkLabel, "tel:+1-555-555-5555"}};
             p.emails = {{people::kHomeLabel, "jane@example.com"}};
             // The quoted LABEL parameter, with its escaped comma and line break, does not disturb
             // the address fields after the colon.
             p.addresses = {{people::kWorkLabel, address("100 Waters Edge", "Baytown", "LA", "30314", "USA")}};
         }},
        {"desktop mail program: LABEL lines and a structured address",
         "BEGIN:VCARD\r\n"
         "VERSION:2.1\r\n"
         "N:Smith;Anna\r\n"
         "FN:Anna Smith\r\n"
         "ORG:Contoso\r\n"
         "TITLE:Buyer\r\n"
         "TEL;WORK;VOICE:(425) 555-0100\r\n"
         "ADR;WORK;PREF:;;1 Contoso Way;Redmond;WA;98052;United States of America\r\n"
         "LABEL;WORK;PREF;ENCODING=QUOTED-PRINTABLE:1 Contoso Way=0D=0ARedmond, WA 98052\r\n"
         "EMAIL;PREF;INTERNET:anna@contoso.example\r\n"
         "END:VCARD\r\n",
         "Anna Smith",
         [](Person& p) {
             // A second LABEL line for the same address adds no address of its own.
             p.lastName = "Smith";
             p.firstName = "Anna";
             p.organization = "Contoso";
             p.jobTitle = "Buyer";
             p.phones = {{people::kWorkLabel, "(425) 555-0100"}};
             p.addresses = {
                 {people::kWorkLabel, address("1 Contoso Way", "Redmond", "WA", "98052", "United States of America")}};
             // "PREF" and "INTERNET" together give an e-mail with an empty label.
             p.emails = {{"", "anna@contoso.example"}};
         }},
        {"company card", "BEGIN:VCARD\nVERSION:3.0\nN:Doe;John;;;\nORG:Acme;\nX-ABShowAs:COMPANY\nEND:VCARD\n", "Acme",
         [](Person& p) {
             // X-ABShowAs:COMPANY makes the record an organisation, and the summary becomes the
             // company name. The trailing ";" of ORG gives no department.
             p.lastName = "Doe";
             p.firstName = "John";
             p.organization = "Acme";
             p.kind = people::PersonKind::Organization;
         }},
        {"formatted name only", "BEGIN:VCARD\nVERSION:3.0\nFN:John Ronald  Smith\nEND:VCARD\n", "John Ronald  Smith",
         [](Person& p) {
             // Without N, the formatted name is split at its last space run. "John Ronald  Smith"
             // gives "John Ronald" and "Smith", while the summary keeps the text as written.
             p.firstName = "John Ronald";
             p.lastName = "Smith";
         }},
        {"N line without semicolons before FN", "BEGIN:VCARD\nN:Solo\nFN:Other Name\nEND:VCARD\n", "Solo",
         [](Person& p) { p.firstName = "Solo"; }},
        {"empty ORG and NICKNAME leave the summary to the telephone",
         "BEGIN:VCARD\nVERSION:3.0\nORG:\nNICKNAME:\nTEL:+1 555 0199\nEND:VCARD\n", "+1 555 0199",
         [](Person& p) {
             // An empty NICKNAME still sets the field, to "". An empty ORG sets nothing, so the
             // phone becomes the summary.
             p.nickname = "";
             p.phones = {{"", "+1 555 0199"}};
         }},
        {"e-mail is the summary of a card without name and telephone",
         "BEGIN:VCARD\nTEL:\nEMAIL:x@example.com\nEND:VCARD\n", "x@example.com",
         [](Person& p) {
             // An empty TEL adds no phone, so the e-mail becomes the summary. In the next case,
             // ORG with three parts sets neither organisation nor department.
             p.emails = {{"", "x@example.com"}};
         }},
        {"three ORG components match nothing", "BEGIN:VCARD\nORG:Company;Dept;Unit\nNICKNAME:Nick\nEND:VCARD\n", "Nick",
         [](Person& p) { p.nickname = "Nick"; }},
        {"empty card", "BEGIN:VCARD\nVERSION:3.0\nEND:VCARD\n", "Contact Card", [](Person&) {}},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE names the card in every failure from the checks below.
        SCOPED_TRACE(c.name);
        const auto result = read(c.text);
        ASSERT_TRUE(result.card);
        Person expected;
        c.expect(expected);
        EXPECT_EQ(describe(*result.card), describe(expected));
        EXPECT_EQ(result.summary, c.summary);
    }
    // None of these cards may ask for a photo.
    EXPECT_TRUE(fetched.empty());
}

// The summary joins prefix, first, middle, last and suffix with single spaces and skips empty
// parts. With no part at all, it falls back to "Contact Card".
TEST_F(VCardReaderTest, StructuredNameSummaries) {
    struct Case {
        const char* n;
        const char* summary;
    };
    const Case cases[] = {
        {"N:Doe;John;;;", "John Doe"}, {"N:Doe;John;Paul;Dr.;Jr.", "Dr. John Paul Doe Jr."},
        {"N:Doe;;;;", "Doe"},          {"N:;John;;;", "John"},
        {"N:;;;Dr.;", "Dr."},          {"N:;;;;Jr.", "Jr."},
        {"N:;;;;", "Contact Card"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(std::string("BEGIN:VCARD\n") + c.n + "\nEND:VCARD").summary, c.summary) << c.n;
    }
}

TEST_F(VCardReaderTest, TelephoneLabelsFromParameters) {
    struct Case {
        const char* params;
        std::string label;
    };
    // FAX with WORK or HOME gives the matching fax label, and FAX with anything else gives plain
    // "fax". CELL wins over HOME. X-CELLULAR counts as CELL. VOICE alone, or no type, leaves the
    // label empty.
    const Case cases[] = {
        {";TYPE=WORK,FAX", people::kPersonPhoneWorkFAXLabel},
        {";TYPE=HOME;TYPE=FAX", people::kPersonPhoneHomeFAXLabel},
        {";TYPE=CELL,FAX", "fax"},
        {";FAX", "fax"},
        {";TYPE=HOME,CELL", people::kPersonPhoneMobileLabel},
        {";X-CELLULAR", people::kPersonPhoneMobileLabel},
        {";TYPE=MAIN", people::kPersonPhoneMainLabel},
        {";TYPE=PAGER", people::kPersonPhonePagerLabel},
        {";type=work", people::kWorkLabel},
        {";TYPE=VOICE", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto r = read(std::string("BEGIN:VCARD\nTEL") + c.params + ":1\nEND:VCARD");
        ASSERT_EQ(r.card->phones.size(), 1u) << c.params;
        EXPECT_EQ(r.card->phones[0].label, c.label) << c.params;
    }
}

TEST_F(VCardReaderTest, GroupLabelWinsOverParameters) {
    // Group names and X-ABLabel are matched regardless of case ("ITEM2.x-ablabel"). A group must
    // match exactly, so "item30" does not label "item3", which keeps its parameter label. X-Label
    // works like X-ABLabel, and addresses take group labels too.
    const auto r = read(
        "BEGIN:VCARD\n"
        "item1.TEL;TYPE=HOME:1\n"
        "item1.X-ABLabel:Boat\n"
        "item2.TEL;TYPE=HOME:2\n"
        "ITEM2.x-ablabel:_$!<Other>!$_\n"
        "item3.TEL;TYPE=HOME:3\n"
        "item30.X-ABLabel:Wrong group\n"
        "item4.EMAIL;TYPE=WORK:a@b.c\n"
        "item4.X-Label:Club\n"
        "item5.ADR;TYPE=HOME:;;Street;City;;;\n"
        "item5.X-ABLabel:_$!<Other>!$_\n"
        "END:VCARD");
    ASSERT_EQ(r.card->phones.size(), 3u);
    EXPECT_EQ(r.card->phones[0].label, "Boat");
    EXPECT_EQ(r.card->phones[1].label, people::kOtherLabel);
    EXPECT_EQ(r.card->phones[2].label, people::kHomeLabel);
    ASSERT_EQ(r.card->emails.size(), 1u);
    EXPECT_EQ(r.card->emails[0].label, "Club");
    ASSERT_EQ(r.card->addresses.size(), 1u);
    EXPECT_EQ(r.card->addresses[0].label, people::kOtherLabel);
}

TEST_F(VCardReaderTest, InstantMessagingAndExtensionRelatedNames) {
    // An entry without a type is labelled with the service's display name, while TYPE gives the
    // home or work label. X-SKYPE-USERNAME and X-SKYPE both map to Skype. X-SPOUSE, X-ASSISTANT
    // and X-MANAGER go to related names. X-FOO and the empty X-AIM add nothing.
    const auto r = read(
        "BEGIN:VCARD\n"
        "X-AIM;TYPE=HOME:jdoe\n"
        "X-AIM:jdoe2\n"
        "X-ICQ;TYPE=WORK:123\n"
        "X-JABBER:j@example.com\n"
        "X-MSN:m@example.com\n"
        "X-SKYPE-USERNAME:jdoe\n"
        "X-SKYPE:jdoe3\n"
        "X-GTALK:g@example.com\n"
        "X-TWITTER:@jdoe\n"
        "X-GADUGADU:42\n"
        "X-GROUPWISE:gw\n"
        "X-MS-IMADDRESS:im@example.com\n"
        "X-QQ:10001\n"
        "X-SPOUSE;TYPE=HOME:Jane\n"
        "X-ASSISTANT:Al\n"
        "X-MANAGER:Meg\n"
        "X-FOO:ignored\n"
        "X-AIM:\n"
        "END:VCARD");
    using IM = Labeled<people::InstantMessage>;
    const std::vector<IM> expected = {
        {people::kHomeLabel, {people::kPersonInstantMessageServiceAIM, "jdoe"}},
        {"AIM", {people::kPersonInstantMessageServiceAIM, "jdoe2"}},
        {people::kWorkLabel, {people::kPersonInstantMessageServiceICQ, "123"}},
        {"Jabber", {people::kPersonInstantMessageServiceJabber, "j@example.com"}},
        {"MSN", {people::kPersonInstantMessageServiceMSN, "m@example.com"}},
        {"Skype", {"Skype", "jdoe"}},
        {"Skype", {"Skype", "jdoe3"}},
        {"GTalk", {"GTalk", "g@example.com"}},
        {"Twitter", {"Twitter", "@jdoe"}},
        {"Gadu-Gadu", {"Gadu-Gadu", "42"}},
        {"Groupwise", {"Groupwise", "gw"}},
        {"Outlook IM", {"Outlook IM", "im@example.com"}},
        {"QQ", {"QQ", "10001"}},
    };
    EXPECT_EQ(r.card->instantMessages, expected);
    const std::vector<Labeled<std::string>> related = {{people::kPersonSpouseLabel, "Jane"},
                                                       {people::kPersonAssistantLabel, "Al"},
                                                       {people::kPersonManagerLabel, "Meg"}};
    EXPECT_EQ(r.card->relatedNames, related);
    // Neither messaging entries nor related names produce a summary.
    EXPECT_EQ(r.summary, "Contact Card");
}

TEST_F(VCardReaderTest, YahooLinesOncePerCard) {
    auto yahooNames = [&](const std::string& lines) {
        // The reading is kept while its card is walked (the range of a temporary's member would
        // outlive the card).
        const auto reading = read("BEGIN:VCARD\n" + lines + "END:VCARD");
        std::vector<std::string> out;
        for (const auto& m : reading.card->instantMessages) out.push_back(m.value.username);
        return out;
    };
    // Once an X-YAHOO line has been read, later Yahoo lines of either kind are dropped. An
    // X-YAHOO-ID line read before it is kept, as the second call shows.
    EXPECT_EQ(yahooNames("X-YAHOO:a\nX-YAHOO-ID:b\nX-YAHOO:c\n"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(yahooNames("X-YAHOO-ID:b\nX-YAHOO:a\n"), (std::vector<std::string>{"b", "a"}));
}

TEST_F(VCardReaderTest, SocialProfiles) {
    // The service is found from "type" regardless of case, and an unknown type such as "Foo" is
    // kept as written. The user name comes from the profile's URL or "x-apple:" value. A line
    // whose "x-user" comes before "type", and a line with an empty value, give no profile.
    const auto r = read(
        "BEGIN:VCARD\n"
        "X-SOCIALPROFILE;type=twitter:x-apple:jdoe\n"
        "X-SOCIALPROFILE;type=Facebook:http://facebook.com/jdoe\n"
        "X-SOCIALPROFILE;type=linkedin;x-user=jd:http://www.linkedin.com/in/jd\n"
        "X-SOCIALPROFILE;type=Foo:foo-user\n"
        "X-SOCIALPROFILE;x-user=a;type=twitter:ignored\n"
        "X-SOCIALPROFILE;type=flickr:\n"
        "END:VCARD");
    using SP = Labeled<people::SocialProfile>;
    const std::vector<SP> expected = {
        {"", {people::kPersonSocialProfileServiceTwitter, "jdoe", ""}},
        {"", {people::kPersonSocialProfileServiceFacebook, "jdoe", ""}},
        {"", {people::kPersonSocialProfileServiceLinkedIn, "jd", ""}},
        {"", {"Foo", "foo-user", ""}},
    };
    EXPECT_EQ(r.card->socialProfiles, expected);
    // Social profiles never become messaging entries.
    EXPECT_TRUE(r.card->instantMessages.empty());

    // Systems before 5.0 have no social profiles.
    auto profile = platform::DeviceProfile::phone();
    // On system version "4.3", the same profile line gives nothing.
    profile.systemVersion = "4.3";
    platform::DeviceProfile::setCurrent(profile);
    EXPECT_TRUE(read("BEGIN:VCARD\nX-SOCIALPROFILE;type=twitter:x-apple:jdoe\nEND:VCARD").card->socialProfiles.empty());
}

TEST_F(VCardReaderTest, RelatedNamesAndDatesWithGroupLabels) {
    // A known group label such as Mother maps to its constant, a custom one is kept, and a line
    // without a group has an empty label. An empty value adds nothing.
    const auto r = read(
        "BEGIN:VCARD\n"
        "item2.X-ABRELATEDNAMES:Jane\n"
        "item2.X-ABLabel:_$!<Mother>!$_\n"
        "item3.X-ABRELATEDNAMES:Ann\n"
        "item3.X-ABLabel:Godmother\n"
        "X-ABRELATEDNAMES:Bob\n"
        "item4.X-ABRELATEDNAMES:\n"
        "item4.X-ABLabel:_$!<Friend>!$_\n"
        "BDAY:1970-01-02\n"
        "X-ABDATE:2001-02-03\n"
        "item5.X-ABDATE:2002-03-04\n"
        "item5.X-ABLabel:Graduation\n"
        "X-ANNIVERSARY:1999-12-31\n"
        "X-ABDATE:20030405\n"
        "X-ABDATE:2003-13-45\n"
        "END:VCARD");
    const std::vector<Labeled<std::string>> related = {
        {people::kPersonMotherLabel, "Jane"}, {"Godmother", "Ann"}, {"", "Bob"}};
    EXPECT_EQ(r.card->relatedNames, related);
    // 1970-01-02 read at midnight in the UTC device zone is 86400 seconds after the epoch.
    EXPECT_EQ(r.card->birthday, 86400.0);
    // X-ABDATE without a label and X-ANNIVERSARY both become anniversaries. "20030405" without
    // dashes and the impossible "2003-13-45" are dropped.
    const std::vector<Labeled<double>> dates = {
        {people::kPersonAnniversaryLabel, utcDate("2001-02-03")},
        {"Graduation", utcDate("2002-03-04")},
        {people::kPersonAnniversaryLabel, utcDate("1999-12-31")},
    };
    EXPECT_EQ(r.card->dates, dates);
}

TEST_F(VCardReaderTest, BirthdayFormsAndDeviceZone) {
    // Only the dashed form is read for BDAY. The basic form and a day that does not exist give no
    // birthday.
    EXPECT_FALSE(read("BEGIN:VCARD\nBDAY:19800517\nEND:VCARD").card->birthday.has_value());
    EXPECT_FALSE(read("BEGIN:VCARD\nBDAY:1980-02-30\nEND:VCARD").card->birthday.has_value());
    // Midnight of the day in the device's time zone.
    platform::setHostTimeZone("Europe/Helsinki");
    const auto r = read("BEGIN:VCARD\nBDAY;VALUE=date:2000-05-17\nEND:VCARD");
    platform::setHostTimeZone("UTC");
    ASSERT_TRUE(r.card->birthday.has_value());
    // Helsinki is three hours ahead of UTC in May. Local midnight of 2000-05-17 is therefore 21:00
    // UTC the day before, 10800 seconds earlier than UTC midnight.
    EXPECT_EQ(*r.card->birthday, utcDate("2000-05-17") - 3 * 3600);
}

TEST_F(VCardReaderTest, InlinePhotoNeedsNoDownload) {
    // The inline Base64 is folded across two lines and still decodes. It wins over the address
    // line before it, so nothing is fetched.
    const auto r = read(
        "BEGIN:VCARD\n"
        "PHOTO;VALUE=uri:http://127.0.0.1:9/photo.jpg\n"
        "PHOTO;ENCODING=b;TYPE=JPEG:AAEC\n"
        " /w==\n"
        "END:VCARD");
    ASSERT_TRUE(r.card->imageData.has_value());
    EXPECT_EQ(*r.card->imageData, (std::vector<uint8_t>{0x00, 0x01, 0x02, 0xFF}));
    EXPECT_TRUE(fetched.empty());

    // 2.1 form, and a Base64 text that gives no bytes falls through to the address.
    const auto r21 = read("BEGIN:VCARD\nLOGO;TYPE=GIF;BASE64:R0lG\nEND:VCARD");
    // The 2.1 form writes BASE64 as a bare parameter on a LOGO line, and that is read as an image
    // too.
    EXPECT_EQ(*r21.card->imageData, (std::vector<uint8_t>{'G', 'I', 'F'}));
    // Base64 that gives no bytes leaves no image. The card then falls back to the address, which
    // reaches the fetcher; the fetcher here returns nothing.
    const auto empty = read("BEGIN:VCARD\nPHOTO;ENCODING=b:====\nPHOTO;VALUE=url:https://example.com/p.png\nEND:VCARD");
    EXPECT_FALSE(empty.card->imageData.has_value());
    EXPECT_EQ(fetched, (std::vector<std::string>{"https://example.com/p.png"}));
}

TEST_F(VCardReaderTest, PhotoAddressOtherThanWebIsNeverRead) {
    // A real file is written, so reading it would produce bytes and show in the result.
    tesmora::test::TempDir dir;
    const auto file = dir.path() / "photo.jpg";
    std::ofstream(file) << "not to be read";
    // A file address, an FTP address, a bare path and a data address never reach the fetcher and
    // never give an image.
    for (const std::string& address : {"file://" + file.string(), std::string("ftp://127.0.0.1/p.jpg"), file.string(),
                                       std::string("data:image/png;base64,AAAA")}) {
        const auto r = read("BEGIN:VCARD\nPHOTO;VALUE=uri:" + address + "\nEND:VCARD");
        EXPECT_FALSE(r.card->imageData.has_value()) << address;
    }
    EXPECT_TRUE(fetched.empty());
}

TEST_F(VCardReaderTest, ReadsThroughTheParser) {
    const std::string card = "BEGIN:VCARD\nVERSION:3.0\nN:Doe;John;;;\nTEL:1\nEND:VCARD";
    // The parser's own entry point gives the same summary and record as the reader.
    const auto r = CodeParser().initParseVCard(CodeParser::replaceEscapes(card), std::make_shared<Person>());
    EXPECT_EQ(r.summary, "John Doe");
    ASSERT_TRUE(r.card);
    EXPECT_EQ(r.card->phones.size(), 1u);
    // A null record is replaced by a new one.
    EXPECT_TRUE(VCardReader::initParseVCard(card, nullptr).card);
}

// ---------------------------------------------------------------------------------------------
// Photo download against a local server

// A small HTTP server on 127.0.0.1 that answers GET requests with canned responses; a handler
// may take its time (it runs on its own thread per connection).
class FakeServer {
public:
    // The reply for one path. A non-empty location adds a Location header, and delaySeconds holds
    // the reply back before it is sent.
    struct Reply {
        int status = 200;
        std::string body;
        std::string location;  // for a redirect
        double delaySeconds = 0;
    };

    // Binds to loopback on port 0, so the system picks a free port, which getsockname then reads
    // back. The accept thread starts last, once the port is known.
    FakeServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    // shutdown wakes the blocked accept, which then fails and ends the loop. The accept thread is
    // joined before the workers, because only it adds to workers_.
    ~FakeServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
        for (auto& t : workers_) t.join();
    }

    // Fill routes before the first request, since workers read the map from their own threads.
    void on(const std::string& path, Reply reply) { replies_[path] = std::move(reply); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int hits() const { return hits_; }
    int port() const { return port_; }

private:
    // Each accepted connection is served on its own thread, so a delayed reply does not hold up
    // the next request.
    void acceptLoop() {
        while (!stopping_) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    }
    // Reads until the blank line that ends the headers and ignores any body. The path is the
    // second token of the request line: "GET /photo.jpg HTTP/1.1" gives "/photo.jpg".
    void serve(int fd) {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<std::size_t>(n));
        }
        // Every connection counts as a hit, including one for an unknown path.
        ++hits_;
        std::string path;
        if (const auto sp = request.find(' '); sp != std::string::npos) {
            path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
        }
        // A path without a route gets a 404.
        Reply reply{404, "not found", "", 0};
        if (auto it = replies_.find(path); it != replies_.end()) reply = it->second;
        // Waits in 50 ms steps and stops early once the server is stopping, so the destructor does
        // not wait out the full delay.
        for (double waited = 0; waited < reply.delaySeconds && !stopping_; waited += 0.05) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Content-Length and "Connection: close" let the client know where the body ends. The
        // reason phrase is a placeholder.
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
                           " X\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
        if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
        const std::string response = head + "\r\n" + reply.body;
        std::size_t sent = 0;
        while (sent < response.size()) {
            // MSG_NOSIGNAL keeps a client that has already gone from raising SIGPIPE in the test
            // process.
            const ssize_t n = ::send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> hits_{0};
    std::map<std::string, Reply> replies_;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

// Runs the reader's own download path, since the empty fetcher replaces the recording one, against
// the local server. Loopback is allowed only for these tests. The routes cover success, errors, a
// 201, bodies at and one byte over 5 MiB, redirects, a slow reply and a name nobody answers.
class PhotoServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        VCardReader::setPhotoFetcher({});
        vcard::allowLoopbackPhotosForTesting(true);  // the fake server listens on 127.0.0.1
        server.on("/photo.jpg", reply(200, std::string("\xFF\xD8\xFF\xE0jpeg", 8)));
        server.on("/missing.jpg", reply(404, "not found page"));
        server.on("/error.jpg", reply(500, "error page"));
        server.on("/created.jpg", reply(201, "created"));
        // 5 MiB plus one byte: 5242881 bytes.
        server.on("/huge.jpg", reply(200, std::string(5 * 1024 * 1024 + 1, 'x')));
        server.on("/limit.jpg", reply(200, std::string(5 * 1024 * 1024, 'y')));
        // The redirect location is relative, so it is resolved against the server's own address.
        server.on("/moved.jpg", reply(302, "", "/photo.jpg"));
        server.on("/to-file.jpg", reply(302, "", "file:///etc/hostname"));
        // Eight seconds is well past the download's time limit.
        server.on("/slow.jpg", reply(200, "late", "", 8.0));
        server.on("/to-stalled.jpg", reply(302, "", "http://photos.stalled.test/ann.jpg"));
        // Redirects to the unspecified address on the server's own port.
        server.on("/to-unspecified.jpg",
                  reply(302, "", "http://0.0.0.0:" + std::to_string(server.port()) + "/photo.jpg"));
    }
    void TearDown() override {
        vcard::allowLoopbackPhotosForTesting(false);
        VCardReader::setPhotoFetcher({});
    }

    static FakeServer::Reply reply(int status, std::string body, std::string location = {}, double delaySeconds = 0) {
        return FakeServer::Reply{status, std::move(body), std::move(location), delaySeconds};
    }

    static ContactCardReading readPhoto(const std::string& address) {
        // The photo address is escaped, as the parser would pass it on.
        return VCardReader::initParseVCard(
            "BEGIN:VCARD\nN:Doe;John;;;\nPHOTO;VALUE=uri:" + CodeParser::replaceEscapes(address) + "\nEND:VCARD",
            std::make_shared<Person>());
    }
    std::string url(const std::string& path) const { return server.url(path); }

    FakeServer server;
};

TEST_F(PhotoServerTest, OnlyASuccessfulAnswerBecomesTheImage) {
    const auto ok = readPhoto(url("/photo.jpg"));
    ASSERT_TRUE(ok.card->imageData.has_value());
    EXPECT_EQ(*ok.card->imageData, (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 'j', 'p', 'e', 'g'}));
    EXPECT_EQ(ok.summary, "John Doe");
    // One card fetched once gives exactly one request.
    EXPECT_EQ(server.hits(), 1);

    EXPECT_FALSE(readPhoto(url("/missing.jpg")).card->imageData.has_value());
    EXPECT_FALSE(readPhoto(url("/error.jpg")).card->imageData.has_value());
    // A 201 answer counts as successful, while 404 and 500 give no image. The body of an error
    // page is never taken as a photo.
    EXPECT_EQ(*readPhoto(url("/created.jpg")).card->imageData,
              (std::vector<uint8_t>{'c', 'r', 'e', 'a', 't', 'e', 'd'}));
    EXPECT_EQ(server.hits(), 4);

    // Redirects are followed between web addresses only.
    EXPECT_TRUE(readPhoto(url("/moved.jpg")).card->imageData.has_value());
    // A redirect to a file address is not followed.
    EXPECT_FALSE(readPhoto(url("/to-file.jpg")).card->imageData.has_value());
}

TEST_F(PhotoServerTest, BodyIsCappedAtFiveMegabytes) {
    const auto atLimit = readPhoto(url("/limit.jpg"));
    ASSERT_TRUE(atLimit.card->imageData.has_value());
    // Exactly 5242880 bytes are kept, and one byte more gives no image at all.
    EXPECT_EQ(atLimit.card->imageData->size(), 5u * 1024 * 1024);
    EXPECT_FALSE(readPhoto(url("/huge.jpg")).card->imageData.has_value());
}

TEST_F(PhotoServerTest, InlinePhotoIsPreferredAndNothingIsFetched) {
    const auto r =
        VCardReader::initParseVCard("BEGIN:VCARD\nPHOTO;VALUE=uri:" + CodeParser::replaceEscapes(url("/photo.jpg")) +
                                        "\nPHOTO;ENCODING=BASE64:AAEC\nEND:VCARD",
                                    std::make_shared<Person>());
    EXPECT_EQ(*r.card->imageData, (std::vector<uint8_t>{0, 1, 2}));
    // The inline photo wins even though the address line comes first, and the server sees no
    // request.
    EXPECT_EQ(server.hits(), 0);
}

TEST_F(PhotoServerTest, SlowServerGivesNoImageAfterTheTimeLimit) {
    const auto started = std::chrono::steady_clock::now();
    const auto r = readPhoto(url("/slow.jpg"));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(r.card->imageData.has_value());
    EXPECT_EQ(r.summary, "John Doe");
    // The bounds bracket the time limit: reading stops after it, but long before the eight seconds
    // the reply would take. The summary is produced all the same.
    EXPECT_GE(waited, 4.5);
    EXPECT_LT(waited, 7.5);
}

// A photo whose host's name no name server answers, named by the card or by a redirect, gives
// no image once the time limit has passed, not once the lookup gives up (tens of seconds, with
// the card's reading held all along).
TEST_F(PhotoServerTest, ANameNoServerAnswersGivesNoImageAtTheTimeLimit) {
    // The name appears once directly in the card and once behind a redirect from the local server.
    for (const std::string& address : {std::string("http://photos.stalled.test/ann.jpg"), url("/to-stalled.jpg")}) {
        // Scoped to each address, so the lookup counts start again for each.
        StalledNameLookups stalled;
        // The download is given a limit of 0.3 seconds.
        EXPECT_FALSE(vcard::httpPhotoFetch(address, 0.3)) << address;
        EXPECT_EQ(stalled.begun(), 1) << address;
        // The lookup is still running when the fetch returns, so the fetch gave up at its limit
        // instead of waiting for the name.
        EXPECT_EQ(stalled.running(), 1) << address << ": the download waited for the lookup";
    }
}

TEST_F(PhotoServerTest, PhotosNeverComeFromThisMachineOrAPrivateNetwork) {
    // Loopback is refused here. The addresses include the IPv4 loopback, "localhost", IPv6
    // loopback, IPv4-mapped loopback and the unspecified address.
    vcard::allowLoopbackPhotosForTesting(false);
    // A card whose photo points at this machine fetches nothing: the server sees no request.
    for (const std::string& address :
         {url("/photo.jpg"), "http://localhost:" + std::to_string(server.port()) + "/photo.jpg",
          "http://[::1]:" + std::to_string(server.port()) + "/photo.jpg",
          "http://[::ffff:127.0.0.1]:" + std::to_string(server.port()) + "/photo.jpg",
          "http://0.0.0.0:" + std::to_string(server.port()) + "/photo.jpg"}) {
        EXPECT_FALSE(readPhoto(address).card->imageData.has_value()) << address;
    }
    // None of the five forms reaches the server.
    EXPECT_EQ(server.hits(), 0);

    // Every redirect is checked again: one to the unspecified address is not followed.
    vcard::allowLoopbackPhotosForTesting(true);
    EXPECT_FALSE(readPhoto(url("/to-unspecified.jpg")).card->imageData.has_value());
    // The single hit is the redirecting request itself. Its target is checked again and not
    // requested.
    EXPECT_EQ(server.hits(), 1);
}

TEST(VCardPhotoAddresses, RefusedRanges) {
    // Refused: loopback, private, link-local, shared, unspecified, multicast and broadcast ranges,
    // in both IPv4 and IPv6 forms, including mapped and translated forms. Text that is no address
    // and the empty string are refused too.
    for (const char* refused : {"127.0.0.1",
                                "127.1.2.3",
                                "10.1.2.3",
                                "172.16.0.1",
                                "172.31.255.255",
                                "192.168.1.1",
                                "169.254.169.254",
                                "100.64.0.1",
                                "0.0.0.0",
                                "224.0.0.1",
                                "239.255.255.250",
                                "255.255.255.255",
                                "::",
                                "::1",
                                "fe80::1",
                                "fc00::1",
                                "fd12:3456::1",
                                "ff02::1",
                                "::ffff:127.0.0.1",
                                "::ffff:10.0.0.1",
                                "64:ff9b::a00:1",
                                "::127.0.0.1",
                                "not an address",
                                ""}) {
        EXPECT_FALSE(vcard::isPublicAddress(refused)) << refused;
    }
    for (const char* open :
         {"93.184.216.34", "8.8.8.8", "172.32.0.1", "192.169.0.1", "2606:2800:220:1::1", "::ffff:93.184.216.34"}) {
        EXPECT_TRUE(vcard::isPublicAddress(open)) << open;
    }
}

}  // namespace
}  // namespace tesmora::test
