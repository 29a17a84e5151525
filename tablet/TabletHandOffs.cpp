/*
 * Implements the tablet hand-offs. Each delegate call from the detail, browser, generator and
 * Create panes either presents a system screen on the presenter or locks the weakly held host and
 * forwards to it; the forwarding calls do nothing once the host is gone. The presenter is looked
 * up afresh through the host's handOffScreen on every call, so it is null after the host goes.
 * Composers and contact screens share one relay, built in the constructor with its own weak lookup
 * of the presenter, so the relay never keeps the main screen alive.
 */
#include "tablet/TabletHandOffs.h"

#include "detail/BrowserPresentation.h"
#include "platform/foundation/Log.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

namespace ui = platform::ui;
namespace people = platform::people;

namespace {

// The main screen as the screen modal screens are presented on (null once it is gone).
std::shared_ptr<ui::ViewController> presenterOf(const std::weak_ptr<TabletHandOffHost>& host) {
    auto h = host.lock();
    // Null when the host is gone.
    return h ? h->handOffScreen().presentingViewController() : nullptr;
}

}  // namespace

TabletHandOffs::TabletHandOffs(std::weak_ptr<TabletHandOffHost> host) : host_(std::move(host)) {
    std::weak_ptr<TabletHandOffHost> weak = host_;
    // The relay gets its own weak lookup, so it finds the presenter only while the main screen
    // still exists.
    relay_ = std::make_shared<SystemScreenRelay>([weak] { return presenterOf(weak); });
}

TabletHandOffs::~TabletHandOffs() = default;

std::shared_ptr<ui::ViewController> TabletHandOffs::presenter() const {
    return presenterOf(host_);
}

std::shared_ptr<people::UnknownPersonViewControllerDelegate> TabletHandOffs::personScreenDelegate() const {
    return relay_;
}

std::shared_ptr<ui::MailComposeViewControllerDelegate> TabletHandOffs::systemScreenDelegate() const {
    return relay_;
}

void TabletHandOffs::setDisplayingModalView(bool displaying) {
    // Does nothing once the host is gone.
    if (auto h = host()) h->handOffScreen().setDisplayingModalView(displaying);
}

ComposerPresentation TabletHandOffs::composerPresentation() const {
    std::weak_ptr<TabletHandOffHost> weak = host_;
    // Form sheet on the current presenter; the callback marks the main screen as showing a modal
    // screen.
    return {presenter(), ui::ModalPresentationStyle::FormSheet, [weak] {
                if (auto h = weak.lock()) h->handOffScreen().setDisplayingModalView(true);
            }};
}

// ---------------------------------------------------------------------------------------------
// The detail pane

void TabletHandOffs::codeDetailViewModalWebViewRequested(CodeDetailViewController* /*detail*/, CodeContentType codeType,
                                                         const std::vector<std::string>& codeValues,
                                                         const std::vector<std::string>& codeActionSheet) {
    // The detail pane's request is forwarded unchanged as a browser request.
    if (auto h = host()) h->showBrowser({codeType, codeValues, codeActionSheet});
}

void TabletHandOffs::codeDetailViewModalMailViewRequested(CodeDetailViewController* /*detail*/,
                                                          const std::optional<std::string>& recipient,
                                                          const std::optional<std::string>& subject,
                                                          const std::optional<std::string>& body) {
    // The plain mail request is the extended one without a cc.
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
    // The card is held locally while the host shows it.
    auto person = contactCard;  // held for the duration of the call
    h->showContactPane(person);
}

void TabletHandOffs::codeDetailViewParseCodeRequested(CodeDetailViewController* /*detail*/, const std::string& text) {
    auto h = host();
    // true: the text is treated as a decrypted text, shown but not stored in the clear.
    if (h) h->handOffParse(text, true);
}

// ---------------------------------------------------------------------------------------------
// The browser

void TabletHandOffs::dismissContactModalView() {
    // With the host gone, the null presenter is passed on as is.
    closeBrowser(presenter().get());
}

void TabletHandOffs::tesmoraWebViewExternalURLCallRequested(const std::string& url) {
    closeBrowserAndOpenOutside(presenter().get(), url);
}

// ---------------------------------------------------------------------------------------------
// The generator pane

void TabletHandOffs::codeGeneratorSetCodeDisplayRect(const platform::Rect& rect) {
    // Stored for showFullScreenCode, which starts and ends the code at this rectangle's size.
    if (auto h = host()) h->setCodeRect(rect);
}

void TabletHandOffs::codeGeneratorFullScreenCodeViewRequestedWithCopyOfImage(std::shared_ptr<platform::Image> image) {
    auto h = host();
    // A null image is ignored.
    if (h && image) h->showFullScreenCode(image);
}

// ---------------------------------------------------------------------------------------------
// The Create pane

void TabletHandOffs::createView_iPadCreateCodeWithString(const std::string& text) {
    auto h = host();
    if (!h) return;
    // Keeps this object alive through the dismissal and the parse.
    auto keep = shared_from_this();
    h->closeHistorySideSwipe();
    // The editor's form sheet goes; a dismissal refused with animation is made without it.
    if (auto screen = presenter(); screen && screen->modalViewController()) {
        // An animated dismissal that fails is retried without animation, and each failure is
        // logged with its message.
        if (auto dismissed = screen->dismissModalViewControllerAnimated(true); !dismissed) {
            platform::log("tablet: cannot close the Create pane's sheet: " + dismissed.message);
            if (auto again = screen->dismissModalViewControllerAnimated(false); !again)
                platform::log("tablet: cannot close the Create pane's sheet at once: " + again.message);
        }
    }
    // Set before the parse, because showResult reads the flag once and then clears it.
    h->setNoScanAndGo(true);
    h->handOffParse(text, false);
}

}  // namespace tesmora
