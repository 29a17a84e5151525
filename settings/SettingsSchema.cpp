/*
 * Reads a settings schema property list into sections of entries, and answers the screens'
 * questions about each entry. The reader's constructor picks the file, then walks
 * "PreferenceSpecifiers": each group entry opens a section, other entries join the last section,
 * and entries before any group fall into an untitled first one. SettingsSpecifier keeps the raw
 * dictionary and reads each field on demand, turning absent or wrongly typed fields into empty
 * text or fixed fallbacks. settingNumber, sameSettingValue and settingText hold the number,
 * comparison and text rules that the value lists and the store share.
 */
#include "settings/SettingsSchema.h"

#include <charconv>
#include <cmath>

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Text.h"

namespace tesmora {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using platform::L;
using platform::Value;

// ---------------------------------------------------------------------------------------------
// Values

std::optional<double> settingNumber(const Value& value) {
    // Numbers come back as doubles, so integers and reals compare alike.
    if (value.isNumber()) return value.asReal();
    if (!value.isString()) return std::nullopt;
    // Trimmed first, so " 2.5 " reads as 2.5; text that is empty after trimming holds no number.
    const std::string text = platform::trimWhitespaceAndNewlines(value.asString());
    if (text.empty()) return std::nullopt;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars takes no leading plus sign, so it is skipped here: "+3" reads as 3.
    if (*first == '+') ++first;
    double number = 0;
    auto [end, ec] = std::from_chars(first, last, number);
    // Rejects text that does not parse, text with characters left over ("3px"), and infinities or
    // NaN, which from_chars reads from "inf" or "nan".
    if (ec != std::errc() || end != last || !std::isfinite(number)) return std::nullopt;
    return number;
}

// Two strings compare by text, so "3" and "3.0" differ. When neither is a number, the Value's own
// equality decides. When either is a number, both must read as numbers and be equal: "3" matches
// 3, 3 matches 3.0, and "abc" matches no number.
bool sameSettingValue(const Value& a, const Value& b) {
    if (a.isString() && b.isString()) return a.asString() == b.asString();
    if (!(a.isNumber() || b.isNumber())) return a == b;
    auto x = settingNumber(a), y = settingNumber(b);
    return x && y && *x == *y;
}

std::optional<std::string> settingText(const Value& value) {
    if (value.isString() || value.isInteger() || value.isReal()) return value.asString();
    // Booleans are spelled "1" and "0"; arrays, dictionaries and other kinds give none, which
    // callers turn into empty text.
    if (value.isBool()) return value.asBool() ? "1" : "0";
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// One entry

const Value* SettingsSpecifier::find(const char* name) const {
    auto it = entry_.find(name);
    return it == entry_.end() ? nullptr : &it->second;
}

std::string SettingsSpecifier::text(const char* name) const {
    const Value* v = find(name);
    // A field of any other type reads as empty text.
    return v && v->isString() ? v->asString() : std::string();
}

// Takes a single string or an array; empty strings and non-string items are dropped, so ["a", "",
// 3] gives ["a"].
std::vector<std::string> SettingsSpecifier::texts(const char* name) const {
    std::vector<std::string> out;
    const Value* v = find(name);
    if (!v) return out;
    if (v->isString()) {
        if (!v->asString().empty()) out.push_back(v->asString());
        return out;
    }
    if (!v->isArray()) return out;
    for (const Value& item : v->asArray())
        if (item.isString() && !item.asString().empty()) out.push_back(item.asString());
    return out;
}

std::string SettingsSpecifier::title() const {
    const std::string t = text("Title");
    // Empty stays empty and is not passed to localisation.
    return t.empty() ? t : L(t);
}

std::string SettingsSpecifier::footerText() const {
    const std::string t = text("FooterText");
    return t.empty() ? t : L(t);
}

std::optional<Value> SettingsSpecifier::defaultValue() const {
    if (const Value* v = find("DefaultValue")) return *v;
    return std::nullopt;
}

std::string SettingsSpecifier::defaultStringValue() const {
    auto v = defaultValue();
    // A default that settingText cannot show, such as an array, gives empty text.
    return v ? settingText(*v).value_or("") : std::string();
}

// The toggle's own true and false values are tried before the boolean reading, so with TrueValue
// "on" and DefaultValue "on" the switch starts on; the true value is tried first. No default means
// off.
bool SettingsSpecifier::defaultBoolValue() const {
    auto v = defaultValue();
    if (!v) return false;
    if (auto t = trueValue(); t && sameSettingValue(*v, *t)) return true;
    if (auto f = falseValue(); f && sameSettingValue(*v, *f)) return false;
    return v->asBool();
}

std::optional<Value> SettingsSpecifier::trueValue() const {
    if (const Value* v = find("TrueValue")) return *v;
    return std::nullopt;
}

std::optional<Value> SettingsSpecifier::falseValue() const {
    if (const Value* v = find("FalseValue")) return *v;
    return std::nullopt;
}

// Values cut to the number of titles: five values and three titles give the first three values. If
// either list is missing or not an array, there are no values.
std::vector<Value> SettingsSpecifier::multipleValues() const {
    const Value* values = find("Values");
    const Value* titles = find("Titles");
    if (!values || !values->isArray() || !titles || !titles->isArray()) return {};
    std::vector<Value> out = values->asArray();
    out.resize(std::min(out.size(), titles->asArray().size()));
    return out;
}

// Titles stop at the number of values, so both lists end up the same length; a title settingText
// cannot show is localised from empty text.
std::vector<std::string> SettingsSpecifier::multipleTitles() const {
    const Value* values = find("Values");
    const Value* titles = find("Titles");
    if (!values || !values->isArray() || !titles || !titles->isArray()) return {};
    std::vector<std::string> out;
    for (const Value& t : titles->asArray()) {
        if (out.size() == values->asArray().size()) break;
        out.push_back(L(settingText(t).value_or("")));
    }
    return out;
}

bool SettingsSpecifier::hasValueList() const {
    return !multipleValues().empty();
}

// Linear search with sameSettingValue; when a value appears twice, the first position wins.
std::optional<std::size_t> SettingsSpecifier::indexOfValue(const Value& value) const {
    const auto values = multipleValues();
    for (std::size_t i = 0; i < values.size(); ++i)
        if (sameSettingValue(value, values[i])) return i;
    return std::nullopt;
}

std::optional<std::string> SettingsSpecifier::titleForValue(const Value& value) const {
    auto index = indexOfValue(value);
    if (!index) return std::nullopt;
    // at() stays in range: the index counts within multipleValues, which has the same length as
    // multipleTitles.
    return multipleTitles().at(*index);
}

double SettingsSpecifier::minimumValue() const {
    const Value* v = find("MinimumValue");
    // Absent or non-numeric bounds fall back to 0 and 1.
    return v ? settingNumber(*v).value_or(0) : 0;
}

double SettingsSpecifier::maximumValue() const {
    const Value* v = find("MaximumValue");
    return v ? settingNumber(*v).value_or(1) : 1;
}

bool SettingsSpecifier::isSecure() const {
    const Value* v = find("IsSecure");
    return v && v->asBool();
}

ui::KeyboardType SettingsSpecifier::keyboardType() const {
    // Names match case-sensitively; an unknown or missing name gives the default keyboard.
    const std::string k = text("KeyboardType");
    if (k == "NumbersAndPunctuation") return ui::KeyboardType::NumbersAndPunctuation;
    if (k == "NumberPad") return ui::KeyboardType::NumberPad;
    if (k == "URL") return ui::KeyboardType::URL;
    if (k == "EmailAddress") return ui::KeyboardType::EmailAddress;
    return ui::KeyboardType::Default;
}

ui::AutocapitalizationType SettingsSpecifier::autocapitalizationType() const {
    const std::string k = text("AutocapitalizationType");
    if (k == "Words") return ui::AutocapitalizationType::Words;
    if (k == "Sentences") return ui::AutocapitalizationType::Sentences;
    if (k == "AllCharacters") return ui::AutocapitalizationType::AllCharacters;
    return ui::AutocapitalizationType::None;
}

ui::AutocorrectionType SettingsSpecifier::autocorrectionType() const {
    const std::string k = text("AutocorrectionType");
    if (k == "No") return ui::AutocorrectionType::No;
    if (k == "Yes") return ui::AutocorrectionType::Yes;
    return ui::AutocorrectionType::Default;
}

std::string SettingsSpecifier::mailSubject() const {
    const std::string t = text("MailSubject");
    return t.empty() ? t : L(t);
}

std::string SettingsSpecifier::mailBody() const {
    const std::string t = text("MailBody");
    return t.empty() ? t : L(t);
}

bool SettingsSpecifier::mailBodyIsHTML() const {
    const Value* v = find("MailBodyIsHTML");
    return v && v->asBool();
}

// ---------------------------------------------------------------------------------------------
// The reader

SettingsSchemaReader::SettingsSchemaReader(const fs::path& bundle, const std::string& file, bool tablet)
    : bundle_(bundle), file_(file) {
    // Only a plain name: a schema never comes from outside the bundle.
    if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..") return;
    // Filesystem errors land in ec instead of throwing, and a failed check counts as no file.
    std::error_code ec;
    // The first name that is a regular file wins; if neither is, path_ stays empty and the reader
    // has no sections.
    for (const std::string& name : {file + (tablet ? "~ipad" : "~iphone") + ".plist", file + ".plist"}) {
        if (fs::is_regular_file(bundle / name, ec)) {
            path_ = bundle / name;
            break;
        }
    }
    if (path_.empty()) return;
    auto root = platform::readPropertyList(path_);
    const Value* specs = root && root->isDictionary() ? root->find("PreferenceSpecifiers") : nullptr;
    // A file that is not a dictionary, or that lacks a "PreferenceSpecifiers" array, is logged and
    // leaves the reader empty.
    if (!specs || !specs->isArray()) {
        platform::log("settings: cannot read the schema " + path_.filename().string());
        return;
    }
    for (const Value& item : specs->asArray()) {
        if (!item.isDictionary()) continue;
        SettingsSpecifier entry(item.asDictionary());
        // A group entry is kept as its section's header, not as a row.
        if (entry.type() == kPSGroupSpecifier) {
            sections_.push_back({entry, {}});
            continue;
        }
        // Rows before the first group get a section whose group entry is empty.
        if (sections_.empty()) sections_.push_back({});
        sections_.back().rows.push_back(std::move(entry));
    }
}

int SettingsSchemaReader::numberOfRowsForSection(int section) const {
    // Negative and too-large sections have no rows.
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(sections_[static_cast<std::size_t>(section)].rows.size());
}

const SettingsSpecifier& SettingsSchemaReader::specifierForIndexPath(const ui::IndexPath& ip) const {
    // A shared empty entry stands for missing rows, so callers can use the reference without
    // checking; all its fields read empty. A bad section fails the row check too, because it has
    // zero rows.
    static const SettingsSpecifier none;
    if (ip.row < 0 || ip.row >= numberOfRowsForSection(ip.section)) return none;
    return sections_[static_cast<std::size_t>(ip.section)].rows[static_cast<std::size_t>(ip.row)];
}

std::optional<ui::IndexPath> SettingsSchemaReader::indexPathForKey(const std::string& key) const {
    // An empty key never matches, so keyless rows cannot be found this way. The scan goes section
    // by section and row by row, and the first match wins.
    if (key.empty()) return std::nullopt;
    for (int s = 0; s < numberOfSections(); ++s)
        for (int r = 0; r < numberOfRowsForSection(s); ++r)
            if (specifierForIndexPath({s, r}).key() == key) return ui::IndexPath{s, r};
    return std::nullopt;
}

const SettingsSpecifier* SettingsSchemaReader::specifierForKey(const std::string& key) const {
    auto ip = indexPathForKey(key);
    // The pointer refers into sections_ and lives as long as the reader.
    return ip ? &specifierForIndexPath(*ip) : nullptr;
}

std::string SettingsSchemaReader::titleForSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    return sections_[static_cast<std::size_t>(section)].group.title();
}

std::string SettingsSchemaReader::keyForSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    return sections_[static_cast<std::size_t>(section)].group.key();
}

std::string SettingsSchemaReader::footerTextForSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return {};
    return sections_[static_cast<std::size_t>(section)].group.footerText();
}

std::optional<fs::path> SettingsSchemaReader::pathForImageNamed(const std::string& name) const {
    // Same plain-name rule as the constructor, so the file is looked up only directly inside the
    // bundle folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
    std::error_code ec;
    fs::path file = bundle_ / name;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

}  // namespace tesmora
