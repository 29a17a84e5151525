// A save that fails reaches the program hosting the application: the delegate keeps the first
// failure of any save (the screens' own included) until a later save writes everything.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/AppNavigator.h"
#include "app/TesmoraAppDelegate.h"
#include "app/TesmoraAppDelegateLaunch.h"
#include "app/TesmoraAppDelegate_iPhone.h"
#include "core/Code.h"
#include "core/CodeStore.h"
#include "history/HistoryViewController.h"
#include "platform/data/FetchRequest.h"
#include "platform/data/SQLiteStore.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "tests/support/FaultyVfs.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/ApplicationTest.h"

using namespace tesmora;

namespace {

class SaveFailureTest : public ::testing::Test {
protected:
    test::TempDir data;
    // Lives past TearDown, where the application (and its store) goes.
    storetest::FaultyVfs disk;
    void SetUp() override {
        test::resetPlatformForTesting();
        platform::RunLoop::main().useVirtualClock(true);
        platform::Paths::setDataFolder(data.path());
        platform::UserDefaults::resetStandardForTesting(data.path() / "defaults.json");
    }
    void TearDown() override { test::resetPlatformForTesting(); }
    static void settle() { platform::RunLoop::main().runUntilIdle(); }
    static std::vector<std::string> stored(CodeStore& store) {
        std::vector<std::string> out;
        platform::data::FetchRequest request(Code::kEntityName);
        request.sortDescriptors = {{"time", true}};
        for (auto& o : store.managedObjectContext()->executeFetchRequest(request).value())
            if (auto code = Code::from(o)) out.push_back(code->rawData().value_or(""));
        return out;
    }
};

TEST_F(SaveFailureTest, TheFirstFailedSaveIsKeptUntilALaterSaveWritesEverything) {
    auto delegate = launchApplication(false);
    settle();
    ASSERT_FALSE(delegate->saveFailure());
    CodeStore& store = delegate->navigator()->codeStore();

    // The Scan tab stores what it read through the store itself.
    disk.failAt(1, SQLITE_FULL);
    (void)store.saveCodeToHistoryWithRawData("first", "Text", "first", true);
    ASSERT_TRUE(delegate->saveFailure());
    EXPECT_EQ(delegate->saveFailure()->kind, platform::Error::Kind::DiskFull);
    const std::string first = delegate->saveFailure()->message;
    EXPECT_NE(first.find("disk full"), std::string::npos) << first;

    // Later failures (the delegate's own saves among them) keep the first one.
    delegate->saveCodeToHistoryWithRawData("second", "Text", "second", true);
    delegate->saveContext();
    settle();
    ASSERT_TRUE(delegate->saveFailure());
    EXPECT_EQ(delegate->saveFailure()->message, first);

    // With room again the next save writes what was kept, and nothing is left to report.
    disk.disarm();
    delegate->saveContext();
    settle();
    EXPECT_FALSE(delegate->saveFailure());
    EXPECT_EQ(stored(store), (std::vector<std::string>{"first", "second"}));
}

TEST_F(SaveFailureTest, AFailedSaveAtTerminationIsLeftForTheHost) {
    auto delegate = launchApplication(false);
    settle();
    disk.failAt(1, SQLITE_FULL);
    (void)delegate->navigator()->codeStore().saveCodeToHistoryWithRawData("kept", "Text", "kept", true);
    platform::Application::shared().terminate();
    settle();
    ASSERT_TRUE(delegate->saveFailure());
    EXPECT_NE(delegate->saveFailure()->message.find("disk full"), std::string::npos);
}

// Another process holding the store for a few seconds (a command run beside the shell) makes
// the save on entering the background wait: no database error, and the change is written once
// the store is free again.
TEST_F(SaveFailureTest, ABusyStoreIsTriedAgainWithoutTheDatabaseError) {
    platform::data::SQLiteStore::setBusyTimeout(0.05);
    struct RestoreTimeout {
        ~RestoreTimeout() { platform::data::SQLiteStore::setBusyTimeout(5); }
    } restore;
    auto delegate = launchApplication(false);
    settle();
    std::vector<std::string> alerts;
    CodeStore& store = delegate->navigator()->codeStore();
    store.setDatabaseErrorHandler([&](const std::string& m) { alerts.push_back(m); });
    ASSERT_TRUE(store.saveCodeToHistoryWithRawData("kept", "Text", "kept", true));

    // The other process takes the store's write lock and keeps it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((platform::Paths::documentsDir() / CodeStore::kStoreFileName).c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    platform::data::FetchRequest request(Code::kEntityName);
    auto code = Code::from(store.managedObjectContext()->executeFetchRequest(request).value().at(0));
    code->setUserSummary(std::string("Locker"));
    platform::Application::shared().enterBackground();
    settle();
    EXPECT_TRUE(alerts.empty());
    ASSERT_TRUE(delegate->saveFailure());
    EXPECT_EQ(delegate->saveFailure()->kind, platform::Error::Kind::Timeout);
    // Still busy a second later: tried again, still no alert.
    platform::RunLoop::main().advance(CodeStore::kBusyRetryInterval);
    EXPECT_TRUE(alerts.empty());

    // Free again: the next try writes the change.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    platform::RunLoop::main().advance(CodeStore::kBusyRetryInterval);
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(delegate->saveFailure());
    EXPECT_FALSE(store.managedObjectContext()->hasChanges());
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open((platform::Paths::documentsDir() / CodeStore::kStoreFileName).c_str(), &reader), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT userSummary FROM Code", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), "Locker");
    sqlite3_finalize(st);
    sqlite3_close(reader);

    // A store that is really damaged still says so.
    disk.failAt(1, SQLITE_IOERR);
    code->setUserSummary(std::string("Locker 2"));
    delegate->saveContext();
    EXPECT_EQ(alerts.size(), 1u);
}

// Another process holds the store while the History tab and the store both keep a change it
// could not write. Whichever of their retries writes it once the store is free, nothing is left
// to report; a store that stays damaged still reports its first failure.
class BusyStoreRetryTest : public test::ApplicationTest {
protected:
    enum class Then { FreeBeforeHistoryRetry, FreeBeforeStoreRetry, StaysFull };
    storetest::FaultyVfs disk;
    struct Lock {
        sqlite3* db = nullptr;
        ~Lock() { release(); }
        void release() {
            if (!db) return;
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            db = nullptr;
        }
    };
    static std::filesystem::path storeFile() { return platform::Paths::documentsDir() / CodeStore::kStoreFileName; }
    // The starred flag of the code as the file holds it (read with a connection of its own).
    static std::optional<bool> starredInFile(const std::string& raw) {
        sqlite3* reader = nullptr;
        std::optional<bool> starred;
        if (sqlite3_open(storeFile().c_str(), &reader) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(reader, "SELECT starred FROM Code WHERE rawData = ?", -1, &st, nullptr) ==
                SQLITE_OK) {
                sqlite3_bind_text(st, 1, raw.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW) starred = sqlite3_column_int(st, 0) != 0;
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(reader);
        return starred;
    }

    // Stars a code in the History tab while another connection holds the store, goes to the
    // background and back, lets the store go as `then` says, and quits.
    void runCase(Then then, bool reported, bool starred) {
        auto d = launchPhone();
        settle();
        std::vector<std::string> alerts;
        d->codeStore().setDatabaseErrorHandler([&](const std::string& m) { alerts.push_back(m); });
        d->saveCodeToHistoryWithRawData("hello", "Text", "hello", false);
        d->tabBarController()->setSelectedIndex(TesmoraAppDelegate_iPhone::kHistoryTab);
        settle();
        ASSERT_FALSE(d->saveFailure());

        Lock other;
        ASSERT_EQ(sqlite3_open(storeFile().c_str(), &other.db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other.db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_TRUE(driver.swipeRow("hello")) << driver.render();
        settle();
        ASSERT_TRUE(driver.tap("Star")) << driver.render();
        settle();  // the History tab's save fails: it tries again a second later
        ASSERT_TRUE(driver.isShowing("Trying again...")) << driver.render();
        advance(0.5);
        ASSERT_TRUE(driver.enterBackground());
        settle();
        ASSERT_TRUE(driver.enterForeground());
        settle();
        ASSERT_TRUE(d->saveFailure());
        EXPECT_EQ(d->saveFailure()->kind, platform::Error::Kind::Timeout);

        switch (then) {
        case Then::FreeBeforeHistoryRetry: other.release(); break;
        case Then::FreeBeforeStoreRetry:
            advance(0.6);  // the History tab's retry meets the lock once more
            other.release();
            break;
        case Then::StaysFull:
            other.release();
            disk.failAt(1, SQLITE_FULL);
            break;
        }
        advance(3.0);
        platform::Application::shared().terminate();
        settle();
        EXPECT_EQ(bool(d->saveFailure()), reported) << (d->saveFailure() ? d->saveFailure()->message : "");
        if (reported && d->saveFailure()) {
            EXPECT_EQ(d->saveFailure()->kind, platform::Error::Kind::Timeout);  // the first one
        }
        EXPECT_EQ(alerts.empty(), !reported);
        disk.disarm();
        EXPECT_EQ(starredInFile("hello"), std::optional<bool>(starred));
    }
};

TEST_F(BusyStoreRetryTest, AChangeWrittenByEitherRetryLeavesNoFailureToReport) {
    platform::data::SQLiteStore::setBusyTimeout(0.05);
    struct RestoreTimeout {
        ~RestoreTimeout() { platform::data::SQLiteStore::setBusyTimeout(5); }
    } restore;
    // The retries of the History tab and of the store both come a second after their failed
    // save: the History tab's save fails at 0, the store's (on leaving the foreground) at 0.5.
    static_assert(HistoryViewController::kSaveRetryInterval == 1.0 && CodeStore::kBusyRetryInterval == 1.0);
    struct Case {
        const char* name;
        Then then;
        bool reported;  // a failure is left at the end
        bool starred;   // the file holds the star
    };
    const Case cases[] = {
        {"the History tab's retry writes it", Then::FreeBeforeHistoryRetry, false, true},
        {"the store's retry writes it", Then::FreeBeforeStoreRetry, false, true},
        {"the disk stays full", Then::StaysFull, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runCase(c.then, c.reported, c.starred);
        // A fresh application and data folder for the next case.
        TearDown();
        for (const auto& entry : std::filesystem::directory_iterator(data.path())) std::filesystem::remove_all(entry);
        SetUp();
    }
}

}  // namespace
