#pragma once
// The simulated screen and its window.
//
// Screen::main() describes the device (phone 320×480 points, tablet 768×1024, from
// DeviceProfile::current() unless set) and holds the status bar (20 points). A Window covers
// the screen; its root view controller's view fills the application frame (the window less the
// status bar). Windows rotate: rotate(o) asks the screen on top whether it allows o, then swaps
// the window's width and height, resizes the root view (autoresizing) and sends the rotation
// calls in the platform's order.
//
// The window also keeps what floats above the screens — form sheets, pop-overs, alerts and
// action sheets (as views on top of the root view, in that order) — the first responder and the
// simulated keyboard, which posts the platform's keyboard notifications with the user-info keys
// below (duration as a real number, frames as "{{x, y}, {w, h}}" in window coordinates).
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

class ViewController;
class PopoverController;
class AlertView;
class ActionSheet;

inline constexpr double kStatusBarHeight = 20;
inline constexpr double kNavigationBarHeight = 44;
inline constexpr double kNavigationBarHeightLandscapePhone = 32;
inline constexpr double kToolbarHeight = 44;
inline constexpr double kTabBarHeight = 49;
inline constexpr double kKeyboardAnimationDuration = 0.25;

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kStatusBarOrientationDidChangeNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";

enum class UserInterfaceIdiom { Phone = 0, Tablet = 1 };

class Screen {
public:
    static Screen& main();
    // Re-reads DeviceProfile::current() and resets the status bar (tests, the shell's --device).
    void configureFromDeviceProfile();
    UserInterfaceIdiom idiom() const { return idiom_; }
    bool isTablet() const { return idiom_ == UserInterfaceIdiom::Tablet; }
    void setIdiom(UserInterfaceIdiom i);
    // Portrait size in points.
    Size size() const { return size_; }
    Rect bounds() const { return {0, 0, size_.width, size_.height}; }
    double scale() const { return scale_; }

    // The status bar.
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, bool animated = false) {
        (void)animated;
        statusBarHidden_ = hidden;
    }
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle s, bool animated = false) {
        (void)animated;
        statusBarStyle_ = s;
    }
    InterfaceOrientation statusBarOrientation() const { return orientation_; }
    void setStatusBarOrientation(InterfaceOrientation o) { orientation_ = o; }
    // Screen bounds in the status bar's orientation.
    Rect orientedBounds() const;
    // orientedBounds less the status bar (when shown).
    Rect applicationFrame() const;
    // Keyboard height for the idiom and orientation: 216/162 (phone), 264/352 (tablet).
    double keyboardHeight(InterfaceOrientation o) const;

private:
    Screen();
    UserInterfaceIdiom idiom_ = UserInterfaceIdiom::Phone;
    Size size_{320, 480};
    double scale_ = 1;
    bool statusBarHidden_ = false;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
};

// What a person can reach in a window now: every view but those a shown view's touch cover
// (View::touchCover) keeps from touches. Measured once, for one action.
class TouchReach {
public:
    explicit TouchReach(const View& window);
    // Whether the view takes touches as far as the covers are concerned (its own visibility
    // aside); a view not in the window does.
    bool reaches(const View& v) const;
    // The kind of cover that keeps the view from touches (None when nothing does).
    TouchCover coveredBy(const View& v) const;
    // The view whose cover keeps the view from touches (null when nothing does).
    const View* coverOf(const View& v) const;

private:
    struct Place {
        std::size_t first = 0, last = 0;  // the view's place in drawing order, and its last descendant's
    };
    struct Cover {
        Place place;
        TouchCover kind = TouchCover::None;
        Rect frame;  // in window coordinates
        const View* view = nullptr;
    };
    void number(const View& v, bool shown);
    const Cover* findCover(const View& v) const;
    std::unordered_map<const View*, Place> places_;
    std::vector<Cover> covers_;
    std::size_t next_ = 0;
};

class Window : public View {
public:
    // A window covering the main screen (portrait).
    Window();
    explicit Window(Rect frame);
    static std::shared_ptr<Window> create() { return std::make_shared<Window>(); }
    ~Window() override;

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    // Puts the controller's view in the window (application frame); when the window is visible
    // the screen appears.
    void setRootViewController(const std::shared_ptr<ViewController>& vc);
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    // The key window (null when none).
    static Window* keyWindow();
    static std::shared_ptr<Window> keyWindowShared();
    // Forgets the key window and clears the kit's state (tests).
    static void resetForTesting();

    InterfaceOrientation orientation() const { return orientation_; }
    // Rotates (duration 0.4 s as on the platform; the calls are made at once). Fails when the
    // screen on top does not allow the orientation; rotating to the current one does nothing.
    Result rotate(InterfaceOrientation o, double duration = 0.4);
    // The area below the status bar in window coordinates.
    Rect applicationFrame() const;

    // The screens on screen now, top first: presented screens, then the root's visible tree.
    std::shared_ptr<ViewController> topViewController() const;
    std::vector<std::shared_ptr<ViewController>> visibleViewControllers() const;

    // Floating things (top first where it matters).
    std::vector<std::shared_ptr<PopoverController>> visiblePopovers() const;
    std::shared_ptr<AlertView> visibleAlert() const;
    std::shared_ptr<ActionSheet> visibleActionSheet() const;
    // Internal registration (AlertView, ActionSheet, PopoverController, presentation).
    void addFloatingView(const std::shared_ptr<View>& v, int layer);
    void registerPopover(const std::shared_ptr<PopoverController>& p);
    void unregisterPopover(const PopoverController* p);

    // First responder and keyboard.
    std::shared_ptr<View> firstResponder() const { return firstResponder_.lock(); }
    bool isKeyboardVisible() const { return keyboardVisible_; }
    Rect keyboardFrame() const;
    // Internal: called by views that become / stop being first responder.
    void setFirstResponder(const std::shared_ptr<View>& v);
    void clearFirstResponder(const View* v);

    // A tap at a window location: goes to what is on top (alert, sheet, pop-over rules), a
    // control's userTap, a gesture recognizer's tap or the responder chain's touchesEnded.
    Result tapAt(Point windowLocation);
    // A finger put down at `from`, moved in `steps` even steps to `to` and lifted (window
    // coordinates): the view hit at `from` gets touchesBegan, touchesMoved for each step and
    // touchesEnded, with the points. An alert takes no drag outside it; a drag that starts
    // outside an open pop-over closes it as a tap would.
    Result dragFrom(Point from, Point to, int steps = 4);

    void render(RenderContext& ctx) const override;
    std::string className() const override { return "Window"; }
    void layoutSubviews() override;

private:
    void showKeyboard(bool show);
    // A failure when a touch cover keeps the view (what a touch landed on) from touches.
    Result refuseCovered(const View& hit) const;
    std::shared_ptr<ViewController> root_;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
    std::weak_ptr<View> firstResponder_;
    bool keyboardVisible_ = false;
    bool visible_ = false;
    std::vector<std::shared_ptr<PopoverController>> popovers_;
    std::vector<std::pair<int, std::weak_ptr<View>>> floating_;
};

// Floating layers (Window::addFloatingView): sheets below pop-overs below alerts.
inline constexpr int kLayerFormSheet = 1;
inline constexpr int kLayerPopover = 2;
inline constexpr int kLayerActionSheet = 3;
inline constexpr int kLayerAlert = 4;

// Lays out every navigation bar and toolbar under the view, so that bar button items know
// where they are (done before anything is anchored at an item).
void layoutBars(View& root);

// Runs the main run loop until every animation and transition has finished (at most
// timeoutSeconds of loop time; with the virtual clock the clock jumps). True when settled.
bool settleAnimations(double timeoutSeconds = 5);

}  // namespace platform::ui
