#pragma once
// The content of the tablet's information pop-over: the help page (HelpPage.h) in a web view
// with Back and Forward buttons. It presents nothing itself: the feedback mail (as a form sheet)
// and the in-app browser are presented by its delegate, the main screen, which is then asked to
// close the pop-over (infoTapped).
#include <memory>
#include <string>

#include "core/Navigator.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "settings/HelpPage.h"

namespace tesmora {

class InfoViewController_iPad : public platform::ui::ViewController {
public:
    explicit InfoViewController_iPad(std::shared_ptr<Navigator> navigator);
    ~InfoViewController_iPad() override;

    // The main screen (not owned).
    std::shared_ptr<InfoScreenHost> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<InfoScreenHost> d) { delegate_ = std::move(d); }

    std::shared_ptr<platform::ui::WebView> theWebView() const { return views_.webView; }
    std::shared_ptr<platform::ui::BarButtonItem> backButton() const { return views_.backButton; }
    std::shared_ptr<platform::ui::BarButtonItem> forwardButton() const { return views_.forwardButton; }

    void backTapped();
    void forwardTapped();
    bool webViewShouldStartLoadWithRequest(platform::ui::WebView& webView, const platform::ui::URLRequest& request,
                                           platform::ui::WebViewNavigationType type);
    void webViewDidFinishLoad(platform::ui::WebView& webView);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) const override { return true; }
    std::string className() const override { return "InfoViewController_iPad"; }

private:
    class Relay;

    void composeFeedbackMail();
    void openInBrowser(const std::string& address);

    std::shared_ptr<Navigator> navigator_;
    std::weak_ptr<InfoScreenHost> delegate_;
    std::shared_ptr<Relay> relay_;
    HelpPageViews views_;
};

}  // namespace tesmora
