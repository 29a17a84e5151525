#pragma once
// The content parser: decides which kind of content a code's text carries and builds the fields,
// summary, actions, short action titles and information texts of that kind.
//
// A caller creates a CodeParser, calls initParseCode() once and keeps the returned result. The
// parser keeps no state between calls; the compiled classification patterns are immutable and
// shared by every parser of the process (compiled on first use).
#include "parsing/CardRepairAlert.h"
#include "parsing/CodeParserWordings.h"
#include "parsing/CodeTypes.h"
#include "parsing/TextPattern.h"
#include "platform/people/InlineList.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform::people {
class Person;
class Event;
class EventStore;
}  // namespace platform::people

namespace tesmora {

// A localized title or information text of a result, read as a string. The parser's own
// wordings point at their localized text, which the parser keeps until the process ends (one copy
// for each wording and language: a result made before the language changed keeps its words, as it
// would with a copy); any other text is held by the title itself.
class ResultText {
public:
    ResultText() = default;
    explicit ResultText(std::string text) : own_(std::move(text)) {}
    // A text that stays as it is until the process ends; it is not copied.
    static ResultText lastingText(const std::string& text) {
        ResultText out;
        out.lasting_ = &text;
        return out;
    }

    const std::string& str() const { return lasting_ != nullptr ? *lasting_ : own_; }
    operator const std::string&() const { return str(); }
    const char* c_str() const { return str().c_str(); }
    std::size_t size() const { return str().size(); }
    bool empty() const { return str().empty(); }

    friend bool operator==(const ResultText& a, const ResultText& b) { return a.str() == b.str(); }
    friend bool operator==(const ResultText& a, std::string_view b) { return a.str() == b; }

private:
    const std::string* lasting_ = nullptr;
    std::string own_;
};
using ResultTexts = std::vector<ResultText>;

// The same texts in the same order.
bool operator==(const ResultTexts& texts, const std::vector<std::string>& strings);
std::ostream& operator<<(std::ostream& out, const ResultText& text);
// The texts as strings.
std::vector<std::string> toStrings(const ResultTexts& texts);

// The field names or values of a result: a list of strings with room for the first four inside
// itself (most results hold one to four; a card, an event and a plain text one), used as a
// vector. It reads as a std::vector<std::string> where a caller keeps a copy of its own.
class ResultFields : public platform::people::InlineList<std::string, 4> {
public:
    using InlineList::InlineList;
    using InlineList::operator=;
    ResultFields() = default;
    ResultFields(const std::vector<std::string>& strings) { append(strings); }  // NOLINT: a vector reads as fields

    // Replaces the entries with `count` copies of `value`.
    void assign(std::size_t count, const std::string& value) {
        clear();
        reserve(count);
        for (std::size_t i = 0; i < count; ++i) push_back(value);
    }

    operator std::vector<std::string>() const { return std::vector<std::string>(begin(), end()); }  // NOLINT

    friend bool operator==(const ResultFields& fields, const std::vector<std::string>& strings) {
        return std::equal(fields.begin(), fields.end(), strings.begin(), strings.end());
    }

private:
    void append(const std::vector<std::string>& strings) {
        reserve(strings.size());
        for (const std::string& s : strings) push_back(s);
    }
};

// The result for every kind except contact cards and events (eight elements, in this order).
struct CodeParseResult {
    ResultFields codeKeys;    // [0] the kind label (unlocalized), then field names
    ResultFields codeValues;  // [0] the canonical text, then field values
    std::string codeSummary;  // at most 50 UTF-16 units
    CodeContentType codeType = CodeContentType::Text;
    ResultTexts codeActions;                              // localized titles
    std::vector<CodeActionConstant> codeActionConstants;  // one per title
    ResultTexts codeActionSheet;                          // short titles for the browser
    ResultTexts codeInfo;                                 // localized information texts
};

// The result for a contact card (MECARD or vCard). The parser makes it from its fields in the
// result it returns (a move of the result would copy the entries its lists hold inside them), by
// a constructor, since clang before 16 makes no record from parentheses.
struct ContactParseResult {
    ContactParseResult() = default;
    ContactParseResult(ResultFields&& keys, ResultFields&& values, std::string&& summary,
                       std::shared_ptr<platform::people::Person>&& person, std::optional<CardRepairWarning>&& warning)
        : codeKeys(std::move(keys)),
          codeValues(std::move(values)),
          codeSummary(std::move(summary)),
          contact(std::move(person)),
          repairWarning(std::move(warning)) {}

    ResultFields codeKeys;    // only "Contact Card"
    ResultFields codeValues;  // only the canonical text
    std::string codeSummary;
    CodeContentType codeType = CodeContentType::ContactCard;
    std::shared_ptr<platform::people::Person> contact;  // the filled person record
    // Set when the card was written on one or two lines and repaired before it was read: the
    // screen showing the result shows this warning (an alert with one button).
    std::optional<CardRepairWarning> repairWarning;
};

// The result for a calendar event (VEVENT), made as a contact card's is.
struct EventParseResult {
    EventParseResult() = default;
    EventParseResult(ResultFields&& keys, ResultFields&& values, std::string&& summary,
                     std::shared_ptr<platform::people::Event>&& filled,
                     std::shared_ptr<platform::people::EventStore>&& store, std::optional<CardRepairWarning>&& warning)
        : codeKeys(std::move(keys)),
          codeValues(std::move(values)),
          codeSummary(std::move(summary)),
          event(std::move(filled)),
          eventStore(std::move(store)),
          repairWarning(std::move(warning)) {}

    ResultFields codeKeys;    // only "Event"
    ResultFields codeValues;  // only the canonical text
    std::string codeSummary;
    CodeContentType codeType = CodeContentType::Event;
    std::shared_ptr<platform::people::Event> event;            // the filled event
    std::shared_ptr<platform::people::EventStore> eventStore;  // the store the event belongs to
    // As for contact cards: the warning to show for an event card that was repaired.
    std::optional<CardRepairWarning> repairWarning;
};

using ParseResult = std::variant<CodeParseResult, ContactParseResult, EventParseResult>;

// What callers that store a code read from any of the three shapes.
const ResultFields& codeKeysOf(const ParseResult& result);
const ResultFields& codeValuesOf(const ParseResult& result);
const std::string& codeSummaryOf(const ParseResult& result);
CodeContentType codeTypeOf(const ParseResult& result);
std::string rawTextOf(const ParseResult& result);    // codeValues[0] (empty when absent)
std::string kindLabelOf(const ParseResult& result);  // codeKeys[0] (empty when absent)
// The card-repair warning of a contact or event result (nothing for every other result).
const std::optional<CardRepairWarning>& repairWarningOf(const ParseResult& result);

// Hosts of the outside web services that the classification patterns and the canonical addresses
// name. Plain host names; dots are escaped where they go into a pattern.
struct CodeParserHosts {
    std::string mapsWebHost = "maps.google.com";         // map links with q=lat,lon(name)
    std::string altMapsWebHost = "www.bing.com";         // map links with cp=lat~lon
    std::string twitterWebDomain = "twitter.com";        // status links
    std::string videoWebDomain = "youtube.com";          // watch pages
    std::string videoShortLinkHost = "youtu.be";         // short video links
    std::string videoWatchPageHost = "www.youtube.com";  // canonical watch-page host
    std::string venueWebDomain = "foursquare.com";       // venue pages
};

// What one classification builds while a case runs. A case appends to `result` (whose codeKeys
// already hold the pattern's label and codeValues the text trimmed of whitespace and line ends),
// sets the summary and the content type, and for a contact card or an event fills `contact` or
// `event`/`eventStore`. A case that does not accept its match sets `rejected` (before appending
// anything); the Text fallback then takes over.
struct ParseContext {
    ParseContext(const std::string& raw, const std::string& escaped) : rawText(raw), escapedText(escaped) {}

    const std::string& rawText;      // the text as given (never trimmed)
    const std::string& escapedText;  // replaceEscapes(rawText)
    bool forPreview = false;
    int pattern = -1;  // index (0-31) of the winning pattern
    CodeParseResult result;
    std::shared_ptr<platform::people::Person> contact;
    std::shared_ptr<platform::people::Event> event;
    std::shared_ptr<platform::people::EventStore> eventStore;
    std::optional<CardRepairWarning> repairWarning;  // a contact or event card that was repaired
    bool rejected = false;
};

// The summary and the record that a card or event reader returns.
struct ContactCardReading {
    std::string summary;
    std::shared_ptr<platform::people::Person> card;
};
struct EventCardReading {
    std::string summary;
    std::shared_ptr<platform::people::Event> event;
};

class CodeParser {
public:
    CodeParser() = default;
    explicit CodeParser(CodeParserHosts hosts) : ownHosts_(std::make_shared<const CodeParserHosts>(std::move(hosts))) {}

    // Classifies the text and builds its result. forPreview false puts "Display QR Code" first in
    // every CodeParseResult. Never fails: a text that no pattern accepts is Text.
    ParseResult initParseCode(const std::string& text, bool forPreview) const;

    // Backslash-colon, -comma and -semicolon to their placeholder tokens.
    static std::string replaceEscapes(const std::string& text);
    // Placeholders back to ":", "," and ";", backslash-n to a line feed, then trimmed of whitespace
    // and line ends.
    static std::string cleanEscapes(std::string_view text);
    // Two backslashes to one, a backslash and "n" to a line feed (one pass from the left); other
    // backslashes stay.
    static std::string readBackslashes(const std::string& text);

    // A coordinate in degrees, minutes and seconds with its hemisphere letter: 33°52'3.00"S.
    static std::string convertDecimalCoordinateToDegreesMinutesSeconds(double degrees, bool isLongitude);

    const CodeParserHosts& hosts() const { return ownHosts_ ? *ownHosts_ : defaultHosts(); }

    // Readers of the record kinds (defined with their readers). Each fills the given record and
    // returns the card's summary (never absent) with the same record.
    ContactCardReading initParseMeCard(const std::string& text, std::shared_ptr<platform::people::Person> card) const;
    ContactCardReading initParseVCard(const std::string& text, std::shared_ptr<platform::people::Person> card) const;
    EventCardReading initParseVEvent(const std::string& text, std::shared_ptr<platform::people::Event> event) const;

    // Field readers of the mail, message and wireless-network forms.
    std::string parseMailtoScheme(const std::string& text, const std::string& key) const;
    std::string parseMatMsgScheme(const std::string& text, const std::string& key) const;
    // A MATMSG field's value from what the check by hand found (nullopt: ask the expression).
    std::string matMsgValue(const std::string& text, const std::string& key,
                            const std::optional<std::optional<std::string_view>>& byHand) const;
    std::string parseWIFI(const std::string& text, const std::string& key) const;
    // Puts every known property of a card or event written on one line on a line of its own.
    std::string repairVCard(const std::string& text) const;

protected:
    // ---- Result-building helpers shared by the cases ----
    // The localized form of an English text.
    static std::string localized(std::string_view english);
    // The same, kept until the process ends (for wordings of the parser's own, which are few).
    static const std::string& lastingLocalized(std::string_view english);
    // The localized text of one of the parser's wordings, kept until the process ends.
    static const std::string& wordingText(ParserWording wording);
    // Appends a field; its name is localized unless `localizeName` is false.
    static void addField(ParseContext& ctx, ParserWording name, const std::string& value, bool localizeName = true);
    static void addField(ParseContext& ctx, ParserWording name, std::string&& value, bool localizeName = true);
    // Appends a localized action title and its constant.
    static void addAction(ParseContext& ctx, ParserWording englishTitle, CodeActionConstant action);
    // Appends a localized short title for the browser's action sheet.
    static void addActionSheetTitle(ParseContext& ctx, ParserWording englishTitle);
    // Appends a localized information text.
    static void addInfo(ParseContext& ctx, ParserWording englishText);
    // Sets codeValues[0] (the canonical text).
    static void setCanonical(ParseContext& ctx, std::string_view value);
    static void setCanonical(ParseContext& ctx, std::string&& value);
    // Sends the screen view "Code Detail - <viewName>".
    static void trackCodeDetailView(std::string_view viewName);
    // The first match of `pattern` (platform option bits) in `text`, or nullopt. Each pattern is
    // compiled on its first use and kept for later calls.
    static std::optional<MatchGroups> searchFirst(const std::string& pattern, uint32_t options,
                                                  const std::string& text);
    // Whether the system can open the address as a URL (false for text that is no URL).
    static bool canOpen(const std::string& address);
    // Percent-decoding as UTF-8; nullopt when an escape does not decode.
    static std::optional<std::string> percentDecoded(const std::string& text);

    // ---- Cases of the link, map and application-address kinds ----
    void caseLocation(ParseContext& ctx, const MatchGroups& m) const;       // 0, 1, 27
    void caseTweet(ParseContext& ctx, const MatchGroups& m) const;          // 2
    void caseYouTubeVideo(ParseContext& ctx, const MatchGroups& m) const;   // 3
    void caseVenueWebURL(ParseContext& ctx, const MatchGroups& m) const;    // 4, 5
    void caseWebURL(ParseContext& ctx, const MatchGroups& m) const;         // 6
    void caseBookmark(ParseContext& ctx, const MatchGroups& m) const;       // 7
    void caseVenueAppURL(ParseContext& ctx, const MatchGroups& m) const;    // 8
    void caseFoursquareURL(ParseContext& ctx, const MatchGroups& m) const;  // 9
    void caseStoreURL(ParseContext& ctx, const MatchGroups& m) const;       // 19
    void caseFacebookURL(ParseContext& ctx, const MatchGroups& m) const;    // 20
    void caseYelpURL(ParseContext& ctx, const MatchGroups& m) const;        // 21
    void caseGowallaURL(ParseContext& ctx, const MatchGroups& m) const;     // 22
    void caseStreamSURL(ParseContext& ctx, const MatchGroups& m) const;     // 23
    void caseAndroidMarket(ParseContext& ctx, const MatchGroups& m) const;  // 26
    void caseAppURL(ParseContext& ctx, const MatchGroups& m) const;         // 28
    void caseWwwURL(ParseContext& ctx, const MatchGroups& m) const;         // 29
    void caseDataURL(ParseContext& ctx, const MatchGroups& m) const;        // 30

    // ---- Cases of the message, card and event kinds (CodeParserMessageKinds.cpp) ----
    void caseMeCard(ParseContext& ctx, const MatchGroups& m) const;                // 10
    void caseVCard(ParseContext& ctx, const MatchGroups& m) const;                 // 11
    void casePhoneCall(ParseContext& ctx, const MatchGroups& m) const;             // 12
    void caseTextMessageWithQuery(ParseContext& ctx, const MatchGroups& m) const;  // 13
    void caseTextMessage(ParseContext& ctx, const MatchGroups& m) const;           // 14
    void caseSmtpMail(ParseContext& ctx, const MatchGroups& m) const;              // 15
    void caseMatMsgMail(ParseContext& ctx, const MatchGroups& m) const;            // 16
    void caseMailtoMail(ParseContext& ctx, const MatchGroups& m) const;            // 17
    void caseVEvent(ParseContext& ctx, const MatchGroups& m) const;                // 18
    void caseBlackBerryPIN(ParseContext& ctx, const MatchGroups& m) const;         // 24
    void caseWiFiNetwork(ParseContext& ctx, const MatchGroups& m) const;           // 25
    void caseEncryptedText(ParseContext& ctx, const MatchGroups& m) const;         // 31

private:
    // The Text fallback: "Text" with the raw text, the text actions, type 9.
    void textFallback(ParseContext& ctx) const;
    // The location case's shared steps, with latitude, longitude, the name as cut and the name.
    void buildLocation(ParseContext& ctx, const std::string& latitude, const std::string& longitude,
                       const std::string& nameAsCut, const std::string& name) const;
    // The four short titles of the kinds the browser opens ("Open in Safari" ...).
    static void addBrowserActionSheet(ParseContext& ctx, ParserWording openOutsideTitle);
    // The missing-application note for `appName` when the system cannot open `address`.
    static void addMissingAppNote(ParseContext& ctx, const std::string& address, const std::string& appName);
    static void addCheckInNoteIfNeeded(ParseContext& ctx);

    static const CodeParserHosts& defaultHosts();

    // The hosts given to the constructor; null for the default hosts (which most parsers use:
    // they are then neither copied nor compared).
    std::shared_ptr<const CodeParserHosts> ownHosts_;
};

// The summary rule: at most 50 UTF-16 units, never splitting a surrogate pair.
std::string summaryCut(const std::string& summary);

}  // namespace tesmora
