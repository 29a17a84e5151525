#pragma once
// The phone's Info tab: the help page (HelpPage.h) in a web view with Back and Forward buttons,
// covered by a loading view until the page has loaded. The page's link commands compose the
// feedback mail (presented here), open the product's social-network page or the maker's
// micro-blogging profile; every other link opens in the in-app browser over this screen.
#include <memory>
#include <string>

#include "core/Navigator.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "settings/HelpPage.h"

namespace tesmora {

class InfoViewController_iPhone : public platform::ui::ViewController, public PresentingScreen {
public:
    static constexpr double kLoadingFadeDuration = 0.3;

    explicit InfoViewController_iPhone(std::shared_ptr<Navigator> navigator);
    ~InfoViewController_iPhone() override;

    // --- outlets (null until the view loads and after it unloads)
    std::shared_ptr<platform::ui::WebView> theWebView() const { return views_.webView; }
    std::shared_ptr<platform::ui::View> loadingView() const { return loadingView_; }
    std::shared_ptr<platform::ui::ActivityIndicatorView> loadingIndicator() const { return loadingIndicator_; }
    std::shared_ptr<platform::ui::BarButtonItem> backButton() const { return views_.backButton; }
    std::shared_ptr<platform::ui::BarButtonItem> forwardButton() const { return views_.forwardButton; }

    void backTapped();
    void forwardTapped();
    // The link commands; false for every link the page does not load itself.
    bool webViewShouldStartLoadWithRequest(platform::ui::WebView& webView, const platform::ui::URLRequest& request,
                                           platform::ui::WebViewNavigationType type);
    void webViewDidFinishLoad(platform::ui::WebView& webView);
    // The feedback mail finished: dismissed, and "Sending Failed" when it failed.
    void mailComposeControllerDidFinish(platform::ui::MailComposeViewController& composer,
                                        platform::ui::MailComposeResult result);

    // --- PresentingScreen (the in-app browser is presented on this screen)
    std::shared_ptr<platform::ui::ViewController> presentingViewController() override { return shared_from_this(); }
    void setDisplayingModalView(bool displaying) override { displayingModalView_ = displaying; }
    bool displayingModalView() const { return displayingModalView_; }
    void parseDecryptedText(const std::string& /*text*/) override {}
    std::string codeForGenerator() const override { return {}; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;
    std::string className() const override { return "InfoViewController_iPhone"; }

private:
    class Relay;

    void composeFeedbackMail();
    void openInBrowser(const std::string& address);

    std::shared_ptr<Navigator> navigator_;
    std::shared_ptr<Relay> relay_;
    HelpPageViews views_;
    std::shared_ptr<platform::ui::View> loadingView_;
    std::shared_ptr<platform::ui::ActivityIndicatorView> loadingIndicator_;
    bool displayingModalView_ = false;
};

}  // namespace tesmora
