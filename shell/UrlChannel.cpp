/*
 * Passes a URL from one process to the running application that serves the same data folder, over
 * a Unix stream socket in a folder only the user may use. urlSocketPath names the socket for a
 * data folder, and checkSocketFolder vets its folder on both sides. UrlChannelServer::listen binds
 * the socket, makes a wake pipe and starts a thread running serve, which takes same-user
 * connections, reads one line from each and posts it to the main run loop. stop wakes that thread
 * through the pipe, joins it and removes the socket file. sendUrl is the sending side: it
 * connects, checks who listens, sends the line and waits for "ok".
 */
#include "shell/UrlChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"

namespace tesmora::shell {

namespace fs = std::filesystem;

namespace {

// Connections served at once; more are closed at once.
constexpr std::size_t kMaxClients = 32;
// How long the sender waits for the answer (seconds).
constexpr int kSendTimeout = 10;

// Used both when the socket's folder does not exist and when nothing accepts the connection.
const char* const kNobodyListens = "no running tesmora listens for this data folder";

// Seconds on the monotonic clock, so client deadlines in serve are not moved by changes to the
// wall clock.
double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The address of a socket in a checked folder. A path too long for an address is reached
// through the folder opened (never through a link) and named by /proc/self/fd.
struct SocketAddress {
    sockaddr_un addr{};
    // Owned here and closed by the destructor; copying is deleted so it is closed once. It must
    // stay open while the /proc/self/fd path in addr is in use.
    int folderFd = -1;
    SocketAddress() = default;
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;
    ~SocketAddress() {
        if (folderFd >= 0) ::close(folderFd);
    }
    // Callers pass sizeof addr.addr, the whole structure, as the address length.
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr); }
};

bool setPath(sockaddr_un& addr, const std::string& s) {
    // The terminating NUL must fit too: with Linux's 108-byte sun_path, a 107-byte path fits and a
    // 108-byte one does not.
    if (s.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

bool makeAddress(const fs::path& p, SocketAddress& a, std::string* error) {
    a.addr.sun_family = AF_UNIX;
    if (setPath(a.addr, p.string())) return true;
    // O_NOFOLLOW makes the open fail when the folder's last component is a symbolic link; the
    // short path then goes through that descriptor.
    a.folderFd = ::open(p.parent_path().c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (a.folderFd >= 0 && setPath(a.addr, "/proc/self/fd/" + std::to_string(a.folderFd) + "/" + p.filename().string()))
        return true;
    if (error) *error = "socket path too long: " + p.string();
    return false;
}

// Loops over partial sends and EINTR; a zero or failed send returns false, and MSG_NOSIGNAL makes
// a closed peer an error rather than SIGPIPE.
bool sendAll(int fd, const char* data, std::size_t n, int flags = 0) {
    while (n > 0) {
        ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL | flags);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

void setError(std::string* error, const std::string& message) {
    if (error) *error = message;
}

}  // namespace

fs::path urlSocketPath(const fs::path& dataFolder) {
    fs::path base;
    // XDG_RUNTIME_DIR counts only when it is absolute; otherwise the socket lives in the data
    // folder's run subfolder.
    if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt == '/')
        base = fs::path(rt) / "tesmora";
    else
        base = (dataFolder.empty() ? platform::Paths::dataDir() : dataFolder) / "run";
    std::error_code ec;
    auto canonical = fs::weakly_canonical(dataFolder.empty() ? "xdg" : dataFolder, ec);
    // The canonical path is hashed when it can be found, else the folder as given; trailing
    // slashes are cut so "a/" and "a" give one name.
    std::string key = ec ? dataFolder.string() : canonical.string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    // FNV-1a keeps the name short and stable for one folder.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[40];
    // Always "app-", 16 hex digits and ".sock", 25 characters, within name.
    std::snprintf(name, sizeof name, "app-%016llx.sock", static_cast<unsigned long long>(h));
    return base / name;
}

bool checkSocketFolder(const fs::path& folder, bool create, std::string* error) {
    const std::string where = "the folder " + folder.string() + " of the URL socket";
    // An existing folder is accepted here; the lstat below still judges it.
    if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        setError(error, "cannot make " + where + ": " + std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        setError(error, "cannot use " + where + ": " + std::strerror(errno));
        return false;
    }
    std::string wrong;
    // Any group or other permission bit refuses the folder: mode 0755 is reported as "mode 0755,
    // not 0700".
    if (S_ISLNK(st.st_mode))
        wrong = "it is a symbolic link";
    else if (!S_ISDIR(st.st_mode))
        wrong = "it is not a folder";
    else if (st.st_uid != ::getuid())
        wrong = "it belongs to another user";
    else if (st.st_mode & 077) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        wrong = std::string("other users may use it (mode ") + mode + ", not 0700)";
    }
    if (!wrong.empty()) {
        setError(error, "refusing " + where + ": " + wrong + "; remove it, or set XDG_RUNTIME_DIR");
        return false;
    }
    return true;
}

UrlChannelServer::UrlChannelServer(std::function<void(const std::string&)> onUrl) : onUrl_(std::move(onUrl)) {}

UrlChannelServer::~UrlChannelServer() {
    stop();
}

bool UrlChannelServer::listen(const fs::path& socketPath, std::string* error) {
    if (!checkSocketFolder(socketPath.parent_path(), true, error)) return false;
    SocketAddress addr;
    if (!makeAddress(socketPath, addr, error)) return false;

    // A socket file left by a process that died is removed; a live one means another
    // application already serves this data folder.
    struct stat st {};
    // Probing by connecting tells a live server from a stale file; only a failed connect lets the
    // file be unlinked.
    if (::lstat(socketPath.c_str(), &st) == 0) {
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool live = probe >= 0 && ::connect(probe, addr.get(), sizeof addr.addr) == 0;
        if (probe >= 0) ::close(probe);
        if (live) {
            setError(error, "another tesmora already runs with this data folder");
            return false;
        }
        ::unlink(socketPath.c_str());
    }
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // On any failure errno still holds the reason from the call that failed, as strerror is read
    // before close.
    if (fd_ < 0 || ::bind(fd_, addr.get(), sizeof addr.addr) != 0 || ::listen(fd_, 16) != 0) {
        setError(error, "cannot listen on " + socketPath.string() + ": " + std::strerror(errno));
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return false;
    }
    // In the user's own folder: no link can stand there instead of the socket just made.
    ::chmod(socketPath.c_str(), 0600);
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        setError(error, "cannot make a pipe");
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    path_ = socketPath;
    // Started last, once fd_, wakeFds_ and path_ are all set, since serve reads them.
    thread_ = std::thread([this] { serve(); });
    return true;
}

void UrlChannelServer::stop() {
    // One byte on the wake pipe makes serve's poll return and its loop end; joining before closing
    // the descriptors keeps the thread from using closed ones. A second call finds nothing to join
    // and every descriptor at -1.
    if (thread_.joinable()) {
        char c = 0;
        [[maybe_unused]] auto w = ::write(wakeFds_[1], &c, 1);
        thread_.join();
    }
    for (int& f : wakeFds_) {
        if (f >= 0) ::close(f);
        f = -1;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(path_.c_str());
    }
}

// Serves every connection at once: each has until its deadline to send one line of at most
// kMaxUrlBytes; a slow or silent one holds up no other.
void UrlChannelServer::serve() {
    struct Client {
        int fd;
        double deadline;
        std::string data;
    };
    std::vector<Client> clients;
    // The answer is sent without blocking, so a peer that does not read cannot stall the thread;
    // fd -1 marks the client for removal below.
    auto finish = [&](Client& c, const char* answer) {
        sendAll(c.fd, answer, std::strlen(answer), MSG_DONTWAIT);
        ::close(c.fd);
        c.fd = -1;
    };
    for (;;) {
        // Index 0 is the listening socket, 1 the wake pipe, and i + 2 is clients[i]; clients keeps
        // that order until the erase after the loop.
        std::vector<pollfd> fds = {{fd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        double now = steadyNow();
        double next = -1;
        for (const auto& c : clients) {
            fds.push_back({c.fd, POLLIN, 0});
            if (next < 0 || c.deadline < next) next = c.deadline;
        }
        // Milliseconds to the nearest deadline, cut down then plus 1 so poll does not wake just
        // before it: 2.5 ms away gives 3, a deadline passed gives 1, no clients gives -1 (wait
        // without limit).
        int timeout = next < 0 ? -1 : static_cast<int>(std::max(0.0, next - now) * 1000) + 1;
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Any event on the wake pipe ends serving, whatever else is ready.
        if (fds[1].revents) break;
        now = steadyNow();
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client& c = clients[i];
            if (!fds[i + 2].revents) continue;
            bool ended = false;
            char buf[4096];
            for (;;) {
                ssize_t r = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (r < 0 && errno == EINTR) continue;
                // EAGAIN on the non-blocking socket: the data so far is kept and poll waits for
                // more.
                if (r < 0) break;  // nothing more for now
                if (r == 0) {
                    ended = true;
                    break;
                }
                c.data.append(buf, static_cast<std::size_t>(r));
                if (c.data.size() > kMaxUrlBytes || c.data.find('\n') != std::string::npos) break;
            }
            const auto newline = c.data.find('\n');
            // More than kMaxUrlBytes without a line break is dropped; a line break present but too
            // far in is refused at the length check below.
            if (newline == std::string::npos && c.data.size() > kMaxUrlBytes) {
                ++dropped_;
                platform::log("URL socket: dropped a connection that sent too much");
                finish(c, "error\n");
                continue;
            }
            if (newline == std::string::npos && !ended) continue;
            // When the peer closed without a line break, newline is npos and the whole data is
            // taken as the URL.
            std::string url = c.data.substr(0, newline);
            if (url.empty() || url.size() > kMaxUrlBytes) {
                finish(c, "error\n");
                continue;
            }
            finish(c, "ok\n");
            // The callback is copied into the posted task so onUrl_ runs on the main run loop's
            // thread, not this one.
            auto cb = onUrl_;
            platform::RunLoop::main().post([cb, url] { cb(url); });
        }
        // Checked after reading, so a client answered in this pass (fd -1) is not dropped as late.
        for (auto& c : clients) {
            if (c.fd >= 0 && now >= c.deadline) {
                ++dropped_;
                platform::log("URL socket: dropped a connection that sent no URL in time");
                finish(c, "error\n");
            }
        }
        clients.erase(std::remove_if(clients.begin(), clients.end(), [](const Client& c) { return c.fd < 0; }),
                      clients.end());

        if (fds[0].revents & POLLIN) {
            for (;;) {
                // Accepts until the non-blocking socket has no more waiting.
                int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (c < 0) break;
                ucred cred{};
                socklen_t len = sizeof cred;
                // The kernel's peer credentials decide; a connection whose uid cannot be read is
                // refused as well.
                if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
                    ++refused_;
                    platform::log("URL socket: refused a connection from another user");
                    sendAll(c, "refused\n", 8, MSG_DONTWAIT);
                    ::close(c);
                    continue;
                }
                if (clients.size() >= kMaxClients) {
                    ++dropped_;
                    sendAll(c, "busy\n", 5, MSG_DONTWAIT);
                    ::close(c);
                    continue;
                }
                // The deadline starts at the time read after poll returned, deadline_ seconds on.
                clients.push_back({c, now + deadline_, {}});
            }
        }
    }
    // Clients still waiting when serving ends get no answer.
    for (auto& c : clients) ::close(c.fd);
}

bool sendUrl(const fs::path& socketPath, const std::string& url, std::string* error) {
    // The server takes exactly one line, so a break would split the URL.
    if (url.find('\n') != std::string::npos) {
        setError(error, "a URL cannot hold a line break");
        return false;
    }
    // The folder must be the user's own before anything is sent through it.
    struct stat st {};
    const fs::path folder = socketPath.parent_path();
    // A missing folder means no server ever ran there, so it is reported as nobody listening
    // rather than as a folder error.
    if (::lstat(folder.c_str(), &st) != 0 && errno == ENOENT) {
        setError(error, kNobodyListens);
        return false;
    }
    if (!checkSocketFolder(folder, false, error)) return false;
    SocketAddress addr;
    if (!makeAddress(socketPath, addr, error)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, addr.get(), sizeof addr.addr) != 0) {
        setError(error, kNobodyListens);
        if (fd >= 0) ::close(fd);
        return false;
    }
    // And the listener must be of the same user.
    ucred peer{};
    socklen_t len = sizeof peer;
    // Checked before the URL is sent, so it never reaches a listener of another user.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        setError(error, "the URL socket " + socketPath.string() + " is served by another user; the URL was not sent");
        return false;
    }
    // Bounds both the send and each wait for the answer, so a server that never answers cannot
    // hang the sender.
    timeval tv{kSendTimeout, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    std::string line = url + "\n";
    bool ok = sendAll(fd, line.data(), line.size());
    std::string answer;
    char buf[16];
    ssize_t r;
    while (ok && (r = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<std::size_t>(r));
    ::close(fd);
    // Only an answer starting with "ok" is success; "error", "busy", "refused" or nothing all give
    // this message.
    if (!ok || answer.rfind("ok", 0) != 0) {
        setError(error, "the running tesmora refused the URL");
        return false;
    }
    return true;
}

}  // namespace tesmora::shell
