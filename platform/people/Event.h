#pragma once
// A calendar event and its recurrence rules.
#include <optional>
#include <string>
#include <vector>

namespace platform::people {

// The platform's availability numbers.
enum class EventAvailability { NotSupported = -1, Busy = 0, Free = 1, Tentative = 2, Unavailable = 3 };

// The platform's recurrence frequencies.
enum class RecurrenceFrequency { Daily = 0, Weekly = 1, Monthly = 2, Yearly = 3 };

// The end of a recurrence: a date (seconds since 1970) or a number of occurrences.
struct RecurrenceEnd {
    std::optional<double> endDate;
    int occurrenceCount = 0;  // used when endDate is absent

    static RecurrenceEnd withEndDate(double date) { return RecurrenceEnd{date, 0}; }
    static RecurrenceEnd withOccurrenceCount(int count) { return RecurrenceEnd{std::nullopt, count}; }
    bool operator==(const RecurrenceEnd&) const = default;
};

// A day of the week (1 = Sunday ... 7 = Saturday), optionally the n-th of its period (0 = every).
struct RecurrenceDayOfWeek {
    int dayOfTheWeek = 1;
    int weekNumber = 0;
    bool operator==(const RecurrenceDayOfWeek&) const = default;
};

struct RecurrenceRule {
    RecurrenceFrequency frequency = RecurrenceFrequency::Daily;
    int interval = 1;
    std::optional<RecurrenceEnd> end;  // absent: no end
    std::vector<RecurrenceDayOfWeek> daysOfTheWeek;
    std::vector<int> daysOfTheMonth;
    std::vector<int> monthsOfTheYear;
    std::vector<int> weeksOfTheYear;
    std::vector<int> daysOfTheYear;
    std::vector<int> setPositions;

    RecurrenceRule() = default;
    RecurrenceRule(RecurrenceFrequency f, int i, std::optional<RecurrenceEnd> e)
        : frequency(f), interval(i), end(std::move(e)) {}
    bool operator==(const RecurrenceRule&) const = default;
};

struct Calendar {
    std::string identifier;
    std::string title;
    bool allowsContentModifications = true;
    bool operator==(const Calendar&) const = default;
};

// An event. Texts are absent until set; dates are seconds since 1970. The time zone is an ICU
// zone name; empty means the device's zone. eventIdentifier is given by the store on save.
class Event {
public:
    std::string eventIdentifier;
    std::string calendarIdentifier;  // empty until a calendar is chosen

    std::optional<std::string> title;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    std::optional<std::string> url;
    std::optional<double> startDate;
    std::optional<double> endDate;
    bool allDay = false;
    std::string timeZone;
    EventAvailability availability = EventAvailability::Busy;
    std::vector<RecurrenceRule> recurrenceRules;

    bool hasRecurrenceRules() const { return !recurrenceRules.empty(); }
    // Sets one rule in place of any others (an absent rule clears them).
    void setRecurrenceRule(std::optional<RecurrenceRule> rule) {
        recurrenceRules.clear();
        if (rule) recurrenceRules.push_back(std::move(*rule));
    }
    void setRecurrenceRules(std::vector<RecurrenceRule> rules) { recurrenceRules = std::move(rules); }

    bool operator==(const Event&) const = default;
};

}  // namespace platform::people
