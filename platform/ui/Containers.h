#pragma once
// Container screens: NavigationController (a stack with a navigation bar and an optional
// toolbar), TabBarController (a tab bar over several screens), SplitViewController (the
// tablet's master beside detail), and PopoverController (a screen floating over the others,
// tablet only).
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(NavigationController& /*nav*/,
                                                            const std::shared_ptr<ViewController>& /*vc*/,
                                                            bool /*animated*/) {}
    virtual void navigationControllerDidShowViewController(NavigationController& /*nav*/,
                                                           const std::shared_ptr<ViewController>& /*vc*/,
                                                           bool /*animated*/) {}
};

// The stack: the bottom screen is the root. The navigation bar (44 points; 32 in landscape on
// the phone) shows the top screen's navigationItem with a back button; the toolbar (44 points,
// hidden by default) shows the top screen's toolbarItems. Animated pushes and pops send the
// "did" appearance calls and navigationControllerDidShowViewController kTransitionDuration later.
// The delegate hears of every screen that comes on top, once: a push or pop, or the stack itself
// coming on screen with a top it was not told of (the root of a stack made before its delegate
// was set, or before its view was loaded).
class NavigationController : public ViewController {
public:
    NavigationController();
    // A stack with the root screen.
    static std::shared_ptr<NavigationController> withRoot(const std::shared_ptr<ViewController>& root);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated = false);
    std::shared_ptr<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
    // The top screen, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;
    virtual void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
    // The popped screen; null when only the root is left.
    virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& vc,
                                                                     bool animated);

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return navBarHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    std::shared_ptr<Toolbar> toolbar();
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);
    void setDelegate(const std::shared_ptr<NavigationControllerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    // Re-reads the top screen's navigation item and toolbar items (after a screen changed its
    // bar buttons); cheap, called by the kit after every change it knows about.
    void updateBars();

    void loadView() override;
    // The top screen the delegate was not told of yet: will show, then did show.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    std::vector<std::shared_ptr<ViewController>> childViewControllers() const override { return stack_; }
    std::vector<std::shared_ptr<ViewController>> visibleChildViewControllers() const override;
    bool isContainer() const override { return true; }
    bool allowsOrientation(InterfaceOrientation o) const override;
    // Its own size when set, else the top screen's.
    Size contentSizeForViewInPopover() const override;
    std::string className() const override { return "NavigationController"; }

protected:
    void layoutChildViews() override;

private:
    void showTop(const std::shared_ptr<ViewController>& old, bool animated, bool push);
    // The delegate is told that `top` was shown.
    void tellShown(const std::shared_ptr<ViewController>& top, bool animated);
    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> navBar_;
    std::shared_ptr<Toolbar> toolbar_;
    bool navBarHidden_ = false;
    bool toolbarHidden_ = true;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    // The top screen the delegate was last told was shown.
    std::weak_ptr<ViewController> shownTop_;
};

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(TabBarController& /*tbc*/,
                                                            const std::shared_ptr<ViewController>& /*vc*/) {
        return true;
    }
    virtual void tabBarControllerDidSelectViewController(TabBarController& /*tbc*/,
                                                         const std::shared_ptr<ViewController>& /*vc*/) {}
};

// Tabs over several screens; the tab bar is 49 points at the bottom. Selecting from code does
// not call the delegate; the user's tap (driver) asks tabBarControllerShouldSelectViewController
// and reports tabBarControllerDidSelectViewController.
class TabBarController : public ViewController {
public:
    TabBarController();
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated = false);
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int i);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& vc);
    std::shared_ptr<TabBar> tabBar();
    void setDelegate(const std::shared_ptr<TabBarControllerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
    // The user's tap on the tab of index i.
    Result userSelectTab(int index);

    void loadView() override;
    std::vector<std::shared_ptr<ViewController>> childViewControllers() const override { return tabs_; }
    std::vector<std::shared_ptr<ViewController>> visibleChildViewControllers() const override;
    bool isContainer() const override { return true; }
    bool allowsOrientation(InterfaceOrientation o) const override;
    std::string className() const override { return "TabBarController"; }

protected:
    void layoutChildViews() override;

private:
    void select(int index, bool notify);
    std::vector<std::shared_ptr<ViewController>> tabs_;
    int selected_ = -1;
    std::shared_ptr<TabBar> tabBar_;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
};

// Pop-over arrow directions (bits, the platform's values).
namespace PopoverArrowDirection {
inline constexpr unsigned Up = 1 << 0;
inline constexpr unsigned Down = 1 << 1;
inline constexpr unsigned Left = 1 << 2;
inline constexpr unsigned Right = 1 << 3;
inline constexpr unsigned Any = Up | Down | Left | Right;
inline constexpr unsigned Unknown = 0xFFFFFFFF;
}  // namespace PopoverArrowDirection

class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate() = default;
    // Asked only when the user taps outside the pop-over (never for dismissals from code).
    virtual bool popoverControllerShouldDismissPopover(PopoverController& /*p*/) { return true; }
    // Told only after a dismissal caused by a tap outside.
    virtual void popoverControllerDidDismissPopover(PopoverController& /*p*/) {}
};

// A screen floating over the others, anchored at a rectangle in a view or at a bar button item.
// Several may be open at once. Presenting fails (Result) on the phone, from a view that is not
// on screen, or from a bar button item that no bar shows. Presenting from a bar button item makes
// the other items of that bar pass-through: taps on them reach them instead of closing the
// pop-over. A tap anywhere else outside asks popoverControllerShouldDismissPopover.
class PopoverController : public std::enable_shared_from_this<PopoverController> {
public:
    explicit PopoverController(std::shared_ptr<ViewController> content);
    static std::shared_ptr<PopoverController> withContent(std::shared_ptr<ViewController> content) {
        return std::make_shared<PopoverController>(std::move(content));
    }
    const std::shared_ptr<ViewController>& contentViewController() const { return content_; }
    void setContentViewController(std::shared_ptr<ViewController> vc, bool animated = false);
    Size popoverContentSize() const;
    void setPopoverContentSize(Size s, bool animated = false);
    void setDelegate(const std::shared_ptr<PopoverControllerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<PopoverControllerDelegate> delegate() const { return delegate_.lock(); }
    const std::vector<std::shared_ptr<View>>& passthroughViews() const { return passthrough_; }
    void setPassthroughViews(std::vector<std::shared_ptr<View>> v) { passthrough_ = std::move(v); }

    Result presentPopoverFromRect(const Rect& rect, const std::shared_ptr<View>& inView, unsigned arrowDirections,
                                  bool animated);
    Result presentPopoverFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, unsigned arrowDirections,
                                           bool animated);
    // Closes it (no delegate call). Nothing when not visible.
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return visible_; }
    // The arrow direction chosen at presentation (Unknown when not visible).
    unsigned popoverArrowDirection() const { return visible_ ? arrow_ : PopoverArrowDirection::Unknown; }
    // Where it was anchored, in window coordinates, and the bar button item when it was one.
    Rect anchorRectInWindow() const { return anchor_; }
    std::shared_ptr<BarButtonItem> anchorItem() const { return anchorItem_.lock(); }
    // The frame of the pop-over's content in the window.
    Rect frameInWindow() const;
    // The user's tap outside: asks the delegate; dismisses (and tells it) when allowed (a
    // delegate may also close it itself and answer no). Returns whether it is closed afterwards.
    bool userTapOutside();
    // A short description: "from [Settings]" or "from {{x, y}, {w, h}}".
    std::string anchorDescription() const;
    // Whether a tap on the view passes through to it (pass-through views and, when presented
    // from a bar button item, that item's bar).
    bool passesThrough(const View& v) const;
    // After a rotation (the window calls it): shown again at its anchor's new place — the bar
    // button item's, or the rectangle's in the view it was presented from (in a table cell
    // too); closed when that anchor is no longer on screen.
    void presentAgainAfterRotation();
    // Whether the window shows it again after a rotation (yes by default). A screen that
    // presents its pop-over again itself, at another place, turns this off.
    bool presentsAgainAfterRotation() const { return presentsAgainAfterRotation_; }
    void setPresentsAgainAfterRotation(bool v) { presentsAgainAfterRotation_ = v; }

private:
    Result present(Rect anchorInWindow, const std::shared_ptr<View>& host, unsigned arrows, bool animated);
    std::pair<Rect, unsigned> placement(Rect anchor, Rect windowBounds, unsigned arrows) const;
    std::shared_ptr<ViewController> content_;
    std::optional<Size> size_;
    std::weak_ptr<PopoverControllerDelegate> delegate_;
    std::vector<std::shared_ptr<View>> passthrough_;
    std::weak_ptr<View> barPassthrough_;
    bool visible_ = false;
    unsigned arrow_ = PopoverArrowDirection::Unknown;
    Rect anchor_;
    unsigned arrows_ = PopoverArrowDirection::Any;
    std::weak_ptr<BarButtonItem> anchorItem_;
    std::weak_ptr<View> anchorView_;
    Rect anchorRectInView_;
    std::shared_ptr<View> container_;
    bool presentsAgainAfterRotation_ = true;
};

class SplitViewControllerDelegate {
public:
    virtual ~SplitViewControllerDelegate() = default;
    // The master is about to be hidden (portrait): a bar button item to show it and the
    // pop-over it will be shown in.
    virtual void splitViewControllerWillHideViewController(SplitViewController& /*svc*/,
                                                           const std::shared_ptr<ViewController>& /*master*/,
                                                           const std::shared_ptr<BarButtonItem>& /*item*/,
                                                           const std::shared_ptr<PopoverController>& /*popover*/) {}
    // The master is about to be shown beside the detail again (landscape); the item goes.
    virtual void splitViewControllerWillShowViewController(SplitViewController& /*svc*/,
                                                           const std::shared_ptr<ViewController>& /*master*/,
                                                           const std::shared_ptr<BarButtonItem>& /*item*/) {}
    virtual void splitViewControllerPopoverWillPresentViewController(
        SplitViewController& /*svc*/, const std::shared_ptr<PopoverController>& /*popover*/,
        const std::shared_ptr<ViewController>& /*master*/) {}
};

// Master (320 points) and detail side by side in landscape, with a 1-point divider; in
// portrait the detail fills the screen and the master is offered in a pop-over through the bar
// button item handed to the delegate (whose action presents it).
class SplitViewController : public ViewController {
public:
    static constexpr double kMasterWidth = 320;
    static constexpr double kDividerWidth = 1;
    SplitViewController();
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return vcs_; }
    // {master, detail}.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs);
    std::shared_ptr<ViewController> masterViewController() const { return vcs_.empty() ? nullptr : vcs_[0]; }
    std::shared_ptr<ViewController> detailViewController() const { return vcs_.size() < 2 ? nullptr : vcs_[1]; }
    void setDelegate(const std::shared_ptr<SplitViewControllerDelegate>& d);
    std::shared_ptr<SplitViewControllerDelegate> delegate() const { return delegate_.lock(); }
    // Whether the master is hidden now (portrait) and the pop-over that shows it.
    bool isMasterHidden() const { return masterHidden_; }
    std::shared_ptr<PopoverController> masterPopover() const { return popover_; }
    std::shared_ptr<BarButtonItem> masterBarButtonItem() const { return barItem_; }

    void loadView() override;
    void willRotateToInterfaceOrientation(InterfaceOrientation to, double duration) override;
    std::vector<std::shared_ptr<ViewController>> childViewControllers() const override { return vcs_; }
    std::vector<std::shared_ptr<ViewController>> visibleChildViewControllers() const override;
    bool isContainer() const override { return true; }
    bool allowsOrientation(InterfaceOrientation o) const override;
    std::string className() const override { return "SplitViewController"; }

protected:
    void layoutChildViews() override;

private:
    void applyOrientation(InterfaceOrientation o, bool notify);
    void presentMasterPopover();
    std::vector<std::shared_ptr<ViewController>> vcs_;
    std::weak_ptr<SplitViewControllerDelegate> delegate_;
    bool masterHidden_ = false;
    bool told_ = false;
    std::shared_ptr<PopoverController> popover_;
    std::shared_ptr<BarButtonItem> barItem_;
    std::shared_ptr<View> divider_;
};

}  // namespace platform::ui
