/*
 * Keeps a store's calendars and events in one JSON file and in memory. load() either reuses the
 * process-wide snapshot of the last reading or reads and parses the file, then publishes a new
 * snapshot. Each public change edits the in-memory lists and then rewrites the whole file through
 * write(). Stores hand out the same shared Event objects they hold, while the snapshot keeps its
 * events by value, so two stores never share an event. Calendar and event identifiers come from
 * one counter, nextIdentifier_, which is saved in the file.
 */
#include "platform/people/EventStore.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/foundation/Files.h"
#include "platform/foundation/Json.h"
#include "platform/people/StoreFile.h"

namespace platform::people {

using json = platform::Json;
using namespace storefile;

namespace {

// Used only when the file gives no calendars. addCalendar pre-increments the counter, which starts
// at 1, so the first added calendar is "calendar-2".
const char* kDefaultCalendarIdentifier = "calendar-1";

// Writes only what is set: an end as either endDate or occurrenceCount, never both, and no empty
// lists. ruleFromJson reads missing lists as empty, so a rule written here reads back the same.
json ruleToJson(const RecurrenceRule& r) {
    json j{{"frequency", static_cast<int>(r.frequency)}, {"interval", r.interval}};
    if (r.end) {
        if (r.end->endDate)
            j["endDate"] = *r.end->endDate;
        else
            j["occurrenceCount"] = r.end->occurrenceCount;
    }
    if (!r.daysOfTheWeek.empty()) {
        json days = json::array();
        for (const auto& d : r.daysOfTheWeek) days.push_back(json{{"day", d.dayOfTheWeek}, {"week", d.weekNumber}});
        j["daysOfTheWeek"] = days;
    }
    if (!r.daysOfTheMonth.empty()) j["daysOfTheMonth"] = r.daysOfTheMonth;
    if (!r.monthsOfTheYear.empty()) j["monthsOfTheYear"] = r.monthsOfTheYear;
    if (!r.weeksOfTheYear.empty()) j["weeksOfTheYear"] = r.weeksOfTheYear;
    if (!r.daysOfTheYear.empty()) j["daysOfTheYear"] = r.daysOfTheYear;
    if (!r.setPositions.empty()) j["setPositions"] = r.setPositions;
    return j;
}

// Missing keys and non-arrays give an empty list, and non-integer entries are skipped; for example
// [1, "x", 3] gives {1, 3}.
std::vector<int> intList(const json& j, const char* key) {
    std::vector<int> out;
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return out;
    for (const auto& v : *it)
        if (v.is_number_integer()) out.push_back(v.get<int>());
    return out;
}

// A rule without an integer frequency in 0..3 is rejected, and eventFromJson then drops it. Other
// fields fall back instead: an interval of 0 or below becomes 1, endDate wins over
// occurrenceCount, and weekdays outside 1..7 are skipped.
std::optional<RecurrenceRule> ruleFromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    auto f = j.find("frequency");
    if (f == j.end() || !f->is_number_integer()) return std::nullopt;
    int frequency = f->get<int>();
    if (frequency < 0 || frequency > 3) return std::nullopt;
    RecurrenceRule r;
    r.frequency = static_cast<RecurrenceFrequency>(frequency);
    if (auto it = j.find("interval"); it != j.end() && it->is_number_integer())
        r.interval = std::max(1, it->get<int>());
    if (auto it = j.find("endDate"); it != j.end() && it->is_number())
        r.end = RecurrenceEnd::withEndDate(it->get<double>());
    else if (auto c = j.find("occurrenceCount"); c != j.end() && c->is_number_integer())
        r.end = RecurrenceEnd::withOccurrenceCount(c->get<int>());
    if (auto it = j.find("daysOfTheWeek"); it != j.end() && it->is_array())
        for (const auto& d : *it)
            if (d.is_object() && d.value("day", 0) >= 1 && d.value("day", 0) <= 7)
                r.daysOfTheWeek.push_back(RecurrenceDayOfWeek{d.value("day", 1), d.value("week", 0)});
    r.daysOfTheMonth = intList(j, "daysOfTheMonth");
    r.monthsOfTheYear = intList(j, "monthsOfTheYear");
    r.weeksOfTheYear = intList(j, "weeksOfTheYear");
    r.daysOfTheYear = intList(j, "daysOfTheYear");
    r.setPositions = intList(j, "setPositions");
    return r;
}

// Identifier, calendar, allDay, timeZone and availability are always written. Optional texts and
// dates are written only when set, and recurrenceRules is always an array, possibly empty.
json eventToJson(const Event& e) {
    json j{{"identifier", e.eventIdentifier},
           {"calendar", e.calendarIdentifier},
           {"allDay", e.allDay},
           {"timeZone", e.timeZone},
           {"availability", static_cast<int>(e.availability)}};
    putOptional(j, "title", e.title);
    putOptional(j, "location", e.location);
    putOptional(j, "notes", e.notes);
    putOptional(j, "url", e.url);
    putOptional(j, "startDate", e.startDate);
    putOptional(j, "endDate", e.endDate);
    json rules = json::array();
    for (const auto& r : e.recurrenceRules) rules.push_back(ruleToJson(r));
    j["recurrenceRules"] = rules;
    return j;
}

// An entry without an identifier is dropped. An availability outside -1..3 leaves the default
// Busy, and a missing one reads as 0, which is also Busy.
std::optional<Event> eventFromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    Event e;
    e.eventIdentifier = getString(j, "identifier");
    if (e.eventIdentifier.empty()) return std::nullopt;
    e.calendarIdentifier = getString(j, "calendar");
    e.allDay = j.value("allDay", false);
    e.timeZone = getString(j, "timeZone");
    int availability = j.value("availability", 0);
    if (availability >= -1 && availability <= 3) e.availability = static_cast<EventAvailability>(availability);
    getOptional(j, "title", e.title);
    getOptional(j, "location", e.location);
    getOptional(j, "notes", e.notes);
    getOptional(j, "url", e.url);
    getOptional(j, "startDate", e.startDate);
    getOptional(j, "endDate", e.endDate);
    if (auto it = j.find("recurrenceRules"); it != j.end() && it->is_array())
        for (const auto& r : *it)
            if (auto rule = ruleFromJson(r)) e.recurrenceRules.push_back(std::move(*rule));
    return e;
}

}  // namespace

EventStore::EventStore() : EventStore(defaultFolder()) {}

EventStore::EventStore(std::filesystem::path folder) : folder_(std::move(folder)) {
    load();
}

std::filesystem::path EventStore::filePath() const {
    return folder_ / kFileName;
}

namespace {

// What a store read from its file. The last one read is kept for the process and used again
// while the file stays as it was (the parser makes a store for every event it reads): told by
// the kernel's notices of the file, watched before it was read; without them, while the
// file's stamp stays the same.
struct Snapshot {
    // Compared with filePath(), so a store of another folder never reuses this snapshot.
    std::filesystem::path file;
    FileStamp stamp;
    std::uint64_t watch = 0;  // the watch set up before the reading, 0 for none
    bool loadFailed = false;
    std::vector<Calendar> calendars;
    std::string defaultCalendar;
    long long nextIdentifier = 1;
    std::vector<Event> events;
};

// The mutex guards gSnapshot and the watch globals together; the file itself is read outside it.
std::mutex gSnapshotMutex;
std::optional<Snapshot> gSnapshot;
PathWatch gSnapshotWatch;
// The snapshot's watch still covers its file only while its number equals this one.
std::uint64_t gSnapshotWatchNumber = 0;  // of the last watch set up

}  // namespace

// The snapshot holds when it is for the same file and either its own watch, still the current one,
// reports no change, or its stamp matches the file's and the stamp is not recent. A held snapshot
// is copied into fresh Event objects.
void EventStore::load() {
    const std::filesystem::path file = filePath();
    std::uint64_t watch = 0;
    {
        std::lock_guard lock(gSnapshotMutex);
        bool holds = false;
        if (gSnapshot && gSnapshot->file == file) {
            // Every call that reaches the reading path raises the number, even when setting up the
            // watch fails. A snapshot whose watch is older therefore falls back to comparing
            // stamps.
            if (gSnapshot->watch != 0 && gSnapshot->watch == gSnapshotWatchNumber && gSnapshotWatch.watching()) {
                holds = !gSnapshotWatch.changed();
            } else {
                const FileStamp stamp = fileStamp(file);
                holds = gSnapshot->stamp == stamp && !stamp.recent();
            }
        }
        if (holds) {
            loadFailed_ = gSnapshot->loadFailed;
            calendars_ = gSnapshot->calendars;
            defaultCalendar_ = gSnapshot->defaultCalendar;
            nextIdentifier_ = gSnapshot->nextIdentifier;
            events_.clear();
            events_.reserve(gSnapshot->events.size());
            for (const Event& e : gSnapshot->events) events_.push_back(std::make_shared<Event>(e));
            return;
        }
        // Watched from before the reading: a change while it reads is noticed by the next store.
        ++gSnapshotWatchNumber;
        if (gSnapshotWatch.watch({file})) watch = gSnapshotWatchNumber;
    }
    // The stamp is taken before reading. A write that lands during the reading changes the file's
    // stamp, so the next store's comparison fails and it reads the file again.
    const FileStamp stamp = fileStamp(file);
    json j;
    ReadStatus status = read(file, j);
    // Only Unreadable marks a failed load. Any other status besides Ok leaves the store empty
    // without failing.
    loadFailed_ = status == ReadStatus::Unreadable;
    if (status == ReadStatus::Ok) {
        if (auto it = j.find("calendars"); it != j.end() && it->is_array())
            for (const auto& c : *it) {
                Calendar cal{getString(c, "identifier"), getString(c, "title"),
                             c.value("allowsContentModifications", true)};
                // Entries with an empty identifier are dropped, and for a repeated identifier only
                // the first entry is kept.
                if (!cal.identifier.empty() && !calendarWithIdentifier(cal.identifier)) calendars_.push_back(cal);
            }
        defaultCalendar_ = getString(j, "defaultCalendar");
        if (auto it = j.find("nextIdentifier"); it != j.end() && it->is_number_integer())
            nextIdentifier_ = std::max<long long>(1, it->get<long long>());
        if (auto it = j.find("events"); it != j.end() && it->is_array())
            for (const auto& entry : *it)
                if (auto event = eventFromJson(entry); event && !eventWithIdentifier(event->eventIdentifier))
                    events_.push_back(std::make_shared<Event>(std::move(*event)));
    }
    // These two steps keep at least one calendar and a default that exists.
    // defaultCalendarForNewEvents relies on this when it falls back to front().
    if (calendars_.empty()) calendars_.push_back(Calendar{kDefaultCalendarIdentifier, "Calendar", true});
    if (!calendarWithIdentifier(defaultCalendar_)) defaultCalendar_ = calendars_.front().identifier;

    Snapshot snapshot{file, stamp, watch, loadFailed_, calendars_, defaultCalendar_, nextIdentifier_, {}};
    snapshot.events.reserve(events_.size());
    for (const auto& e : events_) snapshot.events.push_back(*e);
    // The lock is taken again only to publish. If another store read the same file meanwhile,
    // whichever publishes last is kept.
    std::lock_guard lock(gSnapshotMutex);
    gSnapshot = std::move(snapshot);
}

std::optional<Calendar> EventStore::calendarWithIdentifier(const std::string& identifier) const {
    for (const auto& c : calendars_)
        if (c.identifier == identifier) return c;
    return std::nullopt;
}

// Returns a reference into calendars_, which lasts only until the vector grows, for example
// through addCalendar.
const Calendar& EventStore::defaultCalendarForNewEvents() const {
    for (const auto& c : calendars_)
        if (c.identifier == defaultCalendar_) return c;
    return calendars_.front();
}

Calendar EventStore::addCalendar(const std::string& title) {
    std::string identifier;
    // With the counter at 1 this tries "calendar-2", then "calendar-3", and so on until an
    // identifier is free.
    do identifier = "calendar-" + std::to_string(++nextIdentifier_);
    while (calendarWithIdentifier(identifier));
    calendars_.push_back(Calendar{identifier, title, true});
    // The calendar stays in memory and is returned whether or not the file could be written.
    write(nullptr);
    return calendars_.back();
}

bool EventStore::setDefaultCalendarForNewEvents(const std::string& identifier) {
    if (!calendarWithIdentifier(identifier)) return false;
    defaultCalendar_ = identifier;
    return write(nullptr);
}

// Checks come before any change, so a rejected event is left untouched. After that, the calendar,
// identifier and in-memory entry stay set even when the write fails.
bool EventStore::saveEvent(const std::shared_ptr<Event>& event, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (!event) return fail("no event");
    if (!event->startDate || !event->endDate) return fail("The event has no start or end date.");
    if (*event->endDate < *event->startDate) return fail("The event ends before it starts.");
    if (!calendarWithIdentifier(event->calendarIdentifier)) event->calendarIdentifier = defaultCalendar_;
    if (event->eventIdentifier.empty()) {
        // Post-increment: with the counter at 5 the event gets "event-5" and the counter becomes
        // 6, and taken identifiers are skipped.
        do event->eventIdentifier = "event-" + std::to_string(nextIdentifier_++);
        while (eventWithIdentifier(event->eventIdentifier));
    }
    auto it = std::find_if(events_.begin(), events_.end(),
                           [&](const auto& e) { return e->eventIdentifier == event->eventIdentifier; });
    // Matching is by identifier, so a different object carrying a stored identifier replaces the
    // stored one.
    if (it == events_.end())
        events_.push_back(event);
    else
        *it = event;
    return write(error);
}

bool EventStore::removeEvent(const std::string& eventIdentifier, std::string* error) {
    auto it = std::find_if(events_.begin(), events_.end(),
                           [&](const auto& e) { return e->eventIdentifier == eventIdentifier; });
    if (it == events_.end()) {
        if (error) *error = "no such event";
        return false;
    }
    // Removed from memory first, so on a write failure the event is still gone from this store.
    events_.erase(it);
    return write(error);
}

std::shared_ptr<Event> EventStore::eventWithIdentifier(const std::string& eventIdentifier) const {
    for (const auto& e : events_)
        if (e->eventIdentifier == eventIdentifier) return e;
    return nullptr;
}

std::vector<std::shared_ptr<Event>> EventStore::eventsMatching(
    double start, double end, const std::vector<std::string>& calendarIdentifiers) const {
    std::vector<std::shared_ptr<Event>> found;
    for (const auto& e : events_) {
        if (!e->startDate || !e->endDate) continue;
        if (!calendarIdentifiers.empty() && std::find(calendarIdentifiers.begin(), calendarIdentifiers.end(),
                                                      e->calendarIdentifier) == calendarIdentifiers.end())
            continue;
        // An event of no length still counts on the moment it stands on.
        bool overlaps =
            *e->startDate < end && (*e->endDate > start || (*e->endDate == *e->startDate && *e->startDate >= start));
        if (overlaps) found.push_back(e);
    }
    // Dereferencing the start dates is valid because events without dates were skipped above.
    // Equal starts keep the store's order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return *a->startDate < *b->startDate; });
    return found;
}

// Rewrites everything, including calendars and the counter, on every change. The snapshot is not
// updated here; later stores notice the change through the watch or the stamp.
bool EventStore::write(std::string* error) {
    json calendars = json::array();
    for (const auto& c : calendars_)
        calendars.push_back(json{{"identifier", c.identifier},
                                 {"title", c.title},
                                 {"allowsContentModifications", c.allowsContentModifications}});
    json events = json::array();
    for (const auto& e : events_) events.push_back(eventToJson(*e));
    json j{{"calendars", calendars},
           {"defaultCalendar", defaultCalendar_},
           {"nextIdentifier", nextIdentifier_},
           {"events", events}};
    if (!storefile::write(filePath(), j, loadFailed_, error)) return false;
    // Cleared after a successful write, so only the first write after an unreadable reading passes
    // true to storefile::write.
    loadFailed_ = false;
    return true;
}

}  // namespace platform::people
