// The kinds that carry an address: their fields, actions, short titles, notes and summaries.
#include "tests/parsing/ParserTestSupport.h"

#include "platform/foundation/Localization.h"

namespace tesmora::test {
namespace {

using Titles = std::vector<std::string>;
using Numbers = std::vector<int>;

// Expected action sheet for plain web addresses and bookmarks. WebAddresses and Bookmark both use
// it, so the two kinds must keep the same four entries in this order.
const Titles kBrowserSheetSafari = {"Open in Safari", "Send by Email", "Share on Facebook", "Share on Twitter"};

TEST_F(ParserTest, MapLinkLocation) {
    const std::string text = "http://maps.google.com/maps?f=q&q=-33.8675%2C151.207+%28Cafe+Rio%20Bar%29&z=3";
    // Passing false is what puts "Display QR Code" (constant 9) at the front of the actions. Calls
    // that leave it out get lists that start with the kind's own action.
    const CodeParseResult r = parse(text, false);
    EXPECT_EQ(r.codeKeys, (Titles{"Location", "Map", "Latitude", "Longitude", "Name"}));
    // The map address carries the name as cut; only commas and parentheses are replaced.
    EXPECT_EQ(r.codeValues, (Titles{text, "maps://f=q&q=-33.8675%2C151.207+%28Cafe+Rio%20Bar%29", "-33.8675", "151.207",
                                    "Cafe Rio Bar"}));
    EXPECT_EQ(r.codeType, CodeContentType::Location);
    // The default phone runs a system below 6.0: "Open in Maps" is offered.
    EXPECT_EQ(r.codeActions, (Titles{"Display QR Code", "Show Map", "Open in Maps", "Send by Email",
                                     "Share on Facebook", "Share on Twitter", "Copy to Clipboard"}));
    // The constants pair with the action titles above by position. A title can carry a different
    // number in another kind: Copy to Clipboard is 10 here but 11 for a tweet.
    EXPECT_EQ(constants(r), (Numbers{9, 0, 1, 2, 6, 7, 10}));
    EXPECT_EQ(r.codeActionSheet, (Titles{"Open in Maps", "Send by Email", "Share on Facebook", "Share on Twitter"}));
    EXPECT_TRUE(r.codeInfo.empty());
    // Worked example: 33.8675 degrees gives 0.8675 × 60 = 52.05 minutes, then 0.05 × 60 = 3.00
    // seconds, and the minus sign becomes S. 151.207 gives 0.207 × 60 = 12.42 minutes and 0.42 ×
    // 60 = 25.20 seconds, E.
    EXPECT_EQ(r.codeSummary, "Cafe Rio Bar, 33\u00B052'3.00\"S, 151\u00B012'25.20\"E");
}

TEST_F(ParserTest, MapLinkNameCommasAndParenthesesAreEscapedInTheMapAddress) {
    // The name "A,(B)" holds a comma and parentheses of its own. The map address escapes each one
    // as %2C, %28 or %29, as it escapes the comma between the coordinates, while the stored name
    // is fully decoded.
    const CodeParseResult r = parse("http://maps.google.com/?q=1,2%28A,(B)%29");
    EXPECT_EQ(r.codeValues[1], "maps://f=q&q=1%2C2+%28A%2C%28B%29%29");
    EXPECT_EQ(r.codeValues[4], "A,(B)");
}

TEST_F(ParserTest, MapLinkNameIsReadFromTheFirstParenthesisAfterTheCoordinates) {
    // As the location editor writes names that hold parentheses, colons and commas of their own.
    const std::pair<std::string, std::string> cases[] = {
        {"Caf%C3%A9%20%28North%20pier%29", "Caf\xC3\xA9 (North pier)"},
        {"%28Quay%29", "(Quay)"},
        {"Pier%20%283%29%3A%20gate%20%28A%29%2C%202nd", "Pier (3): gate (A), 2nd"},
        {"a%29%28b", "a)(b"},
    };
    // Each written name sits between %28 and %29 after the coordinates. The name runs from the
    // first opening parenthesis to the final closing one, so "a)(b" keeps its inner pair, and the
    // coordinates come out unchanged in every case.
    for (const auto& [written, name] : cases) {
        const CodeParseResult r =
            parse("http://maps.google.com/maps?f=q&q=50.800000%2C-1.090000+%28" + written + "%29");
        EXPECT_EQ(r.codeType, CodeContentType::Location) << written;
        EXPECT_EQ(r.codeValues[4], name) << written;
        EXPECT_EQ(r.codeValues[2], "50.800000") << written;
        EXPECT_EQ(r.codeValues[3], "-1.090000") << written;
    }
}

TEST_F(ParserTest, MapLinkNameThatDoesNotDecodeKeepsItsEscapes) {
    // %E9 on its own is not valid UTF-8, so the name keeps that escape as written. The plus still
    // reads as a space, and the code stays a location.
    const CodeParseResult r = parse("http://maps.google.com/?q=1,2%28Caf%E9+X%29");
    EXPECT_EQ(r.codeType, CodeContentType::Location);
    EXPECT_EQ(r.codeValues[4], "Caf%E9 X");
}

TEST_F(ParserTest, OpenInMapsOnlyBelowSystemSix) {
    struct Case {
        std::string version;
        bool offered;
    };
    // "10.0" checks that versions compare as numbers: compared as text it would sort before "6.0".
    // Only constant 1, Open in Maps, depends on the version.
    for (const Case& c :
         std::vector<Case>{{"5.1.1", true}, {"4.3", true}, {"6.0", false}, {"6.1", false}, {"10.0", false}}) {
        setSystemVersion(c.version);
        const CodeParseResult r = parse("GEO:1,2");
        const Numbers expected = c.offered ? Numbers{0, 1, 2, 6, 7, 10} : Numbers{0, 2, 6, 7, 10};
        EXPECT_EQ(constants(r), expected) << c.version;
        // The sheet keeps four entries whether or not Open in Maps is offered.
        EXPECT_EQ(r.codeActionSheet.size(), 4u) << c.version;
    }
}

TEST_F(ParserTest, OtherLocationForms) {
    // In the Bing form, cp holds latitude and longitude split at "~". With no name given,
    // "Location" fills both the name field and the map address.
    const CodeParseResult bing = parse("http://www.bing.com/maps/?cp=47.6097~-122.3331&lvl=16");
    EXPECT_EQ(bing.codeValues,
              (Titles{"http://www.bing.com/maps/?cp=47.6097~-122.3331&lvl=16",
                      "maps://f=q&q=47.6097%2C-122.3331+%28Location%29", "47.6097", "-122.3331", "Location"}));
    // Worked example: 0.6097 × 60 = 36.582 minutes and 0.582 × 60 = 34.92 seconds. The negative
    // 122.3331 gives 19.986 minutes, 59.16 seconds and W.
    EXPECT_EQ(bing.codeSummary, "Location, 47\u00B036'34.92\"N, 122\u00B019'59.16\"W");

    // Parameters before the colon are skipped, a semicolon separates the coordinates, and
    // upper-case GEO is accepted.
    const CodeParseResult geo = parse("GEO;CHARSET=UTF-8:48.8584;2.2945");
    EXPECT_EQ(geo.codeValues[2], "48.8584");
    EXPECT_EQ(geo.codeValues[3], "2.2945");
    EXPECT_EQ(geo.codeValues[4], "Location");

    // Empty coordinates read as 0.
    const CodeParseResult empty = parse("geo:,");
    EXPECT_EQ(empty.codeType, CodeContentType::Location);
    EXPECT_EQ(empty.codeSummary, "Location, 0\u00B00'0.00\"N, 0\u00B00'0.00\"E");
    // The map address keeps the empty coordinates as written, so only the escaped comma stands
    // before the name.
    EXPECT_EQ(empty.codeValues[1], "maps://f=q&q=%2C+%28Location%29");
}

TEST_F(ParserTest, LocationNameIsLocalized) {
    // Localization is shared state. The clear at the end is still reached when a check fails,
    // because EXPECT checks do not leave the test, so later tests see untranslated text.
    platform::Localization::shared().setString("Location", "Lieu");
    platform::Localization::shared().setString("Latitude", "Breite");
    const CodeParseResult r = parse("geo:1,2");
    // Only the latitude key follows its translation. The first key stays "Location" even though
    // the name value and the map address use "Lieu".
    EXPECT_EQ(r.codeKeys, (Titles{"Location", "Map", "Breite", "Longitude", "Name"}));
    EXPECT_EQ(r.codeValues[4], "Lieu");
    EXPECT_EQ(r.codeValues[1], "maps://f=q&q=1%2C2+%28Lieu%29");
    platform::Localization::shared().clear();
}

TEST_F(ParserTest, DegreesMinutesSeconds) {
    struct Case {
        double value;
        bool longitude;
        std::string text;
    };
    const std::vector<Case> cases = {
        {-33.8675, false, "33\u00B052'3.00\"S"},
        {151.207, true, "151\u00B012'25.20\"E"},
        {0, false, "0\u00B00'0.00\"N"},
        {0, true, "0\u00B00'0.00\"E"},
        {-0.5, true, "0\u00B030'0.00\"W"},
        {45.5125, false, "45\u00B030'45.00\"N"},
        // Seconds that would print as 60.00 carry into the minutes and degrees.
        {10.1, false, "10\u00B06'0.00\"N"},
        {0.9999999, false, "1\u00B00'0.00\"N"},
        {-12.9999999, true, "13\u00B00'0.00\"W"},
        // Seconds just below the carry print normally.
        {0.0166652, false, "0\u00B00'59.99\"N"},
    };
    // Carry example: 0.9999999 gives 59.999994 minutes, so 59 minutes and 59.9996 seconds. That
    // would print as 60.00, so it carries to 60 minutes and then to 1 degree. 0.0166652 gives 0
    // minutes and 59.9947 seconds, which prints as 59.99. For 1e300 the degrees stop at
    // 2147483647, the largest 32-bit int.
    for (const auto& c : cases)
        EXPECT_EQ(CodeParser::convertDecimalCoordinateToDegreesMinutesSeconds(c.value, c.longitude), c.text) << c.value;
    // Out-of-range values give a text instead of failing.
    EXPECT_EQ(CodeParser::convertDecimalCoordinateToDegreesMinutesSeconds(1e300, false), "2147483647\u00B00'0.00\"N");
}

TEST_F(ParserTest, Tweet) {
    // The "URL:" prefix is stripped and "&x=1" is cut from the stored address. In the status both
    // "+" and %20 become spaces, %21 becomes "!" and %23 becomes "#".
    const CodeParseResult r = parse("URL:http://twitter.com/home?status=Hello+world%21%20%23tag&x=1", false);
    EXPECT_EQ(r.codeKeys, (Titles{"Tweet", "Status"}));
    EXPECT_EQ(r.codeValues, (Titles{"http://twitter.com/home?status=Hello+world%21%20%23tag", "Hello world! #tag"}));
    // A tweet offers Twitter before Facebook, its copy action carries 11, and it has no action
    // sheet.
    EXPECT_EQ(constants(r), (Numbers{9, 7, 6, 11}));
    EXPECT_EQ(r.codeActions, (Titles{"Display QR Code", "Share on Twitter", "Share on Facebook", "Copy to Clipboard"}));
    EXPECT_TRUE(r.codeActionSheet.empty());
    EXPECT_TRUE(r.codeInfo.empty());
    EXPECT_EQ(r.codeSummary, "Hello world! #tag");
}

TEST_F(ParserTest, YouTubeVideo) {
    // Four spellings of one video: a watch page with extra parameters and a fragment, a mobile /v/
    // path, the app scheme, and a short link behind "URL:". All reduce to the same watch address
    // with only the v parameter.
    for (const std::string text :
         {"http://www.youtube.com/watch?feature=share&v=dQw4w9WgXcQ#t=1", "https://m.youtube.com/v/dQw4w9WgXcQ",
          "youtube://dQw4w9WgXcQ", "URL:http://youtu.be/dQw4w9WgXcQ?t=3"}) {
        const CodeParseResult r = parse(text);
        EXPECT_EQ(r.codeType, CodeContentType::YouTubeVideo) << text;
        EXPECT_EQ(r.codeValues, Titles{"http://www.youtube.com/watch?v=dQw4w9WgXcQ"}) << text;
        EXPECT_EQ(r.codeKeys, Titles{"YouTube Video"}) << text;
        EXPECT_EQ(constants(r), (Numbers{0, 1, 2, 6, 7, 10})) << text;
        // Without the QR entry, index 1 holds the YouTube action, paired with constant 1.
        EXPECT_EQ(r.codeActions[1], "Open Video in YouTube");
        EXPECT_EQ(r.codeActionSheet,
                  (Titles{"Open in YouTube", "Send by Email", "Share on Facebook", "Share on Twitter"}));
        EXPECT_EQ(r.codeSummary, "http://www.youtube.com/watch?v=dQw4w9WgXcQ");
    }
}

TEST_F(ParserTest, VenueWebLinks) {
    const std::string checkInNote =
        "For the \"Check-in with Foursquare\" option to work, you need to have the Foursquare app "
        "installed on your device. You can download it from the App Store.";
    const CodeParseResult venue = parse("http://www.foursquare.com/venue/12345?ref=x");
    EXPECT_EQ(venue.codeType, CodeContentType::FoursquareVenueWebURL);
    EXPECT_EQ(venue.codeValues, Titles{"https://foursquare.com/venue/12345"});
    EXPECT_EQ(venue.codeActions, (Titles{"Go to Venue URL", "Open Venue URL in Safari", "Check-in with Foursquare",
                                         "Share on Facebook", "Share on Twitter"}));
    // A venue gets no Copy to Clipboard. Constant 8 stands for the check-in action.
    EXPECT_EQ(constants(venue), (Numbers{0, 1, 8, 6, 7}));
    EXPECT_TRUE(venue.codeActionSheet.empty());
    EXPECT_EQ(venue.codeInfo, Titles{checkInNote});
    EXPECT_EQ(venue.codeSummary, "https://foursquare.com/venue/12345");

    // The /v/ form keeps its id as given and has its own type, but the same actions as the /venue/
    // form.
    const CodeParseResult slug = parse("https://foursquare.com/v/4b0588f1f964a52079c525e3");
    EXPECT_EQ(slug.codeType, CodeContentType::FoursquareVenueSlugURL);
    EXPECT_EQ(slug.codeValues, Titles{"https://foursquare.com/v/4b0588f1f964a52079c525e3"});
    EXPECT_EQ(constants(slug), (Numbers{0, 1, 8, 6, 7}));

    // With the venue application installed there is no note.
    registerScheme("foursquare");
    EXPECT_TRUE(parse("http://foursquare.com/venue/12345").codeInfo.empty());
}

TEST_F(ParserTest, VenueApplicationAddress) {
    const std::string id24 = "4b0588f1f964a52079c525e3";
    // The app address with a 24-character id stays an app address, with only the QR and check-in
    // actions.
    const CodeParseResult app = parse("foursquare://venue/" + id24, false);
    EXPECT_EQ(app.codeType, CodeContentType::FoursquareVenueAppURL);
    EXPECT_EQ(app.codeKeys, Titles{"Foursquare Venue"});
    EXPECT_EQ(app.codeActions, (Titles{"Display QR Code", "Check-in with Foursquare"}));
    EXPECT_EQ(constants(app), (Numbers{9, 1}));
    EXPECT_EQ(app.codeInfo.size(), 1u);
    EXPECT_EQ(app.codeSummary, "foursquare://venue/" + id24);

    const CodeParseResult other = parse("foursquare://venue/12345");
    EXPECT_EQ(other.codeType, CodeContentType::FoursquareVenueWebURL);
    EXPECT_EQ(other.codeKeys, Titles{"Foursquare Venue URL"});
    EXPECT_EQ(other.codeValues, Titles{"http://foursquare.com/venue/12345"});
    EXPECT_EQ(constants(other), (Numbers{0, 1, 8, 6, 7}));
    EXPECT_EQ(other.codeSummary, "http://foursquare.com/venue/12345");
}

TEST_F(ParserTest, ApplicationLinks) {
    struct Case {
        std::string text;
        CodeContentType type;
        std::string canonical;
        std::string action;
        std::string scheme;  // what the system must be able to open to drop the note
        std::string appName;
    };
    const std::vector<Case> cases = {
        {"foursquare://checkins", CodeContentType::FoursquareURL, "foursquare://checkins", "Open URL in Foursquare",
         "foursquare", "Foursquare"},
        {"fb://profile/1", CodeContentType::FacebookURL, "fb://profile/1", "Open URL in Facebook", "fb", "Facebook"},
        {"Yelp:/biz/x", CodeContentType::Text, "", "", "", ""},
        {"Yelp://biz/x", CodeContentType::YelpURL, "yelp:///biz/x", "Open URL in Yelp", "yelp", "Yelp"},
        {"yelp4:///biz/x", CodeContentType::YelpURL, "yelp4:///biz/x", "Open URL in Yelp", "yelp", "Yelp"},
        {"gowalla://spots/1", CodeContentType::GowallaURL, "gowalla://spots/1", "Open URL in Gowalla", "gowalla",
         "Gowalla"},
        {"STRMINDXhttp://s.example/a", CodeContentType::StreamSURL, "strmindxhttp://s.example/a", "Open URL in StreamS",
         "strmindxhttp", "StreamS"},
    };
    for (const auto& c : cases) {
        // Each case resets first because the previous case registers its scheme at the end, which
        // would otherwise drop this case's note.
        platform::Application::resetForTesting();
        CodeParseResult r = parse(c.text);
        EXPECT_EQ(r.codeType, c.type) << c.text;
        // A text result has no canonical value, actions or note to check.
        if (c.type == CodeContentType::Text) continue;
        EXPECT_EQ(r.codeValues, Titles{c.canonical}) << c.text;
        EXPECT_EQ(r.codeActions, Titles{c.action}) << c.text;
        EXPECT_EQ(constants(r), Numbers{1}) << c.text;
        EXPECT_TRUE(r.codeActionSheet.empty()) << c.text;
        EXPECT_EQ(r.codeSummary, c.canonical) << c.text;
        // The note names the app twice, once as the app to install and once for its URLs.
        EXPECT_EQ(r.codeInfo, Titles{"You need to have the " + c.appName +
                                     " app installed on your device to "
                                     "open " +
                                     c.appName + " URLs. You can download it from the App Store."})
            << c.text;
        registerScheme(c.scheme);
        // Parsing the same text again after registering the scheme shows that the note depends on
        // the scheme, not on the text.
        r = parse(c.text);
        EXPECT_TRUE(r.codeInfo.empty()) << c.text;
    }
}

TEST_F(ParserTest, StreamSNoteAsksAboutTheWholeAddress) {
    registerScheme("strmindxhttp");
    // The note stays when the address itself is not a well-formed URL.
    EXPECT_EQ(parse("strmindxhttp://s.example/a b").codeInfo.size(), 1u);
    // Escaping the space makes the whole address well formed, so the registered scheme now drops
    // the note.
    EXPECT_TRUE(parse("strmindxhttp://s.example/a%20b").codeInfo.empty());
}

TEST_F(ParserTest, MissingAppNoteIsLocalizedAsAWhole) {
    // The whole sentence is one translation key with two %@ slots, both filled with the app name.
    // No part of it is translated on its own.
    platform::Localization::shared().setString(
        "You need to have the %@ app installed on your device to open %@ URLs. You can download "
        "it from the App Store.",
        "Installez %@ pour ouvrir les liens %@.");
    EXPECT_EQ(parse("gowalla://x").codeInfo, Titles{"Installez Gowalla pour ouvrir les liens Gowalla."});
    platform::Localization::shared().clear();
}

TEST_F(ParserTest, WebAddresses) {
    struct Case {
        std::string text;
        std::string canonical;
    };
    const std::vector<Case> cases = {
        {"http://example.com/a?b=c", "http://example.com/a?b=c"},
        {"URL:https://example.com/", "https://example.com/"},
        {"HTTP://EXAMPLE.COM  \nsecond line", "HTTP://EXAMPLE.COM"},
        {"http://example.com/x\r\nmore", "http://example.com/x"},
        {"www.example.com/path ", "http://www.example.com/path"},
        {"URL:WWW.example.org", "http://WWW.example.org"},
    };
    for (const auto& c : cases) {
        const CodeParseResult r = parse(c.text, false);
        EXPECT_EQ(r.codeType, CodeContentType::URL) << c.text;
        EXPECT_EQ(r.codeKeys, Titles{"URL"}) << c.text;
        EXPECT_EQ(r.codeValues, Titles{c.canonical}) << c.text;
        EXPECT_EQ(r.codeActions, (Titles{"Display QR Code", "Go to URL", "Open URL in Safari", "Send by Email",
                                         "Share on Facebook", "Share on Twitter", "Copy to Clipboard"}))
            << c.text;
        EXPECT_EQ(constants(r), (Numbers{9, 0, 1, 2, 6, 7, 10})) << c.text;
        EXPECT_EQ(r.codeActionSheet, kBrowserSheetSafari) << c.text;
        EXPECT_TRUE(r.codeInfo.empty()) << c.text;
        EXPECT_EQ(r.codeSummary, c.canonical) << c.text;
    }
    // A www address with further lines is only text, and sends no URL view.
    EXPECT_EQ(parse("www.example.com\nmore").codeType, CodeContentType::Text);
    EXPECT_EQ(views().back(), "Code Detail - Text");
}

TEST_F(ParserTest, Bookmark) {
    const std::string note =
        "Creating a bookmark in Mobile Safari for a URL from an external app is not yet supported "
        "on the iPhone. You will have to open the URL in Mobile Safari and manually bookmark it "
        "yourself.";
    // The trailing space is trimmed from the stored text. Title and address come from the TITLE:
    // and URL: fields, and the first two keys both read "Bookmark".
    const CodeParseResult r = parse("MEBKM:TITLE:My Site;URL:https://example.com/a ", false);
    EXPECT_EQ(r.codeKeys, (Titles{"Bookmark", "Bookmark", "URL"}));
    EXPECT_EQ(r.codeValues,
              (Titles{"MEBKM:TITLE:My Site;URL:https://example.com/a", "My Site", "https://example.com/a"}));
    // The last action carries 12 here, where a web address's copy action carries 10.
    EXPECT_EQ(constants(r), (Numbers{9, 0, 1, 2, 6, 7, 12}));
    EXPECT_EQ(r.codeActionSheet, kBrowserSheetSafari);
    EXPECT_EQ(r.codeInfo, Titles{note});
    // The summary is the title when one is present.
    EXPECT_EQ(r.codeSummary, "My Site");

    const CodeParseResult untitled = parse("mebkm:title:;url:example.com");
    EXPECT_EQ(untitled.codeValues[1], "");
    EXPECT_EQ(untitled.codeValues[2], "http://example.com");
    EXPECT_EQ(untitled.codeSummary, "http://example.com");
}

TEST_F(ParserTest, FieldNamesMapBookmarkAndURLAreNotLocalized) {
    // Both translations are set, yet the keys below stay as written.
    platform::Localization::shared().setString("Bookmark", "Signet");
    platform::Localization::shared().setString("Map", "Carte");
    const CodeParseResult bookmark = parse("MEBKM:TITLE:T;URL:http://x.example");
    EXPECT_EQ(bookmark.codeKeys, (Titles{"Bookmark", "Bookmark", "URL"}));
    EXPECT_EQ(parse("geo:1,2").codeKeys[1], "Map");
    platform::Localization::shared().clear();
}

TEST_F(ParserTest, DataURL) {
    const CodeParseResult r = parse(" data:text/html;charset=utf-8,<b>x</b>");
    // Anchored: a leading space hides it.
    EXPECT_EQ(r.codeType, CodeContentType::Text);
    // The trailing newline is dropped from the stored value. There is no Safari action and the
    // sheet offers only email, as the note explains.
    const CodeParseResult d = parse("data:text/html;charset=utf-8,<b>x</b>\n");
    EXPECT_EQ(d.codeType, CodeContentType::DataURL);
    EXPECT_EQ(d.codeValues, Titles{"data:text/html;charset=utf-8,<b>x</b>"});
    EXPECT_EQ(d.codeActions, (Titles{"Go to Data URL", "Send by Email", "Copy to Clipboard"}));
    EXPECT_EQ(constants(d), (Numbers{0, 2, 10}));
    EXPECT_EQ(d.codeActionSheet, Titles{"Send by Email"});
    EXPECT_EQ(d.codeInfo, Titles{"Data URLs can only be opened by Tesmora's embedded web browser. "
                                 "They cannot be passed to Mobile Safari."});
    EXPECT_EQ(d.codeSummary, "data:text/html;charset=utf-8,<b>x</b>");
}

TEST_F(ParserTest, AppURLAndStoreURL) {
    registerScheme("my-app");
    // A registered scheme that fits no known kind gives the generic app kind, with open and copy
    // actions and a note saying the device can open it.
    const CodeParseResult app = parse("my-app://open?x=1");
    EXPECT_EQ(app.codeType, CodeContentType::AppURL);
    EXPECT_EQ(app.codeActions, (Titles{"Open App URL", "Copy to Clipboard"}));
    EXPECT_EQ(constants(app), (Numbers{1, 10}));
    EXPECT_EQ(app.codeInfo, Titles{"This is a URL for an installed app which Tesmora cannot "
                                   "identify, but your device reported that it can open it."});
    EXPECT_EQ(app.codeSummary, "my-app://open?x=1");
    // A scheme that is not a well-formed URL scheme cannot be opened.
    EXPECT_EQ(parse("1app://x").codeType, CodeContentType::Text);

    // A registered itmss address is recognized as the iTunes kind and gets no note.
    registerScheme("itmss");
    const CodeParseResult store = parse("itmss://store.example/app");
    EXPECT_EQ(store.codeType, CodeContentType::iTunesURL);
    EXPECT_EQ(store.codeActions, (Titles{"Open iTunes URL", "Copy to Clipboard"}));
    EXPECT_EQ(constants(store), (Numbers{1, 10}));
    EXPECT_TRUE(store.codeInfo.empty());
    EXPECT_EQ(store.codeSummary, "itmss://store.example/app");
}

TEST_F(ParserTest, AndroidMarket) {
    // A market address offers only QR display (9) and copy (10), with a note that it has no use on
    // these devices.
    const CodeParseResult r = parse("market://details?id=com.example", false);
    EXPECT_EQ(r.codeType, CodeContentType::AndroidMarket);
    EXPECT_EQ(constants(r), (Numbers{9, 10}));
    EXPECT_EQ(r.codeInfo, Titles{"This is a market search URL for Android phone users. It does not "
                                 "have any use on iPhone, iPad or iPod Touch."});
    EXPECT_EQ(r.codeSummary, "market://details?id=com.example");
}

}  // namespace
}  // namespace tesmora::test
