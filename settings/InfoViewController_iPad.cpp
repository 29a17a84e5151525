/*
 * Runs the tablet's information pop-over. loadView builds the shared help views and viewDidLoad
 * loads the help page. Web view callbacks reach the controller through a Relay while the
 * controller lives. Only local pages load in place; every other link is handled here and refused.
 * Mail and browser are shown on the host's presenting screen, and the host is then told through
 * infoTapped.
 */
#include "settings/InfoViewController_iPad.h"

#include "platform/foundation/Analytics.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

// The web view holds this relay, not the controller; the destructor clears the raw owner pointer,
// so later callbacks refuse loads and do nothing.
class InfoViewController_iPad::Relay : public ui::WebViewDelegate {
public:
    explicit Relay(InfoViewController_iPad* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }
    bool webViewShouldStartLoadWithRequest(ui::WebView& w, const ui::URLRequest& r,
                                           ui::WebViewNavigationType t) override {
        return owner_ && owner_->webViewShouldStartLoadWithRequest(w, r, t);
    }
    void webViewDidFinishLoad(ui::WebView& w) override {
        if (owner_) owner_->webViewDidFinishLoad(w);
    }

private:
    InfoViewController_iPad* owner_;
};

InfoViewController_iPad::InfoViewController_iPad(std::shared_ptr<Navigator> navigator)
    : navigator_(std::move(navigator)), relay_(std::make_shared<Relay>(this)) {
    setTitle(L("Info"));
}

InfoViewController_iPad::~InfoViewController_iPad() {
    relay_->detach();
    delegate_.reset();
}

void InfoViewController_iPad::loadView() {
    auto root = std::make_shared<ui::View>(platform::Rect(0, 0, 320, 480));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root->setBackgroundColor(platform::Color::white());
    // The buttons capture a weak pointer, so a button that outlives the controller does nothing
    // and does not keep it alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    views_ = makeHelpPageViews(
        *root,
        [weak] {
            if (auto self = std::static_pointer_cast<InfoViewController_iPad>(weak.lock())) self->backTapped();
        },
        [weak] {
            if (auto self = std::static_pointer_cast<InfoViewController_iPad>(weak.lock())) self->forwardTapped();
        });
    // Set here so the load requested in viewDidLoad already passes through the link
    // classification.
    views_.webView->setDelegate(relay_);
    setView(root);
}

void InfoViewController_iPad::viewDidLoad() {
    views_.webView->loadRequest({helpPageAddress()});
}

void InfoViewController_iPad::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    platform::AnalyticsTracker::shared().trackPageview("Info - iPad");
}

void InfoViewController_iPad::backTapped() {
    if (views_.webView) views_.webView->goBack();
}

void InfoViewController_iPad::forwardTapped() {
    if (views_.webView) views_.webView->goForward();
}

bool InfoViewController_iPad::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
                                                                ui::WebViewNavigationType) {
    switch (helpLinkCommand(request.url)) {
    case HelpLinkCommand::LocalPage: return true;
    case HelpLinkCommand::FeedbackMail: composeFeedbackMail(); return false;
    case HelpLinkCommand::GoToFacebook:
        if (navigator_) navigator_->goToFacebook();
        return false;
    case HelpLinkCommand::GoToTwitter:
        if (navigator_) navigator_->goToTwitter();
        return false;
    case HelpLinkCommand::Browser: openInBrowser(request.url); return false;
    }
    return false;
}

void InfoViewController_iPad::webViewDidFinishLoad(ui::WebView& webView) {
    // Rechecked after every finished load so the buttons follow the history; both start disabled
    // from makeHelpPageViews.
    if (views_.backButton) views_.backButton->setEnabled(webView.canGoBack());
    if (views_.forwardButton) views_.forwardButton->setEnabled(webView.canGoForward());
}

void InfoViewController_iPad::composeFeedbackMail() {
    auto host = delegate();
    // Without a live host there is nowhere to present the composer, so the link does nothing.
    if (!host) return;
    auto composer = makeFeedbackMailComposer();
    if (!composer) return;
    // Holds this controller for the rest of the call, because the host may close and release the
    // pop-over during infoTapped.
    auto keep = shared_from_this();
    composer->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    // The host's own mail delegate receives the result; this controller is not the composer's
    // delegate.
    composer->setMailComposeDelegate(host->infoMailComposeDelegate());
    auto presenter = host->presentingScreen().presentingViewController();
    auto shown =
        presenter ? presenter->presentModalViewController(composer, true) : ui::Result::failure("no main screen");
    // The host is told before the result is checked, so the pop-over is asked to close whether or
    // not the composer appeared.
    host->infoTapped();
    if (!shown) {
        platform::log("info: cannot show the feedback mail: " + shown.message);
        return;
    }
    // The language note follows only a successful presentation.
    showFeedbackLanguageNote();
}

void InfoViewController_iPad::openInBrowser(const std::string& address) {
    auto host = delegate();
    if (!host || !navigator_) return;
    auto keep = shared_from_this();
    BrowserRequest request;
    request.codeType = CodeContentType::URL;
    request.codeValues = {address};
    request.codeActionSheet = std::vector<std::string>{L("Open in Safari")};
    navigator_->showBrowser(host->presentingScreen(), request);
    host->infoTapped();
}

}  // namespace tesmora
