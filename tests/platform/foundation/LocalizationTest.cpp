/*
 * Tests the string formatting, strings-table parsing and lookup layer. formatString fills
 * printf-style and %@ conversions from a list of FormatArg values. parseStringsTable turns quoted
 * key = value text, in UTF-8 or in UTF-16 with a byte order mark, into an optional map. The shared
 * Localization object serves L() from the tables it has loaded. The Localization tests clear that
 * shared object before and after their checks, because its tables outlive each test.
 */
#include "platform/foundation/Localization.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/Files.h"
#include "tests/support/TestSupport.h"

using namespace platform;
using tesmora::test::TempDir;

// Each case pins one rule. %@ prints any argument, %lf and %f keep C precision (six places by
// default), and n$ picks an argument by position. A missing argument prints nothing, an unknown
// conversion such as %k and a lone trailing % are copied as written, and a double given to %d
// loses its fraction (2.9 prints 2).
TEST(FormatString, Conversions) {
    struct Case {
        const char* fmt;
        std::vector<FormatArg> args;
        const char* want;
    };
    const Case cases[] = {
        {"Upload to Dropbox completed for file %@.", {"a.zip"}, "Upload to Dropbox completed for file a.zip."},
        {"%i of %d", {3, 10}, "3 of 10"},
        {"%ld/%lu", {-5L, 7UL}, "-5/7"},
        {"%.2lf km", {3.14159}, "3.14 km"},
        {"%f", {1.5}, "1.500000"},
        {"100%%", {}, "100%"},
        {"%@ and %@", {"x", 42}, "x and 42"},
        {"%@", {0.1}, "0.1"},
        {"%2$@ %1$@", {"world", "hello"}, "hello world"},
        {"%03d|%-3d|", {7, 7}, "007|7  |"},
        {"missing %@!", {}, "missing !"},
        {"odd %k stays", {1}, "odd %k stays"},
        {"trailing %", {}, "trailing %"},
        {"%d", {2.9}, "2"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatString(c.fmt, c.args), c.want) << c.fmt;
}

TEST(StringsTable, ParsesEntriesCommentsAndEscapes) {
    auto t = parseStringsTable(R"(/* A comment
   over lines */
"Scan" = "Scannen";
// a line comment
"Say \"hi\"" = "Sag \"hallo\"\n\\";
"Euro" = "\U20AC";
Bare = "word";
)");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->at("Scan"), "Scannen");
    EXPECT_EQ(t->at("Say \"hi\""), "Sag \"hallo\"\n\\");
    // The \U escape comes back as UTF-8 bytes, so the table holds UTF-8 strings.
    EXPECT_EQ(t->at("Euro"), "\xE2\x82\xAC");
    EXPECT_EQ(t->at("Bare"), "word");
    EXPECT_FALSE(parseStringsTable(R"("a" = "b")"));  // no semicolon
    EXPECT_FALSE(parseStringsTable(R"("a" = "b;)"));  // unterminated
    EXPECT_FALSE(parseStringsTable("/* open comment"));
    EXPECT_TRUE(parseStringsTable("")->empty());
}

TEST(StringsTable, ReadsUtf16WithByteOrderMark) {
    std::u16string text = u"\"A\" = \"\u00C4\";";
    // The text is laid out as UTF-16 little-endian by hand: the FF FE mark, then each code unit
    // low byte first. The parser must detect this and hand back the value as UTF-8.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    auto t = parseStringsTable(bytes);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->at("A"), "\xC3\x84");
}

TEST(Localization, LookupFallsBackToTheKey) {
    TempDir dir;
    ASSERT_TRUE(writeFileAtomically(dir.path() / "Localizable.strings", "\"Cancel\" = \"Abbrechen\";\n"));
    Localization& loc = Localization::shared();
    loc.clear();
    EXPECT_EQ(L("Cancel"), "Cancel");
    ASSERT_TRUE(loc.loadTable(dir.path() / "Localizable.strings"));
    EXPECT_EQ(L("Cancel"), "Abbrechen");
    EXPECT_EQ(L("Not translated"), "Not translated");
    EXPECT_FALSE(loc.loadTable(dir.path() / "missing.strings"));
    loc.clear();
    EXPECT_EQ(L("Cancel"), "Cancel");
}

// With TESMORA_RESOURCES set, the first L after clear loads en.lproj/Localizable.strings from that
// folder. Once the variable is unset and the table cleared, the lookup no longer sees the
// temporary table.
TEST(Localization, LoadsTheResourceTableOnFirstUse) {
    TempDir dir;
    ASSERT_TRUE(writeFileAtomically(dir.path() / "en.lproj" / "Localizable.strings", "\"Scan\" = \"Scan now\";"));
    setenv("TESMORA_RESOURCES", dir.str().c_str(), 1);
    Localization::shared().clear();
    EXPECT_EQ(L("Scan"), "Scan now");
    unsetenv("TESMORA_RESOURCES");
    Localization::shared().clear();
    EXPECT_EQ(L("Scan"), "Scan");
}
