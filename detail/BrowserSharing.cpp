#include "detail/BrowserSharing.h"

#include "detail/ShareTexts.h"
#include "platform/foundation/Text.h"

namespace tesmora {

BrowserTweet browserTweetText(const std::string& link,
                              const std::function<std::optional<std::string>(const std::string&)>& shorten) {
    BrowserTweet out;
    std::string text = link;
    if (platform::utf16Length(text) > ShareTexts::kShortenLongerThan && shorten) {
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
    out.text =
        ShareTexts::limitTweet(platform::utf16Length(text) > ShareTexts::kHashtagUpTo ? text : text + "\n\n#Tesmora ");
    return out;
}

}  // namespace tesmora
