#pragma once
// Delivers URLs from a second `tesmora open URL` to the running application: a Unix socket in a
// private folder of the user's runtime directory, one URL per connection, accepted only from a
// peer of the same user id.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace tesmora::shell {

// The socket that the application serving the given data folder listens on:
// $XDG_RUNTIME_DIR/tesmora/ (else /tmp/tesmora-UID/), one name per data folder.
std::filesystem::path urlSocketPath(const std::filesystem::path& dataFolder);

class UrlChannelServer {
public:
    // onUrl runs on the main run loop, in the order the URLs arrived.
    explicit UrlChannelServer(std::function<void(const std::string&)> onUrl);
    ~UrlChannelServer();
    UrlChannelServer(const UrlChannelServer&) = delete;
    UrlChannelServer& operator=(const UrlChannelServer&) = delete;

    // Creates the folder (0700) and the socket; false with a one-line error when it cannot.
    bool listen(const std::filesystem::path& socketPath, std::string* error);
    void stop();
    // Connections refused because the peer was another user.
    int refusedCount() const { return refused_.load(); }

private:
    void acceptLoop();
    std::function<void(const std::string&)> onUrl_;
    std::filesystem::path path_;
    int fd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<int> refused_{0};
};

// Sends one URL; false with a one-line error when no application listens or it refused.
bool sendUrl(const std::filesystem::path& socketPath, const std::string& url, std::string* error);

}  // namespace tesmora::shell
