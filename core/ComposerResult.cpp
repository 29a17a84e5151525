/*
 * Each function has the presenting screen dismiss the composer, then shows a "Sending Failed"
 * alert only when the result is Failed. The alert's message points to the mail settings or to the
 * text message.
 */
#include "core/ComposerResult.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

namespace {

void dismiss(ui::ViewController* presenter) {
    // A null presenter skips the dismissal; a failure is still shown.
    if (presenter) presenter->dismissModalViewControllerAnimated(true);
}

void showSendingFailed(const std::string& message) {
    ui::AlertView::make(L("Sending Failed"), message, nullptr, L("OK"))->show();
}

}  // namespace

void mailComposerFinished(ui::ViewController* presenter, ui::MailComposeResult result) {
    dismiss(presenter);
    if (result == ui::MailComposeResult::Failed) showSendingFailed(L("Please check your email account settings."));
}

void messageComposerFinished(ui::ViewController* presenter, ui::MessageComposeResult result) {
    dismiss(presenter);
    if (result == ui::MessageComposeResult::Failed) showSendingFailed(L("Text message could not be sent."));
}

}  // namespace tesmora
