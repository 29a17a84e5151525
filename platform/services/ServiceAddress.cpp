/*
 * Helpers the service clients share for building query values and for checking addresses and
 * tokens. escapeQueryValue defers to percentEncode, and isEscapedQueryValue checks that a value
 * already has that escaped shape. encodeAddressAsQueryValue uses both to guard the encoder the
 * caller supplies. isWebAddress and isServiceToken check answers from services before they are put
 * into another address.
 */
#include "platform/services/ServiceAddress.h"

#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"

namespace platform::services {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string escapeQueryValue(std::string_view text) {
    return percentEncode(text);
}

bool isEscapedQueryValue(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isUnreserved(c)) continue;
        // The test i + 2 < size requires both hex digits to exist. For "a%4" the "%" is at index
        // 1, and 3 < 3 is false, so the text fails.
        if (c == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

std::string encodeAddressAsQueryValue(const AddressEncoder& encoder, const std::string& address) {
    if (encoder) {
        std::string encoded = encoder(address);
        // An encoder result holding "&", "=", a blank or a bare "%" is dropped, and the raw
        // address is escaped instead, so one value can never add another parameter.
        if (isEscapedQueryValue(encoded)) return encoded;
    }
    return escapeQueryValue(address);
}

bool isWebAddress(std::string_view text) {
    const std::string scheme = urlScheme(text);
    if (scheme != "http" && scheme != "https") return false;
    if (!isWellFormedUrl(text)) return false;
    const std::size_t start = scheme.size() + 3;
    if (text.substr(scheme.size(), 3) != "://" || text.size() <= start) return false;
    // A host: something before the first "/", "?" or "#" after the scheme.
    const std::size_t end = text.find_first_of("/?#", start);
    const std::string_view authority = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    // rfind takes the last "@", so any user part, even one holding "@", is dropped and only the
    // host and port remain. A host that is empty or starts with ":" (a port only) fails.
    const std::size_t at = authority.rfind('@');
    const std::string_view hostAndPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
    return !hostAndPort.empty() && hostAndPort.front() != ':';
}

bool isHttpsAddress(std::string_view text) {
    return urlScheme(text) == "https";
}

bool isServiceToken(std::string_view text, std::size_t maxLength) {
    if (text.size() > maxLength) return false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    }
    return true;
}

std::string withoutTrailingSlash(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace platform::services
