// The colour picker control: points of the wheel to hue and saturation and back, the hue seam,
// the brightness slider, touches through the driver, the events, and the picture of the wheel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "creation/ColorPicker.h"
#include "platform/media/ColorArchive.h"
#include "platform/media/Image.h"
#include "platform/media/ImageFile.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Render.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
using platform::Color;
using platform::Point;

// Hues compared on the circle: 0.999 is as near to 0 as 0.001.
double hueDistance(double a, double b) {
    const double d = std::abs(a - b);
    return std::min(d, 1 - d);
}

void expectColor(const Color& actual, const Color& expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.red, expected.red, tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR(actual.green, expected.green, tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR(actual.blue, expected.blue, tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_EQ(actual.alpha, expected.alpha);
}

// A picker on screen in a plain screen, with its value-changed events counted.
class ColorPickerTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        screen = std::make_shared<ui::ViewController>();
        picker = CMColorPicker::initAtOrigin({10, 10});
        screen->view()->addSubview(picker);
        picker->addTarget([this] { ++pickerEvents; }, ui::ControlEvent::ValueChanged);
        show(screen);
    }
    CMColorPickerHSWheel& wheel() { return *picker->colorWheel(); }
    CMColorPickerBrightnessSlider& slider() { return *picker->brightnessSlider(); }

    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<CMColorPicker> picker;
    int pickerEvents = 0;
};

// --- colour arithmetic

TEST(HueTest, WholeTurnsWrapIntoZeroToOne) {
    struct Case {
        double in, out;
    } cases[] = {
        {0.0, 0.0}, {0.25, 0.25}, {1.0, 0.0}, {2.0, 0.0}, {1.25, 0.25}, {-0.25, 0.75}, {-1.0, 0.0}, {-0.0, 0.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(wrapHue(c.in), c.out) << c.in;
    // Not a number gives red; the largest hue below a whole turn stays below it.
    EXPECT_EQ(wrapHue(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(wrapHue(std::numeric_limits<double>::infinity()), 0.0);
    const double justBelow = std::nextafter(1.0, 0.0);
    EXPECT_LT(wrapHue(justBelow), 1.0);
    EXPECT_LT(wrapHue(-std::numeric_limits<double>::denorm_min()), 1.0);
}

TEST(HueTest, RgbToHsvAndBack) {
    struct Case {
        Color rgb;
        HSV hsv;
    } cases[] = {
        // Red comes out of the conversion at a whole turn: it is hue 0.
        {Color(1, 0, 0), {0, 1, 1}},
        {Color(1, 1, 0), {1.0 / 6, 1, 1}},
        {Color(0, 1, 0), {2.0 / 6, 1, 1}},
        {Color(0, 1, 1), {3.0 / 6, 1, 1}},
        {Color(0, 0, 1), {4.0 / 6, 1, 1}},
        {Color(1, 0, 1), {5.0 / 6, 1, 1}},
        {Color(1, 0, 0.5), {11.0 / 12, 1, 1}},
        {Color(0.5, 0.25, 0.25), {0, 0.5, 0.5}},
        {Color(0.2, 0.6, 0.3), {0.375, 2.0 / 3, 0.6}},
        {Color::grey(0.5), {0, 0, 0.5}},
        {Color::black(), {0, 0, 0}},
        {Color::white(), {0, 0, 1}},
    };
    for (const auto& c : cases) {
        const HSV hsv = hsvFromRGB(c.rgb.red, c.rgb.green, c.rgb.blue);
        EXPECT_LT(hsv.h, 1.0) << c.rgb.toString();
        EXPECT_NEAR(hsv.h, c.hsv.h, 1e-12) << c.rgb.toString();
        EXPECT_NEAR(hsv.s, c.hsv.s, 1e-12) << c.rgb.toString();
        EXPECT_NEAR(hsv.v, c.hsv.v, 1e-12) << c.rgb.toString();
        expectColor(colorFromHSV(hsv), c.rgb, 1e-12);
    }
    // A hue of a whole turn is the same red as 0.
    expectColor(colorFromHSV({1.0, 1, 1}), Color(1, 0, 0));
    // Out-of-range parts are taken into range, never into a component outside 0..1.
    expectColor(colorFromHSV({0.5, 2, 7}), Color(0, 1, 1));
    expectColor(colorFromHSV({std::numeric_limits<double>::quiet_NaN(), 1, 1}), Color(1, 0, 0));
}

// --- the wheel

TEST_F(ColorPickerTest, PointsOfTheWheelGiveHueAndSaturationAndTheKnobGoesBackThere) {
    // Points in the wheel picture's coordinates: centre (100, 100), radius 100.
    const double r45 = 50 / std::numbers::sqrt2;
    struct Case {
        const char* what;
        Point p;
        double h, s;
        Point knob;  // where the knob's centre lands, in the picture's coordinates
    } cases[] = {
        {"centre", {100, 100}, 0, 0, {100, 100}},
        {"inside the dead zone", {100, 95}, 0.25, 0, {100, 100}},
        {"just outside the dead zone", {110, 100}, 0, 0.1, {110, 100}},
        {"rim, right", {200, 100}, 0, 1, {200, 100}},
        {"rim, top", {100, 0}, 0.25, 1, {100, 0}},
        {"rim, left", {0, 100}, 0.5, 1, {0, 100}},
        {"rim, bottom", {100, 200}, 0.75, 1, {100, 200}},
        {"half way, upper left", {100 - r45, 100 - r45}, 0.375, 0.5, {100 - r45, 100 - r45}},
        {"outside, right", {300, 100}, 0, 1, {200, 100}},
        {"outside, lower left corner",
         {-50, 250},
         0.625,
         1,
         {100 - 100 / std::numbers::sqrt2, 100 + 100 / std::numbers::sqrt2}},
        {"seam, on the axis", {199, 100}, 0, 0.99, {199, 100}},
        {"seam, a hair below", {199, 100 + 1e-14}, 0, 0.99, {199, 100}},
        {"seam, a hair above", {199, 100 - 1e-14}, 0, 0.99, {199, 100}},
        {"seam, a point below", {199, 101}, 1 - std::atan(1.0 / 99) / (2 * std::numbers::pi), 0.99, {199, 101}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HSV hsv = wheel().hsvAtPoint(c.p);
        EXPECT_GE(hsv.h, 0.0);
        EXPECT_LT(hsv.h, 1.0);
        EXPECT_LT(hueDistance(hsv.h, c.h), 1e-9) << hsv.h;
        EXPECT_NEAR(hsv.s, c.s, 1e-4);
        EXPECT_EQ(hsv.v, 1.0);
        // A touch there: the wheel shows the point's colour (a grey has no hue of its own) and
        // the knob goes back to the point, or to the rim at its angle; the knob is placed on
        // whole points, and the picture is at (2, 2) in the wheel.
        wheel().mapPointToColor(c.p);
        EXPECT_LT(wheel().hue(), 1.0);
        if (c.s > 0) {
            EXPECT_LT(hueDistance(wheel().hue(), c.h), 1e-9) << wheel().hue();
        }
        EXPECT_NEAR(wheel().saturation(), hsv.s, 1e-12);
        const Point knob = wheel().wheelKnobView()->center();
        EXPECT_NEAR(knob.x - 2, c.knob.x, 0.5 + 1e-9);
        EXPECT_NEAR(knob.y - 2, c.knob.y, 0.5 + 1e-9);
    }
    EXPECT_EQ(pickerEvents, static_cast<int>(std::size(cases)));
}

TEST_F(ColorPickerTest, TheSeamGivesTheSameRedFromEitherSide) {
    // Exactly on the hue seam below the axis the angle is a whole turn: stored as hue 0.
    wheel().mapPointToColor({199, 100 + 1e-14});
    EXPECT_EQ(wheel().hue(), 0.0);
    const Color below = picker->selectedColor();
    wheel().mapPointToColor({199, 100 - 1e-14});
    const Color above = picker->selectedColor();
    expectColor(below, above, 1e-12);
    EXPECT_EQ(platform::hexString(below), "FF0303");
    // Set from code: a whole turn is red.
    wheel().setCurrentHSV({1.0, 1, 1});
    EXPECT_EQ(wheel().hue(), 0.0);
    EXPECT_EQ(wheel().wheelKnobView()->center(), Point(202, 102));
}

TEST_F(ColorPickerTest, ShowingAColourPlacesBothKnobsAndSendsNoEvent) {
    picker->setSelectedColor(Color::black());
    EXPECT_EQ(slider().value(), CMColorPickerBrightnessSlider::kMinimumValue);
    EXPECT_EQ(slider().sliderKnobView()->center(), Point(19, 216));  // 20 points above the bottom
    EXPECT_EQ(wheel().wheelKnobView()->center(), Point(102, 102));   // the centre
    EXPECT_EQ(wheel().hue(), 0.0);
    EXPECT_EQ(wheel().saturation(), 0.0);
    EXPECT_EQ(slider().gradient()->colors(), (std::vector<Color>{Color::white(), Color::black()}));
    EXPECT_EQ(wheel().discColor(), Color::black());

    picker->setSelectedColor(Color(1, 0, 0), true);
    settle();
    EXPECT_EQ(wheel().hue(), 0.0);
    EXPECT_EQ(wheel().wheelKnobView()->center(), Point(202, 102));  // the right edge of the picture
    EXPECT_EQ(slider().value(), 1.0);
    EXPECT_EQ(slider().sliderKnobView()->center(), Point(19, 20));
    EXPECT_EQ(slider().gradient()->colors(), (std::vector<Color>{Color(1, 0, 0), Color::black()}));
    EXPECT_EQ(pickerEvents, 0);
}

TEST_F(ColorPickerTest, DraggingOnTheWheelSetsTheColourWithOneEventPerMappedTouch) {
    picker->setSelectedColor(Color::grey(0.5));
    // From the centre to the rim at the top (wheel coordinates: the picture is at (2, 2)).
    ASSERT_TRUE(driver.drag("Color Wheel", {102, 102}, {102, 2}, 4));
    EXPECT_EQ(pickerEvents, 5);  // the touch and four moves; lifting the finger maps nothing
    EXPECT_NEAR(wheel().hue(), 0.25, 1e-12);
    EXPECT_EQ(wheel().saturation(), 1.0);
    // The brightness of the slider stays: hue 90°, full saturation, half brightness.
    expectColor(picker->selectedColor(), Color(0.25, 0.5, 0), 1e-12);
    EXPECT_EQ(picker->selectedColor().alpha, 1.0);
    EXPECT_TRUE(driver.isShowing("Color Wheel: hue 90°, saturation 100%")) << driver.render();
    EXPECT_TRUE(driver.isShowing("Color: #408000")) << driver.render();

    // Moves beyond the rim keep the rim's saturation at the touch's angle.
    ASSERT_TRUE(driver.drag("Color Wheel", {150, 102}, {400, 102}, 2));
    EXPECT_EQ(wheel().hue(), 0.0);
    EXPECT_EQ(wheel().saturation(), 1.0);
}

TEST_F(ColorPickerTest, OnlyATouchThatBeginsOnThePicturesSquareIsTracked) {
    // In the 2-point band around the picture: not tracked, its moves are not either.
    ASSERT_TRUE(driver.drag("Color Wheel", {1, 1}, {102, 102}, 3));
    EXPECT_EQ(pickerEvents, 0);
    EXPECT_FALSE(wheel().isTracking());
    // Inside the square but outside the disc: tracked from its first point (upper left rim).
    ASSERT_TRUE(driver.drag("Color Wheel", {3, 3}, {3, 3}, 1));
    EXPECT_EQ(pickerEvents, 2);
    EXPECT_NEAR(wheel().hue(), 0.375, 1e-12);
    EXPECT_EQ(wheel().saturation(), 1.0);
    EXPECT_FALSE(wheel().isTracking());
}

// --- the slider

TEST_F(ColorPickerTest, TheSliderMapsHeightsToBrightnessWithinItsBounds) {
    // Slider heights (in its own coordinates, 236 high) to values.
    struct Case {
        double y, value;
    } cases[] = {
        {20, 1.0},
        {118, 0.5},
        {216, CMColorPickerBrightnessSlider::kMinimumValue},
        {0, 1.0},
        {-80, 1.0},
        {236, CMColorPickerBrightnessSlider::kMinimumValue},
        {500, CMColorPickerBrightnessSlider::kMinimumValue},
    };
    for (const auto& c : cases) {
        slider().mapPointToBrightness({19, c.y});
        EXPECT_DOUBLE_EQ(slider().value(), c.value) << c.y;
    }
    EXPECT_EQ(pickerEvents, 7);

    // A drag maps its touch, every move and the lift: above the top it ends at 1.
    picker->setSelectedColor(Color(0, 0, 1));
    pickerEvents = 0;
    ASSERT_TRUE(driver.drag("Brightness", {19, 118}, {19, -40}, 3));
    EXPECT_EQ(pickerEvents, 5);
    EXPECT_EQ(slider().value(), 1.0);
    EXPECT_EQ(slider().sliderKnobView()->center(), Point(19, 20));
    expectColor(picker->selectedColor(), Color(0, 0, 1));
    ASSERT_TRUE(driver.drag("Brightness", {19, 118}, {19, 300}, 2));
    EXPECT_EQ(slider().value(), CMColorPickerBrightnessSlider::kMinimumValue);
    EXPECT_EQ(platform::hexString(picker->selectedColor()), "000000");
    // The wheel keeps its hue and saturation in the dark.
    EXPECT_NEAR(wheel().hue(), 4.0 / 6, 1e-9);
    EXPECT_NEAR(wheel().saturation(), 1.0, 1e-9);
}

TEST_F(ColorPickerTest, TheSliderAnswersTheDriversSlideWithinItsBounds) {
    picker->setSelectedColor(Color(0, 1, 0));
    ASSERT_TRUE(driver.setSlider("Brightness", 0.5));
    EXPECT_EQ(pickerEvents, 1);
    EXPECT_EQ(slider().value(), 0.5);
    EXPECT_EQ(slider().sliderKnobView()->center(), Point(19, 118));
    expectColor(picker->selectedColor(), Color(0, 0.5, 0));
    EXPECT_TRUE(driver.isShowing("Brightness: 50%")) << driver.render();
    EXPECT_TRUE(driver.isShowing("Color: #008000")) << driver.render();

    ASSERT_TRUE(driver.setSlider("Brightness", -3));
    EXPECT_EQ(slider().value(), CMColorPickerBrightnessSlider::kMinimumValue);
    EXPECT_EQ(slider().sliderKnobView()->center(), Point(19, 216));
    ASSERT_TRUE(driver.setSlider("Brightness", 7));
    EXPECT_EQ(slider().value(), 1.0);
    EXPECT_EQ(pickerEvents, 3);
}

TEST_F(ColorPickerTest, AnyFrameGivesTheFixedSizeAtItsOrigin) {
    auto small = CMColorPicker::initWithFrame({5, 6, 10, 10});
    EXPECT_EQ(small->frame(), platform::Rect(5, 6, 300, 240));
    EXPECT_EQ(small->colorWheel()->frame(), platform::Rect(16, 16, 204, 204));
    EXPECT_EQ(small->brightnessSlider()->frame(), platform::Rect(240, 0, 38, 236));
    EXPECT_EQ(small->selectedColor(), Color::white());
    EXPECT_EQ(small->brightnessSlider()->gradient()->frame(), platform::Rect(6, 18, 26, 200));
}

// --- the picture

TEST_F(ColorPickerTest, ThePictureOfTheWheelShowsTheHuesWhereTouchesFindThem) {
    picker->setSelectedColor(Color(0, 0, 1));
    const auto file = data.path() / "picker.png";
    ASSERT_TRUE(ui::writeViewPng(*picker, file));
    auto picture = platform::loadImage(file);
    ASSERT_TRUE(picture);
    ASSERT_EQ((*picture)->width(), 300);
    ASSERT_EQ((*picture)->height(), 240);
    // A pixel of the picture at a point of the wheel picture's coordinates (wheel at (16, 16),
    // picture at (2, 2) in it).
    auto at = [&](double x, double y) { return (*picture)->pixel(static_cast<int>(18 + x), static_cast<int>(18 + y)); };
    auto near = [](platform::Pixel p, int r, int g, int b) {
        return std::abs(p.r - r) <= 12 && std::abs(p.g - g) <= 12 && std::abs(p.b - b) <= 12 && p.a == 255;
    };
    const struct {
        Point p;
        int r, g, b;
    } samples[] = {
        {{190, 100}, 255, 25, 25},                         // right: red
        {{100, 10}, 140, 255, 25},                         // top: hue 90°
        {{10, 100}, 25, 255, 255},                         // left: cyan
        {{100, 190}, 140, 25, 255},                        // bottom: hue 270°
        {{100 + 45, 100 + 45 * 1.7320508}, 255, 25, 255},  // lower right, hue 300°
    };
    for (const auto& s : samples) {
        const auto px = at(s.p.x, s.p.y);
        EXPECT_TRUE(near(px, s.r, s.g, s.b))
            << s.p.x << "," << s.p.y << ": " << int(px.r) << " " << int(px.g) << " " << int(px.b) << " " << int(px.a);
    }
    // Each sample has the colour the wheel gives a touch there.
    wheel().mapPointToColor({190, 100});
    EXPECT_EQ(wheel().hue(), 0.0);
    // Outside the disc's corner the picture is empty; the 2-point band shows the selected colour.
    EXPECT_EQ((*picture)->pixel(18, 18).a, 0);
    EXPECT_TRUE(near((*picture)->pixel(16 + 102, 16 + 1), 0, 0, 255));
    // The slider's track: the wheel's colour at the top, black at the bottom.
    EXPECT_TRUE(near((*picture)->pixel(240 + 19, 18 + 12), 0, 0, 240));  // below the knob
    EXPECT_TRUE(near((*picture)->pixel(240 + 19, 236 - 18 - 3), 0, 0, 5));
}

TEST_F(ColorPickerTest, TheTextRenderingNamesTheColourAndItsParts) {
    picker->setSelectedColor(Color(1, 0.5, 0));
    const std::string text = driver.render();
    EXPECT_NE(text.find("Color: #FF8000"), std::string::npos) << text;
    EXPECT_NE(text.find("Color Wheel: hue 30°, saturation 100%"), std::string::npos) << text;
    EXPECT_NE(text.find("Brightness: 100%"), std::string::npos) << text;
}

}  // namespace
}  // namespace tesmora::test
