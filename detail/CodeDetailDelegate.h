#pragma once
// What the detail screen asks of the screen that pushed it: the in-app browser or map, the mail
// and message composers, a contact card, showing a decrypted text and the code generator.
//
// The detail screen holds its delegate weakly. Besides these operations it presents its own modal
// screens on the delegate's presenting screen (presentingScreenForDetail, or the delegate itself
// when it is a view controller), and it sets the delegate's `displayingModalView` flag through
// setDisplayingModalView.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "parsing/CodeTypes.h"

namespace platform::people {
class Person;
}
namespace platform::ui {
class ViewController;
}

namespace tesmora {

class CodeDetailViewController;

class CodeDetailDelegate {
public:
    virtual ~CodeDetailDelegate() = default;

    // 1. The browser (a map for Location codes) for the values; the short action titles go to
    // its action sheet (empty when there are none).
    virtual void codeDetailViewModalWebViewRequested(CodeDetailViewController* detail, CodeContentType codeType,
                                                     const std::vector<std::string>& codeValues,
                                                     const std::vector<std::string>& codeActionSheet) = 0;
    // 2. A mail; each text may be absent.
    virtual void codeDetailViewModalMailViewRequested(CodeDetailViewController* detail,
                                                      const std::optional<std::string>& recipient,
                                                      const std::optional<std::string>& subject,
                                                      const std::optional<std::string>& body) = 0;
    // 3. A text message; the body may be empty or absent.
    virtual void codeDetailViewModalMessageViewRequested(CodeDetailViewController* detail,
                                                         const std::optional<std::string>& recipient,
                                                         const std::optional<std::string>& body) = 0;
    // 4. A contact card for a person record that is not in the address book.
    virtual void codeDetailViewModalContactViewRequested(
        CodeDetailViewController* detail, const std::shared_ptr<platform::people::Person>& contactCard) = 0;
    // 5. Parse and show the text in place of the detail screen (a decrypted text).
    virtual void codeDetailViewParseCodeRequested(CodeDetailViewController* detail, const std::string& text) = 0;
    // 6. The generator for the presenter's current code.
    virtual void codeDetailViewGeneratorViewRequested() = 0;
    // 7. A mail with copy recipients. Declared optional but sent without a check, so every
    // presenter provides it.
    virtual void codeDetailViewModalExtendedMailViewRequested(CodeDetailViewController* /*detail*/,
                                                              const std::optional<std::string>& /*recipient*/,
                                                              const std::optional<std::string>& /*cc*/,
                                                              const std::optional<std::string>& /*subject*/,
                                                              const std::optional<std::string>& /*body*/) {}

    // The presenter's flag that it shows (or may show) a modal screen.
    virtual void setDisplayingModalView(bool /*displaying*/) {}
    // The screen the detail screen presents its own modal screens on (the sharing composers);
    // none means the delegate itself when it is a view controller.
    virtual std::shared_ptr<platform::ui::ViewController> presentingScreenForDetail() { return nullptr; }
};

}  // namespace tesmora
