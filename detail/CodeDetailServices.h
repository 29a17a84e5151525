#pragma once
// What the detail screen uses of the outside services: the clients of the URL safety lookup,
// the companion service and the link shortener, made from the service settings each time they
// are asked for (so a changed setting applies to the next request), and the Facebook and
// Twitter composers. A client whose service has no address (or key) set is not made, and the
// screen then says the service is not set up; the code's other actions still work.
//
// The composers are not part of this object yet: presentFacebookComposer and
// presentTweetComposer answer with "Error" / "The %@ service is not set up." / "OK" until a
// presenter gives services that show them.
#include <memory>
#include <optional>
#include <string>

#include "core/ServiceSettings.h"
#include "platform/services/CompanionService.h"
#include "platform/services/LinkShortener.h"
#include "platform/services/TesmoraSafeBrowsingLookup.h"

namespace tesmora {

class CodeDetailViewController;

class CodeDetailServices {
public:
    virtual ~CodeDetailServices() = default;

    // The current settings (user defaults and the secret store).
    virtual ServiceSettings settings() const { return ServiceSettings::current(); }

    // A lookup client for one check, or null when the lookup service is not set up.
    std::shared_ptr<platform::services::TesmoraSafeBrowsingLookup> makeSafeBrowsingLookup() const;
    // The companion service's client, or nothing when it is not set up.
    std::optional<platform::services::CompanionService> companionService() const;
    // The link shortener's client, or nothing when it is not set up.
    std::optional<platform::services::LinkShortener> linkShortener() const;

    // The composers, given their texts (the tweet with its counter text).
    virtual void presentFacebookComposer(CodeDetailViewController& detail, const std::string& message);
    virtual void presentTweetComposer(CodeDetailViewController& detail, const std::string& tweetText,
                                      const std::string& tweetTextCount);

    // A web address as one query value: international host names in their ASCII form and
    // every other character escaped.
    static std::string encodeAddressForQuery(const std::string& address);

    // "Error" / "The %@ service is not set up." / "OK".
    static void showNotSetUpAlert(const std::string& serviceName);
};

}  // namespace tesmora
