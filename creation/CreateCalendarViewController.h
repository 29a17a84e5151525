#pragma once
// "Select from Calendar": a month of the device's calendars with the events of the chosen day
// listed below it. The list's data source gives the event of a row; the list's delegate (the
// create screen) turns a chosen event into an event code.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/people/Event.h"
#include "platform/people/EventStore.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

// The events of one day over the device's calendars, as the rows of a list.
class CreateCalendarDataSource : public platform::ui::TableViewDataSource {
public:
    static constexpr const char* kCellIdentifier = "CreateCalendarEventCell";

    // The store of the data folder; `timeZone` (ICU name, "" = the device's zone) shows the times.
    explicit CreateCalendarDataSource(std::shared_ptr<platform::people::EventStore> store = nullptr,
                                      std::string timeZone = "");
    const std::shared_ptr<platform::people::EventStore>& eventStore() const { return store_; }

    // The events that overlap the day that starts at `dayStart`, by start date.
    void loadEventsOfDay(double dayStart);
    const std::vector<std::shared_ptr<platform::people::Event>>& events() const { return events_; }
    // The event of a row (null for a row that has none).
    std::shared_ptr<platform::people::Event> eventAtIndexPath(const platform::ui::IndexPath& ip) const;

    int numberOfRowsInSection(platform::ui::TableView& t, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                       const platform::ui::IndexPath& ip) override;

private:
    std::shared_ptr<platform::people::EventStore> store_;
    std::string timeZone_;
    std::vector<std::shared_ptr<platform::people::Event>> events_;
};

class CreateMonthCalendarViewController : public platform::ui::ViewController,
                                          public platform::ui::CalendarMonthViewDelegate {
public:
    // `listDelegate` hears the choice of an event row (held weakly).
    CreateMonthCalendarViewController(std::shared_ptr<CreateCalendarDataSource> dataSource,
                                      std::weak_ptr<platform::ui::TableViewDelegate> listDelegate,
                                      std::string timeZone = "");

    const std::shared_ptr<CreateCalendarDataSource>& dataSource() const { return dataSource_; }
    const std::shared_ptr<platform::ui::CalendarMonthView>& monthView() const { return monthView_; }
    const std::shared_ptr<platform::ui::TableView>& eventList() const { return eventList_; }

    // A day chosen: its events are listed.
    void calendarDidSelectDate(platform::ui::CalendarMonthView& v, double date) override;

    void loadView() override;
    void viewDidLoad() override;
    std::string className() const override { return "CreateMonthCalendarViewController"; }

private:
    void showDay(double dayStart);

    std::shared_ptr<CreateCalendarDataSource> dataSource_;
    std::weak_ptr<platform::ui::TableViewDelegate> listDelegate_;
    std::string timeZone_;
    std::shared_ptr<platform::ui::CalendarMonthView> monthView_;
    std::shared_ptr<platform::ui::TableView> eventList_;
};

}  // namespace tesmora
