// Cases of the kinds that carry an address: map locations, tweets, videos, venue links, web
// addresses, bookmarks, store and application links, market links and data URLs.
#include "parsing/CodeParser.h"

#include "parsing/HandPatterns.h"
#include "parsing/NumberText.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string_view>

namespace tesmora {
namespace {

using A = CodeActionConstant;

// Case-insensitive, with ^ and $ at every line start and end.
constexpr int kRegexLineOptions = platform::kRegexCaseInsensitive | platform::kRegexAnchorsMatchLines;

// "+" to a space, then percent-decoded; a text whose escapes do not decode keeps them.
std::string formDecoded(const std::string& text) {
    // Plus signs become spaces before percent-decoding, so an escaped plus still comes out as a
    // plus: "a+b%2Bc" gives "a b+c". If an escape does not decode, the text is returned with its
    // plus signs already turned into spaces.
    const std::string spaced = platform::replaceAll(text, "+", " ");
    return platform::percentDecode(spaced).value_or(spaced);
}

// The pieces one after the other, in a text made at its full size.
std::string joined(std::initializer_list<std::string_view> pieces) {
    // Adds up the piece sizes first so the result is allocated once at its full size before the
    // pieces are appended.
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    std::string out;
    out.reserve(size);
    for (const std::string_view piece : pieces) out += piece;
    return out;
}

// True only when the device's system version is ordered before "6.0" by compareNumerically;
// buildLocation uses this to decide whether to add the extra "Open in Maps" action.
bool systemVersionBelow6() {
    return compareNumerically(platform::DeviceProfile::current().systemVersion, "6.0") < 0;
}

}  // namespace

// ---- Shared pieces ----

void CodeParser::addBrowserActionSheet(ParseContext& ctx, ParserWording openOutsideTitle) {
    // Reserves room for the four titles appended below, which always go in this order: the
    // open-outside title, then email, Facebook and Twitter.
    ctx.result.codeActionSheet.reserve(ctx.result.codeActionSheet.size() + 4);
    addActionSheetTitle(ctx, openOutsideTitle);
    addActionSheetTitle(ctx, "Send by Email");
    addActionSheetTitle(ctx, "Share on Facebook");
    addActionSheetTitle(ctx, "Share on Twitter");
}

// Returns at once when the system can open the address, so the note appears only when the
// application's address cannot be opened.
void CodeParser::addMissingAppNote(ParseContext& ctx, const std::string& address, const std::string& appName) {
    if (canOpen(address)) return;
    // The note of each application, formatted once and kept by each thread while the
    // localisation tables stay as they were.
    thread_local std::uint64_t generation = ~std::uint64_t{0};
    // Each thread keeps its own cache of formatted notes, keyed by application name. The
    // generation starts at all ones, so the first call on each thread takes the reset branch
    // below.
    thread_local std::map<std::string, std::string, std::less<>> notes;
    platform::Localization& tables = platform::Localization::shared();
    const std::uint64_t now = tables.generation();
    // When the localisation tables have changed since the last call, notes formatted from the old
    // texts are dropped.
    if (now != generation) {
        notes.clear();
        generation = now;
    }
    // A note already formatted for this application name is reused without formatting it again.
    if (const auto known = notes.find(appName); known != notes.end()) {
        ctx.result.codeInfo.emplace_back(known->second);
        return;
    }
    // The application name fills both places in the wording.
    std::string note = platform::formatString(wordingText(wordings::kMissingAppNote), {appName, appName});
    // Kept only when no table changed meanwhile (the look-up may load the first one).
    if (tables.generation() == now && notes.size() < 16) notes.emplace(appName, note);
    // The note is appended whether or not it was cached. It is not cached when a table changed
    // during the look-up or when 16 names are already kept.
    ctx.result.codeInfo.emplace_back(std::move(note));
}

void CodeParser::addCheckInNoteIfNeeded(ParseContext& ctx) {
    // Foursquare venue cases add the check-in note only when the system cannot open the
    // "foursquare:" scheme.
    if (!canOpen("foursquare:")) addInfo(ctx, wordings::kCheckInNote);
}

// ---- Locations (patterns 0, 1 and 27) ----

void CodeParser::caseLocation(ParseContext& ctx, const MatchGroups& m) const {
    // The coordinate groups differ by pattern: 3 and 5 for pattern 0, 3 and 4 for pattern 1, and 2
    // and 4 otherwise (pattern 27). Only pattern 0 carries a name (group 6). The raw group goes
    // into the map address, and its form-decoded text becomes the shown name: "Opera+House" is
    // shown as "Opera House".
    switch (ctx.pattern) {
    case 0: buildLocation(ctx, m.ref(3), m.ref(5), m.ref(6), formDecoded(m.ref(6))); break;
    case 1: {
        const std::string& name = wordingText("Location");
        buildLocation(ctx, m.ref(3), m.ref(4), name, name);
        break;
    }
    default: {
        const std::string& name = wordingText("Location");
        buildLocation(ctx, m.ref(2), m.ref(4), name, name);
        break;
    }
    }
}

// Both callers' paths end here. The fields, actions, sheet titles and summary are appended after
// the label and canonical text that the context already holds.
void CodeParser::buildLocation(ParseContext& ctx, const std::string& latitude, const std::string& longitude,
                               const std::string& nameAsCut, const std::string& name) const {
    // maps://f=q&q=LAT,LON+(NAME) with every comma and parenthesis percent-escaped.
    std::string mapAddress;
    // The fixed pieces take 23 bytes. Escaping a comma or parenthesis adds two bytes each, so the
    // string may still grow past this size.
    mapAddress.reserve(24 + latitude.size() + longitude.size() + nameAsCut.size());
    auto appendEscaped = [&mapAddress](std::string_view piece) {
        for (const char c : piece) {
            if (c == ',')
                mapAddress += "%2C";
            else if (c == '(')
                mapAddress += "%28";
            else if (c == ')')
                mapAddress += "%29";
            else
                mapAddress += c;
        }
    };
    mapAddress += "maps://f=q&q=";
    appendEscaped(latitude);
    mapAddress += "%2C";
    appendEscaped(longitude);
    mapAddress += "+%28";
    appendEscaped(nameAsCut);
    mapAddress += "%29";

    // "Map" is the only field name here that is not localized. The values are ordered map address,
    // latitude, longitude, name, after the canonical text at index 0.
    addField(ctx, "Map", std::move(mapAddress), false);
    addField(ctx, "Latitude", latitude);
    addField(ctx, "Longitude", longitude);
    addField(ctx, "Name", name);

    addAction(ctx, "Show Map", A::ViewInApp);
    if (systemVersionBelow6()) addAction(ctx, "Open in Maps", A::OpenExternally);
    addAction(ctx, "Send by Email", A::SendEmail);
    addAction(ctx, "Share on Facebook", A::ShareOnFacebook);
    addAction(ctx, "Share on Twitter", A::ShareOnTwitter);
    addAction(ctx, "Copy to Clipboard", A::CopyValue0);
    addBrowserActionSheet(ctx, "Open in Maps");

    // The summary is the name followed by both coordinates in degrees, minutes and seconds.
    // leadingDoubleValue reads the number at the start of each coordinate text.
    std::string& summary = ctx.result.codeSummary;
    summary.reserve(name.size() + 68);
    summary = name;
    summary += ", ";
    summary += convertDecimalCoordinateToDegreesMinutesSeconds(leadingDoubleValue(latitude), false);
    summary += ", ";
    summary += convertDecimalCoordinateToDegreesMinutesSeconds(leadingDoubleValue(longitude), true);
}

// ---- Tweet (pattern 2) ----

void CodeParser::caseTweet(ParseContext& ctx, const MatchGroups& m) const {
    // The canonical text is the link in group 2. The form-decoded status from group 5 becomes the
    // summary and field 1, which is why this case copies value 1 rather than the link.
    setCanonical(ctx, m.view(2));
    std::string status = formDecoded(m.ref(5));
    ctx.result.codeSummary = status;
    addField(ctx, "Status", std::move(status));
    addAction(ctx, "Share on Twitter", A::ShareOnTwitter);
    addAction(ctx, "Share on Facebook", A::ShareOnFacebook);
    addAction(ctx, "Copy to Clipboard", A::CopyValue1);
}

// ---- Video (pattern 3) ----

void CodeParser::caseYouTubeVideo(ParseContext& ctx, const MatchGroups& m) const {
    // Every matched video link is rewritten as the watch-page address on the configured host, with
    // the video identifier from group 7. That address is also the summary.
    setCanonical(ctx, joined({"http://", hosts().videoWatchPageHost, "/watch?v=", m.view(7)}));
    addAction(ctx, "Watch Video", A::ViewInApp);
    addAction(ctx, "Open Video in YouTube", A::OpenExternally);
    addAction(ctx, "Send by Email", A::SendEmail);
    addAction(ctx, "Share on Facebook", A::ShareOnFacebook);
    addAction(ctx, "Share on Twitter", A::ShareOnTwitter);
    addAction(ctx, "Copy to Clipboard", A::CopyValue0);
    addBrowserActionSheet(ctx, "Open in YouTube");
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

// ---- Venue links (patterns 4, 5, 8 and 9) ----

void CodeParser::caseVenueWebURL(ParseContext& ctx, const MatchGroups& m) const {
    // Pattern 4 takes the identifier from group 3 and uses the "/venue/" path. Pattern 5 takes
    // group 4 and uses the "/v/" path. Both use https on the configured venue domain.
    if (ctx.pattern == 4)
        setCanonical(ctx, joined({"https://", hosts().venueWebDomain, "/venue/", m.view(3)}));
    else
        setCanonical(ctx, joined({"https://", hosts().venueWebDomain, "/v/", m.view(4)}));
    addAction(ctx, "Go to Venue URL", A::ViewInApp);
    addAction(ctx, "Open Venue URL in Safari", A::OpenExternally);
    addAction(ctx, "Check-in with Foursquare", A::FoursquareCheckIn);
    addAction(ctx, "Share on Facebook", A::ShareOnFacebook);
    addAction(ctx, "Share on Twitter", A::ShareOnTwitter);
    addCheckInNoteIfNeeded(ctx);
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseVenueAppURL(ParseContext& ctx, const MatchGroups& m) const {
    const std::string_view identifier = m.view(1);
    // Only an identifier of exactly 24 characters stays an application address. With any other
    // length, the result is relabelled as a web venue link, and an http address with the web
    // actions and web content type is built instead.
    if (identifier.size() == 24) {
        setCanonical(ctx, joined({"foursquare://venue/", identifier}));
        addAction(ctx, "Check-in with Foursquare", A::OpenExternally);
        ctx.result.codeType = CodeContentType::FoursquareVenueAppURL;
    } else {
        ctx.result.codeKeys.front() = CodeKindLabel::FoursquareVenueURL;
        setCanonical(ctx, joined({"http://", hosts().venueWebDomain, "/venue/", identifier}));
        addAction(ctx, "Go to Venue URL", A::ViewInApp);
        addAction(ctx, "Open Venue URL in Safari", A::OpenExternally);
        addAction(ctx, "Check-in with Foursquare", A::FoursquareCheckIn);
        addAction(ctx, "Share on Facebook", A::ShareOnFacebook);
        addAction(ctx, "Share on Twitter", A::ShareOnTwitter);
        ctx.result.codeType = CodeContentType::FoursquareVenueWebURL;
    }
    addCheckInNoteIfNeeded(ctx);
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseFoursquareURL(ParseContext& ctx, const MatchGroups& m) const {
    setCanonical(ctx, joined({"foursquare://", m.view(1)}));
    addAction(ctx, "Open URL in Foursquare", A::OpenExternally);
    // Whether the application is present is checked with the bare scheme, not with the full
    // canonical address.
    addMissingAppNote(ctx, "foursquare:", "Foursquare");
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

// ---- Web addresses (patterns 6 and 29) and bookmarks (pattern 7) ----

namespace {
// The copy action differs between callers because the value it copies sits at a different index:
// web addresses copy value 0, while bookmarks copy value 2, which is the URL after the title.
void addWebAddressActions(ParseContext& ctx, CodeActionConstant copyAction,
                          void (*add)(ParseContext&, ParserWording, CodeActionConstant)) {
    add(ctx, "Go to URL", A::ViewInApp);
    add(ctx, "Open URL in Safari", A::OpenExternally);
    add(ctx, "Send by Email", A::SendEmail);
    add(ctx, "Share on Facebook", A::ShareOnFacebook);
    add(ctx, "Share on Twitter", A::ShareOnTwitter);
    add(ctx, "Copy to Clipboard", copyAction);
}
}  // namespace

void CodeParser::caseWebURL(ParseContext& ctx, const MatchGroups& m) const {
    // The canonical text is group 2 trimmed of whitespace and line ends, which also becomes the
    // summary.
    setCanonical(ctx, platform::trimmedOfWhitespaceAndNewlines(m.view(2)));
    addWebAddressActions(ctx, A::CopyValue0, &CodeParser::addAction);
    addBrowserActionSheet(ctx, "Open in Safari");
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseWwwURL(ParseContext& ctx, const MatchGroups& m) const {
    // A www address followed by further lines is not taken for an address.
    // (codeValues[0] is still the trimmed text here.)
    if (ctx.result.codeValues.front().find('\n') != std::string::npos) {
        ctx.rejected = true;
        return;
    }
    trackCodeDetailView("URL");
    setCanonical(ctx, joined({"http://", platform::trimmedOfWhitespaceAndNewlines(m.view(2))}));
    addWebAddressActions(ctx, A::CopyValue0, &CodeParser::addAction);
    addBrowserActionSheet(ctx, "Open in Safari");
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseBookmark(ParseContext& ctx, const MatchGroups&) const {
    // The fields are read as MECARD fields are: each value ends at the next semicolon that no
    // backslash escapes, and escaped characters ("http\\://") stand for themselves.
    // Found by hand where that can tell, else by the expressions.
    static const TextPattern titleField(R"((:|;)TITLE:([^;]*))", kRegexLineOptions, "title:");
    // Both patterns are compiled once for the whole process as static locals.
    static const TextPattern urlField(R"((:|;)URL:([^;]*))", kRegexLineOptions, "url:");
    // The text is wrapped for the expressions only when a hand check cannot decide, and at most
    // once for both fields.
    std::optional<PatternSubject> fields;
    // The field's value, cleaned of escapes (empty when there is none).
    auto fieldValue = [&](std::string_view key, const TextPattern& pattern) {
        // An empty outer optional means the hand check could not tell, so the expression decides.
        // An empty inner optional means the field is absent, which gives an empty value.
        if (const auto byHand = handpatterns::firstFieldValue(ctx.escapedText, ":;", key, ':', ';'))
            return *byHand ? cleanEscapes(**byHand) : std::string();
        if (!fields) fields.emplace(ctx.escapedText);
        const auto match = pattern.first(*fields);
        return match ? cleanEscapes(match->view(2)) : std::string();
    };
    std::string title = fieldValue("title", titleField);
    std::string address = fieldValue("url", urlField);
    if (address.find("://") == std::string::npos) address = "http://" + address;
    // The summary is the title, or the address when the title is empty.
    ctx.result.codeSummary = title.empty() ? address : title;
    // Neither field name is localized. The values end up as [0] canonical text, [1] title, [2]
    // URL.
    addField(ctx, "Bookmark", std::move(title), false);
    addField(ctx, "URL", std::move(address), false);
    addWebAddressActions(ctx, A::CopyValue2, &CodeParser::addAction);
    addBrowserActionSheet(ctx, "Open in Safari");
    addInfo(ctx, wordings::kBookmarkNote);
}

// ---- Data URL (pattern 30) ----

void CodeParser::caseDataURL(ParseContext& ctx, const MatchGroups&) const {
    // The canonical text stays the trimmed text. Unlike the web cases, the action sheet gets only
    // the email title.
    addAction(ctx, "Go to Data URL", A::ViewInApp);
    addAction(ctx, "Send by Email", A::SendEmail);
    addAction(ctx, "Copy to Clipboard", A::CopyValue0);
    addActionSheetTitle(ctx, "Send by Email");
    addInfo(ctx, wordings::kDataURLNote);
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

// ---- Addresses of other applications (patterns 19-23, 26 and 28) ----

namespace {
// Whether the text in lower case is "http://" or "https://".
bool isBareWebScheme(const std::string& text) {
    // For all-ASCII text, the comparison ignores case without building a lowercase copy. Any other
    // text is lowercased first and then compared exactly.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return platform::equalsIgnoreCase(text, "http://") || platform::equalsIgnoreCase(text, "https://");
    const std::string lower = platform::toLower(text);
    return lower == "http://" || lower == "https://";
}
}  // namespace

void CodeParser::caseAppURL(ParseContext& ctx, const MatchGroups& m) const {
    if (isBareWebScheme(ctx.result.codeValues.front()) || !canOpen(m.ref(1))) {  // the trimmed text
        ctx.rejected = true;
        return;
    }
    addAction(ctx, "Open App URL", A::OpenExternally);
    addAction(ctx, "Copy to Clipboard", A::CopyValue0);
    addInfo(ctx, wordings::kAppURLNote);
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseStoreURL(ParseContext& ctx, const MatchGroups& m) const {
    // A store address that the system cannot open is left to the Text fallback.
    if (!canOpen(m.ref(1))) {
        ctx.rejected = true;
        return;
    }
    addAction(ctx, "Open iTunes URL", A::OpenExternally);
    addAction(ctx, "Copy to Clipboard", A::CopyValue0);
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseFacebookURL(ParseContext& ctx, const MatchGroups& m) const {
    setCanonical(ctx, joined({"fb://", m.view(1)}));
    addAction(ctx, "Open URL in Facebook", A::OpenExternally);
    addMissingAppNote(ctx, "fb:", "Facebook");
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseYelpURL(ParseContext& ctx, const MatchGroups& m) const {
    setCanonical(ctx, joined({platform::toLower(m.view(1)), ":///", m.view(2)}));
    addAction(ctx, "Open URL in Yelp", A::OpenExternally);
    addMissingAppNote(ctx, "yelp:", "Yelp");
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseGowallaURL(ParseContext& ctx, const MatchGroups& m) const {
    setCanonical(ctx, joined({"gowalla://", m.view(1)}));
    addAction(ctx, "Open URL in Gowalla", A::OpenExternally);
    addMissingAppNote(ctx, "gowalla:", "Gowalla");
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseStreamSURL(ParseContext& ctx, const MatchGroups& m) const {
    // The scheme is "strmindx" with group 1 appended. Unlike the other application cases, the
    // missing-application check then uses this full canonical address rather than a bare scheme.
    setCanonical(ctx, joined({"strmindx", m.view(1), "://", m.view(2)}));
    addAction(ctx, "Open URL in StreamS", A::OpenExternally);
    addMissingAppNote(ctx, ctx.result.codeValues.front(), "StreamS");
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

// The canonical text stays the trimmed text. Market links get only a copy action and the Android
// note.
void CodeParser::caseAndroidMarket(ParseContext& ctx, const MatchGroups&) const {
    addAction(ctx, "Copy to Clipboard", A::CopyValue0);
    addInfo(ctx, wordings::kAndroidNote);
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

}  // namespace tesmora
