/*
 * Builds the detail screen's service clients anew from settings() on each call, and hands each of
 * them the same query encoder. A client that reports it is not set up gives null or nothing. The
 * sharing composers come from the injected SharingComposers. presentComposer shows them over the
 * detail screen on a phone; on a tablet it goes through the delegate's presenter, after setting
 * the delegate's modal flag. The static alert helpers give the not-set-up and cannot-open
 * messages, which the detail screen also uses.
 */
#include "detail/CodeDetailServices.h"

#include "detail/CodeDetailViewController.h"
#include "detail/SharingComposers.h"
#include "parsing/SBPunyCode.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Dialogs.h"

namespace tesmora {

namespace services = platform::services;

std::string CodeDetailServices::encodeAddressForQuery(const std::string& address) {
    // The three true flags go to urlEncodeWithPunyCode as they stand. The detail screen's
    // open-outside path calls the same function with true, false, false, so the two callers ask
    // for different encodings.
    return urlEncodeWithPunyCode(address, true, true, true);
}

std::shared_ptr<services::TesmoraSafeBrowsingLookup> CodeDetailServices::makeSafeBrowsingLookup() const {
    // settings() is virtual, so a subclass can supply fixed settings. It is read once here so that
    // all three fields come from the same snapshot.
    const ServiceSettings s = settings();
    services::SafeBrowsingSettings lookup{s.safeBrowsingLookupURL, s.safeBrowsingAPIKey, s.companionServiceURL};
    // A lookup that is not set up yields null rather than a client, so callers must check before
    // use.
    if (!lookup.isSetUp()) return nullptr;
    return std::make_shared<services::TesmoraSafeBrowsingLookup>(std::move(lookup), &encodeAddressForQuery);
}

std::optional<services::CompanionService> CodeDetailServices::companionService() const {
    // Only the companion URL is read. The client is always built and then dropped if isSetUp says
    // no.
    services::CompanionService companion(settings().companionServiceURL, &encodeAddressForQuery);
    if (!companion.isSetUp()) return std::nullopt;
    return companion;
}

std::optional<services::LinkShortener> CodeDetailServices::linkShortener() const {
    return linkShortenerFor(settings());
}

// Static, so it works from any ServiceSettings value without an instance; linkShortener passes the
// current settings.
std::optional<services::LinkShortener> CodeDetailServices::linkShortenerFor(const ServiceSettings& s) {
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

std::string CodeDetailServices::cannotOpenMessage(const std::string& url) {
    // When the URL has no scheme, the whole address is named instead. For "sms:123" the message
    // names "sms:", while a bare "abc" is named as "abc".
    const std::string scheme = platform::urlScheme(url);
    return platform::formatString(platform::L("No application on this device can open %@ addresses."),
                                  {scheme.empty() ? url : scheme + ":"});
}

void CodeDetailServices::showCannotOpenAlert(const std::string& url) {
    platform::ui::AlertView::make(platform::L("Cannot Open"), cannotOpenMessage(url), nullptr, platform::L("OK"))
        ->show();
}

void CodeDetailServices::presentComposer(CodeDetailViewController& detail,
                                         const std::shared_ptr<platform::ui::ViewController>& composer) {
    // On a phone the detail screen presents the composer itself, and a failure is only logged.
    if (!detail.isIPad()) {
        auto shown = detail.presentModalViewController(composer, true);
        if (!shown) platform::log("detail: cannot show the composer: " + shown.message);
        return;
    }
    // On a tablet both the delegate and the controller it presents from are needed. If either is
    // gone, nothing is shown and nothing is logged.
    auto delegate = detail.delegate();
    auto presenter = detail.delegateViewController();
    if (!delegate || !presenter) return;
    // The delegate is told a modal view is up before the presentation starts.
    delegate->setDisplayingModalView(true);
    auto shown = presenter->presentModalViewController(composer, true);
    if (!shown) platform::log("detail: cannot show the composer: " + shown.message);
}

void CodeDetailServices::presentFacebookComposer(CodeDetailViewController& detail, const std::string& message) {
    // Without composers, or when the factory returns null, the Facebook not-set-up alert is shown
    // instead.
    auto composer = composers_ ? composers_->facebookComposer(message, nullptr, detail.isIPad()) : nullptr;
    if (!composer) {
        showNotSetUpAlert("Facebook");
        return;
    }
    presentComposer(detail, composer);
}

void CodeDetailServices::presentTweetComposer(CodeDetailViewController& detail, const std::string& tweetText,
                                              const std::string& tweetTextCount) {
    // tweetTextCount travels with the text to the composer. A missing composer gives the Twitter
    // not-set-up alert.
    auto composer =
        composers_ ? composers_->tweetComposer(tweetText, nullptr, detail.isIPad(), tweetTextCount) : nullptr;
    if (!composer) {
        showNotSetUpAlert("Twitter");
        return;
    }
    presentComposer(detail, composer);
}

}  // namespace tesmora
