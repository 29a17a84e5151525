#pragma once
// The platform's HTTP layer over libcurl: a blocking send with the time-out it is given, and a
// transfer started in the background whose progress and result arrive on the main run loop and
// that can be cancelled. Only http and https are spoken; TLS certificates are always verified.
//
//   platform::net::Request r{"POST", "https://host.example/api"};
//   r.headers.push_back({"Content-Type", "application/json"});
//   r.body = "{...}";
//   auto answer = platform::net::Http::send(r, 10);
//   if (!answer) show(answer.error().message); else use(answer->status, answer->body);
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Expected.h"

namespace platform::net {

using Header = std::pair<std::string, std::string>;

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers{};
    std::string body{};
    // Redirections followed (each to http or https only); 0 returns a redirection's answer as it is.
    int maxRedirects = 0;
    // Largest body read; a longer answer fails with Error::Kind::TooLarge (0: no limit).
    std::size_t maxBodyBytes = 0;
    // Connect only to public addresses: loopback, private, link-local, multicast and unspecified
    // addresses are refused after name resolution, on every redirection too.
    bool publicAddressesOnly = false;
    // A transfer no screen waits for (an upload whose outcome is told by a notification).
    bool background = false;
};

struct Response {
    int status = 0;
    std::vector<Header> headers;  // of the last answer, in order
    std::string body;
    std::string effectiveUrl;  // after the redirections followed

    // The first header of that name (case-insensitive).
    std::optional<std::string> header(const std::string& name) const;
    bool ok() const { return status >= 200 && status < 300; }
};

// Upload and download progress in bytes (totals 0 when unknown).
using Progress =
    std::function<void(std::size_t sent, std::size_t sendTotal, std::size_t received, std::size_t receiveTotal)>;

// The start of the message of a failure to set up an encrypted connection (a certificate that
// is not valid for the host, a handshake that failed).
inline constexpr const char* kSecureConnectionFailed = "secure connection failed";

// Where requests may go: anywhere, or only to this machine (tests).
enum class NetworkReach { Any, LoopbackOnly };

// A transfer started with Http::start.
class Transfer {
public:
    // Stops the transfer; its result is not delivered.
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    bool isFinished() const { return finished_; }

private:
    friend class Http;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
};

class Http {
public:
    // Sends the request and waits for the whole answer, at most `timeoutSeconds` in all.
    // Failures: Timeout, Network (no connection, TLS, a refused address), TooLarge, Invalid (a
    // URL or redirection that is not http or https).
    static Expected<Response> send(const Request& request, double timeoutSeconds, const Progress& progress = {});

    // Sends the request on a thread of its own. `progress` (may be empty) and `done` run on the
    // main run loop; neither runs after cancel().
    static std::shared_ptr<Transfer> start(Request request, double timeoutSeconds,
                                           std::function<void(Expected<Response>)> done, Progress progress = {});

    // Transfers started and not finished (for the network activity indicator and tests).
    static int activeTransfers();
    // Those of them that are not background transfers (what a screen may be waiting for).
    static int activeForegroundTransfers();
    // Those that are (uploads whose outcome a notification tells).
    static int activeBackgroundTransfers();

    // Lets publicAddressesOnly requests reach loopback addresses (tests with fake servers).
    static void allowLoopbackForTesting(bool allow);
    // The threads of the transfers started meanwhile cannot be started, as when the system has
    // none left to give (tests).
    static void refuseThreadsForTesting(bool refuse);

    // Where every request of the process may go. LoopbackOnly (tests; the environment variable
    // TESMORA_NETWORK set to "loopback" selects it at the start) fails a request for any other
    // host before it is sent, and refuses a connection to any other address (a redirection's).
    static void setNetworkReach(NetworkReach reach);
    static NetworkReach networkReach();
    // Whether an http or https address may be requested under the current reach.
    static bool mayReach(const std::string& url);

    // The address a Location header leads to, resolved against the address it came from.
    static std::optional<std::string> resolveReference(const std::string& base, const std::string& reference);
};

}  // namespace platform::net
