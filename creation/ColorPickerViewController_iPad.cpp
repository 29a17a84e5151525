/*
 * Builds the tablet colour screen: it marks itself as the iPad variant, sets its screen name and
 * takes the localised title.
 */
#include "creation/ColorPickerViewController_iPad.h"

#include "platform/foundation/Localization.h"

namespace tesmora {

ColorPickerViewController_iPad::ColorPickerViewController_iPad(ColorChoiceRequest request)
    : ColorPickerViewController(std::move(request)) {
    setIsIPad(true);
    setScreenName("Color Picker - iPad");
    setTitle(platform::L("Colors"));
}

}  // namespace tesmora
