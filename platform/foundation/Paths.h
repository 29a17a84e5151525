#pragma once
// Where files live: the XDG folders ($XDG_DATA_HOME/tesmora, $XDG_CONFIG_HOME/tesmora,
// $XDG_CACHE_HOME/tesmora) or, once a data folder is set, everything under that one folder.
// Every folder is created when asked for.
#include <filesystem>

namespace platform {

class Paths {
public:
    // An empty path goes back to the XDG folders.
    static void setDataFolder(const std::filesystem::path& dir);
    static std::filesystem::path dataFolder();  // the one folder, empty when XDG

    static std::filesystem::path dataDir();       // root of the application's data
    static std::filesystem::path documentsDir();  // dataDir()/Documents
    static std::filesystem::path configDir();     // defaults and secrets
    static std::filesystem::path cacheDir();
    static std::filesystem::path tempDir();
    static std::filesystem::path outboxDir();  // mail and messages written as files
    static std::filesystem::path photoLibraryDir();
    // $TESMORA_RESOURCES, else the repository's resources/ folder.
    static std::filesystem::path resourcesDir();
};

}  // namespace platform
