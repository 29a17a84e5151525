/*
 * Tests the ICU-backed Regex wrapper. Option bits become ICU flags, and a pattern compiled once
 * answers matches, firstMatch, allMatches, numberOfMatches and replaceAll on UTF-8 text. Match
 * objects report groups as optional strings, with ranges counted in UTF-16 code units. An invalid
 * pattern still answers: isValid is false, errorMessage is filled in, and the queries tried give
 * no match or the text unchanged.
 */
#include "platform/foundation/Regex.h"

#include <gtest/gtest.h>
#include <unicode/uregex.h>

#include <thread>

using namespace platform;

// The bits map one to one: 1 case-insensitive, 2 comments, 4 literal, 8 dot-all, 16 multi-line. So
// 17 becomes case-insensitive plus multi-line, and 9 becomes case-insensitive plus dot-all.
TEST(Regex, OptionBitsAreTranslatedToIcu) {
    EXPECT_EQ(Regex::icuFlags(0), 0u);
    EXPECT_EQ(Regex::icuFlags(1), uint32_t(UREGEX_CASE_INSENSITIVE));
    EXPECT_EQ(Regex::icuFlags(16), uint32_t(UREGEX_MULTILINE));
    EXPECT_EQ(Regex::icuFlags(17), uint32_t(UREGEX_CASE_INSENSITIVE | UREGEX_MULTILINE));
    EXPECT_EQ(Regex::icuFlags(9), uint32_t(UREGEX_CASE_INSENSITIVE | UREGEX_DOTALL));
    EXPECT_EQ(Regex::icuFlags(4), uint32_t(UREGEX_LITERAL));
    EXPECT_EQ(Regex::icuFlags(2), uint32_t(UREGEX_COMMENTS));
    EXPECT_EQ(Regex::icuFlags(17) & UREGEX_LITERAL, 0u);  // 17 passed straight on would mean "literal"
}

TEST(Regex, OptionBehaviour) {
    struct Case {
        const char* pattern;
        int options;
        const char* text;
        bool match;
    };
    // Most patterns are tried with and without their option, so each option is shown to change the
    // result. matches searches anywhere: with literal (4), a.c is found inside xa.cx but not in
    // abc.
    const Case cases[] = {
        {"\\ATEL:(//)?(.+)$", 17, "tel:+1 555", true},  // case-insensitive, multi-line
        {"\\ATEL:(//)?(.+)$", 0, "tel:+1 555", false},
        {"^b$", 16, "a\nb\nc", true},  // anchors at line ends
        {"^b$", 0, "a\nb\nc", false},
        {"a.c", 0, "a\nc", false},
        {"a.c", 9, "A\nC", true},  // case-insensitive, dot-all
        {"a.c", 4, "abc", false},  // literal
        {"a.c", 4, "xa.cx", true},
        {"a b # comment", 2, "ab", true},  // comments and white space
    };
    for (const auto& c : cases) {
        Regex r(c.pattern, c.options);
        ASSERT_TRUE(r.isValid()) << c.pattern;
        EXPECT_EQ(r.matches(c.text), c.match) << c.pattern << " /" << c.options;
    }
}

TEST(Regex, GroupParticipationAndUtf16Ranges) {
    Regex r("\\ATEL:(//)?(.*)$", 17);
    auto m = r.firstMatch("TEL:");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->groupCount(), 2u);
    EXPECT_EQ(m->group(1), std::nullopt);  // did not take part
    EXPECT_EQ(m->range(1).location, kNotFound);
    EXPECT_FALSE(m->participated(1));
    EXPECT_EQ(m->group(2), "");  // took part, matched nothing
    // Group 2 starts at 4, just past the four code units of TEL:, and has length 0.
    EXPECT_EQ(m->range(2), (Range{4, 0}));
    EXPECT_EQ(m->group(9), std::nullopt);  // no such group

    Regex word("(\\w+)");
    auto e = word.firstMatch("\xF0\x9F\x98\x80 caf\xC3\xA9");  // emoji, space, café
    ASSERT_TRUE(e);
    EXPECT_EQ(e->group(1), "caf\xC3\xA9");
    // Ranges count UTF-16 units, not bytes. The emoji takes two units and the space one, so the
    // word starts at 3, and its four letters give length 4 even though é is two UTF-8 bytes.
    EXPECT_EQ(e->range(0), (Range{3, 4}));
}

TEST(Regex, AllMatchesCountAndReplace) {
    Regex r("(\\d+)");
    auto all = r.allMatches("a1 b22 c333");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].group(1), "333");
    EXPECT_EQ(r.numberOfMatches("none"), 0u);
    EXPECT_EQ(r.replaceAll("a1 b22", "<$1>"), "a<1> b<22>");
    // The backslash makes the $ literal, so the match is replaced by the text $1.
    EXPECT_EQ(r.replaceAll("a1", "\\$1"), "a$1");
    EXPECT_EQ(r.replaceAll("a1", "$7"), "a1");  // a bad template leaves the text alone
}

TEST(Regex, InvalidPattern) {
    Regex r("(unclosed", 0);
    EXPECT_FALSE(r.isValid());
    EXPECT_FALSE(r.errorMessage().empty());
    EXPECT_FALSE(r.matches("(unclosed"));
    EXPECT_EQ(r.firstMatch("x"), std::nullopt);
    EXPECT_EQ(r.replaceAll("x", "y"), "x");
}

TEST(Regex, OneCompiledPatternServesSeveralThreads) {
    // One const Regex serves four threads, each matching 500 distinct strings. Option 1 lets the
    // capitalised Item match [a-z]+, and all 2000 must return the right number in group 2.
    const Regex r("^([a-z]+)-(\\d+)$", 1);
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                std::string text = "Item-" + std::to_string(t * 1000 + i);
                auto m = r.firstMatch(text);
                if (m && m->group(2) == std::to_string(t * 1000 + i)) ++good;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(good, 2000);
}
