/*
 * Logs in to a social network through its browser dialog, keeps the access token and its expiry,
 * extends the token before it runs out, and sends authorised requests to its graph interface.
 * authorize opens authorizeURL with a fresh loginState_. handleOpenURL accepts only a return URL
 * carrying that state, then stores the token and tells the delegate. The extension and the graph
 * requests run as asynchronous transfers whose callbacks hold only a weak_ptr to the client. Each
 * callback compares the token it used with the current one, so a login or logout in between is
 * neither overwritten nor invalidated.
 */
#include "platform/services/SocialNetworkClient.h"

#include <cmath>

#include "platform/foundation/Application.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/net/Multipart.h"
#include "platform/services/ServiceAddress.h"
#include "platform/services/ServiceLogin.h"

namespace platform::services {

namespace {

// Access tokens are long runs of letters and digits (with "-", "_", "." and "|" in some forms).
bool isUsableToken(std::string_view token) {
    // The length is capped at 4096, and "+", "/" and "=" are allowed as well. The empty token
    // fails, so a missing access_token is rejected.
    if (token.empty() || token.size() > 4096) return false;
    for (char ch : token) {
        const auto c = static_cast<unsigned char>(ch);
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.' || c == '|' || c == '~' || c == '+' || c == '/' || c == '=';
        if (!ok) return false;
    }
    return true;
}

// "expires_in" of an answer: seconds from now, 0 (or absent) for a token that does not expire.
std::optional<double> expiryFrom(const std::optional<std::string>& text, double now) {
    // A missing or empty value means no expiry. Unparsable or negative text gives nullopt, which
    // callers treat as an unusable answer. For example, "3600" with now = 1000 gives 4600.
    if (!text || text->empty()) return SocialNetworkClient::kNeverExpires;
    auto seconds = parseSeconds(*text);
    if (!seconds || *seconds < 0) return std::nullopt;
    if (*seconds == 0) return SocialNetworkClient::kNeverExpires;
    return now + *seconds;
}

// Text or a number of seconds (a real number too).
std::optional<std::string> secondsValue(const platform::Json& object, const char* key) {
    // A string is returned as it stands, and a number becomes text through secondsText, so
    // expiryFrom parses both forms alike.
    if (auto text = jsonText(object, key)) return text;
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it != object.end() && it->is_number()) return secondsText(it->get<double>());
    return std::nullopt;
}

}  // namespace

SocialNetworkClient::SocialNetworkClient(SocialNetworkSettings settings,
                                         std::weak_ptr<SocialNetworkSessionDelegate> delegate)
    : settings_(std::move(settings)), delegate_(std::move(delegate)) {
    // Both are trimmed because every URL built below appends "/" and a path.
    settings_.dialogURL = withoutTrailingSlash(std::move(settings_.dialogURL));
    settings_.graphURL = withoutTrailingSlash(std::move(settings_.graphURL));
}

SocialNetworkClient::~SocialNetworkClient() {
    // The pending extension is cancelled so its transfer does not outlive the client.
    if (extension_) extension_->cancel();
}

bool SocialNetworkClient::isSetUp() const {
    // isServiceToken lets the empty text pass, hence the separate emptiness test. Both addresses
    // must be able to carry the token.
    return isServiceToken(settings_.appID, 64) && !settings_.appID.empty() && mayCarrySecrets(settings_.dialogURL) &&
           mayCarrySecrets(settings_.graphURL);
}

void SocialNetworkClient::setAccessToken(std::string token, double expiresAt) {
    accessToken_ = std::move(token);
    // An empty token always gets expiry 0, so isSessionValid fails for it whatever expiresAt was
    // passed.
    expirationDate_ = accessToken_.empty() ? 0 : expiresAt;
}

bool SocialNetworkClient::isSessionValid() const {
    // The expiry must be strictly later than now; a token expiring at this exact second is already
    // invalid.
    return !accessToken_.empty() && expirationDate_ > nowSeconds();
}

std::string SocialNetworkClient::redirectURI() const {
    // The same lower-cased "fb" and app ID prefix is what handleOpenURL matches against the
    // returned URL's scheme.
    return "fb" + toLower(settings_.appID) + toLower(settings_.urlSchemeSuffix) + "://authorize";
}

std::string SocialNetworkClient::authorizeURL(const std::vector<std::string>& permissions,
                                              const std::string& state) const {
    // formBody escapes each value, so the redirect URI and the comma-joined permissions each
    // arrive as one query value. With response_type=token the token comes back in the return URL,
    // whose fragment returnParameters reads.
    return settings_.dialogURL + "/dialog/oauth?" +
           formBody({{"client_id", settings_.appID},
                     {"redirect_uri", redirectURI()},
                     {"scope", join(permissions, ",")},
                     {"response_type", "token"},
                     {"display", "touch"},
                     {"state", state}});
}

Expected<void> SocialNetworkClient::authorize(const std::vector<std::string>& permissions) {
    // Each refusal clears any earlier waiting state and reports a failure that was not a
    // cancellation to the delegate before the error is returned.
    auto refuse = [this](Error error) -> Expected<void> {
        loginState_.clear();
        if (auto d = delegate_.lock()) d->socialNetworkDidNotLogin(false);
        return error;
    };
    if (!isSetUp()) return refuse(Error(Error::Kind::Unavailable, "the social network is not set up"));
    // A fresh state replaces any earlier one, so a return URL from an older login no longer
    // matches.
    loginState_ = makeLoginState();
    if (!Application::shared().openURL(authorizeURL(permissions, loginState_)))
        return refuse(Error(Error::Kind::Unavailable, "the login page could not be opened"));
    return {};
}

bool SocialNetworkClient::handleOpenURL(const std::string& url) {
    // No login is waiting, so the URL is not handled here and false is returned.
    if (loginState_.empty()) return false;
    const std::string scheme = urlScheme(url);
    if (scheme.rfind("fb" + toLower(settings_.appID), 0) != 0) return false;
    auto params = returnParameters(url);
    // operator[] inserts an empty value when "state" is absent, and sameLoginState rejects an
    // empty value.
    if (!sameLoginState(params["state"], loginState_)) return false;
    // The login that waited is over, whatever the answer.
    loginState_.clear();
    // Locked once for every outcome below; a delegate that is already gone is simply not told.
    auto delegate = delegate_.lock();
    if (params.count("error") || params.count("error_reason") || params.count("error_code")) {
        // Any of the three error keys means failure; only access_denied or user_denied counts as
        // the user cancelling.
        const bool cancelled = params["error"] == "access_denied" || params["error_reason"] == "user_denied";
        if (delegate) delegate->socialNetworkDidNotLogin(cancelled);
        return true;
    }
    const std::string token = params["access_token"];
    std::optional<std::string> expiresIn;
    if (auto it = params.find("expires_in"); it != params.end()) expiresIn = it->second;
    // A missing expires_in stays nullopt, which expiryFrom treats as no expiry, just like an empty
    // value.
    auto expiry = expiryFrom(expiresIn, nowSeconds());
    if (!isUsableToken(token) || !expiry) {
        log("social network: the login's answer holds no usable token");
        if (delegate) delegate->socialNetworkDidNotLogin(false);
        return true;
    }
    setAccessToken(token, *expiry);
    if (delegate) delegate->socialNetworkDidLogin();
    return true;
}

bool SocialNetworkClient::shouldExtendAccessToken() const {
    // An extension is asked for only within kExtendWithinSeconds of the expiry; an expired session
    // is never extended.
    return isSessionValid() && expirationDate_ - nowSeconds() < kExtendWithinSeconds;
}

bool SocialNetworkClient::extendAccessTokenIfNeeded() {
    // At most one extension runs at a time; extension_ holds it until its callback resets it.
    if (!isSetUp() || extension_ || !shouldExtendAccessToken()) return false;
    net::Request request;
    request.method = "POST";
    request.url = settings_.graphURL + "/oauth/access_token";
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    request.body = formBody(
        {{"grant_type", "fb_exchange_token"}, {"client_id", settings_.appID}, {"fb_exchange_token", accessToken_}});
    request.maxBodyBytes = kMaxAnswerBytes;
    // The token being exchanged, captured so the callback can check it is still current when the
    // answer arrives.
    const std::string extended = accessToken_;
    std::weak_ptr<SocialNetworkClient> weak = weak_from_this();
    extension_ = net::Http::start(std::move(request), timeout_, [weak, extended](Expected<net::Response> answer) {
        auto self = weak.lock();
        if (!self) return;
        // Reset first, so a later call may start another extension whatever this answer holds.
        self->extension_.reset();
        // A token changed meanwhile (a new login or a logout) is not replaced.
        if (self->accessToken_ != extended) return;
        if (!answer) {
            log("social network: the token could not be extended: " + answer.error().message);
            return;
        }
        auto json = parseJson(answer->body);
        if (json) {
            // The invalid-token code ends the session even on a status other than 2xx, so this
            // test comes before the status check.
            if (auto error = serviceError(*json); error && error->first == kInvalidTokenErrorCode) {
                self->invalidateSession();
                return;
            }
        }
        if (!answer->ok() || !json) {
            log("social network: the token was not extended (status " + std::to_string(answer->status) + ")");
            return;
        }
        const auto token = jsonText(*json, "access_token");
        const auto expiry = expiryFrom(secondsValue(*json, "expires_in"), nowSeconds());
        // A new token without a usable expiry is not stored, and the old token stays until it
        // expires.
        if (!token || !isUsableToken(*token) || !expiry) {
            log("social network: the token extension's answer holds no usable token");
            return;
        }
        self->setAccessToken(*token, *expiry);
        if (auto d = self->delegate_.lock()) d->socialNetworkDidExtendToken(*token, *expiry);
    });
    return true;
}

void SocialNetworkClient::logout() {
    // The revocation is sent only when there is a token and isSetUp passes, so the bearer token
    // goes only to addresses that mayCarrySecrets accepts.
    if (!accessToken_.empty() && isSetUp()) {
        net::Request request;
        request.method = "DELETE";
        request.url = settings_.graphURL + "/me/permissions";
        request.headers.push_back({"Authorization", "Bearer " + accessToken_});
        request.maxBodyBytes = kMaxAnswerBytes;
        // The answer is not waited for: the session ends here whatever the service says.
        net::Http::start(std::move(request), timeout_, [](Expected<net::Response>) {});
    }
    // Cancelling keeps a pending extension from storing a token after the logout.
    if (extension_) extension_->cancel();
    extension_.reset();
    setAccessToken("", 0);
    loginState_.clear();
    if (auto d = delegate_.lock()) d->socialNetworkDidLogout();
}

void SocialNetworkClient::invalidateSession() {
    setAccessToken("", 0);
    if (auto d = delegate_.lock()) d->socialNetworkSessionInvalidated();
}

std::optional<std::pair<int, std::string>> SocialNetworkClient::serviceError(const platform::Json& answer) {
    if (!answer.is_object()) return std::nullopt;
    auto it = answer.find("error");
    if (it == answer.end() || !it->is_object()) return std::nullopt;
    int code = 0;
    // A missing or non-integer code stays 0, and a missing message gets a generic text. Only an
    // "error" object counts; an "error" string does not.
    if (auto c = it->find("code"); c != it->end() && c->is_number_integer()) code = c->get<int>();
    std::string message = "the service refused the request";
    if (auto m = it->find("message"); m != it->end() && m->is_string()) message = m->get<std::string>();
    return std::make_pair(code, message);
}

Expected<net::Request> SocialNetworkClient::graphRequest(const std::string& path, const std::string& httpMethod) const {
    if (!isSetUp()) return unexpected(Error::Kind::Unavailable, "the social network is not set up");
    if (!isSessionValid()) return unexpected(Error::Kind::Unavailable, "not logged in to the social network");
    // A path of the graph interface: no scheme, host, query or fragment of its own.
    std::string relative = path;
    while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
    // Rejecting "?", "#", ":", the backslash, blanks, line ends and ".." keeps the request on
    // graphURL: the path cannot add a query, change the host or climb out of the base path.
    if (relative.empty() || relative.find_first_of("?#:\\ \r\n") != std::string::npos ||
        relative.find("..") != std::string::npos)
        return unexpected(Error::Kind::Invalid, "not a path of the graph interface");
    // An empty method means GET, and upper-casing lets "post" pass as POST.
    const std::string method = httpMethod.empty() ? "GET" : toUpper(httpMethod);
    if (method != "GET" && method != "POST" && method != "DELETE")
        return unexpected(Error::Kind::Unsupported, "unsupported request method");
    net::Request request;
    request.method = method;
    request.url = settings_.graphURL + "/" + relative;
    request.headers.push_back({"Authorization", "Bearer " + accessToken_});
    request.maxBodyBytes = kMaxAnswerBytes;
    return request;
}

std::shared_ptr<net::Transfer> SocialNetworkClient::requestWithGraphPath(
    const std::string& path, const std::vector<std::pair<std::string, std::string>>& params,
    const std::string& httpMethod, GraphCompletion done) {
    auto request = graphRequest(path, httpMethod);
    if (!request) {
        if (done) done(request.error());
        return nullptr;
    }
    const std::string fields = formBody(params);
    // POST sends the parameters as a form body; GET and DELETE append them as a query, with no "?"
    // when there are none.
    if (request->method == "POST") {
        request->headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
        request->body = fields;
    } else if (!fields.empty()) {
        request->url += "?" + fields;
    }
    return startGraphRequest(std::move(*request), std::move(done));
}

std::shared_ptr<net::Transfer> SocialNetworkClient::uploadWithGraphPath(
    const std::string& path, const std::vector<std::pair<std::string, std::string>>& params, const GraphFile& file,
    GraphCompletion done) {
    // The form is built even when graphRequest failed. That failure is carried over as the body's
    // error, so one check covers both.
    auto request = graphRequest(path, "POST");
    net::MultipartForm form;
    for (const auto& [name, value] : params) form.addField(name, value);
    form.addFile(file.field, file.fileName, file.contentType, file.data);
    auto body = request ? form.encode() : Expected<net::MultipartForm::Body>(request.error());
    if (!body) {
        if (done) done(body.error());
        return nullptr;
    }
    request->headers.push_back({"Content-Type", body->contentType});
    request->body = std::move(body->bytes);
    return startGraphRequest(std::move(*request), std::move(done));
}

std::shared_ptr<net::Transfer> SocialNetworkClient::startGraphRequest(net::Request request, GraphCompletion done) {
    // The token this request carries; an invalid-token answer ends the session only if this token
    // is still the current one.
    const std::string used = accessToken_;
    std::weak_ptr<SocialNetworkClient> weak = weak_from_this();
    return net::Http::start(
        std::move(request), timeout_, [weak, used, done = std::move(done)](Expected<net::Response> answer) {
            auto self = weak.lock();
            // Without a completion, reply does nothing, and the transfer still runs to the end.
            auto reply = [&](Expected<platform::Json> result) {
                if (done) done(std::move(result));
            };
            // A transport failure passes the transfer's own error to the completion unchanged.
            if (!answer) return reply(answer.error());
            auto json = parseJson(answer->body);
            if (json) {
                // A JSON error object wins over the status. The invalid-token code becomes
                // Permission, and any other code becomes Failed with the service's message.
                if (auto error = serviceError(*json)) {
                    if (error->first != kInvalidTokenErrorCode)
                        return reply(unexpected(Error::Kind::Failed, error->second));
                    if (self && self->accessToken_ == used) self->invalidateSession();
                    return reply(unexpected(Error::Kind::Permission, error->second));
                }
            }
            // A status other than 2xx without an error object gives Failed; a 2xx whose body is
            // not JSON gives Corrupt.
            if (!answer->ok())
                return reply(unexpected(Error::Kind::Failed,
                                        "the service answered with status " + std::to_string(answer->status)));
            if (!json) return reply(unexpected(Error::Kind::Corrupt, "the answer is not JSON"));
            reply(std::move(*json));
        });
}

}  // namespace platform::services
