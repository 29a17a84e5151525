#include "detail/BrowserSharing.h"

#include "platform/foundation/Text.h"

namespace tesmora {

BrowserTweet browserTweetText(const std::string& link,
                              const std::function<std::optional<std::string>(const std::string&)>& shorten) {
    BrowserTweet out;
    std::string text = link;
    if (platform::utf16Length(text) > 60 && shorten) {
        if (auto answer = shorten(text)) {
            // The service ends its answer with a line feed: "INVALID_URI" and an empty answer
            // are recognised without it, and keep the long link.
            std::string shortLink;
            for (char c : *answer)
                if (c != '\n' && c != '\r') shortLink += c;
            if (!shortLink.empty() && shortLink != "INVALID_URI") {
                text = shortLink;
                out.shortened = true;
            }
        }
    }
    std::string tweet = platform::utf16Length(text) > 129 ? text : text + "\n\n#Tesmora ";
    if (platform::utf16Length(tweet) > 140) tweet = platform::utf16Prefix(tweet, 137) + "...";
    out.text = tweet;
    return out;
}

}  // namespace tesmora
