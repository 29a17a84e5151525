#pragma once
// The phone's answers to the detail screen and the in-app browser on behalf of one tab screen
// (the Scan tab, the History tab, ...): the navigator makes one for each presenting screen and
// gives it to the detail screens and browsers it shows over that screen.
//
// Every screen is presented modally on the presenting screen itself, animated:
//   browser       a TesmoraWebViewController_iPhone with this presenter as its delegate
//   mail          the mail composer (detail/ComposerPresentation.h), or the "Warning" alert when
//                 the device cannot send mail
//   message       the message composer, or the "Warning" alert
//   contact card  an unknown-person screen in a tinted navigation stack with a "Close" button;
//                 sets the screen's displayingModalView
//   decrypted     pops the detail screen without animation and hands the text to the screen
//   generator     the generator for the screen's codeForGenerator()
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Navigator.h"
#include "detail/BrowserSharing.h"
#include "detail/CodeDetailDelegate.h"
#include "detail/ComposerPresentation.h"
#include "detail/TesmoraWebViewDelegate.h"
#include "platform/ui/MailCompose.h"

namespace platform::ui {
class ViewController;
}
namespace platform::people {
class UnknownPersonViewControllerDelegate;
}

namespace tesmora {

class PhoneCodeDetailPresenter : public CodeDetailDelegate,
                                 public TesmoraWebViewDelegate,
                                 public std::enable_shared_from_this<PhoneCodeDetailPresenter> {
public:
    // Shows the generator for a text over the presenting screen.
    using GeneratorOpener = std::function<void(PresentingScreen& from, const std::string& code)>;

    // `screen` is held weakly; every request does nothing once it is gone.
    PhoneCodeDetailPresenter(std::weak_ptr<PresentingScreen> screen, GeneratorOpener openGenerator);
    ~PhoneCodeDetailPresenter() override;
    PhoneCodeDetailPresenter(const PhoneCodeDetailPresenter&) = delete;
    PhoneCodeDetailPresenter& operator=(const PhoneCodeDetailPresenter&) = delete;

    std::shared_ptr<PresentingScreen> screen() const { return screen_.lock(); }
    // The presenting screen's view controller (null once it is gone).
    std::shared_ptr<platform::ui::ViewController> presenterViewController() const;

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
    void setDisplayingModalView(bool displaying) override;
    std::shared_ptr<platform::ui::ViewController> presentingScreenForDetail() override {
        return presenterViewController();
    }

    // --- TesmoraWebViewDelegate
    // The browser's or the contact card's Close: the screen goes, and with it the modal flag.
    void dismissContactModalView() override;
    void tesmoraWebViewExternalURLCallRequested(const std::string& url) override;
    bool implementsExternalURLCallRequested() const override { return true; }

    // The phone's browser for a request, presented on the screen with this presenter as its
    // delegate.
    void presentBrowser(const BrowserRequest& request);
    // The link shortener and composers the browsers it presents share with.
    void setBrowserSharing(std::shared_ptr<BrowserSharingServices> sharing) { browserSharing_ = std::move(sharing); }
    // The delegate of the contact screens shown for the screen (a contact added closes them).
    std::shared_ptr<platform::people::UnknownPersonViewControllerDelegate> personScreenDelegate() const;

private:
    // The composers, full screen on the presenting screen.
    ComposerPresentation composerPresentation() const;

    std::weak_ptr<PresentingScreen> screen_;
    GeneratorOpener openGenerator_;
    std::shared_ptr<BrowserSharingServices> browserSharing_;
    std::shared_ptr<SystemScreenRelay> relay_;
};

}  // namespace tesmora
