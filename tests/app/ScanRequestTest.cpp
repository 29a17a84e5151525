// Scan requests from other programs, the return URLs of outside logins, other URLs shown in the
// in-app browser, and the delivery of a URL to the running application.
#include <gtest/gtest.h>

#include <optional>

#include "app/Placeholders.h"
#include "app/TesmoraAppDelegate.h"
#include "app/TesmoraAppDelegateLaunch.h"
#include "app/TesmoraAppDelegate_iPad.h"
#include "app/TesmoraAppDelegate_iPhone.h"
#include "app/UrlDelivery.h"
#include "detail/TesmoraWebViewController_iPad.h"
#include "detail/TesmoraWebViewController_iPhone.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Window.h"
#include "scanning/ScanViewController_iPhone.h"
#include "tablet/TabletMainScreen.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/ApplicationTest.h"

using namespace tesmora;
using platform::UserDefaults;
using namespace platform::ui;

namespace {

class ScanRequestTest : public test::ApplicationTest {
protected:
    // Null when the given controller presents nothing or presents something other than a web view.
    static std::shared_ptr<TesmoraWebViewController> browserOn(const std::shared_ptr<ViewController>& presenter) {
        return std::dynamic_pointer_cast<TesmoraWebViewController>(presenter->modalViewController());
    }
    static int scannerOpenCount(const std::shared_ptr<TesmoraAppDelegate>& d) {
        // Only valid for a phone launch: tab 0's root is cast to the scan screen and used without
        // a null check.
        auto phone = std::dynamic_pointer_cast<TesmoraAppDelegate_iPhone>(d);
        return std::dynamic_pointer_cast<ScanViewController_iPhone>(phone->tabRootViewController(0))
            ->scannerOpenCount();
    }
};

struct FakeSocialClient : platform::services::SocialNetworkClient {
    // The base is built with empty arguments; only handleOpenURL is replaced.
    FakeSocialClient() : SocialNetworkClient({}, {}) {}
    bool answer = true;
    std::vector<std::string> urls;
    // Each URL is recorded and `answer` is returned, so a test decides what the delegate's openURL
    // should report.
    bool handleOpenURL(const std::string& url) override {
        urls.push_back(url);
        return answer;
    }
};

struct FakeCloudSession : platform::services::CloudStorageSession {
    FakeCloudSession() : CloudStorageSession({}) {}
    // `accepts` is what handleOpenURL returns and `linked` is what isLinked reports; `handled`
    // counts the calls.
    bool accepts = true;
    bool linked = true;
    int handled = 0;
    bool handleOpenURL(const std::string&) override {
        ++handled;
        return accepts;
    }
    bool isLinked() const override { return linked; }
};

struct FakeUploader : DropboxUploader {
    int uploads = 0;
    // Counts upload requests instead of uploading anything.
    void uploadToDropbox() override { ++uploads; }
};

}  // namespace

TEST_F(ScanRequestTest, ParserReadsTheReturnAddressAndTheBrowserChoice) {
    // Registering "otherapp" makes that scheme openable, while "noapp" stays unknown, and that
    // difference decides the two scheme cases below.
    platform::Application::shared().registerScheme("otherapp");
    struct Case {
        const char* name;
        const char* url;
        std::optional<std::string> ret;
        bool external;
    };
    const Case cases[] = {
        {"plain request", "scan://scan/?ret=http%3A%2F%2Fexample.com%2Fr%3Fcode%3D%7BCODE%7D",
         "http://example.com/r?code={CODE}", false},
        {"written in capitals", "ZXING://SCAN/?RET=HTTP%3A%2F%2FEXAMPLE.COM%2F%7BCODE%7D", "HTTP://EXAMPLE.COM/{CODE}",
         false},
        {"another program's scheme it can open", "tesmora://scan/?ret=otherapp%3A%2F%2Fcb%3Fv%3D%7BCODE%7D",
         "otherapp://cb?v={CODE}", false},
        {"a scheme no program opens", "tesmora://scan/?ret=noapp%3A%2F%2Fcb%3Fv%3D%7BCODE%7D", std::nullopt, false},
        {"a return address that is no URL", "scan://scan/?ret=http%3A%2F%2Fexample.com%2Fa+b%7BCODE%7D", std::nullopt,
         false},
        {"an unencoded ? ends the query", "scan://scan/?ret=http://example.com/?x={CODE}&browser=ext",
         "http://example.com/", false},
        {"browser=ext", "scan://scan/?ret=http%3A%2F%2Fa.example%2F%7BCODE%7D&browser=ext", "http://a.example/{CODE}",
         true},
        {"browser=EXTERNAL", "scan://scan/?browser=EXTERNAL", std::nullopt, true},
        {"a later browser value switches it off", "scan://scan/?browser=ext&browser=inapp", std::nullopt, false},
        {"pairs without =", "scan://scan/?ret&browser&browser=ext", std::nullopt, true},
        {"an empty key", "scan://scan/?=http%3A%2F%2Fa.example", std::nullopt, false},
        {"a value that does not decode", "scan://scan/?ret=http%3A%2F%2Fa.example%ZZ", std::nullopt, false},
        {"a later ret that fails leaves none", "scan://scan/?ret=http%3A%2F%2Fa.example&ret=noapp%3A%2F%2Fx",
         std::nullopt, false},
        {"another host", "scan://other/?ret=http%3A%2F%2Fa.example", std::nullopt, false},
        {"no query", "scan://scan", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new delegate for each case, so no state carries over; the next test shows what does
        // carry over.
        auto d = std::make_shared<TesmoraAppDelegate_iPhone>();
        d->parseTesmoraOrScanUrlSchemeForUrl(c.url);
        EXPECT_EQ(d->scanRequest().returnUrlString, c.ret);
        EXPECT_EQ(d->scanRequest().returnUrlShouldLaunchInExternalApp, c.external);
        // Every URL here, even one with another host or no query, leaves the scanner requested.
        EXPECT_TRUE(d->shouldDisplayScanner());
    }
}

TEST_F(ScanRequestTest, PairsARequestDoesNotGiveKeepTheirState) {
    auto d = std::make_shared<TesmoraAppDelegate_iPhone>();
    // The second request has no browser pair and keeps external=true from the first, while its ret
    // replaces the old address; an empty browser value also keeps it.
    d->parseTesmoraOrScanUrlSchemeForUrl("scan://scan/?ret=http%3A%2F%2Fa.example%2F%7BCODE%7D&browser=ext");
    d->parseTesmoraOrScanUrlSchemeForUrl("scan://scan/?ret=https%3A%2F%2Fb.example%2F%7BCODE%7D");
    EXPECT_EQ(d->scanRequest().returnUrlString, "https://b.example/{CODE}");
    EXPECT_TRUE(d->scanRequest().returnUrlShouldLaunchInExternalApp);
    d->parseTesmoraOrScanUrlSchemeForUrl("scan://scan/?browser=");
    EXPECT_TRUE(d->scanRequest().returnUrlShouldLaunchInExternalApp);
}

TEST_F(ScanRequestTest, AScanRequestOpensTheScannerOnTheFollowingActivation) {
    auto d = launchApplication(false);
    ASSERT_EQ(scannerOpenCount(d), 0);
    // Moving to History first means the later switch to the Scan tab is caused by the request.
    d->tabBarController()->setSelectedIndex(TesmoraAppDelegate_iPhone::kHistoryTab);

    std::vector<std::string> order;
    int observer = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name :
         {platform::kApplicationWillEnterForegroundNotification, platform::kApplicationDidBecomeActiveNotification})
        center.addObserver(&observer, name, nullptr, [&order, d](const platform::Notification& n) {
            order.push_back(n.name + (d->scanRequest().returnUrlString ? " with request" : ""));
        });
    EXPECT_TRUE(deliverURL("scan://scan/?ret=https%3A%2F%2Fa.example%2F%7BCODE%7D", "com.example.other"));
    // Removed at once, so later notifications cannot write to `order` through the lambda's
    // reference.
    center.removeObserver(&observer);

    // Parsed between the two: the foreground notification comes without the request, and
    // activation comes with it, which then opens the scanner.
    EXPECT_EQ(order, (std::vector<std::string>{
                         platform::kApplicationWillEnterForegroundNotification,
                         std::string(platform::kApplicationDidBecomeActiveNotification) + " with request"}));
    EXPECT_EQ(d->scanRequest().returnUrlString, "https://a.example/{CODE}");
    EXPECT_EQ(d->tabBarController()->selectedIndex(), TesmoraAppDelegate_iPhone::kScanTab);
    EXPECT_EQ(scannerOpenCount(d), 1);
    // Opening the scanner uses up the request, so a later activation does not open it again.
    EXPECT_FALSE(d->shouldDisplayScanner());
    // Nothing is opened by the request itself.
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
}

TEST_F(ScanRequestTest, ALaunchByAScanRequestOpensTheScannerOnce) {
    UserDefaults::standard().setBool("scan_on_launch", true);
    // scan_on_launch is on and the launch carries a scan URL, yet the scanner opens only once.
    auto d = launchApplication(false, launchOptionsForURL("tesmora://scan/?ret=https%3A%2F%2Fa.example%2F%7BCODE%7D"));
    EXPECT_EQ(d->scanRequest().returnUrlString, "https://a.example/{CODE}");
    EXPECT_FALSE(d->scanViewShouldDisplayScanner());
    EXPECT_EQ(scannerOpenCount(d), 1);
}

TEST_F(ScanRequestTest, OtherURLsCloseTheModalScreenAndOpenTheBrowser) {
    UserDefaults::standard().setBool("scan_on_launch", true);
    auto d = launchApplication(false);
    auto tabs = d->tabBarController();
    ASSERT_TRUE(tabs->modalViewController());  // the scanner opened at launch

    EXPECT_TRUE(deliverURL("https://example.com/page?x=1"));
    // The background with scan-on-launch closed the scanner; the URL put the browser on top
    // and kept the activation from opening the scanner again.
    auto browser = browserOn(tabs);
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->codeType(), CodeContentType::URL);
    EXPECT_EQ(browser->codeValues(), std::vector<std::string>{"https://example.com/page?x=1"});
    // A delivered URL comes with no action sheet, and the application delegate itself handles the
    // browser's callbacks.
    EXPECT_FALSE(browser->codeActionSheet().has_value());
    EXPECT_EQ(browser->delegate(), std::static_pointer_cast<TesmoraWebViewDelegate>(d));
    EXPECT_EQ(browser->modalPresentationStyle(), ModalPresentationStyle::FullScreen);
    // Still 1 from launch: the activation after the URL did not reopen the scanner.
    EXPECT_EQ(scannerOpenCount(d), 1);
    EXPECT_TRUE(Driver().isShowing("https://example.com/page?x=1"));

    // A URL arriving while the browser is shown replaces it, unanimated.
    EXPECT_TRUE(d->openURL("mailto:someone@example.com", ""));
    auto second = browserOn(tabs);
    ASSERT_TRUE(second);
    // A new browser object holding only the new URL.
    EXPECT_NE(second, browser);
    EXPECT_EQ(second->codeValues(), std::vector<std::string>{"mailto:someone@example.com"});

    // Its contact or event screen done: closed with the indicator off.
    platform::Application::shared().setNetworkActivityIndicatorVisible(true);
    // The same call closes the browser and turns the indicator off.
    d->dismissContactModalView();
    settleAnimations();
    EXPECT_FALSE(tabs->modalViewController());
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
}

TEST_F(ScanRequestTest, TheBrowserOnTheTabletIsAFormSheetOverTheMainScreen) {
    auto d = launchApplication(true);
    auto pad = std::dynamic_pointer_cast<TesmoraAppDelegate_iPad>(d);
    EXPECT_TRUE(d->openURL("http://example.com/", ""));
    // On the tablet the browser is presented from the main detail screen as a form sheet, not from
    // a tab bar.
    auto browser = browserOn(pad->detailViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->modalPresentationStyle(), ModalPresentationStyle::FormSheet);
    EXPECT_TRUE(browser->isIPad());
    d->dismissContactModalView();
    settleAnimations();
    EXPECT_FALSE(pad->detailViewController()->modalViewController());
}

TEST_F(ScanRequestTest, EmptyURLsAreAnsweredYesAndChangeNothing) {
    auto d = launchApplication(false);
    // Both entry points answer true for an empty URL, and neither presents anything nor requests
    // the scanner.
    EXPECT_TRUE(d->openURL("", ""));
    EXPECT_TRUE(d->handleOpenURL(""));
    EXPECT_FALSE(d->tabBarController()->modalViewController());
    EXPECT_FALSE(d->shouldDisplayScanner());
}

TEST_F(ScanRequestTest, SocialNetworkReturnURLsGetTheClientsAnswer) {
    // The app ID becomes part of the return scheme, "fb" + "12345" + "tesmora".
    UserDefaults::standard().setString(kSocialNetworkAppIDKey, "12345");
    auto d = launchApplication(false);
    // Without a client the return is not taken.
    EXPECT_FALSE(d->openURL("fb12345tesmora://authorize#access_token=x", ""));
    auto client = std::make_shared<FakeSocialClient>();
    d->setFacebook(client);
    struct Case {
        const char* url;
        bool answer;
    };
    for (const Case& c : {Case{"fb12345tesmora://authorize#access_token=x", true},
                          Case{"FB12345TESMORAPRO://authorize?error=denied", false}}) {
        SCOPED_TRACE(c.url);
        client->answer = c.answer;
        EXPECT_EQ(d->openURL(c.url, ""), c.answer);
        EXPECT_EQ(client->urls.back(), c.url);
        EXPECT_FALSE(d->tabBarController()->modalViewController());
        EXPECT_FALSE(d->shouldDisplayScanner());
    }
}

TEST_F(ScanRequestTest, CloudStorageReturnEndsTheLoginAndResumesTheWaitingUpload) {
    UserDefaults::standard().setString(kCloudStorageAppKeyKey, "abc123");
    auto d = launchApplication(false);
    auto session = std::make_shared<FakeCloudSession>();
    auto uploader = std::make_shared<FakeUploader>();
    struct Case {
        const char* name;
        const char* url;
        bool haveSession;
        bool accepts;
        bool linked;
        bool answer;
        int uploads;
    };
    const Case cases[] = {
        {"no session yet", "db-abc123://1/connect?oauth_token=t", false, true, true, false, 0},
        {"cancelled", "db-abc123://1/cancel", true, true, true, false, 0},
        {"not accepted", "db-abc123://1/connect?oauth_token=t", true, false, true, false, 0},
        {"accepted, not linked", "db-abc123://1/connect?oauth_token=t", true, true, false, true, 0},
        {"linked", "db-abc123://1/connect?oauth_token=t", true, true, true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d->setCloudStorageSession(c.haveSession ? session : nullptr);
        session->accepts = c.accepts;
        session->linked = c.linked;
        // Reset every case, since the same uploader object is reused.
        uploader->uploads = 0;
        d->setDropboxController(uploader);
        d->setExternalAppWillAuthorize(true);
        EXPECT_EQ(d->openURL(c.url, ""), c.answer);
        // The authorising flag is cleared in every case, including the ones answered false.
        EXPECT_FALSE(d->externalAppWillAuthorize());
        EXPECT_EQ(uploader->uploads, c.uploads);
        EXPECT_FALSE(d->tabBarController()->modalViewController());
    }
    // The uploader that registered may be gone by then.
    d->setCloudStorageSession(session);
    {
        auto gone = std::make_shared<FakeUploader>();
        // The test's only reference ends at the closing brace, and the next openURL must still
        // answer true.
        d->setDropboxController(gone);
    }
    EXPECT_TRUE(d->openURL("db-abc123://1/connect", ""));
}

TEST_F(ScanRequestTest, SocialPagesOpenInTheBrowserOrTheMicroblogApplication) {
    auto d = launchApplication(false);
    auto tabs = d->tabBarController();
    d->goToFacebook();
    settleAnimations();
    ASSERT_TRUE(browserOn(tabs));
    EXPECT_EQ(browserOn(tabs)->codeValues(), std::vector<std::string>{"https://social.example/tesmora"});
    // Closed unanimated so the next step starts with nothing presented.
    tabs->dismissModalViewControllerAnimated(false);

    // No program for the micro-blogging scheme: its web page in the browser.
    d->goToTwitter();
    settleAnimations();
    ASSERT_TRUE(browserOn(tabs));
    EXPECT_EQ(browserOn(tabs)->codeValues(), std::vector<std::string>{"https://microblog.example/tesmora"});
    tabs->dismissModalViewControllerAnimated(false);

    // Once the scheme is registered, the app address is opened outward and no browser appears;
    // opened() holds only that one, so the earlier pages stayed in the browser.
    platform::Application::shared().registerScheme("microblog");
    d->goToTwitter();
    EXPECT_FALSE(tabs->modalViewController());
    EXPECT_EQ(platform::Application::shared().openedURLs(),
              std::vector<std::string>{"microblog://user?screen_name=tesmora"});
}

TEST_F(ScanRequestTest, TabletSocialPagesCloseTheSettingsPopoverFirst) {
    auto d = launchApplication(true);
    auto pad = std::dynamic_pointer_cast<TesmoraAppDelegate_iPad>(d);
    auto mainView = pad->detailViewController();
    auto main = std::dynamic_pointer_cast<TabletMainScreen>(mainView);
    ASSERT_TRUE(main);
    auto popover = PopoverController::withContent(std::make_shared<PlaceholderViewController>("Settings"));
    // A settings popover is put up and registered with the main screen, as the settings button
    // would do.
    ASSERT_TRUE(popover->presentPopoverFromRect({10, 10, 40, 40}, mainView->view(), PopoverArrowDirection::Any, false));
    main->setSettingsPopoverController(popover);

    d->goToFacebook();
    settleAnimations();
    // The popover is closed and forgotten before the browser opens, which here is full screen even
    // on the tablet.
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(main->settingsPopoverController());
    auto browser = browserOn(mainView);
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->modalPresentationStyle(), ModalPresentationStyle::FullScreen);
}

TEST_F(ScanRequestTest, TheBrowsersCloseButtonDismissesItWithTheIndicatorOff) {
    auto d = launchApplication(false);
    d->openURL("https://example.com/", "");
    platform::Application::shared().setNetworkActivityIndicatorVisible(true);
    // The browser was opened without settling; Close must dismiss it and turn the indicator off.
    ASSERT_TRUE(Driver().tap("Close"));
    settleAnimations();
    EXPECT_FALSE(d->tabBarController()->modalViewController());
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
}

TEST_F(ScanRequestTest, DeliveryNeedsARunningApplication) {
    // No application was launched in this test, so delivery fails.
    EXPECT_FALSE(deliverURL("scan://scan"));
}
