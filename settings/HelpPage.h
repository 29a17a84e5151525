#pragma once
// The help page and what its links ask for.
//
// The page is "index_pro.html" in the resource folder "HelpHtml". Its links carry commands in
// the first four characters of their absolute address, compared exactly (case matters):
//   "file"  a local help page: loaded in place
//   "mail"  the feedback mail
//   "gofb"  the product's page on the social network
//   "twtr"  the maker's micro-blogging profile
// Every other address, and every address shorter than four characters, is an ordinary link
// and opens in the in-app browser.
#include <filesystem>
#include <string>

#include "platform/ui/Bars.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/WebView.h"

namespace tesmora {

enum class HelpLinkCommand { LocalPage, FeedbackMail, GoToFacebook, GoToTwitter, Browser };

HelpLinkCommand helpLinkCommand(const std::string& absoluteAddress);

// The help page's file and its address.
std::filesystem::path helpPageFile();
std::string helpPageAddress();

// The feedback mail's subject: "Tesmora Pro/<version> (<device family>/<system version>) Feedback".
std::string feedbackMailSubject();
// A composer for the feedback mail: to the feedback address alone, the subject above, no body,
// its bar in the application's tint. Null when the device cannot send mail (after the
// "Warning" alert).
std::shared_ptr<platform::ui::MailComposeViewController> makeFeedbackMailComposer();
// "Info" / "Please write your feedback email in English." / "OK", shown after the composer.
void showFeedbackLanguageNote();

// The views of an information screen: the help page's web view (reading local files from the
// help's folder only) above a toolbar with the Back and Forward buttons, both disabled at first.
struct HelpPageViews {
    static constexpr double kToolbarHeight = 44;
    std::shared_ptr<platform::ui::WebView> webView;
    std::shared_ptr<platform::ui::Toolbar> toolbar;
    std::shared_ptr<platform::ui::BarButtonItem> backButton, forwardButton;
    // Lays the web view and the toolbar out in the bounds.
    void layout(const platform::Rect& bounds) const;
};
HelpPageViews makeHelpPageViews(platform::ui::View& root, std::function<void()> back, std::function<void()> forward);

}  // namespace tesmora
