// The tweet composer against a fake micro-blogging service: the counter, its colours and limits,
// the login form and the login, the sending overlay, and what the composer does after each
// answer of the service.
#include <atomic>
#include <chrono>
#include <thread>

#include "detail/SharingComposers.h"
#include "detail/TesmoraTwitterViewController.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Image.h"
#include "tests/detail/ComposerTestSupport.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
namespace services = platform::services;

// Fixture that presents a tweet composer pointed at a local fake service and records the request
// paths it receives.
class TweetComposerTest : public ComposerTest {
protected:
    // Adds the login and both tweet routes to the fake server on top of the base setup.
    void SetUp() override {
        ComposerTest::SetUp();
        // The login answer always carries a token body; only its status changes, through
        // loginStatus.
        fake.server.Post("/oauth/access_token", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = loginStatus;
            res.set_content("oauth_token=111-tok&oauth_token_secret=sec&screen_name=ann", "text/plain");
        });
        // One handler serves both the plain and the picture tweet address, recording the path
        // before any hold.
        auto tweet = [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // Held while the test looks at the composer during the request.
            for (int i = 0; i < 5000 && hold; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The status is read when the answer goes out, so a test can change tweetStatus
            // between sends on the same composer.
            res.status = tweetStatus;
            res.set_content("<status/>", "application/xml");
        };
        fake.server.Post("/1/statuses/update.xml", tweet);
        fake.server.Post("/upload/1/statuses/update_with_media.xml", tweet);
    }
    // Releasing hold first lets a held handler leave its wait loop within a millisecond before the
    // base tears the server down.
    void TearDown() override {
        hold = false;
        ComposerTest::TearDown();
    }

    // Handlers run on the server's threads, so the path list is guarded by the mutex.
    void record(const httplib::Request& req) {
        std::lock_guard lock(mutex);
        paths.push_back(req.path);
    }
    // Returns a copy taken under the lock, safe to compare while more requests may arrive.
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex);
        return paths;
    }
    // Every service address points at the fake server, and the login keys come from the shared
    // composers.
    services::TwitterSettings settings() const {
        services::TwitterSettings s;
        s.consumerKey = "key";
        s.consumerSecret = "secret";
        s.apiBase = fake.url("/1");
        s.uploadBase = fake.url("/upload/1");
        s.accessTokenURL = fake.url("/oauth/access_token");
        s.keys = SharingComposers::twitterLoginKeys();
        return s;
    }
    // A login kept by an earlier run (with a token unless told otherwise).
    static void storeLogin(const std::string& user, bool withToken = true) {
        // The user name is always stored; the token user name and both secrets only with
        // withToken, so without them the composer asks to log in.
        auto& defaults = platform::UserDefaults::standard();
        defaults.setString("twitter_username", user);
        if (!withToken) return;
        defaults.setString("twitter_token_username", user);
        platform::SecretStore::shared().set("OAUTH_Tesmora_token_KEY", "k");
        platform::SecretStore::shared().set("OAUTH_Tesmora_token_SECRET", "s");
    }
    // A small RGBA picture that switches the composer to the picture limits and the upload
    // address.
    static std::shared_ptr<platform::Image> picture() {
        return platform::Image::create(8, 8, platform::PixelFormat::RGBA32);
    }
    // Builds the composer as a presenter would: text, counter text, and an optional picture, then
    // presents it.
    std::shared_ptr<TesmoraTwitterViewController> open(const std::string& text,
                                                       std::shared_ptr<platform::Image> image = nullptr) {
        auto composer = std::make_shared<TesmoraTwitterViewController_iPhone>(settings());
        composer->setTweetText(text);
        // The counter is given in UTF-16 units, the same measure the limits use.
        composer->setTweetTextCount(std::to_string(platform::utf16Length(text)));
        composer->setCodeImage(std::move(image));
        present(composer);
        return composer;
    }
    // The login form shows when the name and password fields are opaque, the tweet text and
    // counter are hidden, and the button reads Login.
    static bool loginFormShows(TesmoraTwitterViewController& c) {
        return c.usernameField()->alpha() == 1 && c.passwordField()->alpha() == 1 && c.tweetTextView()->alpha() == 0 &&
               c.countLabel()->alpha() == 0 && c.sendButton()->title() == "Login";
    }
    // The tweet form is the reverse: the login fields hidden, the text and counter shown, the
    // button reading Send.
    static bool tweetFormShows(TesmoraTwitterViewController& c) {
        return c.usernameField()->alpha() == 0 && c.passwordLabel()->alpha() == 0 && c.tweetTextView()->alpha() == 1 &&
               c.countLabel()->alpha() == 1 && c.sendButton()->title() == "Send";
    }

    std::mutex mutex;
    std::vector<std::string> paths;
    // Atomic because the test writes these statuses while the server threads read them.
    std::atomic<int> loginStatus{200};
    std::atomic<int> tweetStatus{200};
    // While true, a tweet request waits up to about five seconds before answering.
    std::atomic<bool> hold{false};
};

// The counter shows the characters used: black below the orange mark, orange from it, and the
// text never grows past the limit nor ends inside a character.
TEST_F(TweetComposerTest, TheCounterColoursAndLimitsTheText) {
    // A stored token makes the tweet form, not the login form, come first.
    storeLogin("ann");
    const std::string emoji = "\xF0\x9F\x98\x80";
    struct Case {
        bool withPicture;
        std::string before, typed;
        std::string counter;
        bool orange;
    };
    // Limits are 140 with orange from 130, or 100 with orange from 90 with a picture: 128 plus "a"
    // gives 129 in black; 129 plus "a" gives 130 in orange; at 140 a typed "a" is dropped; at 139
    // the two-unit character would reach 141, so it is refused whole.
    const Case cases[] = {
        {false, std::string(128, 'x'), "a", "129", false},  {false, std::string(129, 'x'), "a", "130", true},
        {false, std::string(140, 'x'), "a", "140", true},    // the 141st character goes again
        {false, std::string(139, 'x'), emoji, "139", true},  // no half of a pair stays
        {true, std::string(88, 'x'), "a", "89", false},     {true, std::string(89, 'x'), "a", "90", true},
        {true, std::string(100, 'x'), "a", "100", true},
    };
    // Each case opens a new composer and cancels it, so no text carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counter + (c.withPicture ? " with a picture" : ""));
        auto composer = open(c.before, c.withPicture ? picture() : nullptr);
        EXPECT_EQ(composer->maxStatusLength(), c.withPicture ? 100 : 140);
        EXPECT_EQ(composer->orangeStatusLength(), c.withPicture ? 90 : 130);
        ASSERT_TRUE(composer->tweetTextView()->isFirstResponder());
        ASSERT_TRUE(driver.typeText(c.typed));
        EXPECT_EQ(composer->countLabel()->text(), c.counter);
        EXPECT_EQ(composer->countLabel()->textColor(),
                  c.orange ? TesmoraTwitterViewController::kCounterOrange : platform::Color::black());
        // The rendered screen marks an orange counter with "(orange)", which must match the case.
        EXPECT_EQ(driver.isShowing(c.counter + " (orange)\n"), c.orange) << driver.render();
        // The text's length in units must equal the counter, so the counter never drifts from the
        // text.
        EXPECT_EQ(platform::utf16Length(composer->tweetTextView()->text()), std::stoul(c.counter));
        EXPECT_TRUE(platform::isValidUtf8(composer->tweetTextView()->text()));
        EXPECT_TRUE(composer->sendButton()->isEnabled());
        EXPECT_EQ(composer->paperclipView()->isHidden(), !c.withPicture);
        ASSERT_TRUE(driver.tap("Cancel"));
        settle();
        EXPECT_FALSE(composerShown());
    }
}

// A longer text from a presenter is not cut on opening; the limit applies only once the user
// edits.
TEST_F(TweetComposerTest, APresentersLongTextIsShownWholeUntilTheFirstEdit) {
    storeLogin("ann");
    auto composer = open(std::string(150, 'y'));
    EXPECT_EQ(composer->tweetTextView()->text(), std::string(150, 'y'));
    EXPECT_EQ(composer->countLabel()->text(), "150");
    ASSERT_TRUE(driver.deleteBackward(1));
    // One backward delete on 150 units leaves 140, not 149: the edit also trims the text to the
    // limit.
    EXPECT_EQ(composer->tweetTextView()->text(), std::string(140, 'y'));
    EXPECT_EQ(composer->countLabel()->text(), "140");
    // Emptied, the text cannot be sent.
    ASSERT_TRUE(driver.deleteBackward(140));
    EXPECT_EQ(composer->countLabel()->text(), "0");
    EXPECT_FALSE(composer->sendButton()->isEnabled());
    // The empty text view shows its placeholder.
    EXPECT_NE(driver.render().find("(Enter status message)"), std::string::npos);
}

// Without a stored token the login form comes first, with the stored user name filled in; a
// login shows the tweet form and keeps the composer open; the tweet closes it.
TEST_F(TweetComposerTest, LogsInThenTweetsBehindTheOverlay) {
    // A user name but no token: the login form opens with that name filled in.
    storeLogin("ann", false);
    auto composer = open("Look at this #Tesmora ");
    EXPECT_FALSE(composer->authDone());
    EXPECT_TRUE(loginFormShows(*composer));
    EXPECT_EQ(composer->usernameField()->text(), "ann");
    // With the name filled in, the password field takes the focus.
    EXPECT_TRUE(composer->passwordField()->isFirstResponder());
    EXPECT_EQ(composer->usernameLabel()->text(), "Username:");

    ASSERT_TRUE(driver.typeText("pw"));
    ASSERT_TRUE(driver.tap("Login"));
    // No overlay for a login; both buttons wait for the answer.
    EXPECT_EQ(composer->loadingView()->alpha(), 0);
    EXPECT_FALSE(composer->cancelButton()->isEnabled());
    // The login runs on another thread; waitFor polls until it is done.
    ASSERT_TRUE(waitFor([&] { return composer->authDone(); }));
    settle();
    EXPECT_TRUE(composerShown());
    EXPECT_TRUE(tweetFormShows(*composer));
    EXPECT_TRUE(composer->sendButton()->isEnabled());
    EXPECT_TRUE(composer->cancelButton()->isEnabled());
    // The token from the fake answer is kept in the secret store.
    EXPECT_EQ(platform::SecretStore::shared().get("OAUTH_Tesmora_token_KEY"), "111-tok");
    EXPECT_EQ(composer->tweetTextView()->text(), "Look at this #Tesmora ");

    // Holds the tweet answer so the overlay and buttons can be checked during the request.
    hold = true;
    ASSERT_TRUE(driver.tap("Send"));
    // Two requests, the login and the tweet, show the tweet has reached the server.
    ASSERT_TRUE(waitFor([&] { return requests().size() == 2; }));
    EXPECT_DOUBLE_EQ(composer->loadingView()->alpha(), 0.7);
    EXPECT_TRUE(composer->loadingIndicator()->isAnimating());
    EXPECT_FALSE(driver.tap("Cancel"));  // disabled while the tweet goes
    hold = false;
    // A successful tweet closes the composer on its own.
    ASSERT_TRUE(waitFor([&] { return !composerShown(); }));
    EXPECT_EQ(requests(), (std::vector<std::string>{"/oauth/access_token", "/1/statuses/update.xml"}));
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
}

// With a stored token and a picture, the only request is to the upload address.
TEST_F(TweetComposerTest, APictureGoesToTheUploadAddress) {
    storeLogin("ann");
    auto composer = open("", picture());
    EXPECT_FALSE(composer->paperclipView()->isHidden());
    EXPECT_EQ(composer->codeImageView()->image(), composer->codeImage());
    ASSERT_TRUE(driver.typeText("My code"));
    ASSERT_TRUE(driver.tap("Send"));
    ASSERT_TRUE(waitFor([&] { return !composerShown(); }));
    EXPECT_EQ(requests(), std::vector<std::string>{"/upload/1/statuses/update_with_media.xml"});
}

// A failed tweet: the service's alert, then the composer usable again with its text.
TEST_F(TweetComposerTest, AFailedTweetKeepsTheTextAndTheButtonsWorkAgain) {
    storeLogin("ann");
    struct Case {
        int status;
        std::string alert;
    };
    // Each failing status maps to its own alert title and message, shown here as "title /
    // message".
    const Case cases[] = {
        {403,
         "Tweet Rejected / Twitter rejected your request. You may have exceeded daily posting limits. Please try "
         "again later."},
        {503,
         "Twitter Over Capacity / Twitter servers are over their capacity at the moment. Try tweeting a few "
         "moments later."},
        {500, "Error / An error occurred while posting on Twitter. Please try again later."},
    };
    // One composer serves all cases, so each must leave it usable again for the next send.
    auto composer = open("Hello");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        tweetStatus = c.status;
        ASSERT_TRUE(driver.tap("Send"));
        ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
        EXPECT_EQ(alertText(), c.alert);
        ASSERT_TRUE(driver.dismissAlert("OK"));
        settle();
        EXPECT_TRUE(composerShown());
        EXPECT_EQ(composer->loadingView()->alpha(), 0);
        EXPECT_FALSE(composer->loadingIndicator()->isAnimating());
        EXPECT_TRUE(composer->sendButton()->isEnabled());
        EXPECT_TRUE(composer->cancelButton()->isEnabled());
        EXPECT_EQ(composer->tweetTextView()->text(), "Hello");
        // A failed tweet keeps the login, so the next send needs no new login.
        EXPECT_TRUE(composer->authDone());
    }
}

// A refused token asks whether to log in again: "Yes" shows the login form with the user name
// and no password, the text kept; "No" closes the composer.
TEST_F(TweetComposerTest, ARevokedTokenLeadsBackToTheLoginForm) {
    // A 401 on a tweet means the stored token was refused.
    storeLogin("ann");
    tweetStatus = 401;
    auto composer = open("Hello");
    ASSERT_TRUE(driver.tap("Send"));
    ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
    // The question names the stored user.
    EXPECT_EQ(alertText(),
              "Authentication Failed / Could not authenticate with Twitter as user ann. Do you want to "
              "reenter your credentials now?");
    ASSERT_TRUE(driver.dismissAlert("Yes"));
    settle();
    EXPECT_FALSE(composer->authDone());
    EXPECT_TRUE(loginFormShows(*composer));
    EXPECT_EQ(composer->usernameField()->text(), "ann");
    EXPECT_EQ(composer->passwordField()->text(), "");
    EXPECT_EQ(composer->tweetTextView()->text(), "Hello");

    // A wrong password: the same question; "No" closes.
    loginStatus = 401;
    // The user name is still filled in, so only the password is typed.
    ASSERT_TRUE(driver.typeText("wrong"));
    ASSERT_TRUE(driver.tap("Login"));
    ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
    ASSERT_TRUE(driver.dismissAlert("No"));
    settle();
    // "No" closes the composer instead of showing the form again.
    EXPECT_FALSE(composerShown());
}

// No stored login at all: the login form comes first with an empty name field, which takes the
// focus.
TEST_F(TweetComposerTest, AnEmptyPasswordIsRefusedAtOnceAndTheFormStays) {
    auto composer = open("Hello");
    EXPECT_TRUE(loginFormShows(*composer));
    EXPECT_TRUE(composer->usernameField()->isFirstResponder());
    ASSERT_TRUE(driver.typeText("ann"));
    // The password is empty, so the alert comes at once without a request.
    ASSERT_TRUE(driver.tap("Login"));
    // No login was tried, so there is no user name to name.
    EXPECT_EQ(
        alertText(),
        "Authentication Failed / Could not authenticate with Twitter. Do you want to reenter your credentials now?");
    ASSERT_TRUE(driver.dismissAlert("Yes"));
    settle();
    EXPECT_TRUE(composerShown());
    EXPECT_TRUE(loginFormShows(*composer));
    EXPECT_TRUE(composer->sendButton()->isEnabled());
    // No request reached the fake server.
    EXPECT_TRUE(requests().empty());
}

// Going to the background closes the composer only when scan on launch is set; otherwise it stays
// and Cancel closes it.
TEST_F(TweetComposerTest, ClosesOnCancelAndOnEnteringTheBackgroundWithScanOnLaunch) {
    storeLogin("ann");
    for (bool scanOnLaunch : {false, true}) {
        platform::UserDefaults::standard().setBool("scan_on_launch", scanOnLaunch);
        open("Hello");
        ASSERT_TRUE(driver.enterBackground());
        settle();
        EXPECT_EQ(composerShown(), !scanOnLaunch);
        ASSERT_TRUE(driver.enterForeground());
        settle();
        // Cancel is tapped only when the composer survived the background, so each pass ends with
        // no composer.
        if (composerShown()) {
            ASSERT_TRUE(driver.tap("Cancel"));
            settle();
        }
        EXPECT_FALSE(composerShown());
    }
}

}  // namespace
}  // namespace tesmora::test
