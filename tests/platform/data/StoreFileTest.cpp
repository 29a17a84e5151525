#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <fstream>
#include <set>

#include "platform/data/SQLiteStore.h"
#include "platform/data/TextSearch.h"
#include "tests/platform/data/StoreTestModel.h"
#include "tests/support/TestSupport.h"

using namespace storetest;
using tesmora::test::TempDir;

namespace {

std::string readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void sql(sqlite3* db, const char* text) {
    ASSERT_EQ(sqlite3_exec(db, text, nullptr, nullptr, nullptr), SQLITE_OK) << text;
}

// noteModel() with its text searchable: the store keeps a search index of it.
std::shared_ptr<const ManagedObjectModel> searchableNoteModel() {
    auto entity = std::make_shared<EntityDescription>(
        "Note", std::vector<AttributeDescription>{{.name = "text", .searchable = true},
                                                  {"title", AttributeType::String},
                                                  {"time", AttributeType::Double, true},
                                                  {"flag", AttributeType::Boolean}});
    return std::make_shared<ManagedObjectModel>(std::vector<std::shared_ptr<const EntityDescription>>{entity}, 2);
}

// The first column of the first row a statement gives ("" for none or null).
std::string answer(const std::filesystem::path& file, const std::string& query) {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
        sqlite3_column_text(st, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Whether the store opens while another connection holds its write lock: a migration, which
// writes in one transaction, cannot begin then; an opening that skips it can.
bool opensWhileAnotherWrites(const std::filesystem::path& file, std::shared_ptr<const ManagedObjectModel> model) {
    SQLiteStore::setBusyTimeout(0.05);
    sqlite3* other = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const bool opened = !openStack(file, {}, std::move(model)).error;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    SQLiteStore::setBusyTimeout(5);
    return opened;
}

}  // namespace

TEST(StoreFile, OlderSchemaIsMigratedInPlace) {
    TempDir dir;
    const auto file = dir.path() / "Store.sqlite";
    {
        // A file of the first model: no flag, no sync columns, no schema version.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sql(db, "CREATE TABLE Note (id INTEGER PRIMARY KEY, text TEXT, title TEXT, time REAL)");
        sql(db, "INSERT INTO Note (text, title, time) VALUES ('old one', NULL, 1), ('old two', 'T', 2)");
        sqlite3_close(db);
    }
    auto s = openStack(file);
    ASSERT_FALSE(s.error) << *s.error;
    auto r = s.context->executeFetchRequest(newestFirst());
    ASSERT_EQ(texts(*r), (std::vector<std::string>{"old two", "old one"}));
    EXPECT_TRUE(isNull((*r)[0]->valueForKey("flag")));
    EXPECT_EQ(stringValue((*r)[0]->valueForKey("title")), "T");
    (*r)[0]->setValueForKey("flag", true);
    addNote(*s.context, "new", 3);
    ASSERT_TRUE(s.context->save().hasValue());

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 2);
    sqlite3_finalize(st);
    // Every row has its own stable id for synchronisation.
    sqlite3_prepare_v2(db, "SELECT count(DISTINCT uuid), count(*) FROM Note WHERE uuid IS NOT NULL", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 3);
    EXPECT_EQ(sqlite3_column_int(st, 1), 3);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// A store the migration found in order records so; an opening that finds it so, and nothing
// changed since, skips the migration. Whatever another program or model changed since (or a file
// of a program that recorded nothing) is checked in full and put right as before.
TEST(StoreFile, OnlyAStoreNothingChangedSinceItsCheckSkipsTheMigration) {
    struct Case {
        const char* what;
        bool searchable;
        std::string change;  // what another program does to the file after it was checked
        std::string check;   // a question whose answer shows the migration ran
        std::string expected;
        bool migrates = true;  // whether the change makes the opening migrate
    };
    const std::string fingerprinted = "SELECT count(*) FROM tesmora_metadata WHERE key = 'schema_fingerprint'";
    const Case cases[] = {
        {"nothing changed", false, "", fingerprinted, "1"},
        {"nothing changed, with a search index", true, "", fingerprinted, "1"},
        {"a file of a program that recorded nothing", false,
         "DELETE FROM tesmora_metadata WHERE key = 'schema_fingerprint'", fingerprinted, "1"},
        {"another program's record", false,
         "UPDATE tesmora_metadata SET value = 'another ' || value WHERE key = 'schema_fingerprint'",
         "SELECT count(*) FROM tesmora_metadata WHERE value LIKE 'another%'", "0"},
        {"an index dropped", false, "DROP INDEX Note_time",
         "SELECT count(*) FROM sqlite_master WHERE name = 'Note_time'", "1"},
        {"a column added by another model", false, "ALTER TABLE Note ADD COLUMN colour TEXT", fingerprinted, "1"},
        {"an older model version recorded", false, "PRAGMA user_version = 1", "PRAGMA user_version", "2"},
        {"a row without a stable id", false, "INSERT INTO Note (text, time) VALUES ('raw', 9)",
         "SELECT count(*) FROM Note WHERE uuid IS NULL", "0"},
        // Searched beside the index until it takes rows in, with the row the first opening saved.
        {"a row the search index has not taken in", true,
         "INSERT INTO Note (uuid, text, time) VALUES ('0D5C1C4E-RAW', 'raw', 9)",
         "SELECT count(*) FROM Note_search_pending", "2", false},
        {"texts folded another way", true,
         "UPDATE tesmora_metadata SET value = '0 other' WHERE key = 'search_folding:Note'",
         "SELECT value FROM tesmora_metadata WHERE key = 'search_folding:Note'",
         platform::data::searchFoldingVersion()},
        {"a trigger of the search index dropped", true, "DROP TRIGGER Note_search_pending_insert",
         "SELECT count(*) FROM sqlite_master WHERE name = 'Note_search_pending_insert'", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = dir.path() / "Store.sqlite";
        const auto model = c.searchable ? searchableNoteModel() : noteModel();
        {
            auto s = openStack(file, {}, model);
            ASSERT_FALSE(s.error) << *s.error;
            addNote(*s.context, "kept", 1);
            ASSERT_TRUE(s.context->save().hasValue());
        }
        if (!c.change.empty()) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            sql(db, c.change.c_str());
            sqlite3_close(db);
        }
        // Skipped only when nothing changed: otherwise the migration needs the write lock.
        EXPECT_EQ(opensWhileAnotherWrites(file, model), c.change.empty() || !c.migrates);
        {
            auto s = openStack(file, {}, model);
            ASSERT_FALSE(s.error) << *s.error;
            auto rows = s.context->executeFetchRequest(newestFirst());
            ASSERT_TRUE(rows.hasValue());
            EXPECT_EQ(texts(*rows).back(), "kept");
        }
        EXPECT_EQ(answer(file, c.check), c.expected);
        // Put right and recorded: the next opening skips the migration.
        EXPECT_TRUE(opensWhileAnotherWrites(file, model));
    }
}

TEST(StoreFile, UnreadableFileIsAnErrorAndLeftUntouched) {
    TempDir dir;
    const auto file = dir.path() / "Store.sqlite";
    std::string garbage = "this is not a database file at all ";
    for (int i = 0; i < 200; ++i) garbage += char(i * 37 % 251);
    {
        std::ofstream out(file, std::ios::binary);
        out << garbage;
    }
    auto s = openStack(file);
    ASSERT_TRUE(s.error);
    EXPECT_FALSE(s.coordinator->hasStore());
    addNote(*s.context, "x", 1);
    EXPECT_EQ(s.context->save().error().kind, platform::Error::Kind::Unavailable);
    EXPECT_EQ(readBytes(file), garbage);
}

TEST(StoreFile, FileWithAnIncompatibleTableIsAnErrorAndUnchanged) {
    TempDir dir;
    const auto file = dir.path() / "Store.sqlite";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sql(db, "CREATE TABLE Note (name TEXT)");  // no row ids this store can use
        sql(db, "INSERT INTO Note VALUES ('keep me')");
        sqlite3_close(db);
    }
    const std::string before = readBytes(file);
    auto s = openStack(file);
    EXPECT_TRUE(s.error);
    EXPECT_EQ(readBytes(file), before);
}

TEST(StoreFile, EverySaveThatSucceededSurvivesAKill) {
    TempDir dir;
    const auto file = dir.path() / "Store.sqlite";
    { ASSERT_FALSE(openStack(file).error); }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        auto s = openStack(file);
        if (s.error) _exit(2);
        for (int i = 0;; ++i) {
            addNote(*s.context, "save " + std::to_string(i), double(i));
            if (i % 3 == 0) addNote(*s.context, "extra " + std::to_string(i), double(i));
            if (!s.context->save().hasValue()) _exit(3);
            if (write(fds[1], &i, sizeof i) != sizeof i) _exit(4);
        }
    }
    close(fds[1]);
    // Let it save for a while, then kill it without warning.
    std::vector<int> confirmed;
    int value = 0;
    while (confirmed.size() < 40 && read(fds[0], &value, sizeof value) == sizeof value) confirmed.push_back(value);
    kill(child, SIGKILL);
    while (read(fds[0], &value, sizeof value) == sizeof value) confirmed.push_back(value);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(confirmed.size(), 40u);

    auto s = openStack(file);
    ASSERT_FALSE(s.error) << *s.error;
    auto r = s.context->executeFetchRequest(newestFirst());
    ASSERT_TRUE(r.hasValue());
    std::set<std::string> stored;
    for (const auto& t : texts(*r)) stored.insert(t);
    for (int i : confirmed) {
        EXPECT_TRUE(stored.count("save " + std::to_string(i))) << i;
        if (i % 3 == 0) {
            EXPECT_TRUE(stored.count("extra " + std::to_string(i))) << i;
        }
    }
    // A save is all or nothing: no lone "extra" without its "save".
    for (const auto& t : stored)
        if (t.rfind("extra ", 0) == 0) {
            EXPECT_TRUE(stored.count("save " + t.substr(6))) << t;
        }
}

TEST(StoreFile, TheStoreAndItsLogsArePrivate) {
    TempDir dir, container;
    const auto file = dir.path() / "Documents" / "Store.sqlite";
    {
        // A store file of an older version, readable by all.
        ASSERT_TRUE(std::filesystem::create_directories(file.parent_path()));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sql(db, "CREATE TABLE Note (id INTEGER PRIMARY KEY, text TEXT, title TEXT, time REAL)");
        sqlite3_close(db);
        std::filesystem::permissions(file, std::filesystem::perms(0644));
    }
    StoreOptions cloud;
    cloud.ubiquitousContentName = "Notes.store";
    cloud.ubiquitousContentURL = container.path() / "iCloudLogs";
    auto s = openStack(file, cloud);
    ASSERT_FALSE(s.error) << *s.error;
    addNote(*s.context, "wifi password", 1);
    ASSERT_TRUE(s.context->save().hasValue());
    auto mode = [](const std::filesystem::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    for (const char* suffix : {"", "-wal", "-shm"}) {
        auto f = file;
        f += suffix;
        EXPECT_EQ(mode(f), 0600u) << f;
    }
    int logs = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(container.path() / "iCloudLogs")) {
        EXPECT_EQ(mode(e.path()), e.is_directory() ? 0700u : 0600u) << e.path();
        logs += e.is_regular_file();
    }
    EXPECT_EQ(logs, 1);
}
