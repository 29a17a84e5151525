// The HTTP layer against fake servers on 127.0.0.1: answers and their headers, redirections,
// limits, time-outs, refused addresses and schemes, and transfers in the background.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/net/Http.h"
#include "tests/support/FakeServer.h"
#include "tests/support/StalledNameLookups.h"

namespace {

using platform::Error;
using platform::net::Http;
using platform::net::Request;
using tesmora::test::FakeServer;
using tesmora::test::StalledNameLookups;

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override { platform::RunLoop::main().resetForTesting(); }
    void TearDown() override {
        Http::allowLoopbackForTesting(false);
        Http::refuseThreadsForTesting(false);
        Http::setNetworkReach(reach);
        platform::RunLoop::main().resetForTesting();
    }
    platform::net::NetworkReach reach = Http::networkReach();
    FakeServer fake;
};

TEST_F(HttpTest, SendsMethodHeadersAndBodyAndReadsTheAnswer) {
    std::string seenBody, seenType, seenMethod, seenOneLine;
    fake.server.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
        seenBody = req.body;
        seenType = req.get_header_value("Content-Type");
        seenMethod = req.method;
        seenOneLine = req.get_header_value("X-Note");
        res.status = 201;
        res.set_header("X-Answer", "yes");
        res.set_content("created", "text/plain");
    });
    Request r{.method = "POST", .url = fake.url("/echo")};
    r.headers = {{"Content-Type", "application/json"}, {"X-Note", "one\r\nX-Injected: two"}};
    r.body = "{\"a\":1}";
    auto answer = Http::send(r, 5);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status, 201);
    EXPECT_TRUE(answer->ok());
    EXPECT_EQ(answer->body, "created");
    EXPECT_EQ(answer->header("x-answer"), "yes");
    EXPECT_EQ(seenBody, "{\"a\":1}");
    EXPECT_EQ(seenType, "application/json");
    EXPECT_EQ(seenMethod, "POST");
    // A line end inside a value cannot add a header of its own.
    EXPECT_EQ(seenOneLine, "one  X-Injected: two");
}

TEST_F(HttpTest, RedirectionsAreFollowedOnlyWhenAsked) {
    fake.server.Get("/from", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/to"); });
    fake.server.Get("/to",
                    [&](const httplib::Request&, httplib::Response& res) { res.set_content("here", "text/plain"); });
    fake.server.Get("/loop", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });

    auto kept = Http::send({"GET", fake.url("/from")}, 5);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, 302);
    EXPECT_EQ(Http::resolveReference(fake.url("/from"), *kept->header("Location")), fake.url("/to"));

    Request follow{.method = "GET", .url = fake.url("/from")};
    follow.maxRedirects = 5;
    auto followed = Http::send(follow, 5);
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->body, "here");
    EXPECT_EQ(followed->effectiveUrl, fake.url("/to"));

    Request loop{.method = "GET", .url = fake.url("/loop")};
    loop.maxRedirects = 3;
    auto looped = Http::send(loop, 5);
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error().kind, Error::Kind::Network);
}

TEST_F(HttpTest, LimitsTimeOutsAndSchemes) {
    fake.server.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(100000, 'x'), "text/plain");
    });
    fake.server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.set_content("late", "text/plain");
    });
    Request big{.method = "GET", .url = fake.url("/big")};
    big.maxBodyBytes = 1000;
    auto tooLarge = Http::send(big, 5);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().kind, Error::Kind::TooLarge);

    auto slow = Http::send({"GET", fake.url("/slow")}, 0.3);
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().kind, Error::Kind::Timeout);

    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        auto refused = Http::send({"GET", url}, 5);
        ASSERT_FALSE(refused) << url;
        EXPECT_EQ(refused.error().kind, Error::Kind::Invalid) << url;
    }
}

TEST_F(HttpTest, PublicAddressesOnlyRefusesLoopbackUnlessTestsAllowIt) {
    int hits = 0;
    fake.server.Get("/secret", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("secret", "text/plain");
    });
    Request r{.method = "GET", .url = fake.url("/secret")};
    r.publicAddressesOnly = true;
    auto refused = Http::send(r, 5);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Error::Kind::Network);
    EXPECT_EQ(hits, 0);

    Http::allowLoopbackForTesting(true);
    auto allowed = Http::send(r, 5);
    ASSERT_TRUE(allowed);
    EXPECT_EQ(hits, 1);
}

// Confined to this machine (as every test program is), no client reaches out: a request for
// another host fails before anything is sent, and a redirection elsewhere is not followed.
TEST_F(HttpTest, LoopbackOnlyConfinesEveryRequest) {
    Http::setNetworkReach(platform::net::NetworkReach::LoopbackOnly);
    const struct {
        const char* url;
        bool reached;
    } cases[] = {
        {"http://127.0.0.1:8080/", true},
        {"https://127.1.2.3/", true},
        {"http://localhost/a", true},
        {"http://[::1]:80/", true},
        {"http://user@127.0.0.1/", true},
        {"https://example.com/", false},
        {"http://10.0.0.1/", false},
        {"http://127.0.0.1.example/", false},
        {"http://127.0.0.1@evil.example/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Http::mayReach(c.url), c.reached) << c.url;
    for (const char* url : {"https://api.example/1/statuses", "http://192.0.2.1/"}) {
        auto outside = Http::send({.url = url}, 5);
        ASSERT_FALSE(outside) << url;
        EXPECT_EQ(outside.error().kind, Error::Kind::Network) << url;
        EXPECT_NE(outside.error().message.find("out of reach"), std::string::npos) << url;
    }
    fake.server.Get("/away",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("http://10.255.255.1/x"); });
    auto away = Http::send({.url = fake.url("/away"), .maxRedirects = 3}, 5);
    EXPECT_FALSE(away);
    Http::setNetworkReach(platform::net::NetworkReach::Any);
    EXPECT_TRUE(Http::mayReach("https://example.com/"));
    EXPECT_FALSE(Http::mayReach("mailto:a@example.com"));
}

// A failure to set up an encrypted connection says so (a plain server spoken to in TLS here).
TEST_F(HttpTest, ASecureConnectionThatFailsSaysSo) {
    fake.server.Get("/plain",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    auto answer = Http::send({.url = "https://127.0.0.1:" + std::to_string(fake.port()) + "/plain"}, 5);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, Error::Kind::Network);
    EXPECT_EQ(answer.error().message.rfind(platform::net::kSecureConnectionFailed, 0), 0u) << answer.error().message;
}

TEST_F(HttpTest, BackgroundTransfersReportOnTheMainLoopAndCanBeCancelled) {
    fake.server.Get("/page",
                    [&](const httplib::Request&, httplib::Response& res) { res.set_content("page", "text/plain"); });
    fake.server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content("late", "text/plain");
    });
    auto& loop = platform::RunLoop::main();
    std::optional<platform::Expected<platform::net::Response>> result;
    auto transfer = Http::start({"GET", fake.url("/page")}, 5, [&](auto r) { result = std::move(r); });
    EXPECT_EQ(Http::activeTransfers(), 1);
    loop.runUntil([&] { return result.has_value(); }, 5);
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->body, "page");
    EXPECT_TRUE(transfer->isFinished());
    EXPECT_EQ(Http::activeTransfers(), 0);

    bool called = false;
    auto cancelled = Http::start({"GET", fake.url("/slow")}, 5, [&](auto) { called = true; });
    cancelled->cancel();
    loop.runUntil([&] { return cancelled->isFinished(); }, 5);
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_FALSE(called);
}

// A time-out under a millisecond, or none left at all, still limits the request: the network
// library would read a limit of 0 ms as no limit, and the request would wait for the server as
// long as it takes.
TEST_F(HttpTest, ATimeOutUnderAMillisecondOrNoneLeftStillLimitsTheRequest) {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    fake.server.Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(2), [&] { return released; });
        res.set_content("late", "text/plain");
    });
    for (const double seconds : {0.0004, 0.0, -1.0}) {
        auto answer = Http::send({.url = fake.url("/stall")}, seconds);
        ASSERT_FALSE(answer) << seconds;
        EXPECT_EQ(answer.error().kind, Error::Kind::Timeout) << seconds;
    }
    std::optional<platform::Expected<platform::net::Response>> result;
    Http::start({.url = fake.url("/stall")}, 0.0004, [&](auto r) { result = std::move(r); });
    platform::RunLoop::main().runUntil([&] { return result.has_value(); }, 5);
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().kind, Error::Kind::Timeout);
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    fake.stop();  // before what its handler waits on goes
}

// A request to a host whose name no name server answers ends at its time limit, sent or started:
// the network library would otherwise wait for the lookup to give up (tens of seconds), and the
// request, counted all along, with it.
TEST_F(HttpTest, ARequestToANameNoServerAnswersEndsAtItsTimeLimit) {
    Http::setNetworkReach(platform::net::NetworkReach::Any);  // no such name is asked of a name server
    StalledNameLookups stalled;
    auto answer = Http::send({.url = "http://page.stalled.test/"}, 0.2);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, Error::Kind::Timeout);
    EXPECT_EQ(stalled.running(), 1) << "the request waited for the lookup";

    std::optional<platform::Expected<platform::net::Response>> result;
    Http::start({.url = "http://card.stalled.test/card.vcf"}, 0.2, [&](auto r) { result = std::move(r); });
    platform::RunLoop::main().runUntil([&] { return result.has_value(); }, StalledNameLookups::kGiveUpSeconds / 2);
    ASSERT_TRUE(result) << "the transfer waited for the lookup";
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().kind, Error::Kind::Timeout);
    EXPECT_EQ(Http::activeTransfers(), 0);
    EXPECT_EQ(stalled.begun(), 2);
}

// A transfer whose thread cannot be started (the system has none left to give) ends at once: it
// is no longer counted, and its failure reaches its completion on the main loop, as any other
// failure would; the next transfer runs as usual.
TEST_F(HttpTest, ATransferWhoseThreadCannotStartFailsThroughItsCompletion) {
    fake.server.Get("/page",
                    [&](const httplib::Request&, httplib::Response& res) { res.set_content("page", "text/plain"); });
    auto& loop = platform::RunLoop::main();
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "foreground");
        Http::refuseThreadsForTesting(true);
        std::optional<platform::Expected<platform::net::Response>> result;
        Request request{.url = fake.url("/page")};
        request.background = background;
        auto transfer = Http::start(request, 5, [&](auto r) { result = std::move(r); });
        bool cancelledCalled = false;
        auto cancelled = Http::start(request, 5, [&](auto) { cancelledCalled = true; });
        cancelled->cancel();
        Http::refuseThreadsForTesting(false);
        EXPECT_EQ(Http::activeTransfers(), 0);
        EXPECT_EQ(Http::activeForegroundTransfers(), 0);
        EXPECT_TRUE(transfer->isFinished());
        EXPECT_FALSE(result) << "reported inside start";
        loop.runUntilIdle();
        ASSERT_TRUE(result);
        ASSERT_FALSE(*result);
        EXPECT_EQ(result->error().kind, Error::Kind::Failed);
        EXPECT_FALSE(cancelledCalled);
    }
    std::optional<platform::Expected<platform::net::Response>> next;
    Http::start({.url = fake.url("/page")}, 5, [&](auto r) { next = std::move(r); });
    loop.runUntil([&] { return next.has_value(); }, 5);
    ASSERT_TRUE(next);
    ASSERT_TRUE(*next);
    EXPECT_EQ((*next)->body, "page");
    EXPECT_EQ(Http::activeTransfers(), 0);
}

// The threads of this process, as the kernel lists them.
int threadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

int gThreadsBeforeTransfer = -1;

void reportThreadsAtExit() {
    const int threads = threadCount();
    std::fprintf(stderr, "threads at exit: %s (%d, %d before the transfer)\n",
                 threads == gThreadsBeforeTransfer ? "as before" : "left running", threads, gThreadsBeforeTransfer);
}

// The program may end while a transfer still runs: the transfer is cancelled and its thread has
// ended before the exit goes on to take the libraries down (a thread left inside the network
// library while they went crashed the exit now and then). Not on the fixture: its server starts
// its pool of threads in the background, which would be counted now and then.
TEST(HttpAtExit, ATransferStillRunningAtExitHasEndedBeforeTheLibrariesGo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A server that takes the connection and never answers.
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(server, 1) != 0 || ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0)
                std::_Exit(3);
            Http::allowLoopbackForTesting(true);
            // Registered before the first transfer: runs after what the transfers set up for the exit.
            std::atexit(reportThreadsAtExit);
            // The network library set up first: the threads it keeps for itself are counted before.
            (void)Http::send({"GET", "ftp://127.0.0.1/"}, 1);
            gThreadsBeforeTransfer = threadCount();
            auto transfer = Http::start({"GET", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"},
                                        60, [](auto) {});
            const int connection = ::accept(server, nullptr, nullptr);
            if (connection < 0) std::_Exit(4);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "threads at exit: as before");
}

// A transfer whose thread could not be started leaves nothing for the exit to wait for or end.
TEST(HttpAtExit, ATransferWhoseThreadCouldNotStartLeavesACleanExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Http::refuseThreadsForTesting(true);
            std::optional<platform::Expected<platform::net::Response>> result;
            Http::start({"GET", "http://127.0.0.1:9/"}, 5, [&](auto r) { result = std::move(r); });
            platform::RunLoop::main().runUntilIdle();
            std::fprintf(stderr, "ended: %s\n", result && !*result ? result->error().message.c_str() : "no");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "ended: cannot start a transfer");
}

}  // namespace
