#pragma once
// The screens that show an event or a contact card read from a code: the system's event screen
// and its unknown-person screen, set up alike wherever a result is shown. The caller places the
// screen: pushed on a phone tab's navigation stack, or as the root of a navigation stack in one
// of the tablet's panes. (A code of any other kind is shown in the detail screen, which the
// Navigator makes.)
#include <memory>

#include "parsing/CodeParser.h"

namespace platform::people {
class EventViewController;
class UnknownPersonViewController;
class UnknownPersonViewControllerDelegate;
}  // namespace platform::people

namespace tesmora {

// The event screen of an event result: its event in its store, editable when asked.
std::shared_ptr<platform::people::EventViewController> makeEventResultScreen(const EventParseResult& result,
                                                                             bool allowsEditing);

// The contact screen of a card result, titled with the result's summary. With `actionsAllowed`
// the card can be added to the address book and its fields' actions run (not while a card is
// previewed before it is created). `delegate` hears of the card added and of the actions.
std::shared_ptr<platform::people::UnknownPersonViewController> makeContactResultScreen(
    const ContactParseResult& result,
    const std::shared_ptr<platform::people::UnknownPersonViewControllerDelegate>& delegate, bool actionsAllowed);

}  // namespace tesmora
