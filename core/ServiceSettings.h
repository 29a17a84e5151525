#pragma once
// The hosts, identifiers and keys of the outside services: user-defaults values whose defaults
// come from "AppSettings.bundle/Services.plist"; the cloud-storage secret is kept in the secret
// store, never in the defaults.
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
    std::string cloudStorageAppSecret;

    // The current values (user defaults and the secret store).
    static ServiceSettings current();
    // Registers the defaults of Services.plist (nothing when the file is missing).
    static void registerDefaults();
    // The folder of the settings schemas among the resources.
    static std::filesystem::path settingsBundle();
};

}  // namespace tesmora
