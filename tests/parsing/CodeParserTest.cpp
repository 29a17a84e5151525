// Classification: the order of the patterns, the Text fallback, the summary rule, the preview
// flag, the escape placeholders and the shapes of the result.
#include "tests/parsing/ParserTestSupport.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tesmora::test {
namespace {

// One expected outcome per classification pattern, indexed by the pattern's position.
struct PatternCase {
    int pattern;
    std::string text;
    std::string view;   // the first screen view sent
    std::string label;  // codeKeys[0]
    CodeContentType type;
    std::string canonical;  // codeValues[0]
};

// One winning example per pattern, in order, with the screen view, label, type and canonical text
// of its result (the fields of each kind are tested with its case).
std::vector<PatternCase> patternCases() {
    using T = CodeContentType;
    // Positions in this list must match the pattern numbers; each example is picked to match its
    // own pattern before any later one.
    return {
        {0, "http://maps.google.com/maps?f=q&q=-33.8675%2C151.207+%28Cafe%29", "Google Map", "Location", T::Location,
         "http://maps.google.com/maps?f=q&q=-33.8675%2C151.207+%28Cafe%29"},
        {1, "URL:http://www.bing.com/maps/?v=2&cp=47.6~-122.3&lvl=16", "Bing Map", "Location", T::Location,
         "URL:http://www.bing.com/maps/?v=2&cp=47.6~-122.3&lvl=16"},
        {2, "http://mobile.twitter.com/home?status=Hi", "Tweet", "Tweet", T::Tweet,
         "http://mobile.twitter.com/home?status=Hi"},
        {3, "http://youtu.be/dQw4w9WgXcQ", "YouTube", "YouTube Video", T::YouTubeVideo,
         "http://www.youtube.com/watch?v=dQw4w9WgXcQ"},
        {4, "https://foursquare.com/venue/12345", "Foursquare Venue", "Foursquare Venue", T::FoursquareVenueWebURL,
         "https://foursquare.com/venue/12345"},
        {5, "http://m.foursquare.com/v/cafe/4b0588f1f964a52079c525e3", "Foursquare Venue", "Foursquare Venue",
         T::FoursquareVenueSlugURL, "https://foursquare.com/v/4b0588f1f964a52079c525e3"},
        {6, "http://example.com/a?b=c", "URL", "URL", T::URL, "http://example.com/a?b=c"},
        {7, "MEBKM:TITLE:Example;URL:http://example.com", "Bookmark", "Bookmark", T::Bookmark,
         "MEBKM:TITLE:Example;URL:http://example.com"},
        {8, "foursquare://venue/4b0588f1f964a52079c525e3", "Foursquare Venue", "Foursquare Venue",
         T::FoursquareVenueAppURL, "foursquare://venue/4b0588f1f964a52079c525e3"},
        {9, "foursquare://checkins", "Foursquare URL", "Foursquare URL", T::FoursquareURL, "foursquare://checkins"},
        {10, "mecard:N:Doe,John;TEL:123;;", "MeCard", "Contact Card", T::ContactCard, "mecard:N:Doe,John;TEL:123;;"},
        {11, "BEGIN:VCARD\nVERSION:3.0\nN:Doe;John\nEND:VCARD", "vCard", "Contact Card", T::ContactCard,
         "BEGIN:VCARD\nVERSION:3.0\nN:Doe;John\nEND:VCARD"},
        {12, "tel:+1 555 1234", "Phone Call", "Phone Call", T::PhoneCall, "tel:+1 555 1234"},
        {13, "sms:+15551234?body=Hello", "Text Message", "Text Message", T::TextMessage, "sms:+15551234?body=Hello"},
        {14, "SMSTO:+15551234:Hello", "Text Message", "Text Message", T::TextMessage, "SMSTO:+15551234:Hello"},
        {15, "SMTP:a@example.com:Subject:Body", "Email", "Email", T::Email, "SMTP:a@example.com:Subject:Body"},
        {16, "MATMSG:TO:a@example.com;SUB:Hi;BODY:There;;", "Email", "Email", T::Email,
         "MATMSG:TO:a@example.com;SUB:Hi;BODY:There;;"},
        {17, "mailto:a@example.com?subject=Hi", "Email", "Email", T::Email, "mailto:a@example.com?subject=Hi"},
        {18, "BEGIN:VEVENT\nSUMMARY:Meet\nDTSTART:20120101T100000\nEND:VEVENT", "vEvent", "Event", T::Event,
         "BEGIN:VEVENT\nSUMMARY:Meet\nDTSTART:20120101T100000\nEND:VEVENT"},
        {19, "itms-apps://store.example/app/id1", "iTunes URL", "iTunes URL", T::iTunesURL,
         "itms-apps://store.example/app/id1"},
        {20, "fb://profile/123", "Facebook URL", "Facebook URL", T::FacebookURL, "fb://profile/123"},
        {21, "YELP4://biz/x", "Yelp URL", "Yelp URL", T::YelpURL, "yelp4:///biz/x"},
        {22, "gowalla://spots/1", "Gowalla URL", "Gowalla URL", T::GowallaURL, "gowalla://spots/1"},
        {23, "strmindxrtsp://stream.example/x", "StreamS URL", "StreamS URL", T::StreamSURL,
         "strmindxrtsp://stream.example/x"},
        {24, "bbm:1234abcd00000000John", "BBM PIN", "BlackBerry PIN", T::BlackBerryPIN, "bbm:1234abcd00000000John"},
        {25, "WIFI:S:Home;T:WPA;P:secret;;", "Wi-Fi", "Wi-Fi Network", T::WiFiNetwork, "WIFI:S:Home;T:WPA;P:secret;;"},
        {26, "market://search?q=pname:com.example", "Android Market", "Android Market", T::AndroidMarket,
         "market://search?q=pname:com.example"},
        {27, "geo:40.7,-74.0", "GEO", "Location", T::Location, "geo:40.7,-74.0"},
        {28, "myapp://do/thing", "App URL", "App URL", T::AppURL, "myapp://do/thing"},
        {29, "www.example.com/x", "URL", "URL", T::URL, "http://www.example.com/x"},
        {30, "data:text/plain;base64,SGk=", "Data URL", "Data URL", T::DataURL, "data:text/plain;base64,SGk="},
        {31, "ENC:U2FsdGVk", "Encrypted Text", "Encrypted Text", T::EncryptedText, "ENC:U2FsdGVk"},
    };
}

// The store and application schemes are registered first because a scheme the system cannot open
// is rejected to Text (see `RejectedMatchesBecomeText`).
TEST_F(ParserTest, EachPatternWinsWithItsExample) {
    registerScheme("itms-apps");
    registerScheme("myapp");
    const auto cases = patternCases();
    // One case per pattern; adding a pattern without a case fails here.
    ASSERT_EQ(cases.size(), 32u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PatternCase& c = cases[i];
        // A case out of place or missing shifts every later index and fails at the first misplaced
        // one.
        ASSERT_EQ(c.pattern, static_cast<int>(i));
        // The tracker is reset and started again before each parse, so `views()` holds only the
        // views this parse sent.
        platform::AnalyticsTracker::resetForTesting();
        platform::AnalyticsTracker::shared().startTracker("test", 0);
        const ParseResult r = parseAny(c.text, true);
        const auto sent = views();
        ASSERT_FALSE(sent.empty()) << c.text;
        EXPECT_EQ(sent.front(), "Code Detail - " + c.view) << "pattern " << c.pattern;
        // A winning pattern sends its own view and no Text fallback view.
        EXPECT_EQ(sent.size(), 1u) << "pattern " << c.pattern;
        EXPECT_EQ(kindLabelOf(r), c.label) << "pattern " << c.pattern;
        EXPECT_EQ(codeTypeOf(r), c.type) << "pattern " << c.pattern;
        EXPECT_EQ(rawTextOf(r), c.canonical) << "pattern " << c.pattern;
        // The shape follows the kind.
        const std::size_t shape = c.type == CodeContentType::ContactCard ? 1 : c.type == CodeContentType::Event ? 2 : 0;
        // The variant index must follow the kind: contact cards come back as the second
        // alternative, events as the third, and every other kind as the first.
        EXPECT_EQ(r.index(), shape) << "pattern " << c.pattern;
    }
}

struct OrderCase {
    std::string what;
    std::string text;
    std::string view;
    std::optional<CodeContentType> type;
};

// Each text matches more than one pattern, and the view and type show which one won.
TEST_F(ParserTest, TheFirstMatchingPatternWins) {
    using T = CodeContentType;
    // Both schemes are registered so that their application addresses are not rejected as schemes
    // the system cannot open.
    registerScheme("fb");
    registerScheme("foursquare");
    const std::vector<OrderCase> cases = {
        {"map link before web address", "http://maps.google.com/?q=1.5,2.5%28Home%29", "Google Map", T::Location},
        {"venue link before web address", "http://foursquare.com/venue/77", "Foursquare Venue",
         T::FoursquareVenueWebURL},
        {"venue application address before foursquare address", "foursquare://venue/abc", "Foursquare Venue",
         T::FoursquareVenueWebURL},
        {"facebook link before application address", "fb://page/1", "Facebook URL", T::FacebookURL},
        {"vCard block inside MATMSG", "MATMSG:TO:a@b.c;BODY:BEGIN:VCARD\nN:X\nEND:VCARD;;", "vCard", T::ContactCard},
        {"vCard block anywhere", "hello\nBEGIN:VCARD\nN:X\nEND:VCARD\nbye", "vCard", T::ContactCard},
        {"vCard before telephone", "TEL:1\nBEGIN:VCARD\nN:X\nEND:VCARD", "vCard", T::ContactCard},
        {"event anywhere", "note\nBEGIN:VEVENT\nSUMMARY:x\nEND:VEVENT", "vEvent", T::Event},
        {"SMSTO without a query", "SMSTO:123:hi", "Text Message", T::TextMessage},
        {"MMSTO without a query matches nothing", "MMSTO:123:hi", "Text", T::Text},
        {"GEO on a later line", "Our place\nGEO:48.85;2.35", "GEO", T::Location},
        {"an address with further lines keeps its first line", "http://example.com/x\nmore", "URL", T::URL},
    };
    for (const auto& c : cases) {
        platform::AnalyticsTracker::resetForTesting();
        platform::AnalyticsTracker::shared().startTracker("test", 0);
        const ParseResult r = parseAny(c.text, true);
        const auto sent = views();
        ASSERT_FALSE(sent.empty()) << c.what;
        EXPECT_EQ(sent.front(), "Code Detail - " + c.view) << c.what;
        // A case without a type checks only the view.
        if (c.type) {
            EXPECT_EQ(codeTypeOf(r), *c.type) << c.what;
        }
    }
    // The canonical text of a web address keeps only its first line.
    EXPECT_EQ(rawTextOf(parseAny("http://example.com/x\nmore")), "http://example.com/x");
}

struct RejectCase {
    std::string what;
    std::string text;
    std::vector<std::string> views;
};

// A match rejected after it is found sends its own view first and then the Text view; the www case
// sends only Text, so its line check comes before any view.
TEST_F(ParserTest, RejectedMatchesBecomeText) {
    const std::vector<RejectCase> cases = {
        {"store scheme the system cannot open",
         "itms-apps://store.example/app/id1",
         {"Code Detail - iTunes URL", "Code Detail - Text"}},
        {"application scheme the system cannot open",
         "unknownapp://x",
         {"Code Detail - App URL", "Code Detail - Text"}},
        {"bare http scheme", "http://", {"Code Detail - App URL", "Code Detail - Text"}},
        {"bare https scheme in capitals", "HTTPS://", {"Code Detail - App URL", "Code Detail - Text"}},
        {"www address with further lines", "www.example.com\nsecond line", {"Code Detail - Text"}},
    };
    for (const auto& c : cases) {
        platform::AnalyticsTracker::resetForTesting();
        platform::AnalyticsTracker::shared().startTracker("test", 0);
        // Parsed as scanned, so the leading display action is present and the constants equal the
        // Text fallback's.
        const CodeParseResult r = parse(c.text, false);
        EXPECT_EQ(views(), c.views) << c.what;
        EXPECT_EQ(r.codeKeys, std::vector<std::string>{"Text"}) << c.what;
        EXPECT_EQ(r.codeValues, std::vector<std::string>{c.text}) << c.what;
        EXPECT_EQ(r.codeType, CodeContentType::Text) << c.what;
        // "Display QR Code" stays first, followed by the Text actions only.
        EXPECT_EQ(constants(r), (std::vector<int>{9, 2, 6, 7, 10})) << c.what;
        EXPECT_TRUE(r.codeActionSheet.empty()) << c.what;
        EXPECT_TRUE(r.codeInfo.empty()) << c.what;
    }
}

// Whether the system can open a scheme is asked at each parse, so registering it later changes the
// next result.
TEST_F(ParserTest, RejectedApplicationSchemeIsAcceptedOnceTheSystemCanOpenIt) {
    EXPECT_EQ(parse("someapp://x").codeType, CodeContentType::Text);
    registerScheme("someapp");
    EXPECT_EQ(parse("someapp://x").codeType, CodeContentType::AppURL);
}

// Anchored patterns do not skip leading white space, so such texts fall back to Text; GEO is found
// on a later line and its canonical text is trimmed.
TEST_F(ParserTest, AnchoredPatternsSeeTheUntrimmedText) {
    struct Case {
        std::string text;
        CodeContentType type;
    };
    const std::vector<Case> cases = {
        {" http://example.com", CodeContentType::Text},
        {"\nMECARD:N:Doe;;", CodeContentType::Text},
        {"\ttel:123", CodeContentType::Text},
        {"  \nGEO:1.5,2.5", CodeContentType::Location},
    };
    // Text results keep the input whole, including its leading white space.
    for (const auto& c : cases) {
        const ParseResult r = parseAny(c.text);
        EXPECT_EQ(codeTypeOf(r), c.type) << c.text;
        if (c.type == CodeContentType::Text) {
            EXPECT_EQ(rawTextOf(r), c.text);  // whitespace kept
            EXPECT_EQ(codeSummaryOf(r), c.text);
        } else {
            EXPECT_EQ(rawTextOf(r), "GEO:1.5,2.5");  // trimmed canonical text
        }
    }
    // A vCard may stand anywhere, so leading white space does not hide it.
    parseAny("  \nBEGIN:VCARD\nN:X\nEND:VCARD");
    // `back()` is used because a rejected match could have sent an earlier view.
    ASSERT_FALSE(views().empty());
    EXPECT_EQ(views().back(), "Code Detail - vCard");
}

// The fallback gives one field, the untrimmed text, and the five common actions with no action
// sheet or info.
TEST_F(ParserTest, TextFallback) {
    const CodeParseResult r = parse("Just some words", false);
    EXPECT_EQ(r.codeKeys, std::vector<std::string>{"Text"});
    EXPECT_EQ(r.codeValues, std::vector<std::string>{"Just some words"});
    EXPECT_EQ(r.codeSummary, "Just some words");
    EXPECT_EQ(r.codeType, CodeContentType::Text);
    EXPECT_EQ(r.codeActions, (std::vector<std::string>{"Display QR Code", "Send by Email", "Share on Facebook",
                                                       "Share on Twitter", "Copy to Clipboard"}));
    EXPECT_EQ(constants(r), (std::vector<int>{9, 2, 6, 7, 10}));
    EXPECT_TRUE(r.codeActionSheet.empty());
    EXPECT_TRUE(r.codeInfo.empty());
    EXPECT_EQ(views(), std::vector<std::string>{"Code Detail - Text"});

    // An empty preview text still gives Text with one empty value; preview drops only the display
    // action, leaving four constants.
    const CodeParseResult empty = parse("", true);
    EXPECT_EQ(empty.codeValues, std::vector<std::string>{""});
    EXPECT_EQ(empty.codeSummary, "");
    EXPECT_EQ(constants(empty), (std::vector<int>{2, 6, 7, 10}));
}

// Each text is parsed twice; removing the first action of the scanned result must give exactly the
// preview result.
TEST_F(ParserTest, PreviewFlagOnlyDecidesTheLeadingDisplayAction) {
    for (const std::string text : {"plain words", "http://example.com", "geo:1,2", "fb://x"}) {
        const CodeParseResult scanned = parse(text, false);
        const CodeParseResult preview = parse(text, true);
        ASSERT_FALSE(scanned.codeActions.empty()) << text;
        EXPECT_EQ(scanned.codeActions.front(), "Display QR Code") << text;
        EXPECT_EQ(toInt(scanned.codeActionConstants.front()), 9) << text;
        // Everything else is identical.
        EXPECT_EQ(std::vector<std::string>(scanned.codeActions.begin() + 1, scanned.codeActions.end()),
                  preview.codeActions)
            << text;
        EXPECT_EQ(
            std::vector<CodeActionConstant>(scanned.codeActionConstants.begin() + 1, scanned.codeActionConstants.end()),
            preview.codeActionConstants)
            << text;
        EXPECT_EQ(scanned.codeValues, preview.codeValues) << text;
        EXPECT_EQ(scanned.codeSummary, preview.codeSummary) << text;
        // The display action's constant must not appear anywhere in a preview result, not just at
        // the front.
        for (auto a : preview.codeActionConstants) EXPECT_NE(toInt(a), 9) << text;
    }
}

// Fifty ASCII letters fit exactly; the 51st is cut.
TEST_F(ParserTest, SummaryIsCutAtFiftyUtf16Units) {
    const std::string fifty(50, 'a');
    EXPECT_EQ(parse(fifty).codeSummary, fifty);
    EXPECT_EQ(parse(fifty + "b").codeSummary, fifty);
    // Characters outside ASCII count as UTF-16 units: 25 two-byte letters are 25 units.
    std::string accented;
    // 60 two-byte letters are 60 UTF-16 units; the cut keeps 50 of them, which is 100 bytes.
    for (int i = 0; i < 60; ++i) accented += "\u00E9";
    const std::string cut = parse(accented).codeSummary;
    EXPECT_EQ(cut.size(), 100u);
    // A surrogate pair that would straddle the cut is left out whole.
    const std::string straddling = std::string(49, 'a') + "\U0001F600" + "tail";
    // The emoji is dropped whole rather than split, and the text after it goes too.
    EXPECT_EQ(parse(straddling).codeSummary, std::string(49, 'a'));
    // The stored text is never cut.
    EXPECT_EQ(parse(fifty + "b").codeValues.front(), fifty + "b");
}

// `replaceEscapes` replaces only backslash before colon, comma or semicolon and leaves `\n` as two
// characters; `cleanEscapes` trims, restores the three characters and turns `\n` into a line feed.
TEST_F(ParserTest, EscapePlaceholders) {
    EXPECT_EQ(CodeParser::replaceEscapes(R"(A\:B\,C\;D\n)"),
              "A#TESMORA_COLON#B#TESMORA_COMMA#C#TESMORA_SEMICOLON#D\\n");
    EXPECT_EQ(CodeParser::cleanEscapes("  A#TESMORA_COLON#B#TESMORA_COMMA#C#TESMORA_SEMICOLON#D\\nE \n"), "A:B,C;D\nE");
    EXPECT_EQ(CodeParser::cleanEscapes(CodeParser::replaceEscapes(R"(x\;y)")), "x;y");
    EXPECT_EQ(CodeParser::replaceEscapes("plain"), "plain");
}

// Every text of up to six characters from backslashes, the three escaped characters, a letter
// and a NUL byte: each backslash directly before ":", "," or ";" (and not itself taken by the
// escape before it) makes the placeholder, from the left; every other character stays.
TEST_F(ParserTest, EscapesReplacedFromTheLeftInEveryShortText) {
    // The length is passed explicitly so the NUL byte stays part of the alphabet.
    const std::string alphabet("\\:,;a\0", 6);
    // Scans left to right; a backslash whose next character is one of the three becomes the
    // placeholder, and both characters are consumed; a final backslash has nothing after it and
    // stays.
    const auto byHand = [](const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char next = i + 1 < text.size() ? text[i + 1] : 'x';
            if (text[i] == '\\' && (next == ':' || next == ',' || next == ';')) {
                out += next == ':' ? "#TESMORA_COLON#" : next == ',' ? "#TESMORA_COMMA#" : "#TESMORA_SEMICOLON#";
                // Skipping the escaped character means "\;;" gives one placeholder followed by a
                // plain ";".
                ++i;
            } else {
                out += text[i];
            }
        }
        return out;
    };
    // Each round extends every text of the previous length by each alphabet character, giving 1 +
    // 6 + 36 + 216 + 1296 + 7776 + 46656 = 55987 texts.
    std::vector<std::string> texts = {""};
    for (std::size_t length = 1, from = 0; length <= 6; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t t = from; t < to; ++t)
            for (const char c : alphabet) texts.push_back(texts[t] + c);
        // `from` moves to the first text of the length just added, so each round only extends the
        // newest texts.
        from = to;
    }
    for (const std::string& text : texts)
        ASSERT_EQ(CodeParser::replaceEscapes(text), byHand(text)) << platform::printableText(text);
}

// A doubled backslash reads back as one backslash and hides the character after it from escape
// handling: "a \\n b" stays a backslash and "n" instead of a line feed.
TEST_F(ParserTest, TwoBackslashesAreOneAndNeverStartALineBreak) {
    const std::pair<std::string, std::string> cases[] = {
        // What the writers write for typed backslashes.
        {R"(C\\new)", R"(C\new)"},
        {R"(a \\n b)", R"(a \n b)"},
        {R"(\\\\server)", R"(\\server)"},
        {R"(a\\\:b)", R"(a\:b)"},
        {R"(a\\\,b)", R"(a\,b)"},
        {R"(end\\)", R"(end\)"},
        // Texts of older versions read as they always did.
        {R"(one\ntwo)", "one\ntwo"},
        {R"(a\:b\,c\;d)", "a:b,c;d"},
        {R"(C:\temp\x)", R"(C:\temp\x)"},
        {R"(lone\)", R"(lone\)"},
    };
    // The round trip is `replaceEscapes` followed by `cleanEscapes`, the same pair
    // `EscapePlaceholders` checks.
    for (const auto& [written, read] : cases)
        EXPECT_EQ(CodeParser::cleanEscapes(CodeParser::replaceEscapes(written)), read) << written;
}

// The kind label in `codeKeys` stays English even with a translation set, while the action title
// does follow the table.
TEST_F(ParserTest, KindLabelsAreNeverLocalized) {
    platform::Localization::shared().setString("URL", "Adresse");
    platform::Localization::shared().setString("Text", "Texte");
    platform::Localization::shared().setString("Go to URL", "Aller");
    const CodeParseResult url = parse("http://example.com");
    EXPECT_EQ(url.codeKeys.front(), "URL");
    EXPECT_EQ(url.codeActions.front(), "Aller");
    EXPECT_EQ(parse("words").codeKeys.front(), "Text");
    // The table is cleared so later tests see English wordings.
    platform::Localization::shared().clear();
}

// The titles every parse adds follow the localisation tables as they change between parses: a
// wording set, then the entries forgotten. A result keeps the words it was made with.
TEST_F(ParserTest, CommonActionTitlesFollowTheTablesBetweenParses) {
    // Made before any translation, and checked again at the end to show a result keeps its words.
    const CodeParseResult before = parse("words", false);
    const std::vector<std::string> english = toStrings(before.codeActions);
    ASSERT_EQ(english.size(), 5u);
    platform::Localization::shared().setString("Display QR Code", "QR-Code zeigen");
    platform::Localization::shared().setString("Copy to Clipboard", "Kopieren");
    const CodeParseResult translated = parse("words", false);
    const std::vector<std::string> set = toStrings(translated.codeActions);
    EXPECT_EQ(set.front(), "QR-Code zeigen");
    EXPECT_EQ(set.back(), "Kopieren");
    // Only the two translated titles change; the middle three stay English.
    EXPECT_EQ(std::vector<std::string>(set.begin() + 1, set.end() - 1),
              std::vector<std::string>(english.begin() + 1, english.end() - 1));
    EXPECT_EQ(before.codeActions, english);
    platform::Localization::shared().clear();
    // After clearing, a new parse gives English again, so no translation lingers.
    EXPECT_EQ(parse("words", false).codeActions, english);
    // Read again after the tables changed back and the same wordings were looked up anew.
    EXPECT_EQ(translated.codeActions, set);
    EXPECT_EQ(before.codeActions, english);
}

// The parser keeps the wordings it looked up by where their text lies: a buffer reused for
// another text, or looked up from other threads (each with its own table, freed as it ends),
// still gets its own text's wording.
TEST_F(ParserTest, WordingsFollowTheirTextNotWhereItLies) {
    // Derives from `CodeParser` only to make the protected `localized` callable.
    struct Wordings : CodeParser {
        using CodeParser::localized;
    };
    platform::Localization::shared().setString("Call", "Anrufen");
    platform::Localization::shared().setString("Copy", "Kopieren");
    // The buffer's storage must stay the same so that every lookup reads a different text at one
    // address; a lookup remembered by address would return a stale wording.
    std::string buffer = "Call";
    const char* const where = buffer.data();
    struct Case {
        const char* text;
        const char* wording;
    };
    // "Cell" and "Cal" have no entry and must come back unchanged, even right after "Call" was
    // looked up at the same address.
    const std::vector<Case> cases = {{"Call", "Anrufen"}, {"Copy", "Kopieren"}, {"Cell", "Cell"},
                                     {"Call", "Anrufen"}, {"Cal", "Cal"},       {"Copy", "Kopieren"}};
    for (int round = 0; round < 2; ++round) {
        std::vector<std::string> seen(cases.size());
        auto lookUp = [&] {
            for (std::size_t i = 0; i < cases.size(); ++i) {
                buffer.assign(cases[i].text);
                seen[i] = Wordings::localized(buffer);
            }
        };
        // The first round here, the second on a thread of its own.
        if (round == 0)
            lookUp();
        else
            std::thread(lookUp).join();
        // Every assigned text fits the buffer's first storage, so all lookups really shared one
        // address.
        ASSERT_EQ(buffer.data(), where);
        for (std::size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(seen[i], cases[i].wording) << "round " << round << ", " << cases[i].text;
    }
    platform::Localization::shared().clear();
    // With the tables cleared, the same address and text give the English word back.
    buffer.assign("Call");
    EXPECT_EQ(Wordings::localized(buffer), "Call");
}

// Field names, action titles and notes of every kind follow the tables as they change, on this
// thread and on threads of their own; a result keeps the words it was made with.
TEST_F(ParserTest, FieldNamesAndTitlesFollowTheTablesOnEveryThread) {
    struct Case {
        const char* text;
        std::size_t key;  // the field name looked at
        const char* english;
        const char* translated;
    };
    // `key` is the position in `codeKeys` of the field name that is translated for that kind.
    const std::vector<Case> cases = {
        {"TEL:+15551234", 1, "Phone", "Telefon"},
        {"SMSTO:+15551234:Hi", 2, "Message", "Nachricht"},
        {"MATMSG:TO:a@example.com;SUB:Hi;BODY:x;;", 2, "Subject", "Betreff"},
        {"WIFI:S:Home;T:nopass;;", 1, "SSID", "Netz"},
        {"bbm:1234abcd00000000John", 1, "PIN", "Nummer"},
    };
    auto keysOf = [&] {
        std::vector<std::string> keys;
        for (const Case& c : cases) {
            const CodeParseResult r = parse(c.text, true);
            // A result with fewer keys records "(none)", so a missing field fails the comparison
            // instead of reading past the list.
            keys.push_back(c.key < r.codeKeys.size() ? r.codeKeys[c.key] : std::string("(none)"));
        }
        return keys;
    };
    std::vector<std::string> english, translated;
    for (const Case& c : cases) {
        english.push_back(c.english);
        translated.push_back(c.translated);
    }
    // Made before the tables change and read again at the end to show its action title stays
    // English.
    const CodeParseResult callBefore = parse("TEL:+15551234", true);
    EXPECT_EQ(keysOf(), english);
    for (const Case& c : cases) platform::Localization::shared().setString(c.english, c.translated);
    platform::Localization::shared().setString("Call", "Anrufen");
    EXPECT_EQ(keysOf(), translated);
    std::vector<std::string> onThread;
    // A fresh thread must see the same translations as this thread.
    std::thread([&] { onThread = keysOf(); }).join();
    EXPECT_EQ(onThread, translated);
    const CodeParseResult callTranslated = parse("TEL:+15551234", true);
    ASSERT_FALSE(callTranslated.codeActions.empty());
    EXPECT_EQ(callTranslated.codeActions.front(), "Anrufen");
    platform::Localization::shared().clear();
    EXPECT_EQ(keysOf(), english);
    // After clearing, a new thread must also get English, so no wording lingers on threads.
    std::thread([&] { onThread = keysOf(); }).join();
    EXPECT_EQ(onThread, english);
    EXPECT_EQ(callBefore.codeActions.front(), "Call");
    EXPECT_EQ(callTranslated.codeActions.front(), "Anrufen");
}

// The accessors must read contact and event results as well as plain ones; an empty plain result
// gives an empty raw text.
TEST_F(ParserTest, ResultAccessorsReadEveryShape) {
    ContactParseResult contact;
    contact.codeKeys = {"Contact Card"};
    contact.codeValues = {"MECARD:N:X;;"};
    contact.codeSummary = "X";
    const ParseResult r = contact;
    EXPECT_EQ(kindLabelOf(r), "Contact Card");
    EXPECT_EQ(rawTextOf(r), "MECARD:N:X;;");
    EXPECT_EQ(codeSummaryOf(r), "X");
    EXPECT_EQ(codeTypeOf(r), CodeContentType::ContactCard);
    EXPECT_EQ(codeTypeOf(ParseResult(EventParseResult{})), CodeContentType::Event);
    EXPECT_EQ(rawTextOf(ParseResult(CodeParseResult{})), "");
}

// A result's field lists keep their first entries inside themselves and the rest elsewhere: every
// way a list is filled, copied, moved and compared keeps the same entries in the same order.
TEST_F(ParserTest, FieldListsKeepTheirEntriesAsTheyGrowAndMove) {
    // Counts from zero to nine cover empty lists and lists on both sides of where entries stop
    // sitting inside the list.
    for (std::size_t count = 0; count <= 9; ++count) {
        std::vector<std::string> strings;
        ResultFields fields;
        for (std::size_t i = 0; i < count; ++i) {
            // Short entries and entries too long to sit inside a string, in turn.
            strings.push_back(i % 2 == 0 ? std::to_string(i) : std::string(40, static_cast<char>('a' + i)));
            fields.push_back(strings.back());
        }
        ASSERT_EQ(fields, strings) << count;
        const ResultFields copy = fields;
        ResultFields moved = std::move(fields);
        // The moved-from list must be empty, not left holding its entries.
        EXPECT_TRUE(fields.empty()) << count;
        // Five stale entries, more than some counts, so the move assignment must drop all of them,
        // including surplus ones.
        ResultFields assigned{"stale", "entries", "to", "replace", "here"};
        assigned = std::move(moved);
        EXPECT_EQ(copy, strings) << count;
        EXPECT_EQ(assigned, strings) << count;
        EXPECT_EQ(assigned, copy) << count;
        EXPECT_EQ(std::vector<std::string>(assigned), strings) << count;
        EXPECT_EQ(ResultFields(strings), copy) << count;
        if (count > 0) {
            std::vector<std::string> other = strings;
            other.back() += "!";
            // A changed last entry must make the lists unequal.
            EXPECT_FALSE(assigned == other) << count;
            other.pop_back();
            // A list one entry shorter must also be unequal, so equality checks length as well as
            // content.
            EXPECT_FALSE(assigned == other) << count;
        }
    }
}

// Results of every shape read the same after being moved and copied (a list of results that grows
// moves each one it holds).
TEST_F(ParserTest, ResultsReadTheSameAfterTheyMove) {
    // One contact, one event and several plain texts, each long enough that its fields need
    // storage outside a string.
    const std::vector<std::string> texts = {
        "MECARD:N:Doe,John;TEL:+15551234;EMAIL:john@example.com;ADR:1 Main Street, Springfield;;",
        "BEGIN:VEVENT\nSUMMARY:Meet\nDTSTART:20120101T100000\nEND:VEVENT",
        "MATMSG:TO:someone@example.com;SUB:A subject long enough;BODY:A body long enough to be kept apart;;",
        "WIFI:T:WPA;S:A network with a long name;P:a password with many letters;;",
        "http://example.com/a/page/with/a/long/path",
        "Just some words, more than fit inside a string of its own",
    };
    std::vector<ParseResult> kept;
    // `push_back` into `kept` may reallocate and move the results already held, which is the move
    // being tested.
    for (const std::string& text : texts) kept.push_back(CodeParser().initParseCode(text, false));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const ParseResult fresh = CodeParser().initParseCode(texts[i], false);
        const ParseResult copied = kept[i];
        // Both the held result and its copy are compared field by field with a fresh parse of the
        // same text.
        for (const ParseResult* r : std::initializer_list<const ParseResult*>{&kept[i], &copied}) {
            EXPECT_EQ(codeKeysOf(*r), codeKeysOf(fresh)) << texts[i];
            EXPECT_EQ(codeValuesOf(*r), codeValuesOf(fresh)) << texts[i];
            EXPECT_EQ(codeSummaryOf(*r), codeSummaryOf(fresh)) << texts[i];
        }
        // Every one of these texts is its own canonical form.
        EXPECT_EQ(rawTextOf(fresh), texts[i]) << texts[i];
    }
    EXPECT_TRUE(std::holds_alternative<ContactParseResult>(kept[0]));
    EXPECT_TRUE(std::holds_alternative<EventParseResult>(kept[1]));
    // Confirms the first three results kept their variant alternative through the moves.
    EXPECT_TRUE(std::holds_alternative<CodeParseResult>(kept[2]));
}

TEST_F(ParserTest, KindLabelTable) {
    EXPECT_STREQ(codeKindLabelFor(CodeContentType::WiFiNetwork), "Wi-Fi Network");
    EXPECT_STREQ(codeKindLabelFor(CodeContentType::FoursquareVenueSlugURL), "Foursquare Venue");
    EXPECT_STREQ(codeKindLabelFor(CodeContentType::StreamSURL), "StreamS URL");
    EXPECT_STREQ(codeKindLabelFor(CodeContentType::ClipboardContents), "Text");
    // The numeric values of the kinds and actions are fixed, since values like these are compared
    // as plain numbers elsewhere in these tests.
    EXPECT_EQ(toInt(CodeContentType::AndroidMarket), 25);
    EXPECT_EQ(toInt(CodeActionConstant::ConnectWiFi), 15);
}

// Hosts given to the constructor replace the defaults for that parser only.
TEST_F(ParserTest, OtherHostsCanBeConfigured) {
    CodeParserHosts hosts;
    hosts.mapsWebHost = "maps.my-host.example.org";
    hosts.videoShortLinkHost = "v.example.org";
    hosts.videoWatchPageHost = "watch.example.org";
    const CodeParser parser(hosts);
    const ParseResult map = parser.initParseCode("http://maps.my-host.example.org/?q=1,2%28X%29", true);
    EXPECT_EQ(codeTypeOf(map), CodeContentType::Location);
    const ParseResult video = parser.initParseCode("https://v.example.org/abc", true);
    // A short video link on the configured host is rewritten to the configured watch page, keeping
    // the id as `v`.
    EXPECT_EQ(rawTextOf(video), "http://watch.example.org/watch?v=abc");
    // The dot of a configured host is literal.
    EXPECT_EQ(codeTypeOf(parser.initParseCode("http://mapsXmy-host.example.org/?q=1,2%28X%29", true)),
              CodeContentType::URL);
    // The default parser is unaffected.
    EXPECT_EQ(codeTypeOf(parseAny("http://maps.example.org/?q=1,2%28X%29")), CodeContentType::URL);
}

}  // namespace
}  // namespace tesmora::test
