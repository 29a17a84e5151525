#include "platform/foundation/Text.h"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/Regex.h"

using namespace platform;

namespace {
const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units

// ICU's own conversion, the reference for how ill-formed UTF-8 reads.
std::u16string icuFromUtf8(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(nullptr, 0, &length, s.data(), static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &status);
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), length + 1, &length, s.data(), static_cast<int32_t>(s.size()), 0xFFFD, nullptr,
                         &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    out.resize(static_cast<std::size_t>(length));
    return out;
}
}  // namespace

TEST(Text, Utf16LengthCountsUnits) {
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length("\xC3\xA9"), 1u);      // é
    EXPECT_EQ(utf16Length("\xE2\x82\xAC"), 1u);  // €
    EXPECT_EQ(utf16Length(kEmoji), 2u);
    EXPECT_EQ(utf16Length("a" + kEmoji + "b"), 4u);
    EXPECT_EQ(utf16Length("\xFF"
                          "a"),
              2u);  // a stray byte counts one unit
}

TEST(Text, CutsNeverSplitASurrogatePair) {
    const std::string s = "a" + kEmoji + "b";  // units: a, hi, lo, b
    struct Case {
        std::size_t start, length;
        std::string want;
    };
    const Case cases[] = {
        {0, 1, "a"},          {0, 2, "a"},                              // end inside the pair moves before it
        {0, 3, "a" + kEmoji}, {1, 2, kEmoji},    {2, 2, kEmoji + "b"},  // start inside the pair moves to its start
        {3, 1, "b"},          {0, 100, s},                              // clamped
        {10, 2, ""},          {0, kNotFound, s},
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

// Cuts at character boundaries: a base letter keeps its accent, a flag and a family stay whole.
TEST(Text, CutsOfWholeCharactersKeepCombiningSequences) {
    const std::string eAcute = "e\xCC\x81";                       // e + combining acute: two units
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // two regional indicators: four units
    struct Case {
        std::string text;
        std::size_t n;
        std::string want;
    };
    const Case cases[] = {
        {"ab" + eAcute, 3, "ab"},
        {"ab" + eAcute, 4, "ab" + eAcute},
        {"ab" + eAcute, 100, "ab" + eAcute},
        {"a" + kEmoji, 2, "a"},
        {"a" + flag + "b", 4, "a"},
        {"a" + flag + "b", 5, "a" + flag},
        {"\r\nx", 1, ""},
        {"hello", 0, ""},
        {"", 3, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16PrefixOfCharacters(c.text, c.n), c.want) << c.text << " " << c.n;
        EXPECT_LE(utf16Length(utf16PrefixOfCharacters(c.text, c.n)), c.n);
    }
}

TEST(Text, PrecomposedFormJoinsCombiningMarks) {
    EXPECT_EQ(precomposed("Cafe\xCC\x81"), "Caf\xC3\xA9");
    EXPECT_EQ(utf16Length(precomposed("Cafe\xCC\x81")), 4u);
    EXPECT_EQ(precomposed("plain " + kEmoji), "plain " + kEmoji);
    EXPECT_EQ(precomposed(""), "");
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
    EXPECT_FALSE(isValidUtf8("\xC3"));              // truncated
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));      // encoded surrogate
    EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
    // After any number of ASCII bytes, and before more of them.
    for (std::size_t before = 0; before < 20; ++before) {
        for (const std::string_view bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\x80", "\xFF"}) {
            EXPECT_FALSE(isValidUtf8(std::string(before, 'a') + std::string(bad))) << before;
            EXPECT_FALSE(isValidUtf8(std::string(before, 'a') + std::string(bad) + std::string(9, 'b'))) << before;
        }
        EXPECT_TRUE(isValidUtf8(std::string(before, 'a') + kEmoji + std::string(9, 'b'))) << before;
    }
}

TEST(Text, Trimming) {
    EXPECT_EQ(trimWhitespace("  a b\t "), "a b");
    EXPECT_EQ(trimWhitespace("\n a \n"), "\n a \n");
    EXPECT_EQ(trimWhitespaceAndNewlines("\r\n\t a b \n\xC2\xA0"), "a b");  // with NBSP
    EXPECT_EQ(trimWhitespaceAndNewlines(" \n "), "");
    EXPECT_EQ(trimWhitespaceAndNewlines("\xE2\x80\xA8x\xE2\x80\xA9"), "x");  // line/paragraph separators
    // Ill-formed bytes are kept; ASCII after them is still trimmed from the end.
    EXPECT_EQ(trimWhitespaceAndNewlines(" \xE6\xA9 \n"), "\xE6\xA9");
    EXPECT_EQ(trimWhitespaceAndNewlines("a\xC2\xA0\xC2\xA0"), "a");
    EXPECT_EQ(trimWhitespace("x\xE3\x80\x80"), "x");  // ideographic space
}

TEST(Text, Base64) {
    const auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    struct Case {
        std::string plain;
        std::string encoded;
    };
    const Case cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                          {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xFF\x10", 3), "AP8Q"}};
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(bytes(c.plain)), c.encoded) << c.plain;
        EXPECT_EQ(base64Decode(c.encoded), bytes(c.plain)) << c.encoded;
    }
    // Lines of whole groups, CR LF between them and none after the last.
    EXPECT_EQ(base64Encode(bytes("abcdefghi"), 8), "YWJjZGVm\r\nZ2hp");
    EXPECT_EQ(base64Encode(bytes("abcdefghi"), 10), "YWJjZGVm\r\nZ2hp");
    EXPECT_EQ(base64Encode(bytes("abcdef"), 8), "YWJjZGVm");
    EXPECT_EQ(base64Encode(bytes("abcdef"), 3), "YWJjZGVm");
    // Decoding skips what is not in the alphabet, padding in the middle included; leftovers of two
    // and three characters give one and two bytes, a lone one nothing.
    EXPECT_EQ(base64Decode(" Zm9v\r\nYg==\n"), bytes("foob"));
    EXPECT_EQ(base64Decode("Zg==Zm8="), (std::vector<uint8_t>{'f', 0x06, 'f'}));  // "ZgZm8" read on
    EXPECT_EQ(base64Decode("Zm8"), bytes("fo"));
    EXPECT_EQ(base64Decode("Zm9vY"), bytes("foo"));
    EXPECT_EQ(base64Decode("*!"), bytes(""));
}

TEST(Text, CaseInsensitive) {
    EXPECT_TRUE(equalsIgnoreCase("MeCard", "MECARD"));
    EXPECT_TRUE(equalsIgnoreCase("\xC3\x84rger", "\xC3\xA4RGER"));  // Ärger
    EXPECT_FALSE(equalsIgnoreCase("abc", "abd"));
    EXPECT_TRUE(hasPrefixIgnoreCase("HTTP://x", "http://"));
    EXPECT_FALSE(hasPrefixIgnoreCase("ht", "http"));
    EXPECT_TRUE(hasSuffixIgnoreCase("photo.JPG", ".jpg"));
    EXPECT_EQ(toUpper("stra\xC3\x9F"
                      "e"),
              "STRASSE");
    EXPECT_EQ(toLower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
}

// Text of ASCII alone changes case as ICU's root locale changes it, for every character (NUL
// and controls among them), alone and in a text that mixes them with letters.
TEST(Text, AsciiChangesCaseAsTheRootLocaleChangesIt) {
    auto icuCase = [](const std::string& s, bool upper) {
        auto u = icu::UnicodeString::fromUTF8(s);
        if (upper)
            u.toUpper(icu::Locale::getRoot());
        else
            u.toLower(icu::Locale::getRoot());
        std::string out;
        u.toUTF8String(out);
        return out;
    };
    std::string all;
    for (int c = 0; c < 0x80; ++c) {
        const std::string one(1, static_cast<char>(c));
        all += one;
        EXPECT_EQ(toLower(one), icuCase(one, false)) << c;
        EXPECT_EQ(toUpper(one), icuCase(one, true)) << c;
    }
    for (const std::string& text : {all, std::string("Photo.JPG"), std::string("MeCard:N:Doe;;"), std::string()}) {
        EXPECT_EQ(toLower(text), icuCase(text, false));
        EXPECT_EQ(toUpper(text), icuCase(text, true));
    }
}

// Texts in ASCII are compared without regard to case as ICU's case folding compares them, for
// every pair of characters, and a text starting in ASCII meets an ASCII prefix the same way; a
// text holding a character that folds to ASCII letters still goes to ICU.
TEST(Text, AsciiComparesIgnoringCaseAsCaseFoldingDoes) {
    auto folded = [](std::string_view s) {
        std::string out;
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
            .foldCase()
            .toUTF8String(out);
        return out;
    };
    for (int a = 0; a < 0x80; ++a) {
        for (int b = 0; b < 0x80; ++b) {
            const std::string x(1, static_cast<char>(a)), y(1, static_cast<char>(b));
            ASSERT_EQ(equalsIgnoreCase(x, y), folded(x) == folded(y)) << a << " " << b;
        }
    }
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"WIFI:S:x;;", "wifi:"},
        {"wifi", "WIFI:"},
        {"", ""},
        {"x", ""},
        {"", "x"},
        {"WIFI\xC3\xA9", "wifi:"},
        {"ab", "AB"},
        {"ab", "abc"},
        {"abc", "ab"},
        {"\xC5\xBF", "S"},
        {"T", "t"},
        {"P:x", "p:"},
        {"\xEF\xAC\x81x", "fix"},
        {"K", "\xE2\x84\xAA"},
    };
    for (const auto& [text, other] : pairs) {
        EXPECT_EQ(equalsIgnoreCase(text, other), folded(text) == folded(other)) << text << " / " << other;
        EXPECT_EQ(hasPrefixIgnoreCase(text, other), folded(text).starts_with(folded(other))) << text << " / " << other;
    }
}

TEST(Text, PercentDecode) {
    EXPECT_EQ(percentDecode("a%20b%2Fc"), "a b/c");
    EXPECT_EQ(percentDecode("%C3%A9"), "\xC3\xA9");
    EXPECT_EQ(percentDecode("plus+stays"), "plus+stays");
    EXPECT_EQ(percentDecode("%"), std::nullopt);
    EXPECT_EQ(percentDecode("%4"), std::nullopt);
    EXPECT_EQ(percentDecode("%zz"), std::nullopt);
    EXPECT_EQ(percentDecode("%C3"), std::nullopt);  // not UTF-8
    EXPECT_EQ(percentDecode("%FF%FE"), std::nullopt);
    EXPECT_EQ(percentDecode("%41bcdefghijk%42"), "AbcdefghijkB");
    EXPECT_EQ(percentDecode("abcdefghijk%"), std::nullopt);
    EXPECT_EQ(percentDecode("abcdefghijk%4"), std::nullopt);
    EXPECT_EQ(percentDecode("abcdefghijk%C3abcdefgh"), std::nullopt);
    EXPECT_EQ(percentDecode("abcdefghijk\xC3\xA9"
                            "abcdefgh%20"),
              "abcdefghijk\xC3\xA9"
              "abcdefgh ");
}

TEST(Text, DecodeStrictlyReadsACharsetOrNothing) {
    struct Case {
        std::string bytes;
        const char* charset;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"caf\xE9", "ISO-8859-1", "caf\xC3\xA9"},
        {"\x93\xFA\x96\x7B", "Shift_JIS", "\xE6\x97\xA5\xE6\x9C\xAC"},  // 日本
        {std::string("\xFF\xFEh\0i\0", 6), "UTF-16", "hi"},             // the mark is read, not kept
        {"\xEF\xBB\xBFx", "UTF-8", "\xEF\xBB\xBFx"},                    // kept: no part of the set
        {"", "UTF-8", ""},
        {"caf\xE9", "UTF-8", std::nullopt},   // not UTF-8
        {"\x82", "Shift_JIS", std::nullopt},  // a lead byte without its trail
        {"plain", "no-such-charset", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeStrictly(c.bytes, c.charset), c.text) << c.charset << ": " << c.bytes;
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

// Ill-formed UTF-8 reads exactly as ICU reads it (one U+FFFD per maximal subpart), so an index
// ICU reports (a Regex range) maps back to the right byte.
TEST(Text, IllFormedUtf8ReadsAsIcuReadsIt) {
    // replacements: the U+FFFD characters ICU's string holds.
    struct Case {
        std::string bytes;
        std::size_t replacements;
        bool wellFormed = false;
    };
    const Case cases[] = {
        {"x\xE6\xA9y", 1},    // a 3-byte sequence cut after two bytes
        {"\xE6\xA9", 1},      // ... at the end of the text
        {"\xE6\xE6\xA9", 2},  // a lead byte, then a cut sequence
        {"\xC3", 1},          // a 2-byte sequence cut at the end
        {"\xC2"
         "A",
         1},              // a lead byte without its trail byte
        {"\xC0\xAF", 2},  // overlong: C0 never starts a sequence
        {"\xC1\xBF", 2},
        {"\xE0\x80\xAF", 3},      // overlong 3-byte form
        {"\xE0\xA0", 1},          // truncated after a good first trail byte
        {"\xED\xA0\x80", 3},      // an encoded surrogate
        {"\xED\x9F", 1},          // truncated, below the surrogates
        {"\xF0\x80\x80\x80", 4},  // overlong 4-byte form
        {"\xF0\x90\x80"
         "x",
         1},                      // 4-byte sequence missing its last byte
        {"\xF4\x90\x80\x80", 4},  // beyond U+10FFFF
        {"\xF4\x8F\xBF", 1},
        {"\xF5\x80\x80\x80", 4},  // F5..FF never start a sequence
        {"\xFF\xFE", 2},
        {"\x80\xBF", 2},  // stray trail bytes
        {"a\xF1\x80\x80\xE1\x80\xC2"
         "b\x80"
         "c\x80\xBF"
         "d",
         6},
        {kEmoji + "\xF0\x9F\x98" + kEmoji, 1},  // a cut emoji between two whole ones
        {"\xF0\x9F\x98\xE2\x82", 2},
        {"\xEF\xBF\xBD\xEF\xBF\xBE", 1, true},  // U+FFFD and a noncharacter are well-formed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const std::u16string want = icuFromUtf8(c.bytes);
        ASSERT_EQ(static_cast<std::size_t>(std::count(want.begin(), want.end(), u'\xFFFD')), c.replacements)
            << "the table disagrees with ICU";
        EXPECT_EQ(toUtf16(c.bytes), want);
        EXPECT_EQ(utf16Length(c.bytes), want.size());
        EXPECT_EQ(isValidUtf8(c.bytes), c.wellFormed);
        // Every index cuts the bytes where ICU's string is cut: both halves read as ICU reads them.
        for (std::size_t k = 0; k <= want.size(); ++k) {
            const std::size_t offset = utf8OffsetOfUtf16Index(c.bytes, k);
            const std::u16string head = icuFromUtf8(std::string_view(c.bytes).substr(0, offset));
            const std::u16string tail = icuFromUtf8(std::string_view(c.bytes).substr(offset));
            const bool insidePair = k > 0 && k < want.size() && want[k] >= 0xDC00 && want[k] <= 0xDFFF;
            EXPECT_EQ(head.size(), insidePair ? k - 1 : k) << "index " << k;
            EXPECT_EQ(head + tail, want) << "index " << k;
            EXPECT_EQ(utf16Prefix(c.bytes, k) + utf16Substring(c.bytes, k), c.bytes) << "index " << k;
        }
    }
}

TEST(Text, RegexRangeMapsToItsBytesPastIllFormedUtf8) {
    const std::string text = "BEGIN:VCARD x\xE6\xA9y \xC0\xAF N:Doe";
    auto m = Regex("\\bN:").firstMatch(text);
    ASSERT_TRUE(m);
    EXPECT_EQ(text.substr(utf8OffsetOfUtf16Index(text, m->range(0).location)), "N:Doe");
}

// A service's error text in the log cannot drive the terminal: it is shown as the screens show
// outside text.
TEST(Log, OutsideTextIsShownWithItsControlsEscaped) {
    const char* previous = std::getenv("TESMORA_LOG");
    const std::string saved = previous ? previous : "";
    setenv("TESMORA_LOG", "all", 1);
    ::testing::internal::CaptureStderr();
    platform::log(
        "service: the request failed: \x1b]0;owned\x07\x1b[2J\xe2\x80\xae"
        "evil\nnext");
    const std::string logged = ::testing::internal::GetCapturedStderr();
    if (previous)
        setenv("TESMORA_LOG", saved.c_str(), 1);
    else
        unsetenv("TESMORA_LOG");
    EXPECT_EQ(logged, "tesmora: service: the request failed: \\x1b]0;owned\\x07\\x1b[2J\\u202eevil\\nnext\n");
}
