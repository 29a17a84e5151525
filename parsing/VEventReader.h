#pragma once
// The VEVENT reader: fills a calendar event from an iCalendar VEVENT text and works out the
// event's one-line summary.
//
// Entry point for the content parser's event case (CodeParser::initParseVEvent, defined in
// VEventReader.cpp, forwards here; the event is already in its store, with the store's default
// calendar set):
//
//     EventCardReading read = tesmora::VEventReader::initParseVEvent(escapedEventText, event);
//     // read.summary: the event's one-line summary (the SUMMARY, else the DESCRIPTION, else
//     //               "Event", localised); not yet cut to the 50-character limit.
//     // read.event:   the same event, filled.
//
// The text is the escaped copy (backslash-escaped ':' ',' ';' already placeholder tokens). The
// reader never fails; lines it cannot read are skipped.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "parsing/CodeParser.h"
#include "platform/people/Event.h"

namespace tesmora {

class VEventReader {
public:
    // Reads the event text into `event` (a new event is made when it is null) and returns the
    // summary together with that event.
    static EventCardReading initParseVEvent(const std::string& text, std::shared_ptr<platform::people::Event> event);

    // The value of one KEY=value part of a recurrence rule, upper-cased; for INTERVAL and COUNT
    // the leading number, and nothing when it is not above 0. Nothing when the key is absent.
    static std::optional<std::string> parseVEventRecurringRule(std::string_view rule, std::string_view key);
};

}  // namespace tesmora
