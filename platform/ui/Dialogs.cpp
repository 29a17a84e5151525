/*
 * Implements the alert and action-sheet views. Each dialog keeps its button titles in a vector and
 * marks the cancel and destructive buttons by their index in it. Showing adds the dialog to a
 * window as a floating view at its layer, and dismissing removes it from there. A tap from
 * userTapButton calls the clicked hook first and then dismisses, and dismissing calls the will and
 * did hooks on either side of the removal. Every hook fetches the delegate again through the weak
 * pointer, so a delegate released between two hooks is skipped. render writes the dialog as one
 * line of text.
 */
#include "platform/ui/Dialogs.h"

#include <algorithm>

#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"

namespace platform::ui {

// --- AlertView

AlertView::AlertView(std::string title, std::string message, const std::shared_ptr<AlertViewDelegate>& delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Rect{20, 140, 280, 180}), title_(std::move(title)), message_(std::move(message)), delegate_(delegate) {
    // With a cancel title, the cancel button takes index 0 and the other titles follow from 1.
    // Without one, cancelIndex_ keeps its -1 default and the others start at 0.
    if (cancelButtonTitle) {
        buttons_.push_back(*cancelButtonTitle);
        cancelIndex_ = 0;
    }
    for (auto& b : otherButtonTitles) buttons_.push_back(b);
}

// The returned index is the new last position. cancelIndex_ never moves, so a button added after
// creation comes after any cancel button.
int AlertView::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    return static_cast<int>(buttons_.size()) - 1;
}

// Any out-of-range index, negative ones included, gives an empty string instead of failing.
std::string AlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return "";
    return buttons_[static_cast<std::size_t>(index)];
}

// Returns the first index that is not the cancel index. With a cancel button at 0 and two others
// this is 1. With only a cancel button, or no buttons at all, it is -1.
int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

// Each call first removes the previous style's fields, so changing the style never stacks fields.
// The fields sit 30 points apart from y 50: the login field is at 50 and the password field at 80.
void AlertView::setAlertViewStyle(AlertViewStyle s) {
    style_ = s;
    for (auto& f : fields_) f->removeFromSuperview();
    fields_.clear();
    auto add = [&](const std::string& placeholder, bool secure) {
        auto f = std::make_shared<TextField>(Rect{12, 50 + 30.0 * static_cast<double>(fields_.size()), 256, 25});
        f->setPlaceholder(placeholder);
        f->setSecureTextEntry(secure);
        f->setBorderStyle(TextBorderStyle::Line);
        fields_.push_back(f);
        addSubview(f);
    };
    switch (s) {
    case AlertViewStyle::Default: break;
    case AlertViewStyle::SecureTextInput:
        // The secure field has an empty placeholder and carries its name only as an accessibility
        // label.
        add("", true);
        fields_.back()->setAccessibilityLabel(L("Password"));
        break;
    case AlertViewStyle::PlainTextInput: add("", false); break;
    case AlertViewStyle::LoginAndPasswordInput:
        add(L("Login"), false);
        add(L("Password"), true);
        break;
    }
}

// Returns null for an index out of range. The Default style has no fields, so it gives null for
// every index.
std::shared_ptr<TextField> AlertView::textFieldAtIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(fields_.size())) return nullptr;
    return fields_[static_cast<std::size_t>(index)];
}

Result AlertView::show() {
    Window* w = Window::keyWindow();
    if (!w) return Result::failure("no window to show the alert in");
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    // Showing an alert that is already visible succeeds without doing anything, so the present
    // hooks never fire twice for one showing.
    if (visible_) return Result::success();
    if (auto d = delegate()) d->alertViewWillPresent(*this);
    visible_ = true;
    Rect wb = w->bounds();
    // The alert is centred at 284 points wide and keeps its own height. In a 320 by 480 window
    // with a height of 180, the frame becomes (18, 150, 284, 180).
    setFrame({(wb.width() - 284) / 2, (wb.height() - frame().height()) / 2, 284, frame().height()});
    w->addFloatingView(self, kLayerAlert);
    // An alert that asks for text is typed into at once.
    if (!fields_.empty()) fields_.front()->becomeFirstResponder();
    if (auto d = delegate()) d->alertViewDidPresent(*this);
    return Result::success();
}

// Does nothing when the alert is not shown, so a repeated dismiss calls no delegate hook and
// removes nothing.
void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    if (!visible_) return;
    auto self = shared_from_this();  // the window lets go of it below
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
    visible_ = false;
    // Forces any of the alert's text fields to stop editing before the alert leaves the window.
    endEditing(true);
    removeFromSuperview();
    if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

// Visibility and range are checked before any hook runs, so a refused tap calls no delegate
// method.
Result AlertView::userTapButton(int index) {
    if (!visible_) return Result::failure("the alert is not shown");
    if (index < 0 || index >= numberOfButtons())
        return Result::failure("the alert has no button " + std::to_string(index));
    // Holds the alert through the delegate call and the dismissal, in case the delegate drops its
    // own references to it.
    auto self = shared_from_this();
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
    return Result::success();
}

// An exact title match wins over a case-insensitive one. With buttons "ok" and "OK", tapping "OK"
// picks the second. Among duplicates, the lowest index wins.
Result AlertView::userTapButton(const std::string& title) {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (buttons_[static_cast<std::size_t>(i)] == title) return userTapButton(i);
    for (int i = 0; i < numberOfButtons(); ++i)
        if (equalsIgnoreCase(buttons_[static_cast<std::size_t>(i)], title)) return userTapButton(i);
    return Result::failure("the alert has no button \"" + title + "\"");
}

// Writes one line of the form Alert "Title": message [Cancel] [OK]. The subviews, such as the text
// fields, are listed indented beneath it.
void AlertView::render(RenderContext& ctx) const {
    std::string s = "Alert \"" + title_ + "\"";
    if (!message_.empty()) s += ": " + message_;
    for (auto& b : buttons_) s += " [" + b + "]";
    ctx.line(s);
    ctx.indent();
    renderSubviews(ctx);
    ctx.outdent();
}

// --- ActionSheet

ActionSheet::ActionSheet(std::string title, const std::shared_ptr<ActionSheetDelegate>& delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Rect{0, 0, 320, 200}), title_(std::move(title)), delegate_(delegate) {
    // The destructive button comes first, then the others, then the cancel button last. For
    // example, destructive "Delete", others "Copy" and "Move", and cancel "Cancel" give indexes 0
    // to 3, with cancelIndex_ set to 3.
    if (destructiveButtonTitle) {
        destructiveIndex_ = 0;
        buttons_.push_back(*destructiveButtonTitle);
    }
    for (auto& b : otherButtonTitles) buttons_.push_back(b);
    if (cancelButtonTitle) {
        cancelIndex_ = static_cast<int>(buttons_.size());
        buttons_.push_back(*cancelButtonTitle);
    }
}

// Returns the new last index. Neither the cancel index nor the destructive index moves.
int ActionSheet::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    return static_cast<int>(buttons_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return "";
    return buttons_[static_cast<std::size_t>(index)];
}

// Skips both the cancel and the destructive index. In the four-button example above it returns 1.
int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

// A sheet that is already shown is first taken out of its window and then shown again. This runs
// both present hooks again and can move the sheet to a new anchor. The sheet becomes a pop-over
// only on a tablet.
Result ActionSheet::showIn(const std::shared_ptr<View>& anchorView, const std::string& anchor, bool popover) {
    if (!anchorView || !anchorView->window() || !anchorView->isVisibleOnScreen())
        return Result::failure("the view to show the action sheet from is not on screen");
    Window* w = anchorView->window();
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    if (visible_) removeFromSuperview();
    if (auto d = delegate()) d->actionSheetWillPresent(*this);
    visible_ = true;
    asPopover_ = popover && Screen::main().isTablet();
    anchor_ = anchor;
    Rect wb = w->bounds();
    // The height is 44 points per button, plus 40 with a title or 10 without. Four buttons and a
    // title give 216. On the phone the sheet spans the window's width at its bottom; as a pop-over
    // it is 272 points wide and centred.
    double h = 44.0 * static_cast<double>(buttons_.size()) + (title_.empty() ? 10 : 40);
    if (asPopover_)
        setFrame({(wb.width() - 272) / 2, (wb.height() - h) / 2, 272, h});
    else
        setFrame({0, wb.height() - h, wb.width(), h});
    w->addFloatingView(self, kLayerActionSheet);
    if (auto d = delegate()) d->actionSheetDidPresent(*this);
    return Result::success();
}

Result ActionSheet::showInView(const std::shared_ptr<View>& view) {
    return showIn(view, "", false);
}

Result ActionSheet::showFromTabBar(const std::shared_ptr<TabBar>& bar) {
    return showIn(bar, "", false);
}

Result ActionSheet::showFromToolbar(const std::shared_ptr<Toolbar>& bar) {
    return showIn(bar, "", false);
}

// Lays out the key window's bars first, so that the item has a host bar and a window frame to
// check.
Result ActionSheet::showFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool) {
    if (!item) return Result::failure("no bar button item to show the action sheet from");
    if (auto* w = Window::keyWindow()) layoutBars(*w);
    auto bar = item->hostBar();
    if (!bar || !item->frameInWindow()) return Result::failure("the bar button item is not on screen");
    return showIn(bar, "from [" + item->displayName() + "]", true);
}

Result ActionSheet::showFromRect(const Rect& rect, const std::shared_ptr<View>& inView, bool) {
    if (!inView) return Result::failure("no view to show the action sheet from");
    // The anchor description records the rectangle after converting it to window coordinates.
    return showIn(inView, "from " + toString(inView->convertRectToView(rect, nullptr)), true);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool) {
    // Does nothing when the sheet is not shown, so a repeated dismiss calls no delegate hook.
    if (!visible_) return;
    auto self = shared_from_this();  // the window lets go of it below
    if (auto d = delegate()) d->actionSheetWillDismissWithButtonIndex(*this, index);
    visible_ = false;
    removeFromSuperview();
    if (auto d = delegate()) d->actionSheetDidDismissWithButtonIndex(*this, index);
}

Result ActionSheet::userTapButton(int index) {
    if (!visible_) return Result::failure("the action sheet is not shown");
    if (index < 0 || index >= numberOfButtons())
        return Result::failure("the action sheet has no button " + std::to_string(index));
    // A pop-over sheet does not draw its cancel button, as render shows, so the button cannot be
    // tapped. A tap outside the sheet is the way to cancel it.
    if (asPopover_ && index == cancelIndex_) return Result::failure("a sheet shown as a pop-over has no cancel button");
    auto self = shared_from_this();
    if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
    return Result::success();
}

Result ActionSheet::userTapButton(const std::string& title) {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (buttons_[static_cast<std::size_t>(i)] == title) return userTapButton(i);
    for (int i = 0; i < numberOfButtons(); ++i)
        if (equalsIgnoreCase(buttons_[static_cast<std::size_t>(i)], title)) return userTapButton(i);
    return Result::failure("the action sheet has no button \"" + title + "\"");
}

// The clicked hook and both dismiss hooks receive cancelIndex_, even when it is -1.
Result ActionSheet::userTapOutside() {
    if (!visible_) return Result::failure("the action sheet is not shown");
    if (!asPopover_) return Result::failure("the action sheet covers the screen; tap one of its buttons");
    auto self = shared_from_this();
    if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, cancelIndex_);
    dismissWithClickedButtonIndex(cancelIndex_, true);
    return Result::success();
}

// Writes a line of the form Sheet "Title" from [Item]: [A] [B]. The anchor appears only for a
// pop-over, and so does the omission of the cancel button.
void ActionSheet::render(RenderContext& ctx) const {
    std::string s = "Sheet";
    if (!title_.empty()) s += " \"" + title_ + "\"";
    if (asPopover_ && !anchor_.empty()) s += " " + anchor_;
    s += ":";
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (asPopover_ && i == cancelIndex_) continue;
        s += " [" + buttons_[static_cast<std::size_t>(i)] + "]";
    }
    ctx.line(s);
}

}  // namespace platform::ui
