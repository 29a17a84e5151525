#include "platform/foundation/SecretStore.h"

#include <sys/stat.h>

#include "platform/foundation/Files.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// The regular file a link of `file` leads to (links followed to the end): a file the user keeps
// elsewhere, which is then read and replaced in its own folder while the link stays. `file`
// itself when it is no link, or a link that leads round in a circle or to anything but a file
// (damage, set aside like a damaged file); an error when it leads nowhere.
Expected<fs::path> linkTarget(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(file, ec))) return file;
    const fs::path target = fs::canonical(file, ec);
    if (ec == std::errc::no_such_file_or_directory)
        return Error(Error::Kind::NotFound,
                     "it is a link to " + fs::read_symlink(file, ec).string() + ", which is not there");
    if (ec || !fs::is_regular_file(target, ec)) return file;
    return target;
}

// Where the secrets are written: the file, or the file its link leads to when that lies in a
// folder only the user can change. A link that leads nowhere is not written through, since a file
// made in its place would not be where the user keeps the secrets.
Expected<fs::path> fileBehind(const fs::path& file) {
    auto target = linkTarget(file);
    if (!target || *target == file) return target;
    if (auto own = checkOwnFolder(target->parent_path()); !own)
        return Error(Error::Kind::Permission, "it is a link to " + target->string() +
                                                  ", whose folder is not yours alone (" + own.error().message + ")");
    return target;
}

}  // namespace

SecretStore::SecretStore(fs::path file) : file_(std::move(file)) {
    auto values = readValues();
    if (!values) {
        setAside(values.error());
        return;
    }
    values_ = std::move(*values);
    // An existing file may have been widened by hand: it is narrowed again.
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(file_, ec))) ::chmod(file_.c_str(), 0600);
}

SecretStore& SecretStore::shared() {
    static std::mutex m;
    static std::unique_ptr<SecretStore> store;
    static std::vector<std::unique_ptr<SecretStore>> retired;
    std::lock_guard lock(m);
    // Asked for at every reading of a secret: the folder is made (and swept) only when the
    // store is.
    fs::path want = Paths::configPath() / "secrets.json";
    if (!store || store->file() != want) {
        if (store) retired.push_back(std::move(store));
        want = Paths::configDir() / "secrets.json";
        store = std::make_unique<SecretStore>(want);
    }
    return *store;
}

Expected<std::map<std::string, std::string>> SecretStore::readValues() const {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file_, ec))) return std::map<std::string, std::string>{};
    // A link to a file that is not there (yet) holds no secrets; nothing is written through it.
    if (!linkTarget(file_)) return std::map<std::string, std::string>{};
    auto text = readFile(file_);
    if (!text) return text.error();
    // What the parser says may quote the file: only the kind of damage is kept.
    auto j = parseJson(*text);
    if (!j || !j->is_object()) return Error(Error::Kind::Corrupt, "not a dictionary of texts");
    std::map<std::string, std::string> out;
    for (const auto& [k, v] : j->items())
        if (v.is_string()) out[k] = v.get<std::string>();
    return out;
}

void SecretStore::setAside(const Error& why) {
    // The reason never quotes the file: its contents are secret. A damaged file a link leads to
    // is kept beside itself, and an empty one takes its place, so that the link stays the user's
    // and leads somewhere.
    const fs::path damaged = linkTarget(file_).valueOr(file_);
    auto aside = moveAside(damaged);
    if (aside) makeOwnerOnly(*aside);  // it still holds secrets
    if (aside && damaged != file_) (void)writeFileAtomically(damaged, "{}", 0600);
    log("secret store: the file " + file_.string() + " is damaged (" + why.message + "); " +
        (aside ? "kept as " + aside->filename().string() : std::string("it cannot be moved aside")) +
        " and starting with no saved secrets");
}

bool SecretStore::save() {
    (void)createPrivateFolder(file_.parent_path());  // a failure shows in the write below
    FolderLock lock(file_.parent_path());
    auto behind = fileBehind(file_);
    if (!behind) {
        log("secret store: cannot write " + file_.filename().string() + ": " + behind.error().message);
        return false;
    }
    // What other processes (or the user) wrote meanwhile, with this instance's changes on top.
    auto disk = readValues();
    if (!disk) {
        // What this instance holds is kept.
        setAside(disk.error());
        disk = values_;
    }
    std::map<std::string, std::string> merged = std::move(*disk);
    for (const auto& [key, value] : changed_) {
        if (value)
            merged[key] = *value;
        else
            merged.erase(key);
    }
    platform::Json j = platform::Json::object();
    for (const auto& [k, v] : merged) j[k] = v;
    auto written = writeFileAtomically(*behind, j.dump(), 0600);
    if (!written) {
        log("secret store: cannot write " + file_.filename().string());
        return false;
    }
    values_ = std::move(merged);
    changed_.clear();
    return true;
}

bool SecretStore::set(const std::string& key, const std::string& value) {
    // The file is JSON, which holds UTF-8 text only (its writer would throw at anything else):
    // such a secret, as an outside service's answer may hold, is refused and nothing is stored.
    if (!isValidUtf8(key) || !isValidUtf8(value)) {
        log("secret store: a secret that is not UTF-8 text is not stored");
        return false;
    }
    std::lock_guard lock(mutex_);
    values_[key] = value;
    changed_[key] = value;
    return save();
}

std::optional<std::string> SecretStore::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool SecretStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (values_.erase(key) == 0) {
        // Another process may have stored it meanwhile.
        auto disk = readValues();
        if (disk && !disk->count(key)) return true;
    }
    changed_[key] = std::nullopt;
    return save();
}

}  // namespace platform
