#pragma once
// User defaults: typed settings kept in Paths::configDir()/"defaults.json".
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

namespace platform {

// Posted (object = the defaults) after a value changes.
inline constexpr const char* kUserDefaultsDidChangeNotification = "NSUserDefaultsDidChangeNotification";

// Several processes may share one file: each write takes a lock beside the file, reads it again
// and writes it with this instance's own changes on top, so no process loses another's keys.
class UserDefaults {
public:
    // Reads the file when it exists; a damaged or unreadable file (or anything else in its
    // place) is logged and renamed *.corrupt-<time>, and the defaults start empty.
    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The defaults of the current configuration folder (follows Paths::setDataFolder).
    static UserDefaults& standard();
    // Makes standard() use that file, with no registered defaults, until the data folder
    // changes (tests).
    static void resetStandardForTesting(const std::filesystem::path& file);

    std::optional<Value> objectForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;  // strings and numbers
    long long integerForKey(const std::string& key) const;                  // 0 if missing
    double doubleForKey(const std::string& key) const;                      // 0 if missing
    bool boolForKey(const std::string& key) const;                          // false if missing
    std::optional<std::vector<uint8_t>> dataForKey(const std::string& key) const;
    std::optional<double> dateForKey(const std::string& key) const;
    std::optional<ValueArray> arrayForKey(const std::string& key) const;
    std::optional<ValueDictionary> dictionaryForKey(const std::string& key) const;

    // Each change is written to the file at once (atomically).
    void setObject(const std::string& key, Value value);
    void setInteger(const std::string& key, long long v) { setObject(key, Value(v)); }
    void setDouble(const std::string& key, double v) { setObject(key, Value(v)); }
    void setBool(const std::string& key, bool v) { setObject(key, Value(v)); }
    void setString(const std::string& key, const std::string& v) { setObject(key, Value(v)); }
    void setData(const std::string& key, const std::vector<uint8_t>& v) { setObject(key, Value(v)); }
    void setDate(const std::string& key, double secondsSince1970) { setObject(key, Value::date(secondsSince1970)); }
    void removeObjectForKey(const std::string& key);
    // Adds `by` to the integer of the key (0, or the registered default, when it has none),
    // held at the 64-bit limits. The sum is taken from the file as it is at the write, under
    // the folder's lock, so that the counts of processes running at once all add up. Returns
    // the new value as this instance knows it.
    long long incrementInteger(const std::string& key, long long by = 1);

    // Values answered when the key has none of its own (never written to the file).
    void registerDefaults(const std::map<std::string, Value>& defaults);
    // The registered default of a key alone (none when none was registered).
    std::optional<Value> registeredDefaultForKey(const std::string& key) const;
    // Registers the "DefaultValue" of every "Key" of a settings schema (property list with
    // "PreferenceSpecifiers"), and of its child panes ("File") found beside it.
    bool registerDefaultsFromSchema(const std::filesystem::path& path);

    // Writes unsaved changes; true when the file holds every value. While writes are deferred
    // the changes wait for flush().
    bool synchronize();
    // Deferred writes, for a run of the program that ends soon (a one-shot command): changes and
    // synchronize() are kept in memory and written once, by flush(), when the application leaves
    // the foreground or ends. Process-wide; off unless asked for.
    static void setWritesDeferred(bool deferred);
    static bool writesDeferred();
    // Writes unsaved changes now, deferred or not; true when the file holds every value.
    bool flush();
    // Why the file does not hold every value: the first write that failed since the file last
    // held everything ("cannot write .../defaults.json: disk full"); none once a write succeeds.
    std::optional<Error> writeFailure() const;
    const std::filesystem::path& file() const { return file_; }
    // The values of this file only (no registered defaults).
    std::map<std::string, Value> persistentValues() const;

private:
    Expected<std::map<std::string, Value>> readValues() const;
    void setAside(const Error& why);
    void load();
    bool save();
    bool saveUnlessDeferred();
    bool registerSchema(const std::filesystem::path& path, int depth);
    long long registeredInteger(const std::string& key) const;

    mutable std::recursive_mutex mutex_;
    std::filesystem::path file_;
    std::map<std::string, Value> values_;
    std::map<std::string, Value> registered_;
    // Keys this instance changed and has not written yet (nullopt: removed), and the amounts
    // it added to integers since (applied to the file's values at the write).
    std::map<std::string, std::optional<Value>> changed_;
    std::map<std::string, long long> increments_;
    bool dirty_ = false;
    std::optional<Error> writeFailure_;
};

}  // namespace platform
