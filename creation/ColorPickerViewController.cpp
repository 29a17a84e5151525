/*
 * Runs the screen on which the user chooses the background and foreground colours of a code: the
 * colour picker, nine swatches, a nested preview, a warning button, Cancel and Done, and a
 * Background/Foreground switch with Reset. Two pairs of colours are kept: the committed ones from
 * the request, which only Reset changes, and the temp ones being edited; settingBackground_
 * decides which temp colour the picker and the swatches change. Every edit goes through
 * showEditedColor, which updates the preview, that side's luma and then the warning. Done stores
 * the temp colours and hands them to the request's done callback, while Cancel only calls
 * cancelled.
 */
#include "creation/ColorPickerViewController.h"

#include <cairo.h>

#include "creation/ColorChoice.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ColorArchive.h"
#include "platform/media/Drawing.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Render.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::Color;
using platform::L;
using platform::Rect;

// ---------------------------------------------------------------------------------------------
// Swatches and previews

ColorSwatchButton::ColorSwatchButton(Rect frame, const Color& color, std::string name)
    : Button(ui::ButtonType::Custom, frame), color_(color) {
    // The swatch shows its colour as the view's background; drawRect adds only the 1-point black
    // border.
    setBackgroundColor(color);
    layer().borderWidth = 1;
    layer().borderColor = Color::black();
    layer().cornerRadius = 0;
    // The localised colour name becomes the swatch's accessibility label.
    setAccessibilityLabel(std::move(name));
}

void ColorSwatchButton::drawRect(platform::BitmapContext& ctx, const Rect& rect) const {
    strokeLayerBorder(ctx, *this, rect);
}

ColorWarningButton::ColorWarningButton(Rect frame) : Button(ui::ButtonType::Custom, frame) {
    setTitleColor(Color(0.6, 0.1, 0.0));
    setBackgroundColor(Color(1.0, 0.93, 0.6));
    layer().borderWidth = 1;
    layer().borderColor = Color(0.6, 0.1, 0.0);
}

void ColorWarningButton::drawRect(platform::BitmapContext& ctx, const Rect& rect) const {
    strokeLayerBorder(ctx, *this, rect);
    // A warning sign at the left: a triangle with an exclamation mark.
    cairo_t* cr = ctx.cairo();
    // The triangle fills the button's height less 5 points above and below and is as wide as it is
    // tall. With a 30-point button it spans y 5 to 25 and x 8 to 28 from the rect's origin, with
    // its apex at x 18.
    const double h = rect.height(), x0 = rect.x() + 8, top = rect.y() + 5, bottom = rect.y() + h - 5;
    const double side = bottom - top, cx = x0 + side / 2;
    cairo_new_path(cr);
    cairo_move_to(cr, cx, top);
    cairo_line_to(cr, x0 + side, bottom);
    cairo_line_to(cr, x0, bottom);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.85, 0.2, 0.0);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    // The exclamation stroke runs from 35% to 70% of the triangle's height and the dot sits at 85%
    // with radius 1.2; 6.2832 is a full turn in radians.
    cairo_move_to(cr, cx, top + side * 0.35);
    cairo_line_to(cr, cx, top + side * 0.7);
    cairo_stroke(cr);
    cairo_arc(cr, cx, top + side * 0.85, 1.2, 0, 6.2832);
    cairo_fill(cr);
}

ColorSampleView::ColorSampleView(Rect frame, std::string caption) : View(frame), caption_(std::move(caption)) {
    // The caption also serves as the accessibility label, and the background colour is what the
    // view shows.
    setAccessibilityLabel(caption_);
    setUserInteractionEnabled(false);
}

void ColorSampleView::drawRect(platform::BitmapContext& ctx, const Rect& rect) const {
    strokeLayerBorder(ctx, *this, rect);
}

void ColorSampleView::render(ui::RenderContext& ctx) const {
    // A view without a caption, such as the inner background square, adds no line of its own, but
    // its subviews are still rendered.
    if (!caption_.empty()) {
        // A view whose background was never set is printed as clear.
        const Color c = backgroundColor().value_or(Color::clear());
        ctx.line(caption_ + ": #" + platform::hexString(c));
    }
    renderSubviews(ctx);
}

// ---------------------------------------------------------------------------------------------
// The screen

const std::array<ColorPickerViewController::Swatch, ColorPickerViewController::kSwatchCount>&
ColorPickerViewController::swatchColors() {
    // Built once on the first call and shared after that; the order fixes the grid positions,
    // starting with white, grey and black in the first row.
    static const std::array<Swatch, kSwatchCount> colors{{
        {"White", Color::grey(1.0)},
        {"Gray", Color::grey(0.5)},
        {"Black", Color::grey(0.0)},
        {"Red", Color(1, 0, 0)},
        {"Yellow", Color(1, 1, 0)},
        {"Green", Color(0, 1, 0)},
        {"Cyan", Color(0, 1, 1)},
        {"Blue", Color(0, 0, 1)},
        {"Magenta", Color(1, 0, 1)},
    }};
    return colors;
}

// Committed and edited colours both start from the request, and viewDidLoad copies the committed
// colours to the edited ones again.
ColorPickerViewController::ColorPickerViewController(ColorChoiceRequest request)
    : request_(std::move(request)),
      foregroundColor_(request_.foreground),
      backgroundColor_(request_.background),
      foregroundTempColor_(request_.foreground),
      backgroundTempColor_(request_.background) {}

void ColorPickerViewController::buildPreview() {
    // Left of the swatches: the background with a foreground block that holds a background
    // square, as dark and light modules meet in a code; below it the warning.
    bgView1_ = std::make_shared<ColorSampleView>(Rect(16, 252, 156, 65), L("Background"));
    // fgView_ sits 10 points inside bgView1_, and bgView2_ 10 points inside fgView_, so each
    // colour shows as a 10-point band around the next.
    fgView_ = std::make_shared<ColorSampleView>(Rect(10, 10, 136, 45), L("Foreground"));
    // The empty caption keeps the inner square out of the text rendering.
    bgView2_ = std::make_shared<ColorSampleView>(Rect(10, 10, 116, 25), "");
    fgView_->addSubview(bgView2_);
    bgView1_->addSubview(fgView_);

    warningButton_ = std::make_shared<ColorWarningButton>(Rect(16, 322, 156, 30));
    warningButton_->setTitle(L("Warning"));
    warningButton_->addTarget(ui::bindWeak(this, &ColorPickerViewController::warningTapped),
                              ui::ControlEvent::TouchUpInside);
    // Stays hidden until calculateLumaDifference finds a warning.
    warningButton_->setHidden(true);
}

void ColorPickerViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto content = contentScreen();
    // Without a content screen nothing is built.
    if (!content) return;
    auto contentView = content->view();
    contentView->setBackgroundColor(Color::white());
    // The preview, and with it warningButton_, must exist before calculateLumaDifference below,
    // which shows or hides the button.
    buildPreview();

    // The colours handed in, the lumas and the warning.
    settingBackground_ = true;
    backgroundTempColor_ = backgroundColor_;
    foregroundTempColor_ = foregroundColor_;
    calculateForegroundLuma();
    calculateBackgroundLuma();
    // Runs after both lumas because it compares them.
    calculateLumaDifference();

    // Cancel and Done.
    cancelButton_ = ui::BarButtonItem::withTitle(L("Cancel"), ui::BarButtonItemStyle::Bordered,
                                                 ui::bindWeak(this, &ColorPickerViewController::cancelTapped));
    content->navigationItem()->setLeftBarButtonItem(cancelButton_);
    doneButton_ = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done,
                                                    ui::bindWeak(this, &ColorPickerViewController::doneTapped));
    content->navigationItem()->setRightBarButtonItem(doneButton_);

    // The picker, showing the background first.
    picker_ = CMColorPicker::initAtOrigin({16, 10});
    // This sends no ValueChanged, so showing the starting colour does not count as an edit.
    picker_->setSelectedColor(backgroundColor_, true);
    picker_->addTarget(ui::bindWeak(this, &ColorPickerViewController::colorChanged), ui::ControlEvent::ValueChanged);
    picker_->setTag(kPickerTag);
    contentView->addSubview(picker_);
    contentView->addSubview(bgView1_);
    contentView->addSubview(warningButton_);

    bgView1_->setBackgroundColor(backgroundColor_);
    bgView2_->setBackgroundColor(backgroundColor_);
    fgView_->setBackgroundColor(foregroundColor_);

    // The swatches, three to a row.
    std::weak_ptr<ColorPickerViewController> weak =
        std::static_pointer_cast<ColorPickerViewController>(shared_from_this());
    // Swatch i goes in column i % 3 and row i / 3, 35 points apart, as a 30-point button; e.g. i 4
    // (Yellow) lands at (223, 287).
    for (std::size_t i = 0; i < kSwatchCount; ++i) {
        const auto& swatch = swatchColors()[i];
        const Rect frame(188 + 35.0 * static_cast<double>(i % 3), 252 + 35.0 * static_cast<double>(i / 3), 30, 30);
        auto button = std::make_shared<ColorSwatchButton>(frame, swatch.color, L(swatch.name));
        button->addTarget(
            [weak](ui::Control& sender) {
                // weak.lock fails once the controller is gone, and the tap is then ignored;
                // building weak needs the controller to be owned by a shared_ptr.
                if (auto self = weak.lock()) self->swatchAction(static_cast<ColorSwatchButton&>(sender));
            },
            ui::ControlEvent::TouchUpInside);
        contentView->addSubview(button);
        swatches_[i] = button;
    }

    // The switch between the two colours and Reset, in the toolbar.
    resetButton_ = ui::BarButtonItem::withTitle(L("Reset"), ui::BarButtonItemStyle::Bordered,
                                                ui::bindWeak(this, &ColorPickerViewController::resetTapped));
    switcher_ = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{L("Background"), L("Foreground")},
                                                       Rect(0, 0, 200, 30));
    // Segment 0 is Background, matching settingBackground_ set above.
    switcher_->setSelectedSegmentIndex(0);
    switcher_->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    switcher_->addTarget(ui::bindWeak(this, &ColorPickerViewController::switcherTapped),
                         ui::ControlEvent::ValueChanged);
    content->setToolbarItems(
        {ui::BarButtonItem::withCustomView(switcher_), ui::BarButtonItem::flexibleSpace(), resetButton_});

    // Only the outer preview frame gets this border, which strokeLayerBorder draws in drawRect.
    bgView1_->layer().borderWidth = 1;
    bgView1_->layer().borderColor = Color::black();
    bgView1_->layer().cornerRadius = 0;
}

void ColorPickerViewController::viewDidUnload() {
    // Drops the views built in viewDidLoad, while the colours and lumas stay; the handlers that
    // check these pointers do nothing without them.
    ViewController::viewDidUnload();
    bgView1_.reset();
    bgView2_.reset();
    fgView_.reset();
    warningButton_.reset();
    picker_.reset();
    switcher_.reset();
    swatches_ = {};
}

void ColorPickerViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // A page view is tracked only when a screen name is set.
    if (!screenName_.empty()) platform::AnalyticsTracker::shared().trackPageview(screenName_);
}

// ---------------------------------------------------------------------------------------------
// Calculations

void ColorPickerViewController::calculateForegroundLuma() {
    foregroundLuma_ = colorLuma(foregroundTempColor_);
}

void ColorPickerViewController::calculateBackgroundLuma() {
    // A background no one sees is exported on white: that is what readers are given.
    backgroundLuma_ = colorLuma(exportedBackground(backgroundTempColor_));
}

void ColorPickerViewController::calculateLumaDifference() {
    // The warning is on whenever colorWarningMessage has text for the two lumas, the same message
    // warningTapped shows.
    lumaWarning_ = !colorWarningMessage(foregroundLuma_, backgroundLuma_).empty();
    // The button is gone after viewDidUnload, but lumaWarning_ is still kept for Done.
    if (warningButton_) warningButton_->setHidden(!lumaWarning_);
}

// ---------------------------------------------------------------------------------------------
// Editing

void ColorPickerViewController::showEditedColor(const Color& color) {
    // Only the side chosen by the switcher changes; the committed colours stay as they are until
    // Reset.
    if (settingBackground_) {
        // Both background views take the colour, so the band around the foreground block and the
        // square inside it match.
        if (bgView1_) bgView1_->setBackgroundColor(color);
        if (bgView2_) bgView2_->setBackgroundColor(color);
        backgroundTempColor_ = color;
        calculateBackgroundLuma();
    } else {
        if (fgView_) fgView_->setBackgroundColor(color);
        foregroundTempColor_ = color;
        calculateForegroundLuma();
    }
    // Recomputed after an edit to either side, because the warning depends on both lumas.
    calculateLumaDifference();
}

void ColorPickerViewController::colorChanged() {
    // The picker sends ValueChanged only for the user's own changes, so colours set from code do
    // not arrive here.
    if (picker_) showEditedColor(picker_->selectedColor());
}

void ColorPickerViewController::swatchAction(const ColorSwatchButton& swatch) {
    if (!picker_) return;
    picker_->setSelectedColor(swatch.color(), true);
    // setSelectedColor sends no ValueChanged, so the edit is applied here by hand from the colour
    // the picker now holds.
    showEditedColor(picker_->selectedColor());
}

void ColorPickerViewController::switcherTapped() {
    if (!switcher_) return;
    // Switching changes no colour; the picker only shows the edited colour of the newly chosen
    // side.
    settingBackground_ = switcher_->selectedSegmentIndex() == 0;
    if (picker_) picker_->setSelectedColor(settingBackground_ ? backgroundTempColor_ : foregroundTempColor_, true);
}

void ColorPickerViewController::resetTapped() {
    // Reset sets both the committed and the edited colours to a white background and a black
    // foreground, and the picker shows whichever side is being edited.
    backgroundColor_ = Color::white();
    foregroundColor_ = Color::black();
    if (picker_) picker_->setSelectedColor(settingBackground_ ? backgroundColor_ : foregroundColor_, true);
    if (bgView1_) bgView1_->setBackgroundColor(backgroundColor_);
    if (bgView2_) bgView2_->setBackgroundColor(backgroundColor_);
    if (fgView_) fgView_->setBackgroundColor(foregroundColor_);
    backgroundTempColor_ = backgroundColor_;
    foregroundTempColor_ = foregroundColor_;
    calculateForegroundLuma();
    calculateBackgroundLuma();
    calculateLumaDifference();
}

void ColorPickerViewController::warningTapped() {
    // The text is built from the current lumas, the same ones that decided whether the button is
    // visible.
    auto alert =
        ui::AlertView::make(L("Warning"), colorWarningMessage(foregroundLuma_, backgroundLuma_), nullptr, L("OK"));
    auto shown = alert->show();
    // A failure to show the alert is logged and otherwise ignored.
    if (!shown) platform::log("colors: cannot show the warning: " + shown.message);
}

// ---------------------------------------------------------------------------------------------
// Done and Cancel

void ColorPickerViewController::doneTapped() {
    // The answer closes the screen and may release it.
    auto keep = shared_from_this();
    // The warning is shown, but the choice is the user's: the colours are taken all the same.
    if (lumaWarning_) warningTapped();
    // The colours stored and returned are the edited ones passed through storableColor, not the
    // committed ones.
    const Color foreground = storableColor(foregroundTempColor_);
    const Color background = storableColor(backgroundTempColor_);
    auto& defaults = platform::UserDefaults::standard();
    storeCodeColors(defaults, foreground, background);
    // The write to disk is forced only when isIPad_ is false; a failure is logged, and the
    // callback still runs.
    if (!isIPad_ && !defaults.synchronize()) platform::log("colors: the chosen colors were not written to disk");
    // The callback is called only if it is set.
    if (auto done = request_.done) done(foreground, background);
}

void ColorPickerViewController::cancelTapped() {
    auto keep = shared_from_this();
    // Nothing is stored; only the request's cancelled callback runs, if it is set.
    if (auto cancelled = request_.cancelled) cancelled();
}

}  // namespace tesmora
