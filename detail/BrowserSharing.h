#pragma once
// What the browser's sharing needs from outside: the link-shortening service and the Facebook
// and tweet composers. The browser asks a BrowserSharingServices object; the default one has
// none of them set up (no shortening; each composer's entry shows "The %@ service is not set
// up."). The application installs one whose operations reach the real clients once they exist
// (hasFacebookComposer / hasTweetComposer answer true for those).
//
// To plug in:
//   shortenLink        the link-shortening request (GET linkShortenerURL + "/v3/shorten" with
//                      login, apiKey, format=txt and longUrl, the long link encoded with
//                      urlEncodeWithPunyCode(link, true, true, true); 3-second time-out): the
//                      answer's body decoded as UTF-8, or nothing when no body came back.
//   facebookComposer   the Facebook composer holding the message, ready to be presented by the
//                      browser: on the phone the phone composer itself, on the tablet the tablet
//                      composer inside a navigation controller titled "facebook" (bar tint red
//                      0.224, green 0.345, blue 0.596) that the composer was given.
//   tweetComposer      likewise with the tweet text and its length as the counter text; tablet
//                      title "Twitter", bar tint red 0.416, green 0.635, blue 0.733.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class ViewController;
}

namespace tesmora {

class BrowserSharingServices {
public:
    virtual ~BrowserSharingServices() = default;
    // The shortening service's answer for the long link; nothing without an answer.
    virtual std::optional<std::string> shortenLink(const std::string& /*longLink*/) { return std::nullopt; }
    // Whether the composers exist; the browser shows "The %@ service is not set up." for those
    // that do not.
    virtual bool hasFacebookComposer() const { return false; }
    virtual bool hasTweetComposer() const { return false; }
    // The composers, ready to present.
    virtual std::shared_ptr<platform::ui::ViewController> facebookComposer(const std::string& /*message*/,
                                                                           bool /*iPad*/) {
        return nullptr;
    }
    virtual std::shared_ptr<platform::ui::ViewController> tweetComposer(const std::string& /*tweet*/, bool /*iPad*/) {
        return nullptr;
    }
};

// The tweet for a page's link: a link longer than 60 characters is shortened first (the
// service's answer, line ends removed, replaces it unless it is empty or "INVALID_URI"); then the tweet
// is the link followed by two line feeds and "#Tesmora ", or the link alone when it is longer
// than 129 characters; a tweet longer than 140 characters becomes its first 137 and "...".
// Lengths count UTF-16 units.
struct BrowserTweet {
    std::string text;
    bool shortened = false;  // the shortened link replaced the long one
};
BrowserTweet browserTweetText(const std::string& link,
                              const std::function<std::optional<std::string>(const std::string&)>& shorten);

}  // namespace tesmora
