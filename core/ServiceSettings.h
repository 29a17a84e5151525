#pragma once
// The hosts, identifiers and keys of the outside services: user-defaults values whose defaults
// come from "AppSettings.bundle/Services.plist"; the cloud-storage secret, the API keys of the
// safety lookup and the link shortener and the micro-blogging consumer secret are kept in the
// secret store, never in the defaults.
#include <filesystem>
#include <string>

namespace tesmora {

struct ServiceSettings {
    std::string analyticsTrackingID;
    std::string reviewPageURL;
    std::string socialNetworkAppID;
    std::string socialPageURL;
    std::string microblogProfileAppURL;
    std::string microblogProfileWebURL;
    std::string cloudStorageAppKey;
    std::string cloudStorageAppSecret;    // secret store
    std::string socialNetworkDialogURL;   // scheme and host of the social network's login dialog
    std::string socialNetworkGraphURL;    // scheme and host of the social network's graph interface
    std::string cloudStorageWebURL;       // scheme and host of the cloud storage's authorisation page
    std::string cloudStorageAPIURL;       // scheme and host of the cloud storage's token address
    std::string cloudStorageContentURL;   // scheme and host of the cloud storage's upload address
    std::string safeBrowsingLookupURL;    // scheme and host of the URL safety lookup service
    std::string safeBrowsingAPIKey;       // secret store
    std::string safeBrowsingAdvisoryURL;  // the lookup service's advisory page, shown with the check
    std::string companionServiceURL;      // scheme and host of the product's companion service
    std::string linkShortenerURL;         // scheme and host of the link-shortening service
    std::string linkShortenerLogin;
    std::string linkShortenerAPIKey;  // secret store
    std::string videoWatchURLPrefix;  // web address of a video's watch page, ending in "/watch?v="
    std::string productPageURL;       // the product's web page, last line of shared mail bodies
    std::string twitterConsumerKey;
    std::string twitterConsumerSecret;  // secret store
    std::string twitterAPIBase;         // host (or https address) and version segment of the API
    std::string twitterUploadBase;      // likewise for the picture upload
    std::string twitterAccessTokenURL;  // the xAuth token address (https)

    // The current values (user defaults and the secret store).
    static ServiceSettings current();
    // Registers the defaults of Services.plist (nothing when the file is missing).
    static void registerDefaults();
    // The folder of the settings schemas among the resources.
    static std::filesystem::path settingsBundle();
};

}  // namespace tesmora
