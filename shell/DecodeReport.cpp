/*
 * Turns a PhotoReport into one line of JSON. jsonString makes each text a quoted JSON string, and
 * jsonOrNull writes null for an absent optional. jsonLine joins the keys in a fixed order, with
 * the fields as an array of label/value objects.
 */
#include "shell/DecodeReport.h"

#include <cstdio>

#include "platform/foundation/Text.h"

namespace tesmora::shell {

std::string jsonString(std::string_view text) {
    // Well-formed UTF-8 comes back as it is; anything else is read the way every text of the
    // platform is, one U+FFFD per ill-formed part.
    const std::string wellFormed =
        platform::isValidUtf8(text) ? std::string(text) : platform::fromUtf16(platform::toUtf16(text));
    std::string out = "\"";
    out.reserve(wellFormed.size() + 2);
    for (const char c : wellFormed) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20 || u == 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

namespace {

std::string jsonOrNull(const std::optional<std::string>& text) {
    return text ? jsonString(*text) : "null";
}

}  // namespace

std::string jsonLine(const PhotoReport& report) {
    std::string line = "{\"file\":" + jsonString(report.file) + ",\"status\":" + std::to_string(report.status) +
                       ",\"format\":" + jsonOrNull(report.format) + ",\"kind\":" + jsonOrNull(report.kind) +
                       ",\"text\":" + jsonOrNull(report.text) + ",\"fields\":[";
    // A comma goes only between entries, so a report with no fields gives "fields":[].
    for (std::size_t i = 0; i < report.fields.size(); ++i) {
        if (i > 0) line += ',';
        line += "{\"label\":" + jsonString(report.fields[i].first) +
                ",\"value\":" + jsonString(report.fields[i].second) + "}";
    }
    line += "],\"message\":" + jsonOrNull(report.message) + "}\n";
    return line;
}

}  // namespace tesmora::shell
