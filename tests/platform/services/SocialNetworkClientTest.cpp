// The social network's client: the login dialog and its return URL, the token's expiry and its
// extension, the graph requests that find the token refused, and the logout, against a fake
// service on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "platform/foundation/Application.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/ServiceLogin.h"
#include "platform/services/SocialNetworkClient.h"
#include "tests/platform/services/LoginServiceTest.h"
#include "tests/support/FakeServer.h"

namespace tesmora::test {
namespace {

using namespace platform::services;

// Records each delegate callback so the tests can check what the client reported and how many
// times.
struct SessionRecorder : SocialNetworkSessionDelegate {
    int logins = 0;
    // One entry per unsuccessful login, true when the user cancelled.
    std::vector<bool> notLoggedIn;  // cancelled?
    // Each extension's new token and its expiry, on the same seconds clock as nowSeconds.
    std::vector<std::pair<std::string, double>> extended;
    int logouts = 0;
    int invalidated = 0;
    void socialNetworkDidLogin() override { ++logins; }
    void socialNetworkDidNotLogin(bool cancelled) override { notLoggedIn.push_back(cancelled); }
    void socialNetworkDidExtendToken(const std::string& token, double expiresAt) override {
        extended.emplace_back(token, expiresAt);
    }
    void socialNetworkDidLogout() override { ++logouts; }
    void socialNetworkSessionInvalidated() override { ++invalidated; }
};

// Builds on the login fixture, so authorize records the page it would open instead of opening it,
// and plain http to the fake service counts as allowed.
class SocialNetworkClientTest : public LoginServiceTest {
protected:
    void SetUp() override {
        LoginServiceTest::SetUp();
        // The recorder is shared with the client, so the test can keep reading it after the client
        // has called it.
        client = std::make_shared<SocialNetworkClient>(
            SocialNetworkSettings{"123456", "tesmorapro", fake.base(), fake.base()}, recorder);
    }
    // Starts a login and answers it with the fragment (the state is added).
    bool answerLogin(const std::string& fragment) {
        // Each authorize call puts a fresh state value into the page address. It is read back from
        // the last recorded page so that the answer matches this login.
        if (!client->authorize({"publish_stream", "user_photos"})) return false;
        const std::string state = queryValue(platform::Application::shared().openedURLs().back(), "state");
        // The answer travels after the # of the return URL, with this login's state appended last.
        return client->handleOpenURL("fb123456tesmorapro://authorize#" + fragment + "&state=" + state);
    }

    FakeServer fake;
    std::shared_ptr<SessionRecorder> recorder = std::make_shared<SessionRecorder>();
    std::shared_ptr<SocialNetworkClient> client;
};

TEST_F(SocialNetworkClientTest, TheLoginComesBackWithItsTokenThroughTheReturnURL) {
    ASSERT_TRUE(client->isSetUp());
    EXPECT_FALSE(client->isSessionValid());
    ASSERT_TRUE(client->authorize({"publish_stream", "user_photos"}));
    EXPECT_TRUE(client->isAuthorizing());
    ASSERT_EQ(platform::Application::shared().openedURLs().size(), 1u);
    const std::string page = platform::Application::shared().openedURLs()[0];
    // rfind at position 0 checks that the recorded page starts with the dialog address.
    EXPECT_EQ(page.rfind(fake.base() + "/dialog/oauth?", 0), 0u) << page;
    EXPECT_EQ(queryValue(page, "client_id"), "123456");
    EXPECT_EQ(queryValue(page, "redirect_uri"), "fb123456tesmorapro://authorize");
    EXPECT_EQ(queryValue(page, "scope"), "publish_stream,user_photos");
    EXPECT_EQ(queryValue(page, "response_type"), "token");
    const std::string state = queryValue(page, "state");
    // Only the length of the state is checked, not its content.
    EXPECT_EQ(state.size(), 32u);

    // Answers without this login's state change nothing.
    for (const std::string& url :
         {std::string("fb123456tesmorapro://authorize#access_token=stolen&expires_in=3600"),
          std::string("fb123456tesmorapro://authorize#access_token=stolen&expires_in=3600&state=") +
              "0123456789abcdef0123456789abcdef",
          "fb999tesmorapro://authorize#access_token=stolen&expires_in=3600&state=" + state}) {
        // The three answers have no state, another state, or another return scheme. Each is
        // refused, and the login stays open.
        EXPECT_FALSE(client->handleOpenURL(url)) << url;
        EXPECT_TRUE(client->isAuthorizing());
    }
    EXPECT_EQ(recorder->logins, 0);

    // The clock is read before answering so the expiry can be compared with that time plus
    // expires_in.
    const double before = platform::nowSeconds();
    // A return scheme in upper case is still accepted.
    EXPECT_TRUE(
        client->handleOpenURL("FB123456TESMORAPRO://authorize#access_token=EAAB1x&expires_in=5183999&state=" + state));
    EXPECT_EQ(recorder->logins, 1);
    EXPECT_FALSE(client->isAuthorizing());
    EXPECT_TRUE(client->isSessionValid());
    EXPECT_EQ(client->accessToken(), "EAAB1x");
    // The expiry is the answer time plus expires_in, allowed to be off by up to 5 s.
    EXPECT_NEAR(client->expirationDate(), before + 5183999, 5);
    // The same answer again is not taken.
    EXPECT_FALSE(
        client->handleOpenURL("fb123456tesmorapro://authorize#access_token=other&expires_in=60&state=" + state));
    // Once the login has ended, a second answer with the same state is refused, and the first
    // token stays.
    EXPECT_EQ(client->accessToken(), "EAAB1x");
}

TEST_F(SocialNetworkClientTest, LoginAnswersWithoutATokenEndTheLoginUnsuccessfully) {
    struct Case {
        const char* fragment;
        bool cancelled;
    };
    // Only the access_denied error with a user_denied reason counts as cancelled. Other errors, a
    // missing or malformed token, and an unusable or negative expiry all count as plain failures.
    const Case cases[] = {
        {"error=access_denied&error_reason=user_denied&error_description=Permissions+error", true},
        {"error=server_error&error_description=Try+later", false},
        {"expires_in=3600", false},                      // no token
        {"access_token=a%0D%0AX-Injected%3A+1", false},  // not a token
        {"access_token=abc&expires_in=soon", false},     // no usable expiry
        {"access_token=abc&expires_in=-5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fragment);
        recorder->notLoggedIn.clear();
        // answerLogin returns true because the URL was handled, even when the login itself fails.
        EXPECT_TRUE(answerLogin(c.fragment));
        EXPECT_EQ(recorder->notLoggedIn, std::vector<bool>{c.cancelled});
        EXPECT_FALSE(client->isSessionValid());
        EXPECT_FALSE(client->isAuthorizing());
    }
    EXPECT_EQ(recorder->logins, 0);
    // A token without an expiry does not expire.
    EXPECT_TRUE(answerLogin("access_token=forever"));
    // A token with no expires_in gets kNeverExpires as its expiry.
    EXPECT_EQ(client->expirationDate(), SocialNetworkClient::kNeverExpires);
}

TEST_F(SocialNetworkClientTest, ATokenIsValidUntilItExpiresAndIsExtendedShortlyBefore) {
    // The fake exchange returns the long token only for the exact form expected for "short". Any
    // other token gets an error with code 190.
    fake.server.Post("/oauth/access_token", [](const httplib::Request& req, httplib::Response& res) {
        httplib::Params form;
        httplib::detail::parse_query_text(req.body, form);
        if (form.find("fb_exchange_token")->second == "short" && form.find("client_id")->second == "123456" &&
            form.find("grant_type")->second == "fb_exchange_token")
            res.set_content(R"({"access_token":"long","token_type":"bearer","expires_in":5184000})",
                            "application/json");
        else
            res.set_content(R"({"error":{"message":"Error validating access token","type":"OAuthException",)"
                            R"("code":190}})",
                            "application/json");
    });
    const double now = platform::nowSeconds();
    // An expired token makes the session invalid, and no extension is attempted.
    client->setAccessToken("expired", now - 1);
    EXPECT_FALSE(client->isSessionValid());
    EXPECT_FALSE(client->extendAccessTokenIfNeeded());
    client->setAccessToken("fresh", now + 30 * 24 * 3600);
    EXPECT_TRUE(client->isSessionValid());
    // With 30 days left, the token is far from its expiry, so nothing is sent.
    EXPECT_FALSE(client->extendAccessTokenIfNeeded());  // far from its expiry

    // With one hour left the token is inside the extension window, so the call starts an exchange
    // and returns true.
    client->setAccessToken("short", now + 3600);
    ASSERT_TRUE(client->extendAccessTokenIfNeeded());
    // While that exchange is still running, a second call starts nothing and returns false.
    EXPECT_FALSE(client->extendAccessTokenIfNeeded());  // one at a time
    // The exchange's result arrives through the run loop, so it is pumped until the delegate hears
    // of the extension.
    ASSERT_TRUE(pumpUntil([&] { return !recorder->extended.empty(); }));
    EXPECT_EQ(recorder->extended[0].first, "long");
    // The new expiry is the current time plus the answer's expires_in of 5184000.
    EXPECT_NEAR(recorder->extended[0].second, platform::nowSeconds() + 5184000, 5);
    EXPECT_EQ(client->accessToken(), "long");
    // The token sits in the request's body, never in its address.
    for (const auto& seen : fake.seen()) EXPECT_EQ(seen.target.find("short"), std::string::npos);

    // A token the service no longer accepts ends the session.
    client->setAccessToken("revoked", platform::nowSeconds() + 60);
    // The exchange of "revoked" gets the code 190 error. The session is then invalidated and the
    // token cleared.
    ASSERT_TRUE(client->extendAccessTokenIfNeeded());
    ASSERT_TRUE(pumpUntil([&] { return recorder->invalidated == 1; }));
    EXPECT_FALSE(client->isSessionValid());
    EXPECT_TRUE(client->accessToken().empty());
}

TEST_F(SocialNetworkClientTest, GraphRequestsCarryTheTokenAndReportTheServicesAnswers) {
    // The handler checks the bearer header first; after that, the message field picks the answer.
    fake.server.Post("/me/feed", [](const httplib::Request& req, httplib::Response& res) {
        httplib::Params form;
        httplib::detail::parse_query_text(req.body, form);
        const std::string message = form.count("message") ? form.find("message")->second : "";
        // A wrong token gets a 400 status with code 190, which later shows up as a Permission
        // error that ends the session.
        if (req.get_header_value("Authorization") != "Bearer good") {
            res.status = 400;
            res.set_content(R"({"error":{"message":"Invalid OAuth access token.","type":"OAuthException","code":190}})",
                            "application/json");
        } else if (message == "slow") {
            // 1.2 s is longer than the 0.4 s timeout set below, so the client reports Timeout.
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            res.set_content(R"({"id":"1_2"})", "application/json");
        } else if (message == "broken") {
            // A body that is not JSON is expected to give Corrupt.
            res.set_content("<html>", "text/html");
        } else if (message == "down") {
            res.status = 503;
        } else if (message == "duplicate") {
            // Status 400 with code 506 is expected as Failed: it neither counts as a Permission
            // error nor ends the session.
            res.status = 400;
            res.set_content(R"({"error":{"message":"Duplicate status message","type":"OAuthException","code":506}})",
                            "application/json");
        } else {
            res.set_content(R"({"id":"1_2"})", "application/json");
        }
    });
    client->setAccessToken("good", platform::nowSeconds() + 3600);
    // A timeout of 0.4 s keeps the slow case short.
    client->setRequestTimeout(0.4);
    struct Case {
        const char* message;
        std::optional<platform::Error::Kind> error;
    };
    const Case cases[] = {
        {"hello, world & friends", std::nullopt}, {"broken", platform::Error::Kind::Corrupt},
        {"down", platform::Error::Kind::Failed},  {"duplicate", platform::Error::Kind::Failed},
        {"slow", platform::Error::Kind::Timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Starts empty so pumpUntil can tell whether the callback has run yet.
        std::optional<platform::Expected<platform::Json>> answer;
        client->requestWithGraphPath("me/feed", {{"message", c.message}}, "POST",
                                     [&](platform::Expected<platform::Json> a) { answer = std::move(a); });
        ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
        if (!c.error) {
            ASSERT_TRUE(*answer);
            EXPECT_EQ((**answer)["id"], "1_2");
        } else {
            ASSERT_FALSE(*answer);
            EXPECT_EQ(answer->error().kind, *c.error);
        }
    }
    // None of the errors above ended the session.
    EXPECT_EQ(recorder->invalidated, 0);
    // The fields go escaped in the form body (the slow request is seen once its handler ends).
    ASSERT_TRUE(pumpUntil([&] { return fake.seenUnder("/me/feed").size() == std::size(cases); }));
    // The comma, the spaces and the & of the first message are escaped in the form body.
    EXPECT_EQ(fake.seenUnder("/me/feed")[0].body, "message=hello%2C%20world%20%26%20friends");

    // Paths of the graph interface only.
    std::optional<platform::Expected<platform::Json>> refused;
    // A full address outside the graph interface is refused: the call returns false and answers
    // Invalid before any pumping.
    EXPECT_FALSE(client->requestWithGraphPath("https://elsewhere.example/x", {}, "GET",
                                              [&](platform::Expected<platform::Json> a) { refused = std::move(a); }));
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(refused->error().kind, platform::Error::Kind::Invalid);

    // The service refuses the token: the session ends.
    client->setAccessToken("stale", platform::nowSeconds() + 3600);
    std::optional<platform::Expected<platform::Json>> answer;
    // A leading slash on the graph path is also accepted.
    client->requestWithGraphPath("/me/feed", {{"message", "x"}}, "POST",
                                 [&](platform::Expected<platform::Json> a) { answer = std::move(a); });
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    ASSERT_FALSE(*answer);
    // The 190 code maps to Permission and invalidates the session, whereas code 506 above did not.
    EXPECT_EQ(answer->error().kind, platform::Error::Kind::Permission);  // unlike the duplicate's error
    EXPECT_EQ(recorder->invalidated, 1);
    EXPECT_FALSE(client->isSessionValid());
    // Without a session nothing is sent.
    const auto sent = fake.seen().size();
    answer.reset();
    // With no valid session, the callback runs at once with Unavailable, and no request is sent.
    client->requestWithGraphPath("me/feed", {}, "POST", [&](auto a) { answer = std::move(a); });
    ASSERT_TRUE(answer && !*answer);
    EXPECT_EQ(answer->error().kind, platform::Error::Kind::Unavailable);
    EXPECT_EQ(fake.seen().size(), sent);
}

// A file goes with the fields as multipart form data; the token goes in the header only.
TEST_F(SocialNetworkClientTest, UploadsAFileWithItsFieldsAsMultipart) {
    // The handler runs on the server's thread, so this mutex guards the values it writes for the
    // test to read.
    std::mutex mutex;
    std::map<std::string, httplib::MultipartFormData> parts;
    std::string authorization;
    fake.server.Post("/42/photos", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        // Every part of the multipart request is stored by name, both the text fields and the
        // file.
        for (const auto& [name, part] : req.files) parts[name] = part;
        authorization = req.get_header_value("Authorization");
        res.set_content(R"({"id":"7"})", "application/json");
    });
    client->setAccessToken("good", platform::nowSeconds() + 3600);
    // The explicit length keeps the bytes after the embedded zero byte, so the check below shows
    // the content arrives byte for byte.
    const std::string png("\x89PNG\r\n\0mime_content_boundary", 28);
    std::optional<platform::Expected<platform::Json>> answer;
    // The checks below show the file's fields in order: part name, file name, content type,
    // content.
    client->uploadWithGraphPath("42/photos", {{"contentType", "image/png"}, {"message", "QR \xC3\xA9"}},
                                {"qrcode.png", "qrcode.png", "image/png", png},
                                [&](platform::Expected<platform::Json> a) { answer = std::move(a); });
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer);
    EXPECT_EQ((**answer)["id"], "7");
    // The lock is taken before reading what the server thread wrote.
    std::lock_guard lock(mutex);
    EXPECT_EQ(authorization, "Bearer good");
    // Two text fields plus the file.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts["message"].content, "QR \xC3\xA9");
    EXPECT_EQ(parts["contentType"].content, "image/png");
    EXPECT_EQ(parts["qrcode.png"].filename, "qrcode.png");
    EXPECT_EQ(parts["qrcode.png"].content_type, "image/png");
    EXPECT_EQ(parts["qrcode.png"].content, png);

    // Without a session nothing is sent.
    client->setAccessToken("", 0);
    answer.reset();
    // Without a session the upload also returns false and calls back at once with Unavailable.
    EXPECT_FALSE(client->uploadWithGraphPath("42/photos", {}, {"f", "f", "image/png", "x"},
                                             [&](platform::Expected<platform::Json> a) { answer = std::move(a); }));
    ASSERT_TRUE(answer && !*answer);
    EXPECT_EQ(answer->error().kind, platform::Error::Kind::Unavailable);
}

TEST_F(SocialNetworkClientTest, LogoutDropsTheTokenAndAsksTheServiceToRevokeIt) {
    fake.server.Delete("/me/permissions", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"success":true})", "application/json");
    });
    client->setAccessToken("good", platform::nowSeconds() + 3600);
    // The delegate hears of the logout and the token is dropped before the call returns. The
    // revocation request arrives later, which is why the test waits for it.
    client->logout();
    EXPECT_EQ(recorder->logouts, 1);
    EXPECT_FALSE(client->isSessionValid());
    EXPECT_TRUE(client->accessToken().empty());
    ASSERT_TRUE(fake.waitForRequestUnder("/me/permissions"));
    EXPECT_EQ(fake.seenUnder("/me/permissions")[0].method, "DELETE");
}

TEST_F(SocialNetworkClientTest, AClientThatIsNotSetUpSaysSoAndOpensNothing) {
    // The settings have, in turn: an empty first field, an empty third field, plain http to a host
    // that is not loopback, and an & in the first field. Each leaves the client not set up.
    for (const SocialNetworkSettings& settings :
         {SocialNetworkSettings{"", "tesmorapro", fake.base(), fake.base()},
          SocialNetworkSettings{"123", "tesmorapro", "", fake.base()},
          SocialNetworkSettings{"123", "tesmorapro", "http://social.example", fake.base()},
          SocialNetworkSettings{"12&3", "tesmorapro", fake.base(), fake.base()}}) {
        auto other = std::make_shared<SocialNetworkClient>(settings, recorder);
        EXPECT_FALSE(other->isSetUp());
        recorder->notLoggedIn.clear();
        // authorize returns an Unavailable error and tells the delegate once, with cancelled
        // false.
        auto started = other->authorize({"publish_stream"});
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().kind, platform::Error::Kind::Unavailable);
        EXPECT_EQ(recorder->notLoggedIn, std::vector<bool>{false});
    }
    // Across all four clients, no page was opened.
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
}

}  // namespace
}  // namespace tesmora::test
