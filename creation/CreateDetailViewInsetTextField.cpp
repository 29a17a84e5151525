/*
 * The entries' text, placeholder and editing areas are their bounds with the left edge moved right
 * and the width narrowed, keeping top and height.
 */
#include "creation/CreateDetailViewInsetTextField.h"

namespace tesmora {

namespace {

// Example on the phone: bounds at x 0 with width 300 give a text area at x 90 with width 210, and
// an editing area of width 175.
platform::Rect inset(const platform::Rect& bounds, double left, double narrower) {
    return platform::Rect(bounds.x() + left, bounds.y(), bounds.width() - narrower, bounds.height());
}

}  // namespace

platform::Rect CreateDetailViewInsetTextField_iPhone::textRectForBounds(const platform::Rect& bounds) const {
    return inset(bounds, 90, 90);
}

platform::Rect CreateDetailViewInsetTextField_iPhone::placeholderRectForBounds(const platform::Rect& bounds) const {
    return inset(bounds, 90, 90);
}

platform::Rect CreateDetailViewInsetTextField_iPhone::editingRectForBounds(const platform::Rect& bounds) const {
    return inset(bounds, 90, 125);
}

platform::Rect CreateDetailViewInsetTextField_iPad::textRectForBounds(const platform::Rect& bounds) const {
    return inset(bounds, 146, 146);
}

platform::Rect CreateDetailViewInsetTextField_iPad::placeholderRectForBounds(const platform::Rect& bounds) const {
    return inset(bounds, 146, 146);
}

platform::Rect CreateDetailViewInsetTextField_iPad::editingRectForBounds(const platform::Rect& bounds) const {
    // 181 is 146 plus the 35 points kept free at the right while editing.
    return inset(bounds, 146, 181);
}

}  // namespace tesmora
