// Paths, pasteboard, secret store, device profile and usage analytics.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/foundation/Analytics.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TestSupport.h"

using namespace platform;
namespace fs = std::filesystem;
using tesmora::test::TempDir;

// setDataFolder puts every folder under the given one and creates it. rfind at position 0 checks
// that each path starts with the temporary folder.
TEST(Paths, OneDataFolderHoldsEverything) {
    TempDir dir;
    Paths::setDataFolder(dir.path());
    for (const fs::path& p : {Paths::documentsDir(), Paths::configDir(), Paths::cacheDir(), Paths::tempDir(),
                              Paths::outboxDir(), Paths::photoLibraryDir()}) {
        EXPECT_EQ(p.string().rfind(dir.str(), 0), 0u) << p;
        EXPECT_TRUE(fs::is_directory(p)) << p;
    }
    EXPECT_NE(Paths::configDir(), Paths::documentsDir());
    // An empty path undoes the override, so later tests get the default folders again.
    Paths::setDataFolder({});
}

// With no data folder set, dataDir and configDir come from XDG_DATA_HOME and XDG_CONFIG_HOME, each
// with a tesmora subfolder.
TEST(Paths, XdgFoldersByDefault) {
    TempDir dir;
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    // The old values are copied into strings first, since the pointer getenv returns need not
    // survive a later setenv. They are restored, or unset, at the end.
    std::string savedData = oldData ? oldData : "", savedConfig = oldConfig ? oldConfig : "";
    setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    Paths::setDataFolder({});
    EXPECT_EQ(Paths::dataDir(), dir.path() / "data" / "tesmora");
    EXPECT_EQ(Paths::configDir(), dir.path() / "config" / "tesmora");
    if (oldData)
        setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(Paths, ResourcesFolder) {
    // Without the variable the folder is TESMORA_SOURCE_RESOURCES. TESMORA_RESOURCES overrides it,
    // and unsetting it brings the default back for the tests that follow.
    EXPECT_EQ(Paths::resourcesDir(), fs::path(TESMORA_SOURCE_RESOURCES));
    setenv("TESMORA_RESOURCES", "/elsewhere", 1);
    EXPECT_EQ(Paths::resourcesDir(), fs::path("/elsewhere"));
    unsetenv("TESMORA_RESOURCES");
}

TEST(Paths, MissingResourcesAreNamed) {
    // The test program lies in the build tree: the source tree's resources, complete.
    EXPECT_TRUE(Paths::checkResources());
    TempDir dir;
    struct Case {
        std::vector<std::string> parts;  // folders made in the resources folder
        std::string missing;             // expected in the message
    };
    // The entries checked are AppSettings.bundle, en.lproj and images, and each case leaves out at
    // least one. The error message must name both the folder and the missing entry.
    for (const Case& c : {Case{{}, "AppSettings.bundle"}, Case{{"AppSettings.bundle", "en.lproj"}, "images"},
                          Case{{"AppSettings.bundle", "images"}, "en.lproj"}}) {
        // The folder name joins the count of parts made and the missing entry, such as res2images,
        // so no two cases share a folder.
        const fs::path res = dir.path() / ("res" + std::to_string(c.parts.size()) + c.missing);
        fs::create_directories(res);
        for (const auto& part : c.parts) fs::create_directories(res / part);
        setenv("TESMORA_RESOURCES", res.c_str(), 1);
        auto checked = Paths::checkResources();
        ASSERT_FALSE(checked) << c.missing;
        EXPECT_NE(checked.error().message.find(res.string()), std::string::npos) << checked.error().message;
        EXPECT_NE(checked.error().message.find(c.missing), std::string::npos) << checked.error().message;
    }
    setenv("TESMORA_RESOURCES", (dir.path() / "none").c_str(), 1);
    EXPECT_FALSE(Paths::checkResources());
    unsetenv("TESMORA_RESOURCES");
}

// The pasteboard holds text or an image, never both: setting one clears the other, and each set
// adds one to changeCount. The general pasteboard is shared, so the count is compared with its
// value at the start.
TEST(Pasteboard, TextOrImage) {
    Pasteboard& p = Pasteboard::general();
    int before = p.changeCount();
    p.setString("hello");
    EXPECT_EQ(p.string(), "hello");
    EXPECT_EQ(p.imageData(), std::nullopt);
    p.setImageData({0x89, 'P', 'N', 'G'});
    EXPECT_EQ(p.string(), std::nullopt);
    EXPECT_EQ(p.imageData()->size(), 4u);
    EXPECT_EQ(p.changeCount(), before + 2);
}

TEST(SecretStore, PrivateFileApartFromTheDefaults) {
    TempDir dir;
    Paths::setDataFolder(dir.path());
    SecretStore& s = SecretStore::shared();
    const std::string secret = "tok-9f8e7d6c5b4a";
    ::testing::internal::CaptureStderr();
    // Logging is turned up while stderr is captured, so the check further down covers anything the
    // set and the defaults write might log. Logging is then set to quiet.
    setenv("TESMORA_LOG", "all", 1);
    EXPECT_TRUE(s.set("facebook_token", secret));
    UserDefaults::standard().setString("facebook_username", "someone");
    setenv("TESMORA_LOG", "quiet", 1);
    std::string logged = ::testing::internal::GetCapturedStderr();

    // The secret file must be readable and writable only by its owner and sit in the config
    // folder. It must be apart from the defaults file, which may not contain the secret.
    struct stat st {};
    ASSERT_EQ(::stat(s.file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(s.file().parent_path(), Paths::configDir());
    EXPECT_NE(s.file(), UserDefaults::standard().file());
    EXPECT_EQ(readFile(UserDefaults::standard().file())->find(secret), std::string::npos);
    EXPECT_EQ(logged.find(secret), std::string::npos);

    // A second store opened on the same file reads the value back from disk, proving it was
    // written and not only kept in memory. After remove, a fresh read finds nothing.
    EXPECT_EQ(SecretStore(s.file()).get("facebook_token"), secret);  // read back from the file
    EXPECT_TRUE(s.remove("facebook_token"));
    EXPECT_EQ(SecretStore(s.file()).get("facebook_token"), std::nullopt);
    Paths::setDataFolder({});
}

TEST(SecretStore, DamagedFileIsReportedWithoutItsContents) {
    TempDir dir;
    // JSON cut off inside a string, written with mode 0644 so the narrowing below can be checked.
    const std::string damaged = "{\"key\": \"s3cr3t-value";
    ASSERT_TRUE(writeFileAtomically(dir.path() / "secrets.json", damaged, 0644));
    ::testing::internal::CaptureStderr();
    setenv("TESMORA_LOG", "all", 1);
    // Opening the store must log a message naming the secret store, but none of the file's text,
    // and the store starts out with no entries.
    SecretStore s(dir.path() / "secrets.json");
    setenv("TESMORA_LOG", "quiet", 1);
    std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("secret store"), std::string::npos);
    EXPECT_EQ(logged.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(s.get("key"), std::nullopt);
    // Kept aside for the user, and narrowed: it still holds secrets.
    std::vector<fs::path> aside;
    // Exactly one file whose name begins with secrets.json.corrupt- must exist, holding the
    // damaged bytes unchanged.
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().starts_with("secrets.json.corrupt-")) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), damaged);
    struct stat st {};
    ASSERT_EQ(::stat(aside[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// setCurrent replaces the profile that current returns for the whole process, so the test sets the
// phone preset back at the end.
TEST(DeviceProfile, Presets) {
    DeviceProfile phone = DeviceProfile::phone(), tablet = DeviceProfile::tablet();
    EXPECT_EQ(phone.model, "iPhone4,1");
    EXPECT_FALSE(phone.isTablet);
    EXPECT_EQ(tablet.model, "iPad2,1");
    EXPECT_TRUE(tablet.isTablet);
    DeviceProfile old = phone;
    old.model = "iPhone1,2";
    old.systemVersion = "4.1";
    old.hasFrontCamera = false;
    DeviceProfile::setCurrent(old);
    EXPECT_EQ(DeviceProfile::current().model, "iPhone1,2");
    EXPECT_FALSE(DeviceProfile::current().hasFrontCamera);
    DeviceProfile::setCurrent(phone);
}

namespace {
// Each test gets its own data folder for the queue file, a reset main run loop on the virtual
// clock so that advance drives timed dispatch, and a fresh tracker. TearDown resets both again and
// drops the data folder.
class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Paths::setDataFolder(dir.path());
        RunLoop::main().resetForTesting();
        RunLoop::main().useVirtualClock(true);
        AnalyticsTracker::resetForTesting();
    }
    void TearDown() override {
        AnalyticsTracker::resetForTesting();
        RunLoop::main().resetForTesting();
        Paths::setDataFolder({});
    }
    TempDir dir;
};
}  // namespace

TEST_F(AnalyticsTest, QueuesOnDiskAndClearsWithoutAnEndpoint) {
    AnalyticsTracker& t = AnalyticsTracker::shared();
    EXPECT_FALSE(t.trackEvent("Application", "Launched - iPhone"));  // not started
    t.startTracker("UA-test", 0);
    EXPECT_TRUE(t.trackEvent("Application", "Launched - iPhone"));
    EXPECT_TRUE(t.trackEvent("Time", "Usage", "minutes", 12));
    EXPECT_TRUE(t.trackPageview("Scan - iPhone"));
    // recordedHits keeps reports in the order made: an event's label and value land in the hit's
    // fields, and a pageview's name lands in action.
    ASSERT_EQ(t.recordedHits().size(), 3u);
    EXPECT_EQ(t.recordedHits()[1].label, "minutes");
    EXPECT_EQ(t.recordedHits()[1].value, 12);
    EXPECT_EQ(t.recordedHits()[2].kind, AnalyticsHit::Kind::Pageview);
    EXPECT_EQ(t.recordedHits()[2].action, "Scan - iPhone");
    // The queue is written when the run ends (or the application leaves the foreground), not
    // on every report; a later run reads it back.
    EXPECT_FALSE(fs::exists(t.queueFile()));
    EXPECT_TRUE(t.persist());
    EXPECT_TRUE(fs::exists(t.queueFile()));
    EXPECT_EQ(t.queueFile().parent_path(), Paths::dataDir());
    const AnalyticsHit second = t.recordedHits()[1];
    // Resetting replaces the shared tracker, so the new one's queue can only come from the file.
    // Its second hit must equal the one recorded.
    AnalyticsTracker::resetForTesting();
    AnalyticsTracker& next = AnalyticsTracker::shared();
    auto queued = next.queuedHits();
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[1], second);
    // With no endpoint set, dispatch reports success and empties the queue, and persisting an
    // empty queue removes the file.
    EXPECT_TRUE(next.dispatch());
    EXPECT_TRUE(next.queuedHits().empty());
    EXPECT_TRUE(next.persist());
    EXPECT_FALSE(fs::exists(next.queueFile()));
}

namespace {

// A one-request-at-a-time HTTP server on 127.0.0.1 that records the bodies of the requests it
// gets and answers each with the status the test sets.
class TinyServer {
public:
    // Binds a TCP socket to the loopback address with port 0 so the system picks a free port. It
    // reads the chosen port back with getsockname, then serves on its own thread.
    TinyServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting down and closing the socket makes the blocked accept in serve fail, so serve
    // returns and join can finish.
    ~TinyServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }
    // The status sent for every request; the default 500 makes each dispatch fail until a test
    // sets 200.
    std::atomic<int> status{500};
    std::vector<std::string> bodies() {
        std::lock_guard lock(m_);
        return bodies_;
    }

private:
    // Reads each connection until the headers' blank line and Content-Length bytes of body have
    // arrived, or the peer stops sending. Example: with the blank line at index 120 and
    // Content-Length: 40, need is 120 + 4 + 40 = 164. Without the header the body is empty.
    void serve() {
        while (true) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string in;
            char buf[4096];
            std::size_t need = std::string::npos;
            while (true) {
                ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                in.append(buf, static_cast<std::size_t>(n));
                auto end = in.find("\r\n\r\n");
                // need is worked out only once. Until then it stays npos, so the size test cannot
                // end the read early.
                if (end != std::string::npos && need == std::string::npos) {
                    auto cl = in.find("Content-Length: ");
                    need = end + 4 + (cl != std::string::npos ? std::stoul(in.substr(cl + 16)) : 0);
                }
                if (in.size() >= need) break;
            }
            {
                std::lock_guard lock(m_);
                // The body is everything after the blank line. m_ guards bodies_ because bodies()
                // reads it from the test thread.
                bodies_.push_back(in.substr(in.find("\r\n\r\n") + 4));
            }
            // Each reply has an empty body and Connection: close, and the socket closes right
            // after, so every request needs a new connection.
            std::string reply =
                "HTTP/1.1 " + std::to_string(status.load()) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            ::write(c, reply.data(), reply.size());
            ::close(c);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex m_;
    std::vector<std::string> bodies_;
};

}  // namespace

// The first dispatch gets 500 and must keep the one hit queued; after status 200 the retry sends
// it and empties the queue. The second body must be JSON naming the account and the hit's category
// and value. valueOr yields an empty Json if the body does not parse.
TEST_F(AnalyticsTest, DispatchesToTheEndpointAndKeepsTheQueueOnFailure) {
    TinyServer server;
    AnalyticsTracker& t = AnalyticsTracker::shared();
    t.startTracker("UA-test", 0);
    t.setEndpoint("http://127.0.0.1:" + std::to_string(server.port()) + "/collect");
    t.trackEvent("Safe Browsing API", "Lookup", "ok", 1);
    EXPECT_FALSE(t.dispatch());  // server error: the report stays queued
    EXPECT_EQ(t.queuedHits().size(), 1u);
    server.status = 200;
    EXPECT_TRUE(t.dispatch());
    EXPECT_TRUE(t.queuedHits().empty());
    auto bodies = server.bodies();
    ASSERT_EQ(bodies.size(), 2u);
    auto body = platform::parseJson(bodies[1]).valueOr(platform::Json());
    EXPECT_EQ(body["account"], "UA-test");
    EXPECT_EQ(body["hits"][0]["category"], "Safe Browsing API");
    EXPECT_EQ(body["hits"][0]["value"], 1);
}

TEST_F(AnalyticsTest, PeriodicDispatchOnTheRunLoop) {
    AnalyticsTracker& t = AnalyticsTracker::shared();
    // The second argument is the dispatch period in seconds: at 29 virtual seconds nothing is
    // sent, and at 30 one dispatch empties the queue. After stopTracker the timer fires no more.
    t.startTracker("UA-test", 30);
    t.trackPageview("History - iPad");
    RunLoop::main().advance(29);
    EXPECT_EQ(t.dispatchCount(), 0u);
    RunLoop::main().advance(1);
    EXPECT_EQ(t.dispatchCount(), 1u);
    EXPECT_TRUE(t.queuedHits().empty());
    t.stopTracker();
    RunLoop::main().advance(60);
    EXPECT_EQ(t.dispatchCount(), 1u);
}
