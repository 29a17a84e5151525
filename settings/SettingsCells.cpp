/*
 * Builds the row cells of the settings screens and the screen that lists the choices of a
 * multi-value row. The text-field and slider cells place their controls in the constructor and
 * again in layoutSubviews, measuring from the content view's width so the controls follow the
 * row's size. The value-list controller takes its titles and values from the entry given to
 * setCurrentSpecifier, and asks the store given to setSettingsStore which row is checked; without
 * a store no row is checked and taps change nothing. A choice writes the value, synchronises,
 * posts the change and moves the checkmark.
 */
#include "settings/SettingsCells.h"

#include <algorithm>

#include "platform/foundation/Localization.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::Rect;

namespace {
// Gap between a cell's edge and its controls, and between neighbouring controls.
constexpr double kCellMargin = 10;
// Width kept for the title of a text-field row; the field starts after it at kTitleWidth + 2 *
// kCellMargin = 130.
constexpr double kTitleWidth = 110;
constexpr double kImageSide = 21;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Toggle: the switch stands at the right and carries the title (the row shows "Sound (ON)").

SettingsToggleCell::SettingsToggleCell()
    : TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier), toggle_(std::make_shared<ui::Switch>()) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setAccessoryView(toggle_);
}

// ---------------------------------------------------------------------------------------------
// Text field: the title on the left, the field after it.

SettingsTextFieldCell::SettingsTextFieldCell()
    : TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier),
      textField_(std::make_shared<ui::TextField>(Rect(kTitleWidth + 2 * kCellMargin, 11, 160, 21))) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setAccessoryType(ui::TableViewCellAccessoryType::None);
    textField_->setTextAlignment(ui::TextAlignment::Left);
    textField_->setReturnKeyType(ui::ReturnKeyType::Done);
    // The field stretches with the row, but layoutSubviews still sets its exact frame.
    textField_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    contentView()->addSubview(textField_);
}

// Runs the base layout first, then lets the field fill from x = 130 to the right margin: in a
// 320-wide content view it is 320 - 130 - 10 = 180 wide. std::max holds the width at zero in a
// content view narrower than 140.
void SettingsTextFieldCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const Rect content = contentView()->bounds();
    const double x = kTitleWidth + 2 * kCellMargin;
    textField_->setFrame(Rect(x, 11, std::max(0.0, content.width() - x - kCellMargin), 21));
}

// ---------------------------------------------------------------------------------------------
// Slider: the minimum picture, the slider, the maximum picture.

SettingsSliderCell::SettingsSliderCell()
    : TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier),
      slider_(std::make_shared<ui::Slider>(Rect(kCellMargin, 11, 280, 23))),
      minImage_(std::make_shared<ui::ImageView>(Rect(kCellMargin, 11, kImageSide, kImageSide))),
      maxImage_(std::make_shared<ui::ImageView>(Rect(280, 11, kImageSide, kImageSide))) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // Pictures start hidden; layoutSubviews gives a hidden picture's space to the slider.
    minImage_->setHidden(true);
    maxImage_->setHidden(true);
    contentView()->addSubview(minImage_);
    contentView()->addSubview(slider_);
    contentView()->addSubview(maxImage_);
}

// Lays out from both ends. A visible minimum picture takes kImageSide plus a margin on the left; a
// visible maximum picture is placed at the right edge less the margin, with another margin before
// it. In a 320-wide view with both pictures, the slider runs from x = 41 to 279 and is 238 wide;
// with neither, it spans 10 to 310.
void SettingsSliderCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const Rect content = contentView()->bounds();
    double left = kCellMargin;
    double right = content.width() - kCellMargin;
    if (!minImage_->isHidden()) {
        minImage_->setFrame(Rect(left, 11, kImageSide, kImageSide));
        left += kImageSide + kCellMargin;
    }
    if (!maxImage_->isHidden()) {
        right -= kImageSide;
        maxImage_->setFrame(Rect(right, 11, kImageSide, kImageSide));
        right -= kCellMargin;
    }
    slider_->setFrame(Rect(left, 11, std::max(0.0, right - left), 23));
}

// ---------------------------------------------------------------------------------------------
// The value list

SettingsValueListViewController::SettingsValueListViewController()
    : TableViewController(static_cast<int>(ui::TableViewStyle::Grouped)) {}

// Reloads only once the view is loaded; before that, viewWillAppear reloads.
void SettingsValueListViewController::setCurrentSpecifier(const SettingsSpecifier& entry) {
    entry_ = entry;
    setTitle(entry.title());
    if (isViewLoaded()) tableView()->reloadData();
}

// Reloads on each appearance so the checkmark shows the store's current value.
void SettingsValueListViewController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    if (auto t = tableView()) t->reloadData();
}

// One row per title in section 0; multipleTitles is already cut to the length of Values, so each
// row has its value.
int SettingsValueListViewController::numberOfRowsInSection(ui::TableView&, int section) {
    return section == 0 ? static_cast<int>(entry_.multipleTitles().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> SettingsValueListViewController::cellForRowAtIndexPath(ui::TableView& t,
                                                                                          const ui::IndexPath& ip) {
    auto cell = t.dequeueReusableCellWithIdentifier("PSMultiValueSpecifier");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "PSMultiValueSpecifier");
    const auto titles = entry_.multipleTitles();
    const auto row = static_cast<std::size_t>(ip.row);
    cell->textLabel()->setText(row < titles.size() ? titles[row] : std::string());
    // No store set means no row is checked.
    const auto selected = store_ ? store_->selectedIndex(entry_) : std::nullopt;
    cell->setAccessoryType(selected && *selected == row ? ui::TableViewCellAccessoryType::Checkmark
                                                        : ui::TableViewCellAccessoryType::None);
    return cell;
}

// Taps without a store, or past the values, are ignored after deselecting. The value is stored
// under the entry's key, written out, and then announced.
void SettingsValueListViewController::didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) {
    t.deselectRowAtIndexPath(ip, true);
    const auto values = entry_.multipleValues();
    const auto row = static_cast<std::size_t>(ip.row);
    if (!store_ || row >= values.size()) return;
    // Read before setObject; afterwards it would already name the new row.
    const auto previous = store_->selectedIndex(entry_);
    const std::string key = entry_.key();
    store_->setObject(key, values[row]);
    store_->synchronize();
    postAppSettingChanged(key, values[row]);
    // Only the two rows whose mark moves change.
    for (auto changed : {previous, std::optional<std::size_t>(row)}) {
        if (!changed) continue;
        // Only visible cells change here; other rows get their mark from cellForRowAtIndexPath
        // when they come back on screen.
        if (auto cell = t.visibleCellForRowAtIndexPath({0, static_cast<int>(*changed)}))
            cell->setAccessoryType(*changed == row ? ui::TableViewCellAccessoryType::Checkmark
                                                   : ui::TableViewCellAccessoryType::None);
    }
}

}  // namespace tesmora
