/*
 * Date screen for events: a three-row grouped table (start, end, all-day switch) sits above a date
 * picker. Selecting the start or end row makes the picker edit that date. Each picker change or
 * switch toggle updates the stored dates, reloads the table keeping the selection, and reports
 * both dates and the all-day flag to the delegate. Dates set before viewDidLoad are kept;
 * otherwise defaults are taken from the current time.
 */
#include "creation/CreateEventDatePickerController.h"

#include "creation/EventText.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Localization.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

namespace {

// These are the row indices in the single section; numberOfRowsInSection returns 3 to match.
constexpr int kStartRow = 0;
constexpr int kEndRow = 1;
constexpr int kAllDayRow = 2;

}  // namespace

CreateEventDatePickerTableViewCell::CreateEventDatePickerTableViewCell()
    : TableViewCell(ui::TableViewCellStyle::Value1, kReuseIdentifier), switch_(std::make_shared<ui::Switch>()) {}

std::shared_ptr<CreateEventDatePickerTableViewCell> CreateEventDatePickerTableViewCell::make() {
    auto cell = std::make_shared<CreateEventDatePickerTableViewCell>();
    // The switch becomes a subview only once the cell is owned.
    cell->setAccessoryView(cell->switch_);
    return cell;
}

CreateEventDatePickerController::CreateEventDatePickerController() = default;

std::string CreateEventDatePickerController::formattedDate(double date) const {
    // An all-day event shows the medium date alone; otherwise the medium date is followed by a
    // short time. Both use timeZone_.
    return platform::formatDateStyle(date, platform::DateStyle::Medium,
                                     allDay_ ? platform::DateStyle::None : platform::DateStyle::Short, timeZone_);
}

void CreateEventDatePickerController::loadView() {
    auto root = std::make_shared<ui::View>(platform::Rect(0, 0, 320, 367));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root->setBackgroundColor(platform::Color::groupTableViewBackground());
    // The table takes the top 151 points and the picker the 216 below it, filling the 367-point
    // root. The picker keeps to the bottom as the root resizes.
    table_ = std::make_shared<ui::TableView>(platform::Rect(0, 0, 320, 151), ui::TableViewStyle::Grouped);
    table_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    root->addSubview(table_);
    picker_ = std::make_shared<ui::DatePicker>(platform::Rect(0, 151, 320, 216));
    picker_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    root->addSubview(picker_);
    setView(root);
}

void CreateEventDatePickerController::viewDidLoad() {
    ViewController::viewDidLoad();
    // If either date is missing, both are replaced, so a lone start or end is never mixed with a
    // default.
    if (!startDate_ || !endDate_) {
        const DefaultEventDates defaults = defaultEventDates(platform::nowSeconds());
        startDate_ = defaults.start;
        endDate_ = defaults.end;
    }
    picker_->setTimeZone(timeZone_);
    std::weak_ptr<CreateEventDatePickerController> weak =
        std::static_pointer_cast<CreateEventDatePickerController>(shared_from_this());
    picker_->addTarget(
        [weak] {
            if (auto self = weak.lock()) self->dateChanged();
        },
        ui::ControlEvent::ValueChanged);
    table_->setDataSource(sharedAs<ui::TableViewDataSource>());
    table_->setDelegate(sharedAs<ui::TableViewDelegate>());
    // The picker's mode is set before the picker is given its date.
    applyAllDayMode();
    table_->reloadData();
    currentlySelected_ = kStartRow;
    table_->selectRowAtIndexPath(ui::IndexPath{0, kStartRow}, false, ui::TableViewScrollPosition::None);
    picker_->setDate(*startDate_, false);
    // The dates are reported at once, so a delegate that gave no dates still receives the
    // defaults.
    report();
}

bool CreateEventDatePickerController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
    return o == ui::InterfaceOrientation::Portrait;
}

void CreateEventDatePickerController::applyAllDayMode() {
    picker_->setDatePickerMode(allDay_ ? ui::DatePickerMode::Date : ui::DatePickerMode::DateAndTime);
}

void CreateEventDatePickerController::reloadKeepingSelection() {
    // Reloading drops the selection, so the row in currentlySelected_ is selected again to keep
    // the highlight on the date the picker edits.
    table_->reloadData();
    table_->selectRowAtIndexPath(ui::IndexPath{0, currentlySelected_}, false, ui::TableViewScrollPosition::None);
}

void CreateEventDatePickerController::report() {
    // Nothing is reported until both dates exist.
    if (!startDate_ || !endDate_) return;
    if (auto d = delegate()) d->createEventDatePickerDateChangedWithStartDate(*startDate_, *endDate_, allDay_);
}

void CreateEventDatePickerController::dateChanged() {
    if (!startDate_ || !endDate_) return;
    // keep holds the controller alive through the reload and the delegate call.
    auto keep = shared_from_this();
    const double picked = picker_->date();
    if (currentlySelected_ == kEndRow) {
        endDate_ = picked;
    } else {
        // The end keeps its distance from the start, unless it already lay before it.
        const double duration = *endDate_ - *startDate_;
        startDate_ = picked;
        if (duration >= 0) endDate_ = picked + duration;
    }
    // redAlert_ colours the start row when the end comes before the start. It is recomputed on
    // picker changes, not on switch toggles.
    redAlert_ = *endDate_ < *startDate_;
    reloadKeepingSelection();
    report();
}

void CreateEventDatePickerController::switchAction(ui::Switch& theSwitch) {
    if (!startDate_ || !endDate_) return;
    auto keep = shared_from_this();
    allDay_ = theSwitch.isOn();
    applyAllDayMode();
    // The toggle leaves the stored dates alone; the picker is shown again, in the new mode, at the
    // selected row's date.
    picker_->setDate(currentlySelected_ == kEndRow ? *endDate_ : *startDate_, false);
    reloadKeepingSelection();
    report();
}

int CreateEventDatePickerController::numberOfRowsInSection(ui::TableView&, int) {
    return 3;
}

std::shared_ptr<ui::TableViewCell> CreateEventDatePickerController::cellForRowAtIndexPath(ui::TableView& t,
                                                                                          const ui::IndexPath& ip) {
    // All rows share one identifier, so a reused cell may have been any row. The switch target is
    // added only when a new cell is made, so each switch has exactly one target.
    auto cell = std::dynamic_pointer_cast<CreateEventDatePickerTableViewCell>(
        t.dequeueReusableCellWithIdentifier(CreateEventDatePickerTableViewCell::kReuseIdentifier));
    if (!cell) {
        cell = CreateEventDatePickerTableViewCell::make();
        std::weak_ptr<CreateEventDatePickerController> weak =
            std::static_pointer_cast<CreateEventDatePickerController>(shared_from_this());
        cell->theSwitch()->addTarget(
            [weak](ui::Control& sender) {
                auto self = weak.lock();
                auto* theSwitch = dynamic_cast<ui::Switch*>(&sender);
                // If the controller is gone or the sender is not a switch, nothing happens.
                if (self && theSwitch) self->switchAction(*theSwitch);
            },
            ui::ControlEvent::ValueChanged);
    }
    // The visible state is reset for every row first, because a reused cell may still carry the
    // all-day row's hidden label and visible switch.
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    cell->dateLabel()->setHidden(false);
    cell->theSwitch()->setHidden(true);
    switch (ip.row) {
    case kStartRow:
        cell->headerLabel()->setText(L("Starts"));
        cell->dateLabel()->setText(startDate_ ? formattedDate(*startDate_) : std::string());
        cell->dateLabel()->setTextColor(redAlert_ ? kAlertColor : kStartColor);
        break;
    case kEndRow:
        cell->headerLabel()->setText(L("Ends"));
        cell->dateLabel()->setText(endDate_ ? formattedDate(*endDate_) : std::string());
        cell->dateLabel()->setTextColor(kEndColor);
        break;
    // The remaining row, the all-day row, shows the switch in place of a date.
    default:
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->headerLabel()->setText(L("All-day"));
        cell->dateLabel()->setText("");
        cell->dateLabel()->setHidden(true);
        cell->theSwitch()->setHidden(false);
        cell->theSwitch()->setOn(allDay_);
        cell->theSwitch()->setAccessibilityLabel(L("All-day"));
        break;
    }
    return cell;
}

std::optional<ui::IndexPath> CreateEventDatePickerController::willSelectRowAtIndexPath(ui::TableView&,
                                                                                       const ui::IndexPath& ip) {
    // The all-day row cannot be selected, so tapping it keeps the current selection.
    if (ip.row == kAllDayRow) return std::nullopt;
    return ip;
}

void CreateEventDatePickerController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    if (ip.row != kStartRow && ip.row != kEndRow) return;
    currentlySelected_ = ip.row;
    const std::optional<double> date = ip.row == kStartRow ? startDate_ : endDate_;
    // The picker moves to the row's date with animation; a missing date leaves the picker
    // unchanged.
    if (date) picker_->setDate(*date, true);
}

}  // namespace tesmora
