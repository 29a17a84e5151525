// Escaping for queries and the checks on addresses and on values from a service.
#include <gtest/gtest.h>

#include "platform/services/ServiceAddress.h"

namespace platform::services {
namespace {

// Unreserved characters pass through unchanged. Every other byte is percent-escaped: é becomes
// %C3%A9, and a literal % becomes %25.
TEST(ServiceAddress, EscapingMakesOneQueryValue) {
    EXPECT_EQ(escapeQueryValue("aZ09-_.~"), "aZ09-_.~");
    EXPECT_EQ(escapeQueryValue("a b&c=d/é%"), "a%20b%26c%3Dd%2F%C3%A9%25");
    EXPECT_TRUE(isEscapedQueryValue("a%20b%2f"));
    // Raw reserved characters, non-ASCII bytes, and a % not followed by two hex digits each make a
    // value count as not escaped.
    for (const char* bad : {"a b", "a&b", "a=b", "%2", "%zz", "a%", "é"}) EXPECT_FALSE(isEscapedQueryValue(bad)) << bad;

    // An encoder whose result could end the value is not trusted.
    AddressEncoder leaky = [](const std::string& s) { return s; };
    // The identity encoder leaves & and = raw, so its output is dropped and the raw address is
    // escaped instead.
    EXPECT_EQ(encodeAddressAsQueryValue(leaky, "http://a.example/?x=1&login=me"),
              "http%3A%2F%2Fa.example%2F%3Fx%3D1%26login%3Dme");
    AddressEncoder idn = [](const std::string&) { return std::string("http%3A%2F%2Fxn--bcher-kva.example"); };
    // An encoder output that is already a single escaped value is kept exactly as given.
    EXPECT_EQ(encodeAddressAsQueryValue(idn, "http://bücher.example"), "http%3A%2F%2Fxn--bcher-kva.example");
    EXPECT_EQ(encodeAddressAsQueryValue({}, "a b"), "a%20b");
}

// Addresses pass only with an http or https scheme, in any letter case, a non-empty host, no
// spaces and valid escapes.
TEST(ServiceAddress, WebAddressesAndTokens) {
    for (const char* good : {"http://a.example", "HTTPS://s.example/Ab1", "https://u@h.example:8/p?q#f"})
        EXPECT_TRUE(isWebAddress(good)) << good;
    for (const char* bad : {"", "INVALID_URI", "javascript:alert(1)", "https://", "https:///x", "http://a b",
                            "ftp://a.example", "https://:80/", "http://a.example/%zz"})
        EXPECT_FALSE(isWebAddress(bad)) << bad;

    // The second argument is the maximum length: an empty token passes, and five characters fail a
    // limit of four.
    EXPECT_TRUE(isServiceToken("", 4));
    EXPECT_TRUE(isServiceToken("aZ0-_", 5));
    EXPECT_FALSE(isServiceToken("aZ0-_", 4));
    for (const char* bad : {"a/b", "a?b", "a b", "a.b", "a%2F", "é", "a\nb"})
        EXPECT_FALSE(isServiceToken(bad, 64)) << bad;
    // All trailing slashes are removed, not only the last one.
    EXPECT_EQ(withoutTrailingSlash("https://a.example//"), "https://a.example");
}

}  // namespace
}  // namespace platform::services
