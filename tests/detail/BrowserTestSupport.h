#pragma once
// Fixture of the browser tests: a presenting screen that answers the browser as the
// application's presenters do, a fake web server on 127.0.0.1, the application's resources in
// the test's folder, and helpers to open the browser and wait for its pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detail/TesmoraWebViewController.h"
#include "detail/TesmoraWebViewController_iPad.h"
#include "detail/TesmoraWebViewController_iPhone.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeServer.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {

// The screen that presents the browser and is its delegate.
class BrowserHost : public platform::ui::ViewController, public TesmoraWebViewDelegate {
public:
    void dismissContactModalView() override {
        calls.push_back("dismiss");
        platform::Application::shared().setNetworkActivityIndicatorVisible(false);
        dismissModalViewControllerAnimated(true);
    }
    void tesmoraWebViewExternalURLCallRequested(const std::string& url) override {
        calls.push_back("external " + url);
        platform::Application::shared().setNetworkActivityIndicatorVisible(false);
        dismissModalViewControllerAnimated(false);
        platform::Application::shared().openURL(url);
    }
    // False plays the application delegate, which does not hand addresses out.
    bool implementsExternalURLCallRequested() const override { return handsOut; }
    std::string className() const override { return "BrowserHost"; }

    bool handsOut = true;
    std::vector<std::string> calls;
};

class BrowserTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        platform::ui::MailComposeViewController::setCanSendMail(true);
        resources = data.path() / "resources";
        std::filesystem::create_directories(resources);
        platform::AnalyticsTracker::shared().startTracker("UA-TEST-1", 0);
        host = std::make_shared<BrowserHost>();
        show(host);
    }

    // Presents the browser for the request over the host, as a presenter does.
    std::shared_ptr<TesmoraWebViewController> open(CodeContentType type, std::vector<std::string> values,
                                                   std::optional<std::vector<std::string>> sheet = std::nullopt) {
        if (tablet())
            browser = std::make_shared<TesmoraWebViewController_iPad>();
        else
            browser = std::make_shared<TesmoraWebViewController_iPhone>();
        browser->setDelegate(host);
        browser->setCodeType(type);
        browser->setCodeValues(std::move(values));
        browser->setCodeActionSheet(std::move(sheet));
        browser->setFileRoot(resources);
        browser->setOpenedWithoutTap(openWithoutTap);
        EXPECT_TRUE(host->presentModalViewController(browser, true).ok);
        settle();
        return browser;
    }
    std::shared_ptr<TesmoraWebViewController> openURL(const std::string& url,
                                                      std::optional<std::vector<std::string>> sheet = std::nullopt) {
        open(CodeContentType::URL, {url}, std::move(sheet));
        waitForPage();
        return browser;
    }
    // Waits until the browser's page has finished (or failed), a file it downloads has come,
    // and what follows has run.
    void waitForPage() {
        if (auto web = browser ? browser->theWebView() : nullptr) {
            EXPECT_TRUE(pumpUntil([&] { return !web->isLoading() && !browser->isDownloading(); }));
        }
        settle();
    }
    // Runs the tap (or other step), then waits for the page it loads.
    void follow(const std::string& linkText) {
        ASSERT_TRUE(driver.tap(linkText).ok) << driver.render();
        settle();
        waitForPage();
    }
    void page(const std::string& path, const std::string& html) {
        fake.server.Get(path, [html](const httplib::Request&, httplib::Response& res) {
            res.set_content(html, "text/html; charset=utf-8");
        });
    }
    bool browserShown() const { return host->modalViewController() == browser && browser; }
    std::shared_ptr<platform::ui::AlertView> alert() const { return window->visibleAlert(); }
    const std::vector<std::string>& opened() const { return platform::Application::shared().openedURLs(); }
    std::string fileURL(const std::string& name) const { return "file://" + (resources / name).string(); }
    void writeResource(const std::string& name, const std::string& bytes) const {
        std::ofstream(resources / name, std::ios::binary) << bytes;
    }

    FakeServer fake;
    // The browsers open() makes come without the user's tap (scan-and-go).
    bool openWithoutTap = false;
    std::filesystem::path resources;
    std::shared_ptr<BrowserHost> host;
    std::shared_ptr<TesmoraWebViewController> browser;
};

class TabletBrowserTest : public BrowserTest {
protected:
    bool tablet() const override { return true; }
};

}  // namespace tesmora::test
