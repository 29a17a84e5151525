/*
 * Encrypts and decrypts texts with single DES in CBC mode through nettle and carries the bytes as
 * Base64. Both directions first check that the library is available. They key a des_ctx from the
 * password through keyForPassword and run the CBC routine with the block adapters below over a
 * copy of the fixed initialisation vector. Encryption adds PKCS#7 padding; decryption checks and
 * strips it, then requires a non-empty UTF-8 text. encryptedCodeText puts kEncryptedTextPrefix
 * before the Base64 result.
 */
#include "parsing/TesmoraCrypt.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <nettle/cbc.h>
#include <nettle/des.h>

#include "parsing/Base64.h"
#include "platform/foundation/SharedLibrary.h"
#include "platform/foundation/Text.h"

namespace tesmora {

namespace {

struct KeyedCipher {
    des_ctx ctx;
    explicit KeyedCipher(std::string_view password) {
        auto key = TesmoraCrypt::keyForPassword(password);
        // The return value only reports a weak key; the context is keyed either way, and every
        // password, the empty one included, must give a working key.
        (void)des_set_key(&ctx, key.data());
    }
};

// These adapters have the block-function signature that cbc_encrypt and cbc_decrypt call, and they
// recover the des_ctx from the untyped context.
void encryptBlocks(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    des_encrypt(static_cast<const des_ctx*>(ctx), length, dst, src);
}

void decryptBlocks(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    des_decrypt(static_cast<const des_ctx*>(ctx), length, dst, src);
}

}  // namespace

std::array<uint8_t, 8> TesmoraCrypt::keyForPassword(std::string_view password) {
    std::array<uint8_t, 8> key{};
    std::memcpy(key.data(), password.data(), std::min<std::size_t>(password.size(), key.size()));
    return key;
}

std::optional<std::string> TesmoraCrypt::desEncryptStringToBase64String(std::string_view text,
                                                                        std::string_view password) {
    // The cipher's library is opened on first use; without it nothing is encrypted.
    if (platform::libraryUnavailable(platform::Library::Nettle)) return std::nullopt;
    // The plain bytes end at the first NUL character.
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);

    // PKCS#7: 1 to 8 bytes, each holding the count; a full block when already aligned.
    const std::size_t pad = DES_BLOCK_SIZE - text.size() % DES_BLOCK_SIZE;
    // Examples: 13 bytes get a pad of 3, making 16. 16 bytes get a whole block of 8s, making 24.
    // An empty text becomes one block of eight 8s.
    std::vector<uint8_t> plain(text.begin(), text.end());
    plain.insert(plain.end(), pad, static_cast<uint8_t>(pad));

    KeyedCipher cipher(password);
    // The CBC routines advance the vector in place, so each call works on a copy and every call
    // starts from the same constant.
    auto iv = kInitializationVector;
    std::vector<uint8_t> encrypted(plain.size());
    cbc_encrypt(&cipher.ctx, encryptBlocks, DES_BLOCK_SIZE, iv.data(), plain.size(), encrypted.data(), plain.data());
    return base64EncodingWithLineLength(encrypted, 0);
}

std::optional<std::string> TesmoraCrypt::desDecryptStringFromBase64String(std::string_view base64,
                                                                          std::string_view password) {
    if (platform::libraryUnavailable(platform::Library::Nettle)) return std::nullopt;
    std::vector<uint8_t> encrypted = dataWithBase64EncodedString(base64);
    // CBC works only on whole 8-byte blocks, so an empty input or a length such as 12 cannot be a
    // ciphertext.
    if (encrypted.empty() || encrypted.size() % DES_BLOCK_SIZE != 0) return std::nullopt;

    KeyedCipher cipher(password);
    auto iv = kInitializationVector;
    std::vector<uint8_t> plain(encrypted.size());
    cbc_decrypt(&cipher.ctx, decryptBlocks, DES_BLOCK_SIZE, iv.data(), encrypted.size(), plain.data(),
                encrypted.data());

    const uint8_t pad = plain.back();
    // A last byte outside 1..8, or a tail of unequal bytes, rejects the data. plain holds at least
    // 8 bytes here, so the loop start cannot underflow.
    if (pad < 1 || pad > DES_BLOCK_SIZE) return std::nullopt;
    for (std::size_t i = plain.size() - pad; i < plain.size(); ++i)
        if (plain[i] != pad) return std::nullopt;
    plain.resize(plain.size() - pad);

    std::string text(plain.begin(), plain.end());
    // A text that was empty when encrypted (a lone padding block) is refused here as well.
    if (text.empty() || !platform::isValidUtf8(text)) return std::nullopt;
    return text;
}

std::optional<std::string> TesmoraCrypt::encryptedCodeText(std::string_view text, std::string_view password) {
    auto base64 = desEncryptStringToBase64String(text, password);
    if (!base64 || base64->empty()) return std::nullopt;
    return std::string(kEncryptedTextPrefix) + *base64;
}

}  // namespace tesmora
