/*
 * Thin wrappers over the platform's Base64 routines. Decoding first rejects, as empty data, any
 * text holding a byte at or above 0x80.
 */
#include "parsing/Base64.h"

#include "platform/foundation/Text.h"

namespace tesmora {

std::vector<uint8_t> dataWithBase64EncodedString(std::string_view text) {
    for (const unsigned char c : text)
        if (c >= 0x80) return {};  // not convertible to ASCII
    return platform::base64Decode(text);
}

std::string base64EncodingWithLineLength(std::span<const uint8_t> bytes, int lineLength) {
    return platform::base64Encode(bytes, lineLength);
}

}  // namespace tesmora
