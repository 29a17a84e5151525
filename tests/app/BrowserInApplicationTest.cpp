// The in-app browser as the application shows it: "Go to URL" of a detail screen, the tablet's
// browser over the screen that asked, and the application delegate's browser, against pages on a
// fake server on 127.0.0.1.
#include "app/PhoneCodeDetailPresenter.h"
#include "app/PhoneNavigator.h"
#include "app/TabletNavigator.h"
#include "app/TesmoraAppDelegate.h"
#include "app/TesmoraAppDelegateLaunch.h"
#include "detail/BrowserSharing.h"
#include "detail/CodeDetailViewController.h"
#include "detail/TesmoraWebViewController_iPad.h"
#include "detail/TesmoraWebViewController_iPhone.h"
#include "platform/foundation/Application.h"
#include "platform/ui/Containers.h"
#include "tablet/ScanViewController_iPad.h"
#include "tests/support/FakeServer.h"
#include "tests/support/app/RecordingMainScreen.h"
#include "tests/support/screens/HostScreen.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;

class BrowserInApplicationTest : public ScreenTest {
protected:
    // Each test starts from the base screen setup. It then registers the itms-apps scheme with the
    // shared application and gives the fake server the one page every test opens.
    void SetUp() override {
        ScreenTest::SetUp();
        // With the scheme registered, tapping the page's itms-apps link can be expected to show up
        // in the shared application's opened URLs, as the phone and detail-pane tests check.
        platform::Application::shared().registerScheme("itms-apps");
        // The page's title "Shop" is what the tablet's title label and the delegate's "Web page"
        // line show. Its single link, whose text is "app", is the one every test taps.
        fake.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<title>Shop</title><p>Get the <a href='itms-apps://app/42'>app</a>.</p>", "text/html");
        });
    }
    // Returns null when the presenter has no modal or its modal is not a web view controller, so
    // callers assert on the result before using it.
    std::shared_ptr<TesmoraWebViewController> browserOver(const std::shared_ptr<ui::ViewController>& presenter) {
        return std::dynamic_pointer_cast<TesmoraWebViewController>(presenter->modalViewController());
    }
    // A failed ASSERT here returns only from this helper, and the test then continues.
    void waitForPage(const std::shared_ptr<TesmoraWebViewController>& browser) {
        ASSERT_TRUE(browser);
        auto web = browser->theWebView();
        // The run loop is pumped until the web view stops loading; settle then runs whatever the
        // finished load queued before the driver reads the screen.
        ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
        settle();
    }
    // This is read again at each call, and the tests compare the whole list, so exactly one URL
    // must have been opened by the tap.
    const std::vector<std::string>& opened() { return platform::Application::shared().openedURLs(); }

    FakeServer fake;
};

// On the phone, the detail screen's "Go to URL" presents the phone browser over the host. Tapping
// the app link closes the browser and hands the URL to the application.
TEST_F(BrowserInApplicationTest, GoToURLShowsThePageAndAppLinksLeaveForTheirProgram) {
    PhoneNavigator navigator(nullptr);
    auto host = std::make_shared<HostScreen>();
    auto nav = showInNavigation(host);
    // The page address is parsed as a scan result, and the navigator shows its detail screen
    // inside the host's navigation.
    navigator.showParseResult(*host, CodeParser().initParseCode(fake.url("/page"), false), {});
    settle();
    ASSERT_TRUE(driver.tap("Go to URL").ok) << driver.render();
    settle();
    auto browser = browserOver(host);
    ASSERT_TRUE(std::dynamic_pointer_cast<TesmoraWebViewController_iPhone>(browser));
    // The browser answers to the same presenter object that the navigator keeps for this host.
    EXPECT_EQ(browser->delegate(), navigator.presenterFor(*host));
    EXPECT_EQ(browser->codeActionSheet()->size(), 4u);
    waitForPage(browser);
    // In the driver's text, a link appears in brackets, so "[app]" is the page's link.
    EXPECT_TRUE(driver.isShowing("Get the [app]."));

    ASSERT_TRUE(driver.tap("app").ok);
    settle();
    EXPECT_FALSE(host->modalViewController());
    EXPECT_EQ(opened(), std::vector<std::string>{"itms-apps://app/42"});
    // After the hand-off, the network activity indicator is off.
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
}

class TabletBrowserInApplicationTest : public BrowserInApplicationTest {
protected:
    // Only the device kind changes; the SetUp, page and helpers are inherited.
    bool tablet() const override { return true; }
};

TEST_F(TabletBrowserInApplicationTest, TheTabletBrowserComesOnTheMainScreenAfterItsModalFlag) {
    TabletNavigator navigator(nullptr);
    auto main = std::make_shared<RecordingMainScreen>();
    show(main);
    // The main screen must be set before showBrowser, since the browser is presented on it and not
    // on the screen that asks.
    navigator.setMainScreen(main);
    // Whichever screen asks (the information pop-over, say), the main screen presents it and
    // answers it.
    auto asking = std::make_shared<HostScreen>();
    // The asking screen is never shown on screen. Only the request names it, with a URL content
    // holding the page address.
    navigator.showBrowser(*asking, {CodeContentType::URL, {fake.url("/page")}, std::nullopt});
    settle();
    auto browser = browserOver(main);
    ASSERT_TRUE(std::dynamic_pointer_cast<TesmoraWebViewController_iPad>(browser));
    EXPECT_EQ(browser->delegate(), main->browserDelegate());
    // The modal flag is set on the main screen, not on the asking one.
    EXPECT_TRUE(main->displayingModalView);
    EXPECT_FALSE(asking->displayingModalView);
    waitForPage(browser);
    EXPECT_EQ(browser->titleLabel()->text(), "Shop");
    ASSERT_TRUE(driver.tap("Close").ok);
    settle();
    EXPECT_FALSE(main->modalViewController());
}

// "Go to URL" in the real main screen's detail pane: the navigator presents the tablet's browser
// on the main screen with the services it shares through, answering the main screen's hand-offs
// (the one answerer of the tablet), whose Close and outside links work.
TEST_F(TabletBrowserInApplicationTest, TheDetailPanesBrowserAnswersTheMainScreensHandOffs) {
    auto navigator = std::make_shared<TabletNavigator>(nullptr);
    auto sharing = std::make_shared<BrowserSharingServices>();
    navigator->setBrowserSharing(sharing);
    auto main = std::make_shared<ScanViewController_iPad>(navigator);
    show(main);
    navigator->setMainScreen(main);
    settle();
    main->parseCode(fake.url("/page"), true, false);
    settle();
    auto detail = std::dynamic_pointer_cast<CodeDetailViewController>(main->detailViewController());
    ASSERT_TRUE(detail);
    // The detail's delegate and, later, the browser's delegate are both the main screen's handOffs
    // object.
    EXPECT_EQ(detail->delegate(), main->handOffs());
    ASSERT_TRUE(driver.tap("Go to URL").ok) << driver.render();
    settle();
    auto browser = browserOver(main);
    ASSERT_TRUE(std::dynamic_pointer_cast<TesmoraWebViewController_iPad>(browser));
    EXPECT_EQ(browser->delegate(), main->handOffs());
    // The sharing services given to the navigator before the main screen existed reach the browser
    // unchanged.
    EXPECT_EQ(browser->sharingServices(), sharing);
    EXPECT_TRUE(main->displayingModalView());
    waitForPage(browser);
    ASSERT_TRUE(driver.tap("app").ok);
    settle();
    EXPECT_FALSE(main->modalViewController());
    EXPECT_EQ(opened(), std::vector<std::string>{"itms-apps://app/42"});

    // A second round checks the Close path on a fresh browser from the same detail pane.
    ASSERT_TRUE(driver.tap("Go to URL").ok);
    settle();
    ASSERT_TRUE(browserOver(main));
    ASSERT_TRUE(driver.tap("Close").ok);
    settle();
    EXPECT_FALSE(main->modalViewController());
}

TEST_F(BrowserInApplicationTest, TheApplicationDelegatesBrowserKeepsOtherSchemesIn) {
    auto d = launchApplication(false);
    settle();
    // The page address is opened through the application delegate itself; the second argument is
    // empty.
    ASSERT_TRUE(d->openURL(fake.url("/page"), ""));
    settle();
    auto tabs = d->tabBarController();
    auto browser = browserOver(tabs);
    ASSERT_TRUE(browser);
    // Because the delegate does not take external URL calls, the link's URL stays inside the
    // browser instead of being handed out.
    EXPECT_FALSE(browser->delegate()->implementsExternalURLCallRequested());
    waitForPage(browser);
    // The indicator is switched on by hand, so the check after the tap shows the browser turning
    // it off, not merely never turning it on.
    platform::Application::shared().setNetworkActivityIndicatorVisible(true);
    ASSERT_TRUE(platform::ui::Driver().tap("app").ok);
    settle();
    // The same browser is still presented, and no URL was opened.
    EXPECT_EQ(browserOver(tabs), browser);
    EXPECT_TRUE(opened().empty());
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
    EXPECT_TRUE(platform::ui::Driver().isShowing("Web page \"Shop\""));
}

}  // namespace
}  // namespace tesmora::test
