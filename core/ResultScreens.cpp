/*
 * Builds the system's event and unknown-person screens from parse results. Each function makes a
 * new screen, sets it up from the result and returns it without placing it, so the caller decides
 * whether to push it or to make it the root of a pane.
 */
#include "core/ResultScreens.h"

#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"

namespace tesmora {

std::shared_ptr<platform::people::EventViewController> makeEventResultScreen(const EventParseResult& result,
                                                                             bool allowsEditing) {
    auto screen = std::make_shared<platform::people::EventViewController>();
    screen->setEventStore(result.eventStore);
    screen->setEvent(result.event);
    screen->setAllowsEditing(allowsEditing);
    return screen;
}

std::shared_ptr<platform::people::UnknownPersonViewController> makeContactResultScreen(
    const ContactParseResult& result,
    const std::shared_ptr<platform::people::UnknownPersonViewControllerDelegate>& delegate, bool actionsAllowed) {
    auto screen = std::make_shared<platform::people::UnknownPersonViewController>();
    screen->setUnknownPersonViewDelegate(delegate);
    screen->setDisplayedPerson(result.contact);
    // One flag covers both adding the card to the address book and running its fields' actions, so
    // a card that is only previewed allows neither.
    screen->setAllowsAddingToAddressBook(actionsAllowed);
    screen->setAllowsActions(actionsAllowed);
    screen->setTitle(result.codeSummary);
    return screen;
}

}  // namespace tesmora
