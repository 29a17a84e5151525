#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "shell/UrlChannel.h"
#include "tests/support/TestSupport.h"

using namespace tesmora::shell;

namespace {

struct UrlChannelTest : ::testing::Test {
    tesmora::test::TempDir dir;
    std::vector<std::string> received;
    void SetUp() override { platform::RunLoop::main().resetForTesting(); }
    void TearDown() override { platform::RunLoop::main().resetForTesting(); }
};

}  // namespace

TEST_F(UrlChannelTest, DeliversUrlsOfTheSameUserInOrderOnTheMainLoop) {
    UrlChannelServer server([&](const std::string& u) { received.push_back(u); });
    const auto sock = dir.path() / "run" / "app.sock";
    std::string error;
    ASSERT_TRUE(server.listen(sock, &error)) << error;

    struct stat st {};
    ASSERT_EQ(::stat(sock.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::vector<std::string> urls = {"tesmora://scan/?ret=http%3A%2F%2Fa%2F%7BCODE%7D", "http://example.com/a b",
                                           "zxing://scan/"};
    for (const auto& u : urls) ASSERT_TRUE(sendUrl(sock, u, &error)) << error;
    EXPECT_TRUE(received.empty());  // nothing runs outside the main loop
    platform::RunLoop::main().runUntil([&] { return received.size() == urls.size(); }, 5);
    EXPECT_EQ(received, urls);
}

TEST_F(UrlChannelTest, RefusesAConnectionFromAnotherUser) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    UrlChannelServer server([&](const std::string& u) { received.push_back(u); });
    const auto sock = dir.path() / "run" / "app.sock";
    std::string error;
    ASSERT_TRUE(server.listen(sock, &error)) << error;
    // Open the folder and socket so that only the peer check stands in the way.
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(sock.parent_path().c_str(), 0755);
    ::chmod(sock.c_str(), 0777);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        std::string e;
        _exit(sendUrl(sock, "http://evil.example/", &e) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    platform::RunLoop::main().runFor(0.05);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(server.refusedCount(), 1);
}

TEST_F(UrlChannelTest, ReportsWhenNobodyListens) {
    std::string error;
    EXPECT_FALSE(sendUrl(dir.path() / "none.sock", "http://a/", &error));
    EXPECT_EQ(error, "no running tesmora listens for this data folder");
}

TEST_F(UrlChannelTest, SocketNameDependsOnTheDataFolder) {
    EXPECT_NE(urlSocketPath("/a"), urlSocketPath("/b"));
    EXPECT_EQ(urlSocketPath("/a"), urlSocketPath("/a/"));
}
