/*
 * Keeps a hint label inside a multi-line text view in step with its text. The constructor
 * subscribes to text-change notifications sent by this view, and textChanged then only flips the
 * label's alpha. setText, setPlaceholder and didMoveToWindow go through updatePlaceholder, which
 * makes the label on first need and refits it. While the hint shows, render prints it as one line
 * in place of the label.
 */
#include "platform/ui/PlaceHolderTextView.h"

#include "platform/foundation/Notification.h"
#include "platform/ui/Render.h"

namespace platform::ui {

namespace {

constexpr double kInset = 8;

}  // namespace

UIPlaceHolderTextView::UIPlaceHolderTextView(Rect frame) : TextView(frame) {
    // Changes of this view's own text (typing and deleting post it; text set from code does not).
    const void* self = static_cast<const TextView*>(this);
    NotificationCenter::defaultCenter().addObserver(this, kTextViewTextDidChangeNotification, self,
                                                    [this](const Notification&) { textChanged(); });
}

UIPlaceHolderTextView::~UIPlaceHolderTextView() {
    // The observer's closure captures this, so it must be removed before the view is gone.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void UIPlaceHolderTextView::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    updatePlaceholder();
}

void UIPlaceHolderTextView::setPlaceholderColor(Color color) {
    placeholderColor_ = color;
    if (placeHolderLabel_) placeHolderLabel_->setTextColor(color);
}

bool UIPlaceHolderTextView::showsPlaceholder() const {
    // A label taken out of this view, or one at alpha 0, counts as hidden.
    return placeHolderLabel_ && placeHolderLabel_->superview().get() == this && placeHolderLabel_->alpha() > 0;
}

void UIPlaceHolderTextView::setText(std::string text) {
    TextView::setText(std::move(text));
    updatePlaceholder();
}

void UIPlaceHolderTextView::textChanged() {
    // With no hint the label is absent or held at alpha 0 by updatePlaceholder.
    if (placeholder_.empty()) return;
    // The check skips the view itself in case it carries tag 999.
    if (auto label = viewWithTag(kPlaceholderLabelTag); label && label.get() != this)
        label->setAlpha(text().empty() ? kShownAlpha : 0);
}

void UIPlaceHolderTextView::didMoveToWindow() {
    TextView::didMoveToWindow();
    // Refits once the view is in a window, so a width changed after construction is picked up.
    if (window()) updatePlaceholder();
}

void UIPlaceHolderTextView::render(RenderContext& ctx) const {
    if (!showsPlaceholder()) {
        TextView::render(ctx);
        return;
    }
    // For the hint "Notes" while editing, this gives "│ (Notes)|".
    ctx.line("│ (" + placeholder_ + ")" + (isFirstResponder() ? "|" : ""));
    for (const auto& sv : subviews())
        if (sv != placeHolderLabel_) renderSubview(ctx, *sv);
}

std::string UIPlaceHolderTextView::driverText() const {
    if (!text().empty()) return text();
    // Text "abc" gives "abc"; empty text with hint "Notes" gives "Notes".
    return placeholder_.empty() ? View::driverText() : placeholder_;
}

void UIPlaceHolderTextView::updatePlaceholder() {
    if (placeholder_.empty()) {
        // A hint that was taken away shows nothing.
        if (placeHolderLabel_) placeHolderLabel_->setAlpha(0);
        return;
    }
    if (!placeHolderLabel_) {
        // A 320-wide view gives a 304-wide label at (8, 8); the height comes from sizeToFit.
        placeHolderLabel_ = std::make_shared<Label>(Rect(kInset, kInset, bounds().width() - 2 * kInset, 0));
        placeHolderLabel_->setLineBreakMode(LineBreakMode::WordWrap);
        placeHolderLabel_->setNumberOfLines(0);
        placeHolderLabel_->setBackgroundColor(Color::clear());
        placeHolderLabel_->setAlpha(0);
        placeHolderLabel_->setTag(kPlaceholderLabelTag);
        placeHolderLabel_->setAutoresizingMask(Autoresizing::FlexibleWidth);
        addSubview(placeHolderLabel_);
    }
    placeHolderLabel_->setFont(font());
    placeHolderLabel_->setTextColor(placeholderColor_);
    placeHolderLabel_->setText(placeholder_);
    // The frame is reset before sizeToFit so a new hint or width starts from the full width and
    // zero height.
    placeHolderLabel_->setFrame(Rect(kInset, kInset, bounds().width() - 2 * kInset, 0));
    placeHolderLabel_->sizeToFit();
    sendSubviewToBack(placeHolderLabel_);
    placeHolderLabel_->setAlpha(text().empty() ? kShownAlpha : 0);
}

}  // namespace platform::ui
