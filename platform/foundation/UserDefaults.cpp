/*
 * Keeps settings as a map from key to Value, loaded from a JSON file, with registered defaults
 * behind it. Setters update values_ under mutex_ and record the change in changed_ or increments_.
 * They then save at once, or, while writes are deferred for the whole process, only mark the
 * instance dirty for synchronize or flush. save takes a folder lock, rereads the file, applies the
 * pending changes on top and writes the result atomically. A damaged file is moved aside and read
 * as empty, standard() keeps one shared instance per configuration folder, and schema files are
 * cached by file identity.
 */
#include "platform/foundation/UserDefaults.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <system_error>

#include "platform/foundation/Date.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"

namespace platform {

namespace fs = std::filesystem;
using json = platform::Json;

namespace {

// JSON has no data, date or typed-dictionary forms: those are written as one-member objects
// {"$data": base64}, {"$date": seconds}, and a dictionary whose only key starts with "$" as
// {"$dict": {...}}.
std::string base64(const Data& d) {
    return base64Encode(d);
}

// Stored data reads back only when it is what base64() wrote: the text up to the first "=" may
// hold nothing outside the alphabet (a damaged file is not read leniently).
std::optional<Data> unbase64(const std::string& s) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Cutting at the first "=" keeps the padding out of the check, and anything after it is
    // dropped. A four-character text with no padding gives three bytes, while the same text with a
    // space inside is refused here, although base64Decode alone would skip the space.
    const std::string_view text = std::string_view(s).substr(0, s.find('='));
    if (text.find_first_not_of(kAlphabet) != std::string_view::npos) return std::nullopt;
    return base64Decode(text);
}

// Works recursively. Data and dates take the one-member wrapper forms so that fromJson can tell
// them apart from plain strings and numbers.
json toJson(const Value& v) {
    switch (v.type()) {
    case Value::Type::Null: return nullptr;
    case Value::Type::Bool: return v.asBool();
    case Value::Type::Integer: return v.asInteger();
    case Value::Type::Real: return v.asReal();
    case Value::Type::String: return v.asString();
    case Value::Type::Data: return json{{"$data", base64(v.asData())}};
    case Value::Type::Date: return json{{"$date", v.asDate()}};
    case Value::Type::Array: {
        json a = json::array();
        for (const auto& item : v.asArray()) a.push_back(toJson(item));
        return a;
    }
    case Value::Type::Dictionary: {
        json o = json::object();
        for (const auto& [k, item] : v.asDictionary()) o[k] = toJson(item);
        // A dictionary such as {"$data": ...} would read back as data, so any one-key dictionary
        // whose key starts with "$" is wrapped in {"$dict": ...}. Dictionaries like {"a": 1}, or
        // ones with two "$" keys, stay plain because fromJson treats only one-member objects as
        // wrappers.
        if (o.size() == 1 && o.begin().key().starts_with("$")) return json{{"$dict", o}};
        return o;
    }
    }
    return nullptr;
}

// Throws on a form this file never writes.
Value fromJson(const json& j) {
    switch (j.type()) {
    case json::value_t::null: return Value();
    case json::value_t::boolean: return Value(j.get<bool>());
    case json::value_t::number_integer: return Value(j.get<long long>());
    case json::value_t::number_unsigned: return Value(static_cast<long long>(j.get<unsigned long long>()));
    case json::value_t::number_float: return Value(j.get<double>());
    case json::value_t::string: return Value(j.get<std::string>());
    case json::value_t::array: {
        ValueArray a;
        for (const auto& item : j) a.push_back(fromJson(item));
        return Value(std::move(a));
    }
    case json::value_t::object: {
        // Only a one-member object can be a wrapper. A single key that is not one of the three
        // forms falls through and is read as a plain dictionary.
        if (j.size() == 1) {
            const std::string& key = j.begin().key();
            const json& inner = j.begin().value();
            if (key == "$data") {
                auto d = unbase64(inner.get<std::string>());
                // This and the other runtime_errors here are caught in readValues and reported as
                // a Corrupt error.
                if (!d) throw std::runtime_error("bad data");
                return Value(std::move(*d));
            }
            if (key == "$date") return Value::date(inner.get<double>());
            if (key == "$dict") {
                if (!inner.is_object()) throw std::runtime_error("bad dictionary");
                ValueDictionary d;
                for (const auto& [k, item] : inner.items()) d[k] = fromJson(item);
                return Value(std::move(d));
            }
        }
        ValueDictionary d;
        for (const auto& [k, item] : j.items()) d[k] = fromJson(item);
        return Value(std::move(d));
    }
    // Reached for any JSON kind not listed above; toJson never produces one.
    default: throw std::runtime_error("unexpected value");
    }
}

// a + b, held at the 64-bit limits.
long long addHeld(long long a, long long b) {
    long long sum = 0;
    // On overflow, the sign of b shows which limit was passed: a = INT64_MAX with b = 1 gives
    // INT64_MAX instead of wrapping to INT64_MIN.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

// One switch shared by every instance. While it is set, setters only mark their instance dirty and
// synchronize does nothing.
std::atomic<bool> gWritesDeferred{false};
// Guards gStandard, gStandardConfigDir and gRetired.
std::mutex gStandardMutex;
std::unique_ptr<UserDefaults> gStandard;
fs::path gStandardConfigDir;  // the configuration folder gStandard was made for
// Earlier instances stay alive: callers may still hold references to them.
std::vector<std::unique_ptr<UserDefaults>> gRetired;

}  // namespace

// Loads at construction, so an instance on a damaged file starts empty instead of failing.
UserDefaults::UserDefaults(fs::path file) : file_(std::move(file)) {
    load();
}

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(gStandardMutex);
    // Asked for at every reading of a setting: the folder is made (and swept) only when the
    // instance is.
    fs::path config = Paths::configPath();
    if (!gStandard || gStandardConfigDir != config) {
        if (gStandard) gRetired.push_back(std::move(gStandard));
        config = Paths::configDir();
        gStandard = std::make_unique<UserDefaults>(config / "defaults.json");
        // The stored folder is the one configDir returned, and the next call compares it with
        // configPath. If the two name the folder differently, a new instance is made on every
        // call.
        gStandardConfigDir = config;
    }
    return *gStandard;
}

// Records the current configuration folder, so standard() keeps returning this instance until that
// folder changes.
void UserDefaults::resetStandardForTesting(const fs::path& file) {
    std::lock_guard lock(gStandardMutex);
    if (gStandard) gRetired.push_back(std::move(gStandard));
    gStandard = std::make_unique<UserDefaults>(file);
    gStandardConfigDir = Paths::configDir();
}

Expected<std::map<std::string, Value>> UserDefaults::readValues() const {
    std::error_code ec;
    auto status = fs::symlink_status(file_, ec);
    // A missing file, or one whose status cannot be read, gives an empty map and not an error.
    if (ec || !fs::exists(status)) return std::map<std::string, Value>{};
    auto text = readFile(file_);
    if (!text) return Error(Error::Kind::Corrupt, text.error().message);
    auto j = parseJson(*text);
    // The parse error is passed on as it is; the other failures are reported as Corrupt.
    if (!j) return j.error();
    if (!j->is_object()) return Error(Error::Kind::Corrupt, "not a dictionary of settings");
    try {
        std::map<std::string, Value> values;
        for (const auto& [k, item] : j->items()) values[k] = fromJson(item);
        return values;
    } catch (const std::exception& e) {
        return Error(Error::Kind::Corrupt, e.what());
    }
}

// Keeps the damaged file for inspection; the caller starts afresh.
void UserDefaults::setAside(const Error& why) {
    auto aside = moveAside(file_);
    // The log names the kept copy when the move worked; either way the caller goes on with an
    // empty map.
    log("user defaults: the file " + file_.string() + " is damaged (" + why.message + "); " +
        (aside ? "kept as " + aside->filename().string() : "it cannot be moved aside") +
        " and starting with no saved settings");
}

void UserDefaults::load() {
    auto values = readValues();
    if (values) {
        values_ = std::move(*values);
        return;
    }
    // values_ is left as it was (empty when called from the constructor).
    setAside(values.error());
}

bool UserDefaults::save() {
    (void)createPrivateFolder(file_.parent_path());  // a failure shows in the write below
    // The folder lock is held from the reread until the write ends. Writers that take the same
    // lock therefore cannot slip a change in between and have it overwritten.
    FolderLock lock(file_.parent_path());
    // What other processes wrote meanwhile, with this process's own changes on top.
    auto disk = readValues();
    if (!disk) {
        setAside(disk.error());
        // After a damaged file is set aside, the merge starts from empty, so the written file
        // holds only this process's pending changes and increments.
        disk = std::map<std::string, Value>{};
    }
    std::map<std::string, Value> merged = std::move(*disk);
    for (const auto& [key, value] : changed_) {
        if (value)
            merged[key] = *value;
        else
            merged.erase(key);
    }
    // Increments are added to the value on disk, not to values_. Two processes that each add 1 to
    // a stored 5 therefore end at 7. A key missing from disk starts from its registered default,
    // or 0.
    for (const auto& [key, by] : increments_) {
        auto it = merged.find(key);
        merged[key] = Value(addHeld(it != merged.end() ? it->second.asInteger() : registeredInteger(key), by));
    }
    json j = json::object();
    for (const auto& [k, v] : merged) j[k] = toJson(v);
    // Mode 0600 gives access to the owner only; the text is indented by two spaces and ends with a
    // newline.
    auto written = writeFileAtomically(file_, j.dump(2) + "\n", 0600);
    if (!written) {
        log("user defaults: " + written.error().message);
        // Nothing pending is cleared, so the next save retries the same changes. dirty_ lets
        // synchronize or flush retry, and only the first error is kept until a save succeeds.
        dirty_ = true;
        if (!writeFailure_) writeFailure_ = written.error();
        return false;
    }
    // values_ becomes the merged map, so values that other processes wrote since the load now show
    // here as well.
    values_ = std::move(merged);
    changed_.clear();
    increments_.clear();
    dirty_ = false;
    writeFailure_.reset();
    return true;
}

std::optional<Error> UserDefaults::writeFailure() const {
    std::lock_guard lock(mutex_);
    return writeFailure_;
}

// The common starting point for a key that has no stored value, used by both incrementInteger and
// save.
long long UserDefaults::registeredInteger(const std::string& key) const {
    auto it = registered_.find(key);
    return it != registered_.end() ? it->second.asInteger() : 0;
}

long long UserDefaults::incrementInteger(const std::string& key, long long by) {
    long long now = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        now = addHeld(it != values_.end() ? it->second.asInteger() : registeredInteger(key), by);
        values_[key] = Value(now);
        // Collects the deltas since the last successful save, held at the limits, so that save can
        // add them to whatever is on disk.
        increments_[key] = addHeld(increments_[key], by);
        saveUnlessDeferred();
        // After an immediate save, values_ holds the merged file, so the result includes other
        // processes' increments. For example, adding 1 to a local 5 while the disk holds 6 returns
        // 7. When the save is deferred or fails, the result is the local sum.
        if (auto written = values_.find(key); written != values_.end()) now = written->second.asInteger();
    }
    NotificationCenter::defaultCenter().postNotification(kUserDefaultsDidChangeNotification, this);
    return now;
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    // A stored value hides the registered default. Removing the key, or setting it to null, brings
    // the default back.
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return std::nullopt;
}

std::optional<Value> UserDefaults::registeredDefaultForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (auto it = registered_.find(key); it != registered_.end()) return it->second;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto v = objectForKey(key);
    // Data, dates, arrays and dictionaries give nothing; only strings, numbers and booleans are
    // turned into text.
    if (!v || !(v->isString() || v->isInteger() || v->isReal() || v->isBool())) return std::nullopt;
    return v->asString();
}

// Unlike the optional getters, these three give 0 or false for a missing key and leave any type
// conversion to Value.
long long UserDefaults::integerForKey(const std::string& key) const {
    auto v = objectForKey(key);
    return v ? v->asInteger() : 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto v = objectForKey(key);
    return v ? v->asReal() : 0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto v = objectForKey(key);
    return v ? v->asBool() : false;
}

std::optional<std::vector<uint8_t>> UserDefaults::dataForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v || !v->isData()) return std::nullopt;
    return v->asData();
}

std::optional<double> UserDefaults::dateForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v || !v->isDate()) return std::nullopt;
    return v->asDate();
}

std::optional<ValueArray> UserDefaults::arrayForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v || !v->isArray()) return std::nullopt;
    return v->asArray();
}

std::optional<ValueDictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v || !v->isDictionary()) return std::nullopt;
    return v->asDictionary();
}

void UserDefaults::setObject(const std::string& key, Value value) {
    {
        std::lock_guard lock(mutex_);
        // A set drops any pending increment for the key, so save writes the set value without
        // adding earlier deltas on top of it.
        increments_.erase(key);
        if (value.isNull()) {
            values_.erase(key);  // a null value removes the key, as on the platform
            // The null entry makes save erase the key from the file as well.
            changed_[key] = std::nullopt;
        } else {
            values_[key] = value;
            changed_[key] = std::move(value);
        }
        saveUnlessDeferred();
    }
    NotificationCenter::defaultCenter().postNotification(kUserDefaultsDidChangeNotification, this);
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        // A key with no stored value records, saves and posts nothing; a registered default for it
        // stays.
        if (values_.erase(key) == 0) return;
        increments_.erase(key);
        changed_[key] = std::nullopt;
        saveUnlessDeferred();
    }
    NotificationCenter::defaultCenter().postNotification(kUserDefaultsDidChangeNotification, this);
}

void UserDefaults::registerDefaults(const std::map<std::string, Value>& defaults) {
    std::lock_guard lock(mutex_);
    // Later registrations replace earlier ones key by key. Registered values stay in memory and
    // are written only as the base of an increment.
    for (const auto& [k, v] : defaults) registered_[k] = v;
}

bool UserDefaults::registerDefaultsFromSchema(const fs::path& path) {
    return registerSchema(path, 0);
}

namespace {

// Settings schemas as last read, by file: a schema registered twice in a run (a child pane that
// is also registered on its own) is read and parsed once. A file that changed (another inode,
// size or modification time) is read again.
struct ReadSchema {
    dev_t device;
    ino_t inode;
    off_t size;
    // Compared down to the nanosecond, so a rewrite within the same second is noticed where the
    // file system keeps nanoseconds.
    struct timespec modified;
    Value root;
};
std::mutex gSchemasMutex;
std::map<fs::path, ReadSchema> gSchemas;

std::optional<Value> readSchema(const fs::path& path) {
    struct stat st {};
    // A path that cannot be stat'ed, or is not a regular file, is read directly and never cached,
    // so readPropertyList reports the failure.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return readPropertyList(path);
    auto same = [&st](const ReadSchema& read) {
        return read.device == st.st_dev && read.inode == st.st_ino && read.size == st.st_size &&
               read.modified.tv_sec == st.st_mtim.tv_sec && read.modified.tv_nsec == st.st_mtim.tv_nsec;
    };
    {
        std::lock_guard lock(gSchemasMutex);
        // The lock is dropped while parsing, so two threads may both parse a changed file; the
        // later insert_or_assign replaces the earlier one.
        if (auto it = gSchemas.find(path); it != gSchemas.end() && same(it->second)) return it->second.root;
    }
    auto root = readPropertyList(path);
    if (root) {
        std::lock_guard lock(gSchemasMutex);
        // Only a successful parse is cached, so a file that fails to read is tried again on every
        // call.
        gSchemas.insert_or_assign(path, ReadSchema{st.st_dev, st.st_ino, st.st_size, st.st_mtim, *root});
    }
    return root;
}

}  // namespace

bool UserDefaults::registerSchema(const fs::path& path, int depth) {
    if (depth > 8) return false;  // child panes that refer to each other
    auto root = readSchema(path);
    if (!root || !root->isDictionary()) {
        log("user defaults: cannot read the settings schema " + path.filename().string());
        return false;
    }
    const Value* specs = root->find("PreferenceSpecifiers");
    // A schema without a PreferenceSpecifiers array registers nothing and returns false, without a
    // log line.
    if (!specs || !specs->isArray()) return false;
    bool ok = true;
    std::map<std::string, Value> defaults;
    for (const auto& spec : specs->asArray()) {
        const Value* key = spec.find("Key");
        const Value* value = spec.find("DefaultValue");
        // A spec gives a default only with a non-empty string Key and a DefaultValue. A later spec
        // with the same key replaces an earlier one.
        if (key && key->isString() && !key->asString().empty() && value) defaults[key->asString()] = *value;
        const Value* type = spec.find("Type");
        const Value* file = spec.find("File");
        if (type && type->asString() == "PSChildPaneSpecifier" && file && file->isString()) {
            std::string name = file->asString();
            // An empty name, or one containing "/", is skipped, so child panes come only from this
            // schema's folder, as name plus ".plist".
            if (name.empty() || name.find('/') != std::string::npos) continue;
            fs::path child = path.parent_path() / (name + ".plist");
            std::error_code ec;
            // A missing child is skipped without making the result false. ok stands on the right
            // so that the recursive call always runs, and one failing child does not stop the
            // specs that follow.
            if (fs::exists(child, ec)) ok = registerSchema(child, depth + 1) && ok;
        }
    }
    // Children register before this schema's own defaults, so for a key found in both, this
    // schema's value wins.
    registerDefaults(defaults);
    return ok;
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    if (gWritesDeferred) return true;  // written by flush(), at the end of the run
    // dirty_ is set by deferred setters and by failed saves. With nothing pending, the file is not
    // touched.
    return dirty_ ? save() : true;
}

bool UserDefaults::saveUnlessDeferred() {
    if (gWritesDeferred) {
        dirty_ = true;
        return true;
    }
    return save();
}

void UserDefaults::setWritesDeferred(bool deferred) {
    // Affects only later setters. Changes already marked dirty are written by the next flush, or
    // by synchronize once deferral ends.
    gWritesDeferred = deferred;
}

bool UserDefaults::writesDeferred() {
    return gWritesDeferred;
}

bool UserDefaults::flush() {
    std::lock_guard lock(mutex_);
    // Unlike synchronize, this ignores the deferral switch, so pending changes are written
    // whatever gWritesDeferred says.
    return dirty_ ? save() : true;
}

std::map<std::string, Value> UserDefaults::persistentValues() const {
    std::lock_guard lock(mutex_);
    // A copy of the stored values only, without registered defaults. After a successful save it
    // also holds what other processes wrote.
    return values_;
}

}  // namespace platform
