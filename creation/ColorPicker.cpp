/*
 * Builds a colour picker from a hue and saturation wheel and a vertical brightness slider, and
 * supplies the HSV arithmetic they share. A touch on the wheel or the slider turns its position
 * into hue, saturation or brightness and sends ValueChanged. The CMColorPicker that contains them
 * catches that through the part's superview, combines the wheel's hue and saturation with the
 * slider's brightness into an opaque colour, and shows it back on every part with
 * setSelectedColor. Showing a colour from code goes the other way: hsvFromRGB splits it, the
 * knobs, track gradient and disc follow, and no event is sent.
 */
#include "creation/ColorPicker.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "platform/media/ColorArchive.h"
#include "platform/media/Drawing.h"
#include "platform/ui/Render.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

// A full turn in radians; hues are stored as fractions of it.
constexpr double kTwoPi = 2 * std::numbers::pi;

// Values below 0 give 0 and values above 1 give 1; e.g. 1.3 gives 1 and −0.2 gives 0.
double unitClamp(double v) {
    if (!(v >= 0)) return 0;  // not a number too
    return v > 1 ? 1 : v;
}

// The wheel picture: every point of the disc in the colour of its hue and saturation at full
// brightness, as the wheel maps touches (the rim antialiased, outside transparent).
class WheelPictureView : public ui::View {
public:
    // The picture takes no touches of its own; the wheel control that contains it does the
    // tracking.
    explicit WheelPictureView(Rect frame) : View(frame) {
        setUserInteractionEnabled(false);
        setBackgroundColor(Color::clear());
    }

    // Renders the disc pixel by pixel at the context's device scale into an offscreen ARGB32
    // image, then paints that image at one image pixel per device pixel. E.g. at scale 2 a
    // 200-point rect gives a 400 × 400 image, and pixel (i, j) has its centre at ((i + 0.5) / 2,
    // (j + 0.5) / 2) in points.
    void drawRect(platform::BitmapContext& ctx, const Rect& rect) const override {
        const double scale = ctx.scale();
        const int width = static_cast<int>(std::ceil(rect.width() * scale));
        const int height = static_cast<int>(std::ceil(rect.height() * scale));
        // An empty rect draws nothing.
        if (width <= 0 || height <= 0) return;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        // When cairo cannot create the image it returns an error surface, which still has to be
        // destroyed.
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return;
        }
        // Cairo needs a flush before its image data is written directly and mark_dirty afterwards,
        // so that its own view of the pixels matches what was written.
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // The radius comes from the width alone, so the disc fills a square rect; the centre is in
        // points relative to the rect's origin.
        const double cx = rect.width() / 2, cy = rect.height() / 2, radius = rect.width() / 2;
        for (int j = 0; j < height; ++j) {
            // Rows are stride bytes apart, which can be more than 4 × width, so each row pointer
            // is computed from the stride.
            auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(j) * stride);
            const double y = (j + 0.5) / scale;
            for (int i = 0; i < width; ++i) {
                const double x = (i + 0.5) / scale;
                const double distance = std::hypot(x - cx, y - cy);
                // Antialiasing over about one device pixel: a pixel centre exactly on the rim gets
                // 0.5, one half a device pixel or more inside gets 1, and one half a device pixel
                // or more outside gets 0.
                const double coverage = unitClamp((radius - distance) * scale + 0.5);
                if (coverage <= 0) {
                    row[i] = 0;
                    continue;
                }
                double angle = std::atan2(cy - y, x - cx);  // y grows downwards: counter-clockwise
                // atan2 returns −π..π, so the lower half is moved up by a turn to keep angle /
                // kTwoPi in 0..1; e.g. straight below the centre, −π/2 becomes 3π/2, which is hue
                // 0.75.
                if (angle < 0) angle += kTwoPi;
                // Saturation grows linearly from 0 at the centre to 1 at the rim and is capped for
                // the antialiased pixels just past it. Brightness is always 1, matching hsvAtPoint
                // and knobCentreFor.
                const Color c = colorFromHSV({angle / kTwoPi, std::min(distance / radius, 1.0), 1.0});
                auto byte = [coverage](double component) {
                    // Cairo's ARGB32 is premultiplied, so each colour byte is scaled by the
                    // coverage as well as the alpha; e.g. full red at coverage 0.5 is alpha 128
                    // and red 128.
                    return static_cast<uint32_t>(std::lround(component * coverage * 255));
                };
                // Cairo stores ARGB32 as native-endian 32-bit words with alpha in the top byte, so
                // the word is put together by shifts; byte(1) is the alpha, which is just the
                // coverage.
                row[i] = byte(1) << 24 | byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
            }
        }
        cairo_surface_mark_dirty(surface);
        cairo_t* cr = ctx.cairo();
        cairo_save(cr);
        cairo_translate(cr, rect.x(), rect.y());
        // Undoing the device scale makes one image pixel cover one device pixel, so the image is
        // not resampled.
        cairo_scale(cr, 1 / scale, 1 / scale);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(surface);
    }
    std::string className() const override { return "ColorWheelPicture"; }
};

// The wheel's knob: a ring with a dark outline, open in the middle so the colour under it shows.
class WheelKnobView : public ui::View {
public:
    // An 18-point square, so the outer ring of radius 8, whose 1-point stroke reaches 8.5, stays
    // inside the bounds.
    WheelKnobView() : View(Rect(0, 0, 18, 18)) {
        setUserInteractionEnabled(false);
        setBackgroundColor(Color::clear());
    }
    void drawRect(platform::BitmapContext& ctx, const Rect& rect) const override {
        cairo_t* cr = ctx.cairo();
        const double cx = rect.x() + rect.width() / 2, cy = rect.y() + rect.height() / 2;
        cairo_new_path(cr);
        // Three concentric strokes: a dark ring at radius 8 (7.5 to 8.5), a white band 2.5 wide
        // centred at 6.25 (5 to 7.5) and a dark ring at 4.5 (4 to 5). The bands touch, and
        // everything inside radius 4 is left open.
        cairo_arc(cr, cx, cy, 8, 0, kTwoPi);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_arc(cr, cx, cy, 6.25, 0, kTwoPi);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        cairo_arc(cr, cx, cy, 4.5, 0, kTwoPi);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    std::string className() const override { return "ColorWheelKnob"; }
};

// The slider's knob: a bar across the slider with arrows pointing at the track.
class SliderKnobView : public ui::View {
public:
    // As wide as the slider (38), so the arrows sit at the slider's edges; placeKnob centres it
    // horizontally.
    SliderKnobView() : View(Rect(0, 0, 38, 12)) {
        setUserInteractionEnabled(false);
        setBackgroundColor(Color::clear());
    }
    void drawRect(platform::BitmapContext& ctx, const Rect& rect) const override {
        cairo_t* cr = ctx.cairo();
        const double x0 = rect.x(), y0 = rect.y(), w = rect.width(), h = rect.height(), cy = y0 + h / 2;
        // The bar over the track: white with a dark outline.
        cairo_rectangle(cr, x0 + 4.5, cy - 2.5, w - 9, 5);
        cairo_set_source_rgb(cr, 1, 1, 1);
        // fill_preserve keeps the rectangle path, so the same outline is stroked after the white
        // fill.
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // Arrows at both ends.
        for (int side = 0; side < 2; ++side) {
            // The left arrow's back is on the left edge with its tip 6 points in, and the right
            // arrow mirrors it; both triangles span the knob's full height.
            const double tip = side == 0 ? x0 + 6 : x0 + w - 6, back = side == 0 ? x0 : x0 + w;
            cairo_move_to(cr, back, y0);
            cairo_line_to(cr, tip, cy);
            cairo_line_to(cr, back, y0 + h);
            cairo_close_path(cr);
        }
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
        // Both triangles were added to one path, so a single fill paints them.
        cairo_fill(cr);
    }
    std::string className() const override { return "ColorSliderKnob"; }
};

// Formats a fraction as a whole percentage, clamped to 0..100; e.g. 0.804 gives 80% and NaN gives
// 0%. lround returns long, hence %ld, and the longest result, 100%, fits the 16-byte buffer.
std::string percent(double fraction) {
    char b[16];
    std::snprintf(b, sizeof b, "%ld%%", std::lround(unitClamp(fraction) * 100));
    return b;
}

}  // namespace

// Cairo centres a stroke on its path, so the rectangle is inset by half the width to keep the
// whole border inside the rect. E.g. with width 1 the path runs at 0.5 and covers exactly the
// outermost row of pixels at scale 1. A width of 0 or less draws nothing.
void strokeLayerBorder(platform::BitmapContext& ctx, const ui::View& view, const Rect& rect) {
    const auto& layer = view.layer();
    if (layer.borderWidth <= 0) return;
    cairo_t* cr = ctx.cairo();
    const double w = layer.borderWidth;
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.x() + w / 2, rect.y() + w / 2, rect.width() - w, rect.height() - w);
    cairo_set_source_rgba(cr, layer.borderColor.red, layer.borderColor.green, layer.borderColor.blue,
                          layer.borderColor.alpha);
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
}

// ---------------------------------------------------------------------------------------------
// Colour arithmetic

double wrapHue(double h) {
    // Infinity minus its floor would be NaN, so non-finite values are answered with 0 first.
    if (!std::isfinite(h)) return 0;
    // Subtracting the floor keeps the fractional part for negative values too: −0.25 − (−1) =
    // 0.75, and 2.5 − 2 = 0.5.
    h -= std::floor(h);
    // A value a hair below a whole turn can round up to 1 (and −0 stays 0).
    return h >= 1 || h <= 0 ? 0 : h;
}

// Inputs are clamped first, so out-of-range and NaN components count as 0 or 1. The smallest
// component picks a pair of sectors i and the signed difference f of the other two, and (i − f /
// (max − min)) / 6 lands in the right sixth. E.g. green (0, 1, 0): red is lowest, f = 1, i = 3,
// and the hue is (3 − 1) / 6 = 1/3.
HSV hsvFromRGB(double red, double green, double blue) {
    const double r = unitClamp(red), g = unitClamp(green), b = unitClamp(blue);
    const double mn = std::min({r, g, b}), mx = std::max({r, g, b});
    // Greys, black and white included, get hue and saturation 0; returning here also avoids
    // dividing by max − min = 0 and, for black, by max = 0.
    if (mx == mn) return {0, 0, mx};
    double f;
    int i;
    // When two components tie for lowest, the first branch in the order r, g, b wins, so pure red
    // takes the g branch.
    if (r == mn) {
        f = g - b;
        i = 3;
    } else if (g == mn) {
        f = b - r;
        i = 5;
    } else {
        f = r - g;
        i = 1;
    }
    // Reds whose blue is lowest come out at a whole turn: the same hue as 0.
    return {wrapHue((i - f / (mx - mn)) / 6), (mx - mn) / mx, mx};
}

// Hue, saturation and brightness are normalised first, so any input gives an opaque colour with
// components in 0..1. The hue is split into six sectors, and i decides which of v, p, q and t go
// to red, green and blue. E.g. hue 1/12 (30°), s 1, v 1: sector 0.5, i 0, f 0.5, p 0, t 0.5,
// giving (1, 0.5, 0).
Color colorFromHSV(const HSV& hsv) {
    const double h = wrapHue(hsv.h), s = unitClamp(hsv.s), v = unitClamp(hsv.v);
    // Zero saturation is grey whatever the hue.
    if (s == 0) return Color::grey(v);
    const double sector = h * 6;
    // The min keeps i at most 5 should h * 6 round up to 6.
    const int i = std::min(static_cast<int>(std::floor(sector)), 5);
    const double f = sector - i;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0: return {v, t, p, 1};
    case 1: return {q, v, p, 1};
    case 2: return {p, v, t, 1};
    case 3: return {p, q, v, 1};
    case 4: return {t, p, v, 1};
    default: return {v, p, q, 1};
    }
}

// ---------------------------------------------------------------------------------------------
// CMColorPickerSliderGradient

CMColorPickerSliderGradient::CMColorPickerSliderGradient(Rect frame) : GradientView(frame) {
    // Square corners and a 1-point black border, which drawRect draws through strokeLayerBorder.
    layer().cornerRadius = 0;
    layer().borderWidth = 1;
    layer().borderColor = Color::black();
    setUserInteractionEnabled(false);
}

void CMColorPickerSliderGradient::setKeyColor(const Color& color) {
    // The key colour comes first and black second; keyColor reads the first back.
    setColors({color, Color::black()});
}

void CMColorPickerSliderGradient::drawRect(platform::BitmapContext& ctx, const Rect& rect) const {
    // The gradient is painted first, so the border lies on top of it.
    GradientView::drawRect(ctx, rect);
    strokeLayerBorder(ctx, *this, rect);
}

// ---------------------------------------------------------------------------------------------
// CMColorPickerBrightnessSlider

CMColorPickerBrightnessSlider::CMColorPickerBrightnessSlider(Rect frame) : Slider(frame) {
    // The range is 1e-11..1 rather than 0..1; setValue clamps to the same range.
    setMaximumValue(1);
    setMinimumValue(kMinimumValue);
    setAccessibilityLabel("Brightness");
    // With the slider's 236-point height, the track runs from y 18 to 218, two points beyond the
    // knob's travel of 20 to 216 at each end, and from x 6 to 32 within the 38-point width.
    gradient_ = std::make_shared<CMColorPickerSliderGradient>(Rect(6, 18, 26, frame.height() - 36));
    addSubview(gradient_);
    // The knob must exist before setValue below, because placeKnob reads its bounds.
    sliderKnobView_ = std::make_shared<SliderKnobView>();
    addSubview(sliderKnobView_);
    setBackgroundColor(Color::clear());
    setUserInteractionEnabled(true);
    // A value set through the kit's slider interface (the driver's setSlider) moves the knob
    // before anyone hears of it.
    addTarget(
        [](ui::Control& sender) {
            // Applying the value again passes it through this class's setValue, which clamps it
            // and moves the knob.
            auto& slider = static_cast<CMColorPickerBrightnessSlider&>(sender);
            slider.setValue(slider.value());
        },
        ui::ControlEvent::ValueChanged);
    // 0 is clamped to 1e-11, so a new slider shows the lowest brightness with the knob at the
    // bottom.
    setValue(0);
    setKeyColor(Color::white());
}

void CMColorPickerBrightnessSlider::setValue(double value) {
    double v = value < 1 ? value : 1;  // not a number gives 1
    // The floor keeps brightness above 0. A brightness of exactly 0 is black, which hsvFromRGB
    // turns into hue and saturation 0, so CMColorPicker's round trip would send the wheel knob to
    // the centre. At 1e-11 the largest component stays nonzero, and hue and saturation survive.
    if (v < kMinimumValue) v = kMinimumValue;
    Slider::setValue(v);
    placeKnob();
}

// Centres the knob horizontally and maps value 1 to y 20 and the lowest value to height − 20,
// rounding the knob's top edge to a whole point. With height 236 and a 12-point knob, value 1
// gives round(−6) + 6 + 20 = 20, value 0.5 gives round(92) + 26 = 118, and the lowest value gives
// 216.
void CMColorPickerBrightnessSlider::placeKnob() {
    const double width = bounds().width(), height = frame().height();
    const Rect knob = sliderKnobView_->bounds();
    const double kw = knob.width(), kh = knob.height();
    // With the knob as wide as the slider (38), this is 19, the middle.
    const double x = std::round((width - kw) / 2) + kw / 2;
    const double y = std::round((1 - value()) * (height - 40) - kh / 2) + kh / 2 + 20;
    sliderKnobView_->setCenter({x, y});
}

void CMColorPickerBrightnessSlider::setKeyColor(const Color& color) {
    gradient_->setKeyColor(color);
}

void CMColorPickerBrightnessSlider::mapPointToBrightness(Point p) {
    // This is the inverse of placeKnob: y 20 gives 1, y 118 gives 0.5 and y 216 gives 0. Points
    // above 20 or below 216 fall outside 0..1 and are clamped by setValue. The event is sent after
    // the value is set, so listeners read the new value.
    setValue(1 - (p.y - 20) / (frame().height() - 40));
    sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
}

void CMColorPickerBrightnessSlider::touchesBegan(const ui::Touch& t) {
    // A disabled slider ignores touches; an enabled one sets the value and sends ValueChanged in
    // each phase.
    if (isEnabled()) mapPointToBrightness(t.locationInView(this));
}

void CMColorPickerBrightnessSlider::touchesMoved(const ui::Touch& t) {
    if (isEnabled()) mapPointToBrightness(t.locationInView(this));
}

void CMColorPickerBrightnessSlider::touchesEnded(const ui::Touch& t) {
    // The end of a touch sets the value once more from its last point and sends another
    // ValueChanged.
    if (isEnabled()) mapPointToBrightness(t.locationInView(this));
}

void CMColorPickerBrightnessSlider::render(ui::RenderContext& ctx) const {
    // E.g. value 0.8 gives "Brightness: 80%"; the lowest value, 1e-11, shows as 0%.
    ctx.line(accessibilityLabel() + ": " + percent(value()));
}

// ---------------------------------------------------------------------------------------------
// CMColorPickerHSWheel

CMColorPickerHSWheel::CMColorPickerHSWheel(Point origin) : Control(Rect(origin.x, origin.y, 204, 204)) {
    setAccessibilityLabel("Color Wheel");
    setBackgroundColor(Color::clear());
    // The picture is inset 2 points in the 204-point control, so its centre (100, 100) in its own
    // coordinates is (102, 102) in the wheel's.
    wheelImageView_ = std::make_shared<WheelPictureView>(Rect(2, 2, 200, 200));
    wheelImageView_->setContentMode(ui::ContentMode::TopLeft);
    addSubview(wheelImageView_);
    wheelKnobView_ = std::make_shared<WheelKnobView>();
    addSubview(wheelKnobView_);
    setUserInteractionEnabled(true);
    // setCurrentHSV moves the knob, so it runs only after the picture and the knob exist; hue 0
    // and saturation 0 put the knob at the centre.
    setCurrentHSV({0, 0, 1});
    // Half the 204-point side, which drawRect also uses as the disc's radius.
    layer().cornerRadius = 102;
}

void CMColorPickerHSWheel::setCurrentHSV(const HSV& hsv) {
    // Brightness is fixed at 1 whatever is passed in, because the wheel shows only hue and
    // saturation.
    currentHSV_ = {wrapHue(hsv.h), unitClamp(hsv.s), 1.0};
    wheelKnobView_->setCenter(knobCentreFor(currentHSV_));
}

// Works in the picture's own bounds (centre (100, 100), radius 100), then adds the picture's frame
// origin (2, 2) to get the wheel's coordinates. The knob's top-left corner is rounded to a whole
// point. E.g. hue 0 and saturation 1 give x = round(200 − 9) + 9 + 2 = 202 and y = round(100 − 9)
// + 9 + 2 = 102; hue 0.25 gives (102, 2), the top.
Point CMColorPickerHSWheel::knobCentreFor(const HSV& hsv) const {
    const Rect b = wheelImageView_->bounds(), f = wheelImageView_->frame();
    const double cx = b.midX(), cy = b.midY(), radius = b.width() / 2;
    const double a = kTwoPi * wrapHue(hsv.h), d = radius * unitClamp(hsv.s);
    const Rect knob = wheelKnobView_->bounds();
    const double kw = knob.width(), kh = knob.height();
    // The sine is subtracted because y grows downwards, which keeps the hues counter-clockwise as
    // in the picture.
    return {std::round(cx + std::cos(a) * d - kw / 2) + kw / 2 + f.x(),
            std::round(cy - std::sin(a) * d - kh / 2) + kh / 2 + f.y()};
}

// Folds the point into the first quadrant with absolute offsets, takes atan(dy / dx) there, then
// mirrors it. E.g. (100, 200), straight below the centre: dx 0, dy 100, atan(∞) = π/2, then below
// the centre it becomes 3π/2, which is hue 0.75. (200, 100) gives 0, full red.
HSV CMColorPickerHSWheel::hsvAtPoint(Point p) const {
    const Rect b = wheelImageView_->bounds();
    const double cx = b.midX(), cy = b.midY(), radius = b.width() / 2;
    const double dx = std::abs(p.x - cx), dy = std::abs(p.y - cy);
    double angle = std::atan(dy / dx);
    if (std::isnan(angle)) angle = 0;  // exactly at the centre
    if (p.x < cx) angle = std::numbers::pi - angle;
    // A point below and left of the centre is mirrored twice; e.g. dx = dy gives π/4, then 3π/4,
    // then 5π/4, which is hue 0.625.
    if (p.y > cy) angle = kTwoPi - angle;
    const double distance = std::sqrt(dx * dx + dy * dy);
    double s = unitClamp(distance / radius);  // beyond the rim: the rim's saturation
    // Within 10 points of the centre, a tenth of the 100-point radius, the touch gives saturation
    // 0.
    if (distance < kCentreDeadZone) s = 0;
    // wrapHue turns an angle that rounds up to a full turn into hue 0.
    return {wrapHue(angle / kTwoPi), s, 1.0};
}

void CMColorPickerHSWheel::mapPointToColor(Point p) {
    // The knob moves before the event, so listeners that read hue() and saturation() get the
    // touched values.
    setCurrentHSV(hsvAtPoint(p));
    sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
}

void CMColorPickerHSWheel::setDiscColor(const Color& color) {
    discColor_ = color;
    // drawRect paints the disc, so the wheel must be redrawn for the new colour.
    setNeedsDisplay();
}

void CMColorPickerHSWheel::touchesBegan(const ui::Touch& t) {
    // Only a touch that begins on the wheel picture's square is tracked.
    tracking_ = isEnabled() && wheelImageView_->frame().contains(t.locationInView(this));
    // The square test is done in the wheel's coordinates, where the picture's frame lies; the hue
    // is then read in the picture's own coordinates.
    if (tracking_) mapPointToColor(t.locationInView(wheelImageView_.get()));
}

void CMColorPickerHSWheel::touchesMoved(const ui::Touch& t) {
    // Once tracking has started, moves are followed even outside the wheel, and hsvAtPoint caps
    // their saturation at the rim.
    if (tracking_) mapPointToColor(t.locationInView(wheelImageView_.get()));
}

void CMColorPickerHSWheel::touchesEnded(const ui::Touch& /*t*/) {
    // The end of a touch only stops tracking; unlike the slider, the wheel does not map the end
    // point again.
    tracking_ = false;
}

void CMColorPickerHSWheel::touchesCancelled(const ui::Touch& /*t*/) {
    tracking_ = false;
}

void CMColorPickerHSWheel::drawRect(platform::BitmapContext& ctx, const Rect& rect) const {
    // The disc behind the picture (the layer's corner radius makes the background round).
    cairo_t* cr = ctx.cairo();
    // Taking the smaller of the corner radius and half the rect keeps the disc inside the rect; in
    // the 204-point wheel the radius is 102.
    const double radius = std::min({layer().cornerRadius, rect.width() / 2, rect.height() / 2});
    cairo_new_path(cr);
    cairo_arc(cr, rect.x() + rect.width() / 2, rect.y() + rect.height() / 2, radius, 0, kTwoPi);
    // The disc keeps the colour's alpha, so a translucent colour set with userSelectColor is drawn
    // translucent.
    cairo_set_source_rgba(cr, discColor_.red, discColor_.green, discColor_.blue, discColor_.alpha);
    cairo_fill(cr);
}

void CMColorPickerHSWheel::render(ui::RenderContext& ctx) const {
    char b[64];
    // h is below 1, so lround(h * 360) is at most 360, and % 360 turns that rounding case into 0°;
    // e.g. h 1/12 gives 30°.
    std::snprintf(b, sizeof b, ": hue %ld°, saturation ", std::lround(currentHSV_.h * 360) % 360);
    ctx.line(accessibilityLabel() + b + percent(currentHSV_.s));
}

// ---------------------------------------------------------------------------------------------
// CMColorPicker

CMColorPicker::CMColorPicker(Point origin) : Control(Rect(origin.x, origin.y, kWidth, kHeight)) {
    setBackgroundColor(Color::clear());
    // The parts report to the control they are in (their superview), so nothing outlives it.
    colorWheel_ = std::make_shared<CMColorPickerHSWheel>(Point{16, 16});
    // The targets are added before addSubview. The lambdas look the picker up only when they fire,
    // and a part whose superview is not a CMColorPicker sends to no one.
    colorWheel_->addTarget(
        [](ui::Control& wheel) {
            if (auto picker = std::dynamic_pointer_cast<CMColorPicker>(wheel.superview()))
                picker->colorWheelColorChanged();
        },
        ui::ControlEvent::ValueChanged);
    addSubview(colorWheel_);
    // The slider spans x 240 to 278 and 236 of the control's 240 points of height.
    brightnessSlider_ = std::make_shared<CMColorPickerBrightnessSlider>(Rect(240, 0, 38, 236));
    brightnessSlider_->addTarget(
        [](ui::Control& slider) {
            if (auto picker = std::dynamic_pointer_cast<CMColorPicker>(slider.superview())) picker->brightnessChanged();
        },
        ui::ControlEvent::ValueChanged);
    addSubview(brightnessSlider_);
    // Runs last because it updates both parts: the wheel knob at the centre, the slider at the top
    // and the track's key colour white.
    setSelectedColor(Color::white());
}

std::shared_ptr<CMColorPicker> CMColorPicker::initAtOrigin(Point origin) {
    return std::make_shared<CMColorPicker>(origin);
}

std::shared_ptr<CMColorPicker> CMColorPicker::initWithFrame(const Rect& frame) {
    // Only the origin is used; the size is always kWidth × kHeight.
    return std::make_shared<CMColorPicker>(frame.origin);
}

void CMColorPicker::setSelectedColor(const Color& color) {
    // The colour is stored as given, alpha included, while the parts get only its hue, saturation
    // and brightness. E.g. orange (1, 0.5, 0) gives (1/12, 1, 1): the knob at 30° on the rim and
    // the slider at the top.
    selectedColor_ = color;
    const HSV hsv = hsvFromRGB(color.red, color.green, color.blue);
    colorWheel_->setCurrentHSV(hsv);
    // Black's brightness of 0 is raised to 1e-11 by the slider, and any grey puts the wheel knob
    // at the centre.
    brightnessSlider_->setValue(hsv.v);
    // The track fades from the same hue and saturation at full brightness.
    brightnessSlider_->setKeyColor(colorFromHSV({hsv.h, hsv.s, 1}));
    colorWheel_->setDiscColor(color);
}

void CMColorPicker::setSelectedColor(const Color& color, bool animated) {
    if (!animated) {
        setSelectedColor(color);
        return;
    }
    // Runs the same update inside a 0.2-second animation.
    ui::View::animate(0.2, [this, color] { setSelectedColor(color); });
}

void CMColorPicker::userSelectColor(const Color& color) {
    // Unlike setSelectedColor on its own, this announces the change, and the colour keeps its
    // alpha.
    setSelectedColor(color);
    sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
}

// The wheel and the slider lead to the same recomputation, because either change needs the colour
// rebuilt from all three values.
void CMColorPicker::colorWheelColorChanged() {
    userChangedColor();
}

void CMColorPicker::brightnessChanged() {
    userChangedColor();
}

void CMColorPicker::userChangedColor() {
    // Rebuilds an opaque colour from the wheel's hue and saturation and the slider's brightness,
    // so any alpha from userSelectColor is dropped. setSelectedColor then splits it again and
    // places the knobs, track and disc. E.g. hue 0.5, saturation 1 and brightness 0.5 give (0,
    // 0.5, 0.5).
    setSelectedColor(colorFromHSV({colorWheel_->hue(), colorWheel_->saturation(), brightnessSlider_->value()}));
    sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
}

void CMColorPicker::render(ui::RenderContext& ctx) const {
    ctx.line("Color: #" + platform::hexString(selectedColor_));
    // The picker's own line comes first, then the wheel's and the slider's.
    renderSubviews(ctx);
}

}  // namespace tesmora
