/*
 * Builds the command-line catalogue of `tesmora create` kinds and fields from the Create tab's row
 * list, its editor forms and the new-contact screen's field names, and turns the command's words
 * into a checked CreateRequest. parseCreateArguments walks the words once: it resolves the kind
 * through createKindNamed, gathers FIELD=VALUE and --field-file entries, and applies generator
 * options into GeneratorChoices. It then checks every field name before reading any file, puts the
 * values in form order and validates dates, switches and map degrees. createKinds builds every
 * kind once into a static list, while createKindNamed builds only the asked kind and caches it.
 * Generator numbers are checked against the settings bundle's schema, and a new
 * SettingsSchemaReader is made for each lookup.
 */
#include "shell/CreateKinds.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

#include "core/Keys.h"
#include "creation/CreateEditorForms.h"
#include "platform/foundation/Paths.h"
#include "platform/people/ui/PersonScreens.h"
#include "settings/SettingsSchema.h"

namespace tesmora::shell {

namespace {

// The English names of the event's date screen rows and of the location form's map.
constexpr const char* kStartsRow = "Starts";
constexpr const char* kEndsRow = "Ends";
constexpr const char* kAllDaySwitch = "All-day";
constexpr const char* kEncryptionControl = "Encryption";

// Both date rows share this hint, because the format the value needs depends on the all-day switch
// rather than on the row.
constexpr const char* kDateHint = "yyyy-MM-dd HH:mm (yyyy-MM-dd with all-day=on)";

// An entry's label as the editor shows it without its colon ("Venue ID:" is "Venue ID").
std::string entryLabel(const std::string& caption) {
    // Trailing colons and spaces are trimmed in any mix, so "Venue ID: " also gives "Venue ID"; a
    // caption made only of colons gives an empty label.
    std::string label = caption;
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
    return label;
}

void addEntry(std::vector<CreateField>& fields, const EditorFieldDescriptor& d) {
    // Descriptors the editor hides add nothing, so a kind's field list holds only entries the form
    // shows.
    if (!d.shown) return;
    const std::string label = entryLabel(d.caption);
    // The name comes from the trimmed label, so "Venue ID:" becomes label "Venue ID" and name
    // "venue-id"; every such entry is typed text.
    fields.push_back({commandName(label), label, CreateEntry::Text, "text"});
}

// The fields of an editor form, in the order the form shows them.
std::vector<CreateField> editorFields(CodeContentType type) {
    const EditorForm& form = editorForm(type);
    std::vector<CreateField> fields;
    // An unknown form yields no fields, which the help prints as "(no fields)".
    if (!form.known) return fields;
    // The order of these calls sets the order of the field list, and request.values later follows
    // the same order.
    addEntry(fields, form.phone);
    addEntry(fields, form.recipient);
    addEntry(fields, form.subject);
    // The link forms' text view only shows the link the identifier makes.
    if (form.textView && !form.textViewReadOnly)
        fields.push_back({commandName(form.textViewLabel), form.textViewLabel, CreateEntry::Text, "text"});
    if (form.encryptionRow)
        fields.push_back({commandName(kEncryptionControl), kEncryptionControl, CreateEntry::Segment,
                          "WPA, WEP or None (default WPA)"});
    // Both coordinates carry the label "Map" because they come from the one map entry; their names
    // are fixed rather than derived from a caption.
    if (form.map) {
        fields.push_back({"latitude", "Map", CreateEntry::Latitude, "degrees north, -90 to 90 (default 0)"});
        fields.push_back({"longitude", "Map", CreateEntry::Longitude, "degrees east, -180 to 180 (default 0)"});
    }
    if (form.dateButton) {
        // The switch first: it decides how the picker reads the dates.
        fields.push_back({commandName(kAllDaySwitch), kAllDaySwitch, CreateEntry::Switch, "on or off (default off)"});
        fields.push_back({commandName(kStartsRow), kStartsRow, CreateEntry::DateRow, kDateHint});
        fields.push_back({commandName(kEndsRow), kEndsRow, CreateEntry::DateRow, kDateHint});
    }
    return fields;
}

// Contact kinds take the new-contact screen's names, each typed as text.
std::vector<CreateField> newContactFields() {
    std::vector<CreateField> fields;
    for (const auto& name : platform::people::NewPersonViewController::fieldNames())
        fields.push_back({commandName(name), name, CreateEntry::Text, "text"});
    return fields;
}

CreateKind makeKind(const CreateKindRow& row, std::size_t section, std::size_t index) {
    // The fields are filled after construction because which list applies depends on the row's
    // action.
    CreateKind kind{commandName(row.title), &row, static_cast<int>(section), static_cast<int>(index), {}};
    kind.fields = row.action == CreateRowAction::ContactSource ? newContactFields() : editorFields(row.kind);
    return kind;
}

// Sections are visited in order, then the rows within each, so the list matches the Create tab's
// order section by section.
std::vector<CreateKind> makeKinds() {
    std::vector<CreateKind> kinds;
    const auto& rows = createKindRows();
    for (std::size_t s = 0; s < rows.size(); ++s)
        for (std::size_t r = 0; r < rows[s].size(); ++r) kinds.push_back(makeKind(rows[s][r], s, r));
    return kinds;
}

bool isDigits(std::string_view text, std::size_t at, std::size_t count) {
    // The range check comes first, so the digit loop and the later numberAt never read past the
    // text.
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

int numberAt(std::string_view text, std::size_t at, std::size_t count) {
    int v = 0;
    // The parse result is ignored because callers pass only spans isDigits accepted; two or four
    // digits cannot overflow an int.
    std::from_chars(text.data() + at, text.data() + at + count, v);
    return v;
}

// "yyyy-MM-dd" or, with a time, "yyyy-MM-dd HH:mm" (the picker checks the calendar).
bool isDateText(std::string_view text, bool withTime) {
    if (text.size() != (withTime ? 16u : 10u)) return false;
    if (!isDigits(text, 0, 4) || text[4] != '-' || !isDigits(text, 5, 2) || text[7] != '-' || !isDigits(text, 8, 2))
        return false;
    const int month = numberAt(text, 5, 2), day = numberAt(text, 8, 2);
    // Any month accepts day 31 here, for example "yyyy-02-31" passes.
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    if (!withTime) return true;
    if (text[10] != ' ' || !isDigits(text, 11, 2) || text[13] != ':' || !isDigits(text, 14, 2)) return false;
    // Hours run from 00 to 23 and minutes from 00 to 59, so a time of "24:00" is refused.
    return numberAt(text, 11, 2) < 24 && numberAt(text, 14, 2) < 60;
}

std::optional<bool> switchValue(std::string_view text) {
    // Only these four lower-case words count; "On" or "1" gives nothing.
    if (text == "on" || text == "yes") return true;
    if (text == "off" || text == "no") return false;
    return std::nullopt;
}

std::optional<double> degrees(std::string_view text, double limit) {
    double v = 0;
    // std::from_chars refuses a leading '+', so "+45" is rejected, and "inf" or "nan" parse but
    // fail the isfinite test.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The limit is inclusive: 90 passes for latitude and 90.5 does not; a trailing character such
    // as "45N" leaves end short and fails.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || std::fabs(v) > limit)
        return std::nullopt;
    return v;
}

// A one-line complaint about a value, or nothing when the command line cannot tell.
std::optional<std::string> checkValue(const CreateField& field, const std::string& value, bool allDay) {
    switch (field.entry) {
    case CreateEntry::Latitude:
    case CreateEntry::Longitude: {
        const double limit = field.entry == CreateEntry::Latitude ? 90 : 180;
        if (!degrees(value, limit)) return field.name + " must be " + field.hint;
        return std::nullopt;
    }
    case CreateEntry::Switch:
        if (!switchValue(value)) return field.name + " must be on or off";
        return std::nullopt;
    case CreateEntry::DateRow:
        // With all-day on, only the 10-character date is accepted; with it off, the 16-character
        // date and time is required.
        if (!isDateText(value, !allDay))
            return field.name + " must be " + (allDay ? "a date yyyy-MM-dd (all-day=on)" : "yyyy-MM-dd HH:mm");
        return std::nullopt;
    // These two return no complaint from this function.
    case CreateEntry::Text:
    case CreateEntry::Segment: break;
    }
    return std::nullopt;
}

// The generator's settings screen ("QR Code Settings") as its schema describes it.
SettingsSchemaReader qrCodeSettingsSchema() {
    return SettingsSchemaReader(platform::Paths::resourcesDir() / "AppSettings.bundle", "Qrcode", false);
}

// The whole numbers a setting's list offers, in its order ("0, 1, 2, 4"); empty when the schema
// cannot be read.
std::string offeredNumbers(const std::string& key) {
    const SettingsSchemaReader schema = qrCodeSettingsSchema();
    const SettingsSpecifier* setting = schema.specifierForKey(key);
    // A key the schema lacks gives an empty list, which callers read as "cannot tell" and then
    // accept any whole number.
    if (!setting) return {};
    std::string list;
    for (const auto& value : setting->multipleValues())
        if (auto number = settingNumber(value))
            list += (list.empty() ? "" : ", ") + std::to_string(std::lround(*number));
    return list;
}

std::optional<int> wholeNumber(std::string_view text) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be consumed: "12px" and "" give nothing, and a number beyond int's range
    // gives result_out_of_range.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// The generator choice an option gives, or a one-line complaint.
std::optional<std::string> readGeneratorOption(const std::string& name, const std::string& value,
                                               GeneratorChoices& choices) {
    // A number the settings screen offers for the key.
    auto offered = [&](const char* key, std::optional<int>& into, const char* what) -> std::optional<std::string> {
        const auto number = wholeNumber(value);
        const std::string list = offeredNumbers(key);
        // A number is accepted when the list is empty or the schema has a title for it; with an
        // offered list "0, 1, 2, 4", a value of 3 finds no title and is refused.
        if (number && (list.empty() || generatorSettingChoice(key, *number))) {
            into = number;
            return std::nullopt;
        }
        // For example this yields "create: --margin must be a margin in modules: one of 0, 1, 2,
        // 4, not '3'".
        return "create: " + name + " must be " + what + (list.empty() ? "" : ": one of " + list) + ", not '" + value +
               "'";
    };
    if (name == "--level") {
        static const std::string levels = "LMQH";
        // Only a single character is looked up, case-insensitively, and its index in "LMQH" is the
        // level, so "q" gives 2 and "LM" is refused.
        const auto at = value.size() == 1 ? levels.find(static_cast<char>(std::toupper(value[0]))) : std::string::npos;
        if (at == std::string::npos) return "create: --level must be L, M, Q or H, not '" + value + "'";
        choices.level = static_cast<int>(at);
        return std::nullopt;
    }
    if (name == "--margin") return offered(kQRCodeMarginKey, choices.margin, "a margin in modules");
    if (name == "--size") return offered(kQRCodeExportSizeKey, choices.size, "an export size in pixels");
    if (name == "--foreground") {
        // The colour screen offers no see-through foreground: the dark modules of the picture
        // would fade into the background, where readers cannot find them.
        choices.foreground = colorFromText(value);
        if (!choices.foreground) return "create: --foreground must be a colour #rrggbb, not '" + value + "'";
        // A seven-character colour leaves alpha at 1, and "ff" gives 255/255.0, which is exactly
        // 1; any other alpha such as "80" fails here.
        if (choices.foreground->alpha != 1)
            return "create: --foreground must be opaque (#rrggbb or #rrggbbff): readers cannot find see-through "
                   "modules, not '" +
                   value + "'";
        return std::nullopt;
    }
    // Only names isGeneratorOption accepts reach this function, so any name left at this point is
    // --background, which may carry any alpha.
    choices.background = colorFromText(value);
    if (!choices.background) return "create: " + name + " must be a colour #rrggbb or #rrggbbaa, not '" + value + "'";
    return std::nullopt;
}

// parseCreateArguments uses this as its gate, so no other name ever reaches readGeneratorOption.
bool isGeneratorOption(const std::string& name) {
    return name == "--level" || name == "--margin" || name == "--size" || name == "--foreground" ||
           name == "--background";
}

}  // namespace

std::optional<GeneratorSettingChoice> generatorSettingChoice(const std::string& key, int value) {
    const SettingsSchemaReader schema = qrCodeSettingsSchema();
    const SettingsSpecifier* setting = schema.specifierForKey(key);
    if (!setting) return std::nullopt;
    // The value is looked up as a platform::Value, and the result pairs the setting row's title
    // with that value's title.
    auto title = setting->titleForValue(platform::Value(value));
    if (!title) return std::nullopt;
    return GeneratorSettingChoice{setting->title(), *title};
}

std::optional<platform::Color> colorFromText(std::string_view text) {
    // A '#' must be followed by exactly six or eight characters, giving three or four channels.
    if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9)) return std::nullopt;
    double channels[4] = {0, 0, 0, 1};
    // i steps over two-character pairs from 1 while c counts channels, so seven characters fill
    // three channels and alpha stays 1.
    for (std::size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
        int v = 0;
        auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, v, 16);
        // The pair must be consumed fully, so "#12g456" fails on the pair "g4".
        if (ec != std::errc() || end != text.data() + i + 2) return std::nullopt;
        // Each pair becomes a fraction of 255: "80" gives 128/255.0, about 0.502.
        channels[c] = v / 255.0;
    }
    return platform::Color(channels[0], channels[1], channels[2], channels[3]);
}

// A dash is written only before the next letter or digit, so leading and trailing separators
// vanish; "--Time Zone:" gives "time-zone", and bytes outside ASCII letters and digits count as
// separators.
std::string commandName(std::string_view text) {
    std::string name;
    bool gap = false;
    for (const char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter) {
            // A gap is recorded only once the name has begun, which drops leading separators.
            gap = !name.empty();
            continue;
        }
        if (gap) name += '-';
        gap = false;
        name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name;
}

const std::vector<CreateKind>& createKinds() {
    // The static is initialised once, and doing so builds every kind, including every editor form
    // and the new-contact field list.
    static const std::vector<CreateKind> kinds = makeKinds();
    return kinds;
}

// Titles are compared by their command name in list order, so if two titles share a command name
// the earlier row wins.
const CreateKind* createKindNamed(std::string_view name) {
    // Only the named kind's fields are made: a create reads one form, not every form (nor the
    // new-contact screen's field list when the kind is another).
    static std::mutex mutex;
    // std::map never moves its nodes, so pointers returned earlier stay valid as later kinds are
    // added.
    static std::map<std::pair<std::size_t, std::size_t>, CreateKind> made;
    const auto& rows = createKindRows();
    for (std::size_t s = 0; s < rows.size(); ++s)
        for (std::size_t r = 0; r < rows[s].size(); ++r) {
            if (commandName(rows[s][r].title) != name) continue;
            // makeKind runs while the lock is held, so concurrent calls for the same kind build it
            // once.
            std::lock_guard lock(mutex);
            auto it = made.find({s, r});
            if (it == made.end()) it = made.emplace(std::pair{s, r}, makeKind(rows[s][r], s, r)).first;
            return &it->second;
        }
    return nullptr;
}

// This is a linear search, and the first field with the name is returned.
const CreateField* createFieldNamed(const CreateKind& kind, std::string_view name) {
    for (const auto& field : kind.fields)
        if (field.name == name) return &field;
    return nullptr;
}

std::string createHelp() {
    // This falls back to the given wording when the schema offers no list for the key.
    auto choices = [](const char* key, const char* otherwise) {
        const std::string list = offeredNumbers(key);
        return list.empty() ? std::string(otherwise) : "one of " + list;
    };
    std::string text =
        "usage: tesmora create KIND [FIELD=VALUE ...] [--field-file FIELD=FILE ...] [--png FILE] [--svg FILE]\n"
        "                      [--level L|M|Q|H] [--margin N] [--size PX] [--foreground COLOUR]\n"
        "                      [--background COLOUR]\n"
        "\n"
        "Makes a code through the Create tab as a user would: the kind's row, its form filled with\n"
        "the fields given, Preview Content, Create. The code is kept in the history as created, the\n"
        "generator's screen is printed, and --png and --svg write the generator's export of the code.\n"
        "Fields left out keep what the form starts with. FIELD=VALUE gives the text after the \"=\" as\n"
        "it is; --field-file FIELD=FILE reads it from FILE (\"-\": standard input; a pipe works too;\n"
        "at most 1 MiB), without the line end at its end, so that a password need not be on the\n"
        "command line, where other users of the machine can read it. A value holding a NUL byte is\n"
        "refused.\n"
        "\n"
        "The generator's settings and colours are then set on its QR Code Settings and Colors\n"
        "screens, as a user sets them: they are stored, and later codes are drawn with them too.\n"
        "  --level L|M|Q|H      error correction: Low, Medium, Quartile or High\n"
        "  --margin N           the quiet zone around the code in modules, " +
        choices(kQRCodeMarginKey, "as the settings offer") +
        "\n"
        "  --size PX            the size of exported pictures in pixels, " +
        choices(kQRCodeExportSizeKey, "as the settings offer") +
        "\n"
        "                       (0: as drawn; otherwise every module gets the same whole number of\n"
        "                       pixels, at least 3, as many as the size holds, with the code in the\n"
        "                       middle and the rest of the size as quiet zone; a size too small for\n"
        "                       3 pixels a module is raised to it, and the generator says so)\n"
        "  --foreground COLOUR  the dark modules' colour, #rrggbb (opaque; #rrggbbff too)\n"
        "  --background COLOUR  the light modules' and the quiet zone's colour, #rrggbb or #rrggbbaa\n"
        "                       (light on dark and colours too alike are warned of, and kept)\n"
        "\n"
        "kinds and their fields:\n";
    // Listing the kinds goes through createKinds, so printing the help builds every kind.
    for (const auto& kind : createKinds()) {
        text += "  " + kind.name + "\n";
        if (kind.fields.empty()) text += "      (no fields)\n";
        for (const auto& field : kind.fields) {
            std::string line = "      " + field.name;
            // Each name is padded to column 22 with at least one space; "      ssid" (10
            // characters) grows to 22, and a longer line gets a single space.
            line.resize(std::max<std::size_t>(line.size() + 1, 22), ' ');
            text += line + field.hint + "\n";
        }
    }
    text +=
        "\n"
        "exit status: 0 made (and written); 1 the application did not make the code (its message\n"
        "is printed) or a file could not be written; 2 bad arguments or values (nothing is made);\n"
        "3 the history could not be opened or saved, or the settings could not be saved.\n";
    return text;
}

CreateArguments parseCreateArguments(const std::vector<std::string>& words, const std::vector<bool>& literal,
                                     const FieldFileReader& readFile) {
    CreateRequest request;
    // The fields in the order given: a FIELD=VALUE word, or a file to read the value from.
    struct Given {
        std::string name;
        std::string value;
        std::optional<std::string> file;
    };
    std::vector<Given> givenWords;
    // Words past the end of the literal flags count as not literal.
    auto isLiteral = [&](std::size_t i) { return i < literal.size() && literal[i]; };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" and any word after "--" are never options, so they are read as the kind or as
        // FIELD=VALUE.
        if (!isLiteral(i) && word.size() > 1 && word[0] == '-') {
            std::string* file = nullptr;
            std::string name = word, value;
            bool hasValue = false;
            // The option is split at the first '=', so "--png=" has a value that is empty and is
            // refused below as needing a file.
            if (const auto eq = word.find('='); eq != std::string::npos) {
                name = word.substr(0, eq);
                value = word.substr(eq + 1);
                hasValue = true;
            }
            if (name == "--field-file") {
                if (!hasValue) {
                    if (i + 1 >= words.size()) return {std::nullopt, "create: option --field-file needs FIELD=FILE"};
                    // The next word is taken as the value even when it starts with '-'.
                    value = words[++i];
                }
                const auto eq = value.find('=');
                // Text is needed on both sides of the first '=': "ssid=" and "=f" are refused,
                // while "a=b=c" names field "a" and file "b=c".
                if (eq == std::string::npos || eq == 0 || eq + 1 == value.size())
                    return {std::nullopt, "create: option --field-file needs FIELD=FILE ('-' for standard input)"};
                // The value stays empty here and is filled once the file has been read.
                givenWords.push_back({value.substr(0, eq), {}, value.substr(eq + 1)});
                continue;
            }
            if (isGeneratorOption(name)) {
                if (!hasValue) {
                    if (i + 1 >= words.size()) return {std::nullopt, "create: option " + name + " needs a value"};
                    value = words[++i];
                }
                if (auto complaint = readGeneratorOption(name, value, request.generator))
                    return {std::nullopt, *complaint};
                continue;
            }
            if (name == "--png") file = &request.pngFile;
            if (name == "--svg") file = &request.svgFile;
            // Only --png and --svg are left at this point, so a word such as "-x" is reported as
            // unknown.
            if (!file) return {std::nullopt, "create: unknown option '" + word + "' (see tesmora create --help)"};
            if (!hasValue) {
                if (i + 1 >= words.size()) return {std::nullopt, "create: option " + name + " needs a file"};
                value = words[++i];
            }
            if (value.empty()) return {std::nullopt, "create: option " + name + " needs a file"};
            *file = value;
            continue;
        }
        // The first word that is not an option is the kind; every later one must be FIELD=VALUE.
        if (!request.kind) {
            request.kind = createKindNamed(word);
            if (!request.kind) return {std::nullopt, "create: unknown kind '" + word + "' (see tesmora create --help)"};
            continue;
        }
        const auto eq = word.find('=');
        // An empty name is refused, but an empty value ("ssid=") is kept as an empty string.
        if (eq == std::string::npos || eq == 0)
            return {std::nullopt, "create: '" + word + "' is not FIELD=VALUE (see tesmora create --help)"};
        givenWords.push_back({word.substr(0, eq), word.substr(eq + 1), std::nullopt});
    }
    if (!request.kind) return {std::nullopt, "create needs a kind (see tesmora create --help)"};

    // Every field is checked before a file is read; standard input gives the value of one.
    std::vector<std::pair<const CreateField*, std::string>> given;
    int fromStandardInput = 0;
    for (const auto& g : givenWords) {
        // Every name is checked before any file is read, so a misspelt field never consumes
        // standard input.
        const CreateField* field = createFieldNamed(*request.kind, g.name);
        if (!field)
            return {std::nullopt,
                    "create: " + request.kind->name + " has no field '" + g.name + "' (see tesmora create --help)"};
        if (g.file && *g.file == "-" && ++fromStandardInput > 1)
            return {std::nullopt, "create: standard input ('-') gives the value of one field only"};
        // given is built in step with givenWords, index for index, which the file loop below
        // relies on.
        given.emplace_back(field, g.value);
    }
    for (std::size_t i = 0; i < givenWords.size(); ++i) {
        const auto& file = givenWords[i].file;
        if (!file) continue;
        auto read =
            readFile ? readFile(*file) : platform::Expected<std::string>(platform::Error("cannot read " + *file));
        if (!read)
            return {std::nullopt, "create: " + read.error().message + " (the value of " + givenWords[i].name + ")"};
        std::string value = std::move(*read);
        // No field holds a NUL byte (a binary file, say): the value is not cut there.
        if (value.find('\0') != std::string::npos)
            return {std::nullopt, "create: " + (*file == "-" ? std::string("standard input") : *file) +
                                      " holds a NUL byte, which is not text (the value of " + givenWords[i].name + ")"};
        // A file ends with a line end that is not part of the value.
        if (value.ends_with('\n')) {
            // Only one line end is removed: "pw\r\n" gives "pw", "pw\n\n" gives "pw\n", and a lone
            // trailing "\r" stays.
            value.pop_back();
            if (value.ends_with('\r')) value.pop_back();
        }
        given[i].second = std::move(value);
    }
    // Two empty names are not compared, so writing neither file passes; the same path given to
    // both options is refused.
    if (!request.pngFile.empty() && request.pngFile == request.svgFile)
        return {std::nullopt, "create: --png and --svg name the same file"};

    // In the form's order, each field once (its last value).
    for (const auto& field : request.kind->fields) {
        // Field pointers can be compared because both sides point into the same kind's field list;
        // a later match overwrites value, so the last given value wins.
        const std::string* value = nullptr;
        for (const auto& [f, v] : given)
            if (f == &field) value = &v;
        if (value) request.values.emplace_back(&field, *value);
    }
    // The all-day switch decides how the dates are read.
    bool allDay = false;
    for (const auto& [field, value] : request.values)
        if (field->entry == CreateEntry::Switch && field->label == kAllDaySwitch)
            allDay = switchValue(value).value_or(false);
    for (const auto& [field, value] : request.values)
        if (auto complaint = checkValue(*field, value, allDay)) return {std::nullopt, "create: " + *complaint};
    // On success the error string is left empty.
    return {request, {}};
}

}  // namespace tesmora::shell
