/*
 * Implements the view tree: frames that resize subviews by their autoresizing masks, ordering and
 * moving subviews between parents, coordinate conversion by walking raw superview pointers up to
 * the window, hit testing from front to back, handing first responder through the Window, text
 * rendering, and animations timed against the main run loop clock. The file-level globals hold the
 * state of the animate() block that is running now, and setFrame and setAlpha read it to decide
 * whether to record an animation. Inside a block, properties take their target value at once.
 * presentationFrame and presentationAlpha interpolate from the recorded start toward that target.
 * A count of pending completions goes up in animate/transition and down once the run loop has
 * called each completion.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Render.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {
// Nesting depth of animate() blocks; setFrame and setAlpha record an animation only while it is
// above zero.
int gAnimationDepth = 0;
// Goes up in animate and transition and down right after the run loop calls the completion;
// resetAnimationsForTesting zeroes it.
int gRunningAnimations = 0;
// Timing of the innermost block; animate saves and restores both, so a nested block does not
// change the outer block's timing.
double gAnimDuration = 0, gAnimStart = 0;

// Spreads a size change over the flexible parts of one axis, in proportion to their current sizes.
// Example: delta 40, left 10 and width 30 flexible, right fixed: left gets 40*10/40 = 10, width
// gets 30.
void shareDelta(double delta, double& a, bool fa, double& b, bool fb, double& c, bool fc) {
    int n = (fa ? 1 : 0) + (fb ? 1 : 0) + (fc ? 1 : 0);
    if (n == 0 || delta == 0) return;
    double total = (fa ? a : 0) + (fb ? b : 0) + (fc ? c : 0);
    // With one flexible part, or parts that add up to zero, the change is split evenly; three
    // zero-size parts with delta 30 each get 10.
    if (n == 1 || std::fabs(total) < 1e-12) {
        double share = delta / n;
        if (fa) a += share;
        if (fb) b += share;
        if (fc) c += share;
        return;
    }
    double da = fa ? delta * a / total : 0, db = fb ? delta * b / total : 0;
    // The third part takes the remainder, so the shares always add up to exactly delta.
    double dc = fc ? delta - da - db : 0;
    if (fa) a += da;
    if (fb) b += db;
    if (fc) c += dc;
}
}  // namespace

Point Touch::locationInView(const View* v) const {
    if (!v) return windowLocation;
    return v->convertPointFromView(windowLocation, nullptr);
}

Point Touch::previousLocationInView(const View* v) const {
    if (!v) return previousWindowLocation;
    return v->convertPointFromView(previousWindowLocation, nullptr);
}

// Forwarding climbs the responder chain until some responder overrides the handler or
// nextResponder returns null.
void Responder::touchesBegan(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesBegan(t);
}
void Responder::touchesMoved(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesMoved(t);
}
void Responder::touchesEnded(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesEnded(t);
}
void Responder::touchesCancelled(const Touch& t) {
    if (auto* n = nextResponder()) n->touchesCancelled(t);
}

View::View(Rect frame) : frame_(frame) {}
// Subviews hold this view only as a raw pointer, so it is cleared here to keep surviving subviews
// from pointing at a destroyed parent.
View::~View() {
    for (auto& sv : subviews_)
        if (sv->superview_ == this) sv->superview_ = nullptr;
}

// Returns null while the parent is not yet owned by a shared_ptr (for example inside its
// constructor), because weak_from_this is empty then.
std::shared_ptr<View> View::superview() const {
    return superview_ ? superview_->weak_from_this().lock() : nullptr;
}

Rect View::frame() const {
    return frame_;
}

void View::setFrame(const Rect& f) {
    Rect old = frame_;
    // Recorded before frame_ changes, because recordAnimation reads presentationFrame, which
    // interpolates toward the frame as it is now.
    if (gAnimationDepth > 0 && !(old == f)) recordAnimation(0, old, alpha_);
    frame_ = f;
    // Only a change of size resizes subviews and lays out again; moving the origin alone does
    // neither.
    if (!(old.size == f.size)) {
        if (autoresizesSubviews_) resizeSubviews(old.size);
        needsLayout_ = true;
        layoutIfNeeded();
    }
}

// The bounds origin shifts the coordinates of the content (used by conversion and hitTest). A new
// size keeps the center: frame 0,0,100,100 with bounds size 60x40 becomes 20,30,60,40.
void View::setBounds(const Rect& b) {
    bounds_origin_ = b.origin;
    if (!(b.size == frame_.size)) {
        Point c = center();
        setFrame({c.x - b.size.width / 2, c.y - b.size.height / 2, b.size.width, b.size.height});
    }
}

void View::setCenter(Point c) {
    setFrame({c.x - frame_.size.width / 2, c.y - frame_.size.height / 2, frame_.size.width, frame_.size.height});
}

void View::setAlpha(double a) {
    // Clamped before the comparison, so setting 1.5 on a view already at 1 records no animation.
    a = std::clamp(a, 0.0, 1.0);
    if (gAnimationDepth > 0 && a != alpha_) recordAnimation(1, frame_, alpha_);
    alpha_ = a;
}

void View::setBackgroundColor(std::optional<Color> c) {
    background_ = c;
}

// Each axis is split into margin before, size and margin after, measured against the old superview
// size. Example: old width 320, new 480, subview x 20 width 280, FlexibleWidth only: width becomes
// 440. The setFrame on each subview resizes its own subviews in turn.
void View::resizeSubviews(Size old) {
    double dw = frame_.size.width - old.width, dh = frame_.size.height - old.height;
    for (auto& sv : subviews_) {
        unsigned m = sv->autoresizingMask_;
        if (m == Autoresizing::None) continue;
        Rect f = sv->frame_;
        double left = f.x(), w = f.width(), right = old.width - f.x() - f.width();
        shareDelta(dw, left, m & Autoresizing::FlexibleLeftMargin, w, m & Autoresizing::FlexibleWidth, right,
                   m & Autoresizing::FlexibleRightMargin);
        double top = f.y(), h = f.height(), bottom = old.height - f.y() - f.height();
        shareDelta(dh, top, m & Autoresizing::FlexibleTopMargin, h, m & Autoresizing::FlexibleHeight, bottom,
                   m & Autoresizing::FlexibleBottomMargin);
        sv->setFrame({left, top, w, h});
    }
}

// --- hierarchy

void View::setSuperview(View* parent) {
    superview_ = parent;
}

void View::addSubview(const std::shared_ptr<View>& v) {
    insertSubview(v, subviews_.size());
}

void View::insertSubview(const std::shared_ptr<View>& v, std::size_t index) {
    if (!v || v.get() == this) return;
    // Holds v alive while removeFromSuperview drops the old parent's owning pointer.
    auto keep = v;
    if (View* old = v->superview_) {
        if (old == this) {
            auto it = std::find(subviews_.begin(), subviews_.end(), v);
            std::size_t pos = static_cast<std::size_t>(it - subviews_.begin());
            subviews_.erase(it);
            // Erasing v shifted later positions down by one. With [A,B,C], moving A to index 2
            // gives [B,C], then index 1, then [B,A,C]. Reordering within the same parent calls no
            // did-hooks.
            if (index > pos) --index;
            subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(std::min(index, subviews_.size())), v);
            return;
        }
        v->removeFromSuperview();
    }
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), v);
    // Hook order: link the parent, then the parent's didAddSubview, then the child's
    // didMoveToSuperview, and didMoveToWindow only when the parent is in a window.
    v->setSuperview(this);
    didAddSubview(v);
    v->didMoveToSuperview();
    if (window()) v->didMoveToWindow();
}

void View::insertSubviewAbove(const std::shared_ptr<View>& v, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end() || !sibling) {
        addSubview(v);
        return;
    }
    insertSubview(v, static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& v, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end() || !sibling) {
        insertSubview(v, 0);
        return;
    }
    insertSubview(v, static_cast<std::size_t>(it - subviews_.begin()));
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    // Keeps this view alive after the parent's vector drops what may be its last owner.
    auto self = shared_from_this();
    // A first responder inside the removed subtree is resigned while window() can still reach the
    // window; afterwards the chain is cut.
    if (Window* w = window()) {
        if (auto fr = w->firstResponder()) {
            if (fr.get() == this || fr->isDescendantOfView(this)) {
                fr->resignFirstResponder();
                w->clearFirstResponder(fr.get());
            }
        }
    }
    parent->willRemoveSubview(self);
    auto& sv = parent->subviews_;
    sv.erase(std::remove(sv.begin(), sv.end(), self), sv.end());
    superview_ = nullptr;
    didMoveToSuperview();
    // Called even when the view was not in a window before.
    didMoveToWindow();
}

// Only the order changes, and no hooks run; a view that is not a subview is ignored.
void View::bringSubviewToFront(const std::shared_ptr<View>& v) {
    auto it = std::find(subviews_.begin(), subviews_.end(), v);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.push_back(v);
}

void View::sendSubviewToBack(const std::shared_ptr<View>& v) {
    auto it = std::find(subviews_.begin(), subviews_.end(), v);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), v);
}

void View::exchangeSubviews(std::size_t i, std::size_t j) {
    if (i < subviews_.size() && j < subviews_.size()) std::swap(subviews_[i], subviews_[j]);
}

// Checks this view before its subviews. Views start with tag 0, so a search for 0 usually finds
// the view it starts from.
std::shared_ptr<View> View::viewWithTag(int tag) {
    if (tag_ == tag) return shared_from_this();
    for (auto& sv : subviews_)
        if (auto r = sv->viewWithTag(tag)) return r;
    return nullptr;
}

bool View::isDescendantOfView(const View* v) const {
    if (!v) return false;
    for (const View* p = this; p; p = p->superview_)
        if (p == v) return true;
    return false;
}

// Climbs the superview chain and returns the first ancestor, or this view itself, that is a
// Window.
Window* View::window() const {
    const View* p = this;
    while (true) {
        if (auto* w = dynamic_cast<const Window*>(p)) return const_cast<Window*>(w);
        if (!p->superview_) return nullptr;
        p = p->superview_;
    }
}

bool View::isVisibleOnScreen() const {
    if (!window()) return false;
    for (const View* p = this; p;) {
        // The same 0.01 alpha threshold is used by hitTest and renderSubview.
        if (p->hidden_ || p->alpha_ < 0.01) return false;
        p = p->superview_;
    }
    return true;
}

// --- coordinates

Point View::convertPointToView(Point p, const View* to) const {
    // Adds each view's frame origin minus its bounds origin, up to but not including the window.
    // Example: a view at 10,20 inside one at 0,64 maps point 5,5 to 15,89.
    Point w = p;
    for (const View* v = this; v;) {
        if (dynamic_cast<const Window*>(v)) break;
        w.x += v->frame_.x() - v->bounds_origin_.x;
        w.y += v->frame_.y() - v->bounds_origin_.y;
        v = v->superview_;
    }
    if (!to) return w;
    return to->convertPointFromView(w, nullptr);
}

Point View::convertPointFromView(Point p, const View* from) const {
    Point w = from ? from->convertPointToView(p, nullptr) : p;
    // This view's own origin in window coordinates, subtracted to go from window coordinates into
    // this view's.
    Point zero = convertPointToView({0, 0}, nullptr);
    return {w.x - zero.x, w.y - zero.y};
}

// No transforms exist, so only the origin is converted and the size is kept.
Rect View::convertRectToView(const Rect& r, const View* to) const {
    Point o = convertPointToView(r.origin, to);
    return {o, r.size};
}

Rect View::convertRectFromView(const Rect& r, const View* from) const {
    Point o = convertPointFromView(r.origin, from);
    return {o, r.size};
}

// --- touches

bool View::pointInside(Point p) const {
    return bounds().contains(p);
}

std::shared_ptr<View> View::hitTest(Point p) {
    // A view skipped here takes its whole subtree with it, so subviews that stick out past a
    // parent's bounds never get hits.
    if (hidden_ || alpha_ < 0.01 || !userInteraction_) return nullptr;
    if (!pointInside(p)) return nullptr;
    // Walks from the last subview to the first, so the topmost one wins. The point is moved into
    // subview coordinates by taking off the frame origin and adding the bounds origin.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto& sv = *it;
        Point q{p.x - sv->frame_.x() + sv->bounds_origin_.x, p.y - sv->frame_.y() + sv->bounds_origin_.y};
        if (auto hit = sv->hitTest(q)) return hit;
    }
    return shared_from_this();
}

Responder* View::nextResponder() const {
    // A controller's root view passes to the controller first, and to the superview only when no
    // controller is set.
    if (auto c = controller_.lock()) return c.get();
    return superview_;
}

void View::layoutIfNeeded() {
    if (!needsLayout_) return;
    // Cleared before layoutSubviews runs, so a setNeedsLayout called during layout stays pending
    // for the next call.
    needsLayout_ = false;
    layoutSubviews();
}

void View::sizeToFit() {
    // Keeps the origin and applies the fitted size through setFrame, so subviews resize with it.
    Size s = sizeThatFits(frame_.size);
    setFrame({frame_.origin, s});
}

// --- gestures

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
    if (!g) return;
    // A recognizer belongs to one view at a time; adding it elsewhere detaches it from the old
    // view.
    if (auto old = g->view()) old->removeGestureRecognizer(g);
    g->view_ = weak_from_this();
    gestures_.push_back(g);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
    auto it = std::find(gestures_.begin(), gestures_.end(), g);
    if (it == gestures_.end()) return;
    (*it)->view_.reset();
    gestures_.erase(it);
}

Point GestureRecognizer::locationInView(const View* v) const {
    if (!v) return location_;
    return v->convertPointFromView(location_, nullptr);
}

void GestureRecognizer::perform(Point windowLocation) {
    if (!enabled_) return;
    // Keeps the recognizer alive if the action removes it from its view, which held the owning
    // pointer.
    auto keep = shared_from_this();
    location_ = windowLocation;
    state_ = GestureState::Ended;
    if (action_) action_(*this);
    state_ = GestureState::Possible;
}

// --- first responder

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    Window* w = window();
    if (!w) return false;
    if (auto cur = w->firstResponder()) {
        // Already first responder: succeeds without resigning. A current responder that refuses to
        // resign blocks the change.
        if (cur.get() == this) return true;
        if (!cur->resignFirstResponder()) return false;
    }
    w->setFirstResponder(shared_from_this());
    return true;
}

bool View::resignFirstResponder() {
    if (Window* w = window()) w->clearFirstResponder(this);
    return true;
}

bool View::isFirstResponder() const {
    Window* w = window();
    return w && w->firstResponder().get() == this;
}

bool View::endEditing(bool force) {
    Window* w = window();
    if (!w) return true;
    auto fr = w->firstResponder();
    if (!fr || !(fr.get() == this || fr->isDescendantOfView(this))) return true;
    bool ok = fr->resignFirstResponder();
    // With force, the window forgets the responder even though it refused to resign, so the result
    // is then true.
    if (!ok && force) {
        w->clearFirstResponder(fr.get());
        ok = true;
    }
    return ok;
}

// --- rendering

void View::render(RenderContext& ctx) const {
    renderSubviews(ctx);
}

void View::renderSubviews(RenderContext& ctx) const {
    for (auto& sv : subviews_) renderSubview(ctx, *sv);
}

void View::renderSubview(RenderContext& ctx, const View& sv) const {
    if (sv.hidden_ || sv.alpha_ < 0.01) return;
    if (ctx.window) {
        Rect f = sv.frameInWindow();
        Rect w = ctx.window->bounds();
        // A whole-content rendering keeps what lies below the window (content to scroll to).
        bool outside = ctx.options.wholeContent ? (f.maxX() <= w.minX() || f.minX() >= w.maxX()) : !f.intersects(w);
        // Views with an empty frame are never culled, because their subviews can still reach into
        // the window.
        if (!f.isEmpty() && outside) return;
    }
    // A non-container controller's root view writes a heading, using the controller title or, when
    // that is empty, the navigation item title.
    if (auto c = sv.viewController(); c && !c->isContainer())
        ctx.heading(c->title().empty() ? c->navigationItem()->title() : c->title());
    sv.render(ctx);
}

// --- animations

bool View::isInsideAnimationBlock() {
    return gAnimationDepth > 0;
}
int View::runningAnimationCount() {
    return gRunningAnimations;
}
void View::resetAnimationsForTesting() {
    gRunningAnimations = 0;
}

void View::recordAnimation(int property, const Rect& fromRect, double fromAlpha) {
    AnimationRecord r;
    r.property = property;
    // Start from what is on screen now when the property is already animating.
    if (property == 0) {
        r.fromRect = presentationFrame();
        (void)fromRect;
    } else {
        r.fromAlpha = presentationAlpha();
        (void)fromAlpha;
    }
    r.start = gAnimStart;
    r.duration = gAnimDuration;
    double now = RunLoop::main().now();
    // Drops the earlier record of the same property and any finished records, so each property
    // keeps at most one record.
    animations_.erase(
        std::remove_if(animations_.begin(), animations_.end(),
                       [&](const AnimationRecord& a) { return a.property == property || now >= a.start + a.duration; }),
        animations_.end());
    animations_.push_back(r);
}

Rect View::presentationFrame() const {
    double now = RunLoop::main().now();
    for (auto& a : animations_) {
        if (a.property != 0) continue;
        if (now >= a.start + a.duration) break;
        // During a delay t is 0, so the start value shows. Division happens only when now lies
        // strictly between start and start + duration, so a zero duration never divides. Example:
        // 0 to 100 over 0.5 s starting at 1.0; at 1.25, t = 0.5 and x = 50.
        double t = now <= a.start ? 0 : (now - a.start) / a.duration;
        auto lerp = [t](double x, double y) { return x + (y - x) * t; };
        return {lerp(a.fromRect.x(), frame_.x()), lerp(a.fromRect.y(), frame_.y()),
                lerp(a.fromRect.width(), frame_.width()), lerp(a.fromRect.height(), frame_.height())};
    }
    return frame_;
}

double View::presentationAlpha() const {
    double now = RunLoop::main().now();
    for (auto& a : animations_) {
        if (a.property != 1) continue;
        if (now >= a.start + a.duration) break;
        double t = now <= a.start ? 0 : (now - a.start) / a.duration;
        return a.fromAlpha + (alpha_ - a.fromAlpha) * t;
    }
    return alpha_;
}

// Also true during the delay, before the animation has started to move.
bool View::isAnimating() const {
    double now = RunLoop::main().now();
    for (auto& a : animations_)
        if (now < a.start + a.duration) return true;
    return false;
}

void View::animate(double duration, double delay, unsigned options, const Animations& animations,
                   Completion completion) {
    (void)options;
    double savedD = gAnimDuration, savedS = gAnimStart;
    gAnimDuration = std::max(0.0, duration);
    gAnimStart = RunLoop::main().now() + std::max(0.0, delay);
    ++gAnimationDepth;
    if (animations) animations();
    --gAnimationDepth;
    gAnimDuration = savedD;
    gAnimStart = savedS;
    ++gRunningAnimations;
    // Negative values are clamped to zero. The count goes down only after the completion runs, so
    // a completion that starts the next animation in a chain keeps the count above zero
    // throughout.
    RunLoop::main().after(std::max(0.0, delay) + std::max(0.0, duration), [completion]() {
        if (completion) completion(true);
        --gRunningAnimations;
    });
}

void View::transition(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to, double duration,
                      unsigned options, Completion completion) {
    // No animation records are made; the swap happens at once and only the completion waits.
    if (options & AnimationOption::ShowHideTransitionViews) {
        if (from) from->setHidden(true);
        if (to) to->setHidden(false);
    } else if (from) {
        auto parent = from->superview();
        // to is inserted above from before from is removed, so it takes from's place in the order.
        // If from has no superview, to is not added anywhere.
        if (parent && to) parent->insertSubviewAbove(to, from);
        from->removeFromSuperview();
    }
    ++gRunningAnimations;
    RunLoop::main().after(std::max(0.0, duration), [completion]() {
        if (completion) completion(true);
        --gRunningAnimations;
    });
}

}  // namespace platform::ui
