#pragma once
// The payload of a new code: the text that the content editor's form values make for each
// creatable kind, as a pure function of the kind, the values, the time and the time zone. Every
// text is one the content parser reads back.
#include <optional>
#include <string>
#include <string_view>

#include "parsing/CodeParser.h"
#include "parsing/CodeTypes.h"

namespace tesmora {

// The alert shown for an empty payload (nothing is handed over then).
inline constexpr const char* kEmptyPayloadTitle = "Warning";
inline constexpr const char* kEmptyPayloadMessage = "Please fill in some information.";
inline constexpr const char* kEmptyPayloadButton = "OK";

// Encryption choices of the wireless-network form (segments of its control).
enum class WiFiEncryptionChoice { WPA = 0, WEP = 1, None = 2 };

// The form's values at the moment of the preview.
struct PayloadFormValues {
    std::string commonText;     // web address, message, body, notes, text, tweet, link
    std::string recipientText;  // place name, recipients, event title, network name
    std::string subjectText;    // e-mail subject, event location, network password
    std::string phoneText;      // phone number
    WiFiEncryptionChoice encryption = WiFiEncryptionChoice::WPA;
    std::optional<double> latitude;  // the map's centre in degrees; absent without a map (0, 0)
    std::optional<double> longitude;
    std::optional<double> startDate;  // event dates (seconds since 1970); absent until chosen
    std::optional<double> endDate;
    bool eventAllDay = false;
};

// The hosts of the map and tweet links; the defaults are those the content parser recognises.
struct PayloadHosts {
    std::string mapServiceHost = CodeParserHosts().mapsWebHost;
    std::string twitterWebHost = CodeParserHosts().twitterWebDomain;
};

struct Payload {
    // The finished text with CR LF line ends; empty when the form gives nothing to encode (the
    // editor then shows the kEmptyPayload alert).
    std::string text;
    // Location: the map centre the text uses, for the editor to keep.
    std::optional<double> latitude;
    std::optional<double> longitude;
    // Event: the dates the text uses when the form had none, for the editor to keep (so that the
    // next preview uses the same dates).
    std::optional<double> startDate;
    std::optional<double> endDate;

    bool empty() const { return text.empty(); }
};

// The payload of `kind` (CodeContentType, 26 for the clipboard's contents; any other number gives
// the empty text). `now` gives the default event dates, `timeZone` (an ICU zone name; "" = the
// process's zone) the zone the event's dates are written in.
Payload payloadText(CodeContentType kind, const PayloadFormValues& values, double now, std::string_view timeZone,
                    const PayloadHosts& hosts = {});

// The recipient list of the text-message and e-mail forms: the pieces of the text between
// spaces, commas and semicolons, with full stops and spaces stripped from their ends, joined by
// ", ". "123, 456;789 ." gives "123, 456, 789".
std::string recipientList(std::string_view text);

// Every character escaped as "%XX" (UTF-8) except the ASCII letters and digits and "-._~".
std::string queryEscaped(std::string_view text);

// A wireless-network name or password with a backslash before each "\", ";", ",", ":" .
std::string escapeForWiFi(std::string_view value);

}  // namespace tesmora
