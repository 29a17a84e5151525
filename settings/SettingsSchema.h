#pragma once
// The settings schemas: property lists in the resource folder "AppSettings.bundle" whose
// "PreferenceSpecifiers" array lists one entry per row. A "PSGroupSpecifier" entry starts a
// section (its title, footer text and key belong to the section); the rows before the first
// group form an untitled first section.
//
// SettingsSpecifier is one entry as the settings screen reads it; SettingsSchemaReader reads a
// schema by name ("Root", "Qrcode"), the device's own file first ("Root~iphone.plist" on the
// phone, "Root~ipad.plist" on the tablet), the plain one ("Root.plist") second.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"

namespace tesmora {

// The entry types of the platform's schema format.
inline constexpr const char* kPSGroupSpecifier = "PSGroupSpecifier";
inline constexpr const char* kPSToggleSwitchSpecifier = "PSToggleSwitchSpecifier";
inline constexpr const char* kPSMultiValueSpecifier = "PSMultiValueSpecifier";
inline constexpr const char* kPSTitleValueSpecifier = "PSTitleValueSpecifier";
inline constexpr const char* kPSTextFieldSpecifier = "PSTextFieldSpecifier";
inline constexpr const char* kPSSliderSpecifier = "PSSliderSpecifier";
inline constexpr const char* kPSChildPaneSpecifier = "PSChildPaneSpecifier";
// The entry types of the settings screen's own rows.
inline constexpr const char* kTesmoraButtonSpecifier = "TesmoraButtonSpecifier";
inline constexpr const char* kTesmoraOpenURLSpecifier = "TesmoraOpenURLSpecifier";
inline constexpr const char* kTesmoraMailSpecifier = "TesmoraMailSpecifier";
inline constexpr const char* kTesmoraCustomViewSpecifier = "TesmoraCustomViewSpecifier";

// One entry of a schema. Texts shown to the user (titles, value titles, footers, mail subject
// and body) come back localised.
class SettingsSpecifier {
public:
    SettingsSpecifier() = default;
    explicit SettingsSpecifier(platform::ValueDictionary entry) : entry_(std::move(entry)) {}

    std::string type() const { return text("Type"); }
    std::string key() const { return text("Key"); }
    std::string title() const;
    std::string footerText() const;

    // "DefaultValue" as it stands, as text (numbers in the C locale) and as a switch position
    // (the true value: on, the false value: off, otherwise its boolean reading).
    std::optional<platform::Value> defaultValue() const;
    std::string defaultStringValue() const;
    bool defaultBoolValue() const;
    // "TrueValue" / "FalseValue" of a toggle (none: it stores booleans).
    std::optional<platform::Value> trueValue() const;
    std::optional<platform::Value> falseValue() const;

    // "Values" and their "Titles" (localised); a list shorter than the other is cut to match.
    std::vector<platform::Value> multipleValues() const;
    std::vector<std::string> multipleTitles() const;
    bool hasValueList() const;
    // The position of a value in "Values" (numbers compared as numbers: "3" matches 3).
    std::optional<std::size_t> indexOfValue(const platform::Value& value) const;
    // The title of a value in "Values" (none when the value is not in the list).
    std::optional<std::string> titleForValue(const platform::Value& value) const;

    // Sliders.
    double minimumValue() const;
    double maximumValue() const;
    std::string minimumValueImage() const { return text("MinimumValueImage"); }
    std::string maximumValueImage() const { return text("MaximumValueImage"); }

    // Text fields.
    bool isSecure() const;
    platform::ui::KeyboardType keyboardType() const;
    platform::ui::AutocapitalizationType autocapitalizationType() const;
    platform::ui::AutocorrectionType autocorrectionType() const;

    // "File": the schema of a child pane, or the address of an open-address row.
    std::string file() const { return text("File"); }
    // A child pane's own screen class and its initialiser.
    std::string viewControllerClass() const { return text("ViewControllerClass"); }
    std::string viewControllerSelector() const { return text("ViewControllerSelector"); }
    // Button rows: the class and the operation the button names.
    std::string buttonClass() const { return text("ButtonClass"); }
    std::string buttonAction() const { return text("ButtonAction"); }

    // Mail rows.
    std::string mailSubject() const;
    std::vector<std::string> mailToRecipients() const { return texts("MailToRecipients"); }
    std::vector<std::string> mailCcRecipients() const { return texts("MailCcRecipients"); }
    std::vector<std::string> mailBccRecipients() const { return texts("MailBccRecipients"); }
    std::string mailBody() const;
    bool mailBodyIsHTML() const;

    const platform::ValueDictionary& entry() const { return entry_; }

private:
    std::string text(const char* name) const;
    std::vector<std::string> texts(const char* name) const;
    const platform::Value* find(const char* name) const;

    platform::ValueDictionary entry_;
};

// Numbers in settings values: numbers themselves and strings that hold one number ("3" reads as
// 3.0, " 2.5 " as 2.5); none for anything else.
std::optional<double> settingNumber(const platform::Value& value);
// Whether two settings values are the same: strings by their text, numbers (and strings holding
// a number, when the other is a number) by their value.
bool sameSettingValue(const platform::Value& a, const platform::Value& b);
// A value as the screens show it: strings as they are, numbers in the C locale, none otherwise.
std::optional<std::string> settingText(const platform::Value& value);

class SettingsSchemaReader {
public:
    // Reads the schema `file` of the bundle folder for the phone or the tablet. A missing or
    // unreadable schema gives an empty reader (no sections).
    SettingsSchemaReader(const std::filesystem::path& bundle, const std::string& file, bool tablet);

    // The file that was read (empty when none).
    const std::filesystem::path& path() const { return path_; }
    const std::string& file() const { return file_; }
    bool isEmpty() const { return sections_.empty(); }

    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRowsForSection(int section) const;
    // The entry of a row (an empty entry for a row that does not exist).
    const SettingsSpecifier& specifierForIndexPath(const platform::ui::IndexPath& ip) const;
    // The first row with the key.
    std::optional<platform::ui::IndexPath> indexPathForKey(const std::string& key) const;
    const SettingsSpecifier* specifierForKey(const std::string& key) const;
    std::string titleForSection(int section) const;
    std::string keyForSection(int section) const;
    std::string footerTextForSection(int section) const;
    // The file of an image named in the schema, inside the bundle folder only (none for a name
    // with a folder in it, or one that does not exist).
    std::optional<std::filesystem::path> pathForImageNamed(const std::string& name) const;

private:
    struct Section {
        SettingsSpecifier group;  // empty for the rows before the first group
        std::vector<SettingsSpecifier> rows;
    };

    std::filesystem::path bundle_;
    std::string file_;
    std::filesystem::path path_;
    std::vector<Section> sections_;
};

}  // namespace tesmora
