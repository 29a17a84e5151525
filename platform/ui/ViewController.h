#pragma once
// ViewController: one screen. Its view is made on first access of view() — loadView() (default:
// a plain view of the application frame) then viewDidLoad(); never build views in a
// constructor. Controllers are held by std::shared_ptr (std::make_shared<MyController>()).
//
// Appearance: viewWillAppear / viewDidAppear / viewWillDisappear / viewDidDisappear are sent by
// the window, the containers and modal presentation; the "did" calls of an animated transition
// come kTransitionDuration seconds later on the main run loop (advance the virtual clock in
// tests), those of a transition without animation at once.
//
// Modal presentation (the platform's rules):
//   presenter->presentModalViewController(vc, animated)   // or presentViewController(vc, animated, done)
//   presenter->dismissModalViewControllerAnimated(animated)
// The presentation is made by the outermost container of the presenter (a screen inside a
// navigation or tab bar controller presents through that container, by calling its
// presentViewController and dismissViewControllerAnimated, which a container may override to hand
// its modal screens on to another screen). Dismissing on the
// presented screen, or on any screen inside it, is forwarded to its presenter; dismissing on a
// presenter closes what it presents, and everything presented above that. Full screen
// presentation hides the presenter (it gets viewWillDisappear/viewDidDisappear); the form and
// page sheet styles show the screen in a sheet over the presenter on the tablet (full screen on
// the phone). Failures (nothing to dismiss, already presenting, presenter not on screen) are
// Result values.
//
// Rotation: the window asks shouldAutorotateToInterfaceOrientation of the screen on top, then
// sends willRotateToInterfaceOrientation, resizes the views (autoresizing),
// willAnimateRotationToInterfaceOrientation and didRotateFromInterfaceOrientation to every
// visible screen (containers forward to their appearance children).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Bars.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace platform::ui {

class NavigationController;
class TabBarController;
class SplitViewController;
class PopoverController;

enum class ModalPresentationStyle { FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3 };
enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

// Seconds an animated push, pop, presentation or dismissal takes.
inline constexpr double kTransitionDuration = 0.35;
// Size of a form sheet on the tablet.
inline constexpr Size kFormSheetSize{540, 620};
// The size a screen asks for in a pop-over until it says otherwise.
inline constexpr Size kDefaultPopoverContentSize{320, 1100};

// Internal: runs fn at once (not animated) or kTransitionDuration later on the main run loop,
// counting it as a pending transition until it has run (see settleAnimations).
void runAfterTransition(bool animated, std::function<void()> fn);
int pendingTransitionCount();
void resetTransitionsForTesting();

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // This controller as another of its bases (e.g. sharedAs<TableViewDataSource>()).
    template <typename T>
    std::shared_ptr<T> sharedAs() {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }

    // --- view
    // Loads the view on first access (loadView, then viewDidLoad).
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return static_cast<bool>(view_); }
    void setView(std::shared_ptr<View> v);
    // Makes the view and hands it to setView (call setView before touching view() in here).
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    // Drops the view when it is not on screen (then viewDidUnload); a test's memory warning.
    virtual void didReceiveMemoryWarning();

    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // Between viewWillAppear and viewWillDisappear.
    bool isAppearing() const { return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared; }
    bool isVisible() const { return appearance_ == Appearance::Appeared; }

    // --- identity
    const std::string& title() const { return title_; }
    // Also the navigation item's title (and the tab bar item's when it has none).
    virtual void setTitle(std::string t);
    std::shared_ptr<NavigationItem> navigationItem();
    std::shared_ptr<TabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<TabBarItem> item) { tabBarItem_ = std::move(item); }
    const BarButtonItems& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(BarButtonItems items, bool animated = false);
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool v) { hidesBottomBar_ = v; }
    bool wantsFullScreenLayout() const { return fullScreenLayout_; }
    void setWantsFullScreenLayout(bool v) { fullScreenLayout_ = v; }
    // The size the screen asks for in a pop-over: its own once set, else 320 × 1100 (a
    // navigation stack passes on its top screen's).
    virtual Size contentSizeForViewInPopover() const { return popoverSize_.value_or(kDefaultPopoverContentSize); }
    void setContentSizeForViewInPopover(Size s) { popoverSize_ = s; }
    bool hasContentSizeForViewInPopover() const { return popoverSize_.has_value(); }
    bool isModalInPopover() const { return modalInPopover_; }
    void setModalInPopover(bool v) { modalInPopover_ = v; }
    // A name for diagnostics and rendering when there is no title.
    virtual std::string className() const { return "ViewController"; }

    // --- editing
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated = false);
    // A bar button titled "Edit" / "Done" that flips setEditing.
    std::shared_ptr<BarButtonItem> editButtonItem();

    // --- containment
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    // The nearest ancestor of that kind (null when none).
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;
    std::shared_ptr<SplitViewController> splitViewController() const;
    // Containers list their children. The visible ones are those on screen (the window, the
    // driver and the program find screens through them); the appearance children are those this
    // screen sends the appearance, rotation and layout calls on to: by default the visible ones.
    // A screen that rotates its panes itself (it moves them out and in again around a rotation)
    // lists them as visible but not as appearance children, so that they are found on screen
    // and still told of a rotation once, by their host.
    virtual std::vector<std::shared_ptr<ViewController>> childViewControllers() const { return {}; }
    virtual std::vector<std::shared_ptr<ViewController>> visibleChildViewControllers() const { return {}; }
    virtual std::vector<std::shared_ptr<ViewController>> appearanceChildViewControllers() const {
        return visibleChildViewControllers();
    }
    virtual bool isContainer() const { return false; }
    // Internal: sets the parent (containers call it).
    void setParent(const std::shared_ptr<ViewController>& p) { parent_ = p; }

    // --- modal presentation
    virtual Result presentModalViewController(const std::shared_ptr<ViewController>& vc, bool animated);
    virtual Result presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                         std::function<void()> completion = nullptr);
    virtual Result dismissModalViewControllerAnimated(bool animated);
    virtual Result dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    // What this screen (or its outermost container) presents.
    std::shared_ptr<ViewController> modalViewController() const;
    std::shared_ptr<ViewController> presentedViewController() const { return modalViewController(); }
    // The screen that presents this one (or this one's outermost container).
    std::shared_ptr<ViewController> presentingViewController() const;
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { presentationStyle_ = s; }
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle s) { transitionStyle_ = s; }
    // Makes the next n dismissals fail (tests of code that must cope with a refused dismissal).
    static void failNextDismissalsForTesting(int n);

    // --- rotation
    // Default: portrait only.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const;
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation /*to*/, double /*duration*/) {}
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation /*to*/, double /*duration*/) {}
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation /*from*/) {}
    // The orientation of the window the screen is in (the status bar's when none).
    InterfaceOrientation interfaceOrientation() const;

    Responder* nextResponder() const override;

    // --- plumbing used by the window and the containers (not for screens to call)
    void sendViewWillAppear(bool animated);
    void sendViewDidAppear(bool animated);
    void sendViewWillDisappear(bool animated);
    void sendViewDidDisappear(bool animated);
    // Rotation calls to this screen, its appearance children and what it presents.
    void sendWillRotate(InterfaceOrientation to, double duration);
    void sendWillAnimateRotation(InterfaceOrientation to, double duration);
    void sendDidRotate(InterfaceOrientation from);
    // Lays out this container's children again, then its appearance children's (after a size
    // change such as a rotation).
    void relayout();
    // Whether this screen (a container: its visible children) allows the orientation.
    virtual bool allowsOrientation(InterfaceOrientation o) const;
    // The outermost container of this screen (this one when it has no parent).
    std::shared_ptr<ViewController> containmentRoot();
    // The topmost screen presented over this one's containment root, or the root itself.
    std::shared_ptr<ViewController> topPresented();
    // The topmost of those that fills the screen: a form or page sheet leaves the screen under
    // it showing (and deciding whether the device turns).
    std::shared_ptr<ViewController> topFullScreenPresented();
    // Where a presented screen's view was placed (window) and the presenter's hidden view.
    struct PresentationRecord {
        std::shared_ptr<View> container;   // the view added to the window
        std::shared_ptr<View> hiddenView;  // presenter's view taken off the window
        std::weak_ptr<View> hiddenViewParent;
        std::size_t hiddenViewIndex = 0;
        bool fullScreen = true;
    };

protected:
    // Lays out a child's view inside this container (containers override).
    virtual void layoutChildViews() {}

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Result dismissPresented(bool animated, std::function<void()> completion);
    void toggleEditing();

    std::shared_ptr<View> view_;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    BarButtonItems toolbarItems_;
    bool hidesBottomBar_ = false;
    bool fullScreenLayout_ = false;
    std::optional<Size> popoverSize_;
    bool modalInPopover_ = false;
    bool editing_ = false;
    std::shared_ptr<BarButtonItem> editButton_;
    std::weak_ptr<ViewController> parent_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    PresentationRecord presentation_;  // on the presented screen
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    Appearance appearance_ = Appearance::Disappeared;
    bool loadingView_ = false;
};

// A screen whose view is a table, with itself as data source and delegate (subclasses
// implement the TableViewDataSource / TableViewDelegate operations they need).
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(int style = 0 /* TableViewStyle::Plain */);
    std::shared_ptr<TableView> tableView();
    void setTableView(std::shared_ptr<TableView> t);
    bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
    void setClearsSelectionOnViewWillAppear(bool v) { clearsSelection_ = v; }
    void loadView() override;
    // Reloads the table the first time it appears; clears the selection (when set).
    void viewWillAppear(bool animated) override;
    void setEditing(bool editing, bool animated = false) override;
    std::string className() const override { return "TableViewController"; }

    int numberOfRowsInSection(TableView& /*t*/, int /*section*/) override { return 0; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override;

private:
    int style_;
    std::shared_ptr<TableView> tableView_;
    bool clearsSelection_ = true;
    bool reloadedOnce_ = false;
};

}  // namespace platform::ui
