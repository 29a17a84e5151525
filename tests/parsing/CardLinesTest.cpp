// The card readers' lines read by hand give, over plain texts, exactly the groups the readers'
// regular expressions give: checked on a table of tricky texts and on many texts put together at
// random from the pieces that matter (names in both cases, group prefixes, parameters, colons,
// semicolons, dates, keywords and line feeds).
#include "parsing/CardLines.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "parsing/TextPattern.h"

namespace tesmora::test {
namespace {

using vcard::CardLines;
using vcard::LineShape;
using vcard::ValueShape;

// The same flags serve every pattern in this file except the vCard block pattern further down, so
// each hand reader is held to the line-anchored, case-insensitive reading of its expression.
constexpr int kLines = 17;  // case-insensitive, ^ and $ at every line

// Ties an expression to the hand-written reader that must reproduce its groups; `every` says
// whether all matches or only the first are compared, and `name` only labels a failure.
struct Rule {
    const char* name;
    const char* pattern;
    bool every;
    std::function<std::vector<MatchGroups>(const CardLines&)> byHand;
};

// Turns a first-match result into a list of zero or one match, so first-only rules and all-match
// rules compare through the same `describe` path.
std::vector<MatchGroups> asList(std::optional<MatchGroups> m) {
    std::vector<MatchGroups> out;
    if (m) out.push_back(std::move(*m));
    return out;
}

// The one `every` flag picks both `CardLines::every` and `CardLines::first` here and the pattern's
// `every` or `first` in `expectSameAsPattern`, so both sides always look for the same number of
// matches.
Rule shaped(const char* name, const char* pattern, bool every, LineShape shape) {
    return Rule{name, pattern, every, [shape, every](const CardLines& lines) {
                    return every ? lines.every(shape) : asList(lines.first(shape));
                }};
}

// Built once on first call and kept for the whole run; the order only decides which mismatch is
// reported first for a text.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> all = {
        shaped("name", R"(^N(;[^:\n]+)?:([^;\n]*);([^;\n]*);?([^;\n]*)?;?([^;\n]*)?;?(.*)?$)", false,
               {false, {"n"}, true, ValueShape::Name}),
        shaped("formatted name", R"(^F?N(;[^:\n]+)?:(.*)$)", false, {false, {"fn", "n"}}),
        shaped("organisation", R"(^ORG(;[^:\n]+)?:([^;\n]*);?([^;\n]*)?$)", false,
               {false, {"org"}, true, ValueShape::Organisation}),
        shaped("telephone", R"(^([a-zA-Z0-9]+\.)?TEL(;[^:\n]+)?:(.*)$)", true, {true, {"tel"}}),
        shaped("address",
               R"(^([a-zA-Z0-9]+\.)?ADR(;[^:\n]+)?:([^;\n]*);([^;\n]*);([^;\n]*);([^;\n]*);([^;\n]*);([^;\n]*);(.*))",
               true, {true, {"adr"}, true, ValueShape::Address}),
        shaped("unstructured address", R"(^([a-zA-Z0-9]+\.)?ADR(;[^:\n]+)?:(.*))", true, {true, {"adr"}}),
        shaped("status", R"(^STATUS:(.+)$)", false, {false, {"status"}, false, ValueShape::RestNonEmpty}),
        shaped("rule", R"(^RRULE:(.*)$)", false, {false, {"rrule"}, false}),
        shaped("day", R"(^DTSTART(;[^:\n]+)?:([0-9]{8})(Z)?$)", false, {false, {"dtstart"}, true, ValueShape::Date}),
        shaped("time", R"(^DTSTART(;[^:\n]+)?:([0-9]{8})T([0-9]{6})(Z)?$)", false,
               {false, {"dtstart"}, true, ValueShape::DateTime}),
        {"extensions", R"(^([a-zA-Z0-9]+\.)?X-([a-z-]+)(;[^:\n]+)?:(.*)$)", true,
         [](const CardLines& l) { return l.extensions(); }},
        {"social profiles", R"(^X-SOCIALPROFILE;type=([^:\n]+):(x-apple:)?(.*)$)", true,
         [](const CardLines& l) { return l.socialProfiles(); }},
        {"group label", R"(^item1\.X-A?B?Label:([^\n]+))", false,
         [](const CardLines& l) { return asList(l.groupLabel("item1.")); }},
        {"birthday", R"(BDAY;?[^:\n]*:([0-9-]{10}))", false, [](const CardLines& l) { return asList(l.birthday()); }},
        {"dates", R"(([a-zA-Z0-9]+\.)?(X-ANNIVERSARY|X-ABDATE);?[^:\n]*:([0-9-]{10}))", true,
         [](const CardLines& l) { return l.dates(); }},
        {"inline photo", R"(^(PHOTO|LOGO|X-MS-CARDPICTURE)[^:]+(BASE64|ENCODING=b)(;[^:\n]*)?:([a-zA-Z0-9/+=]+)$)",
         false, [](const CardLines& l) { return asList(l.inlinePhoto()); }},
        {"photo address", R"(^(PHOTO|LOGO|X-MS-CARDPICTURE);[^:\n]*VALUE=(uri|url)\b[^:\n]*:(.+)$)", false,
         [](const CardLines& l) { return asList(l.photoAddress()); }},
    };
    return all;
}

// Renders matches as comparable text: a matched group is quoted and an unmatched one is "-", so an
// empty match `""` and a missing group differ; each match is braced, so a count difference also
// shows.
std::string describe(const std::vector<MatchGroups>& matches) {
    std::string out;
    for (const auto& m : matches) {
        out += "{";
        for (const auto& g : m.groups) out += g ? "\"" + *g + "\" " : "- ";
        out += "} ";
    }
    return out;
}

// Checks one text against every rule, then against the company flag; the text must read as plain,
// because only plain texts are promised the patterns' groups.
void expectSameAsPattern(const std::string& text) {
    const CardLines lines(text);
    // An ASSERT in a helper only returns from the helper, so callers check for fatal failures
    // themselves.
    ASSERT_TRUE(lines.plain()) << text;
    for (const Rule& rule : rules()) {
        // The expression is compiled anew for each rule and each text; the random test pays this
        // cost 3000 times per rule.
        const TextPattern pattern(rule.pattern, kLines);
        const auto expected = rule.every ? pattern.every(text) : asList(pattern.first(text));
        const auto byHand = rule.byHand(lines);
        // Comparing the rendered strings instead of the structures gives a failure message that
        // shows both full match lists.
        ASSERT_EQ(describe(byHand), describe(expected)) << rule.name << " in:\n" << text;
    }
    // The company card is a yes-or-no property, so it is checked apart from the group rules.
    const bool company = TextPattern(R"(^X-ABShowAs:COMPANY$)", kLines).found(text);
    ASSERT_EQ(lines.companyCard(), company) << text;
}

// Each text targets edge cases of one or more rules: lower-case names, group prefixes, parameters
// without values, missing fields, a keyword inside another line, line feeds splitting a property,
// and empty input.
TEST(CardLinesTest, TrickyLinesGiveThePatternsGroups) {
    const char* const texts[] = {
        "N:Doe;John;;;\nFN:John Doe\nTEL;TYPE=CELL:+1 555\nitem1.TEL:2\nitem1.X-ABLabel:_$!<Other>!$_",
        "n;charset=utf-8:a;b;c;d;e;f;g\nN:only\nfn:x",
        "N:one\nN:a;b\nN;:x;y\nN;p:q",
        "ORG:Acme\nORG:A;B;C\norg;x=y:A;",
        "ORG:A;B;C\nORG:Second;Dept",
        "ADR;TYPE=HOME:;Apt 2;Main St 1;Town;ST;12345;Land\nitem2.ADR:1;2;3;4;5\nADR:a,b",
        "TEL.TEL:1\nX.X-AIM:foo\nX-AIM.X-ICQ:1\nX-:x\nX-YAHOO-ID;TYPE=work:y\nitem1.X-SPOUSE:Jane",
        "X-SOCIALPROFILE;type=twitter:x-apple:jdoe\nX-SOCIALPROFILE;type=facebook:http://f/x\n"
        "x-socialprofile;TYPE=a;x-user=b:c\nX-SOCIALPROFILE;type=:x",
        "item1.X-ALabel:Boat\nitem1.X-ABLABEL:\nITEM1.x-label:Home",
        "NOTE:see BDAY:1990-01-01 there\nBDAY;VALUE=date:1980-04-01",
        "bday:1990-1-01\nBDAY\n:1990-01-01\nBDAY:19900101xx",
        "x.y.X-ABDATE:2000-01-01\nitem3.X-ANNIVERSARY;type=pref:2001-02-03X-ABDATE:2002-03-04",
        "PHOTO;ENCODING=b;TYPE=JPEG:AAAA\nLOGO;BASE64:ab+/=\nPHOTO:zz",
        "PHOTO\nfoo;ENCODING=B;x:QUJD\nX-MS-CARDPICTURE;TYPE=base64base64:abc",
        "PHOTO;ENCODING=b\n;x:AA\nPHOTO;BASE64;:A B",
        "PHOTO;VALUE=uri:http://a/b.jpg\nLOGO;value=URL;type=png:x\nPHOTO;VALUE=uris:x\nPHOTO;VALUE=url_x:y",
        "PHOTO;TYPE=JPEG;VALUE=URI:https://example.com/p.jpg\nPHOTO;VALUE=uri:",
        "DTSTART:20240101\nDTSTART;VALUE=DATE:20240101Z\nDTSTART:20240101T100000z\nDTSTART:2024010",
        "dtstart;TZID=Europe/Paris:20240101t100000\nSTATUS:\nSTATUS:TENTATIVE\nRRULE:FREQ=DAILY;COUNT=2",
        "",
        "\n\n",
        "TEL:1\n",
        "X-ABShowAs:COMPANY\nx-abshowas:company \n",
    };
    // Texts are checked in order and the first mismatch stops the test.
    for (const char* text : texts) expectSameAsPattern(text);
}

// Texts are built from pieces that touch the rules' boundaries, so random joins form near-miss
// lines such as a name followed directly by a colon or a line feed in mid-parameter.
TEST(CardLinesTest, RandomLinesGiveThePatternsGroups) {
    const std::vector<std::string> pieces = {
        "N",
        "n",
        "FN",
        "ORG",
        "TEL",
        "tel",
        "ADR",
        "item1.",
        "ITEM1.",
        "a.",
        "X-",
        "x-aim",
        "X-YAHOO",
        "X-ABLabel",
        "X-ALabel",
        "Label",
        "X-ABDATE",
        "x-anniversary",
        "BDAY",
        "PHOTO",
        "LOGO",
        "BASE64",
        "ENCODING=b",
        "VALUE=uri",
        "VALUE=url",
        ";",
        ":",
        ";",
        ":",
        ";",
        "\n",
        "\n",
        "\n",
        " ",
        "a",
        "Doe",
        "1990-01-01",
        "20240101",
        "T",
        "100000",
        "Z",
        "z",
        "STATUS",
        "RRULE",
        "DTSTART",
        "TYPE=HOME",
        "X-SOCIALPROFILE;type=",
        "x-apple:",
        "X-ABShowAs:COMPANY",
        "=",
        "/",
        "_",
        "-",
        "AAAA",
    };
    // A fixed seed builds the same 3000 texts on every run, so a failing text can be reproduced.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    // At least one piece per text, up to 24, so texts range from a lone name to several lines.
    std::uniform_int_distribution<int> length(1, 24);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        const int n = length(random);
        for (int k = 0; k < n; ++k) text += pieces[pick(random)];
        expectSameAsPattern(text);
        // Stops at the first text that failed fatally in the helper instead of reporting the same
        // fault for the remaining texts.
        if (HasFatalFailure()) return;
    }
}

// Non-ASCII bytes and line ends other than "\n" make a text not plain, leaving it to the patterns.
TEST(CardLinesTest, TextsOutsideAsciiOrWithOtherLineEndsAreLeftToThePatterns) {
    struct Case {
        const char* text;
        bool plain;
    };
    const Case cases[] = {
        {"TEL:1\nN:a;b", true},           {"N:M\xC3\xBCller;Hans", false},  // ü
        {"NIC\xE2\x84\xAANAME:x", false},                                   // the Kelvin sign folds to k
        {"TEL:1\rN:a;b", false},          {"TEL:1\vN:a;b", false},         {"TEL:1\fN:a;b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CardLines(c.text).plain(), c.plain) << c.text;
}

// `ruleValue` must find a key only where `\b` would: a letter, digit or "_" right before the key
// blocks it, while ";" or "-" does not.
TEST(CardLinesTest, RuleValuesAsTheWordBoundaryPatternFindsThem) {
    const char* const rules[] = {"FREQ=DAILY;COUNT=3",
                                 "XFREQ=1;FREQ=WEEKLY",
                                 "freq=monthly",
                                 "INTERVAL=2;FREQ",
                                 "FREQ=;X",
                                 "A;FREQ=YEARLY\nFREQ=DAILY",
                                 "_FREQ=1",
                                 "1FREQ=2;-FREQ=3"};
    for (const char* rule : rules) {
        for (const char* key : {"FREQ", "COUNT", "INTERVAL"}) {
            const auto m = TextPattern(std::string("\\b") + key + "=([^;\\n]*)", kLines).first(rule);
            const auto byHand = vcard::ruleValue(rule, key);
            // Presence is compared on its own first, so a value is compared only when both sides
            // found the key.
            EXPECT_EQ(byHand.has_value(), m.has_value()) << rule << " " << key;
            if (m && byHand) {
                // Group 1 is everything after "=" up to ";" or a line feed, and may be empty as in
                // "FREQ=;X".
                EXPECT_EQ(*byHand, m->g(1)) << rule << " " << key;
            }
        }
    }
}

}  // namespace
}  // namespace tesmora::test

namespace tesmora::test {
namespace {

// The classification's card and event blocks in ASCII texts, against the expressions.
TEST(CardLinesTest, BlocksAsTheClassificationPatternsFindThem) {
    // The lazy `.*?` makes the first END after a BEGIN close the block, even across any line ends.
    const TextPattern block("BEGIN:VCARD.*?END:VCARD", 9);  // case-insensitive, "." matching line ends
    // Under the line flags `$` also accepts a line end right after END, which `blockOnOneLine`
    // must match.
    const TextPattern oneLine("BEGIN:VCARD.*?END:VCARD$", kLines);
    const std::vector<std::string> pieces = {"BEGIN:VCARD", "begin:vcard", "END:VCARD", "end:VCard", "N:a",
                                             "\n",          "\r\n",        "\r",        "\v",        "\f",
                                             " ",           "x",           "BEGIN:",    "END:",      "VCARD"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    // Zero pieces is allowed, so the empty text is among the cases.
    std::uniform_int_distribution<int> length(0, 12);
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        const int n = length(random);
        for (int k = 0; k < n; ++k) text += pieces[pick(random)];
        // The byte-level pieces "\r", "\v" and "\f" make these texts not plain, unlike the texts
        // of the rule tests.
        const auto expected = block.first(text);
        const auto byHand = vcard::firstBlock(text, "begin:vcard", "end:vcard");
        // Presence is checked before the text, so a block found on only one side fails here.
        ASSERT_EQ(byHand.has_value(), expected.has_value()) << text;
        if (expected) {
            // Group 0 is the whole match, BEGIN through END inclusive, which the hand reader's
            // block must equal byte for byte.
            ASSERT_EQ(std::string(*byHand), expected->g(0)) << text;
        }
        // `blockOnOneLine` is checked on every text, whether or not a block was found.
        ASSERT_EQ(vcard::blockOnOneLine(text, "begin:vcard", "end:vcard"), oneLine.found(text)) << text;
    }
}

}  // namespace
}  // namespace tesmora::test
