#pragma once
// The warning shown when a contact or event card written on one or two lines is repaired before
// it is read. The parser shows it at once and goes on without waiting for the answer.
//
// Without a hook the warning is an alert view with one "OK" button in the key window (only
// logged when there is no window); a hook, when installed, receives the texts instead.
#include <functional>
#include <string>

namespace tesmora {

struct CardRepairWarning {
    std::string title;    // localised "Warning"
    std::string message;  // localised contact-card or event message
    std::string button;   // localised "OK"
};

using CardRepairAlertHook = std::function<void(const CardRepairWarning&)>;

// Installs the hook (an empty function removes it) and returns the previous one.
CardRepairAlertHook setCardRepairAlertHook(CardRepairAlertHook hook);

// Shows the warning for a contact card (isEvent false) or an event card (isEvent true).
void showCardRepairAlert(bool isEvent);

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
