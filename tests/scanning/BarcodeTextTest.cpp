// The text of a symbol's bytes: the declared character set, else UTF-8, Shift JIS or ISO-8859-1
// by what the bytes are; never a replacement character.
#include <gtest/gtest.h>

#include <string>

#include "scanning/BarcodeReader.h"

namespace tesmora::test {
namespace {

TEST(BarcodeText, BytesAreReadInTheirCharacterSet) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string declared;
        std::string text;
    };
    // A declared set is applied even to valid UTF-8: bytes C3 A9 read as ISO-8859-1 are two
    // characters, re-encoded as C3 83 C2 A9. A declared UTF-8 that fails to decode falls back to
    // detection. The binary case is built with explicit lengths so the NUL byte survives, and 0xFF
    // becomes C3 BF.
    const Case cases[] = {
        {"UTF-8 stays", "caf\xC3\xA9", "", "caf\xC3\xA9"},
        {"Latin 1 by its bytes", "caf\xE9 cr\xE8me", "", "caf\xC3\xA9 cr\xC3\xA8me"},
        {"Shift JIS by its bytes", "\x82\xA0\x82\xA2 JIS", "", "\xE3\x81\x82\xE3\x81\x84 JIS"},
        {"declared Latin 1 wins over UTF-8", "\xC3\xA9", "ISO-8859-1", "\xC3\x83\xC2\xA9"},
        {"declared Shift JIS", "\x82\xA0", "Shift_JIS", "\xE3\x81\x82"},
        {"declared UTF-8 that is not: by its bytes", "\xE9t\xE9", "UTF-8", "\xC3\xA9t\xC3\xA9"},
        {"binary bytes keep every byte", std::string("\x00\x01\xFF", 3), "", std::string("\x00\x01\xC3\xBF", 4)},
        {"empty", "", "", ""},
    };
    for (const auto& c : cases) {
        const std::string text = BarcodeReader::textOfSymbolBytes(c.bytes, c.declared);
        EXPECT_EQ(text, c.text) << c.name;
        // Checked apart from the expected text, so that no case, whatever its result, may contain
        // the UTF-8 bytes of U+FFFD.
        EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << c.name;
    }
}

TEST(BarcodeText, EciNumbersNameTheirCharacterSets) {
    EXPECT_EQ(BarcodeReader::charsetOfEci(3), "ISO-8859-1");
    EXPECT_EQ(BarcodeReader::charsetOfEci(20), "Shift_JIS");
    EXPECT_EQ(BarcodeReader::charsetOfEci(26), "UTF-8");
    // Numbers outside the mapping, negative or large, yield an empty name rather than failing.
    EXPECT_EQ(BarcodeReader::charsetOfEci(-1), "");
    EXPECT_EQ(BarcodeReader::charsetOfEci(899), "");
}

}  // namespace
}  // namespace tesmora::test
