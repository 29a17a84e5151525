/*
 * Converts colours to and from a small versioned byte archive, keeps them in the user defaults
 * through that archive, and derives 8-bit channels and hex text from them. archiveColor writes
 * magic, version, kind, then little-endian doubles; unarchiveColor checks the header, the exact
 * length for the kind and that each component is finite before building a colour. The defaults
 * accessors only wrap these two. hexString is built on rgb8, which clamps each component through
 * channel.
 */
#include "platform/media/ColorArchive.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr uint8_t kMagic[4] = {'T', 'C', 'L', 'R'};
constexpr uint8_t kVersion = 1;
constexpr uint8_t kGrey = 1;
constexpr uint8_t kRgb = 2;
// Four magic bytes, the version byte and the kind byte.
constexpr size_t kHeader = 6;

void putDouble(std::vector<uint8_t>& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Least significant byte first, so the archive is little-endian whatever the host's byte
    // order.
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

double getDouble(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

int channel(double component) {
    // A NaN fails the comparison and becomes 0.
    if (!(component >= 0.0)) component = 0.0;  // NaN too
    if (component > 1.0) component = 1.0;
    // 0.5 gives 127.5, which lround rounds away from zero to 128.
    return static_cast<int>(std::lround(component * 255.0));
}

}  // namespace

std::vector<uint8_t> archiveColor(const Color& color) {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    out.push_back(kVersion);
    // The grey form saves two doubles: (0.2, 0.2, 0.2, 1) archives as 6 + 16 = 22 bytes, not 38.
    if (color.red == color.green && color.green == color.blue) {
        out.push_back(kGrey);
        putDouble(out, color.red);
    } else {
        out.push_back(kRgb);
        putDouble(out, color.red);
        putDouble(out, color.green);
        putDouble(out, color.blue);
    }
    putDouble(out, color.alpha);
    return out;
}

std::optional<Color> unarchiveColor(const std::vector<uint8_t>& data) {
    if (data.size() < kHeader || std::memcmp(data.data(), kMagic, 4) != 0 || data[4] != kVersion) return std::nullopt;
    const uint8_t kind = data[5];
    // The count includes alpha; an unknown kind gives 0 and is rejected.
    const size_t count = kind == kGrey ? 2 : kind == kRgb ? 4 : 0;
    // The length must match exactly, so trailing bytes make the data unreadable.
    if (count == 0 || data.size() != kHeader + 8 * count) return std::nullopt;
    double c[4];
    for (size_t i = 0; i < count; ++i) {
        c[i] = getDouble(data.data() + kHeader + 8 * i);
        if (!std::isfinite(c[i])) return std::nullopt;
    }
    if (kind == kGrey) return Color::grey(c[0], c[1]);
    return Color(c[0], c[1], c[2], c[3]);
}

std::optional<Color> colorForKey(const UserDefaults& defaults, const std::string& key) {
    const auto data = defaults.dataForKey(key);
    if (!data) return std::nullopt;
    return unarchiveColor(*data);
}

void setColorForKey(UserDefaults& defaults, const std::string& key, const Color& color) {
    defaults.setData(key, archiveColor(color));
}

Rgb8 rgb8(const Color& color) {
    return {channel(color.red), channel(color.green), channel(color.blue)};
}

std::string hexString(const Color& color) {
    const Rgb8 c = rgb8(color);
    // For example, channels (255, 128, 0) pack to 0xFF8000 and print as "FF8000".
    const unsigned long packed = static_cast<unsigned long>(c.red) << 16 | static_cast<unsigned long>(c.green) << 8 |
                                 static_cast<unsigned long>(c.blue);
    char text[16];
    std::snprintf(text, sizeof text, "%06lX", packed);
    return text;
}

}  // namespace platform
