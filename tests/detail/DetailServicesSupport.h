#pragma once
// Fixture of the detail tests that reach outside services: a fake server on 127.0.0.1 playing
// the visited site (under /site/), the lookup service, the companion service and the link
// shortener; services whose settings point at it and whose composers record their texts.
#include <chrono>
#include <map>
#include <thread>

#include "detail/CodeDetailServices.h"
#include "platform/foundation/Analytics.h"
#include "platform/net/Http.h"
#include "platform/services/CompanionService.h"
#include "platform/services/ServiceLogin.h"
#include "tests/detail/DetailTestSupport.h"
#include "tests/support/FakeServer.h"

namespace tesmora::test {

// Services with settings of the test's own and composers that record what they were given.
struct TestServices : CodeDetailServices {
    ServiceSettings values;
    std::vector<std::string> posts;
    std::vector<std::pair<std::string, std::string>> tweets;  // text, counter

    ServiceSettings settings() const override { return values; }
    void presentFacebookComposer(CodeDetailViewController&, const std::string& message) override {
        posts.push_back(message);
    }
    void presentTweetComposer(CodeDetailViewController&, const std::string& tweet, const std::string& count) override {
        tweets.push_back({tweet, count});
    }
};

class DetailServicesTest : public DetailTest {
protected:
    void SetUp() override {
        DetailTest::SetUp();
        platform::net::Http::allowLoopbackForTesting(true);
        // The fake services answer over plain http on 127.0.0.1.
        platform::services::allowLoopbackHttpLoginsForTesting(true);
        platform::AnalyticsTracker::shared().startTracker("test", 0);
        platform::UserDefaults::standard().setBool("safe_browsing_lookup", true);
        // The site: /site/r/N redirects N times to /site/final; every other page answers.
        fake.server.Get(R"(/site/(.*))", [](const httplib::Request& req, httplib::Response& res) {
            const std::string page = req.matches[1];
            if (page.rfind("r/", 0) == 0) {
                const int n = std::stoi(page.substr(2));
                res.set_redirect(n > 1 ? "/site/r/" + std::to_string(n - 1) : "/site/final");
            } else {
                res.set_content("page", "text/html");
            }
        });
        // The lookup service answers by the last path component of the address looked up.
        fake.server.Get("/safebrowsing/api/lookup", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string url = req.get_param_value("url");
            auto it = lookupAnswers.find(url.substr(url.rfind('/') + 1));
            if (it == lookupAnswers.end()) {
                res.status = 204;
                return;
            }
            res.status = it->second.first;
            res.set_content(it->second.second, "text/plain");
        });
        services = std::make_shared<TestServices>();
        services->values.safeBrowsingLookupURL = fake.base();
        services->values.safeBrowsingAPIKey = "key";
        services->values.companionServiceURL = fake.base();
    }
    void TearDown() override {
        platform::net::Http::allowLoopbackForTesting(false);
        platform::services::allowLoopbackHttpLoginsForTesting(false);
        DetailTest::TearDown();
    }

    // Runs the main loop's posted work (without moving the virtual clock) until the screen's
    // lookup has delivered its outcome; the requests run on threads of their own.
    bool waitForLookup(const CodeDetailViewController& d, double realSeconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (std::chrono::steady_clock::now() < end) {
            platform::RunLoop::main().runUntilIdle();
            if (!d.sbLookup() || !d.sbLookup()->isRunning()) {
                ScreenTest::settle();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // The detail screen pushed over `presenter` without moving the clock (DetailTest::show lets
    // two seconds pass).
    std::shared_ptr<CodeDetailViewController> push(const CodeParseResult& r,
                                                   const std::shared_ptr<platform::ui::ViewController>& presenter,
                                                   const std::shared_ptr<CodeDetailDelegate>& delegate) {
        nav = platform::ui::NavigationController::withRoot(presenter);
        window->setRootViewController(nav);
        auto detail = std::make_shared<CodeDetailViewController>();
        detail->setDelegate(delegate);
        detail->setServices(services);
        detail->setCodeParseResult(r);
        nav->pushViewController(detail, false);
        ScreenTest::settle();
        return detail;
    }

    std::string site(const std::string& page) const { return fake.url("/site/" + page); }

    FakeServer fake;
    std::map<std::string, std::pair<int, std::string>> lookupAnswers;  // page -> status, body
    std::shared_ptr<TestServices> services;
};

}  // namespace tesmora::test
