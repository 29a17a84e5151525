/*
 * Makes the Facebook and tweet composers for a sharing screen and adapts them, together with the
 * link shortener, to the browser's sharing interface. Each composer call first checks that its
 * service is set up: Facebook through the session host's client, the tweet service through
 * settings read from settings_ at every call. A tablet composer gets its title and is wrapped in a
 * tinted form-sheet navigation controller, which it holds weakly so installButtons can reach the
 * visible item; the phone composer is returned bare. ComposerBrowserSharing only forwards,
 * answering false or null when it has no SharingComposers.
 */
#include "detail/SharingComposers.h"

#include "core/Keys.h"
#include "detail/CodeDetailServices.h"
#include "detail/TesmoraTwitterViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"
#include "platform/media/Image.h"
#include "platform/ui/Containers.h"

namespace tesmora {

namespace ui = platform::ui;
namespace services = platform::services;

namespace {

// The tablet's composer inside its titled, tinted navigation controller; the phone's as it is.
std::shared_ptr<ui::ViewController> readyToPresent(const std::shared_ptr<SharingComposerViewController>& composer,
                                                   const std::string& title, platform::Color tint) {
    // The phone composer is presented as it is; only the tablet one is titled and wrapped.
    if (!composer->isIPad()) return composer;
    composer->setTitle(title);
    auto nav = ui::NavigationController::withRoot(composer);
    nav->navigationBar()->setTintColor(tint);
    nav->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    // The composer holds the controller weakly because the controller owns it; the returned
    // pointer is what keeps both alive until presentation.
    composer->setNavigationController(nav);
    return nav;
}

}  // namespace

SharingComposers::SharingComposers(std::shared_ptr<FacebookSessionHost> facebook,
                                   std::function<ServiceSettings()> settings)
    : facebook_(std::move(facebook)), settings_(std::move(settings)) {}

services::TwitterLoginKeys SharingComposers::twitterLoginKeys() {
    return {kTwitterUsernameKey, kTwitterTokenUsernameKey, kTwitterTokenKeyPrefix};
}

services::TwitterSettings SharingComposers::twitterSettings(const ServiceSettings& settings) {
    services::TwitterSettings s;
    s.consumerKey = settings.twitterConsumerKey;
    s.consumerSecret = settings.twitterConsumerSecret;
    s.apiBase = settings.twitterAPIBase;
    s.uploadBase = settings.twitterUploadBase;
    s.accessTokenURL = settings.twitterAccessTokenURL;
    s.clientURL = settings.productPageURL;
    s.keys = twitterLoginKeys();
    return s;
}

bool SharingComposers::hasFacebookComposer() const {
    // A null host, a null client or a client that is not set up all mean no Facebook composer.
    auto client = facebook_ ? facebook_->socialNetworkClient() : nullptr;
    return client && client->isSetUp();
}

bool SharingComposers::hasTweetComposer() const {
    // settings_ is called at each check, so changed settings take effect without rebuilding this
    // object.
    return services::TesmoraTwitter::isSetUpWith(twitterSettings(settings_()));
}

std::shared_ptr<ui::ViewController> SharingComposers::facebookComposer(const std::string& message,
                                                                       const std::shared_ptr<platform::Image>& picture,
                                                                       bool iPad) const {
    // Returning null lets the calling screen report that the service is not set up.
    if (!hasFacebookComposer()) return nullptr;
    std::shared_ptr<TesmoraFacebookViewController> composer;
    if (iPad)
        composer = std::make_shared<TesmoraFacebookViewController_iPad>(facebook_);
    else
        composer = std::make_shared<TesmoraFacebookViewController_iPhone>(facebook_);
    // Picture and message exclude each other: with a picture the message is dropped and the
    // composer works in image mode; without one the message is posted as a status.
    if (picture)
        composer->setCodeImage(picture);
    else
        composer->setMessage(message);
    return readyToPresent(composer, "facebook", TesmoraFacebookViewController::kBarTint);
}

std::shared_ptr<ui::ViewController> SharingComposers::tweetComposer(
    const std::string& text, const std::shared_ptr<platform::Image>& picture, bool iPad,
    const std::optional<std::string>& counterText) const {
    // The same settings are checked and then moved into the composer, so the check and the
    // composer cannot disagree.
    auto settings = twitterSettings(settings_());
    if (!services::TesmoraTwitter::isSetUpWith(settings)) return nullptr;
    std::shared_ptr<TesmoraTwitterViewController> composer;
    if (iPad)
        composer = std::make_shared<TesmoraTwitterViewController_iPad>(std::move(settings));
    else
        composer = std::make_shared<TesmoraTwitterViewController_iPhone>(std::move(settings));
    composer->setTweetText(text);
    // Without a caller's counter text the length is counted: "héllo" is 5 UTF-16 units and the
    // counter shows "5".
    composer->setTweetTextCount(
        counterText ? *counterText : platform::formatString("%i", {static_cast<int>(platform::utf16Length(text))}));
    // A null picture is passed on as it is.
    composer->setCodeImage(picture);
    return readyToPresent(composer, "Twitter", TesmoraTwitterViewController::kBarTint);
}

ComposerBrowserSharing::ComposerBrowserSharing(std::shared_ptr<SharingComposers> composers,
                                               std::function<ServiceSettings()> settings)
    : composers_(std::move(composers)), settings_(std::move(settings)) {}

std::optional<std::string> ComposerBrowserSharing::shortenLink(const std::string& longLink) {
    // The shortener is looked up from the current settings for each link; when none is configured
    // the result is nullopt.
    auto shortener = CodeDetailServices::linkShortenerFor(settings_());
    if (!shortener) return std::nullopt;
    auto result = shortener->shorten(longLink);
    // A call that did not shorten gives nullopt instead of the long link, which leaves the
    // fallback to the caller.
    if (!result.shortened) return std::nullopt;
    return result.link;
}

bool ComposerBrowserSharing::hasFacebookComposer() const {
    return composers_ && composers_->hasFacebookComposer();
}

bool ComposerBrowserSharing::hasTweetComposer() const {
    return composers_ && composers_->hasTweetComposer();
}

std::shared_ptr<ui::ViewController> ComposerBrowserSharing::facebookComposer(const std::string& message, bool iPad) {
    // The browser shares no picture, so both composers get null and Facebook works in status mode.
    return composers_ ? composers_->facebookComposer(message, nullptr, iPad) : nullptr;
}

std::shared_ptr<ui::ViewController> ComposerBrowserSharing::tweetComposer(const std::string& tweet, bool iPad) {
    return composers_ ? composers_->tweetComposer(tweet, nullptr, iPad) : nullptr;
}

}  // namespace tesmora
