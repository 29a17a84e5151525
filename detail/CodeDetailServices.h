#pragma once
// What the detail screen uses of the outside services: the clients of the URL safety lookup,
// the companion service and the link shortener, made from the service settings each time they
// are asked for (so a changed setting applies to the next request), and the Facebook and
// Twitter composers. A client whose service has no address (or key) set is not made, and the
// screen then says the service is not set up; the code's other actions still work.
//
// The composers come from the SharingComposers the application gives (setComposers): the
// phone's composer is presented by the detail screen, the tablet's (in its navigation controller,
// as a form sheet) by the screen's delegate after its displayingModalView flag was set. Without
// them, or while a service is not set up, the screen answers "Error" / "The %@ service is not set
// up." / "OK".
#include <memory>
#include <optional>
#include <string>

#include "core/ServiceSettings.h"
#include "platform/services/CompanionService.h"
#include "platform/services/LinkShortener.h"
#include "platform/services/TesmoraSafeBrowsingLookup.h"

namespace platform::ui {
class ViewController;
}

namespace tesmora {

class CodeDetailViewController;
class SharingComposers;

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
    static std::optional<platform::services::LinkShortener> linkShortenerFor(const ServiceSettings& settings);

    // The composers (none: neither service is set up).
    const std::shared_ptr<SharingComposers>& composers() const { return composers_; }
    void setComposers(std::shared_ptr<SharingComposers> composers) { composers_ = std::move(composers); }

    // The composers, given their texts (the tweet with its counter text).
    virtual void presentFacebookComposer(CodeDetailViewController& detail, const std::string& message);
    virtual void presentTweetComposer(CodeDetailViewController& detail, const std::string& tweetText,
                                      const std::string& tweetTextCount);

    // A web address as one query value: international host names in their ASCII form and
    // every other character escaped.
    static std::string encodeAddressForQuery(const std::string& address);

    // "Error" / "The %@ service is not set up." / "OK".
    static void showNotSetUpAlert(const std::string& serviceName);
    // The message of "Cannot Open" for an address no program on the device opens, and that
    // alert with "OK".
    static std::string cannotOpenMessage(const std::string& url);
    static void showCannotOpenAlert(const std::string& url);

private:
    // Presents a composer over the detail screen (phone) or through its delegate (tablet).
    static void presentComposer(CodeDetailViewController& detail,
                                const std::shared_ptr<platform::ui::ViewController>& composer);

    std::shared_ptr<SharingComposers> composers_;
};

}  // namespace tesmora
