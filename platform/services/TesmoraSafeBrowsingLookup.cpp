/*
 * Finds out whether a web address is on the lookup service's malware or phishing lists.
 * safeBrowsingLookupForURLString sends a HEAD request, and headFinished builds a GET from the
 * address the HEAD request finally reached. lookupFinished turns that GET's status and body into
 * one outcome, and finish delivers it to the weakly held delegate. connection_ holds whichever of
 * the two requests is running, and running_ and checkURLString_ track the lookup from its start
 * until finish. Each network callback holds only a weak reference, so a destroyed lookup gets no
 * callbacks.
 */
#include "platform/services/TesmoraSafeBrowsingLookup.h"

#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/services/CompanionService.h"
#include "platform/services/ServiceLogin.h"

namespace platform::services {

namespace {

net::Request makeRequest(const char* method, std::string url) {
    net::Request r;
    r.method = method;
    r.url = std::move(url);
    return r;
}

void setIndicator(bool on) {
    Application::shared().setNetworkActivityIndicatorVisible(on);
}

// The answer names the lists the address is on; anything longer is not such an answer.
constexpr std::size_t kMaxAnswerBytes = 4096;

}  // namespace

// mayCarrySecrets decides whether the key may go to lookupURL; the companion address is not part
// of this check.
bool SafeBrowsingSettings::isSetUp() const {
    return !lookupURL.empty() && !apiKey.empty() && mayCarrySecrets(lookupURL);
}

TesmoraSafeBrowsingLookup::TesmoraSafeBrowsingLookup(SafeBrowsingSettings settings, AddressEncoder encoder)
    : settings_(std::move(settings)), encoder_(std::move(encoder)) {
    // The trailing slash is dropped because lookupAddress appends "/safebrowsing/..." to this
    // value.
    settings_.lookupURL = withoutTrailingSlash(std::move(settings_.lookupURL));
}

TesmoraSafeBrowsingLookup::~TesmoraSafeBrowsingLookup() {
    // The indicator is turned off only when a lookup had turned it on and has not yet reached
    // finish.
    if (running_) setIndicator(false);
    delegate_.reset();
    if (connection_) connection_->cancel();
}

void TesmoraSafeBrowsingLookup::track(const std::string& action) const {
    // Each event has the fixed category, an empty label and the value 0; only the action varies.
    AnalyticsTracker::shared().trackEvent(kAnalyticsCategory, action, "", 0);
}

// The prefix is measured in UTF-16 units for the limit but in bytes for the cut, because lookupURL
// may hold non-ASCII characters. For example, a prefix of 100 units leaves 1968 characters for the
// escaped address.
std::optional<std::string> TesmoraSafeBrowsingLookup::lookupAddress(const std::string& finalAddress) const {
    const std::string prefix = settings_.lookupURL +
                               "/safebrowsing/api/lookup?client=api&apikey=" + escapeQueryValue(settings_.apiKey) +
                               "&appver=1.0&pver=3.0&url=";
    const std::string address = prefix + encodeAddressAsQueryValue(encoder_, finalAddress);
    if (utf16Length(address) <= kMaxLookupAddressLength) return address;
    // The looked-up part is ASCII (escaped), so its characters are bytes.
    const std::size_t prefixLength = utf16Length(prefix);
    // The prefix alone uses up the limit, so no character of the address could be sent.
    if (prefixLength >= kMaxLookupAddressLength) return std::nullopt;
    std::size_t cut = prefix.size() + (kMaxLookupAddressLength - prefixLength);
    // Never inside an escape: a "%" in one of the last two places starts one that would be cut.
    for (std::size_t back = 1; back <= 2 && back <= cut - prefix.size(); ++back)
        if (address[cut - back] == '%') {
            cut -= back;
            break;
        }
    // The cut removed every character of the address, which is the "nothing fits" case.
    if (cut <= prefix.size()) return std::nullopt;
    return address.substr(0, cut);
}

void TesmoraSafeBrowsingLookup::safeBrowsingLookupForURLString(const std::string& urlString) {
    // A second call while a lookup runs is ignored and gets no outcome of its own.
    if (running_) return;
    if (!settings_.isSetUp()) {
        // Never asked without https: the outcome is "no information", as for a failed request.
        std::weak_ptr<TesmoraSafeBrowsingLookup> weak = weak_from_this();
        // Setting running_ and the indicator here matches what finish undoes. Posting the outcome
        // means it still arrives on the main run loop after this call returns, as a real lookup's
        // would.
        running_ = true;
        setIndicator(true);
        RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->finish(NoInformation, std::nullopt);
        });
        return;
    }
    running_ = true;
    setIndicator(true);
    auto head = makeRequest("HEAD", urlString);
    head.maxRedirects = kMaxRedirects;
    // The HEAD request only resolves redirections; the lookup service is never given the
    // unresolved address.
    head.publicAddressesOnly = true;
    std::weak_ptr<TesmoraSafeBrowsingLookup> weak = weak_from_this();
    connection_ = net::Http::start(std::move(head), settings_.timeoutSeconds, [weak](Expected<net::Response> answer) {
        if (auto self = weak.lock()) self->headFinished(std::move(answer));
    });
}

void TesmoraSafeBrowsingLookup::headFinished(Expected<net::Response> answer) {
    // This keeps the object alive through finish, whose delegate may release the last outside
    // reference.
    auto keep = shared_from_this();
    connection_.reset();
    // The HEAD answer's status is not examined: only the address it was reached at.
    if (!answer || answer->effectiveUrl.empty()) {
        finish(NoInformation, std::nullopt);
        return;
    }
    // Set here so that checkURLString() reports the resolved address while the second request
    // runs.
    checkURLString_ = answer->effectiveUrl;
    auto address = lookupAddress(*checkURLString_);
    if (!address) {
        finish(NoInformation, std::nullopt);
        return;
    }
    checkingSafeBrowsingStatus_ = true;
    auto lookup = makeRequest("GET", *address);
    lookup.maxBodyBytes = kMaxAnswerBytes;
    std::weak_ptr<TesmoraSafeBrowsingLookup> weak = weak_from_this();
    connection_ = net::Http::start(std::move(lookup), settings_.timeoutSeconds, [weak](Expected<net::Response> r) {
        if (auto self = weak.lock()) self->lookupFinished(std::move(r));
    });
}

void TesmoraSafeBrowsingLookup::lookupFinished(Expected<net::Response> answer) {
    auto keep = shared_from_this();
    connection_.reset();
    checkingSafeBrowsingStatus_ = false;
    // A copy, because finish clears checkURLString_ before the delegate is told.
    const std::optional<std::string> finalAddress = checkURLString_;
    if (!answer) {
        // A failed request: no event, no report.
        finish(NoInformation, std::nullopt);
        return;
    }
    const int status = answer->status;
    // A 204 answer means the address is on no list, and it is the only status counted as clean.
    if (status == 204) {
        track("Clean URL");
        finish(Clean, finalAddress);
        return;
    }
    if (status != 200) {
        track(formatString("Lookup error: %i", {status}));
        finish(NoInformation, std::nullopt);
        // This runs after finish has called the delegate. It still reads settings_ and encoder_
        // safely because keep holds the object.
        CompanionService(settings_.companionServiceURL, encoder_)
            .reportLookupError(status, finalAddress.value_or(""), settings_.timeoutSeconds);
        return;
    }
    // A body that is not UTF-8 text names neither list.
    const std::string body = isValidUtf8(answer->body) ? toLower(answer->body) : std::string();
    const bool malware = body.find("malware") != std::string::npos;
    const bool phishing = body.find("phishing") != std::string::npos;
    if (malware && phishing) {
        track("Malware and phishing URL");
        finish(MalwareAndPhishing, finalAddress);
    } else if (malware) {
        track("Malware URL");
        finish(Malware, finalAddress);
    } else if (phishing) {
        track("Phishing URL");
        finish(Phishing, finalAddress);
    } else {
        // A 200 answer naming neither list still delivers the resolved address, unlike the failure
        // cases.
        finish(NoInformation, finalAddress);
    }
}

void TesmoraSafeBrowsingLookup::finish(int outcome, const std::optional<std::string>& address) {
    // The state is reset before the delegate is told, so inside the callback isRunning() is false
    // and checkURLString() is empty.
    setIndicator(false);
    running_ = false;
    checkURLString_.reset();
    const std::optional<std::string> delivered = address;  // a copy: the delegate may let this object go
    if (auto d = delegate_.lock()) d->lookupDidCompleteQueryWithType(outcome, delivered);
}

}  // namespace platform::services
