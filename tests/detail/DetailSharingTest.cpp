// The detail screen's companion-service requests and its tweet against a fake server on
// 127.0.0.1: venue check-in and wireless-network profiles with their alerts, and link shortening.
#include "tests/detail/DetailServicesSupport.h"

namespace tesmora::test {
namespace {

using CAC = CodeActionConstant;

// The alert texts the check-in and network tests look for; they must match the texts the detail
// screen shows.
constexpr const char* kCouldNotConnect = "Could not connect to the Foursquare site";
constexpr const char* kVenueMissing = "Venue does not exist.";
constexpr const char* kWifiFailed = "Could not prepare the configuration for Wi-Fi connection.";

// Switches the lookup setting back off after the base fixture turned it on. It registers the
// scheme used by the venue addresses the check-in opens, and adds the venue, network-profile and
// shortener endpoints to the fake server.
class DetailSharingTest : public DetailServicesTest {
protected:
    void SetUp() override {
        DetailServicesTest::SetUp();
        platform::UserDefaults::standard().setBool("safe_browsing_lookup", false);
        platform::Application::shared().registerScheme("foursquare");
        // Answers by the venue parameter. "gone" gets 400 and "broken" gets 502. "blank" gets only
        // whitespace. "odd" gets a text holding "?" and "#". Any other venue gets a 24-character
        // identifier followed by CR LF, which the check-in test expects to see trimmed in the
        // opened address.
        fake.server.Get("/foursquare/venue_hash.php", [](const httplib::Request& req, httplib::Response& res) {
            const std::string venue = req.get_param_value("venue");
            if (venue == "gone") {
                res.status = 400;
            } else if (venue == "broken") {
                res.status = 502;
            } else if (venue == "blank") {
                res.set_content(" \n", "text/plain");
            } else if (venue == "odd") {
                res.set_content("4b0c8d?x=1#y", "text/plain");
            } else {
                res.set_content("4b0c8df0f964a520c13a22e3\r\n", "text/plain");
            }
        });
        // Answers by the posted network name "s". "Down" gets 500 and "Odd" gets text that is not
        // an identifier. Any other name gets a 32-character hex identifier, which the screen turns
        // into the /apps/wifi/<id>.mobileconfig address it opens.
        fake.server.Post("/apps/wifi_config.php", [](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.get_param_value("s");
            if (name == "Down")
                res.status = 500;
            else if (name == "Odd")
                res.set_content("not an identifier", "text/plain");
            else
                res.set_content("0123456789abcdef0123456789abcdef", "text/plain");
        });
        fake.server.Get("/v3/shorten", [](const httplib::Request& req, httplib::Response& res) {
            const std::string link = req.get_param_value("longUrl");
            res.set_content(link.find("invalid") != std::string::npos ? "INVALID_URI" : "https://s.example/Ab1\n",
                            "text/plain");
        });
    }
    // Taps the action, lets the overlay show and the delayed request run.
    void run(CodeDetailViewController& d, const std::string& action) {
        // The overlay must be in the view right after the tap, and gone after 0.1 s of virtual
        // time. The request is therefore expected to start and finish inside that step. An ASSERT
        // failing here returns from this helper only, not from the calling test.
        tapAction(d, action);
        ASSERT_TRUE(d.loadingView());
        EXPECT_TRUE(d.loadingView()->superview()) << "the overlay shows first";
        advance(0.1);
        EXPECT_FALSE(d.loadingView()->superview()) << "the overlay is gone when the request returns";
    }
    // The venue string becomes the last path component of the scanned address and comes back as
    // the venue request parameter, e.g. "some-place" gives venue_hash.php?venue=some-place.
    std::shared_ptr<CodeDetailViewController> venueCode(const std::string& venue) {
        return showRecorded(
            makeResult(CodeContentType::FoursquareVenueWebURL, {"Foursquare Venue"},
                       {"http://foursquare.example/venue/" + venue}, {{"Check In", CAC::FoursquareCheckIn}}),
            services);
    }
};

TEST_F(DetailSharingTest, VenueCheckInOpensTheVenueOrExplains) {
    struct Case {
        std::string venue;
        std::string opened;  // "" none
        std::string alert;   // "" none
    } cases[] = {
        {"4b0c8df0f964a520c13a22e3", "foursquare://venues/4b0c8df0f964a520c13a22e3", ""},  // no request
        {"some-place", "foursquare://venues/4b0c8df0f964a520c13a22e3", ""},
        {"blank", "foursquare://venues/", ""},
        {"gone", "", kVenueMissing},
        {"broken", "", kCouldNotConnect},
        {"odd", "", kCouldNotConnect},  // not an identifier: never opened
    };
    // The opened-URL list is shared by the whole application, so it is cleared before each case to
    // count only that case's address.
    for (const auto& c : cases) {
        platform::Application::shared().clearOpenedURLs();
        auto d = venueCode(c.venue);
        run(*d, "Check In");
        if (c.opened.empty()) {
            EXPECT_TRUE(opened().empty()) << c.venue;
        } else {
            ASSERT_EQ(opened().size(), 1u) << c.venue;
            EXPECT_EQ(opened()[0], c.opened) << c.venue;
        }
        if (!c.alert.empty()) {
            EXPECT_TRUE(driver.isShowing(c.alert)) << c.venue;
            // Each alert is dismissed so that the next case's isShowing checks do not find a
            // leftover one.
            ASSERT_TRUE(driver.dismissAlert("OK").ok);
        }
        EXPECT_FALSE(driver.isShowing("Error")) << c.venue;
    }
    // Six cases but five requests: the first venue already is an identifier and is opened with no
    // request.
    const auto requests = fake.seenUnder("/foursquare/");
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].target, "/foursquare/venue_hash.php?venue=some-place");

    // A service that cannot be reached, and none at all.
    services->values.companionServiceURL = closedPortURL("");
    // A service address where the connection fails gives the same alert as a 502 or a bad answer.
    run(*venueCode("x"), "Check In");
    EXPECT_TRUE(driver.isShowing(kCouldNotConnect));
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    // With an empty service address, a "not set up" alert is shown instead of any request.
    services->values.companionServiceURL.clear();
    run(*venueCode("x"), "Check In");
    EXPECT_TRUE(driver.isShowing("The Foursquare service is not set up."));
}

TEST_F(DetailSharingTest, WifiProfileIsPreparedOverASecureConnectionOnly) {
    auto network = [this](std::vector<std::string> values) {
        return showRecorded(makeResult(CodeContentType::WiFiNetwork, {"Wi-Fi Network", "SSID", "Security", "Password"},
                                       std::move(values), {{"Join", CAC::ConnectWiFi}}),
                            services);
    };
    // The companion service on plain http: the password is not sent.
    platform::services::CompanionService::allowLoopbackHttpForTesting(false);
    // With plain http refused for the companion service, the http base address counts as not set
    // up: an alert appears and no POST reaches the server.
    auto plain = network({"WIFI:...", "Home", "WPA", "secret"});
    run(*plain, "Join");
    EXPECT_TRUE(driver.isShowing("The Wi-Fi configuration service is not set up."));
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    EXPECT_TRUE(fake.seenUnder("/apps/").empty());

    platform::services::CompanionService::allowLoopbackHttpForTesting(true);
    // The name holds a space and "&", and the password holds "=". The form body below expects them
    // as %20, %26 and %3D, with h=y appended.
    run(*network({"WIFI:...", "Home & Co", "WPA", "se=cret"}), "Join");
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], fake.url("/apps/wifi/0123456789abcdef0123456789abcdef.mobileconfig"));
    EXPECT_FALSE(driver.isShowing("Error"));

    // Only three values, so there is no password field. The answer is not an identifier, so
    // nothing new is opened and no alert is shown.
    run(*network({"WIFI:...", "Odd", "None"}), "Join");  // not a profile identifier: nothing further
    EXPECT_EQ(opened().size(), 1u);
    EXPECT_FALSE(driver.isShowing("Error"));

    run(*network({"WIFI:...", "Down", "None"}), "Join");
    EXPECT_TRUE(driver.isShowing(kWifiFailed));
    ASSERT_TRUE(driver.dismissAlert("OK").ok);

    // Three POSTs: the refused plain-http attempt sent none.
    const auto posts = fake.seenUnder("/apps/wifi_config.php");
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].body, "s=Home%20%26%20Co&p=se%3Dcret&h=y");
    EXPECT_EQ(posts[1].body, "s=Odd&h=y");  // no password value: no "p="
}

TEST_F(DetailSharingTest, LongLinksAreShortenedBeforeTheyAreTweeted) {
    services->values.linkShortenerURL = fake.base();
    services->values.linkShortenerLogin = "me";
    services->values.linkShortenerAPIKey = "R_key";
    // The tweet is read right after the tap with no clock step, so shortening and composing must
    // both finish inside the tap.
    auto tweet = [this](const std::string& address) {
        auto d = showRecorded(makeResult(CodeContentType::URL, {"URL"}, {address}, {{"Tweet", CAC::ShareOnTwitter}}),
                              services);
        tapAction(*d, "Tweet");
        return services->tweets.back();
    };
    const std::string sixtyOne = "http://long.example/" + std::string(41, 'a');
    ASSERT_EQ(sixtyOne.size(), 61u);
    // The counter "32" is the composed text's length: 21 for the short link, 2 newlines, and 9 for
    // "#Tesmora ".
    EXPECT_EQ(tweet(sixtyOne), (std::pair<std::string, std::string>{"https://s.example/Ab1\n\n#Tesmora ", "32"}));
    EXPECT_TRUE(driver.isShowing("The URL has been shortened for better Twitter compatibility."));
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    const auto requests = fake.seenUnder("/v3/shorten");
    ASSERT_EQ(requests.size(), 1u);
    // Query order is login, apiKey, format=txt and then longUrl, with ":" and "/" sent as %3A and
    // %2F.
    EXPECT_EQ(requests[0].target, "/v3/shorten?login=me&apiKey=R_key&format=txt&longUrl=http%3A%2F%2Flong.example%2F" +
                                      std::string(41, 'a'));

    // Sixty characters are not shortened; an error answer keeps the long link without alert.
    const std::string sixty = sixtyOne.substr(0, 60);
    // At 60 characters no request is sent.
    EXPECT_EQ(tweet(sixty).first, sixty + "\n\n#Tesmora ");
    const std::string invalid = "http://long.example/invalid/" + std::string(40, 'b');
    // This link is 68 characters, so it is sent. The INVALID_URI answer keeps the long link and
    // shows no alert, which makes two shortener requests so far.
    EXPECT_EQ(tweet(invalid).first, invalid + "\n\n#Tesmora ");
    EXPECT_FALSE(driver.isShowing("has been shortened"));
    EXPECT_EQ(fake.seenUnder("/v3/shorten").size(), 2u);

    // No shortener set up: the long link is tweeted.
    services->values.linkShortenerURL.clear();
    // With no shortener address, no third request is made.
    EXPECT_EQ(tweet(sixtyOne).first, sixtyOne + "\n\n#Tesmora ");
    EXPECT_EQ(fake.seenUnder("/v3/shorten").size(), 2u);
}

}  // namespace
}  // namespace tesmora::test
