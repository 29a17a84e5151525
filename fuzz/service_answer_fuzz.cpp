// libFuzzer target: any answer of the outside services, as the clients read it. A small HTTP
// server on 127.0.0.1 answers every request with a status, a content type and a body taken from
// the input; the first byte picks the client and its request: the link shortener, the companion
// service's venue and wireless-network answers, the safety lookup (its redirection check and its
// lookup), a graph request of the social network, the micro-blog's login and status update, and
// the cloud storage's token answer and upload. Nothing may crash, hang or leak; the clients turn
// every answer into a result or an error.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "FuzzFolder.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Http.h"
#include "platform/services/CloudStorage.h"
#include "platform/services/CompanionService.h"
#include "platform/services/LinkShortener.h"
#include "platform/services/ServiceLogin.h"
#include "platform/services/SocialNetworkClient.h"
#include "platform/services/TesmoraSafeBrowsingLookup.h"
#include "platform/services/TesmoraTwitter.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::services;

// The answer every request gets while one input runs.
std::mutex gMutex;
// The full raw HTTP response (status line, headers and body). LLVMFuzzerTestOneInput replaces it
// under gMutex while server threads may be copying it.
std::string gAnswer;
// The port the kernel assigned to the loopback listener; base() puts it into every client's URL.
int gPort = 0;
fs::path gFolder;

// Reads a request (headers and the body its length gives) and writes the answer; one request a
// connection.
void serve(int fd) {
    // Reads until the blank line that ends the headers. It stops at 1 MiB of headers or when the
    // peer closes, and then sends nothing.
    std::string request;
    char buffer[8192];
    std::size_t headerEnd = std::string::npos;
    while (headerEnd == std::string::npos && request.size() < (1 << 20)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
        headerEnd = request.find("\r\n\r\n");
    }
    if (headerEnd == std::string::npos) return;
    std::size_t length = 0;
    std::string lower = request.substr(0, headerEnd);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos)
        length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
    // A client that asks before sending a body is told to go on; without this it could wait before
    // uploading.
    if (lower.find("\r\nexpect: 100-continue") != std::string::npos) {
        const char* go = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)::send(fd, go, std::strlen(go), MSG_NOSIGNAL);
    }
    // Reads the whole body before answering, so the client never gets an answer while it is still
    // sending. The body is the header end plus 4 bytes plus the declared length, capped at 200
    // MiB.
    while (request.size() < headerEnd + 4 + length && request.size() < (200u << 20)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    std::string answer;
    {
        // Copies the answer under the lock, so a later input changing gAnswer cannot affect a send
        // already under way.
        std::lock_guard lock(gMutex);
        answer = gAnswer;
    }
    // A HEAD request gets no body.
    if (request.rfind("HEAD ", 0) == 0) answer = answer.substr(0, answer.find("\r\n\r\n") + 4);
    // send may write only part of the data; the loop resumes at the offset reached and stops on
    // error. MSG_NOSIGNAL keeps a client that hung up from raising SIGPIPE.
    for (std::size_t sent = 0; sent < answer.size();) {
        const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
}

void startServer() {
    // Port 0 from the zeroed address lets the kernel choose a free port; getsockname then reads it
    // back. Any failure aborts, because no input could run without the server.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        std::abort();
    gPort = ntohs(address.sin_port);
    // The accept loop runs for the rest of the process, and each connection gets its own detached
    // thread. This lets a client that opens several connections at once be served together.
    std::thread([listener] {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::thread([fd] {
                serve(fd);
                ::close(fd);
            }).detach();
        }
    }).detach();
}

std::string base() {
    return "http://127.0.0.1:" + std::to_string(gPort);
}

// Runs the main run loop until done() holds (real time, bounded).
void pumpUntil(const std::function<bool()>& done, double seconds = 5) {
    // The bound is in real time, so a client that never finishes cannot hold an input past the
    // deadline.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
        platform::RunLoop::main().runUntilIdle();
        // The short sleep leaves time to the server threads and the network between passes of the
        // loop.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // One last pass runs the callbacks that arrived right at the deadline, so none outlive the
    // objects that askService is about to destroy.
    platform::RunLoop::main().runUntilIdle();
}

// Sets its flag when the lookup reports a result of any kind; pumpUntil watches that flag.
struct LookupDelegate : TesmoraSafeBrowsingLookupDelegate {
    bool done = false;
    void lookupDidCompleteQueryWithType(int, const std::optional<std::string>&) override { done = true; }
};

struct SessionDelegate : SocialNetworkSessionDelegate {};

struct TwitterReports : TwitterDelegate {
    bool done = false;
    void tesmoraTwitterAuthenticationSucceeded() override {}
    void tesmoraTwitterAuthenticationCancelled() override {}
    void tesmoraTwitterResetPasswordField() override {}
    void tesmoraTwitterRequestSucceeded(TesmoraTwitter&, bool) override { done = true; }
    void tesmoraTwitterRequestFailed(TesmoraTwitter&, const TwitterAlert&) override { done = true; }
};

// One object takes both the session's link events and the client's upload events. linkEnded marks
// the end of linking either way, and linked marks only success.
struct CloudReports : CloudStorageSessionDelegate, CloudStorageClientDelegate {
    bool linked = false, linkEnded = false, uploadEnded = false;
    void sessionDidReceiveAuthorizationFailure(CloudStorageSession&, const std::string&) override {}
    void sessionDidLinkUserId(CloudStorageSession&, const std::string&) override { linked = linkEnded = true; }
    void sessionDidFailToLink(CloudStorageSession&, const platform::Error&) override { linkEnded = true; }
    void restClientUploadedFile(CloudStorageClient&, const std::string&, const std::string&,
                                const CloudStorageMetadata&) override {
        uploadEnded = true;
    }
    void restClientUploadFileFailedWithError(CloudStorageClient&, const CloudStorageError&) override {
        uploadEnded = true;
    }
};

// Cases 0–2 make blocking calls that are bounded by the timeout. Cases 3–6 start asynchronous
// requests and pump the run loop for up to twice the timeout, 6 seconds.
void askService(int which) {
    const double timeout = 3;
    switch (which) {
    case 0: {
        LinkShortener shortener({base(), "login", "key"});
        (void)shortener.shorten("https://example.com/a/long/link", timeout);
        break;
    }
    case 1: {
        CompanionService companion(base());
        (void)companion.venueApplicationIdentifier("4b0c8d", timeout);
        break;
    }
    case 2: {
        CompanionService companion(base());
        (void)companion.wifiProfile("Harbour Guest", std::string("lantern-42"), timeout);
        break;
    }
    case 3: {
        auto delegate = std::make_shared<LookupDelegate>();
        auto lookup = std::make_shared<TesmoraSafeBrowsingLookup>(SafeBrowsingSettings{base(), "key", "", timeout});
        lookup->setDelegate(delegate);
        lookup->safeBrowsingLookupForURLString(base() + "/page");
        pumpUntil([&] { return delegate->done; }, 2 * timeout);
        break;
    }
    case 4: {
        auto delegate = std::make_shared<SessionDelegate>();
        auto client =
            std::make_shared<SocialNetworkClient>(SocialNetworkSettings{"123456", "x", base(), base()}, delegate);
        // The expiry is 1e6 seconds (about 11.6 days) from now, so the token does not expire while
        // the input runs.
        client->setAccessToken("token", platform::nowSeconds() + 1e6);
        client->setRequestTimeout(timeout);
        bool done = false;
        client->requestWithGraphPath("me/albums", {{"fields", "id,name"}}, "GET",
                                     [&](platform::Expected<platform::Json>) { done = true; });
        pumpUntil([&] { return done; }, 2 * timeout);
        break;
    }
    case 5: {
        auto reports = std::make_shared<TwitterReports>();
        TwitterSettings settings{"consumer",
                                 "secret",
                                 base() + "/1",
                                 base() + "/1",
                                 base() + "/oauth/access_token",
                                 "",
                                 {"fuzzUser", "fuzzTokenUser", "fuzzToken"}};
        auto client = std::make_shared<TesmoraTwitter>(settings, reports);
        client->setTimeoutsForTesting(timeout, timeout);
        client->credentialWithUsername("harbour", "lantern-42");
        pumpUntil([&] { return reports->done; }, 2 * timeout);
        // The status update is tried only when the fuzzed login answer produced a token. Its flag
        // is reset first so the second wait does not end at once.
        if (client->hasAccessToken()) {
            reports->done = false;
            client->sendUpdate("Harbour lights tonight");
            pumpUntil([&] { return reports->done; }, 2 * timeout);
        }
        // Removes the credentials saved under these keys, so the next input starts without them.
        TesmoraTwitter::clearSavedCredentials(settings.keys);
        break;
    }
    case 6: {
        auto reports = std::make_shared<CloudReports>();
        auto session =
            std::make_shared<CloudStorageSession>(CloudStorageSettings{"key", "secret", base(), base(), base(), ""});
        session->setDelegate(reports);
        session->setRequestTimeout(timeout);
        if (!session->link()) break;
        // With recording on, link() stores the authorization URL it opens. Its state value is
        // echoed back, as a browser redirect would: "...&state=ab12&x=y" gives "ab12", and with no
        // "&" after it the state runs to the end.
        const std::string opened = platform::Application::shared().openedURLs().back();
        const auto at = opened.find("state=");
        const std::string state = at == std::string::npos ? "" : opened.substr(at + 6, opened.find('&', at) - at - 6);
        if (!session->handleOpenURL("db-key://1/connect?code=c0de&state=" + state)) break;
        pumpUntil([&] { return reports->linkEnded; }, 2 * timeout);
        if (!reports->linked) break;
        auto client = std::make_shared<CloudStorageClient>(session);
        client->setDelegate(std::weak_ptr<CloudStorageClientDelegate>(reports));
        client->setTimeout(timeout);
        // The file to upload was written by LLVMFuzzerInitialize into the same folder.
        if (client->uploadFile("history.zip", "/", std::nullopt, gFolder / "upload.zip"))
            pumpUntil([&] { return reports->uploadEnded; }, 2 * timeout);
        break;
    }
    default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TESMORA_LOG", "quiet", 1);
    gFolder = makeFuzzFolder("services");
    platform::Paths::setDataFolder(gFolder / "data");
    std::ofstream(gFolder / "upload.zip") << "PK\x05\x06 an archive";
    platform::Application::shared().setRecording(true);
    platform::net::Http::allowLoopbackForTesting(true);
    CompanionService::allowLoopbackHttpForTesting(true);
    allowLoopbackHttpLoginsForTesting(true);
    startServer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first two bytes choose the client and the answer's form; anything over 256 KiB is
    // skipped.
    if (size < 2 || size > 256 * 1024) return 0;
    static const int kStatuses[] = {200, 200, 200, 201, 204, 301, 302, 400, 401, 403, 404, 409, 429, 500, 503, 999};
    static const char* kTypes[] = {"application/json", "text/plain", "application/x-www-form-urlencoded",
                                   "text/html; charset=utf-8"};
    // The low four bits of the second byte pick the status (200 has three of the 16 slots), and
    // bits 4–5 pick the content type. For example, 0x35 gives 301 with "text/html; charset=utf-8".
    const int status = kStatuses[data[1] % 16];
    const std::string body(reinterpret_cast<const char*>(data + 2), size - 2);
    {
        std::lock_guard lock(gMutex);
        // The Content-Length header matches the body exactly, and "Connection: close" fits the
        // server's rule of one request per connection.
        gAnswer = "HTTP/1.1 " + std::to_string(status) + " Fuzzed\r\nContent-Type: " + kTypes[(data[1] >> 4) % 4] +
                  "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    // Picks client 0 to 6 from the first byte.
    askService(data[0] % 7);
    return 0;
}
