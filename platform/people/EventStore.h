#pragma once
// The calendar store: calendars and their events kept in the data folder ("Calendar.json" in the
// documents folder). A new store has one calendar, "Calendar", which is the default calendar for
// new events. Each EventStore object reads the file when it is made (the last reading is used
// again while the file is unchanged); changes to events reach the file through
// saveEvent/removeEvent, to calendars through addCalendar/setDefaultCalendar.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/people/Event.h"

namespace platform::people {

class EventStore {
public:
    // The store of the data folder (Paths::documentsDir()).
    EventStore();
    // The store kept in the given folder.
    explicit EventStore(std::filesystem::path folder);

    const std::vector<Calendar>& calendars() const { return calendars_; }
    std::optional<Calendar> calendarWithIdentifier(const std::string& identifier) const;
    const Calendar& defaultCalendarForNewEvents() const;
    // Adds a calendar with a new identifier and writes the file; returns the calendar.
    Calendar addCalendar(const std::string& title);
    bool setDefaultCalendarForNewEvents(const std::string& identifier);

    // A new, unsaved event of this store (no calendar set yet, like the platform's).
    std::shared_ptr<Event> newEvent() const { return std::make_shared<Event>(); }

    // Saves an event: a new one gets an identifier (and the default calendar when it has none or
    // an unknown one). Writes the file. False, with a reason in *error, when the event is null,
    // has no start or end date, ends before it starts, or the file cannot be written.
    bool saveEvent(const std::shared_ptr<Event>& event, std::string* error = nullptr);
    bool removeEvent(const std::string& eventIdentifier, std::string* error = nullptr);

    std::vector<std::shared_ptr<Event>> events() const { return events_; }
    std::shared_ptr<Event> eventWithIdentifier(const std::string& eventIdentifier) const;
    // Saved events that overlap [start, end), ordered by start date; calendars empty = all.
    std::vector<std::shared_ptr<Event>> eventsMatching(double start, double end,
                                                       const std::vector<std::string>& calendarIdentifiers = {}) const;

    bool loadFailed() const { return loadFailed_; }
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path filePath() const;

    static constexpr const char* kFileName = "Calendar.json";

private:
    void load();
    bool write(std::string* error);

    std::filesystem::path folder_;
    std::vector<Calendar> calendars_;
    std::string defaultCalendar_;
    std::vector<std::shared_ptr<Event>> events_;
    long long nextIdentifier_ = 1;
    bool loadFailed_ = false;
};

}  // namespace platform::people
