#pragma once
// Makes the Facebook and tweet composers ready to present, for every screen that shares: on the
// phone the phone composer itself (presented modally); on the tablet the tablet composer at the
// root of a navigation controller titled "facebook" (bar tint red 0.224, green 0.345, blue
// 0.596) or "Twitter" (red 0.416, green 0.635, blue 0.733) that the composer was given, shown
// as a form sheet. A composer whose service is not set up (empty settings, or addresses that are
// not https) is not made, and the asking screen says "The %@ service is not set up.".
//
// ComposerBrowserSharing gives the in-app browser these composers and the link shortener.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/ServiceSettings.h"
#include "detail/BrowserSharing.h"
#include "detail/TesmoraFacebookViewController.h"
#include "platform/services/TesmoraTwitter.h"

namespace platform {
class Image;
}
namespace platform::ui {
class ViewController;
}

namespace tesmora {

class SharingComposers {
public:
    // `facebook` (may be null: Facebook is not set up); `settings` gives the current service
    // settings at each use (by default those of the user defaults and the secret store).
    explicit SharingComposers(std::shared_ptr<FacebookSessionHost> facebook,
                              std::function<ServiceSettings()> settings = &ServiceSettings::current);

    bool hasFacebookComposer() const;
    bool hasTweetComposer() const;

    // The composer for a message (status mode) or a picture (image mode), ready to present;
    // null when Facebook is not set up.
    std::shared_ptr<platform::ui::ViewController> facebookComposer(const std::string& message,
                                                                   const std::shared_ptr<platform::Image>& picture,
                                                                   bool iPad) const;
    // The composer for a tweet text and an optional picture; its counter starts with the counter
    // text given, else the text's length in UTF-16 units. Null when the micro-blogging service
    // is not set up.
    std::shared_ptr<platform::ui::ViewController> tweetComposer(
        const std::string& text, const std::shared_ptr<platform::Image>& picture, bool iPad,
        const std::optional<std::string>& counterText = std::nullopt) const;

    // The micro-blogging client's settings and where it keeps the login.
    static platform::services::TwitterSettings twitterSettings(const ServiceSettings& settings);
    static platform::services::TwitterLoginKeys twitterLoginKeys();

private:
    std::shared_ptr<FacebookSessionHost> facebook_;
    std::function<ServiceSettings()> settings_;
};

// The browser's link shortener (the service of the settings, asked for each link) and composers.
class ComposerBrowserSharing : public BrowserSharingServices {
public:
    ComposerBrowserSharing(std::shared_ptr<SharingComposers> composers,
                           std::function<ServiceSettings()> settings = &ServiceSettings::current);
    // The short link, or nothing when the service is not set up or gave none.
    std::optional<std::string> shortenLink(const std::string& longLink) override;
    bool hasFacebookComposer() const override;
    bool hasTweetComposer() const override;
    std::shared_ptr<platform::ui::ViewController> facebookComposer(const std::string& message, bool iPad) override;
    std::shared_ptr<platform::ui::ViewController> tweetComposer(const std::string& tweet, bool iPad) override;

private:
    std::shared_ptr<SharingComposers> composers_;
    std::function<ServiceSettings()> settings_;
};

}  // namespace tesmora
