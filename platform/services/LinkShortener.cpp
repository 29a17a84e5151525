/*
 * Asks a link-shortening service for a short form of a link, and falls back to the long link on
 * any failure. The constructor strips trailing slashes from the service address once. isSetUp
 * requires that address to pass mayCarrySecrets, because requestURL puts the login and the API key
 * in the query. shorten sends that URL with a blocking GET and keeps the answer only when it is a
 * web address.
 */
#include "platform/services/LinkShortener.h"

#include "platform/foundation/Text.h"
#include "platform/net/Http.h"
#include "platform/services/ServiceLogin.h"

namespace platform::services {

namespace {

net::Request makeRequest(const char* method, std::string url) {
    net::Request r;
    r.method = method;
    r.url = std::move(url);
    return r;
}

// A short link is short; a longer answer is not one.
constexpr std::size_t kMaxAnswerBytes = 2048;

}  // namespace

LinkShortener::LinkShortener(LinkShortenerSettings settings, AddressEncoder encoder)
    : settings_(std::move(settings)), encoder_(std::move(encoder)) {
    // Done after the move into settings_, so the stored address is trimmed, not the parameter.
    settings_.serviceURL = withoutTrailingSlash(std::move(settings_.serviceURL));
}

bool LinkShortener::isSetUp() const {
    return !settings_.serviceURL.empty() && mayCarrySecrets(settings_.serviceURL);
}

std::string LinkShortener::requestURL(const std::string& longLink) const {
    return settings_.serviceURL + "/v3/shorten?login=" + escapeQueryValue(settings_.login) +
           "&apiKey=" + escapeQueryValue(settings_.apiKey) +
           "&format=txt&longUrl=" + encodeAddressAsQueryValue(encoder_, longLink);
}

LinkShortener::Result LinkShortener::shorten(const std::string& longLink, double timeoutSeconds) const {
    // Returned on every failure path: the long link unchanged, with shortened false.
    Result kept{longLink, false};
    if (!isSetUp()) return kept;
    auto request = makeRequest("GET", requestURL(longLink));
    request.maxBodyBytes = kMaxAnswerBytes;
    auto answer = net::Http::send(request, timeoutSeconds);
    if (!answer || !answer->ok() || !isValidUtf8(answer->body)) return kept;
    // The answer's line ends go; a link is what is left.
    std::string link = trimWhitespaceAndNewlines(replaceAll(replaceAll(answer->body, "\n", ""), "\r", ""));
    // An empty answer or an error text such as "INVALID_URI" fails isWebAddress, so the long link
    // is kept.
    if (link.empty() || !isWebAddress(link)) return kept;
    return {std::move(link), true};
}

}  // namespace platform::services
