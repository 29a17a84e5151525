// The micro-blogging client against a fake service on 127.0.0.1: the xAuth login and where its
// token is kept, status updates with and without a picture (their bodies, and their signatures
// recomputed on the server's side), the alerts of failed requests, and the stored login.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/foundation/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/OAuth.h"
#include "platform/services/ServiceLogin.h"
#include "platform/services/TesmoraTwitter.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

using namespace platform::services;
namespace oauth = platform::net::oauth;

// The first two strings name the user-defaults entries for the user name and the token's owner.
// The third is a prefix: the tests find the token in the secret store under this prefix joined
// with field names such as KEY, SECRET and CREATED.
const TwitterLoginKeys kKeys{"twitter_username", "twitter_token_username", "OAUTH_Tesmora_token_"};
constexpr const char* kConsumerKey = "cOnSuMeRkEy0123456789a";
// The secret holds '&', '/' and '+', marks a signing key has to carry intact. The fake service
// recomputes every signature with this same raw string, so a client that altered them would fail
// the check.
constexpr const char* kConsumerSecret = "consumer&secret/with+marks";

// Turns each delegate callback into a string in `events`, in call order, so the tests can compare
// whole sequences and wait on the count. Failures also keep the full alert, so its title, message
// and buttons can be checked.
struct Recorder : TwitterDelegate {
    std::vector<std::string> events;
    std::vector<TwitterAlert> alerts;
    void tesmoraTwitterAuthenticationSucceeded() override { events.push_back("authenticated"); }
    void tesmoraTwitterAuthenticationCancelled() override { events.push_back("cancelled"); }
    void tesmoraTwitterResetPasswordField() override { events.push_back("reset password"); }
    // The flag tells a status post ("tweeted") from the access-token request ("logged in").
    void tesmoraTwitterRequestSucceeded(TesmoraTwitter&, bool tweeting) override {
        events.push_back(tweeting ? "tweeted" : "logged in");
    }
    // In these tests the code is the HTTP status of a refused request. It is 0 for failures
    // without a usable status: a malformed answer, a redirect, no connection, missing settings or
    // an empty picture.
    void tesmoraTwitterRequestFailed(TesmoraTwitter&, const TwitterAlert& alert) override {
        events.push_back("failed " + std::to_string(alert.code));
        alerts.push_back(alert);
    }
};

// What the fake service saw of one request, and whether its signature holds.
struct Seen {
    std::string method, target, body, contentType;
    // Empty when the header does not start with "OAuth ". In that case there is no
    // oauth_signature, and signatureHolds stays false.
    std::map<std::string, std::string> oauth;  // the Authorization header's parameters
    bool signatureHolds = false;
    // The parts of a multipart body as the server read them: name -> file name, type, content.
    std::map<std::string, std::vector<std::string>> parts;
};

// Reads `OAuth name="value", name="value"`: it drops the 6-character prefix, splits on ", ", and
// takes each value as everything between the character after '=' and the last character, then
// percent-decodes it. Example: for `oauth_token="111-tok"` (21 characters, '=' at 11), substr(13,
// 7) gives "111-tok". The quotes themselves are not checked.
std::map<std::string, std::string> authorizationParameters(const std::string& header) {
    std::map<std::string, std::string> out;
    if (header.rfind("OAuth ", 0) != 0) return out;
    for (auto& item : platform::split(header.substr(6), ", ")) {
        const auto equals = item.find('=');
        // An item without '=' or with no room for two quote marks is skipped.
        if (equals == std::string::npos || item.size() < equals + 3) continue;
        auto value = platform::percentDecode(item.substr(equals + 2, item.size() - equals - 3));
        // A value that does not decode is kept as "<bad>" rather than dropped, so it still takes
        // part in the signature check and makes it fail.
        out[item.substr(0, equals)] = value.value_or("<bad>");
    }
    return out;
}

// A fixture with one fake service whose answer each test sets. `seen`, `answerStatus`,
// `answerBody` and `tokenSecret` are shared between the server's handlers and the test body, so
// every access takes `mutex`.
class TesmoraTwitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main().resetForTesting();
        platform::Application::resetForTesting();
        platform::Paths::setDataFolder(data.path());
        // The defaults live in a file inside the temporary folder; defaultsFileText reads that
        // file back to prove no secret was written to it.
        platform::UserDefaults::resetStandardForTesting(data.path() / "defaults.json");
        // The fake service is plain http on 127.0.0.1. Without this switch, such an address does
        // not count as set up, as the safe-browsing test shows.
        allowLoopbackHttpLoginsForTesting(true);
        // Every request is recorded with its signature checked against the secrets the client
        // was given (the token's secret once the test stored one).
        auto record = [this](const httplib::Request& req) {
            Seen s;
            s.method = req.method;
            s.target = req.target;
            s.body = req.body;
            s.contentType = req.get_header_value("Content-Type");
            s.oauth = authorizationParameters(req.get_header_value("Authorization"));
            // The signature's parameters are the Authorization header's own, plus the body's
            // fields only when the body is form-encoded. Multipart parts are read but never
            // signed.
            std::vector<oauth::Parameter> parameters;
            for (const auto& [name, value] : s.oauth) parameters.emplace_back(name, value);
            if (s.contentType.rfind("application/x-www-form-urlencoded", 0) == 0)
                if (auto fields = oauth::parseFormEncoded(req.body))
                    parameters.insert(parameters.end(), fields->begin(), fields->end());
            // httplib fills `files` from a multipart body, so `parts` records what a real server
            // would parse: file name, content type and content.
            for (const auto& [name, part] : req.files) s.parts[name] = {part.filename, part.content_type, part.content};
            // The address is the fake server's base plus the request target, the same address the
            // client signed. A base string that cannot be built leaves signatureHolds false.
            auto base = oauth::signatureBaseString(req.method, fake.base() + req.target, parameters);
            std::lock_guard lock(mutex);
            // The check uses the token secret as it is now. It stays "" until logIn sets it after
            // the login has finished, so the access-token request is checked with the consumer's
            // secret alone.
            s.signatureHolds =
                base && s.oauth.count("oauth_signature") &&
                s.oauth["oauth_signature"] == oauth::hmacSha1Signature(*base, kConsumerSecret, tokenSecret);
            seen.push_back(s);
        };
        fake.server.Post("/oauth/access_token", [this, record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::lock_guard lock(mutex);
            // The login's answer is whatever status and body the test last set with answer().
            res.status = answerStatus;
            res.set_content(answerBody, "text/plain");
        });
        // Both update endpoints share this handler. A 302 gets a Location header pointing to a
        // path with no handler, and the tests expect it to end as a failure with code 0 (login) or
        // the "Error" alert (update).
        auto statusHandler = [this, record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::lock_guard lock(mutex);
            res.status = answerStatus;
            if (answerStatus == 302) res.set_header("Location", "/elsewhere");
            res.set_content(answerBody, "application/xml");
        };
        fake.server.Post("/1/statuses/update.xml", statusHandler);
        fake.server.Post("/upload/1/statuses/update_with_media.xml", statusHandler);
        // The client is made only after the handlers are registered. It shares `recorder` with
        // every client made later, so all their reports land in one list.
        client = makeClient();
    }
    void TearDown() override {
        allowLoopbackHttpLoginsForTesting(false);
        platform::Application::resetForTesting();
        platform::RunLoop::main().resetForTesting();
        platform::Paths::setDataFolder({});
    }

    // All addresses point at the fake server. apiBase has no trailing slash and uploadBase has
    // one; addressFor joins either form, as the last test shows.
    TwitterSettings settings() const {
        TwitterSettings s;
        s.consumerKey = kConsumerKey;
        s.consumerSecret = kConsumerSecret;
        s.apiBase = fake.url("/1");
        s.uploadBase = fake.url("/upload/1/");
        s.accessTokenURL = fake.url("/oauth/access_token");
        s.clientURL = "https://tesmora.example/";
        s.keys = kKeys;
        return s;
    }
    std::shared_ptr<TesmoraTwitter> makeClient() { return std::make_shared<TesmoraTwitter>(settings(), recorder); }
    // Takes effect for every later request until changed. It is taken under the lock because the
    // handlers read these values on the server's side.
    void answer(int status, std::string body) {
        std::lock_guard lock(mutex);
        answerStatus = status;
        answerBody = std::move(body);
    }
    // Returns a copy made under the lock, so the test can inspect it while the server keeps
    // appending.
    std::vector<Seen> requests() {
        std::lock_guard lock(mutex);
        return seen;
    }
    // Waits for the client's next report.
    bool waitForReports(std::size_t count) {
        return pumpUntil([&] { return recorder->events.size() >= count; });
    }
    // Logs in as "ann" with a token whose secret the fake service then checks.
    void logIn() {
        // The secret arrives form-encoded as "the%2Bsecret" and must be decoded to "the+secret".
        // The two reports awaited are "logged in" and "authenticated".
        answer(200, "oauth_token=111-tok&oauth_token_secret=the%2Bsecret&user_id=111&screen_name=ann");
        client->credentialWithUsername("ann", "pw");
        ASSERT_TRUE(waitForReports(2));
        std::lock_guard lock(mutex);
        // Set only after the login, so the access-token request is not checked with a token secret
        // it never had.
        tokenSecret = "the+secret";
    }
    std::string defaultsFileText() {
        // Pending changes are written out first; otherwise the file could lag behind what the
        // store holds in memory.
        platform::UserDefaults::standard().synchronize();
        std::ifstream in(data.path() / "defaults.json");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempDir data;
    FakeServer fake;
    // A shared pointer so that each client can be handed the same recorder.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<TesmoraTwitter> client;
    std::mutex mutex;
    std::vector<Seen> seen;
    int answerStatus = 200;
    std::string answerBody = "<status/>";
    std::string tokenSecret;  // "" until logged in
};

TEST_F(TesmoraTwitterTest, LogsInByXAuthAndKeepsTheTokenInTheSecretStoreOnly) {
    ASSERT_TRUE(client->isSetUp());
    // A fresh data folder holds no token, so nothing loads before logIn.
    EXPECT_FALSE(client->loadSavedCredentials());
    logIn();
    // The request's report comes first, then the token's.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"logged in", "authenticated"}));
    // After a login request, tweeting() reports false; after a status update it reports true.
    EXPECT_FALSE(client->tweeting());
    EXPECT_TRUE(client->hasAccessToken());
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());

    auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_TRUE(sent[0].signatureHolds);
    EXPECT_EQ(sent[0].oauth.count("oauth_token"), 0u);  // signed with the consumer's secret only
    EXPECT_EQ(sent[0].oauth["oauth_consumer_key"], kConsumerKey);
    EXPECT_EQ(sent[0].oauth["oauth_signature_method"], "HMAC-SHA1");
    // Compared as a vector, so the field order counts as well as the fields.
    EXPECT_EQ(oauth::parseFormEncoded(sent[0].body),
              (std::vector<oauth::Parameter>{
                  {"x_auth_mode", "client_auth"}, {"x_auth_password", "pw"}, {"x_auth_username", "ann"}}));

    // The user name is stored under both default keys, but the token and its secret go to the
    // secret store only, under the prefix joined with KEY and SECRET.
    auto& defaults = platform::UserDefaults::standard();
    EXPECT_EQ(defaults.stringForKey("twitter_username"), "ann");
    EXPECT_EQ(defaults.stringForKey("twitter_token_username"), "ann");
    auto& secrets = platform::SecretStore::shared();
    EXPECT_EQ(secrets.get("OAUTH_Tesmora_token_KEY"), "111-tok");
    EXPECT_EQ(secrets.get("OAUTH_Tesmora_token_SECRET"), "the+secret");
    const std::string stored = defaultsFileText();
    // `pw"` would match the password written as a JSON string value, not merely the letters "pw"
    // inside another word.
    for (const char* secret : {"111-tok", "the+secret", "OAUTH_", "pw\""})
        EXPECT_EQ(stored.find(secret), std::string::npos);

    // A client made later (the next composer) takes the stored token.
    auto next = makeClient();
    // The new client reads the user name and the token that logIn stored.
    EXPECT_TRUE(next->loadSavedCredentials());
    EXPECT_EQ(next->username(), "ann");
}

TEST_F(TesmoraTwitterTest, RefusedAndMalformedLoginsAlertAndStoreNothing) {
    struct Case {
        int status;
        std::string body;
        int code;
        std::string title;
    };
    // Each case maps the service's answer to the code in the alert and its title. A 200 answer
    // without a decodable token and secret, and a 302 answer, both give code 0 and "Error".
    const Case cases[] = {
        {401, "Invalid user name or password", 401, "Authentication Failed"},
        {403, "", 403, "Tweet Rejected"},
        {503, "", 503, "Twitter Over Capacity"},
        {500, "", 500, "Error"},
        {200, "<html>maintenance</html>", 0, "Error"},
        {200, "oauth_token=only-half", 0, "Error"},
        {200, "oauth_token=t&oauth_token_secret=%ZZ", 0, "Error"},
        {302, "", 0, "Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        recorder->events.clear();
        recorder->alerts.clear();
        answer(c.status, c.body);
        client->credentialWithUsername("ann", "wrong");
        ASSERT_TRUE(waitForReports(1));
        // Exactly one report: a failed login never also reports "authenticated".
        EXPECT_EQ(recorder->events, std::vector<std::string>{"failed " + std::to_string(c.code)});
        EXPECT_EQ(recorder->alerts[0].title, c.title);
        EXPECT_FALSE(client->hasAccessToken());
        // After any failure, neither the token nor its owner has been stored.
        EXPECT_FALSE(platform::SecretStore::shared().get("OAUTH_Tesmora_token_KEY"));
        EXPECT_FALSE(platform::UserDefaults::standard().stringForKey("twitter_token_username"));
        EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
    }
    // The refusal asks whether to try again, naming the user; the answers go to the delegate.
    answer(401, "");
    recorder->alerts.clear();
    client->credentialWithUsername("ann", "wrong");
    ASSERT_TRUE(pumpUntil([&] { return !recorder->alerts.empty(); }));
    const TwitterAlert& alert = recorder->alerts[0];
    // Only the 401 refusal asks to reenter the credentials. Its message names the user the client
    // tried.
    EXPECT_TRUE(alert.asksToReenterCredentials);
    EXPECT_EQ(alert.message,
              "Could not authenticate with Twitter as user ann. Do you want to reenter your credentials now?");
    EXPECT_EQ(alert.cancelButtonTitle, "No");
    EXPECT_EQ(alert.otherButtonTitles, std::vector<std::string>{"Yes"});
    recorder->events.clear();
    // Button 1 ("Yes") resets the password field, button 0 ("No") cancels, and an index with no
    // button reports nothing, so three calls give two events.
    client->reenterCredentialsAnswered(1);
    client->reenterCredentialsAnswered(0);
    client->reenterCredentialsAnswered(5);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"reset password", "cancelled"}));
}

TEST_F(TesmoraTwitterTest, AnEmptyUserNameOrPasswordFailsWithoutAnyRequest) {
    for (const auto& [name, password] : std::vector<std::pair<std::string, std::string>>{{"ann", ""}, {"", "pw"}}) {
        recorder->alerts.clear();
        client->credentialWithUsername(name, password);
        // Checked without pumping the run loop: the alert is delivered inside
        // credentialWithUsername itself. This message names no user.
        ASSERT_EQ(recorder->alerts.size(), 1u);  // at once
        EXPECT_EQ(recorder->alerts[0].title, "Authentication Failed");
        EXPECT_EQ(recorder->alerts[0].message,
                  "Could not authenticate with Twitter. Do you want to reenter your credentials now?");
    }
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
}

TEST_F(TesmoraTwitterTest, PostsTextStatusesSignedAndPrecomposedAndCut) {
    logIn();
    // An 'e' followed by a combining acute accent; the client must send it as the single
    // precomposed character "é" (C3 A9).
    const std::string decomposed = "Cafe\xCC\x81 ";  // "Café " with a combining accent
    // One character that takes four bytes in UTF-8 and two units in UTF-16.
    const std::string emoji = "\xF0\x9F\x98\x80";
    struct Case {
        std::string text;
        std::string sent;
    };
    // The limit is 140: 141 'x' become 140, exactly 140 stay whole, and 139 'x' followed by the
    // two-unit emoji drop the emoji.
    const Case cases[] = {
        {"Hello & good+bye = 100%", "Hello & good+bye = 100%"},
        {decomposed + "ok", "Caf\xC3\xA9 ok"},
        {std::string(141, 'x'), std::string(140, 'x')},
        {std::string(140, 'x'), std::string(140, 'x')},
        // An emoji whose second unit would be the 141st stays out whole.
        {std::string(139, 'x') + emoji, std::string(139, 'x')},
    };
    for (const auto& c : cases) {
        recorder->events.clear();
        client->sendUpdate(c.text);
        ASSERT_TRUE(waitForReports(1));
        EXPECT_EQ(recorder->events, std::vector<std::string>{"tweeted"});
        EXPECT_TRUE(client->tweeting());
        const Seen last = requests().back();
        EXPECT_EQ(last.target, "/1/statuses/update.xml");
        EXPECT_TRUE(last.signatureHolds);
        // Once logged in, each update carries the stored token, and its signature uses the token's
        // secret.
        EXPECT_EQ(last.oauth.at("oauth_token"), "111-tok");
        EXPECT_EQ(oauth::parseFormEncoded(last.body), (std::vector<oauth::Parameter>{{"status", c.sent}}));
    }
}

TEST_F(TesmoraTwitterTest, PostsAPictureAsMultipartToTheUploadAddress) {
    logIn();
    // The bytes include a NUL and 0xFF, so the picture part must pass through as binary rather
    // than as text.
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0xFF};
    const std::string pngBytes(png.begin(), png.end());
    struct Case {
        std::string text;
        std::string sent;
    };
    // With a picture, the text is cut to 100 characters. An empty text still sends an empty status
    // part.
    const Case cases[] = {
        {std::string(100, 'y'), std::string(100, 'y')}, {std::string(101, 'y'), std::string(100, 'y')}, {"", ""}};
    for (const auto& c : cases) {
        recorder->events.clear();
        client->sendUpdate(c.text, png);
        ASSERT_TRUE(waitForReports(1));
        EXPECT_EQ(recorder->events, std::vector<std::string>{"tweeted"});
        const Seen last = requests().back();
        EXPECT_EQ(last.target, "/upload/1/statuses/update_with_media.xml");
        // The fixed boundary is used when the text does not contain it.
        EXPECT_EQ(last.contentType, "multipart/form-data; boundary=mime_content_boundary");
        EXPECT_TRUE(last.signatureHolds);  // the body's fields are not signed
        // The layout itself is the multipart form's (its own test); here the service reads it.
        EXPECT_EQ(last.parts, (std::map<std::string, std::vector<std::string>>{
                                  {"status", {"", "", c.sent}}, {"media[]", {"foo", "image/png", pngBytes}}}));
    }
    // A text that holds the boundary word is sent with another boundary.
    recorder->events.clear();
    client->sendUpdate("--mime_content_boundary--", png);
    ASSERT_TRUE(waitForReports(1));
    const Seen last = requests().back();
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_EQ(last.contentType.rfind(prefix, 0), 0u);
    const std::string boundary = last.contentType.substr(prefix.size());
    // A text containing the default boundary gets a different boundary, and the service still
    // reads both parts intact.
    EXPECT_NE(boundary, "mime_content_boundary");
    EXPECT_EQ(last.parts.at("status").back(), "--mime_content_boundary--");
    EXPECT_EQ(last.parts.at("media[]").back(), pngBytes);

    // A text update afterwards goes to the standard address again; no picture sends nothing.
    client->sendUpdate("plain");
    // The boundary case left one "tweeted" in the list, so the next report brings the total to 2.
    ASSERT_TRUE(waitForReports(2));
    EXPECT_EQ(requests().back().target, "/1/statuses/update.xml");
    recorder->events.clear();
    const auto before = requests().size();
    // An empty picture fails at once with code 0 and sends no request.
    client->sendUpdate("text", {});
    EXPECT_EQ(recorder->events, std::vector<std::string>{"failed 0"});
    EXPECT_EQ(requests().size(), before);
}

TEST_F(TesmoraTwitterTest, FailedUpdatesAlertAndKeepTheLogin) {
    logIn();
    struct Case {
        int status;
        std::string title;
    };
    // No status clears the login: even a 401 on an update, from a revoked token, keeps the stored
    // token.
    const Case cases[] = {{403, "Tweet Rejected"},
                          {503, "Twitter Over Capacity"},
                          {401, "Authentication Failed"},  // a revoked token
                          {500, "Error"},
                          {302, "Error"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        recorder->events.clear();
        recorder->alerts.clear();
        answer(c.status, "<error/>");
        client->sendUpdate("again");
        ASSERT_TRUE(waitForReports(1));
        ASSERT_EQ(recorder->alerts.size(), 1u);
        EXPECT_EQ(recorder->alerts[0].title, c.title);
        EXPECT_TRUE(client->tweeting());
        EXPECT_TRUE(client->hasAccessToken());
        EXPECT_EQ(platform::SecretStore::shared().get("OAUTH_Tesmora_token_KEY"), "111-tok");
    }
    // The alerts are cleared in each loop, so this is the alert for the last case, 302. It shows
    // the generic posting message.
    EXPECT_EQ(recorder->alerts[0].message, "An error occurred while posting on Twitter. Please try again later.");

    // No connection: the "Error" alert.
    auto s = settings();
    // A closed port makes the connection fail outright, with no HTTP status.
    s.apiBase = closedPortURL("/1");
    auto offline = std::make_shared<TesmoraTwitter>(s, recorder);
    // The token logIn stored is read from the secret store by this second client.
    ASSERT_TRUE(offline->loadSavedCredentials());
    recorder->alerts.clear();
    offline->sendUpdate("hello");
    ASSERT_TRUE(pumpUntil([&] { return !recorder->alerts.empty(); }));
    EXPECT_EQ(recorder->alerts[0].title, "Error");
    EXPECT_EQ(recorder->alerts[0].code, 0);
}

TEST_F(TesmoraTwitterTest, TheStoredLoginCountsOnlyForItsUser) {
    auto& defaults = platform::UserDefaults::standard();
    auto& secrets = platform::SecretStore::shared();
    auto storeToken = [&] {
        secrets.set("OAUTH_Tesmora_token_KEY", "k");
        secrets.set("OAUTH_Tesmora_token_SECRET", "s");
    };
    struct Case {
        const char* name;
        std::optional<std::string> username, owner;
        bool token;
        bool loads;
        std::optional<std::string> usernameAfter;
    };
    // Trace "another user's token": user "ann" and owner "bob" differ, so nothing loads and the
    // name stays "ann". With no owner recorded, the token loads for whatever user is set. With an
    // owner but no user name, it does not load.
    const Case cases[] = {
        {"own token", "ann", "ann", true, true, "ann"},
        {"another user's token", "ann", "bob", true, false, "ann"},
        {"token without owner", "ann", std::nullopt, true, true, "ann"},
        {"owner but no user name", std::nullopt, "ann", true, false, std::nullopt},
        {"cleared user name", "", std::nullopt, true, true, std::nullopt},
        {"no token", "ann", "ann", false, false, "ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwitterLoginKeys keys = kKeys;
        // Clearing before each case stops one case's token or owner from reaching the next.
        TesmoraTwitter::clearSavedCredentials(keys);
        // Removed as well, because clearing leaves the user name as an empty string rather than
        // removing it.
        defaults.removeObjectForKey("twitter_username");
        if (c.username) defaults.setString("twitter_username", *c.username);
        if (c.owner) defaults.setString("twitter_token_username", *c.owner);
        if (c.token) storeToken();
        auto fresh = makeClient();
        EXPECT_EQ(fresh->loadSavedCredentials(), c.loads);
        EXPECT_EQ(fresh->username(), c.usernameAfter);
        EXPECT_EQ(fresh->hasAccessToken(), c.loads);
    }

    // Clearing forgets everything, in this run and the next.
    storeToken();
    defaults.setString("twitter_username", "ann");
    TesmoraTwitter::clearSavedCredentials(kKeys);
    // An empty user name left behind this way still lets a token load, but username() then reports
    // none, as the "cleared user name" case shows.
    EXPECT_EQ(defaults.stringForKey("twitter_username"), "");
    EXPECT_FALSE(defaults.stringForKey("twitter_token_username"));
    // Every field the client knows is removed from the secret store, not just KEY and SECRET.
    for (const char* field : TesmoraTwitter::kTokenFields)
        EXPECT_FALSE(secrets.get(std::string("OAUTH_Tesmora_token_") + field)) << field;
    auto after = makeClient();
    EXPECT_FALSE(after->loadSavedCredentials());
    EXPECT_FALSE(after->username());
}

// A token an earlier version kept in the user defaults moves to the secret store.
TEST_F(TesmoraTwitterTest, AClearTextTokenInTheDefaultsIsMovedToTheSecretStore) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("twitter_username", "ann");
    defaults.setString("OAUTH_Tesmora_token_KEY", "old-key");
    defaults.setString("OAUTH_Tesmora_token_SECRET", "old-secret");
    // The creation time is a number in the defaults, and it is moved too.
    defaults.setDouble("OAUTH_Tesmora_token_CREATED", 1300000000);
    defaults.synchronize();
    EXPECT_TRUE(client->loadSavedCredentials());
    auto& secrets = platform::SecretStore::shared();
    EXPECT_EQ(secrets.get("OAUTH_Tesmora_token_KEY"), "old-key");
    EXPECT_EQ(secrets.get("OAUTH_Tesmora_token_SECRET"), "old-secret");
    EXPECT_TRUE(secrets.get("OAUTH_Tesmora_token_CREATED"));
    const std::string stored = defaultsFileText();
    EXPECT_EQ(stored.find("old-key"), std::string::npos);
    EXPECT_EQ(stored.find("old-secret"), std::string::npos);
    // No entry with the token prefix is left in the defaults file.
    EXPECT_EQ(stored.find("OAUTH_"), std::string::npos);
    // The signed requests use it.
    {
        std::lock_guard lock(mutex);
        // The fake service must now check signatures with the moved secret.
        tokenSecret = "old-secret";
    }
    client->sendUpdate("hi");
    ASSERT_TRUE(waitForReports(1));
    EXPECT_TRUE(requests().back().signatureHolds);
    EXPECT_EQ(requests().back().oauth["oauth_token"], "old-key");
}

TEST_F(TesmoraTwitterTest, AClientWithoutSettingsOrHttpsAddressesIsNotSetUp) {
    // Each variant removes a required setting, or gives an upload or token address that is plain
    // http rather than https.
    auto variants = std::vector<std::function<void(TwitterSettings&)>>{
        [](TwitterSettings& s) { s.consumerKey.clear(); },
        [](TwitterSettings& s) { s.consumerSecret.clear(); },
        [](TwitterSettings& s) { s.apiBase.clear(); },
        [](TwitterSettings& s) { s.uploadBase = "http://upload.example/1"; },
        [](TwitterSettings& s) { s.accessTokenURL = "http://api.example/oauth/access_token"; },
    };
    for (std::size_t i = 0; i < variants.size(); ++i) {
        auto s = settings();
        variants[i](s);
        auto other = std::make_shared<TesmoraTwitter>(s, recorder);
        EXPECT_FALSE(other->isSetUp()) << i;
        recorder->events.clear();
        other->credentialWithUsername("ann", "pw");
        // The failure is reported at once, without pumping, and with code 0.
        EXPECT_EQ(recorder->events, std::vector<std::string>{"failed 0"}) << i;
    }
    EXPECT_TRUE(requests().empty());
    // A base without a scheme is reached over https.
    EXPECT_EQ(TesmoraTwitter::addressFor("api.example/1", "statuses/update.xml"),
              "https://api.example/1/statuses/update.xml");
    EXPECT_EQ(TesmoraTwitter::addressFor("https://up.example/1/", "x"), "https://up.example/1/x");
}

}  // namespace
}  // namespace tesmora::test
