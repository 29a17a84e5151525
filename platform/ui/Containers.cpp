/*
 * Implements four container view controllers: a navigation stack, a tab bar controller, a pop-over
 * controller and a split view controller. Each keeps its children in a list and makes itself their
 * parent. It inserts the shown child's view at index 0 of its own view, below any bars, and sets
 * every frame from its view's size in layoutChildViews. Will/did appear and disappear calls go to
 * children only while the container itself is appearing; navigation and pop-over transitions defer
 * the "did" calls through runAfterTransition. Pop-overs are placed by placement and registered
 * with their window as floating views, and the split view turns its master into such a pop-over
 * behind a bar button item in portrait.
 */
#include "platform/ui/Containers.h"

#include <algorithm>

#include "platform/foundation/Localization.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {
// The shorter landscape height applies only to a phone in landscape; a tablet in any orientation,
// and a phone in portrait, use kNavigationBarHeight.
double navBarHeight(InterfaceOrientation o) {
    return (!Screen::main().isTablet() && isLandscape(o)) ? kNavigationBarHeightLandscapePhone : kNavigationBarHeight;
}

// The container a pop-over's content sits in: one line naming the anchor, then the subviews
// indented. The controller is held weakly, so once it is gone the line shows an empty anchor
// description.
class PopoverView : public View {
public:
    PopoverView(Rect f, std::weak_ptr<PopoverController> p) : View(f), popover_(std::move(p)) {}
    void render(RenderContext& ctx) const override {
        auto p = popover_.lock();
        ctx.line("Pop-over " + (p ? p->anchorDescription() : std::string()) + ":");
        ctx.indent();
        renderSubviews(ctx);
        ctx.outdent();
    }
    std::string className() const override { return "PopoverView"; }

private:
    std::weak_ptr<PopoverController> popover_;
};
// The view of a navigation stack: renders the top screen's heading, the bar, the screen and the
// toolbar, in that order.
class NavigationContainerView : public View {
public:
    NavigationContainerView(Rect f, std::weak_ptr<NavigationController> nav) : View(f), nav_(std::move(nav)) {}
    // The heading is the top screen's title, falling back to its navigation item's title. Bar and
    // toolbar render only while they are still subviews of this view, and the loop skips them so
    // each appears once and in this fixed place. Hidden subviews and those with alpha below 0.01
    // are left out.
    void render(RenderContext& ctx) const override {
        auto nav = nav_.lock();
        auto top = nav ? nav->topViewController() : nullptr;
        if (top) ctx.heading(top->title().empty() ? top->navigationItem()->title() : top->title());
        auto bar = nav ? nav->navigationBar() : nullptr;
        if (bar && !bar->isHidden() && bar->superview().get() == this) bar->render(ctx);
        for (auto& sv : subviews()) {
            if (sv == bar || (nav && sv == nav->toolbar())) continue;
            if (sv->isHidden() || sv->alpha() < 0.01) continue;
            if (top && top->isViewLoaded() && sv == top->view()) {
                sv->render(ctx);
                continue;
            }
            sv->render(ctx);
        }
        auto tb = nav ? nav->toolbar() : nullptr;
        if (tb && !tb->isHidden() && tb->superview().get() == this) tb->render(ctx);
    }
    std::string className() const override { return "NavigationContainerView"; }

private:
    // Weak: once the controller is gone, render draws no heading and no bars and renders every
    // visible subview in order.
    std::weak_ptr<NavigationController> nav_;
};
}  // namespace

// --- NavigationController

NavigationController::NavigationController() = default;

// A null root gives an empty stack, not a stack holding null.
std::shared_ptr<NavigationController> NavigationController::withRoot(const std::shared_ptr<ViewController>& root) {
    auto nav = std::make_shared<NavigationController>();
    if (root) nav->setViewControllers({root}, false);
    return nav;
}

// A modal screen shown by the stack counts as visible ahead of the top screen.
std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto m = modalViewController()) return m;
    return topViewController();
}

// Only the top screen is a visible child; the screens below it stay on the stack without being
// shown.
std::vector<std::shared_ptr<ViewController>> NavigationController::visibleChildViewControllers() const {
    if (stack_.empty()) return {};
    return {stack_.back()};
}

// The top screen decides; an empty stack falls back to the stack's own
// shouldAutorotateToInterfaceOrientation.
bool NavigationController::allowsOrientation(InterfaceOrientation o) const {
    if (stack_.empty()) return shouldAutorotateToInterfaceOrientation(o);
    return stack_.back()->allowsOrientation(o);
}

// A size set on the stack itself wins; otherwise the size is that of whichever screen is on top
// when asked.
Size NavigationController::contentSizeForViewInPopover() const {
    if (hasContentSizeForViewInPopover() || stack_.empty()) return ViewController::contentSizeForViewInPopover();
    return stack_.back()->contentSizeForViewInPopover();
}

// Made on first use, 320 wide until layoutChildViews sizes it. The back action is bound weakly to
// popViewControllerAnimated(true), so the bar does not keep the controller alive and a back tap
// after the controller has gone does nothing.
std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    if (!navBar_) {
        navBar_ = std::make_shared<NavigationBar>(Rect{0, 0, 320, kNavigationBarHeight});
        navBar_->setAutoresizingMask(Autoresizing::FlexibleWidth);
        navBar_->setBackAction(bindWeak(this, &NavigationController::popViewControllerAnimated, true));
    }
    return navBar_;
}

// Made on first use with the stored hidden flag, so a setToolbarHidden made before the toolbar
// existed still holds.
std::shared_ptr<Toolbar> NavigationController::toolbar() {
    if (!toolbar_) {
        toolbar_ = std::make_shared<Toolbar>(Rect{0, 0, 320, kToolbarHeight});
        toolbar_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
        toolbar_->setHidden(toolbarHidden_);
    }
    return toolbar_;
}

// setView comes first so the bars are added to the view layoutChildViews checks; being its
// subviews is what marks them as the stack's own. The top screen goes in at index 0, under both
// bars, and updateBars fills in the items after layout.
void NavigationController::loadView() {
    auto v = std::make_shared<NavigationContainerView>(
        Screen::main().applicationFrame(), std::static_pointer_cast<NavigationController>(shared_from_this()));
    v->setAutoresizingMask(Autoresizing::FlexibleSize);
    setView(v);
    v->addSubview(navigationBar());
    v->addSubview(toolbar());
    if (auto top = topViewController()) v->insertSubview(top->view(), 0);
    layoutChildViews();
    updateBars();
}

// Example: a view 460 high with both bars shown gives the top screen the frame {0, nh, w, 460 - nh
// - kToolbarHeight}; with both bars hidden it gets {0, 0, w, 460}.
void NavigationController::layoutChildViews() {
    if (!isViewLoaded()) return;
    auto v = view();
    double w = v->frame().width(), h = v->frame().height();
    // A stack whose view was replaced (setView) has no bars of its own to lay out.
    bool ownBar = navBar_ && navBar_->superview() == v;
    bool ownToolbar = toolbar_ && toolbar_->superview() == v;
    // nh is 0 when the bar is hidden or not this view's subview, so the screen then starts at the
    // top.
    double nh = (navBarHidden_ || !ownBar) ? 0 : navBarHeight(interfaceOrientation());
    if (ownBar) {
        navBar_->setFrame({0, 0, w, navBarHeight(interfaceOrientation())});
        navBar_->setHidden(navBarHidden_);
    }
    double th = (toolbarHidden_ || !ownToolbar) ? 0 : kToolbarHeight;
    if (ownToolbar) {
        // The toolbar is framed even while hidden, so it is already in place when shown.
        toolbar_->setFrame({0, h - kToolbarHeight, w, kToolbarHeight});
        toolbar_->setHidden(toolbarHidden_);
    }
    // Only a top view that is a subview of this view is framed; one moved elsewhere keeps its
    // frame.
    if (auto top = topViewController(); top && top->isViewLoaded() && top->view()->superview() == v) {
        auto tv = top->view();
        tv->setAutoresizingMask(Autoresizing::FlexibleSize);
        // max keeps a view shorter than both bars from getting a negative height.
        tv->setFrame({0, nh, w, std::max(0.0, h - nh - th)});
    }
}

// Does nothing until either the bar exists or the view is loaded. After that the bar gets one item
// per screen, bottom to top, so the item under the top supplies the back button, and the toolbar
// shows the top screen's toolbarItems. Both calls create the bars if they are still missing.
void NavigationController::updateBars() {
    if (!navBar_ && !isViewLoaded()) return;
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto& vc : stack_) items.push_back(vc->navigationItem());
    navigationBar()->setItems(items);
    toolbar()->setItems(stack_.empty() ? BarButtonItems{} : stack_.back()->toolbarItems());
}

// Runs after the stack has changed, given the previous top. The delegate's will-show comes first,
// then the appearance calls (only while the stack is appearing), the view swap, layout, bar items
// and the tab bar's relayout. The did-calls and the delegate's did-show wait for the transition
// and are skipped when the top did not change.
void NavigationController::showTop(const std::shared_ptr<ViewController>& old, bool animated, bool) {
    auto top = topViewController();
    // Before the view loads there is no view to swap; viewWillAppear and viewDidAppear later give
    // the delegate its calls, using shownTop_ to tell whether they are still owed.
    if (!isViewLoaded()) return;
    // Captured by the deferred block, this keeps the controller alive until the transition ends.
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    if (top && top != old)
        if (auto d = delegate()) d->navigationControllerWillShowViewController(*this, top, animated);
    bool onScreen = isAppearing();
    if (onScreen && old && old != top) old->sendViewWillDisappear(animated);
    if (onScreen && top && top != old) top->sendViewWillAppear(animated);
    if (old && old != top && old->isViewLoaded() && old->view()->superview() == view())
        old->view()->removeFromSuperview();
    // A top screen whose view is this container's own view is never inserted into itself; index 0
    // keeps the screen under the bars.
    if (top && top->view() != view() && top->view()->superview() != view()) view()->insertSubview(top->view(), 0);
    layoutChildViews();
    updateBars();
    // A pushed screen may hide the tab bar.
    if (auto tabs = tabBarController()) tabs->relayout();
    if (top == old) return;
    // old and top are captured strongly, so a popped screen still gets viewDidDisappear after the
    // stack has let it go.
    runAfterTransition(animated, [self, old, top, onScreen, animated]() {
        if (onScreen && old) old->sendViewDidDisappear(animated);
        if (onScreen && top) top->sendViewDidAppear(animated);
        if (top) self->tellShown(top, animated);
    });
}

// shownTop_ weakly records the last screen the delegate was told was shown, so that viewWillAppear
// and viewDidAppear report a given top only once.
void NavigationController::tellShown(const std::shared_ptr<ViewController>& top, bool animated) {
    shownTop_ = top;
    if (auto d = delegate()) d->navigationControllerDidShowViewController(*this, top, animated);
}

// When the stack comes on screen with a top it has not reported yet, for example one set before
// the view loaded, the delegate hears about it now.
void NavigationController::viewWillAppear(bool animated) {
    auto top = topViewController();
    if (!top || top == shownTop_.lock()) return;
    if (auto d = delegate()) d->navigationControllerWillShowViewController(*this, top, animated);
}

void NavigationController::viewDidAppear(bool animated) {
    auto top = topViewController();
    if (!top || top == shownTop_.lock()) return;
    auto keep = shared_from_this();
    tellShown(top, animated);
}

// Screens missing from the new list lose their parent, null entries are dropped, and every
// remaining screen, old or new, gets this stack as parent. Unlike push, no screen is checked for
// an existing parent.
void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated) {
    auto old = topViewController();
    auto self = shared_from_this();
    for (auto& vc : stack_)
        if (std::find(vcs.begin(), vcs.end(), vc) == vcs.end()) vc->setParent(nullptr);
    vcs.erase(std::remove(vcs.begin(), vcs.end(), nullptr), vcs.end());
    stack_ = std::move(vcs);
    for (auto& vc : stack_) vc->setParent(self);
    showTop(old, animated, true);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
    // Rejects null, a screen that already has a parent (which includes any screen on this stack)
    // and a duplicate.
    if (!vc || vc->parentViewController() || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
    auto old = topViewController();
    stack_.push_back(vc);
    vc->setParent(shared_from_this());
    showTop(old, animated, true);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    // The root is never popped: with one or no screen the call returns null and changes nothing.
    if (stack_.size() <= 1) return nullptr;
    auto old = stack_.back();
    stack_.pop_back();
    old->setParent(nullptr);
    showTop(old, animated, false);
    return old;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

// Returns the popped screens bottom to top, or an empty list when vc is not on the stack or is
// already the top. Example: for [A, B, C, D], popping to B leaves [A, B] and returns [C, D]; only
// D, the old top, gets disappearance calls.
std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& vc, bool animated) {
    auto it = std::find(stack_.begin(), stack_.end(), vc);
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    auto old = stack_.back();
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    stack_.erase(it + 1, stack_.end());
    for (auto& p : popped) p->setParent(nullptr);
    showTop(old, animated, false);
    return popped;
}

// Only the flag changes; layoutChildViews applies it to the bar, and only when the bar is this
// view's subview.
void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    navBarHidden_ = hidden;
    layoutChildViews();
}

// The toolbar is hidden directly as well, because layoutChildViews touches it only while it is a
// subview of this view.
void NavigationController::setToolbarHidden(bool hidden, bool) {
    toolbarHidden_ = hidden;
    if (toolbar_) toolbar_->setHidden(hidden);
    layoutChildViews();
}

// --- TabBarController

TabBarController::TabBarController() = default;

// Made on first use. The tap handler holds the controller weakly, maps the tapped item to its
// index in the bar's items and goes through userSelectTab. It answers false when the controller
// has gone, the item is not on the bar or the selection fails.
std::shared_ptr<TabBar> TabBarController::tabBar() {
    if (!tabBar_) {
        tabBar_ = std::make_shared<TabBar>(Rect{0, 0, 320, kTabBarHeight});
        tabBar_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
        std::weak_ptr<ViewController> weak = weak_from_this();
        tabBar_->setTapHandler([weak](const std::shared_ptr<TabBarItem>& item) {
            auto self = std::dynamic_pointer_cast<TabBarController>(weak.lock());
            if (!self) return false;
            auto& items = self->tabBar_->items();
            auto it = std::find(items.begin(), items.end(), item);
            if (it == items.end()) return false;
            return self->userSelectTab(static_cast<int>(it - items.begin())).ok;
        });
    }
    return tabBar_;
}

// The previous selection keeps its tab when it is still in the new list, otherwise tab 0 is
// chosen. selected_ is reset to -1 so that select runs even for an unchanged index. The old view
// is removed first, so even a screen that stays selected gets disappear and then appear calls.
void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool) {
    auto self = shared_from_this();
    auto old = selectedViewController();
    for (auto& vc : tabs_) vc->setParent(nullptr);
    tabs_ = std::move(vcs);
    std::vector<std::shared_ptr<TabBarItem>> items;
    for (auto& vc : tabs_) {
        vc->setParent(self);
        auto item = vc->tabBarItem();
        // A navigation stack without a title of its own shows its root screen's.
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc);
            nav && item->title().empty() && !nav->viewControllers().empty())
            item->setTitle(nav->viewControllers().front()->title());
        items.push_back(item);
    }
    tabBar()->setItems(items);
    int index = 0;
    if (old) {
        auto it = std::find(tabs_.begin(), tabs_.end(), old);
        if (it != tabs_.end()) index = static_cast<int>(it - tabs_.begin());
    }
    selected_ = -1;
    if (old && isViewLoaded() && old->view()->superview() == view()) {
        if (isAppearing()) {
            old->sendViewWillDisappear(false);
            old->sendViewDidDisappear(false);
        }
        old->view()->removeFromSuperview();
    }
    // An empty list leaves selected_ at -1, and selectedViewController then returns null.
    if (!tabs_.empty()) select(index, false);
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    if (selected_ < 0 || selected_ >= static_cast<int>(tabs_.size())) return nullptr;
    return tabs_[static_cast<std::size_t>(selected_)];
}

// An index out of range is ignored, and the delegate is not told.
void TabBarController::setSelectedIndex(int i) {
    select(i, false);
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& vc) {
    auto it = std::find(tabs_.begin(), tabs_.end(), vc);
    if (it != tabs_.end()) select(static_cast<int>(it - tabs_.begin()), false);
}

std::vector<std::shared_ptr<ViewController>> TabBarController::visibleChildViewControllers() const {
    if (auto s = selectedViewController()) return {s};
    return {};
}

// Every tab, not just the selected one, must allow the orientation; with no tabs the controller's
// own rule decides.
bool TabBarController::allowsOrientation(InterfaceOrientation o) const {
    if (tabs_.empty()) return shouldAutorotateToInterfaceOrientation(o);
    for (auto& t : tabs_)
        if (!t->allowsOrientation(o)) return false;
    return true;
}

// Out-of-range and already-selected indexes change nothing. The tab bar's item is set without a
// delegate call. Before the view loads only the index is stored and loadView inserts the view
// later; the appearance calls here are sent at once, not after a transition.
void TabBarController::select(int index, bool) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
    if (index == selected_) return;
    auto old = selectedViewController();
    selected_ = index;
    auto now = tabs_[static_cast<std::size_t>(index)];
    tabBar()->setSelectedItem(now->tabBarItem());
    if (!isViewLoaded()) return;
    bool onScreen = isAppearing();
    if (onScreen && old) old->sendViewWillDisappear(false);
    if (onScreen) now->sendViewWillAppear(false);
    if (old && old->isViewLoaded() && old->view()->superview() == view()) old->view()->removeFromSuperview();
    view()->insertSubview(now->view(), 0);
    layoutChildViews();
    if (onScreen && old) old->sendViewDidDisappear(false);
    if (onScreen) now->sendViewDidAppear(false);
}

// Checks run in order: range, the tab's enabled flag, then the delegate's veto. A veto still
// returns success, but with no change and no did-select call. A second tap on the selected
// navigation tab pops it to its root. keep holds the controller alive through the delegate calls.
Result TabBarController::userSelectTab(int index) {
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return Result::failure("no tab " + std::to_string(index));
    auto keep = shared_from_this();
    auto vc = tabs_[static_cast<std::size_t>(index)];
    if (!vc->tabBarItem()->isEnabled()) return Result::failure("the tab is disabled");
    if (auto d = delegate(); d && !d->tabBarControllerShouldSelectViewController(*this, vc)) return Result::success();
    if (index == selected_) {
        // The selected tab tapped again: a navigation stack goes back to its root.
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) nav->popToRootViewControllerAnimated(true);
    } else {
        select(index, true);
    }
    if (auto d = delegate()) d->tabBarControllerDidSelectViewController(*this, vc);
    return Result::success();
}

// The tab bar is added first and the selected screen's view goes in at index 0, beneath it.
void TabBarController::loadView() {
    auto v = std::make_shared<View>(Screen::main().applicationFrame());
    v->setAutoresizingMask(Autoresizing::FlexibleSize);
    setView(v);
    v->addSubview(tabBar());
    if (auto s = selectedViewController()) v->insertSubview(s->view(), 0);
    layoutChildViews();
}

// Example: a selected stack [Root, Detail] where Detail sets hidesBottomBarWhenPushed hides the
// bar and gives the stack the full height h; popping back to [Root] shows the bar again and the
// stack gets h - kTabBarHeight. The root's own flag is ignored, and a view replaced by setView
// (bar no longer a subview) is not laid out.
void TabBarController::layoutChildViews() {
    if (!isViewLoaded()) return;
    auto v = view();
    double w = v->frame().width(), h = v->frame().height();
    bool hideBar = false;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController()))
        for (auto& vc : nav->viewControllers())
            if (vc != nav->viewControllers().front() && vc->hidesBottomBarWhenPushed()) hideBar = true;
    if (!tabBar_ || tabBar_->superview() != v) return;
    tabBar_->setFrame({0, h - kTabBarHeight, w, kTabBarHeight});
    tabBar_->setHidden(hideBar);
    if (auto s = selectedViewController()) {
        auto sv = s->view();
        sv->setAutoresizingMask(Autoresizing::FlexibleSize);
        sv->setFrame({0, 0, w, hideBar ? h : h - kTabBarHeight});
    }
}

// --- PopoverController

PopoverController::PopoverController(std::shared_ptr<ViewController> content) : content_(std::move(content)) {}

// While shown, the old content's view leaves and the new one fills the container's bounds; while
// hidden the content is only stored.
void PopoverController::setContentViewController(std::shared_ptr<ViewController> vc, bool) {
    if (visible_ && content_ && content_->isViewLoaded()) content_->view()->removeFromSuperview();
    content_ = std::move(vc);
    if (visible_ && content_ && container_) {
        auto v = content_->view();
        v->setFrame(container_->bounds());
        container_->addSubview(v);
    }
}

// An explicitly set size wins, then the content's own size, then kDefaultPopoverContentSize.
Size PopoverController::popoverContentSize() const {
    if (size_) return *size_;
    return content_ ? content_->contentSizeForViewInPopover() : kDefaultPopoverContentSize;
}

// A shown pop-over is resized in place, keeping its origin; placement is not run again.
void PopoverController::setPopoverContentSize(Size s, bool) {
    size_ = s;
    if (visible_ && container_) {
        Rect f = container_->frame();
        container_->setFrame({f.origin, s});
    }
}

// A view passes through when it lies inside one of the passthrough views (null entries skipped) or
// inside the bar the pop-over was shown from.
bool PopoverController::passesThrough(const View& v) const {
    for (auto& p : passthrough_)
        if (p && (v.isDescendantOfView(p.get()))) return true;
    if (auto bar = barPassthrough_.lock())
        if (v.isDescendantOfView(bar.get())) return true;
    return false;
}

// The rect is converted to window coordinates for placement. The item anchor is cleared before
// trying, and the view and rect are kept only on success so presentAgainAfterRotation can work out
// the anchor again.
Result PopoverController::presentPopoverFromRect(const Rect& rect, const std::shared_ptr<View>& inView, unsigned arrows,
                                                 bool animated) {
    if (!inView || !inView->window() || !inView->isVisibleOnScreen())
        return Result::failure("the view to show the pop-over from is not on screen");
    anchorItem_.reset();
    barPassthrough_.reset();
    auto r = present(inView->convertRectToView(rect, nullptr), inView, arrows, animated);
    if (r) {
        anchorView_ = inView;
        anchorRectInView_ = rect;
    }
    return r;
}

// The key window's bars are laid out first so the item's frameInWindow is current. It fails when
// the item has no host bar or no frame, or its bar is not visible; on success that bar becomes a
// passthrough and the view anchor is dropped.
Result PopoverController::presentPopoverFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, unsigned arrows,
                                                          bool animated) {
    if (!item) return Result::failure("no bar button item to show the pop-over from");
    if (auto* w = Window::keyWindow()) layoutBars(*w);
    auto bar = item->hostBar();
    auto f = item->frameInWindow();
    if (!bar || !f || !bar->isVisibleOnScreen()) return Result::failure("the bar button item is not on screen");
    auto r = present(*f, bar, arrows, animated);
    if (r) {
        anchorItem_ = item;
        barPassthrough_ = bar;
        anchorView_.reset();
    }
    return r;
}

// Where the pop-over goes for an anchor: the first allowed arrow direction (up, down, left,
// right) whose placement fits the window, else the first allowed one; kept inside the window.
std::pair<Rect, unsigned> PopoverController::placement(Rect anchor, Rect wb, unsigned arrows) const {
    // Example: content 320×400, anchor {100, 40, 44, 44}, window 768×1024, arrows Up|Down. Up
    // gives x = 122 - 160 = -38 and y = 84; 84 + 400 ≤ 1024 fits, so Up is chosen and the clamp
    // moves x to 0, giving {0, 84, 320, 400}. The fit test checks only the arrow's axis; the other
    // axis is left to the clamp.
    Size s = popoverContentSize();
    const unsigned order[] = {PopoverArrowDirection::Up, PopoverArrowDirection::Down, PopoverArrowDirection::Left,
                              PopoverArrowDirection::Right};
    auto place = [&](unsigned dir) -> Rect {
        switch (dir) {
        case PopoverArrowDirection::Up: return {anchor.midX() - s.width / 2, anchor.maxY(), s.width, s.height};
        case PopoverArrowDirection::Down:
            return {anchor.midX() - s.width / 2, anchor.minY() - s.height, s.width, s.height};
        case PopoverArrowDirection::Left: return {anchor.maxX(), anchor.midY() - s.height / 2, s.width, s.height};
        default: return {anchor.minX() - s.width, anchor.midY() - s.height / 2, s.width, s.height};
        }
    };
    unsigned chosen = 0;
    Rect frame;
    for (unsigned d : order) {
        if (!(arrows & d)) continue;
        Rect f = place(d);
        bool fits = (d == PopoverArrowDirection::Up || d == PopoverArrowDirection::Down)
                        ? f.minY() >= 0 && f.maxY() <= wb.height()
                        : f.minX() >= 0 && f.maxX() <= wb.width();
        if (!chosen || fits) {
            chosen = d;
            frame = f;
        }
        if (fits) break;
    }
    // Reached only when arrows holds none of the four direction bits.
    if (!chosen) {
        chosen = PopoverArrowDirection::Up;
        frame = place(chosen);
    }
    // The max(0, ...) bound pins a pop-over larger than the window at 0 rather than giving clamp
    // an upper bound below its lower one.
    frame.origin.x = std::clamp(frame.x(), 0.0, std::max(0.0, wb.width() - frame.width()));
    frame.origin.y = std::clamp(frame.y(), 0.0, std::max(0.0, wb.height() - frame.height()));
    return {frame, chosen};
}

// Pop-overs are tablet-only. Showing again while shown first removes the old container and
// unregisters it, so the window holds one registration. Each call builds a new container the
// content's view fills; viewWillAppear is sent now and viewDidAppear after the transition.
Result PopoverController::present(Rect anchor, const std::shared_ptr<View>& host, unsigned arrows, bool animated) {
    if (!Screen::main().isTablet()) return Result::failure("pop-overs are shown only on the tablet");
    if (!content_) return Result::failure("the pop-over has no content");
    Window* w = host->window();
    auto self = shared_from_this();
    if (visible_ && container_) {
        // Shown again at a new anchor.
        container_->removeFromSuperview();
        if (w) w->unregisterPopover(this);
        visible_ = false;
    }
    auto [frame, chosen] = placement(anchor, w->bounds(), arrows);
    arrow_ = chosen;
    arrows_ = arrows;
    anchor_ = anchor;
    container_ = std::make_shared<PopoverView>(frame, weak_from_this());
    auto cv = content_->view();
    cv->setFrame(container_->bounds());
    cv->setAutoresizingMask(Autoresizing::FlexibleSize);
    container_->addSubview(cv);
    visible_ = true;
    w->registerPopover(self);
    w->addFloatingView(container_, kLayerPopover);
    auto content = content_;
    content->sendViewWillAppear(animated);
    runAfterTransition(animated, [content, animated]() { content->sendViewDidAppear(animated); });
    return Result::success();
}

// visible_ is cleared first, so a call made again from the appearance callbacks returns at once.
// The window is read before the container is removed, because afterwards it has none; the key
// window is the fallback. The content view is detached separately so it does not stay inside the
// discarded container.
void PopoverController::dismissPopoverAnimated(bool animated) {
    if (!visible_) return;
    auto self = shared_from_this();
    visible_ = false;
    auto content = content_;
    if (content) content->sendViewWillDisappear(animated);
    Window* w = container_ ? container_->window() : nullptr;
    if (container_) container_->removeFromSuperview();
    if (content && content->isViewLoaded() && content->view()->superview() == container_)
        content->view()->removeFromSuperview();
    container_.reset();
    if (w)
        w->unregisterPopover(this);
    else if (auto* kw = Window::keyWindow())
        kw->unregisterPopover(this);
    runAfterTransition(animated, [content, animated]() {
        if (content) content->sendViewDidDisappear(animated);
    });
}

// The anchor is worked out again from the bar item (after laying out the bars) or from the view
// while it is still visible. The arrows allowed at the last present are reused, and only the
// container's frame moves.
void PopoverController::presentAgainAfterRotation() {
    if (!visible_ || !container_) return;
    Window* w = container_->window();
    if (!w) return;
    std::optional<Rect> anchor;
    if (auto item = anchorItem_.lock()) {
        layoutBars(*w);
        anchor = item->frameInWindow();
    } else if (auto v = anchorView_.lock(); v && v->isVisibleOnScreen()) {
        anchor = v->convertRectToView(anchorRectInView_, nullptr);
    }
    // An anchor that left the screen takes the pop-over with it.
    if (!anchor) {
        dismissPopoverAnimated(false);
        return;
    }
    auto [frame, chosen] = placement(*anchor, w->bounds(), arrows_);
    anchor_ = *anchor;
    arrow_ = chosen;
    container_->setFrame(frame);
}

// An empty rect while nothing is shown.
Rect PopoverController::frameInWindow() const {
    return container_ ? container_->frame() : Rect{};
}

// Returns whether the pop-over is closed afterwards, false when it was not shown. self keeps the
// controller alive across the delegate calls, and the delegate is read again after dismissal.
bool PopoverController::userTapOutside() {
    if (!visible_) return false;
    auto self = shared_from_this();
    auto d = delegate();
    // A delegate may close the pop-over itself and answer no.
    if (d && !d->popoverControllerShouldDismissPopover(*this)) return !visible_;
    dismissPopoverAnimated(true);
    if ((d = delegate())) d->popoverControllerDidDismissPopover(*this);
    return true;
}

// An item anchor reads like "from [Master]"; otherwise it is the anchor rect in window
// coordinates.
std::string PopoverController::anchorDescription() const {
    if (auto item = anchorItem_.lock()) return "from [" + item->displayName() + "]";
    return "from " + toString(anchor_);
}

// --- SplitViewController

SplitViewController::SplitViewController() = default;

// Old children lose their parent, and their views leave only if they sit in this view; with no
// view loaded the comparison is against null. layoutChildViews then takes a hidden master's view
// out again.
void SplitViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs) {
    auto self = shared_from_this();
    for (auto& vc : vcs_) {
        vc->setParent(nullptr);
        if (vc->isViewLoaded() && vc->view()->superview() == (isViewLoaded() ? view() : nullptr))
            vc->view()->removeFromSuperview();
    }
    vcs_ = std::move(vcs);
    for (auto& vc : vcs_) vc->setParent(self);
    if (isViewLoaded()) {
        for (auto& vc : vcs_) view()->insertSubview(vc->view(), 0);
        layoutChildViews();
    }
}

// A delegate set after the view loaded, before anyone was told, gets the orientation calls now,
// including the bar item and pop-over for a hidden master.
void SplitViewController::setDelegate(const std::shared_ptr<SplitViewControllerDelegate>& d) {
    delegate_ = d;
    if (isViewLoaded() && !told_) applyOrientation(interfaceOrientation(), true);
}

// The master counts as visible only while shown beside the detail; in portrait only the detail
// does.
std::vector<std::shared_ptr<ViewController>> SplitViewController::visibleChildViewControllers() const {
    std::vector<std::shared_ptr<ViewController>> out;
    if (auto m = masterViewController(); m && !masterHidden_) out.push_back(m);
    if (auto d = detailViewController()) out.push_back(d);
    return out;
}

// Every child must allow the orientation; with no children the controller's own rule decides.
bool SplitViewController::allowsOrientation(InterfaceOrientation o) const {
    for (auto& vc : vcs_)
        if (!vc->allowsOrientation(o)) return false;
    return !vcs_.empty() || shouldAutorotateToInterfaceOrientation(o);
}

// masterHidden_ is set from the orientation before layout, so portrait starts with the detail at
// full width; applyOrientation then tells a delegate, if one is set, with notify on.
void SplitViewController::loadView() {
    auto v = std::make_shared<View>(Screen::main().applicationFrame());
    v->setAutoresizingMask(Autoresizing::FlexibleSize);
    v->setBackgroundColor(Color::black());
    setView(v);
    divider_ = std::make_shared<View>(Rect{kMasterWidth, 0, kDividerWidth, v->frame().height()});
    divider_->setBackgroundColor(Color::black());
    v->addSubview(divider_);
    for (auto it = vcs_.rbegin(); it != vcs_.rend(); ++it) v->insertSubview((*it)->view(), 0);
    masterHidden_ = isPortrait(interfaceOrientation());
    layoutChildViews();
    applyOrientation(interfaceOrientation(), true);
}

// Example: with the master shown in a view 1024 wide, the detail starts at kMasterWidth +
// kDividerWidth and takes the remaining 1024 - kMasterWidth - kDividerWidth; with it hidden, the
// master's view is removed, the divider hidden and the detail gets the whole view.
void SplitViewController::layoutChildViews() {
    if (!isViewLoaded()) return;
    auto v = view();
    double w = v->frame().width(), h = v->frame().height();
    auto master = masterViewController();
    auto detail = detailViewController();
    if (masterHidden_) {
        if (master && master->isViewLoaded() && master->view()->superview() == v) master->view()->removeFromSuperview();
        divider_->setHidden(true);
        if (detail) detail->view()->setFrame({0, 0, w, h});
    } else {
        if (master) {
            auto mv = master->view();
            if (mv->superview() != v) v->insertSubview(mv, 0);
            mv->setAutoresizingMask(Autoresizing::FlexibleHeight);
            mv->setFrame({0, 0, kMasterWidth, h});
        }
        divider_->setHidden(false);
        divider_->setFrame({kMasterWidth, 0, kDividerWidth, h});
        if (detail) {
            auto dv = detail->view();
            dv->setAutoresizingMask(Autoresizing::FlexibleSize);
            dv->setFrame({kMasterWidth + kDividerWidth, 0, w - kMasterWidth - kDividerWidth, h});
        }
    }
}

// The new orientation is applied before the rotation, with the delegate told.
void SplitViewController::willRotateToInterfaceOrientation(InterfaceOrientation to, double) {
    applyOrientation(to, true);
}

// The bar item's action. Nothing happens without a pop-over or while it is shown. The delegate
// hears first, then the pop-over is shown from barItem_ with any arrow; if the item is on no
// visible bar, it does not appear.
void SplitViewController::presentMasterPopover() {
    if (!popover_ || popover_->isPopoverVisible()) return;
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->splitViewControllerPopoverWillPresentViewController(*this, popover_, masterViewController());
    popover_->presentPopoverFromBarButtonItem(barItem_, PopoverArrowDirection::Any, true);
}

// Nothing happens once told_ is set if hiding is unchanged. Without a delegate before the first
// telling only the layout follows and told_ stays false, so a later setDelegate still triggers the
// calls. Hiding makes the bar item once, titled with the master's title or a localised "Master",
// and builds a new pop-over each time; the master gets disappear calls only if it was shown.
void SplitViewController::applyOrientation(InterfaceOrientation o, bool notify) {
    bool hide = isPortrait(o);
    auto master = masterViewController();
    auto self = std::static_pointer_cast<SplitViewController>(shared_from_this());
    auto d = delegate();
    if (told_ && hide == masterHidden_) return;
    if (!d && !told_) {
        // Without a delegate only the layout follows.
        masterHidden_ = hide;
        layoutChildViews();
        return;
    }
    told_ = true;
    bool wasHidden = masterHidden_;
    masterHidden_ = hide;
    if (hide) {
        if (!barItem_) {
            std::string title = master && !master->title().empty() ? master->title() : L("Master");
            barItem_ = BarButtonItem::withTitle(title, BarButtonItemStyle::Bordered, BarButtonItem::Action());
        }
        popover_ = PopoverController::withContent(master);
        barItem_->setAction(bindWeak(this, &SplitViewController::presentMasterPopover));
        if (master && isAppearing() && !wasHidden) {
            master->sendViewWillDisappear(false);
            master->sendViewDidDisappear(false);
        }
        layoutChildViews();
        if (notify && d) d->splitViewControllerWillHideViewController(*this, master, barItem_, popover_);
    } else {
        if (popover_ && popover_->isPopoverVisible()) popover_->dismissPopoverAnimated(false);
        // The delegate receives the item that is about to be released, so it can take it off its
        // bar; the master then comes back through layout and gets appear calls if it was hidden.
        auto item = barItem_;
        if (notify && d) d->splitViewControllerWillShowViewController(*this, master, item);
        popover_.reset();
        barItem_.reset();
        layoutChildViews();
        if (master && isAppearing() && wasHidden) {
            master->sendViewWillAppear(false);
            master->sendViewDidAppear(false);
        }
    }
}

}  // namespace platform::ui
