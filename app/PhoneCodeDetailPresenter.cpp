#include "app/PhoneCodeDetailPresenter.h"

#include "detail/TesmoraWebViewController_iPad.h"
#include "detail/TesmoraWebViewController_iPhone.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Bars.h"
#include "platform/ui/BindWeak.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

// Forwards the system screens' delegate calls to its presenter (nothing once it is gone).
class PhoneCodeDetailPresenter::SystemScreenRelay : public ui::MailComposeViewControllerDelegate,
                                                    public ui::MessageComposeViewControllerDelegate,
                                                    public platform::people::UnknownPersonViewControllerDelegate {
public:
    explicit SystemScreenRelay(PhoneCodeDetailPresenter* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }

    void mailComposeControllerDidFinish(ui::MailComposeViewController&, ui::MailComposeResult r,
                                        const std::string&) override {
        if (owner_) owner_->mailComposeFinished(r);
    }
    void messageComposeViewControllerDidFinish(ui::MessageComposeViewController&, ui::MessageComposeResult r) override {
        if (owner_) owner_->messageComposeFinished(r);
    }
    void unknownPersonViewControllerDidResolveToPerson(platform::people::UnknownPersonViewController&,
                                                       const std::shared_ptr<platform::people::Person>&) override {
        if (owner_) owner_->contactResolved();
    }
    bool unknownPersonViewControllerShouldPerformDefaultAction(platform::people::UnknownPersonViewController&,
                                                               const std::shared_ptr<platform::people::Person>&,
                                                               const std::string&, int) override {
        return true;
    }

private:
    PhoneCodeDetailPresenter* owner_;
};

namespace {

void showWarning(const std::string& title, const std::string& message) {
    ui::AlertView::make(title, message, nullptr, L("OK"))->show();
}

}  // namespace

PhoneCodeDetailPresenter::PhoneCodeDetailPresenter(std::weak_ptr<PresentingScreen> screen,
                                                   GeneratorOpener openGenerator)
    : screen_(std::move(screen)),
      openGenerator_(std::move(openGenerator)),
      relay_(std::make_shared<SystemScreenRelay>(this)) {}

PhoneCodeDetailPresenter::~PhoneCodeDetailPresenter() {
    relay_->detach();
}

std::shared_ptr<ui::ViewController> PhoneCodeDetailPresenter::presenterViewController() const {
    auto screen = screen_.lock();
    return screen ? screen->presentingViewController() : nullptr;
}

std::vector<std::string> PhoneCodeDetailPresenter::recipientList(const std::optional<std::string>& text) {
    std::vector<std::string> out;
    if (!text) return out;
    std::string s = *text;
    for (char& c : s)
        if (c == ',' || c == ';') c = ' ';
    for (auto& part : platform::split(s, " "))
        if (!part.empty()) out.push_back(part);
    return out;
}

std::shared_ptr<platform::people::UnknownPersonViewControllerDelegate> PhoneCodeDetailPresenter::personScreenDelegate()
    const {
    return relay_;
}

void PhoneCodeDetailPresenter::setDisplayingModalView(bool displaying) {
    if (auto screen = screen_.lock()) screen->setDisplayingModalView(displaying);
}

void PhoneCodeDetailPresenter::presentBrowser(const BrowserRequest& request) {
    auto presenter = presenterViewController();
    if (!presenter) return;
    std::shared_ptr<TesmoraWebViewController> browser;
    if (tablet_) {
        browser = std::make_shared<TesmoraWebViewController_iPad>();
        setDisplayingModalView(true);
    } else {
        browser = std::make_shared<TesmoraWebViewController_iPhone>();
    }
    browser->setDelegate(shared_from_this());
    browser->setCodeType(request.codeType);
    browser->setCodeValues(request.codeValues);
    browser->setCodeActionSheet(request.codeActionSheet);
    browser->setSharingServices(browserSharing_);
    presenter->presentModalViewController(browser, true);
}

void PhoneCodeDetailPresenter::codeDetailViewModalWebViewRequested(CodeDetailViewController* /*detail*/,
                                                                   CodeContentType codeType,
                                                                   const std::vector<std::string>& codeValues,
                                                                   const std::vector<std::string>& codeActionSheet) {
    presentBrowser({codeType, codeValues, codeActionSheet});
}

void PhoneCodeDetailPresenter::presentMail(const std::optional<std::string>& recipient,
                                           const std::optional<std::string>& cc,
                                           const std::optional<std::string>& subject,
                                           const std::optional<std::string>& body) {
    if (!ui::MailComposeViewController::canSendMail()) {
        showWarning(L("Warning"), L("No email accounts are configured on the device. You can't send email unless you "
                                    "configure at least one account."));
        return;
    }
    auto presenter = presenterViewController();
    if (!presenter) return;
    auto composer = ui::MailComposeViewController::create();
    composer->navigationBar()->setTintColor(kSystemScreenBarTint);
    composer->setMailComposeDelegate(relay_);
    if (auto to = recipientList(recipient); !to.empty()) composer->setToRecipients(to);
    if (auto copies = recipientList(cc); !copies.empty()) composer->setCcRecipients(copies);
    composer->setSubject(subject.value_or(""));
    composer->setMessageBody(body.value_or(""), false);
    presenter->presentModalViewController(composer, true);
}

void PhoneCodeDetailPresenter::codeDetailViewModalMailViewRequested(CodeDetailViewController* /*detail*/,
                                                                    const std::optional<std::string>& recipient,
                                                                    const std::optional<std::string>& subject,
                                                                    const std::optional<std::string>& body) {
    presentMail(recipient, std::nullopt, subject, body);
}

void PhoneCodeDetailPresenter::codeDetailViewModalExtendedMailViewRequested(CodeDetailViewController* /*detail*/,
                                                                            const std::optional<std::string>& recipient,
                                                                            const std::optional<std::string>& cc,
                                                                            const std::optional<std::string>& subject,
                                                                            const std::optional<std::string>& body) {
    presentMail(recipient, cc, subject, body);
}

void PhoneCodeDetailPresenter::codeDetailViewModalMessageViewRequested(CodeDetailViewController* /*detail*/,
                                                                       const std::optional<std::string>& recipient,
                                                                       const std::optional<std::string>& body) {
    if (!ui::MessageComposeViewController::canSendText()) {
        showWarning(L("Warning"), L("Your device cannot send text messages."));
        return;
    }
    auto presenter = presenterViewController();
    if (!presenter) return;
    auto composer = ui::MessageComposeViewController::create();
    composer->navigationBar()->setTintColor(kSystemScreenBarTint);
    composer->setMessageComposeDelegate(relay_);
    if (auto to = recipientList(recipient); !to.empty()) composer->setRecipients(to);
    if (body) composer->setBody(*body);
    presenter->presentModalViewController(composer, true);
}

void PhoneCodeDetailPresenter::codeDetailViewModalContactViewRequested(
    CodeDetailViewController* /*detail*/, const std::shared_ptr<platform::people::Person>& card) {
    auto presenter = presenterViewController();
    if (!presenter || !card) return;
    auto person = card;  // held for the duration of the call
    setDisplayingModalView(true);
    auto screen = std::make_shared<platform::people::UnknownPersonViewController>();
    screen->setUnknownPersonViewDelegate(relay_);
    screen->setDisplayedPerson(person);
    screen->setAllowsAddingToAddressBook(true);
    screen->setAllowsActions(false);
    screen->setTitle(L("Contact Card"));
    auto nav = ui::NavigationController::withRoot(screen);
    nav->navigationBar()->setTintColor(kSystemScreenBarTint);
    screen->navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::withTitle(L("Close"), ui::BarButtonItemStyle::Bordered,
                                     platform::ui::bindWeak(this, &PhoneCodeDetailPresenter::dismissContactModalView)));
    presenter->presentModalViewController(nav, true);
}

void PhoneCodeDetailPresenter::codeDetailViewParseCodeRequested(CodeDetailViewController* /*detail*/,
                                                                const std::string& text) {
    auto screen = screen_.lock();
    if (!screen) return;
    if (auto presenter = screen->presentingViewController()) {
        if (auto nav = presenter->navigationController()) nav->popViewControllerAnimated(false);
    }
    screen->parseDecryptedText(text);
}

void PhoneCodeDetailPresenter::codeDetailViewGeneratorViewRequested() {
    auto screen = screen_.lock();
    if (screen && openGenerator_) openGenerator_(*screen, screen->codeForGenerator());
}

void PhoneCodeDetailPresenter::dismissContactModalView() {
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    if (auto presenter = presenterViewController()) presenter->dismissModalViewControllerAnimated(true);
    setDisplayingModalView(false);
}

void PhoneCodeDetailPresenter::tesmoraWebViewExternalURLCallRequested(const std::string& url) {
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    if (auto presenter = presenterViewController()) presenter->dismissModalViewControllerAnimated(false);
    platform::Application::shared().openURL(url);
}

void PhoneCodeDetailPresenter::mailComposeFinished(ui::MailComposeResult result) {
    if (auto presenter = presenterViewController()) presenter->dismissModalViewControllerAnimated(true);
    if (result == ui::MailComposeResult::Failed)
        showWarning(L("Sending Failed"), L("Please check your email account settings."));
}

void PhoneCodeDetailPresenter::messageComposeFinished(ui::MessageComposeResult result) {
    if (auto presenter = presenterViewController()) presenter->dismissModalViewControllerAnimated(true);
    if (result == ui::MessageComposeResult::Failed)
        showWarning(L("Sending Failed"), L("Text message could not be sent."));
}

void PhoneCodeDetailPresenter::contactResolved() {
    if (auto presenter = presenterViewController()) presenter->dismissModalViewControllerAnimated(true);
}

}  // namespace tesmora
