/*
 * Implements the screen controller: lazy view loading, title and bar items, the edit button,
 * containment lookups, modal presentation and dismissal, appearance and rotation forwarding, and a
 * table-backed subclass. Presentation always runs on the containment root. That root keeps
 * presented_, the presented screen keeps presenting_ and a PresentationRecord, and
 * dismissPresented uses the record to put the presenter's hidden view back. The appearance calls
 * step through a four-state machine, so repeated or stale sends are dropped. The "did" calls of an
 * animated transition are deferred through runAfterTransition, which counts them in a file-level
 * counter.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {
// Number of dismissals still to be refused. failNextDismissalsForTesting sets it, and the root's
// dismissViewControllerAnimated spends one per call before doing anything else.
int gFailDismissals = 0;
// Animated transitions whose deferred callback has not finished; transitions without animation are
// never counted.
int gPendingTransitions = 0;

// The window-level view that holds a form or page sheet.
class SheetView : public View {
public:
    // The screen behind the sheet is dimmed: nothing there takes a touch while it is shown.
    SheetView(Rect f, std::string kind) : View(f), kind_(std::move(kind)) { setTouchCover(TouchCover::Window); }
    // Prints the sheet kind, then its subviews one indent level deeper.
    void render(RenderContext& ctx) const override {
        ctx.line(kind_ + ":");
        ctx.indent();
        renderSubviews(ctx);
        ctx.outdent();
    }
    std::string className() const override { return "SheetView"; }

private:
    std::string kind_;
};

// Used in failure messages: a controller titled Inbox gives "Inbox" in quotes, and an untitled one
// gives its className().
std::string describe(const ViewController& vc) {
    return vc.title().empty() ? vc.className() : "\"" + vc.title() + "\"";
}
}  // namespace

// Without animation fn runs synchronously. Otherwise the counter rises before scheduling and falls
// only after fn returns, so a callback that is still running counts as pending.
void runAfterTransition(bool animated, std::function<void()> fn) {
    if (!animated) {
        if (fn) fn();
        return;
    }
    ++gPendingTransitions;
    RunLoop::main().after(kTransitionDuration, [fn = std::move(fn)]() {
        if (fn) fn();
        --gPendingTransitions;
    });
}

int pendingTransitionCount() {
    return gPendingTransitions;
}
void resetTransitionsForTesting() {
    gPendingTransitions = 0;
}

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

// loadingView_ stops recursion: a view() call from inside loadView before setView returns null
// instead of loading again. viewDidLoad runs after the flag is cleared, so it may call view()
// freely.
std::shared_ptr<View> ViewController::view() {
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        // A loadView that sets no view gets a plain flexible-size view of the application frame,
        // with no background colour set.
        if (!view_) {
            auto v = std::make_shared<View>(Screen::main().applicationFrame());
            v->setAutoresizingMask(Autoresizing::FlexibleSize);
            view_ = v;
        }
        // The lock fails when the controller is not yet owned by a shared_ptr. The back link is
        // then left unset and filled in by a later view() call.
        if (auto self = weak_from_this().lock()) view_->setViewController(self);
        loadingView_ = false;
        viewDidLoad();
    }
    if (view_ && !view_->viewController())
        if (auto self = weak_from_this().lock()) view_->setViewController(self);
    return view_;
}

void ViewController::setView(std::shared_ptr<View> v) {
    // The old view's back link is cleared only if it still names this controller, so a view
    // already adopted by another controller keeps its new owner.
    if (view_ && view_ != v && view_->viewController().get() == this) view_->setViewController(nullptr);
    view_ = std::move(v);
    if (view_)
        if (auto self = weak_from_this().lock()) view_->setViewController(self);
}

// The default view is white. setView attaches it, so view() skips its fallback.
void ViewController::loadView() {
    auto v = std::make_shared<View>(Screen::main().applicationFrame());
    v->setAutoresizingMask(Autoresizing::FlexibleSize);
    v->setBackgroundColor(Color::white());
    setView(v);
}

// A view that is in a window is kept. A dropped view is rebuilt by loadView and viewDidLoad on the
// next view() call.
void ViewController::didReceiveMemoryWarning() {
    if (view_ && !view_->window()) {
        view_->setViewController(nullptr);
        view_.reset();
        viewDidUnload();
    }
}

void ViewController::setTitle(std::string t) {
    title_ = std::move(t);
    // The navigation item is created here if needed, but the tab bar item is only updated when it
    // already exists and has no title of its own.
    navigationItem()->setTitle(title_);
    if (tabBarItem_ && tabBarItem_->title().empty()) tabBarItem_->setTitle(title_);
    if (auto nav = navigationController()) nav->updateBars();
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
    return navigationItem_;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem() {
    // Created lazily from the title current at that moment; later titles reach it only through
    // setTitle's empty-title rule.
    if (!tabBarItem_) tabBarItem_ = std::make_shared<TabBarItem>(title_, nullptr, 0);
    return tabBarItem_;
}

// The animated flag is ignored; the navigation controller, if any, redraws its bars from the new
// list.
void ViewController::setToolbarItems(BarButtonItems items, bool) {
    toolbarItems_ = std::move(items);
    if (auto nav = navigationController()) nav->updateBars();
}

// Only the stored flag and an existing edit button change; the button's title and style track the
// flag both here and when it is first built.
void ViewController::setEditing(bool editing, bool) {
    editing_ = editing;
    if (editButton_) {
        editButton_->setTitle(editing ? L("Done") : L("Edit"));
        editButton_->setStyle(editing ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered);
    }
}

std::shared_ptr<BarButtonItem> ViewController::editButtonItem() {
    if (!editButton_) {
        editButton_ = BarButtonItem::withTitle(editing_ ? L("Done") : L("Edit"),
                                               editing_ ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered,
                                               BarButtonItem::Action());
        // The button calls toggleEditing, which goes through the virtual setEditing, so subclasses
        // such as TableViewController also update their table.
        editButton_->setAction(bindWeak(this, &ViewController::toggleEditing));
    }
    return editButton_;
}

void ViewController::toggleEditing() {
    setEditing(!isEditing(), true);
}

// Walks up from p through parent links and returns the first ancestor of type T. The lookups pass
// the parent, so a container never finds itself, only an enclosing one.
template <typename T>
static std::shared_ptr<T> nearest(std::shared_ptr<ViewController> p) {
    for (; p; p = p->parentViewController())
        if (auto t = std::dynamic_pointer_cast<T>(p)) return t;
    return nullptr;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    return nearest<NavigationController>(parentViewController());
}
std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    return nearest<TabBarController>(parentViewController());
}
std::shared_ptr<SplitViewController> ViewController::splitViewController() const {
    return nearest<SplitViewController>(parentViewController());
}

std::shared_ptr<ViewController> ViewController::containmentRoot() {
    std::shared_ptr<ViewController> p = shared_from_this();
    while (auto up = p->parentViewController()) p = up;
    return p;
}

// presented_ is only ever set on a root, so the walk alternates between presented links and roots.
// Example: root presents nav A, and a screen in A presents B; the result is B's root.
std::shared_ptr<ViewController> ViewController::topPresented() {
    auto p = containmentRoot();
    while (p->presented_) p = p->presented_->containmentRoot();
    return p;
}

// full advances only across full-screen links. Example: root presents A full screen, and A
// presents B as a form sheet; the result is A, whose screen still shows under the sheet.
std::shared_ptr<ViewController> ViewController::topFullScreenPresented() {
    auto p = containmentRoot();
    auto full = p;
    while (p->presented_) {
        const bool sheet = !p->presented_->presentation_.fullScreen;
        p = p->presented_->containmentRoot();
        if (!sheet) full = p;
    }
    return full;
}

// A child inside a container reports what its root presents. It returns null when the controller
// is not owned by a shared_ptr.
std::shared_ptr<ViewController> ViewController::modalViewController() const {
    if (presented_) return presented_;
    auto self = const_cast<ViewController*>(this)->weak_from_this().lock();
    if (!self) return nullptr;
    auto root = self->containmentRoot();
    return root->presented_;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    if (auto p = presenting_.lock()) return p;
    auto self = const_cast<ViewController*>(this)->weak_from_this().lock();
    if (!self) return nullptr;
    return self->containmentRoot()->presenting_.lock();
}

void ViewController::failNextDismissalsForTesting(int n) {
    // Negative counts become zero.
    gFailDismissals = std::max(0, n);
}

Result ViewController::presentModalViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
    return presentViewController(vc, animated, nullptr);
}

Result ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                             std::function<void()> completion) {
    if (!vc) return Result::failure("nothing to present");
    // A screen that is already a container child, or is already presented, is refused.
    if (vc->parentViewController() || vc->presenting_.lock())
        return Result::failure("the screen " + describe(*vc) + " is already shown");
    auto host = containmentRoot();
    // The outermost container presents; one that hands its modal screens on to another screen
    // (it overrides this) is asked as such.
    if (host.get() != this) return host->presentViewController(vc, animated, std::move(completion));
    // Each root presents at most one screen; stacking is done by the presented screen presenting
    // in turn.
    if (host->presented_) return Result::failure("the screen already presents " + describe(*host->presented_));
    auto hv = host->view();
    Window* w = hv ? hv->window() : nullptr;
    if (!w) return Result::failure("the presenting screen is not on screen");

    auto style = vc->modalPresentationStyle();
    // On the phone, form and page sheets fall through to full screen, as do FullScreen and
    // CurrentContext.
    bool sheet = Screen::main().isTablet() &&
                 (style == ModalPresentationStyle::FormSheet || style == ModalPresentationStyle::PageSheet);
    // The links are set before vc->view() loads, so the presented screen's viewDidLoad already
    // sees its presenter.
    host->presented_ = vc;
    vc->presenting_ = host;
    auto vview = vc->view();
    PresentationRecord rec;
    rec.fullScreen = !sheet;
    if (sheet) {
        Rect wb = w->bounds();
        // Example: window bounds 768×1024 with a form sheet of 540×620 give origin x = (768−540)/2
        // = 114 and y = (1024−620)/2 = 202. A page sheet is full width and starts below the status
        // bar.
        Size sz =
            style == ModalPresentationStyle::FormSheet ? kFormSheetSize : Size{768, wb.height() - kStatusBarHeight};
        Rect f{(wb.width() - sz.width) / 2,
               style == ModalPresentationStyle::FormSheet ? (wb.height() - sz.height) / 2 : kStatusBarHeight, sz.width,
               sz.height};
        auto container =
            std::make_shared<SheetView>(f, style == ModalPresentationStyle::FormSheet ? "Form sheet" : "Page sheet");
        container->setAutoresizingMask(Autoresizing::FlexibleAllMargins);
        vview->setFrame(container->bounds());
        vview->setAutoresizingMask(Autoresizing::FlexibleSize);
        container->addSubview(vview);
        rec.container = container;
        vc->presentation_ = rec;
        // For a sheet the presenter stays visible and gets no disappear calls; only the presented
        // screen is told it appears.
        vc->sendViewWillAppear(animated);
        w->addFloatingView(container, kLayerFormSheet);
    } else {
        host->sendViewWillDisappear(animated);
        vc->sendViewWillAppear(animated);
        vview->setFrame(vc->wantsFullScreenLayout() ? w->bounds() : w->applicationFrame());
        // The presenter's screen leaves the window (its window-level view).
        std::shared_ptr<View> top = hv;
        while (top->superview() && top->superview().get() != w) top = top->superview();
        // The window-level ancestor of the presenter's view and its index are recorded, so
        // dismissal can reinsert it at the same z position.
        if (top->superview().get() == w) {
            rec.hiddenView = top;
            rec.hiddenViewParent = top->superview();
            auto& subs = w->subviews();
            rec.hiddenViewIndex = static_cast<std::size_t>(std::find(subs.begin(), subs.end(), top) - subs.begin());
        }
        rec.container = vview;
        vc->presentation_ = rec;
        // The new view is added before the presenter's is removed, so the window never has
        // neither.
        w->addFloatingView(vview, 0);
        if (rec.hiddenView) rec.hiddenView->removeFromSuperview();
    }
    bool full = !sheet;
    // The closure holds host and vc strongly until the deferred calls run. The host gets
    // viewDidDisappear only for full screen.
    runAfterTransition(animated, [host, vc, full, animated, completion]() {
        if (full) host->sendViewDidDisappear(animated);
        vc->sendViewDidAppear(animated);
        if (completion) completion();
    });
    return Result::success();
}

Result ViewController::dismissModalViewControllerAnimated(bool animated) {
    return dismissViewControllerAnimated(animated, nullptr);
}

Result ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    auto host = containmentRoot();
    // Likewise the outermost container dismisses (and may hand the dismissal on).
    if (host.get() != this) return host->dismissViewControllerAnimated(animated, std::move(completion));
    if (gFailDismissals > 0) {
        --gFailDismissals;
        return Result::failure("the dismissal was refused");
    }
    // A root that presents closes what it presents. Otherwise a presented root asks its presenter,
    // so calling this on B, which A presents, closes B.
    if (host->presented_) return host->dismissPresented(animated, std::move(completion));
    if (auto p = host->presenting_.lock()) return p->dismissPresented(animated, std::move(completion));
    return Result::failure("nothing to dismiss");
}

Result ViewController::dismissPresented(bool animated, std::function<void()> completion) {
    auto vc = presented_;
    if (!vc) return Result::failure("nothing to dismiss");
    auto self = shared_from_this();
    // Anything presented above vc is closed first, without animation or completion, and this
    // recurses up the whole chain.
    if (vc->presented_) vc->dismissPresented(false, nullptr);
    // The record is copied because vc's own copy is reset below.
    PresentationRecord rec = vc->presentation_;
    vc->sendViewWillDisappear(animated);
    if (rec.fullScreen) {
        sendViewWillAppear(animated);
        if (rec.hiddenView) {
            auto parent = rec.hiddenViewParent.lock();
            // If the recorded parent is gone, the container's superview (the window) is used. The
            // index is clamped because the window's subviews may have changed meanwhile.
            if (!parent && rec.container) parent = rec.container->superview();
            if (parent) parent->insertSubview(rec.hiddenView, std::min(rec.hiddenViewIndex, parent->subviews().size()));
        }
    }
    // For full screen the container is vc's own view; for a sheet it is the SheetView, and the
    // next line also takes vc's view out of it.
    if (rec.container) rec.container->removeFromSuperview();
    if (!rec.fullScreen && vc->view_) vc->view_->removeFromSuperview();
    // The links are cleared before the deferred calls, so a new presentation may start at once.
    presented_.reset();
    vc->presenting_.reset();
    vc->presentation_ = PresentationRecord{};
    bool full = rec.fullScreen;
    runAfterTransition(animated, [self, vc, full, animated, completion]() {
        vc->sendViewDidDisappear(animated);
        if (full) self->sendViewDidAppear(animated);
        if (completion) completion();
    });
    return Result::success();
}

// --- appearance

void ViewController::sendViewWillAppear(bool animated) {
    // The states cycle Disappeared → Appearing → Appeared → Disappearing → Disappeared, and a
    // repeated will-appear is ignored. keep holds this alive in case a callback drops the last
    // owner, and view() loads the view before viewWillAppear.
    if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
    auto keep = shared_from_this();
    view();
    appearance_ = Appearance::Appearing;
    viewWillAppear(animated);
    for (auto& c : appearanceChildViewControllers()) c->sendViewWillAppear(animated);
}

void ViewController::sendViewDidAppear(bool animated) {
    // Accepted only from Appearing. If a will-disappear arrives first, for example a dismissal
    // right after an animated presentation, the late did-appear is dropped.
    if (appearance_ != Appearance::Appearing) return;
    auto keep = shared_from_this();
    appearance_ = Appearance::Appeared;
    viewDidAppear(animated);
    for (auto& c : appearanceChildViewControllers()) c->sendViewDidAppear(animated);
}

void ViewController::sendViewWillDisappear(bool animated) {
    // A screen still appearing may start to disappear.
    if (appearance_ != Appearance::Appeared && appearance_ != Appearance::Appearing) return;
    auto keep = shared_from_this();
    appearance_ = Appearance::Disappearing;
    viewWillDisappear(animated);
    for (auto& c : appearanceChildViewControllers()) c->sendViewWillDisappear(animated);
}

void ViewController::sendViewDidDisappear(bool animated) {
    if (appearance_ != Appearance::Disappearing) return;
    auto keep = shared_from_this();
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(animated);
    for (auto& c : appearanceChildViewControllers()) c->sendViewDidDisappear(animated);
}

// --- rotation

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const {
    // Portrait only unless overridden.
    return o == InterfaceOrientation::Portrait;
}

// Containers override this to consult their visible children; by default it is the screen's own
// answer.
bool ViewController::allowsOrientation(InterfaceOrientation o) const {
    return shouldAutorotateToInterfaceOrientation(o);
}

InterfaceOrientation ViewController::interfaceOrientation() const {
    if (view_)
        if (Window* w = view_->window()) return w->orientation();
    return Screen::main().statusBarOrientation();
}

// The presented screen is reached last; since presented_ lives on roots, the whole presentation
// chain is told.
void ViewController::sendWillRotate(InterfaceOrientation to, double duration) {
    auto keep = shared_from_this();
    willRotateToInterfaceOrientation(to, duration);
    for (auto& c : appearanceChildViewControllers()) c->sendWillRotate(to, duration);
    if (presented_) presented_->sendWillRotate(to, duration);
}

void ViewController::sendWillAnimateRotation(InterfaceOrientation to, double duration) {
    auto keep = shared_from_this();
    willAnimateRotationToInterfaceOrientation(to, duration);
    for (auto& c : appearanceChildViewControllers()) c->sendWillAnimateRotation(to, duration);
    if (presented_) presented_->sendWillAnimateRotation(to, duration);
}

void ViewController::sendDidRotate(InterfaceOrientation from) {
    auto keep = shared_from_this();
    didRotateFromInterfaceOrientation(from);
    for (auto& c : appearanceChildViewControllers()) c->sendDidRotate(from);
    if (presented_) presented_->sendDidRotate(from);
}

void ViewController::relayout() {
    auto keep = shared_from_this();
    layoutChildViews();
    for (auto& c : appearanceChildViewControllers()) c->relayout();
    if (presented_) presented_->relayout();
}

// Null when the view is not loaded or has no superview.
Responder* ViewController::nextResponder() const {
    if (view_) return view_->superview().get();
    return nullptr;
}

// --- TableViewController

TableViewController::TableViewController(int style) : style_(style) {}

// Forces the view to load. It returns null if an overriding loadView set no table.
std::shared_ptr<TableView> TableViewController::tableView() {
    view();
    return tableView_;
}

void TableViewController::setTableView(std::shared_ptr<TableView> t) {
    tableView_ = std::move(t);
    if (tableView_) {
        // sharedAs relies on shared_from_this, so the controller must already be owned by a
        // shared_ptr here.
        tableView_->setDataSource(sharedAs<TableViewDataSource>());
        tableView_->setDelegate(sharedAs<TableViewDelegate>());
    }
    // The table itself becomes the controller's view.
    setView(tableView_);
}

void TableViewController::loadView() {
    auto t = std::make_shared<TableView>(Screen::main().applicationFrame(), static_cast<TableViewStyle>(style_));
    t->setAutoresizingMask(Autoresizing::FlexibleSize);
    setTableView(t);
}

void TableViewController::viewWillAppear(bool animated) {
    auto t = tableView();
    if (!t) return;
    // The first appearance reloads and does not deselect. Later appearances deselect every
    // selected row when clearsSelection_ is set.
    if (!reloadedOnce_) {
        reloadedOnce_ = true;
        t->reloadData();
    } else if (clearsSelection_) {
        for (auto& ip : t->indexPathsForSelectedRows()) t->deselectRowAtIndexPath(ip, animated);
    }
}

void TableViewController::setEditing(bool editing, bool animated) {
    // The base updates the flag and edit button first, then the table, loading the view if needed,
    // follows.
    ViewController::setEditing(editing, animated);
    if (auto t = tableView()) t->setEditing(editing, animated);
}

std::shared_ptr<TableViewCell> TableViewController::cellForRowAtIndexPath(TableView&, const IndexPath&) {
    // The default returns an empty cell; numberOfRowsInSection returns 0, so it is reached only
    // when a subclass adds rows.
    return std::make_shared<TableViewCell>();
}

}  // namespace platform::ui
