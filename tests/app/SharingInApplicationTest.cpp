// Sharing inside the application: the detail screen's, the browser's and the generator's share
// actions reach the Facebook and tweet composers the application made at launch (the browser's
// long link shortened by the link-shortening service), each says the service is not set up while
// its settings are empty, the settings' button forgets the micro-blogging login, and a clear-text
// token left in the user defaults is moved to the secret store at launch.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/AppNavigator.h"
#include "app/TesmoraAppDelegate_iPhone.h"
#include "core/Keys.h"
#include "creation/CodeGeneratorViewController_iPhone.h"
#include "detail/CodeDetailViewController.h"
#include "detail/SharingComposers.h"
#include "detail/TesmoraFacebookViewController.h"
#include "detail/TesmoraTwitterViewController.h"
#include "detail/TesmoraWebViewController.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ServiceLogin.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Window.h"
#include "scanning/ScanViewController_iPhone.h"
#include "tablet/ScanViewController_iPad.h"
#include "tests/support/FakeServer.h"
#include "tests/support/app/ApplicationTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
using platform::UserDefaults;

// The fixture runs a fake HTTP server for the services: the shortener answers with one fixed short
// link, and /page serves a small HTML page for the browser.
class SharingInApplicationTest : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        // The services' login addresses point at the fake server's plain-HTTP loopback address.
        // This switch lets them through, and TearDown turns it off so it does not carry into later
        // tests.
        platform::services::allowLoopbackHttpLoginsForTesting(true);
        // Turned off before any launch, so the Scan tab does not start scanning when the
        // application comes up.
        UserDefaults::standard().setBool(kScanOnLaunchKey, false);
        fake.server.Get("/v3/shorten", [](const httplib::Request&, httplib::Response& res) {
            // The body ends in a newline, but the tweet later shows the link without it, so the
            // client trims the answer.
            res.set_content("http://sho.rt/1\n", "text/plain");
        });
        fake.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<title>Page</title><p>A page.</p>", "text/html");
        });
    }
    void TearDown() override {
        platform::services::allowLoopbackHttpLoginsForTesting(false);
        ApplicationTest::TearDown();
    }

    // The settings of an installation whose services point at the fake server.
    void setUpServices() {
        auto& defaults = UserDefaults::standard();
        defaults.setString(kTwitterConsumerKeyKey, "consumer");
        defaults.setString(kTwitterAPIBaseKey, fake.url("/1"));
        defaults.setString(kTwitterUploadBaseKey, fake.url("/upload/1"));
        defaults.setString(kTwitterAccessTokenURLKey, fake.url("/oauth/access_token"));
        platform::SecretStore::shared().set(kTwitterConsumerSecretKey, "consumer-secret");
        defaults.setString(kSocialNetworkAppIDKey, "123456");
        // The dialog and graph addresses are both the server root; the login test expects the
        // dialog under /dialog/oauth there.
        defaults.setString(kSocialNetworkDialogURLKey, fake.base());
        defaults.setString(kSocialNetworkGraphURLKey, fake.base());
        defaults.setString(kLinkShortenerURLKey, fake.base());
        defaults.setString(kLinkShortenerLoginKey, "tesmora");
        platform::SecretStore::shared().set(kLinkShortenerAPIKeyKey, "shortener-key");
    }
    void launch() {
        app = launchPhone();
        // A fatal assertion in a void helper returns only from the helper, so a caller that needs
        // app or tab checks them itself.
        ASSERT_TRUE(app);
        tab = std::dynamic_pointer_cast<ScanViewController_iPhone>(app->tabRootViewController(0));
        ASSERT_TRUE(tab);
        settle();
    }
    // The detail screen of a code over the Scan tab.
    std::shared_ptr<CodeDetailViewController> showDetail(const std::string& text) {
        // The parse result is shown on the Scan tab's navigation stack, so the detail screen is
        // its top controller; the cast yields null if something else is on top.
        app->navigator()->showParseResult(*tab, CodeParser().initParseCode(text, false), {});
        settle();
        return std::dynamic_pointer_cast<CodeDetailViewController>(tab->navigationController()->topViewController());
    }
    // Closes the composer on top with its Cancel button.
    void cancelComposer() {
        ASSERT_TRUE(driver.tap("Cancel"));
        settle();
    }

    FakeServer fake;
    std::shared_ptr<TesmoraAppDelegate_iPhone> app;
    std::shared_ptr<ScanViewController_iPhone> tab;
};

TEST_F(SharingInApplicationTest, TheDetailScreensShareActionsOpenTheComposers) {
    setUpServices();
    launch();
    auto detail = showDetail("http://example.com/a");
    ASSERT_TRUE(detail);

    // The detail's Facebook composer uses the very client the application made, shown by pointer
    // equality, with the code's text already in the message.
    ASSERT_TRUE(driver.selectRow("Share on Facebook")) << driver.render();
    settle();
    auto facebook = std::dynamic_pointer_cast<TesmoraFacebookViewController_iPhone>(detail->modalViewController());
    ASSERT_TRUE(facebook) << driver.render();
    EXPECT_EQ(facebook->facebook(), app->facebook());
    EXPECT_EQ(facebook->messageTextView()->text(), "http://example.com/a");
    EXPECT_EQ(facebook->navigationBar()->tintColor(), TesmoraFacebookViewController::kBarTint);
    cancelComposer();
    EXPECT_FALSE(detail->modalViewController());

    ASSERT_TRUE(driver.selectRow("Share on Twitter"));
    settle();
    auto tweet = std::dynamic_pointer_cast<TesmoraTwitterViewController_iPhone>(detail->modalViewController());
    ASSERT_TRUE(tweet) << driver.render();
    // The tweet is the code's text, a blank line and the hashtag with a trailing space. The label
    // shows the length used: 20 + 2 + 9 = 31.
    EXPECT_EQ(tweet->tweetText(), "http://example.com/a\n\n#Tesmora ");
    EXPECT_EQ(tweet->countLabel()->text(), "31");
    EXPECT_TRUE(tweet->tesmoraTwitter()->isSetUp());
    // No login stored yet: the login form comes first.
    EXPECT_FALSE(tweet->authDone());
    EXPECT_EQ(tweet->sendButton()->title(), "Login");
    cancelComposer();
    EXPECT_FALSE(detail->modalViewController());
}

// Without a session the composer has the application log in; the return URL that comes back to
// the application ends the login, the session goes into the secret store, and the post is sent.
TEST_F(SharingInApplicationTest, TheFacebookLoginComesBackThroughTheApplication) {
    setUpServices();
    // /me supplies the display name that is saved under the username key. The feed answers 400
    // unless the post carries the fresh token as a bearer header, so one recorded post and no
    // alert show the new token was used.
    fake.server.Get("/me", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"name":"Ann Example"})", "application/json");
    });
    fake.server.Post("/me/feed", [](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Authorization") != "Bearer fresh-token") res.status = 400;
        res.set_content(R"({"id":"1_2"})", "application/json");
    });
    launch();
    auto detail = showDetail("http://example.com/a");
    ASSERT_TRUE(driver.selectRow("Share on Facebook"));
    settle();
    auto facebook = std::dynamic_pointer_cast<TesmoraFacebookViewController>(detail->modalViewController());
    ASSERT_TRUE(facebook);
    // Without a session, Send opens the login outside the application. The flag is set, and
    // exactly one URL has been opened, starting with the dialog path.
    ASSERT_TRUE(driver.tap("Send"));
    settle();
    EXPECT_TRUE(app->externalAppWillAuthorize());
    const auto& opened = platform::Application::shared().openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind(fake.url("/dialog/oauth?"), 0), 0u);

    // The return URL carries the token in its fragment and sends back the state value read from
    // the opened dialog URL. Its scheme begins with the app ID given in setUpServices.
    ASSERT_TRUE(app->openURL("fb123456tesmorapro://authorize#access_token=fresh-token&expires_in=3600&state=" +
                                 queryValue(opened[0], "state"),
                             ""));
    // The login's completion, the name request and the post are asynchronous, so settling repeats
    // until the composer has closed.
    ASSERT_TRUE(pumpUntil([&] {
        settle();
        return !detail->modalViewController();
    }));
    // Afterwards the flag is cleared and the application is the session delegate. The token is in
    // the secret store and the name is in the defaults.
    EXPECT_FALSE(app->externalAppWillAuthorize());
    EXPECT_EQ(app->facebook()->sessionDelegate(), app);
    EXPECT_EQ(platform::SecretStore::shared().get(kFacebookAccessTokenKey), "fresh-token");
    EXPECT_EQ(UserDefaults::standard().stringForKey(kFacebookUsernameKey), "Ann Example");
    ASSERT_EQ(fake.seenUnder("/me/feed").size(), 1u);
    EXPECT_TRUE(alertText().empty());
}

TEST_F(SharingInApplicationTest, TheBrowserSharesItsPageAndShortensALongLink) {
    setUpServices();
    launch();
    // The 60 extra characters make the link long; the Facebook message keeps it whole, while the
    // tweet gets the shortened one.
    const std::string longLink = fake.url("/page?" + std::string(60, 'q'));
    // The browser is given URL content with its four action titles and is presented modally by the
    // Scan tab.
    app->navigator()->showBrowser(
        *tab, {CodeContentType::URL,
               {longLink},
               std::vector<std::string>{"Open in Safari", "Send by Email", "Share on Facebook", "Share on Twitter"}});
    settle();
    auto browser = std::dynamic_pointer_cast<TesmoraWebViewController>(tab->modalViewController());
    ASSERT_TRUE(browser);

    // The page from the fake server must finish loading before the Action sheet is opened.
    ASSERT_TRUE(pumpUntil([&] { return !browser->theWebView()->isLoading(); }));
    settle();
    ASSERT_TRUE(driver.tap("Action")) << driver.render();
    ASSERT_TRUE(driver.dismissSheet("Share on Facebook"));
    settle();
    auto facebook = std::dynamic_pointer_cast<TesmoraFacebookViewController_iPhone>(browser->modalViewController());
    ASSERT_TRUE(facebook);
    EXPECT_EQ(facebook->messageTextView()->text(), longLink);
    cancelComposer();

    ASSERT_TRUE(driver.tap("Action"));
    ASSERT_TRUE(driver.dismissSheet("Share on Twitter"));
    settle();
    // The shortening notice comes as an alert before the tweet composer, and it must be closed
    // first.
    EXPECT_EQ(alertText(), "Information / The URL has been shortened for better Twitter compatibility.");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    auto tweet = std::dynamic_pointer_cast<TesmoraTwitterViewController_iPhone>(browser->modalViewController());
    ASSERT_TRUE(tweet);
    EXPECT_EQ(tweet->tweetText(), "http://sho.rt/1\n\n#Tesmora ");
    ASSERT_EQ(fake.seenUnder("/v3/shorten").size(), 1u);
    // The shortener request carries the API key from the secret store in its query.
    EXPECT_NE(fake.seenUnder("/v3/shorten")[0].target.find("apiKey=shortener-key"), std::string::npos);
    cancelComposer();
    // Cancelling the tweet closes only the composer; the browser stays presented by the tab.
    EXPECT_EQ(tab->modalViewController(), browser);
}

TEST_F(SharingInApplicationTest, TheGeneratorSharesItsPicture) {
    setUpServices();
    launch();
    app->navigator()->showGenerator(*tab, "Hello");
    settle();
    auto generator = std::dynamic_pointer_cast<CodeGeneratorViewController_iPhone>(tab->modalViewController());
    ASSERT_TRUE(generator && generator->codeImage());

    // Sharing from the generator attaches its picture. The Facebook composer shows the paperclip
    // and starts with an album-list request.
    generator->shareOnFacebook();
    settle();
    auto facebook = std::dynamic_pointer_cast<TesmoraFacebookViewController_iPhone>(generator->modalViewController());
    ASSERT_TRUE(facebook);
    ASSERT_TRUE(facebook->codeImage());
    EXPECT_FALSE(facebook->paperclipView()->isHidden());
    EXPECT_EQ(facebook->facebookRequestType(), TesmoraFacebookViewController::kAlbumList);
    cancelComposer();

    generator->shareOnTwitter();
    settle();
    auto tweet = std::dynamic_pointer_cast<TesmoraTwitterViewController_iPhone>(generator->modalViewController());
    ASSERT_TRUE(tweet);
    ASSERT_TRUE(tweet->codeImage());
    // A picture tweet starts empty, so the label reads 0, and its length limit is 100.
    EXPECT_EQ(tweet->tweetText(), "");
    EXPECT_EQ(tweet->countLabel()->text(), "0");
    EXPECT_EQ(tweet->maxStatusLength(), 100);
    cancelComposer();
    EXPECT_FALSE(generator->modalViewController());
}

// With empty settings every share action says the service is not set up; the settings' button
// for the micro-blogging login still clears what is stored.
TEST_F(SharingInApplicationTest, WithoutSettingsEveryShareActionSaysTheServiceIsNotSetUp) {
    // setUpServices is not called, so every service setting is empty.
    launch();
    auto detail = showDetail("http://example.com/a");
    ASSERT_TRUE(detail);
    for (const std::string service : {"Facebook", "Twitter"}) {
        ASSERT_TRUE(driver.selectRow("Share on " + service));
        settle();
        EXPECT_EQ(alertText(), "Error / The " + service + " service is not set up.");
        ASSERT_TRUE(driver.dismissAlert("OK"));
        EXPECT_FALSE(detail->modalViewController());
    }
    // Clearing the micro-blogging login succeeds even with nothing stored and no service set up.
    EXPECT_TRUE(app->navigator()->clearSavedLogin(SavedLogin::Twitter));

    app->navigator()->showGenerator(*tab, "Hello");
    settle();
    auto generator = std::dynamic_pointer_cast<CodeGeneratorViewController_iPhone>(tab->modalViewController());
    ASSERT_TRUE(generator);
    generator->shareOnTwitter();
    // The alert is read without settling, so the generator shows it at once; no composer is
    // presented.
    EXPECT_EQ(alertText(), "Error / The Twitter service is not set up.");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    EXPECT_FALSE(generator->modalViewController());
}

TEST_F(SharingInApplicationTest, TheSettingsButtonForgetsTheMicroBloggingLogin) {
    setUpServices();
    // An earlier version kept the token in the defaults, in the clear.
    auto& defaults = UserDefaults::standard();
    // The username and both token halves are planted in the user defaults in clear text, and
    // synchronize writes them to the defaults file before launch.
    defaults.setString(kTwitterUsernameKey, "ann");
    defaults.setString(kTwitterTokenUsernameKey, "ann");
    defaults.setString("OAUTH_Tesmora_token_KEY", "old-key");
    defaults.setString("OAUTH_Tesmora_token_SECRET", "old-secret");
    defaults.synchronize();
    launch();
    auto& secrets = platform::SecretStore::shared();
    // Launch moves the token: its secret half is now in the secret store.
    EXPECT_EQ(secrets.get("OAUTH_Tesmora_token_SECRET"), "old-secret");
    // The defaults file on disk is read directly, to show that neither value is still stored there
    // after the move.
    std::ifstream in(data.path() / "defaults.json");
    std::stringstream stored;
    stored << in.rdbuf();
    EXPECT_EQ(stored.str().find("old-secret"), std::string::npos);
    EXPECT_EQ(stored.str().find("old-key"), std::string::npos);

    // The stored login opens the tweet form at once.
    auto detail = showDetail("http://example.com/a");
    ASSERT_TRUE(driver.selectRow("Share on Twitter"));
    settle();
    auto tweet = std::dynamic_pointer_cast<TesmoraTwitterViewController>(detail->modalViewController());
    ASSERT_TRUE(tweet);
    // With the moved token the composer is already logged in and skips the login form.
    EXPECT_TRUE(tweet->authDone());
    cancelComposer();

    // Clearing leaves the display username present and empty, removes the token username, and
    // deletes both token halves from the secret store.
    EXPECT_TRUE(app->navigator()->clearSavedLogin(SavedLogin::Twitter));
    EXPECT_EQ(defaults.stringForKey(kTwitterUsernameKey), "");
    EXPECT_FALSE(defaults.stringForKey(kTwitterTokenUsernameKey));
    EXPECT_FALSE(secrets.get("OAUTH_Tesmora_token_KEY"));
    EXPECT_FALSE(secrets.get("OAUTH_Tesmora_token_SECRET"));
    ASSERT_TRUE(driver.selectRow("Share on Twitter"));
    settle();
    tweet = std::dynamic_pointer_cast<TesmoraTwitterViewController>(detail->modalViewController());
    ASSERT_TRUE(tweet);
    // The next composer asks for a login again, with an empty username field.
    EXPECT_FALSE(tweet->authDone());
    EXPECT_EQ(tweet->usernameField()->text(), "");
}

// On the tablet the composer comes inside its titled, tinted navigation controller as a form
// sheet, presented by the main screen (the detail pane's presenter) after its modal flag was set.
class TabletSharingInApplicationTest : public SharingInApplicationTest {
protected:
    // Switches the inherited fixture to the tablet; the shared setup and helpers stay the same.
    bool tablet() const override { return true; }
};

TEST_F(TabletSharingInApplicationTest, TheTabletComposerComesInItsNavigationController) {
    setUpServices();
    auto d = launchTablet();
    ASSERT_TRUE(d);
    auto main = std::dynamic_pointer_cast<ScanViewController_iPad>(d->detailViewController());
    ASSERT_TRUE(main);
    // Saved to the history so it can be picked from the History list.
    d->saveCodeToHistoryWithRawData("http://example.com/t", "URL", "http://example.com/t", true);
    settle();
    // The code from the History button's list: the main screen shows it in its detail pane.
    ASSERT_TRUE(driver.tap("History"));
    settle();
    ASSERT_TRUE(driver.selectRow("http://example.com/t")) << driver.render();
    settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<CodeDetailViewController>(main->detailViewController()));

    ASSERT_TRUE(driver.selectRow("Share on Twitter")) << driver.render();
    settle();
    // The main screen's modal flag is set when the composer is presented.
    EXPECT_TRUE(main->displayingModalView());
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(main->modalViewController());
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(nav->navigationBar()->tintColor(), TesmoraTwitterViewController::kBarTint);
    auto composer = std::dynamic_pointer_cast<TesmoraTwitterViewController_iPad>(nav->topViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->title(), "Twitter");
    EXPECT_FALSE(composer->navigationBar());  // the buttons are on the navigation controller's bar
    EXPECT_EQ(composer->navigationItem()->rightBarButtonItem(), composer->sendButton());
    EXPECT_EQ(composer->tweetText(), "http://example.com/t\n\n#Tesmora ");
    ASSERT_TRUE(driver.tap("Cancel"));
    settle();
    EXPECT_FALSE(main->modalViewController());

    // The Facebook composer too, with the application's client.
    main->setDisplayingModalView(false);
    ASSERT_TRUE(driver.selectRow("Share on Facebook"));
    settle();
    EXPECT_TRUE(main->displayingModalView());
    nav = std::dynamic_pointer_cast<ui::NavigationController>(main->modalViewController());
    ASSERT_TRUE(nav) << driver.render();
    EXPECT_EQ(nav->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    auto facebook = std::dynamic_pointer_cast<TesmoraFacebookViewController_iPad>(nav->topViewController());
    ASSERT_TRUE(facebook);
    // The tablet's Facebook composer also uses the client the application made, with the code's
    // text in the message.
    EXPECT_EQ(facebook->facebook(), d->facebook());
    EXPECT_EQ(facebook->messageTextView()->text(), "http://example.com/t");
    ASSERT_TRUE(driver.tap("Cancel"));
    settle();
    EXPECT_FALSE(main->modalViewController());
}

}  // namespace
}  // namespace tesmora::test
