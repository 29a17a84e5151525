#pragma once
// The micro-blogging client of the tweet composer: the xAuth login with user name and password,
// the access token it gives (kept in the secret store, never in the user defaults or the log),
// status updates with and without a PNG picture, and the alert that fits each failure. Every
// request is signed with OAuth 1.0a (HMAC-SHA1) and goes over https.
//
//   auto twitter = std::make_shared<TesmoraTwitter>(settings, composer);
//   bool loggedIn = twitter->loadSavedCredentials();
//   if (!loggedIn) twitter->credentialWithUsername(name, password);   // -> AuthenticationSucceeded
//   twitter->sendUpdate(text);              // -> RequestSucceeded(client, tweeting = true)
//   twitter->sendUpdate(text, pngBytes);    // multipart, to the upload address
//
// The answers come on the main run loop through TwitterDelegate. A failure hands the delegate
// the alert to show; an alert that asks whether to enter the credentials again is answered with
// reenterCredentialsAnswered(button index), which reports ResetPasswordField ("Yes", 1) or
// AuthenticationCancelled ("No", 0).
//
// Stored login: the user defaults keep the user name that last obtained a token and the user
// the token belongs to; the token's fields ("KEY", "SECRET", "CREATED", "DURATION", "SESSION",
// "ATTRIBUTES", "RENEWABLE") are kept in the secret store, each under the key prefix followed by
// the field's name. A copy of them that an earlier version left in the user defaults is moved to
// the secret store and removed from the defaults.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Expected.h"
#include "platform/net/Http.h"
#include "platform/net/OAuth.h"

namespace platform::services {

class TesmoraTwitter;

// Where the login is kept.
struct TwitterLoginKeys {
    std::string usernameKey;       // user defaults: the user name that last obtained a token
    std::string tokenUsernameKey;  // user defaults: the user the stored token belongs to
    std::string tokenKeyPrefix;    // secret store: the prefix of the token's fields
};

struct TwitterSettings {
    std::string consumerKey;
    std::string consumerSecret;  // a secret: only signs requests, never sent or logged
    // Host (or scheme and host) and version segment of the API ("api.example/1") and of the
    // picture upload; an address without a scheme is reached over https.
    std::string apiBase;
    std::string uploadBase;
    // The xAuth token address (https).
    std::string accessTokenURL;
    // The value of the client-identification header "X-Twitter-Client-URL".
    std::string clientURL;
    TwitterLoginKeys keys;
};

// The alert a failed request asks for.
struct TwitterAlert {
    int code = 0;  // the HTTP status, or 0 for a failure without one (no connection, time-out ...)
    std::string title;
    std::string message;
    std::string cancelButtonTitle;               // "No" or "OK"
    std::vector<std::string> otherButtonTitles;  // {"Yes"} for the question, else none
    // The question whether to enter the credentials again (answered through the client).
    bool asksToReenterCredentials = false;
};

// The client's reports, on the main run loop. The client may be released inside any of them.
class TwitterDelegate {
public:
    virtual ~TwitterDelegate() = default;
    // An access token was received and stored.
    virtual void tesmoraTwitterAuthenticationSucceeded() = 0;
    // The user answered "No" to entering the credentials again.
    virtual void tesmoraTwitterAuthenticationCancelled() = 0;
    // The user answered "Yes" to entering the credentials again.
    virtual void tesmoraTwitterResetPasswordField() = 0;
    // A request succeeded (a login's report comes before its token's).
    virtual void tesmoraTwitterRequestSucceeded(TesmoraTwitter& client, bool tweeting) = 0;
    // A request failed: the delegate shows the alert.
    virtual void tesmoraTwitterRequestFailed(TesmoraTwitter& client, const TwitterAlert& alert) = 0;
};

class TesmoraTwitter : public std::enable_shared_from_this<TesmoraTwitter> {
public:
    static constexpr double kTokenTimeoutSeconds = 10;
    static constexpr double kRequestTimeoutSeconds = 25;
    static constexpr std::size_t kTextStatusLength = 140;
    static constexpr std::size_t kPictureStatusLength = 100;
    static constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;
    static constexpr const char* kTokenFields[] = {"KEY",     "SECRET",     "CREATED",  "DURATION",
                                                   "SESSION", "ATTRIBUTES", "RENEWABLE"};

    TesmoraTwitter(TwitterSettings settings, std::weak_ptr<TwitterDelegate> delegate);
    ~TesmoraTwitter();
    TesmoraTwitter(const TesmoraTwitter&) = delete;
    TesmoraTwitter& operator=(const TesmoraTwitter&) = delete;

    // The consumer key and secret are given and the three addresses can carry secrets (https).
    bool isSetUp() const { return isSetUpWith(settings_); }
    static bool isSetUpWith(const TwitterSettings& settings);
    const TwitterSettings& settings() const { return settings_; }

    std::shared_ptr<TwitterDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TwitterDelegate> d) { delegate_ = std::move(d); }
    // True while the request that runs (or ran last) is a status update, false for a login.
    bool tweeting() const { return tweeting_; }
    // The user name of the last login attempt, or the stored one.
    const std::optional<std::string>& username() const { return username_; }
    // The client holds an access token.
    bool hasAccessToken() const { return !credentials_.token.empty(); }
    // A request runs.
    bool isBusy() const { return transfer_ != nullptr; }

    // Takes the stored access token when it belongs to the stored user name: true when the
    // client now holds one. Moves a clear-text copy out of the user defaults first.
    bool loadSavedCredentials();
    // Forgets the stored login: the user name becomes "", the token's owner and fields go.
    static void clearSavedCredentials(const TwitterLoginKeys& keys);
    // Moves token fields left in the user defaults into the secret store (one already there
    // stays) and removes them from the defaults.
    static void moveClearTextToken(const TwitterLoginKeys& keys);

    // Asks for an access token by xAuth. An empty user name or password sends nothing and fails
    // at once as a refused login does.
    void credentialWithUsername(const std::string& username, const std::string& password);
    // Posts a text status (precomposed, cut to 140 UTF-16 units at a character boundary).
    void sendUpdate(const std::string& text);
    // Posts a status with a PNG picture (the text cut to 100 units) as multipart form data.
    void sendUpdate(const std::string& text, const std::vector<std::uint8_t>& png);
    // The answer to an alert that asked whether to enter the credentials again.
    void reenterCredentialsAnswered(int buttonIndex);

    // The text as a status carries it: canonical precomposed form, at most `limit` UTF-16 units,
    // never cut inside a character.
    static std::string statusText(const std::string& text, std::size_t limit);
    // The alert for a failure: an HTTP status of 400 or more, or 0 for any other failure.
    static TwitterAlert alertForFailure(int code, const std::optional<std::string>& username);
    // "https://" + base + "/" + path, or the base's own scheme when it has one.
    static std::string addressFor(const std::string& base, const std::string& path);

    // For tests: shorter time-outs.
    void setTimeoutsForTesting(double tokenSeconds, double requestSeconds) {
        tokenTimeout_ = tokenSeconds;
        requestTimeout_ = requestSeconds;
    }

private:
    // Starts a signed request; `done` runs with the answer on the main run loop.
    void start(net::Request request, double timeout, bool login,
               std::function<void(TesmoraTwitter&, Expected<net::Response>)> done);
    void addClientHeaders(net::Request& request) const;
    void finishLogin(const Expected<net::Response>& answer);
    void finishUpdate(const Expected<net::Response>& answer);
    void fail(int code);
    void storeToken(const std::vector<net::oauth::Parameter>& answer);

    TwitterSettings settings_;
    std::weak_ptr<TwitterDelegate> delegate_;
    net::oauth::Credentials credentials_;
    std::optional<std::string> username_;
    std::atomic<bool> tweeting_{false};
    std::shared_ptr<net::Transfer> transfer_;
    double tokenTimeout_ = kTokenTimeoutSeconds;
    double requestTimeout_ = kRequestTimeoutSeconds;
};

}  // namespace platform::services
