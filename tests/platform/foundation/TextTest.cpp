#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {
const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
}

TEST(Text, Utf16LengthCountsUnits) {
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length("\xC3\xA9"), 1u);       // é
    EXPECT_EQ(utf16Length("\xE2\x82\xAC"), 1u);   // €
    EXPECT_EQ(utf16Length(kEmoji), 2u);
    EXPECT_EQ(utf16Length("a" + kEmoji + "b"), 4u);
    EXPECT_EQ(utf16Length("\xFF" "a"), 2u);  // a stray byte counts one unit
}

TEST(Text, CutsNeverSplitASurrogatePair) {
    const std::string s = "a" + kEmoji + "b";  // units: a, hi, lo, b
    struct Case { std::size_t start, length; std::string want; };
    const Case cases[] = {
        {0, 1, "a"},
        {0, 2, "a"},                 // end inside the pair moves before it
        {0, 3, "a" + kEmoji},
        {1, 2, kEmoji},
        {2, 2, kEmoji + "b"},        // start inside the pair moves to its start
        {3, 1, "b"},
        {0, 100, s},                 // clamped
        {10, 2, ""},
        {0, kNotFound, s},
    };
    for (const auto& c : cases) {
        std::string cut = utf16Substring(s, c.start, c.length);
        EXPECT_EQ(cut, c.want) << c.start << "," << c.length;
        EXPECT_TRUE(isValidUtf8(cut));
    }
    // A prefix and the rest from the same index always give the text back.
    for (std::size_t i = 0; i <= 4; ++i) EXPECT_EQ(utf16Prefix(s, i) + utf16Substring(s, i), s) << i;
    EXPECT_EQ(utf16Prefix(kEmoji + kEmoji, 3), kEmoji);
}

TEST(Text, Utf16RoundTrip) {
    std::string s = "Gr\xC3\xBC\xC3\x9F" + kEmoji;
    std::u16string u = toUtf16(s);
    EXPECT_EQ(u.size(), 6u);
    EXPECT_EQ(fromUtf16(u), s);
    EXPECT_EQ(fromUtf16(u"\xD800x"), "\xEF\xBF\xBDx");  // a lone surrogate becomes U+FFFD
}

TEST(Text, ValidUtf8) {
    EXPECT_TRUE(isValidUtf8("plain " + kEmoji + " \xEF\xBF\xBD"));
    EXPECT_FALSE(isValidUtf8("\xC3"));                 // truncated
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));             // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));         // encoded surrogate
    EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));     // beyond U+10FFFF
}

TEST(Text, Trimming) {
    EXPECT_EQ(trimWhitespace("  a b\t "), "a b");
    EXPECT_EQ(trimWhitespace("\n a \n"), "\n a \n");
    EXPECT_EQ(trimWhitespaceAndNewlines("\r\n\t a b \n\xC2\xA0"), "a b");  // with NBSP
    EXPECT_EQ(trimWhitespaceAndNewlines(" \n "), "");
    EXPECT_EQ(trimWhitespaceAndNewlines("\xE2\x80\xA8x\xE2\x80\xA9"), "x");  // line/paragraph separators
}

TEST(Text, CaseInsensitive) {
    EXPECT_TRUE(equalsIgnoreCase("MeCard", "MECARD"));
    EXPECT_TRUE(equalsIgnoreCase("\xC3\x84rger", "\xC3\xA4RGER"));  // Ärger
    EXPECT_FALSE(equalsIgnoreCase("abc", "abd"));
    EXPECT_TRUE(hasPrefixIgnoreCase("HTTP://x", "http://"));
    EXPECT_FALSE(hasPrefixIgnoreCase("ht", "http"));
    EXPECT_TRUE(hasSuffixIgnoreCase("photo.JPG", ".jpg"));
    EXPECT_EQ(toUpper("stra\xC3\x9F" "e"), "STRASSE");
    EXPECT_EQ(toLower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
}

TEST(Text, PercentDecode) {
    EXPECT_EQ(percentDecode("a%20b%2Fc"), "a b/c");
    EXPECT_EQ(percentDecode("%C3%A9"), "\xC3\xA9");
    EXPECT_EQ(percentDecode("plus+stays"), "plus+stays");
    EXPECT_EQ(percentDecode("%"), std::nullopt);
    EXPECT_EQ(percentDecode("%4"), std::nullopt);
    EXPECT_EQ(percentDecode("%zz"), std::nullopt);
    EXPECT_EQ(percentDecode("%C3"), std::nullopt);     // not UTF-8
    EXPECT_EQ(percentDecode("%FF%FE"), std::nullopt);
}

TEST(Text, SplitJoinReplace) {
    EXPECT_EQ(split("a;;b;", ";"), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(split("", ";"), (std::vector<std::string>{""}));
    EXPECT_EQ(split("a::b", "::"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(join({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(join({}, ","), "");
    EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(replaceAll("x", "", "y"), "x");
}
