#pragma once
// The vCard reader: fills an address-book person from a vCard text (versions 2.1, 3.0 and 4.0,
// with the extension lines that address-book programs write) and works out the card's summary.
//
// Entry point for the content parser's contact-card case (CodeParser::initParseVCard, defined in
// VCardReader.cpp, forwards here):
//
//     ContactCardReading read = tesmora::VCardReader::initParseVCard(escapedCardText, person);
//     // read.summary: the card's one-line summary (never empty; "Contact Card", localised, when the
//     //               card names nobody); not yet cut to the 50-character limit.
//     // read.card:    the same person, filled.
//
// The text is the escaped copy of the card (backslash-escaped ':' ',' ';' already replaced by the
// "#TESMORA_COLON#", "#TESMORA_COMMA#" and "#TESMORA_SEMICOLON#" tokens). The reader never fails;
// lines it cannot read are skipped. A photo given as an http(s) address is downloaded
// synchronously on the calling thread (at most 5 s, at most 5 MB, only a 2xx answer counts).
//
// The line-level helpers (unfolding, quoted-printable) are shared with the VEVENT reader.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/CodeParser.h"
#include "platform/people/Person.h"

namespace tesmora {

class VCardReader {
public:
    // Reads the card into `card` (a new person is made when it is null) and returns the summary
    // together with that person.
    static ContactCardReading initParseVCard(const std::string& text, std::shared_ptr<platform::people::Person> card);

    // Joins folded lines: a line beginning with white space continues the previous one; a
    // quoted-printable line ending in a soft line break ("=") continues on the next line.
    // The result's lines are separated by single line feeds.
    static std::string unfoldVCard(std::string_view text);

    // The character set of a quoted-printable value, from the parameter text of its property line
    // (";CHARSET=...;ENCODING=QUOTED-PRINTABLE"): nullopt when the value is not quoted-printable,
    // otherwise the converter name to decode with. An empty name means "no charset given": UTF-8,
    // or Latin 1 when the bytes are not valid UTF-8. An unknown charset gives Latin 1.
    static std::optional<std::string> determineQuotedPrintableStringEncoding(std::string_view parameters);

    // Decodes "=XX" sequences and reads the bytes in the given character set; returns the text
    // unchanged when it cannot be decoded (a bad "=" sequence, or bytes the charset rejects).
    static std::string decodeQuotedPrintableString(std::string_view text, const std::string& encoding);

    // An unstructured address with every ',' or ';' turned into ", ".
    static std::string cleanAlternateAddressString(std::string_view text);

    // A social-network user name cut out of a profile address.
    static std::string cleanSocialProfileString(std::string_view text);

    // The download used for photos given by address. The default one fetches http and https
    // addresses only; tests and the fuzzer may install their own. Passing an empty function
    // restores the default.
    using PhotoFetcher =
        std::function<std::optional<std::vector<uint8_t>>(const std::string& url, double timeoutSeconds)>;
    static void setPhotoFetcher(PhotoFetcher fetcher);
};

}  // namespace tesmora
