/*
 * Tests the code store's history against a real store file in a temporary data folder. They cover
 * the rule for repeated records, insertion times, unreadable and older files, reloading when the
 * cloud setting changes, cloud mode, two stores sharing one container, change delivery to a
 * fetched-results list, and a full disk. Each test builds its stack through makeStore, which
 * collects database alerts into alerts. The fixture records the two stack notifications so a test
 * can check which one was posted or wait for one.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "core/CodeStore.h"
#include "platform/data/FetchedResultsController.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/FaultyVfs.h"
#include "tests/support/TestSupport.h"

using namespace tesmora;
using namespace platform::data;
using tesmora::test::TempDir;

namespace {

// Fixture that points paths, defaults and the device profile at per-test state, so no test reads
// another test's store or settings.
class CodeStoreTest : public ::testing::Test {
protected:
    // Holds the store file and the defaults file; the fixture's data folder.
    TempDir data;
    // Stands in as the cloud container whose path useCloud writes into the defaults.
    TempDir container;
    // Database error messages, in the order the store's error handler received them.
    std::vector<std::string> alerts;
    // Names of the stack notifications seen, in order; waitFor polls this list.
    std::vector<std::string> notifications;
    // Only its address is used, as the observer token for adding and removing the notification
    // observers.
    int observer = 0;

    void SetUp() override {
        // A clean main run loop, so timers or work queued by an earlier test cannot fire during
        // this one.
        platform::RunLoop::main().resetForTesting();
        platform::Paths::setDataFolder(data.path());
        platform::UserDefaults::resetStandardForTesting(data.path() / "defaults.plist");
        // Tests start on a phone profile with no cloud account, so the store opens locally unless
        // a test calls useCloud.
        platform::DeviceProfile::setCurrent(platform::DeviceProfile::phone());
        // Records both the refetch and the context-rebuild notifications, so a test can tell which
        // one a reload posted.
        for (const char* name : {kRefetchAllDatabaseData, kReinitManagedObjectContext})
            platform::NotificationCenter::defaultCenter().addObserver(
                &observer, name, nullptr, [this](const platform::Notification& n) { notifications.push_back(n.name); });
    }
    void TearDown() override {
        // Removed first, so a late notification cannot push into the vector of a fixture that is
        // being torn down.
        platform::NotificationCenter::defaultCenter().removeObserver(&observer);
        // Lets background work queued by a store, such as adding the cloud store, finish before
        // the run loop is reset and the data folder is cleared.
        platform::RunLoop::main().worker().waitUntilIdle();
        platform::RunLoop::main().resetForTesting();
        // Restores the phone profile, because cloud tests replace it with one that has a cloud
        // account.
        platform::DeviceProfile::setCurrent(platform::DeviceProfile::phone());
        platform::Paths::setDataFolder({});
    }
    std::unique_ptr<CodeStore> makeStore() {
        // Each call builds a new stack on the same data folder, which is how tests reopen the
        // file.
        auto store = std::make_unique<CodeStore>();
        // Routes alerts into alerts, so a test can count them instead of showing a dialog.
        store->setDatabaseErrorHandler([this](const std::string& m) { alerts.push_back(m); });
        return store;
    }
    // Fetches every Code record straight from the context, newest first by time, with no
    // filtering.
    static std::vector<std::shared_ptr<Code>> history(CodeStore& store) {
        FetchRequest r(Code::kEntityName);
        r.sortDescriptors = {{"time", false}};
        std::vector<std::shared_ptr<Code>> out;
        for (auto& o : store.managedObjectContext()->executeFetchRequest(r).value())
            out.push_back(std::static_pointer_cast<Code>(o));
        return out;
    }
    void useCloud() {
        // A phone profile that has a cloud account, the condition for opening in cloud mode.
        auto profile = platform::DeviceProfile::phone();
        profile.hasCloudAccount = true;
        platform::DeviceProfile::setCurrent(profile);
        // The container path and the integration switch are both read from the standard defaults,
        // so they must be set before the store next builds its stack.
        platform::UserDefaults::standard().setString(kCloudContainerPathKey, container.str());
        platform::UserDefaults::standard().setBool(kICloudIntegrationKey, true);
    }
    bool waitFor(const std::string& name) {
        // Runs the main run loop until the named notification has been seen, or until the limit
        // passed as 10 runs out; returns false on timeout.
        return platform::RunLoop::main().runUntil(
            [&] { return std::find(notifications.begin(), notifications.end(), name) != notifications.end(); }, 10);
    }
};

}  // namespace

// Runs the saves in order and checks the history's size after each one, so each row is judged
// against what the rows above left behind.
TEST_F(CodeStoreTest, NewestRecordRule) {
    // One save: the text, whether it was scanned, whether the origin is compared, and whether a
    // record is expected.
    struct Step {
        const char* text;
        bool scanned;
        bool matchOrigin;
        bool stored;
    };
    // Each row runs on the history the rows above left.
    const Step steps[] = {
        {"A", true, true, true},                             // empty store: stored without comparison
        {"A", true, true, false},                            // same text and origin as the newest
        {"A", false, true, true},                            // created: origin differs
        {"A", true, false, false},                           // origin not compared: same text as the newest
        {"A", true, true, true},                             // scan screens compare the origin: stored again
        {"B", true, true, true},   {"A", true, true, true},  // equals an older record, not the newest
        {"a", true, true, true},                             // exact comparison
    };
    // Expected counts after each row: 1, 1, 2, 2, 3, 4, 5, 6.
    auto store = makeStore();
    size_t expected = 0;
    for (const auto& s : steps) {
        // The save reports success even when no record is added, as on the second row.
        EXPECT_TRUE(store->saveCodeToHistoryWithRawData(s.text, "Text", std::string("summary ") + s.text, s.scanned,
                                                        s.matchOrigin));
        // Running count of records that should exist so far.
        expected += s.stored ? 1 : 0;
        ASSERT_EQ(history(*store).size(), expected) << s.text << " scanned " << s.scanned;
    }
    auto codes = history(*store);
    // The last row's lower-case "a" is newest; it was stored even though "A" is the newest record
    // before it.
    EXPECT_EQ(codes.front()->rawData(), "a");
    // The oldest record is the first scanned "A".
    EXPECT_EQ(codes.back()->scanned(), true);
    // The second oldest is the created "A" from the third row, the only row saved with scanned
    // false.
    EXPECT_EQ(codes[codes.size() - 2]->scanned(), false);
    // Every record carries what the insert sets, and survives a new stack on the same file.
    auto reopened = makeStore();
    auto again = history(*reopened);
    ASSERT_EQ(again.size(), expected);
    for (const auto& c : again) {
        // Time, type, cloud flag, star and user summary are filled in by the insert, not by the
        // caller.
        EXPECT_TRUE(c->time().has_value());
        EXPECT_EQ(c->codeType(), "Text");
        EXPECT_EQ(c->iCloud(), false);
        EXPECT_EQ(c->starred(), false);
        EXPECT_EQ(c->userSummary(), "");
    }
    EXPECT_TRUE(alerts.empty());
    // Accepts the store file in either documents location, so the check holds whichever one Paths
    // resolves.
    EXPECT_TRUE(std::filesystem::exists(data.path() / "Documents" / CodeStore::kStoreFileName) ||
                std::filesystem::exists(platform::Paths::documentsDir() / CodeStore::kStoreFileName));
}

// The virtual clock makes the stored times exact: 1,300,000,000.5 for the first save, then 10
// seconds later 1,300,000,010.5.
TEST_F(CodeStoreTest, TimeIsTheInsertionTime) {
    platform::RunLoop::main().useVirtualClock(true);
    platform::RunLoop::main().setVirtualTime(1'300'000'000.5);
    auto store = makeStore();
    EXPECT_TRUE(store->saveCodeToHistoryWithRawData("first", "URL", "first", true));
    platform::RunLoop::main().advance(10);
    EXPECT_TRUE(store->saveCodeToHistoryWithRawData("second", "URL", "second", true));
    // Newest first, so index 0 is "second".
    auto codes = history(*store);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_DOUBLE_EQ(*codes[0]->time(), 1'300'000'010.5);
    EXPECT_DOUBLE_EQ(*codes[1]->time(), 1'300'000'000.5);
}

// A file that is not a database must produce exactly one alert and be left on disk byte for byte.
TEST_F(CodeStoreTest, UnreadableStoreFileRaisesTheAlertAndIsKept) {
    const auto file = platform::Paths::documentsDir() / CodeStore::kStoreFileName;
    const std::string garbage = "not a store\x01\x02\x03 at all, just bytes that must survive";
    {
        // Written before makeStore, so the store meets the garbage when it first opens.
        std::ofstream out(file, std::ios::binary);
        out << garbage;
    }
    auto store = makeStore();
    ASSERT_TRUE(store->managedObjectContext());  // the stack stays, without a store
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], CodeStore::databaseErrorMessage());
    // The message begins with three newlines.
    EXPECT_EQ(alerts[0].substr(0, 3), "\n\n\n");
    EXPECT_NE(alerts[0].find("A database error has occurred."), std::string::npos);
    // With no store, the save fails but raises no alert of its own.
    EXPECT_FALSE(store->saveCodeToHistoryWithRawData("x", "Text", "x", true));  // no alert
    EXPECT_EQ(alerts.size(), 1u);
    // A failing context save is reported through the alert, so this is the second alert.
    EXPECT_FALSE(store->saveContext());  // the delegate's save shows it
    EXPECT_EQ(alerts.size(), 2u);
    std::ifstream in(file, std::ios::binary);
    // The unreadable file is kept, not replaced by a new store.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), garbage);
}

// A file created with sqlite3 directly, with fewer columns than the store writes, must open with
// its record and accept the newer fields.
TEST_F(CodeStoreTest, OlderStoreFileOpensWithItsRecords) {
    const auto file = platform::Paths::documentsDir() / CodeStore::kStoreFileName;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The table has no starred or iCloud columns, so those fields come back empty.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE Code (id INTEGER PRIMARY KEY, rawData TEXT, codeType TEXT, summary TEXT, "
                           "time REAL, scanned INTEGER);"
                           "INSERT INTO Code (rawData, codeType, summary, time, scanned) "
                           "VALUES ('http://old.example', 'URL', 'old.example', 1000, 1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto store = makeStore();
    auto codes = history(*store);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0]->rawData(), "http://old.example");
    // The missing column reads as no value rather than false.
    EXPECT_FALSE(codes[0]->starred().has_value());
    // Setting a field the old table lacks must still save without an alert.
    codes[0]->setStarred(true);
    EXPECT_TRUE(store->saveContext());
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(
        store->saveCodeToHistoryWithRawData("http://old.example", "URL", "old.example", true));  // repeat of the newest
    EXPECT_EQ(history(*store).size(), 1u);
}

// Reload rebuilds the stack only when the integration setting differs from the current mode.
TEST_F(CodeStoreTest, ReloadOnlyWhenTheSettingChanged) {
    auto store = makeStore();
    EXPECT_TRUE(store->saveCodeToHistoryWithRawData("kept", "Text", "kept", true));
    auto context = store->managedObjectContext();
    // The setting is off and the store is running locally, so nothing is posted and the context
    // object stays the same.
    store->reloadCoreDataObjects();  // setting off, running local: nothing
    EXPECT_TRUE(notifications.empty());
    EXPECT_EQ(store->managedObjectContext(), context);

    // An old system always opens locally, but the switch still rebuilds the stack.
    auto old = platform::DeviceProfile::phone();
    // This system version always opens locally, even with a cloud account and the setting on.
    old.systemVersion = "4.3";
    old.hasCloudAccount = true;
    platform::DeviceProfile::setCurrent(old);
    platform::UserDefaults::standard().setBool(kICloudIntegrationKey, true);
    // Fetched from the current context before the reload, so the change below belongs to the stack
    // that is about to go.
    auto pending = std::static_pointer_cast<Code>(history(*store).front());
    pending->setStarred(true);  // saved before the stack goes
    store->reloadCoreDataObjects();
    // A rebuild posts the reinit notification and no refetch, since no cloud store is added.
    EXPECT_EQ(notifications, std::vector<std::string>{kReinitManagedObjectContext});
    // The setting reads as enabled while the coordinator stays local.
    EXPECT_TRUE(store->isICloudEnabled());
    auto rebuilt = store->managedObjectContext();
    EXPECT_NE(rebuilt, context);
    EXPECT_FALSE(store->coordinatorIsICloudEnabled());
    auto codes = history(*store);
    ASSERT_EQ(codes.size(), 1u);
    // The unsaved star survived, so reload saves the old context before dropping it.
    EXPECT_EQ(codes[0]->starred(), true);
}

// Switching to cloud mode adds the store in the background, then posts refetch; records saved
// afterwards carry the cloud flag.
TEST_F(CodeStoreTest, CloudModeAddsTheStoreInTheBackgroundAndMarksRecords) {
    auto store = makeStore();
    EXPECT_TRUE(store->saveCodeToHistoryWithRawData("local", "Text", "local", true));
    useCloud();
    store->reloadCoreDataObjects();
    auto context = store->managedObjectContext();
    // The coordinator is cloud-enabled only after the background add, so the test waits for the
    // refetch notification first.
    ASSERT_TRUE(waitFor(kRefetchAllDatabaseData));
    EXPECT_TRUE(store->coordinatorIsICloudEnabled());
    EXPECT_TRUE(store->saveCodeToHistoryWithRawData("cloud", "Text", "cloud", true));
    auto codes = history(*store);
    // The local record is still there, so cloud mode opened the same file.
    ASSERT_EQ(codes.size(), 2u);  // both modes open the same file
    EXPECT_EQ(codes[0]->iCloud(), true);
    EXPECT_EQ(codes[1]->iCloud(), false);
    // Cloud mode creates its logs folder inside the container.
    EXPECT_TRUE(std::filesystem::exists(container.path() / CodeStore::kLogsFolderName));
    EXPECT_TRUE(alerts.empty());
}

// Two stores with separate documents folders but one container; each sees the other's save once it
// imports changes.
TEST_F(CodeStoreTest, TwoDevicesShareOneContainer) {
    useCloud();
    TempDir otherData;
    auto one = makeStore();
    // Set directly on the store, in addition to the defaults written by useCloud.
    one->setICloudEnabled(true);
    // Asking for the context builds the stack and starts the background cloud add.
    one->managedObjectContext();
    ASSERT_TRUE(waitFor(kRefetchAllDatabaseData));
    // Cleared so the next wait sees only the second store's refetch.
    notifications.clear();
    platform::Paths::setDataFolder(otherData.path());  // the second device's own documents
    // Same defaults file as the first store, so the second sees the same container path and
    // setting.
    platform::UserDefaults::resetStandardForTesting(data.path() / "defaults.plist");
    auto two = makeStore();
    two->setICloudEnabled(true);
    auto twoContext = two->managedObjectContext();
    ASSERT_TRUE(waitFor(kRefetchAllDatabaseData));

    FetchRequest request(Code::kEntityName);
    request.sortDescriptors = {{"time", false}};
    // A list on the second store's context, to show that imported records reach a live
    // fetched-results list.
    FetchedResultsController list(request, twoContext);
    ASSERT_TRUE(list.performFetch());

    EXPECT_TRUE(one->saveCodeToHistoryWithRawData("from one", "Text", "from one", true));
    // One record is scanned and the other created; the origin plays no part in sharing.
    EXPECT_TRUE(two->saveCodeToHistoryWithRawData("from two", "Text", "from two", false));
    one->importCloudChanges();
    two->importCloudChanges();
    // Imports are delivered through the run loop, so the histories are read only once it is idle.
    platform::RunLoop::main().runUntilIdle();

    // Sorted because both saves can end up close in time, so the test compares contents, not
    // order.
    auto names = [](const std::vector<std::shared_ptr<Code>>& codes) {
        std::vector<std::string> out;
        for (const auto& c : codes) out.push_back(*c->rawData());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names(history(*one)), (std::vector<std::string>{"from one", "from two"}));
    EXPECT_EQ(names(history(*two)), names(history(*one)));
    // The list on the second store counts both records, including the one imported from the first.
    EXPECT_EQ(list.numberOfObjectsInSection(0), 2u);
    EXPECT_TRUE(alerts.empty());
}

namespace {
// Delegate that logs each object change with its row and counts content batches.
struct ListEvents : FetchedResultsControllerDelegate {
    std::vector<std::pair<ChangeType, size_t>> changes;
    int batches = 0;
    void controllerDidChangeObject(FetchedResultsController&, const std::shared_ptr<ManagedObject>&,
                                   std::optional<IndexPath> from, ChangeType type,
                                   std::optional<IndexPath> to) override {
        // Inserts are logged at their new row and every other change at its old row.
        changes.emplace_back(type, type == ChangeType::Insert ? to->row : from->row);
    }
    // One count per finished batch of changes.
    void controllerDidChangeContent(FetchedResultsController&) override { ++batches; }
};
}  // namespace

// A saved insert reaches the list at once; an unsaved edit reaches it only when the run loop
// turns.
TEST_F(CodeStoreTest, HistoryListFollowsInsertsAndUnsavedEditsThroughTheRunLoop) {
    auto store = makeStore();
    EXPECT_TRUE(store->saveCodeToHistoryWithRawData("old", "Text", "old", true));
    FetchRequest request(Code::kEntityName);
    request.sortDescriptors = {{"time", false}};
    FetchedResultsController list(request, store->managedObjectContext());
    auto events = std::make_shared<ListEvents>();
    list.setDelegate(events);
    ASSERT_TRUE(list.performFetch());

    EXPECT_TRUE(store->saveCodeToHistoryWithRawData("new", "Text", "new", true));
    // Reported during the save itself, without running the run loop.
    ASSERT_EQ(events->changes.size(), 1u);
    EXPECT_EQ(events->changes[0], std::make_pair(ChangeType::Insert, size_t(0)));

    // Row 1 is "old", since "new" is at row 0 in newest-first order.
    Code::from(list.objectAtIndexPath({0, 1}))->setStarred(true);  // not saved
    // Only the insert's batch so far; the edit is still waiting.
    EXPECT_EQ(events->batches, 1);
    platform::RunLoop::main().runUntilIdle();  // the batch is processed at the end of the event
    EXPECT_EQ(events->batches, 2);
    // The edit arrives as an update at row 1.
    EXPECT_EQ(events->changes.back(), std::make_pair(ChangeType::Update, size_t(1)));
    // Delivery to the list did not save; the change is still pending in the context.
    EXPECT_TRUE(store->managedObjectContext()->hasChanges());
    EXPECT_TRUE(store->saveContext());
    EXPECT_FALSE(store->managedObjectContext()->hasChanges());
}

// A full disk fails the insert without an alert and the next context save with one; both records
// stay in memory and reach the file once writes work again.
TEST_F(CodeStoreTest, AFullDiskIsReportedAndTheCodeIsSavedOnceThereIsSpace) {
    // Its lifetime brackets the whole test; disarm below lets writes succeed again.
    storetest::FaultyVfs disk;
    auto store = makeStore();
    ASSERT_TRUE(store->saveCodeToHistoryWithRawData("before", "Text", "before", true));
    // From here writes report SQLITE_FULL, which the store turns into a DiskFull error.
    disk.failAt(1, SQLITE_FULL);
    auto saved = store->saveCodeToHistoryWithRawData("during", "Text", "during", true);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, platform::Error::Kind::DiskFull);
    EXPECT_NE(saved.error().message.find("disk full"), std::string::npos) << saved.error().message;
    // The insert's failure is returned to the caller, not shown.
    EXPECT_TRUE(alerts.empty());  // the insert itself shows nothing
    auto flushed = store->saveContext();
    ASSERT_FALSE(flushed);
    EXPECT_EQ(flushed.error().kind, platform::Error::Kind::DiskFull);
    // The context save is what shows the disk-full alert.
    EXPECT_EQ(alerts.size(), 1u);
    // Both records are still fetched from the context even though the second never reached the
    // file.
    EXPECT_EQ(history(*store).size(), 2u);  // kept in the context

    disk.disarm();
    // With space again, the pending insert saves.
    EXPECT_TRUE(store->saveContext());
    // The first stack is dropped before reopening, so the reopened store reads the file alone.
    store.reset();
    auto reopened = makeStore();
    auto codes = history(*reopened);
    ASSERT_EQ(codes.size(), 2u);
    // The record made during the fault reached the file and is newest.
    EXPECT_EQ(codes[0]->rawData(), "during");
    EXPECT_EQ(codes[1]->rawData(), "before");
}
