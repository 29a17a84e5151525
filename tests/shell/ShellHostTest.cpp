// The host and the shell session in this process, where the test holds what a user waits for: the
// cloud store held on the worker queue (the commands wait for it, or say it never came), and
// uploads held by a fake storage service (the steps go on meanwhile, the results are printed as
// they arrive, quit waits for the last ones).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "core/CodeStore.h"
#include "core/Keys.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ServiceLogin.h"
#include "shell/AppHost.h"
#include "shell/ShellSession.h"
#include "tests/support/FakeServer.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

// Opens when it goes, so that nothing waits on it after a failed assertion.
class Gate {
public:
    ~Gate() { open(); }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void wait(double seconds = 20) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
};

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class ShellHostTest : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        resetPlatformForTesting();
        shell::Options options;
        options.dataDir = (dir.path() / "data").string();
        ASSERT_FALSE(shell::AppHost::useDataFolder(options));
    }
    void TearDown() override { resetPlatformForTesting(); }
    // Codes a run before this one kept.
    static void storeCodes(const std::vector<std::string>& texts) {
        CodeStore store;
        for (const auto& text : texts) ASSERT_TRUE(store.saveCodeToHistoryWithRawData(text, "Text", text, true));
    }
};

// With cloud synchronisation on, the store is added on the worker queue after the launch: the
// list is printed once it is there, and a store that never comes is said to be missing.
TEST_F(ShellHostTest, TheHistoryWaitsForTheCloudStoreOrSaysItNeverCame) {
    storeCodes({"Locker 1 north quay", "Locker 2 north quay"});
    platform::UserDefaults::standard().setBool(kICloudIntegrationKey, true);
    platform::UserDefaults::standard().synchronize();
    struct Case {
        const char* name;
        double heldFor;    // seconds the worker queue is held after the launch
        double storeWait;  // how long the host waits for it
    };
    for (const Case& c : {Case{"comes late", 1.5, 30}, Case{"never comes", 30, 0.5}}) {
        SCOPED_TRACE(c.name);
        Gate worker;
        worker.close();
        platform::RunLoop::main().worker().post([&worker, held = c.heldFor] { worker.wait(held); });
        shell::AppHost host(false, true);
        host.setStoreWait(c.storeWait);
        ASSERT_FALSE(host.launch());
        auto listed = host.showHistory(std::nullopt);
        if (c.heldFor < c.storeWait) {
            EXPECT_EQ(listed.kind, shell::WalkOutcome::Done) << listed.message;
            EXPECT_NE(listed.screen.find("Locker 1 north quay"), std::string::npos) << listed.screen;
            EXPECT_NE(listed.screen.find("Locker 2 north quay"), std::string::npos) << listed.screen;
        } else {
            EXPECT_EQ(listed.kind, shell::WalkOutcome::StoreFailed);
            EXPECT_EQ(listed.message, "the history's store could not be opened within 0.5 s");
        }
        worker.open();
        platform::RunLoop::main().worker().waitUntilIdle();
        host.terminate();
    }
}

// Uploads run while the next steps do: the second goes out beside the first, each result is printed
// as it arrives, and quit waits for the one still running.
TEST_F(ShellHostTest, UploadsGoOnBesideTheStepsTheirResultsArePrintedAndQuitWaitsForThem) {
    platform::services::allowLoopbackHttpLoginsForTesting(true);
    struct Reset {
        ~Reset() { platform::services::allowLoopbackHttpLoginsForTesting(false); }
    } reset;
    Gate service;
    std::atomic<int> received{0};
    FakeServer fake;
    fake.server.Post("/2/files/upload", [&](const httplib::Request& req, httplib::Response& res) {
        ++received;
        service.wait();
        auto arg = nlohmann::json::parse(req.get_header_value("Dropbox-API-Arg"), nullptr, false);
        const std::string path = arg.is_object() ? arg.value("path", "") : "";
        res.set_content(nlohmann::json{{"name", path.substr(path.rfind('/') + 1)}, {"path_display", path}}.dump(),
                        "application/json");
    });
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(kCloudStorageAppKeyKey, "appkey123");
    for (const char* key : {kCloudStorageWebURLKey, kCloudStorageAPIURLKey, kCloudStorageContentURLKey})
        defaults.setString(key, fake.url(""));
    defaults.synchronize();
    auto& secrets = platform::SecretStore::shared();
    ASSERT_TRUE(secrets.set(kCloudStorageAppSecretKey, "s3cret"));
    ASSERT_TRUE(secrets.set(
        kCloudStorageCredentialsKey,
        nlohmann::json{{"user_id", "dbid:AAA"}, {"access_token", "t1"}, {"refresh_token", "r1"}, {"expires_at", 0}}
            .dump()));
    storeCodes({"Locker 1 north quay"});

    std::ostringstream out, err;
    shell::AppHost host(false, false);
    ASSERT_FALSE(host.launch());
    shell::ShellSession session(host, out, err, true);
    const std::string completed = "Notification: Upload to Dropbox completed for file history-";
    auto upload = [&] {
        for (const char* step : {"tap Action", "sheet \"Export All\"", "sheet \"Upload to Dropbox\""})
            ASSERT_TRUE(session.step(step)) << step << "\n" << err.str();
    };
    ASSERT_TRUE(session.step("tap History"));
    service.close();
    upload();
    upload();
    // Both went out while the service held the first.
    ASSERT_TRUE(pumpUntil([&] { return received == 2; }));
    EXPECT_EQ(host.transfersUnderWay(), 2);
    EXPECT_EQ(occurrences(out.str(), "Notification: "), 0u);

    // Their results are printed as they arrive, between steps.
    service.open();
    ASSERT_TRUE(pumpUntil([&] { return occurrences(out.str(), completed) == 2; })) << out.str();

    // One more, still running when the session ends: quit waits for it.
    service.close();
    upload();
    ASSERT_TRUE(pumpUntil([&] { return received == 3; }));
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        service.open();
    });
    EXPECT_TRUE(session.step("quit"));
    opener.join();
    EXPECT_EQ(occurrences(out.str(), completed), 3u) << out.str();
    EXPECT_EQ(host.transfersUnderWay(), 0);
    EXPECT_EQ(err.str(), "");
}

// A notification the application scheduled for later is listed by show until its date comes; then
// it is printed as a banner line and show lists it no more.
TEST_F(ShellHostTest, ShowListsTheNotificationsStillToComeAndTheirBannerFollowsAtTheirDate) {
    std::ostringstream out, err;
    shell::AppHost host(false, true);
    ASSERT_FALSE(host.launch());
    shell::ShellSession session(host, out, err, true);
    platform::Application::shared().scheduleLocalNotification("Locker 7 is due back", platform::nowSeconds() + 600);
    ASSERT_TRUE(session.step("show"));
    const std::string pending = "Notification pending at ";
    const auto at = out.str().find(pending);
    ASSERT_NE(at, std::string::npos) << out.str();
    EXPECT_NE(out.str().find(": Locker 7 is due back\n", at), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("Notification: "), std::string::npos);

    platform::RunLoop::main().advance(600);
    EXPECT_NE(out.str().find("Notification: Locker 7 is due back\n"), std::string::npos) << out.str();
    out.str("");
    ASSERT_TRUE(session.step("show"));
    EXPECT_EQ(out.str().find(pending), std::string::npos) << out.str();
    EXPECT_EQ(err.str(), "");
    host.terminate();
}

}  // namespace
}  // namespace tesmora::test
