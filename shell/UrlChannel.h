#pragma once
// Delivers URLs from a second `tesmora open URL` to the running application: a Unix socket in a
// folder private to the user (the user's runtime folder, else inside the data folder), one URL
// per connection, accepted only from a peer of the same user id; the sender checks the folder
// and that the listener is of its own user before it sends.
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace tesmora::shell {

// The socket that the application serving the given data folder (empty: the XDG folders)
// listens on: $XDG_RUNTIME_DIR/tesmora/, else the data folder's run/ folder; one name per data
// folder.
std::filesystem::path urlSocketPath(const std::filesystem::path& dataFolder);

// Checks the socket's folder: a real folder (not a link), owned by this user, with no access
// for others. create: makes it (0700) when missing. A one-line error naming the folder when it
// cannot be used; nothing is ever changed in a folder found there.
bool checkSocketFolder(const std::filesystem::path& folder, bool create, std::string* error);

class UrlChannelServer {
public:
    // Longest time a connection may take to send its URL, and the longest URL (bytes).
    static constexpr double kConnectionDeadline = 5.0;
    static constexpr std::size_t kMaxUrlBytes = 64 * 1024;

    // onUrl runs on the main run loop, in the order the URLs arrived.
    explicit UrlChannelServer(std::function<void(const std::string&)> onUrl);
    ~UrlChannelServer();
    UrlChannelServer(const UrlChannelServer&) = delete;
    UrlChannelServer& operator=(const UrlChannelServer&) = delete;

    // Makes or checks the folder (see checkSocketFolder) and listens; false with a one-line
    // error when it cannot.
    bool listen(const std::filesystem::path& socketPath, std::string* error);
    void stop();
    // Connections refused because the peer was another user.
    int refusedCount() const { return refused_.load(); }
    // Connections closed because they did not send a whole URL in time or sent too much.
    int droppedCount() const { return dropped_.load(); }
    // The deadline of each connection (seconds; tests shorten it). Set before listen.
    void setConnectionDeadline(double seconds) { deadline_ = seconds; }

private:
    void serve();
    std::function<void(const std::string&)> onUrl_;
    std::filesystem::path path_;
    int fd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::thread thread_;
    double deadline_ = kConnectionDeadline;
    std::atomic<int> refused_{0};
    std::atomic<int> dropped_{0};
};

// Sends one URL; false with a one-line error when no application listens, the socket's folder
// is not the user's own, the listener is another user, or it refused.
bool sendUrl(const std::filesystem::path& socketPath, const std::string& url, std::string* error);

}  // namespace tesmora::shell
