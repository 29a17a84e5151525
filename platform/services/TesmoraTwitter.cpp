/*
 * Signs in to the micro-blogging service and posts status updates, with or without a PNG picture,
 * using OAuth-signed requests. credentialWithUsername trades a username and password for a token,
 * and finishLogin keeps that token in credentials_ and stores it. loadSavedCredentials loads a
 * token stored earlier, after moving any token fields still kept in the user defaults into the
 * secret store. Every request goes through start, which cancels any running transfer, so only one
 * runs at a time; its answer comes back through finishLogin or finishUpdate. Failures become a
 * TwitterAlert through fail and alertForFailure, and tweeting_ tells the delegate whether the
 * succeeded request was a status post.
 */
#include "platform/services/TesmoraTwitter.h"

#include "platform/foundation/Application.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Multipart.h"
#include "platform/services/ServiceAddress.h"
#include "platform/services/ServiceLogin.h"

namespace platform::services {

namespace {

constexpr const char* kClientName = "Tesmora";
constexpr const char* kClientVersion = "1.0";

void setNetworkActivity(bool on) {
    Application::shared().setNetworkActivityIndicatorVisible(on);
}

// A field key is the prefix followed by the field name, such as the prefix plus "KEY".
std::string fieldKey(const TwitterLoginKeys& keys, const char* field) {
    return keys.tokenKeyPrefix + field;
}

std::optional<std::string> valueOf(const std::vector<net::oauth::Parameter>& pairs, const std::string& name) {
    // The first pair with the name wins, and a pair that is present with an empty value is still
    // returned.
    for (const auto& [n, v] : pairs)
        if (n == name) return v;
    return std::nullopt;
}

}  // namespace

TesmoraTwitter::TesmoraTwitter(TwitterSettings settings, std::weak_ptr<TwitterDelegate> delegate)
    : settings_(std::move(settings)), delegate_(std::move(delegate)) {
    settings_.apiBase = withoutTrailingSlash(std::move(settings_.apiBase));
    settings_.uploadBase = withoutTrailingSlash(std::move(settings_.uploadBase));
    // The consumer key and secret are copied into credentials_ so that net::oauth::sign sees them
    // with every request, including the login's.
    credentials_.consumerKey = settings_.consumerKey;
    credentials_.consumerSecret = settings_.consumerSecret;
}

TesmoraTwitter::~TesmoraTwitter() {
    // The indicator is switched off only when a transfer was still running, because the transfer's
    // callback does that otherwise.
    if (transfer_) {
        transfer_->cancel();
        setNetworkActivity(false);
    }
    credentials_ = {};
}

bool TesmoraTwitter::isSetUpWith(const TwitterSettings& s) {
    // Bases are checked through addressFor, so a bare host counts as https. The access-token
    // address is checked as given.
    return !s.consumerKey.empty() && !s.consumerSecret.empty() && !s.apiBase.empty() && !s.uploadBase.empty() &&
           mayCarrySecrets(addressFor(s.apiBase, "")) && mayCarrySecrets(addressFor(s.uploadBase, "")) &&
           mayCarrySecrets(s.accessTokenURL);
}

std::string TesmoraTwitter::addressFor(const std::string& base, const std::string& path) {
    const std::string root = base.find("://") == std::string::npos ? "https://" + base : base;
    return withoutTrailingSlash(root) + "/" + path;
}

// --- stored login

void TesmoraTwitter::moveClearTextToken(const TwitterLoginKeys& keys) {
    // Without a prefix, every field key would be just the field name, so nothing is migrated.
    if (keys.tokenKeyPrefix.empty()) return;
    auto& defaults = UserDefaults::standard();
    auto& secrets = SecretStore::shared();
    const auto persisted = defaults.persistentValues();
    bool changed = false;
    for (const char* field : kTokenFields) {
        const std::string key = fieldKey(keys, field);
        if (persisted.find(key) == persisted.end()) continue;
        // A value already in the secret store wins over the defaults' copy. The defaults' entry is
        // removed in either case.
        if (auto value = defaults.stringForKey(key); value && !secrets.get(key))
            if (!secrets.set(key, *value)) log("micro-blogging: a stored token field could not be moved");
        defaults.removeObjectForKey(key);
        changed = true;
    }
    if (changed) defaults.synchronize();
}

bool TesmoraTwitter::loadSavedCredentials() {
    const TwitterLoginKeys& keys = settings_.keys;
    moveClearTextToken(keys);
    auto& defaults = UserDefaults::standard();
    // A username already set on this object, for example by credentialWithUsername, takes
    // precedence over the stored one.
    if (!username_) username_ = defaults.stringForKey(keys.usernameKey);
    // An empty stored username, as written by clearSavedCredentials, counts as no username.
    if (username_ && username_->empty()) username_.reset();
    // A token stored for another user than the one named is not used.
    if (auto owner = defaults.stringForKey(keys.tokenUsernameKey); owner && (!username_ || *owner != *username_))
        return false;
    auto& secrets = SecretStore::shared();
    const auto key = secrets.get(fieldKey(keys, "KEY"));
    const auto secret = secrets.get(fieldKey(keys, "SECRET"));
    // Both the key and the secret must be present and non-empty; otherwise credentials_ keeps its
    // token fields unchanged.
    if (!key || !secret || key->empty() || secret->empty()) return false;
    credentials_.token = *key;
    credentials_.tokenSecret = *secret;
    return true;
}

void TesmoraTwitter::clearSavedCredentials(const TwitterLoginKeys& keys) {
    auto& defaults = UserDefaults::standard();
    // The username is set to an empty string rather than removed, and loadSavedCredentials treats
    // that value as absent.
    defaults.setString(keys.usernameKey, "");
    defaults.removeObjectForKey(keys.tokenUsernameKey);
    auto& secrets = SecretStore::shared();
    for (const char* field : kTokenFields) {
        const std::string key = fieldKey(keys, field);
        secrets.remove(key);
        defaults.removeObjectForKey(key);
    }
    defaults.synchronize();
}

void TesmoraTwitter::storeToken(const std::vector<net::oauth::Parameter>& answer) {
    const TwitterLoginKeys& keys = settings_.keys;
    auto& defaults = UserDefaults::standard();
    defaults.setString(keys.usernameKey, username_.value_or(""));
    // Recording the token's owner lets loadSavedCredentials refuse this token when a different
    // user is named.
    defaults.setString(keys.tokenUsernameKey, username_.value_or(""));
    auto& secrets = SecretStore::shared();
    const std::pair<const char*, std::string> fields[] = {
        {"KEY", credentials_.token},
        {"SECRET", credentials_.tokenSecret},
        {"CREATED", secondsText(nowSeconds())},
        {"DURATION", valueOf(answer, "oauth_expires_in").value_or("")},
        {"SESSION", valueOf(answer, "oauth_session_handle").value_or("")},
        {"RENEWABLE", valueOf(answer, "oauth_session_handle") ? "1" : "0"},
    };
    bool stored = true;
    for (const auto& [field, value] : fields) {
        const std::string key = fieldKey(keys, field);
        // An empty value removes the entry, so no field from an earlier login is left stale.
        if (value.empty())
            secrets.remove(key);
        else if (!secrets.set(key, value))
            stored = false;
    }
    // ATTRIBUTES is never written here; it is removed on every store.
    secrets.remove(fieldKey(keys, "ATTRIBUTES"));
    if (!stored) log("micro-blogging: the access token could not be stored");
    defaults.synchronize();
}

// --- requests

void TesmoraTwitter::addClientHeaders(net::Request& request) const {
    request.headers.emplace_back("X-Twitter-Client", kClientName);
    request.headers.emplace_back("X-Twitter-Client-Version", kClientVersion);
    request.headers.emplace_back("X-Twitter-Client-URL", settings_.clientURL);
}

void TesmoraTwitter::start(net::Request request, double timeout, bool login,
                           std::function<void(TesmoraTwitter&, Expected<net::Response>)> done) {
    // A login request reports tweeting_ as false and any other request as true, which finishUpdate
    // passes on to the delegate.
    tweeting_ = !login;
    setNetworkActivity(true);
    // Starting a request cancels the one that was running, and the cancelled transfer's callback
    // is not expected to arrive.
    if (transfer_) transfer_->cancel();
    transfer_.reset();
    request.maxBodyBytes = kMaxAnswerBytes;
    // Checking this after the indicator was switched on means fail switches it off again.
    if (!isSetUp() || !mayCarrySecrets(request.url)) {
        log("micro-blogging: the service is not set up");
        fail(0);
        return;
    }
    if (auto signedOk = net::oauth::sign(request, credentials_); !signedOk) {
        log("micro-blogging: the request could not be signed: " + signedOk.error().message);
        fail(0);
        return;
    }
    std::weak_ptr<TesmoraTwitter> weak = weak_from_this();
    transfer_ = net::Http::start(std::move(request), timeout, [weak, done](Expected<net::Response> answer) {
        auto self = weak.lock();
        if (!self) return;
        // transfer_ is cleared before done runs, so done can start another request without
        // cancelling itself.
        self->transfer_.reset();
        setNetworkActivity(false);
        done(*self, std::move(answer));
    });
}

void TesmoraTwitter::credentialWithUsername(const std::string& username, const std::string& password) {
    auto keep = shared_from_this();
    tweeting_ = false;
    setNetworkActivity(true);
    // An empty username or password is reported as 401, so the alert offers to reenter the
    // credentials without any request being sent.
    if (username.empty() || password.empty()) {
        fail(401);
        return;
    }
    // Setting the username before the request means a failure alert names this user and storeToken
    // records them.
    username_ = username;
    net::Request request;
    request.method = "POST";
    request.url = settings_.accessTokenURL;
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body =
        formBody({{"x_auth_mode", "client_auth"}, {"x_auth_password", password}, {"x_auth_username", username}});
    // The token request is signed with the consumer's key and secret only.
    credentials_.token.clear();
    credentials_.tokenSecret.clear();
    start(std::move(request), tokenTimeout_, true,
          [](TesmoraTwitter& self, Expected<net::Response> answer) { self.finishLogin(answer); });
}

void TesmoraTwitter::finishLogin(const Expected<net::Response>& answer) {
    auto keep = shared_from_this();
    if (!answer) {
        log("micro-blogging: the login failed: " + answer.error().message);
        fail(0);
        return;
    }
    // A status of 400 or more is handed on as it is, so 401, 403 and 503 get their own alerts.
    if (answer->status >= 400) {
        fail(answer->status);
        return;
    }
    const auto fields = net::oauth::parseFormEncoded(trimWhitespaceAndNewlines(answer->body));
    const auto token = fields ? valueOf(*fields, "oauth_token") : std::nullopt;
    const auto secret = fields ? valueOf(*fields, "oauth_token_secret") : std::nullopt;
    // A 3xx answer, or a 2xx answer without both a non-empty token and a non-empty secret, falls
    // back to the generic alert.
    if (!answer->ok() || !token || !secret || token->empty() || secret->empty()) {
        log("micro-blogging: the login's answer holds no token (status " + std::to_string(answer->status) + ")");
        fail(0);
        return;
    }
    // The request's report comes first, then the token's.
    if (auto d = delegate()) d->tesmoraTwitterRequestSucceeded(*this, false);
    // credentials_ is filled before storeToken because storeToken reads the token and secret from
    // it.
    credentials_.token = *token;
    credentials_.tokenSecret = *secret;
    storeToken(*fields);
    if (auto d = delegate()) d->tesmoraTwitterAuthenticationSucceeded();
}

void TesmoraTwitter::sendUpdate(const std::string& text) {
    auto keep = shared_from_this();
    net::Request request;
    request.method = "POST";
    request.url = addressFor(settings_.apiBase, "statuses/update.xml");
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    // The text is shortened to kTextStatusLength here; the picture post uses kPictureStatusLength.
    request.body = formBody({{"status", statusText(text, kTextStatusLength)}});
    addClientHeaders(request);
    start(std::move(request), requestTimeout_, false,
          [](TesmoraTwitter& self, Expected<net::Response> answer) { self.finishUpdate(answer); });
}

void TesmoraTwitter::sendUpdate(const std::string& text, const std::vector<std::uint8_t>& png) {
    auto keep = shared_from_this();
    tweeting_ = true;
    // tweeting_ is set first so that this failure and a later success report a post.
    if (png.empty()) {
        // Nothing to attach: said at once rather than leaving the composer waiting.
        fail(0);
        return;
    }
    net::MultipartForm form;
    form.addField("status", statusText(text, kPictureStatusLength));
    form.addFile("media[]", "foo", "image/png", std::string(png.begin(), png.end()));
    auto body = form.encode();
    if (!body) {
        fail(0);
        return;
    }
    net::Request request;
    request.method = "POST";
    request.url = addressFor(settings_.uploadBase, "statuses/update_with_media.xml");
    request.headers.emplace_back("Content-Type", body->contentType);
    request.body = std::move(body->bytes);
    addClientHeaders(request);
    start(std::move(request), requestTimeout_, false,
          [](TesmoraTwitter& self, Expected<net::Response> answer) { self.finishUpdate(answer); });
}

void TesmoraTwitter::finishUpdate(const Expected<net::Response>& answer) {
    auto keep = shared_from_this();
    if (!answer) {
        log("micro-blogging: the status update failed: " + answer.error().message);
        fail(0);
        return;
    }
    // Only a 2xx answer posted the status; a redirection did not.
    if (!answer->ok()) {
        // A 3xx answer maps to code 0, so it gets the generic error alert rather than a
        // status-specific one.
        fail(answer->status >= 400 ? answer->status : 0);
        return;
    }
    if (auto d = delegate()) d->tesmoraTwitterRequestSucceeded(*this, tweeting_);
}

void TesmoraTwitter::fail(int code) {
    auto keep = shared_from_this();
    setNetworkActivity(false);
    // alertForFailure uses username_, so a 401 alert names the last user who signed in or was
    // loaded.
    const TwitterAlert alert = alertForFailure(code, username_);
    if (auto d = delegate()) d->tesmoraTwitterRequestFailed(*this, alert);
}

void TesmoraTwitter::reenterCredentialsAnswered(int buttonIndex) {
    auto keep = shared_from_this();
    auto d = delegate();
    if (!d) return;
    // The 401 alert has "No" as its cancel button and "Yes" as its only other button. Index 1
    // resets the password field, index 0 reports cancellation, and any other index does nothing.
    if (buttonIndex == 1)
        d->tesmoraTwitterResetPasswordField();
    else if (buttonIndex == 0)
        d->tesmoraTwitterAuthenticationCancelled();
}

std::string TesmoraTwitter::statusText(const std::string& text, std::size_t limit) {
    // Precomposing the text before it is cut means the limit is applied to the precomposed form.
    return utf16PrefixOfCharacters(precomposed(text), limit);
}

TwitterAlert TesmoraTwitter::alertForFailure(int code, const std::optional<std::string>& username) {
    TwitterAlert alert;
    alert.code = code;
    alert.cancelButtonTitle = L("OK");
    switch (code) {
    // Only this case asks to reenter the credentials, and its message names the user when one is
    // known.
    case 401:
        alert.title = L("Authentication Failed");
        alert.message = username
                            ? formatString(L("Could not authenticate with Twitter as user %@. Do you want to "
                                             "reenter your credentials now?"),
                                           {*username})
                            : L("Could not authenticate with Twitter. Do you want to reenter your credentials now?");
        alert.cancelButtonTitle = L("No");
        alert.otherButtonTitles = {L("Yes")};
        alert.asksToReenterCredentials = true;
        break;
    case 403:
        alert.title = L("Tweet Rejected");
        alert.message =
            L("Twitter rejected your request. You may have exceeded daily posting limits. Please try "
              "again later.");
        break;
    case 503:
        alert.title = L("Twitter Over Capacity");
        alert.message = L("Twitter servers are over their capacity at the moment. Try tweeting a few moments later.");
        break;
    // Code 0, used for network, signing, setup and answer-format failures, and every other status
    // get this generic alert.
    default:
        alert.title = L("Error");
        alert.message = L("An error occurred while posting on Twitter. Please try again later.");
        break;
    }
    return alert;
}

}  // namespace platform::services
