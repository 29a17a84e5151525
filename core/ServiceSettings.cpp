/*
 * Reads the outside services' configuration. registerDefaults registers the bundle's
 * Services.plist as user-defaults defaults. current then builds a ServiceSettings from the
 * defaults, and from the secret store for four secret fields. current takes a snapshot, so
 * settings read before registerDefaults runs lack the plist's values. A key with no stored value
 * and no registered default comes back as an empty string.
 */
#include "core/ServiceSettings.h"

#include <map>

#include "core/Keys.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"

namespace tesmora {

namespace fs = std::filesystem;
using platform::UserDefaults;

fs::path ServiceSettings::settingsBundle() {
    return platform::Paths::resourcesDir() / "AppSettings.bundle";
}

// Each call reads every value afresh and returns them by value. value_or turns a missing value
// into "", so callers should test for emptiness, not for presence.
ServiceSettings ServiceSettings::current() {
    auto& d = UserDefaults::standard();
    ServiceSettings s;
    s.analyticsTrackingID = d.stringForKey(kAnalyticsTrackingIDKey).value_or("");
    s.reviewPageURL = d.stringForKey(kReviewPageURLKey).value_or("");
    s.socialNetworkAppID = d.stringForKey(kSocialNetworkAppIDKey).value_or("");
    s.socialPageURL = d.stringForKey(kSocialPageURLKey).value_or("");
    s.microblogProfileAppURL = d.stringForKey(kMicroblogProfileAppURLKey).value_or("");
    s.microblogProfileWebURL = d.stringForKey(kMicroblogProfileWebURLKey).value_or("");
    s.cloudStorageAppKey = d.stringForKey(kCloudStorageAppKeyKey).value_or("");
    // The secrets are read only from the secret store, never from the defaults, so Services.plist
    // cannot supply them. An unset secret is an empty string too.
    auto& secrets = platform::SecretStore::shared();
    s.cloudStorageAppSecret = secrets.get(kCloudStorageAppSecretKey).value_or("");
    s.socialNetworkDialogURL = d.stringForKey(kSocialNetworkDialogURLKey).value_or("");
    s.socialNetworkGraphURL = d.stringForKey(kSocialNetworkGraphURLKey).value_or("");
    s.cloudStorageWebURL = d.stringForKey(kCloudStorageWebURLKey).value_or("");
    s.cloudStorageAPIURL = d.stringForKey(kCloudStorageAPIURLKey).value_or("");
    s.cloudStorageContentURL = d.stringForKey(kCloudStorageContentURLKey).value_or("");
    s.safeBrowsingLookupURL = d.stringForKey(kSafeBrowsingLookupURLKey).value_or("");
    s.safeBrowsingAPIKey = secrets.get(kSafeBrowsingAPIKeyKey).value_or("");
    s.safeBrowsingAdvisoryURL = d.stringForKey(kSafeBrowsingAdvisoryURLKey).value_or("");
    s.companionServiceURL = d.stringForKey(kCompanionServiceURLKey).value_or("");
    s.linkShortenerURL = d.stringForKey(kLinkShortenerURLKey).value_or("");
    s.linkShortenerLogin = d.stringForKey(kLinkShortenerLoginKey).value_or("");
    s.linkShortenerAPIKey = secrets.get(kLinkShortenerAPIKeyKey).value_or("");
    s.videoWatchURLPrefix = d.stringForKey(kVideoWatchURLPrefixKey).value_or("");
    s.productPageURL = d.stringForKey(kProductPageURLKey).value_or("");
    s.twitterConsumerKey = d.stringForKey(kTwitterConsumerKeyKey).value_or("");
    s.twitterConsumerSecret = secrets.get(kTwitterConsumerSecretKey).value_or("");
    s.twitterAPIBase = d.stringForKey(kTwitterAPIBaseKey).value_or("");
    s.twitterUploadBase = d.stringForKey(kTwitterUploadBaseKey).value_or("");
    s.twitterAccessTokenURL = d.stringForKey(kTwitterAccessTokenURLKey).value_or("");
    return s;
}

void ServiceSettings::registerDefaults() {
    fs::path file = settingsBundle() / "Services.plist";
    std::error_code ec;
    // A missing file is ignored without a message, and so is an error while checking for it, which
    // sets ec instead of throwing. Nothing is registered, and unset keys stay empty in current.
    if (!fs::exists(file, ec)) return;
    auto plist = platform::readPropertyList(file);
    // A file that exists but does not read as a dictionary is logged and skipped, and nothing is
    // registered.
    if (!plist || !plist->isDictionary()) {
        platform::log("settings: cannot read the service settings");
        return;
    }
    std::map<std::string, platform::Value> values;
    // Copies the dictionary entry by entry into the std::map that registerDefaults is given.
    for (const auto& [key, value] : plist->asDictionary()) values[key] = value;
    UserDefaults::standard().registerDefaults(values);
}

}  // namespace tesmora
