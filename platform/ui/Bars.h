#pragma once
// Bars and their items: BarButtonItem (on toolbars and navigation bars), Toolbar,
// NavigationItem (what a screen shows in its navigation bar), NavigationBar, TabBarItem and
// TabBar (whose delegate hears only the user's taps, not selections made from code).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

namespace platform::ui {

enum class BarButtonSystemItem {
    Done = 0,
    Cancel,
    Edit,
    Save,
    Add,
    FlexibleSpace,
    FixedSpace,
    Compose,
    Reply,
    Action,
    Organize,
    Bookmarks,
    Search,
    Refresh,
    Stop,
    Camera,
    Trash,
    Play,
    Pause,
    Rewind,
    FastForward,
    Undo,
    Redo,
    PageCurl
};
enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

// A button on a toolbar or navigation bar. Items are not views: the bar that shows them lays
// them out and knows where they are (frameInWindow), so a pop-over or sheet can be shown from one.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem& sender)>;

    BarButtonItem() = default;
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style,
                                                    Action action = nullptr);
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style,
                                                    std::function<void()> action);
    static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                    Action action = nullptr);
    static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                    std::function<void()> action);
    static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item, Action action = nullptr);
    static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item, std::function<void()> action);
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
    static std::shared_ptr<BarButtonItem> flexibleSpace();
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);

    // The title as set, else the (localised) title of the system item ("Done", "Cancel",
    // "Edit", "Save"); "" for items shown as pictures.
    std::string title() const;
    void setTitle(std::string t) { title_ = std::move(t); }
    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> img) { image_ = std::move(img); }
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle s) { style_ = s; }
    std::optional<BarButtonSystemItem> systemItem() const { return system_; }
    bool isSpace() const {
        return system_ == BarButtonSystemItem::FlexibleSpace || system_ == BarButtonSystemItem::FixedSpace;
    }
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> v) { customView_ = std::move(v); }
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool v) { enabled_ = v; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c) { tint_ = c; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string s) { accessibilityLabel_ = std::move(s); }
    void setAction(Action a) { action_ = std::move(a); }
    void setAction(std::function<void()> a);
    bool hasAction() const { return static_cast<bool>(action_); }

    // The user's tap: calls the action when enabled; false when disabled or without action.
    bool userTap();
    // The text the driver and the rendering use: the title, else the accessibility label,
    // else a name for the system item ("Add", "Action", "Trash", "Camera" ...).
    std::string displayName() const;
    // "[Done]" / "[Done, disabled]"; "" for spaces; a custom view renders as its view.
    std::string renderText() const;

    // Where the bar showing the item placed it (window coordinates), and that bar.
    std::optional<Rect> frameInWindow() const;
    std::shared_ptr<View> hostBar() const { return host_.lock(); }
    void setHost(const std::shared_ptr<View>& bar, Rect frameInBar) {
        host_ = bar;
        frameInBar_ = frameInBar;
    }

private:
    std::string title_;
    std::shared_ptr<Image> image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> system_;
    std::shared_ptr<View> customView_;
    double width_ = 0;
    bool enabled_ = true;
    int tag_ = 0;
    std::optional<Color> tint_;
    std::string accessibilityLabel_;
    Action action_;
    std::weak_ptr<View> host_;
    Rect frameInBar_;
};

using BarButtonItems = std::vector<std::shared_ptr<BarButtonItem>>;

// Lays items out along a bar (helper shared by Toolbar and NavigationBar).
void layoutBarItems(const std::shared_ptr<View>& bar, const BarButtonItems& items, double x0, double x1);

class Toolbar : public View {
public:
    explicit Toolbar(Rect frame = {}) : View(frame) {}
    const BarButtonItems& items() const { return items_; }
    void setItems(BarButtonItems items, bool animated = false);
    BarStyle barStyle() const { return style_; }
    void setBarStyle(BarStyle s) { style_ = s; }
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c) { tint_ = c; }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool v) { translucent_ = v; }
    void layoutSubviews() override;
    std::shared_ptr<View> hitTest(Point p) override;
    void render(RenderContext& ctx) const override;
    std::string className() const override { return "Toolbar"; }

private:
    BarButtonItems items_;
    BarStyle style_ = BarStyle::Default;
    std::optional<Color> tint_;
    bool translucent_ = false;
};

// What a screen shows in the navigation bar while it is on top of a navigation stack.
class NavigationItem {
public:
    NavigationItem() = default;
    explicit NavigationItem(std::string title) : title_(std::move(title)) {}
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string p) { prompt_ = std::move(p); }
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> v) { titleView_ = std::move(v); }
    // The button shown as "back" on the screen pushed above this one; when absent a back button
    // titled with this item's title (or "Back") is made.
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> b) { back_ = std::move(b); }
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool v, bool animated = false) {
        (void)animated;
        hidesBack_ = v;
    }
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> b, bool animated = false) {
        (void)animated;
        left_ = std::move(b);
    }
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> b, bool animated = false) {
        (void)animated;
        right_ = std::move(b);
    }

private:
    std::string title_;
    std::string prompt_;
    std::shared_ptr<View> titleView_;
    std::shared_ptr<BarButtonItem> back_;
    bool hidesBack_ = false;
    std::shared_ptr<BarButtonItem> left_;
    std::shared_ptr<BarButtonItem> right_;
};

// The bar of a navigation stack: shows the top item, with a back button made from the item
// below when the top item has no left button.
class NavigationBar : public View {
public:
    explicit NavigationBar(Rect frame = {}) : View(frame) {}
    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
    void pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated = false);
    void popNavigationItem(bool animated = false);
    std::shared_ptr<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
    std::shared_ptr<NavigationItem> backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2]; }
    BarStyle barStyle() const { return style_; }
    void setBarStyle(BarStyle s) { style_ = s; }
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c) { tint_ = c; }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool v) { translucent_ = v; }
    // The back button now shown (null when none).
    std::shared_ptr<BarButtonItem> backButton() const;
    // Called when the back button is tapped (the navigation controller pops).
    void setBackAction(std::function<void()> fn) { backAction_ = std::move(fn); }
    // The items shown, left to right (back or left button, title view's none, right button).
    BarButtonItems visibleItems() const;
    void layoutSubviews() override;
    std::shared_ptr<View> hitTest(Point p) override;
    void render(RenderContext& ctx) const override;
    std::string className() const override { return "NavigationBar"; }

private:
    std::vector<std::shared_ptr<NavigationItem>> items_;
    BarStyle style_ = BarStyle::Default;
    std::optional<Color> tint_;
    bool translucent_ = false;
    void performBackAction() const;
    std::function<void()> backAction_;
    mutable std::shared_ptr<BarButtonItem> back_;
};

enum class TabBarSystemItem {
    More = 0,
    Favorites,
    Featured,
    TopRated,
    Recents,
    Contacts,
    History,
    Bookmarks,
    Search,
    Downloads,
    MostRecent,
    MostViewed
};

class TabBarItem {
public:
    TabBarItem() = default;
    TabBarItem(std::string title, std::shared_ptr<Image> image, int tag)
        : title_(std::move(title)), image_(std::move(image)), tag_(tag) {}
    TabBarItem(TabBarSystemItem item, int tag);
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> img) { image_ = std::move(img); }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    const std::string& badgeValue() const { return badge_; }
    void setBadgeValue(std::string b) { badge_ = std::move(b); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool v) { enabled_ = v; }

private:
    std::string title_;
    std::shared_ptr<Image> image_;
    int tag_ = 0;
    std::string badge_;
    bool enabled_ = true;
};

class TabBar;
class TabBarDelegate {
public:
    virtual ~TabBarDelegate() = default;
    virtual void tabBarDidSelectItem(TabBar& /*bar*/, const std::shared_ptr<TabBarItem>& /*item*/) {}
};

class TabBar : public View {
public:
    explicit TabBar(Rect frame = {}) : View(frame) {}
    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool animated = false);
    std::shared_ptr<TabBarItem> selectedItem() const { return selected_.lock(); }
    // From code: no delegate call.
    void setSelectedItem(const std::shared_ptr<TabBarItem>& item) { selected_ = item; }
    void setDelegate(const std::shared_ptr<TabBarDelegate>& d) { delegate_ = d; }
    std::shared_ptr<TabBarDelegate> delegate() const { return delegate_.lock(); }
    // The user's tap on an item: selects it and tells the delegate (also when it was selected
    // already, as the platform does). False for a disabled item or one not on the bar.
    bool userTapItem(const std::shared_ptr<TabBarItem>& item);
    // Called by a tab bar controller before its own handling (internal hook).
    void setTapHandler(std::function<bool(const std::shared_ptr<TabBarItem>&)> h) { tapHandler_ = std::move(h); }
    void render(RenderContext& ctx) const override;
    std::string className() const override { return "TabBar"; }

private:
    std::vector<std::shared_ptr<TabBarItem>> items_;
    std::weak_ptr<TabBarItem> selected_;
    std::weak_ptr<TabBarDelegate> delegate_;
    std::function<bool(const std::shared_ptr<TabBarItem>&)> tapHandler_;
};

}  // namespace platform::ui
