#include "platform/foundation/SecretStore.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

namespace platform {

namespace fs = std::filesystem;

SecretStore::SecretStore(fs::path file) : file_(std::move(file)) {
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;
    auto text = readFile(file_);
    try {
        if (!text) throw std::runtime_error("unreadable");
        auto j = nlohmann::json::parse(*text);
        for (const auto& [k, v] : j.items())
            if (v.is_string()) values_[k] = v.get<std::string>();
    } catch (const std::exception&) {
        // The file's name only: its contents are secret.
        log("secret store: cannot read " + file_.filename().string() + "; starting empty");
    }
    // An existing file may have been widened by hand; narrow it again.
    ::chmod(file_.c_str(), 0600);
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
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, v] : values_) j[k] = v;
    bool ok = writeFileAtomically(file_, j.dump(), 0600);
    if (!ok) log("secret store: cannot write " + file_.filename().string());
    return ok;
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
