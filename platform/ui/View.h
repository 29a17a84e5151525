#pragma once
// Views: the rectangle tree of the screen. A View has a frame in its superview's coordinates,
// bounds (its own coordinates, origin normally 0,0), visibility (hidden, alpha), a background
// colour, layer decoration, a tag, subviews in back-to-front order and an autoresizing mask.
//
// Views are always held by std::shared_ptr (make them with std::make_shared or View::make);
// a superview owns its subviews, a subview refers to its superview weakly.
//
// Animations: View::animate(duration, delay, options, animations, completion) runs the block at
// once — every property set in it takes its new (target) value immediately, so a frame read
// during an animation returns its target — and records the change as an animation on the main
// run loop; presentationFrame()/presentationAlpha() give the value on screen at this moment.
// The completion runs on the run loop when delay + duration have passed (with the virtual clock
// a test advances time to finish it). Completions may start further animations (chains).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Types.h"

namespace platform {
class Image;          // platform/media/Image.h
class BitmapContext;  // platform/media/Drawing.h
}  // namespace platform

namespace platform::ui {

class View;
class Window;
class ViewController;
class GestureRecognizer;
class RenderContext;

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

// What a view keeps from touches while it is shown: nothing (the default), what lies under its
// own frame (a dimmed screen laid over others), or the whole window (the dimmed screen behind a
// form or page sheet). What it covers and what is drawn below it takes no touch: a tap or a drag
// that lands there is refused, and the driver finds nothing there, except that the driver's tap
// on a control by its name under a frame's cover lands on the cover, as a finger there would.
enum class TouchCover { None = 0, Frame = 1, Window = 2 };

// One touch as the kit delivers it: where it is now and where it was at the last event, in
// window coordinates, and the view it began in (which keeps getting it while it moves).
struct Touch {
    Point windowLocation;
    std::weak_ptr<View> view;
    int tapCount = 1;
    TouchPhase phase = TouchPhase::Ended;
    Point previousWindowLocation;
    // Where it was at the last event, in the coordinates of v.
    Point previousLocationInView(const View* v) const;
    // The location in the coordinates of v (window coordinates when v is null).
    Point locationInView(const View* v) const;
};

// Something that takes part in the responder chain: views and view controllers.
class Responder {
public:
    virtual ~Responder() = default;
    // The next responder: a controller's root view passes to its controller, any other view to
    // its superview, a controller to its view's superview.
    virtual Responder* nextResponder() const { return nullptr; }
    // Touch handling; the default passes the touch on to the next responder.
    virtual void touchesBegan(const Touch& t);
    virtual void touchesMoved(const Touch& t);
    virtual void touchesEnded(const Touch& t);
    virtual void touchesCancelled(const Touch& t);
    virtual bool canBecomeFirstResponder() const { return false; }
};

// Layer decoration of a view (drawn by the platform's compositor; here only recorded).
struct Layer {
    double cornerRadius = 0;
    double borderWidth = 0;
    Color borderColor = Color::black();
    bool masksToBounds = false;
    double shadowOpacity = 0;
    Size shadowOffset{0, -3};
    double shadowRadius = 3;
    Color shadowColor = Color::black();
};

// Options of View::animate (the platform's bits; only recorded, the timing is linear).
namespace AnimationOption {
inline constexpr unsigned LayoutSubviews = 1 << 0;
inline constexpr unsigned AllowUserInteraction = 1 << 1;
inline constexpr unsigned BeginFromCurrentState = 1 << 2;
inline constexpr unsigned Repeat = 1 << 3;
inline constexpr unsigned Autoreverse = 1 << 4;
inline constexpr unsigned CurveEaseInOut = 0 << 16;
inline constexpr unsigned CurveEaseIn = 1 << 16;
inline constexpr unsigned CurveEaseOut = 2 << 16;
inline constexpr unsigned CurveLinear = 3 << 16;
inline constexpr unsigned ShowHideTransitionViews = 1 << 8;
inline constexpr unsigned TransitionNone = 0 << 20;
inline constexpr unsigned TransitionFlipFromLeft = 1 << 20;
inline constexpr unsigned TransitionFlipFromRight = 2 << 20;
inline constexpr unsigned TransitionCurlUp = 3 << 20;
inline constexpr unsigned TransitionCurlDown = 4 << 20;
inline constexpr unsigned TransitionCrossDissolve = 5 << 20;
}  // namespace AnimationOption

class View : public Responder, public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    template <typename T = View, typename... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // --- geometry
    Rect frame() const;
    // Sets the frame; a new size resizes the subviews by their autoresizing masks (when
    // autoresizesSubviews) and asks for layout.
    void setFrame(const Rect& frame);
    Rect bounds() const { return {bounds_origin_, frame_.size}; }
    void setBounds(const Rect& bounds);
    Point center() const { return frame_.center(); }
    void setCenter(Point c);
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool v) { autoresizesSubviews_ = v; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m) { contentMode_ = m; }

    // --- appearance
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    std::optional<Color> backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<Color> c);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool v) { opaque_ = v; }
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool v) { clipsToBounds_ = v; }
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool v) { userInteraction_ = v; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool v) { exclusiveTouch_ = v; }
    TouchCover touchCover() const { return touchCover_; }
    void setTouchCover(TouchCover c) { touchCover_ = c; }
    // A name for the view as assistive technology (and the driver) reads it: used to find
    // image-only buttons and other views without text.
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string s) { accessibilityLabel_ = std::move(s); }

    // --- hierarchy
    std::shared_ptr<View> superview() const;
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // Adds on top (a view that has another superview is moved).
    void addSubview(const std::shared_ptr<View>& v);
    void insertSubview(const std::shared_ptr<View>& v, std::size_t index);
    // Inserts directly above / below a sibling; when the sibling is not a subview, on top /
    // at the back.
    void insertSubviewAbove(const std::shared_ptr<View>& v, const std::shared_ptr<View>& sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& v, const std::shared_ptr<View>& sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<View>& v);
    void sendSubviewToBack(const std::shared_ptr<View>& v);
    void exchangeSubviews(std::size_t i, std::size_t j);
    // This view or the first descendant (depth first, in subview order) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);
    bool isDescendantOfView(const View* v) const;
    // The window the view is in (null when not in a window).
    Window* window() const;
    // On screen: in a window, and neither the view nor any ancestor hidden or transparent.
    bool isVisibleOnScreen() const;
    // Called after the view moved into or out of a window / got a new superview.
    virtual void didMoveToWindow() {}
    virtual void didMoveToSuperview() {}
    virtual void willRemoveSubview(const std::shared_ptr<View>& /*v*/) {}
    virtual void didAddSubview(const std::shared_ptr<View>& /*v*/) {}

    // --- coordinates (null = window coordinates)
    Point convertPointToView(Point p, const View* to) const;
    Point convertPointFromView(Point p, const View* from) const;
    Rect convertRectToView(const Rect& r, const View* to) const;
    Rect convertRectFromView(const Rect& r, const View* from) const;
    Rect frameInWindow() const { return convertRectToView(bounds(), nullptr); }

    // --- touches
    // The deepest visible descendant that takes touches and contains the point (in this view's
    // coordinates); hidden views, views with alpha below 0.01 and views that do not take
    // touches are skipped along with their subviews.
    virtual std::shared_ptr<View> hitTest(Point p);
    virtual bool pointInside(Point p) const;
    Responder* nextResponder() const override;

    // --- layout
    virtual void layoutSubviews() {}
    void setNeedsLayout() { needsLayout_ = true; }
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size s) const { return s.width > 0 ? frame_.size : frame_.size; }
    void sizeToFit();

    // --- the controller whose root view this is (set by ViewController)
    std::shared_ptr<ViewController> viewController() const { return controller_.lock(); }
    void setViewController(const std::shared_ptr<ViewController>& c) { controller_ = c; }

    // --- gesture recognizers
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }

    // --- first responder (text inputs override)
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // Resigns the first responder when it is this view or a descendant (the platform's
    // endEditing:). Returns whether no descendant is first responder afterwards.
    bool endEditing(bool force);

    // --- drawing (pictures of views: Graphics.h draws a view tree into an image)
    // A custom-drawn view draws its content here, in its own coordinates (origin at its top
    // left), after its background colour and before its subviews. Default: nothing.
    virtual void drawRect(BitmapContext& /*ctx*/, const Rect& /*rect*/) const {}
    // Asks for the content to be drawn again (counted: needsDisplayCount()).
    void setNeedsDisplay() { ++needsDisplay_; }
    int needsDisplayCount() const { return needsDisplay_; }

    // --- text rendering: appends this view's lines (and its visible subviews') to ctx.
    virtual void render(RenderContext& ctx) const;
    // The text that identifies the view for the driver ("" when none): a button's title, a
    // label's text ... Default: the accessibility label.
    virtual std::string driverText() const { return accessibilityLabel_; }
    // Type name for diagnostics ("View", "Label" ...).
    virtual std::string className() const { return "View"; }

    // --- animations
    using Animations = std::function<void()>;
    using Completion = std::function<void(bool finished)>;
    static void animate(double duration, double delay, unsigned options, const Animations& animations,
                        Completion completion = nullptr);
    static void animate(double duration, const Animations& animations, Completion completion = nullptr) {
        animate(duration, 0, 0, animations, std::move(completion));
    }
    // Replaces `from` by `to` with a transition: with ShowHideTransitionViews `from` is hidden
    // and `to` shown; otherwise `from` is removed from its superview and `to` added to it.
    static void transition(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to, double duration,
                           unsigned options, Completion completion = nullptr);
    // True inside the animations block of animate().
    static bool isInsideAnimationBlock();
    // Animations whose completion has not run yet (all views).
    static int runningAnimationCount();
    // Forgets running animations (after the run loop dropped its timers; tests).
    static void resetAnimationsForTesting();
    // The value on screen now: between the value before the animation and the target,
    // linearly in time.
    Rect presentationFrame() const;
    double presentationAlpha() const;
    bool isAnimating() const;

protected:
    // Renders the visible subviews in order (helper for render overrides).
    void renderSubviews(RenderContext& ctx) const;
    // Renders one subview when it is visible (hidden, transparent or outside the window: not).
    void renderSubview(RenderContext& ctx, const View& sv) const;

private:
    friend class Window;
    void resizeSubviews(Size oldSize);
    void setSuperview(View* parent);
    void recordAnimation(int property, const Rect& fromRect, double fromAlpha);

    Rect frame_;
    Point bounds_origin_;
    unsigned autoresizingMask_ = Autoresizing::None;
    bool autoresizesSubviews_ = true;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    bool hidden_ = false;
    double alpha_ = 1;
    std::optional<Color> background_;
    bool opaque_ = true;
    bool clipsToBounds_ = false;
    Layer layer_;
    int tag_ = 0;
    bool userInteraction_ = true;
    bool exclusiveTouch_ = false;
    TouchCover touchCover_ = TouchCover::None;
    bool needsLayout_ = true;
    int needsDisplay_ = 0;
    std::string accessibilityLabel_;
    // Not owned: the superview owns this view and clears the pointer when it goes, so a view
    // that adds subviews in its constructor (before anything owns it) links them too.
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<ViewController> controller_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;

    struct AnimationRecord {
        int property;  // 0 frame, 1 alpha
        Rect fromRect, toRect;
        double fromAlpha = 1, toAlpha = 1;
        double start = 0, duration = 0;
    };
    std::vector<AnimationRecord> animations_;
};

// Gesture recognizers, attached to a view; the driver performs their gestures.
enum class GestureState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };
inline constexpr GestureState kGestureRecognized = GestureState::Ended;

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    explicit GestureRecognizer(Action action = nullptr) : action_(std::move(action)) {}
    virtual ~GestureRecognizer() = default;
    void setAction(Action a) { action_ = std::move(a); }
    std::shared_ptr<View> view() const { return view_.lock(); }
    GestureState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool v) { enabled_ = v; }
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool v) { cancelsTouches_ = v; }
    // Where the gesture happened, in the coordinates of v (window coordinates when null).
    Point locationInView(const View* v) const;
    virtual std::string kind() const = 0;
    // Performs the gesture at a window location: state Ended, the action is called, then the
    // state returns to Possible (used by the driver).
    void perform(Point windowLocation);

private:
    friend class View;
    std::weak_ptr<View> view_;
    Action action_;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    bool cancelsTouches_ = true;
    Point location_;
};

// Swipe directions (the platform's values: right 1, left 2, up 4, down 8).
enum class SwipeDirection { Right = 1, Left = 2, Up = 4, Down = 8 };

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    SwipeDirection direction() const { return direction_; }
    void setDirection(SwipeDirection d) { direction_ = d; }
    std::string kind() const override { return "swipe"; }

private:
    SwipeDirection direction_ = SwipeDirection::Right;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int n) { taps_ = n; }
    std::string kind() const override { return "tap"; }

private:
    int taps_ = 1;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    std::string kind() const override { return "long press"; }
};

}  // namespace platform::ui
