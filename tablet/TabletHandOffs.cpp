#include "tablet/TabletHandOffs.h"

#include "detail/BrowserPresentation.h"
#include "detail/TesmoraWebViewController.h"
#include "platform/foundation/Log.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

namespace ui = platform::ui;
namespace people = platform::people;

// Forwards the system screens' delegate calls while the hand-offs live.
class TabletHandOffs::SystemScreenRelay : public ui::MailComposeViewControllerDelegate,
                                          public ui::MessageComposeViewControllerDelegate,
                                          public people::UnknownPersonViewControllerDelegate {
public:
    explicit SystemScreenRelay(TabletHandOffs* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }

    void mailComposeControllerDidFinish(ui::MailComposeViewController&, ui::MailComposeResult r,
                                        const std::string&) override {
        if (owner_) mailComposerFinished(owner_->presenter().get(), r);
    }
    void messageComposeViewControllerDidFinish(ui::MessageComposeViewController&, ui::MessageComposeResult r) override {
        if (owner_) messageComposerFinished(owner_->presenter().get(), r);
    }
    void unknownPersonViewControllerDidResolveToPerson(people::UnknownPersonViewController&,
                                                       const std::shared_ptr<people::Person>&) override {
        if (owner_) owner_->contactResolved();
    }
    bool unknownPersonViewControllerShouldPerformDefaultAction(people::UnknownPersonViewController&,
                                                               const std::shared_ptr<people::Person>&,
                                                               const std::string&, int) override {
        return true;
    }

private:
    TabletHandOffs* owner_;
};

TabletHandOffs::TabletHandOffs(std::weak_ptr<TabletHandOffHost> host)
    : host_(std::move(host)), relay_(std::make_shared<SystemScreenRelay>(this)) {}

TabletHandOffs::~TabletHandOffs() {
    relay_->detach();
}

std::shared_ptr<ui::ViewController> TabletHandOffs::presenter() const {
    auto h = host();
    return h ? h->handOffScreen().presentingViewController() : nullptr;
}

std::shared_ptr<people::UnknownPersonViewControllerDelegate> TabletHandOffs::personScreenDelegate() const {
    return relay_;
}

void TabletHandOffs::setDisplayingModalView(bool displaying) {
    if (auto h = host()) h->handOffScreen().setDisplayingModalView(displaying);
}

ComposerPresentation TabletHandOffs::composerPresentation() const {
    std::weak_ptr<TabletHandOffHost> weak = host_;
    return {presenter(), ui::ModalPresentationStyle::FormSheet, [weak] {
                if (auto h = weak.lock()) h->handOffScreen().setDisplayingModalView(true);
            }};
}

// ---------------------------------------------------------------------------------------------
// The detail pane

void TabletHandOffs::presentBrowser(const BrowserRequest& request) {
    auto h = host();
    auto screen = presenter();
    if (!h || !screen) return;
    h->handOffScreen().setDisplayingModalView(true);
    auto shown =
        screen->presentModalViewController(makeBrowser(request, true, shared_from_this(), h->browserSharing()), true);
    if (!shown) platform::log("tablet: cannot show the browser: " + shown.message);
}

void TabletHandOffs::codeDetailViewModalWebViewRequested(CodeDetailViewController* /*detail*/, CodeContentType codeType,
                                                         const std::vector<std::string>& codeValues,
                                                         const std::vector<std::string>& codeActionSheet) {
    presentBrowser({codeType, codeValues, codeActionSheet});
}

void TabletHandOffs::codeDetailViewModalMailViewRequested(CodeDetailViewController* /*detail*/,
                                                          const std::optional<std::string>& recipient,
                                                          const std::optional<std::string>& subject,
                                                          const std::optional<std::string>& body) {
    presentMailComposer(composerPresentation(), {recipient, std::nullopt, subject, body}, relay_);
}

void TabletHandOffs::codeDetailViewModalExtendedMailViewRequested(CodeDetailViewController* /*detail*/,
                                                                  const std::optional<std::string>& recipient,
                                                                  const std::optional<std::string>& cc,
                                                                  const std::optional<std::string>& subject,
                                                                  const std::optional<std::string>& body) {
    presentMailComposer(composerPresentation(), {recipient, cc, subject, body}, relay_);
}

void TabletHandOffs::codeDetailViewModalMessageViewRequested(CodeDetailViewController* /*detail*/,
                                                             const std::optional<std::string>& recipient,
                                                             const std::optional<std::string>& body) {
    presentMessageComposer(composerPresentation(), recipient, body, relay_);
}

void TabletHandOffs::codeDetailViewModalContactViewRequested(CodeDetailViewController* /*detail*/,
                                                             const std::shared_ptr<people::Person>& contactCard) {
    auto h = host();
    if (!h || !contactCard) return;
    auto person = contactCard;  // held for the duration of the call
    h->showContactPane(person);
}

void TabletHandOffs::codeDetailViewParseCodeRequested(CodeDetailViewController* /*detail*/, const std::string& text) {
    auto h = host();
    if (h) h->handOffParse(text, true);
}

// ---------------------------------------------------------------------------------------------
// The browser

void TabletHandOffs::dismissContactModalView() {
    closeBrowser(presenter().get());
}

void TabletHandOffs::tesmoraWebViewExternalURLCallRequested(const std::string& url) {
    closeBrowserAndOpenOutside(presenter().get(), url);
}

// ---------------------------------------------------------------------------------------------
// The generator pane

void TabletHandOffs::codeGeneratorSetCodeDisplayRect(const platform::Rect& rect) {
    if (auto h = host()) h->setCodeRect(rect);
}

void TabletHandOffs::codeGeneratorFullScreenCodeViewRequestedWithCopyOfImage(std::shared_ptr<platform::Image> image) {
    auto h = host();
    if (h && image) h->showFullScreenCode(image);
}

// ---------------------------------------------------------------------------------------------
// The Create pane

void TabletHandOffs::createView_iPadCreateCodeWithString(const std::string& text) {
    auto h = host();
    if (!h) return;
    auto keep = shared_from_this();
    h->closeHistorySideSwipe();
    // The editor's form sheet goes; a dismissal refused with animation is made without it.
    if (auto screen = presenter(); screen && screen->modalViewController()) {
        if (auto dismissed = screen->dismissModalViewControllerAnimated(true); !dismissed) {
            platform::log("tablet: cannot close the Create pane's sheet: " + dismissed.message);
            if (auto again = screen->dismissModalViewControllerAnimated(false); !again)
                platform::log("tablet: cannot close the Create pane's sheet at once: " + again.message);
        }
    }
    h->setNoScanAndGo(true);
    h->handOffParse(text, false);
}

// ---------------------------------------------------------------------------------------------
// The contact panes

void TabletHandOffs::contactResolved() {
    auto screen = presenter();
    if (!screen || !screen->modalViewController()) return;
    auto dismissed = screen->dismissModalViewControllerAnimated(true);
    if (!dismissed) platform::log("tablet: cannot close the modal screen: " + dismissed.message);
}

}  // namespace tesmora
