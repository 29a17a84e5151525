/*
 * Answers the detail screen and the in-app browser by building platform screens and presenting
 * them modally from presenterViewController(), which by default is this object cast to a view
 * controller; each presenting entry returns early when that cast gives null. Composer,
 * person-screen and event-edit results come back through relay_, a SystemScreenRelay that holds a
 * raw back-pointer; the destructor clears it, so late callbacks do nothing. The decrypted-text
 * path pops the current screen, parses the text again, stores it through the save function and
 * pushes a screen chosen by the parse result's variant. The generator factory is process-wide and
 * guarded by a mutex.
 */
#include "detail/PhoneCodeDetailPresenter.h"

#include <mutex>

#include "detail/CodeDetailViewController.h"
#include "detail/GeneratorPlaceholderViewController.h"
#include "detail/TesmoraWebViewController.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"
#include "platform/people/EventStore.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

namespace {

// Function-local statics are created on first call, so setGeneratorFactory works even before any
// presenter exists.
std::mutex& factoryMutex() {
    static std::mutex m;
    return m;
}
PhoneCodeDetailPresenter::GeneratorFactory& generatorFactory() {
    static PhoneCodeDetailPresenter::GeneratorFactory f;
    return f;
}

void showWarning(const std::string& title, const std::string& message) {
    ui::AlertView::make(title, message, nullptr, L("OK"))->show();
}

// Views this same object as another of its bases by casting the presenter view controller; the
// result is null when the host is not a view controller or not a T.
template <typename T>
std::shared_ptr<T> sharedSelf(PhoneCodeDetailPresenter& p) {
    return std::dynamic_pointer_cast<T>(p.presenterViewController());
}

}  // namespace

// The relay gets a raw pointer to this presenter; the relay may outlive it, because the screens it
// is given to hold it by shared_ptr.
PhoneCodeDetailPresenter::PhoneCodeDetailPresenter() : relay_(std::make_shared<SystemScreenRelay>(this)) {}

PhoneCodeDetailPresenter::~PhoneCodeDetailPresenter() {
    // Cleared first so that any composer or person screen still holding the relay stops
    // forwarding; a detached relay answers the default-action question with false.
    relay_->detach();
}

std::shared_ptr<ui::ViewController> PhoneCodeDetailPresenter::presenterViewController() {
    // shared_from_this requires the host to be owned by a shared_ptr already; otherwise the
    // standard library throws bad_weak_ptr.
    auto* vc = dynamic_cast<ui::ViewController*>(this);
    return vc ? vc->shared_from_this() : nullptr;
}

void PhoneCodeDetailPresenter::setGeneratorFactory(GeneratorFactory factory) {
    std::lock_guard lock(factoryMutex());
    generatorFactory() = std::move(factory);
}

// Commas and semicolons become blanks, and the text is then split at single blanks; any empty
// parts the split yields from adjacent separators are dropped. Tabs and other whitespace are not
// separators.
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

void PhoneCodeDetailPresenter::codeDetailViewModalWebViewRequested(CodeDetailViewController* /*detail*/,
                                                                   CodeContentType codeType,
                                                                   const std::vector<std::string>& codeValues,
                                                                   const std::vector<std::string>& codeActionSheet) {
    auto presenter = presenterViewController();
    if (!presenter) return;
    // The browser receives this presenter as its delegate, so dismissContactModalView and external
    // URL requests come back to this class.
    auto browser = std::make_shared<TesmoraWebViewController_iPhone>();
    browser->setDelegate(sharedSelf<TesmoraWebViewDelegate>(*this));
    browser->setCodeType(codeType);
    browser->setCodeValues(codeValues);
    browser->setCodeActionSheet(codeActionSheet);
    presenter->presentModalViewController(browser, true);
}

void PhoneCodeDetailPresenter::presentMail(const std::optional<std::string>& recipient,
                                           const std::optional<std::string>& cc,
                                           const std::optional<std::string>& subject,
                                           const std::optional<std::string>& body) {
    // The check comes before the presenter lookup, so the warning appears even when there is no
    // presenter.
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
    // To and Cc are set only when non-empty; a missing subject or body becomes an empty string.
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
    // A plain mail request is the extended one with no Cc.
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
    // Like the mail path, the device check runs before anything else.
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
    // Unlike the mail body, the message body is left untouched when absent.
    if (body) composer->setBody(*body);
    presenter->presentModalViewController(composer, true);
}

void PhoneCodeDetailPresenter::codeDetailViewModalContactViewRequested(
    CodeDetailViewController* /*detail*/, const std::shared_ptr<platform::people::Person>& card) {
    auto presenter = presenterViewController();
    // Nothing is shown without a card.
    if (!presenter || !card) return;
    auto person = card;  // held for the duration of the call
    // The flag is set before presenting; in this file only
    // eventEditViewControllerDidCompleteWithAction clears it.
    setDisplayingModalView(true);
    auto screen = std::make_shared<platform::people::UnknownPersonViewController>();
    screen->setUnknownPersonViewDelegate(relay_);
    screen->setDisplayedPerson(person);
    screen->setAllowsAddingToAddressBook(true);
    // Actions are off on this card, while the contact screen in showParseResult allows them.
    screen->setAllowsActions(false);
    screen->setTitle(L("Contact Card"));
    auto nav = ui::NavigationController::withRoot(screen);
    nav->navigationBar()->setTintColor(kSystemScreenBarTint);
    // The Close closure holds only a weak pointer, so it does not keep the host alive; once the
    // host is gone, a tap does nothing.
    std::weak_ptr<TesmoraWebViewDelegate> weak = sharedSelf<TesmoraWebViewDelegate>(*this);
    screen->navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::withTitle(L("Close"), ui::BarButtonItemStyle::Bordered, [weak] {
            if (auto self = weak.lock()) self->dismissContactModalView();
        }));
    presenter->presentModalViewController(nav, true);
}

void PhoneCodeDetailPresenter::codeDetailViewParseCodeRequested(CodeDetailViewController* /*detail*/,
                                                                const std::string& text) {
    auto presenter = presenterViewController();
    auto keep = presenter;
    if (presenter) {
        // The current screen is popped without animation before parsing, so the result screen that
        // showParseResult pushes takes its place instead of stacking on top of it. Without a
        // presenter, the text is still parsed and stored, but nothing is shown.
        if (auto nav = presenter->navigationController()) nav->popViewControllerAnimated(false);
    }
    parseDecryptedCode(text);
}

void PhoneCodeDetailPresenter::codeDetailViewGeneratorViewRequested() {
    auto presenter = presenterViewController();
    if (!presenter) return;
    // The factory is copied under the lock and called after the lock is released, so a factory
    // that calls setGeneratorFactory cannot deadlock, and a concurrent set cannot swap it
    // mid-call.
    GeneratorFactory factory;
    {
        std::lock_guard lock(factoryMutex());
        factory = generatorFactory();
    }
    std::shared_ptr<ui::ViewController> generator =
        factory ? factory(rawCode_) : std::make_shared<GeneratorPlaceholderViewController>(rawCode_);
    if (generator) presenter->presentModalViewController(generator, true);
}

void PhoneCodeDetailPresenter::dismissContactModalView() {
    // Hides the status-bar network indicator and then dismisses whatever is presented, with
    // animation; the Close button of the contact card ends up here.
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    if (auto presenter = presenterViewController()) presenter->dismissModalViewControllerAnimated(true);
}

void PhoneCodeDetailPresenter::tesmoraWebViewExternalURLCallRequested(const std::string& url) {
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    // The modal is dismissed without animation before the URL is handed to the application.
    if (auto presenter = presenterViewController()) presenter->dismissModalViewControllerAnimated(false);
    platform::Application::shared().openURL(url);
}

void PhoneCodeDetailPresenter::mailComposeControllerDidFinish(ui::MailComposeViewController& /*controller*/,
                                                              ui::MailComposeResult result,
                                                              const std::string& /*error*/) {
    if (auto presenter = presenterViewController()) presenter->dismissModalViewControllerAnimated(true);
    // Every result dismisses the composer; only Failed also shows a warning.
    if (result == ui::MailComposeResult::Failed)
        showWarning(L("Sending Failed"), L("Please check your email account settings."));
}

void PhoneCodeDetailPresenter::messageComposeViewControllerDidFinish(ui::MessageComposeViewController& /*controller*/,
                                                                     ui::MessageComposeResult result) {
    if (auto presenter = presenterViewController()) presenter->dismissModalViewControllerAnimated(true);
    if (result == ui::MessageComposeResult::Failed)
        showWarning(L("Sending Failed"), L("Text message could not be sent."));
}

// The default is a no-op, kept virtual so a host can override it.
void PhoneCodeDetailPresenter::unknownPersonViewControllerDidResolveToPerson(
    platform::people::UnknownPersonViewController& /*vc*/, const std::shared_ptr<platform::people::Person>& /*p*/) {}

bool PhoneCodeDetailPresenter::unknownPersonViewControllerShouldPerformDefaultAction(
    platform::people::UnknownPersonViewController& /*vc*/, const std::shared_ptr<platform::people::Person>& /*p*/,
    const std::string& /*property*/, int /*identifier*/) {
    // The default action is always allowed here; the relay returns false instead once it is
    // detached.
    return true;
}

void PhoneCodeDetailPresenter::eventEditViewControllerDidCompleteWithAction(
    platform::people::EventEditViewController& /*c*/, platform::people::EventEditViewAction /*a*/) {
    // The modal flag is cleared before the dismissal.
    setDisplayingModalView(false);
    if (auto presenter = presenterViewController()) presenter->dismissModalViewControllerAnimated(true);
}

void PhoneCodeDetailPresenter::parseDecryptedCode(const std::string& text) {
    CodeParser parser;
    // The second argument turns preview off.
    ParseResult result = parser.initParseCode(text, false);
    // rawCode_ is updated before saving and showing, so a generator requested from the new screen
    // draws this code.
    rawCode_ = rawTextOf(result);
    // Saving is skipped when no save function was set, but the result is still shown; the last
    // argument marks the record as scanned.
    if (saveCode_) saveCode_(rawCode_, kindLabelOf(result), codeSummaryOf(result), true);
    showParseResult(result);
}

void PhoneCodeDetailPresenter::showParseResult(const ParseResult& result) {
    auto presenter = presenterViewController();
    // Both a presenter and its navigation controller are required, or nothing is pushed.
    if (!presenter) return;
    auto nav = presenter->navigationController();
    if (!nav) return;
    std::shared_ptr<ui::ViewController> screen;
    // One screen per variant alternative; any other alternative leaves screen null, and nothing is
    // pushed.
    if (const auto* code = std::get_if<CodeParseResult>(&result)) {
        auto detail = std::make_shared<CodeDetailViewController>();
        detail->setDelegate(sharedSelf<CodeDetailDelegate>(*this));
        detail->setCodeParseResult(*code);
        // The title is the localized kind label, whereas the contact screen below uses the summary
        // as it is.
        detail->setTitle(L(kindLabelOf(result)));
        screen = detail;
    } else if (const auto* contact = std::get_if<ContactParseResult>(&result)) {
        auto person = std::make_shared<platform::people::UnknownPersonViewController>();
        person->setUnknownPersonViewDelegate(relay_);
        person->setDisplayedPerson(contact->contact);
        person->setAllowsAddingToAddressBook(true);
        person->setAllowsActions(true);
        person->setTitle(contact->codeSummary);
        screen = person;
    } else if (const auto* event = std::get_if<EventParseResult>(&result)) {
        auto eventScreen = std::make_shared<platform::people::EventViewController>();
        eventScreen->setEventStore(event->eventStore);
        eventScreen->setEvent(event->event);
        // The event is shown read-only.
        eventScreen->setAllowsEditing(false);
        screen = eventScreen;
    }
    if (screen) nav->pushViewController(screen, true);
}

}  // namespace tesmora
