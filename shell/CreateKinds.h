#pragma once
// The kinds of code `tesmora create` makes and the fields of their forms, by short, lower-case
// names for the command line. Both are derived from the Create tab itself: a kind is a row of
// its list ("Wi-Fi Network" is wi-fi-network), a field an entry of the kind's form as the
// editor's descriptors arrange it ("SSID" is ssid, "Venue ID:" venue-id), the contact card's
// fields those of the new-contact form, the event's dates the rows of its date screen and the
// location's place the point under the map's crosshair.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "creation/CreateViewController.h"
#include "platform/foundation/Color.h"
#include "platform/foundation/Expected.h"

namespace tesmora::shell {

// How a field is filled on screen.
enum class CreateEntry {
    Text,       // typed into the entry with the label
    Segment,    // a segment of the segmented control with the label
    Latitude,   // the map dragged until the crosshair is over the place
    Longitude,  //
    DateRow,    // the date screen's row with the label, then its date picker
    Switch,     // the switch with the label (on the date screen)
};

struct CreateField {
    std::string name;   // "ssid"
    std::string label;  // the English text the entry is found by ("SSID", "Starts")
    CreateEntry entry = CreateEntry::Text;
    std::string hint;  // what the value is, for the help ("text", "WPA, WEP or None")
};

struct CreateKind {
    std::string name;            // "wi-fi-network"
    const CreateKindRow* row;    // the row of the Create tab's list
    int section = 0, index = 0;  // where the list shows it
    std::vector<CreateField> fields;
};

// A command-line name of an English text: lower case, every run of other characters than
// letters and digits one "-" ("Wi-Fi Network" gives "wi-fi-network", "Venue ID:" "venue-id").
std::string commandName(std::string_view text);

// Every kind, in the order of the Create tab's list.
const std::vector<CreateKind>& createKinds();
const CreateKind* createKindNamed(std::string_view name);
const CreateField* createFieldNamed(const CreateKind& kind, std::string_view name);

// The text of `tesmora create --help`: the usage, the kinds and their fields.
std::string createHelp();

// The generator's settings and colours that `tesmora create` sets on the generator's screens
// (QR Code Settings and Colors), as a user sets them: they are stored and stay for later codes.
struct GeneratorChoices {
    std::optional<int> level;   // error correction: 0 L, 1 M, 2 Q, 3 H
    std::optional<int> margin;  // quiet zone in modules
    std::optional<int> size;    // export size in pixels (0: the code as drawn)
    std::optional<platform::Color> foreground, background;

    bool settings() const { return level || margin || size; }
    bool colors() const { return foreground || background; }
};

// What `tesmora create` was asked for.
struct CreateRequest {
    const CreateKind* kind = nullptr;
    // The given fields in the order of the kind's form (a field given twice keeps its last value).
    std::vector<std::pair<const CreateField*, std::string>> values;
    std::string pngFile, svgFile;  // empty: not written
    GeneratorChoices generator;
};

// A setting of the generator's settings screen as the screen shows it: the row's title and the
// title of one of its values ("Margin", "2 Modules").
struct GeneratorSettingChoice {
    std::string row;
    std::string value;
};
// The titles for a value of the setting with that key ("qrcode_margin"), from the settings
// screen's schema; none when the screen does not offer the value or the schema cannot be read.
std::optional<GeneratorSettingChoice> generatorSettingChoice(const std::string& key, int value);

// A colour given as "#rrggbb" or "#rrggbbaa" (hexadecimal digits in either case); none otherwise.
std::optional<platform::Color> colorFromText(std::string_view text);

struct CreateArguments {
    std::optional<CreateRequest> request;
    std::string error;  // one line when there is no request
};

// Reads the value of a field given as --field-file FIELD=FILE: the whole file ("-": standard
// input), or a one-line reason why it cannot.
using FieldFileReader = std::function<platform::Expected<std::string>(const std::string& file)>;

// Reads the command's words (see Options::arguments; `literal(i)` tells whether word i came
// after "--"): KIND, FIELD=VALUE words (the value is the text after the first "=", as it is),
// --field-file FIELD=FILE (the value is what readFile gives, without one line end at its end;
// so a secret need not be on the command line), --png FILE, --svg FILE and the generator's
// choices (--level, --margin, --size, --foreground, --background; "--option VALUE" or
// "--option=VALUE"). Values are checked as far as the command line can tell (numbers, dates,
// switches, colours, and the margins and sizes the settings screen offers).
CreateArguments parseCreateArguments(const std::vector<std::string>& words, const std::vector<bool>& literal,
                                     const FieldFileReader& readFile = {});

}  // namespace tesmora::shell
