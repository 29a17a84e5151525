/*
 * Builds the strings a scanned code is shared with, choosing among its parsed values by content
 * type: the mail body, the post text and the tweet. Values are read by index through a helper that
 * gives an empty string past the end, so a short vector never throws. A tweet is made in two
 * steps: tweetSource picks the text and whether it goes as is, then tweetText shortens it, adds
 * the hashtag and caps it through limitTweet.
 */
#include "detail/ShareTexts.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"

namespace tesmora {

namespace {

// Bounds-checked read: values {"a"} with i 2 gives "", so a missing field shares an empty string
// instead of failing.
std::string valueAt(const std::vector<std::string>& values, std::size_t i) {
    return i < values.size() ? values[i] : std::string();
}

// Every occurrence of an ASCII word in any letter case replaced.
std::string replaceIgnoringAsciiCase(const std::string& text, std::string_view word, const std::string& by) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // The length check keeps substr inside the text, so a tail shorter than the word is copied
        // one byte at a time.
        if (text.size() - i >= word.size() &&
            platform::equalsIgnoreCase(std::string_view(text).substr(i, word.size()), word)) {
            out += by;
            i += word.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

std::string ShareTexts::mailBody(CodeContentType type, const std::vector<std::string>& values,
                                 const std::string& productPageURL) {
    // A bookmark shares its third value (index 2); every other type shares its first.
    const std::string shared = type == CodeContentType::Bookmark ? valueAt(values, 2) : valueAt(values, 0);
    return shared + "\n\n" + platform::formatString(platform::L("Scanned with %@ from a 2D Code."), {kProductName}) +
           "\n" + productPageURL;
}

std::string ShareTexts::postText(CodeContentType type, const std::vector<std::string>& values) {
    // Bookmark reads index 2 and tweet index 1; any other type reads index 0.
    if (type == CodeContentType::Bookmark) return valueAt(values, 2);
    if (type == CodeContentType::Tweet) return valueAt(values, 1);
    return valueAt(values, 0);
}

ShareTexts::TweetSource ShareTexts::tweetSource(CodeContentType type, const std::vector<std::string>& values,
                                                const std::string& videoWatchURLPrefix) {
    switch (type) {
    case CodeContentType::Text: return {valueAt(values, 0), true};
    case CodeContentType::Tweet: return {valueAt(values, 1), true};
    case CodeContentType::Bookmark: return {valueAt(values, 2), false};
    case CodeContentType::YouTubeVideo:
        // The watch-page address is not asIs, so tweetText may still shorten it and add the
        // hashtag.
        return {replaceIgnoringAsciiCase(valueAt(values, 0), "youtube://", videoWatchURLPrefix), false};
    default: return {valueAt(values, 0), false};
    }
}

std::string ShareTexts::tweetText(const std::string& source, bool asIs, bool dangerous, const Shortener& shorten) {
    if (asIs) return limitTweet(source);
    std::string text = source;
    // The shortener runs only on text over 60 units and only when one was given; an empty
    // std::function leaves the text unchanged.
    if (platform::utf16Length(text) > kShortenLongerThan && shorten) text = shorten(text);
    std::string tweet = text;
    // The hashtag test measures the possibly shortened text: a 100-unit link shortened to 25 units
    // gets "\n\n#Tesmora ", 25 + 11 = 36 units.
    if (platform::utf16Length(text) <= kHashtagUpTo && !dangerous)
        tweet = platform::formatString("%@\n\n#Tesmora ", {text});
    return limitTweet(tweet);
}

std::string ShareTexts::limitTweet(const std::string& tweet) {
    // A 150-unit tweet becomes at most 137 units of whole characters plus "...", so 140 at most;
    // one of exactly 140 units stays unchanged.
    if (platform::utf16Length(tweet) <= kTweetLimit) return tweet;
    // Whole characters: a flag or an accented letter is not split.
    return platform::utf16PrefixOfCharacters(tweet, kTweetCut) + "...";
}

std::string ShareTexts::tweetCounterText(const std::string& tweet) {
    return platform::formatString("%i", {platform::utf16Length(tweet)});
}

}  // namespace tesmora
