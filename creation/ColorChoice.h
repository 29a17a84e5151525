#pragma once
// The rules of a code's two colours: their luminance, the warning when the dark and the light
// colour are too close for a reader to tell apart, and how the chosen colours are kept for the
// generator ("fg_color" and "bg_color" in the user defaults, in the archived colour form that
// QRCodeGenerator::loadColors reads).
#include <string>

#include "platform/foundation/Color.h"
#include "platform/foundation/UserDefaults.h"

namespace tesmora {

// The background as the exports show it, and so as readers see it: one that no one can see
// (alpha 0) is laid on white; any other keeps its own red, green and blue (the SVG writes no
// alpha, and readers take a picture's colours without it).
platform::Color exportedBackground(const platform::Color& background);
// Whether the exports lay the background on white (no one can see it: alpha 0).
bool backgroundIsExportedOnWhite(const platform::Color& background);

// Below this difference of luminance the two colours are reported as too close.
inline constexpr double kLumaWarningDifference = 0.72;

// 0.2126 R + 0.7152 G + 0.0722 B of the colour's components as they are (no gamma), each taken
// into 0..1; alpha plays no part.
double colorLuma(const platform::Color& color);
// Whether two luminances are too close: |a − b| < 0.72 (exactly 0.72 is not). Either colour may
// be the lighter one.
bool lumaDifferenceIsLow(double foregroundLuma, double backgroundLuma);

// The warnings of the colour screen (English; shown localised).
inline constexpr const char* kLowLuminanceWarning =
    "The luminance difference between the background and foreground colors is low and the resulting image may not "
    "be scannable. This is just an estimation and cannot be calculated precisely.";
inline constexpr const char* kLightOnDarkWarning = "Many readers cannot read light codes on a dark background.";
// Whether the code's dark modules would be the lighter colour: many readers (unlike ours, which
// also tries the inverted picture) cannot read such a code.
bool foregroundIsLighter(double foregroundLuma, double backgroundLuma);
// What the colour screen warns of for two luminances, localised: the low difference, light on
// dark, or both (a blank line between them); empty when the colours are fine.
std::string colorWarningMessage(double foregroundLuma, double backgroundLuma);

// The colour as it is stored: every component a finite number in 0..1 (what is not a number
// becomes 0, alpha 1), so that the archive stays readable.
platform::Color storableColor(const platform::Color& color);
// Stores the two colours under "fg_color" and "bg_color".
void storeCodeColors(platform::UserDefaults& defaults, const platform::Color& foreground,
                     const platform::Color& background);

}  // namespace tesmora
