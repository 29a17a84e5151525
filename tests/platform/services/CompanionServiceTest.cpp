// The companion service's client against a fake server on 127.0.0.1: venue identifiers, the
// wireless-network profile request (https only) and the checks on what comes back.
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/services/CompanionService.h"
#include "tests/support/FakeServer.h"

namespace tesmora::test {
namespace {

using platform::services::CompanionService;
using Outcome = CompanionService::Outcome;

// Each test gets an empty main run loop and its own fake server. The tear-down turns the
// loopback-http switch off after every test, even one whose assertions failed, so plain http is
// refused again for the next test.
class CompanionServiceTest : public ::testing::Test {
protected:
    void SetUp() override { platform::RunLoop::main().resetForTesting(); }
    void TearDown() override {
        CompanionService::allowLoopbackHttpForTesting(false);
        platform::RunLoop::main().resetForTesting();
    }
    FakeServer fake;
};

TEST_F(CompanionServiceTest, VenueAnswers) {
    // The handler's answer depends on the venue query value. Each branch serves one case of the
    // table below, and the final branch serves the identifier padded with white space.
    fake.server.Get("/foursquare/venue_hash.php", [](const httplib::Request& req, httplib::Response& res) {
        const std::string venue = req.get_param_value("venue");
        // The 800 ms delay is longer than the 0.3 s timeout used further down, so that call gives
        // up and reports Failed.
        if (venue == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(800));
        if (venue == "gone") {
            res.status = 400;
        } else if (venue == "broken") {
            res.status = 500;
            // This body looks like a valid identifier but comes with a 500 status. The table
            // expects Failed, so the status decides the outcome, not the body.
            res.set_content("4b0c8df0f964a520c13a22e3", "text/plain");
        } else if (venue == "blank") {
            // The body is only white space. It trims to an empty identifier, which the table still
            // counts as Done.
            res.set_content("  \r\n", "text/plain");
        } else if (venue == "escape") {
            // The body holds slashes, dots and a query mark, so it must be refused rather than
            // later built into an address.
            res.set_content("4b0c8d/../../settings?x=1", "text/plain");
        } else if (venue == "binary") {
            // Two bytes that are not valid text.
            res.set_content(std::string("\xff\xfe", 2), "text/plain");
        } else {
            res.set_content(" 4b0c8df0f964a520c13a22e3\n", "text/plain");
        }
    });
    // No encoder is given. The base address ends in a slash, yet the first expected target below
    // starts with a single slash, so joining must not double it.
    CompanionService companion(fake.base() + "/", {});
    struct Case {
        std::string venue;
        Outcome outcome;
        std::string value;
    } cases[] = {
        {"ab c&d=é", Outcome::Done, "4b0c8df0f964a520c13a22e3"},  // white space around the answer is dropped
        {"blank", Outcome::Done, ""},                             // an empty identifier is still one
        {"gone", Outcome::NotFound, ""},
        {"broken", Outcome::Failed, ""},
        {"escape", Outcome::Failed, ""},  // not an identifier: never put into an address
        {"binary", Outcome::Failed, ""},
    };
    // All cases share one client and run in order, so the first case's request is the one found at
    // seen().at(0) below.
    for (const auto& c : cases) {
        auto answer = companion.venueApplicationIdentifier(c.venue);
        EXPECT_EQ(answer.outcome, c.outcome) << c.venue;
        EXPECT_EQ(answer.value, c.value) << c.venue;
    }
    // The identifier goes as one escaped query value.
    EXPECT_EQ(fake.seen().at(0).target, "/foursquare/venue_hash.php?venue=ab%20c%26d%3D%C3%A9");

    // The second argument is a timeout in seconds: 0.3 s is shorter than the handler's 800 ms
    // delay for "slow".
    EXPECT_EQ(companion.venueApplicationIdentifier("slow", 0.3).outcome, Outcome::Failed);
    // A port with nothing listening gives Failed, not NotFound.
    EXPECT_EQ(CompanionService(closedPortURL(""), {}).venueApplicationIdentifier("x").outcome, Outcome::Failed);
    // The request count is taken here so the next check can show that an empty base address sends
    // nothing.
    const auto before = fake.seen().size();
    EXPECT_EQ(CompanionService("", {}).venueApplicationIdentifier("x").outcome, Outcome::Failed);
    EXPECT_EQ(fake.seen().size(), before);
}

// A profile request carries the network's password, so it must not go out until the address counts
// as secure.
TEST_F(CompanionServiceTest, WifiProfileGoesOnlyOverHttps) {
    fake.server.Post("/apps/wifi_config.php", [](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.get_param_value("s");
        if (name == "Down") {
            res.status = 503;
        } else if (name == "Odd") {
            // The body has the expected 32 characters, but its last one is a slash. A 2xx answer
            // that is not an identifier gives Ignored rather than Failed.
            res.set_content("0123456789abcdef0123456789abcde/", "text/plain");  // 32, but not an identifier
        } else if (name == "Short") {
            res.set_content("abc", "text/plain");
        } else {
            // Upper-case letters and a line end: the line end is dropped and the case is kept, as
            // checked below.
            res.set_content("0123456789abcdef0123456789ABCDEF\n", "text/plain");
        }
    });
    // Plain http: nothing is sent.
    CompanionService plain(fake.base(), {});
    // The fake server's base is plain http, so by default it is not secure.
    EXPECT_FALSE(plain.isSecure());
    // The scheme check ignores letter case.
    EXPECT_TRUE(CompanionService("HTTPS://companion.example", {}).isSecure());
    // Over plain http the call fails, and the next check shows that no request was sent at all.
    EXPECT_EQ(plain.wifiProfile("Home", std::string("secret")).outcome, Outcome::Failed);
    EXPECT_TRUE(fake.seen().empty());

    CompanionService::allowLoopbackHttpForTesting(true);
    // A host name that merely begins with the loopback digits is still not treated as loopback.
    EXPECT_FALSE(CompanionService("http://127.0.0.1.evil.example", {}).isSecure());
    // The same client now reports secure, so the switch is read at call time, not at construction.
    ASSERT_TRUE(plain.isSecure());
    // The name and the password contain a space, an ampersand and an equals sign, so that the
    // expected body below shows each of them escaped.
    auto ready = plain.wifiProfile("Café & Co", std::string("p=w&rd"));
    EXPECT_EQ(ready.outcome, Outcome::Done);
    EXPECT_EQ(ready.value, "0123456789abcdef0123456789ABCDEF");
    // The download address joins the base address, a fixed path and the returned identifier.
    EXPECT_EQ(plain.profileDownloadURL(ready.value),
              fake.base() + "/apps/wifi/0123456789abcdef0123456789ABCDEF.mobileconfig");
    // No password: the matching body below has no p field.
    auto open = plain.wifiProfile("Open", std::nullopt);
    EXPECT_EQ(open.outcome, Outcome::Done);
    EXPECT_EQ(plain.wifiProfile("Odd", std::nullopt).outcome, Outcome::Ignored);
    EXPECT_EQ(plain.wifiProfile("Short", std::nullopt).outcome, Outcome::Ignored);
    // An error status from the server gives Failed, unlike the Ignored outcome of the two bodies
    // above.
    EXPECT_EQ(plain.wifiProfile("Down", std::nullopt).outcome, Outcome::Failed);

    const auto seen = fake.seen();
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    // Each field is escaped as one form value, in the order s, p, h; both bodies shown end with
    // h=y.
    EXPECT_EQ(seen[0].body, "s=Caf%C3%A9%20%26%20Co&p=p%3Dw%26rd&h=y");
    EXPECT_EQ(seen[1].body, "s=Open&h=y");
}

TEST_F(CompanionServiceTest, LookupErrorReport) {
    // The handler answers 500, but the test checks only that the request arrived and what its
    // target was.
    fake.server.Get("/apps/gsb_api.php", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    // The report carries the address looked up: never over plain http.
    CompanionService(fake.base(), {}).reportLookupError(401, "http://a.example/private");
    // Running the main loop for 0.2 s lets any queued send reach the server before the check.
    platform::RunLoop::main().runFor(0.2);
    EXPECT_TRUE(fake.seen().empty());
    CompanionService::allowLoopbackHttpForTesting(true);
    // The application's encoder is used when it makes one query value; otherwise every
    // character is escaped.
    CompanionService companion(fake.base(), [](const std::string&) { return std::string("a&b=c"); });
    companion.reportLookupError(503, "http://a.example/x?y=1");
    // The report is sent asynchronously, so the test waits for it to arrive.
    ASSERT_TRUE(fake.waitForRequestUnder("/apps/gsb_api.php"));
    // r carries the status code passed in, and url carries the looked-up address, fully escaped.
    EXPECT_EQ(fake.seen().at(0).target, "/apps/gsb_api.php?r=503&url=http%3A%2F%2Fa.example%2Fx%3Fy%3D1");
}

}  // namespace
}  // namespace tesmora::test
