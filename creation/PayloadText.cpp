/*
 * Turns the editor form's values into the text of a new code. payloadText chooses a builder by
 * kind. Location, event and wireless network have helpers here; the other kinds are built inline
 * with recipientList, mailField, queryEscaped and the punycode URL encoder. The location and event
 * builders also write the coordinates or default dates they used into the Payload, so the editor
 * can keep them. An empty text stays empty; any other gets CR LF line ends.
 */
#include "creation/PayloadText.h"

#include "creation/CreationText.h"
#include "creation/EventText.h"
#include "parsing/SBPunyCode.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"

namespace tesmora {

namespace {

using T = CodeContentType;

std::string trimmed(std::string_view text) {
    return platform::trimWhitespaceAndNewlines(text);
}

// An event value on one line: every backslash is doubled and every line break becomes the two
// characters "\n", which the event reader turns back into a backslash and a line feed. Nothing
// else is escaped.
std::string eventLineValue(std::string_view text) {
    return platform::replaceAll(withBackslashesEscaped(withAnyLineBreakAsLineFeed(text)), "\n", "\\n");
}

// A field of the mail text: backslashes doubled (the reader takes "\n" for a line break), and in
// the recipients and the subject, which a colon ends, every colon escaped.
std::string mailField(std::string_view text, bool escapeColons) {
    std::string out = withBackslashesEscaped(text);
    return escapeColons ? platform::replaceAll(out, ":", "\\:") : out;
}

std::string locationText(const PayloadFormValues& values, const PayloadHosts& hosts, Payload& out) {
    std::string name = trimmed(values.recipientText);
    // A blank place name falls back to the localised word, so the query's label is never an empty
    // "()".
    if (name.empty()) name = platform::L("Location");
    const double latitude = values.latitude.value_or(0.0);
    const double longitude = values.longitude.value_or(0.0);
    out.latitude = latitude;
    out.longitude = longitude;
    // Example: 48.858, 2.294 and "Tower" give "...q=48.858000%2C2.294000+%28Tower%29".
    return "http://" + hosts.mapServiceHost + "/maps?f=q&q=" + fixedSixDecimals(latitude) + "%2C" +
           fixedSixDecimals(longitude) + "+" + queryEscaped("(" + name + ")");
}

std::string eventText(const PayloadFormValues& values, double now, std::string_view timeZone, Payload& out) {
    double start = 0;
    double end = 0;
    // The defaults are written back to out only when the form lacks a date. This way a later
    // preview at another moment reuses them instead of rounding a new now.
    if (values.startDate && values.endDate) {
        start = *values.startDate;
        end = *values.endDate;
    } else {
        const DefaultEventDates defaults = defaultEventDates(now);
        start = defaults.start;
        end = defaults.end;
        out.startDate = start;
        out.endDate = end;
    }
    const std::string title = eventLineValue(trimmed(values.recipientText));
    const std::string location = eventLineValue(trimmed(values.subjectText));
    const std::string notes = eventLineValue(trimmed(values.commonText));

    std::string text = "BEGIN:VEVENT\n";
    // A value that is empty after trimming drops its line. DTSTART and DTEND are always written,
    // so a form with no text still gives a non-empty event.
    if (!title.empty()) text += "SUMMARY:" + title + "\n";
    if (!location.empty()) text += "LOCATION:" + location + "\n";
    if (!notes.empty()) text += "DESCRIPTION:" + notes + "\n";
    text += "DTSTART:" + eventDateText(start, values.eventAllDay, timeZone) +
            "\nDTEND:" + eventDateText(end, values.eventAllDay, timeZone) + "\nEND:VEVENT";
    return text;
}

std::string wifiText(const PayloadFormValues& values) {
    const std::string name = escapeForWiFi(values.recipientText);
    // The network name is escaped but not trimmed. Without encryption the password is left out and
    // the text ends in ";;;".
    switch (values.encryption) {
    case WiFiEncryptionChoice::None: return "WIFI:S:" + name + ";T:nopass;;;";
    case WiFiEncryptionChoice::WEP: return "WIFI:S:" + name + ";T:WEP;P:" + escapeForWiFi(values.subjectText) + ";;";
    case WiFiEncryptionChoice::WPA: break;
    }
    // WPA, and any value outside the three choices, arrives here.
    return "WIFI:S:" + name + ";T:WPA;P:" + escapeForWiFi(values.subjectText) + ";;";
}

}  // namespace

std::string recipientList(std::string_view text) {
    std::string spaced(text);
    // Commas and semicolons become spaces first, so a single split on spaces handles all three
    // separators.
    for (char& c : spaced)
        if (c == ',' || c == ';') c = ' ';
    std::vector<std::string> kept;
    for (const std::string& piece : platform::split(spaced, " ")) {
        const std::size_t first = piece.find_first_not_of(". ");
        // Pieces are skipped when they are empty (from adjacent separators) or contain only full
        // stops and spaces. For example, the lone "." in "789 ." vanishes.
        if (first == std::string::npos) continue;
        const std::size_t last = piece.find_last_not_of(". ");
        kept.push_back(piece.substr(first, last - first + 1));
    }
    return trimmed(platform::join(kept, ", "));
}

std::string queryEscaped(std::string_view text) {
    return urlEncodeForQueryString(std::string(text));
}

std::string escapeForWiFi(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        // Example: "a;b" gives "a\;b", and a single backslash becomes two.
        if (c == '\\' || c == ';' || c == ',' || c == ':') out += '\\';
        out += c;
    }
    return out;
}

Payload payloadText(CodeContentType kind, const PayloadFormValues& values, double now, std::string_view timeZone,
                    const PayloadHosts& hosts) {
    Payload out;
    std::string text;
    switch (kind) {
    case T::URL: text = urlEncodeWithPunyCode(trimmed(values.commonText), false, false, false); break;
    case T::Location: text = locationText(values, hosts, out); break;
    case T::PhoneCall: text = "TEL:" + trimmed(values.phoneText); break;
    case T::TextMessage:
        // The reader takes "\n" for a line break: a typed backslash is doubled to stay one.
        text =
            "SMSTO:" + recipientList(values.recipientText) + ":" + withBackslashesEscaped(trimmed(values.commonText));
        break;
    case T::Email:
        // Example: recipients "a@b", subject "Re: x" and body "hi" give "SMTP:a@b:Re\: x:hi".
        text = "SMTP:" + mailField(recipientList(values.recipientText), true) + ":" +
               mailField(trimmed(values.subjectText), true) + ":" + mailField(trimmed(values.commonText), false);
        break;
    case T::Event: text = eventText(values, now, timeZone, out); break;
    case T::Text:
    case T::FoursquareVenueWebURL:
    case T::iTunesURL:
    // These kinds carry the trimmed text without any prefix or escaping.
    case T::ClipboardContents: text = trimmed(values.commonText); break;
    case T::Tweet:
        text = "http://" + hosts.twitterWebHost + "/home?status=" + queryEscaped(trimmed(values.commonText));
        break;
    case T::WiFiNetwork: text = wifiText(values); break;
    // Any other kind leaves the text empty, which the editor reports with the empty-payload alert.
    default: break;
    }
    if (!text.empty()) out.text = withCRLF(text);
    return out;
}

}  // namespace tesmora
