/*
 * Answers detail-screen and browser requests against a presenting screen held weakly.
 * presenterViewController() locks the screen on each call, so once the screen is gone the
 * composers get a null presenter, and the contact-card, decrypted-text and generator paths return
 * early. One SystemScreenRelay, made in the constructor, is the delegate for the mail and message
 * composers and for the contact screens. presentBrowser passes shared_from_this(), so the
 * presenter must already be owned by a shared_ptr, as presenterFor makes it.
 */
#include "app/PhoneCodeDetailPresenter.h"

#include "detail/BrowserPresentation.h"
#include "detail/TesmoraWebViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Bars.h"
#include "platform/ui/BindWeak.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

PhoneCodeDetailPresenter::PhoneCodeDetailPresenter(std::weak_ptr<PresentingScreen> screen,
                                                   GeneratorOpener openGenerator)
    : screen_(std::move(screen)), openGenerator_(std::move(openGenerator)) {
    std::weak_ptr<PresentingScreen> weak = screen_;
    // The relay resolves the controller on every call, so it follows the screen's current
    // controller and yields null after the screen goes. It captures a weak copy of the screen, not
    // this presenter.
    relay_ = std::make_shared<SystemScreenRelay>([weak]() -> std::shared_ptr<ui::ViewController> {
        auto presenting = weak.lock();
        return presenting ? presenting->presentingViewController() : nullptr;
    });
}

PhoneCodeDetailPresenter::~PhoneCodeDetailPresenter() = default;

std::shared_ptr<ui::ViewController> PhoneCodeDetailPresenter::presenterViewController() const {
    auto screen = screen_.lock();
    return screen ? screen->presentingViewController() : nullptr;
}

ComposerPresentation PhoneCodeDetailPresenter::composerPresentation() const {
    return {presenterViewController(), ui::ModalPresentationStyle::FullScreen, nullptr};
}

std::shared_ptr<platform::people::UnknownPersonViewControllerDelegate> PhoneCodeDetailPresenter::personScreenDelegate()
    const {
    return relay_;
}

void PhoneCodeDetailPresenter::setDisplayingModalView(bool displaying) {
    if (auto screen = screen_.lock()) screen->setDisplayingModalView(displaying);
}

void PhoneCodeDetailPresenter::presentBrowser(const BrowserRequest& request) {
    tesmora::presentBrowser({presenterViewController(), false, true, false, nullptr}, request, shared_from_this(),
                            browserSharing_);
}

void PhoneCodeDetailPresenter::codeDetailViewModalWebViewRequested(CodeDetailViewController* /*detail*/,
                                                                   CodeContentType codeType,
                                                                   const std::vector<std::string>& codeValues,
                                                                   const std::vector<std::string>& codeActionSheet) {
    // The web-view request becomes a BrowserRequest of the code type, its values and its
    // action-sheet entries.
    presentBrowser({codeType, codeValues, codeActionSheet});
}

void PhoneCodeDetailPresenter::codeDetailViewModalMailViewRequested(CodeDetailViewController* /*detail*/,
                                                                    const std::optional<std::string>& recipient,
                                                                    const std::optional<std::string>& subject,
                                                                    const std::optional<std::string>& body) {
    // Plain mail is the extended mail with no cc.
    presentMailComposer(composerPresentation(), {recipient, std::nullopt, subject, body}, relay_);
}

void PhoneCodeDetailPresenter::codeDetailViewModalExtendedMailViewRequested(CodeDetailViewController* /*detail*/,
                                                                            const std::optional<std::string>& recipient,
                                                                            const std::optional<std::string>& cc,
                                                                            const std::optional<std::string>& subject,
                                                                            const std::optional<std::string>& body) {
    presentMailComposer(composerPresentation(), {recipient, cc, subject, body}, relay_);
}

void PhoneCodeDetailPresenter::codeDetailViewModalMessageViewRequested(CodeDetailViewController* /*detail*/,
                                                                       const std::optional<std::string>& recipient,
                                                                       const std::optional<std::string>& body) {
    presentMessageComposer(composerPresentation(), recipient, body, relay_);
}

void PhoneCodeDetailPresenter::codeDetailViewModalContactViewRequested(
    CodeDetailViewController* /*detail*/, const std::shared_ptr<platform::people::Person>& card) {
    auto presenter = presenterViewController();
    // When the screen or the card is missing, the request ends here, before the modal flag is set.
    if (!presenter || !card) return;
    auto person = card;  // held for the duration of the call
    // Set before presenting. dismissContactModalView clears it.
    setDisplayingModalView(true);
    auto screen = std::make_shared<platform::people::UnknownPersonViewController>();
    screen->setUnknownPersonViewDelegate(relay_);
    screen->setDisplayedPerson(person);
    screen->setAllowsAddingToAddressBook(true);
    // The card can be added to the address book, but its other actions are off.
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
        // The top of the presenter's navigation stack is popped without animation before the text
        // is parsed. When there is no navigation controller, the text is still parsed.
        if (auto nav = presenter->navigationController()) nav->popViewControllerAnimated(false);
    }
    screen->parseDecryptedText(text);
}

void PhoneCodeDetailPresenter::codeDetailViewGeneratorViewRequested() {
    auto screen = screen_.lock();
    // The generator gets the screen's codeForGenerator(), not text from the detail screen. Nothing
    // happens without a screen or an opener.
    if (screen && openGenerator_) openGenerator_(*screen, screen->codeForGenerator());
}

void PhoneCodeDetailPresenter::dismissContactModalView() {
    // The browser's and the contact card's Close both end here. The flag is cleared even when the
    // controller is already gone, in which case setDisplayingModalView does nothing.
    closeBrowser(presenterViewController().get());
    setDisplayingModalView(false);
}

void PhoneCodeDetailPresenter::tesmoraWebViewExternalURLCallRequested(const std::string& url) {
    // The browser is closed on the presenting screen's controller before the URL is opened outside
    // the app.
    closeBrowserAndOpenOutside(presenterViewController().get(), url);
}

}  // namespace tesmora
