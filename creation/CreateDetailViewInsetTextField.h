#pragma once
// The editor's entries: text fields whose text starts after the caption laid over their left
// part (90 points on the phone, 146 on the tablet, with 35 more kept free at the right while
// editing), and the multi-line entry that shows a hint in dark grey while it is empty.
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

// The multi-line entry with its hint.
class EditorTextView : public platform::ui::TextView {
public:
    using TextView::TextView;
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
    platform::Color placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(platform::Color c) { placeholderColor_ = c; }
    // Whether the hint shows now (an empty entry with a hint).
    bool showsPlaceholder() const { return text().empty() && !placeholder_.empty(); }
    // The hint in parentheses while the entry is empty.
    void render(platform::ui::RenderContext& ctx) const override;
    std::string className() const override { return "EditorTextView"; }

private:
    std::string placeholder_;
    platform::Color placeholderColor_ = platform::Color::black();
};

}  // namespace tesmora
