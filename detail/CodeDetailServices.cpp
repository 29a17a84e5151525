#include "detail/CodeDetailServices.h"

#include "detail/CodeDetailViewController.h"
#include "parsing/SBPunyCode.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Dialogs.h"

namespace tesmora {

namespace services = platform::services;

std::string CodeDetailServices::encodeAddressForQuery(const std::string& address) {
    return urlEncodeWithPunyCode(address, true, true, true);
}

std::shared_ptr<services::TesmoraSafeBrowsingLookup> CodeDetailServices::makeSafeBrowsingLookup() const {
    const ServiceSettings s = settings();
    services::SafeBrowsingSettings lookup{s.safeBrowsingLookupURL, s.safeBrowsingAPIKey, s.companionServiceURL};
    if (!lookup.isSetUp()) return nullptr;
    return std::make_shared<services::TesmoraSafeBrowsingLookup>(std::move(lookup), &encodeAddressForQuery);
}

std::optional<services::CompanionService> CodeDetailServices::companionService() const {
    services::CompanionService companion(settings().companionServiceURL, &encodeAddressForQuery);
    if (!companion.isSetUp()) return std::nullopt;
    return companion;
}

std::optional<services::LinkShortener> CodeDetailServices::linkShortener() const {
    const ServiceSettings s = settings();
    services::LinkShortener shortener({s.linkShortenerURL, s.linkShortenerLogin, s.linkShortenerAPIKey},
                                      &encodeAddressForQuery);
    if (!shortener.isSetUp()) return std::nullopt;
    return shortener;
}

void CodeDetailServices::showNotSetUpAlert(const std::string& serviceName) {
    auto alert = platform::ui::AlertView::make(
        platform::L("Error"), platform::formatString(platform::L("The %@ service is not set up."), {serviceName}),
        nullptr, platform::L("OK"));
    alert->show();
}

void CodeDetailServices::presentFacebookComposer(CodeDetailViewController& /*detail*/, const std::string& /*message*/) {
    showNotSetUpAlert("Facebook");
}

void CodeDetailServices::presentTweetComposer(CodeDetailViewController& /*detail*/, const std::string& /*tweetText*/,
                                              const std::string& /*tweetTextCount*/) {
    showNotSetUpAlert("Twitter");
}

}  // namespace tesmora
