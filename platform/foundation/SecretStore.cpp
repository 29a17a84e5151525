#include "platform/foundation/SecretStore.h"

#include <sys/stat.h>

#include "platform/foundation/Files.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace platform {

namespace fs = std::filesystem;

SecretStore::SecretStore(fs::path file) : file_(std::move(file)) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file_, ec))) return;
    auto values = [&]() -> Expected<std::map<std::string, std::string>> {
        auto text = readFile(file_);
        if (!text) return text.error();
        auto j = parseJson(*text);
        if (!j) return j.error();
        if (!j->is_object()) return Error(Error::Kind::Corrupt, "not a dictionary");
        std::map<std::string, std::string> out;
        for (const auto& [k, v] : j->items())
            if (v.is_string()) out[k] = v.get<std::string>();
        return out;
    }();
    if (values) values_ = std::move(*values);
    if (values || fs::is_regular_file(fs::symlink_status(file_, ec))) {
        // The file's name only is logged: its contents are secret. A damaged file stays until
        // the next change replaces it; an existing file may have been widened by hand, so it
        // is narrowed again.
        if (!values) log("secret store: cannot read " + file_.filename().string() + "; starting empty");
        ::chmod(file_.c_str(), 0600);
        return;
    }
    // A folder or anything else in the file's place would make every write fail: moved aside.
    auto aside = moveAside(file_);
    log("secret store: cannot read " + file_.filename().string() + "; " +
        (aside ? "kept as " + aside->filename().string() : std::string("it cannot be moved aside")) +
        " and starting empty");
}

SecretStore& SecretStore::shared() {
    static std::mutex m;
    static std::unique_ptr<SecretStore> store;
    static std::vector<std::unique_ptr<SecretStore>> retired;
    std::lock_guard lock(m);
    fs::path want = Paths::configDir() / "secrets.json";
    if (!store || store->file() != want) {
        if (store) retired.push_back(std::move(store));
        store = std::make_unique<SecretStore>(want);
    }
    return *store;
}

bool SecretStore::save() {
    platform::Json j = platform::Json::object();
    for (const auto& [k, v] : values_) j[k] = v;
    auto written = writeFileAtomically(file_, j.dump(), 0600);
    if (!written) log("secret store: cannot write " + file_.filename().string());
    return bool(written);
}

bool SecretStore::set(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    values_[key] = value;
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
    if (values_.erase(key) == 0) return true;
    return save();
}

}  // namespace platform
