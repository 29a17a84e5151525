// The cloud storage's session and upload client against a fake service on 127.0.0.1: the link in
// the browser and its return URL, the tokens in the secret store, uploads and their failures,
// renewal of an expired token and the new link after the service refused the account.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/foundation/Application.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretStore.h"
#include "platform/services/CloudStorage.h"
#include "platform/services/ServiceLogin.h"
#include "tests/platform/services/LoginServiceTest.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::services;

constexpr const char* kCredentialsKey = "cloud_storage_credentials";

// What the session and its client report.
struct Recorder : CloudStorageSessionDelegate, CloudStorageNetworkDelegate, CloudStorageClientDelegate {
    std::vector<std::string> authorizationFailures;
    std::vector<std::string> linked;
    std::vector<platform::Error> linkFailures;
    int running = 0;
    int started = 0;
    std::vector<CloudStorageMetadata> uploaded;
    std::vector<std::pair<std::string, std::string>> uploadedPaths;  // destination, source
    std::vector<CloudStorageError> failed;
    std::vector<double> progress;

    void sessionDidReceiveAuthorizationFailure(CloudStorageSession&, const std::string& userId) override {
        authorizationFailures.push_back(userId);
    }
    void sessionDidLinkUserId(CloudStorageSession&, const std::string& userId) override { linked.push_back(userId); }
    void sessionDidFailToLink(CloudStorageSession&, const platform::Error& error) override {
        linkFailures.push_back(error);
    }
    void networkRequestStarted() override {
        ++running;
        ++started;
    }
    void networkRequestStopped() override { --running; }
    void restClientUploadedFile(CloudStorageClient&, const std::string& destPath, const std::string& srcPath,
                                const CloudStorageMetadata& metadata) override {
        uploaded.push_back(metadata);
        uploadedPaths.emplace_back(destPath, srcPath);
    }
    void restClientUploadFileFailedWithError(CloudStorageClient&, const CloudStorageError& error) override {
        failed.push_back(error);
    }
    void restClientUploadProgress(CloudStorageClient&, double p, const std::string&, const std::string&) override {
        progress.push_back(p);
    }
    std::size_t reports() const { return uploaded.size() + failed.size(); }
};

httplib::Params formOf(const httplib::Request& req) {
    httplib::Params params;
    httplib::detail::parse_query_text(req.body, params);
    return params;
}

std::string param(const httplib::Params& params, const std::string& name) {
    auto it = params.find(name);
    return it == params.end() ? std::string("<none>") : it->second;
}

class CloudStorageTest : public LoginServiceTest {
protected:
    void SetUp() override {
        LoginServiceTest::SetUp();
        fake.server.Post("/oauth2/token", [this](const httplib::Request& req, httplib::Response& res) {
            const auto form = formOf(req);
            {
                std::lock_guard lock(mutex);
                tokenRequests.push_back({req.get_header_value("Authorization"), form});
            }
            const std::string grant = param(form, "grant_type");
            if (grant == "authorization_code" && param(form, "code") == "good-code") {
                res.set_content(R"({"access_token":"t1","token_type":"bearer","expires_in":14400,)"
                                R"("refresh_token":"r1","account_id":"dbid:AAA","uid":"12345"})",
                                "application/json");
            } else if (grant == "authorization_code") {
                res.status = 400;
                res.set_content(R"({"error":"invalid_grant","error_description":"code doesn't exist"})",
                                "application/json");
            } else {
                std::lock_guard lock(mutex);
                res.status = renewalStatus;
                res.set_content(renewalBody, "application/json");
            }
        });
        fake.server.Post("/2/files/upload", [this](const httplib::Request& req, httplib::Response& res) {
            auto arg = platform::parseJson(req.get_header_value("Dropbox-API-Arg")).valueOr(platform::Json());
            const std::string path = arg.is_object() ? arg.value("path", "") : "";
            {
                std::lock_guard lock(mutex);
                uploads.push_back({req.get_header_value("Authorization"), req.get_header_value("Content-Type"),
                                   req.get_header_value("Dropbox-API-Arg"), req.body});
            }
            if (req.get_header_value("Authorization") == "Bearer refused") {
                res.status = 401;
                res.set_content(
                    R"({"error_summary":"expired_access_token/..","error":{".tag":"expired_access_token"}})",
                    "application/json");
            } else if (path == "/slow.zip") {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                res.set_content(R"({"name":"slow.zip"})", "application/json");
            } else if (path == "/server-error.zip") {
                res.status = 500;
                res.set_content(R"({"error_summary":"internal_error/"})", "application/json");
            } else if (path == "/conflict.zip") {
                res.status = 409;
                res.set_content(R"({"error_summary":"path/insufficient_space/..."})", "application/json");
            } else if (path == "/not-json.zip") {
                res.set_content("<html>welcome</html>", "text/html");
            } else if (path == "/no-name.zip") {
                res.set_content(R"({"id":"id:1","size":3})", "application/json");
            } else if (path == "/escaping-name.zip") {
                res.set_content(R"({"name":"../../escaping-name.zip"})", "application/json");
            } else {
                const std::string name = path.substr(path.rfind('/') + 1);
                const std::string stored = name == "taken.zip" ? "taken (1).zip" : name;
                res.set_content(platform::Json{{"name", stored},
                                               {"path_display", "/" + stored},
                                               {"id", "id:a4ayc_80_OEAAAAAAAAAXw"},
                                               {"rev", "a1c10ce0dd78"},
                                               {"size", req.body.size()}}
                                    .dump(),
                                "application/json");
            }
        });
    }

    CloudStorageSettings settings() const {
        return {"appkey123", "s3cret", fake.base(), fake.base() + "/", fake.base(), kCredentialsKey};
    }
    std::shared_ptr<CloudStorageSession> makeSession() {
        auto s = std::make_shared<CloudStorageSession>(settings(), &secrets);
        s->setDelegate(recorder);
        s->setNetworkDelegate(recorder);
        return s;
    }
    std::shared_ptr<CloudStorageClient> makeClient(const std::shared_ptr<CloudStorageSession>& s) {
        auto c = std::make_shared<CloudStorageClient>(s);
        c->setDelegate(recorder);
        return c;
    }
    // Stores a linked account as an earlier run left it.
    void storeAccount(const std::string& accessToken, double expiresAt, const std::string& refreshToken = "r1") {
        secrets.set(kCredentialsKey, platform::Json{{"user_id", "dbid:AAA"},
                                                    {"access_token", accessToken},
                                                    {"refresh_token", refreshToken},
                                                    {"expires_at", expiresAt}}
                                         .dump());
    }
    fs::path writeFile(const std::string& name, const std::string& contents) {
        const fs::path path = dir.path() / name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    std::vector<std::string> opened() const { return platform::Application::shared().openedURLs(); }

    struct TokenRequest {
        std::string authorization;
        httplib::Params form;
    };
    struct Upload {
        std::string authorization, contentType, argument, body;
    };
    std::vector<TokenRequest> tokenRequestsSeen() {
        std::lock_guard lock(mutex);
        return tokenRequests;
    }
    std::vector<Upload> uploadsSeen() {
        std::lock_guard lock(mutex);
        return uploads;
    }

    TempDir dir;
    platform::SecretStore secrets{dir.path() / "secrets.json"};
    FakeServer fake;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::mutex mutex;
    std::vector<TokenRequest> tokenRequests;
    std::vector<Upload> uploads;
    int renewalStatus = 200;
    std::string renewalBody;
};

TEST_F(CloudStorageTest, TheLinkComesBackThroughTheReturnURLAndItsTokensGoToTheSecretStore) {
    auto session = makeSession();
    ASSERT_TRUE(session->isSetUp());
    EXPECT_FALSE(session->isLinked());
    ASSERT_TRUE(session->link());
    ASSERT_EQ(opened().size(), 1u);
    const std::string page = opened()[0];
    EXPECT_EQ(page.rfind(fake.base() + "/oauth2/authorize?", 0), 0u) << page;
    EXPECT_EQ(queryValue(page, "client_id"), "appkey123");
    EXPECT_EQ(queryValue(page, "response_type"), "code");
    EXPECT_EQ(queryValue(page, "redirect_uri"), "db-appkey123://1/connect");
    const std::string state = queryValue(page, "state");
    EXPECT_EQ(state.size(), 32u);
    EXPECT_EQ(page.find("s3cret"), std::string::npos);  // the secret never goes to the browser

    EXPECT_TRUE(session->handleOpenURL("db-appkey123://1/connect?code=good-code&state=" + state));
    EXPECT_TRUE(session->isLinking());
    ASSERT_TRUE(pumpUntil([&] { return !recorder->linked.empty(); }));
    EXPECT_EQ(recorder->linked, std::vector<std::string>{"dbid:AAA"});
    ASSERT_TRUE(session->isLinked());
    EXPECT_EQ(session->userIds(), std::vector<std::string>{"dbid:AAA"});
    EXPECT_NEAR(session->credentials()->expiresAt, platform::nowSeconds() + 14400, 60);

    // The code was traded with the application's key and secret, for the same return address.
    const auto requests = tokenRequestsSeen();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].authorization, "Basic YXBwa2V5MTIzOnMzY3JldA==");
    EXPECT_EQ(param(requests[0].form, "grant_type"), "authorization_code");
    EXPECT_EQ(param(requests[0].form, "code"), "good-code");
    EXPECT_EQ(param(requests[0].form, "redirect_uri"), "db-appkey123://1/connect");

    // The tokens are in the secret store (mode 0600), and a later session finds the account there.
    const auto onDisk = platform::SecretStore(dir.path() / "secrets.json").get(kCredentialsKey);
    ASSERT_TRUE(onDisk);
    const auto kept = platform::parseJson(*onDisk).valueOr(platform::Json());
    EXPECT_EQ(kept["access_token"], "t1");
    EXPECT_EQ(kept["refresh_token"], "r1");
    EXPECT_EQ(kept["user_id"], "dbid:AAA");
    EXPECT_EQ(fs::status(dir.path() / "secrets.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    auto later = makeSession();
    EXPECT_TRUE(later->isLinked());
    EXPECT_EQ(later->credentials()->accessToken, "t1");
    EXPECT_EQ(recorder->running, 0);
    EXPECT_GT(recorder->started, 0);

    // The state is good for one answer only.
    EXPECT_FALSE(session->handleOpenURL("db-appkey123://1/connect?code=good-code&state=" + state));
    later->unlinkAll();
    EXPECT_FALSE(later->isLinked());
    EXPECT_FALSE(platform::SecretStore(dir.path() / "secrets.json").get(kCredentialsKey));
}

TEST_F(CloudStorageTest, AReturnURLIsTakenOnlyWithTheStateOfTheLinkThatWaits) {
    auto session = makeSession();
    // Before any link: nothing is waited for.
    EXPECT_FALSE(session->handleOpenURL("db-appkey123://1/connect?code=good-code&state=00"));
    ASSERT_TRUE(session->link());
    const std::string first = queryValue(opened().back(), "state");
    ASSERT_TRUE(session->link());
    const std::string state = queryValue(opened().back(), "state");
    ASSERT_NE(first, state);
    const std::string refused[] = {
        "db-appkey123://1/connect?code=good-code",                              // no state
        "db-appkey123://1/connect?code=good-code&state=",                       // an empty one
        "db-appkey123://1/connect?code=good-code&state=" + first,               // an earlier link's
        "db-appkey123://1/connect?code=good-code&state=" + state.substr(1),     // a cut one
        "db-otherkey://1/connect?code=good-code&state=" + state,                // another application's
        "fbappkey123tesmora://1/connect?code=good-code&state=" + state,         // another scheme
        "db-appkey123://1/connect?code=good-code&state=" + state + "&state=x",  // still fine below
    };
    for (std::size_t i = 0; i + 1 < std::size(refused); ++i) {
        EXPECT_FALSE(session->handleOpenURL(refused[i])) << refused[i];
        EXPECT_TRUE(session->isAwaitingReturn()) << refused[i];
    }
    EXPECT_TRUE(tokenRequestsSeen().empty());
    // A repeated parameter counts with its first value.
    EXPECT_TRUE(session->handleOpenURL(refused[std::size(refused) - 1]));
    ASSERT_TRUE(pumpUntil([&] { return session->isLinked(); }));
}

TEST_F(CloudStorageTest, ALinkThatFailsLeavesNoAccount) {
    struct Case {
        const char* name;
        const char* returnQuery;
        bool taken;
        bool failureReported;
    };
    const Case cases[] = {
        {"the user declined", "error=access_denied&error_description=The+user+chose+not+to+give+access", false, false},
        {"no code", "code=", false, false},
        {"a code the service does not know", "code=unknown-code", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->linkFailures.clear();
        auto session = makeSession();
        ASSERT_TRUE(session->link());
        const std::string state = queryValue(opened().back(), "state");
        EXPECT_EQ(session->handleOpenURL(std::string("db-appkey123://1/connect?") + c.returnQuery + "&state=" + state),
                  c.taken);
        EXPECT_FALSE(session->isAwaitingReturn());
        if (c.failureReported) {
            ASSERT_TRUE(pumpUntil([&] { return !recorder->linkFailures.empty(); }));
        }
        EXPECT_FALSE(session->isLinked());
        EXPECT_TRUE(recorder->linked.empty());
        EXPECT_FALSE(secrets.get(kCredentialsKey));
    }
    EXPECT_EQ(recorder->running, 0);
}

TEST_F(CloudStorageTest, MalformedTokenAnswersLeaveNoAccount) {
    struct Case {
        const char* name;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"not JSON", 200, "access_token=t1"},
        {"no token", 200, R"({"token_type":"bearer","account_id":"dbid:AAA"})"},
        {"no account", 200, R"({"access_token":"t1","token_type":"bearer"})"},
        {"another kind of token", 200, R"({"access_token":"t1","token_type":"mac","account_id":"dbid:AAA"})"},
        {"a token with a line break", 200, R"({"access_token":"t1\r\nX-Other: 1","account_id":"dbid:AAA"})"},
        {"a refusal", 503, R"({"error":"temporarily_unavailable"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer tokens;
        tokens.server.Post("/oauth2/token", [&](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            res.set_content(c.body, "application/json");
        });
        auto s = settings();
        s.apiURL = tokens.base();
        auto session = std::make_shared<CloudStorageSession>(s, &secrets);
        session->setDelegate(recorder);
        recorder->linkFailures.clear();
        ASSERT_TRUE(session->link());
        ASSERT_TRUE(
            session->handleOpenURL("db-appkey123://1/connect?code=c&state=" + queryValue(opened().back(), "state")));
        ASSERT_TRUE(pumpUntil([&] { return !recorder->linkFailures.empty(); }));
        EXPECT_FALSE(session->isLinked());
        EXPECT_FALSE(secrets.get(kCredentialsKey));
    }
}

TEST_F(CloudStorageTest, AnUploadSendsTheFileAndReportsTheServicesNameWithProgress) {
    storeAccount("t1", 0);
    auto session = makeSession();
    auto client = makeClient(session);
    const std::string contents(200000, 'z');
    const fs::path file = writeFile("local.zip", contents);
    ASSERT_TRUE(client->uploadFile("taken.zip", "/", std::nullopt, file));
    EXPECT_TRUE(client->isUploading());
    ASSERT_TRUE(pumpUntil([&] { return recorder->reports() > 0; }));
    ASSERT_EQ(recorder->uploaded.size(), 1u) << (recorder->failed.empty() ? "" : recorder->failed[0].message);
    EXPECT_FALSE(client->isUploading());
    // The name the service gave (a file of that name was there already).
    EXPECT_EQ(recorder->uploaded[0].name, "taken (1).zip");
    EXPECT_EQ(recorder->uploaded[0].size, contents.size());
    EXPECT_EQ(recorder->uploadedPaths[0], std::make_pair(std::string("/taken.zip"), file.string()));
    ASSERT_FALSE(recorder->progress.empty());
    EXPECT_DOUBLE_EQ(recorder->progress.back(), 1.0);

    const auto sent = uploadsSeen();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].authorization, "Bearer t1");
    EXPECT_EQ(sent[0].contentType, "application/octet-stream");
    EXPECT_EQ(platform::parseJson(sent[0].argument).valueOr(platform::Json()),
              (platform::Json{{"path", "/taken.zip"}, {"mode", "add"}, {"autorename", true}, {"mute", false}}));
    EXPECT_EQ(sent[0].body, contents);
    EXPECT_EQ(recorder->running, 0);
    EXPECT_TRUE(fs::exists(file));  // the client leaves the local file to its owner
}

TEST_F(CloudStorageTest, UploadFailuresReportTheirCodeAndTheFilesPaths) {
    storeAccount("t1", 0);
    auto session = makeSession();
    struct Case {
        const char* name;
        int code;
        const char* message;  // part of it
    };
    const Case cases[] = {
        {"server-error.zip", 500, "internal_error"},
        {"conflict.zip", 409, "insufficient_space"},
        {"not-json.zip", CloudStorageError::kMalformedAnswer, "does not describe"},
        {"no-name.zip", CloudStorageError::kMalformedAnswer, "does not describe"},
        {"escaping-name.zip", CloudStorageError::kMalformedAnswer, "does not describe"},
    };
    const fs::path file = writeFile("local.zip", "PK");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->failed.clear();
        auto client = makeClient(session);
        ASSERT_TRUE(client->uploadFile(c.name, "/", std::nullopt, file));
        ASSERT_TRUE(pumpUntil([&] { return recorder->reports() > 0; }));
        ASSERT_EQ(recorder->failed.size(), 1u);
        EXPECT_EQ(recorder->failed[0].code, c.code);
        EXPECT_NE(recorder->failed[0].message.find(c.message), std::string::npos) << recorder->failed[0].message;
        EXPECT_EQ(recorder->failed[0].destinationPath, std::string("/") + c.name);
        EXPECT_EQ(recorder->failed[0].sourcePath, file.string());
        EXPECT_TRUE(recorder->uploaded.empty());
        EXPECT_TRUE(session->isLinked());  // only a refused token ends the link
    }
    EXPECT_TRUE(recorder->authorizationFailures.empty());
    EXPECT_EQ(recorder->running, 0);
}

TEST_F(CloudStorageTest, ATimeoutAndAClosedPortAreReportedAsSuch) {
    storeAccount("t1", 0);
    auto session = makeSession();
    const fs::path file = writeFile("local.zip", "PK");
    auto client = makeClient(session);
    client->setTimeout(0.3);
    ASSERT_TRUE(client->uploadFile("slow.zip", "/", std::nullopt, file));
    ASSERT_TRUE(pumpUntil([&] { return recorder->reports() > 0; }));
    ASSERT_EQ(recorder->failed.size(), 1u);
    EXPECT_EQ(recorder->failed[0].code, CloudStorageError::kTimeout);
    EXPECT_EQ(recorder->failed[0].destinationPath, "/slow.zip");

    auto s = settings();
    s.contentURL = closedPortURL("");
    auto closed = std::make_shared<CloudStorageSession>(s, &secrets);
    auto other = makeClient(closed);
    ASSERT_TRUE(other->uploadFile("closed.zip", "/", std::nullopt, file));
    ASSERT_TRUE(pumpUntil([&] { return recorder->reports() > 1; }));
    EXPECT_EQ(recorder->failed[1].code, CloudStorageError::kNetwork);
    EXPECT_EQ(recorder->failed[1].destinationPath, "/closed.zip");
}

TEST_F(CloudStorageTest, ARefusedTokenEndsTheLinkOnceAndTheUploadFailsWith401) {
    storeAccount("refused", 0);
    auto session = makeSession();
    const fs::path file = writeFile("local.zip", "PK");
    auto first = makeClient(session);
    auto second = makeClient(session);
    ASSERT_TRUE(first->uploadFile("a.zip", "/", std::nullopt, file));
    ASSERT_TRUE(second->uploadFile("b.zip", "/", std::nullopt, file));
    ASSERT_TRUE(pumpUntil([&] { return recorder->reports() == 2; }));
    ASSERT_EQ(recorder->failed.size(), 2u);
    for (const auto& failure : recorder->failed) EXPECT_EQ(failure.code, CloudStorageError::kUnauthorized);
    // The two refusals of the same token end the link once: one new link is asked for.
    EXPECT_EQ(recorder->authorizationFailures, std::vector<std::string>{"dbid:AAA"});
    EXPECT_FALSE(session->isLinked());
    EXPECT_FALSE(secrets.get(kCredentialsKey));
    // A new upload cannot start until the account is linked again.
    auto third = makeClient(session);
    auto started = third->uploadFile("c.zip", "/", std::nullopt, file);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().kind, platform::Error::Kind::Permission);
}

TEST_F(CloudStorageTest, AnExpiredTokenIsRenewedBeforeTheUpload) {
    storeAccount("old", platform::nowSeconds() - 10);
    renewalBody = R"({"access_token":"t2","token_type":"bearer","expires_in":14400})";
    auto session = makeSession();
    const fs::path file = writeFile("local.zip", "PK");
    auto first = makeClient(session);
    auto second = makeClient(session);
    ASSERT_TRUE(first->uploadFile("a.zip", "/", std::nullopt, file));
    ASSERT_TRUE(second->uploadFile("b.zip", "/", std::nullopt, file));
    ASSERT_TRUE(pumpUntil([&] { return recorder->reports() == 2; }));
    EXPECT_EQ(recorder->uploaded.size(), 2u);
    // One renewal served both uploads.
    const auto renewals = tokenRequestsSeen();
    ASSERT_EQ(renewals.size(), 1u);
    EXPECT_EQ(param(renewals[0].form, "grant_type"), "refresh_token");
    EXPECT_EQ(param(renewals[0].form, "refresh_token"), "r1");
    for (const auto& upload : uploadsSeen()) EXPECT_EQ(upload.authorization, "Bearer t2");
    // The new token is kept; the refresh token stays.
    auto stored = platform::parseJson(*secrets.get(kCredentialsKey)).valueOr(platform::Json());
    EXPECT_EQ(stored["access_token"], "t2");
    EXPECT_EQ(stored["refresh_token"], "r1");
    EXPECT_NEAR(stored["expires_at"].get<double>(), platform::nowSeconds() + 14400, 60);
    EXPECT_EQ(recorder->running, 0);
}

TEST_F(CloudStorageTest, ARefusedRenewalAsksForANewLink) {
    storeAccount("old", platform::nowSeconds() - 10);
    renewalStatus = 400;
    renewalBody = R"({"error":"invalid_grant","error_description":"refresh token is invalid or revoked"})";
    auto session = makeSession();
    auto client = makeClient(session);
    ASSERT_TRUE(client->uploadFile("a.zip", "/", std::nullopt, writeFile("local.zip", "PK")));
    ASSERT_TRUE(pumpUntil([&] { return recorder->reports() == 1; }));
    ASSERT_EQ(recorder->failed.size(), 1u);
    EXPECT_EQ(recorder->failed[0].code, CloudStorageError::kUnauthorized);
    EXPECT_EQ(recorder->authorizationFailures, std::vector<std::string>{"dbid:AAA"});
    EXPECT_TRUE(uploadsSeen().empty());
    EXPECT_FALSE(session->isLinked());

    // Without a refresh token an expired token asks for the new link at once.
    storeAccount("old", platform::nowSeconds() - 10, "");
    auto plain = makeSession();
    auto other = makeClient(plain);
    ASSERT_TRUE(other->uploadFile("b.zip", "/", std::nullopt, writeFile("local.zip", "PK")));
    ASSERT_TRUE(pumpUntil([&] { return recorder->reports() == 2; }));
    EXPECT_EQ(recorder->failed[1].code, CloudStorageError::kUnauthorized);
    EXPECT_EQ(recorder->authorizationFailures.size(), 2u);
    EXPECT_EQ(tokenRequestsSeen().size(), 1u);
}

TEST_F(CloudStorageTest, UploadsThatCannotStartFailAtOnceAndReportNothing) {
    const fs::path file = writeFile("local.zip", "PK");
    auto unlinked = makeSession();
    EXPECT_EQ(makeClient(unlinked)->uploadFile("a.zip", "/", std::nullopt, file).error().kind,
              platform::Error::Kind::Permission);
    storeAccount("t1", 0);
    auto session = makeSession();
    auto client = makeClient(session);
    for (const char* name : {"", "..", "a/b.zip", "line\nbreak.zip"})
        EXPECT_EQ(client->uploadFile(name, "/", std::nullopt, file).error().kind, platform::Error::Kind::Invalid)
            << name;
    EXPECT_FALSE(client->uploadFile("a.zip", "/", std::nullopt, dir.path() / "missing.zip"));
    EXPECT_FALSE(client->uploadFile("a.zip", "/", std::nullopt, dir.path()));  // a folder
    ASSERT_TRUE(client->uploadFile("a.zip", "/", std::nullopt, file));
    EXPECT_FALSE(client->uploadFile("b.zip", "/", std::nullopt, file));  // one upload at a time
    ASSERT_TRUE(pumpUntil([&] { return recorder->reports() == 1; }));
    EXPECT_EQ(recorder->uploaded.size(), 1u);
    EXPECT_EQ(uploadsSeen().size(), 1u);

    // A client that goes away takes its upload with it; no report follows.
    auto gone = makeClient(session);
    ASSERT_TRUE(gone->uploadFile("slow.zip", "/", std::nullopt, file));
    gone.reset();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(pumpUntil([&] { return recorder->running == 0; }, 5));
    EXPECT_EQ(recorder->reports(), 1u);
}

TEST_F(CloudStorageTest, AServiceWithoutKeysOrWithPlainHttpIsNotSetUp) {
    struct Case {
        const char* name;
        std::function<void(CloudStorageSettings&)> change;
    };
    const Case cases[] = {
        {"no key", [](CloudStorageSettings& s) { s.appKey.clear(); }},
        {"no secret", [](CloudStorageSettings& s) { s.appSecret.clear(); }},
        {"a key that is not one", [](CloudStorageSettings& s) { s.appKey = "key&x=1"; }},
        {"no upload address", [](CloudStorageSettings& s) { s.contentURL.clear(); }},
        {"plain http elsewhere", [](CloudStorageSettings& s) { s.apiURL = "http://storage.example"; }},
    };
    storeAccount("t1", 0);
    const fs::path file = writeFile("local.zip", "PK");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = settings();
        c.change(s);
        auto session = std::make_shared<CloudStorageSession>(s, &secrets);
        EXPECT_FALSE(session->isSetUp());
        EXPECT_EQ(session->link().error().kind, platform::Error::Kind::Unavailable);
        EXPECT_EQ(makeClient(session)->uploadFile("a.zip", "/", std::nullopt, file).error().kind,
                  platform::Error::Kind::Unavailable);
    }
    EXPECT_TRUE(opened().empty());
    // Plain http to this machine only while tests allow it.
    allowLoopbackHttpLoginsForTesting(false);
    EXPECT_FALSE(makeSession()->isSetUp());
    auto s = settings();
    s.webURL = s.apiURL = s.contentURL = "https://storage.example";
    EXPECT_TRUE(std::make_shared<CloudStorageSession>(s, &secrets)->isSetUp());
}

}  // namespace
}  // namespace tesmora::test
