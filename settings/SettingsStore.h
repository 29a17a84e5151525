#pragma once
// The store the settings screens read and write: the user defaults (a key the user never set
// reads as its registered default), and what a row shows of its value.
//
// Reading is forgiving and never shows a state the schema does not offer: numbers written as
// text count as numbers ("3" reads as 3.0), and a value of the wrong type or one outside a
// row's list of values falls back to the schema's default (the entry's, else the default
// registered for the key).
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "settings/SettingsSchema.h"

namespace tesmora {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The value of the key (none when it has neither a value nor a registered default).
    virtual std::optional<platform::Value> objectForKey(const std::string& key) const;
    virtual void setObject(const std::string& key, platform::Value value);
    void setBool(const std::string& key, bool value) { setObject(key, platform::Value(value)); }
    void setFloat(const std::string& key, double value) { setObject(key, platform::Value(value)); }
    // Writes the values out; false when the file could not be written.
    virtual bool synchronize();

    // What the rows show. `entry` gives the key, the default and the value list.
    // A switch: on for the true value, off for the false value, else the value as a boolean.
    bool toggleState(const SettingsSpecifier& entry) const;
    // The position of the current value in a multi-value row's list.
    std::optional<std::size_t> selectedIndex(const SettingsSpecifier& entry) const;
    // The title of a multi-value row's current value ("" when none of the list).
    std::string selectedTitle(const SettingsSpecifier& entry) const;
    // A title-value row: the current value's title when the entry has a list, else its text.
    std::string titleValueText(const SettingsSpecifier& entry) const;
    // A text field's text: the value's text, else the default text.
    std::string textFieldText(const SettingsSpecifier& entry) const;
    // A slider's position, within its range.
    double sliderValue(const SettingsSpecifier& entry) const;

    // The schema's default of an entry: the entry's own, else the one registered for its key.
    static std::optional<platform::Value> schemaDefault(const SettingsSpecifier& entry);
};

// Announces a changed value: "kAppSettingChanged" with the key as its object and the key mapped
// to the new value as its user information.
void postAppSettingChanged(const std::string& key, const platform::Value& value);

}  // namespace tesmora
