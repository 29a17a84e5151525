#pragma once
// The client of the social network: the login in the browser (the service's login dialog is
// opened in another program and its answer comes back as a return URL), the session's access
// token and its expiry, the extension of a token that is about to expire, the logout, and
// requests to the service's graph interface with the session's token.
//
//   auto client = std::make_shared<SocialNetworkClient>(settings, sessionDelegate);
//   client->setAccessToken(storedToken, storedExpiry);       // a session kept from earlier
//   if (!client->isSessionValid()) client->authorize({"publish_stream", "user_photos"});
//   ... the return URL arrives:  client->handleOpenURL(url) -> socialNetworkDidLogin()
//   client->requestWithGraphPath("me/feed", {{"message", text}}, "POST", [](auto answer) {...});
//
// The login's return URL is taken only with the state value this client sent for the login
// that is waiting; tokens travel only over https; the client keeps no token on disk itself
// (its session delegate stores them) and writes none to the log.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Expected.h"
#include "platform/net/Http.h"

namespace platform {
class Json;
}  // namespace platform

namespace platform::services {

// The session callbacks, on the main run loop.
class SocialNetworkSessionDelegate {
public:
    virtual ~SocialNetworkSessionDelegate() = default;
    // The login succeeded: the client holds the new token and its expiry.
    virtual void socialNetworkDidLogin() {}
    // The login failed or the user cancelled it.
    virtual void socialNetworkDidNotLogin(bool cancelled) { (void)cancelled; }
    // The token was extended (the client holds the new values too).
    virtual void socialNetworkDidExtendToken(const std::string& accessToken, double expiresAt) {
        (void)accessToken;
        (void)expiresAt;
    }
    virtual void socialNetworkDidLogout() {}
    // The service no longer accepts the token (it expired or was revoked): the client dropped it.
    virtual void socialNetworkSessionInvalidated() {}
};

struct SocialNetworkSettings {
    std::string appID;            // the application's identifier at the service; empty: not set up
    std::string urlSchemeSuffix;  // the return URL's scheme is "fb" + appID + this suffix
    std::string dialogURL;        // scheme and host of the login dialog (https)
    std::string graphURL;         // scheme and host of the graph interface (https)
};

class SocialNetworkClient : public std::enable_shared_from_this<SocialNetworkClient> {
public:
    static constexpr double kRequestTimeoutSeconds = 30;
    // A valid token with less than this left is extended by extendAccessTokenIfNeeded.
    static constexpr double kExtendWithinSeconds = 24 * 3600;
    // The expiry of a token the service gives without one.
    static constexpr double kNeverExpires = 64092211200;  // the year 4001
    // The graph interface's error code of a token it no longer accepts.
    static constexpr int kInvalidTokenErrorCode = 190;
    static constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;

    SocialNetworkClient(SocialNetworkSettings settings, std::weak_ptr<SocialNetworkSessionDelegate> delegate);
    virtual ~SocialNetworkClient();
    SocialNetworkClient(const SocialNetworkClient&) = delete;
    SocialNetworkClient& operator=(const SocialNetworkClient&) = delete;

    // The identifier and both addresses are given, and the addresses are https.
    bool isSetUp() const;
    const SocialNetworkSettings& settings() const { return settings_; }

    std::shared_ptr<SocialNetworkSessionDelegate> sessionDelegate() const { return delegate_.lock(); }
    void setSessionDelegate(std::weak_ptr<SocialNetworkSessionDelegate> d) { delegate_ = std::move(d); }

    const std::string& accessToken() const { return accessToken_; }
    // Seconds since 1970 (0 without a token).
    double expirationDate() const { return expirationDate_; }
    void setAccessToken(std::string token, double expiresAt);
    // A token that has not expired (by the wall clock).
    bool isSessionValid() const;

    // The return URL the login dialog is asked to come back to: "fb<appID><suffix>://authorize".
    std::string redirectURI() const;
    // The login dialog's address for the permissions and a state value.
    std::string authorizeURL(const std::vector<std::string>& permissions, const std::string& state) const;
    // Opens the login dialog in another program. Not set up, or no program opened it: the
    // delegate hears socialNetworkDidNotLogin(false) at once and the error comes back.
    Expected<void> authorize(const std::vector<std::string>& permissions);
    // A login is waiting for its return URL.
    bool isAuthorizing() const { return !loginState_.empty(); }
    // A return URL of the login: taken (true) only when it carries the state of the login that
    // waits; it then ends that login with socialNetworkDidLogin (a token), or
    // socialNetworkDidNotLogin (an error answer, cancelled when the user denied it, or an answer
    // without a usable token). Anything else is refused and changes nothing.
    virtual bool handleOpenURL(const std::string& url);

    // Asks the service for a longer-lived token when the session is valid and expires within
    // kExtendWithinSeconds; the answer arrives as socialNetworkDidExtendToken (or
    // socialNetworkSessionInvalidated). False when no request was started.
    bool extendAccessTokenIfNeeded();
    bool shouldExtendAccessToken() const;

    // Drops the token (and asks the service, in the background, to revoke it); then
    // socialNetworkDidLogout.
    void logout();

    // A request to the graph interface with the session's token ("me/feed", form fields, "GET"
    // or "POST" or "DELETE"). `done` gets the answer's JSON, or an error: Unavailable (not set
    // up or no valid session), Network, Timeout, Permission (the service refused the session's
    // token), Failed (any other error of the service; its message), Corrupt (an answer that is
    // not JSON). A token the service refuses also ends the session
    // (socialNetworkSessionInvalidated).
    using GraphCompletion = std::function<void(Expected<platform::Json>)>;
    std::shared_ptr<net::Transfer> requestWithGraphPath(const std::string& path,
                                                        const std::vector<std::pair<std::string, std::string>>& params,
                                                        const std::string& httpMethod, GraphCompletion done);
    // A file sent with the fields of a POST: the request's body is then multipart form data.
    struct GraphFile {
        std::string field;  // the name of its part
        std::string fileName;
        std::string contentType;
        std::string data;
    };
    std::shared_ptr<net::Transfer> uploadWithGraphPath(const std::string& path,
                                                       const std::vector<std::pair<std::string, std::string>>& params,
                                                       const GraphFile& file, GraphCompletion done);

    void setRequestTimeout(double seconds) { timeout_ = seconds; }

private:
    // The request for a path of the graph interface with the session's token and the method, or
    // the error that keeps it from being sent.
    Expected<net::Request> graphRequest(const std::string& path, const std::string& httpMethod) const;
    std::shared_ptr<net::Transfer> startGraphRequest(net::Request request, GraphCompletion done);
    void invalidateSession();
    // The service's error in an answer (its code and message), if any.
    static std::optional<std::pair<int, std::string>> serviceError(const platform::Json& answer);

    SocialNetworkSettings settings_;
    std::weak_ptr<SocialNetworkSessionDelegate> delegate_;
    std::string accessToken_;
    double expirationDate_ = 0;
    std::string loginState_;
    std::shared_ptr<net::Transfer> extension_;
    double timeout_ = kRequestTimeoutSeconds;
};

}  // namespace platform::services
