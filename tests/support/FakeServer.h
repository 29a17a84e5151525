#pragma once
// A web server on 127.0.0.1 for tests (cpp-httplib), on a port of its own, stopped when the
// object goes; and a way to wait (real time) for answers that arrive on the main run loop.
//
//   FakeServer fake;
//   fake.server.Get("/page", [](const httplib::Request&, httplib::Response& res) { ... });
//   web->loadRequest({fake.url("/page")});
//   ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/foundation/RunLoop.h"

namespace tesmora::test {

class FakeServer {
public:
    // On a free port, or on the given one (a server started again where another stopped).
    explicit FakeServer(int port = 0) {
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
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    httplib::Server server;

private:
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

}  // namespace tesmora::test
