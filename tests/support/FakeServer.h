#pragma once
// A web server on 127.0.0.1 for tests (cpp-httplib), on a port of its own, stopped when the
// object goes. It answers with the handlers a test gives it and keeps every request it saw
// (method, raw target, body). With it: a way to wait (real time) for answers that arrive on the
// main run loop, the query parameters of an address, and the address of a port where nothing
// listens.
//
//   FakeServer fake;
//   fake.server.Get("/page", [](const httplib::Request&, httplib::Response& res) { ... });
//   web->loadRequest({fake.url("/page")});
//   ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace tesmora::test {

class FakeServer {
public:
    struct Seen {
        std::string method;
        std::string target;  // path and query as sent
        std::string body;
    };

    // On a free port, or on the given one (a server started again where another stopped).
    explicit FakeServer(int port = 0) {
        // Recorded after the handler and before the answer is written, so a request is seen
        // before its client has the answer.
        server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::lock_guard lock(mutex_);
            seen_.push_back({req.method, req.target, req.body});
        });
        if (port == 0)
            port_ = server.bind_to_any_port("127.0.0.1");
        else if (server.bind_to_port("127.0.0.1", port))
            port_ = port;
        if (port_ <= 0) return;  // not bound: port() tells
        thread_ = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeServer() { stop(); }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Stops answering: later requests to its port are refused.
    void stop() {
        if (!thread_.joinable()) return;
        server.stop();
        thread_.join();
    }
    // The port it answers on (0 or less when it could not bind).
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return base() + path; }

    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // The requests whose path starts with the prefix.
    std::vector<Seen> seenUnder(const std::string& prefix) const {
        std::vector<Seen> out;
        for (auto& s : seen())
            if (s.target.rfind(prefix, 0) == 0) out.push_back(s);
        return out;
    }
    // Waits (real time) until a request under the prefix arrived; false after the time-out.
    bool waitForRequestUnder(const std::string& prefix, double seconds = 5) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (!seenUnder(prefix).empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Answers the path with the text, of the content type.
    void serve(const std::string& path, std::string text, std::string contentType) {
        server.Get(
            path, [text = std::move(text), contentType = std::move(contentType)](
                      const httplib::Request&, httplib::Response& res) { res.set_content(text, contentType.c_str()); });
    }

    httplib::Server server;

private:
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
    int port_ = 0;
    std::thread thread_;
};

// Runs what is ready on the main run loop, again and again, until pred() holds or the real
// time is up (answers of background transfers arrive as posted blocks).
inline bool pumpUntil(const std::function<bool()>& pred, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        platform::RunLoop::main().runUntilIdle();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The value of a query parameter in a URL a test made or saw (escapes decoded); "<none>" when the
// URL has no such parameter.
inline std::string queryValue(const std::string& url, const std::string& name) {
    httplib::Params params;
    const auto q = url.find('?');
    if (q != std::string::npos) httplib::detail::parse_query_text(url.substr(q + 1), params);
    auto it = params.find(name);
    return it == params.end() ? std::string("<none>") : it->second;
}

// The address of a port on 127.0.0.1 where nothing listens.
inline std::string closedPortURL(const std::string& path) {
    int port = 9;  // discard: nothing listens there on a test machine
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
    }
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace tesmora::test
