#pragma once
// The client of the cloud storage: the session (the account link made in the browser, whose
// answer comes back as a return URL, and the tokens it gives) and the upload clients that put a
// local file into the application's folder on the storage.
//
//   auto session = std::make_shared<CloudStorageSession>(settings);
//   session->setDelegate(appDelegate);                // authorisation failures, link results
//   session->setNetworkDelegate(appDelegate);         // each request started and stopped
//   if (!session->isLinked()) session->link();        // opens the login page in another program
//   ... the return URL arrives: session->handleOpenURL(url) -> sessionDidLinkUserId(...)
//   auto client = std::make_shared<CloudStorageClient>(session);
//   client->setDelegate(appDelegate);
//   client->uploadFile("history-20240101-120000.zip", "/", std::nullopt, localPath);
//   ... restClientUploadedFile(...) or restClientUploadFileFailedWithError(...)
//
// The login: the authorisation page is asked for a code ("response_type=code") with a fresh
// state value; the return URL "db-<key>://1/connect?code=...&state=..." is taken only with the
// state of the link that waits; the code is then traded for tokens at the token address (the
// application key and secret in the Basic authorisation header). Tokens, their expiry and the
// account's identifier are kept in the secret store only (never in the user defaults, never in
// the log); an expired token is renewed with the refresh token before a request; a token the
// service refuses (status 401, or a refresh it refuses) ends the link and the delegate is told,
// so that the user can link the account again. Everything travels over https.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Expected.h"
#include "platform/net/Http.h"

namespace platform {
class SecretStore;
}

namespace platform::services {

class CloudStorageSession;
class CloudStorageClient;

struct CloudStorageSettings {
    std::string appKey;      // the application's key; empty: not set up
    std::string appSecret;   // the application's secret (sent to the token address only)
    std::string webURL;      // scheme and host of the authorisation page
    std::string apiURL;      // scheme and host of the token address
    std::string contentURL;  // scheme and host of the upload address
    // The secret-store entry that keeps the account's tokens ("" keeps them in memory only).
    std::string credentialsKey;
};

// What the session keeps of a linked account.
struct CloudStorageCredentials {
    std::string userId;
    std::string accessToken;
    std::string refreshToken;  // "" when the service gave none
    double expiresAt = 0;      // seconds since 1970; 0: the token does not expire
};

class CloudStorageSessionDelegate {
public:
    virtual ~CloudStorageSessionDelegate() = default;
    // The service refused the account's token: the link is gone; the user may link it again.
    virtual void sessionDidReceiveAuthorizationFailure(CloudStorageSession& session, const std::string& userId) = 0;
    // A link whose return URL the session took is complete (its tokens are stored).
    virtual void sessionDidLinkUserId(CloudStorageSession& session, const std::string& userId) {
        (void)session;
        (void)userId;
    }
    // A link whose return URL the session took could not be completed.
    virtual void sessionDidFailToLink(CloudStorageSession& session, const Error& error) {
        (void)session;
        (void)error;
    }
};

// Told of every network request of the session and its clients (for the activity indicator).
class CloudStorageNetworkDelegate {
public:
    virtual ~CloudStorageNetworkDelegate() = default;
    virtual void networkRequestStarted() = 0;
    virtual void networkRequestStopped() = 0;
};

class CloudStorageSession : public std::enable_shared_from_this<CloudStorageSession> {
public:
    static constexpr double kRequestTimeoutSeconds = 30;
    // A token with less than this left is renewed before it is used.
    static constexpr double kRenewMarginSeconds = 60;
    static constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;

    // Reads the stored account from `secrets` (the current configuration's store when null).
    explicit CloudStorageSession(CloudStorageSettings settings, SecretStore* secrets = nullptr);
    virtual ~CloudStorageSession();
    CloudStorageSession(const CloudStorageSession&) = delete;
    CloudStorageSession& operator=(const CloudStorageSession&) = delete;

    // The session the upload clients of the application use.
    static std::shared_ptr<CloudStorageSession> sharedSession();
    static void setSharedSession(std::shared_ptr<CloudStorageSession> session);

    // Key, secret and the three addresses are given, the addresses https.
    bool isSetUp() const;
    const CloudStorageSettings& settings() const { return settings_; }

    std::shared_ptr<CloudStorageSessionDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CloudStorageSessionDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<CloudStorageNetworkDelegate> networkDelegate() const { return networkDelegate_.lock(); }
    void setNetworkDelegate(std::weak_ptr<CloudStorageNetworkDelegate> d) { networkDelegate_ = std::move(d); }

    // An account is linked (its tokens are kept).
    virtual bool isLinked() const;
    // The linked accounts' identifiers (one at most).
    std::vector<std::string> userIds() const;
    const std::optional<CloudStorageCredentials>& credentials() const { return credentials_; }
    // A return URL was taken and the token request runs.
    bool isLinking() const { return linkTransfer_ != nullptr; }
    // A link waits for its return URL.
    bool isAwaitingReturn() const { return !linkState_.empty(); }

    // "db-<key>://1/connect"
    std::string redirectURI() const;
    std::string authorizeURL(const std::string& state) const;
    // Opens the authorisation page in another program with a fresh state value. Fails when not
    // set up or when no program opened it.
    Expected<void> link();
    // A new link for an account whose token the service refused.
    Expected<void> linkUserId(const std::string& userId);
    // The return URL of the link: true when it carries the state of the link that waits and a
    // code, and the token request was started (its outcome: sessionDidLinkUserId or
    // sessionDidFailToLink). An error answer ends the waiting link and is refused (false), as is
    // a URL of another scheme or state (which changes nothing).
    virtual bool handleOpenURL(const std::string& url);
    // Forgets the account and its stored tokens.
    void unlinkAll();

    // --- for the clients
    // The account's token, renewed first when it has expired: `done` runs on the main run loop
    // (at once when no renewal is needed) with the token and the account, or an error: Permission
    // (not linked, or the service refused the renewal: the link has ended), Network or Timeout.
    using TokenCallback = std::function<void(Expected<CloudStorageCredentials>)>;
    void withAccessToken(TokenCallback done);
    // The service refused the account's token: when it is the token in use, the link ends and
    // the delegate is told (once; a later refusal of a token already dropped changes nothing).
    void authorizationFailed(const std::string& userId, const std::string& refusedToken);
    // A request of the session or its clients starts; the network delegate hears the stop when
    // the returned object goes.
    std::shared_ptr<void> beginNetworkRequest();

    double requestTimeout() const { return timeout_; }
    void setRequestTimeout(double seconds) { timeout_ = seconds; }

private:
    SecretStore& secrets() const;
    void storeCredentials(std::optional<CloudStorageCredentials> credentials);
    net::Request tokenRequest(const std::vector<std::pair<std::string, std::string>>& fields) const;
    void linkAnswered(Expected<net::Response> answer);
    void renewalAnswered(Expected<net::Response> answer, const std::string& renewedToken);
    void finishRenewal(const Expected<CloudStorageCredentials>& result);

    CloudStorageSettings settings_;
    SecretStore* secrets_;
    std::weak_ptr<CloudStorageSessionDelegate> delegate_;
    std::weak_ptr<CloudStorageNetworkDelegate> networkDelegate_;
    std::optional<CloudStorageCredentials> credentials_;
    std::string linkState_;
    std::shared_ptr<net::Transfer> linkTransfer_;
    std::shared_ptr<net::Transfer> renewal_;
    std::vector<TokenCallback> waitingForToken_;
    double timeout_ = kRequestTimeoutSeconds;
};

// What the service tells of an uploaded file.
struct CloudStorageMetadata {
    std::string name;         // the file's name on the storage (it may differ from the one asked for)
    std::string pathDisplay;  // its path in the application's folder
    std::string id;
    std::string rev;
    std::uint64_t size = 0;
};

// A failed upload: the code is the service's HTTP status (401: the account's token was
// refused), or one of the negative codes below.
struct CloudStorageError {
    static constexpr int kNetwork = -1001;          // no connection, or the transfer broke off
    static constexpr int kTimeout = -1002;          // the transfer ran out of time
    static constexpr int kMalformedAnswer = -1003;  // a success that does not describe the file
    static constexpr int kUnauthorized = 401;
    int code = kNetwork;
    std::string message;
    std::string destinationPath;  // the path the file was to have on the storage
    std::string sourcePath;       // the local file
};

class CloudStorageClientDelegate {
public:
    virtual ~CloudStorageClientDelegate() = default;
    virtual void restClientUploadedFile(CloudStorageClient& client, const std::string& destPath,
                                        const std::string& srcPath, const CloudStorageMetadata& metadata) = 0;
    virtual void restClientUploadFileFailedWithError(CloudStorageClient& client, const CloudStorageError& error) = 0;
    // The share of the file sent so far (0 to 1).
    virtual void restClientUploadProgress(CloudStorageClient& client, double progress, const std::string& destPath,
                                          const std::string& srcPath) {
        (void)client;
        (void)progress;
        (void)destPath;
        (void)srcPath;
    }
};

// One upload at a time; a client that goes away cancels its upload (no report follows).
class CloudStorageClient : public std::enable_shared_from_this<CloudStorageClient> {
public:
    static constexpr double kUploadTimeoutSeconds = 600;
    // The largest file sent in one request.
    static constexpr std::uintmax_t kMaxUploadBytes = 150ull * 1024 * 1024;

    explicit CloudStorageClient(std::shared_ptr<CloudStorageSession> session);
    ~CloudStorageClient();
    CloudStorageClient(const CloudStorageClient&) = delete;
    CloudStorageClient& operator=(const CloudStorageClient&) = delete;

    const std::shared_ptr<CloudStorageSession>& session() const { return session_; }
    std::shared_ptr<CloudStorageClientDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CloudStorageClientDelegate> d) { delegate_ = std::move(d); }

    // Starts uploading the local file as `fileName` into the folder `toPath` ("/" is the root of
    // the application's folder) as a new file (no parent revision: a name in use gets a new one
    // from the service). The outcome reaches the delegate. Fails at once (nothing is reported
    // later) when the session is not set up or not linked, an upload runs, the name is not a
    // plain file name, or the file cannot be read or is too large.
    Expected<void> uploadFile(const std::string& fileName, const std::string& toPath,
                              const std::optional<std::string>& parentRev, const std::filesystem::path& fromPath);
    bool isUploading() const { return uploading_; }
    // Stops the running upload; no report follows.
    void cancelAllRequests();

    // "/a/b" + "c.zip" -> "/a/b/c.zip"
    static std::string destinationPath(const std::string& toPath, const std::string& fileName);
    // The upload request's argument header value (JSON with every non-ASCII character escaped).
    static std::string uploadArgument(const std::string& destinationPath, const std::optional<std::string>& parentRev);

    void setTimeout(double seconds) { timeout_ = seconds; }

private:
    void send(const CloudStorageCredentials& credentials, std::string bytes);
    void answered(Expected<net::Response> answer, const CloudStorageCredentials& used);
    void fail(int code, const std::string& message);

    std::shared_ptr<CloudStorageSession> session_;
    std::weak_ptr<CloudStorageClientDelegate> delegate_;
    bool uploading_ = false;
    int generation_ = 0;
    std::string destPath_;
    std::string srcPath_;
    std::optional<std::string> parentRev_;
    std::shared_ptr<net::Transfer> transfer_;
    double timeout_ = kUploadTimeoutSeconds;
};

}  // namespace platform::services
