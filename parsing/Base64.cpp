#include "parsing/Base64.h"

#include <array>

namespace tesmora {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 6-bit value of each byte, or -1 outside the alphabet.
constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr auto kDecode = makeDecodeTable();

}  // namespace

std::vector<uint8_t> dataWithBase64EncodedString(std::string_view text) {
    std::vector<uint8_t> out;
    for (unsigned char c : text)
        if (c >= 0x80) return out;  // not convertible to ASCII
    out.reserve(text.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int count = 0;
    for (unsigned char c : text) {
        int v = kDecode[c];
        if (v < 0) continue;
        group = (group << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<uint8_t>(group >> 16));
            out.push_back(static_cast<uint8_t>(group >> 8));
            out.push_back(static_cast<uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    if (count == 2) {
        out.push_back(static_cast<uint8_t>(group >> 4));
    } else if (count == 3) {
        out.push_back(static_cast<uint8_t>(group >> 10));
        out.push_back(static_cast<uint8_t>(group >> 2));
    }
    return out;
}

std::string base64EncodingWithLineLength(std::span<const uint8_t> bytes, int lineLength) {
    const std::size_t n = bytes.size();
    // Bytes per line; zero (one line) for a line length that cannot hold a group of four.
    const std::size_t chunk = lineLength >= 4 ? static_cast<std::size_t>(lineLength / 4) * 3 : 0;
    std::string out;
    out.reserve((n + 2) / 3 * 4 + (chunk ? n / chunk * 2 : 0));
    std::size_t i = 0;
    std::size_t inLine = 0;
    while (i + 3 <= n) {
        if (chunk && inLine == chunk) {
            out += "\r\n";
            inLine = 0;
        }
        uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
        i += 3;
        inLine += 3;
    }
    if (i < n) {
        if (chunk && inLine == chunk) out += "\r\n";
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (i + 1 < n) group |= uint32_t(bytes[i + 1]) << 8;
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += i + 1 < n ? kAlphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace tesmora
