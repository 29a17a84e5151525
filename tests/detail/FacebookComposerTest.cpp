// The Facebook composer against a fake graph service: the status with its link, the picture into
// the album found or made, the login when the token is missing or refused and the request
// resumed after it, and every dead end ending with the composer usable again.
#include <atomic>

#include "detail/TesmoraFacebookViewController.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Image.h"
#include "tests/detail/ComposerTestSupport.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
namespace services = platform::services;

struct AppSession : services::SocialNetworkSessionDelegate {
    int invalidated = 0;
    void socialNetworkSessionInvalidated() override { ++invalidated; }
};

// The application as the composer sees it: its client, the login in the browser, the flag and
// the session's keeping, all recorded.
struct FakeHost : FacebookSessionHost {
    std::shared_ptr<services::SocialNetworkClient> client;
    // Held by shared_ptr so the weak_ptr handed out by applicationSessionDelegate stays live for
    // the whole test; loginWaits and loginEnded compare the client's session delegate against this
    // object.
    std::shared_ptr<AppSession> app = std::make_shared<AppSession>();
    // Mirrors the application's flag: loginWaits expects it set while the browser has the login,
    // and loginEnded expects it cleared once the login is answered.
    bool external = false;
    // Counters for forced logins, session stores and removals; the login tests compare them before
    // and after each answer.
    int authorizations = 0, stores = 0, removals = 0;

    std::shared_ptr<services::SocialNetworkClient> socialNetworkClient() const override { return client; }
    // Records the login and starts it on the client with the two permissions. The composer is
    // expected to ask only for a forced login, so a false flag fails the test.
    void authorizeOnFacebook(bool force) override {
        EXPECT_TRUE(force);
        ++authorizations;
        (void)client->authorize({"publish_stream", "user_photos"});
    }
    void storeFacebookSession() override { ++stores; }
    void removeFacebookSession() override { ++removals; }
    bool externalAppWillAuthorize() const override { return external; }
    void setExternalAppWillAuthorize(bool v) override { external = v; }
    std::weak_ptr<services::SocialNetworkSessionDelegate> applicationSessionDelegate() override { return app; }
};

class FacebookComposerTest : public ComposerTest {
protected:
    // Points one client at the fake server for both endpoints with a token valid for an hour, then
    // installs handlers that each record the request before answering. All composers in a test
    // share this client through the host.
    void SetUp() override {
        ComposerTest::SetUp();
        host->client = std::make_shared<services::SocialNetworkClient>(
            services::SocialNetworkSettings{"123456", "tesmorapro", fake.base(), fake.base()}, host->app);
        // "good" is the token that the happy-path tests expect to see as "Bearer good"; the login
        // tests replace it with "stale" or an empty token.
        host->client->setAccessToken("good", platform::nowSeconds() + 3600);
        // Shared answer for a refused token: status 400 with an OAuthException body. The login
        // tests expect this answer to start the browser login.
        auto refused = [](httplib::Response& res) {
            res.status = 400;
            res.set_content(
                R"({"error":{"message":"Error validating access token","type":"OAuthException","code":190}})",
                "application/json");
        };
        fake.server.Post("/me/feed", [this, refused](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // The feed refuses a stale token, or every token while refuseAlways is set; otherwise
            // feedStatus lets a test turn the answer into a server error such as 500.
            if (req.get_header_value("Authorization") == "Bearer stale" || refuseAlways) return refused(res);
            res.status = feedStatus;
            res.set_content(R"({"id":"1_2"})", "application/json");
        });
        // Answers with whatever JSON the test put in albums, so each case can hand back a
        // different album list.
        fake.server.Get("/me/albums", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(albums, "application/json");
        });
        // Answers album creation with createdAlbum, which by default carries id 77.
        fake.server.Post("/me/albums", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(createdAlbum, "application/json");
        });
        // One pattern takes uploads to any album id, so the recorded path shows which album was
        // chosen. Like the feed it refuses a stale token, but it ignores refuseAlways.
        fake.server.Post(R"(/(\w+)/photos)", [this, refused](const httplib::Request& req, httplib::Response& res) {
            record(req);
            if (req.get_header_value("Authorization") == "Bearer stale") return refused(res);
            res.set_content(R"({"id":"9"})", "application/json");
        });
        // Answers the name lookup made after a login; the resume test expects this name to end up
        // in the defaults.
        fake.server.Get("/me", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(R"({"name":"Ann Example","id":"5"})", "application/json");
        });
    }

    // One recorded request: method and path, the Authorization header, the URL-encoded form fields
    // and the multipart parts by name.
    struct Seen {
        std::string request;  // "POST /me/feed"
        std::string authorization;
        std::map<std::string, std::string> fields;
        std::map<std::string, httplib::MultipartFormData> files;
    };
    // Runs on the server's threads, so the entry is built without the lock and only the push onto
    // seen happens under the mutex.
    void record(const httplib::Request& req) {
        Seen s;
        s.request = req.method + " " + req.path;
        s.authorization = req.get_header_value("Authorization");
        for (const auto& [name, part] : req.files) s.files[name] = part;
        httplib::Params form;
        // Only URL-encoded bodies become fields; rfind at 0 is a prefix test, so a charset suffix
        // still matches. Multipart uploads land in files, and their fields stay empty.
        if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
            httplib::detail::parse_query_text(req.body, form);
        for (const auto& [k, v] : form) s.fields[k] = v;
        std::lock_guard lock(mutex);
        seen.push_back(std::move(s));
    }
    // Returns a copy taken under the lock, so a test can inspect it while the server may still be
    // appending.
    std::vector<Seen> requests() {
        std::lock_guard lock(mutex);
        return seen;
    }
    // Only method and path, in arrival order, so a test can compare a whole request chain at once.
    std::vector<std::string> sequence() {
        std::vector<std::string> out;
        for (const auto& s : requests()) out.push_back(s.request);
        return out;
    }

    // With the default null image the composer posts a status; with a picture it uploads a photo,
    // which the tests tell apart by the paperclip view.
    std::shared_ptr<TesmoraFacebookViewController> open(const std::string& message,
                                                        std::shared_ptr<platform::Image> image = nullptr) {
        auto composer = std::make_shared<TesmoraFacebookViewController_iPhone>(host);
        composer->setMessage(message);
        composer->setCodeImage(std::move(image));
        present(composer);
        return composer;
    }
    static std::shared_ptr<platform::Image> picture() {
        // An 8 by 8 RGBA image is enough to produce PNG bytes for the upload checks.
        return platform::Image::create(8, 8, platform::PixelFormat::RGBA32);
    }
    // Answers the login that waits (the fragment without its state).
    void answerLogin(const std::string& fragment) {
        // The state is copied from the last URL the application opened, so the reply belongs to
        // the login that waits. An ASSERT here returns only from this helper.
        const auto& opened = platform::Application::shared().openedURLs();
        ASSERT_FALSE(opened.empty());
        ASSERT_TRUE(host->client->handleOpenURL("fb123456tesmorapro://authorize#" + fragment +
                                                "&state=" + queryValue(opened.back(), "state")));
        // Lets the composer react to the answer before the caller checks the session and the
        // alert.
        settle();
    }
    // The state every dead end must come back to: no loading overlay, and both Send and Cancel
    // enabled.
    static bool usable(TesmoraFacebookViewController& c) {
        return c.loadingView()->alpha() == 0 && c.sendButton()->isEnabled() && c.cancelButton()->isEnabled();
    }
    bool loginWaits() const {
        // A login waits when the flag is set, the client is authorizing, and the client's session
        // delegate is no longer the application's.
        return host->external && host->client->isAuthorizing() && host->client->sessionDelegate() != host->app;
    }
    // Ended means the flag is cleared and the application's delegate is back on the client.
    bool loginEnded() const { return !host->external && host->client->sessionDelegate() == host->app; }

    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::mutex mutex;
    std::vector<Seen> seen;
    // Atomic because the server's handler threads read these values while the test thread may set
    // them.
    std::atomic<int> feedStatus{200};
    std::atomic<bool> refuseAlways{false};
    // An empty list by default, so a picture upload first makes album 77. These strings are
    // changed only under the mutex or before the composer sends anything.
    std::string albums = R"({"data":[]})";
    std::string createdAlbum = R"({"id":"77"})";
};

TEST_F(FacebookComposerTest, TheFirstWebAddressOfAStatusIsItsLink) {
    // A status with no address has no link; of two addresses the first wins; an uppercase scheme
    // counts, and the link ends at CR LF; a link on a later line keeps its query; ftp is not
    // taken.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Scanned a code", std::nullopt},
        {"see http://a.example/x and https://b.example/y", "http://a.example/x"},
        {"HTTP://UP.EXAMPLE/P\r\nnext line", "HTTP://UP.EXAMPLE/P"},
        {"first line\nhttps://b.example/p?q=1 after", "https://b.example/p?q=1"},
        {"ftp://files.example/a", std::nullopt},
    };
    for (const auto& [text, link] : cases) EXPECT_EQ(TesmoraFacebookViewController::statusLink(text), link) << text;
}

TEST_F(FacebookComposerTest, AStatusIsPostedWithItsLinkAndTheComposerCloses) {
    // The link ends at the space, so "…/a b" gives the link "…/a", while the message keeps the
    // full text plus the "!" typed below.
    auto composer = open("Look: https://tesmora.example/a b");
    EXPECT_EQ(composer->messageTextView()->text(), "Look: https://tesmora.example/a b");
    EXPECT_TRUE(composer->paperclipView()->isHidden());
    EXPECT_EQ(composer->facebookRequestType(), TesmoraFacebookViewController::kStatusUpdate);
    ASSERT_TRUE(driver.typeText("!"));
    ASSERT_TRUE(driver.tap("Send"));
    // Both buttons are disabled as soon as Send is tapped, while the request is still outstanding.
    EXPECT_FALSE(composer->sendButton()->isEnabled());
    EXPECT_FALSE(composer->cancelButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !composerShown(); }));
    auto sent = requests();
    // Exactly one request: a valid token needs no login and no name lookup.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request, "POST /me/feed");
    EXPECT_EQ(sent[0].authorization, "Bearer good");
    EXPECT_EQ(sent[0].fields, (std::map<std::string, std::string>{{"message", "Look: https://tesmora.example/a b!"},
                                                                  {"link", "https://tesmora.example/a"}}));
    // The network indicator must be off again once the post has finished.
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
}

// The picture goes into the album named exactly "Tesmora"; without one an album is made first.
TEST_F(FacebookComposerTest, APictureGoesIntoTheProductsAlbumFoundOrMade) {
    // One case: the album list the server returns, the request chain expected, and the album id
    // the composer settles on.
    struct Case {
        std::string albums;
        std::vector<std::string> requests;
        std::string album;
    };
    // The exact-case name wins over a lowercase one (42), and a list wrapped in an array is still
    // read (43). A lowercase-only match, a match without an id, an id that is not a plain word and
    // a body without data each lead to making album 77.
    const Case cases[] = {
        {R"({"data":[{"name":"tesmora","id":"1"},{"name":"Tesmora","id":"42"}]})",
         {"GET /me/albums", "POST /42/photos"},
         "42"},
        {R"([{"data":[{"name":"Tesmora","id":"43"}]}])", {"GET /me/albums", "POST /43/photos"}, "43"},
        {R"({"data":[{"name":"tesmora","id":"1"}]})", {"GET /me/albums", "POST /me/albums", "POST /77/photos"}, "77"},
        {R"({"data":[{"name":"Tesmora"}]})", {"GET /me/albums", "POST /me/albums", "POST /77/photos"}, "77"},
        {R"({"data":[{"name":"Tesmora","id":"../me/feed"}]})",
         {"GET /me/albums", "POST /me/albums", "POST /77/photos"},
         "77"},
        {R"({"paging":{}})", {"GET /me/albums", "POST /me/albums", "POST /77/photos"}, "77"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.albums);
        {
            // The album list is swapped under the lock because the server thread reads it.
            std::lock_guard lock(mutex);
            seen.clear();
            albums = c.albums;
        }
        // An empty description with a picture shows the placeholder text in its place.
        auto composer = open("", picture());
        EXPECT_FALSE(composer->paperclipView()->isHidden());
        EXPECT_NE(driver.render().find("(Enter image description)"), std::string::npos);
        ASSERT_TRUE(driver.tap("Send"));
        ASSERT_TRUE(waitFor([&] { return !composerShown(); }));
        EXPECT_EQ(sequence(), c.requests);
        EXPECT_EQ(composer->facebookAlbumId(), c.album);
        const auto sent = requests();
        // In every chain the upload is the last request.
        const Seen& upload = sent.back();
        // An empty description is sent as the product's line.
        EXPECT_EQ(upload.files.at("message").content, "QR Code created using Tesmora.");
        // The description and the content type travel as multipart parts beside the file. Offset 1
        // of the file holds the PNG signature's letters.
        EXPECT_EQ(upload.files.at("contentType").content, "image/png");
        EXPECT_EQ(upload.files.at("qrcode.png").content_type, "image/png");
        EXPECT_EQ(upload.files.at("qrcode.png").content.substr(1, 3), "PNG");
        // Three requests means an album was made; the middle request must carry the album's name
        // and description.
        if (sent.size() == 3) {
            EXPECT_EQ(sent[1].fields,
                      (std::map<std::string, std::string>{
                          {"name", "Tesmora"}, {"message", "QR Codes created by Tesmora for iPhone and iPad"}}));
        }
    }
}

// A new album without an identifier cannot take the picture: the chain ends with the alert.
TEST_F(FacebookComposerTest, AnAlbumWithoutIdentifierEndsWithTheAlert) {
    // The created album has no id, so the upload never happens and the chain stops after two
    // requests.
    createdAlbum = R"({"name":"Tesmora"})";
    auto composer = open("", picture());
    ASSERT_TRUE(driver.typeText("Fair"));
    ASSERT_TRUE(driver.tap("Send"));
    ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
    EXPECT_EQ(alertText(), "Error / An error occurred while posting on Facebook. Please try again later.");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    settle();
    EXPECT_TRUE(composerShown());
    EXPECT_TRUE(usable(*composer));
    // The typed description survives the failed chain.
    EXPECT_EQ(composer->messageTextView()->text(), "Fair");
    EXPECT_EQ(sequence(), (std::vector<std::string>{"GET /me/albums", "POST /me/albums"}));
}

TEST_F(FacebookComposerTest, AFailedPostShowsTheAlertAndKeepsTheText) {
    // A plain 500 is a server error, not a refused token: the alert appears and no login starts,
    // as the last check shows.
    feedStatus = 500;
    auto composer = open("Hello");
    ASSERT_TRUE(driver.tap("Send"));
    ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
    EXPECT_EQ(alertText(), "Error / An error occurred while posting on Facebook. Please try again later.");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    EXPECT_TRUE(composerShown());
    EXPECT_TRUE(usable(*composer));
    EXPECT_EQ(composer->messageTextView()->text(), "Hello");
    EXPECT_EQ(host->authorizations, 0);
}

// A refused token: the login runs in the browser (the composer stays through the background),
// then the user's name is fetched and the interrupted request itself runs again.
TEST_F(FacebookComposerTest, ARefusedTokenLogsInAndResumesTheInterruptedRequest) {
    // With scan_on_launch set, the composer must still be shown after the trip through the
    // background and back.
    platform::UserDefaults::standard().setBool("scan_on_launch", true);
    struct Case {
        bool withPicture;
        std::vector<std::string> requests;
    };
    // For a status: the feed is refused, the name is fetched, and the feed is sent again. For a
    // picture: the album lookup passes, the upload to 42 is refused, then the name is fetched and
    // the same upload is repeated.
    const Case cases[] = {
        {false, {"POST /me/feed", "GET /me", "POST /me/feed"}},
        {true, {"GET /me/albums", "POST /42/photos", "GET /me", "POST /42/photos"}},
    };
    albums = R"({"data":[{"name":"Tesmora","id":"42"}]})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withPicture);
        {
            std::lock_guard lock(mutex);
            seen.clear();
        }
        // Reset to stale for each case, because the first case ends holding the fresh token.
        host->client->setAccessToken("stale", platform::nowSeconds() + 3600);
        auto composer = open("Hello", c.withPicture ? picture() : nullptr);
        ASSERT_TRUE(driver.tap("Send"));
        ASSERT_TRUE(waitFor([&] { return loginWaits(); }));
        EXPECT_EQ(composer->facebookRequestType(), TesmoraFacebookViewController::kUserName);
        EXPECT_EQ(composer->loadingView()->alpha(), 0);  // no overlay while the browser has the login
        EXPECT_FALSE(composer->sendButton()->isEnabled());
        ASSERT_TRUE(driver.enterBackground());
        settle();
        EXPECT_TRUE(composerShown());
        ASSERT_TRUE(driver.enterForeground());

        // The store count is taken before the answer, so exactly one store per login is checked.
        const int stored = host->stores;
        answerLogin("access_token=fresh&expires_in=3600");
        EXPECT_TRUE(loginEnded());
        EXPECT_EQ(host->stores, stored + 1);
        ASSERT_TRUE(waitFor([&] { return !composerShown(); }));
        EXPECT_EQ(sequence(), c.requests);
        // The resumed request carries the token from the login, not the refused one.
        EXPECT_EQ(requests().back().authorization, "Bearer fresh");
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey("facebook_username"), "Ann Example");
    }
    // One forced login and one session invalidation per case, two cases in all.
    EXPECT_EQ(host->authorizations, 2);
    EXPECT_EQ(host->app->invalidated, 2);  // the client ended each refused session
}

// The login the user cancelled leaves the composer usable without a word; one that failed says so.
TEST_F(FacebookComposerTest, ALoginThatDoesNotHappenLeavesTheComposerUsable) {
    // An empty token with expiry 0 leaves no session, so Send starts the login without a server
    // request, as the final empty-requests check shows.
    host->client->setAccessToken("", 0);  // no session: the login comes first
    // Each case pairs a login answer with the alert expected: a user's denial is silent, while a
    // server error shows the posting alert.
    const std::pair<std::string, std::string> cases[] = {
        {"error=access_denied&error_reason=user_denied", ""},
        {"error=server_error", "Error / An error occurred while posting on Facebook. Please try again later."},
    };
    // One composer serves both cases, so the second case also proves the first left it able to
    // send again.
    auto composer = open("Hello");
    for (const auto& [fragment, alert] : cases) {
        SCOPED_TRACE(fragment);
        ASSERT_TRUE(driver.tap("Send"));
        // No wait is needed: with no token the login starts during the tap itself.
        ASSERT_TRUE(loginWaits());
        answerLogin(fragment);
        EXPECT_EQ(alertText(), alert);
        if (!alert.empty()) {
            ASSERT_TRUE(driver.dismissAlert("OK"));
        }
        EXPECT_TRUE(loginEnded());
        EXPECT_TRUE(composerShown());
        EXPECT_TRUE(usable(*composer));
        EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
    }
    EXPECT_TRUE(requests().empty());
}

// A token refused again right after a login does not start another: the alert ends the chain.
TEST_F(FacebookComposerTest, ATokenRefusedAgainAfterTheLoginEndsWithTheAlert) {
    // Every feed post is refused, including the one sent with the fresh token after the login.
    refuseAlways = true;
    auto composer = open("Hello");
    ASSERT_TRUE(driver.tap("Send"));
    ASSERT_TRUE(waitFor([&] { return loginWaits(); }));
    answerLogin("access_token=fresh&expires_in=3600");
    ASSERT_TRUE(waitFor([&] { return !alertText().empty(); }));
    EXPECT_EQ(host->authorizations, 1);
    // After the login the name is fetched and the feed is retried once; the second refusal shows
    // the alert instead of a second login.
    EXPECT_EQ(sequence(), (std::vector<std::string>{"POST /me/feed", "GET /me", "POST /me/feed"}));
    ASSERT_TRUE(driver.dismissAlert("OK"));
    EXPECT_TRUE(usable(*composer));
    // The user may try again: a new tap may log in once more.
    ASSERT_TRUE(driver.tap("Send"));
    // A new tap starts a new chain, so a second login is allowed and the count reaches 2.
    ASSERT_TRUE(waitFor([&] { return loginWaits(); }));
    EXPECT_EQ(host->authorizations, 2);
}

// A composer released while its login runs hands the client back to the application.
TEST_F(FacebookComposerTest, AComposerReleasedDuringTheLoginHandsTheSessionBack) {
    host->client->setAccessToken("", 0);
    {
        // The composer lives only inside this block; once it is dismissed and this pointer is
        // gone, nothing else is expected to keep it.
        auto composer = open("Hello");
        ASSERT_TRUE(driver.tap("Send"));
        ASSERT_TRUE(loginWaits());
        root->dismissModalViewControllerAnimated(false);
        settle();
    }
    // The application's delegate is back even though the login was never answered.
    EXPECT_TRUE(loginEnded());
    // A late answer still reaches the client, which then keeps the new token itself.
    answerLogin("access_token=late&expires_in=3600");
    EXPECT_EQ(host->client->accessToken(), "late");
}

}  // namespace
}  // namespace tesmora::test
