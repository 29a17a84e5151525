/*
 * Runs the phone's Info tab. loadView builds the shared help views plus a white loading cover with
 * a centred spinner, viewDidLoad loads the help page, and the cover fades once a load finishes.
 * Web view and mail composer callbacks reach the controller through a Relay that the destructor
 * detaches. Local pages load in place, the mail composer is presented on this screen, and other
 * links open the in-app browser over it. viewDidUnload drops every view, so the next loadView
 * rebuilds them.
 */
#include "settings/InfoViewController_iPhone.h"

#include "core/ComposerResult.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Window.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

// One relay is both the web view's delegate and the mail composer's delegate, and it forwards to
// the owner only while attached.
class InfoViewController_iPhone::Relay : public ui::WebViewDelegate, public ui::MailComposeViewControllerDelegate {
public:
    explicit Relay(InfoViewController_iPhone* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }
    bool webViewShouldStartLoadWithRequest(ui::WebView& w, const ui::URLRequest& r,
                                           ui::WebViewNavigationType t) override {
        return owner_ && owner_->webViewShouldStartLoadWithRequest(w, r, t);
    }
    void webViewDidFinishLoad(ui::WebView& w) override {
        if (owner_) owner_->webViewDidFinishLoad(w);
    }
    void mailComposeControllerDidFinish(ui::MailComposeViewController& c, ui::MailComposeResult r,
                                        const std::string&) override {
        if (owner_) owner_->mailComposeControllerDidFinish(c, r);
    }

private:
    InfoViewController_iPhone* owner_;
};

InfoViewController_iPhone::InfoViewController_iPhone(std::shared_ptr<Navigator> navigator)
    : navigator_(std::move(navigator)), relay_(std::make_shared<Relay>(this)) {
    setTitle(L("Info"));
}

InfoViewController_iPhone::~InfoViewController_iPhone() {
    relay_->detach();
}

void InfoViewController_iPhone::loadView() {
    const platform::Rect frame = ui::Screen::main().applicationFrame();
    // Sized to the application frame at load; viewWillAppear lays the help views out again against
    // the final bounds.
    auto root = std::make_shared<ui::View>(platform::Rect(0, 0, frame.width(), frame.height()));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root->setBackgroundColor(platform::Color::white());
    std::weak_ptr<ViewController> weak = weak_from_this();
    views_ = makeHelpPageViews(
        *root,
        [weak] {
            if (auto self = std::static_pointer_cast<InfoViewController_iPhone>(weak.lock())) self->backTapped();
        },
        [weak] {
            if (auto self = std::static_pointer_cast<InfoViewController_iPhone>(weak.lock())) self->forwardTapped();
        });
    views_.webView->setDelegate(relay_);
    // The cover is added after the web view and toolbar, so it sits above them and hides the page
    // until webViewDidFinishLoad fades it.
    loadingView_ = std::make_shared<ui::View>(root->bounds());
    loadingView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    loadingView_->setBackgroundColor(platform::Color::white());
    loadingIndicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::Gray);
    loadingIndicator_->setFrame(
        platform::Rect(root->bounds().width() / 2 - 10, root->bounds().height() / 2 - 10, 20, 20));
    loadingIndicator_->setAccessibilityLabel(L("Loading"));
    loadingIndicator_->startAnimating();
    loadingView_->addSubview(loadingIndicator_);
    root->addSubview(loadingView_);
    setView(root);
}

void InfoViewController_iPhone::viewDidLoad() {
    views_.webView->loadRequest({helpPageAddress()});
}

void InfoViewController_iPhone::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    views_.layout(view()->bounds());
}

void InfoViewController_iPhone::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    platform::AnalyticsTracker::shared().trackPageview("Info - iPhone");
}

void InfoViewController_iPhone::viewDidUnload() {
    // The delegate is cleared first so the released web view sends no further callbacks into this
    // controller.
    if (views_.webView) views_.webView->setDelegate(nullptr);
    views_ = {};
    loadingView_.reset();
    loadingIndicator_.reset();
}

void InfoViewController_iPhone::backTapped() {
    if (views_.webView) views_.webView->goBack();
}

void InfoViewController_iPhone::forwardTapped() {
    if (views_.webView) views_.webView->goForward();
}

bool InfoViewController_iPhone::webViewShouldStartLoadWithRequest(ui::WebView&, const ui::URLRequest& request,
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

void InfoViewController_iPhone::webViewDidFinishLoad(ui::WebView& webView) {
    // An alpha above zero means the cover still shows, so only the first finished load starts the
    // fade; later loads only update the buttons. The animation holds its own reference to the
    // cover rather than reading loadingView_, which viewDidUnload may clear.
    if (loadingView_ && loadingView_->alpha() != 0) {
        loadingIndicator_->stopAnimating();
        auto loading = loadingView_;
        ui::View::animate(kLoadingFadeDuration, 0, ui::AnimationOption::AllowUserInteraction,
                          [loading] { loading->setAlpha(0); });
    }
    if (views_.backButton) views_.backButton->setEnabled(webView.canGoBack());
    if (views_.forwardButton) views_.forwardButton->setEnabled(webView.canGoForward());
}

void InfoViewController_iPhone::composeFeedbackMail() {
    auto composer = makeFeedbackMailComposer();
    if (!composer) return;
    // Unlike on the tablet, the relay is the composer's delegate here, so the result comes back to
    // mailComposeControllerDidFinish below.
    composer->setMailComposeDelegate(relay_);
    auto shown = presentModalViewController(composer, true);
    if (!shown) {
        platform::log("info: cannot show the feedback mail: " + shown.message);
        return;
    }
    // Shown only after the composer was presented; a failed presentation is logged and nothing
    // else happens.
    showFeedbackLanguageNote();
}

void InfoViewController_iPhone::mailComposeControllerDidFinish(ui::MailComposeViewController&,
                                                               ui::MailComposeResult result) {
    // Holds this controller for as long as mailComposerFinished runs, since that function is
    // passed only the raw pointer this.
    auto keep = shared_from_this();
    mailComposerFinished(this, result);
}

void InfoViewController_iPhone::openInBrowser(const std::string& address) {
    // Without a navigator, browser links are refused and nothing opens.
    if (!navigator_) return;
    BrowserRequest request;
    request.codeType = CodeContentType::URL;
    request.codeValues = {address};
    request.codeActionSheet = std::vector<std::string>{L("Open in Safari")};
    // This controller is passed as the PresentingScreen, so the browser appears over the Info tab.
    navigator_->showBrowser(*this, request);
}

}  // namespace tesmora
