#pragma once
// What `tesmora decode --json` writes for a script: one JSON object per photo, on one line.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tesmora::shell {

// One photo of a decode, as a script reads it.
struct PhotoReport {
    std::string file;  // as given on the command line
    int status = 0;    // what the photo adds to the exit status: 0, 1 (no code), 2 (no picture), 3 (not kept)
    std::optional<std::string> format;  // the symbology: "QR Code", "Data Matrix", "Aztec"
    std::optional<std::string> kind;    // the content kind's label: "URL", "Contact Card" ...
    std::optional<std::string> text;    // the code's text exactly as read
    // The fields the result screen shows, label and text of each, in its order.
    std::vector<std::pair<std::string, std::string>> fields;
    // The application's message (no code; a repaired card) or why the photo was not read.
    std::optional<std::string> message;
};

// A JSON string: quotes, backslashes and control characters escaped, the rest as UTF-8; a byte
// that is not part of well-formed UTF-8 becomes U+FFFD.
std::string jsonString(std::string_view text);

// The report as one line of JSON, ending in a line feed:
// {"file":...,"status":0,"format":...,"kind":...,"text":...,"fields":[{"label":...,"value":...}],"message":...}
// Every key is always there; what a photo does not have is null (fields: []).
std::string jsonLine(const PhotoReport& report);

}  // namespace tesmora::shell
