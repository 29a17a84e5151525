/*
 * Reads and writes setting values in the standard user defaults and turns them into what each kind
 * of row shows. Each reader tries the value stored under the entry's key first, then the schema's
 * DefaultValue, then the default registered for the key. An empty key reads nothing and writes
 * nothing. Changes from setObject reach storage when synchronize is called, and
 * postAppSettingChanged announces one change with its key and value.
 */
#include "settings/SettingsStore.h"

#include <algorithm>

#include "core/Keys.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

namespace tesmora {

using platform::UserDefaults;
using platform::Value;

namespace {

// A value read as a switch position; none for a value that is no boolean (an array, a date, a
// text that is neither a number nor "YES"/"NO"/"true"/"false").
std::optional<bool> booleanReading(const Value& v) {
    // A number is on when asBool says so. Text is trimmed and compared ignoring case, so " Yes "
    // is on; any other text is on when it holds a nonzero number, so "0.0" is off.
    if (v.isNumber()) return v.asBool();
    if (!v.isString()) return std::nullopt;
    const std::string t = platform::trimWhitespaceAndNewlines(v.asString());
    if (platform::equalsIgnoreCase(t, "yes") || platform::equalsIgnoreCase(t, "true")) return true;
    if (platform::equalsIgnoreCase(t, "no") || platform::equalsIgnoreCase(t, "false")) return false;
    if (auto n = settingNumber(v)) return *n != 0;
    return std::nullopt;
}

}  // namespace

std::optional<Value> SettingsStore::objectForKey(const std::string& key) const {
    if (key.empty()) return std::nullopt;
    return UserDefaults::standard().objectForKey(key);
}

void SettingsStore::setObject(const std::string& key, Value value) {
    if (key.empty()) return;
    UserDefaults::standard().setObject(key, std::move(value));
}

bool SettingsStore::synchronize() {
    return UserDefaults::standard().synchronize();
}

// The schema's DefaultValue wins over a registered default; an entry without a key can only have
// the former.
std::optional<Value> SettingsStore::schemaDefault(const SettingsSpecifier& entry) {
    if (auto v = entry.defaultValue()) return v;
    if (entry.key().empty()) return std::nullopt;
    return UserDefaults::standard().registeredDefaultForKey(entry.key());
}

// A stored value is matched against TrueValue, then FalseValue, then read as a boolean. A stored
// value none of these accept, such as an array, falls through to the defaults as if nothing were
// stored.
bool SettingsStore::toggleState(const SettingsSpecifier& entry) const {
    auto stored = objectForKey(entry.key());
    if (stored) {
        if (auto t = entry.trueValue(); t && sameSettingValue(*stored, *t)) return true;
        if (auto f = entry.falseValue(); f && sameSettingValue(*stored, *f)) return false;
        if (auto b = booleanReading(*stored)) return *b;
    }
    // A schema default is final when present; otherwise a registered default is read, and a
    // missing or unreadable one means off.
    if (entry.defaultValue()) return entry.defaultBoolValue();
    auto registered = schemaDefault(entry);
    return registered && booleanReading(*registered).value_or(false);
}

// A stored value that is not in Values is passed over for the default; if the default is not in
// the list either, no row is selected.
std::optional<std::size_t> SettingsStore::selectedIndex(const SettingsSpecifier& entry) const {
    if (auto stored = objectForKey(entry.key()))
        if (auto index = entry.indexOfValue(*stored)) return index;
    if (auto fallback = schemaDefault(entry)) return entry.indexOfValue(*fallback);
    return std::nullopt;
}

std::string SettingsStore::selectedTitle(const SettingsSpecifier& entry) const {
    auto index = selectedIndex(entry);
    if (!index) return {};
    return entry.multipleTitles().at(*index);
}

std::string SettingsStore::titleValueText(const SettingsSpecifier& entry) const {
    // Value-list rows show the title of the selected value, not the raw value.
    if (entry.hasValueList()) return selectedTitle(entry);
    if (auto stored = objectForKey(entry.key()))
        if (auto text = settingText(*stored)) return *text;
    if (auto fallback = schemaDefault(entry))
        if (auto text = settingText(*fallback)) return *text;
    return {};
}

std::string SettingsStore::textFieldText(const SettingsSpecifier& entry) const {
    if (auto stored = objectForKey(entry.key()))
        if (auto text = settingText(*stored)) return *text;
    if (auto fallback = schemaDefault(entry))
        if (auto text = settingText(*fallback)) return *text;
    return {};
}

// A maximum below the minimum is raised to it, so clamp always gets a valid range. The stored
// value is tried, then the default; non-numeric values fall through, and the minimum is the last
// fallback. With bounds 0 to 1 and a stored "1.5", the slider shows 1.
double SettingsStore::sliderValue(const SettingsSpecifier& entry) const {
    const double low = entry.minimumValue();
    const double high = std::max(low, entry.maximumValue());
    std::optional<double> value;
    if (auto stored = objectForKey(entry.key())) value = settingNumber(*stored);
    if (!value)
        if (auto fallback = schemaDefault(entry)) value = settingNumber(*fallback);
    return std::clamp(value.value_or(low), low, high);
}

void postAppSettingChanged(const std::string& key, const Value& value) {
    const std::string object = key;  // the notification's object, alive while it is delivered
    // The key text is the notification's object, and the user info maps the key to the new value.
    platform::NotificationCenter::defaultCenter().postNotification(kAppSettingChanged, &object, {{key, value}});
}

}  // namespace tesmora
