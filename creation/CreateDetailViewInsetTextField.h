#pragma once
// The editor's entries: text fields whose text starts after the caption laid over their left
// part (90 points on the phone, 146 on the tablet, with 35 more kept free at the right while
// editing). The multi-line entry with its hint is the UI kit's UIPlaceHolderTextView.
#include <string>

#include "platform/ui/TextInput.h"

namespace tesmora {

class CreateDetailViewInsetTextField_iPhone : public platform::ui::TextField {
public:
    using TextField::TextField;
    // The area of the text and of the placeholder: the left edge moved right by 90, the width
    // reduced by 90; while editing the width is reduced by 125. Top and height are the bounds'.
    platform::Rect textRectForBounds(const platform::Rect& bounds) const;
    platform::Rect placeholderRectForBounds(const platform::Rect& bounds) const;
    platform::Rect editingRectForBounds(const platform::Rect& bounds) const;
    std::string className() const override { return "CreateDetailViewInsetTextField_iPhone"; }
};

class CreateDetailViewInsetTextField_iPad : public platform::ui::TextField {
public:
    using TextField::TextField;
    // As on the phone with 146 and 181 points.
    platform::Rect textRectForBounds(const platform::Rect& bounds) const;
    platform::Rect placeholderRectForBounds(const platform::Rect& bounds) const;
    platform::Rect editingRectForBounds(const platform::Rect& bounds) const;
    std::string className() const override { return "CreateDetailViewInsetTextField_iPad"; }
};

}  // namespace tesmora
