/*
 * Implements a picker of wheels, whose row counts come lazily from a data source and whose titles
 * come from a delegate, and a month calendar that works in a chosen time zone. The picker caches
 * row counts and per-wheel selections, loading them on first query or on reload. Programmatic
 * selection is silent; the user* calls check their input, notify the delegate and return a Result.
 * The calendar stores the shown year and month and the selected day as the start of that day in
 * its zone, bounded by optional minimum and maximum dates. It renders the month as a text grid.
 */
#include "platform/ui/Pickers.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/Date.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Render.h"

namespace platform::ui {

// --- PickerView

void PickerView::setDataSource(const std::shared_ptr<PickerViewDataSource>& ds) {
    dataSource_ = ds;
    // Counts are re-read on the next query.
    loaded_ = false;
}

void PickerView::loadCounts() {
    loaded_ = true;
    auto ds = dataSource();
    // Negative counts from the data source count as zero.
    int n = ds ? std::max(0, ds->numberOfComponentsInPickerView(*this)) : 0;
    rows_.assign(static_cast<std::size_t>(n), 0);
    // resize keeps earlier selections of surviving wheels, which are then clamped: a selection of
    // 7 becomes 4 when the wheel shrinks to 5 rows, and 0 when it is empty.
    selected_.resize(static_cast<std::size_t>(n), 0);
    for (int c = 0; c < n; ++c) {
        int rows = std::max(0, ds->numberOfRowsInComponent(*this, c));
        rows_[static_cast<std::size_t>(c)] = rows;
        auto& sel = selected_[static_cast<std::size_t>(c)];
        sel = rows == 0 ? 0 : std::clamp(sel, 0, rows - 1);
    }
}

int PickerView::numberOfComponents() {
    if (!loaded_) loadCounts();
    return static_cast<int>(rows_.size());
}

int PickerView::numberOfRowsInComponent(int component) {
    if (component < 0 || component >= numberOfComponents()) return 0;
    return rows_[static_cast<std::size_t>(component)];
}

void PickerView::reloadAllComponents() {
    loadCounts();
}

void PickerView::reloadComponent(int component) {
    auto ds = dataSource();
    // Only this wheel's row count is re-read; the number of wheels stays as cached.
    if (!ds || component < 0 || component >= numberOfComponents()) return;
    int rows = std::max(0, ds->numberOfRowsInComponent(*this, component));
    rows_[static_cast<std::size_t>(component)] = rows;
    auto& sel = selected_[static_cast<std::size_t>(component)];
    sel = rows == 0 ? 0 : std::clamp(sel, 0, rows - 1);
}

int PickerView::selectedRowInComponent(int component) {
    // -1 for an empty or nonexistent wheel; this check also guards the index below.
    if (numberOfRowsInComponent(component) == 0) return -1;
    return selected_[static_cast<std::size_t>(component)];
}

void PickerView::selectRow(int row, int component, bool) {
    // Out-of-range rows are ignored silently and the delegate is not told, unlike userSelectRow.
    if (row < 0 || row >= numberOfRowsInComponent(component)) return;
    selected_[static_cast<std::size_t>(component)] = row;
}

std::string PickerView::titleForRow(int row, int component) {
    auto d = delegate();
    if (!d || row < 0 || row >= numberOfRowsInComponent(component)) return "";
    // A delegate with no title for the row yields an empty string.
    return d->titleForRow(*this, row, component).value_or("");
}

std::optional<int> PickerView::rowWithTitle(const std::string& title, int component) {
    int n = numberOfRowsInComponent(component);
    // Exact matches win over case-insensitive ones: with rows "may" and "May", the title "May"
    // finds row 1, while "MAY" finds row 0.
    for (int r = 0; r < n; ++r)
        if (titleForRow(r, component) == title) return r;
    for (int r = 0; r < n; ++r)
        if (equalsIgnoreCase(titleForRow(r, component), title)) return r;
    return std::nullopt;
}

Result PickerView::userSelectRow(int row, int component) {
    if (component < 0 || component >= numberOfComponents())
        return Result::failure("the picker has no wheel " + std::to_string(component));
    if (row < 0 || row >= numberOfRowsInComponent(component))
        return Result::failure("the wheel has no row " + std::to_string(row));
    auto keep = shared_from_this();
    selected_[static_cast<std::size_t>(component)] = row;
    if (auto d = delegate()) d->didSelectRow(*this, row, component);
    return Result::success();
}

void PickerView::render(RenderContext& ctx) const {
    // Counting rows may load them lazily, so rendering casts away const.
    auto* self = const_cast<PickerView*>(this);
    std::string s = "Picker: ";
    if (!accessibilityLabel().empty()) s = accessibilityLabel() + " " + s;
    int n = self->numberOfComponents();
    for (int c = 0; c < n; ++c) {
        if (c) s += " | ";
        int row = self->selectedRowInComponent(c);
        std::string title = row < 0 ? "" : self->titleForRow(row, c);
        // Each wheel shows its selected title, else its 1-based row number, else "-" when empty,
        // e.g. "Picker: *3* | *-*".
        s += "*" + (title.empty() ? (row < 0 ? std::string("-") : std::to_string(row + 1)) : title) + "*";
    }
    ctx.line(s);
}

// --- CalendarMonthView

namespace {
bool isLeap(int y) {
    // 2000 is a leap year, 1900 is not.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeap(year)) return 29;
    return days[(month - 1) % 12];
}

// Day of the week of a civil date, 0 = Sunday.
int weekday(int y, int m, int d) {
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as months of the previous year. Example: 2024-01-01 gives y =
    // 2023, then 2023 + 505 - 20 + 5 + 0 + 1 = 2514, and 2514 % 7 = 1, a Monday.
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                             "July",    "August",   "September", "October", "November", "December"};
}  // namespace

// A non-positive width or height becomes 320 or 260.
CalendarMonthView::CalendarMonthView(Rect frame)
    : Control(Rect{frame.x(), frame.y(), frame.width() > 0 ? frame.width() : 320,
                   frame.height() > 0 ? frame.height() : 260}) {}

void CalendarMonthView::setTimeZone(std::string zone) {
    zone_ = std::move(zone);
}

int CalendarMonthView::numberOfDaysInDisplayedMonth() const {
    return daysIn(year_, month_);
}

void CalendarMonthView::showMonth(int year, int month) {
    if (month < 1 || month > 12) return;
    year_ = year;
    month_ = month;
}

double CalendarMonthView::dayStart(int year, int month, int day) const {
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", year, month, day);
    // The zone decides which instant is midnight; 0 when parsing fails.
    return parseDate(b, "yyyy-MM-dd", zone_).value_or(0);
}

void CalendarMonthView::setSelectedDate(std::optional<double> date) {
    if (!date) {
        selected_.reset();
        return;
    }
    int y = 0, m = 0, d = 0;
    // The date is read back as its civil day in the calendar's zone, so any time within that day
    // selects the same start-of-day value.
    std::string text = formatDate(*date, "yyyy-MM-dd", zone_);
    if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return;
    showMonth(y, m);
    selected_ = dayStart(y, m, d);
}

std::optional<double> CalendarMonthView::dateOfDay(int day) const {
    if (day < 1 || day > numberOfDaysInDisplayedMonth()) return std::nullopt;
    return dayStart(year_, month_, day);
}

bool CalendarMonthView::isDaySelectable(int day) const {
    auto start = dateOfDay(day);
    if (!start) return false;
    // A day is open when any of it lies within the limits.
    if (min_ && *dateOfDay(day) + 86400 <= *min_) return false;
    if (max_ && *start > *max_) return false;
    return true;
}

Result CalendarMonthView::userSelectDay(int day) {
    // Checks run in order: enabled, the day exists, the day is within the limits; the first
    // failure is returned.
    if (!isEnabled()) return Result::failure("the calendar is disabled");
    if (!dateOfDay(day)) return Result::failure("the month has no day " + std::to_string(day));
    if (!isDaySelectable(day)) return Result::failure("the day " + std::to_string(day) + " cannot be chosen");
    auto keep = shared_from_this();
    selected_ = dateOfDay(day);
    // The delegate hears the selection before the ValueChanged target-actions run.
    if (auto d = delegate()) d->calendarDidSelectDate(*this, *selected_);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
    return Result::success();
}

Result CalendarMonthView::userSelectDate(double date) {
    int y = 0, m = 0, d = 0;
    std::string text = formatDate(date, "yyyy-MM-dd", zone_);
    if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return Result::failure("not a date");
    // The month switches and the delegate hears of it before the day is checked, so the shown
    // month changes even when the day then cannot be chosen.
    if (y != year_ || m != month_) {
        showMonth(y, m);
        auto keep = shared_from_this();
        if (auto dl = delegate()) dl->calendarDidShowMonth(*this, y, m);
    }
    return userSelectDay(d);
}

Result CalendarMonthView::userShowNextMonth() {
    auto keep = shared_from_this();
    // December rolls over to January of the next year.
    if (month_ == 12)
        showMonth(year_ + 1, 1);
    else
        showMonth(year_, month_ + 1);
    if (auto d = delegate()) d->calendarDidShowMonth(*this, year_, month_);
    return Result::success();
}

Result CalendarMonthView::userShowPreviousMonth() {
    auto keep = shared_from_this();
    if (month_ == 1)
        showMonth(year_ - 1, 12);
    else
        showMonth(year_, month_ - 1);
    if (auto d = delegate()) d->calendarDidShowMonth(*this, year_, month_);
    return Result::success();
}

void CalendarMonthView::render(RenderContext& ctx) const {
    std::string title = "Calendar " + std::string(kMonthNames[month_ - 1]) + " " + std::to_string(year_) + " [<] [>]";
    if (!accessibilityLabel().empty()) title = accessibilityLabel() + ": " + title;
    ctx.line(title);
    ctx.line("Su Mo Tu We Th Fr Sa");
    int first = weekday(year_, month_, 1);
    int days = numberOfDaysInDisplayedMonth();
    // The first row starts with three blanks per weekday before the 1st.
    std::string row(static_cast<std::size_t>(first) * 3, ' ');
    for (int d = 1; d <= days; ++d) {
        char cell[16];
        bool chosen = selected_ && dateOfDay(d) && *selected_ == *dateOfDay(d);
        // Cells take three columns: "[5]" for the chosen day with no separator, else a two-wide
        // number or "--" followed by a space.
        if (chosen)
            std::snprintf(cell, sizeof cell, "[%d]", d);
        else if (!isDaySelectable(d))
            std::snprintf(cell, sizeof cell, "%2s", "--");
        else
            std::snprintf(cell, sizeof cell, "%2d", d);
        row += cell;
        // A row ends after Saturday or the last day: January 2024 starts on Monday (first = 1), so
        // the first row ends with the 6th, where (1 + 6) % 7 == 0.
        if ((first + d) % 7 == 0 || d == days) {
            ctx.line(row);
            row.clear();
        } else if (!chosen) {
            row += " ";
        }
    }
}

}  // namespace platform::ui
