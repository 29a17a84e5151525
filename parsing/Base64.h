#pragma once
// Base64 on byte buffers: lenient decoding and encoding with optional line breaks.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmora {

// Decodes the standard alphabet (A-Z, a-z, 0-9, '+', '/'). Every other byte, '=' included, is
// skipped wherever it stands, so padding in the middle does not end the decoding. A final group
// of two values gives one byte, of three values two bytes; a lone value gives nothing. A text
// with any character outside ASCII gives empty data. Never fails.
std::vector<uint8_t> dataWithBase64EncodedString(std::string_view text);

// Encodes with the standard alphabet and '=' padding. With a line length of 4 or more, lines of
// (lineLength / 4) * 4 characters are separated by a carriage return and a line feed (none after
// the last line); a line length below 4 writes one line.
std::string base64EncodingWithLineLength(std::span<const uint8_t> bytes, int lineLength = 0);

}  // namespace tesmora
