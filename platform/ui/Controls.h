#pragma once
// Basic views and controls: Label, ImageView, ScrollView, ActivityIndicatorView, and the
// controls (Control with target/action, Button, Switch, SegmentedControl, Slider, DatePicker).
//
// Target/action: control->addTarget(fn, ControlEvent::TouchUpInside). The action is a
// std::function taking the sending control (or nothing). User interaction (the driver's tap)
// sends the events; setting a value from code does not (as on the platform).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/BindWeak.h"
#include "platform/ui/View.h"

namespace platform::ui {

class Label : public View {
public:
    explicit Label(Rect frame = {}) : View(frame) { setUserInteractionEnabled(false); }
    const std::string& text() const { return text_; }
    void setText(std::string t) { text_ = std::move(t); }
    // The text as the screen's text shows it: followed by the mark of a colour that carries
    // meaning (see colorMark).
    std::string shownText() const;
    Font font() const { return font_; }
    void setFont(Font f) { font_ = f; }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    std::optional<Color> highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<Color> c) { highlightedTextColor_ = c; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    // 0 = unlimited.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n) { lines_ = n; }
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m) { lineBreak_ = m; }
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool v) { adjusts_ = v; }
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double s) { minimumFontSize_ = s; }
    std::optional<Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> c) { shadowColor_ = c; }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s) { shadowOffset_ = s; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool v) { highlighted_ = v; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool v) { enabled_ = v; }
    // The text's size in the label's font within its width (unlimited height).
    Size sizeThatFits(Size s) const override;

    void render(RenderContext& ctx) const override;
    std::string driverText() const override { return text_.empty() ? View::driverText() : text_; }
    std::string className() const override { return "Label"; }

private:
    std::string text_;
    Font font_{17, false};
    Color textColor_ = Color::black();
    std::optional<Color> highlightedTextColor_;
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    LineBreakMode lineBreak_ = LineBreakMode::TailTruncation;
    bool adjusts_ = false;
    double minimumFontSize_ = 0;
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
    bool highlighted_ = false;
    bool enabled_ = true;
};

class ImageView : public View {
public:
    explicit ImageView(Rect frame = {}) : View(frame) { setUserInteractionEnabled(false); }
    explicit ImageView(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> img) { image_ = std::move(img); }
    const std::shared_ptr<Image>& highlightedImage() const { return highlighted_image_; }
    void setHighlightedImage(std::shared_ptr<Image> img) { highlighted_image_ = std::move(img); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool v) { highlighted_ = v; }
    // Renders "(image: label)" when it has an accessibility label, nothing otherwise.
    void render(RenderContext& ctx) const override;
    std::string className() const override { return "ImageView"; }

private:
    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> highlighted_image_;
    bool highlighted_ = false;
};

class ScrollView;
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& /*sv*/) {}
    virtual void scrollViewWillBeginDragging(ScrollView& /*sv*/) {}
    virtual void scrollViewDidEndDragging(ScrollView& /*sv*/, bool /*decelerate*/) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView& /*sv*/) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView& /*sv*/) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& /*sv*/) {}
};

// A view whose content (its subviews) is larger than its bounds; the bounds origin is the
// content offset.
class ScrollView : public View {
public:
    explicit ScrollView(Rect frame = {}) : View(frame) {}
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s) { contentSize_ = s; }
    Point contentOffset() const { return bounds().origin; }
    // Moves the visible part; reports scrollViewDidScroll (animated: the move finishes after
    // 0.3 s on the run loop and scrollViewDidEndScrollingAnimation follows).
    void setContentOffset(Point p, bool animated = false);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets e) { contentInset_ = e; }
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(EdgeInsets e) { indicatorInsets_ = e; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool v) { scrollEnabled_ = v; }
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool v) { paging_ = v; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool v) { scrollsToTop_ = v; }
    double zoomScale() const { return zoom_; }
    void setZoomScale(double z) { zoom_ = z; }
    double minimumZoomScale() const { return minZoom_; }
    void setMinimumZoomScale(double z) { minZoom_ = z; }
    double maximumZoomScale() const { return maxZoom_; }
    void setMaximumZoomScale(double z) { maxZoom_ = z; }
    // Scrolls the least distance that makes the rectangle (content coordinates) visible.
    void scrollRectToVisible(const Rect& r, bool animated);
    // A user drag by dy points (driver): scrollViewWillBeginDragging, the move, didEndDragging.
    void drag(double dy);
    // The status-bar tap: asks scrollViewShouldScrollToTop, scrolls to the top.
    void scrollToTop();
    void setScrollDelegate(const std::shared_ptr<ScrollViewDelegate>& d) { scrollDelegate_ = d; }
    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return scrollDelegate_.lock(); }
    // The largest content offset (y) the content and its insets allow.
    double maximumContentOffsetY() const;
    // The subviews inside the bounds; those above and below are counted ("… 3 more below").
    void render(RenderContext& ctx) const override;
    std::string className() const override { return "ScrollView"; }

protected:
    virtual void didScroll() {}

private:
    void endScrollingAnimation();

private:
    Size contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets indicatorInsets_;
    bool scrollEnabled_ = true;
    bool paging_ = false;
    bool scrollsToTop_ = true;
    double zoom_ = 1, minZoom_ = 1, maxZoom_ = 1;
    std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
};

enum class ActivityIndicatorStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    ActivityIndicatorStyle style() const { return style_; }
    void setStyle(ActivityIndicatorStyle s) { style_ = s; }
    void startAnimating() { animating_ = true; }
    void stopAnimating() { animating_ = false; }
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool v) { hidesWhenStopped_ = v; }
    void render(RenderContext& ctx) const override;
    std::string className() const override { return "ActivityIndicatorView"; }

private:
    ActivityIndicatorStyle style_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

// --- controls

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;
    explicit Control(Rect frame = {}) : View(frame) {}
    // Adds an action for the events (bits of ControlEvent). Returns an id for removeTarget.
    int addTarget(Action action, unsigned events);
    int addTarget(std::function<void()> action, unsigned events);
    void removeTarget(int id);
    void removeAllTargets();
    // Calls every action registered for any of the events, in the order they were added.
    void sendActionsForControlEvents(unsigned events);
    bool hasActionsFor(unsigned events) const;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool v) { enabled_ = v; }
    bool isSelected() const { return selected_; }
    void setSelected(bool v) { selected_ = v; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool v) { highlighted_ = v; }
    // ControlState bits.
    unsigned state() const;
    // The user's tap (driver): a disabled control ignores it. The default sends TouchDown and
    // TouchUpInside.
    virtual void userTap();
    std::shared_ptr<View> hitTest(Point p) override;
    std::string className() const override { return "Control"; }

private:
    struct Target {
        int id;
        unsigned events;
        Action action;
    };
    std::vector<Target> targets_;
    int nextId_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
};

enum class ButtonType {
    Custom = 0,
    RoundedRect = 1,
    DetailDisclosure = 2,
    InfoLight = 3,
    InfoDark = 4,
    ContactAdd = 5
};

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom, Rect frame = {});
    static std::shared_ptr<Button> withType(ButtonType type) { return std::make_shared<Button>(type); }
    ButtonType buttonType() const { return type_; }

    // Titles, colours and images per state; a state without its own falls back to Normal.
    void setTitle(std::optional<std::string> title, unsigned state = ControlState::Normal);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(Color c, unsigned state = ControlState::Normal);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<Image> img, unsigned state = ControlState::Normal);
    std::shared_ptr<Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<Image> img, unsigned state = ControlState::Normal);
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;
    // For the current state.
    std::string currentTitle() const;
    std::shared_ptr<Image> currentImage() const;
    Font titleFont() const { return font_; }
    void setTitleFont(Font f) { font_ = f; }
    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool v) { showsTouch_ = v; }
    bool adjustsImageWhenHighlighted() const { return adjustsImage_; }
    void setAdjustsImageWhenHighlighted(bool v) { adjustsImage_ = v; }

    void render(RenderContext& ctx) const override;
    // The current title, else the accessibility label, else "i" / "+" / ">" for the system types.
    std::string driverText() const override;
    std::string className() const override { return "Button"; }

private:
    ButtonType type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, std::shared_ptr<Image>> images_;
    std::map<unsigned, std::shared_ptr<Image>> backgroundImages_;
    Font font_{15, true};
    bool showsTouch_ = false;
    bool adjustsImage_ = true;
};

class Switch : public Control {
public:
    explicit Switch(Rect frame = {}) : Control(Rect{frame.x(), frame.y(), 94, 27}) {}
    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    // The user's tap flips it and sends ValueChanged.
    void userTap() override;
    void render(RenderContext& ctx) const override;
    std::string className() const override { return "Switch"; }

private:
    bool on_ = false;
};

enum class SegmentedControlStyle { Plain = 0, Bordered = 1, Bar = 2, Bezeled = 3 };

class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;
    explicit SegmentedControl(std::vector<std::string> items = {}, Rect frame = {});
    std::size_t numberOfSegments() const { return titles_.size(); }
    void setTitle(const std::string& title, std::size_t segment);
    std::string titleForSegment(std::size_t segment) const;
    void insertSegment(const std::string& title, std::size_t at, bool animated = false);
    void removeSegment(std::size_t at, bool animated = false);
    void removeAllSegments();
    void setEnabledForSegment(bool enabled, std::size_t segment);
    bool isEnabledForSegment(std::size_t segment) const;
    int selectedSegmentIndex() const { return selected_; }
    // From code: no event.
    void setSelectedSegmentIndex(int i) { selected_ = i; }
    SegmentedControlStyle segmentedControlStyle() const { return style_; }
    void setSegmentedControlStyle(SegmentedControlStyle s) { style_ = s; }
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool v) { momentary_ = v; }
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c) { tint_ = c; }
    // The user's tap on a segment: selects it (unless momentary) and sends ValueChanged when the
    // selection changed (always for a momentary control). False for a disabled segment.
    bool userTapSegment(std::size_t segment);
    void render(RenderContext& ctx) const override;
    std::string className() const override { return "SegmentedControl"; }

private:
    std::vector<std::string> titles_;
    std::vector<bool> enabled_;
    int selected_ = kNoSegment;
    SegmentedControlStyle style_ = SegmentedControlStyle::Plain;
    bool momentary_ = false;
    std::optional<Color> tint_;
};

class Slider : public Control {
public:
    explicit Slider(Rect frame = {}) : Control(frame) {}
    double value() const { return value_; }
    void setValue(double v, bool animated = false);
    double minimumValue() const { return min_; }
    void setMinimumValue(double v) {
        min_ = v;
        setValue(value_);
    }
    double maximumValue() const { return max_; }
    void setMaximumValue(double v) {
        max_ = v;
        setValue(value_);
    }
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool v) { continuous_ = v; }
    // The user drags the thumb to a value: clamped, ValueChanged sent.
    void userSetValue(double v);
    // A finger on the track: the value follows its x (left end minimum, right end maximum);
    // TouchDown, ValueChanged at each move (continuous) or at the end, TouchUpInside.
    void touchesBegan(const Touch& t) override;
    void touchesMoved(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
    void render(RenderContext& ctx) const override;
    std::string className() const override { return "Slider"; }

private:
    double valueAt(const Touch& t) const;
    double value_ = 0, min_ = 0, max_ = 1;
    bool continuous_ = true;
};

enum class DatePickerMode { Time = 0, Date = 1, DateAndTime = 2, CountDownTimer = 3 };

// Wheels of dates and times. Dates are seconds since 1970, shown in a time zone (UTC unless
// set). Date: "yyyy-MM-dd"; Time: "HH:mm"; DateAndTime: "yyyy-MM-dd HH:mm"; CountDownTimer:
// the duration ("1 h 30 min"). The limits hold for dates set from code and by the user.
class DatePicker : public Control {
public:
    explicit DatePicker(Rect frame = {}) : Control(frame) {}
    DatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(DatePickerMode m) { mode_ = m; }
    double date() const { return date_; }
    void setDate(double seconds, bool animated = false);
    std::optional<double> minimumDate() const { return min_; }
    void setMinimumDate(std::optional<double> d) {
        min_ = d;
        setDate(date_);
    }
    std::optional<double> maximumDate() const { return max_; }
    void setMaximumDate(std::optional<double> d) {
        max_ = d;
        setDate(date_);
    }
    int minuteInterval() const { return minuteInterval_; }
    void setMinuteInterval(int m) { minuteInterval_ = m > 0 ? m : 1; }
    // Seconds of a count-down timer.
    double countDownDuration() const { return countDown_; }
    void setCountDownDuration(double seconds) { countDown_ = std::max(0.0, seconds); }
    const std::string& timeZone() const { return zone_; }
    void setTimeZone(std::string zone) { zone_ = std::move(zone); }
    // The pattern of the mode ("yyyy-MM-dd", "HH:mm", "yyyy-MM-dd HH:mm"; "HH:mm" for the
    // count-down duration) and the date as the wheels show it.
    std::string pattern() const;
    std::string text() const;
    // The user turns the wheels to a date: minutes to the minute interval, clamped to the
    // limits, ValueChanged sent (count-down: the duration).
    void userSetDate(double seconds);
    // The same from the text the wheels show, read in the picker's zone (for a Time picker the
    // day stays; for a count-down "HH:mm" is the duration). Fails for a text not in the pattern.
    Result userSetDateText(const std::string& text);
    void render(RenderContext& ctx) const override;
    std::string className() const override { return "DatePicker"; }

private:
    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    double date_ = 0;
    std::optional<double> min_, max_;
    int minuteInterval_ = 1;
    double countDown_ = 0;
    std::string zone_ = "UTC";
};

}  // namespace platform::ui
