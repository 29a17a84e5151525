/*
 * Builds what both information screens share: link classification by the first four characters,
 * the help page's file and address, the feedback mail composer and its note, and the layout of web
 * view over toolbar. The functions keep no state. Each screen calls makeHelpPageViews from
 * loadView, then sends its web view's load requests through helpLinkCommand. The composer reads
 * the version and the feedback address from user defaults each time one is made.
 */
#include "settings/HelpPage.h"

#include <algorithm>

#include "core/Keys.h"
#include "parsing/TesmoraCommons.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Dialogs.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

namespace {
// The bar tint of the system screens the application presents.
constexpr platform::Color kComposerBarTint{0.0588, 0.2235, 0.3725, 1.0};
// The number of leading characters helpLinkCommand compares.
constexpr std::size_t kCommandLength = 4;
}  // namespace

HelpLinkCommand helpLinkCommand(const std::string& absoluteAddress) {
    // An address shorter than a command is an ordinary link.
    if (absoluteAddress.size() < kCommandLength) return HelpLinkCommand::Browser;
    const std::string prefix = absoluteAddress.substr(0, kCommandLength);
    if (prefix == "file") return HelpLinkCommand::LocalPage;
    if (prefix == "mail") return HelpLinkCommand::FeedbackMail;
    if (prefix == "gofb") return HelpLinkCommand::GoToFacebook;
    if (prefix == "twtr") return HelpLinkCommand::GoToTwitter;
    return HelpLinkCommand::Browser;
}

std::filesystem::path helpPageFile() {
    return platform::Paths::resourcesDir() / "HelpHtml" / "index_pro.html";
}

std::string helpPageAddress() {
    return "file://" + platform::percentEncode(helpPageFile().string(), "/");
}

std::string feedbackMailSubject() {
    const std::string version =
        platform::UserDefaults::standard().stringForKey(kTesmoraVersionKey).value_or(std::string());
    return platform::formatString("%@/%@ (%@/%@) Feedback", {"Tesmora Pro", version, TesmoraCommons::deviceFamily(),
                                                             platform::DeviceProfile::current().systemVersion});
}

std::shared_ptr<ui::MailComposeViewController> makeFeedbackMailComposer() {
    // On a device without a mail account the user sees the warning here and the caller gets null,
    // so callers must check before presenting.
    if (!ui::MailComposeViewController::canSendMail()) {
        auto alert = ui::AlertView::make(L("Warning"),
                                         L("No email accounts are configured on the device. You can't send email "
                                           "unless you configure at least one account."),
                                         nullptr, L("OK"));
        alert->show();
        return nullptr;
    }
    auto composer = ui::MailComposeViewController::create();
    composer->navigationBar()->setTintColor(kComposerBarTint);
    const std::string address = platform::UserDefaults::standard().stringForKey(kFeedbackAddressKey).value_or("");
    // An empty or missing address leaves the recipient list empty instead of adding a blank
    // recipient.
    if (!address.empty()) composer->setToRecipients({address});
    composer->setSubject(feedbackMailSubject());
    return composer;
}

HelpPageViews makeHelpPageViews(ui::View& root, std::function<void()> back, std::function<void()> forward) {
    HelpPageViews views;
    views.webView = std::make_shared<ui::WebView>();
    views.webView->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    views.webView->setScalesPageToFit(true);
    views.webView->setFileRoot(helpPageFile().parent_path());
    views.toolbar = std::make_shared<ui::Toolbar>();
    views.toolbar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    views.backButton = ui::BarButtonItem::withTitle(L("Back"), ui::BarButtonItemStyle::Bordered, std::move(back));
    views.forwardButton =
        ui::BarButtonItem::withTitle(L("Forward"), ui::BarButtonItemStyle::Bordered, std::move(forward));
    views.backButton->setEnabled(false);
    views.forwardButton->setEnabled(false);
    views.toolbar->setItems({views.backButton, ui::BarButtonItem::flexibleSpace(), views.forwardButton});
    root.addSubview(views.webView);
    root.addSubview(views.toolbar);
    // Lays out once against the root's current bounds; the autoresizing masks set above move the
    // views when the root later changes size.
    views.layout(root.bounds());
    return views;
}

void HelpPageViews::layout(const platform::Rect& bounds) const {
    // With bounds of 320x480 the page is 320x436 and the toolbar sits at y 436. The clamp turns a
    // 30-high bounds into a 0-high page rather than a negative one.
    const double pageHeight = std::max(0.0, bounds.height() - kToolbarHeight);
    if (webView) webView->setFrame(platform::Rect(0, 0, bounds.width(), pageHeight));
    if (toolbar) toolbar->setFrame(platform::Rect(0, pageHeight, bounds.width(), kToolbarHeight));
}

void showFeedbackLanguageNote() {
    auto alert = ui::AlertView::make(L("Info"), L("Please write your feedback email in English."), nullptr, L("OK"));
    alert->show();
}

}  // namespace tesmora
