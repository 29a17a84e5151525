#pragma once
// The client of the product's companion web service: resolving a venue's short identifier into
// the identifier of the venue application, preparing a wireless-network configuration profile,
// and the lookup error report of the URL safety check.
//
//   CompanionService companion(settings.companionServiceURL, encoder);
//   auto venue = companion.venueApplicationIdentifier("4b0c8d");   // blocks, 10 s at most
//   if (venue.outcome == CompanionService::Outcome::Done) open("foursquare://venues/" + venue.value);
//
// Every value that comes back is checked before the caller can put it into another address:
// an answer outside the identifier alphabet is a failed request.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/services/ServiceAddress.h"

namespace platform::services {

class CompanionService {
public:
    static constexpr double kRequestTimeoutSeconds = 10;
    static constexpr double kReportTimeoutSeconds = 8;
    // Longest venue application identifier taken from an answer.
    static constexpr std::size_t kMaxVenueIdentifierLength = 64;
    // A configuration profile identifier has exactly this many letters and digits.
    static constexpr std::size_t kProfileIdentifierLength = 32;

    enum class Outcome {
        Done,      // value holds the checked identifier
        NotFound,  // the service does not know the venue (status 400)
        Ignored,   // an answer that is not a profile identifier: nothing further is done
        Failed,    // no connection, time-out, another status, a body that is not usable text
    };
    struct Answer {
        Outcome outcome = Outcome::Failed;
        std::string value;
    };

    // `serviceURL`: scheme and host of the service (settings); empty means not set up.
    explicit CompanionService(std::string serviceURL, AddressEncoder encoder = {});

    bool isSetUp() const { return !serviceURL_.empty(); }
    // The service is reached over https (the only way a network password or an address looked
    // up is sent).
    bool isSecure() const;
    // Lets tests with fake servers send those requests over plain http to 127.0.0.1.
    static void allowLoopbackHttpForTesting(bool allow);
    const std::string& serviceURL() const { return serviceURL_; }

    // GET /foursquare/venue_hash.php?venue=... and waits. 200: the trimmed answer (which must be
    // letters, digits, "-" or "_"); 400: NotFound; anything else: Failed.
    Answer venueApplicationIdentifier(const std::string& venue, double timeoutSeconds = kRequestTimeoutSeconds) const;

    // POST /apps/wifi_config.php with "s=NAME&p=PASSWORD&h=y" (or "s=NAME&h=y" without a
    // password) and waits; only over https (Failed otherwise, nothing is sent). 200 with 32
    // letters and digits: Done; 200 with anything else: Ignored; anything else: Failed.
    Answer wifiProfile(const std::string& networkName, const std::optional<std::string>& password,
                       double timeoutSeconds = kRequestTimeoutSeconds) const;
    // The address of the profile download for an identifier that wifiProfile gave.
    std::string profileDownloadURL(const std::string& identifier) const;

    // GET /apps/gsb_api.php?r=STATUS&url=ADDRESS in the background, only over https; the answer
    // is ignored.
    void reportLookupError(int status, const std::string& address, double timeoutSeconds = kReportTimeoutSeconds) const;

private:
    std::string serviceURL_;
    AddressEncoder encoder_;
};

}  // namespace platform::services
