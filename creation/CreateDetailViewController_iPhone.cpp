/*
 * Phone form of the editor: it pushes the date screen onto the stack it sits on and hands the
 * address-book requests to its delegate, passing itself.
 */
#include "creation/CreateDetailViewController_iPhone.h"

#include "platform/ui/Containers.h"

namespace tesmora {

namespace ui = platform::ui;

void CreateDetailViewController_iPhone::viewDidLoad() {
    CreateDetailViewController::viewDidLoad();
    // After the base set-up, the right bar button, if there is one, is disabled while the primary
    // entry is empty.
    if (primaryFieldEmpty())
        if (auto button = navigationItem()->rightBarButtonItem()) button->setEnabled(false);
}

void CreateDetailViewController_iPhone::datePickerButtonTapped() {
    auto nav = navigationController();
    // Outside a navigation stack the date button does nothing.
    if (!nav) return;
    auto picker = std::make_shared<CreateEventDatePickerController>();
    picker->setDelegate(sharedAs<CreateEventDatePickerDelegate>());
    picker->setTimeZone(timeZone());
    // Without both dates the screen makes its own and reports them.
    if (startDate() && endDate()) {
        picker->setStartDate(startDate());
        picker->setEndDate(endDate());
        picker->setAllDay(eventAllDay());
    }
    nav->pushViewController(picker, true);
}

void CreateDetailViewController_iPhone::recipientAdd() {
    // With no delegate the request is dropped; the recipients' picker is asked for with the
    // editor's kind.
    if (auto d = delegate()) d->createDetailViewRecipientAddRequestedWithType(codeType(), *this);
}

void CreateDetailViewController_iPhone::phoneNumberAdd() {
    if (auto d = delegate()) d->createDetailViewPhoneNumberAddRequestedWithController(*this);
}

}  // namespace tesmora
