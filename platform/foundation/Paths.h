#pragma once
// Where files live: the XDG folders ($XDG_DATA_HOME/tesmora, $XDG_CONFIG_HOME/tesmora,
// $XDG_CACHE_HOME/tesmora, each under $HOME when its variable is unset) or, once a data folder
// is set, everything under that one folder. Every folder is created (mode 0700) when asked
// for; the first time a folder tree is used in a process, the temporaries that interrupted
// writes left in its own folders (the ones below, never the rest of the tree) and the scratch
// folders of runs that ended without removing them are swept away.
#include <filesystem>

#include "platform/foundation/Expected.h"

namespace platform {

class Paths {
public:
    // An empty path goes back to the XDG folders.
    static void setDataFolder(const std::filesystem::path& dir);
    static std::filesystem::path dataFolder();  // the one folder, empty when XDG

    // Whether the folders are known. With no data folder set, a folder whose XDG variable is
    // unset lies under $HOME; with HOME unset too there is no private place for the data, and
    // the error says so (the program prints it and stops). Data is never put in a shared
    // folder such as /tmp: until this succeeds, the folders below lie under /dev/null, where
    // nothing can be created.
    static Expected<void> check();

    static std::filesystem::path dataDir();       // root of the application's data
    static std::filesystem::path documentsDir();  // dataDir()/Documents
    // The documents folder's path, neither made nor swept: for a reader that only looks for a
    // file there and makes the folder when it writes (a reading made many times a second).
    static std::filesystem::path documentsPath();
    static std::filesystem::path configDir();  // defaults and secrets
    // The configuration folder's path, neither made nor swept: for the lookups of the defaults
    // and the secrets, made many times a run (they make the folder when they write).
    static std::filesystem::path configPath();
    static std::filesystem::path cacheDir();
    static std::filesystem::path tempDir();
    static std::filesystem::path outboxDir();  // mail and messages written as files
    static std::filesystem::path photoLibraryDir();
    // Whether the folders that exist of the data folder, or of the XDG folders, are the user's
    // alone (owned by the user, written by nobody else; Files checkOwnFolder): each tree's root
    // and the folders in it that hold the program's files (Documents, config, tmp, Outbox and
    // its Drafts, Photos ...). An error naming the folder and why not. Another user who can write
    // there could move the store away, plant settings (service addresses) or swap a folder for a
    // link.
    static Expected<void> checkOwnership();
    // The same for one folder tree: a data folder about to be used.
    static Expected<void> checkOwnership(const std::filesystem::path& tree);
    // Narrows what an earlier version left open to others (0755 folders, 0644 files) to the
    // user alone. In the XDG folders, which are the program's own: its folders and its files in
    // them. In a data folder that was set (the user's own, maybe the home folder): only the
    // program's own files (the store, the settings, the secrets), never a folder; the folders
    // that other users can open are said once on standard error (the log).
    static void narrowModes();

    // The application's resources: $TESMORA_RESOURCES, else share/tesmora beside the program's
    // folder (PREFIX/bin/../share/tesmora, where the install puts them), else, for a program of
    // the build tree, the source tree's resources/ folder. The folder may be missing (see
    // checkResources).
    static std::filesystem::path resourcesDir();
    // What the application cannot start without: an error naming resourcesDir() when it is no
    // folder or lacks one of the application's resource sets.
    static Expected<void> checkResources();
};

}  // namespace platform
