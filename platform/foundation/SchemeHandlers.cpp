#include "platform/foundation/SchemeHandlers.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/foundation/Files.h"
#include "platform/foundation/Text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Files larger than this are not desktop or list files.
constexpr std::size_t kMaxFileSize = 1 << 20;

// An ini-like file as groups of keys (the first value of a key wins; locale variants are other keys).
using Groups = std::map<std::string, std::map<std::string, std::string>>;

Groups readGroups(const fs::path& file) {
    Groups groups;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > kMaxFileSize) return groups;
    auto text = readFile(file);
    if (!text) return groups;
    std::istringstream in(*text);
    std::string line, group;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = trimWhitespace(line);
        if (t.empty() || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            group = t.substr(1, t.size() - 2);
            continue;
        }
        auto eq = t.find('=');
        if (eq == std::string::npos || group.empty()) continue;
        std::string key = trimWhitespace(t.substr(0, eq)), value = trimWhitespace(t.substr(eq + 1));
        groups[group].emplace(key, value);
    }
    return groups;
}

std::vector<std::string> splitList(const std::string& value) {
    std::vector<std::string> out;
    std::string item;
    for (char c : value + ";") {
        if (c == ';') {
            std::string t = trimWhitespace(item);
            if (!t.empty()) out.push_back(t);
            item.clear();
        } else {
            item += c;
        }
    }
    return out;
}

std::vector<std::string> splitPaths(const char* value, const char* fallback) {
    std::vector<std::string> out;
    std::string list = value && *value ? value : fallback;
    std::string item;
    for (char c : list + ":") {
        if (c == ':') {
            if (!item.empty() && item[0] == '/') out.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return out;
}

fs::path homeFolder(const char* var, const char* underHome) {
    const char* v = std::getenv(var);
    if (v && *v == '/') return v;
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return fs::path(home) / underHome;
    return {};
}

std::vector<fs::path> configFolders() {
    std::vector<fs::path> out;
    if (auto h = homeFolder("XDG_CONFIG_HOME", ".config"); !h.empty()) out.push_back(h);
    for (const auto& p : splitPaths(std::getenv("XDG_CONFIG_DIRS"), "/etc/xdg")) out.emplace_back(p);
    return out;
}

std::vector<fs::path> dataFolders() {
    std::vector<fs::path> out;
    if (auto h = homeFolder("XDG_DATA_HOME", ".local/share"); !h.empty()) out.push_back(h);
    for (const auto& p : splitPaths(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share")) out.emplace_back(p);
    return out;
}

// The mimeapps.list files, most important first.
std::vector<fs::path> listFiles() {
    // Desktop-specific lists first ("gnome-mimeapps.list" for XDG_CURRENT_DESKTOP=GNOME).
    std::vector<std::string> desktops;
    if (const char* d = std::getenv("XDG_CURRENT_DESKTOP")) {
        std::string item;
        for (char c : std::string(d) + ":") {
            if (c == ':') {
                if (!item.empty() && item.find('/') == std::string::npos) desktops.push_back(toLower(item));
                item.clear();
            } else {
                item += c;
            }
        }
    }
    std::vector<fs::path> out;
    auto add = [&](const fs::path& folder) {
        for (const auto& d : desktops) out.push_back(folder / (d + "-mimeapps.list"));
        out.push_back(folder / "mimeapps.list");
    };
    for (const auto& f : configFolders()) add(f);
    for (const auto& f : dataFolders()) add(f / "applications");
    return out;
}

// The desktop file of an id: "a-b.desktop" is applications/a-b.desktop or applications/a/b.desktop
// in the first data folder that has it.
std::optional<fs::path> desktopFile(const std::string& id) {
    if (id.empty() || id.find('/') != std::string::npos || id.find("..") != std::string::npos ||
        !id.ends_with(".desktop"))
        return std::nullopt;
    for (const auto& data : dataFolders()) {
        const fs::path apps = data / "applications";
        std::error_code ec;
        if (fs::is_regular_file(apps / id, ec)) return apps / id;
        // Each '-' may stand for a subfolder.
        std::string rest = id;
        fs::path folder = apps;
        for (auto dash = rest.find('-'); dash != std::string::npos; dash = rest.find('-')) {
            folder /= rest.substr(0, dash);
            rest = rest.substr(dash + 1);
            if (!fs::is_directory(folder, ec)) break;
            if (fs::is_regular_file(folder / rest, ec)) return folder / rest;
        }
    }
    return std::nullopt;
}

// A desktop file that launches a program.
bool usable(const fs::path& file) {
    auto groups = readGroups(file);
    auto entry = groups.find("Desktop Entry");
    if (entry == groups.end()) return false;
    auto value = [&](const char* key) {
        auto it = entry->second.find(key);
        return it == entry->second.end() ? std::string() : it->second;
    };
    return value("Type") == "Application" && value("Hidden") != "true" && !value("Exec").empty();
}

bool installed(const std::string& id) {
    auto file = desktopFile(id);
    return file && usable(*file);
}

}  // namespace

std::vector<std::string> schemesOfDesktopFile(const fs::path& file) {
    std::vector<std::string> out;
    auto groups = readGroups(file);
    auto entry = groups.find("Desktop Entry");
    if (entry == groups.end()) return out;
    auto types = entry->second.find("MimeType");
    if (types == entry->second.end()) return out;
    const std::string prefix = "x-scheme-handler/";
    for (const auto& type : splitList(types->second)) {
        std::string t = toLower(type);
        if (t.starts_with(prefix) && t.size() > prefix.size()) out.push_back(t.substr(prefix.size()));
    }
    return out;
}

namespace {

// The desktop files under the data folders' "applications", in the order the associations
// meet them: each file's id (the path below applications/ with '/' as '-'; where two data folders
// hold the same id, the first one's file), its path and the schemes it declares.
struct DesktopEntry {
    std::string id;
    fs::path path;
    std::vector<std::string> schemes;
};

// Visits every entry under an applications folder, at most 8 folders deep, with the walk's
// error code (the walk ends when it fails).
template <typename Visit>
void walkApplications(const fs::path& apps, Visit visit) {
    std::error_code ec;
    fs::recursive_directory_iterator it(apps, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (it.depth() > 8) {
            it.disable_recursion_pending();
            continue;
        }
        visit(*it, ec);
    }
}

std::vector<DesktopEntry> desktopEntries() {
    std::vector<DesktopEntry> out;
    std::set<std::string> seen;
    for (const auto& data : dataFolders()) {
        const fs::path apps = data / "applications";
        walkApplications(apps, [&](const fs::directory_entry& entry, std::error_code& ec) {
            if (entry.path().extension() != ".desktop") return;
            std::string id = fs::relative(entry.path(), apps, ec).string();
            for (char& c : id)
                if (c == '/') c = '-';
            if (!seen.insert(id).second) return;  // an earlier folder's file wins
            out.push_back({std::move(id), entry.path(), schemesOfDesktopFile(entry.path())});
        });
    }
    return out;
}

// The handler of a scheme as the lists give it now and the desktop files as `desktops` lists
// them (asked only when no list names a handler).
template <typename Desktops>
std::optional<std::string> findSchemeHandler(const std::string& scheme, Desktops desktops) {
    if (scheme.empty()) return std::nullopt;
    const std::string type = "x-scheme-handler/" + toLower(scheme);
    const auto lists = listFiles();
    std::vector<Groups> parsed;
    for (const auto& f : lists) parsed.push_back(readGroups(f));
    auto entries = [&](const Groups& g, const char* group) {
        auto it = g.find(group);
        if (it == g.end()) return std::vector<std::string>{};
        auto key = it->second.find(type);
        return key == it->second.end() ? std::vector<std::string>{} : splitList(key->second);
    };
    // The default, from the most important list that names an installed program.
    for (const auto& g : parsed)
        for (const auto& id : entries(g, "Default Applications"))
            if (installed(id)) return id;
    // Else the associations: added ones in order, then the desktop files that declare the type,
    // less those removed by a more important list.
    std::set<std::string> removed;
    for (const auto& g : parsed) {
        for (const auto& id : entries(g, "Added Associations"))
            if (!removed.count(id) && installed(id)) return id;
        for (const auto& id : entries(g, "Removed Associations")) removed.insert(id);
    }
    const std::string lowered = toLower(scheme);
    for (const DesktopEntry& desktop : desktops()) {
        if (removed.count(desktop.id)) continue;
        const auto& schemes = desktop.schemes;
        if (std::find(schemes.begin(), schemes.end(), lowered) != schemes.end() && usable(desktop.path))
            return desktop.id;
    }
    return std::nullopt;
}

// What the answers depend on: the XDG variables, the folders that hold the lists and the desktop
// files (a file added, removed or renamed there changes the folder's modification time) and the
// list files themselves (which may be rewritten in place).
// The values of the variables the answers depend on, found in one pass over the environment (as
// getenv finds them: the first entry of each name), rather than one pass for each; nullptr for a
// variable that is not set.
constexpr std::size_t kEnvironmentNames = 6;
std::array<const char*, kEnvironmentNames> environmentValues() {
    static constexpr std::string_view kNames[kEnvironmentNames] = {
        "HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"};
    std::array<const char*, kEnvironmentNames> values{};
    std::size_t found = 0;
    for (char** entry = environ; entry && *entry && found < kEnvironmentNames; ++entry) {
        const char* e = *entry;
        if (e[0] != 'H' && e[0] != 'X') continue;
        for (std::size_t n = 0; n < kEnvironmentNames; ++n) {
            const std::string_view name = kNames[n];
            if (values[n] || std::strncmp(e, name.data(), name.size()) != 0 || e[name.size()] != '=') continue;
            values[n] = e + name.size() + 1;
            ++found;
            break;
        }
    }
    return values;
}

// The text an unset variable stands as in the key below.
constexpr const char* kUnsetVariable = "\x01";

// The variables' values, each followed by a NUL.
void environmentKey(std::string& key) {
    key.clear();
    for (const char* v : environmentValues()) {
        key += v ? v : kUnsetVariable;
        key += '\0';
    }
}

// Whether environmentKey() would give `key` now (compared in place: asked at every question).
bool environmentKeyIs(const std::string& key) {
    // Each value read once, as far as it agrees with the key.
    std::size_t at = 0;
    for (const char* v : environmentValues()) {
        if (!v) v = kUnsetVariable;
        while (*v != '\0' && at < key.size() && key[at] == *v) ++at, ++v;
        if (*v != '\0' || at >= key.size() || key[at] != '\0') return false;
        ++at;
    }
    return at == key.size();
}

// The paths whose stamps tell whether the answers still hold.
std::vector<fs::path> watchedPaths() {
    std::vector<fs::path> out;
    for (const auto& f : configFolders()) out.push_back(f);
    for (const auto& f : listFiles()) {
        std::error_code ec;
        if (fs::exists(f, ec)) out.push_back(f);
    }
    for (const auto& data : dataFolders()) {
        const fs::path apps = data / "applications";
        out.push_back(apps);
        walkApplications(apps, [&](const fs::directory_entry& entry, std::error_code& ec) {
            if (entry.is_directory(ec)) out.push_back(entry.path());
        });
    }
    return out;
}

// Answers kept per scheme while nothing they depend on has changed. Without the kernel's
// notices, the paths' stamps are compared at each question, and while a watched path was
// modified in the last seconds (see FileStamp), no answer is kept.
struct HandlerCache {
    std::mutex mutex;
    bool filled = false;
    bool recent = false;
    std::string environment;
    PathWatch notices;
    std::vector<std::pair<fs::path, FileStamp>> watched;
    std::map<std::string, std::optional<std::string>> handlers;
    // The desktop files, listed on the first question after a renewal that needs them.
    std::optional<std::vector<DesktopEntry>> desktops;

    bool stillHolds() const {
        if (!environmentKeyIs(environment)) return false;
        if (notices.watching()) return !notices.changed();
        for (const auto& [path, stamp] : watched)
            if (fileStamp(path) != stamp) return false;
        return true;
    }
    bool trustworthy() const { return notices.watching() || !recent; }
    void renew() {
        handlers.clear();
        desktops.reset();
        environmentKey(environment);
        watched.clear();
        recent = false;
        auto paths = watchedPaths();
        // Watched before the answers are looked for; a folder made while the watches were set
        // up (the list differs when read again) leaves the stamps to tell.
        if (notices.watch(paths) && watchedPaths() != paths) notices.stop();
        for (auto& path : paths) {
            FileStamp stamp = fileStamp(path);
            recent = recent || stamp.recent();
            watched.emplace_back(std::move(path), stamp);
        }
        filled = true;
    }
};

}  // namespace

std::optional<std::string> schemeHandler(const std::string& scheme) {
    if (scheme.empty()) return std::nullopt;
    static HandlerCache cache;
    const std::string key = toLower(scheme);
    std::lock_guard lock(cache.mutex);
    if (!cache.filled || !cache.trustworthy() || !cache.stillHolds()) cache.renew();
    if (!cache.trustworthy()) {
        // Nothing is kept while the folders may still be changing.
        std::optional<std::vector<DesktopEntry>> now;
        return findSchemeHandler(scheme, [&]() -> const std::vector<DesktopEntry>& {
            if (!now) now = desktopEntries();
            return *now;
        });
    }
    if (auto known = cache.handlers.find(key); known != cache.handlers.end()) return known->second;
    // The desktop files are listed once per renewal only where the kernel tells of every change
    // to them (a file rewritten in place leaves the stamps of its folder as they were).
    std::optional<std::vector<DesktopEntry>> now;
    auto handler = findSchemeHandler(scheme, [&]() -> const std::vector<DesktopEntry>& {
        auto& desktops = cache.notices.watching() ? cache.desktops : now;
        if (!desktops) desktops = desktopEntries();
        return *desktops;
    });
    if (cache.handlers.size() >= 256) cache.handlers.clear();
    cache.handlers.emplace(key, handler);
    return handler;
}

}  // namespace platform
