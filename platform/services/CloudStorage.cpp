/*
 * Links one cloud-storage account by trading an authorisation code for tokens, keeps those tokens
 * in a secret store, renews the access token when it nears expiry, and uploads single files with
 * it. A session owns the credentials, the state of a pending link and at most one renewal; callers
 * that need a token queue through withAccessToken, and finishRenewal answers them all at once. A
 * link starts with link(), which opens the authorisation page; the app must then pass the returned
 * URL to handleOpenURL, whose token answer arrives in linkAnswered. A client runs one upload at a
 * time: uploadFile checks and reads the file, asks the session for a token, send posts the bytes,
 * and answered reports to the delegate, while a generation counter makes callbacks of cancelled or
 * superseded uploads do nothing.
 */
#include "platform/services/CloudStorage.h"

#include <mutex>

#include "platform/foundation/Application.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/services/ServiceAddress.h"
#include "platform/services/ServiceLogin.h"

namespace platform::services {

namespace fs = std::filesystem;

namespace {

// Guards gShared, so sharedSession and setSharedSession may be called from different threads.
std::mutex gSharedMutex;
std::shared_ptr<CloudStorageSession> gShared;

// Codes and tokens the service gives are runs of URL-safe characters.
bool isPlainValue(std::string_view value, std::size_t maxLength = 4096) {
    // Rejects empty values and values over maxLength, then any space, control byte, DEL, non-ASCII
    // byte, quote or backslash; for example "ab c" fails on its space (0x20), while "abc" passes.
    if (value.empty() || value.size() > maxLength) return false;
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\\') return false;
    }
    return true;
}

// Yields nullopt when the value is not an object, the key is absent or its value is not a number,
// so a string "3600" gives nullopt and callers fall back to 0.
std::optional<double> secondsOf(const platform::Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// The service's own short description of a failure, when its answer has one.
std::string errorSummary(const std::string& body, int status) {
    // Prefers error_summary, then error_description, each only if it is valid UTF-8; a body that
    // is not JSON or lacks both gives the generic text, e.g. "the service answered with status
    // 503".
    if (auto json = parseJson(body); json && json->is_object()) {
        if (auto summary = jsonText(*json, "error_summary"); summary && isValidUtf8(*summary)) return *summary;
        if (auto description = jsonText(*json, "error_description"); description && isValidUtf8(*description))
            return *description;
    }
    return "the service answered with status " + std::to_string(status);
}

// Reads the record that storeCredentials writes; missing fields become empty or 0. A user id and
// at least one of the two tokens are required, so a record holding only a refresh token is
// accepted and withAccessToken renews it on first use.
std::optional<CloudStorageCredentials> credentialsFromJson(const platform::Json& j) {
    CloudStorageCredentials c;
    c.userId = jsonText(j, "user_id").value_or("");
    c.accessToken = jsonText(j, "access_token").value_or("");
    c.refreshToken = jsonText(j, "refresh_token").value_or("");
    c.expiresAt = secondsOf(j, "expires_at").value_or(0);
    if (c.userId.empty() || (c.accessToken.empty() && c.refreshToken.empty())) return std::nullopt;
    return c;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Session

CloudStorageSession::CloudStorageSession(CloudStorageSettings settings, SecretStore* secrets)
    : settings_(std::move(settings)), secrets_(secrets) {
    // The base URLs are normalised here because later code appends paths that begin with '/'
    // ("/oauth2/token", "/2/files/upload").
    settings_.webURL = withoutTrailingSlash(std::move(settings_.webURL));
    settings_.apiURL = withoutTrailingSlash(std::move(settings_.apiURL));
    settings_.contentURL = withoutTrailingSlash(std::move(settings_.contentURL));
    // Without a credentials key the secret store is neither read here nor written by
    // storeCredentials, so a link lasts only as long as this session.
    if (settings_.credentialsKey.empty()) return;
    auto stored = this->secrets().get(settings_.credentialsKey);
    if (!stored) return;
    auto json = parseJson(*stored);
    if (json) credentials_ = credentialsFromJson(*json);
    // An unreadable record leaves the session unlinked but stays in the store until the next
    // storeCredentials overwrites or removes it.
    if (!credentials_) log("cloud storage: the stored account cannot be read; no account is linked");
}

// Cancels pending transfers; their callbacks hold only weak pointers, so any that still ran would
// find the session gone and do nothing.
CloudStorageSession::~CloudStorageSession() {
    if (linkTransfer_) linkTransfer_->cancel();
    if (renewal_) renewal_->cancel();
}

std::shared_ptr<CloudStorageSession> CloudStorageSession::sharedSession() {
    std::lock_guard lock(gSharedMutex);
    return gShared;
}

void CloudStorageSession::setSharedSession(std::shared_ptr<CloudStorageSession> session) {
    std::lock_guard lock(gSharedMutex);
    gShared = std::move(session);
}

// Falls back to the process-wide store when the constructor got null; secrets_ is not owned by the
// session.
SecretStore& CloudStorageSession::secrets() const {
    return secrets_ ? *secrets_ : SecretStore::shared();
}

// link, handleOpenURL and uploadFile all refuse to run unless this holds: an app key and secret,
// and all three base URLs passing mayCarrySecrets.
bool CloudStorageSession::isSetUp() const {
    return isServiceToken(settings_.appKey, 64) && !settings_.appKey.empty() && !settings_.appSecret.empty() &&
           mayCarrySecrets(settings_.webURL) && mayCarrySecrets(settings_.apiURL) &&
           mayCarrySecrets(settings_.contentURL);
}

bool CloudStorageSession::isLinked() const {
    return credentials_.has_value();
}

// At most one account: empty while unlinked, otherwise the single linked user id.
std::vector<std::string> CloudStorageSession::userIds() const {
    if (!credentials_) return {};
    return {credentials_->userId};
}

// Memory is updated first, so a failed write to the store still leaves the account linked for this
// run; nullopt removes the stored record.
void CloudStorageSession::storeCredentials(std::optional<CloudStorageCredentials> credentials) {
    credentials_ = std::move(credentials);
    if (settings_.credentialsKey.empty()) return;
    if (!credentials_) {
        secrets().remove(settings_.credentialsKey);
        return;
    }
    platform::Json j = {{"user_id", credentials_->userId},
                        {"access_token", credentials_->accessToken},
                        {"refresh_token", credentials_->refreshToken},
                        {"expires_at", credentials_->expiresAt}};
    // Written on one line with non-ASCII escaped; invalid UTF-8 is replaced instead of making dump
    // throw.
    if (!secrets().set(settings_.credentialsKey, j.dump(-1, ' ', true, platform::Json::error_handler_t::replace)))
        log("cloud storage: the account's tokens could not be stored; the link lasts until the program ends");
}

std::string CloudStorageSession::redirectURI() const {
    return "db-" + toLower(settings_.appKey) + "://1/connect";
}

// token_access_type "offline" asks for a refresh token as well; state lets handleOpenURL tie the
// answer to this link attempt.
std::string CloudStorageSession::authorizeURL(const std::string& state) const {
    return settings_.webURL + "/oauth2/authorize?" +
           formBody({{"client_id", settings_.appKey},
                     {"response_type", "code"},
                     {"redirect_uri", redirectURI()},
                     {"token_access_type", "offline"},
                     {"state", state}});
}

// linkState_ is set before the page opens and cleared if it cannot open, so handleOpenURL accepts
// answers only while a link is waiting; a second call replaces the earlier state.
Expected<void> CloudStorageSession::link() {
    if (!isSetUp()) return unexpected(Error::Kind::Unavailable, "the cloud storage is not set up");
    linkState_ = makeLoginState();
    if (!Application::shared().openURL(authorizeURL(linkState_))) {
        linkState_.clear();
        return unexpected(Error::Kind::Unavailable, "the authorisation page could not be opened");
    }
    return {};
}

Expected<void> CloudStorageSession::linkUserId(const std::string& userId) {
    (void)userId;  // the page asks the user for the account; any account may come back
    return link();
}

// Builds the token request used both for the code exchange and for renewal: the app authenticates
// with HTTP Basic credentials, the base64 of "appKey:appSecret", and the answer's size is capped
// by kMaxAnswerBytes.
net::Request CloudStorageSession::tokenRequest(const std::vector<std::pair<std::string, std::string>>& fields) const {
    net::Request request;
    request.method = "POST";
    request.url = settings_.apiURL + "/oauth2/token";
    const std::string pair = settings_.appKey + ":" + settings_.appSecret;
    request.headers.push_back(
        {"Authorization",
         "Basic " + base64Encode(std::span(reinterpret_cast<const uint8_t*>(pair.data()), pair.size()))});
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    request.body = formBody(fields);
    request.maxBodyBytes = kMaxAnswerBytes;
    return request;
}

// Reports a start to the network delegate and returns a token whose deleter reports the stop;
// callers capture it in a transfer's completion lambda, so the stop fires when the last copy of
// that lambda is destroyed. A null shared_ptr with a deleter still runs the deleter.
std::shared_ptr<void> CloudStorageSession::beginNetworkRequest() {
    std::weak_ptr<CloudStorageNetworkDelegate> weak = networkDelegate_;
    if (auto d = weak.lock()) d->networkRequestStarted();
    return std::shared_ptr<void>(nullptr, [weak](void*) {
        if (auto d = weak.lock()) d->networkRequestStopped();
    });
}

// False means the URL is not this app's answer to the pending link (wrong scheme, no link waiting,
// state mismatch) or the link failed; true means a code exchange has begun and its result reaches
// the delegate later.
bool CloudStorageSession::handleOpenURL(const std::string& url) {
    if (!isSetUp() || linkState_.empty()) return false;
    if (urlScheme(url) != "db-" + toLower(settings_.appKey)) return false;
    auto params = returnParameters(url);
    if (!sameLoginState(params["state"], linkState_)) return false;
    // The link that waited is answered, whatever the answer.
    linkState_.clear();
    // access_denied is logged as the user's refusal and any other error as the service's; both end
    // the link attempt without telling the delegate.
    if (params.count("error")) {
        log("cloud storage: the link was not made (" +
            std::string(params["error"] == "access_denied" ? "the user declined it" : "the service refused it") + ")");
        return false;
    }
    const std::string code = params["code"];
    if (!isPlainValue(code)) {
        log("cloud storage: the link's answer holds no usable code");
        return false;
    }
    // A new exchange replaces an earlier one that is still running.
    if (linkTransfer_) linkTransfer_->cancel();
    auto request =
        tokenRequest({{"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", redirectURI()}});
    auto activity = beginNetworkRequest();
    std::weak_ptr<CloudStorageSession> weak = weak_from_this();
    // The weak pointer keeps the transfer from holding the session alive; activity is captured
    // only so the network indicator stays on until this callback is destroyed.
    linkTransfer_ = net::Http::start(std::move(request), timeout_, [weak, activity](Expected<net::Response> answer) {
        if (auto self = weak.lock()) self->linkAnswered(std::move(answer));
    });
    return true;
}

void CloudStorageSession::linkAnswered(Expected<net::Response> answer) {
    // Holds the session alive while a delegate call might drop the last outside reference.
    auto keep = shared_from_this();
    linkTransfer_.reset();
    auto failed = [this](Error error) {
        log("cloud storage: the link could not be completed: " + error.message);
        if (auto d = delegate_.lock()) d->sessionDidFailToLink(*this, error);
    };
    if (!answer) return failed(answer.error());
    if (!answer->ok()) return failed(Error(Error::Kind::Failed, errorSummary(answer->body, answer->status)));
    auto json = parseJson(answer->body);
    if (!json || !json->is_object()) return failed(Error(Error::Kind::Corrupt, "the token answer is not JSON"));
    CloudStorageCredentials c;
    c.accessToken = jsonText(*json, "access_token").value_or("");
    c.refreshToken = jsonText(*json, "refresh_token").value_or("");
    // The id comes from account_id, else uid; if both are absent it stays empty and fails the
    // check below.
    c.userId = jsonText(*json, "account_id").value_or(jsonText(*json, "uid").value_or(""));
    const std::string type = jsonText(*json, "token_type").value_or("bearer");
    const double expiresIn = secondsOf(*json, "expires_in").value_or(0);
    // Requires a plain access token, a plain refresh token if one came, a plain user id of at most
    // 256 characters, type bearer (assumed when absent) and a non-negative expires_in.
    if (!isPlainValue(c.accessToken) || (!c.refreshToken.empty() && !isPlainValue(c.refreshToken)) ||
        !isPlainValue(c.userId, 256) || !equalsIgnoreCase(type, "bearer") || expiresIn < 0)
        return failed(Error(Error::Kind::Corrupt, "the token answer is incomplete"));
    // An absent or zero expires_in means no expiry (expiresAt 0), which withAccessToken always
    // treats as fresh; expires_in 14400 at now 1000 gives expiresAt 15400.
    c.expiresAt = expiresIn > 0 ? nowSeconds() + expiresIn : 0;
    storeCredentials(c);
    if (auto d = delegate_.lock()) d->sessionDidLinkUserId(*this, c.userId);
}

// Cancels the renewal, forgets the account, then fails every queued token request with Permission
// so no waiter is left without an answer.
void CloudStorageSession::unlinkAll() {
    if (renewal_) renewal_->cancel();
    renewal_.reset();
    storeCredentials(std::nullopt);
    finishRenewal(unexpected(Error::Kind::Permission, "no account is linked"));
}

// userId is only handed to the delegate; the comparison uses the token alone.
void CloudStorageSession::authorizationFailed(const std::string& userId, const std::string& refusedToken) {
    // Only the token in use ends the link: a late refusal of an earlier token changes nothing.
    if (!credentials_ || credentials_->accessToken != refusedToken) return;
    log("cloud storage: the service refused the account's token; the account must be linked again");
    storeCredentials(std::nullopt);
    if (auto d = delegate_.lock()) d->sessionDidReceiveAuthorizationFailure(*this, userId);
}

// Fresh means a non-empty token with no expiry or with more than kRenewMarginSeconds left; if the
// margin were 300, a token with 200 s left would be renewed. A fresh token is handed over at once,
// otherwise done waits for one renewal.
void CloudStorageSession::withAccessToken(TokenCallback done) {
    if (!credentials_) return done(unexpected(Error::Kind::Permission, "no account is linked"));
    const auto& c = *credentials_;
    const bool fresh = !c.accessToken.empty() && (c.expiresAt == 0 || c.expiresAt - nowSeconds() > kRenewMarginSeconds);
    if (fresh) return done(c);
    // With no refresh token an expired access token ends the link: authorizationFailed clears the
    // credentials and tells the delegate.
    if (c.refreshToken.empty()) {
        authorizationFailed(c.userId, c.accessToken);
        return done(unexpected(Error::Kind::Permission, "the account's token has expired"));
    }
    // Queued before checking renewal_, so a call made while a renewal runs is answered by that
    // renewal instead of starting a second one.
    waitingForToken_.push_back(std::move(done));
    if (renewal_) return;
    auto request = tokenRequest({{"grant_type", "refresh_token"}, {"refresh_token", c.refreshToken}});
    auto activity = beginNetworkRequest();
    // Remembers which token this renewal replaces; renewalAnswered discards the result if the
    // account was relinked or unlinked meanwhile.
    const std::string renewed = c.accessToken;
    std::weak_ptr<CloudStorageSession> weak = weak_from_this();
    renewal_ =
        net::Http::start(std::move(request), timeout_, [weak, activity, renewed](Expected<net::Response> answer) {
            if (auto self = weak.lock()) self->renewalAnswered(std::move(answer), renewed);
        });
}

void CloudStorageSession::renewalAnswered(Expected<net::Response> answer, const std::string& renewedToken) {
    auto keep = shared_from_this();
    renewal_.reset();
    if (!credentials_ || credentials_->accessToken != renewedToken)
        return finishRenewal(unexpected(Error::Kind::Permission, "the account's link has changed"));
    if (!answer) return finishRenewal(answer.error());
    // 400 or 401 from the token endpoint ends the link, through authorizationFailed, before the
    // waiters get a Permission error.
    if (answer->status == 400 || answer->status == 401) {
        // The refresh token is no longer valid: the account must be linked again.
        authorizationFailed(credentials_->userId, renewedToken);
        return finishRenewal(unexpected(Error::Kind::Permission, errorSummary(answer->body, answer->status)));
    }
    if (!answer->ok())
        return finishRenewal(unexpected(Error::Kind::Failed, errorSummary(answer->body, answer->status)));
    auto json = parseJson(answer->body);
    // Missing JSON, a missing or non-plain token, or a negative expiry fails with Corrupt and
    // leaves the stored credentials unchanged.
    const auto token = json ? jsonText(*json, "access_token") : std::nullopt;
    const double expiresIn = json ? secondsOf(*json, "expires_in").value_or(0) : 0;
    if (!token || !isPlainValue(*token) || expiresIn < 0)
        return finishRenewal(unexpected(Error::Kind::Corrupt, "the renewal's answer holds no usable token"));
    CloudStorageCredentials c = *credentials_;
    c.accessToken = *token;
    c.expiresAt = expiresIn > 0 ? nowSeconds() + expiresIn : 0;
    // A new refresh token replaces the old one only when the answer holds a plain one; otherwise
    // the old one is kept.
    if (auto refresh = jsonText(*json, "refresh_token"); refresh && isPlainValue(*refresh)) c.refreshToken = *refresh;
    storeCredentials(c);
    finishRenewal(c);
}

// The queue is moved out first, so a callback that calls withAccessToken again queues into a fresh
// list instead of the one being walked.
void CloudStorageSession::finishRenewal(const Expected<CloudStorageCredentials>& result) {
    auto waiting = std::move(waitingForToken_);
    waitingForToken_.clear();
    for (auto& done : waiting)
        if (done) done(result);
}

// ---------------------------------------------------------------------------------------------
// Upload client

CloudStorageClient::CloudStorageClient(std::shared_ptr<CloudStorageSession> session) : session_(std::move(session)) {}

// Raising the generation makes token, progress, answer and failure callbacks already in flight
// return without effect.
CloudStorageClient::~CloudStorageClient() {
    ++generation_;
    if (transfer_) transfer_->cancel();
}

// For example toPath "docs/" and "a.txt" give "/docs/a.txt"; an empty toPath or "/" gives
// "/a.txt".
std::string CloudStorageClient::destinationPath(const std::string& toPath, const std::string& fileName) {
    std::string folder = toPath;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    if (!folder.empty() && folder.front() != '/') folder.insert(folder.begin(), '/');
    return folder + "/" + fileName;
}

std::string CloudStorageClient::uploadArgument(const std::string& destinationPath,
                                               const std::optional<std::string>& parentRev) {
    // Without parentRev the file is added with autorename, so an existing file of that name is not
    // overwritten; with a rev the upload updates that revision and autorename is off.
    platform::Json argument = {{"path", destinationPath}, {"autorename", !parentRev}, {"mute", false}};
    if (parentRev)
        argument["mode"] = {{".tag", "update"}, {"update", *parentRev}};
    else
        argument["mode"] = "add";
    return argument.dump(-1, ' ', true, platform::Json::error_handler_t::replace);
}

// Errors returned here come only from the checks made now; after success the outcome reaches the
// delegate later through answered or fail.
Expected<void> CloudStorageClient::uploadFile(const std::string& fileName, const std::string& toPath,
                                              const std::optional<std::string>& parentRev, const fs::path& fromPath) {
    if (!session_ || !session_->isSetUp())
        return unexpected(Error::Kind::Unavailable, "the cloud storage is not set up");
    if (!session_->isLinked()) return unexpected(Error::Kind::Permission, "no cloud-storage account is linked");
    if (uploading_) return unexpected(Error::Kind::Failed, "an upload of this client runs");
    // A plain name is non-empty, not "." or "..", valid UTF-8 and free of slashes, backslashes and
    // control characters, so the path built below has exactly one component for it.
    bool plainName = !fileName.empty() && fileName != "." && fileName != ".." && isValidUtf8(fileName);
    for (char ch : fileName)
        if (ch == '/' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20) plainName = false;
    if (!plainName) return unexpected(Error::Kind::Invalid, "not a plain file name");
    std::error_code ec;
    const auto size = fs::file_size(fromPath, ec);
    // The size is checked before reading so a large file is not loaded; if file_size fails, the
    // read decides and the size is checked again afterwards.
    if (!ec && size > kMaxUploadBytes) return unexpected(Error::Kind::TooLarge, "the file is too large to upload");
    auto bytes = readFile(fromPath);
    if (!bytes) return bytes.error();
    if (bytes->size() > kMaxUploadBytes) return unexpected(Error::Kind::TooLarge, "the file is too large to upload");

    // The paths and revision are recorded only once every check has passed.
    destPath_ = destinationPath(toPath, fileName);
    srcPath_ = fromPath.string();
    parentRev_ = parentRev;
    uploading_ = true;
    // Ties the token callback to this upload; a later upload or cancelAllRequests changes
    // generation_ and the callback returns.
    const int generation = ++generation_;
    // Shared so the callback stays copyable while the bytes are moved out when it runs.
    auto data = std::make_shared<std::string>(std::move(*bytes));
    std::weak_ptr<CloudStorageClient> weak = weak_from_this();
    session_->withAccessToken([weak, generation, data](Expected<CloudStorageCredentials> credentials) {
        auto self = weak.lock();
        if (!self || self->generation_ != generation || !self->uploading_) return;
        if (!credentials) {
            const auto kind = credentials.error().kind;
            // Permission maps to the unauthorised code and Timeout to the timeout code; any other
            // failure to get a token counts as a network error.
            const int code = kind == Error::Kind::Permission ? CloudStorageError::kUnauthorized
                             : kind == Error::Kind::Timeout  ? CloudStorageError::kTimeout
                                                             : CloudStorageError::kNetwork;
            return self->fail(code, credentials.error().message);
        }
        self->send(*credentials, std::move(*data));
    });
    return {};
}

void CloudStorageClient::send(const CloudStorageCredentials& credentials, std::string bytes) {
    net::Request request;
    request.method = "POST";
    request.url = session_->settings().contentURL + "/2/files/upload";
    request.headers.push_back({"Authorization", "Bearer " + credentials.accessToken});
    request.headers.push_back({"Content-Type", "application/octet-stream"});
    request.headers.push_back({"Dropbox-API-Arg", uploadArgument(destPath_, parentRev_)});
    request.body = std::move(bytes);
    request.maxBodyBytes = CloudStorageSession::kMaxAnswerBytes;
    // Its outcome is told by a notification: nothing on screen waits for it.
    request.background = true;
    // Captured for the progress and answer callbacks, which ignore themselves once the generation
    // moves on.
    const int generation = generation_;
    std::weak_ptr<CloudStorageClient> weak = weak_from_this();
    auto activity = session_->beginNetworkRequest();
    // Reports sent/total as a fraction, e.g. 512 of 2048 bytes gives 0.25; a total of 0 is skipped
    // so nothing is divided by zero.
    net::Progress progress = [weak, generation](std::size_t sent, std::size_t total, std::size_t, std::size_t) {
        auto self = weak.lock();
        if (!self || self->generation_ != generation || total == 0) return;
        if (auto d = self->delegate_.lock())
            d->restClientUploadProgress(*self, static_cast<double>(sent) / static_cast<double>(total), self->destPath_,
                                        self->srcPath_);
    };
    transfer_ = net::Http::start(
        std::move(request), timeout_,
        [weak, generation, activity, credentials](Expected<net::Response> answer) {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            self->answered(std::move(answer), credentials);
        },
        std::move(progress));
}

// Turns the transfer's answer into metadata for restClientUploadedFile or a failure code for fail;
// uploading_ is cleared on every path.
void CloudStorageClient::answered(Expected<net::Response> answer, const CloudStorageCredentials& used) {
    auto keep = shared_from_this();
    transfer_.reset();
    if (!answer) {
        // A cancelled transfer only clears the busy flag; the delegate hears nothing.
        if (answer.error().kind == Error::Kind::Cancelled) {
            uploading_ = false;
            return;
        }
        return fail(
            answer.error().kind == Error::Kind::Timeout ? CloudStorageError::kTimeout : CloudStorageError::kNetwork,
            answer.error().message);
    }
    // authorizationFailed ends the link only if the token this upload used is still the current
    // one.
    if (answer->status == CloudStorageError::kUnauthorized) {
        session_->authorizationFailed(used.userId, used.accessToken);
        return fail(CloudStorageError::kUnauthorized, errorSummary(answer->body, answer->status));
    }
    // Any other unsuccessful status is passed on as the error code itself.
    if (!answer->ok()) return fail(answer->status, errorSummary(answer->body, answer->status));
    auto json = parseJson(answer->body);
    CloudStorageMetadata metadata;
    if (json && json->is_object()) {
        metadata.name = jsonText(*json, "name").value_or("");
        metadata.pathDisplay = jsonText(*json, "path_display").value_or("");
        metadata.id = jsonText(*json, "id").value_or("");
        metadata.rev = jsonText(*json, "rev").value_or("");
        if (auto size = json->find("size"); size != json->end() && size->is_number_unsigned())
            metadata.size = size->get<std::uint64_t>();
    }
    // The answer must name the file with a single valid UTF-8 path component; otherwise the upload
    // fails as a malformed answer, even though the service accepted it.
    if (metadata.name.empty() || !isValidUtf8(metadata.name) || metadata.name.find('/') != std::string::npos)
        return fail(CloudStorageError::kMalformedAnswer, "the service's answer does not describe the file");
    uploading_ = false;
    if (auto d = delegate_.lock()) d->restClientUploadedFile(*this, destPath_, srcPath_, metadata);
}

// Clears the busy flag at once, so a new upload may start even before the delegate hears of the
// failure.
void CloudStorageClient::fail(int code, const std::string& message) {
    uploading_ = false;
    CloudStorageError error;
    error.code = code;
    error.message = message;
    error.destinationPath = destPath_;
    error.sourcePath = srcPath_;
    log("cloud storage: the upload failed: " + message);
    // Reported from the run loop, never from inside uploadFile.
    const int generation = generation_;
    std::weak_ptr<CloudStorageClient> weak = weak_from_this();
    // Posting makes the delegate hear of the failure after the current call returns; the
    // generation check drops it if a newer upload or a cancel came first.
    RunLoop::main().post([weak, generation, error] {
        auto self = weak.lock();
        if (!self || self->generation_ != generation) return;
        if (auto d = self->delegate_.lock()) d->restClientUploadFileFailedWithError(*self, error);
    });
}

// Raising the generation silences every callback of the current upload, so the delegate gets no
// answer or failure for it, and the client can start a new upload at once.
void CloudStorageClient::cancelAllRequests() {
    ++generation_;
    if (transfer_) transfer_->cancel();
    transfer_.reset();
    uploading_ = false;
}

}  // namespace platform::services
