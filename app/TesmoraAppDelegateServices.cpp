// The application delegate's outside services: the social network's client and its session,
// the sharing composers, the cloud storage's session, the four upload slots and the count of
// cloud-storage requests.
#include <filesystem>

#include "app/AppFacebookSessionHost.h"
#include "app/AppNavigator.h"
#include "app/TesmoraAppDelegate.h"
#include "detail/SharingComposers.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ServiceLogin.h"
#include "platform/services/TesmoraTwitter.h"

namespace tesmora {

namespace fs = std::filesystem;
namespace services = platform::services;
using platform::L;
using platform::UserDefaults;

namespace {

// The suffix of the social network's return-URL scheme ("fb" + identifier + suffix).
constexpr const char* kSocialNetworkSchemeSuffix = "tesmorapro";

// Secrets found in the user defaults, in the clear: the social network's session an earlier
// installation kept there, and the keys and consumer secrets of the outside services a person
// wrote into the defaults file (where the services never read them). Each is moved into the
// secret store and deleted from the defaults. A key a person wrote that differs from the one
// stored is that person's newer edit and replaces it; a session already stored is newer than one
// an earlier installation left, and stays. Standard error names each key moved or dropped (never
// its value); a key that cannot be stored stays in the defaults, to be moved at the next start.
void moveClearTextSecrets() {
    auto& defaults = UserDefaults::standard();
    auto& secrets = platform::SecretStore::shared();
    const auto persisted = defaults.persistentValues();
    const std::string from = defaults.file().filename().string();
    const std::string to = secrets.file().filename().string();
    bool changed = false;
    struct Moved {
        const char* key;
        bool written;  // by a person (else by an earlier installation)
    };
    for (const Moved moved : {Moved{kSafeBrowsingAPIKeyKey, true}, Moved{kLinkShortenerAPIKeyKey, true},
                              Moved{kTwitterConsumerSecretKey, true}, Moved{kCloudStorageAppSecretKey, true},
                              Moved{kFacebookAccessTokenKey, false}}) {
        const std::string key = moved.key;
        auto it = persisted.find(key);
        if (it == persisted.end()) continue;
        if (!it->second.isString()) {
            platform::log("application: \"" + key + "\" in " + from + " is not a text; it is removed");
        } else if (const std::string& value = it->second.asString(); !value.empty()) {
            const auto stored = secrets.get(key);
            if (!stored || (moved.written && *stored != value)) {
                if (!secrets.set(key, value)) {
                    platform::log("application: \"" + key + "\" could not be moved from " + from + " to " + to +
                                  "; it stays in " + from);
                    continue;
                }
                platform::log("application: \"" + key + "\" was moved from " + from + " to " + to +
                              (stored ? ", replacing the one kept there" : ""));
            }
        }
        defaults.removeObjectForKey(key);
        changed = true;
    }
    if (auto it = persisted.find(kFacebookExpirationDateKey); it != persisted.end()) {
        std::optional<double> expiry;
        if (it->second.isDate())
            expiry = it->second.asDate();
        else if (it->second.isNumber())
            expiry = it->second.asDouble();
        if (expiry && !secrets.get(kFacebookExpirationDateKey))
            secrets.set(kFacebookExpirationDateKey, services::secondsText(*expiry));
        defaults.removeObjectForKey(kFacebookExpirationDateKey);
        changed = true;
    }
    if (changed) defaults.synchronize();
}

// The last component of a storage path ("" when it has none).
std::string lastPathComponent(const std::string& path) {
    std::string p = path;
    while (!p.empty() && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

void TesmoraAppDelegate::showServiceAlert(const std::string& message) {
    platform::ui::AlertView::make(L("Error"), message, nullptr, L("OK"))->show();
}

// --- the social network

void TesmoraAppDelegate::initializeFacebook() {
    // First of the outside services: none of them reads a secret before this.
    moveClearTextSecrets();
    const ServiceSettings settings = serviceSettings();
    services::SocialNetworkSettings s;
    s.appID = settings.socialNetworkAppID;
    s.urlSchemeSuffix = kSocialNetworkSchemeSuffix;
    s.dialogURL = settings.socialNetworkDialogURL;
    s.graphURL = settings.socialNetworkGraphURL;
    std::weak_ptr<services::SocialNetworkSessionDelegate> self = weak_from_this();
    facebook_ = std::make_shared<services::SocialNetworkClient>(std::move(s), self);
    auto& secrets = platform::SecretStore::shared();
    const auto token = secrets.get(kFacebookAccessTokenKey);
    const auto expiry = secrets.get(kFacebookExpirationDateKey);
    if (token && expiry) {
        if (auto seconds = services::parseSeconds(*expiry)) facebook_->setAccessToken(*token, *seconds);
    }
    facebook_->extendAccessTokenIfNeeded();
    // The settings' button that forgets the login: the client logs out with this delegate as its
    // session delegate, which then forgets the stored session. What is stored goes also when the
    // service is not set up (any more): a token kept from an earlier setting is forgotten too.
    if (navigator_) {
        navigator_->setSavedLoginClearer(SavedLogin::Facebook, [weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self) return;
            if (self->facebook_) {
                self->facebook_->setSessionDelegate(self);
                self->facebook_->logout();
            }
            self->removeFacebookSession();
        });
    }
}

void TesmoraAppDelegate::authorizeOnFacebook(bool force) {
    if (!facebook_ || !facebook_->isSetUp()) {
        showServiceAlert(platform::formatString(L("The %@ service is not set up."), {"Facebook"}));
        return;
    }
    if (facebook_->isSessionValid() && !force) return;
    auto started = facebook_->authorize({"publish_stream", "user_photos"});
    if (!started) platform::log("application: the social network's login did not start: " + started.error().message);
}

void TesmoraAppDelegate::storeFacebookSession() {
    if (!facebook_ || facebook_->accessToken().empty()) return;
    auto& secrets = platform::SecretStore::shared();
    const bool stored = secrets.set(kFacebookAccessTokenKey, facebook_->accessToken()) &&
                        secrets.set(kFacebookExpirationDateKey, services::secondsText(facebook_->expirationDate()));
    if (!stored) platform::log("application: the social network's session could not be stored");
}

void TesmoraAppDelegate::removeFacebookSession() {
    auto& secrets = platform::SecretStore::shared();
    secrets.remove(kFacebookAccessTokenKey);
    secrets.remove(kFacebookExpirationDateKey);
    auto& defaults = UserDefaults::standard();
    defaults.removeObjectForKey(kFacebookAccessTokenKey);
    defaults.removeObjectForKey(kFacebookExpirationDateKey);
    defaults.removeObjectForKey(kFacebookUsernameKey);
    defaults.synchronize();
}

void TesmoraAppDelegate::socialNetworkDidLogin() {
    externalAppWillAuthorize_ = false;
    storeFacebookSession();
}

void TesmoraAppDelegate::socialNetworkDidNotLogin(bool /*cancelled*/) {
    externalAppWillAuthorize_ = false;
}

void TesmoraAppDelegate::socialNetworkDidExtendToken(const std::string& /*accessToken*/, double /*expiresAt*/) {
    // The client holds the new token and expiry already.
    externalAppWillAuthorize_ = false;
    storeFacebookSession();
}

void TesmoraAppDelegate::socialNetworkDidLogout() {
    removeFacebookSession();
}

void TesmoraAppDelegate::socialNetworkSessionInvalidated() {
    removeFacebookSession();
}

// --- the composers

void TesmoraAppDelegate::initializeSharing() {
    const auto keys = SharingComposers::twitterLoginKeys();
    services::TesmoraTwitter::moveClearTextToken(keys);
    if (!navigator_) return;
    navigator_->setSharingComposers(
        std::make_shared<SharingComposers>(std::make_shared<AppFacebookSessionHost>(weak_from_this())));
    // The settings' button that forgets the login: the user name and the token go, also when the
    // service is not set up (any more).
    navigator_->setSavedLoginClearer(SavedLogin::Twitter,
                                     [keys] { services::TesmoraTwitter::clearSavedCredentials(keys); });
}

// --- the cloud storage

void TesmoraAppDelegate::initializeDropbox() {
    dropboxRequests_ = 0;
    for (auto& slot : slots_) slot.busy = false;
    const ServiceSettings settings = serviceSettings();
    services::CloudStorageSettings s;
    s.appKey = settings.cloudStorageAppKey;
    s.appSecret = settings.cloudStorageAppSecret;
    s.webURL = settings.cloudStorageWebURL;
    s.apiURL = settings.cloudStorageAPIURL;
    s.contentURL = settings.cloudStorageContentURL;
    s.credentialsKey = kCloudStorageCredentialsKey;
    cloudStorageSession_ = std::make_shared<services::CloudStorageSession>(std::move(s));
    std::weak_ptr<TesmoraAppDelegate> self = weak_from_this();
    cloudStorageSession_->setDelegate(self);
    cloudStorageSession_->setNetworkDelegate(self);
    services::CloudStorageSession::setSharedSession(cloudStorageSession_);
}

bool TesmoraAppDelegate::linkCloudStorage() {
    if (!cloudStorageSession_) return false;
    externalAppWillAuthorize_ = true;
    auto started = cloudStorageSession_->link();
    if (!started) {
        externalAppWillAuthorize_ = false;
        platform::log("application: the cloud storage's link did not start: " + started.error().message);
        showServiceAlert(L("The Dropbox login could not be opened. Please try again later."));
        return false;
    }
    return true;
}

void TesmoraAppDelegate::sessionDidReceiveAuthorizationFailure(services::CloudStorageSession& session,
                                                               const std::string& userId) {
    // The account must be linked again; a screen's upload waits for it.
    externalAppWillAuthorize_ = true;
    auto started = session.linkUserId(userId);
    if (!started) {
        externalAppWillAuthorize_ = false;
        platform::log("application: the cloud storage's new link did not start: " + started.error().message);
    }
}

void TesmoraAppDelegate::sessionDidLinkUserId(services::CloudStorageSession& /*session*/,
                                              const std::string& /*userId*/) {
    if (!uploadAfterLink_) return;
    uploadAfterLink_ = false;
    if (auto uploader = dropboxController()) uploader->uploadToDropbox();
}

void TesmoraAppDelegate::sessionDidFailToLink(services::CloudStorageSession& /*session*/,
                                              const platform::Error& /*error*/) {
    if (!uploadAfterLink_) return;
    uploadAfterLink_ = false;
    showServiceAlert(L("Your Dropbox account could not be linked. Please try again later."));
}

void TesmoraAppDelegate::networkRequestStarted() {
    ++dropboxRequests_;
    platform::Application::shared().setNetworkActivityIndicatorVisible(true);
}

void TesmoraAppDelegate::networkRequestStopped() {
    if (dropboxRequests_ > 0) --dropboxRequests_;
    if (dropboxRequests_ == 0) platform::Application::shared().setNetworkActivityIndicatorVisible(false);
}

// --- the upload slots

void TesmoraAppDelegate::releaseIdleUploadClients() {
    for (auto& slot : slots_)
        if (!slot.busy) slot.client.reset();
}

std::optional<int> TesmoraAppDelegate::takeUploadSlot() {
    if (!cloudStorageSession_) return std::nullopt;
    auto client = std::make_shared<services::CloudStorageClient>(cloudStorageSession_);
    for (int n = 1; n <= kUploadSlotCount; ++n) {
        auto& slot = uploadSlot(n);
        if (slot.busy) continue;
        slot.client = client;  // the slot's idle client from before goes
        slot.busy = true;
        slot.file.reset();
        std::weak_ptr<TesmoraAppDelegate> self = weak_from_this();
        client->setDelegate(self);
        return n;
    }
    return std::nullopt;
}

void TesmoraAppDelegate::freeUploadSlot(int number) {
    if (number < 1 || number > kUploadSlotCount) return;
    auto& slot = uploadSlot(number);
    slot.busy = false;
    if (slot.task != platform::kInvalidBackgroundTask) {
        platform::Application::shared().endBackgroundTask(slot.task);
        slot.task = platform::kInvalidBackgroundTask;
    }
    slot.file.reset();  // an archive written for the upload is removed with it
}

platform::Expected<void> TesmoraAppDelegate::startDropboxBackgroundUploadWithRestClient(int clientNo,
                                                                                        const std::string& fileName,
                                                                                        const fs::path& fromPath,
                                                                                        std::shared_ptr<void> file) {
    using platform::Error;
    if (clientNo < 1 || clientNo > kUploadSlotCount)
        return platform::unexpected(Error::Kind::Invalid, "no such upload slot");
    auto& slot = uploadSlot(clientNo);
    if (!slot.busy || !slot.client) return platform::unexpected(Error::Kind::Invalid, "the upload slot was not taken");
    auto& app = platform::Application::shared();
    if (isBackgroundSupported()) {
        if (slot.task != platform::kInvalidBackgroundTask) app.endBackgroundTask(slot.task);
        std::weak_ptr<TesmoraAppDelegate> weak = weak_from_this();
        auto task = std::make_shared<int>(platform::kInvalidBackgroundTask);
        *task = app.beginBackgroundTask([weak, clientNo, task] {
            platform::Application::shared().endBackgroundTask(*task);
            auto self = weak.lock();
            // Only the task of this upload: a later upload in the slot has a task of its own.
            if (self && self->uploadSlot(clientNo).task == *task)
                self->uploadSlot(clientNo).task = platform::kInvalidBackgroundTask;
        });
        slot.task = *task;
    }
    auto started = slot.client->uploadFile(fileName, "/", std::nullopt, fromPath);
    if (!started) {
        if (slot.task != platform::kInvalidBackgroundTask) {
            app.endBackgroundTask(slot.task);
            slot.task = platform::kInvalidBackgroundTask;
        }
        return started;
    }
    slot.file = std::move(file);
    return {};
}

int TesmoraAppDelegate::slotOfClient(const services::CloudStorageClient& client) const {
    for (int n = 1; n <= kUploadSlotCount; ++n)
        if (uploadSlot(n).client.get() == &client) return n;
    return 0;
}

void TesmoraAppDelegate::restClientUploadedFile(services::CloudStorageClient& client, const std::string& /*destPath*/,
                                                const std::string& srcPath,
                                                const services::CloudStorageMetadata& metadata) {
    auto keep = client.shared_from_this();
    platform::Application::shared().scheduleLocalNotification(
        platform::formatString(L("Upload to Dropbox completed for file %@."), {metadata.name}));
    const int slot = slotOfClient(client);
    if (slot == 0 || !uploadSlot(slot).file) {
        // A file nobody keeps is deleted here.
        std::error_code ec;
        fs::remove(srcPath, ec);
    }
    if (slot != 0) freeUploadSlot(slot);
}

void TesmoraAppDelegate::restClientUploadFileFailedWithError(services::CloudStorageClient& client,
                                                             const services::CloudStorageError& error) {
    auto keep = client.shared_from_this();
    if (error.code != services::CloudStorageError::kUnauthorized) {
        const std::string name = lastPathComponent(error.destinationPath);
        if (!name.empty())
            platform::Application::shared().scheduleLocalNotification(
                platform::formatString(L("Upload to Dropbox failed for file %@. Please try again later."), {name}));
    }
    if (const int slot = slotOfClient(client)) freeUploadSlot(slot);
}

}  // namespace tesmora
