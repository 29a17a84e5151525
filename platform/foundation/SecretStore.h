#pragma once
// Secrets (tokens, keys) in a file of mode 0600 in the configuration folder, apart from the
// user defaults. Never logged.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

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
    bool save();
    mutable std::mutex mutex_;
    std::filesystem::path file_;
    std::map<std::string, std::string> values_;
};

}  // namespace platform
