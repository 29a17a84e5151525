// The detail screen's requests to the companion service (venue check-in, wireless-network
// profile) and its Facebook and Twitter hand-offs with their texts.
#include "detail/CodeDetailViewController.h"
#include "detail/ShareTexts.h"
#include "parsing/CodeParser.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

namespace tesmora {

using platform::L;
using platform::services::CompanionService;

namespace {

// A venue identifier of this many characters is already the venue application's.
constexpr std::size_t kApplicationVenueIdentifierLength = 24;

// Appends the identifier unescaped after the fixed venues path of the venue application's scheme.
std::string venueApplicationURL(const std::string& identifier) {
    return "foursquare://venues/" + identifier;
}

// The watch-page prefix when none is set: the parser's own watch-page host.
std::string defaultVideoWatchURLPrefix() {
    return "http://" + CodeParserHosts{}.videoWatchPageHost + "/watch?v=";
}

}  // namespace

// Runs after venueCheckIn's short delay, with the loading overlay showing. Every path hides the
// overlay before it opens anything or alerts. keep holds the screen alive across the companion
// request, which returns its answer directly.
void CodeDetailViewController::loadFoursquareVenueHash(const std::string& venueIdentifier) {
    auto keep = shared_from_this();
    const int overlay = toInt(CodeActionConstant::FoursquareCheckIn);
    // Length is counted in UTF-16 units. An identifier of exactly 24 skips the companion service
    // and is opened as it is.
    if (platform::utf16Length(venueIdentifier) == kApplicationVenueIdentifierLength) {
        toggleLoadingViewDisplay(false, overlay);
        platform::Application::shared().openURL(venueApplicationURL(venueIdentifier));
        return;
    }
    auto companion = services()->companionService();
    if (!companion) {
        toggleLoadingViewDisplay(false, overlay);
        CodeDetailServices::showNotSetUpAlert("Foursquare");
        return;
    }
    const auto answer = companion->venueApplicationIdentifier(venueIdentifier);
    toggleLoadingViewDisplay(false, overlay);
    // Done opens the venue URL built from the returned value. NotFound and every other outcome
    // each give their own error alert.
    switch (answer.outcome) {
    case CompanionService::Outcome::Done:
        platform::Application::shared().openURL(venueApplicationURL(answer.value));
        break;
    case CompanionService::Outcome::NotFound:
        showAlert(L("Error"), L("Venue does not exist. It's likely that the QR Code was not created properly. The "
                                "Foursquare app will not be called."));
        break;
    default:
        showAlert(L("Error"), L("Could not connect to the Foursquare site to prepare the venue URL to pass to the "
                                "Foursquare app. Please try again later."));
        break;
    }
}

// Reached through afterShortDelay from the ConnectWiFi action, with its overlay already showing.
void CodeDetailViewController::prepareWIFIConnectionMobileConfig() {
    auto keep = shared_from_this();
    const int overlay = toInt(CodeActionConstant::ConnectWiFi);
    auto companion = services()->companionService();
    // The request carries the network's password: only a service reached over https is used.
    if (!companion || !companion->isSecure()) {
        // Only a client that exists but lacks https is logged; a missing client just shows the
        // alert.
        if (companion) platform::log("companion service: the Wi-Fi profile request needs an https address");
        toggleLoadingViewDisplay(false, overlay);
        CodeDetailServices::showNotSetUpAlert(L("Wi-Fi configuration"));
        return;
    }
    std::optional<std::string> password;
    // The password is the fourth value when present, otherwise nullopt is sent. The network name
    // is the second value, or empty if absent.
    if (codeValues_.size() >= 4) password = codeValues_[3];
    const auto answer = companion->wifiProfile(valueAt(1), password);
    toggleLoadingViewDisplay(false, overlay);
    switch (answer.outcome) {
    case CompanionService::Outcome::Done:
        // The same client turns the answer's value into a download address, which is opened
        // outside the application.
        platform::Application::shared().openURL(companion->profileDownloadURL(answer.value));
        break;
    // Ignored ends silently, without an alert.
    case CompanionService::Outcome::Ignored: break;
    default:
        showAlert(L("Error"), L("Could not prepare the configuration for Wi-Fi connection. The preparation requires "
                                "your device to have an active cellular data connection. Please try again later."));
        break;
    }
}

void CodeDetailViewController::shareOnFacebook() {
    auto keep = shared_from_this();
    services()->presentFacebookComposer(*this, ShareTexts::postText(codeType_, codeValues_));
}

// Reads the watch-page prefix from settings and falls back to the parser's default when it is
// empty. ShareTexts then builds the tweet. When a shortener is set up, each link ShareTexts passes
// to the callback is shortened. An information alert is raised for every link that was actually
// shortened.
std::string CodeDetailViewController::tweetTextForSharing() {
    auto services = this->services();
    std::string prefix = services->settings().videoWatchURLPrefix;
    if (prefix.empty()) prefix = defaultVideoWatchURLPrefix();
    const auto source = ShareTexts::tweetSource(codeType_, codeValues_, prefix);
    auto shortener = services->linkShortener();
    ShareTexts::Shortener shorten;
    if (shortener) {
        // The lambda captures the local shortener and this by reference, so it is only valid
        // during this call.
        shorten = [&shortener, this](const std::string& link) {
            auto result = shortener->shorten(link);
            if (result.shortened)
                showAlert(L("Information"), L("The URL has been shortened for better Twitter compatibility."));
            return result.link;
        };
    }
    // The danger flag from the safety lookup goes into the text builder together with the source
    // text.
    return ShareTexts::tweetText(source.text, source.asIs, dangerousURLDetected_, shorten);
}

void CodeDetailViewController::shareOnTwitter() {
    auto keep = shared_from_this();
    const std::string tweet = tweetTextForSharing();
    // The counter text is derived from the final tweet, after any shortening.
    services()->presentTweetComposer(*this, tweet, ShareTexts::tweetCounterText(tweet));
}

}  // namespace tesmora
