/*
 * Sends the companion service's requests and checks each answer before returning it. Each method
 * first checks isSetUp and builds a request on the service address, which has no trailing slash.
 * It caps the answer body at kMaxAnswerBytes, then either waits with net::Http::send or starts the
 * request without waiting with net::Http::start. The two requests that carry a network password or
 * a looked-up address also require isSecure. isSecure defers to mayCarrySecrets, so the loopback
 * switch for tests is the same flag the login code uses.
 */
#include "platform/services/CompanionService.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/Http.h"
#include "platform/services/ServiceLogin.h"

namespace platform::services {

namespace {

// Fills in only the method and the URL; callers add headers, the body and the body cap afterwards.
net::Request makeRequest(const char* method, std::string url) {
    net::Request r;
    r.method = method;
    r.url = std::move(url);
    return r;
}

// Answers of the service are short texts; anything longer is not one of them.
constexpr std::size_t kMaxAnswerBytes = 4096;

// Stricter than isServiceToken, because "-" and "_" fail. The empty text passes, so the profile
// check also compares the length with kProfileIdentifierLength.
bool isLettersAndDigits(std::string_view text) {
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

void CompanionService::allowLoopbackHttpForTesting(bool allow) {
    allowLoopbackHttpLoginsForTesting(allow);
}

bool CompanionService::isSecure() const {
    return mayCarrySecrets(serviceURL_);
}

CompanionService::CompanionService(std::string serviceURL, AddressEncoder encoder)
    : serviceURL_(withoutTrailingSlash(std::move(serviceURL))), encoder_(std::move(encoder)) {}

CompanionService::Answer CompanionService::venueApplicationIdentifier(const std::string& venue,
                                                                      double timeoutSeconds) const {
    // Outcome::Failed is the default of Answer, so a bare {} returns a failed answer.
    if (!isSetUp()) return {};
    auto request = makeRequest("GET", serviceURL_ + "/foursquare/venue_hash.php?venue=" + escapeQueryValue(venue));
    request.maxBodyBytes = kMaxAnswerBytes;
    auto answer = net::Http::send(request, timeoutSeconds);
    // A status of 0 is treated like no answer at all and gives Failed.
    if (!answer || answer->status == 0) return {};
    // Only 400 maps to NotFound; any other status but 200 falls through to Failed below.
    if (answer->status == 400) return {Outcome::NotFound, {}};
    if (answer->status != 200 || !isValidUtf8(answer->body)) return {};
    std::string identifier = trimWhitespaceAndNewlines(answer->body);
    // The identifier may later go into another address, so only letters, digits, "-" and "_" pass,
    // up to kMaxVenueIdentifierLength; anything else is Failed, not NotFound.
    if (!isServiceToken(identifier, kMaxVenueIdentifierLength)) {
        log("companion service: the venue answer is not an identifier");
        return {};
    }
    return {Outcome::Done, std::move(identifier)};
}

CompanionService::Answer CompanionService::wifiProfile(const std::string& networkName,
                                                       const std::optional<std::string>& password,
                                                       double timeoutSeconds) const {
    // The body carries the network's password: never over a connection that is not encrypted.
    if (!isSetUp() || !isSecure()) return {};
    auto request = makeRequest("POST", serviceURL_ + "/apps/wifi_config.php");
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"});
    // Each field is escaped separately. Without a password the "p" field is left out entirely, so
    // the body is "s=NAME&h=y".
    request.body = "s=" + escapeQueryValue(networkName);
    if (password) request.body += "&p=" + escapeQueryValue(*password);
    request.body += "&h=y";
    request.maxBodyBytes = kMaxAnswerBytes;
    auto answer = net::Http::send(request, timeoutSeconds);
    if (!answer || answer->status != 200 || !isValidUtf8(answer->body)) return {};
    std::string identifier = trimWhitespaceAndNewlines(answer->body);
    // A 200 whose body is the wrong shape gives Ignored rather than Failed, so callers can tell a
    // service that answered without a profile from a request that failed.
    if (identifier.size() != kProfileIdentifierLength || !isLettersAndDigits(identifier)) {
        log("companion service: the profile answer is not an identifier");
        return {Outcome::Ignored, {}};
    }
    return {Outcome::Done, std::move(identifier)};
}

std::string CompanionService::profileDownloadURL(const std::string& identifier) const {
    // The identifier is appended without escaping. A Done value of wifiProfile is 32 letters and
    // digits and needs none.
    return serviceURL_ + "/apps/wifi/" + identifier + ".mobileconfig";
}

void CompanionService::reportLookupError(int status, const std::string& address, double timeoutSeconds) const {
    // The report carries the address looked up: never over a connection that is not encrypted.
    if (!isSetUp() || !isSecure()) return;
    // The address goes through the application's encoder when that yields one escaped query value,
    // and through escapeQueryValue otherwise; the status is plain decimal.
    auto request = makeRequest("GET", serviceURL_ + "/apps/gsb_api.php?r=" + std::to_string(status) +
                                          "&url=" + encodeAddressAsQueryValue(encoder_, address));
    request.maxBodyBytes = kMaxAnswerBytes;
    // Started without a completion, so the answer and any failure are dropped and the call returns
    // at once.
    net::Http::start(std::move(request), timeoutSeconds, {});
}

}  // namespace platform::services
