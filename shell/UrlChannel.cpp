#include "shell/UrlChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace tesmora::shell {

namespace {

constexpr size_t kMaxUrlBytes = 64 * 1024;

bool makeAddress(const std::filesystem::path& p, sockaddr_un& addr, std::string* error) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string s = p.string();
    if (s.size() >= sizeof addr.sun_path) {
        if (error) *error = "socket path too long: " + s;
        return false;
    }
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

bool writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

std::filesystem::path urlSocketPath(const std::filesystem::path& dataFolder) {
    std::filesystem::path base;
    if (const char* rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt)
        base = std::filesystem::path(rt) / "tesmora";
    else
        base = std::filesystem::path("/tmp") / ("tesmora-" + std::to_string(getuid()));
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(dataFolder.empty() ? "xdg" : dataFolder, ec);
    std::string key = ec ? dataFolder.string() : canonical.string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    // FNV-1a keeps the name short and stable for one folder.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "app-%016llx.sock", static_cast<unsigned long long>(h));
    return base / name;
}

UrlChannelServer::UrlChannelServer(std::function<void(const std::string&)> onUrl) : onUrl_(std::move(onUrl)) {}

UrlChannelServer::~UrlChannelServer() {
    stop();
}

bool UrlChannelServer::listen(const std::filesystem::path& socketPath, std::string* error) {
    const auto dir = socketPath.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        if (error) *error = "cannot use the folder " + dir.string() + " for the URL socket";
        return false;
    }
    ::chmod(dir.c_str(), 0700);
    sockaddr_un addr{};
    if (!makeAddress(socketPath, addr, error)) return false;

    // A socket file left by a process that died is removed; a live one means another
    // application already serves this data folder.
    if (std::filesystem::exists(socketPath, ec)) {
        std::string ignored;
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0) ::close(probe);
        if (live) {
            if (error) *error = "another tesmora already runs with this data folder";
            return false;
        }
        std::filesystem::remove(socketPath, ec);
    }
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0) {
        if (error) *error = std::string("cannot listen on ") + socketPath.string() + ": " + std::strerror(errno);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return false;
    }
    ::chmod(socketPath.c_str(), 0600);
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        if (error) *error = "cannot make a pipe";
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    path_ = socketPath;
    thread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void UrlChannelServer::stop() {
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
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
}

void UrlChannelServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
            ++refused_;
            platform::log("URL socket: refused a connection from another user");
            writeAll(c, "refused\n", 8);
            ::close(c);
            continue;
        }
        timeval tv{5, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string url;
        char buf[4096];
        bool tooLong = false;
        for (;;) {
            ssize_t r = ::recv(c, buf, sizeof buf, 0);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            url.append(buf, static_cast<size_t>(r));
            if (url.size() > kMaxUrlBytes) {
                tooLong = true;
                break;
            }
            if (url.find('\n') != std::string::npos) break;
        }
        if (auto nl = url.find('\n'); nl != std::string::npos) url.resize(nl);
        if (tooLong || url.empty()) {
            writeAll(c, "error\n", 6);
            ::close(c);
            continue;
        }
        writeAll(c, "ok\n", 3);
        ::close(c);
        auto cb = onUrl_;
        platform::RunLoop::main().post([cb, url] { cb(url); });
    }
}

bool sendUrl(const std::filesystem::path& socketPath, const std::string& url, std::string* error) {
    if (url.find('\n') != std::string::npos) {
        if (error) *error = "a URL cannot hold a line break";
        return false;
    }
    sockaddr_un addr{};
    if (!makeAddress(socketPath, addr, error)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (error) *error = "no running tesmora listens for this data folder";
        if (fd >= 0) ::close(fd);
        return false;
    }
    std::string line = url + "\n";
    bool ok = writeAll(fd, line.data(), line.size());
    std::string answer;
    char buf[16];
    ssize_t r;
    while (ok && (r = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(r));
    ::close(fd);
    if (!ok || answer.rfind("ok", 0) != 0) {
        if (error) *error = "the running tesmora refused the URL";
        return false;
    }
    return true;
}

}  // namespace tesmora::shell
