#pragma once
// The phone Scan tab's answers to the detail screen and the in-app browser (the browser, the
// composers, the contact card, the generator), made by the phone presenter of the detail folder.
// Kept behind this interface so that the Scan tab's own header does not need the detail
// folder's browser declarations.
#include <memory>
#include <string>

#include "detail/CodeDetailDelegate.h"
#include "platform/ui/MailCompose.h"

namespace platform::ui {
class ViewController;
}

namespace tesmora {

// What the hand-offs ask of the Scan tab.
class PhoneScanHandOffsHost {
public:
    virtual ~PhoneScanHandOffsHost() = default;
    // The screen the hand-offs present on (the Scan tab screen).
    virtual std::shared_ptr<platform::ui::ViewController> handOffPresenter() = 0;
    virtual void handOffSetDisplayingModalView(bool displaying) = 0;
    // A decrypted text, after the detail screen was popped: parsed as a new scan result.
    virtual void handOffParseDecryptedText(const std::string& text) = 0;
    // The composers' results.
    virtual void handOffMailFinished(platform::ui::MailComposeViewController& controller,
                                     platform::ui::MailComposeResult result, const std::string& error) = 0;
    virtual void handOffMessageFinished(platform::ui::MessageComposeViewController& controller,
                                        platform::ui::MessageComposeResult result) = 0;
};

class PhoneScanHandOffs {
public:
    virtual ~PhoneScanHandOffs() = default;
    // Hand-offs presenting on the host (held weakly).
    static std::shared_ptr<PhoneScanHandOffs> create(const std::shared_ptr<PhoneScanHandOffsHost>& host);

    // The detail screen's requests (every CodeDetailDelegate operation).
    virtual CodeDetailDelegate& codeDetail() = 0;
    // The browser's requests.
    virtual void dismissContactModalView() = 0;
    virtual void tesmoraWebViewExternalURLCallRequested(const std::string& url) = 0;
    // The code the generator draws.
    virtual void setGeneratorCode(const std::string& code) = 0;
};

}  // namespace tesmora
