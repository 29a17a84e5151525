#pragma once
// Colours as red, green, blue and alpha components between 0 and 1 (device RGB), with the
// grey form (white, alpha) and the platform's named colours.
#include <string>

namespace platform {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    constexpr Color() = default;
    constexpr Color(double r, double g, double b, double a = 1.0) : red(r), green(g), blue(b), alpha(a) {}
    // The grey form: the same value in all three components.
    static constexpr Color grey(double white, double a = 1.0) { return Color(white, white, white, a); }

    static constexpr Color black() { return Color(0, 0, 0, 1); }
    static constexpr Color white() { return Color(1, 1, 1, 1); }
    static constexpr Color clear() { return Color(0, 0, 0, 0); }
    static constexpr Color red_() { return Color(1, 0, 0, 1); }
    static constexpr Color green_() { return Color(0, 1, 0, 1); }
    static constexpr Color blue_() { return Color(0, 0, 1, 1); }
    static constexpr Color darkGray() { return grey(1.0 / 3.0); }
    static constexpr Color lightGray() { return grey(2.0 / 3.0); }
    static constexpr Color gray() { return grey(0.5); }
    static constexpr Color yellow() { return Color(1, 1, 0, 1); }
    static constexpr Color orange() { return Color(1, 0.5, 0, 1); }
    // The grouped table background and the textured scroll-view background stand-ins.
    static constexpr Color groupTableViewBackground() { return Color(0.773, 0.8, 0.831, 1); }
    static constexpr Color scrollViewTexturedBackground() { return Color(0.435, 0.443, 0.475, 1); }

    constexpr Color withAlpha(double a) const { return Color(red, green, blue, a); }
    bool isClear() const { return alpha <= 0; }
    // "rgba(0.0588, 0.2235, 0.3725, 1)" with at most four decimals.
    std::string toString() const;

    bool operator==(const Color&) const = default;
};

// Equal within a tolerance per component (colours read back from 8-bit storage).
bool nearlyEqual(const Color& a, const Color& b, double tolerance = 1.0 / 255.0);

}  // namespace platform
