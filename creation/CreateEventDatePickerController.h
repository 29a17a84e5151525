#pragma once
// The date screen of the event form: a table of three rows (start, end, all-day switch) above a
// date picker. The picker edits the selected row's date; moving the start moves the end with it
// (unless the end already lies before the start), an end before the start paints the start row
// red, and every change (and the dates at loading) is reported to the delegate.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

// Receives the dates after every change.
class CreateEventDatePickerDelegate {
public:
    virtual ~CreateEventDatePickerDelegate() = default;
    virtual void createEventDatePickerDateChangedWithStartDate(double startDate, double endDate, bool allDay) = 0;
};

// A row: the caption, the date text and (all-day row) the switch.
class CreateEventDatePickerTableViewCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "CreateEventDatePickerCell";
    // A cell with its switch in place (use this, not the constructor alone).
    static std::shared_ptr<CreateEventDatePickerTableViewCell> make();
    CreateEventDatePickerTableViewCell();

    std::shared_ptr<platform::ui::Label> headerLabel() { return TableViewCell::textLabel(); }
    std::shared_ptr<platform::ui::Label> dateLabel() { return TableViewCell::detailTextLabel(); }
    const std::shared_ptr<platform::ui::Switch>& theSwitch() const { return switch_; }

private:
    std::shared_ptr<platform::ui::Switch> switch_;
};

class CreateEventDatePickerController : public platform::ui::ViewController,
                                        public platform::ui::TableViewDataSource,
                                        public platform::ui::TableViewDelegate {
public:
    // The date text colour of the start row while the end lies before the start, and otherwise;
    // the end row's colour.
    static constexpr platform::Color kAlertColor = platform::Color(1, 0, 0, 1);
    static constexpr platform::Color kStartColor = platform::Color::darkGray();
    static constexpr platform::Color kEndColor = platform::Color(0.22, 0.33, 0.53, 1);

    CreateEventDatePickerController();

    std::shared_ptr<CreateEventDatePickerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CreateEventDatePickerDelegate>& d) { delegate_ = d; }

    // May be given before the view loads (the editor's current dates).
    std::optional<double> startDate() const { return startDate_; }
    void setStartDate(std::optional<double> d) { startDate_ = d; }
    std::optional<double> endDate() const { return endDate_; }
    void setEndDate(std::optional<double> d) { endDate_ = d; }
    bool allDay() const { return allDay_; }
    void setAllDay(bool v) { allDay_ = v; }
    // The zone the dates are shown and picked in (ICU name; "" = the device's zone).
    void setTimeZone(std::string zone) { timeZone_ = std::move(zone); }

    const std::shared_ptr<platform::ui::TableView>& dateTableView() const { return table_; }
    const std::shared_ptr<platform::ui::DatePicker>& datePicker() const { return picker_; }
    // The row the picker edits: 0 start, 1 end.
    int currentlySelected() const { return currentlySelected_; }
    // The end lies before the start.
    bool redAlert() const { return redAlert_; }
    // A date as the rows show it (medium date; short time unless all-day).
    std::string formattedDate(double date) const;

    // The picker was turned.
    void dateChanged();
    // The all-day switch changed.
    void switchAction(platform::ui::Switch& theSwitch);

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation o) const override;
    std::string className() const override { return "CreateEventDatePickerController"; }

    // --- table
    int numberOfRowsInSection(platform::ui::TableView& t, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                       const platform::ui::IndexPath& ip) override;
    std::optional<platform::ui::IndexPath> willSelectRowAtIndexPath(platform::ui::TableView& t,
                                                                    const platform::ui::IndexPath& ip) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& t, const platform::ui::IndexPath& ip) override;

private:
    void applyAllDayMode();
    void reloadKeepingSelection();
    void report();

    std::weak_ptr<CreateEventDatePickerDelegate> delegate_;
    std::optional<double> startDate_, endDate_;
    bool allDay_ = false;
    std::string timeZone_;
    std::shared_ptr<platform::ui::TableView> table_;
    std::shared_ptr<platform::ui::DatePicker> picker_;
    int currentlySelected_ = 0;
    bool redAlert_ = false;
};

}  // namespace tesmora
