#pragma once
// The colour choice screen of the generator: the foreground (dark modules) and background
// colours of generated codes. It shows the colour picker control (ColorPicker.h), nine swatches,
// a preview of both colours, a switch between editing the background and the foreground, a
// reset to black on white and, while the two colours are too close in luminance for a reader or
// the code would be light on a dark background, a warning button (ColorChoice.h has the rule).
//
// The screen is made for one choice from a ColorChoiceRequest (core/Navigator.h). Done stores
// both edited colours under "fg_color" and "bg_color" (the warning, when on, is shown first but
// does not stop the choice) and hands them to the request's `done`; Cancel stores nothing and
// calls `cancelled`. Nothing is stored before Done. The screen never closes itself: the
// generator closes it in both cases.
//
// ColorPickerViewController_iPhone is presented modally and brings its own navigation stack;
// ColorPickerViewController_iPad goes into the navigation stack of the generator's pop-over and
// uses that stack's bars. In both, the content screen's navigation bar has Cancel and Done and
// its toolbar the Background / Foreground switch and Reset. Text rendering (phone):
//
//   ┌ Colors ───────────────────────────────
//   [Cancel]  Colors  [Done]
//   Color: #808080                          the picker (what it shows now)
//   Color Wheel: hue 0°, saturation 0%
//   Brightness: 50%
//   Background: #808080                     the preview of both edited colours
//   Foreground: #000000
//   [Warning]                               only while the colours are warned of
//   [White]                                 the swatches, one a line
//   ...
//   Toolbar: Segments: *Background* | Foreground [Reset]
#include <array>
#include <memory>
#include <string>

#include "core/Navigator.h"
#include "creation/ColorPicker.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class BarButtonItem;
class NavigationController;
}  // namespace platform::ui

namespace tesmora {

// A filled square of one colour with a 1-point black border; tapping it picks its colour.
class ColorSwatchButton : public platform::ui::Button {
public:
    ColorSwatchButton(platform::Rect frame, const platform::Color& color, std::string name);
    const platform::Color& color() const { return color_; }
    void drawRect(platform::BitmapContext& ctx, const platform::Rect& rect) const override;
    std::string className() const override { return "ColorSwatchButton"; }

private:
    platform::Color color_;
};

// The luminance warning: a yellow button with a warning sign; tapping it explains the warning.
class ColorWarningButton : public platform::ui::Button {
public:
    explicit ColorWarningButton(platform::Rect frame);
    void drawRect(platform::BitmapContext& ctx, const platform::Rect& rect) const override;
    std::string className() const override { return "ColorWarningButton"; }
};

// A preview area filled with one of the two colours; renders as "Background: #FFFFFF".
class ColorSampleView : public platform::ui::View {
public:
    // An empty caption renders nothing of its own.
    ColorSampleView(platform::Rect frame, std::string caption);
    void drawRect(platform::BitmapContext& ctx, const platform::Rect& rect) const override;
    void render(platform::ui::RenderContext& ctx) const override;
    std::string className() const override { return "ColorSampleView"; }

private:
    std::string caption_;
};

class ColorPickerViewController : public platform::ui::ViewController {
public:
    // The picker control's tag in the content view.
    static constexpr int kPickerTag = 100;
    static constexpr std::size_t kSwatchCount = 9;
    struct Swatch {
        const char* name;
        platform::Color color;
    };
    // Row by row: white, gray, black; red, yellow, green; cyan, blue, magenta.
    static const std::array<Swatch, kSwatchCount>& swatchColors();

    explicit ColorPickerViewController(ColorChoiceRequest request);

    // --- what the generator handed in (Reset replaces them with black on white on the screen)
    const platform::Color& foregroundColor() const { return foregroundColor_; }
    const platform::Color& backgroundColor() const { return backgroundColor_; }
    // --- the colours being edited (Done hands these over)
    const platform::Color& foregroundTempColor() const { return foregroundTempColor_; }
    const platform::Color& backgroundTempColor() const { return backgroundTempColor_; }
    // The luminances of the edited colours; the background's as exported (see exportedBackground).
    double foregroundLuma() const { return foregroundLuma_; }
    double backgroundLuma() const { return backgroundLuma_; }
    // The warning is on (the warning button shows): the luminances are too close, or the
    // foreground is the lighter colour.
    bool lumaWarning() const { return lumaWarning_; }
    // The background is being edited (segment 0), else the foreground.
    bool settingBackground() const { return settingBackground_; }
    bool isIPad() const { return isIPad_; }

    // --- the screen's parts (after the view loaded)
    const std::shared_ptr<CMColorPicker>& picker() const { return picker_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& doneButton() const { return doneButton_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& resetButton() const { return resetButton_; }
    const std::shared_ptr<ColorWarningButton>& warningButton() const { return warningButton_; }
    const std::shared_ptr<platform::ui::SegmentedControl>& switcher() const { return switcher_; }
    const std::shared_ptr<ColorSampleView>& bgView1() const { return bgView1_; }
    const std::shared_ptr<ColorSampleView>& bgView2() const { return bgView2_; }
    const std::shared_ptr<ColorSampleView>& fgView() const { return fgView_; }
    const std::array<std::shared_ptr<ColorSwatchButton>, kSwatchCount>& swatches() const { return swatches_; }
    // The screen whose view holds the content and whose bars carry the buttons.
    virtual std::shared_ptr<platform::ui::ViewController> contentScreen() = 0;

    // --- actions
    void cancelTapped();
    void doneTapped();
    void resetTapped();
    void switcherTapped();
    void swatchAction(const ColorSwatchButton& swatch);
    // The picker's colour changed: it becomes the colour being edited.
    void colorChanged();
    // Shows the warning alert.
    void warningTapped();

    // --- calculations
    void calculateForegroundLuma();
    void calculateBackgroundLuma();
    // Shows or hides the warning by the two lumas.
    void calculateLumaDifference();

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewDidAppear(bool animated) override;

protected:
    void setIsIPad(bool v) { isIPad_ = v; }
    void setScreenName(std::string name) { screenName_ = std::move(name); }

private:
    // The views an interface file would hold: the preview and the warning button.
    void buildPreview();
    void showEditedColor(const platform::Color& color);

    ColorChoiceRequest request_;
    bool isIPad_ = false;
    std::string screenName_;

    platform::Color foregroundColor_;
    platform::Color backgroundColor_;
    platform::Color foregroundTempColor_;
    platform::Color backgroundTempColor_;
    double foregroundLuma_ = 0;
    double backgroundLuma_ = 1;
    bool settingBackground_ = true;
    bool lumaWarning_ = false;

    std::shared_ptr<CMColorPicker> picker_;
    std::shared_ptr<platform::ui::BarButtonItem> cancelButton_;
    std::shared_ptr<platform::ui::BarButtonItem> doneButton_;
    std::shared_ptr<platform::ui::BarButtonItem> resetButton_;
    std::shared_ptr<ColorWarningButton> warningButton_;
    std::shared_ptr<platform::ui::SegmentedControl> switcher_;
    std::shared_ptr<ColorSampleView> bgView1_, bgView2_, fgView_;
    std::array<std::shared_ptr<ColorSwatchButton>, kSwatchCount> swatches_;
};

}  // namespace tesmora
