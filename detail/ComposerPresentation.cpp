/*
 * Both composers take the same path: check that the device can send (else show the "Warning" alert
 * and answer false), then require a presenter (else answer false with no alert), build the
 * composer with the shared bar tint, its delegate and its fields, and hand it to present().
 * present() sets the caller's style, runs willPresent and presents modally, animated.
 * SystemScreenRelay looks up the presenting screen at each report and passes it, possibly null, to
 * the shared finish handlers.
 */
#include "detail/ComposerPresentation.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Dialogs.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

namespace {

// The alert has no delegate and only an OK button, so nothing runs when it is dismissed.
void showWarning(const std::string& title, const std::string& message) {
    ui::AlertView::make(title, message, nullptr, L("OK"))->show();
}

// The style is set before willPresent runs; an empty willPresent is skipped.
void present(const ComposerPresentation& how, const std::shared_ptr<ui::ViewController>& composer) {
    composer->setModalPresentationStyle(how.style);
    if (how.willPresent) how.willPresent();
    how.presenter->presentModalViewController(composer, true);
}

}  // namespace

std::vector<std::string> composerRecipients(const std::optional<std::string>& text) {
    std::vector<std::string> out;
    // An absent text gives an empty list; the copy below is needed because the input is const.
    if (!text) return out;
    std::string s = *text;
    for (char& c : s)
        if (c == ',' || c == ';') c = ' ';
    for (auto& part : platform::split(s, " "))
        if (!part.empty()) out.push_back(part);
    return out;
}

bool presentMailComposer(const ComposerPresentation& how, const MailComposerRequest& request,
                         const std::shared_ptr<ui::MailComposeViewControllerDelegate>& delegate) {
    // The capability check comes before the presenter check, so a device that cannot send shows
    // the warning even when there is no presenter.
    if (!ui::MailComposeViewController::canSendMail()) {
        showWarning(L("Warning"), L("No email accounts are configured on the device. You can't send email unless you "
                                    "configure at least one account."));
        return false;
    }
    if (!how.presenter) return false;
    auto composer = ui::MailComposeViewController::create();
    composer->navigationBar()->setTintColor(kSystemScreenBarTint);
    composer->setMailComposeDelegate(delegate);
    // An empty list leaves To unset rather than setting no recipients.
    if (auto to = composerRecipients(request.recipient); !to.empty()) composer->setToRecipients(to);
    if (auto copies = composerRecipients(request.cc); !copies.empty()) composer->setCcRecipients(copies);
    composer->setSubject(request.subject.value_or(""));
    // False marks the body as plain text; an absent subject or body becomes "".
    composer->setMessageBody(request.body.value_or(""), false);
    present(how, composer);
    return true;
}

bool presentMessageComposer(const ComposerPresentation& how, const std::optional<std::string>& recipient,
                            const std::optional<std::string>& body,
                            const std::shared_ptr<ui::MessageComposeViewControllerDelegate>& delegate) {
    if (!ui::MessageComposeViewController::canSendText()) {
        showWarning(L("Warning"), L("Your device cannot send text messages."));
        return false;
    }
    if (!how.presenter) return false;
    auto composer = ui::MessageComposeViewController::create();
    composer->navigationBar()->setTintColor(kSystemScreenBarTint);
    composer->setMessageComposeDelegate(delegate);
    if (auto to = composerRecipients(recipient); !to.empty()) composer->setRecipients(to);
    // Unlike mail, an absent body is left unset rather than set to "".
    if (body) composer->setBody(*body);
    present(how, composer);
    return true;
}

void SystemScreenRelay::mailComposeControllerDidFinish(ui::MailComposeViewController&, ui::MailComposeResult result,
                                                       const std::string&) {
    // presenter() may be null here, and that null pointer is what the finish handler receives.
    mailComposerFinished(presenter().get(), result);
}

void SystemScreenRelay::messageComposeViewControllerDidFinish(ui::MessageComposeViewController&,
                                                              ui::MessageComposeResult result) {
    messageComposerFinished(presenter().get(), result);
}

void SystemScreenRelay::unknownPersonViewControllerDidResolveToPerson(
    platform::people::UnknownPersonViewController&, const std::shared_ptr<platform::people::Person>&) {
    auto screen = presenter();
    // Nothing is dismissed when there is no screen or nothing is shown modally over it; a failed
    // dismissal is only logged.
    if (!screen || !screen->modalViewController()) return;
    if (auto dismissed = screen->dismissModalViewControllerAnimated(true); !dismissed)
        platform::log("cannot close the screen over the contact card: " + dismissed.message);
}

}  // namespace tesmora
