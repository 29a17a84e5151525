/*
 * Implements the behaviour and text rendering of the basic views and controls. Each render method
 * writes lines to a RenderContext, and some then render their subviews. Controls keep a list of
 * targets keyed by event bits. The user-driven methods (userTap, userTapSegment, userSetValue, the
 * touch handlers, userSetDate) change state and then call sendActionsForControlEvents, while the
 * setters called from code change state without sending events. ScrollView treats its bounds
 * origin as the content offset, clamps drags and scrolls between minus the top inset and the
 * bottom of the content, and reports to a weakly held delegate. Button looks up titles, colours
 * and images for the exact state first and falls back to Normal.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/Image.h"
#include "platform/ui/Render.h"

namespace platform::ui {

// --- Label

Size Label::sizeThatFits(Size s) const {
    // A non-positive width falls back to the frame's width; only the multi-line branch uses w.
    double w = s.width > 0 ? s.width : frame().width();
    // A single-line label reports the unwrapped text width and ignores the width it is offered.
    if (lines_ == 1) return {textWidth(text_, font_), font_.lineHeight()};
    Size m = measureText(text_, font_, w, LineBreakMode::WordWrap);
    // A positive line count caps the height, e.g. 3 lines at a line height of 20 caps it at 60; 0
    // keeps the whole wrapped height.
    if (lines_ > 0) m.height = std::min(m.height, font_.lineHeight() * lines_);
    return m;
}

std::string Label::shownText() const {
    // Empty text stays empty, so a colour mark never shows alone.
    return text_.empty() ? text_ : text_ + colorMark(textColor_);
}

void Label::render(RenderContext& ctx) const {
    // An empty label writes no line, but its subviews are still rendered.
    if (!text_.empty()) ctx.line(shownText());
    renderSubviews(ctx);
}

// --- ImageView

ImageView::ImageView(std::shared_ptr<Image> image) : image_(std::move(image)) {
    setUserInteractionEnabled(false);
    // Without an image the frame stays as the base View left it.
    if (image_) setFrame({0, 0, image_->pointWidth(), image_->pointHeight()});
}

void ImageView::render(RenderContext& ctx) const {
    // Without an accessibility label the image writes nothing of its own.
    if (!accessibilityLabel().empty()) ctx.line("(image: " + accessibilityLabel() + ")");
    renderSubviews(ctx);
}

// --- ScrollView

void ScrollView::setContentOffset(Point p, bool animated) {
    // The bounds are set before didScroll and the delegate run, so both read the new offset; no
    // clamping happens here, so callers clamp.
    Rect b = bounds();
    b.origin = p;
    setBounds(b);
    didScroll();
    if (auto d = scrollDelegate()) d->scrollViewDidScroll(*this);
    if (animated) {
        // Only an animated move schedules the end-of-animation callback, 0.3 s later on the main
        // run loop.
        RunLoop::main().after(0.3, bindWeak(this, &ScrollView::endScrollingAnimation));
    }
}

void ScrollView::endScrollingAnimation() {
    if (auto d = scrollDelegate()) d->scrollViewDidEndScrollingAnimation(*this);
}

double ScrollView::maximumContentOffsetY() const {
    // Example: content height 1000, bottom inset 20, bounds height 400 and top inset 10 give 620;
    // content shorter than the view gives -10, the top limit.
    return std::max(-contentInset_.top, contentSize_.height + contentInset_.bottom - bounds().height());
}

void ScrollView::render(RenderContext& ctx) const {
    // With wholeContent every subview is rendered and nothing is counted as off-screen.
    if (ctx.options.wholeContent) {
        renderSubviews(ctx);
        return;
    }
    Rect shown = bounds();
    int above = 0, below = 0;
    std::vector<const View*> inside;
    for (auto& sv : subviews()) {
        // Hidden or nearly transparent subviews are neither counted nor rendered.
        if (sv->isHidden() || sv->alpha() < 0.01) continue;
        Rect f = sv->frame();
        // Empty frames always count as inside, and a frame that ends exactly at the top edge
        // counts as above. Example: with bounds y 100..500, a frame at 0..100 is above and one at
        // 500..540 is below.
        if (!f.isEmpty() && f.maxY() <= shown.minY())
            ++above;
        else if (!f.isEmpty() && f.minY() >= shown.maxY())
            ++below;
        else
            inside.push_back(sv.get());
    }
    if (above > 0) ctx.line("… " + std::to_string(above) + " more above");
    for (auto* sv : inside) renderSubview(ctx, *sv);
    if (below > 0) ctx.line("… " + std::to_string(below) + " more below");
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
    Point off = contentOffset();
    double h = bounds().height();
    double y = off.y;
    // A rect above the visible part is aligned to the top, one below is aligned to the bottom.
    // Example: offset 0, height 400 and rect 450..500 give y = 100. When a rect is taller than the
    // view, the top alignment wins.
    if (r.minY() < off.y)
        y = r.minY();
    else if (r.maxY() > off.y + h)
        y = r.maxY() - h;
    // Unlike maximumContentOffsetY this floors at 0. With content 100 and height 400, y is clamped
    // to between minus the top inset and 0.
    double maxY = std::max(0.0, contentSize_.height + contentInset_.bottom - h);
    y = std::clamp(y, -contentInset_.top, std::max(-contentInset_.top, maxY));
    // If the offset is unchanged, no move happens and no delegate call is made.
    if (y != off.y) setContentOffset({off.x, y}, animated);
}

void ScrollView::drag(double dy) {
    // A disabled scroll view makes no delegate calls at all.
    if (!scrollEnabled_) return;
    auto d = scrollDelegate();
    if (d) d->scrollViewWillBeginDragging(*this);
    Point off = contentOffset();
    double maxY = std::max(0.0, contentSize_.height + contentInset_.bottom - bounds().height());
    setContentOffset({off.x, std::clamp(off.y + dy, -contentInset_.top, std::max(-contentInset_.top, maxY))});
    // The delegate is fetched again because it is held weakly and may be gone after the earlier
    // callbacks; decelerate is always false.
    if ((d = scrollDelegate())) d->scrollViewDidEndDragging(*this, false);
}

void ScrollView::scrollToTop() {
    auto d = scrollDelegate();
    // scrollsToTop off wins before the delegate is asked, and the delegate can veto the scroll.
    if (!scrollsToTop_) return;
    if (d && !d->scrollViewShouldScrollToTop(*this)) return;
    // The top is minus the top inset, so the first content sits just below the inset.
    setContentOffset({contentOffset().x, -contentInset_.top});
    if ((d = scrollDelegate())) d->scrollViewDidScrollToTop(*this);
}

// --- ActivityIndicatorView

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style)
    : View(Rect{0, 0, style == ActivityIndicatorStyle::WhiteLarge ? 37.0 : 20.0,
                style == ActivityIndicatorStyle::WhiteLarge ? 37.0 : 20.0}),
      style_(style) {
    // The base frame is 37×37 for WhiteLarge and 20×20 for the other styles, and touches pass
    // through.
    setUserInteractionEnabled(false);
}

void ActivityIndicatorView::render(RenderContext& ctx) const {
    // A stopped spinner that hides when stopped writes nothing, and its subviews are never
    // rendered.
    if (animating_)
        ctx.line("(spinning)");
    else if (!hidesWhenStopped_)
        ctx.line("(spinner)");
}

// --- Control

int Control::addTarget(Action action, unsigned events) {
    // Ids start at 1 and only increase, so removing an old id can never remove a newer target.
    int id = nextId_++;
    targets_.push_back({id, events, std::move(action)});
    return id;
}

int Control::addTarget(std::function<void()> action, unsigned events) {
    // Wraps a sender-less function; an empty one is ignored when the event fires.
    return addTarget(Action([action = std::move(action)](Control&) {
                         if (action) action();
                     }),
                     events);
}

void Control::removeTarget(int id) {
    // An unknown id removes nothing.
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [id](const Target& t) { return t.id == id; }),
                   targets_.end());
}

void Control::removeAllTargets() {
    targets_.clear();
}

void Control::sendActionsForControlEvents(unsigned events) {
    // keep holds this control alive while actions run, and the copy lets actions add or remove
    // targets without breaking the loop. A target removed during a send still runs in that send.
    auto keep = shared_from_this();
    auto copy = targets_;
    for (auto& t : copy)
        if ((t.events & events) && t.action) t.action(*this);
}

bool Control::hasActionsFor(unsigned events) const {
    for (auto& t : targets_)
        if (t.events & events) return true;
    return false;
}

unsigned Control::state() const {
    // Flags combine, so a disabled, selected control reports both bits.
    unsigned s = ControlState::Normal;
    if (!enabled_) s |= ControlState::Disabled;
    if (selected_) s |= ControlState::Selected;
    if (highlighted_) s |= ControlState::Highlighted;
    return s;
}

void Control::userTap() {
    if (!enabled_) return;
    // These are two sends, so a target registered for both events runs twice per tap.
    sendActionsForControlEvents(ControlEvent::TouchDown);
    sendActionsForControlEvents(ControlEvent::TouchUpInside);
}

std::shared_ptr<View> Control::hitTest(Point p) {
    auto hit = View::hitTest(p);
    // A control takes touches over its subviews (a button's label and picture).
    if (hit && hit.get() != this && !std::dynamic_pointer_cast<Control>(hit)) return shared_from_this();
    return hit;
}

// --- Button

Button::Button(ButtonType type, Rect frame) : Control(frame), type_(type) {
    // Only system types with an empty frame get the 18×19 size at their origin; a given non-empty
    // frame is kept.
    if (type == ButtonType::InfoLight || type == ButtonType::InfoDark || type == ButtonType::DetailDisclosure ||
        type == ButtonType::ContactAdd) {
        if (frame.isEmpty()) setFrame({frame.x(), frame.y(), 18, 19});
    }
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
    // nullopt removes the entry, so the state falls back to Normal again.
    if (title)
        titles_[state] = *title;
    else
        titles_.erase(state);
}

std::optional<std::string> Button::titleForState(unsigned state) const {
    // The lookup is exact: combined bits such as Selected|Highlighted need their own entry,
    // otherwise the Normal value is used.
    auto it = titles_.find(state);
    if (it != titles_.end()) return it->second;
    it = titles_.find(ControlState::Normal);
    if (it != titles_.end()) return it->second;
    return std::nullopt;
}

void Button::setTitleColor(Color c, unsigned state) {
    // Colours cannot be removed, only overwritten.
    titleColors_[state] = c;
}

std::optional<Color> Button::titleColorForState(unsigned state) const {
    auto it = titleColors_.find(state);
    if (it != titleColors_.end()) return it->second;
    it = titleColors_.find(ControlState::Normal);
    if (it != titleColors_.end()) return it->second;
    return std::nullopt;
}

void Button::setImage(std::shared_ptr<Image> img, unsigned state) {
    if (img)
        images_[state] = std::move(img);
    else
        images_.erase(state);
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const {
    auto it = images_.find(state);
    if (it != images_.end()) return it->second;
    it = images_.find(ControlState::Normal);
    return it != images_.end() ? it->second : nullptr;
}

void Button::setBackgroundImage(std::shared_ptr<Image> img, unsigned state) {
    if (img)
        backgroundImages_[state] = std::move(img);
    else
        backgroundImages_.erase(state);
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
    auto it = backgroundImages_.find(state);
    if (it != backgroundImages_.end()) return it->second;
    it = backgroundImages_.find(ControlState::Normal);
    return it != backgroundImages_.end() ? it->second : nullptr;
}

std::string Button::currentTitle() const {
    // Returns an empty string when neither the state nor Normal has a title.
    return titleForState(state()).value_or("");
}
std::shared_ptr<Image> Button::currentImage() const {
    return imageForState(state());
}

std::string Button::driverText() const {
    std::string t = currentTitle();
    if (!t.empty()) return t;
    if (!accessibilityLabel().empty()) return accessibilityLabel();
    switch (type_) {
    case ButtonType::InfoLight:
    case ButtonType::InfoDark: return "i";
    case ButtonType::ContactAdd: return "+";
    case ButtonType::DetailDisclosure: return ">";
    default: return "";
    }
}

void Button::render(RenderContext& ctx) const {
    std::string t = driverText();
    // Example output: "[Save ✓, disabled]", or "[image]" / "[button]" when no text is found.
    if (t.empty()) t = currentImage() ? "image" : "button";
    std::string s = "[" + t;
    if (isSelected()) s += " ✓";
    if (!isEnabled()) s += ", disabled";
    ctx.line(s + "]");
}

// --- Switch

void Switch::setOn(bool on, bool animated) {
    (void)animated;
    // Setting the value from code sends no event, and animated has no effect.
    on_ = on;
}

void Switch::userTap() {
    if (!isEnabled()) return;
    // The flip happens before the send, so actions read the new value.
    on_ = !on_;
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::render(RenderContext& ctx) const {
    std::string s = on_ ? "(ON)" : "(off)";
    if (!accessibilityLabel().empty()) s = accessibilityLabel() + " " + s;
    if (!isEnabled()) s += " disabled";
    ctx.line(s);
}

// --- SegmentedControl

SegmentedControl::SegmentedControl(std::vector<std::string> items, Rect frame)
    : Control(frame), titles_(std::move(items)), enabled_(titles_.size(), true) {}

void SegmentedControl::setTitle(const std::string& title, std::size_t segment) {
    // An out-of-range index is ignored.
    if (segment < titles_.size()) titles_[segment] = title;
}

std::string SegmentedControl::titleForSegment(std::size_t segment) const {
    return segment < titles_.size() ? titles_[segment] : std::string();
}

void SegmentedControl::insertSegment(const std::string& title, std::size_t at, bool) {
    // An index past the end appends.
    at = std::min(at, titles_.size());
    titles_.insert(titles_.begin() + static_cast<std::ptrdiff_t>(at), title);
    enabled_.insert(enabled_.begin() + static_cast<std::ptrdiff_t>(at), true);
    // A selection at or after the insertion point shifts so the same segment stays selected;
    // kNoSegment (-1) is never shifted.
    if (selected_ >= static_cast<int>(at)) ++selected_;
}

void SegmentedControl::removeSegment(std::size_t at, bool) {
    if (at >= titles_.size()) return;
    titles_.erase(titles_.begin() + static_cast<std::ptrdiff_t>(at));
    enabled_.erase(enabled_.begin() + static_cast<std::ptrdiff_t>(at));
    // Removing the selected segment clears the selection, and later segments shift down by one.
    if (selected_ == static_cast<int>(at))
        selected_ = kNoSegment;
    else if (selected_ > static_cast<int>(at))
        --selected_;
}

void SegmentedControl::removeAllSegments() {
    titles_.clear();
    enabled_.clear();
    selected_ = kNoSegment;
}

void SegmentedControl::setEnabledForSegment(bool enabled, std::size_t segment) {
    if (segment < enabled_.size()) enabled_[segment] = enabled;
}

bool SegmentedControl::isEnabledForSegment(std::size_t segment) const {
    // An out-of-range index counts as disabled, so taps on missing segments are rejected.
    return segment < enabled_.size() && enabled_[segment];
}

bool SegmentedControl::userTapSegment(std::size_t segment) {
    if (!isEnabled() || !isEnabledForSegment(segment)) return false;
    // changed is computed before the momentary reset; a momentary control ignores it and always
    // sends.
    bool changed = selected_ != static_cast<int>(segment);
    if (momentary_) {
        selected_ = kNoSegment;
        sendActionsForControlEvents(ControlEvent::ValueChanged);
        return true;
    }
    selected_ = static_cast<int>(segment);
    if (changed) sendActionsForControlEvents(ControlEvent::ValueChanged);
    return true;
}

void SegmentedControl::render(RenderContext& ctx) const {
    std::string s;
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        if (i) s += " | ";
        // Example: "Segments: One | *Two* | Three" when segment 1 is selected.
        s += static_cast<int>(i) == selected_ ? "*" + titles_[i] + "*" : titles_[i];
    }
    ctx.line("Segments: " + s);
}

// --- Slider

void Slider::setValue(double v, bool) {
    // The upper bound is at least min_, which keeps std::clamp valid; with min above max the value
    // pins to min_. Example: range 0..1 and v 1.5 give 1.
    value_ = std::clamp(v, min_, std::max(min_, max_));
}

void Slider::userSetValue(double v) {
    if (!isEnabled()) return;
    setValue(v);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

double Slider::valueAt(const Touch& t) const {
    double w = bounds().width();
    double x = t.locationInView(this).x;
    // Example: width 200 and x 50 give f 0.25, which maps 0..10 to 2.5. Points beyond the ends
    // clamp, and a zero width gives the minimum.
    double f = w > 0 ? std::clamp(x / w, 0.0, 1.0) : 0;
    return min_ + f * (max_ - min_);
}

void Slider::touchesBegan(const Touch& t) {
    if (!isEnabled()) return;
    sendActionsForControlEvents(ControlEvent::TouchDown);
    setValue(valueAt(t));
    // A non-continuous slider reports the value only when the touch ends.
    if (continuous_) sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Slider::touchesMoved(const Touch& t) {
    if (!isEnabled()) return;
    setValue(valueAt(t));
    if (continuous_) sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Slider::touchesEnded(const Touch& t) {
    if (!isEnabled()) return;
    setValue(valueAt(t));
    // Both bits go in one send, so an action registered for both runs once.
    sendActionsForControlEvents(continuous_ ? ControlEvent::TouchUpInside
                                            : ControlEvent::ValueChanged | ControlEvent::TouchUpInside);
}

void Slider::render(RenderContext& ctx) const {
    char b[96];
    std::snprintf(b, sizeof b, "Slider %.2f (%.2f–%.2f)", value_, min_, max_);
    std::string s = b;
    if (!accessibilityLabel().empty()) s = accessibilityLabel() + ": " + s;
    ctx.line(s);
}

// --- DatePicker

void DatePicker::setDate(double seconds, bool) {
    if (min_) seconds = std::max(seconds, *min_);
    // The minimum is applied first and the maximum after it, so when min exceeds max the maximum
    // wins.
    if (max_) seconds = std::min(seconds, *max_);
    date_ = seconds;
}

std::string DatePicker::pattern() const {
    switch (mode_) {
    case DatePickerMode::Date: return "yyyy-MM-dd";
    case DatePickerMode::Time:
    // The count-down shares "HH:mm", but text() formats its duration separately.
    case DatePickerMode::CountDownTimer: return "HH:mm";
    case DatePickerMode::DateAndTime: break;
    }
    return "yyyy-MM-dd HH:mm";
}

std::string DatePicker::text() const {
    if (mode_ == DatePickerMode::CountDownTimer) {
        char b[32];
        auto minutes = static_cast<long>(countDown_ / 60);
        // Example: 5400 s is 90 minutes, shown as "01:30"; leftover seconds are truncated.
        std::snprintf(b, sizeof b, "%02ld:%02ld", minutes / 60, minutes % 60);
        return b;
    }
    return formatDate(date_, pattern(), zone_);
}

void DatePicker::userSetDate(double seconds) {
    if (!isEnabled()) return;
    // The step is in seconds, and the setter keeps the interval at 1 or more. Example: interval 5
    // turns 1000 s into round(3.33) × 300 = 900.
    double step = 60.0 * minuteInterval_;
    if (mode_ == DatePickerMode::CountDownTimer) {
        countDown_ = std::max(0.0, std::round(seconds / step) * step);
    } else {
        // Date mode is not rounded. The limits apply through setDate, but the count-down is
        // bounded only below by 0.
        if (mode_ != DatePickerMode::Date) seconds = std::round(seconds / step) * step;
        setDate(seconds);
    }
    // ValueChanged is sent even when the value did not change.
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

Result DatePicker::userSetDateText(const std::string& text) {
    if (!isEnabled()) return Result::failure("the date picker is disabled");
    if (mode_ == DatePickerMode::CountDownTimer || mode_ == DatePickerMode::Time) {
        int h = -1, m = -1;
        char end = 0;
        // The trailing %c makes any extra character produce 3 fields, so "12:30x" fails; hours
        // stop at 23, so the longest count-down is 23:59.
        if (std::sscanf(text.c_str(), "%d:%d%c", &h, &m, &end) != 2 || h < 0 || h > 23 || m < 0 || m > 59)
            return Result::failure("\"" + text + "\" is not a time (HH:mm)");
        if (mode_ == DatePickerMode::CountDownTimer) {
            userSetDate(h * 3600.0 + m * 60.0);
            return Result::success();
        }
        // Formatting and reparsing the current date gives the start of its day in the picker's
        // zone, and the typed time is added to it.
        auto day = parseDate(formatDate(date_, "yyyy-MM-dd", zone_), "yyyy-MM-dd", zone_);
        if (!day) return Result::failure("the picker's date cannot be read");
        userSetDate(*day + h * 3600.0 + m * 60.0);
        return Result::success();
    }
    // The other modes read the whole text with the mode's pattern.
    auto d = parseDate(text, pattern(), zone_);
    if (!d) return Result::failure("\"" + text + "\" is not a date (" + pattern() + ")");
    userSetDate(*d);
    return Result::success();
}

void DatePicker::render(RenderContext& ctx) const {
    std::string s = (mode_ == DatePickerMode::CountDownTimer ? "Count-down: " : "Date picker: ") + text();
    if (!accessibilityLabel().empty()) s = accessibilityLabel() + ": " + s;
    if (!isEnabled()) s += " disabled";
    ctx.line(s);
}

}  // namespace platform::ui
