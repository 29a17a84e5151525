/*
 * These tests cover a URL channel made of a listening server and a sender. The server,
 * `UrlChannelServer`, listens on a Unix socket and hands each URL it receives to a callback. The
 * sender, `sendUrl`, connects to that socket and sends one URL. Each test builds a server whose
 * callback appends to `received`, listens at a path under a temporary folder, and then drives
 * clients, either through `sendUrl` or through raw sockets. It then runs the main run loop to see
 * what arrived. Tests that need a second user run only as root and fork a child that switches to
 * uid and gid 65534.
 */
#include "shell/UrlChannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "tests/support/TestSupport.h"

using namespace tesmora::shell;
namespace fs = std::filesystem;

namespace {

// `received` holds the URLs in the order the server's callback got them.
struct UrlChannelTest : ::testing::Test {
    tesmora::test::TempDir dir;
    std::vector<std::string> received;
    // SetUp and TearDown both call resetForTesting on the main run loop, so each test starts and
    // ends with the loop in the same state.
    void SetUp() override { platform::RunLoop::main().resetForTesting(); }
    void TearDown() override { platform::RunLoop::main().resetForTesting(); }
    // Runs the main loop until at least n URLs have arrived or the limit of 10 given to runUntil
    // is reached, and returns runUntil's answer.
    bool waitForUrls(std::size_t n) {
        return platform::RunLoop::main().runUntil([&] { return received.size() >= n; }, 10);
    }
};

// Gives the permission bits of the path itself, including setuid, setgid and sticky: lstat does
// not follow a link. A missing path gives 0. For example, a folder created with 0700 reads as
// 0700.
unsigned modeOf(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// A client connected to the socket that sends what it is given (maybe nothing) and keeps the
// connection open.
int connectRaw(const fs::path& socket) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The copy stops one byte short of sun_path, so the zeroed last byte from `addr{}` always ends
    // the string. A longer path is cut off.
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    // When the connect fails, the descriptor is closed and -1 is returned, so callers check for a
    // value of 0 or more.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the server answered a raw client before it closed the connection ("" while it is open).
std::string answerOf(int fd, double waitSeconds) {
    // Polls a non-blocking recv every 10 ms until the peer closes or the time is up.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
    std::string answer;
    char buf[64];
    for (;;) {
        ssize_t r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (r > 0) {
            answer.append(buf, static_cast<std::size_t>(r));
            continue;
        }
        // End of stream. "(closed)" tells a close without an answer apart from the "" of a
        // connection that is still open.
        if (r == 0) return answer.empty() ? "(closed)" : answer;
        // Nothing to read yet, or a recv error. With a wait of 0 this returns after a single pass.
        if (std::chrono::steady_clock::now() > until) return answer;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

TEST_F(UrlChannelTest, DeliversUrlsOfTheSameUserInOrderOnTheMainLoop) {
    UrlChannelServer server([&](const std::string& u) { received.push_back(u); });
    const auto sock = dir.path() / "run" / "app.sock";
    std::string error;
    ASSERT_TRUE(server.listen(sock, &error)) << error;
    // listen creates the missing "run" folder and leaves it with mode 0700.
    EXPECT_EQ(modeOf(sock.parent_path()), 0700u);

    // The percent escapes and the space must arrive unchanged.
    const std::vector<std::string> urls = {"tesmora://scan/?ret=http%3A%2F%2Fa%2F%7BCODE%7D", "http://example.com/a b",
                                           "zxing://scan/"};
    for (const auto& u : urls) ASSERT_TRUE(sendUrl(sock, u, &error)) << error;
    // sendUrl has already succeeded three times, yet the callback has not run, because deliveries
    // happen only while the main loop runs.
    EXPECT_TRUE(received.empty());  // nothing runs outside the main loop
    waitForUrls(urls.size());
    EXPECT_EQ(received, urls);
}

// The listener refuses a peer of another user, whatever the folder's and the socket's modes.
TEST_F(UrlChannelTest, RefusesAConnectionFromAnotherUser) {
    // The child must switch to another user, which only root may do.
    if (getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    UrlChannelServer server([&](const std::string& u) { received.push_back(u); });
    const auto sock = dir.path() / "run" / "app.sock";
    std::string error;
    ASSERT_TRUE(server.listen(sock, &error)) << error;
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(sock.parent_path().c_str(), 0755);
    ::chmod(sock.c_str(), 0777);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Exit codes: 3 means the user could not be dropped, 4 means the connect failed, 0 means
        // the answer starts with "refused", and 1 means any other answer.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        int fd = connectRaw(sock);
        if (fd < 0) _exit(4);
        const std::string line = "http://evil.example/\n";
        (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL);  // the listener may have closed already
        // rfind with a start of 0 is a prefix test.
        _exit(answerOf(fd, 10).rfind("refused", 0) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Gives any posted delivery 0.05 of run time before the test checks that none happened.
    platform::RunLoop::main().runFor(0.05);
    EXPECT_TRUE(received.empty());
    // Exactly one connection, the child's, was counted as refused.
    EXPECT_EQ(server.refusedCount(), 1);
}

// The sender checks the listener's user before it sends: a socket of another user in a folder
// that looks right gets nothing.
TEST_F(UrlChannelTest, TheSenderRefusesAListenerOfAnotherUser) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    const fs::path folder = dir.path() / "run";
    // The child, as user 65534, must be able to create its socket here, so the folder belongs to
    // it for now.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ::chmod(dir.path().c_str(), 0755);
    const fs::path sock = folder / "app.sock";
    // The parent blocks on this pipe until the child has bound, listened on and opened up its
    // socket.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) _exit(4);
        ::chmod(sock.c_str(), 0777);
        (void)!::write(ready[1], "r", 1);
        // The child exits with 1 only if it received bytes. A failed accept, or a peer that closed
        // without sending, gives 0.
        int c = ::accept(fd, nullptr, nullptr);
        char buf[256];
        ssize_t n = c >= 0 ? ::recv(c, buf, sizeof buf, 0) : -1;
        _exit(n > 0 ? 1 : 0);  // 1: the URL reached it
    }
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    // The folder now belongs to the sender's user, but the socket in it still belongs to 65534, so
    // only a check of the socket's owner can refuse it.
    ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);  // now the folder passes the sender's check

    std::string error;
    EXPECT_FALSE(sendUrl(sock, "http://secret.example/", &error));
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the listener of another user got the URL";
}

// A folder planted where the socket's folder goes is refused as it is found, by both sides:
// one that others may use, one of another user, and a link (whose target is left alone).
TEST_F(UrlChannelTest, APlantedFolderOrLinkIsRefusedAndLeftAsItIs) {
    const fs::path target = dir.path() / "elsewhere";
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    ::chmod(target.c_str(), 0755);
    // `plant` creates the thing at the path, `says` is the text both error messages must contain,
    // and `needsRoot` marks the case that uses chown.
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> plant;
        std::string says;
        bool needsRoot;
    };
    // mkdir's mode is reduced by the umask, so chmod sets the exact mode afterwards. The comma
    // operator discards both results.
    const std::vector<Case> cases = {
        {"open folder", [](const fs::path& p) { ::mkdir(p.c_str(), 0700), ::chmod(p.c_str(), 0755); }, "mode 0755",
         false},
        {"group folder", [](const fs::path& p) { ::mkdir(p.c_str(), 0700), ::chmod(p.c_str(), 0770); }, "mode 0770",
         false},
        {"link", [&](const fs::path& p) { fs::create_directory_symlink(target, p); }, "symbolic link", false},
        {"file", [](const fs::path& p) { fs::create_directories(p.parent_path()), (void)fopen(p.c_str(), "w"); },
         "not a folder", false},
        {"other user's folder",
         [](const fs::path& p) { ::mkdir(p.c_str(), 0700), (void)!::chown(p.c_str(), 65534, 65534); }, "another user",
         true},
    };
    for (const auto& c : cases) {
        // The root-only case is skipped, not failed, for other users.
        if (c.needsRoot && getuid() != 0) continue;
        // The folder name comes from the case's index; for example, the third case gives
        // "planted-2".
        const fs::path folder = dir.path() / ("planted-" + std::to_string(&c - cases.data()));
        c.plant(folder);
        // lstat here means a link is compared by its own mode, not by its target's.
        const unsigned before = modeOf(folder);
        UrlChannelServer server([&](const std::string& u) { received.push_back(u); });
        std::string error;
        EXPECT_FALSE(server.listen(folder / "app.sock", &error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        // Both sides' errors must name the folder so the problem can be found.
        EXPECT_NE(error.find(folder.string()), std::string::npos) << c.name << ": " << error;
        error.clear();
        EXPECT_FALSE(sendUrl(folder / "app.sock", "http://a/", &error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        // Neither side repairs what it found; for example, the open folder stays 0755 and is not
        // tightened to 0700.
        EXPECT_EQ(modeOf(folder), before) << c.name;
        EXPECT_FALSE(fs::exists(folder / "app.sock")) << c.name;
    }
    EXPECT_EQ(modeOf(target), 0755u);
    EXPECT_TRUE(fs::is_empty(target));
}

// A client that sends nothing, or sends slowly, holds up no other: later URLs arrive at once,
// and the silent one is closed at its deadline.
TEST_F(UrlChannelTest, ASlowOrSilentClientDoesNotStallTheOthers) {
    UrlChannelServer server([&](const std::string& u) { received.push_back(u); });
    // A connection that has not sent a full line within 3.0 is closed.
    server.setConnectionDeadline(3.0);
    const auto sock = dir.path() / "run" / "app.sock";
    std::string error;
    ASSERT_TRUE(server.listen(sock, &error)) << error;

    const int silent = connectRaw(sock);
    const int slow = connectRaw(sock);
    ASSERT_GE(silent, 0);
    ASSERT_GE(slow, 0);
    // Ten bytes with no newline, so the line is still incomplete.
    ASSERT_EQ(::write(slow, "http://slo", 10), 10);
    // The quick URL gets through while both other connections are still open.
    ASSERT_TRUE(sendUrl(sock, "http://quick.example/", &error)) << error;
    ASSERT_TRUE(waitForUrls(1));
    EXPECT_EQ(received, std::vector<std::string>{"http://quick.example/"});
    // A single poll: "" means the silent connection has not been closed yet.
    EXPECT_EQ(answerOf(silent, 0), "");  // still open: it has time left

    ASSERT_EQ(::write(slow, "w.example/\n", 11), 11);
    EXPECT_EQ(answerOf(slow, 10), "ok\n");
    ASSERT_TRUE(waitForUrls(2));
    EXPECT_EQ(received.back(), "http://slow.example/");

    // Waits up to 10, well past the 3.0 deadline, for the server's "error\n".
    EXPECT_EQ(answerOf(silent, 10), "error\n");
    // Only the silent connection counts as dropped; the slow one finished in time.
    EXPECT_EQ(server.droppedCount(), 1);
    ::close(silent);
    ::close(slow);
}

TEST_F(UrlChannelTest, AConnectionThatSendsTooMuchIsClosed) {
    UrlChannelServer server([&](const std::string& u) { received.push_back(u); });
    const auto sock = dir.path() / "run" / "app.sock";
    std::string error;
    ASSERT_TRUE(server.listen(sock, &error)) << error;
    const int fd = connectRaw(sock);
    ASSERT_GE(fd, 0);
    // One byte over the limit, with no newline anywhere.
    const std::string flood(UrlChannelServer::kMaxUrlBytes + 1, 'a');
    // MSG_NOSIGNAL stops the send from raising SIGPIPE if the server has already closed.
    ASSERT_EQ(::send(fd, flood.data(), flood.size(), MSG_NOSIGNAL), static_cast<ssize_t>(flood.size()));
    EXPECT_EQ(answerOf(fd, 10), "error\n");
    ::close(fd);
    EXPECT_EQ(server.droppedCount(), 1);
    // Lets any posted delivery run before the test checks that none happened.
    platform::RunLoop::main().runFor(0.05);
    EXPECT_TRUE(received.empty());
}

TEST_F(UrlChannelTest, ReportsWhenNobodyListens) {
    std::string error;
    // The folder itself is missing.
    EXPECT_FALSE(sendUrl(dir.path() / "none" / "none.sock", "http://a/", &error));
    EXPECT_EQ(error, "no running tesmora listens for this data folder");
    // Now the folder exists and passes the checks, so the only failure left is the missing socket,
    // which must give the same message.
    ASSERT_EQ(::mkdir((dir.path() / "run").c_str(), 0700), 0);
    EXPECT_FALSE(sendUrl(dir.path() / "run" / "none.sock", "http://a/", &error));
    EXPECT_EQ(error, "no running tesmora listens for this data folder");
}

// Without a runtime folder the socket lies in the data folder, never in a shared one.
TEST_F(UrlChannelTest, TheSocketIsInTheRuntimeFolderElseInTheDataFolder) {
    // The variable's value is saved here and put back at the end.
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", (dir.path() / "rt").c_str(), 1);
    // With a runtime folder set, the socket goes in its "tesmora" subfolder.
    EXPECT_EQ(urlSocketPath("/a").parent_path(), dir.path() / "rt" / "tesmora");
    // Different data folders get different sockets, and a trailing slash does not make a different
    // folder.
    EXPECT_NE(urlSocketPath("/a"), urlSocketPath("/b"));
    EXPECT_EQ(urlSocketPath("/a"), urlSocketPath("/a/"));
    unsetenv("XDG_RUNTIME_DIR");
    // Without a runtime folder, the socket goes in the data folder's "run" folder.
    EXPECT_EQ(urlSocketPath(dir.path() / "data").parent_path(), dir.path() / "data" / "run");
    if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// A data folder deep enough that the socket's path does not fit an address still works.
TEST_F(UrlChannelTest, ALongFolderPathStillWorks) {
    fs::path deep = dir.path();
    // Six components of 30 letters each ("aaa…", "bbb…"), which add 186 characters to the
    // temporary path.
    for (int i = 0; i < 6; ++i) deep /= std::string(30, static_cast<char>('a' + i));
    fs::create_directories(deep);
    const auto sock = deep / "run" / "app-0123456789abcdef.sock";
    // Longer than the 108 bytes of sun_path on Linux, so the full path cannot be used as the
    // address.
    ASSERT_GT(sock.string().size(), 108u);
    UrlChannelServer server([&](const std::string& u) { received.push_back(u); });
    std::string error;
    ASSERT_TRUE(server.listen(sock, &error)) << error;
    ASSERT_TRUE(sendUrl(sock, "http://deep.example/", &error)) << error;
    ASSERT_TRUE(waitForUrls(1));
    EXPECT_EQ(received.front(), "http://deep.example/");
}
