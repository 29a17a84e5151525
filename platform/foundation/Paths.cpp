#include "platform/foundation/Paths.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

std::mutex gMutex;
fs::path gDataFolder;
std::set<fs::path> gSwept;  // folder trees already swept in this process

// Where nothing can be created (not even by root): /dev/null is no folder.
const fs::path kNowhere = "/dev/null/tesmora-no-home";

const char* home() {
    const char* h = std::getenv("HOME");
    return h && *h == '/' ? h : nullptr;
}

// $VAR/tesmora, else $HOME/<fallback>/tesmora; empty when neither is set.
fs::path xdgOrEmpty(const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    if (v && *v == '/') return fs::path(v) / "tesmora";
    if (const char* h = home()) return fs::path(h) / fallback / "tesmora";
    return {};
}

fs::path xdg(const char* var, const char* fallback) {
    fs::path p = xdgOrEmpty(var, fallback);
    return p.empty() ? kNowhere / fallback : p;
}

// Creates the folder (0700) and, the first time its tree is used, sweeps stale temporaries.
fs::path ensure(const fs::path& p, const fs::path& tree) {
    (void)createPrivateFolder(p);  // a folder that cannot be made shows when it is written to
    bool sweep = false;
    {
        std::lock_guard lock(gMutex);
        sweep = gSwept.insert(tree).second;
    }
    if (sweep) {
        std::error_code ec;
        if (fs::is_directory(tree, ec)) {
            std::size_t removed = sweepStaleTemporaries(tree);
            if (removed) log("removed " + std::to_string(removed) + " temporary files left by interrupted writes");
        }
    }
    return p;
}

fs::path folder() {
    std::lock_guard lock(gMutex);
    return gDataFolder;
}

fs::path dataRoot() {
    return xdg("XDG_DATA_HOME", ".local/share");
}

}  // namespace

void Paths::setDataFolder(const fs::path& dir) {
    std::lock_guard lock(gMutex);
    gDataFolder = dir.empty() ? fs::path() : fs::absolute(dir);
}

fs::path Paths::dataFolder() {
    return folder();
}

Expected<void> Paths::check() {
    if (!folder().empty()) return {};
    for (auto [var, fallback] : {std::pair{"XDG_DATA_HOME", ".local/share"}, std::pair{"XDG_CONFIG_HOME", ".config"},
                                 std::pair{"XDG_CACHE_HOME", ".cache"}})
        if (xdgOrEmpty(var, fallback).empty())
            return Error(Error::Kind::NotFound,
                         std::string("no folder for the data: HOME is not set (nor ") + var +
                             "); set HOME, or give a data folder with --data DIR or TESMORA_HOME");
    return {};
}

fs::path Paths::dataDir() {
    auto f = folder();
    if (!f.empty()) return ensure(f, f);
    auto root = dataRoot();
    return ensure(root, root);
}

fs::path Paths::documentsDir() {
    auto f = folder();
    auto root = f.empty() ? dataRoot() : f;
    return ensure(root / "Documents", root);
}

fs::path Paths::configDir() {
    auto f = folder();
    if (!f.empty()) return ensure(f / "config", f);
    auto root = xdg("XDG_CONFIG_HOME", ".config");
    return ensure(root, root);
}

fs::path Paths::cacheDir() {
    auto f = folder();
    if (!f.empty()) return ensure(f / "cache", f);
    auto root = xdg("XDG_CACHE_HOME", ".cache");
    return ensure(root, root);
}

fs::path Paths::tempDir() {
    auto f = folder();
    if (!f.empty()) return ensure(f / "tmp", f);
    auto root = xdg("XDG_CACHE_HOME", ".cache");
    return ensure(root / "tmp", root);
}

fs::path Paths::outboxDir() {
    auto f = folder();
    auto root = f.empty() ? dataRoot() : f;
    return ensure(root / "Outbox", root);
}

fs::path Paths::photoLibraryDir() {
    auto f = folder();
    auto root = f.empty() ? dataRoot() : f;
    return ensure(root / "Photos", root);
}

fs::path Paths::resourcesDir() {
    const char* v = std::getenv("TESMORA_RESOURCES");
    if (v && *v) return fs::path(v);
#ifdef TESMORA_SOURCE_RESOURCES
    return fs::path(TESMORA_SOURCE_RESOURCES);
#else
    return fs::path("resources");
#endif
}

}  // namespace platform
