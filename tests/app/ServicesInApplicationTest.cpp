// The outside services inside the application, against a fake service on 127.0.0.1: the
// history's export and the generator's code uploaded through the delegate's four slots, the
// cloud storage's link that comes back through the URL routing, the new link after the storage
// refused the account, the request counter, and the social network's session kept in the secret
// store only.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>

#include "app/AppNavigator.h"
#include "app/TesmoraAppDelegateLaunch.h"
#include "app/TesmoraAppDelegate_iPhone.h"
#include "core/CloudUpload.h"
#include "core/Keys.h"
#include "core/ServiceSettings.h"
#include "creation/CodeGeneratorViewController_iPhone.h"
#include "history/HistoryViewController_iPhone.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ServiceLogin.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeServer.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/ApplicationTest.h"

using namespace tesmora;
using platform::UserDefaults;
namespace fs = std::filesystem;
namespace ui = platform::ui;

namespace {

using test::queryValue;

class ServicesInApplicationTest : public test::ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        platform::services::allowLoopbackHttpLoginsForTesting(true);

        // Token endpoint: only a form whose code is "good-code" gets tokens (access "t1", refresh
        // "r1"); any other body gets status 400, which is how a bad code is refused.
        fake.server.Post("/oauth2/token", [this](const httplib::Request& req, httplib::Response& res) {
            httplib::Params form;
            httplib::detail::parse_query_text(req.body, form);
            if (form.count("code") && form.find("code")->second == "good-code")
                res.set_content(R"({"access_token":"t1","token_type":"bearer","expires_in":14400,)"
                                R"("refresh_token":"r1","account_id":"dbid:AAA"})",
                                "application/json");
            else
                res.status = 400;
        });
        // Upload endpoint: the target path comes from the JSON argument header; if the header does
        // not parse or is not an object, the path is "".
        fake.server.Post("/2/files/upload", [this](const httplib::Request& req, httplib::Response& res) {
            auto arg = platform::parseJson(req.get_header_value("Dropbox-API-Arg")).valueOr(platform::Json());
            const std::string path = arg.is_object() ? arg.value("path", "") : "";
            {
                // Each request is recorded before it waits at the gate, so receivedUploads sees it
                // while it is still held.
                std::unique_lock lock(mutex);
                received.push_back({path, req.get_header_value("Authorization"), req.body});
                // Held while the test keeps the gate closed.
                gateChanged.wait_for(lock, std::chrono::seconds(10), [this] { return gateOpen; });
            }
            // Checked before failUploads, so an account with the token "refused" always gets 401,
            // whatever the failure flag says.
            if (req.get_header_value("Authorization") == "Bearer refused") {
                res.status = 401;
                res.set_content(R"({"error_summary":"invalid_access_token/"})", "application/json");
            } else if (failUploads) {
                res.status = 500;
                res.set_content(R"({"error_summary":"internal_error/"})", "application/json");
            } else {
                // Takes the part after the last slash: "/history-x.zip" gives "history-x.zip";
                // with no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is
                // used.
                const std::string name = path.substr(path.rfind('/') + 1);
                res.set_content(
                    platform::Json{{"name", name}, {"path_display", path}, {"size", req.body.size()}}.dump(),
                    "application/json");
            }
        });
    }
    void TearDown() override {
        // Opens the gate first, so any handler still waiting is released now instead of after its
        // 10-second timeout.
        openGate();
        platform::services::allowLoopbackHttpLoginsForTesting(false);
        ApplicationTest::TearDown();
    }

    // The settings of a set-up installation, pointing at the fake service.
    void setUpServices() {
        auto& defaults = UserDefaults::standard();
        defaults.setString(kCloudStorageAppKeyKey, "appkey123");
        defaults.setString(kCloudStorageWebURLKey, fake.url(""));
        defaults.setString(kCloudStorageAPIURLKey, fake.url(""));
        defaults.setString(kCloudStorageContentURLKey, fake.url(""));
        defaults.setString(kSocialNetworkAppIDKey, "123456");
        defaults.setString(kSocialNetworkDialogURLKey, fake.url(""));
        defaults.setString(kSocialNetworkGraphURLKey, fake.url(""));
        // The app secret goes into the secret store; the last test checks that a secret found in
        // the defaults file is moved there at launch.
        platform::SecretStore::shared().set(kCloudStorageAppSecretKey, "s3cret");
    }
    // An account linked by an earlier run.
    void storeAccount(const std::string& token) {
        // Saves credentials as if an earlier run had linked the account; the given token decides
        // how the fake server answers ("refused" leads to 401).
        platform::SecretStore::shared().set(
            kCloudStorageCredentialsKey,
            platform::Json{{"user_id", "dbid:AAA"}, {"access_token", token}, {"refresh_token", "r1"}, {"expires_at", 0}}
                .dump());
    }
    // Launches the phone delegate with the History tab selected, because the exports start from
    // that tab's screen.
    std::shared_ptr<TesmoraAppDelegate_iPhone> launch() {
        auto d = launchPhone();
        d->tabBarController()->setSelectedIndex(TesmoraAppDelegate_iPhone::kHistoryTab);
        settle();
        return d;
    }
    static std::shared_ptr<HistoryViewController_iPhone> historyOf(TesmoraAppDelegate_iPhone& d) {
        return std::dynamic_pointer_cast<HistoryViewController_iPhone>(
            d.tabRootViewController(TesmoraAppDelegate_iPhone::kHistoryTab));
    }
    // Settles animations, runs the main loop until no posted work is left, then settles again,
    // since work done on the loop can start new animations.
    static void settle() {
        ui::settleAnimations(30);
        platform::RunLoop::main().runUntilIdle();
        ui::settleAnimations(30);
    }
    // Prepares the export of every code (the destination sheet is closed again).
    void prepareExport(HistoryViewController& history) {
        // Building the export shows a destination sheet; cancelling it leaves the file prepared so
        // the test can call uploadToDropbox itself. A failed ASSERT here returns only from this
        // helper, not from the test.
        history.prepareHistoryFileWithType(HistoryViewController::kExportAll);
        settle();
        ASSERT_TRUE(driver.dismissSheet("Cancel"));
        settle();
    }
    std::vector<std::string> notifications() const {
        std::vector<std::string> out;
        for (const auto& n : platform::Application::shared().localNotifications()) out.push_back(n.alertBody);
        return out;
    }
    std::vector<std::string> openedPages(const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& url : platform::Application::shared().openedURLs())
            if (url.rfind(fake.url(path), 0) == 0) out.push_back(url);
        return out;
    }
    // The archives still in the temporary folder.
    static std::size_t archiveFolders() {
        std::size_t n = 0;
        std::error_code ec;
        // Counts entries whose name contains "-upload-"; the error_code form makes a missing or
        // unreadable folder count as 0 instead of throwing.
        for (const auto& entry : fs::directory_iterator(platform::Paths::tempDir(), ec))
            n += entry.path().filename().string().rfind("-upload-") != std::string::npos;
        return n;
    }
    // Unpacks an uploaded archive: unzip's test result, the entry names, the first entry's bytes.
    struct Archive {
        int test = -1;
        std::string names;
        std::string first;
    };
    // Writes the body to disk and runs unzip three times: the test's exit status (0 for a sound
    // archive), the entry names one per line, and the raw bytes of the first listed entry.
    Archive unpack(const std::string& body) {
        const fs::path file = data.path() / "received.zip";
        std::ofstream(file, std::ios::binary) << body;
        Archive a;
        a.test = test::runCommand("unzip -tq '" + file.string() + "' >/dev/null 2>&1").status;
        a.names = test::runCommand("unzip -Z1 '" + file.string() + "'").out;
        // With no entries, names is empty and first becomes "", so the extraction finds no entry.
        const std::string first = a.names.substr(0, a.names.find('\n'));
        a.first = test::runCommand("unzip -p '" + file.string() + "' '" + first + "'").out;
        return a;
    }
    void openGate() {
        std::lock_guard lock(mutex);
        gateOpen = true;
        gateChanged.notify_all();
    }
    // No notify is needed here: waiting handlers only have to wake when the gate opens.
    void closeGate() {
        std::lock_guard lock(mutex);
        gateOpen = false;
    }
    struct Received {
        std::string path, authorization, body;
    };
    std::vector<Received> receivedUploads() {
        std::lock_guard lock(mutex);
        return received;
    }

    test::FakeServer fake;
    std::mutex mutex;
    std::condition_variable gateChanged;
    bool gateOpen = true;
    // Atomic because the server's handler thread reads it while the test thread sets it.
    std::atomic<bool> failUploads{false};
    // Read and written only under the mutex; receivedUploads returns a copy so callers never hold
    // the lock.
    std::vector<Received> received;
};

TEST_F(ServicesInApplicationTest, TheHistoryExportWaitsForTheLinkAndIsUploadedAfterIt) {
    // The archive checks need the unzip command, so the test is skipped where it is missing.
    if (test::runCommand("command -v unzip >/dev/null").status != 0) GTEST_SKIP() << "unzip is not installed";
    setUpServices();
    auto d = launch();
    d->saveCodeToHistoryWithRawData("alpha, \"one\"\nline two", "Text", "alpha", true);
    d->saveCodeToHistoryWithRawData("ENC:U2FsdGVkX1+q2w==", "Encrypted Text", "Encrypted", false);
    auto history = historyOf(*d);
    ASSERT_TRUE(history);
    history->prepareHistoryFileWithType(HistoryViewController::kExportAll);
    settle();
    // The CSV is captured before the upload so it can be compared with the archive's only entry.
    const std::string csv = history->csvFileString();
    // Choosing the upload entry on the sheet starts the export while no account is linked yet.
    ASSERT_TRUE(driver.dismissSheet("Upload to Dropbox"));
    settle();

    // Not linked: the authorisation page opens outside, and the login flag is set.
    ASSERT_EQ(openedPages("/oauth2/authorize").size(), 1u);
    const std::string page = openedPages("/oauth2/authorize")[0];
    EXPECT_EQ(queryValue(page, "redirect_uri"), "db-appkey123://1/connect");
    EXPECT_TRUE(d->externalAppWillAuthorize());
    // While it waits for the link, the export holds no upload slot.
    EXPECT_FALSE(d->uploadSlot(1).busy);
    // A return URL with another state is not taken, and nothing is uploaded.
    EXPECT_FALSE(d->openURL("db-appkey123://1/connect?code=good-code&state=forged", ""));
    EXPECT_FALSE(d->cloudStorageSession()->isLinked());

    // The link comes back through the URL routing: the tokens are fetched, then the export goes.
    d->setExternalAppWillAuthorize(true);
    // The genuine state from the page is accepted: the code "good-code" is exchanged for "t1", the
    // login flag drops and the waiting export is uploaded.
    EXPECT_TRUE(d->openURL("db-appkey123://1/connect?code=good-code&state=" + queryValue(page, "state"), ""));
    EXPECT_FALSE(d->externalAppWillAuthorize());
    ASSERT_TRUE(test::pumpUntil([&] { return !notifications().empty(); }));
    const auto uploads = receivedUploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].authorization, "Bearer t1");
    const std::string name = uploads[0].path.substr(1);
    // Names follow history-8digits-6digits.zip, with an optional -n suffix.
    EXPECT_TRUE(std::regex_match(name, std::regex("history-[0-9]{8}-[0-9]{6}(-[0-9]+)?\\.zip"))) << name;
    EXPECT_EQ(notifications(), std::vector<std::string>{"Upload to Dropbox completed for file " + name + "."});
    const auto archive = unpack(uploads[0].body);
    EXPECT_EQ(archive.test, 0);
    // Dropping the last three characters ("zip") and adding "csv" gives the only entry:
    // "history-a.zip" holds "history-a.csv".
    EXPECT_EQ(archive.names, name.substr(0, name.size() - 3) + "csv\n");
    EXPECT_EQ(archive.first, csv);

    // The slot is free again, its background task ended; the archive is gone; no request runs.
    EXPECT_FALSE(d->uploadSlot(1).busy);
    EXPECT_EQ(d->uploadSlot(1).task, platform::kInvalidBackgroundTask);
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 0u);
    EXPECT_EQ(archiveFolders(), 0u);
    EXPECT_EQ(d->dropboxRequests(), 0);
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());

    // The tokens live in the secret store, never in the user defaults.
    const auto stored = platform::SecretStore::shared().get(kCloudStorageCredentialsKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(platform::parseJson(*stored).valueOr(platform::Json())["access_token"], "t1");
    UserDefaults::standard().synchronize();
    const auto defaultsFile = platform::readFile(UserDefaults::standard().file()).valueOr(std::string());
    // The trailing quote matches the end of a JSON string value, so only a stored token value
    // counts, not any text that happens to contain t1.
    EXPECT_EQ(defaultsFile.find("t1\""), std::string::npos);
    EXPECT_EQ(defaultsFile.find("r1\""), std::string::npos);
    EXPECT_EQ(defaultsFile.find("s3cret"), std::string::npos);
}

TEST_F(ServicesInApplicationTest, FourUploadsRunAtOnceAndAFifthIsTurnedAway) {
    setUpServices();
    storeAccount("t1");
    auto d = launch();
    d->saveCodeToHistoryWithRawData("alpha", "Text", "alpha", true);
    auto history = historyOf(*d);
    prepareExport(*history);

    // With the gate closed, every upload stays in the server handler, so all four slots stay busy
    // at once.
    closeGate();
    for (int i = 0; i < 4; ++i) history->uploadToDropbox();
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(d->uploadSlot(n).busy) << n;
        EXPECT_NE(d->uploadSlot(n).task, platform::kInvalidBackgroundTask) << n;
    }
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 4u);
    EXPECT_EQ(d->dropboxRequests(), 4);
    EXPECT_TRUE(platform::Application::shared().isNetworkActivityIndicatorVisible());
    // Each upload keeps its own archive folder until it ends.
    EXPECT_EQ(archiveFolders(), 4u);

    // A fifth upload finds no free slot, so it gets an alert and leaves no new archive, so the
    // count stays 4.
    history->uploadToDropbox();
    EXPECT_EQ(alertText(),
              "Error / Upload to Dropbox failed this time. You have too many uploads still in progress. Please try "
              "again later.");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    EXPECT_EQ(archiveFolders(), 4u);

    // Going to the background keeps the running uploads' clients (the analytics dispatch begins
    // a task of its own).
    platform::Application::shared().enterBackground();
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(d->uploadSlot(n).client) << n;
    // Four upload tasks plus the one the analytics dispatch begins on entering the background
    // gives 5.
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 5u);
    // The system ends the tasks: the slots forget theirs and their uploads go on.
    platform::Application::shared().expireBackgroundTasks();
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(d->uploadSlot(n).busy) << n;
        EXPECT_EQ(d->uploadSlot(n).task, platform::kInvalidBackgroundTask) << n;
    }

    openGate();
    ASSERT_TRUE(test::pumpUntil([&] { return notifications().size() == 4; }));
    for (int n = 1; n <= 4; ++n) EXPECT_FALSE(d->uploadSlot(n).busy) << n;
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 0u);
    EXPECT_EQ(d->dropboxRequests(), 0);
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
    EXPECT_EQ(archiveFolders(), 0u);
    // Four names, each its own.
    std::set<std::string> names;
    for (const auto& u : receivedUploads()) names.insert(u.path);
    // Four different paths show that each upload gets a unique name even within the same second.
    EXPECT_EQ(names.size(), 4u);

    // The next upload takes the lowest free slot again.
    closeGate();
    history->uploadToDropbox();
    EXPECT_TRUE(d->uploadSlot(1).busy);
    EXPECT_FALSE(d->uploadSlot(2).busy);
    openGate();
    ASSERT_TRUE(test::pumpUntil([&] { return notifications().size() == 5; }));
}

TEST_F(ServicesInApplicationTest, AFailedUploadIsNotifiedAndItsSlotAndArchiveGo) {
    setUpServices();
    storeAccount("t1");
    auto d = launch();
    d->saveCodeToHistoryWithRawData("alpha", "Text", "alpha", true);
    auto history = historyOf(*d);
    prepareExport(*history);
    // The server now answers 500, which counts as a failed upload rather than a refused account.
    failUploads = true;
    history->uploadToDropbox();
    ASSERT_TRUE(test::pumpUntil([&] { return !notifications().empty(); }));
    const std::string name = receivedUploads().at(0).path.substr(1);
    EXPECT_EQ(notifications(),
              std::vector<std::string>{"Upload to Dropbox failed for file " + name + ". Please try again later."});
    EXPECT_FALSE(d->uploadSlot(1).busy);
    EXPECT_EQ(platform::Application::shared().backgroundTaskCount(), 0u);
    EXPECT_EQ(archiveFolders(), 0u);
    // A server error keeps the account linked and starts no new login.
    EXPECT_TRUE(d->cloudStorageSession()->isLinked());
    EXPECT_FALSE(d->externalAppWillAuthorize());
}

TEST_F(ServicesInApplicationTest, ARefusedAccountAsksForANewLinkAfterWhichTheExportGoes) {
    setUpServices();
    // This token makes the fake server answer 401 to every upload it sends.
    storeAccount("refused");
    auto d = launch();
    d->saveCodeToHistoryWithRawData("alpha", "Text", "alpha", true);
    auto history = historyOf(*d);
    prepareExport(*history);
    history->uploadToDropbox();
    EXPECT_TRUE(d->uploadSlot(1).busy);

    // 401: no notification, the slot is free, the account's tokens are gone and its new link is
    // under way in the browser.
    ASSERT_TRUE(test::pumpUntil([&] { return !d->uploadSlot(1).busy; }));
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(archiveFolders(), 0u);
    EXPECT_FALSE(d->cloudStorageSession()->isLinked());
    EXPECT_FALSE(platform::SecretStore::shared().get(kCloudStorageCredentialsKey));
    EXPECT_TRUE(d->externalAppWillAuthorize());
    ASSERT_EQ(openedPages("/oauth2/authorize").size(), 1u);

    // The new link comes back: the history's export runs again with the new token.
    const std::string state = queryValue(openedPages("/oauth2/authorize")[0], "state");
    // After the new link the export is sent again, so the server has two uploads: the refused one
    // and this one with "Bearer t1".
    EXPECT_TRUE(d->openURL("db-appkey123://1/connect?code=good-code&state=" + state, ""));
    ASSERT_TRUE(test::pumpUntil([&] { return !notifications().empty(); }));
    const auto uploads = receivedUploads();
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1].authorization, "Bearer t1");
    EXPECT_EQ(notifications().size(), 1u);
    EXPECT_EQ(notifications()[0].rfind("Upload to Dropbox completed for file history-", 0), 0u);
}

TEST_F(ServicesInApplicationTest, TheGeneratorUploadsItsCodeThroughTheSameSlots) {
    if (test::runCommand("command -v unzip >/dev/null").status != 0) GTEST_SKIP() << "unzip is not installed";
    setUpServices();
    storeAccount("t1");
    auto d = launch();
    auto history = historyOf(*d);
    // The generator is shown modally over the History screen with the given text as its code.
    d->navigator()->showGenerator(*history, "uploaded from the generator");
    settle();
    auto generator = std::dynamic_pointer_cast<CodeGeneratorViewController_iPhone>(history->modalViewController());
    ASSERT_TRUE(generator);
    closeGate();
    generator->uploadToDropbox();
    EXPECT_TRUE(d->uploadSlot(1).busy);
    openGate();
    ASSERT_TRUE(test::pumpUntil([&] { return !notifications().empty(); }));
    const auto uploads = receivedUploads();
    ASSERT_EQ(uploads.size(), 1u);
    const std::string name = uploads[0].path.substr(1);
    EXPECT_EQ(notifications()[0], "Upload to Dropbox completed for file " + name + ".");
    const auto archive = unpack(uploads[0].body);
    EXPECT_EQ(archive.test, 0);
    const std::string base = name.substr(0, name.size() - 3);
    // Its archive holds two entries with the same base name, a PNG then an SVG.
    EXPECT_EQ(archive.names, base + "png\n" + base + "svg\n");
    EXPECT_FALSE(d->uploadSlot(1).busy);
    // After the upload ends the idle slot still keeps its client while the generator exists.
    EXPECT_TRUE(d->uploadSlot(1).client);

    // The generator goes: the idle slot's client is released.
    history->dismissModalViewControllerAnimated(false);
    generator.reset();
    settle();
    EXPECT_FALSE(d->uploadSlot(1).client);
}

TEST_F(ServicesInApplicationTest, WithoutSettingsTheServicesAreNotSetUp) {
    auto d = launch();
    // With no service settings stored, the navigator has no cloud upload and neither service is
    // set up, so both actions show errors and no URL is opened.
    EXPECT_FALSE(d->navigator()->cloudUpload());
    EXPECT_FALSE(d->cloudStorageSession()->isSetUp());
    EXPECT_FALSE(d->facebook()->isSetUp());
    d->saveCodeToHistoryWithRawData("alpha", "Text", "alpha", true);
    auto history = historyOf(*d);
    prepareExport(*history);
    history->uploadToDropbox();
    EXPECT_EQ(alertText(), "Error / The Dropbox service is not set up.");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    d->authorizeOnFacebook(true);
    EXPECT_EQ(alertText(), "Error / The Facebook service is not set up.");
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
}

TEST_F(ServicesInApplicationTest, TheRequestCounterNeverGoesBelowZero) {
    auto d = launch();
    auto& app = platform::Application::shared();
    // Stopping at 0 stays at 0; starting twice gives 2; one stop gives 1 with the indicator still
    // shown; two more stops give 0, not -1, and hide it.
    d->networkRequestStopped();
    EXPECT_EQ(d->dropboxRequests(), 0);
    d->networkRequestStarted();
    d->networkRequestStarted();
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    d->networkRequestStopped();
    EXPECT_TRUE(app.isNetworkActivityIndicatorVisible());
    d->networkRequestStopped();
    d->networkRequestStopped();
    EXPECT_EQ(d->dropboxRequests(), 0);
    EXPECT_FALSE(app.isNetworkActivityIndicatorVisible());
}

TEST_F(ServicesInApplicationTest, TheSocialNetworksSessionLivesInTheSecretStoreOnly) {
    setUpServices();
    // An earlier installation left the session in the user defaults, in the clear.
    const double expiry = 1765000000 + 10 * 24 * 3600;
    UserDefaults::standard().setString(kFacebookAccessTokenKey, "clear-text-token");
    UserDefaults::standard().setDate(kFacebookExpirationDateKey, expiry);
    auto d = launch();
    auto& secrets = platform::SecretStore::shared();
    // At launch the session found in the defaults is copied into the secret store and removed from
    // the defaults and from their file.
    EXPECT_EQ(secrets.get(kFacebookAccessTokenKey), "clear-text-token");
    EXPECT_EQ(secrets.get(kFacebookExpirationDateKey), "1765864000");
    EXPECT_FALSE(UserDefaults::standard().objectForKey(kFacebookAccessTokenKey));
    EXPECT_FALSE(UserDefaults::standard().objectForKey(kFacebookExpirationDateKey));
    EXPECT_EQ(platform::readFile(UserDefaults::standard().file()).valueOr(std::string()).find("clear-text-token"),
              std::string::npos);
    ASSERT_TRUE(d->facebook());
    EXPECT_TRUE(d->facebook()->isSessionValid());
    EXPECT_EQ(d->facebook()->accessToken(), "clear-text-token");

    // A forced login through the browser; its return URL is routed to the client.
    d->setExternalAppWillAuthorize(true);
    d->authorizeOnFacebook(true);
    ASSERT_EQ(openedPages("/dialog/oauth").size(), 1u);
    const std::string page = openedPages("/dialog/oauth")[0];
    EXPECT_EQ(queryValue(page, "scope"), "publish_stream,user_photos");
    EXPECT_EQ(queryValue(page, "redirect_uri"), "fb123456tesmorapro://authorize");
    // A fragment with a state that does not match is refused, and the login flag stays set.
    EXPECT_FALSE(d->openURL("fb123456tesmorapro://authorize#access_token=forged&expires_in=3600&state=x", ""));
    EXPECT_TRUE(d->externalAppWillAuthorize());
    EXPECT_TRUE(d->openURL(
        "fb123456tesmorapro://authorize#access_token=new-token&expires_in=3600&state=" + queryValue(page, "state"),
        ""));
    EXPECT_FALSE(d->externalAppWillAuthorize());
    EXPECT_EQ(secrets.get(kFacebookAccessTokenKey), "new-token");
    // The new expiry is 1765003600, 3600 above the base value written earlier, matching
    // expires_in=3600.
    EXPECT_EQ(secrets.get(kFacebookExpirationDateKey), "1765003600");
    // A valid session needs no login unless one is forced.
    d->authorizeOnFacebook(false);
    EXPECT_EQ(openedPages("/dialog/oauth").size(), 1u);

    // The settings' clear-login button logs the client out, which removes the session and the
    // account name.
    UserDefaults::standard().setString(kFacebookUsernameKey, "Jo Example");
    EXPECT_TRUE(d->navigator()->clearSavedLogin(SavedLogin::Facebook));
    EXPECT_FALSE(d->facebook()->isSessionValid());
    EXPECT_FALSE(secrets.get(kFacebookAccessTokenKey));
    EXPECT_FALSE(secrets.get(kFacebookExpirationDateKey));
    EXPECT_FALSE(UserDefaults::standard().objectForKey(kFacebookUsernameKey));
    // The next set-up finds no session.
    d->initializeFacebook();
    EXPECT_FALSE(d->facebook()->isSessionValid());
}

// Keys and consumer secrets written into the defaults file, where the services never read them,
// are moved into the secret store at launch and leave the file: one that differs from the key
// already stored is the person's newer edit and replaces it.
TEST_F(ServicesInApplicationTest, SecretsInTheDefaultsFileMoveToTheSecretStore) {
    auto& secrets = platform::SecretStore::shared();
    ASSERT_TRUE(secrets.set(kTwitterConsumerSecretKey, "stored-consumer-secret"));
    // This key is written to the defaults below with the same value, so the move keeps it
    // unchanged.
    ASSERT_TRUE(secrets.set(kCloudStorageAppSecretKey, "cloud-secret-in-the-clear"));
    const std::vector<std::pair<const char*, std::string>> written = {
        {kSafeBrowsingAPIKeyKey, "lookup-key-in-the-clear"},
        {kLinkShortenerAPIKeyKey, "R_shortener-key-in-the-clear"},
        {kTwitterConsumerSecretKey, "edited-consumer-secret"},
        {kCloudStorageAppSecretKey, "cloud-secret-in-the-clear"},
    };
    for (const auto& [key, value] : written) UserDefaults::standard().setString(key, value);
    UserDefaults::standard().synchronize();
    launch();
    EXPECT_EQ(secrets.get(kSafeBrowsingAPIKeyKey), "lookup-key-in-the-clear");
    EXPECT_EQ(secrets.get(kLinkShortenerAPIKeyKey), "R_shortener-key-in-the-clear");
    EXPECT_EQ(secrets.get(kTwitterConsumerSecretKey), "edited-consumer-secret");
    EXPECT_EQ(secrets.get(kCloudStorageAppSecretKey), "cloud-secret-in-the-clear");
    const std::string stored = platform::readFile(secrets.file()).valueOr(std::string());
    EXPECT_NE(stored.find("edited-consumer-secret"), std::string::npos);
    // The edited value replaces the stored one, so the old value is gone from the secret store's
    // file.
    EXPECT_EQ(stored.find("stored-consumer-secret"), std::string::npos);
    const std::string file = platform::readFile(UserDefaults::standard().file()).valueOr(std::string());
    for (const auto& [key, value] : written) {
        EXPECT_FALSE(UserDefaults::standard().objectForKey(key)) << key;
        EXPECT_EQ(file.find(value), std::string::npos) << key;
    }
    // The service settings read the moved keys, so they come from the secret store, not from the
    // defaults.
    const ServiceSettings settings = ServiceSettings::current();
    EXPECT_EQ(settings.safeBrowsingAPIKey, "lookup-key-in-the-clear");
    EXPECT_EQ(settings.linkShortenerAPIKey, "R_shortener-key-in-the-clear");
}

}  // namespace
