#pragma once
// Choosing from wheels and from a month: PickerView (wheels of rows, one per component, fed by a
// data source and a delegate, both held weakly) and CalendarMonthView (a month's days to pick
// one from, as an event editor shows). DatePicker, the wheels of dates and times, is in
// Controls.h.
//
// As with every control, a choice made from code (selectRow, setSelectedDate) tells nobody; the
// user's choice (userSelectRow, userSelectDay ..., which the driver calls) tells the delegate
// and sends ValueChanged.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

namespace platform::ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView& /*p*/) { return 1; }
    virtual int numberOfRowsInComponent(PickerView& p, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::optional<std::string> titleForRow(PickerView& /*p*/, int /*row*/, int /*component*/) {
        return std::nullopt;
    }
    virtual void didSelectRow(PickerView& /*p*/, int /*row*/, int /*component*/) {}
    virtual double widthForComponent(PickerView& /*p*/, int /*component*/) { return 0; }
    virtual double rowHeightForComponent(PickerView& /*p*/, int /*component*/) { return 44; }
};

// Wheels: each component shows its rows with one under the selection bar (row 0 until another
// is chosen). Rendered as "Picker: Red | *Large*", the chosen row of each component.
class PickerView : public View {
public:
    explicit PickerView(Rect frame = {})
        : View(Rect{frame.x(), frame.y(), frame.width() > 0 ? frame.width() : 320, 216}) {}
    void setDataSource(const std::shared_ptr<PickerViewDataSource>& ds);
    std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDelegate(const std::shared_ptr<PickerViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }
    bool showsSelectionIndicator() const { return indicator_; }
    void setShowsSelectionIndicator(bool v) { indicator_ = v; }

    int numberOfComponents();
    int numberOfRowsInComponent(int component);
    // Reads the counts again; a chosen row past the new end moves to the last row.
    void reloadAllComponents();
    void reloadComponent(int component);
    // -1 when the component has no rows (or does not exist).
    int selectedRowInComponent(int component);
    // From code: no delegate call. Rows out of range are ignored.
    void selectRow(int row, int component, bool animated = false);
    // The delegate's title for the row ("" when none).
    std::string titleForRow(int row, int component);
    // The row showing the title in the component (exact, then ignoring case).
    std::optional<int> rowWithTitle(const std::string& title, int component);

    // The user turns a wheel to a row: didSelectRow. Fails for a row that does not exist.
    Result userSelectRow(int row, int component);

    void render(RenderContext& ctx) const override;
    std::string className() const override { return "PickerView"; }

private:
    void loadCounts();
    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    bool indicator_ = false;
    bool loaded_ = false;
    std::vector<int> rows_;
    std::vector<int> selected_;
};

class CalendarMonthView;

class CalendarMonthViewDelegate {
public:
    virtual ~CalendarMonthViewDelegate() = default;
    // The user picked a day: the start of that day (seconds since 1970) in the view's zone.
    virtual void calendarDidSelectDate(CalendarMonthView& /*v*/, double /*date*/) {}
    // The user turned to another month.
    virtual void calendarDidShowMonth(CalendarMonthView& /*v*/, int /*year*/, int /*month*/) {}
};

// A month as a grid of days, Sunday first, in a time zone (UTC unless set). The chosen day and
// the days outside the minimum and maximum dates show in the rendering:
//
//   Calendar April 2027 [<] [>]
//   Su Mo Tu We Th Fr Sa
//                1  2  3
//    4  5  6  7  8  9 [10]
class CalendarMonthView : public Control {
public:
    explicit CalendarMonthView(Rect frame = {});
    void setDelegate(const std::shared_ptr<CalendarMonthViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<CalendarMonthViewDelegate> delegate() const { return delegate_.lock(); }
    const std::string& timeZone() const { return zone_; }
    void setTimeZone(std::string zone);

    int displayedYear() const { return year_; }
    int displayedMonth() const { return month_; }  // 1–12
    int numberOfDaysInDisplayedMonth() const;
    // From code: shows the month (no delegate call).
    void showMonth(int year, int month);
    // The chosen day's start in the zone; setting it shows its month (no delegate call).
    std::optional<double> selectedDate() const { return selected_; }
    void setSelectedDate(std::optional<double> date);
    std::optional<double> minimumDate() const { return min_; }
    void setMinimumDate(std::optional<double> d) { min_ = d; }
    std::optional<double> maximumDate() const { return max_; }
    void setMaximumDate(std::optional<double> d) { max_ = d; }
    // The start of a day of the displayed month (nullopt for a day it does not have).
    std::optional<double> dateOfDay(int day) const;
    bool isDaySelectable(int day) const;

    // The user taps a day of the displayed month: it is chosen, the delegate told, ValueChanged
    // sent. Fails for a day the month lacks or one outside the limits.
    Result userSelectDay(int day);
    // The user picks the day of a date: the calendar turns to its month first.
    Result userSelectDate(double date);
    Result userShowNextMonth();
    Result userShowPreviousMonth();

    void render(RenderContext& ctx) const override;
    std::string className() const override { return "CalendarMonthView"; }

private:
    double dayStart(int year, int month, int day) const;
    std::weak_ptr<CalendarMonthViewDelegate> delegate_;
    std::string zone_ = "UTC";
    int year_ = 1970, month_ = 1;
    std::optional<double> selected_, min_, max_;
};

}  // namespace platform::ui
