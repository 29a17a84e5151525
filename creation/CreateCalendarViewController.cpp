/*
 * Lists the events of one chosen day under a month calendar. The month controller builds both
 * views, sets itself as the month view's delegate, and hands the list its data source and a weakly
 * held delegate. It then starts on the start of today in the configured zone. Each chosen date
 * makes the data source fetch the events of the 24 hours from that day start and reloads the list.
 * The fetched events stay in a vector that gives both the row count and each cell's event.
 */
#include "creation/CreateCalendarViewController.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Localization.h"

namespace tesmora {

namespace ui = platform::ui;
namespace people = platform::people;
using platform::L;

// A null store is replaced by a new EventStore, so store_ is never null after construction.
CreateCalendarDataSource::CreateCalendarDataSource(std::shared_ptr<people::EventStore> store, std::string timeZone)
    : store_(store ? std::move(store) : std::make_shared<people::EventStore>()), timeZone_(std::move(timeZone)) {}

void CreateCalendarDataSource::loadEventsOfDay(double dayStart) {
    // The window is 24 × 3600 = 86,400 seconds from dayStart, and the result replaces the previous
    // day's list.
    events_ = store_->eventsMatching(dayStart, dayStart + 24 * 3600);
}

std::shared_ptr<people::Event> CreateCalendarDataSource::eventAtIndexPath(const ui::IndexPath& ip) const {
    // Only section 0 has rows. Any other position, or a row past the end, gives null.
    if (ip.section != 0 || ip.row < 0 || ip.row >= static_cast<int>(events_.size())) return nullptr;
    return events_[static_cast<std::size_t>(ip.row)];
}

int CreateCalendarDataSource::numberOfRowsInSection(ui::TableView&, int section) {
    return section == 0 ? static_cast<int>(events_.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> CreateCalendarDataSource::cellForRowAtIndexPath(ui::TableView& t,
                                                                                   const ui::IndexPath& ip) {
    auto cell = t.dequeueReusableCellWithIdentifier(kCellIdentifier);
    // Reuses a queued cell when the table has one. Otherwise it makes a subtitle cell under the
    // same identifier, so the table can reuse it later.
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
    const auto event = eventAtIndexPath(ip);
    std::string title, when;
    if (event) {
        title = event->title.value_or("");
        // An all-day event shows a word instead of a time. A timed event shows only its start time
        // (no date, short time) in the list's zone. An event with neither shows no detail.
        if (event->allDay)
            when = L("All-day");
        else if (event->startDate)
            when = platform::formatDateStyle(*event->startDate, platform::DateStyle::None, platform::DateStyle::Short,
                                             timeZone_);
    }
    // An untitled event, or a position without an event, reads "New Event".
    cell->textLabel()->setText(title.empty() ? L("New Event") : title);
    cell->detailTextLabel()->setText(when);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

CreateMonthCalendarViewController::CreateMonthCalendarViewController(
    std::shared_ptr<CreateCalendarDataSource> dataSource, std::weak_ptr<ui::TableViewDelegate> listDelegate,
    std::string timeZone)
    : dataSource_(std::move(dataSource)), listDelegate_(std::move(listDelegate)), timeZone_(std::move(timeZone)) {}

void CreateMonthCalendarViewController::loadView() {
    // The phone-sized layout: a 200-point month view on top and the list in the remaining 167
    // points of the 367-point view.
    auto root = std::make_shared<ui::View>(platform::Rect(0, 0, 320, 367));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root->setBackgroundColor(platform::Color::white());
    monthView_ = std::make_shared<ui::CalendarMonthView>(platform::Rect(0, 0, 320, 200));
    monthView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    root->addSubview(monthView_);
    eventList_ = std::make_shared<ui::TableView>(platform::Rect(0, 200, 320, 167));
    eventList_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    eventList_->setAccessibilityLabel(L("Events"));
    root->addSubview(eventList_);
    setView(root);
}

void CreateMonthCalendarViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    monthView_->setTimeZone(timeZone_);
    // The controller registers itself as the month view's delegate. The cast succeeds because it
    // also derives from CalendarMonthViewDelegate, and shared_from_this needs the controller to be
    // held by a shared_ptr already.
    monthView_->setDelegate(std::dynamic_pointer_cast<ui::CalendarMonthViewDelegate>(shared_from_this()));
    eventList_->setDataSource(dataSource_);
    // The list delegate is held weakly; if it has already gone, the list gets no delegate.
    if (auto d = listDelegate_.lock()) eventList_->setDelegate(d);
    // Today to begin with.
    const double now = platform::nowSeconds();
    // Formatting now as a date only and parsing it back gives midnight of today in timeZone_. If
    // parsing fails, the current instant is used instead.
    const double today =
        platform::parseDate(platform::formatDate(now, "yyyy-MM-dd", timeZone_), "yyyy-MM-dd", timeZone_).value_or(now);
    monthView_->setSelectedDate(today);
    showDay(today);
}

void CreateMonthCalendarViewController::calendarDidSelectDate(ui::CalendarMonthView&, double date) {
    showDay(date);
}

void CreateMonthCalendarViewController::showDay(double dayStart) {
    // Without a data source the old events are not replaced, but the list is still reloaded.
    if (dataSource_) dataSource_->loadEventsOfDay(dayStart);
    eventList_->reloadData();
}

}  // namespace tesmora
