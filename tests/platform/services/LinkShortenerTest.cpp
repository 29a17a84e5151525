// The link shortener against a fake server on 127.0.0.1: the request, and which answers
// replace the long link.
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/services/LinkShortener.h"
#include "platform/services/ServiceLogin.h"
#include "tests/support/FakeServer.h"

namespace tesmora::test {
namespace {

using platform::services::LinkShortener;

class LinkShortenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main().resetForTesting();
        platform::services::allowLoopbackHttpLoginsForTesting(true);
        // The answer is chosen by the long link's last character.
        fake.server.Get("/v3/shorten", [](const httplib::Request& req, httplib::Response& res) {
            const std::string link = req.get_param_value("longUrl");
            const char which = link.empty() ? ' ' : link.back();
            switch (which) {
            case '1': res.set_content("https://s.example/Ab1\n", "text/plain"); break;
            case '2': res.set_content("INVALID_URI", "text/plain"); break;
            case '3':
                res.status = 500;
                res.set_content("https://s.example/err", "text/plain");
                break;
            case '4': res.set_content("", "text/plain"); break;
            case '5': res.set_content("javascript:alert(1)", "text/plain"); break;
            case '6': res.set_content("https://s.example/a b", "text/plain"); break;
            case '7': res.set_content("https://", "text/plain"); break;
            case '8': std::this_thread::sleep_for(std::chrono::milliseconds(800)); break;
            default: res.set_content("http://s.example/x", "text/plain"); break;
            }
        });
    }
    void TearDown() override {
        platform::services::allowLoopbackHttpLoginsForTesting(false);
        platform::RunLoop::main().resetForTesting();
    }
    LinkShortener shortener() const { return LinkShortener({fake.base(), "login name", "R_0123abcd"}, {}); }
    FakeServer fake;
};

TEST_F(LinkShortenerTest, RequestCarriesLoginKeyFormatAndTheEncodedLink) {
    auto result = shortener().shorten("http://long.example/path?q=x");
    EXPECT_TRUE(result.shortened);
    EXPECT_EQ(result.link, "http://s.example/x");
    ASSERT_EQ(fake.seen().size(), 1u);
    EXPECT_EQ(fake.seen()[0].target,
              "/v3/shorten?login=login%20name&apiKey=R_0123abcd&format=txt&longUrl=http%3A%2F%2Flong.example%2Fpath%"
              "3Fq%3Dx");
}

TEST_F(LinkShortenerTest, OnlyAWellFormedLinkFromA2xxAnswerReplacesTheLongOne) {
    struct Case {
        std::string link;
        bool shortened;
        std::string result;
    } cases[] = {
        {"http://a.example/1", true, "https://s.example/Ab1"},  // its line end is dropped
        {"http://a.example/2", false, "http://a.example/2"},    // the service's error text
        {"http://a.example/3", false, "http://a.example/3"},    // a link, but with an error status
        {"http://a.example/4", false, "http://a.example/4"},    // empty
        {"http://a.example/5", false, "http://a.example/5"},    // not a web address
        {"http://a.example/6", false, "http://a.example/6"},    // not well formed
        {"http://a.example/7", false, "http://a.example/7"},    // no host
    };
    for (const auto& c : cases) {
        auto result = shortener().shorten(c.link);
        EXPECT_EQ(result.shortened, c.shortened) << c.link;
        EXPECT_EQ(result.link, c.result) << c.link;
    }
    auto late = shortener().shorten("http://a.example/8", 0.3);
    EXPECT_FALSE(late.shortened);
    EXPECT_EQ(late.link, "http://a.example/8");
    auto unreachable = LinkShortener({closedPortURL(""), "l", "k"}, {}).shorten("http://a.example/1");
    EXPECT_FALSE(unreachable.shortened);

    // Not set up: nothing is sent.
    const auto before = fake.seen().size();
    LinkShortener none({"", "l", "k"}, {});
    EXPECT_FALSE(none.isSetUp());
    EXPECT_EQ(none.shorten("http://a.example/1").link, "http://a.example/1");
    EXPECT_EQ(fake.seen().size(), before);
}

// The key and the link go only over https: a service at a plain http address is not set up,
// and shortening with it sends nothing and keeps the long link.
TEST_F(LinkShortenerTest, NothingGoesToAPlainHttpService) {
    platform::services::allowLoopbackHttpLoginsForTesting(false);
    EXPECT_FALSE(LinkShortener({"http://s.example", "login", "R_key"}, {}).isSetUp());
    EXPECT_TRUE(LinkShortener({"https://s.example", "login", "R_key"}, {}).isSetUp());
    EXPECT_FALSE(LinkShortener({"", "login", "R_key"}, {}).isSetUp());
    auto result = shortener().shorten("http://long.example/path");
    EXPECT_FALSE(result.shortened);
    EXPECT_EQ(result.link, "http://long.example/path");
    EXPECT_TRUE(fake.seen().empty());
}

}  // namespace
}  // namespace tesmora::test
