#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "parsing/Base64.h"
#include "parsing/CodeParser.h"
#include "parsing/TesmoraCrypt.h"

using tesmora::base64EncodingWithLineLength;
using tesmora::dataWithBase64EncodedString;
using tesmora::TesmoraCrypt;

namespace {

std::vector<uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}
std::string text(const std::vector<uint8_t>& b) {
    return {b.begin(), b.end()};
}

}  // namespace

// ---- The cipher ----

TEST(CryptTest, KnownCipherTextsArePinned) {
    // Produced independently (DES-CBC, PKCS#7, the fixed IV 54518e2ac307b96d, the zero-filled
    // 8-byte key); the format must never drift, or codes already made stop opening.
    EXPECT_EQ(TesmoraCrypt::desEncryptStringToBase64String("Hello, World!", "secret"), "8dWh2c4/71RphKC8cF3rXA==");
    EXPECT_EQ(TesmoraCrypt::desDecryptStringFromBase64String("8dWh2c4/71RphKC8cF3rXA==", "secret"), "Hello, World!");
    // The password's first 8 UTF-8 bytes (here ending exactly after a two-byte character).
    EXPECT_EQ(TesmoraCrypt::desEncryptStringToBase64String("Grüße, 日本!", "pässwörter"),
              "SZB19Pdx4DuPOzTUmtCqixe8L95v2aic");
    EXPECT_EQ(TesmoraCrypt::desDecryptStringFromBase64String("SZB19Pdx4DuPOzTUmtCqixe8L95v2aic", "pässwörter"),
              "Grüße, 日本!");
}

TEST(CryptTest, RoundTrips) {
    struct Case {
        const char* name;
        std::string text;
        std::string password;
    };
    const std::vector<Case> cases = {
        {"ascii", "The quick brown fox jumps over the lazy dog.", "fox"},
        {"utf8", "Grüße aus Köln – 日本語 – 🎉", "schlüssel"},
        {"empty password", "nobody guessed this", ""},
        {"long password", std::string(300, 'x') + "\nmulti\nline", "a very long password that goes on and on"},
        {"weak DES key", "weak keys must still work", std::string(8, '\x01')},
        {"exactly one block", "8 bytes!", "pw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto encrypted = TesmoraCrypt::desEncryptStringToBase64String(c.text, c.password);
        ASSERT_TRUE(encrypted);
        EXPECT_EQ(encrypted->find_first_of("\r\n"), std::string::npos);  // one line
        EXPECT_EQ(TesmoraCrypt::desDecryptStringFromBase64String(*encrypted, c.password), c.text);
    }
}

TEST(CryptTest, CipherLengthsFollowThePadding) {
    auto length = [](std::string_view plain) {
        return dataWithBase64EncodedString(*TesmoraCrypt::desEncryptStringToBase64String(plain, "k")).size();
    };
    EXPECT_EQ(length(""), 8u);
    EXPECT_EQ(length("1234567"), 8u);
    EXPECT_EQ(length("12345678"), 16u);  // a whole block of padding
    EXPECT_EQ(length("123456789"), 16u);

    // The empty text: one block, 12 characters ending in one "="; it decrypts to nothing.
    auto empty = TesmoraCrypt::desEncryptStringToBase64String("", "k");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 12u);
    EXPECT_EQ(empty->back(), '=');
    EXPECT_NE((*empty)[10], '=');
    EXPECT_FALSE(TesmoraCrypt::desDecryptStringFromBase64String(*empty, "k"));
}

TEST(CryptTest, KeyIsTheFirstEightBytesZeroFilled) {
    const std::array<uint8_t, 8> abc{'a', 'b', 'c', 0, 0, 0, 0, 0};
    EXPECT_EQ(TesmoraCrypt::keyForPassword("abc"), abc);
    EXPECT_EQ(TesmoraCrypt::keyForPassword(""), (std::array<uint8_t, 8>{}));
    auto encrypted = TesmoraCrypt::desEncryptStringToBase64String("shared prefix", "12345678ABCD");
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(TesmoraCrypt::desDecryptStringFromBase64String(*encrypted, "12345678"), "shared prefix");
    EXPECT_EQ(TesmoraCrypt::desDecryptStringFromBase64String(*encrypted, "12345678zzzz"), "shared prefix");
    // A password with NUL bytes after it is the same key as the short one.
    EXPECT_EQ(TesmoraCrypt::desDecryptStringFromBase64String(
                  *TesmoraCrypt::desEncryptStringToBase64String("x", std::string("abc\0\0", 5)), "abc"),
              "x");
}

TEST(CryptTest, TextIsEncryptedUpToItsFirstNul) {
    EXPECT_EQ(TesmoraCrypt::desEncryptStringToBase64String(std::string("abc\0def", 7), "k"),
              TesmoraCrypt::desEncryptStringToBase64String("abc", "k"));
}

TEST(CryptTest, WrongPasswordGivesNothing) {
    auto encrypted = TesmoraCrypt::desEncryptStringToBase64String("Meet me at noon", "right");
    ASSERT_TRUE(encrypted);
    for (const char* wrong : {"wrong", "Right", "", "righ", "right-but-longer"}) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(TesmoraCrypt::desDecryptStringFromBase64String(*encrypted, wrong));
    }
    // Over many wrong passwords, anything that passes the padding check is still valid UTF-8.
    int passed = 0;
    for (int i = 0; i < 2000; ++i) {
        auto opened = TesmoraCrypt::desDecryptStringFromBase64String(*encrypted, "guess" + std::to_string(i));
        if (opened) {
            ++passed;
            EXPECT_FALSE(opened->empty());
        }
    }
    EXPECT_LT(passed, 40);  // a valid padding by chance is rare
}

TEST(CryptTest, CorruptOrOddBase64) {
    const std::string good = *TesmoraCrypt::desEncryptStringToBase64String("Some secret text", "pw");
    // Broken by line feeds and spaces, or followed by them: the same bytes.
    std::string broken = good.substr(0, 5) + "\n" + good.substr(5, 7) + "  " + good.substr(12) + "\r\n \t";
    EXPECT_EQ(TesmoraCrypt::desDecryptStringFromBase64String(broken, "pw"), "Some secret text");

    EXPECT_FALSE(TesmoraCrypt::desDecryptStringFromBase64String(good.substr(0, good.size() - 6), "pw"));  // cut short
    EXPECT_FALSE(TesmoraCrypt::desDecryptStringFromBase64String(good + "é", "pw"));  // non-ASCII: no bytes at all
    EXPECT_FALSE(TesmoraCrypt::desDecryptStringFromBase64String("", "pw"));
    EXPECT_FALSE(TesmoraCrypt::desDecryptStringFromBase64String("!!!!", "pw"));
    EXPECT_FALSE(TesmoraCrypt::desDecryptStringFromBase64String("QUJD", "pw"));  // 3 bytes: not a block

    std::string flipped = good;
    flipped[good.size() - 4] = flipped[good.size() - 4] == 'A' ? 'B' : 'A';  // damages the padding block
    EXPECT_FALSE(TesmoraCrypt::desDecryptStringFromBase64String(flipped, "pw"));
}

TEST(CryptTest, InvalidUtf8PlainTextIsRefused) {
    // Bytes that are not UTF-8 encrypt (the generator never makes them), but do not decrypt to a text.
    auto encrypted = TesmoraCrypt::desEncryptStringToBase64String(std::string("\xff\xfe bad", 6), "k");
    ASSERT_TRUE(encrypted);
    EXPECT_FALSE(TesmoraCrypt::desDecryptStringFromBase64String(*encrypted, "k"));
}

TEST(CryptTest, EncryptedCodeTextIsRecognisedAndOpens) {
    auto code = TesmoraCrypt::encryptedCodeText("Treasure: under the oak", "oak");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->rfind("ENC:", 0), 0u);
    tesmora::ParseResult parsed = tesmora::CodeParser().initParseCode(*code, true);
    ASSERT_EQ(tesmora::codeTypeOf(parsed), tesmora::CodeContentType::EncryptedText);
    const auto& values = tesmora::codeValuesOf(parsed);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(TesmoraCrypt::desDecryptStringFromBase64String(values[1], "oak"), "Treasure: under the oak");
}

// ---- Base64 ----

TEST(Base64Test, StandardVectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64EncodingWithLineLength(bytes(plain), 0), encoded);
        EXPECT_EQ(text(dataWithBase64EncodedString(encoded)), plain);
    }
}

TEST(Base64Test, DecodingIsLenient) {
    EXPECT_EQ(text(dataWithBase64EncodedString("Zm9v\r\nYm Fy\t")), "foobar");
    EXPECT_EQ(text(dataWithBase64EncodedString("Zm9vYmFy\n  ")), "foobar");
    EXPECT_EQ(text(dataWithBase64EncodedString("Z!m@9#v")), "foo");
    EXPECT_EQ(text(dataWithBase64EncodedString("Zm9vY")), "foo");    // a lone trailing value gives nothing
    EXPECT_EQ(text(dataWithBase64EncodedString("Zm9vYm")), "foob");  // two values: one byte
    // Padding in the middle does not end the decoding: one stream of 6-bit values.
    auto joined = dataWithBase64EncodedString("Zm8=Zm8=");
    EXPECT_EQ(joined.size(), 4u);
    EXPECT_NE(text(joined), "fofo");
    EXPECT_TRUE(dataWithBase64EncodedString("Zm9vYmFyé").empty());  // not ASCII
}

TEST(Base64Test, LineBreaks) {
    std::vector<uint8_t> data(58);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    std::string lines = base64EncodingWithLineLength(data, 76);
    ASSERT_EQ(lines.size(), 76u + 2 + 4);
    EXPECT_EQ(lines.substr(76, 2), "\r\n");
    EXPECT_EQ(lines.substr(78).size(), 4u);
    EXPECT_EQ(lines.substr(80), "==");
    EXPECT_EQ(base64EncodingWithLineLength(data, 0).size(), 80u);
    EXPECT_EQ(dataWithBase64EncodedString(lines), data);

    // Exactly one full line: no break after it.
    std::vector<uint8_t> fiftySeven(57, 1);
    EXPECT_EQ(base64EncodingWithLineLength(fiftySeven, 76).size(), 76u);
    // A line length that is no multiple of 4 gives lines of the multiple below it.
    EXPECT_EQ(base64EncodingWithLineLength(bytes("foobar"), 6), "Zm9v\r\nYmFy");
    // Line lengths below 4 cannot hold a group: one line, and the encoding ends.
    for (int length : {1, 2, 3, -4}) EXPECT_EQ(base64EncodingWithLineLength(data, length).size(), 80u);
}

TEST(Base64Test, RoundTripsEveryLength) {
    std::mt19937 random(42);
    for (std::size_t n = 0; n < 40; ++n) {
        std::vector<uint8_t> data(n);
        for (auto& b : data) b = static_cast<uint8_t>(random());
        for (int length : {0, 4, 8, 76}) {
            std::string encoded = base64EncodingWithLineLength(data, length);
            EXPECT_EQ(encoded.size(), (n + 2) / 3 * 4 + (length > 0 && n > 0 ? (n - 1) / (length / 4 * 3) * 2 : 0));
            EXPECT_EQ(dataWithBase64EncodedString(encoded), data) << n << " " << length;
        }
    }
}
