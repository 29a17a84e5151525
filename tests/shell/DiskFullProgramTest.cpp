// A full disk under the history or the settings: the program says that they could not be saved
// (naming the full disk) and exits with status 3; nothing is reported saved that is not, and what
// could not be written is saved once there is room again. The disk is a small tmpfs mounted on
// the data folder's Documents folder, where the store lives, or on its config folder (mounting
// needs root; without it the tests are skipped).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/Code.h"
#include "core/CodeStore.h"
#include "core/Keys.h"
#include "platform/data/FetchRequest.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

const std::string kWifi = "WIFI:T:WPA;S:Harbour Guest;P:lantern-42;;";
const std::string kWeb = "http://example.com/tesmora/welcome";

// A tmpfs of a few megabytes mounted on a folder for the life of the object.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& dir) : dir_(dir) {
        fs::create_directories(dir);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0700") == 0)
            mounted_ = true;
        else
            why_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

    // Writes a file until not one byte more fits.
    bool fill() {
        const fs::path filler = dir_ / "filler";
        int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        std::vector<char> block(64 * 1024, 'x');
        for (std::size_t size : {block.size(), std::size_t(4096), std::size_t(1)})
            while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {}
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }
    void makeRoom() {
        std::error_code ec;
        fs::remove(dir_ / "filler", ec);
    }

private:
    fs::path dir_;
    bool mounted_ = false;
    std::string why_;
};

std::vector<std::string> storedTexts(const fs::path& data) {
    platform::Paths::setDataFolder(data);
    std::vector<std::string> out;
    {
        CodeStore store;
        platform::data::FetchRequest request(Code::kEntityName);
        request.sortDescriptors = {{"time", true}};
        auto fetched = store.managedObjectContext()->executeFetchRequest(request);
        if (fetched)
            for (auto& o : *fetched)
                if (auto code = Code::from(o)) out.push_back(code->rawData().value_or(""));
    }
    platform::Paths::setDataFolder({});
    return out;
}

// A second reader of the store that keeps the write-ahead log from being started over, so the
// next write must find new room on the disk (as it does once a store has grown).
class LogHolder {
public:
    explicit LogHolder(const fs::path& store) {
        if (sqlite3_open(store.c_str(), &db_) != SQLITE_OK) return;
        int version = 0;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            version = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        const std::string rewrite = "PRAGMA user_version = " + std::to_string(version);
        ok_ = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db_, rewrite.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db_, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~LogHolder() {
        if (db_) {
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db_);
        }
    }
    LogHolder(const LogHolder&) = delete;
    LogHolder& operator=(const LogHolder&) = delete;
    bool ok() const { return ok_; }

private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
};

TEST(DiskFullProgram, ADecodeThatCannotSaveSaysSoAndExitsNonZero) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    SmallDisk disk(data / "Documents");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
    const std::string wifi = (examplesDir() / "qr-wifi.png").string();
    const std::string web = (examplesDir() / "qr-web-address.png").string();
    ASSERT_EQ(runTesmora({"--data", data.string(), "decode", wifi}).status, 0);

    ProgramRun run;
    {
        LogHolder holder(data / "Documents" / CodeStore::kStoreFileName);
        ASSERT_TRUE(holder.ok());
        ASSERT_TRUE(disk.fill());
        run = runTesmora({"--data", data.string(), "decode", web});
        disk.makeRoom();
    }
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("the history could not be saved: disk full"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(web + ": the code is not in the history"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("cannot rollback"), std::string::npos) << run.err;
    EXPECT_EQ(storedTexts(data), std::vector<std::string>{kWifi});

    // With room again the same photo is stored.
    auto again = runTesmora({"--data", data.string(), "decode", web});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(storedTexts(data), (std::vector<std::string>{kWifi, kWeb}));
}

// The photos a decode is given are copied into a photo library of the run, in the data folder's
// tmp folder: on a full disk neither the photo nor its code can be kept, which is status 3 with
// the full disk named (not a photo without a code), whether the photo is a file or a stream.
TEST(DiskFullProgram, APhotoThatCannotBeCopiedForTheDecodeIsNotKeptAndSaysTheDiskIsFull) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    SmallDisk disk(data / "tmp");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
    const std::string wifi = (examplesDir() / "qr-wifi.png").string();
    ASSERT_TRUE(disk.fill());
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "standard input" : "a file");
        const ProgramRun run = runTesmora({"--data", data.string(), "decode", "--json", streamed ? "-" : wifi},
                                          streamed ? readWholeFile(wifi) : "");
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_NE(run.out.find("\"status\":3,"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("disk full\"}"), std::string::npos) << run.out;
        EXPECT_EQ(countLines(run.out), 1) << run.out;
    }
    disk.makeRoom();
    EXPECT_TRUE(storedTexts(data).empty());
}

// The shell: a code scanned while the disk is full stays in the application and is saved by the
// next save once there is room; quitting while the disk is still full reports it (status 3).
TEST(DiskFullProgram, TheShellSavesOnceThereIsRoomAndReportsAFullDiskAtQuit) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    SmallDisk disk(data / "Documents");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
    const std::string wifi = (examplesDir() / "qr-wifi.png").string();
    const std::string web = (examplesDir() / "qr-web-address.png").string();
    const std::string scan = "tap \"Scan with Camera\"\nwait 2.5\nback\n";

    {
        RunningTesmora shell({"--data", data.string(), "shell"});
        ASSERT_TRUE(shell.started());
        ASSERT_TRUE(shell.waitForOutput("Tabs:", 60));
        ASSERT_TRUE(disk.fill());
        shell.write("camera " + wifi + "\n" + scan);
        ASSERT_TRUE(shell.waitForOutput("> back", 60));
        disk.makeRoom();
        shell.write("background\nforeground\nquit\n");
        auto run = shell.finish(60);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("could not be saved"), std::string::npos) << run.err;
    }
    EXPECT_EQ(storedTexts(data), std::vector<std::string>{kWifi});

    {
        RunningTesmora shell({"--data", data.string(), "shell"});
        ASSERT_TRUE(shell.waitForOutput("Tabs:", 60));
        ASSERT_TRUE(disk.fill());
        shell.write("camera " + web + "\n" + scan + "quit\n");
        auto run = shell.finish(60);
        disk.makeRoom();
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_NE(run.err.find("the history could not be saved: disk full"), std::string::npos) << run.err;
    }
    EXPECT_EQ(storedTexts(data), std::vector<std::string>{kWifi});
}

// The settings on a full disk: the change the screen shows is said not to be saved as it is
// made and at the end (status 3); once there is room again the next write keeps it.
TEST(DiskFullProgram, ASettingThatCannotBeWrittenIsReportedAndKeptForTheNextWrite) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    SmallDisk disk(data / "config");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.why();
    auto soundStored = [&]() -> std::optional<bool> {
        platform::UserDefaults stored(data / "config" / "defaults.json");
        auto v = stored.objectForKey(kSoundOnScanKey);
        if (!v) return std::nullopt;
        return v->asBool();
    };
    {
        RunningTesmora shell({"--data", data.string(), "shell"});
        ASSERT_TRUE(shell.waitForOutput("Tabs:", 60));
        ASSERT_TRUE(disk.fill());
        shell.write("tap Settings\nswitch Sound off\n");
        ASSERT_TRUE(shell.waitForOutput("> switch Sound off", 60));
        shell.write("quit\n");
        auto run = shell.finish(60);
        disk.makeRoom();
        EXPECT_EQ(run.status, 3) << run.err;
        const std::string said = "tesmora: the settings could not be saved: cannot write ";
        // Once as it happened, once at the end.
        ASSERT_NE(run.err.find(said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("disk full"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(said, run.err.find(said) + 1), std::string::npos) << run.err;
        EXPECT_NE(soundStored(), std::optional<bool>(false));
    }
    {
        RunningTesmora shell({"--data", data.string(), "shell"});
        ASSERT_TRUE(shell.waitForOutput("Tabs:", 60));
        ASSERT_TRUE(disk.fill());
        shell.write("tap Settings\nswitch Sound off\n");
        ASSERT_TRUE(shell.waitForOutput("> switch Sound off", 60));
        disk.makeRoom();
        shell.write("background\nforeground\nquit\n");
        auto run = shell.finish(60);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(soundStored(), std::optional<bool>(false));
    }
}

}  // namespace
}  // namespace tesmora::test
