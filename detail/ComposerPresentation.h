#pragma once
// The mail and text-message composers that a detail screen's presenter opens for it, and what
// happens when they finish: the recipient rule, the "Warning" alert of a device that cannot send,
// the bar tint, and the end every composer shares (core/ComposerResult.h). The phone's presenters
// show the composers full screen, the tablet's main screen as form sheets: the presentation style
// is the caller's.
//
//   ComposerPresentation how{screen, ui::ModalPresentationStyle::FormSheet,
//                            [&] { screen->setDisplayingModalView(true); }};
//   presentMailComposer(how, {recipient, cc, subject, body}, relay);
//   ... and in the relay's mailComposeControllerDidFinish: mailComposerFinished(screen.get(), result);
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ComposerResult.h"
#include "platform/foundation/Color.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

// The bar tint of the system screens the application presents (composers, the contact card).
inline constexpr platform::Color kSystemScreenBarTint{0.0588, 0.2235, 0.3725, 1.0};

// The recipients of a recipient text: "," and ";" count as blanks, the text is split at blanks
// and the empty pieces dropped, in order. "a, b;;c " -> {"a", "b", "c"}; absent or blank -> {}.
std::vector<std::string> composerRecipients(const std::optional<std::string>& text);

// Where and how a composer is presented: modally and animated on `presenter`, in `style`.
// `willPresent` runs just before (not when the device cannot send, nor without a presenter).
struct ComposerPresentation {
    std::shared_ptr<platform::ui::ViewController> presenter;
    platform::ui::ModalPresentationStyle style = platform::ui::ModalPresentationStyle::FullScreen;
    std::function<void()> willPresent;
};

struct MailComposerRequest {
    std::optional<std::string> recipient;
    std::optional<std::string> cc;
    std::optional<std::string> subject;
    std::optional<std::string> body;
};

// The mail composer: To and Cc from the recipient texts (each only when it names someone), the
// subject and the body as plain text. A device without a mail account gets the "Warning" alert
// instead. Answers whether the composer was presented.
bool presentMailComposer(const ComposerPresentation& how, const MailComposerRequest& request,
                         const std::shared_ptr<platform::ui::MailComposeViewControllerDelegate>& delegate);

// The text-message composer: the recipients (when the text names someone) and the body (when
// given). A device that cannot send text messages gets the "Warning" alert instead. Answers
// whether the composer was presented.
bool presentMessageComposer(const ComposerPresentation& how, const std::optional<std::string>& recipient,
                            const std::optional<std::string>& body,
                            const std::shared_ptr<platform::ui::MessageComposeViewControllerDelegate>& delegate);

// The delegate of the system screens a presenter shows for its detail screens, the same on the
// phone and on the tablet: a composer that finishes is dismissed by the presenting screen
// (mailComposerFinished, messageComposerFinished); a card added to the address book from a
// contact screen closes the presenting screen's modal screen; a tap on a card's field does the
// system's action. The presenting screen is asked for at each report (none: nothing to
// dismiss).
class SystemScreenRelay : public platform::ui::MailComposeViewControllerDelegate,
                          public platform::ui::MessageComposeViewControllerDelegate,
                          public platform::people::UnknownPersonViewControllerDelegate {
public:
    explicit SystemScreenRelay(std::function<std::shared_ptr<platform::ui::ViewController>()> presenter)
        : presenter_(std::move(presenter)) {}

    void mailComposeControllerDidFinish(platform::ui::MailComposeViewController& composer,
                                        platform::ui::MailComposeResult result, const std::string& error) override;
    void messageComposeViewControllerDidFinish(platform::ui::MessageComposeViewController& composer,
                                               platform::ui::MessageComposeResult result) override;
    void unknownPersonViewControllerDidResolveToPerson(
        platform::people::UnknownPersonViewController& screen,
        const std::shared_ptr<platform::people::Person>& person) override;
    bool unknownPersonViewControllerShouldPerformDefaultAction(platform::people::UnknownPersonViewController&,
                                                               const std::shared_ptr<platform::people::Person>&,
                                                               const std::string&, int) override {
        return true;
    }

private:
    std::shared_ptr<platform::ui::ViewController> presenter() const { return presenter_ ? presenter_() : nullptr; }
    std::function<std::shared_ptr<platform::ui::ViewController>()> presenter_;
};

}  // namespace tesmora
