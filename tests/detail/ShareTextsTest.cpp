// The share texts: mail body, post text and tweet for a table of kinds, with the tweet's limits
// counted in UTF-16 units and cuts that never split a character.
#include <gtest/gtest.h>

#include "detail/ShareTexts.h"
#include "platform/foundation/Text.h"

namespace tesmora {
namespace {

using T = CodeContentType;

TEST(ShareTexts, MailBodyAndPostTextByKind) {
    struct Case {
        T type;
        std::vector<std::string> values;
        std::string shared;  // what the mail body starts with
        std::string post;
    } cases[] = {
        {T::URL, {"http://a.example/"}, "http://a.example/", "http://a.example/"},
        {T::Bookmark, {"MEBKM:...", "Title", "http://b.example/"}, "http://b.example/", "http://b.example/"},
        {T::Tweet, {"http://tw.example/?status=Hi", "Hi"}, "http://tw.example/?status=Hi", "Hi"},
        {T::Location, {"geo:1,2", "http://maps.example/?q=1,2"}, "geo:1,2", "geo:1,2"},
        {T::Text, {"Hello 😀"}, "Hello 😀", "Hello 😀"},
        {T::Bookmark, {"MEBKM:"}, "", ""},  // a missing value is empty, never a crash
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShareTexts::mailBody(c.type, c.values, "https://tesmora.example/"),
                  c.shared + "\n\nScanned with Tesmora Pro from a 2D Code.\nhttps://tesmora.example/");
        EXPECT_EQ(ShareTexts::postText(c.type, c.values), c.post);
    }
}

TEST(ShareTexts, TweetByKindWithItsLimits) {
    int shortened = 0;
    ShareTexts::Shortener shorten = [&](const std::string&) {
        ++shortened;
        return std::string("https://s.example/1");
    };
    ShareTexts::Shortener keep = [&](const std::string& link) {
        ++shortened;
        return link;
    };
    const std::string url60 = "http://a.example/" + std::string(43, 'x');
    const std::string url61 = url60 + "y";
    const std::string text130 = std::string(130, 'w');
    const std::string text129 = std::string(129, 'w');
    // 136 units, then a character of two units across the cut at 137.
    const std::string emojiAtCut = std::string(136, 'e') + "😀" + std::string(10, 'f');
    // A flag (two regional indicators, four units) over the cut, and a letter with a combining
    // accent (two code points) whose accent would be cut off.
    const std::string flagAtCut = std::string(134, 'e') + "🇫🇷" + std::string(10, 'f');
    const std::string accentAtCut = std::string(136, 'e') + "e\u0301" + std::string(10, 'f');
    struct Case {
        std::string name;
        T type;
        std::vector<std::string> values;
        bool dangerous;
        const ShareTexts::Shortener* shortener;
        std::string tweet;
        int shortenings;
    } cases[] = {
        {"url 60", T::URL, {url60}, false, &shorten, url60 + "\n\n#Tesmora ", 0},
        {"url 61", T::URL, {url61}, false, &shorten, "https://s.example/1\n\n#Tesmora ", 1},
        {"dangerous", T::URL, {"http://bad.example/"}, true, &shorten, "http://bad.example/", 0},
        {"bookmark",
         T::Bookmark,
         {"MEBKM:", "T", "http://b.example/"},
         false,
         &shorten,
         "http://b.example/\n\n#Tesmora ",
         0},
        {"video",
         T::YouTubeVideo,
         {"YouTube://abc"},
         false,
         &shorten,
         "https://watch.example/watch?v=abc\n\n#Tesmora ",
         0},
        {"129 units get the hashtag", T::URL, {text129}, false, &keep, text129 + "\n\n#Tesmora ", 1},
        {"130 units do not", T::URL, {text130}, false, &keep, text130, 1},
        {"text as it is", T::Text, {std::string(200, 't')}, false, &shorten, std::string(137, 't') + "...", 0},
        {"tweet as it is", T::Tweet, {"raw", "Hi there"}, false, &shorten, "Hi there", 0},
        {"emoji at the cut", T::Text, {emojiAtCut}, false, &shorten, std::string(136, 'e') + "...", 0},
        {"flag at the cut", T::Text, {flagAtCut}, false, &shorten, std::string(134, 'e') + "...", 0},
        {"accent at the cut", T::Text, {accentAtCut}, false, &shorten, std::string(136, 'e') + "...", 0},
        // 65 characters of two units: 130 units, so no hashtag, and not cut.
        {"units, not characters",
         T::URL,
         {[] {
             std::string s;
             for (int i = 0; i < 65; ++i) s += "😀";
             return s;
         }()},
         false,
         &keep,
         "",
         1},
    };
    for (auto& c : cases) {
        shortened = 0;
        const auto source = ShareTexts::tweetSource(c.type, c.values, "https://watch.example/watch?v=");
        const std::string tweet = ShareTexts::tweetText(source.text, source.asIs, c.dangerous, *c.shortener);
        const std::string expected = c.tweet.empty() ? c.values[0] : c.tweet;
        EXPECT_EQ(tweet, expected) << c.name;
        EXPECT_EQ(shortened, c.shortenings) << c.name;
        EXPECT_LE(platform::utf16Length(tweet), ShareTexts::kTweetLimit) << c.name;
        EXPECT_TRUE(platform::isValidUtf8(tweet)) << c.name;
    }
    // A long link that stays long after shortening is cut at 137 units.
    const std::string long200 = "http://l.example/" + std::string(183, 'z');
    EXPECT_EQ(ShareTexts::tweetText(long200, false, false, keep), long200.substr(0, 137) + "...");
    EXPECT_EQ(ShareTexts::tweetCounterText("a😀"), "3");
    EXPECT_EQ(ShareTexts::tweetCounterText(std::string(137, 't') + "..."), "140");
}

}  // namespace
}  // namespace tesmora
