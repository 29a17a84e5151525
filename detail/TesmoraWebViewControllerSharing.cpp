// The browser's action sheet: the shown address opened outside, mailed, posted or tweeted.
#include "core/ComposerResult.h"
#include "core/Keys.h"
#include "detail/CodeDetailServices.h"
#include "detail/TesmoraWebViewController.h"
#include "detail/TesmoraWebViewRelay.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

// Same components as the bar tint of the contact and event screens.
static constexpr platform::Color kMailBarTint{0.0588, 0.2235, 0.3725, 1.0};

// No sheet appears when the titles are absent or empty. Exactly four titles show all four; any
// other count shows only the first, so two titles give one button. A failure to show is only
// logged.
void TesmoraWebViewController::actionTapped() {
    if (!codeActionSheet_ || codeActionSheet_->empty()) return;
    const auto& titles = *codeActionSheet_;
    std::vector<std::string> buttons = titles.size() == 4 ? titles : std::vector<std::string>{titles.front()};
    auto sheet = ui::ActionSheet::make("", relay_, L("Cancel"), std::nullopt, buttons);
    auto shown = isIPad() ? sheet->showFromBarButtonItem(actionButton_, true) : sheet->showInView(view());
    if (!shown) platform::log("browser: cannot show the action sheet: " + shown.message);
}

// Index 0 is the first button. Indexes 1–3 act only when four titles exist, matching what
// actionTapped showed. mailLater posts to the main run loop, so the composer is presented after
// this dismissal callback returns.
void TesmoraWebViewController::actionSheetDidDismissWithButtonIndex(ui::ActionSheet& /*sheet*/, int index) {
    const bool four = codeActionSheet_ && codeActionSheet_->size() == 4;
    std::weak_ptr<TesmoraWebViewController> weak = self();
    auto mailLater = [weak] {
        platform::RunLoop::main().post([weak] {
            if (auto me = weak.lock()) me->sendLinkAsMail();
        });
    };
    switch (index) {
    case 0:
        // For a data URL, the first button mails the link instead of opening it.
        if (codeType_ == CodeContentType::DataURL) {
            mailLater();
        } else if (!platform::Application::shared().canOpenURL(outsideAddress())) {
            // Nothing on the device opens it: the browser stays and says so.
            CodeDetailServices::showCannotOpenAlert(outsideAddress());
        } else {
            // The browser goes first; the address opens outside a moment later.
            closeTapped();
            openLinkInSafari();
        }
        break;
    case 1:
        if (four) mailLater();
        break;
    case 2:
        if (four) shareOnFacebook();
        break;
    case 3:
        if (four) shareOnTwitter();
        break;
    default: break;
    }
}

// The page's current request URL is used only once the first load attempt is over, the content is
// not a YouTube video, and the web view has a request; otherwise theURL_ is used.
std::string TesmoraWebViewController::outsideAddress() const {
    if (!firstLoadTry_ && codeType_ != CodeContentType::YouTubeVideo && theWebView_)
        if (auto request = theWebView_->request()) return request->url;
    return theURL_;
}

void TesmoraWebViewController::openLinkInSafari() {
    // The address is captured by value, so the delayed open works even after the browser has
    // closed. canOpenURL is checked again when the timer fires, and either failure shows the
    // alert.
    platform::RunLoop::main().after(0.5, [address = outsideAddress()] {
        auto& app = platform::Application::shared();
        if (!app.canOpenURL(address) || !app.openURL(address)) CodeDetailServices::showCannotOpenAlert(address);
    });
}

void TesmoraWebViewController::sendLinkAsMail() {
    // Without a mail account a warning is shown and nothing is presented.
    if (!ui::MailComposeViewController::canSendMail()) {
        ui::AlertView::make(L("Warning"),
                            L("No email accounts are configured on the device. You can't send email unless you "
                              "configure at least one account."),
                            nullptr, L("OK"))
            ->show();
        return;
    }
    auto composer = ui::MailComposeViewController::create();
    composer->navigationBar()->setTintColor(kMailBarTint);
    composer->setMailComposeDelegate(relay_);
    // An unset key gives an empty product line. The body is plain text (false): the link, a blank
    // line, the signature, then the product page.
    const std::string productPage = platform::UserDefaults::standard().stringForKey(kProductPageURLKey).value_or("");
    composer->setMessageBody(
        link() + "\n\n" + platform::formatString(L("Scanned with %@ from a 2D Code."), {std::string("Tesmora Pro")}) +
            "\n" + productPage,
        false);
    presentOverBrowser(composer);
}

void TesmoraWebViewController::mailComposeControllerDidFinish(ui::MailComposeViewController& /*controller*/,
                                                              ui::MailComposeResult result) {
    // Forwards to the shared handler, passing this browser.
    mailComposerFinished(this, result);
}

void TesmoraWebViewController::shareOnFacebook() {
    if (!sharing_->hasFacebookComposer()) {
        CodeDetailServices::showNotSetUpAlert("Facebook");
        return;
    }
    // A null composer presents nothing, with no alert.
    if (auto composer = sharing_->facebookComposer(link(), isIPad())) presentOverBrowser(composer);
}

void TesmoraWebViewController::shareOnTwitter() {
    // Without a composer there is nothing to shorten the link for.
    if (!sharing_->hasTweetComposer()) {
        CodeDetailServices::showNotSetUpAlert("Twitter");
        return;
    }
    // A copy of the shared pointer, so the shortening lambda holds its own reference to the
    // sharing services.
    auto sharing = sharing_;
    BrowserTweet tweet =
        browserTweetText(link(), [sharing](const std::string& longLink) { return sharing->shortenLink(longLink); });
    // The notice is shown before the composer only when browserTweetText reports that it shortened
    // the link.
    if (tweet.shortened)
        ui::AlertView::make(L("Information"), L("The URL has been shortened for better Twitter compatibility."),
                            nullptr, L("OK"))
            ->show();
    if (auto composer = sharing_->tweetComposer(tweet.text, isIPad())) presentOverBrowser(composer);
}

}  // namespace tesmora
