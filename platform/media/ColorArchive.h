#pragma once
// Colours kept as data (the user defaults hold colours this way), and the colour texts.
//
// Archive form (version 1), all numbers little-endian:
//   bytes 0..3  "TCLR"
//   byte  4     version, 1
//   byte  5     kind: 1 grey (white, alpha) or 2 RGB (red, green, blue, alpha)
//   then the components as 64-bit IEEE doubles, in the order the kind names.
// A colour whose three components are equal is archived in the grey form. Data of any other
// shape, or with a component that is not a finite number, is unreadable.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Color.h"
#include "platform/foundation/UserDefaults.h"

namespace platform {

std::vector<uint8_t> archiveColor(const Color& color);
// The colour of archived data; nullopt when the data is unreadable.
std::optional<Color> unarchiveColor(const std::vector<uint8_t>& data);

// The colour stored under a key of the user defaults; nullopt when the key is missing, holds no
// data or holds unreadable data.
std::optional<Color> colorForKey(const UserDefaults& defaults, const std::string& key);
// Stores the archived colour under the key.
void setColorForKey(UserDefaults& defaults, const std::string& key, const Color& color);

// A colour's channels as whole numbers 0..255: each component clamped to 0..1, times 255,
// rounded to the nearest integer.
struct Rgb8 {
    int red = 0, green = 0, blue = 0;
    bool operator==(const Rgb8&) const = default;
};
Rgb8 rgb8(const Color& color);
// Six upper-case hexadecimal digits RRGGBB of rgb8(color); alpha is not written.
std::string hexString(const Color& color);

}  // namespace platform
