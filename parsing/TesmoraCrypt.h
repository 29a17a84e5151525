#pragma once
// The cipher of encrypted texts: "ENC:" followed by the Base64 form of the DES-CBC encryption
// (PKCS#7 padding, a fixed initialisation vector) of the text's UTF-8 bytes under a key made of
// the first 8 bytes of the password's UTF-8 form, zero-filled. Every parameter is part of the
// format: a text encrypted by one copy of the application opens in every other.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesmora {

class TesmoraCrypt {
public:
    TesmoraCrypt() = delete;

    // The prefix of an encrypted code text.
    static constexpr std::string_view kEncryptedTextPrefix = "ENC:";
    // The initialisation vector of every encryption and decryption.
    static constexpr std::array<uint8_t, 8> kInitializationVector = {0x54, 0x51, 0x8e, 0x2a, 0xc3, 0x07, 0xb9, 0x6d};

    // The Base64 text (one line) of the encryption of `text` (up to its first NUL character)
    // under `password`; nothing when the cipher fails.
    static std::optional<std::string> desEncryptStringToBase64String(std::string_view text, std::string_view password);

    // The text that `base64` (decoded leniently) encrypts under `password`; nothing when the
    // cipher fails (a wrong password, as a rule, fails the padding check), the bytes are not
    // valid UTF-8, or the text is empty.
    static std::optional<std::string> desDecryptStringFromBase64String(std::string_view base64,
                                                                       std::string_view password);

    // The whole code text, "ENC:" and the Base64 encryption; nothing when the encryption fails
    // (a failure never becomes a code text).
    static std::optional<std::string> encryptedCodeText(std::string_view text, std::string_view password);

    // The 8-byte key of a password: its first 8 UTF-8 bytes, followed by zero bytes when shorter.
    static std::array<uint8_t, 8> keyForPassword(std::string_view password);
};

}  // namespace tesmora
