#pragma once
// The warning that goes with a contact or event card written on one or two lines, which the
// parser repairs before reading it. The parser shows nothing: the warning is part of the parse
// result (ContactParseResult::repairWarning, EventParseResult::repairWarning), and the screen that
// receives the result shows it as an alert with one button, without waiting for the answer.
#include <string>

namespace tesmora {

struct CardRepairWarning {
    std::string title;    // localised "Warning"
    std::string message;  // localised contact-card or event message
    std::string button;   // localised "OK"
    bool operator==(const CardRepairWarning&) const = default;
};

// The localised warning for a contact card (isEvent false) or an event card (isEvent true).
CardRepairWarning cardRepairWarning(bool isEvent);

// The English texts of the warning.
inline constexpr const char* kCardRepairTitle = "Warning";
inline constexpr const char* kCardRepairContactMessage =
    "This code contains a vCard that has errors. Tesmora will try to extract as much information as "
    "possible, but it may not be able to process it completely. You may see an empty contact card or "
    "one that contains errors.";
inline constexpr const char* kCardRepairEventMessage =
    "This code contains an event card that has errors. Tesmora will try to extract as much information "
    "as possible, but it may not be able to process it completely. You may see an empty event or one "
    "that contains errors.";
inline constexpr const char* kCardRepairButton = "OK";

}  // namespace tesmora
