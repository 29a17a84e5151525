/*
 * Implements the colour rules used when choosing and storing a code's colours. component clamps
 * every value into 0..1 first, with a fallback for values that are not finite. Luma, the warnings
 * and the stored colour are all built from these clamped values.
 */
#include "creation/ColorChoice.h"

#include <cmath>

#include "core/Keys.h"
#include "platform/foundation/Localization.h"
#include "platform/media/ColorArchive.h"

namespace tesmora {

namespace {

double component(double v, double otherwise = 0) {
    // NaN or infinity becomes the fallback, so component(NaN, 1) is 1, while component(1.5) is 1
    // and component(−2) is 0.
    if (!std::isfinite(v)) return otherwise;
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

}  // namespace

bool backgroundIsExportedOnWhite(const platform::Color& background) {
    // A missing alpha counts as 1 here, so only an alpha of 0 or below means white behind the
    // code.
    return component(background.alpha, 1) == 0;
}

platform::Color exportedBackground(const platform::Color& background) {
    return backgroundIsExportedOnWhite(background) ? platform::Color::white() : background;
}

double colorLuma(const platform::Color& color) {
    // Pure green gives 0.7152, white 1 and black 0.
    return 0.2126 * component(color.red) + 0.7152 * component(color.green) + 0.0722 * component(color.blue);
}

bool lumaDifferenceIsLow(double foregroundLuma, double backgroundLuma) {
    // For mid grey against black the difference is 0.5, below 0.72, so the pair is too close; for
    // black against white it is 1, so they are fine.
    return std::abs(foregroundLuma - backgroundLuma) < kLumaWarningDifference;
}

bool foregroundIsLighter(double foregroundLuma, double backgroundLuma) {
    return foregroundLuma > backgroundLuma;
}

std::string colorWarningMessage(double foregroundLuma, double backgroundLuma) {
    std::string message;
    if (lumaDifferenceIsLow(foregroundLuma, backgroundLuma)) message = platform::L(kLowLuminanceWarning);
    if (foregroundIsLighter(foregroundLuma, backgroundLuma))
        message += (message.empty() ? "" : "\n\n") + platform::L(kLightOnDarkWarning);
    return message;
}

platform::Color storableColor(const platform::Color& color) {
    // Colour channels fall back to 0 and alpha to 1, so a broken colour is stored as opaque.
    return {component(color.red), component(color.green), component(color.blue), component(color.alpha, 1)};
}

void storeCodeColors(platform::UserDefaults& defaults, const platform::Color& foreground,
                     const platform::Color& background) {
    platform::setColorForKey(defaults, kForegroundColorKey, storableColor(foreground));
    platform::setColorForKey(defaults, kBackgroundColorKey, storableColor(background));
}

}  // namespace tesmora
