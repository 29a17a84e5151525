#pragma once
// The calendar's screens, as stand-ins with the platform's roles, delegates and results:
//
// EventViewController      shows an event, every field with its label ("Title", "Location",
//                          "Starts", "Ends", "Repeat", "URL", "Notes", "Calendar"); with editing
//                          allowed an "Edit" button presents the edit screen.
// EventEditViewController  a navigation stack with the form of an event (Cancel / Done); Done
//                          saves the event into the event store's calendar (the delegate's
//                          default calendar for new events when it has none).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/people/Event.h"
#include "platform/people/EventStore.h"
#include "platform/ui/Containers.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace platform::people {

// One shown field of an event.
struct EventFieldRow {
    std::string label;
    std::string value;
};
// The fields of the event in screen order (absent ones left out); dates in the event's zone
// (the process's when it has none). The calendar's title is looked up in the store when given.
std::vector<EventFieldRow> eventFieldRows(const Event& event, const EventStore* store = nullptr);

enum class EventEditViewAction { Canceled = 0, Saved = 1, Deleted = 2 };

class EventEditViewController;
class EventEditViewDelegate {
public:
    virtual ~EventEditViewDelegate() = default;
    virtual void eventEditViewControllerDidCompleteWithAction(EventEditViewController& controller,
                                                              EventEditViewAction action) = 0;
    // The calendar a new event goes into (nullopt: the store's default).
    virtual std::optional<Calendar> eventEditViewControllerDefaultCalendarForNewEvents(
        EventEditViewController& /*controller*/) {
        return std::nullopt;
    }
};

class EventViewController : public ui::TableViewController {
public:
    EventViewController();
    std::shared_ptr<Event> event() const { return event_; }
    void setEvent(std::shared_ptr<Event> e) {
        event_ = std::move(e);
        reload();
    }
    std::shared_ptr<EventStore> eventStore() const { return store_; }
    void setEventStore(std::shared_ptr<EventStore> s) {
        store_ = std::move(s);
        reload();
    }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool v);
    // The Edit button's work: presents an EventEditViewController for the event.
    void edit();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int numberOfRowsInSection(ui::TableView& t, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) override;
    std::optional<ui::IndexPath> willSelectRowAtIndexPath(ui::TableView& /*t*/, const ui::IndexPath& /*ip*/) override {
        return std::nullopt;
    }
    std::string className() const override { return "EventViewController"; }

private:
    void reload();
    void updateEditButton();
    std::shared_ptr<Event> event_;
    std::shared_ptr<EventStore> store_;
    bool allowsEditing_ = true;
    std::vector<EventFieldRow> rows_;
    std::shared_ptr<EventEditViewDelegate> editDelegate_;
};

class EventEditViewController : public ui::NavigationController {
public:
    // A stack whose root is the event form.
    static std::shared_ptr<EventEditViewController> create();
    std::shared_ptr<Event> event() const { return event_; }
    void setEvent(std::shared_ptr<Event> e);
    std::shared_ptr<EventStore> eventStore() const { return store_; }
    void setEventStore(std::shared_ptr<EventStore> s) { store_ = std::move(s); }
    void setEditViewDelegate(const std::shared_ptr<EventEditViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<EventEditViewDelegate> editViewDelegate() const { return delegate_.lock(); }

    // The form's field by its placeholder ("Title", "Location", "URL", "Notes"), the all-day
    // switch and the two dates.
    std::shared_ptr<ui::TextField> field(const std::string& placeholder) const;
    std::shared_ptr<ui::Switch> allDaySwitch() const;
    std::shared_ptr<ui::DatePicker> startPicker() const;
    std::shared_ptr<ui::DatePicker> endPicker() const;

    // Done: the form's values into the event, saved into the store; false (with an alert) when
    // the store refuses it. Cancel: nothing is saved.
    bool save();
    void cancel();
    // The reason the last save failed.
    const std::string& lastError() const { return lastError_; }
    std::string className() const override { return "EventEditViewController"; }

private:
    friend class EventFormViewController;
    void formLoaded();
    std::shared_ptr<Event> event_;
    std::shared_ptr<EventStore> store_;
    std::weak_ptr<EventEditViewDelegate> delegate_;
    std::shared_ptr<ui::ViewController> form_;
    std::string lastError_;
};

}  // namespace platform::people
