// What the commands say when the history's store cannot be opened or written: status 3 with the
// reason, for every command; and each photo's --json line agrees with what the store holds
// afterwards and with the exit status, also when a save that failed is written by a later one.
// The commands run in this process, so that the store's time-out can be short and the failing
// file system can be armed while they run.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/Code.h"
#include "core/CodeStore.h"
#include "platform/data/FetchRequest.h"
#include "platform/data/SQLiteStore.h"
#include "platform/foundation/Paths.h"
#include "shell/Commands.h"
#include "shell/Options.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/FaultyVfs.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kKept = {"Locker 1 north quay", "Locker 2 north quay"};

// Standard output of a command run here: the text, and a call at each line's end with the
// number of lines written so far.
class LineWatch : public std::streambuf {
public:
    std::function<void(int lines)> onLine;
    std::string text;

private:
    int overflow(int c) override {
        if (c != traits_type::eof()) put(static_cast<char>(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) put(s[i]);
        return n;
    }
    void put(char c) {
        text += c;
        if (c == '\n' && onLine) onLine(++lines_);
    }
    int lines_ = 0;
};

class StoreStatusTest : public ::testing::Test {
protected:
    void SetUp() override { resetPlatformForTesting(); }
    void TearDown() override {
        platform::data::SQLiteStore::setBusyTimeout(5);
        resetPlatformForTesting();
    }

    static fs::path storeFile(const fs::path& data) { return data / "Documents" / CodeStore::kStoreFileName; }

    // A data folder holding the two kept codes, as a backup restored with `cp -a` makes it: a
    // copy of the folder of an earlier run, which the store takes for another device at its next
    // opening (a write). With `opened`, it has been opened once since, and opens without a write.
    fs::path restoredFolder(const std::string& name, bool opened) {
        const fs::path original = dir.path() / "original";
        if (!fs::exists(original)) {
            platform::Paths::setDataFolder(original);
            CodeStore store;
            for (const auto& text : kKept) EXPECT_TRUE(store.saveCodeToHistoryWithRawData(text, "Text", text, true));
        }
        platform::Paths::setDataFolder({});
        const fs::path copy = dir.path() / name;
        fs::copy(original, copy, fs::copy_options::recursive);
        if (opened) {
            platform::Paths::setDataFolder(copy);
            CodeStore store;
            EXPECT_TRUE(
                store.managedObjectContext()->executeFetchRequest(platform::data::FetchRequest(Code::kEntityName)));
            platform::Paths::setDataFolder({});
        }
        return copy;
    }

    // The codes' texts the store file holds, oldest first, as another program reads them.
    static std::vector<std::string> storedTexts(const fs::path& data) {
        std::vector<std::string> out;
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_open_v2(storeFile(data).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT rawData FROM Code ORDER BY time", -1, &st, nullptr), SQLITE_OK);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    // Runs the program's command line in this process; `watch` (when given) is its standard output.
    static ProgramRun run(const std::vector<std::string>& args, LineWatch* watch = nullptr) {
        auto parsed = shell::parseOptions(args, nullptr);
        EXPECT_TRUE(parsed.options) << parsed.error;
        LineWatch own;
        LineWatch& lines = watch ? *watch : own;
        std::ostream out(&lines);
        std::ostringstream err;
        ProgramRun r;
        r.status = shell::runCommand(*parsed.options, out, err);
        r.out = lines.text;
        r.err = err.str();
        resetPlatformForTesting();
        return r;
    }

    static std::vector<nlohmann::json> jsonLines(const std::string& out) {
        std::vector<nlohmann::json> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
        return lines;
    }

    // A line's message ("" when it has none).
    static std::string message(const nlohmann::json& line) {
        return line["message"].is_string() ? line["message"].get<std::string>() : "";
    }

    static std::vector<std::string> photos() {
        return {(examplesDir() / "aztec-ticket.png").string(), (examplesDir() / "qr-vcard.png").string(),
                (examplesDir() / "datamatrix-text.png").string()};
    }

    TempDir dir;
};

// Another program holds the store of a restored data folder longer than the time-out as the
// command starts: the history cannot be opened, and every command says so with status 3.
TEST_F(StoreStatusTest, AStoreHeldBeyondTheTimeOutStopsEveryCommandWithStatus3) {
    platform::data::SQLiteStore::setBusyTimeout(0.05);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;  // after --data DIR
        const char* output;                  // a file the command would write ("" for none)
    };
    const Case cases[] = {
        {"decode --json", {"decode", "--json", photos()[0], photos()[1]}, ""},
        {"decode", {"decode", photos()[0]}, ""},
        {"history --export", {"history", "--export", "csv", "OUT"}, "history.csv"},
        {"history", {"history"}, ""},
        {"create", {"create", "text", "text=Harbour ferry times", "--png", "OUT"}, "code.png"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = restoredFolder("data-" + std::to_string(++n), false);
        const fs::path output = dir.path() / (std::to_string(n) + "-" + c.output);
        std::vector<std::string> args = {"--data", data.string()};
        for (const auto& a : c.arguments) args.push_back(a == "OUT" ? output.string() : a);

        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(storeFile(data).c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO tesmora_metadata VALUES('x', 'y');", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        const ProgramRun r = run(args);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);

        EXPECT_EQ(r.status, 3) << r.err;
        const std::string reason = "the history could not be opened: ";
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("database is locked"), std::string::npos) << r.err;
        if (c.arguments[0] == "decode" && c.arguments[1] == "--json") {
            const auto lines = jsonLines(r.out);
            ASSERT_EQ(lines.size(), 2u) << r.out;
            for (const auto& line : lines) {
                EXPECT_EQ(line.value("status", -1), 3) << line;
                EXPECT_NE(message(line).find(reason), std::string::npos) << line;
            }
        }
        if (*c.output) {
            EXPECT_FALSE(fs::exists(output));
        }
        EXPECT_EQ(storedTexts(data), kKept);
    }
}

// A full disk or a failing write under the store while photos are decoded: each photo's line
// says 0 only for a code the store holds afterwards and 3 for one it does not, however the saves
// went (one that failed is written by the next save that succeeds), and the exit status is the
// lines' worst.
TEST_F(StoreStatusTest, EachPhotosLineAgreesWithTheStoreAndTheExitStatus) {
    struct Case {
        const char* name;
        bool opened;      // the restored folder was opened since (its store opens without a write)
        int failingSave;  // the photo whose save meets the failure first (1-based; 0: the opening)
        int code;         // SQLITE_FULL stays full; SQLITE_IOERR fails that one write
        std::vector<int> statuses;
        int exitStatus;
    };
    const Case cases[] = {
        {"a full disk as the store opens", false, 0, SQLITE_FULL, {3, 3, 3}, 3},
        {"a full disk from the first save on", true, 1, SQLITE_FULL, {3, 3, 3}, 3},
        {"a full disk from the second save on", true, 2, SQLITE_FULL, {0, 3, 3}, 3},
        {"the first save fails once, the next writes it", true, 1, SQLITE_IOERR, {0, 0, 0}, 0},
        {"the last save fails once, the one at the end writes it", true, 3, SQLITE_IOERR, {0, 0, 0}, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path data = restoredFolder("data-" + std::to_string(++n), c.opened);
        storetest::FaultyVfs disk;
        // The first write of a save (or of the opening) fails: armed before the run, or as the
        // line of the photo before has been printed.
        LineWatch watch;
        if (c.failingSave <= 1) disk.failAt(1, c.code);
        watch.onLine = [&](int lines) {
            if (lines == c.failingSave - 1) disk.failAt(1, c.code);
        };
        std::vector<std::string> args = {"--data", data.string(), "decode", "--json"};
        for (const auto& photo : photos()) args.push_back(photo);
        const ProgramRun r = run(args, &watch);
        disk.disarm();
        EXPECT_TRUE(disk.fired());

        EXPECT_EQ(r.status, c.exitStatus) << r.err;
        const auto lines = jsonLines(r.out);
        ASSERT_EQ(lines.size(), c.statuses.size()) << r.out;
        std::vector<std::string> expected = kKept;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(lines[i].value("file", ""), photos()[i]);
            EXPECT_EQ(lines[i].value("status", -1), c.statuses[i]) << lines[i];
            if (c.statuses[i] == 0) {
                ASSERT_TRUE(lines[i]["text"].is_string()) << lines[i];
                expected.push_back(lines[i]["text"].get<std::string>());
            } else {
                // Why the code is not kept, in the line itself.
                EXPECT_NE(message(lines[i]).find("disk"), std::string::npos) << lines[i];
            }
        }
        EXPECT_EQ(storedTexts(data), expected);
    }
}

}  // namespace
}  // namespace tesmora::test
