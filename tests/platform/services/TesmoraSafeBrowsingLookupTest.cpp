// The safe-browsing lookup client against fake servers on 127.0.0.1: the five outcomes, the
// redirections followed by the HEAD request, time-outs, the error report, the cut of a long
// lookup address, the network indicator and the analytics events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/net/Http.h"
#include "platform/services/ServiceLogin.h"
#include "platform/services/TesmoraSafeBrowsingLookup.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

using platform::AnalyticsHit;
using platform::RunLoop;
using platform::net::Http;
using platform::services::SafeBrowsingSettings;
using platform::services::TesmoraSafeBrowsingLookup;
using platform::services::TesmoraSafeBrowsingLookupDelegate;

constexpr const char* kKey = "ABCDEFGHIJ-klmnopqrst-0123456789-abcdefghij-KLMNOPQRSTUVW";

struct RecordingDelegate : TesmoraSafeBrowsingLookupDelegate {
    struct Outcome {
        int type;
        std::optional<std::string> url;
    };
    std::vector<Outcome> outcomes;
    void lookupDidCompleteQueryWithType(int type, const std::optional<std::string>& url) override {
        outcomes.push_back({type, url});
    }
};

class SafeBrowsingLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().resetForTesting();
        platform::Paths::setDataFolder(data.path());
        platform::Application::resetForTesting();
        platform::AnalyticsTracker::resetForTesting();
        platform::AnalyticsTracker::shared().startTracker("test", 0);
        Http::allowLoopbackForTesting(true);
        platform::services::allowLoopbackHttpLoginsForTesting(true);
        // The service: lookups answer by the looked-up address's last path component.
        service.server.Get("/safebrowsing/api/lookup", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string url = req.get_param_value("url");
            const std::string name = url.substr(url.rfind('/') + 1);
            auto it = answers.find(name);
            if (it == answers.end()) {
                res.status = 204;
                return;
            }
            res.status = it->second.first;
            res.set_content(it->second.second, "text/plain");
        });
        service.server.Get("/apps/gsb_api.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        });
        // The site: /r/N redirects to /r/N-1 and /r/0 to /final; /missing is not there; /slow
        // answers after 0.8 s; every other page answers at once.
        site.server.Get(R"(/(.*))", [](const httplib::Request& req, httplib::Response& res) {
            const std::string page = req.matches[1];
            if (page.rfind("r/", 0) == 0) {
                const int n = std::stoi(page.substr(2));
                res.set_redirect(n > 0 ? "/r/" + std::to_string(n - 1) : "/final");
            } else if (page == "missing") {
                res.status = 404;
            } else {
                if (page == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(800));
                res.set_content("page", "text/html");
            }
        });
    }
    void TearDown() override {
        lookup.reset();
        Http::allowLoopbackForTesting(false);
        platform::services::allowLoopbackHttpLoginsForTesting(false);
        platform::AnalyticsTracker::resetForTesting();
        platform::Application::resetForTesting();
        RunLoop::main().resetForTesting();
        platform::Paths::setDataFolder({});
    }

    SafeBrowsingSettings settings(double timeout = 5) const {
        SafeBrowsingSettings s;
        s.lookupURL = service.base();
        s.apiKey = kKey;
        s.companionServiceURL = service.base();
        s.timeoutSeconds = timeout;
        return s;
    }
    // Starts a lookup of the address and runs the main loop until its outcome arrived.
    std::optional<RecordingDelegate::Outcome> check(const std::string& address, const SafeBrowsingSettings& s) {
        delegate = std::make_shared<RecordingDelegate>();
        lookup = std::make_shared<TesmoraSafeBrowsingLookup>(s);
        lookup->setDelegate(delegate);
        lookup->safeBrowsingLookupForURLString(address);
        EXPECT_TRUE(platform::Application::shared().isNetworkActivityIndicatorVisible());
        if (!RunLoop::main().runUntil([this] { return !delegate->outcomes.empty(); }, 10)) return std::nullopt;
        EXPECT_EQ(delegate->outcomes.size(), 1u);
        EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
        EXPECT_FALSE(lookup->isRunning());
        EXPECT_FALSE(lookup->checkURLString());
        return delegate->outcomes.front();
    }
    std::optional<RecordingDelegate::Outcome> check(const std::string& address) { return check(address, settings()); }
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const auto& h : platform::AnalyticsTracker::shared().recordedHits()) {
            EXPECT_EQ(h.category, "Safe Browsing API");
            EXPECT_EQ(h.label, "");
            EXPECT_EQ(h.value, 0);
            out.push_back(h.action);
        }
        return out;
    }

    TempDir data;
    FakeServer site;
    FakeServer service;
    std::map<std::string, std::pair<int, std::string>> answers;  // page name -> status, body
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<TesmoraSafeBrowsingLookup> lookup;
};

TEST_F(SafeBrowsingLookupTest, OutcomesFollowTheServiceAnswer) {
    answers = {
        {"clean", {204, ""}},        {"bad", {200, "malware"}},
        {"fake", {200, "phishing"}}, {"both", {200, "PHISHING,Malware"}},
        {"unknown", {200, "ok"}},    {"binary", {200, std::string("\xff\xfe") + " malware phishing"}},
    };
    struct Case {
        std::string page;
        int outcome;
        std::vector<std::string> events;
    } cases[] = {
        {"clean", 0, {"Clean URL"}},
        {"bad", 1, {"Malware URL"}},
        {"fake", 2, {"Phishing URL"}},
        {"both", 3, {"Malware and phishing URL"}},
        {"unknown", 4, {}},  // a 200 answer naming neither list: no information, with the address
        {"binary", 4, {}},   // a body that is not UTF-8 text names nothing
    };
    for (const auto& c : cases) {
        platform::AnalyticsTracker::resetForTesting();
        platform::AnalyticsTracker::shared().startTracker("test", 0);
        const std::string address = site.url("/" + c.page);
        auto outcome = check(address);
        ASSERT_TRUE(outcome) << c.page;
        EXPECT_EQ(outcome->type, c.outcome) << c.page;
        EXPECT_EQ(outcome->url, std::optional<std::string>(address)) << c.page;
        EXPECT_EQ(events(), c.events) << c.page;
    }
    // One HEAD to the site and one lookup per address, with the protocol's query in its order.
    EXPECT_EQ(site.seen().size(), std::size(cases));
    for (const auto& s : site.seen()) EXPECT_EQ(s.method, "HEAD");
    const auto lookups = service.seenUnder("/safebrowsing/");
    ASSERT_EQ(lookups.size(), std::size(cases));
    EXPECT_EQ(lookups[0].target, "/safebrowsing/api/lookup?client=api&apikey=" + std::string(kKey) +
                                     "&appver=1.0&pver=3.0&url=http%3A%2F%2F127.0.0.1%3A" +
                                     site.base().substr(site.base().rfind(':') + 1) + "%2Fclean");
    EXPECT_TRUE(service.seenUnder("/apps/").empty());
}

TEST_F(SafeBrowsingLookupTest, LookupErrorsAreCountedAndReported) {
    answers = {{"rejected", {401, "bad key"}}, {"down", {503, ""}}};
    for (int status : {401, 503}) {
        const std::string page = status == 401 ? "rejected" : "down";
        auto outcome = check(site.url("/" + page));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->type, 4);
        EXPECT_FALSE(outcome->url);
    }
    EXPECT_EQ(events(), (std::vector<std::string>{"Lookup error: 401", "Lookup error: 503"}));
    // One report per error, with the status and the encoded final address. The reports go out
    // on their own, so they may arrive in either order.
    ASSERT_TRUE(service.waitForRequestUnder("/apps/gsb_api.php?r=401"));
    ASSERT_TRUE(service.waitForRequestUnder("/apps/gsb_api.php?r=503"));
    const auto reports = service.seenUnder("/apps/gsb_api.php");
    ASSERT_EQ(reports.size(), 2u);
    std::vector<std::string> targets{reports[0].target, reports[1].target};
    std::sort(targets.begin(), targets.end());
    const std::string encodedSite = "http%3A%2F%2F127.0.0.1%3A" + site.base().substr(site.base().rfind(':') + 1);
    EXPECT_EQ(targets[0], "/apps/gsb_api.php?r=401&url=" + encodedSite + "%2Frejected");
    EXPECT_EQ(targets[1], "/apps/gsb_api.php?r=503&url=" + encodedSite + "%2Fdown");

    // Without a companion service the error is not reported anywhere.
    auto s = settings();
    s.companionServiceURL.clear();
    ASSERT_TRUE(check(site.url("/rejected"), s));
    RunLoop::main().runFor(0.2);
    EXPECT_EQ(service.seenUnder("/apps/").size(), 2u);
}

TEST_F(SafeBrowsingLookupTest, RedirectionsAreFollowedToTheAddressLookedUp) {
    answers = {{"final", {200, "malware"}}};
    auto outcome = check(site.url("/r/2"));  // two redirections
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->type, 1);
    EXPECT_EQ(outcome->url, std::optional<std::string>(site.url("/final")));
    const auto lookups = service.seenUnder("/safebrowsing/");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_NE(lookups[0].target.find("%2Ffinal"), std::string::npos);

    // A page that is not there is still looked up under its address.
    outcome = check(site.url("/missing"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->type, 0);
    EXPECT_EQ(outcome->url, std::optional<std::string>(site.url("/missing")));
}

TEST_F(SafeBrowsingLookupTest, FailuresGiveNoInformationWithoutEventOrReport) {
    service.server.Get("/slowservice/safebrowsing/api/lookup", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        res.status = 204;
    });
    // The HEAD request times out: no lookup at all.
    auto outcome = check(site.url("/slow"), settings(0.3));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->type, 4);
    EXPECT_FALSE(outcome->url);
    EXPECT_TRUE(service.seenUnder("/safebrowsing/").empty());

    // The lookup request times out.
    auto slowService = settings(0.3);
    slowService.lookupURL = service.url("/slowservice");
    outcome = check(site.url("/page"), slowService);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->type, 4);
    EXPECT_FALSE(outcome->url);

    // No server at the address, and a lookup service that cannot be reached.
    outcome = check(closedPortURL("/page"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->type, 4);
    auto unreachable = settings();
    unreachable.lookupURL = closedPortURL("");
    outcome = check(site.url("/page"), unreachable);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->type, 4);
    EXPECT_FALSE(outcome->url);

    EXPECT_TRUE(events().empty());
    RunLoop::main().runFor(0.2);
    EXPECT_TRUE(service.seenUnder("/apps/").empty());
}

TEST_F(SafeBrowsingLookupTest, AddressesInsideTheDevicesNetworkAreNotRequested) {
    Http::allowLoopbackForTesting(false);
    auto outcome = check(site.url("/page"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->type, 4);
    EXPECT_FALSE(outcome->url);
    EXPECT_TRUE(site.seen().empty());
    EXPECT_TRUE(service.seen().empty());
}

TEST_F(SafeBrowsingLookupTest, LongLookupAddressIsCutBeforeAnEscape) {
    TesmoraSafeBrowsingLookup probe(settings());
    const std::string prefix = *probe.lookupAddress("");
    const std::size_t room = TesmoraSafeBrowsingLookup::kMaxLookupAddressLength - prefix.size();
    // "a" * n followed by blanks ("%20" each): the escape that reaches over the limit starts 0,
    // 1 or 2 places before it.
    for (std::size_t shift = 0; shift < 3; ++shift) {
        const std::string address = std::string(room - shift, 'a') + std::string(400, ' ');
        auto cut = probe.lookupAddress(address);
        ASSERT_TRUE(cut);
        EXPECT_LE(cut->size(), TesmoraSafeBrowsingLookup::kMaxLookupAddressLength);
        EXPECT_EQ(cut->size(), TesmoraSafeBrowsingLookup::kMaxLookupAddressLength - shift) << shift;
        EXPECT_EQ(cut->compare(0, prefix.size() + room - shift, prefix + std::string(room - shift, 'a')), 0);
        // What is left of the address decodes: no escape was broken.
        EXPECT_TRUE(platform::percentDecode(cut->substr(prefix.size()))) << shift;
    }
    // A short address is sent whole.
    EXPECT_EQ(probe.lookupAddress("http://a.example/"), prefix + "http%3A%2F%2Fa.example%2F");

    // End to end: the service gets a lookup address of at most 2068 characters and answers it.
    const std::string longPage = "/" + std::string(2100, 'x');
    auto outcome = check(site.url(longPage));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->type, 0);
    const auto lookups = service.seenUnder("/safebrowsing/");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(service.url(lookups[0].target).size(), TesmoraSafeBrowsingLookup::kMaxLookupAddressLength);

    // A service address that leaves no room for the address: no information, nothing sent.
    auto s = settings();
    s.lookupURL = service.url("/" + std::string(2100, 'p'));
    outcome = check(site.url("/page"), s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->type, 4);
    EXPECT_FALSE(outcome->url);
    EXPECT_EQ(service.seenUnder("/safebrowsing/").size(), 1u);
}

// The key and the address looked up travel only over https: a service at a plain http address
// is not set up, and the error report is not sent there either.
TEST_F(SafeBrowsingLookupTest, NothingGoesToAPlainHttpService) {
    platform::services::allowLoopbackHttpLoginsForTesting(false);
    const struct {
        const char* url;
        bool setUp;
    } cases[] = {
        {"https://lookup.example", true},
        {"HTTPS://lookup.example:8443", true},
        {"http://lookup.example", false},
        {"ftp://lookup.example", false},
        {"https://", false},
        {"lookup.example", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeBrowsingSettings({c.url, kKey, ""}).isSetUp(), c.setUp) << c.url;
    EXPECT_FALSE(SafeBrowsingSettings({"https://lookup.example", "", ""}).isSetUp());

    // Asked anyway: no information, and nothing sent.
    auto outcome = check(site.url("/page"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->type, TesmoraSafeBrowsingLookup::NoInformation);
    EXPECT_FALSE(outcome->url);
    EXPECT_TRUE(service.seen().empty());
    EXPECT_TRUE(site.seen().empty());

    // A lookup error is not reported to a companion service at a plain http address.
    platform::services::allowLoopbackHttpLoginsForTesting(true);
    answers = {{"refused", {401, ""}}};
    SafeBrowsingSettings plainCompanion = settings();
    FakeServer companion;
    plainCompanion.companionServiceURL = "http://localhost:" + std::to_string(companion.port());
    ASSERT_TRUE(check(site.url("/refused"), plainCompanion));
    RunLoop::main().runFor(0.3);
    EXPECT_EQ(service.seenUnder("/safebrowsing/").size(), 1u);
    EXPECT_TRUE(companion.seen().empty());
}

TEST_F(SafeBrowsingLookupTest, ALookupThatGoesAwayReportsNothing) {
    delegate = std::make_shared<RecordingDelegate>();
    lookup = std::make_shared<TesmoraSafeBrowsingLookup>(settings());
    lookup->setDelegate(delegate);
    lookup->safeBrowsingLookupForURLString(site.url("/slow"));
    EXPECT_TRUE(platform::Application::shared().isNetworkActivityIndicatorVisible());
    lookup.reset();
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
    // Whatever the cancelled request still posts reaches nobody and starts nothing.
    RunLoop::main().runFor(0.3);
    EXPECT_TRUE(delegate->outcomes.empty());
    EXPECT_TRUE(service.seenUnder("/safebrowsing/").empty());

    // A delegate that is gone is not called either.
    lookup = std::make_shared<TesmoraSafeBrowsingLookup>(settings());
    lookup->setDelegate(delegate);
    lookup->safeBrowsingLookupForURLString(site.url("/page"));
    delegate.reset();
    EXPECT_TRUE(RunLoop::main().runUntil([this] { return !lookup->isRunning(); }, 10));
}

TEST_F(SafeBrowsingLookupTest, NeitherTheKeyNorTheAddressIsLogged) {
    const char* previous = std::getenv("TESMORA_LOG");
    const std::string saved = previous ? previous : "";
    setenv("TESMORA_LOG", "all", 1);
    answers = {{"secret-page", {401, ""}}, {"other-secret", {200, "malware"}}};
    ::testing::internal::CaptureStderr();
    check(site.url("/secret-page"));
    check(site.url("/other-secret"));
    check(closedPortURL("/secret-page"));
    service.waitForRequestUnder("/apps/");
    const std::string logged = ::testing::internal::GetCapturedStderr();
    if (previous)
        setenv("TESMORA_LOG", saved.c_str(), 1);
    else
        unsetenv("TESMORA_LOG");
    EXPECT_EQ(logged.find(kKey), std::string::npos) << logged;
    EXPECT_EQ(logged.find("secret"), std::string::npos) << logged;
}

}  // namespace
}  // namespace tesmora::test
