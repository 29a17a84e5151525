/*
 * Table-driven tests pin down three URL helpers: getting the scheme, the well-formedness check and
 * percent encoding. Each table row runs in turn and is tagged with its input, so a failure names
 * the URL that broke.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Url.h"

TEST(Url, SchemeIsLowerCasedAndOnlyFromItsCharacterSet) {
    struct Case {
        const char* url;
        const char* scheme;
    };
    // A scheme must start with a letter and then holds only letters, digits, "+", "-" and "." and
    // is lower-cased. "1http" and "ht tp" break that rule, and "://x" has nothing before the
    // colon. No "//" is needed after the colon, as "tel:123" shows.
    const Case cases[] = {
        {"HTTP://example.com", "http"},
        {"x-app+v1.2:go", "x-app+v1.2"},
        {"tel:123", "tel"},
        {"://x", ""},
        {"1http://x", ""},
        {"ht tp://x", ""},
        {"no scheme", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::urlScheme(c.url), c.scheme) << c.url;
}

TEST(Url, WellFormedTextHasOnlyUrlCharactersWholeEscapesAndOneFragment) {
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"http://a.b/c?d=%41&e#f", true}, {"myapp://x/test", true}, {"", false},           {"http://a b", false},
        {"http://a/%4", false},           {"http://a/%G1", false},  {"http://a/%", false}, {"http://a#b#c", false},
        {"http://a/\xC3\xA9", false},     {"http://a/\"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::isWellFormedUrl(c.url), c.ok) << c.url;
}

TEST(Url, PercentEncodingKeepsUnreservedAndTheGivenPunctuation) {
    EXPECT_EQ(platform::percentEncode("Az09-._~"), "Az09-._~");
    // With no kept set, reserved delimiters are escaped too, each as "%" and two upper-case hex
    // digits. Bytes above 0x7F and control bytes are escaped the same way.
    EXPECT_EQ(platform::percentEncode("a b/c?d=e&f#g"), "a%20b%2Fc%3Fd%3De%26f%23g");
    EXPECT_EQ(platform::percentEncode("a b/c?d=e&f#g", "/?=&#"), "a%20b/c?d=e&f#g");
    EXPECT_EQ(platform::percentEncode("\xC3\xA9\n\t\x7F"), "%C3%A9%0A%09%7F");
    // Characters that may never stand in a URL are escaped even when named.
    EXPECT_EQ(platform::percentEncode("<>\"{}|\\^` x", "<>\"{}|\\^` "), "%3C%3E%22%7B%7D%7C%5C%5E%60%20x");
    EXPECT_EQ(platform::percentEncode(""), "");
}
