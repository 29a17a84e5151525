/*
 * Signs requests with OAuth 1.0a HMAC-SHA1, and supplies the random hex used for nonces and
 * multipart boundaries. sign drives the chain: protocolParameters builds the oauth_ pairs, and
 * form body fields are added for the signature only. signatureBaseString merges them with the
 * address's query through parseFormEncoded and baseStringURI, and normalizedParameters encodes and
 * sorts them. hmacSha1Signature then keys the digest with both secrets, and authorizationHeader
 * writes the header. No state is kept between calls.
 */
#include "platform/net/OAuth.h"

#include <nettle/hmac.h>
#include <sys/random.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/foundation/Date.h"
#include "platform/foundation/SharedLibrary.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"

namespace platform::net {

namespace {

void fillRandom(unsigned char* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        // getrandom may fill fewer bytes than asked, so the loop resumes at the first unfilled
        // byte until all n bytes are written.
        const ssize_t r = getrandom(out + got, n - got, 0);
        if (r > 0) {
            got += static_cast<std::size_t>(r);
            continue;
        }
        // No getrandom: the library's source of non-deterministic numbers.
        std::random_device device;
        // Reached when getrandom fails or returns nothing. Each result of device() is cut to its
        // low byte, and the whole rest of the buffer is filled here, so the outer loop then ends.
        for (; got < n; ++got) out[got] = static_cast<unsigned char>(device());
    }
}

}  // namespace

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    fillRandom(buffer.data(), buffer.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char b : buffer) {
        // High nibble first: byte 0xA7 gives "a7", so n bytes give 2n digits.
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

}  // namespace platform::net

namespace platform::net::oauth {

namespace {

// Only A to Z change and other bytes stay as they are, so no locale affects the result.
std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool isContentTypeForm(const Request& request) {
    // Only the first Content-Type header counts. Its media type, the part before any ";", is
    // compared lower-cased and trimmed, so "Application/X-WWW-Form-Urlencoded; charset=utf-8"
    // matches.
    for (const auto& [name, value] : request.headers) {
        if (!equalsIgnoreCase(name, "Content-Type")) continue;
        const std::string type = asciiLower(value.substr(0, value.find(';')));
        return trimWhitespace(type) == "application/x-www-form-urlencoded";
    }
    return false;
}

}  // namespace

std::string percentEncode(std::string_view text) {
    // Exactly the unreserved characters stay.
    return platform::percentEncode(text);
}

std::optional<std::vector<Parameter>> parseFormEncoded(std::string_view text) {
    std::vector<Parameter> out;
    if (text.empty()) return out;
    auto decode = [](std::string_view part) -> std::optional<std::string> {
        std::string plus(part);
        // "+" becomes a blank before escapes are decoded, so "%2B" still yields a literal "+".
        std::replace(plus.begin(), plus.end(), '+', ' ');
        // Bytes, not text: a value may carry any escaped byte.
        std::string decoded;
        for (std::size_t i = 0; i < plus.size(); ++i) {
            if (plus[i] != '%') {
                decoded += plus[i];
                continue;
            }
            // An escape needs two characters after "%". Both "a%4" and "a%" fail, and that makes
            // the whole parse fail.
            if (i + 2 >= plus.size()) return std::nullopt;
            auto hex = [](char c) -> int {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                return -1;
            };
            const int high = hex(plus[i + 1]);
            const int low = hex(plus[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // Two hex digits give one byte ("%C3" gives 0xC3), so the result may hold bytes that
            // are not UTF-8.
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        }
        return decoded;
    };
    std::size_t start = 0;
    // "<=" lets the pair after the last "&" be read. Empty pairs, such as the one inside "&&" or
    // after a trailing "&", are skipped. Tracing "a=1&b=&c" gives ("a","1"), ("b","") and
    // ("c","").
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('&', start), text.size());
        const std::string_view pair = text.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            auto name = decode(pair.substr(0, equals));
            auto value =
                equals == std::string_view::npos ? std::optional<std::string>("") : decode(pair.substr(equals + 1));
            if (!name || !value) return std::nullopt;
            out.emplace_back(std::move(*name), std::move(*value));
        }
        start = end + 1;
    }
    return out;
}

std::optional<std::string> baseStringURI(std::string_view url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string scheme = asciiLower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    const std::size_t authorityStart = colon + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", authorityStart), url.size());
    std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
    // Everything up to the last "@" is user information and is dropped, so it never enters the
    // signed URI.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // The port follows the last ":" that is not inside an IPv6 literal.
    std::string_view host = authority;
    std::string_view port;
    const std::size_t bracket = authority.rfind(']');
    const std::size_t portColon = authority.rfind(':');
    // A colon before "]" belongs to an IPv6 literal: "[::1]" has no port, while "[::1]:8080" has
    // port "8080".
    if (portColon != std::string_view::npos && (bracket == std::string_view::npos || portColon > bracket)) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
    }
    if (host.empty()) return std::nullopt;
    // An empty port, as in "host:", passes this check and counts as the default below.
    for (const char c : port)
        if (c < '0' || c > '9') return std::nullopt;
    std::string out = scheme + "://" + asciiLower(host);
    const bool defaultPort = port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
    if (!defaultPort) out += ":" + std::string(port);
    const std::size_t pathEnd = std::min(url.find_first_of("?#", authorityEnd), url.size());
    const std::string_view path = url.substr(authorityEnd, pathEnd - authorityEnd);
    out += path.empty() ? std::string_view("/") : path;
    return out;
}

std::string normalizedParameters(std::vector<Parameter> parameters) {
    for (auto& [name, value] : parameters) {
        // Encoding comes before sorting, so the order follows the encoded bytes, name first and
        // then value. "a b" becomes "a%20b", which sorts before "ab" because "%" precedes "b".
        name = percentEncode(name);
        value = percentEncode(value);
    }
    std::sort(parameters.begin(), parameters.end());
    std::string out;
    for (const auto& [name, value] : parameters) {
        if (!out.empty()) out += '&';
        out += name + "=" + value;
    }
    return out;
}

std::optional<std::string> signatureBaseString(std::string_view method, std::string_view url,
                                               const std::vector<Parameter>& parameters) {
    auto uri = baseStringURI(url);
    if (!uri) return std::nullopt;
    std::vector<Parameter> all;
    // The query is read only up to a fragment. Its pairs are all kept, even those that share names
    // with given ones.
    const std::string_view beforeFragment = url.substr(0, url.find('#'));
    if (const std::size_t question = beforeFragment.find('?'); question != std::string_view::npos) {
        auto query = parseFormEncoded(beforeFragment.substr(question + 1));
        if (!query) return std::nullopt;
        all = std::move(*query);
    }
    for (const auto& p : parameters)
        if (p.first != "oauth_signature" && p.first != "realm") all.push_back(p);
    std::string upper(method);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The three parts are joined with raw "&". The URI and the parameter string are encoded once
    // more, so any "&" or "=" inside them becomes %26 or %3D.
    return upper + "&" + percentEncode(*uri) + "&" + percentEncode(normalizedParameters(std::move(all)));
}

std::string hmacSha1Signature(std::string_view baseString, std::string_view consumerSecret,
                              std::string_view tokenSecret) {
    // Without the digest's library (opened on first use) there is no signature: the request
    // goes unsigned and the service refuses it; the reason is in the log.
    if (platform::libraryUnavailable(platform::Library::Nettle)) return {};
    // Both secrets are encoded before joining, and an empty token secret keeps the "&", giving
    // "consumerSecret&".
    const std::string key = percentEncode(consumerSecret) + "&" + percentEncode(tokenSecret);
    hmac_sha1_ctx context;
    hmac_sha1_set_key(&context, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
    hmac_sha1_update(&context, baseString.size(), reinterpret_cast<const uint8_t*>(baseString.data()));
    uint8_t digest[SHA1_DIGEST_SIZE];
    hmac_sha1_digest(&context, SHA1_DIGEST_SIZE, digest);
    // The 20-byte SHA-1 digest becomes 28 Base64 characters.
    return base64Encode(std::span<const uint8_t>(digest, SHA1_DIGEST_SIZE));
}

std::vector<Parameter> protocolParameters(const Credentials& credentials, const std::string& nonce,
                                          const std::string& timestamp) {
    std::vector<Parameter> out{{"oauth_consumer_key", credentials.consumerKey},
                               {"oauth_nonce", nonce},
                               {"oauth_signature_method", "HMAC-SHA1"},
                               {"oauth_timestamp", timestamp}};
    // oauth_token is left out while the credentials hold no token.
    if (!credentials.token.empty()) out.emplace_back("oauth_token", credentials.token);
    out.emplace_back("oauth_version", "1.0");
    return out;
}

std::string authorizationHeader(const std::vector<Parameter>& parameters) {
    std::string out = "OAuth ";
    bool first = true;
    for (const auto& [name, value] : parameters) {
        if (!first) out += ", ";
        first = false;
        // Names and values are encoded here for the header, separately from the encoding done
        // inside the base string.
        out += percentEncode(name) + "=\"" + percentEncode(value) + "\"";
    }
    return out;
}

std::string makeNonce() {
    return randomHex(16);
}

std::string currentTimestamp() {
    // Rounded down to whole seconds: a clock reading of 100.9 gives "100".
    return std::to_string(static_cast<long long>(std::floor(nowSeconds())));
}

Expected<void> sign(Request& request, const Credentials& credentials, std::optional<std::string> nonce,
                    std::optional<std::string> timestamp) {
    auto parameters =
        protocolParameters(credentials, nonce ? *nonce : makeNonce(), timestamp ? *timestamp : currentTimestamp());
    // covered feeds the signature while parameters becomes the header, so form body fields are
    // signed without appearing in the Authorization header.
    std::vector<Parameter> covered = parameters;
    if (isContentTypeForm(request)) {
        // A form body is signed as decoded pairs; a body of any other type adds nothing.
        auto fields = parseFormEncoded(request.body);
        if (!fields) return unexpected(Error::Kind::Invalid, "the form body has a malformed escape");
        covered.insert(covered.end(), fields->begin(), fields->end());
    }
    const auto base = signatureBaseString(request.method, request.url, covered);
    if (!base) return unexpected(Error::Kind::Invalid, "the address cannot be signed");
    parameters.emplace_back("oauth_signature",
                            hmacSha1Signature(*base, credentials.consumerSecret, credentials.tokenSecret));
    // The header's pairs, now including oauth_signature, are ordered by name and then value. The
    // signature itself was computed before oauth_signature was added.
    std::sort(parameters.begin(), parameters.end());
    // Every existing Authorization header, matched case-insensitively, is removed, so the request
    // carries exactly one.
    std::erase_if(request.headers, [](const Header& h) { return equalsIgnoreCase(h.first, "Authorization"); });
    request.headers.emplace_back("Authorization", authorizationHeader(parameters));
    return {};
}

}  // namespace platform::net::oauth
