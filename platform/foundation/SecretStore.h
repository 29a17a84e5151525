#pragma once
// Secrets (tokens, keys) in a file of mode 0600 in the configuration folder, apart from the
// user defaults. Never logged.
//
// Several processes may share one file, and the user may edit it by hand: each write takes the
// folder's lock, reads the file again and writes it with this instance's own changes on top. A
// damaged file (or anything else in its place) is never written over: it is renamed
// "*.corrupt-<time>", which is said on standard error, and the store goes on without it.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Expected.h"

namespace platform {

class SecretStore {
public:
    explicit SecretStore(std::filesystem::path file);
    // The store of the current configuration folder: Paths::configDir()/"secrets.json".
    static SecretStore& shared();

    bool set(const std::string& key, const std::string& value);
    std::optional<std::string> get(const std::string& key) const;
    bool remove(const std::string& key);
    const std::filesystem::path& file() const { return file_; }

private:
    Expected<std::map<std::string, std::string>> readValues() const;
    void setAside(const Error& why);
    bool save();
    mutable std::mutex mutex_;
    std::filesystem::path file_;
    std::map<std::string, std::string> values_;
    // Keys this instance changed and has not written yet (nullopt: removed).
    std::map<std::string, std::optional<std::string>> changed_;
};

}  // namespace platform
