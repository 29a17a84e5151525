#pragma once
// Alerts and action sheets.
//
// AlertView: title, message, the cancel button at index 0 (when given) and the other buttons
// after it, in order. ActionSheet: the destructive button first (index 0), then the other
// buttons, the cancel button last.
//
// The user's tap on a button (driver) calls clickedButtonAtIndex, willDismissWithButtonIndex and
// didDismissWithButtonIndex, in that order. dismissWithClickedButtonIndex from code calls only
// the two dismiss operations, with the index it was given — also one that names no button
// (e.g. 10). Delegates are held weakly; a shown dialog is held by the window it shows in, so it
// lives until it is dismissed or the window goes (with the application).
// On the tablet, an action sheet shown from a bar button item or a rectangle floats as a
// pop-over: a tap outside dismisses it with the cancel button's index (-1 when none).
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TextInput.h"

namespace platform::ui {

class AlertView;
class ActionSheet;
class Toolbar;
class TabBar;
class BarButtonItem;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& /*alert*/, int /*index*/) {}
    virtual void alertViewWillPresent(AlertView& /*alert*/) {}
    virtual void alertViewDidPresent(AlertView& /*alert*/) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView& /*alert*/, int /*index*/) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView& /*alert*/, int /*index*/) {}
    virtual void alertViewCancel(AlertView& /*alert*/) {}
};

enum class AlertViewStyle { Default = 0, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertView : public View {
public:
    AlertView(std::string title, std::string message, const std::shared_ptr<AlertViewDelegate>& delegate,
              std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles = {});
    static std::shared_ptr<AlertView> make(std::string title, std::string message,
                                           const std::shared_ptr<AlertViewDelegate>& delegate,
                                           std::optional<std::string> cancelButtonTitle,
                                           std::vector<std::string> otherButtonTitles = {}) {
        return std::make_shared<AlertView>(std::move(title), std::move(message), delegate, std::move(cancelButtonTitle),
                                           std::move(otherButtonTitles));
    }
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    const std::string& message() const { return message_; }
    void setMessage(std::string m) { message_ = std::move(m); }
    void setDelegate(const std::shared_ptr<AlertViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }
    // Appends a button; returns its index.
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int i) { cancelIndex_ = i; }
    int firstOtherButtonIndex() const;
    AlertViewStyle alertViewStyle() const { return style_; }
    // Text-input styles add their fields (textFieldAtIndex): the secure one is labelled
    // "Password", the login style's fields show "Login" and "Password" as placeholders. The
    // first field starts editing when the alert shows.
    void setAlertViewStyle(AlertViewStyle s);
    std::shared_ptr<TextField> textFieldAtIndex(int index) const;

    // Shows it in the key window (on top of every other alert). Fails without a key window.
    Result show();
    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndex(int index, bool animated);
    // The user's tap on a button (driver).
    Result userTapButton(int index);
    Result userTapButton(const std::string& title);

    void render(RenderContext& ctx) const override;
    std::string className() const override { return "AlertView"; }

private:
    std::string title_, message_;
    std::weak_ptr<AlertViewDelegate> delegate_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1;
    AlertViewStyle style_ = AlertViewStyle::Default;
    std::vector<std::shared_ptr<TextField>> fields_;
    bool visible_ = false;
};

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet& /*sheet*/, int /*index*/) {}
    virtual void actionSheetWillPresent(ActionSheet& /*sheet*/) {}
    virtual void actionSheetDidPresent(ActionSheet& /*sheet*/) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet& /*sheet*/, int /*index*/) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet& /*sheet*/, int /*index*/) {}
    virtual void actionSheetCancel(ActionSheet& /*sheet*/) {}
};

enum class ActionSheetStyle { Automatic = -1, Default = 0, BlackTranslucent = 2, BlackOpaque = 1 };

class ActionSheet : public View {
public:
    ActionSheet(std::string title, const std::shared_ptr<ActionSheetDelegate>& delegate,
                std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
                std::vector<std::string> otherButtonTitles = {});
    static std::shared_ptr<ActionSheet> make(std::string title, const std::shared_ptr<ActionSheetDelegate>& delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::optional<std::string> destructiveButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {}) {
        return std::make_shared<ActionSheet>(std::move(title), delegate, std::move(cancelButtonTitle),
                                             std::move(destructiveButtonTitle), std::move(otherButtonTitles));
    }
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    void setDelegate(const std::shared_ptr<ActionSheetDelegate>& d) { delegate_ = d; }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }
    // Appends a button (after the cancel button when one was given at creation — add buttons
    // before a cancel button by creating the sheet without one and setting cancelButtonIndex).
    int addButtonWithTitle(const std::string& title);
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(int i) { cancelIndex_ = i; }
    int destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(int i) { destructiveIndex_ = i; }
    int firstOtherButtonIndex() const;
    ActionSheetStyle actionSheetStyle() const { return style_; }
    void setActionSheetStyle(ActionSheetStyle s) { style_ = s; }

    // Show it; each fails when its anchor is not on screen.
    Result showInView(const std::shared_ptr<View>& view);
    Result showFromTabBar(const std::shared_ptr<TabBar>& bar);
    Result showFromToolbar(const std::shared_ptr<Toolbar>& bar);
    Result showFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated);
    Result showFromRect(const Rect& rect, const std::shared_ptr<View>& inView, bool animated);
    bool isVisible() const { return visible_; }
    // True when shown as a pop-over (tablet, from an item or rectangle).
    bool isShownAsPopover() const { return asPopover_; }
    std::string anchorDescription() const { return anchor_; }
    void dismissWithClickedButtonIndex(int index, bool animated);
    Result userTapButton(int index);
    Result userTapButton(const std::string& title);
    // A tap outside a sheet shown as a pop-over: dismissed with the cancel index.
    Result userTapOutside();

    void render(RenderContext& ctx) const override;
    std::string className() const override { return "ActionSheet"; }

private:
    Result showIn(const std::shared_ptr<View>& anchorView, const std::string& anchor, bool popover);
    std::string title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::vector<std::string> buttons_;
    int cancelIndex_ = -1, destructiveIndex_ = -1;
    ActionSheetStyle style_ = ActionSheetStyle::Automatic;
    bool visible_ = false;
    bool asPopover_ = false;
    std::string anchor_;
};

}  // namespace platform::ui
