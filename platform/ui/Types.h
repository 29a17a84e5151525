#pragma once
// Small types shared by the whole UI kit: results of operations that can fail, orientations,
// autoresizing masks, control states and events, text layout enums and fonts.
#include <cstdint>
#include <string>
#include <utility>

#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"

namespace platform::ui {

// The outcome of an operation that can fail (presenting a pop-over from a view that is not on
// screen, a driver action whose target is not found ...): ok, or a one-line message.
struct Result {
    bool ok = true;
    std::string message;

    static Result success() { return {}; }
    static Result failure(std::string msg) { return {false, std::move(msg)}; }
    explicit operator bool() const { return ok; }
};

// Interface orientations with the platform's numbers.
enum class InterfaceOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 4,   // home button on the left
    LandscapeRight = 3,  // home button on the right
};
inline bool isPortrait(InterfaceOrientation o) {
    return o == InterfaceOrientation::Portrait || o == InterfaceOrientation::PortraitUpsideDown;
}
inline bool isLandscape(InterfaceOrientation o) {
    return !isPortrait(o);
}
std::string toString(InterfaceOrientation o);  // "portrait", "upside down", "landscape left" ...

// Autoresizing mask bits (the platform's values). A size change of the superview is shared
// among the flexible parts of each axis in proportion to their current sizes.
namespace Autoresizing {
inline constexpr unsigned None = 0;
inline constexpr unsigned FlexibleLeftMargin = 1 << 0;
inline constexpr unsigned FlexibleWidth = 1 << 1;
inline constexpr unsigned FlexibleRightMargin = 1 << 2;
inline constexpr unsigned FlexibleTopMargin = 1 << 3;
inline constexpr unsigned FlexibleHeight = 1 << 4;
inline constexpr unsigned FlexibleBottomMargin = 1 << 5;
inline constexpr unsigned FlexibleAllMargins =
    FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin;
inline constexpr unsigned FlexibleSize = FlexibleWidth | FlexibleHeight;
}  // namespace Autoresizing

// Control states (bits; Normal is 0).
namespace ControlState {
inline constexpr unsigned Normal = 0;
inline constexpr unsigned Highlighted = 1 << 0;
inline constexpr unsigned Disabled = 1 << 1;
inline constexpr unsigned Selected = 1 << 2;
}  // namespace ControlState

// Control events (bits, the platform's values).
namespace ControlEvent {
inline constexpr unsigned TouchDown = 1 << 0;
inline constexpr unsigned TouchUpInside = 1 << 6;
inline constexpr unsigned TouchUpOutside = 1 << 7;
inline constexpr unsigned ValueChanged = 1 << 12;
inline constexpr unsigned EditingDidBegin = 1 << 16;
inline constexpr unsigned EditingChanged = 1 << 17;
inline constexpr unsigned EditingDidEnd = 1 << 18;
inline constexpr unsigned EditingDidEndOnExit = 1 << 19;
inline constexpr unsigned AllEvents = 0xFFFFFFFF;
}  // namespace ControlEvent

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };
enum class LineBreakMode { WordWrap = 0, CharacterWrap, Clip, HeadTruncation, TailTruncation, MiddleTruncation };
enum class ContentMode {
    ScaleToFill = 0,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};
enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };
enum class StatusBarStyle { Default = 0, BlackTranslucent = 1, BlackOpaque = 2 };

// A font: the system font at a size, bold or not. Text is measured with fixed metrics so that
// layouts are the same on every machine: an average glyph advance of 0.5 × size (0.55 × size
// bold; wide East Asian characters 1.0 × size) and a line height of round(1.2 × size).
struct Font {
    double pointSize = 17;
    bool bold = false;

    static Font systemFont(double size) { return {size, false}; }
    static Font boldSystemFont(double size) { return {size, true}; }
    double lineHeight() const;
    bool operator==(const Font&) const = default;
};

// The width of one line of text in the font (no wrapping).
double textWidth(const std::string& text, const Font& font);
// The size of the text wrapped at word boundaries (or characters inside a word that does not fit)
// within maxWidth, its height unlimited: the platform's sizeWithFont:constrainedToSize:. Line
// ends in the text start new lines; an empty text measures (0, 0).
Size measureText(const std::string& text, const Font& font, double maxWidth,
                 LineBreakMode mode = LineBreakMode::WordWrap);

}  // namespace platform::ui
