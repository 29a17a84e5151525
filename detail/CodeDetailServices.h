#pragma once
// The detail screen's work that reaches outside services: the URL safety check started when the
// screen loads, the venue check-in and wireless-network requests of the companion service, and
// the Facebook and Twitter composers. The detail screen calls these through the object its
// presenter gave it; without one, NotSetUpCodeDetailServices answers every request with an
// alert that the service is not set up (and the safety check does nothing).
#include <memory>
#include <string>

namespace tesmora {

class CodeDetailViewController;

class CodeDetailServices {
public:
    virtual ~CodeDetailServices() = default;
    // Started from viewDidLoad for every code; decides itself whether a lookup applies.
    virtual void safeBrowsingLookup(CodeDetailViewController& detail) = 0;
    // Run 0.1 s after the loading overlay (type 8) was shown; must hide it again.
    virtual void loadFoursquareVenueHash(CodeDetailViewController& detail, const std::string& venueIdentifier) = 0;
    // Run 0.1 s after the loading overlay (type 15) was shown; must hide it again.
    virtual void prepareWIFIConnectionMobileConfig(CodeDetailViewController& detail) = 0;
    virtual void shareOnFacebook(CodeDetailViewController& detail) = 0;
    virtual void shareOnTwitter(CodeDetailViewController& detail) = 0;
};

class NotSetUpCodeDetailServices : public CodeDetailServices {
public:
    void safeBrowsingLookup(CodeDetailViewController& detail) override;
    void loadFoursquareVenueHash(CodeDetailViewController& detail, const std::string& venueIdentifier) override;
    void prepareWIFIConnectionMobileConfig(CodeDetailViewController& detail) override;
    void shareOnFacebook(CodeDetailViewController& detail) override;
    void shareOnTwitter(CodeDetailViewController& detail) override;

    // "Error" / "The %@ service is not set up." / "OK".
    static void showNotSetUpAlert(const std::string& serviceName);
};

}  // namespace tesmora
