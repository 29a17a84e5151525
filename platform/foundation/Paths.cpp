#include "platform/foundation/Paths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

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

// The program's own folders of a folder tree (the data folder, or one of the XDG roots), where
// its writers put their temporaries: only these are swept, and only directly.
constexpr const char* kOwnFolders[] = {"",       "Documents",     "config", "cache",
                                       "Outbox", "Outbox/Drafts", "Photos", "Printed"};
constexpr const char* kTempFolder = "tmp";

// Creates the folder (0700) and, the first time its tree is used, sweeps what interrupted
// writes and killed runs left in the tree's own folders.
fs::path ensure(const fs::path& p, const fs::path& tree) {
    (void)createPrivateFolder(p);  // a folder that cannot be made shows when it is written to
    bool sweep = false;
    {
        std::lock_guard lock(gMutex);
        sweep = gSwept.insert(tree).second;
    }
    if (sweep) {
        std::size_t removed = 0, runs = 0;
        for (const char* own : kOwnFolders) removed += sweepStaleTemporaries(tree / own);
        removed += sweepStaleTemporaries(tree / kTempFolder);
        runs = sweepStaleRunFolders(tree / kTempFolder);
        if (removed) log("removed " + std::to_string(removed) + " temporary files left by interrupted writes");
        if (runs) log("removed " + std::to_string(runs) + " scratch folders left by ended runs");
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

namespace {

// The roots of the folder trees in use: the data folder, or the XDG folders.
std::vector<fs::path> trees() {
    auto f = folder();
    if (!f.empty()) return {f};
    std::vector<fs::path> out;
    for (const fs::path& root :
         {dataRoot(), xdgOrEmpty("XDG_CONFIG_HOME", ".config"), xdgOrEmpty("XDG_CACHE_HOME", ".cache")})
        if (!root.empty()) out.push_back(root);
    return out;
}

// Files of the program that may lie in a folder the user also keeps other files in (the data
// folder itself, its Documents): only these (and what is named after them: the store's -wal,
// a copy kept aside) are narrowed there.
constexpr const char* kOwnFileNames[] = {"analytics-queue.json", "Tesmora.sqlite", "AddressBook.json", "Calendar.json"};
// The settings and the secrets, in the configuration folder.
constexpr const char* kOwnConfigNames[] = {"defaults.json", "secrets.json"};
// Folders that hold nothing but the program's files.
constexpr const char* kOwnOnlyFolders[] = {"config", "cache", "Outbox", "Outbox/Drafts", "Photos", "Printed", "run"};

// The folders of a tree that hold the program's files, and the folders on the way to them (Outbox
// for its Drafts): those above, and the ones the user may share with other files. Another user
// who can write in one of them could move the store away, plant settings or swap a folder for a
// link, as in the tree's root.
std::vector<fs::path> programFolders(const fs::path& tree) {
    std::vector<fs::path> folders = {tree / "Documents", tree / kTempFolder, tree / "CloudContainer"};
    for (const char* sub : kOwnOnlyFolders) folders.push_back(tree / sub);
    return folders;
}

// Narrows the files directly in the folder whose names start with one of the names.
template <std::size_t N>
void narrowFilesNamed(const fs::path& folder, const char* const (&names)[N]) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (std::string_view own : names)
            if (name.starts_with(own)) makeOwnerOnly(it->path());
    }
}

// A tree of the program's own (an XDG folder named after it): every folder it has and every
// file in them.
void narrowOwnTree(const fs::path& tree) {
    std::error_code ec;
    makeOwnerOnly(tree);
    for (const char* sub : {"Documents", "tmp"}) makeOwnerOnly(tree / sub);
    for (const fs::path& shared : {tree, tree / "Documents"}) narrowFilesNamed(shared, kOwnFileNames);
    for (const char* sub : kOwnOnlyFolders) {
        const fs::path own = tree / sub;
        makeOwnerOnly(own);
        std::error_code listError;
        for (fs::directory_iterator it(own, listError), end; !listError && it != end; it.increment(listError))
            if (it->is_regular_file(listError) && !it->is_symlink(listError)) makeOwnerOnly(it->path());
    }
    // The default cloud container and its logs, whole.
    const fs::path container = tree / "CloudContainer";
    if (fs::is_directory(fs::symlink_status(container, ec))) {
        makeOwnerOnly(container);
        fs::recursive_directory_iterator it(container, ec), end;
        for (; !ec && it != end; it.increment(ec)) makeOwnerOnly(it->path());
    }
}

// What was last said of the folders of a data folder that other users can open, kept in its
// configuration folder so that the same is not said at every run.
constexpr const char* kOpenFoldersNote = "open-folders-said";

// A data folder the user chose may be a folder of the user's own (the home folder, say), and so
// may the folders in it that the program uses (Photos, Documents): their modes are the user's,
// and only the program's own files are narrowed (the store, the settings, the secrets; its
// temporaries are made private). The folders that other users can open are said once for the
// data folder, and again only when they change.
void narrowChosenFolder(const fs::path& dir) {
    for (const fs::path& shared : {dir, dir / "Documents"}) narrowFilesNamed(shared, kOwnFileNames);
    narrowFilesNamed(dir / "config", kOwnConfigNames);
    static std::set<fs::path> said;
    {
        std::lock_guard lock(gMutex);
        if (!said.insert(dir).second) return;
    }
    const fs::path note = dir / "config" / kOpenFoldersNote;
    std::string open;
    std::vector<fs::path> folders = programFolders(dir);
    folders.insert(folders.begin(), dir);
    for (const fs::path& used : folders) {
        std::error_code ec;
        const fs::file_status status = fs::status(used, ec);
        if (ec || !fs::is_directory(status) ||
            (status.permissions() & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none)
            continue;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.permissions() & fs::perms::mask));
        open += (open.empty() ? "" : ", ") + used.string() + " (mode " + mode + ")";
    }
    std::error_code ec;
    if (open.empty()) {
        fs::remove(note, ec);  // folders opened again are said again
        return;
    }
    if (readFile(note).valueOr(std::string()) == open) return;
    log("other users can open " + open +
        "; tesmora leaves the modes of these folders as they are (chmod go= closes them)");
    (void)writeFileAtomically(note, open, 0600);  // unwritten, it is said again next time
}

}  // namespace

Expected<void> Paths::checkOwnership() {
    for (const fs::path& tree : trees())
        if (auto own = checkOwnership(tree); !own) return own;
    return {};
}

Expected<void> Paths::checkOwnership(const fs::path& tree) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(tree, ec))) return {};  // made private when needed
    if (auto own = checkOwnFolder(tree); !own)
        return Error(own.error().kind, "refusing the data folder " + tree.string() + ": " + own.error().message +
                                           "; use a folder only you can write (chmod go-w)");
    for (const fs::path& folder : programFolders(tree)) {
        if (!fs::exists(fs::symlink_status(folder, ec))) continue;  // made private when needed
        // What is no folder (or a link that leads nowhere) fails where the program uses it, as
        // before; what others can change is refused here, before anything in the tree is read.
        if (auto own = checkOwnFolder(folder); !own && own.error().kind == Error::Kind::Permission)
            return Error(own.error().kind, "refusing the data folder " + tree.string() + ": " + folder.string() + ": " +
                                               own.error().message + "; use folders only you can write (chmod go-w " +
                                               folder.string() + ")");
    }
    return {};
}

void Paths::narrowModes() {
    if (auto chosen = folder(); !chosen.empty()) {
        std::error_code ec;
        if (fs::is_directory(chosen, ec)) narrowChosenFolder(chosen);
        return;
    }
    for (const fs::path& tree : trees()) {
        std::error_code ec;
        if (fs::is_directory(tree, ec)) narrowOwnTree(tree);
    }
}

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

fs::path Paths::documentsPath() {
    auto f = folder();
    return (f.empty() ? dataRoot() : f) / "Documents";
}

fs::path Paths::configDir() {
    auto f = folder();
    if (!f.empty()) return ensure(f / "config", f);
    auto root = xdg("XDG_CONFIG_HOME", ".config");
    return ensure(root, root);
}

fs::path Paths::configPath() {
    auto f = folder();
    return f.empty() ? xdg("XDG_CONFIG_HOME", ".config") : f / "config";
}

fs::path Paths::cacheDir() {
    auto f = folder();
    if (!f.empty()) return ensure(f / "cache", f);
    auto root = xdg("XDG_CACHE_HOME", ".cache");
    return ensure(root, root);
}

fs::path Paths::tempDir() {
    auto f = folder();
    if (!f.empty()) return ensure(f / kTempFolder, f);
    auto root = xdg("XDG_CACHE_HOME", ".cache");
    return ensure(root / kTempFolder, root);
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

namespace {

// The running program's file (empty when the system does not tell).
fs::path programFile() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

// Whether the path lies inside the folder (both absolute, compared part by part).
bool isWithin(const fs::path& path, const fs::path& folder) {
    auto f = folder.lexically_normal();
    auto p = path.lexically_normal();
    auto [fEnd, pAt] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
    // A trailing separator shows as an empty last part.
    return fEnd == f.end() || (std::next(fEnd) == f.end() && fEnd->empty());
}

}  // namespace

fs::path Paths::resourcesDir() {
    const char* v = std::getenv("TESMORA_RESOURCES");
    if (v && *v) return fs::path(v);
    // Where the program lies does not change while it runs: found once per process.
    static const fs::path besideProgram = [] {
        const fs::path program = programFile();
        if (!program.empty()) {
            // An installed program: PREFIX/bin/tesmora beside PREFIX/share/tesmora.
            const fs::path installed = program.parent_path().parent_path() / "share" / "tesmora";
            std::error_code ec;
            if (fs::is_directory(installed, ec)) return installed;
#if defined(TESMORA_BUILD_TREE) && defined(TESMORA_SOURCE_RESOURCES)
            // A program of the build tree uses the resources of its source tree.
            if (isWithin(program, TESMORA_BUILD_TREE)) return fs::path(TESMORA_SOURCE_RESOURCES);
#endif
            return installed;  // missing: the program says so and stops
        }
#ifdef TESMORA_SOURCE_RESOURCES
        return fs::path(TESMORA_SOURCE_RESOURCES);
#else
        return fs::path("resources");
#endif
    }();
    return besideProgram;
}

Expected<void> Paths::checkResources() {
    const fs::path dir = resourcesDir();
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return Error(Error::Kind::NotFound, "the application's resources are missing: " + dir.string() +
                                                " is no folder (set TESMORA_RESOURCES to the resources folder)");
    // The settings schemas, the texts and the pictures.
    for (const char* part : {"AppSettings.bundle", "en.lproj", "images"})
        if (!fs::is_directory(dir / part, ec))
            return Error(Error::Kind::NotFound, "the application's resources are missing: " + dir.string() +
                                                    " holds no " + part +
                                                    " (set TESMORA_RESOURCES to the resources folder)");
    return {};
}

}  // namespace platform
