#include "detail/CodeDetailServices.h"

#include "detail/CodeDetailViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Dialogs.h"

namespace tesmora {

void NotSetUpCodeDetailServices::showNotSetUpAlert(const std::string& serviceName) {
    auto alert = platform::ui::AlertView::make(
        platform::L("Error"), platform::formatString(platform::L("The %@ service is not set up."), {serviceName}),
        nullptr, platform::L("OK"));
    alert->show();
}

void NotSetUpCodeDetailServices::safeBrowsingLookup(CodeDetailViewController& /*detail*/) {}

void NotSetUpCodeDetailServices::loadFoursquareVenueHash(CodeDetailViewController& detail,
                                                         const std::string& /*venueIdentifier*/) {
    detail.toggleLoadingViewDisplay(false, toInt(CodeActionConstant::FoursquareCheckIn));
    showNotSetUpAlert("Foursquare");
}

void NotSetUpCodeDetailServices::prepareWIFIConnectionMobileConfig(CodeDetailViewController& detail) {
    detail.toggleLoadingViewDisplay(false, toInt(CodeActionConstant::ConnectWiFi));
    showNotSetUpAlert(platform::L("Wi-Fi configuration"));
}

void NotSetUpCodeDetailServices::shareOnFacebook(CodeDetailViewController& /*detail*/) {
    showNotSetUpAlert("Facebook");
}

void NotSetUpCodeDetailServices::shareOnTwitter(CodeDetailViewController& /*detail*/) {
    showNotSetUpAlert("Twitter");
}

}  // namespace tesmora
