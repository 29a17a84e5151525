// Cases of the message, card and event kinds (contact cards, telephone numbers, text messages,
// mails, events, BlackBerry PINs, wireless networks and encrypted texts), with the field readers
// of the mail, message and wireless-network forms and the repair of one-line cards.
#include <unicode/unistr.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/CardLines.h"
#include "parsing/CardRepairAlert.h"
#include "parsing/CodeParser.h"
#include "parsing/HandPatterns.h"
#include "parsing/TesmoraCommons.h"
#include "parsing/TextPattern.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/people/EventStore.h"
#include "platform/people/Person.h"

namespace tesmora {

namespace {

constexpr int kLineOptions = platform::kRegexCaseInsensitive | platform::kRegexAnchorsMatchLines;  // 17

// ---- Card repair ----

// Property names that a repaired card puts on lines of their own, in this order.
const char* const kRepairPropertyNames[] = {"N",
                                            "FN",
                                            "ORG",
                                            "NICKNAME",
                                            "TITLE",
                                            "ROLE",
                                            "TEL",
                                            "EMAIL",
                                            "URL",
                                            "ADR",
                                            "BDAY",
                                            "NOTE",
                                            "PHOTO",
                                            "X-MS-CARDPICTURE",
                                            "X-ABShowAs",
                                            "X-ABRELATEDNAMES",
                                            "X-ANNIVERSARY",
                                            "X-ABDATE",
                                            "GEO",
                                            "SUMMARY",
                                            "LOCATION",
                                            "DESCRIPTION",
                                            "DTSTART",
                                            "DTEND",
                                            "RRULE",
                                            "STATUS",
                                            "TRANSP",
                                            "END"};

// Every occurrence of a name above at the start of a word, followed by its colon (parameters
// after a semicolon may come between). Names do not overlap there: at most one fits a place.
const TextPattern& repairPattern() {
    static const TextPattern pattern = [] {
        std::string names;
        for (const char* name : kRepairPropertyNames) {
            if (!names.empty()) names += '|';
            names += name;
        }
        return TextPattern("\\b(?:" + names + ")(?=(?:;[^:]*)?:)", 0);
    }();
    return pattern;
}

// The places the pattern above finds in a text wholly in ASCII, found without it: a name of the
// list, in its letter case, at the start of a word (no letter, digit or underscore before it),
// followed by its colon, or by a semicolon with a colon somewhere after it. Matches do not
// overlap: the search goes on after the name found.
std::vector<std::size_t> repairPlacesInAscii(std::string_view text) {
    std::vector<std::size_t> out;
    const std::size_t lastColon = text.rfind(':');
    if (lastColon == std::string_view::npos) return out;
    auto isWordByte = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    for (std::size_t p = 0; p < lastColon;) {
        std::size_t length = 0;
        if (p == 0 || !isWordByte(text[p - 1])) {
            for (const std::string_view name : kRepairPropertyNames) {
                const std::size_t after = p + name.size();
                if (after >= text.size() || text.compare(p, name.size(), name) != 0) continue;
                if (text[after] == ':' || (text[after] == ';' && lastColon > after)) {
                    length = name.size();
                    break;
                }
            }
        }
        if (length == 0) {
            ++p;
            continue;
        }
        out.push_back(p);
        p += length;
    }
    return out;
}

// The platform's line ends (what "." does not match and "^" follows).
bool isLineEndUnit(char16_t u) {
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

std::string trimSemicolons(std::string_view s) {
    std::size_t begin = s.find_first_not_of(';');
    if (begin == std::string_view::npos) return {};
    std::size_t end = s.find_last_not_of(';');
    return std::string(s.substr(begin, end - begin + 1));
}

// The one-line test and the two-line test of a card or event, and the text the reader gets.
struct CardText {
    bool repaired = false;
    std::string canonical;  // only when repaired
    std::string forReader;
};

// ---- Wi-Fi fields ----

// The fields of a WIFI text, "KEY:value" separated by semicolons that no backslash escapes.
// A backslash before ';', ',', ':' or '\' makes that character part of the value.
struct WifiField {
    std::string key;
    std::string value;
};

std::vector<WifiField> wifiFields(std::string_view text) {
    if (platform::hasPrefixIgnoreCase(text, "WIFI:")) text.remove_prefix(5);
    std::vector<WifiField> fields;
    fields.reserve(4);
    std::string current;  // the key until the first unescaped colon, then the value
    std::string key;
    bool inValue = false;
    auto finish = [&] {
        if (inValue) fields.push_back(WifiField{std::move(key), std::move(current)});
        key.clear();
        current.clear();
        inValue = false;
    };
    auto special = [](char c) { return c == '\\' || c == ';' || c == ':'; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == ';' || next == ',' || next == ':' || next == '\\') {
                current += next;
                ++i;
                continue;
            }
        }
        if (c == ';') {
            finish();
        } else if (c == ':' && !inValue) {
            key = std::move(current);
            current.clear();
            inValue = true;
        } else {
            // This byte and the run of plain bytes after it.
            std::size_t end = i + 1;
            while (end < text.size() && !special(text[end])) ++end;
            current.append(text.substr(i, end - i));
            i = end - 1;
        }
    }
    finish();
    return fields;
}

// The value of the key among the fields (the first field of that key, in any letter case); the
// encryption ("T") as it is shown.
std::string wifiValue(const std::vector<WifiField>& fields, const std::string& key) {
    std::string value;
    bool found = false;
    for (const auto& field : fields) {
        if (platform::equalsIgnoreCase(field.key, key)) {
            value = field.value;
            found = true;
            break;
        }
    }
    if (!found) return {};
    if (key == "T") {
        value = platform::toUpper(value);
        if (value == "NOPASS") return platform::L("None");
        if (value == "WPA") return "WPA/WPA2";
    }
    return value;
}

// The value of the first field of the key, found by hand where that can tell (a key of ASCII
// letters and digits); nullopt when the expression must be asked.
std::optional<std::optional<std::string_view>> fieldByHand(std::string_view text, std::string_view openers,
                                                           const std::string& key, char assign, char stop) {
    std::string lower;
    for (const char c : key) {
        if (c >= 'A' && c <= 'Z')
            lower += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            lower += c;
        else
            return std::nullopt;
    }
    if (lower.empty()) return std::nullopt;
    return handpatterns::firstFieldValue(text, openers, lower, assign, stop);
}

}  // namespace

CardRepairWarning cardRepairWarning(bool isEvent) {
    return CardRepairWarning{platform::L(kCardRepairTitle),
                             platform::L(isEvent ? kCardRepairEventMessage : kCardRepairContactMessage),
                             platform::L(kCardRepairButton)};
}

// ---- Field readers ----

namespace {

// A query field's value from what the check by hand found (nullopt: ask the expression),
// percent-decoded; the copies ("cc") with a space after each comma.
std::string mailtoValue(const std::string& text, const std::string& key,
                        const std::optional<std::optional<std::string_view>>& byHand) {
    const auto m = byHand ? std::nullopt : TextPattern::cached("(\\?|&)" + key + "=([^&]*)", kLineOptions)->first(text);
    if (byHand ? !*byHand : !m) return {};
    const std::string_view value = byHand ? **byHand : m->view(2);
    std::optional<std::string> decoded = platform::percentDecode(value);
    if (key == "cc") {
        // A list that does not decode is left out rather than shown half-read.
        if (!decoded) return {};
        return platform::replaceAll(*decoded, ",", ", ");
    }
    return decoded ? std::move(*decoded) : std::string(value);
}

}  // namespace

std::string CodeParser::parseMailtoScheme(const std::string& text, const std::string& key) const {
    return mailtoValue(text, key, fieldByHand(text, "?&", key, '=', '&'));
}

std::string CodeParser::parseMatMsgScheme(const std::string& text, const std::string& key) const {
    return matMsgValue(text, key, fieldByHand(text, ":;", key, ':', ';'));
}

std::string CodeParser::matMsgValue(const std::string& text, const std::string& key,
                                    const std::optional<std::optional<std::string_view>>& byHand) const {
    const auto m = byHand ? std::nullopt : searchFirst("(:|;)" + key + ":([^;]*)", kLineOptions, text);
    if (byHand ? !*byHand : !m) return {};
    std::string value = cleanEscapes(byHand ? **byHand : m->view(2));
    if (key == "CC") value = platform::replaceAll(platform::replaceAll(value, ", ", ","), ",", ", ");
    return value;
}

std::string CodeParser::parseWIFI(const std::string& text, const std::string& key) const {
    return wifiValue(wifiFields(text), key);
}

std::string CodeParser::repairVCard(const std::string& text) const {
    // A line feed goes before every occurrence of a property name that has other text before it
    // on its line. One pass finds them all: a line feed put before one occurrence changes neither
    // the word start, nor the colon, nor the text before any other.
    std::vector<std::size_t> offsets;
    if (vcard::isAsciiText(text)) {
        for (const std::size_t start : repairPlacesInAscii(text))
            if (start > 0 && !isLineEndUnit(static_cast<char16_t>(text[start - 1]))) offsets.push_back(start);
    } else {
        const PatternSubject subject(text);
        const icu::UnicodeString& units = subject.units();
        std::vector<std::size_t> places;
        for (const int32_t start : repairPattern().starts(subject)) {
            if (start > 0 && !isLineEndUnit(static_cast<char16_t>(units.charAt(start - 1))))
                places.push_back(static_cast<std::size_t>(start));
        }
        offsets = platform::utf8OffsetsOfUtf16Indexes(text, places);
    }
    std::string work;
    work.reserve(text.size() + offsets.size());
    std::size_t from = 0;
    for (const std::size_t offset : offsets) {
        work.append(text, from, offset - from);
        work += '\n';
        from = offset;
    }
    work.append(text, from, std::string::npos);

    std::string out;
    out.reserve(work.size() + 1);
    for (const std::string& piece : platform::split(work, "\n")) {
        out += trimSemicolons(platform::trimWhitespaceAndNewlines(piece));
        out += '\n';
    }
    return out;
}

// ---- Cases ----

namespace {

// Chooses the text a card or event reader gets: a card written on one line, or on at most two
// lines, is repaired (and the result carries the warning); a well-formed one is passed as the
// matched block.
CardText chooseCardText(const CodeParser& parser, ParseContext& ctx, const MatchGroups& m, const TextPattern& oneLine,
                        bool isEvent) {
    CardText out;
    const bool oneLineCard = vcard::isAsciiText(ctx.escapedText)
                                 ? vcard::blockOnOneLine(ctx.escapedText, isEvent ? "begin:vevent" : "begin:vcard",
                                                         isEvent ? "end:vevent" : "end:vcard")
                                 : oneLine.found(ctx.escapedText);
    if (oneLineCard) {
        ctx.repairWarning = cardRepairWarning(isEvent);
        out.repaired = true;
        out.canonical = parser.repairVCard(ctx.rawText);
        out.forReader = parser.repairVCard(ctx.escapedText);
    } else if (std::count(ctx.escapedText.begin(), ctx.escapedText.end(), '\n') <= 1) {
        ctx.repairWarning = cardRepairWarning(isEvent);
        out.repaired = true;
        out.canonical = parser.repairVCard(platform::replaceAll(ctx.rawText, "\n", " "));
        out.forReader = parser.repairVCard(platform::replaceAll(ctx.escapedText, "\n", " "));
    } else {
        out.forReader = m.g(0);
    }
    return out;
}

}  // namespace

void CodeParser::caseMeCard(ParseContext& ctx, const MatchGroups&) const {
    ContactCardReading reading = initParseMeCard(ctx.escapedText, ctx.contact);
    ctx.contact = std::move(reading.card);
    ctx.result.codeSummary = std::move(reading.summary);
    ctx.result.codeType = CodeContentType::ContactCard;
}

void CodeParser::caseVCard(ParseContext& ctx, const MatchGroups& m) const {
    static const TextPattern oneLine("BEGIN:VCARD.*?END:VCARD$", kLineOptions);
    CardText card = chooseCardText(*this, ctx, m, oneLine, false);
    if (card.repaired) setCanonical(ctx, card.canonical);
    ContactCardReading reading = initParseVCard(card.forReader, ctx.contact);
    ctx.contact = std::move(reading.card);
    ctx.result.codeSummary = std::move(reading.summary);
    ctx.result.codeType = CodeContentType::ContactCard;
}

void CodeParser::caseVEvent(ParseContext& ctx, const MatchGroups& m) const {
    auto store = std::make_shared<platform::people::EventStore>();
    auto event = store->newEvent();
    event->calendarIdentifier = store->defaultCalendarForNewEvents().identifier;
    ctx.eventStore = store;

    static const TextPattern oneLine("BEGIN:VEVENT.*?END:VEVENT$", kLineOptions);
    CardText card = chooseCardText(*this, ctx, m, oneLine, true);
    if (card.repaired) setCanonical(ctx, card.canonical);
    EventCardReading reading = initParseVEvent(card.forReader, event);
    ctx.event = reading.event ? std::move(reading.event) : std::move(event);
    ctx.result.codeSummary = std::move(reading.summary);
    ctx.result.codeType = CodeContentType::Event;
}

void CodeParser::casePhoneCall(ParseContext& ctx, const MatchGroups& m) const {
    const std::string& number = m.ref(2);
    const bool isEmail = TesmoraCommons::isEmailAddress(number);
    std::string value = platform::replaceAll(number, " ", "");
    ctx.result.codeSummary = value;
    if (isEmail) {
        addField(ctx, "Email", std::move(value));
        if (TesmoraCommons::hasFrontCamera()) addAction(ctx, "FaceTime", CodeActionConstant::Call);
    } else {
        addField(ctx, "Phone", std::move(value));
        addAction(ctx, "Call", CodeActionConstant::Call);
    }
    addAction(ctx, "Send Text Message", CodeActionConstant::SendTextMessage);
    if (isEmail) addAction(ctx, "Send Email", CodeActionConstant::SendEmail);
    addAction(ctx, "Add to Address Book", CodeActionConstant::AddToAddressBook);
    ctx.result.codeType = CodeContentType::PhoneCall;
}

namespace {

// The fields, actions and summary shared by both text-message forms.
void buildTextMessage(ParseContext& ctx, std::string recipient, std::string message,
                      void (*addField)(ParseContext&, ParserWording, std::string&&, bool),
                      void (*addAction)(ParseContext&, ParserWording, CodeActionConstant)) {
    const bool isEmail = TesmoraCommons::isEmailAddress(recipient);
    // "recipient: message"
    std::string& summary = ctx.result.codeSummary;
    summary.reserve(recipient.size() + 2 + message.size());
    summary.assign(recipient).append(": ").append(message);
    addField(ctx, isEmail ? ParserWording("Email") : ParserWording("Phone"), std::move(recipient), true);
    addField(ctx, "Message", std::move(message), true);
    addAction(ctx, "Send Text Message", CodeActionConstant::SendTextMessage);
    if (isEmail) {
        if (TesmoraCommons::hasFrontCamera()) addAction(ctx, "FaceTime", CodeActionConstant::Call);
        addAction(ctx, "Send Email", CodeActionConstant::SendEmail);
    } else {
        addAction(ctx, "Call", CodeActionConstant::Call);
    }
    addAction(ctx, "Add to Address Book", CodeActionConstant::AddToAddressBook);
    ctx.result.codeType = CodeContentType::TextMessage;
}

}  // namespace

void CodeParser::caseTextMessageWithQuery(ParseContext& ctx, const MatchGroups& m) const {
    buildTextMessage(ctx, m.g(4), parseMailtoScheme(ctx.rawText, "body"), &CodeParser::addField,
                     &CodeParser::addAction);
}

void CodeParser::caseTextMessage(ParseContext& ctx, const MatchGroups& m) const {
    buildTextMessage(ctx, m.g(3), readBackslashes(m.ref(4)), &CodeParser::addField, &CodeParser::addAction);
}

namespace {

void addMailActions(ParseContext& ctx, void (*addAction)(ParseContext&, ParserWording, CodeActionConstant)) {
    addAction(ctx, "Send Email", CodeActionConstant::SendEmail);
    addAction(ctx, "Send Text Message", CodeActionConstant::SendTextMessage);
    addAction(ctx, "Add to Address Book", CodeActionConstant::AddToAddressBook);
    ctx.result.codeType = CodeContentType::Email;
}

}  // namespace

void CodeParser::caseSmtpMail(ParseContext& ctx, const MatchGroups& m) const {
    std::string to = cleanEscapes(m.view(1));
    ctx.result.codeSummary = to;
    addField(ctx, "To", std::move(to));
    addField(ctx, "Subject", cleanEscapes(m.view(2)));
    addField(ctx, "Body", cleanEscapes(m.view(3)));
    addMailActions(ctx, &CodeParser::addAction);
}

void CodeParser::caseMatMsgMail(ParseContext& ctx, const MatchGroups&) const {
    // The four fields found in one pass (a field the pass cannot tell is asked of the expression).
    const handpatterns::FieldValues found =
        handpatterns::firstFieldValues(ctx.escapedText, ":;", {"to", "sub", "cc", "body"}, ':', ';');
    std::string to = matMsgValue(ctx.escapedText, "TO", found[0]);
    std::string subject = matMsgValue(ctx.escapedText, "SUB", found[1]);
    std::string cc = matMsgValue(ctx.escapedText, "CC", found[2]);
    std::string body = matMsgValue(ctx.escapedText, "BODY", found[3]);
    ctx.result.codeSummary = to;
    addField(ctx, "To", std::move(to));
    if (!cc.empty()) addField(ctx, "Cc", std::move(cc));
    addField(ctx, "Subject", std::move(subject));
    addField(ctx, "Body", std::move(body));
    addMailActions(ctx, &CodeParser::addAction);
}

void CodeParser::caseMailtoMail(ParseContext& ctx, const MatchGroups& m) const {
    std::optional<std::string> decodedTo = platform::percentDecode(m.view(1));
    std::string to = decodedTo ? std::move(*decodedTo) : m.g(1);
    ctx.result.codeSummary = to;
    addField(ctx, "To", std::move(to));
    if (m.took(2)) {
        // The three fields found in one pass (a field the pass cannot tell is asked of the expression).
        const handpatterns::FieldValues found =
            handpatterns::firstFieldValues(ctx.rawText, "?&", {"subject", "cc", "body"}, '=', '&');
        std::string subject = mailtoValue(ctx.rawText, "subject", found[0]);
        std::string cc = mailtoValue(ctx.rawText, "cc", found[1]);
        std::string body = mailtoValue(ctx.rawText, "body", found[2]);
        if (!cc.empty()) addField(ctx, "Cc", std::move(cc));
        addField(ctx, "Subject", std::move(subject));
        addField(ctx, "Body", std::move(body));
    }
    addMailActions(ctx, &CodeParser::addAction);
}

void CodeParser::caseBlackBerryPIN(ParseContext& ctx, const MatchGroups& m) const {
    addField(ctx, "PIN", m.g(1));
    addField(ctx, "Name", m.g(2));
    addAction(ctx, "Copy PIN to Clipboard", CodeActionConstant::CopyValue1);
    addInfo(ctx, wordings::kMessengerPinNote);
    ctx.result.codeSummary = ctx.result.codeValues.empty() ? std::string() : ctx.result.codeValues.front();
    ctx.result.codeType = CodeContentType::BlackBerryPIN;
}

void CodeParser::caseWiFiNetwork(ParseContext& ctx, const MatchGroups&) const {
    const std::vector<WifiField> fields = wifiFields(ctx.rawText);
    std::string ssid = wifiValue(fields, "S");
    ctx.result.codeSummary = ssid;
    addField(ctx, "SSID", std::move(ssid));
    addAction(ctx, "Connect", CodeActionConstant::ConnectWiFi);
    addAction(ctx, "Copy SSID to Clipboard", CodeActionConstant::CopyValue1);
    ctx.result.codeType = CodeContentType::WiFiNetwork;

    const std::string encryption = wifiValue(fields, "T");
    addField(ctx, "Encryption", encryption);
    if (encryption == wordingText("None")) return;
    std::string password = wifiValue(fields, "P");
    if (!password.empty()) {
        addField(ctx, "Password", std::move(password));
        addAction(ctx, "Copy Password to Clipboard", CodeActionConstant::CopyValue3);
    }
}

void CodeParser::caseEncryptedText(ParseContext& ctx, const MatchGroups& m) const {
    addField(ctx, "Text", m.g(2));
    addAction(ctx, "Decrypt", CodeActionConstant::Decrypt);
    addInfo(ctx, wordings::kEncryptedTextNote);
    ctx.result.codeSummary = ctx.result.codeValues.empty() ? std::string() : ctx.result.codeValues.front();
    ctx.result.codeType = CodeContentType::EncryptedText;
}

}  // namespace tesmora
