// The detail screen's table: sections, rows, cells, heights, the footer, phone formatting,
// coordinates and scan-and-go.
#include "tests/detail/DetailTestSupport.h"

#include "parsing/CodeParser.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Render.h"

namespace tesmora::test {
namespace {

using platform::ui::IndexPath;
using CAC = CodeActionConstant;

// Builds each row's cell through the table and collects its rowText, so the result reflects what
// the cells show, not the parse result.
std::vector<std::string> sectionRows(CodeDetailViewController& d, int section) {
    std::vector<std::string> rows;
    auto t = d.tableView();
    for (int r = 0; r < t->numberOfRowsInSection(section); ++r)
        rows.push_back(t->cellForRowAtIndexPath({section, r})->rowText());
    return rows;
}

// One code of each content kind through the real parser: the table holds the fields after the
// shift, every action title and every information text, in order.
TEST_F(DetailTest, TableOfEachContentKindFollowsTheParseResult) {
    // shift is how many leading codeValues get no field row; e.g. a location drops the raw text
    // and the maps link, so its shift is 2.
    struct Case {
        const char* text;
        CodeContentType type;
        unsigned shift;
    };
    const Case cases[] = {
        {"http://example.com/page", CodeContentType::URL, 0},
        {"geo:48.8583,2.2945", CodeContentType::Location, 2},
        {"MEBKM:TITLE:Example;URL:http://example.com;;", CodeContentType::Bookmark, 1},
        {"TEL:+15551234567", CodeContentType::PhoneCall, 1},
        {"SMSTO:+15551234567:Hello there", CodeContentType::TextMessage, 1},
        {"mailto:someone@example.com?subject=Hi&body=Text", CodeContentType::Email, 1},
        {"ENC:AAAAAAAAAAA=", CodeContentType::EncryptedText, 1},
        {"Just some plain words", CodeContentType::Text, 0},
        {"WIFI:S:HomeNet;T:WPA;P:secret;;", CodeContentType::WiFiNetwork, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The parser returns a variant; get_if yields null unless it produced a CodeParseResult.
        auto parsed = CodeParser().initParseCode(c.text, false);
        const auto* r = std::get_if<CodeParseResult>(&parsed);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->codeType, c.type);
        auto d = showRecorded(*r);
        auto t = d->tableView();
        EXPECT_EQ(d->codeShift(), c.shift);
        // Fields and actions always have a section; a third appears only when codeInfo is
        // non-empty.
        EXPECT_EQ(t->numberOfSections(), r->codeInfo.empty() ? 2 : 3);
        EXPECT_EQ(t->numberOfRowsInSection(0), static_cast<int>(r->codeValues.size() - c.shift));
        EXPECT_EQ(sectionRows(*d, 1), r->codeActions);
        if (!r->codeInfo.empty()) {
            auto info = sectionRows(*d, 2);
            ASSERT_EQ(info.size(), r->codeInfo.size());
            // An information row need only contain its text, not equal it.
            for (std::size_t i = 0; i < info.size(); ++i) EXPECT_NE(info[i].find(r->codeInfo[i]), std::string::npos);
        }
        // Every field row shows its localized label (value-2 rows) or the text itself.
        auto fields = sectionRows(*d, 0);
        // Plain text rows show the value itself. Every other row starts with the localized key at
        // the same shifted index followed by ": ".
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (c.type == CodeContentType::Text)
                EXPECT_NE(fields[i].find(r->codeValues[i]), std::string::npos) << fields[i];
            else
                EXPECT_EQ(fields[i].rfind(platform::L(r->codeKeys[i + c.shift]) + ": ", 0), 0u) << fields[i];
        }
    }
}

TEST_F(DetailTest, BookmarkAndLocationRows) {
    auto bookmark =
        showRecorded(makeResult(CodeContentType::Bookmark, {"Bookmark", "Title", "URL"},
                                {"MEBKM:...", "Example", "http://example.com"}, {{"Open", CAC::OpenExternally}}));
    // The bookmark's raw text is dropped (shift 1), leaving the title and address rows.
    EXPECT_EQ(sectionRows(*bookmark, 0), (std::vector<std::string>{"Title: Example", "URL: http://example.com"}));

    auto location = showRecorded(
        makeResult(CodeContentType::Location, {"Location", "Maps", "Latitude", "Longitude", "Name"},
                   {"geo:...", "http://maps/?q=1", "48.8583", "-2.2945", "Tower"}, {{"Open", CAC::OpenExternally}}));
    auto rows = sectionRows(*location, 0);
    ASSERT_EQ(rows.size(), 3u);
    // The two rows convert with different second arguments; the positive latitude shows "N" and
    // the negative longitude shows "W".
    EXPECT_EQ(rows[0], "Latitude: " + CodeParser::convertDecimalCoordinateToDegreesMinutesSeconds(48.8583, false));
    EXPECT_EQ(rows[1], "Longitude: " + CodeParser::convertDecimalCoordinateToDegreesMinutesSeconds(-2.2945, true));
    EXPECT_NE(rows[0].find("N"), std::string::npos);
    EXPECT_NE(rows[1].find("W"), std::string::npos);
    EXPECT_EQ(rows[2], "Name: Tower");
}

TEST_F(DetailTest, LongValuesAreCutExceptTweetsAndTexts) {
    const std::string longText(70, 'a');
    auto url = showRecorded(makeResult(CodeContentType::URL, {"URL"}, {longText}, {{"Open", CAC::OpenExternally}}));
    // A 70-letter address is cut to its first 60 letters plus "...".
    EXPECT_EQ(sectionRows(*url, 0)[0], "URL: " + std::string(60, 'a') + "...");

    auto tweet = showRecorded(makeResult(CodeContentType::Tweet, {"Tweet", "Text"}, {"raw", longText}, {}));
    EXPECT_EQ(sectionRows(*tweet, 0)[0], "Text: " + longText);

    // A cut never splits a character: 59 letters and a pair counted as two units.
    const std::string emoji = std::string(59, 'b') + "\xF0\x9F\x98\x80" + "tail";
    auto cut = showRecorded(makeResult(CodeContentType::URL, {"URL"}, {emoji}, {}));
    // The emoji would take units 60 and 61 of the cut, so it is dropped whole, leaving only 59
    // letters before "...".
    EXPECT_EQ(sectionRows(*cut, 0)[0], "URL: " + std::string(59, 'b') + "...");

    // A plain text row holds a non-editable text view, found by tag, with every data detector and
    // the full uncut text.
    auto text = showRecorded(makeResult(CodeContentType::Text, {"Text"}, {longText}, {{"Copy", CAC::CopyValue0}}));
    auto cell = text->tableView()->cellForRowAtIndexPath({0, 0});
    auto textView =
        std::dynamic_pointer_cast<platform::ui::TextView>(cell->viewWithTag(CodeDetailViewController::kTextViewTag));
    ASSERT_TRUE(textView);
    EXPECT_EQ(textView->text(), longText);
    EXPECT_FALSE(textView->isEditable());
    EXPECT_EQ(textView->dataDetectorTypes(), platform::ui::DataDetector::All);
}

TEST_F(DetailTest, SectionsHeadersFooterAndSelection) {
    auto noInfo =
        showRecorded(makeResult(CodeContentType::URL, {"URL"}, {"http://a.example"}, {{"Open", CAC::OpenExternally}}));
    auto t = noInfo->tableView();
    EXPECT_EQ(t->numberOfSections(), 2);
    EXPECT_EQ(t->headerTitle(1), std::optional<std::string>("Actions"));
    EXPECT_FALSE(t->footerTitle(0));
    // Tapping a field row leaves no selected row and opens nothing.
    EXPECT_FALSE(t->userTapRow({0, 0}).ok && t->indexPathForSelectedRow());
    EXPECT_TRUE(opened().empty());

    // With the lookup setting on and an information row, the field section's footer mentions the
    // safety check.
    platform::UserDefaults::standard().setBool("safe_browsing_lookup", true);
    auto withInfo = showRecorded(makeResult(CodeContentType::URL, {"URL"}, {"http://a.example"},
                                            {{"Open", CAC::OpenExternally}}, {"Some information"}));
    t = withInfo->tableView();
    EXPECT_EQ(t->numberOfSections(), 3);
    EXPECT_EQ(t->headerTitle(2), std::optional<std::string>("Additional Info"));
    ASSERT_TRUE(t->footerTitle(0));
    EXPECT_NE(t->footerTitle(0)->find("URL Safety Check"), std::string::npos);
    // Information rows of other kinds carry the warning picture.
    auto text =
        showRecorded(makeResult(CodeContentType::WiFiNetwork, {"Wi-Fi Network", "SSID"}, {"raw", "Net"}, {}, {"Note"}));
    auto cell = text->tableView()->cellForRowAtIndexPath({2, 0});
    EXPECT_EQ(cell->rowText(), "Note");
    EXPECT_EQ(cell->imageView()->accessibilityLabel(), "warning");
    EXPECT_FALSE(text->tableView()->footerTitle(0));
}

TEST_F(DetailTest, DangerousAddressRowIsRed) {
    auto d = showRecorded(
        makeResult(CodeContentType::Bookmark, {"Bookmark", "Title", "URL"}, {"raw", "T", "http://bad.example"}, {}));
    // After the flag is set and the table reloaded, only the last field row (the address) is red;
    // the title row stays black.
    d->setDangerousURLDetected(true);
    d->tableView()->reloadData();
    auto last = d->tableView()->cellForRowAtIndexPath({0, 1});
    auto first = d->tableView()->cellForRowAtIndexPath({0, 0});
    EXPECT_EQ(last->detailTextLabel()->textColor(), platform::Color(0.78, 0, 0, 1));
    EXPECT_EQ(first->detailTextLabel()->textColor(), platform::Color::black());
}

TEST_F(DetailTest, RowHeights) {
    auto d = showRecorded(
        makeResult(CodeContentType::URL, {"URL"}, {"http://a.example"}, {{"Open", CAC::OpenExternally}}, {"Info"}));
    auto& t = *d->tableView();
    // Action rows are a fixed 37.
    EXPECT_EQ(d->heightForRowAtIndexPath(t, {1, 0}), 37.0);
    const double w = d->view()->bounds().width();
    const double field = std::max(
        19.0, platform::ui::measureText("http://a.example", platform::ui::Font::boldSystemFont(15), w - 114).height);
    // A field row is its bold 15-point text height in width minus 114, at least 19, plus 20; e.g.
    // a one-line measure of 18 still gives 19 + 20 = 39.
    EXPECT_EQ(d->heightForRowAtIndexPath(t, {0, 0}), field + 20);
    const double info =
        std::max(19.0, platform::ui::measureText("Info", platform::ui::Font::systemFont(15), w - 40).height);
    // Information rows use the regular 15-point font in width minus 40.
    EXPECT_EQ(d->heightForRowAtIndexPath(t, {2, 0}), info + 20);
}

TEST_F(DetailTest, TextAndInformationFontsFollowTheLanguage) {
    const std::string words(200, 'w');
    auto plain = showRecorded(makeResult(CodeContentType::Text, {"Text"}, {words}, {}, {words}));
    auto& t = *plain->tableView();
    const double w = plain->view()->bounds().width();
    auto height = [](const std::string& s, double size, double width) {
        return std::max(19.0, platform::ui::measureText(s, platform::ui::Font::systemFont(size), width).height);
    };
    // For plain text, the field row adds 26 at width minus 40, while the information row adds 20
    // at width minus 80.
    EXPECT_EQ(plain->heightForRowAtIndexPath(t, {0, 0}), height(words, 15, w - 40) + 26);
    EXPECT_EQ(plain->heightForRowAtIndexPath(t, {2, 0}), height(words, 15, w - 80) + 20);

    const std::string japanese = "これはテストの文です。" + words;
    auto wide = showRecorded(makeResult(CodeContentType::Text, {"Text"}, {japanese}, {}, {words}));
    // The language override is set after the screen is shown, yet the heights use 17 points.
    // Heights are therefore computed at query time from the current language.
    PhoneNumberFormatter::setPreferredLanguageOverride("ja");
    auto& t2 = *wide->tableView();
    EXPECT_EQ(wide->heightForRowAtIndexPath(t2, {0, 0}), height(japanese, 17, w - 40) + 26);
    EXPECT_EQ(wide->heightForRowAtIndexPath(t2, {2, 0}), height(words, 17, w - 80) + 20);
}

// --- phone numbers

TEST(PhoneNumberFormatterTest, PatternRules) {
    // The formatter is built from a table of country code to patterns; the cases trace how each
    // input is matched against the "us" and "hy" patterns.
    PhoneNumberFormatter f({{"us", {{"(###) ### ####", "1 (###) ### ####"}, {"+$"}}}, {"hy", {{"###-####"}}}});
    struct Case {
        const char* country;
        const char* input;
        const char* expected;
    } cases[] = {
        {"us", "5551234567", "(555) 123 4567"},
        {"us", "15551234567", "1 (555) 123 4567"},
        {"us", "(555) 123 4567", "(555) 123 4567"},      // written characters present in the input are taken
        {"us", "555", "(555"},                           // shorter input: formatted up to its end
        {"us", "+44 20 7946 0000", "+44 20 7946 0000"},  // "+" and "$" copy the rest
        {"us", "555123456789", "555123456789"},          // too long for every pattern: unchanged
        {"us", "55a", "55a"},                            // a letter where a digit is wanted
        {"hy", "5551234", "5551234"},                    // "-" can be typed, so it must be there
        {"hy", "555-1234", "555-1234"},
        {"zz", "5551234567", "5551234567"},      // no entry for the country
        {"US", "5551234567", "(555) 123 4567"},  // country codes in any case
    };
    for (const auto& c : cases) EXPECT_EQ(f.format(c.input, c.country), c.expected) << c.country << " " << c.input;
}

TEST(PhoneNumberFormatterTest, PhonePadCharacters) {
    for (char c : std::string("0123456789#*+,-")) EXPECT_TRUE(CodeDetailViewController::canBeInputByPhonePad(c)) << c;
    for (char c : std::string(" ()./ax")) EXPECT_FALSE(CodeDetailViewController::canBeInputByPhonePad(c)) << c;
}

TEST(PhoneNumberFormatterTest, DataFileAndLocale) {
    // The shared formatter reads its patterns from the data file; a leading "+" keeps the country
    // prefix written as "+1".
    const auto& shared = PhoneNumberFormatter::shared();
    ASSERT_TRUE(shared.formats().count("us"));
    EXPECT_EQ(shared.format("5551234567", "us"), "(555) 123 4567");
    EXPECT_EQ(shared.format("+15551234567", "us"), "+1 (555) 123 4567");
    EXPECT_EQ(shared.format("02079460000", "gb"), "020 7946 0000");

    // The country override is cleared so the locale decides. LC_ALL is saved and restored
    // afterwards so later tests see the environment they started with.
    PhoneNumberFormatter::setCountryCodeOverride(std::nullopt);
    const char* before = std::getenv("LC_ALL");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(PhoneNumberFormatter::currentCountryCode(), "de");
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(PhoneNumberFormatter::currentCountryCode(), "");
    if (saved)
        setenv("LC_ALL", saved->c_str(), 1);
    else
        unsetenv("LC_ALL");
    TempDir dir;
    // A missing pattern file gives a formatter with no formats, not a failure.
    EXPECT_TRUE(PhoneNumberFormatter::fromFile(dir.path() / "missing.plist").formats().empty());
}

TEST_F(DetailTest, PhoneCallNumberRowIsFormatted) {
    auto d = showRecorded(makeResult(CodeContentType::PhoneCall, {"Phone Call", "Phone Number"},
                                     {"TEL:5551234567", "5551234567"}, {{"Call", CAC::Call}}));
    EXPECT_EQ(sectionRows(*d, 0)[0], "Phone Number: (555) 123 4567");
    // "zz" has no patterns, so after a reload the number shows as scanned.
    PhoneNumberFormatter::setCountryCodeOverride("zz");
    d->tableView()->reloadData();
    EXPECT_EQ(sectionRows(*d, 0)[0], "Phone Number: 5551234567");
}

// --- scan-and-go

TEST_F(DetailTest, ScanAndGo) {
    struct Case {
        bool setting;
        CodeContentType type;
        bool noScanAndGo;
        bool opens;
    } cases[] = {
        {true, CodeContentType::URL, false, true},          {true, CodeContentType::Location, false, true},
        {true, CodeContentType::Bookmark, false, true},     {true, CodeContentType::DataURL, false, true},
        {true, CodeContentType::YouTubeVideo, false, true}, {true, CodeContentType::TextMessage, false, false},
        {true, CodeContentType::URL, true, false},          {false, CodeContentType::URL, false, false},
    };
    // Scan-and-go needs all three conditions: the setting on, noScanAndGo false and one of the
    // address-like kinds. A text message never opens.
    for (const auto& c : cases) {
        platform::UserDefaults::standard().setBool("scan_and_go", c.setting);
        // A fresh recorder per case makes the call count start at zero.
        recorder = std::make_shared<RecordingDetailPresenter>();
        auto detail = std::make_shared<CodeDetailViewController>();
        detail->setDelegate(recorder);
        detail->setNoScanAndGo(c.noScanAndGo);
        detail->setCodeParseResult(
            makeResult(c.type, {"K", "A", "B"}, {"http://x.example", "a", "b"}, {}, {}, {"Open in Safari"}));
        // Loading the view alone triggers the web request; no window or push is needed.
        detail->view();
        // When the request is made, it carries the kind and the sixth makeResult argument as the
        // sheet.
        ASSERT_EQ(recorder->calls.size(), c.opens ? 1u : 0u) << static_cast<int>(c.type);
        if (c.opens) {
            EXPECT_EQ(recorder->calls[0].op, "web");
            EXPECT_EQ(recorder->calls[0].type, c.type);
            EXPECT_EQ(recorder->calls[0].sheet, std::vector<std::string>{"Open in Safari"});
        }
    }
}

// --- loading overlay

TEST_F(DetailTest, LoadingOverlayShowsAndHides) {
    auto d = showRecorded(makeResult(CodeContentType::WiFiNetwork, {"Wi-Fi Network", "SSID"}, {"raw", "Net"}, {}));
    // The second argument picks the label: 15 gives the network text and 8 gives the check-in
    // text.
    d->toggleLoadingViewDisplay(true, 15);
    ASSERT_TRUE(d->loadingView());
    EXPECT_EQ(d->loadingView()->superview(), d->view());
    EXPECT_EQ(d->loadingLabel()->text(), "Preparing Configuration for Wi-Fi Connection...");
    EXPECT_TRUE(d->loadingIndicator()->isAnimating());
    // The overlay is translucent at alpha 0.8.
    EXPECT_DOUBLE_EQ(d->loadingView()->alpha(), 0.8);
    d->toggleLoadingViewDisplay(false, 15);
    EXPECT_FALSE(d->loadingView()->superview());
    EXPECT_FALSE(d->loadingIndicator()->isAnimating());
    auto first = d->loadingView();
    d->toggleLoadingViewDisplay(true, 8);
    EXPECT_EQ(d->loadingView(), first);  // made once, kept
    EXPECT_EQ(d->loadingLabel()->text(), "Preparing Foursquare Check-in URL...");
}

// Only portrait turns on a phone; after setIsIPad(true), landscape does too.
TEST_F(DetailTest, RotationByDevice) {
    auto d = std::make_shared<CodeDetailViewController>();
    EXPECT_TRUE(d->shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation::Portrait));
    EXPECT_FALSE(d->shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation::LandscapeLeft));
    d->setIsIPad(true);
    EXPECT_TRUE(d->shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation::LandscapeLeft));
}

}  // namespace
}  // namespace tesmora::test
