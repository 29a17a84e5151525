#pragma once
// The colour picker control: a hue and saturation wheel (CMColorPickerHSWheel) beside a vertical
// brightness slider (CMColorPickerBrightnessSlider) whose track is a gradient from the wheel's
// colour at full brightness down to black (CMColorPickerSliderGradient). The control is always
// 300 × 240 points and chooses opaque colours; it sends ValueChanged whenever the user changes
// the colour with the wheel or the slider, never when a colour is shown from code.
//
// Every part is drawn with cairo (drawRect), so a picture of the control can be written with
// writeViewPng. In the text rendering the parts read
//   Color: #FF8000
//   Color Wheel: hue 30°, saturation 100%
//   Brightness: 100%
// and the driver finds them by their accessibility labels "Color Wheel" and "Brightness" (the
// slider also answers the driver's setSlider with a brightness from 0 to 1). In the wheel's own
// coordinates its centre is (102, 102) and its rim 100 points away, so the shell step
// `drag "Color Wheel" 102 102 202 102` picks full red; the slider's top (full brightness) is at
// y 20 and its bottom at y 216.
//
// Hues are fractions of a full turn, 0 ≤ h < 1: hue 0 is to the right of the wheel's centre and
// hues grow counter-clockwise on the screen; a hue of 1 (or any whole turn) is the same red as 0.
#include <memory>
#include <string>

#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"

namespace tesmora {

// A colour as hue (a fraction of a turn), saturation and brightness (value), each 0..1.
struct HSV {
    double h = 0;
    double s = 0;
    double v = 0;
};

// The hue taken into 0 ≤ h < 1 by whole turns (1.0 is 0, −0.25 is 0.75); 0 for a value that is
// not a finite number.
double wrapHue(double h);
// Hue, saturation and brightness of red, green and blue components in 0..1 (grey: hue and
// saturation 0). The hue is always below 1.
HSV hsvFromRGB(double red, double green, double blue);
// The opaque colour of a hue, saturation and brightness (the hue wrapped, the other two clamped
// to 0..1).
platform::Color colorFromHSV(const HSV& hsv);

// Draws a view's layer border (width and colour) inside the rectangle, so that a picture of the
// view shows it.
void strokeLayerBorder(platform::BitmapContext& ctx, const platform::ui::View& view, const platform::Rect& rect);

// The slider's track: a gradient from the key colour at the top to opaque black at the bottom,
// with a 1-point black border; it takes no touches.
class CMColorPickerSliderGradient : public platform::ui::GradientView {
public:
    explicit CMColorPickerSliderGradient(platform::Rect frame = {});
    platform::Color keyColor() const { return colors().empty() ? platform::Color::white() : colors().front(); }
    void setKeyColor(const platform::Color& color);
    void drawRect(platform::BitmapContext& ctx, const platform::Rect& rect) const override;
    std::string className() const override { return "CMColorPickerSliderGradient"; }
};

// The brightness slider: a vertical track with a knob. The value runs from 1e-11 (bottom, never
// 0) to 1 (top); full brightness puts the knob's centre 20 points below the top, the lowest 20
// points above the bottom. A touch sets the value from its height when it begins, at every move
// and when it ends, each time sending ValueChanged.
class CMColorPickerBrightnessSlider : public platform::ui::Slider {
public:
    static constexpr double kMinimumValue = 1e-11;

    explicit CMColorPickerBrightnessSlider(platform::Rect frame);

    // Shows a brightness (no event): above 1 (or not a number) gives 1, below 1e-11 gives 1e-11.
    void setValue(double value);
    // The colour at the bright end of the track.
    void setKeyColor(const platform::Color& color);
    // A touch at a point of the slider: the value of its height, then ValueChanged.
    void mapPointToBrightness(platform::Point p);

    const std::shared_ptr<CMColorPickerSliderGradient>& gradient() const { return gradient_; }
    const std::shared_ptr<platform::ui::View>& sliderKnobView() const { return sliderKnobView_; }

    void touchesBegan(const platform::ui::Touch& t) override;
    void touchesMoved(const platform::ui::Touch& t) override;
    void touchesEnded(const platform::ui::Touch& t) override;
    // "Brightness: 80%".
    void render(platform::ui::RenderContext& ctx) const override;
    std::string className() const override { return "CMColorPickerBrightnessSlider"; }

private:
    // Puts the knob at the height of the value.
    void placeKnob();

    std::shared_ptr<CMColorPickerSliderGradient> gradient_;
    std::shared_ptr<platform::ui::View> sliderKnobView_;
};

// The hue and saturation wheel: a 204-point disc in the colour shown, behind a 200-point wheel
// picture at (2, 2) and a knob. A touch that begins inside the picture's square is tracked: it
// and every further move (also outside the wheel) set hue and saturation and send ValueChanged.
class CMColorPickerHSWheel : public platform::ui::Control {
public:
    // Within this distance of the centre (points) a touch gives saturation 0.
    static constexpr double kCentreDeadZone = 10;

    explicit CMColorPickerHSWheel(platform::Point origin);

    // Hue and saturation as shown; the brightness is always 1.
    HSV currentHSV() const { return currentHSV_; }
    // Shows a hue and saturation and moves the knob there (no event). The hue is wrapped into
    // 0..1, the saturation clamped to 0..1; the brightness given is ignored.
    void setCurrentHSV(const HSV& hsv);
    double hue() const { return currentHSV_.h; }
    double saturation() const { return currentHSV_.s; }
    double brightness() const { return currentHSV_.v; }

    // A touch at a point of the wheel picture's coordinates: its angle is the hue, its distance
    // from the centre over the radius the saturation (at most 1, so points beyond the rim give
    // the rim's colour; 0 near the centre); then ValueChanged.
    void mapPointToColor(platform::Point p);
    // The hue and saturation a point of the wheel picture's coordinates stands for.
    HSV hsvAtPoint(platform::Point p) const;
    // Where the knob's centre goes for a hue and saturation, in the wheel's coordinates.
    platform::Point knobCentreFor(const HSV& hsv) const;

    // The colour of the disc behind the wheel picture (the colour the control shows).
    platform::Color discColor() const { return discColor_; }
    void setDiscColor(const platform::Color& color);

    const std::shared_ptr<platform::ui::View>& wheelImageView() const { return wheelImageView_; }
    const std::shared_ptr<platform::ui::View>& wheelKnobView() const { return wheelKnobView_; }
    bool isTracking() const { return tracking_; }

    void touchesBegan(const platform::ui::Touch& t) override;
    void touchesMoved(const platform::ui::Touch& t) override;
    void touchesEnded(const platform::ui::Touch& t) override;
    void touchesCancelled(const platform::ui::Touch& t) override;
    void drawRect(platform::BitmapContext& ctx, const platform::Rect& rect) const override;
    // "Color Wheel: hue 30°, saturation 100%".
    void render(platform::ui::RenderContext& ctx) const override;
    std::string className() const override { return "CMColorPickerHSWheel"; }

private:
    std::shared_ptr<platform::ui::View> wheelImageView_;
    std::shared_ptr<platform::ui::View> wheelKnobView_;
    HSV currentHSV_{0, 0, 1};
    platform::Color discColor_ = platform::Color::white();
    bool tracking_ = false;
};

// The control: the wheel at (16, 16) and the slider at (240, 0, 38, 236) in a 300 × 240 frame.
class CMColorPicker : public platform::ui::Control {
public:
    static constexpr double kWidth = 300;
    static constexpr double kHeight = 240;

    // A control at the origin, showing white.
    explicit CMColorPicker(platform::Point origin);
    static std::shared_ptr<CMColorPicker> initAtOrigin(platform::Point origin);
    // A control at the frame's origin; whatever the frame's size, the control is 300 × 240.
    static std::shared_ptr<CMColorPicker> initWithFrame(const platform::Rect& frame);

    const platform::Color& selectedColor() const { return selectedColor_; }
    // Shows a colour on the wheel and the slider; sends no event. Animated, the knobs glide.
    void setSelectedColor(const platform::Color& color);
    void setSelectedColor(const platform::Color& color, bool animated);

    const std::shared_ptr<CMColorPickerHSWheel>& colorWheel() const { return colorWheel_; }
    const std::shared_ptr<CMColorPickerBrightnessSlider>& brightnessSlider() const { return brightnessSlider_; }

    // The user chose a colour in one step, as an assistive technology enters a control's value
    // (the tesmora program's `create --foreground` and `--background`): it is shown, alpha
    // included, then ValueChanged is sent.
    void userSelectColor(const platform::Color& color);
    // The user changed the wheel or the slider: the colour of the wheel's hue and saturation at
    // the slider's brightness is shown, then ValueChanged is sent.
    void colorWheelColorChanged();
    void brightnessChanged();

    // "Color: #RRGGBB", then the wheel and the slider.
    void render(platform::ui::RenderContext& ctx) const override;
    std::string className() const override { return "CMColorPicker"; }

private:
    void userChangedColor();

    platform::Color selectedColor_ = platform::Color::white();
    std::shared_ptr<CMColorPickerHSWheel> colorWheel_;
    std::shared_ptr<CMColorPickerBrightnessSlider> brightnessSlider_;
};

}  // namespace tesmora
