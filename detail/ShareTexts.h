#pragma once
// The texts a code is shared with: the body of a mail about it, the text of a social-network
// post and the text of a tweet with its limits. Lengths count UTF-16 units and a cut never
// splits a character. The browser shares its page with the same tweet rule (without the danger
// condition): ShareTexts::tweetText(pageAddress, false, false, shorten).
#include <functional>
#include <string>
#include <vector>

#include "parsing/CodeTypes.h"

namespace tesmora {

struct ShareTexts {
    // A link longer than this is shortened before it is tweeted.
    static constexpr std::size_t kShortenLongerThan = 60;
    // A text longer than this is tweeted without the hashtag.
    static constexpr std::size_t kHashtagUpTo = 129;
    // A tweet longer than this becomes its first kTweetCut units (whole characters) and "...".
    static constexpr std::size_t kTweetLimit = 140;
    static constexpr std::size_t kTweetCut = 137;
    static constexpr const char* kProductName = "Tesmora Pro";

    // Shortens a link (or gives it back unchanged).
    using Shortener = std::function<std::string(const std::string& link)>;

    // The body of a mail about a code of any kind but Email, PhoneCall and TextMessage: the
    // shared value (the address of a bookmark, the canonical text otherwise), a blank line,
    // "Scanned with Tesmora Pro from a 2D Code." and the product page.
    static std::string mailBody(CodeContentType type, const std::vector<std::string>& values,
                                const std::string& productPageURL);

    // The text of a post: the bookmark's address, the tweet's status, else the canonical text.
    static std::string postText(CodeContentType type, const std::vector<std::string>& values);

    // What a tweet about a code starts from. Texts and tweets are tweeted as they are (asIs);
    // a video address has every "youtube://" (any letter case) replaced by the watch-page prefix.
    struct TweetSource {
        std::string text;
        bool asIs = false;
    };
    static TweetSource tweetSource(CodeContentType type, const std::vector<std::string>& values,
                                   const std::string& videoWatchURLPrefix);

    // The tweet: a source longer than 60 units is shortened first (unless asIs); a text of at
    // most 129 units that is not dangerous gets a blank line and "#Tesmora "; a tweet longer than
    // 140 units is cut to 137 and "...".
    static std::string tweetText(const std::string& source, bool asIs, bool dangerous, const Shortener& shorten);
    // A tweet longer than 140 units cut to its first 137 and "..." (a character is never split).
    static std::string limitTweet(const std::string& tweet);
    // The composer's counter: the tweet's length in UTF-16 units.
    static std::string tweetCounterText(const std::string& tweet);
};

}  // namespace tesmora
