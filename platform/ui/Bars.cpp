/*
 * Implements bar button items and three bars (toolbar, navigation bar, tab bar) for a view layer
 * that can render itself as text lines. Items come from factory functions and hold a title, image,
 * system item, custom view or fixed width. layoutBarItems places a bar's items left to right,
 * shares leftover width among flexible spaces and records each item's frame through setHost. The
 * navigation bar derives its left item from the top item's own left item or from a back button
 * built from the item below. The tab bar tracks the selected item, and each bar's render writes a
 * one-line summary.
 */
#include "platform/ui/Bars.h"

#include <algorithm>

#include "platform/foundation/Localization.h"
#include "platform/ui/Render.h"

namespace platform::ui {

namespace {
// Only the six text-labelled system items get a localized title; every other item gives "", so
// title() stays empty for icon items.
std::string systemItemTitle(BarButtonSystemItem s) {
    switch (s) {
    case BarButtonSystemItem::Done: return L("Done");
    case BarButtonSystemItem::Cancel: return L("Cancel");
    case BarButtonSystemItem::Edit: return L("Edit");
    case BarButtonSystemItem::Save: return L("Save");
    case BarButtonSystemItem::Undo: return L("Undo");
    case BarButtonSystemItem::Redo: return L("Redo");
    default: return "";
    }
}

// Unlocalized names for icon items, used by displayName; text items fall back to their localized
// title.
std::string systemItemName(BarButtonSystemItem s) {
    switch (s) {
    case BarButtonSystemItem::Add: return "Add";
    case BarButtonSystemItem::Compose: return "Compose";
    case BarButtonSystemItem::Reply: return "Reply";
    case BarButtonSystemItem::Action: return "Action";
    case BarButtonSystemItem::Organize: return "Organize";
    case BarButtonSystemItem::Bookmarks: return "Bookmarks";
    case BarButtonSystemItem::Search: return "Search";
    case BarButtonSystemItem::Refresh: return "Refresh";
    case BarButtonSystemItem::Stop: return "Stop";
    case BarButtonSystemItem::Camera: return "Camera";
    case BarButtonSystemItem::Trash: return "Trash";
    case BarButtonSystemItem::Play: return "Play";
    case BarButtonSystemItem::Pause: return "Pause";
    case BarButtonSystemItem::Rewind: return "Rewind";
    case BarButtonSystemItem::FastForward: return "Fast Forward";
    case BarButtonSystemItem::PageCurl: return "Page Curl";
    default: return systemItemTitle(s);
    }
}

// Adapts a parameterless callback to an Action; an empty function gives an empty Action, so
// userTap later returns false instead of calling it.
BarButtonItem::Action wrap(std::function<void()> fn) {
    if (!fn) return nullptr;
    return [fn = std::move(fn)](BarButtonItem&) { fn(); };
}

// Joins the view's rendered lines with spaces so that a multi-line custom view still fits on its
// bar's single line.
std::string renderInline(const View& v) {
    RenderContext c;
    v.render(c);
    std::string s;
    for (auto& l : c.lines()) {
        if (!s.empty()) s += " ";
        s += l;
    }
    return s;
}
}  // namespace

// --- BarButtonItem

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonItemStyle style, Action action) {
    auto b = std::make_shared<BarButtonItem>();
    b->title_ = std::move(title);
    b->style_ = style;
    b->action_ = std::move(action);
    return b;
}
std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonItemStyle style,
                                                        std::function<void()> action) {
    return withTitle(std::move(title), style, wrap(std::move(action)));
}
std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                        Action action) {
    auto b = std::make_shared<BarButtonItem>();
    b->image_ = std::move(image);
    b->style_ = style;
    b->action_ = std::move(action);
    return b;
}
std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                        std::function<void()> action) {
    return withImage(std::move(image), style, wrap(std::move(action)));
}
std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(BarButtonSystemItem item, Action action) {
    auto b = std::make_shared<BarButtonItem>();
    b->system_ = item;
    // Only the Done system item gets the Done style; every other system item, spaces included, is
    // Bordered.
    b->style_ = item == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered;
    b->action_ = std::move(action);
    return b;
}
std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(BarButtonSystemItem item, std::function<void()> action) {
    return withSystemItem(item, wrap(std::move(action)));
}
std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto b = std::make_shared<BarButtonItem>();
    b->customView_ = std::move(view);
    return b;
}
std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace() {
    return withSystemItem(BarButtonSystemItem::FlexibleSpace, Action());
}
std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
    auto b = withSystemItem(BarButtonSystemItem::FixedSpace, Action());
    b->width_ = width;
    return b;
}

void BarButtonItem::setAction(std::function<void()> a) {
    action_ = wrap(std::move(a));
}

std::string BarButtonItem::title() const {
    if (!title_.empty()) return title_;
    if (system_) return systemItemTitle(*system_);
    return "";
}

// Disabled items and spaces ignore taps. The shared_from_this copy keeps the item alive while its
// action runs, in case the action drops the last outside reference.
bool BarButtonItem::userTap() {
    if (!enabled_ || isSpace()) return false;
    auto keep = shared_from_this();
    if (customView_) {
        // A custom view that is a Control takes the tap itself; any other custom view falls
        // through to the item's action.
        if (auto c = std::dynamic_pointer_cast<Control>(customView_)) {
            c->userTap();
            return true;
        }
    }
    if (!action_) return false;
    // Calls a copy so that the action may replace itself through setAction while it runs.
    auto a = action_;
    a(*this);
    return true;
}

// Falls back in order: title, accessibility label, system item name, the custom view's driver
// text, then "image" or "".
std::string BarButtonItem::displayName() const {
    std::string t = title();
    if (!t.empty()) return t;
    if (!accessibilityLabel_.empty()) return accessibilityLabel_;
    if (system_) return systemItemName(*system_);
    if (customView_) return customView_->driverText();
    return image_ ? "image" : "";
}

// Spaces render as "" so that Toolbar::render skips them; a disabled Save item renders as "[Save,
// disabled]".
std::string BarButtonItem::renderText() const {
    if (isSpace()) return "";
    if (customView_) return renderInline(*customView_);
    std::string s = "[" + displayName();
    if (!enabled_) s += ", disabled";
    return s + "]";
}

// Returns nothing until the item is hosted in a bar that is in a window. A custom view placed in
// the view tree reports its own frame; otherwise the stored bar-relative frame is converted to
// window coordinates.
std::optional<Rect> BarButtonItem::frameInWindow() const {
    auto bar = host_.lock();
    if (!bar || !bar->window()) return std::nullopt;
    if (customView_ && customView_->superview()) return customView_->frameInWindow();
    return bar->convertRectToView(frameInBar_, nullptr);
}

// Runs in two passes: the first measures each item and sums widths plus 5-point padding, and the
// second places the items. For example, in 6..306 with items Save (40 wide), flexible space and
// Done (50): fixed = 45 + 5 + 55 = 105 and space = 195. Save goes at 6, the space advances x to
// 246, and Done spans 246..296.
void layoutBarItems(const std::shared_ptr<View>& bar, const BarButtonItems& items, double x0, double x1) {
    const double pad = 5;
    double fixed = 0;
    int flex = 0;
    std::vector<double> widths;
    for (auto& it : items) {
        double w = 0;
        // Null items keep a zero slot so that widths stays indexed like items.
        if (!it) {
            widths.push_back(0);
            continue;
        }
        if (it->systemItem() == BarButtonSystemItem::FlexibleSpace) {
            ++flex;
        } else if (it->systemItem() == BarButtonSystemItem::FixedSpace) {
            w = it->width();
        } else if (it->customView()) {
            w = it->customView()->frame().width();
        } else if (it->width() > 0) {
            w = it->width();
        } else if (!it->title().empty()) {
            // A title's width is its bold 12-point text plus 20; an item with no title or width
            // gets 30.
            w = textWidth(it->title(), Font::boldSystemFont(12)) + 20;
        } else {
            w = 30;
        }
        widths.push_back(w);
        fixed += w + pad;
    }
    // Flexible spaces split the leftover width equally, clamped to 0 when the other items overflow
    // the range.
    double space = flex ? std::max(0.0, (x1 - x0 - fixed) / flex) : 0;
    double x = x0;
    double h = bar->frame().height();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto& it = items[i];
        if (!it) continue;
        double w = it->systemItem() == BarButtonSystemItem::FlexibleSpace ? space : widths[i];
        // Items are centred vertically; custom views keep their own height, while the others are
        // 30 tall.
        double ih = it->customView() ? it->customView()->frame().height() : 30;
        Rect f{x, (h - ih) / 2, w, ih};
        it->setHost(bar, f);
        if (auto cv = it->customView()) {
            // A custom view is added only if it is not already in this bar, and then it takes the
            // computed frame.
            if (cv->superview().get() != bar.get()) bar->addSubview(cv);
            cv->setFrame(f);
        }
        // Flexible spaces advance by their share only, without the padding.
        x += w + (it->systemItem() == BarButtonSystemItem::FlexibleSpace ? 0 : pad);
    }
}

// --- Toolbar

void Toolbar::setItems(BarButtonItems items, bool) {
    // Detaches the custom views of the old items that sit in this toolbar, so views of dropped
    // items do not linger; the animation flag is ignored.
    for (auto& it : items_)
        if (it && it->customView() && it->customView()->superview().get() == this)
            it->customView()->removeFromSuperview();
    items_ = std::move(items);
    layoutSubviews();
}

void Toolbar::layoutSubviews() {
    // Insets the items 6 points from each edge.
    layoutBarItems(shared_from_this(), items_, 6, frame().width() - 6);
}

std::shared_ptr<View> Toolbar::hitTest(Point p) {
    return View::hitTest(p);
}

void Toolbar::render(RenderContext& ctx) const {
    std::string s;
    for (auto& it : items_) {
        if (!it) continue;
        std::string t = it->renderText();
        if (t.empty()) continue;
        if (!s.empty()) s += " ";
        s += t;
    }
    // An empty toolbar still renders as "Toolbar: (empty)".
    ctx.line("Toolbar: " + (s.empty() ? std::string("(empty)") : s));
}

// --- NavigationBar

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool) {
    // The last item in the vector is the top one, whose items and title are shown.
    items_ = std::move(items);
    layoutSubviews();
}

void NavigationBar::pushNavigationItem(std::shared_ptr<NavigationItem> item, bool) {
    items_.push_back(std::move(item));
    layoutSubviews();
}

void NavigationBar::popNavigationItem(bool) {
    // Popping an empty stack does nothing, but the bar is still laid out again.
    if (!items_.empty()) items_.pop_back();
    layoutSubviews();
}

void NavigationBar::performBackAction() const {
    if (!backAction_) return;
    auto fn = backAction_;  // the action may replace itself
    fn();
}

// Shows a back button only when an item lies below the top one and the top item neither hides the
// back button nor has its own left item. Its title is the lower item's back-button title, else
// that item's title, else a localized "Back".
std::shared_ptr<BarButtonItem> NavigationBar::backButton() const {
    auto top = topItem();
    auto below = backItem();
    if (!top || !below || top->hidesBackButton() || top->leftBarButtonItem()) return nullptr;
    std::string title = below->backBarButtonItem() ? below->backBarButtonItem()->title() : below->title();
    if (title.empty()) title = L("Back");
    // Reuses the cached back item while its title is unchanged, so the same object (and its hosted
    // frame) survives relayouts; a new title makes a new item.
    if (!back_ || back_->title() != title) {
        back_ = BarButtonItem::withTitle(title, BarButtonItemStyle::Bordered, BarButtonItem::Action());
    }
    back_->setAction(bindWeak(this, &NavigationBar::performBackAction));
    return back_;
}

// Gives at most two items, the left one (explicit or back button) and then the right one, and none
// when there is no top item.
BarButtonItems NavigationBar::visibleItems() const {
    BarButtonItems out;
    auto top = topItem();
    if (!top) return out;
    if (top->leftBarButtonItem())
        out.push_back(top->leftBarButtonItem());
    else if (auto b = backButton())
        out.push_back(b);
    if (top->rightBarButtonItem()) out.push_back(top->rightBarButtonItem());
    return out;
}

// Keeps only the custom views of the visible items and the top item's title view as subviews; any
// other subview is removed before the layout.
void NavigationBar::layoutSubviews() {
    // Remove custom views of items no longer shown.
    auto items = visibleItems();
    std::vector<std::shared_ptr<View>> keep;
    for (auto& it : items)
        if (it->customView()) keep.push_back(it->customView());
    auto top = topItem();
    if (top && top->titleView()) keep.push_back(top->titleView());
    auto subs = subviews();
    for (auto& sv : subs)
        if (std::find(keep.begin(), keep.end(), sv) == keep.end()) sv->removeFromSuperview();
    auto self = shared_from_this();
    double w = frame().width();
    auto left = top ? (top->leftBarButtonItem() ? top->leftBarButtonItem() : backButton()) : nullptr;
    // The left item is laid out in the range from 5 to half the bar's width.
    if (left) layoutBarItems(self, {left}, 5, w / 2);
    if (top && top->rightBarButtonItem()) {
        auto r = top->rightBarButtonItem();
        // Measures the right item the way layoutBarItems does for a custom view or title, so that
        // its right edge lands 5 points from the bar's edge.
        double rw = r->customView() ? r->customView()->frame().width()
                                    : (r->title().empty() ? 30 : textWidth(r->title(), Font::boldSystemFont(12)) + 20);
        layoutBarItems(self, {r}, w - 5 - rw, w - 5);
    }
    if (top && top->titleView()) {
        auto tv = top->titleView();
        if (tv->superview().get() != this) addSubview(tv);
        Rect f = tv->frame();
        // The title view keeps its size and is centred in the bar on both axes.
        tv->setFrame({(w - f.width()) / 2, (frame().height() - f.height()) / 2, f.width(), f.height()});
    }
}

std::shared_ptr<View> NavigationBar::hitTest(Point p) {
    return View::hitTest(p);
}

// Writes the prompt on its own line first, then the left or back item, the title and the right
// item, joined by two spaces, for example "[< Inbox]  Message  [Edit]".
void NavigationBar::render(RenderContext& ctx) const {
    auto top = topItem();
    if (!top) return;
    std::vector<std::string> parts;
    if (top->leftBarButtonItem()) {
        parts.push_back(top->leftBarButtonItem()->renderText());
    } else if (auto b = backButton()) {
        std::string t = "[< " + b->title() + (b->isEnabled() ? "" : ", disabled") + "]";
        parts.push_back(t);
    }
    if (top->titleView())
        parts.push_back(renderInline(*top->titleView()));
    else if (!top->title().empty())
        parts.push_back(top->title());
    if (top->rightBarButtonItem()) parts.push_back(top->rightBarButtonItem()->renderText());
    std::string s;
    for (auto& p : parts) {
        if (p.empty()) continue;
        if (!s.empty()) s += "  ";
        s += p;
    }
    if (!top->prompt().empty()) ctx.line(top->prompt());
    if (!s.empty()) ctx.line(s);
}

// --- TabBarItem / TabBar

TabBarItem::TabBarItem(TabBarSystemItem item, int tag) : tag_(tag) {
    // The table is indexed by the enum's value, so its 12 names follow the order of
    // TabBarSystemItem.
    static const char* names[] = {"More",    "Favorites", "Featured", "Top Rated", "Recents",     "Contacts",
                                  "History", "Bookmarks", "Search",   "Downloads", "Most Recent", "Most Viewed"};
    title_ = L(names[static_cast<int>(item)]);
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool) {
    items_ = std::move(items);
    auto sel = selectedItem();
    // Clears the selection when the selected item is no longer among the new items.
    if (sel && std::find(items_.begin(), items_.end(), sel) == items_.end()) selected_.reset();
}

// Rejects null or disabled items and items from another bar. When a tap handler is set, it alone
// decides the result, and the selection and delegate are left untouched.
bool TabBar::userTapItem(const std::shared_ptr<TabBarItem>& item) {
    if (!item || !item->isEnabled()) return false;
    if (std::find(items_.begin(), items_.end(), item) == items_.end()) return false;
    auto keep = shared_from_this();
    if (tapHandler_) return tapHandler_(item);
    selected_ = item;
    if (auto d = delegate()) d->tabBarDidSelectItem(*this, item);
    return true;
}

// An untitled tab shows "tab <tag>", the selected one is wrapped in asterisks, and a badge follows
// in parentheses, for example "[*Recents* (3)]".
void TabBar::render(RenderContext& ctx) const {
    std::string s;
    auto sel = selectedItem();
    for (auto& it : items_) {
        if (!s.empty()) s += " ";
        std::string t = it->title().empty() ? "tab " + std::to_string(it->tag()) : it->title();
        if (it == sel) t = "*" + t + "*";
        if (!it->badgeValue().empty()) t += " (" + it->badgeValue() + ")";
        if (!it->isEnabled()) t += ", disabled";
        s += "[" + t + "]";
    }
    ctx.line("Tabs: " + s);
}

}  // namespace platform::ui
