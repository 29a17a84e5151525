#pragma once
// The client of the link-shortening service, used when a long link is shared in a short post
// (the detail screen's tweet and the browser's).
//
//   LinkShortener shortener({settings.linkShortenerURL, settings.linkShortenerLogin,
//                            settings.linkShortenerAPIKey}, encoder);
//   auto result = shortener.shorten(longLink);   // blocks, 3 s at most
//   if (result.shortened) tell the user; post(result.link);
//
// The request: GET SERVICE/v3/shorten?login=...&apiKey=...&format=txt&longUrl=... whose answer
// is the short link as plain text. The long link stays whenever the answer is not a 2xx status
// with a well-formed http or https link (no connection, time-out, an error text such as
// "INVALID_URI", an empty answer).
#include <string>

#include "platform/services/ServiceAddress.h"

namespace platform::services {

struct LinkShortenerSettings {
    std::string serviceURL;  // scheme and host (https); empty or plain http: not set up
    std::string login;
    std::string apiKey;  // a secret: sent to the service only, never logged
};

class LinkShortener {
public:
    static constexpr double kTimeoutSeconds = 3;

    struct Result {
        std::string link;        // the short link, or the long link unchanged
        bool shortened = false;  // true only for a short link from the service
    };

    explicit LinkShortener(LinkShortenerSettings settings, AddressEncoder encoder = {});

    // An address reached over https (the key and the link never travel in the clear).
    bool isSetUp() const;
    // Asks the service for a short form of the link and waits for it.
    Result shorten(const std::string& longLink, double timeoutSeconds = kTimeoutSeconds) const;
    // The request's address (for tests).
    std::string requestURL(const std::string& longLink) const;

private:
    LinkShortenerSettings settings_;
    AddressEncoder encoder_;
};

}  // namespace platform::services
