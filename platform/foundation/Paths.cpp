#include "platform/foundation/Paths.h"

#include <unistd.h>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

namespace {

std::mutex gMutex;
fs::path gDataFolder;

fs::path xdg(const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    if (v && *v == '/') return fs::path(v) / "tesmora";
    const char* home = std::getenv("HOME");
    fs::path base = (home && *home) ? fs::path(home) : fs::temp_directory_path();
    return base / fallback / "tesmora";
}

fs::path ensure(fs::path p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    return p;
}

fs::path folder() {
    std::lock_guard lock(gMutex);
    return gDataFolder;
}

}  // namespace

void Paths::setDataFolder(const fs::path& dir) {
    std::lock_guard lock(gMutex);
    gDataFolder = dir.empty() ? fs::path() : fs::absolute(dir);
}

fs::path Paths::dataFolder() {
    return folder();
}

fs::path Paths::dataDir() {
    auto f = folder();
    return ensure(f.empty() ? xdg("XDG_DATA_HOME", ".local/share") : f);
}

fs::path Paths::documentsDir() {
    return ensure(dataDir() / "Documents");
}

fs::path Paths::configDir() {
    auto f = folder();
    return ensure(f.empty() ? xdg("XDG_CONFIG_HOME", ".config") : f / "config");
}

fs::path Paths::cacheDir() {
    auto f = folder();
    return ensure(f.empty() ? xdg("XDG_CACHE_HOME", ".cache") : f / "cache");
}

fs::path Paths::tempDir() {
    auto f = folder();
    return ensure(f.empty() ? cacheDir() / "tmp" : f / "tmp");
}

fs::path Paths::outboxDir() {
    return ensure(dataDir() / "Outbox");
}

fs::path Paths::photoLibraryDir() {
    return ensure(dataDir() / "Photos");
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
