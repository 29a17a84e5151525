#pragma once
// The classification patterns that links, plain texts, telephone numbers, mail addresses and
// MECARDs meet, checked by hand with the answers the expressions give (case-insensitive, "^" and
// "$" at every line, "." stopping at the platform's line ends), so that the common texts are
// classified without compiling or running an expression.
//
// Case folding lets a few characters outside ASCII match ASCII letters of an expression (the sharp
// s for "ss", the long s for "s", the Kelvin sign for "k", the Latin ligatures; a few more fold to
// an ASCII letter and a combining mark). Every other character outside ASCII matches no ASCII
// character of an expression, nor a class of them. A check that meets one of those few characters
// where it compares, or a match over bytes that are not well-formed UTF-8 (whose groups the
// expressions cut from the text with the bytes replaced), cannot tell: the expression is asked then.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "parsing/TextPattern.h"

namespace tesmora::handpatterns {

// The length of the UTF-8 bytes at `at` when they are a character case folding may read as ASCII
// letters; 0 otherwise.
std::size_t foldingToAsciiAt(std::string_view text, std::size_t at);
// Whether the text holds such a character anywhere.
bool holdsFoldingToAscii(std::string_view text);

// A word of at most eight ASCII bytes (letters in lower case) laid out as a text's first eight
// bytes are read on this machine: its bytes, the bit that a letter's case changes (0x20) at each
// letter, and the bytes the word covers.
struct AsciiWord {
    std::uint64_t bytes = 0;
    std::uint64_t caseBits = 0;
    std::uint64_t covered = 0;

    consteval explicit AsciiWord(std::string_view word) {
        if (word.size() > 8) throw "a word of at most eight bytes";
        for (std::size_t k = 0; k < word.size(); ++k) {
            const auto c = static_cast<std::uint64_t>(static_cast<unsigned char>(word[k]));
            if (c >= 0x80 || (c >= 'A' && c <= 'Z')) throw "lower-case ASCII";
            const unsigned shift = std::endian::native == std::endian::little ? 8 * k : 8 * (7 - k);
            bytes |= c << shift;
            covered |= std::uint64_t{0xFF} << shift;
            if (c >= 'a' && c <= 'z') caseBits |= std::uint64_t{0x20} << shift;
        }
    }
};

// Whether the text starts with the word, its ASCII letters in either case, read eight bytes at once.
// False also when the text is shorter than eight bytes or a character outside ASCII stands where
// the word is: the check byte by byte answers then.
inline bool startsWithAsciiWord(std::string_view text, const AsciiWord& word) {
    if (text.size() < 8) return false;
    std::uint64_t first;
    std::memcpy(&first, text.data(), 8);
    // A letter of the word and a byte of the text are the same letter exactly when they differ at
    // most in the bit of 0x20; every other byte must be equal.
    return ((first | word.caseBits) & word.covered) == word.bytes;
}

// Whether the text surely does not start with the word: its first eight bytes are ASCII (no
// character there folds to ASCII letters) and the word is not among them, letters in either case.
// False when the text is shorter than eight bytes.
inline bool differsFromAsciiWord(std::string_view text, const AsciiWord& word) {
    if (text.size() < 8) return false;
    std::uint64_t first;
    std::memcpy(&first, text.data(), 8);
    return (first & 0x8080808080808080ull) == 0 && ((first | word.caseBits) & word.covered) != word.bytes;
}

// nullopt: the check cannot tell (ask the expression); otherwise the match, or no match.
using Answer = std::optional<std::optional<MatchGroups>>;

// Gives back the storage of a match the caller is done with: this thread cuts the groups of its
// next match into it (a match whose groups fit then allocates nothing). Storage grown large is
// let go instead.
void giveBack(MatchGroups&& match);

// The groups a match is cut into: all of them, or all but the whole match (group 0 is then left
// empty), for a caller that reads only the parts.
enum class Groups { All, Parts };

Answer webAddress(std::string_view text, Groups groups = Groups::All);  // \A(URL:)?(https?://.+)$
Answer wwwAddress(std::string_view text, Groups groups = Groups::All);  // \A(URL:)?(www\.[a-zA-Z0-9-]+\..*)
Answer appAddress(std::string_view text, Groups groups = Groups::All);  // \A([a-zA-Z0-9-]+:)//.*$
Answer geoLine(std::string_view text, Groups groups = Groups::All);  // ^GEO(;CHARSET=[^:]*)?:([0-9.-]*)(;|,)([0-9.-]*)$
Answer meCard(std::string_view text, Groups groups = Groups::All);   // \AMECARD:.*$
Answer telephone(std::string_view text, Groups groups = Groups::All);      // \ATEL:(//)?(.+)$
Answer mailto(std::string_view text, Groups groups = Groups::All);         // \Amailto:([^?]*)(\?.*)?
Answer encryptedText(std::string_view text, Groups groups = Groups::All);  // \AENC(;[^:\n]*)?:(.+)$

Answer bookmark(std::string_view text, Groups groups = Groups::All);        // \AMEBKM:TITLE:(.*);URL:(.+)$
Answer venueAppLink(std::string_view text, Groups groups = Groups::All);    // \Afoursquare://venue/([a-zA-Z0-9]+)$
Answer foursquareLink(std::string_view text, Groups groups = Groups::All);  // \Afoursquare://(.*)$
Answer smtpMail(std::string_view text,
                Groups groups = Groups::All);  // \ASMTP:([^:]*):([^:]*):(.*) with "." matching line ends
Answer matMsg(std::string_view text, Groups groups = Groups::All);        // \AMATMSG:.* with "." matching line ends
Answer storeLink(std::string_view text, Groups groups = Groups::All);     // \A(itms([a-z0-9-]+)?:)//(.*)$
Answer facebookLink(std::string_view text, Groups groups = Groups::All);  // \Afb://(.+)$
Answer yelpLink(std::string_view text, Groups groups = Groups::All);      // \A(yelp|yelp4):///?(.*)$
Answer gowallaLink(std::string_view text, Groups groups = Groups::All);   // \Agowalla://(.*)$
Answer streamLink(std::string_view text, Groups groups = Groups::All);    // \Astrmindx(http|rtsp|rtmp)://(.*)$
Answer messengerPin(std::string_view text, Groups groups = Groups::All);  // \Abbm:([a-z0-9]{8})00000000(.*)$
Answer wifiNetwork(std::string_view text, Groups groups = Groups::All);   // \AWIFI:(.*)$
Answer marketLink(std::string_view text, Groups groups = Groups::All);    // \Amarket://(.*)$
Answer dataLink(std::string_view text, Groups groups = Groups::All);      // \Adata:[a-z0-9]+/[a-z0-9]+;.*$

// The addresses of the outside services, for the host (or hosts) given in lower case:
// \A(URL:)?(https?://)HOST.*\bq=([0-9.-]+)(%2c|,)([0-9.-]+).*?%28(.*)%29
Answer mapLink(std::string_view text, std::string_view host, Groups groups = Groups::All);
// \A(URL:)?(https?://)HOST/maps/.*\bcp=([0-9.-]+)~([0-9.-]+)
Answer altMapLink(std::string_view text, std::string_view host, Groups groups = Groups::All);
// \A(URL:)?(https?://([a-zA-Z\.]*)?HOST/home.*(\?|\&)status=([^&]*))
Answer tweetLink(std::string_view text, std::string_view host, Groups groups = Groups::All);
// \A(URL:)?(youtube://|https?://(([a-zA-Z\.]*)?HOST/(watch.*(\?|\&)v=|v/)|SHORTHOST/))([a-zA-Z0-9_-]+).*$
Answer videoLink(std::string_view text, std::string_view host, std::string_view shortHost, Groups groups = Groups::All);
// \A(URL:)?https?://([a-zA-Z\.]*?)HOST/venue/([a-zA-Z0-9]+).*$
Answer venueLink(std::string_view text, std::string_view host, Groups groups = Groups::All);
// \A(URL:)?https?://([a-zA-Z\.]*?)HOST/v/([^/]+/)?([a-zA-Z0-9]{24}).*$
Answer venueSlugLink(std::string_view text, std::string_view host, Groups groups = Groups::All);

// The two text-message forms, with "." matching line ends:
// \A(?!SMS(?:TO)?:(?://)?[^?:]*:)(S|M)MS(TO)?:(//)?([^?]*)(\?.*)
Answer textMessageWithQuery(std::string_view text, Groups groups = Groups::All);
// \ASMS(TO)?:(//)?([^:]+):?(.*)?
Answer textMessage(std::string_view text, Groups groups = Groups::All);

// The first field of a text of fields: (o)KEY(a)([^s]*), where o is one of `openers`, KEY the
// key (ASCII letters and digits, lower case), a the `assign` character and s the `stop` character;
// e.g. (\?|&)body=([^&]*) or (:|;)SUB:([^;]*).
Answer firstField(std::string_view text, std::string_view openers, std::string_view key, char assign, char stop,
                  Groups groups = Groups::All);
// The same field's value (group 2) as a view of the text, without cutting the groups: nullopt
// when the check cannot tell, an empty optional when there is no such field.
std::optional<std::optional<std::string_view>> firstFieldValue(std::string_view text, std::string_view openers,
                                                               std::string_view key, char assign, char stop);
// firstFieldValue of each key (at most kMostFieldKeys), in that order, found in one pass over the
// text; the places past the keys are not read.
inline constexpr std::size_t kMostFieldKeys = 4;
using FieldValues = std::array<std::optional<std::optional<std::string_view>>, kMostFieldKeys>;
FieldValues firstFieldValues(std::string_view text, std::string_view openers,
                             std::initializer_list<std::string_view> keys, char assign, char stop);

// Whether \AMECARD:.*$ matches (nullopt: cannot tell), without cutting the match.
std::optional<bool> isMeCard(std::string_view text);
// Whether matMsg and wifiNetwork find a match, without cutting its groups (for the cases that
// read the text itself): nullopt where they cannot tell.
std::optional<bool> isMatMsg(std::string_view text);
std::optional<bool> isWifiNetwork(std::string_view text);

}  // namespace tesmora::handpatterns
