// The classification checks made by hand give the answers of the expressions they stand for: a
// table of edge cases and several thousand random texts, each answered by both; and the characters
// case folding lets stand for ASCII letters are exactly those the checks leave to the expressions.
#include <gtest/gtest.h>

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "parsing/CodeParser.h"
#include "parsing/HandPatterns.h"
#include "parsing/TextPattern.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"

namespace tesmora {
namespace {

// Default options for a Check: letters match without regard to case, and ^ and $ match at every
// line boundary as well as at the ends of the text.
constexpr int kLines = platform::kRegexCaseInsensitive | platform::kRegexAnchorsMatchLines;
// Also case-insensitive, but dot matches line ends too, so a trailing (.*) can run across lines;
// the smtp, matmsg and text message expressions use this.
constexpr int kDotAll = platform::kRegexCaseInsensitive | platform::kRegexDotMatchesLineSeparators;

// Pairs an expression with the check written by hand that must answer for it; byHand gets the text
// and which groups to fill, and returns an Answer that is empty when it cannot tell, and otherwise
// holds a match or no match.
struct Check {
    const char* name;
    const char* expression;
    std::function<handpatterns::Answer(std::string_view, handpatterns::Groups)> byHand;
    // Options the expression is compiled with in expectSameAnswer; only the entries that name
    // kDotAll differ.
    int options = kLines;
};

// Built once as a function-local static; expectSameAnswer finds each compiled expression by the
// Check's position here, so entries keep their order and must not be copied out before use.
const std::vector<Check>& checks() {
    static const std::vector<Check> all = {
        {"web address", R"(\A(URL:)?(https?://.+)$)", handpatterns::webAddress},
        {"www address", R"(\A(URL:)?(www\.[a-zA-Z0-9-]+\..*))", handpatterns::wwwAddress},
        {"app address", R"(\A([a-zA-Z0-9-]+:)//.*$)", handpatterns::appAddress},
        {"geo line", R"(^GEO(;CHARSET=[^:]*)?:([0-9.-]*)(;|,)([0-9.-]*)$)", handpatterns::geoLine},
        {"mecard", R"(\AMECARD:.*$)", handpatterns::meCard},
        {"telephone", R"(\ATEL:(//)?(.+)$)", handpatterns::telephone},
        {"mailto", R"(\Amailto:([^?]*)(\?.*)?)", handpatterns::mailto},
        {"encrypted text", "\\AENC(;[^:\n]*)?:(.+)$", handpatterns::encryptedText},
        {"bookmark", R"(\AMEBKM:TITLE:(.*);URL:(.+)$)", handpatterns::bookmark},
        {"venue app link", R"(\Afoursquare://venue/([a-zA-Z0-9]+)$)", handpatterns::venueAppLink},
        {"foursquare link", R"(\Afoursquare://(.*)$)", handpatterns::foursquareLink},
        {"smtp mail", R"(\ASMTP:([^:]*):([^:]*):(.*))", handpatterns::smtpMail, kDotAll},
        {"matmsg", R"(\AMATMSG:.*)", handpatterns::matMsg, kDotAll},
        {"store link", R"(\A(itms([a-z0-9-]+)?:)//(.*)$)", handpatterns::storeLink},
        {"facebook link", R"(\Afb://(.+)$)", handpatterns::facebookLink},
        {"yelp link", R"(\A(yelp|yelp4):///?(.*)$)", handpatterns::yelpLink},
        {"gowalla link", R"(\Agowalla://(.*)$)", handpatterns::gowallaLink},
        {"stream link", R"(\Astrmindx(http|rtsp|rtmp)://(.*)$)", handpatterns::streamLink},
        {"messenger pin", R"(\Abbm:([a-z0-9]{8})00000000(.*)$)", handpatterns::messengerPin},
        {"wifi", R"(\AWIFI:(.*)$)", handpatterns::wifiNetwork},
        {"market link", R"(\Amarket://(.*)$)", handpatterns::marketLink},
        {"data link", R"(\Adata:[a-z0-9]+/[a-z0-9]+;.*$)", handpatterns::dataLink},
        {"text message with a query", R"(\A(?!SMS(?:TO)?:(?://)?[^?:]*:)(S|M)MS(TO)?:(//)?([^?]*)(\?.*))",
         handpatterns::textMessageWithQuery, kDotAll},
        {"text message", R"(\ASMS(TO)?:(//)?([^:]+):?(.*)?)", handpatterns::textMessage, kDotAll},
        {"query field", R"((\?|&)body=([^&]*))",
         [](std::string_view t, handpatterns::Groups g) {
             // The arguments spell out (\?|&)body=([^&]*): either opener, the key matched without
             // regard to case, '=' after it, and a value running up to the next '&'.
             return handpatterns::firstField(t, "?&", "body", '=', '&', g);
         }},
        {"message field", R"((:|;)SUB:([^;]*))",
         [](std::string_view t, handpatterns::Groups g) {
             // The same shape for (:|;)SUB:([^;]*): openers ':' or ';', key "sub", ':' after it,
             // value up to ';'.
             return handpatterns::firstField(t, ":;", "sub", ':', ';', g);
         }},
    };
    // A reference to the static vector, so element addresses stay fixed for the pointer arithmetic
    // in expectSameAnswer.
    return all;
}

// Renders an answer so two answers compare as strings and a failure prints readably; "no match"
// when there is none.
std::string describe(const std::optional<MatchGroups>& m) {
    if (!m) return "no match";
    std::string out;
    // A present group is bracketed and an absent one is "-", so groups {"ab", absent, ""} give
    // "[ab]-[]"; an empty group and an absent group stay distinct.
    for (const auto& g : m->groups) out += g ? "[" + *g + "]" : std::string("-");
    return out;
}

// The answer a check gives for the parts only: the same as for every group, with group 0 left
// empty.
std::string describeParts(handpatterns::Answer all) {
    // The check declined, so the text is left to the expression.
    if (!all) return "cannot tell";
    if (*all && !(*all)->groups.empty()) (*all)->groups.front() = std::string();
    return describe(*all);
}

// Compares the check with its expression on the text; returns whether the check could tell.
bool expectSameAnswer(const Check& check, const std::string& text) {
    // Compiled expressions are cached across calls and tests, built lazily on the first call in
    // the same order as checks().
    static std::vector<std::unique_ptr<TextPattern>> patterns;
    if (patterns.empty())
        for (const Check& c : checks()) patterns.push_back(std::make_unique<TextPattern>(c.expression, c.options));
    // Position of the check in checks(); this only holds when check refers to an element of that
    // vector, never to a copy.
    const auto index = static_cast<std::size_t>(&check - checks().data());
    // The same text is asked twice, once for every group and once for the parts only, so the two
    // modes can be compared.
    const handpatterns::Answer byHand = check.byHand(text, handpatterns::Groups::All);
    const handpatterns::Answer parts = check.byHand(text, handpatterns::Groups::Parts);
    // The Parts answer must equal the full answer with group 0 blanked; this includes both saying
    // "cannot tell" on the same texts.
    EXPECT_EQ(parts ? describe(*parts) : "cannot tell", describeParts(byHand))
        << check.name << " (parts) on \"" << platform::printableText(text) << "\"";
    // The next checks cut their groups into storage that held these (groups of other lengths,
    // some absent): they must answer as with storage of their own.
    for (const handpatterns::Answer* given : {&byHand, &parts})
        if (*given && **given) handpatterns::giveBack(MatchGroups(***given));
    // A check that cannot tell has nothing to compare; returning false lets callers count how
    // often the checks answered themselves.
    if (!byHand) return false;
    // The check must give the same groups as the expression's first match, or "no match" where the
    // expression finds none.
    EXPECT_EQ(describe(*byHand), describe(patterns[index]->first(text)))
        << check.name << " on \"" << platform::printableText(text) << "\"";
    return true;
}

// Every check is run on every text below, so each check also meets texts aimed at the others.
TEST(HandPatternsTest, EdgeCasesAnswerAsTheExpressions) {
    // Texts split into two literals stop a hex escape from swallowing the hex digit that follows
    // it ('e' or 'b'), since a C++ \x escape takes every hex digit after it.
    const std::vector<std::string> texts = {
        "",
        "http://x",
        "http://",
        "https://",
        "HTTPS://Example.COM/Path",
        "URL:http://example.com",
        "url:HTTP://example.com\nsecond line",
        "URL:ftp://example.com",
        "URL:",
        "httpx://example.com",
        "https:/x",
        "http://a\r\nb",
        "http://a\xC2\x85rest",
        "http://\xE2\x80\xA8x",
        "http://caf\xC3\xA9.example/\xE2\x80\xA9next",
        "htt\xC5\xBF://long-s",  // a long s where "s" or "p" is compared
        "http\xC5\xBF://long-s",
        "\xE2\x84\xAA://kelvin",
        "www.example.com",
        "www.example",
        "WWW.a.b",
        "www..com",
        "www.-.x",
        "URL:www.example.com/x\ny",
        "URL:www.x",
        "www.caf\xC3\xA9.com",
        "www.\xE2\x84\xAA"
        "elvin.com",
        "www.\xC3\xA9xample.com",
        "someapp://open?x=1",
        "some_app://x",
        "a-b-9://",
        "://x",
        "x:/y",
        "x://\nnext",
        "app:://x",
        "GEO:48.85;2.29",
        "geo:48.85,2.29",
        "GEO:;",
        "GEO:1;2;3",
        "GEO:1;2 ",
        "GEO;CHARSET=UTF-8:1,2",
        "GEO;charset=:1,2",
        "GEO;CHARSET=x\ny:1;2",
        "GEO;CHARSETX:1,2",
        "GEO;X=1:1,2",
        "first line\nGEO:1,2\nthird",
        "first line\r\nGEO:1,2\r\n",
        "geology:1,2",
        "a GEO:1,2",
        "x\xE2\x80\xA8GEO:1,2\xC2\x85",
        "GEO:1,2\nGEO:3,4",
        "GEO:a,b\nGEO:3,4",
        "MECARD:N:Doe;;",
        "mecard:\nN:x",
        "MECARD",
        "MECARDN:x",
        "TEL:+1 555",
        "tel://+1555",
        "TEL://",
        "TEL://\nx",
        "TEL:",
        "TEL:\n1",
        "TEL:/1",
        "mailto:a@b.c",
        "MAILTO:a@b.c?subject=x&body=y\nz",
        "mailto:",
        "mailto:?",
        "mailto:a\nb?c\nd",
        "ENC:abc",
        "enc;x=1:abc",
        "ENC;x\n:abc",
        "ENC;x",
        "ENC:",
        "ENC:\nabc",
        "ENCX:abc",
        "ENC;a;b:c:d",
        "MEBKM:TITLE:Example;URL:http://example.com;;",
        "MEBKM:TITLE:a;URL:b;URL:c",
        "MEBKM:TITLE:a;URL:b;URL:",
        "MEBKM:TITLE:;URL:x\n;URL:y",
        "mebkm:title:x;url:",
        "MEBKM:TITLE:x",
        "foursquare://venue/4b0588f1f964a52079c525e3",
        "foursquare://venue/4b05-88",
        "foursquare://venue/",
        "foursquare://venue/abc\r\nx",
        "foursquare://checkins",
        "FOURSQUARE://\n",
        "SMTP:a@b.c:Subject:Body text",
        "SMTP:a:b",
        "smtp:\n:\n:\n",
        "MATMSG:TO:a;;\nmore",
        "MATMSG",
        "itms-apps://store.example/app/id123",
        "itms://x",
        "itmsx:/x",
        "ITMS9-://\n",
        "itms:",
        "fb://profile/123",
        "fb://",
        "fb://\nx",
        "yelp:///biz/some-place",
        "yelp://x",
        "yelp4:///x",
        "YELP4://\n",
        "yelp5://x",
        "yelp:/x",
        "gowalla://spots/1",
        "strmindxhttp://stream.example/live",
        "strmindxRTSP://x",
        "strmindxrtmp:/x",
        "strmindxftp://x",
        "bbm:1234abcd00000000John",
        "bbm:1234ABCD00000000",
        "bbm:1234abc00000000x",
        "bbm:0000000000000000\nx",
        "bbm:1234-bcd00000000",
        "WIFI:S:Home;T:WPA;P:secret;;",
        "wifi:\nx",
        "market://search?q=pname:com.example",
        "data:text/plain;base64,SGVsbG8=",
        "data:text/;x",
        "data:/plain;x",
        "data:text-x/plain;x",
        "DATA:a/b;\nc",
        "data:a/b",
        "sms:+15551234?body=Hello%20there",
        "SMSTO:+15551234:Hello there",
        "smsto:+1:what? now",
        "SMS:+1?x:y",
        "SMS:+1:x?y",
        "MMS:+1:x?y",
        "mmsto://+1?body=x\ny",
        "SMSTO://?",
        "SMS://",
        "SMS:///x",
        "SMS://:x",
        "SMS:",
        "SMS::x",
        "SMSTO:",
        "SMSTOP:1?x",
        "SMST:1?x",
        "smsto:1",
        "sms:1\n2:3\n4",
        "sms:1:",
        "MMS:?",
        "\xC5\xBFms:1?x",
        "SM\xEF\xAC\x85O:1?x",
        "mailto:x?subject=a&body=b&body=c",
        "mailto:x?BODY=a\nb&c",
        "mailto:x&body=",
        "mailto:x?bodyx=1&body=2",
        "mailto:x?bod",
        "mailto:x?\xC3\x9F"
        "body=1",
        "mailto:x?bo\xE2\x84\xAAy=1&body=2",
        "MATMSG:TO:a;SUB:Hi;BODY:x;;",
        "MATMSG:SUB:;SUB:b;;",
        "MATMSG:TO:a;sub:b",
        "MATMSG:TO:a;SUBJECT:b;SUB:c;;",
        "MATMSG:TO:a;SUB:caf\xC3\xA9\nx;",
        "MATMSG:TO:a;SUB:\xFF;",
    };
    // The value expectSameAnswer returns is ignored here; this test counts nothing and only
    // compares answers.
    for (const Check& check : checks())
        for (const std::string& text : texts) expectSameAnswer(check, text);
}

// Texts put together from pieces that matter to the expressions, with characters outside ASCII,
// line ends of every kind and ill-formed bytes among them.
TEST(HandPatternsTest, RandomTextsAnswerAsTheExpressions) {
    // Pieces are joined at random after an optional head; they cover scheme words in both cases,
    // separators, digits, every kind of line end and bytes that are not valid UTF-8.
    const std::vector<std::string> pieces = {
        "http",
        "HTTPS",
        "s",
        "://",
        "URL:",
        "url:",
        "www.",
        "WWW.",
        "GEO",
        "geo",
        "MECARD:",
        "TEL:",
        "tel:",
        "//",
        "mailto:",
        "ENC",
        ";",
        ":",
        ",",
        ".",
        "-",
        "?",
        "=",
        "CHARSET=",
        "charset=",
        "1",
        "48.8",
        "-2.3",
        "a",
        "Z",
        "x9",
        " ",
        "\n",
        "\r",
        "\r\n",
        "\x0B",
        "\x0C",
        "\xC2\x85",
        "\xE2\x80\xA8",
        "\xE2\x80\xA9",
        "\xC3\xA9",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\xC5\xBF",
        "\xE2\x84\xAA",
        "\xEF\xAC\x81",
        "\xC3\x9F",
        "\xFF",
        "\xC3",
        "_",
        "/",
        "00000000",
        "abcd1234",
        "rtsp",
        "venue/",
        "4",
        ";URL:",
        "TITLE:",
        "text",
        "SMS",
        "MMS",
        "TO",
        "to:",
        "body=",
        "BODY=",
        "&",
        "SUB:",
        "sub",
    };
    // Most texts start with a word one of the checks looks for, as the texts that reach them do.
    const std::vector<std::string> heads = {
        "http",
        "HTTPS",
        "URL:",
        "www.",
        "GEO",
        "MECARD:",
        "TEL:",
        "mailto:",
        "ENC",
        "MEBKM:TITLE:",
        "foursquare://venue/",
        "foursquare://",
        "SMTP:",
        "MATMSG:",
        "itms",
        "fb://",
        "yelp",
        "yelp4",
        "gowalla://",
        "strmindx",
        "bbm:",
        "WIFI:",
        "market://",
        "data:",
        "SMS",
        "smsto:",
        "MMS:",
        "mailto:x?",
    };
    // A fixed seed keeps the texts the same on every run, and each failure prints the text through
    // printableText so it can be rebuilt.
    std::mt19937 random(43);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<std::size_t> pickHead(0, heads.size() - 1);
    std::uniform_int_distribution<int> length(0, 9);
    // Counts (check, text) pairs the check answered itself; at the end it must exceed 80% of 6000
    // texts times the 26 checks, that is 124800.
    int told = 0;
    for (int i = 0; i < 6000; ++i) {
        std::string text;
        // Three texts in four begin with a head; every fourth (i % 4 == 0) is made of pieces only.
        if (i % 4 != 0) text = heads[pickHead(random)];
        // Zero to nine pieces follow, so a bare head and the empty text both occur.
        const int n = length(random);
        for (int k = 0; k < n; ++k) text += pieces[pick(random)];
        // The bool from expectSameAnswer adds 1 only when the check could tell.
        for (const Check& check : checks()) told += expectSameAnswer(check, text) ? 1 : 0;
        // The checks that tell only whether there is a match agree with the full checks.
        for (const auto& [full, whether] : {std::pair{&handpatterns::matMsg, &handpatterns::isMatMsg},
                                            std::pair{&handpatterns::wifiNetwork, &handpatterns::isWifiNetwork}}) {
            // Each pair holds the full check and its whether-only form; both are run on the same
            // text.
            const handpatterns::Answer answer = full(text, handpatterns::Groups::All);
            const std::optional<bool> isMatch = whether(text);
            // The whether-only form must decline on exactly the texts the full check declines on.
            EXPECT_EQ(isMatch.has_value(), answer.has_value()) << platform::printableText(text);
            if (isMatch && answer) {
                // Where both tell, the bool must be whether the full check found a match.
                EXPECT_EQ(*isMatch, answer->has_value()) << platform::printableText(text);
            }
        }
        // The card check tells also over ill-formed bytes (the card case cuts no group), and
        // wherever the full check tells, it answers the same.
        if (const handpatterns::Answer card = handpatterns::meCard(text, handpatterns::Groups::All)) {
            // Only texts the full card check answers are compared; where it declines, nothing is
            // asserted here about isMeCard.
            EXPECT_EQ(handpatterns::isMeCard(text), std::optional<bool>(card->has_value()))
                << platform::printableText(text);
        }
    }
    // Most answers come from the checks; the rest were left to the expressions.
    EXPECT_GT(told, 6000 * static_cast<int>(checks().size()) * 8 / 10);
}

// A word read eight bytes at once: every byte value at every place of the word, in texts of eight
// bytes and more, answers as the byte-by-byte comparison (ASCII letters in either case, every
// other byte as it is); a shorter text, or one with a byte outside ASCII, is left to that
// comparison.
TEST(HandPatternsTest, WordsReadEightBytesAtOnceAnswerAsByteByByte) {
    // The reference comparison: a text under eight bytes never counts as a match, and otherwise
    // each word byte is compared with the text byte after folding only ASCII A to Z to lower case,
    // so the word must be written in lower case.
    const auto sameByHand = [](std::string_view text, std::string_view word) {
        if (text.size() < 8) return false;
        for (std::size_t k = 0; k < word.size(); ++k) {
            const auto c = static_cast<unsigned char>(text[k]);
            if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != static_cast<unsigned char>(word[k])) return false;
        }
        return true;
    };
    // Built at compile time from the lowercase word, which is why it can be static constexpr.
    static constexpr handpatterns::AsciiWord kMeCard("mecard:");
    static constexpr handpatterns::AsciiWord kWifi("wifi:");
    // Exactly eight bytes, so this word fills a whole eight-byte read with no bytes left over.
    static constexpr handpatterns::AsciiWord kEight("url:http");
    const std::pair<const handpatterns::AsciiWord*, std::string_view> words[] = {
        {&kMeCard, "mecard:"}, {&kWifi, "wifi:"}, {&kEight, "url:http"}};
    // The bases cover a match in the word's own case, mixed case, another word, an exact
    // eight-byte word, and the bare word; the bare "wifi:" or "mecard:" is under eight bytes and
    // so never matches.
    for (const auto& [bits, word] : words) {
        for (const std::string& base : {std::string(word) + "N:x;;", std::string("MeCaRd:N:"), std::string("WIFI:S:x"),
                                        std::string("URL:HTTP"), std::string(word)}) {
            EXPECT_EQ(handpatterns::startsWithAsciiWord(base, *bits), sameByHand(base, word)) << base << " " << word;
            // Only places inside both the word and the base are changed; bytes after the word
            // cannot affect the answer.
            for (std::size_t at = 0; at < word.size() && at < base.size(); ++at) {
                // Every one of the 256 byte values is put at the place, including upper-case
                // letters, bytes at or above 0x80 and zero.
                for (int b = 0; b < 256; ++b) {
                    std::string text = base;
                    text[at] = static_cast<char>(b);
                    // ASSERT stops the test at the first wrong byte rather than reporting
                    // thousands of failures.
                    ASSERT_EQ(handpatterns::startsWithAsciiWord(text, *bits), sameByHand(text, word))
                        << platform::printableText(text) << " " << word << " byte " << b << " at " << at;
                    // Sure to differ only where eight ASCII bytes are read.
                    const bool eightAscii = text.size() >= 8 && std::all_of(text.begin(), text.begin() + 8, [](char c) {
                                                return static_cast<unsigned char>(c) < 0x80;
                                            });
                    // differsFromAsciiWord must be true exactly when eight ASCII bytes were read
                    // and they do not match; with a short text or a byte at or above 0x80 it must
                    // be false even where the word does not match.
                    ASSERT_EQ(handpatterns::differsFromAsciiWord(text, *bits), eightAscii && !sameByHand(text, word))
                        << platform::printableText(text) << " " << word << " byte " << b << " at " << at;
                }
            }
        }
    }
}

// The addresses of the outside services, with the parser's default hosts and with others: valid
// addresses and their pieces put together at random, answered by the checks and by the
// expressions (every group compared).
TEST(HandPatternsTest, ServiceAddressesAnswerAsTheExpressions) {
    // The host is bound into each lambda, so the same check is tested against expressions built
    // for its default host and for others.
    struct ServiceCheck {
        const char* name;
        std::string expression;
        std::function<handpatterns::Answer(std::string_view, handpatterns::Groups)> byHand;
    };
    // The last two entries use other hosts: one with a hyphen and a digit, one short host that
    // longer letter-and-dot runs may end in.
    const std::vector<ServiceCheck> serviceChecks = {
        {"map link", R"(\A(URL:)?(https?://)maps\.google\.com.*\bq=([0-9.-]+)(%2c|,)([0-9.-]+).*?%28(.*)%29)",
         [](std::string_view t, handpatterns::Groups g) { return handpatterns::mapLink(t, "maps.google.com", g); }},
        {"other map link", R"(\A(URL:)?(https?://)www\.bing\.com/maps/.*\bcp=([0-9.-]+)~([0-9.-]+))",
         [](std::string_view t, handpatterns::Groups g) { return handpatterns::altMapLink(t, "www.bing.com", g); }},
        {"tweet link", R"(\A(URL:)?(https?://([a-zA-Z\.]*)?twitter\.com/home.*(\?|\&)status=([^&]*)))",
         [](std::string_view t, handpatterns::Groups g) { return handpatterns::tweetLink(t, "twitter.com", g); }},
        {"video link",
         R"(\A(URL:)?(youtube://|https?://(([a-zA-Z\.]*)?youtube\.com/(watch.*(\?|\&)v=|v/)|youtu\.be/))([a-zA-Z0-9_-]+).*$)",
         [](std::string_view t, handpatterns::Groups g) {
             // The video check takes two hosts: the long host that precedes /watch or /v/, and the
             // short host whose path is the id.
             return handpatterns::videoLink(t, "youtube.com", "youtu.be", g);
         }},
        {"venue link", R"(\A(URL:)?https?://([a-zA-Z\.]*?)foursquare\.com/venue/([a-zA-Z0-9]+).*$)",
         [](std::string_view t, handpatterns::Groups g) { return handpatterns::venueLink(t, "foursquare.com", g); }},
        {"venue slug link", R"(\A(URL:)?https?://([a-zA-Z\.]*?)foursquare\.com/v/([^/]+/)?([a-zA-Z0-9]{24}).*$)",
         [](std::string_view t, handpatterns::Groups g) {
             return handpatterns::venueSlugLink(t, "foursquare.com", g);
         }},
        // A host with a hyphen and digits, and one run of letters and dots may end in.
        {"map link on another host",
         R"(\A(URL:)?(https?://)map-2\.example.*\bq=([0-9.-]+)(%2c|,)([0-9.-]+).*?%28(.*)%29)",
         [](std::string_view t, handpatterns::Groups g) { return handpatterns::mapLink(t, "map-2.example", g); }},
        {"tweet link on a short host", R"(\A(URL:)?(https?://([a-zA-Z\.]*)?t\.co/home.*(\?|\&)status=([^&]*)))",
         [](std::string_view t, handpatterns::Groups g) { return handpatterns::tweetLink(t, "t.co", g); }},
    };
    // At least one valid address for each service, so every check meets texts its expression
    // matches.
    const std::vector<std::string> valid = {
        "http://maps.google.com/maps?f=q&q=-33.8675%2C151.207+%28Cafe+Rio%20Bar%29",
        "http://www.bing.com/maps/?v=2&cp=47.6097~-122.3331&lvl=16",
        "http://twitter.com/home?status=Hello+world%21",
        "http://www.youtube.com/watch?v=dQw4w9WgXcQ&feature=share",
        "http://youtu.be/dQw4w9WgXcQ",
        "youtube://dQw4w9WgXcQ",
        "https://foursquare.com/venue/12345",
        "http://foursquare.com/v/cafe/4b0588f1f964a52079c525e3",
        "http://map-2.example/?q=1,2%28a%29",
        "https://x.t.co/home?status=a",
    };
    const std::vector<std::string> pieces = {
        "http://",
        "https://",
        "URL:",
        "youtube://",
        "maps.google.com",
        "www.bing.com",
        "twitter.com",
        "youtube.com",
        "youtu.be",
        "foursquare.com",
        "map-2.example",
        "t.co",
        "www.",
        "a.b.",
        "/",
        "/maps/",
        "/home",
        "/watch",
        "/v/",
        "/venue/",
        "?",
        "&",
        "q=",
        "Q=",
        "xq=",
        "cp=",
        "~",
        "status=",
        "v=",
        "V=",
        "-33.8",
        "151",
        ".",
        "-",
        ",",
        "%2C",
        "%2c",
        "%28",
        "%29",
        "name",
        "dQw4w9WgXcQ",
        "_-",
        "4b0588f1f964a52079c525e3",
        "cafe",
        "12345",
        "\n",
        "\r\n",
        "\r",
        "\x0B",
        " ",
        "\xC3\xA9",
        "\xE2\x84\xAA",
        "\xC2\x85",
        "\xFF",
    };
    // Compiled once, in the same order as serviceChecks, all with kLines.
    std::vector<std::unique_ptr<TextPattern>> expressions;
    for (const ServiceCheck& c : serviceChecks)
        expressions.push_back(std::make_unique<TextPattern>(c.expression, kLines));
    // A fixed seed keeps the 8000 texts the same on every run.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<std::size_t> pickValid(0, valid.size() - 1);
    std::uniform_int_distribution<int> length(0, 8);
    // Counts texts each expression matched where its check could tell; each count must end above
    // 50, so no check passes only on non-matches.
    std::vector<int> matches(serviceChecks.size(), 0);
    for (int i = 0; i < 8000; ++i) {
        // A valid address with pieces put in at one place, or pieces alone.
        std::string text = i % 3 == 0 ? std::string() : valid[pickValid(random)];
        std::string more;
        // Zero to eight pieces are joined into one run.
        for (int k = length(random); k > 0; --k) more += pieces[pick(random)];
        // The run goes in at one random place from 0 to the text's length, so the address may be
        // broken at its start, middle or end; an empty text takes it at 0 without drawing a
        // number.
        text.insert(text.empty() ? 0 : random() % (text.size() + 1), more);
        for (std::size_t c = 0; c < serviceChecks.size(); ++c) {
            const handpatterns::Answer byHand = serviceChecks[c].byHand(text, handpatterns::Groups::All);
            const handpatterns::Answer parts = serviceChecks[c].byHand(text, handpatterns::Groups::Parts);
            // ASSERT, so the first failing text stops the test.
            ASSERT_EQ(parts ? describe(*parts) : "cannot tell", describeParts(byHand))
                << serviceChecks[c].name << " (parts) on \"" << platform::printableText(text) << "\"";
            // No expression match is run where the check declined.
            if (!byHand) continue;
            const std::optional<MatchGroups> expected = expressions[c]->first(text);
            // Counted only where the check told, since only those texts are compared.
            matches[c] += expected ? 1 : 0;
            ASSERT_EQ(describe(*byHand), describe(expected))
                << serviceChecks[c].name << " on \"" << platform::printableText(text) << "\"";
        }
    }
    // Each check met texts its expression matches.
    for (std::size_t c = 0; c < serviceChecks.size(); ++c) EXPECT_GT(matches[c], 50) << serviceChecks[c].name;
}

// Every character outside ASCII that case folding (simple or full) turns into something holding
// an ASCII character is one the checks leave to the expressions, and no other is; the class of
// letters, digits and hyphens matched without regard to case holds no other character outside ASCII.
TEST(HandPatternsTest, TheCharactersThatFoldToAsciiAreExactlyThoseLeftToTheExpressions) {
    // ICU compiles the class of letters, digits and hyphens to match case-insensitively, as the
    // expressions do.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> letters(
        icu::RegexPattern::compile(UNICODE_STRING_SIMPLE("[a-zA-Z0-9-]"), UREGEX_CASE_INSENSITIVE, status));
    ASSERT_TRUE(U_SUCCESS(status));
    std::unique_ptr<icu::RegexMatcher> matcher(letters->matcher(status));
    int folding = 0;
    // Every code point above ASCII is tried; surrogate code points are skipped, as they are not
    // characters by themselves.
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const icu::UnicodeString one(c);
        icu::UnicodeString folded(one);
        folded.foldCase();
        // A character counts as folding to ASCII if its simple fold is below 0x80, or if any
        // UTF-16 unit of its full fold is; full folding can give more than one unit.
        bool foldsToAscii = u_foldCase(c, U_FOLD_CASE_DEFAULT) < 0x80;
        for (int32_t k = 0; k < folded.length(); ++k) foldsToAscii = foldsToAscii || folded.charAt(k) < 0x80;
        std::string utf8;
        one.toUTF8String(utf8);
        // The test reads a return equal to the character's UTF-8 length as the character being
        // left to the expressions.
        const bool leftToExpressions = handpatterns::foldingToAsciiAt(utf8, 0) == utf8.size();
        ASSERT_EQ(foldsToAscii, leftToExpressions) << std::hex << "U+" << c;
        // The same answer must come when the character sits between ASCII letters, so it is found
        // inside a text and not only at its start.
        ASSERT_EQ(leftToExpressions, handpatterns::holdsFoldingToAscii("x" + utf8 + "y")) << std::hex << "U+" << c;
        folding += foldsToAscii ? 1 : 0;
        matcher->reset(one);
        // Any character outside ASCII that the case-insensitive class matches must also be left to
        // the expressions.
        if (matcher->matches(status)) {
            EXPECT_TRUE(leftToExpressions) << std::hex << "U+" << c << " is a letter";
        }
    }
    // Pins the number of such characters at 19 in the ICU data used; a change in that data makes
    // this fail.
    EXPECT_EQ(folding, 19);
}

// A card written on one line is repaired as the expression that finds its property names repairs
// it: the line feeds go before the same places.
TEST(HandPatternsTest, OneLineCardsAreRepairedAsTheExpressionRepairsThem) {
    // Options 0 make the names case-sensitive, so "x-abshowas" is not a name; \b stops a match
    // inside a longer word, and the lookahead needs an optional ";..." and then ':' right after
    // the name.
    const TextPattern names(
        "\\b(?:N|FN|ORG|NICKNAME|TITLE|ROLE|TEL|EMAIL|URL|ADR|BDAY|NOTE|PHOTO|X-MS-CARDPICTURE|X-ABShowAs|"
        "X-ABRELATEDNAMES|X-ANNIVERSARY|X-ABDATE|GEO|SUMMARY|LOCATION|DESCRIPTION|DTSTART|DTEND|RRULE|STATUS|"
        "TRANSP|END)(?=(?:;[^:]*)?:)",
        0);
    // The reference repair puts a line feed before each name that neither starts the text nor
    // follows \n, \r, \v or \f, then trims each line.
    auto expected = [&](const std::string& text) {
        std::string work = text;
        // The starts are used as byte positions into text.
        const std::vector<int32_t> starts = names.starts(PatternSubject(text));
        // Insertion goes from the last start back to the first, so each insert leaves the earlier
        // positions valid.
        for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
            const auto at = static_cast<std::size_t>(*it);
            // The preceding byte is read from text, not work; as only later places have been
            // changed yet, the two agree there.
            if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r' && text[at - 1] != '\v' && text[at - 1] != '\f')
                work.insert(at, "\n");
        }
        std::string out;
        // Each line is trimmed of whitespace and line ends, then of leading and trailing ';', and
        // given a "\n"; e.g. " N:Doe;Jane;;; " becomes "N:Doe;Jane".
        for (const std::string& piece : platform::split(work, "\n")) {
            std::string line = platform::trimWhitespaceAndNewlines(piece);
            const std::size_t begin = line.find_first_not_of(';');
            // A line of only semicolons, or an empty one, becomes empty but still gets its "\n".
            line =
                begin == std::string::npos ? std::string() : line.substr(begin, line.find_last_not_of(';') - begin + 1);
            out += line + "\n";
        }
        return out;
    };
    // Pieces include names with and without a colon, a lower-case name, a name with a longer word
    // ("ADRX:") and parameters, so the lookahead and \b are both exercised.
    const std::vector<std::string> pieces = {
        "BEGIN:VCARD",
        " ",
        "N",
        "N:",
        "FN:",
        "NOTE:",
        "NICKNAME",
        "TEL;CELL:",
        "TEL",
        ";",
        ":",
        "x",
        "_",
        "9",
        "X-ABShowAs",
        "x-abshowas",
        "END:VCARD",
        "EMAIL;TYPE=HOME",
        "\n",
        "\r\n",
        "-",
        "ADR",
        "ADRX:",
        "#TESMORA_COLON#",
        "URL:http://a",
        "\t",
        "STATUS",
        "GEO:",
        "END",
        "ORG;",
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 16);
    // repairVCard is called on a const parser.
    const CodeParser parser;
    // Fixed texts come first: a whole card on one line, a single field, the empty text, and names
    // glued to other text.
    for (const std::string& text :
         {std::string("BEGIN:VCARD VERSION:3.0 N:Doe;Jane;;; FN:Jane Doe TEL;CELL:+15559876 END:VCARD"),
          std::string("N:a"), std::string(""), std::string("xN:a FN;b:c NOTE;x")})
        EXPECT_EQ(parser.repairVCard(text), expected(text)) << text;
    // 3000 random texts of zero to sixteen pieces, compared with ASSERT so the first difference
    // stops the test.
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        const int n = length(random);
        for (int k = 0; k < n; ++k) text += pieces[pick(random)];
        ASSERT_EQ(parser.repairVCard(text), expected(text)) << platform::printableText(text);
    }
}

// A field's value read on its own is the third group of the field read whole, and the check can
// tell exactly where it can tell the whole field (not over ill-formed bytes, nor where a character
// folds to the key's letters).
TEST(HandPatternsTest, FieldValuesAreTheFieldsThirdGroup) {
    // The pieces include bytes that are not UTF-8, letters outside ASCII and keys in mixed case,
    // so the checks decline on some texts.
    const std::vector<std::string> pieces = {"?body=", "&BODY=", ";SUB:",    ":sub:",    "?",          "&",
                                             "body",   "=",      ":",        ";",        "SuB",        "x",
                                             "\n",     "\xFF",   "\xC3\xA9", "\xC3\x9F", "b\u00F6dy=", "\xE2\x84\xAA"};
    struct Field {
        const char* openers;
        const char* key;
        char assign;
        char stop;
    };
    // The same two fields as "query field" and "message field" in checks().
    const Field fields[] = {{"?&", "body", '=', '&'}, {":;", "sub", ':', ';'}};
    std::mt19937 random(20261216);
    int untold = 0, told = 0, found = 0;
    for (int n = 0; n < 6000; ++n) {
        std::string text;
        // Zero to eight pieces per text.
        const int count = static_cast<int>(random() % 9);
        for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
        for (const Field& f : fields) {
            // The whole field has groups opener, value: in (\?|&)body=([^&]*) on "?body=hi&x",
            // group 1 is "?" and group 2 is "hi".
            const handpatterns::Answer whole = handpatterns::firstField(text, f.openers, f.key, f.assign, f.stop);
            const auto value = handpatterns::firstFieldValue(text, f.openers, f.key, f.assign, f.stop);
            const std::string shown = platform::printableText(text);
            // The value-only form must decline on exactly the texts the whole-field form declines
            // on.
            ASSERT_EQ(whole.has_value(), value.has_value()) << shown;
            if (!whole) {
                ++untold;
                continue;
            }
            ++told;
            // Both must agree on whether the field is present at all.
            ASSERT_EQ(whole->has_value(), value->has_value()) << shown;
            if (!*whole) continue;
            ++found;
            // The value must be group 2 of the whole field.
            EXPECT_EQ((*whole)->g(2), std::string(**value)) << shown;
        }
    }
    // Enough of each kind of answer to mean something.
    EXPECT_GT(found, 500);
    // Present and absent fields are both counted, as are declines, so no one kind of answer passes
    // the test alone.
    EXPECT_GT(told - found, 500);
    // The check must decline on enough texts for those cases to be tried.
    EXPECT_GT(untold, 100);
}

// The fields of several keys found in one pass are those found one key at a time: the same
// values, the same missing fields, and "cannot tell" for the same keys (a character that folds to
// a key's letter, ill-formed bytes in a field) while the other keys are still read.
TEST(HandPatternsTest, FieldsOfSeveralKeysInOnePassAreThoseOfEachKey) {
    // The pieces give several keys in both separators, mixed case and bytes that make some keys
    // undecidable.
    const std::vector<std::string> pieces = {";TO:",     ":to:",        ";SUB:",        ";cc:", ";BODY:", ":",  ";",
                                             "?cc=",     "&to=",        "&body=",       "=",    "x",      "\n", "\xFF",
                                             "\xC3\xA9", "\xC5\xBFub:", "\xE2\x84\xAA", "BOD"};
    struct Keys {
        const char* openers;
        std::vector<std::string_view> keys;
        char assign;
        char stop;
    };
    // One set of four keys with ':' and ';', and one of three keys with '=' and '&'.
    const Keys sets[] = {{":;", {"to", "sub", "cc", "body"}, ':', ';'}, {"?&", {"to", "cc", "body"}, '=', '&'}};
    std::mt19937 random(61216);
    int untold = 0, absent = 0, found = 0;
    for (int n = 0; n < 6000; ++n) {
        std::string text;
        const int count = static_cast<int>(random() % 10);
        for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
        const std::string shown = platform::printableText(text);
        for (const Keys& set : sets) {
            // firstFieldValues takes a braced list of keys, so the list is spelled out by size;
            // the results come back indexed in key order.
            const handpatterns::FieldValues all =
                set.keys.size() == 4
                    ? handpatterns::firstFieldValues(
                          text, set.openers, {set.keys[0], set.keys[1], set.keys[2], set.keys[3]}, set.assign, set.stop)
                    : handpatterns::firstFieldValues(text, set.openers, {set.keys[0], set.keys[1], set.keys[2]},
                                                     set.assign, set.stop);
            for (std::size_t k = 0; k < set.keys.size(); ++k) {
                const auto one = handpatterns::firstFieldValue(text, set.openers, set.keys[k], set.assign, set.stop);
                // A key must be undecidable in the one-pass read exactly when it is undecidable
                // alone, while the other keys are still read.
                ASSERT_EQ(all[k].has_value(), one.has_value()) << shown << " key " << set.keys[k];
                if (!one) {
                    ++untold;
                    continue;
                }
                ASSERT_EQ(all[k]->has_value(), one->has_value()) << shown << " key " << set.keys[k];
                if (!*one) {
                    ++absent;
                    continue;
                }
                ++found;
                // The values must match in bytes and, in the next check, also in their start
                // address, so both forms view the same place in text.
                EXPECT_EQ(**all[k], **one) << shown << " key " << set.keys[k];
                // The same place in the text, not only the same bytes.
                EXPECT_EQ((*all[k])->data(), (*one)->data()) << shown << " key " << set.keys[k];
            }
        }
    }
    // Each kind of answer must occur often enough for the comparison to mean something.
    EXPECT_GT(found, 1000);
    // Fields missing from a decidable text must also be common.
    EXPECT_GT(absent, 1000);
    // Undecidable keys must occur too, so keys left to the expressions are tested next to the keys
    // still read.
    EXPECT_GT(untold, 200);
}

}  // namespace
}  // namespace tesmora
