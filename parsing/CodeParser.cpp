// The classification of a code's text: the ordered patterns, the Text fallback, the summary rule,
// the escape placeholders and the result-building helpers the cases share.
#include "parsing/CodeParser.h"

#include "parsing/CardLines.h"
#include "parsing/HandPatterns.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <unordered_set>

namespace tesmora {
namespace {

constexpr const char* kColonToken = "#TESMORA_COLON#";
constexpr const char* kCommaToken = "#TESMORA_COMMA#";
constexpr const char* kSemicolonToken = "#TESMORA_SEMICOLON#";

// ICU option sets of the patterns (the platform's bits).
constexpr int kLines = platform::kRegexCaseInsensitive | platform::kRegexAnchorsMatchLines;          // 17
constexpr int kDotAll = platform::kRegexCaseInsensitive | platform::kRegexDotMatchesLineSeparators;  // 9

using CaseFn = void (CodeParser::*)(ParseContext&, const MatchGroups&) const;

// One classification pattern: its options, whether it is matched against the escaped copy, the
// label, the screen-view name, the content type and the case that builds the result.
struct PatternSpec {
    int options;
    bool escaped;
    std::string_view label;
    const char* view;
    CodeContentType type;
};

// Exposes the protected case functions to the pattern table below.
struct CaseTable : CodeParser {
    static const std::array<CaseFn, 32>& cases() {
        static const std::array<CaseFn, 32> table = {
            &CaseTable::caseLocation,              // 0
            &CaseTable::caseLocation,              // 1
            &CaseTable::caseTweet,                 // 2
            &CaseTable::caseYouTubeVideo,          // 3
            &CaseTable::caseVenueWebURL,           // 4
            &CaseTable::caseVenueWebURL,           // 5
            &CaseTable::caseWebURL,                // 6
            &CaseTable::caseBookmark,              // 7
            &CaseTable::caseVenueAppURL,           // 8
            &CaseTable::caseFoursquareURL,         // 9
            &CaseTable::caseMeCard,                // 10
            &CaseTable::caseVCard,                 // 11
            &CaseTable::casePhoneCall,             // 12
            &CaseTable::caseTextMessageWithQuery,  // 13
            &CaseTable::caseTextMessage,           // 14
            &CaseTable::caseSmtpMail,              // 15
            &CaseTable::caseMatMsgMail,            // 16
            &CaseTable::caseMailtoMail,            // 17
            &CaseTable::caseVEvent,                // 18
            &CaseTable::caseStoreURL,              // 19
            &CaseTable::caseFacebookURL,           // 20
            &CaseTable::caseYelpURL,               // 21
            &CaseTable::caseGowallaURL,            // 22
            &CaseTable::caseStreamSURL,            // 23
            &CaseTable::caseBlackBerryPIN,         // 24
            &CaseTable::caseWiFiNetwork,           // 25
            &CaseTable::caseAndroidMarket,         // 26
            &CaseTable::caseLocation,              // 27
            &CaseTable::caseAppURL,                // 28
            &CaseTable::caseWwwURL,                // 29
            &CaseTable::caseDataURL,               // 30
            &CaseTable::caseEncryptedText,         // 31
        };
        return table;
    }
};

using T = CodeContentType;
namespace K = CodeKindLabel;

const std::array<PatternSpec, 32> kPatternSpecs = {{
    {kLines, false, K::Location, "Google Map", T::Location},                             // 0
    {kLines, false, K::Location, "Bing Map", T::Location},                               // 1
    {kLines, false, K::Tweet, "Tweet", T::Tweet},                                        // 2
    {kLines, false, K::YouTubeVideo, "YouTube", T::YouTubeVideo},                        // 3
    {kLines, false, K::FoursquareVenue, "Foursquare Venue", T::FoursquareVenueWebURL},   // 4
    {kLines, false, K::FoursquareVenue, "Foursquare Venue", T::FoursquareVenueSlugURL},  // 5
    {kLines, false, K::URL, "URL", T::URL},                                              // 6
    {kLines, false, K::Bookmark, "Bookmark", T::Bookmark},                               // 7
    {kLines, false, K::FoursquareVenue, "Foursquare Venue", T::FoursquareVenueAppURL},   // 8
    {kLines, false, K::FoursquareURL, "Foursquare URL", T::FoursquareURL},               // 9
    {kLines, true, K::ContactCard, "MeCard", T::ContactCard},                            // 10
    {kDotAll, true, K::ContactCard, "vCard", T::ContactCard},                            // 11
    {kLines, false, K::PhoneCall, "Phone Call", T::PhoneCall},                           // 12
    {kDotAll, false, K::TextMessage, "Text Message", T::TextMessage},                    // 13
    {kDotAll, false, K::TextMessage, "Text Message", T::TextMessage},                    // 14
    {kDotAll, true, K::Email, "Email", T::Email},                                        // 15
    {kDotAll, true, K::Email, "Email", T::Email},                                        // 16
    {kLines, false, K::Email, "Email", T::Email},                                        // 17
    {kDotAll, true, K::Event, "vEvent", T::Event},                                       // 18
    {kLines, false, K::iTunesURL, "iTunes URL", T::iTunesURL},                           // 19
    {kLines, false, K::FacebookURL, "Facebook URL", T::FacebookURL},                     // 20
    {kLines, false, K::YelpURL, "Yelp URL", T::YelpURL},                                 // 21
    {kLines, false, K::GowallaURL, "Gowalla URL", T::GowallaURL},                        // 22
    {kLines, false, K::StreamSURL, "StreamS URL", T::StreamSURL},                        // 23
    {kLines, false, K::BlackBerryPIN, "BBM PIN", T::BlackBerryPIN},                      // 24
    {kLines, false, K::WiFiNetwork, "Wi-Fi", T::WiFiNetwork},                            // 25
    {kLines, false, K::AndroidMarket, "Android Market", T::AndroidMarket},               // 26
    {kLines, false, K::Location, "GEO", T::Location},                                    // 27
    {kLines, false, K::AppURL, "App URL", T::AppURL},                                    // 28
    {kLines, false, K::URL, "URL", T::URL},                                              // 29
    {kLines, false, K::DataURL, "Data URL", T::DataURL},                                 // 30
    {kLines, false, K::EncryptedText, "Encrypted Text", T::EncryptedText},               // 31
}};

constexpr int kWwwPattern = 29;
constexpr int kVCardPattern = 11;
constexpr int kVEventPattern = 18;

// A host name as a literal inside a pattern.
std::string hostPattern(const std::string& host) {
    std::string out;
    for (const char c : host) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

std::array<std::string, 32> patternTexts(const CodeParserHosts& h) {
    const std::string maps = hostPattern(h.mapsWebHost);
    const std::string altMaps = hostPattern(h.altMapsWebHost);
    const std::string twitter = hostPattern(h.twitterWebDomain);
    const std::string video = hostPattern(h.videoWebDomain);
    const std::string videoShort = hostPattern(h.videoShortLinkHost);
    const std::string venue = hostPattern(h.venueWebDomain);
    return {
        // The name is everything from the first "(" after the coordinates to the last ")", so a
        // name that holds parentheses of its own is read whole.
        R"(\A(URL:)?(https?://)" + maps + R"(.*\bq=([0-9.-]+)(%2c|,)([0-9.-]+).*?%28(.*)%29))",
        R"(\A(URL:)?(https?://)" + altMaps + R"(/maps/.*\bcp=([0-9.-]+)~([0-9.-]+)))",
        R"(\A(URL:)?(https?://([a-zA-Z\.]*)?)" + twitter + R"(/home.*(\?|\&)status=([^&]*)))",
        R"(\A(URL:)?(youtube://|https?://(([a-zA-Z\.]*)?)" + video + R"(/(watch.*(\?|\&)v=|v/)|)" + videoShort +
            R"(/))([a-zA-Z0-9_-]+).*$)",
        R"(\A(URL:)?https?://([a-zA-Z\.]*?)" + venue + R"(/)venue/([a-zA-Z0-9]+).*$)",
        R"(\A(URL:)?https?://([a-zA-Z\.]*?)" + venue + R"(/)v/([^/]+/)?([a-zA-Z0-9]{24}).*$)",
        R"(\A(URL:)?(https?://.+)$)",
        R"(\AMEBKM:TITLE:(.*);URL:(.+)$)",
        R"(\Afoursquare://venue/([a-zA-Z0-9]+)$)",
        R"(\Afoursquare://(.*)$)",
        R"(\AMECARD:.*$)",
        R"(BEGIN:VCARD.*?END:VCARD)",
        R"(\ATEL:(//)?(.+)$)",
        // The query form (sms:NUMBER?body=...). An SMS text with a colon before its first question
        // mark is the colon form below (SMSTO:NUMBER:MESSAGE), whose message may hold question marks.
        R"(\A(?!SMS(?:TO)?:(?://)?[^?:]*:)(S|M)MS(TO)?:(//)?([^?]*)(\?.*))",
        R"(\ASMS(TO)?:(//)?([^:]+):?(.*)?)",
        R"(\ASMTP:([^:]*):([^:]*):(.*))",
        R"(\AMATMSG:.*)",
        R"(\Amailto:([^?]*)(\?.*)?)",
        R"(BEGIN:VEVENT.*?END:VEVENT)",
        R"(\A(itms([a-z0-9-]+)?:)//(.*)$)",
        R"(\Afb://(.+)$)",
        R"(\A(yelp|yelp4):///?(.*)$)",
        R"(\Agowalla://(.*)$)",
        R"(\Astrmindx(http|rtsp|rtmp)://(.*)$)",
        R"(\Abbm:([a-z0-9]{8})00000000(.*)$)",
        R"(\AWIFI:(.*)$)",
        R"(\Amarket://(.*)$)",
        R"(^GEO(;CHARSET=[^:]*)?:([0-9.-]*)(;|,)([0-9.-]*)$)",
        R"(\A([a-zA-Z0-9-]+:)//.*$)",
        R"(\A(URL:)?(www\.[a-zA-Z0-9-]+\..*))",
        R"(\Adata:[a-z0-9]+/[a-z0-9]+;.*$)",
        // The class holds a colon and a real line feed.
        "\\AENC(;[^:\n]*)?:(.+)$",
    };
}

// The 32 patterns for one set of hosts, each compiled on its first use; shared by every parser of
// the process. With them, the words that a text must hold for the patterns of the outside services
// to match: the host (and what follows it in the pattern) in lower case, or nothing when the host
// is not plain ASCII (then only the pattern can tell).
struct CompiledPatterns {
    std::array<std::string, 32> texts;
    std::string mapsWord;        // pattern 0
    std::string altMapsWord;     // pattern 1
    std::string twitterWord;     // pattern 2
    std::string videoWord;       // pattern 3
    std::string videoShortWord;  // pattern 3
    std::string venueWord;       // patterns 4 and 5
    // The hosts in lower case, for the checks by hand (empty when a host is not plain ASCII).
    std::string mapsHost, altMapsHost, twitterHost, videoHost, videoShortHost, venueHost;

    const TextPattern& pattern(std::size_t i) const {
        std::call_once(compiledOnce[i], [&] {
            compiled[i] = std::make_unique<TextPattern>(texts[i], kPatternSpecs[i].options);
            if (!compiled[i]->isValid())
                platform::log("CodeParser: pattern " + std::to_string(i) + " does not compile");
        });
        return *compiled[i];
    }

private:
    mutable std::array<std::once_flag, 32> compiledOnce;
    mutable std::array<std::unique_ptr<TextPattern>, 32> compiled;
};

// The host followed by `after`, lower-cased; empty when the host holds a character outside ASCII.
std::string hostWord(const std::string& host, const char* after) {
    std::string word;
    for (const char c : host) {
        if (static_cast<unsigned char>(c) >= 0x80) return {};
        word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return word + after;
}

std::string hostsKey(const CodeParserHosts& h) {
    std::string key;
    for (const std::string* s : {&h.mapsWebHost, &h.altMapsWebHost, &h.twitterWebDomain, &h.videoWebDomain,
                                 &h.videoShortLinkHost, &h.videoWatchPageHost, &h.venueWebDomain}) {
        key += *s;
        key += '\n';
    }
    return key;
}

std::shared_ptr<const CompiledPatterns> compiledPatternsIn(const CodeParserHosts& hosts) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const CompiledPatterns>> cache;
    const std::string key = hostsKey(hosts);
    std::lock_guard lock(mutex);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto compiled = std::make_shared<CompiledPatterns>();
    compiled->texts = patternTexts(hosts);
    compiled->mapsWord = hostWord(hosts.mapsWebHost, "");
    compiled->altMapsWord = hostWord(hosts.altMapsWebHost, "/maps/");
    compiled->twitterWord = hostWord(hosts.twitterWebDomain, "/home");
    compiled->videoWord = hostWord(hosts.videoWebDomain, "/");
    compiled->videoShortWord = hostWord(hosts.videoShortLinkHost, "/");
    compiled->venueWord = hostWord(hosts.venueWebDomain, "/");
    compiled->mapsHost = hostWord(hosts.mapsWebHost, "");
    compiled->altMapsHost = hostWord(hosts.altMapsWebHost, "");
    compiled->twitterHost = hostWord(hosts.twitterWebDomain, "");
    compiled->videoHost = hostWord(hosts.videoWebDomain, "");
    compiled->videoShortHost = hostWord(hosts.videoShortLinkHost, "");
    compiled->venueHost = hostWord(hosts.venueWebDomain, "");
    cache.emplace(key, compiled);
    return compiled;
}

bool sameHosts(const CodeParserHosts& a, const CodeParserHosts& b) {
    return a.mapsWebHost == b.mapsWebHost && a.altMapsWebHost == b.altMapsWebHost &&
           a.twitterWebDomain == b.twitterWebDomain && a.videoWebDomain == b.videoWebDomain &&
           a.videoShortLinkHost == b.videoShortLinkHost && a.videoWatchPageHost == b.videoWatchPageHost &&
           a.venueWebDomain == b.venueWebDomain;
}

// The patterns for the hosts (`own` is null for the default hosts). Every set of patterns is kept
// until the process ends.
const CompiledPatterns& compiledPatternsFor(const CodeParserHosts* own) {
    if (own == nullptr) {
        static const CompiledPatterns& defaults = *compiledPatternsIn(CodeParserHosts{});
        return defaults;
    }
    // The patterns this thread used last: a process almost always asks for one set of hosts.
    thread_local CodeParserHosts lastHosts;
    thread_local const CompiledPatterns* last = nullptr;
    if (last && sameHosts(lastHosts, *own)) return *last;
    lastHosts = *own;
    last = compiledPatternsIn(*own).get();
    return *last;
}

// ---- Patterns that cannot match ----
//
// Most patterns begin at the start of the text with a fixed word, matched without regard to case.
// A text whose first characters differ from every such word (ASCII letters compared without case)
// cannot match and is not handed to the pattern. A character outside ASCII matches no ASCII letter
// of a word, except the few that case folding lets stand for ASCII letters (the long s for "s",
// the Kelvin sign for "k", the "fi" ligature for "fi" ...): where one of those is compared, the
// question is left to the pattern.

char asciiLower(unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// Whether the text may begin with the word (lower-case ASCII): false only when it cannot.
bool mayStartWith(std::string_view text, std::string_view word) {
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (k >= text.size()) return false;
        const auto c = static_cast<unsigned char>(text[k]);
        if (c >= 0x80) return handpatterns::foldingToAsciiAt(text, k) != 0;
        if (asciiLower(c) != word[k]) return false;
    }
    return true;
}

bool mayStartWithAny(std::string_view text, std::initializer_list<std::string_view> words) {
    for (const std::string_view w : words)
        if (mayStartWith(text, w)) return true;
    return false;
}

// Which of the words that patterns look for anywhere in a text it may hold: the first line of a
// card or an event, and "geo" (which starts a line of pattern 27's). Each is looked for when a
// pattern first asks.
struct WordsHeld {
    std::optional<bool> webStart;  // "http" or "url:http" at the start (the web patterns all ask)
    std::optional<bool> cardStart;
    std::optional<bool> eventStart;
    std::optional<bool> geo;
};

// Whether the text holds the word (lower-case ASCII) at `at`, ASCII letters in any case.
bool asciiWordAt(std::string_view text, std::size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (asciiLower(static_cast<unsigned char>(text[at + k])) != word[k]) return false;
    return true;
}

// Whether the text holds "begin:v" followed by "card" and by "event" (ASCII letters in any case).
// Every such word holds a colon: only the colons are visited.
void cardAndEventStartsIn(std::string_view text, WordsHeld& held) {
    bool card = false;
    bool event = false;
    constexpr std::size_t kColonAt = 5;  // in "begin:v"
    for (std::size_t colon = text.find(':', kColonAt); colon != std::string_view::npos && !(card && event);
         colon = text.find(':', colon + 1)) {
        const std::size_t at = colon - kColonAt;
        if (!asciiWordAt(text, at, "begin:v")) continue;
        card = card || asciiWordAt(text, at + 7, "card");
        event = event || asciiWordAt(text, at + 7, "event");
    }
    held.cardStart = card;
    held.eventStart = event;
}

// Whether the text holds "geo" (ASCII letters in any case).
bool holdsGeo(std::string_view text) {
    // Eight bytes at a time are passed over while none of them is a "g" in either case.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i % 8 == 0 && text.size() - i >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, text.data() + i, 8);
            const std::uint64_t x = (chunk | kOnes * 0x20) ^ (kOnes * 'g');  // a zero byte at each "g"
            if (((x - kOnes) & ~x & kHighs) == 0) {
                i += 7;
                continue;
            }
        }
        // 'G' and 'g' differ only in the bit of 0x20.
        if ((text[i] | 0x20) == 'g' && asciiWordAt(text, i, "geo")) return true;
    }
    return false;
}

// The answer of pattern i's check by hand, for the patterns that have one; nullopt when the
// pattern must be asked. No case reads the whole match (group 0) of these patterns: it is left
// empty.
handpatterns::Answer matchedByHand(int i, std::string_view text, const CompiledPatterns& p) {
    constexpr handpatterns::Groups kParts = handpatterns::Groups::Parts;
    switch (i) {
    case 0: return handpatterns::mapLink(text, p.mapsHost, kParts);
    case 1: return handpatterns::altMapLink(text, p.altMapsHost, kParts);
    case 2: return handpatterns::tweetLink(text, p.twitterHost, kParts);
    case 3: return handpatterns::videoLink(text, p.videoHost, p.videoShortHost, kParts);
    case 4: return handpatterns::venueLink(text, p.venueHost, kParts);
    case 5: return handpatterns::venueSlugLink(text, p.venueHost, kParts);
    case 6: return handpatterns::webAddress(text, kParts);
    case 10: {
        // The MECARD case reads the text itself, not the match: only whether there is one counts.
        const std::optional<bool> isCard = handpatterns::isMeCard(text);
        if (!isCard) return std::nullopt;
        return *isCard ? std::optional<MatchGroups>(MatchGroups{}) : std::nullopt;
    }
    case 7: return handpatterns::bookmark(text, kParts);
    case 8: return handpatterns::venueAppLink(text, kParts);
    case 9: return handpatterns::foursquareLink(text, kParts);
    case 12: return handpatterns::telephone(text, kParts);
    case 13: return handpatterns::textMessageWithQuery(text, kParts);
    case 14: return handpatterns::textMessage(text, kParts);
    case 15: return handpatterns::smtpMail(text, kParts);
    case 16:
    case 25: {
        // The MATMSG and WIFI cases read the text themselves: only whether there is a match counts.
        const std::optional<bool> isMatch = i == 16 ? handpatterns::isMatMsg(text) : handpatterns::isWifiNetwork(text);
        if (!isMatch) return std::nullopt;
        return *isMatch ? std::optional<MatchGroups>(MatchGroups{}) : std::nullopt;
    }
    case 17: return handpatterns::mailto(text, kParts);
    case 19: return handpatterns::storeLink(text, kParts);
    case 20: return handpatterns::facebookLink(text, kParts);
    case 21: return handpatterns::yelpLink(text, kParts);
    case 22: return handpatterns::gowallaLink(text, kParts);
    case 23: return handpatterns::streamLink(text, kParts);
    case 24: return handpatterns::messengerPin(text, kParts);
    case 26: return handpatterns::marketLink(text, kParts);
    case 27: return handpatterns::geoLine(text, kParts);
    case 28: return handpatterns::appAddress(text, kParts);
    case 29: return handpatterns::wwwAddress(text, kParts);
    case 30: return handpatterns::dataLink(text, kParts);
    case 31: return handpatterns::encryptedText(text, kParts);
    default: return std::nullopt;
    }
}

// Whether pattern i (see patternTexts) may match the text; false only when it cannot. A web
// address meets the patterns of the outside services only when it names their hosts. `folds()`
// tells whether the text holds a character that folds to ASCII letters; `lowered()` gives the
// text with its ASCII letters in lower case.
template <typename Folds, typename Lowered>
bool mayMatch(int i, std::string_view t, const CompiledPatterns& p, Folds folds, Lowered lowered, WordsHeld& held) {
    // The words held anywhere; every word when the text holds a character that folds to ASCII
    // letters.
    auto cardStart = [&] {
        if (!held.cardStart) {
            if (folds())
                held.cardStart = held.eventStart = true;
            else
                cardAndEventStartsIn(t, held);
        }
        return *held.cardStart;
    };
    auto eventStart = [&] {
        if (!held.eventStart) cardStart();
        return *held.eventStart;
    };
    auto webStart = [&] {
        if (!held.webStart) held.webStart = mayStartWithAny(t, {"http", "url:http"});
        return *held.webStart;
    };
    auto geo = [&] {
        if (!held.geo) held.geo = folds() || holdsGeo(t);
        return *held.geo;
    };
    // Whether the text may hold the word (lower-case ASCII) anywhere: false only when it cannot
    // (a text with a character that folds to ASCII letters may hold any word).
    auto mayName = [&](const std::string& word) {
        return word.empty() || folds() || lowered().find(word) != std::string_view::npos;
    };
    switch (i) {
    case 0: return webStart() && mayName(p.mapsWord);
    case 1: return webStart() && mayName(p.altMapsWord);
    case 2: return webStart() && mayName(p.twitterWord);
    case 4:
    case 5: return webStart() && mayName(p.venueWord);
    case 6: return webStart();
    case 3:
        return mayStartWithAny(t, {"youtube://", "url:youtube://"}) ||
               (webStart() && (mayName(p.videoWord) || mayName(p.videoShortWord)));
    case 7: {
        static constexpr handpatterns::AsciiWord kHead("mebkm:ti");
        return !handpatterns::differsFromAsciiWord(t, kHead) && mayStartWith(t, "mebkm:title:");
    }
    case 8: return mayStartWith(t, "foursquare://venue/");
    case 9: return mayStartWith(t, "foursquare://");
    case 10: {
        static constexpr handpatterns::AsciiWord kWord("mecard:");
        return handpatterns::startsWithAsciiWord(t, kWord) || mayStartWith(t, "mecard:");
    }
    case 11: return cardStart();
    case 12: return mayStartWith(t, "tel:");
    case 13: return mayStartWithAny(t, {"sms", "mms"});
    case 14: return mayStartWith(t, "sms");
    case 15: return mayStartWith(t, "smtp:");
    case 16: {
        static constexpr handpatterns::AsciiWord kWord("matmsg:");
        return handpatterns::startsWithAsciiWord(t, kWord) || mayStartWith(t, "matmsg:");
    }
    case 17: return mayStartWith(t, "mailto:");
    case 18: return eventStart();
    case 19: return mayStartWith(t, "itms");
    case 20: return mayStartWith(t, "fb://");
    case 21: return mayStartWith(t, "yelp");
    case 22: return mayStartWith(t, "gowalla://");
    case 23: return mayStartWith(t, "strmindx");
    case 24: return mayStartWith(t, "bbm:");
    case 25: {
        static constexpr handpatterns::AsciiWord kWord("wifi:");
        return handpatterns::startsWithAsciiWord(t, kWord) || mayStartWith(t, "wifi:");
    }
    case 26: return mayStartWith(t, "market://");
    case 27: return geo();  // at the start of any line
    case 28: {
        // A scheme of letters, digits and "-", then "://" (colons and slashes have no other case).
        if (t.empty() || t.find("://") == std::string_view::npos) return false;
        const auto c = static_cast<unsigned char>(t[0]);
        return c >= 0x80 ? handpatterns::foldingToAsciiAt(t, 0) != 0 : std::isalnum(c) || c == '-';
    }
    case 29: return mayStartWithAny(t, {"www.", "url:www."});
    case 30: return mayStartWith(t, "data:");
    case 31: return mayStartWith(t, "enc");
    default: return true;
    }
}

// For each first byte of a text, the patterns (bit i for pattern i) whose words may start a
// text that starts with it: the first letter of each pattern's words in either case; every
// pattern for a byte outside ASCII (a character that folds to ASCII letters may start a word)
// and the patterns that look for their words anywhere (the card, the event, "geo") or for any
// scheme (28). Index 256 is the empty text.
constexpr std::array<uint32_t, 257> kPatternsByFirstByte = [] {
    std::array<uint32_t, 257> out{};
    constexpr uint32_t kAnywhere = (1u << 11) | (1u << 18) | (1u << 27) | (1u << 28);
    const std::array<std::string_view, 32> firstLetters = {
        "hu", "hu", "hu", "yhu", "hu", "hu", "hu", "m", "f", "f", "m", "", "t", "sm", "s", "s",
        "m",  "m",  "",   "i",   "f",  "y",  "g",  "s", "b", "w", "m", "", "",  "wu", "d", "e",
    };
    for (std::size_t b = 0; b < out.size(); ++b) out[b] = b >= 0x80 && b < 256 ? ~0u : kAnywhere;
    for (std::size_t i = 0; i < firstLetters.size(); ++i) {
        for (const char letter : firstLetters[i]) {
            out[static_cast<unsigned char>(letter)] |= 1u << i;
            out[static_cast<unsigned char>(letter - 'a' + 'A')] |= 1u << i;
        }
    }
    return out;
}();

uint32_t patternsByFirstByte(std::string_view text) {
    return kPatternsByFirstByte[text.empty() ? 256 : static_cast<unsigned char>(text.front())];
}

std::string fixed2(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    if (res.ec != std::errc()) return "0.00";
    return std::string(buf, res.ptr);
}

// The localized texts of the parser's wordings, each kept once until the process ends so that
// results can point at them. There are few: the wordings are the parser's own, and a change of
// language adds the new texts beside the earlier ones (results made before still read them).
const std::string& lastingText(std::string text) {
    static std::mutex mutex;
    // Never destroyed: a result may be read while the process ends.
    static auto* const texts = new std::unordered_set<std::string>();
    std::lock_guard lock(mutex);
    return *texts->insert(std::move(text)).first;
}

// The slots in which lastingLocalized keeps each thread's last wordings. A slot points at a
// lasting copy of its English text. The table is made on a thread's first look-up, not in the
// program's thread storage: that storage is laid anew at every start and for every thread, also
// where nothing is parsed; the pointer to it needs neither a guard nor a destructor.
struct WordingSlot {
    const char* where = nullptr;
    const std::string* english = nullptr;
    const std::string* localized = nullptr;
};
struct WordingSlots {
    static constexpr unsigned kSlotBits = 8;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    std::uint64_t generation = ~std::uint64_t{0};
    std::array<WordingSlot, kSlots> slots{};
};
constinit thread_local WordingSlots* wordingSlots = nullptr;

// Makes the calling thread's table of this type and points `current` (the thread's pointer to
// it) there; the table is freed, and the pointer cleared, when the thread ends.
template <typename Table>
[[gnu::noinline]] Table* ownThreadTable(Table*& current) {
    struct Owner {
        std::unique_ptr<Table> table = std::make_unique<Table>();
        Table** current = nullptr;
        ~Owner() {
            if (current != nullptr) *current = nullptr;
        }
    };
    thread_local Owner owner;
    owner.current = &current;
    current = owner.table.get();
    return current;
}

// The localised texts of the parser's wordings on this thread, one slot for each wording (by its
// place in the list), looked up on first use and again after the localisation tables changed.
// Made on the thread's first look-up, as the slots above.
struct WordingTable {
    std::uint64_t generation = ~std::uint64_t{0};
    std::array<const std::string*, wordings::kCount> localized{};
};
constinit thread_local WordingTable* wordingTable = nullptr;

// A wording's localised text when this thread's table lacks it or the tables changed since.
[[gnu::noinline]] const std::string& lookUpWording(ParserWording wording) {
    WordingTable* table = wordingTable;
    if (table == nullptr) table = ownThreadTable(wordingTable);
    platform::Localization& tables = platform::Localization::shared();
    const std::uint64_t now = tables.generation();
    if (now != table->generation) {
        table->localized.fill(nullptr);
        table->generation = now;
    }
    const std::string*& slot = table->localized[wording.index()];
    if (slot != nullptr) return *slot;
    const std::string& text = lastingText(tables.localized(wording.english()));
    // Kept only when no table changed meanwhile (the look-up itself may load the first one).
    if (tables.generation() == now) slot = &text;
    return text;
}

// A wording's localised text: from this thread's table while the tables stay as they were.
[[gnu::always_inline]] inline const std::string& wordingOf(ParserWording wording) {
    if (const WordingTable* table = wordingTable) {
        const std::string* slot = table->localized[wording.index()];
        if (slot != nullptr && table->generation == platform::Localization::shared().generation()) return *slot;
    }
    return lookUpWording(wording);
}

}  // namespace

// ---- Results ----

bool operator==(const ResultTexts& texts, const std::vector<std::string>& strings) {
    return std::equal(texts.begin(), texts.end(), strings.begin(), strings.end(),
                      [](const ResultText& text, const std::string& string) { return text.str() == string; });
}

std::ostream& operator<<(std::ostream& out, const ResultText& text) {
    return out << text.str();
}

std::vector<std::string> toStrings(const ResultTexts& texts) {
    return std::vector<std::string>(texts.begin(), texts.end());
}

const CodeParserHosts& CodeParser::defaultHosts() {
    static const CodeParserHosts hosts;
    return hosts;
}

const ResultFields& codeKeysOf(const ParseResult& result) {
    return std::visit([](const auto& r) -> const ResultFields& { return r.codeKeys; }, result);
}
const ResultFields& codeValuesOf(const ParseResult& result) {
    return std::visit([](const auto& r) -> const ResultFields& { return r.codeValues; }, result);
}
const std::string& codeSummaryOf(const ParseResult& result) {
    return std::visit([](const auto& r) -> const std::string& { return r.codeSummary; }, result);
}
CodeContentType codeTypeOf(const ParseResult& result) {
    return std::visit([](const auto& r) { return r.codeType; }, result);
}
std::string rawTextOf(const ParseResult& result) {
    const auto& values = codeValuesOf(result);
    return values.empty() ? std::string() : values.front();
}
std::string kindLabelOf(const ParseResult& result) {
    const auto& keys = codeKeysOf(result);
    return keys.empty() ? std::string() : keys.front();
}

const std::optional<CardRepairWarning>& repairWarningOf(const ParseResult& result) {
    static const std::optional<CardRepairWarning> kNone;
    if (const auto* contact = std::get_if<ContactParseResult>(&result)) return contact->repairWarning;
    if (const auto* event = std::get_if<EventParseResult>(&result)) return event->repairWarning;
    return kNone;
}

std::string summaryCut(const std::string& summary) {
    // A text in ASCII counts one unit a byte.
    if (summary.size() <= 50) return summary;
    if (std::all_of(summary.begin(), summary.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return summary.substr(0, 50);
    if (platform::utf16Length(summary) <= 50) return summary;
    return platform::utf16Prefix(summary, 50);
}

// ---- Classification ----

ParseResult CodeParser::initParseCode(const std::string& text, bool forPreview) const {
    // The escaped copy only for a text that may hold escapes (all of them start with a backslash).
    const bool mayHoldEscapes = text.find('\\') != std::string::npos;
    const std::string escapedCopy = mayHoldEscapes ? replaceEscapes(text) : std::string();
    const std::string& escaped = mayHoldEscapes ? escapedCopy : text;
    ParseContext ctx(text, escaped);
    ctx.forPreview = forPreview;
    // The leading action of every result with actions, added before the first case that builds
    // one runs (a card or an event keeps no actions: its case goes without).
    bool actionsBegun = false;
    auto beginActions = [&] {
        if (actionsBegun) return;
        actionsBegun = true;
        ctx.result.codeActions.reserve(8);
        ctx.result.codeActionConstants.reserve(8);
        if (!forPreview) addAction(ctx, "Display QR Code", CodeActionConstant::DisplayQRCode);
    };

    const CompiledPatterns& patterns = compiledPatternsFor(ownHosts_.get());
    const auto& cases = CaseTable::cases();
    // One UTF-16 copy of each text the patterns look at, made when a pattern first needs it; the
    // escaped copy only when it differs.
    std::optional<PatternSubject> rawSubject;
    std::optional<PatternSubject> escapedSubject;
    bool accepted = false;
    // Whether the text holds a character case folding reads as ASCII letters (the escaped copy
    // holds the same: the escapes are ASCII), found when a pattern first asks.
    std::optional<bool> holdsFolding;
    auto folds = [&] {
        if (!holdsFolding) holdsFolding = handpatterns::holdsFoldingToAscii(text);
        return *holdsFolding;
    };
    // The words held anywhere in each text, found when a pattern first asks.
    WordsHeld rawHeld;
    WordsHeld escapedHeld;
    // The text a pattern looks for words in, with its ASCII letters in lower case, made when a
    // pattern first asks (in a buffer each thread keeps: no case runs between its uses).
    thread_local std::string loweredBuffer;
    const std::string* loweredText = nullptr;  // what loweredBuffer holds in this call
    auto loweredOf = [&](const std::string& subjectText) -> std::string_view {
        if (loweredText != &subjectText) {
            loweredBuffer.assign(subjectText);
            for (char& c : loweredBuffer) c = asciiLower(static_cast<unsigned char>(c));
            loweredText = &subjectText;
        }
        return loweredBuffer;
    };
    const bool escapesDiffer = mayHoldEscapes && escaped != text;
    // The patterns whose words may start the text they are matched against (bit i for pattern
    // i), taken in order.
    static const uint32_t kOnEscaped = [] {
        uint32_t bits = 0;
        for (std::size_t i = 0; i < kPatternSpecs.size(); ++i)
            if (kPatternSpecs[i].escaped) bits |= 1u << i;
        return bits;
    }();
    uint32_t candidates = patternsByFirstByte(text);
    if (escapesDiffer) candidates = (candidates & ~kOnEscaped) | (patternsByFirstByte(escaped) & kOnEscaped);
    for (; candidates != 0; candidates &= candidates - 1) {
        const int i = std::countr_zero(candidates);
        const PatternSpec& spec = kPatternSpecs[static_cast<std::size_t>(i)];
        const bool onEscaped = spec.escaped && escapesDiffer;
        const std::string& subjectText = onEscaped ? escaped : text;
        if (!mayMatch(
                i, subjectText, patterns, folds, [&] { return loweredOf(subjectText); },
                onEscaped ? escapedHeld : rawHeld))
            continue;
        std::optional<MatchGroups> match;
        if ((i == kVCardPattern || i == kVEventPattern) && vcard::isAsciiText(subjectText)) {
            // A card or an event in ASCII: its block found without the expression.
            const bool card = i == kVCardPattern;
            if (auto block = vcard::firstBlock(subjectText, card ? "begin:vcard" : "begin:vevent",
                                               card ? "end:vcard" : "end:vevent"))
                match = MatchGroups{{std::string(*block)}};
        } else if (auto byHand = matchedByHand(i, subjectText, patterns)) {
            match = std::move(*byHand);
        } else {
            std::optional<PatternSubject>& subject = onEscaped ? escapedSubject : rawSubject;
            if (!subject) subject.emplace(subjectText);
            match = patterns.pattern(static_cast<std::size_t>(i)).first(*subject);
        }
        if (!match) continue;

        // The first pattern that matches wins; its case may still decline.
        ctx.pattern = i;
        // A card or an event keeps only its label and text, and no actions.
        if (i != 10 && i != kVCardPattern && i != kVEventPattern) beginActions();
        ctx.result.codeKeys.emplace_back(spec.label);
        ctx.result.codeValues.push_back(platform::trimWhitespaceAndNewlines(text));
        ctx.result.codeType = spec.type;
        // What the case may change, to undo it when the case declines: cases only append to the
        // lists and set the summary and the type (the keys and values are dropped on a decline).
        const std::size_t actionsBefore = ctx.result.codeActions.size();
        const std::size_t constantsBefore = ctx.result.codeActionConstants.size();
        const std::size_t sheetBefore = ctx.result.codeActionSheet.size();
        const std::size_t infoBefore = ctx.result.codeInfo.size();
        std::string summaryBefore = ctx.result.codeSummary;
        const CodeContentType typeBefore = ctx.result.codeType;
        if (i != kWwwPattern) trackCodeDetailView(spec.view);
        try {
            (this->*cases[static_cast<std::size_t>(i)])(ctx, *match);
        } catch (const std::exception& e) {
            platform::log(std::string("CodeParser: a case failed: ") + e.what());
            ctx.rejected = true;
        }
        // The case has taken what it needs from the match.
        if (!match->groups.empty()) handpatterns::giveBack(std::move(*match));
        if (ctx.rejected) {
            // Back to the state before the pattern: only the leading actions stay.
            CodeParseResult& r = ctx.result;
            r.codeActions.resize(actionsBefore);
            r.codeActionConstants.resize(constantsBefore);
            r.codeActionSheet.resize(sheetBefore);
            r.codeInfo.resize(infoBefore);
            r.codeSummary = std::move(summaryBefore);
            r.codeType = typeBefore;
            ctx.result.codeKeys.clear();
            ctx.result.codeValues.clear();
            ctx.contact.reset();
            ctx.event.reset();
            ctx.eventStore.reset();
            ctx.repairWarning.reset();
        } else {
            accepted = true;
        }
        break;
    }
    if (!accepted) {
        beginActions();
        textFallback(ctx);
    }

    CodeParseResult& r = ctx.result;
    if (r.codeSummary.size() > 50) r.codeSummary = summaryCut(r.codeSummary);  // a shorter one stays as it is
    // Each result is made in the one returned (its lists keep their first entries inside them:
    // every move copies those).
    if (accepted && (ctx.pattern == 10 || ctx.pattern == 11)) {
        return ParseResult(std::in_place_type<ContactParseResult>, std::move(r.codeKeys), std::move(r.codeValues),
                           std::move(r.codeSummary), std::move(ctx.contact), std::move(ctx.repairWarning));
    }
    if (accepted && ctx.pattern == 18) {
        return ParseResult(std::in_place_type<EventParseResult>, std::move(r.codeKeys), std::move(r.codeValues),
                           std::move(r.codeSummary), std::move(ctx.event), std::move(ctx.eventStore),
                           std::move(ctx.repairWarning));
    }
    return std::move(r);
}

void CodeParser::textFallback(ParseContext& ctx) const {
    trackCodeDetailView("Text");
    CodeParseResult& r = ctx.result;
    r.codeKeys.assign(1, CodeKindLabel::Text);
    r.codeValues.assign(1, ctx.rawText);
    addAction(ctx, "Send by Email", CodeActionConstant::SendEmail);
    addAction(ctx, "Share on Facebook", CodeActionConstant::ShareOnFacebook);
    addAction(ctx, "Share on Twitter", CodeActionConstant::ShareOnTwitter);
    addAction(ctx, "Copy to Clipboard", CodeActionConstant::CopyValue0);
    r.codeSummary = ctx.rawText;
    r.codeType = CodeContentType::Text;
}

// ---- Escapes ----

std::string CodeParser::replaceEscapes(const std::string& text) {
    const char* const end = text.data() + text.size();
    const auto nextSlash = [end](const char* from) {
        return static_cast<const char*>(std::memchr(from, '\\', static_cast<std::size_t>(end - from)));
    };
    const char* slash = nextSlash(text.data());
    if (slash == nullptr) return text;
    static constexpr std::string_view kTokens[] = {kColonToken, kCommaToken, kSemicolonToken};
    // One pass from the left (the tokens hold no backslash, so the order of the three kinds does
    // not matter).
    std::string out;
    out.reserve(text.size() + 32);
    const char* from = text.data();  // the start of the run not yet copied
    for (; slash != nullptr; slash = nextSlash(slash + 1)) {
        const char next = slash + 1 < end ? slash[1] : '\0';
        if (next != ':' && next != ',' && next != ';') continue;
        out.append(from, static_cast<std::size_t>(slash - from));
        out.append(kTokens[next == ':' ? 0 : next == ',' ? 1 : 2]);
        from = ++slash + 1;
    }
    out.append(from, static_cast<std::size_t>(end - from));
    return out;
}

std::string CodeParser::cleanEscapes(std::string_view text) {
    // Every token starts with "#" and "\\n" with a backslash: without them only the trim is left.
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == '#' || c == '\\'; }))
        return platform::trimWhitespaceAndNewlines(text);
    std::string out = platform::replaceAll(text, kColonToken, ":");
    out = platform::replaceAll(out, kCommaToken, ",");
    out = platform::replaceAll(out, kSemicolonToken, ";");
    return platform::trimWhitespaceAndNewlines(readBackslashes(out));
}

std::string CodeParser::readBackslashes(const std::string& text) {
    if (text.find('\\') == std::string::npos) return text;
    // One pass from the left: two backslashes are one backslash (our writers double every
    // backslash that was typed, so that a typed backslash and "n" stay two characters), a
    // backslash and "n" a line feed; any other backslash stays as it is.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == 'n')) {
            out += text[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// ---- Degrees, minutes and seconds ----

std::string CodeParser::convertDecimalCoordinateToDegreesMinutesSeconds(double degrees, bool isLongitude) {
    if (std::isnan(degrees)) degrees = 0;
    const char* hemisphere = isLongitude ? (degrees >= 0 ? "E" : "W") : (degrees >= 0 ? "N" : "S");
    const double value = std::fabs(degrees);
    const double whole = std::trunc(value);
    const double fraction = value - whole;
    // Whole degrees beyond the integer range are held at its end.
    long long deg = whole >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<long long>(whole);
    long long minutes = static_cast<long long>(fraction * 60);
    double seconds = (fraction * 60 - static_cast<double>(minutes)) * 60;
    std::string secondsText = fixed2(seconds);
    // Seconds that print as 60.00 carry into the minutes (and the minutes into the degrees).
    if (secondsText == "60.00") {
        secondsText = "0.00";
        if (++minutes == 60) {
            minutes = 0;
            if (deg < INT_MAX) ++deg;
        }
    }
    char number[24];
    std::string out;
    out.reserve(32);
    out.append(number, std::to_chars(number, number + sizeof number, deg).ptr);
    out += "\u00B0";
    out.append(number, std::to_chars(number, number + sizeof number, minutes).ptr);
    out += '\'';
    out += secondsText;
    out += '"';
    out += hemisphere;
    return out;
}

// ---- Helpers shared by the cases ----

std::string CodeParser::localized(std::string_view english) {
    return lastingLocalized(english);
}

const std::string& CodeParser::wordingText(ParserWording wording) {
    return wordingOf(wording);
}

const std::string& CodeParser::lastingLocalized(std::string_view english) {
    // The wordings the cases add are the same few texts each time: each thread keeps the
    // localised text of the last ones seen in a table of slots, each wording in one of two
    // neighbouring slots picked by where it lies. A slot answers only for the same text; all are
    // forgotten when the tables change.
    WordingSlots* table = wordingSlots;
    if (table == nullptr) table = ownThreadTable(wordingSlots);
    platform::Localization& tables = platform::Localization::shared();
    const std::uint64_t now = tables.generation();
    if (now != table->generation) {
        for (WordingSlot& slot : table->slots) slot.where = nullptr;
        table->generation = now;
    }
    // The address mixed so that wordings laid out at a fixed distance do not share slots.
    const std::size_t first = static_cast<std::size_t>(
        (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(english.data())) * 0x9E3779B97F4A7C15ull) >>
        (64 - WordingSlots::kSlotBits));
    WordingSlot& one = table->slots[first];
    WordingSlot& other = table->slots[(first + 1) % WordingSlots::kSlots];
    for (WordingSlot* slot : {&one, &other})
        if (slot->where == english.data() && *slot->english == english) return *slot->localized;
    const std::string& text = lastingText(tables.localized(english));
    // Kept only when no table changed meanwhile (the look-up itself may load the first one); in an
    // empty slot of the two if there is one, else in the first.
    if (tables.generation() == now) {
        WordingSlot& slot = one.where == nullptr || other.where != nullptr ? one : other;
        slot.where = english.data();
        // The English texts kept are the wordings asked for, as few as their localised texts.
        slot.english = &lastingText(std::string(english));
        slot.localized = &text;
    }
    return text;
}

void CodeParser::addField(ParseContext& ctx, ParserWording name, const std::string& value, bool localizeName) {
    if (localizeName)
        ctx.result.codeKeys.push_back(wordingOf(name));
    else
        ctx.result.codeKeys.emplace_back(name.english());
    ctx.result.codeValues.push_back(value);
}

void CodeParser::addField(ParseContext& ctx, ParserWording name, std::string&& value, bool localizeName) {
    if (localizeName)
        ctx.result.codeKeys.push_back(wordingOf(name));
    else
        ctx.result.codeKeys.emplace_back(name.english());
    ctx.result.codeValues.push_back(std::move(value));
}

void CodeParser::addAction(ParseContext& ctx, ParserWording englishTitle, CodeActionConstant action) {
    ctx.result.codeActions.push_back(ResultText::lastingText(wordingOf(englishTitle)));
    ctx.result.codeActionConstants.push_back(action);
}

void CodeParser::addActionSheetTitle(ParseContext& ctx, ParserWording englishTitle) {
    ctx.result.codeActionSheet.push_back(ResultText::lastingText(wordingOf(englishTitle)));
}

void CodeParser::addInfo(ParseContext& ctx, ParserWording englishText) {
    ctx.result.codeInfo.push_back(ResultText::lastingText(wordingOf(englishText)));
}

void CodeParser::setCanonical(ParseContext& ctx, std::string_view value) {
    if (ctx.result.codeValues.empty())
        ctx.result.codeValues.emplace_back(value);
    else
        ctx.result.codeValues.front().assign(value);  // in the room the text had when it fits
}

void CodeParser::setCanonical(ParseContext& ctx, std::string&& value) {
    if (ctx.result.codeValues.empty())
        ctx.result.codeValues.push_back(std::move(value));
    else
        ctx.result.codeValues.front() = std::move(value);
}

void CodeParser::trackCodeDetailView(std::string_view viewName) {
    // The names of the views the parser reports, made once per process.
    static const std::map<std::string, std::string, std::less<>> kPageNames = [] {
        std::map<std::string, std::string, std::less<>> names;
        for (const PatternSpec& spec : kPatternSpecs)
            names.emplace(spec.view, std::string("Code Detail - ") + spec.view);
        names.emplace("Text", "Code Detail - Text");
        return names;
    }();
    auto& tracker = platform::AnalyticsTracker::shared();
    if (!tracker.isStarted()) return;
    if (const auto known = kPageNames.find(viewName); known != kPageNames.end())
        tracker.trackPageview(known->second);
    else
        tracker.trackPageview("Code Detail - " + std::string(viewName));
}

std::optional<MatchGroups> CodeParser::searchFirst(const std::string& pattern, uint32_t options,
                                                   const std::string& text) {
    return TextPattern::cached(pattern, static_cast<int>(options))->first(text);
}

bool CodeParser::canOpen(const std::string& address) {
    // Only a well-formed URL can be opened: a scheme, then characters that may stand in a URL,
    // with complete percent escapes. (canOpenURL answers false for a text without a scheme.)
    return platform::isWellFormedUrl(address) && platform::Application::shared().canOpenURL(address);
}

std::optional<std::string> CodeParser::percentDecoded(const std::string& text) {
    return platform::percentDecode(text);
}

}  // namespace tesmora
