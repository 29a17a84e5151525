// International host names and the percent-escaping of addresses and query values.
#include "parsing/SBPunyCode.h"

#include <gtest/gtest.h>

namespace tesmora {
namespace {

TEST(PunyCode, HostNamesToAsciiForm) {
    struct Case {
        std::string host;
        std::string ascii;
    };
    const std::vector<Case> cases = {
        {"bücher", "xn--bcher-kva"},
        {"www.bücher.de", "www.xn--bcher-kva.de"},
        {"münchen.DE", "xn--mnchen-3ya.DE"},
        {"Example.COM", "Example.COM"},     // ASCII labels are kept as written
        {"BÜCHER.de", "xn--bcher-kva.de"},  // other labels are case folded first
        {"www.MÜNCHEN.DE", "www.xn--mnchen-3ya.DE"},
        {"\uFF21\uFF22\uFF23.de", "abc.de"},  // full-width letters map to ASCII
        {"under_score:8080.a-b", "under_score:8080.a-b"},
        {".bücher.de", "xn--bcher-kva.de"},  // a leading dot vanishes
        {"a..b", "a..b"},                    // inner empty labels stay
        {"\U0001F600", "xn--e28h"},          // outside the BMP: one code point
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(stringToIDN(c.host), c.ascii) << c.host;
}

TEST(PunyCode, AsciiFormToHostNames) {
    EXPECT_EQ(stringFromIDN("www.xn--bcher-kva.de"), "www.bücher.de");
    EXPECT_EQ(stringFromIDN("xn--e28h"), "\U0001F600");
    EXPECT_EQ(stringFromIDN("XN--bcher-kva.de"), "XN--bcher-kva.de");  // only the lower-case prefix
    EXPECT_EQ(stringFromIDN("plain.example"), "plain.example");
    // A label that does not decode leaves the whole text unchanged.
    EXPECT_EQ(stringFromIDN("ok.xn--\u00FC.de"), "ok.xn--\u00FC.de");
    for (const std::string host : {"bücher.example", "ñandú.example.org", "\u4E2D\u6587.cn"})
        EXPECT_EQ(stringFromIDN(stringToIDN(host)), host);
}

TEST(PercentEncoding, DefaultModeEscapesTheRestOnly) {
    EXPECT_EQ(urlEncodeWithPunyCode("http://bücher.de/a b(c)@é/x?y=1&z=2+3;k:v%20#frag", true, false, false),
              "http://xn--bcher-kva.de/a%20b%28c%29%40%C3%A9/x?y=1&z=2+3;k:v%20#frag");
    EXPECT_EQ(urlEncodeWithPunyCode("http://h.example/*'$,[]!~_-.", false, false, false),
              "http://h.example/%2A%27%24%2C%5B%5D!~_-.");
    // The host is converted only with the first switch and is never escaped.
    EXPECT_EQ(urlEncodeWithPunyCode("http://bücher.de/", false, false, false), "http://bücher.de/");
    EXPECT_EQ(urlEncodeWithPunyCode("http://a\"b.example/", false, false, false), "http://a\"b.example/");
    // Characters that may never stand in a URL.
    EXPECT_EQ(urlEncodeWithPunyCode("http://h/<>\\^`{|}\t\x7f", false, false, false),
              "http://h/%3C%3E%5C%5E%60%7B%7C%7D%09%7F");
}

TEST(PercentEncoding, AllNonAlphanumericMode) {
    EXPECT_EQ(urlEncodeWithPunyCode("https://bücher.de:8080/a/b?x=1&y=2", true, true, false),
              "https://xn--bcher-kva.de%3A8080%2Fa%2Fb%3Fx%3D1%26y%3D2");
    EXPECT_EQ(urlEncodeWithPunyCode("https://a.example/p", false, true, true), "https%3A%2F%2Fa.example%2Fp");
    // Without the second switch the third has no effect.
    EXPECT_EQ(urlEncodeWithPunyCode("https://a.example/p", false, false, true), "https://a.example/p");
}

TEST(PercentEncoding, OnlyHttpAddressesAreRebuilt) {
    EXPECT_EQ(urlEncodeWithPunyCode("HTTPS://A.example/a b", true, false, false), "HTTPS://A.example/a%20b");
    for (const std::string text : {"ftp://a.example/a b", "a.example/a b", "", " http://a/ b", "mailto:a b"})
        EXPECT_EQ(urlEncodeWithPunyCode(text, true, true, true), text) << text;
}

TEST(PercentEncoding, AnAddressEndsAtItsFirstLineBreak) {
    EXPECT_EQ(urlEncodeWithPunyCode("http://a.example/x y\nmore text", true, false, false), "http://a.example/x%20y");
    // Also when the line holds only the host.
    EXPECT_EQ(urlEncodeWithPunyCode("http://bücher.example\nmore/text", true, false, false),
              "http://xn--bcher-kva.example");
    EXPECT_EQ(urlEncodeWithPunyCode("http://a.example\r\n/x", true, false, false), "http://a.example");
}

TEST(PercentEncoding, QueryValues) {
    EXPECT_EQ(urlEncodeForQueryString("a b&c\nd\re"), "a%20b%26c%0Ad%0De");
    EXPECT_EQ(urlEncodeForQueryString("!*'();:@&=+$,/?%#[]"),
              "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D");
    EXPECT_EQ(urlEncodeForQueryString("Az09-_.~"), "Az09-_.~");
    EXPECT_EQ(urlEncodeForQueryString("é"), "%C3%A9");
    EXPECT_EQ(urlEncodeForQueryString(""), "");
}

}  // namespace
}  // namespace tesmora
