// Cases of the kinds that carry an address: map locations, tweets, videos, venue links, web
// addresses, bookmarks, store and application links, market links and data URLs.
#include "parsing/CodeParser.h"

#include "parsing/HandPatterns.h"
#include "parsing/NumberText.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"

#include <cstdint>
#include <map>

namespace tesmora {
namespace {

using A = CodeActionConstant;

// Case-insensitive, with ^ and $ at every line start and end.
constexpr int kRegexLineOptions = platform::kRegexCaseInsensitive | platform::kRegexAnchorsMatchLines;

const char* const kBookmarkNote =
    "Creating a bookmark in Mobile Safari for a URL from an external app is not yet supported on "
    "the iPhone. You will have to open the URL in Mobile Safari and manually bookmark it yourself.";
const char* const kDataURLNote =
    "Data URLs can only be opened by Tesmora's embedded web browser. They cannot be passed to "
    "Mobile Safari.";
const char* const kAppURLNote =
    "This is a URL for an installed app which Tesmora cannot identify, but your device reported "
    "that it can open it.";
const char* const kCheckInNote =
    "For the \"Check-in with Foursquare\" option to work, you need to have the Foursquare app "
    "installed on your device. You can download it from the App Store.";
const char* const kMissingAppNote =
    "You need to have the %@ app installed on your device to open %@ URLs. You can download it "
    "from the App Store.";
const char* const kAndroidNote =
    "This is a market search URL for Android phone users. It does not have any use on iPhone, "
    "iPad or iPod Touch.";

// "+" to a space, then percent-decoded; a text whose escapes do not decode keeps them.
std::string formDecoded(const std::string& text) {
    const std::string spaced = platform::replaceAll(text, "+", " ");
    return platform::percentDecode(spaced).value_or(spaced);
}

bool systemVersionBelow6() {
    return compareNumerically(platform::DeviceProfile::current().systemVersion, "6.0") < 0;
}

}  // namespace

// ---- Shared pieces ----

void CodeParser::addBrowserActionSheet(ParseContext& ctx, std::string_view openOutsideTitle) {
    ctx.result.codeActionSheet.reserve(ctx.result.codeActionSheet.size() + 4);
    addActionSheetTitle(ctx, openOutsideTitle);
    addActionSheetTitle(ctx, "Send by Email");
    addActionSheetTitle(ctx, "Share on Facebook");
    addActionSheetTitle(ctx, "Share on Twitter");
}

void CodeParser::addMissingAppNote(ParseContext& ctx, const std::string& address, const std::string& appName) {
    if (canOpen(address)) return;
    // The note of each application, formatted once and kept by each thread while the
    // localisation tables stay as they were.
    thread_local std::uint64_t generation = ~std::uint64_t{0};
    thread_local std::map<std::string, std::string, std::less<>> notes;
    platform::Localization& tables = platform::Localization::shared();
    const std::uint64_t now = tables.generation();
    if (now != generation) {
        notes.clear();
        generation = now;
    }
    if (const auto known = notes.find(appName); known != notes.end()) {
        ctx.result.codeInfo.push_back(known->second);
        return;
    }
    std::string note = platform::formatString(localized(kMissingAppNote), {appName, appName});
    // Kept only when no table changed meanwhile (the look-up may load the first one).
    if (tables.generation() == now && notes.size() < 16) notes.emplace(appName, note);
    ctx.result.codeInfo.push_back(std::move(note));
}

void CodeParser::addCheckInNoteIfNeeded(ParseContext& ctx) {
    if (!canOpen("foursquare:")) addInfo(ctx, kCheckInNote);
}

// ---- Locations (patterns 0, 1 and 27) ----

void CodeParser::caseLocation(ParseContext& ctx, const MatchGroups& m) const {
    switch (ctx.pattern) {
    case 0: buildLocation(ctx, m.g(3), m.g(5), m.g(6), formDecoded(m.g(6))); break;
    case 1: buildLocation(ctx, m.g(3), m.g(4), localized("Location"), localized("Location")); break;
    default: buildLocation(ctx, m.g(2), m.g(4), localized("Location"), localized("Location")); break;
    }
}

void CodeParser::buildLocation(ParseContext& ctx, const std::string& latitude, const std::string& longitude,
                               const std::string& nameAsCut, const std::string& name) const {
    std::string mapAddress = "maps://f=q&q=" + latitude + "," + longitude + "+(" + nameAsCut + ")";
    mapAddress = platform::replaceAll(mapAddress, ",", "%2C");
    mapAddress = platform::replaceAll(mapAddress, "(", "%28");
    mapAddress = platform::replaceAll(mapAddress, ")", "%29");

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

    ctx.result.codeSummary =
        name + ", " + convertDecimalCoordinateToDegreesMinutesSeconds(leadingDoubleValue(latitude), false) + ", " +
        convertDecimalCoordinateToDegreesMinutesSeconds(leadingDoubleValue(longitude), true);
}

// ---- Tweet (pattern 2) ----

void CodeParser::caseTweet(ParseContext& ctx, const MatchGroups& m) const {
    setCanonical(ctx, m.g(2));
    std::string status = formDecoded(m.g(5));
    ctx.result.codeSummary = status;
    addField(ctx, "Status", std::move(status));
    addAction(ctx, "Share on Twitter", A::ShareOnTwitter);
    addAction(ctx, "Share on Facebook", A::ShareOnFacebook);
    addAction(ctx, "Copy to Clipboard", A::CopyValue1);
}

// ---- Video (pattern 3) ----

void CodeParser::caseYouTubeVideo(ParseContext& ctx, const MatchGroups& m) const {
    setCanonical(ctx, "http://" + hosts().videoWatchPageHost + "/watch?v=" + m.g(7));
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
    if (ctx.pattern == 4)
        setCanonical(ctx, "https://" + hosts().venueWebDomain + "/venue/" + m.g(3));
    else
        setCanonical(ctx, "https://" + hosts().venueWebDomain + "/v/" + m.g(4));
    addAction(ctx, "Go to Venue URL", A::ViewInApp);
    addAction(ctx, "Open Venue URL in Safari", A::OpenExternally);
    addAction(ctx, "Check-in with Foursquare", A::FoursquareCheckIn);
    addAction(ctx, "Share on Facebook", A::ShareOnFacebook);
    addAction(ctx, "Share on Twitter", A::ShareOnTwitter);
    addCheckInNoteIfNeeded(ctx);
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseVenueAppURL(ParseContext& ctx, const MatchGroups& m) const {
    const std::string identifier = m.g(1);
    if (identifier.size() == 24) {
        setCanonical(ctx, "foursquare://venue/" + identifier);
        addAction(ctx, "Check-in with Foursquare", A::OpenExternally);
        ctx.result.codeType = CodeContentType::FoursquareVenueAppURL;
    } else {
        ctx.result.codeKeys.front() = CodeKindLabel::FoursquareVenueURL;
        setCanonical(ctx, "http://" + hosts().venueWebDomain + "/venue/" + identifier);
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
    setCanonical(ctx, "foursquare://" + m.g(1));
    addAction(ctx, "Open URL in Foursquare", A::OpenExternally);
    addMissingAppNote(ctx, "foursquare:", "Foursquare");
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

// ---- Web addresses (patterns 6 and 29) and bookmarks (pattern 7) ----

namespace {
void addWebAddressActions(ParseContext& ctx, CodeActionConstant copyAction,
                          void (*add)(ParseContext&, std::string_view, CodeActionConstant)) {
    add(ctx, "Go to URL", A::ViewInApp);
    add(ctx, "Open URL in Safari", A::OpenExternally);
    add(ctx, "Send by Email", A::SendEmail);
    add(ctx, "Share on Facebook", A::ShareOnFacebook);
    add(ctx, "Share on Twitter", A::ShareOnTwitter);
    add(ctx, "Copy to Clipboard", copyAction);
}
}  // namespace

void CodeParser::caseWebURL(ParseContext& ctx, const MatchGroups& m) const {
    setCanonical(ctx, platform::trimWhitespaceAndNewlines(m.g(2)));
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
    setCanonical(ctx, "http://" + platform::trimWhitespaceAndNewlines(m.g(2)));
    addWebAddressActions(ctx, A::CopyValue0, &CodeParser::addAction);
    addBrowserActionSheet(ctx, "Open in Safari");
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseBookmark(ParseContext& ctx, const MatchGroups&) const {
    // The fields are read as MECARD fields are: each value ends at the next semicolon that no
    // backslash escapes, and escaped characters ("http\\://") stand for themselves.
    // Found by hand where that can tell, else by the expressions.
    static const TextPattern titleField(R"((:|;)TITLE:([^;]*))", kRegexLineOptions, "title:");
    static const TextPattern urlField(R"((:|;)URL:([^;]*))", kRegexLineOptions, "url:");
    auto titleByHand = handpatterns::firstField(ctx.escapedText, ":;", "title", ':', ';');
    auto urlByHand = handpatterns::firstField(ctx.escapedText, ":;", "url", ':', ';');
    std::optional<PatternSubject> fields;
    auto byExpression = [&](const TextPattern& pattern) {
        if (!fields) fields.emplace(ctx.escapedText);
        return pattern.first(*fields);
    };
    const auto titleMatch = titleByHand ? std::move(*titleByHand) : byExpression(titleField);
    const auto urlMatch = urlByHand ? std::move(*urlByHand) : byExpression(urlField);
    std::string title = titleMatch ? cleanEscapes(titleMatch->g(2)) : std::string();
    std::string address = urlMatch ? cleanEscapes(urlMatch->g(2)) : std::string();
    if (address.find("://") == std::string::npos) address = "http://" + address;
    ctx.result.codeSummary = title.empty() ? address : title;
    addField(ctx, "Bookmark", std::move(title), false);
    addField(ctx, "URL", std::move(address), false);
    addWebAddressActions(ctx, A::CopyValue2, &CodeParser::addAction);
    addBrowserActionSheet(ctx, "Open in Safari");
    addInfo(ctx, kBookmarkNote);
}

// ---- Data URL (pattern 30) ----

void CodeParser::caseDataURL(ParseContext& ctx, const MatchGroups&) const {
    addAction(ctx, "Go to Data URL", A::ViewInApp);
    addAction(ctx, "Send by Email", A::SendEmail);
    addAction(ctx, "Copy to Clipboard", A::CopyValue0);
    addActionSheetTitle(ctx, "Send by Email");
    addInfo(ctx, kDataURLNote);
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

// ---- Addresses of other applications (patterns 19-23, 26 and 28) ----

void CodeParser::caseAppURL(ParseContext& ctx, const MatchGroups& m) const {
    const std::string lower = platform::toLower(ctx.result.codeValues.front());  // the trimmed text
    if (lower == "http://" || lower == "https://" || !canOpen(m.g(1))) {
        ctx.rejected = true;
        return;
    }
    addAction(ctx, "Open App URL", A::OpenExternally);
    addAction(ctx, "Copy to Clipboard", A::CopyValue0);
    addInfo(ctx, kAppURLNote);
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseStoreURL(ParseContext& ctx, const MatchGroups& m) const {
    if (!canOpen(m.g(1))) {
        ctx.rejected = true;
        return;
    }
    addAction(ctx, "Open iTunes URL", A::OpenExternally);
    addAction(ctx, "Copy to Clipboard", A::CopyValue0);
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseFacebookURL(ParseContext& ctx, const MatchGroups& m) const {
    setCanonical(ctx, "fb://" + m.g(1));
    addAction(ctx, "Open URL in Facebook", A::OpenExternally);
    addMissingAppNote(ctx, "fb:", "Facebook");
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseYelpURL(ParseContext& ctx, const MatchGroups& m) const {
    setCanonical(ctx, platform::toLower(m.g(1)) + ":///" + m.g(2));
    addAction(ctx, "Open URL in Yelp", A::OpenExternally);
    addMissingAppNote(ctx, "yelp:", "Yelp");
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseGowallaURL(ParseContext& ctx, const MatchGroups& m) const {
    setCanonical(ctx, "gowalla://" + m.g(1));
    addAction(ctx, "Open URL in Gowalla", A::OpenExternally);
    addMissingAppNote(ctx, "gowalla:", "Gowalla");
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseStreamSURL(ParseContext& ctx, const MatchGroups& m) const {
    setCanonical(ctx, "strmindx" + m.g(1) + "://" + m.g(2));
    addAction(ctx, "Open URL in StreamS", A::OpenExternally);
    addMissingAppNote(ctx, ctx.result.codeValues.front(), "StreamS");
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

void CodeParser::caseAndroidMarket(ParseContext& ctx, const MatchGroups&) const {
    addAction(ctx, "Copy to Clipboard", A::CopyValue0);
    addInfo(ctx, kAndroidNote);
    ctx.result.codeSummary = ctx.result.codeValues.front();
}

}  // namespace tesmora
