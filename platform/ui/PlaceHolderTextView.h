#pragma once
// A multi-line text view that shows a hint (the placeholder) while it holds no text, the way a
// single-line text field does. The hint is a label (tag 999) laid over the view's empty area,
// 8 points in from the top left and as wide as the view less 16 points, wrapping over as many
// lines as it needs, in the view's font and the placeholder colour: it is shown at alpha 0.7
// while the text is empty and at alpha 0 while there is text. A view whose hint is empty never
// makes the label.
//
//   auto notes = std::make_shared<UIPlaceHolderTextView>(Rect(0, 0, 320, 200));
//   notes->setPlaceholder(L("Enter status message"));
//   notes->setText(prefilled);        // from code: the hint follows too
#include <memory>
#include <string>

#include "platform/ui/TextInput.h"

namespace platform::ui {

class UIPlaceHolderTextView : public TextView {
public:
    static constexpr int kPlaceholderLabelTag = 999;
    static constexpr double kShownAlpha = 0.7;

    explicit UIPlaceHolderTextView(Rect frame = {});
    ~UIPlaceHolderTextView() override;

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    Color placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(Color color);
    // The label that shows the hint (null until a non-empty hint was set).
    const std::shared_ptr<Label>& placeHolderLabel() const { return placeHolderLabel_; }
    // Whether the hint shows now.
    bool showsPlaceholder() const;

    // From code, as TextView::setText; the hint follows.
    void setText(std::string text);
    // The hint's visibility after the text changed (typing, deleting, pasting).
    void textChanged();

    void didMoveToWindow() override;
    // While the hint shows: "│ (hint)" in place of the empty text (and of the label).
    void render(RenderContext& ctx) const override;
    // The text, else the hint, else the accessibility label.
    std::string driverText() const override;
    std::string className() const override { return "UIPlaceHolderTextView"; }

private:
    // Makes and places the label for a non-empty hint, and sets its visibility.
    void updatePlaceholder();

    std::string placeholder_;
    Color placeholderColor_ = Color::black();
    std::shared_ptr<Label> placeHolderLabel_;
};

}  // namespace platform::ui
