/*
 * Models the screen and the window for headless tests and drives simulated touches. The single
 * Screen takes its idiom and size from the device profile, and the Window sizes its root screen
 * from it and again on each rotation. TouchReach numbers the view tree in drawing order so that
 * Window can refuse touches on views that lie under a form sheet or another cover. A tap or drag
 * first passes the open alert, action sheet and pop-overs, then the cover check, and only then
 * reaches a bar item, a control, a tap recognizer, a table row or plain touches. A root's
 * appearance callbacks wait until makeKeyAndVisible has marked the window visible.
 */
#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

namespace {
// The weak pointer tells whether the key window still exists, and the raw pointer lets isKeyWindow
// compare without locking. Both are set together and cleared together.
std::weak_ptr<Window> gKeyWindow;
Window* gKeyWindowRaw = nullptr;
}  // namespace

// --- Screen

Screen::Screen() {
    configureFromDeviceProfile();
}

Screen& Screen::main() {
    // A function-local static, so it is built and configured on the first call only.
    static Screen s;
    return s;
}

// setIdiom resets the size first, and only then does a profile size replace it. Out-of-range sizes
// are clamped: a phone profile of 375x667 becomes 320x480, and a tablet one of 640x960 becomes
// 768x1024.
void Screen::configureFromDeviceProfile() {
    const auto& p = DeviceProfile::current();
    setIdiom(p.isTablet ? UserInterfaceIdiom::Tablet : UserInterfaceIdiom::Phone);
    if (p.screenWidth > 0 && p.screenHeight > 0) size_ = {p.screenWidth, p.screenHeight};
    if (p.isTablet && size_.width < 768) size_ = {768, 1024};
    if (!p.isTablet && size_.width > 320) size_ = {320, 480};
    statusBarHidden_ = false;
    statusBarStyle_ = StatusBarStyle::Default;
    orientation_ = InterfaceOrientation::Portrait;
}

void Screen::setIdiom(UserInterfaceIdiom i) {
    idiom_ = i;
    // Callers that only change the idiom lose any size set before.
    size_ = i == UserInterfaceIdiom::Tablet ? Size{768, 1024} : Size{320, 480};
}

Rect Screen::orientedBounds() const {
    // Landscape swaps the sides, so a 320x480 screen gives bounds of 480x320.
    if (isLandscape(orientation_)) return {0, 0, size_.height, size_.width};
    return {0, 0, size_.width, size_.height};
}

Rect Screen::applicationFrame() const {
    Rect b = orientedBounds();
    if (statusBarHidden_) return b;
    // The frame starts below the status bar and is shortened by its height. For example, 320x480
    // in portrait gives {0, kStatusBarHeight, 320, 480 - kStatusBarHeight}.
    return {0, kStatusBarHeight, b.width(), b.height() - kStatusBarHeight};
}

double Screen::keyboardHeight(InterfaceOrientation o) const {
    if (isTablet()) return isPortrait(o) ? 264 : 352;
    return isPortrait(o) ? 216 : 162;
}

// --- TouchReach

TouchReach::TouchReach(const View& window) {
    number(window, true);
}

void TouchReach::number(const View& v, bool shown) {
    // Visibility is inherited: a hidden or nearly transparent ancestor makes all its descendants
    // unshown, so none of them can cover.
    shown = shown && !v.isHidden() && v.alpha() >= 0.01;
    Place place;
    // Numbering is pre-order. A view's place runs from its own number to the last number in its
    // subtree. For example, a window 0 whose child A holds two views gets A = {1, 3}.
    place.first = next_++;
    // The cover is kept by index, not by reference, because the recursion below may push more
    // covers and reallocate the vector.
    const std::size_t cover = covers_.size();
    if (shown && v.touchCover() != TouchCover::None) covers_.push_back({place, v.touchCover(), v.frameInWindow(), &v});
    for (const auto& sv : v.subviews()) number(*sv, shown);
    place.last = next_ - 1;
    places_[&v] = place;
    // The cover's last number is only known once its subtree has been numbered, so it is patched
    // in afterwards.
    if (cover < covers_.size()) covers_[cover].place.last = place.last;
}

const TouchReach::Cover* TouchReach::findCover(const View& v) const {
    auto it = places_.find(&v);
    // A view that was not numbered counts as uncovered.
    if (it == places_.end()) return nullptr;
    const Place& place = it->second;
    const Point centre = v.frameInWindow().center();
    const Cover* found = nullptr;
    for (const auto& c : covers_) {
        // Only what is drawn below the cover, and does not hold it, lies under it.
        if (place.last >= c.place.first) continue;
        // A window-wide cover above the view wins at once. Frame covers apply only if they contain
        // the view's centre, and the last one in drawing order is kept.
        if (c.kind == TouchCover::Window) return &c;
        if (c.frame.contains(centre)) found = &c;
    }
    return found;
}

TouchCover TouchReach::coveredBy(const View& v) const {
    const Cover* c = findCover(v);
    return c ? c->kind : TouchCover::None;
}

const View* TouchReach::coverOf(const View& v) const {
    const Cover* c = findCover(v);
    return c ? c->view : nullptr;
}

bool TouchReach::reaches(const View& v) const {
    return coveredBy(v) == TouchCover::None;
}

// --- Window

Window::Window() : View(Screen::main().bounds()) {}
Window::Window(Rect frame) : View(frame) {}
Window::~Window() {
    // The globals are cleared only when this window is the key one, so keyWindow never hands back
    // a dead pointer.
    if (gKeyWindowRaw == this) {
        gKeyWindowRaw = nullptr;
        gKeyWindow.reset();
    }
    // The screens go first, while the window's lists are still whole: a screen that closes its
    // pop-over as it goes reaches back into them.
    std::shared_ptr<ViewController> root = std::move(root_);
    root.reset();
    std::vector<std::shared_ptr<PopoverController>> popovers = std::move(popovers_);
    popovers.clear();
}

Rect Window::applicationFrame() const {
    Rect b = bounds();
    // This is the same rule as Screen::applicationFrame, but it uses the window's own bounds, so
    // it follows rotation.
    if (Screen::main().isStatusBarHidden()) return b;
    return {0, kStatusBarHeight, b.width(), b.height() - kStatusBarHeight};
}

void Window::setRootViewController(const std::shared_ptr<ViewController>& vc) {
    if (root_ == vc) return;
    // Keeps the window alive while controller callbacks run.
    auto self = shared_from_this();
    if (root_) {
        // Disappearance is reported only if appearance was. The view is removed only when it is
        // already loaded, so that removing it does not load it.
        if (visible_) {
            root_->sendViewWillDisappear(false);
            root_->sendViewDidDisappear(false);
        }
        if (root_->isViewLoaded()) root_->view()->removeFromSuperview();
    }
    root_ = vc;
    if (!root_) return;
    auto v = root_->view();
    // Index 0 puts the root view below every floating view, alert and sheet.
    v->setFrame(root_->wantsFullScreenLayout() ? bounds() : applicationFrame());
    v->setAutoresizingMask(Autoresizing::FlexibleSize);
    insertSubview(v, 0);
    root_->relayout();
    // When the window is not yet visible, makeKeyAndVisible sends these callbacks later.
    if (visible_) {
        root_->sendViewWillAppear(false);
        root_->sendViewDidAppear(false);
    }
}

void Window::makeKeyWindow() {
    gKeyWindow = std::static_pointer_cast<Window>(shared_from_this());
    gKeyWindowRaw = this;
}

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
    // visible_ is never cleared here, so the root hears appearance only on the first call.
    if (!visible_) {
        visible_ = true;
        if (root_) {
            root_->sendViewWillAppear(false);
            root_->sendViewDidAppear(false);
        }
    }
}

bool Window::isKeyWindow() const {
    return gKeyWindowRaw == this;
}
Window* Window::keyWindow() {
    // The raw pointer is returned only while the weak one is alive.
    return gKeyWindow.expired() ? nullptr : gKeyWindowRaw;
}
std::shared_ptr<Window> Window::keyWindowShared() {
    return gKeyWindow.lock();
}

void Window::resetForTesting() {
    // The key window's pop-overs and floating views are dropped before it is forgotten, so nothing
    // from one test reaches the next.
    if (auto w = gKeyWindow.lock()) {
        w->popovers_.clear();
        w->floating_.clear();
    }
    gKeyWindow.reset();
    gKeyWindowRaw = nullptr;
    View::resetAnimationsForTesting();
    resetTransitionsForTesting();
    Screen::main().configureFromDeviceProfile();
}

void Window::addFloatingView(const std::shared_ptr<View>& v, int layer) {
    if (!v) return;
    // Dead entries and any earlier entry for the same view are dropped, so adding a view again
    // moves it rather than listing it twice.
    floating_.erase(std::remove_if(floating_.begin(), floating_.end(),
                                   [&](auto& e) { return e.second.expired() || e.second.lock() == v; }),
                    floating_.end());
    // Above every view of this layer or a lower one, below the higher layers.
    std::size_t index = subviews().size();
    // The view goes below the lowest-placed floating view of a higher layer that is still a
    // subview, else on top. Views of the same layer are passed over, so the newcomer lands above
    // them.
    for (auto& [l, wv] : floating_) {
        auto fv = wv.lock();
        if (!fv || fv->superview().get() != this || l <= layer) continue;
        auto& subs = subviews();
        std::size_t i = static_cast<std::size_t>(std::find(subs.begin(), subs.end(), fv) - subs.begin());
        index = std::min(index, i);
    }
    insertSubview(v, index);
    floating_.push_back({layer, v});
}

void Window::registerPopover(const std::shared_ptr<PopoverController>& p) {
    // Registering again moves the pop-over to the end, where visiblePopovers treats it as the
    // topmost.
    unregisterPopover(p.get());
    popovers_.push_back(p);
}

void Window::unregisterPopover(const PopoverController* p) {
    popovers_.erase(std::remove_if(popovers_.begin(), popovers_.end(), [p](auto& e) { return e.get() == p; }),
                    popovers_.end());
}

std::vector<std::shared_ptr<PopoverController>> Window::visiblePopovers() const {
    std::vector<std::shared_ptr<PopoverController>> out;
    // Walks from the newest, so front() is the topmost visible pop-over.
    for (auto it = popovers_.rbegin(); it != popovers_.rend(); ++it)
        if ((*it)->isPopoverVisible()) out.push_back(*it);
    return out;
}

std::shared_ptr<AlertView> Window::visibleAlert() const {
    auto& subs = subviews();
    // Only direct subviews are checked, topmost first.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto a = std::dynamic_pointer_cast<AlertView>(*it); a && a->isVisible()) return a;
    return nullptr;
}

std::shared_ptr<ActionSheet> Window::visibleActionSheet() const {
    auto& subs = subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto a = std::dynamic_pointer_cast<ActionSheet>(*it); a && a->isVisible()) return a;
    return nullptr;
}

std::shared_ptr<ViewController> Window::topViewController() const {
    if (!root_) return nullptr;
    return root_->topPresented();
}

std::vector<std::shared_ptr<ViewController>> Window::visibleViewControllers() const {
    std::vector<std::shared_ptr<ViewController>> out;
    std::function<void(const std::shared_ptr<ViewController>&)> walk = [&](const std::shared_ptr<ViewController>& vc) {
        if (!vc) return;
        if (vc->isViewLoaded() && vc->view()->window() == this) out.push_back(vc);
        for (auto& c : vc->visibleChildViewControllers()) walk(c);
        // A presented controller is followed only from the controller that presented it, which
        // avoids visiting it twice through containers.
        if (auto m = vc->presentedViewController(); m && m->presentingViewController() == vc) walk(m);
    };
    walk(root_);
    for (auto& p : popovers_) walk(p->contentViewController());
    // Reversed so that the deepest presentation and the pop-over contents come first.
    std::reverse(out.begin(), out.end());
    return out;
}

// Does nothing: setRootViewController and rotate set the root view's frame themselves.
void Window::layoutSubviews() {}

// --- rotation

Result Window::rotate(InterfaceOrientation o, double duration) {
    // The same orientation succeeds without sending any callbacks.
    if (o == orientation_) return Result::success();
    // The screen that decides: the topmost full-screen one (a sheet's presenter decides; the
    // sheet turns with it).
    auto top = root_ ? root_->topFullScreenPresented() : nullptr;
    // A refusal leaves orientation, frames and callbacks untouched.
    if (top && !top->allowsOrientation(o))
        return Result::failure("the screen on top does not rotate to " + toString(o));
    auto self = shared_from_this();
    auto from = orientation_;
    auto root = root_;
    // willRotate is sent before any frame changes. The keyboard state is saved so it can be shown
    // again in the new frame.
    if (root) root->sendWillRotate(o, duration);
    bool kb = keyboardVisible_;
    orientation_ = o;
    Screen::main().setStatusBarOrientation(o);
    Size s = Screen::main().size();
    Rect nb = isLandscape(o) ? Rect{0, 0, s.height, s.width} : Rect{0, 0, s.width, s.height};
    setFrame(nb);
    Rect app = applicationFrame();
    if (root) {
        auto v = root->view();
        v->setFrame(root->wantsFullScreenLayout() ? bounds() : app);
        // Full-screen presented screens follow the window.
        for (auto p = root->containmentRoot(); p;) {
            auto m = p->presentedViewController();
            if (!m || m->presentingViewController() != p) break;
            if (m->isViewLoaded() && m->view()->superview().get() == this)
                m->view()->setFrame(m->wantsFullScreenLayout() ? bounds() : app);
            p = m->containmentRoot();
        }
        root->relayout();
    }
    for (auto& [layer, wv] : floating_) {
        auto v = wv.lock();
        if (!v || v->superview().get() != this || layer == 0) continue;
        Rect f = v->frame();
        // Layer 0 views are left alone. Form sheets, alerts and narrow action sheets are centred:
        // a 280x180 alert in a 480x320 window moves to (100, 70). A full-width action sheet is
        // stretched to the new width and kept on the bottom edge.
        if (layer == kLayerFormSheet || layer == kLayerAlert || (layer == kLayerActionSheet && f.width() < nb.width()))
            v->setFrame({(nb.width() - f.width()) / 2, (nb.height() - f.height()) / 2, f.width(), f.height()});
        else if (layer == kLayerActionSheet)
            v->setFrame({0, nb.height() - f.height(), nb.width(), f.height()});
    }
    NotificationCenter::defaultCenter().postNotification(kStatusBarOrientationDidChangeNotification, this);
    if (root) root->sendWillAnimateRotation(o, duration);
    if (root) root->sendDidRotate(from);
    for (auto& p : visiblePopovers())
        if (p->presentsAgainAfterRotation()) p->presentAgainAfterRotation();
    if (kb) {
        // Clearing the flag first makes showKeyboard post its show notifications again, this time
        // with frames of the new orientation.
        keyboardVisible_ = false;
        showKeyboard(true);
    }
    return Result::success();
}

// --- first responder and keyboard

Rect Window::keyboardFrame() const {
    Rect b = bounds();
    double h = Screen::main().keyboardHeight(orientation_);
    // When hidden, the frame lies just below the bottom edge. On a 480-point-high portrait phone
    // it starts at y=480 when hidden and at y=264 when shown.
    if (!keyboardVisible_) return {0, b.height(), b.width(), h};
    return {0, b.height() - h, b.width(), h};
}

void Window::showKeyboard(bool show) {
    // No notifications are posted when the state does not change.
    if (show == keyboardVisible_) return;
    // The begin frame is taken before the flag flips and the end frame after it.
    Rect begin = keyboardFrame();
    keyboardVisible_ = show;
    Rect end = keyboardFrame();
    std::map<std::string, Value> info{{kKeyboardAnimationDurationUserInfoKey, Value(kKeyboardAnimationDuration)},
                                      {kKeyboardAnimationCurveUserInfoKey, Value(0)},
                                      {kKeyboardFrameBeginUserInfoKey, Value(toString(begin))},
                                      {kKeyboardFrameEndUserInfoKey, Value(toString(end))}};
    auto& nc = NotificationCenter::defaultCenter();
    // Will and Did are posted one right after the other, with no wait for an animation.
    nc.postNotification(show ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, nullptr, info);
    nc.postNotification(show ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, nullptr, info);
}

void Window::setFirstResponder(const std::shared_ptr<View>& v) {
    firstResponder_ = v;
    // Only a TextInput shows the keyboard. Any other view, null included, hides it.
    bool wantsKeyboard = dynamic_cast<TextInput*>(v.get()) != nullptr;
    showKeyboard(wantsKeyboard);
}

void Window::clearFirstResponder(const View* v) {
    auto cur = firstResponder_.lock();
    // A given view clears the responder only when it is the current one. A null view clears
    // whatever is current.
    if (cur && v && cur.get() != v) return;
    firstResponder_.reset();
    showKeyboard(false);
}

// --- taps

Result Window::tapAt(Point p) {
    // Keeps the window alive through tap handlers that might release it.
    auto self = shared_from_this();
    if (!bounds().contains(p)) return Result::failure("the point " + toString(p) + " is outside the window");
    auto hit = hitTest(p);
    // An alert takes every tap; a phone action sheet too.
    if (auto a = visibleAlert()) {
        // While an alert is shown, only views inside it take the tap.
        if (!hit || !hit->isDescendantOfView(a.get()))
            return Result::failure("an alert is shown; tap one of its buttons");
    } else if (auto s = visibleActionSheet()) {
        if (!hit || !hit->isDescendantOfView(s.get())) {
            // A sheet shown as a pop-over is dismissed by a tap outside it, and its result is
            // returned.
            if (s->isShownAsPopover()) {
                bool passes = false;
                (void)passes;
                return s->userTapOutside();
            }
            return Result::failure("an action sheet is shown; tap one of its buttons");
        }
    }
    auto pops = visiblePopovers();
    if (!pops.empty() && hit) {
        bool inside = false;
        for (auto& pc : pops)
            if (auto cv = pc->contentViewController();
                cv && cv->isViewLoaded() && hit->isDescendantOfView(cv->view().get()))
                inside = true;
        // A tap outside every visible pop-over that the topmost does not let through only
        // dismisses that pop-over. With no hit view, this step is skipped and the tap fails below.
        if (!inside && !pops.front()->passesThrough(*hit)) {
            pops.front()->userTapOutside();
            return Result::success();
        }
    }
    if (!hit) return Result::failure("nothing takes taps at " + toString(p));
    // The cover check runs only after the modal and pop-over checks above.
    if (auto r = refuseCovered(*hit); !r) return r;
    // Bars: the item under the point.
    for (std::shared_ptr<View> v = hit; v; v = v->superview()) {
        BarButtonItems items;
        if (auto nb = std::dynamic_pointer_cast<NavigationBar>(v)) {
            nb->layoutSubviews();
            items = nb->visibleItems();
        } else if (auto tb = std::dynamic_pointer_cast<Toolbar>(v)) {
            tb->layoutSubviews();
            items = tb->items();
        } else {
            continue;
        }
        for (auto& it : items) {
            if (!it || it->customView()) continue;
            if (auto f = it->frameInWindow(); f && f->contains(p)) {
                if (!it->userTap()) return Result::failure("the bar button is disabled");
                return Result::success();
            }
        }
        break;
    }
    if (auto c = std::dynamic_pointer_cast<Control>(hit)) {
        if (!c->isEnabled()) return Result::failure("the control is disabled");
        c->userTap();
        return Result::success();
    }
    // The nearest enabled tap recognizer wins, looking from the hit view up through its
    // superviews.
    for (std::shared_ptr<View> v = hit; v; v = v->superview())
        for (auto& g : v->gestureRecognizers())
            if (auto tg = std::dynamic_pointer_cast<TapGestureRecognizer>(g); tg && tg->isEnabled()) {
                tg->perform(p);
                return Result::success();
            }
    // A table row.
    for (std::shared_ptr<View> v = hit; v; v = v->superview())
        if (auto cell = std::dynamic_pointer_cast<TableViewCell>(v))
            if (auto table = std::dynamic_pointer_cast<TableView>(cell->superview()))
                if (auto ip = table->indexPathForCell(*cell)) return table->userTapRow(*ip);
    // Failing everything else, the hit view alone gets a began and an ended touch at the same
    // point.
    Touch t;
    t.windowLocation = t.previousWindowLocation = p;
    t.view = hit;
    t.phase = TouchPhase::Began;
    hit->touchesBegan(t);
    t.phase = TouchPhase::Ended;
    hit->touchesEnded(t);
    return Result::success();
}

Result Window::dragFrom(Point from, Point to, int steps) {
    auto self = shared_from_this();
    if (!bounds().contains(from)) return Result::failure("the point " + toString(from) + " is outside the window");
    auto hit = hitTest(from);
    // Gated like tapAt, except that closing a pop-over reports its own message.
    if (auto a = visibleAlert(); a && (!hit || !hit->isDescendantOfView(a.get())))
        return Result::failure("an alert is shown; tap one of its buttons");
    if (auto s = visibleActionSheet(); s && (!hit || !hit->isDescendantOfView(s.get()))) {
        if (s->isShownAsPopover()) return s->userTapOutside();
        return Result::failure("an action sheet is shown; tap one of its buttons");
    }
    auto pops = visiblePopovers();
    if (!pops.empty() && hit) {
        bool inside = false;
        for (auto& pc : pops)
            if (auto cv = pc->contentViewController();
                cv && cv->isViewLoaded() && hit->isDescendantOfView(cv->view().get()))
                inside = true;
        if (!inside && !pops.front()->passesThrough(*hit)) {
            pops.front()->userTapOutside();
            return Result{true, "the touch closed the pop-over"};
        }
    }
    if (!hit) return Result::failure("nothing takes touches at " + toString(from));
    if (auto r = refuseCovered(*hit); !r) return r;
    // Each step moves the touch an equal fraction of the way. From (0,0) to (100,0) in 4 steps,
    // the moves go to x = 25, 50, 75 and 100. A step count of zero or less is raised to 1.
    steps = std::max(1, steps);
    Touch t;
    t.view = hit;
    t.phase = TouchPhase::Began;
    t.windowLocation = t.previousWindowLocation = from;
    hit->touchesBegan(t);
    for (int i = 1; i <= steps; ++i) {
        double f = static_cast<double>(i) / steps;
        t.previousWindowLocation = t.windowLocation;
        t.windowLocation = {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
        t.phase = TouchPhase::Moved;
        hit->touchesMoved(t);
    }
    // The touch ends where the last move left it.
    t.previousWindowLocation = t.windowLocation;
    t.phase = TouchPhase::Ended;
    hit->touchesEnded(t);
    return Result::success();
}

Result Window::refuseCovered(const View& hit) const {
    // The reach is built anew on each call, so it reflects the current tree.
    switch (TouchReach(*this).coveredBy(hit)) {
    case TouchCover::Window: return Result::failure("a form sheet is shown; nothing behind it takes a touch");
    case TouchCover::Frame: return Result::failure("what lies there is covered");
    case TouchCover::None: break;
    }
    return Result::success();
}

void Window::render(RenderContext& ctx) const {
    renderSubviews(ctx);
    if (keyboardVisible_) ctx.line("[keyboard]");
}

// --- helpers

void layoutBars(View& root) {
    if (auto* nb = dynamic_cast<NavigationBar*>(&root)) nb->layoutSubviews();
    if (auto* tb = dynamic_cast<Toolbar*>(&root)) tb->layoutSubviews();
    // The subviews are copied, so laying out a bar that changes the list does not disturb the
    // walk.
    auto subs = root.subviews();
    for (auto& sv : subs) layoutBars(*sv);
}

bool settleAnimations(double timeoutSeconds) {
    // Turns the main run loop until no animation or transition is pending, or until the timeout,
    // and returns runUntil's answer.
    return RunLoop::main().runUntil([] { return View::runningAnimationCount() <= 0 && pendingTransitionCount() <= 0; },
                                    timeoutSeconds);
}

}  // namespace platform::ui
