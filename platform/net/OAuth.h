#pragma once
// OAuth 1.0a request signing with HMAC-SHA1 (RFC 5849): the percent-encoding of the protocol,
// the signature base string made of the method, the base string URI and the normalised
// parameters (those of the query, of a form-encoded body and the protocol's own), the signature
// keyed with the consumer secret and the token secret, and the Authorization header that
// carries it.
//
//   platform::net::Request r{"POST", "https://api.example/1/statuses/update.xml"};
//   r.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
//   r.body = "status=Hello";
//   oauth::sign(r, {consumerKey, consumerSecret, token, tokenSecret});   // adds Authorization
//
// Only a body sent as "application/x-www-form-urlencoded" takes part in the signature; a
// multipart body does not. Secrets never appear in the header or in an error message.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Expected.h"
#include "platform/net/Http.h"

namespace platform::net {

// 2 * `bytes` lower-case hex digits from the system's random source.
std::string randomHex(std::size_t bytes);

}  // namespace platform::net

namespace platform::net::oauth {

using Parameter = std::pair<std::string, std::string>;

struct Credentials {
    std::string consumerKey;
    std::string consumerSecret;
    std::string token;        // empty before the user has a token (the token request itself)
    std::string tokenSecret;  // likewise
};

// The protocol's encoding: ASCII letters, digits and "-._~" stay, every other byte becomes %XX
// with upper-case hex digits.
std::string percentEncode(std::string_view text);

// The pairs of a query or a form body ("a=1&b=&c"), in order, names and values decoded ("+" is
// a blank); nothing when an escape is malformed.
std::optional<std::vector<Parameter>> parseFormEncoded(std::string_view text);

// The base string URI of an http or https address: scheme and host in lower case, the port only
// when it is not the scheme's default, the path ("/" when empty), no query and no fragment.
// Nothing for an address that is not http or https or has no host.
std::optional<std::string> baseStringURI(std::string_view url);

// The parameters encoded, sorted by name and then value, joined as "name=value&...".
std::string normalizedParameters(std::vector<Parameter> parameters);

// METHOD&encoded base string URI&encoded normalised parameters: the parameters are those of the
// address's query and the given ones (form body fields and the protocol's parameters without
// "oauth_signature" and "realm"). Nothing when the address cannot be used.
std::optional<std::string> signatureBaseString(std::string_view method, std::string_view url,
                                               const std::vector<Parameter>& parameters);

// The Base64 HMAC-SHA1 of the base string under "encoded consumer secret&encoded token secret".
std::string hmacSha1Signature(std::string_view baseString, std::string_view consumerSecret,
                              std::string_view tokenSecret);

// The protocol parameters of one request (what the Authorization header carries, besides the
// signature): consumer key, nonce, signature method, timestamp, the token when there is one, and
// the version "1.0".
std::vector<Parameter> protocolParameters(const Credentials& credentials, const std::string& nonce,
                                          const std::string& timestamp);

// "OAuth name="value", ..." with the names and values encoded.
std::string authorizationHeader(const std::vector<Parameter>& protocolParameters);

// A fresh nonce (32 hex digits, randomHex(16)) and the current wall-clock time in whole seconds.
std::string makeNonce();
std::string currentTimestamp();

// Signs the request and adds its Authorization header (replacing one it had). The nonce and
// timestamp are made fresh unless given. Fails (Invalid) for an address that is not http or
// https, or a form body whose escapes are malformed.
Expected<void> sign(Request& request, const Credentials& credentials, std::optional<std::string> nonce = std::nullopt,
                    std::optional<std::string> timestamp = std::nullopt);

}  // namespace platform::net::oauth
