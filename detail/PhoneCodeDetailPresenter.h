#pragma once
// The phone's answers to the detail screen and the in-app browser, shared by the Scan and
// History tabs: mix this class into a screen that sits at the root of a navigation stack.
//
//   class HistoryViewController_iPhone : public HistoryViewController, public PhoneCodeDetailPresenter
//
// Every screen is presented modally on the presenting screen itself, animated:
//   browser       a TesmoraWebViewController_iPhone with this presenter as its delegate
//   mail          the mail composer (recipients split at "," ";" and blanks; To and Cc only when
//                 not empty), or the "Warning" alert when the device cannot send mail
//   message       the message composer, or the "Warning" alert
//   contact card  an unknown-person screen in a tinted navigation stack with a "Close" button;
//                 sets displayingModalView
//   decrypted     pops the detail screen without animation and parses the text
//                 (parseDecryptedCode: by default parsed, stored as a scanned code and shown)
//   generator     the generator for rawCode() (made by the generator factory)
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detail/CodeDetailDelegate.h"
#include "detail/TesmoraWebViewDelegate.h"
#include "parsing/CodeParser.h"
#include "platform/foundation/Color.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

class CodeDetailViewController;

// The bar tint of the system screens the application presents.
inline constexpr platform::Color kSystemScreenBarTint{0.0588, 0.2235, 0.3725, 1.0};

// The presenter answers the composers, the person screens and the event edit screen through
// one helper object (systemScreenDelegate()) that forwards to the virtual operations below, so a
// host screen may derive from those platform delegate interfaces itself without a clash. The host
// must not derive from CodeDetailDelegate or TesmoraWebViewDelegate a second time.
class PhoneCodeDetailPresenter : public CodeDetailDelegate, public TesmoraWebViewDelegate {
public:
    class SystemScreenRelay;
    // Stores a code: raw text, kind label, summary, scanned (the store's insert operation, which
    // skips a repeat of the newest record).
    using SaveCodeFunction = std::function<void(const std::string& rawData, const std::string& codeType,
                                                const std::string& summary, bool scanned)>;
    // Makes the generator screen for a code text.
    using GeneratorFactory = std::function<std::shared_ptr<platform::ui::ViewController>(const std::string& code)>;

    PhoneCodeDetailPresenter();
    ~PhoneCodeDetailPresenter() override;
    PhoneCodeDetailPresenter(const PhoneCodeDetailPresenter&) = delete;
    PhoneCodeDetailPresenter& operator=(const PhoneCodeDetailPresenter&) = delete;

    // The delegate object given to the composers, person screens and event edit screens this
    // presenter shows (it forwards to the operations below).
    std::shared_ptr<SystemScreenRelay> systemScreenDelegate() const { return relay_; }

    // The screen that presents (default: this object as a view controller).
    virtual std::shared_ptr<platform::ui::ViewController> presenterViewController();

    bool displayingModalView() const { return displayingModalView_; }
    void setDisplayingModalView(bool v) override { displayingModalView_ = v; }
    // The canonical text of the code last shown; the generator draws it.
    const std::string& rawCode() const { return rawCode_; }
    void setRawCode(std::string code) { rawCode_ = std::move(code); }
    void setSaveCodeFunction(SaveCodeFunction f) { saveCode_ = std::move(f); }
    static void setGeneratorFactory(GeneratorFactory factory);

    // "a, b;;c " -> {"a", "b", "c"}; absent or blank text -> {}.
    static std::vector<std::string> recipientList(const std::optional<std::string>& text);

    // --- CodeDetailDelegate
    void codeDetailViewModalWebViewRequested(CodeDetailViewController* detail, CodeContentType codeType,
                                             const std::vector<std::string>& codeValues,
                                             const std::vector<std::string>& codeActionSheet) override;
    void codeDetailViewModalMailViewRequested(CodeDetailViewController* detail,
                                              const std::optional<std::string>& recipient,
                                              const std::optional<std::string>& subject,
                                              const std::optional<std::string>& body) override;
    void codeDetailViewModalExtendedMailViewRequested(CodeDetailViewController* detail,
                                                      const std::optional<std::string>& recipient,
                                                      const std::optional<std::string>& cc,
                                                      const std::optional<std::string>& subject,
                                                      const std::optional<std::string>& body) override;
    void codeDetailViewModalMessageViewRequested(CodeDetailViewController* detail,
                                                 const std::optional<std::string>& recipient,
                                                 const std::optional<std::string>& body) override;
    void codeDetailViewModalContactViewRequested(CodeDetailViewController* detail,
                                                 const std::shared_ptr<platform::people::Person>& contactCard) override;
    void codeDetailViewParseCodeRequested(CodeDetailViewController* detail, const std::string& text) override;
    void codeDetailViewGeneratorViewRequested() override;

    // --- TesmoraWebViewDelegate
    void dismissContactModalView() override;
    void tesmoraWebViewExternalURLCallRequested(const std::string& url) override;

    // --- composer results: dismiss; "Sending Failed" on failure
    virtual void mailComposeControllerDidFinish(platform::ui::MailComposeViewController& controller,
                                                platform::ui::MailComposeResult result, const std::string& error);
    virtual void messageComposeViewControllerDidFinish(platform::ui::MessageComposeViewController& controller,
                                                       platform::ui::MessageComposeResult result);
    // --- person screens (defaults: nothing; the default action is allowed)
    virtual void unknownPersonViewControllerDidResolveToPerson(platform::people::UnknownPersonViewController& vc,
                                                               const std::shared_ptr<platform::people::Person>& person);
    virtual bool unknownPersonViewControllerShouldPerformDefaultAction(
        platform::people::UnknownPersonViewController& vc, const std::shared_ptr<platform::people::Person>& person,
        const std::string& property, int identifier);
    // --- event edit screen (default: the flag is cleared and the screen dismissed)
    virtual void eventEditViewControllerDidCompleteWithAction(platform::people::EventEditViewController& controller,
                                                              platform::people::EventEditViewAction action);

    // The parse of a decrypted text after the detail screen was popped. Default: parse (preview
    // off), store as a scanned code, then show the result (showParseResult).
    virtual void parseDecryptedCode(const std::string& text);
    // Shows a result on the presenter's navigation stack: a detail screen for a code, the
    // unknown-person screen for a contact card, the event screen for an event.
    virtual void showParseResult(const ParseResult& result);

private:
    void presentMail(const std::optional<std::string>& recipient, const std::optional<std::string>& cc,
                     const std::optional<std::string>& subject, const std::optional<std::string>& body);
    std::shared_ptr<SystemScreenRelay> relay_;
    bool displayingModalView_ = false;
    std::string rawCode_;
    SaveCodeFunction saveCode_;
};

// Forwards the platform screens' delegate calls to its presenter (nothing once it is gone).
class PhoneCodeDetailPresenter::SystemScreenRelay : public platform::ui::MailComposeViewControllerDelegate,
                                                    public platform::ui::MessageComposeViewControllerDelegate,
                                                    public platform::people::UnknownPersonViewControllerDelegate,
                                                    public platform::people::EventEditViewDelegate {
public:
    explicit SystemScreenRelay(PhoneCodeDetailPresenter* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }
    void mailComposeControllerDidFinish(platform::ui::MailComposeViewController& c, platform::ui::MailComposeResult r,
                                        const std::string& e) override {
        if (owner_) owner_->mailComposeControllerDidFinish(c, r, e);
    }
    void messageComposeViewControllerDidFinish(platform::ui::MessageComposeViewController& c,
                                               platform::ui::MessageComposeResult r) override {
        if (owner_) owner_->messageComposeViewControllerDidFinish(c, r);
    }
    void unknownPersonViewControllerDidResolveToPerson(platform::people::UnknownPersonViewController& vc,
                                                       const std::shared_ptr<platform::people::Person>& p) override {
        if (owner_) owner_->unknownPersonViewControllerDidResolveToPerson(vc, p);
    }
    bool unknownPersonViewControllerShouldPerformDefaultAction(platform::people::UnknownPersonViewController& vc,
                                                               const std::shared_ptr<platform::people::Person>& p,
                                                               const std::string& property, int identifier) override {
        return owner_ ? owner_->unknownPersonViewControllerShouldPerformDefaultAction(vc, p, property, identifier)
                      : false;
    }
    void eventEditViewControllerDidCompleteWithAction(platform::people::EventEditViewController& c,
                                                      platform::people::EventEditViewAction a) override {
        if (owner_) owner_->eventEditViewControllerDidCompleteWithAction(c, a);
    }

private:
    PhoneCodeDetailPresenter* owner_;
};

}  // namespace tesmora
