// The data folder and the cloud folder as the program takes them: only a folder that the user
// alone can change is used; what an earlier version left open to others is narrowed at start;
// and the start-up clean-up removes only what the program itself left, never the user's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

// The user nobody (when this runs as root and may give files away).
constexpr uid_t kNobody = 65534;

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void writeFile(const fs::path& p, const std::string& text, mode_t mode) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    ::chmod(p.c_str(), mode);
}

void makeFolder(const fs::path& p, mode_t mode) {
    fs::create_directory(p);
    ::chmod(p.c_str(), mode);
}

// A pid that belongs to no process: a child that has been reaped.
pid_t deadPid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST(DataFolder, AFolderOthersCanChangeIsRefused) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* why;  // empty: used
        bool needsRoot;
    };
    const Case cases[] = {
        {"private", [](const fs::path& p) { makeFolder(p, 0700); }, "", false},
        {"readable by others", [](const fs::path& p) { makeFolder(p, 0755); }, "", false},
        {"writable by the group", [](const fs::path& p) { makeFolder(p, 0770); },
         "other users may write in it (mode 0770)", false},
        {"writable by everyone, sticky", [](const fs::path& p) { makeFolder(p, 01777); },
         "other users may write in it (mode 1777)", false},
        {"another user's",
         [](const fs::path& p) {
             makeFolder(p, 0700);
             ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0);
         },
         "it belongs to another user", true},
        {"another user's link to the user's folder",
         [](const fs::path& p) {
             makeFolder(p.string() + "-target", 0700);
             fs::create_directory_symlink(p.string() + "-target", p);
             ASSERT_EQ(::lchown(p.c_str(), kNobody, kNobody), 0);
         },
         "it is a symbolic link that belongs to another user", true},
        {"the user's own link",
         [](const fs::path& p) {
             makeFolder(p.string() + "-target", 0700);
             fs::create_directory_symlink(p.string() + "-target", p);
         },
         "", false},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && !root) continue;
        for (const char* which : {"--data", "--cloud"}) {
            SCOPED_TRACE(std::string(c.name) + " " + which);
            TempDir dir;
            const fs::path folder = dir.path() / "folder";
            c.make(folder);
            std::vector<std::string> args = {"--data", (dir.path() / "data").string(), "history"};
            if (std::string(which) == "--data")
                args[1] = folder.string();
            else
                args.insert(args.begin(), {"--cloud", folder.string()});
            auto run = runTesmora(args);
            if (std::string(c.why).empty()) {
                EXPECT_EQ(run.status, 0) << run.err;
                continue;
            }
            EXPECT_EQ(run.status, 2) << run.err;
            EXPECT_EQ(countLines(run.err), 1) << run.err;
            const std::string what = std::string(which) == "--data" ? "data" : "cloud";
            EXPECT_NE(run.err.find("refusing the " + what + " folder " + folder.string() + ": " + c.why),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(run.out, "");
            // Nothing was read from it or written into it.
            if (std::string(which) == "--data") {
                EXPECT_FALSE(fs::exists(folder / "config"));
            }
        }
    }
}

TEST(DataFolder, WhatAnEarlierVersionLeftOpenIsNarrowedAtStart) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    // A data folder as an earlier version left it: folders 0755, files 0644.
    writeFile(data / "config" / "defaults.json", "{}\n", 0644);
    writeFile(data / "config" / "secrets.json", "{\"linkShortenerAPIKey\": \"k\"}", 0644);
    writeFile(data / "Documents" / "AddressBook.json", "{}", 0644);
    writeFile(data / "Photos" / "QRCode-20260101-120000.png", "png", 0644);
    writeFile(data / "Outbox" / "mail-20260101-120000.eml", "mail", 0644);
    // The user's own files in the folder stay as they are.
    writeFile(data / "notes.txt", "mine", 0644);
    writeFile(data / "Documents" / "thesis.odt", "mine", 0644);
    for (const fs::path& folder : {data, data / "config", data / "Documents", data / "Photos", data / "Outbox"})
        ::chmod(folder.c_str(), 0755);

    auto run = runTesmora({"--data", data.string(), "history"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const fs::path& folder : {data, data / "config", data / "Documents", data / "Photos", data / "Outbox"})
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    for (const fs::path& file :
         {data / "config" / "defaults.json", data / "config" / "secrets.json", data / "Documents" / "AddressBook.json",
          data / "Photos" / "QRCode-20260101-120000.png", data / "Outbox" / "mail-20260101-120000.eml"})
        EXPECT_EQ(modeOf(file), 0600u) << file;
    EXPECT_EQ(modeOf(data / "notes.txt"), 0644u);
    EXPECT_EQ(modeOf(data / "Documents" / "thesis.odt"), 0644u);
}

TEST(DataFolder, TheStartUpCleanUpLeavesTheUsersFilesAndSweepsKilledRuns) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    fs::create_directory(data);
    ::chmod(data.c_str(), 0700);
    const std::string dead = std::to_string(deadPid());
    const std::vector<fs::path> theirs = {data / "movie.mkv.part", data / ".notes.tmp", data / "report.tmp-999999",
                                          data / "Documents" / "thesis.docx.tmp-a1B2c3"};
    for (const auto& p : theirs) writeFile(p, "mine", 0600);
    const fs::path killedRun = data / "tmp" / ("photo-library-" + dead + "-a1B2c3");
    writeFile(killedRun / "photo.png", "copy", 0600);
    const fs::path leftTemporary = data / "config" / (".defaults.json.tmp-" + dead + "-a1B2c3");
    writeFile(leftTemporary, "half", 0600);
    // Older than the run that looks at them.
    for (const auto& p : theirs) (void)std::system(("touch -d '1 hour ago' '" + p.string() + "'").c_str());

    auto run = runTesmora({"--data", data.string(), "decode", (examplesDir() / "qr-wifi.png").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const auto& p : theirs) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_FALSE(fs::exists(killedRun));
    EXPECT_FALSE(fs::exists(leftTemporary));
    // The run's own photo library went with it.
    for (const auto& e : fs::directory_iterator(data / "tmp"))
        EXPECT_EQ(e.path().filename().string().rfind("photo-library-", 0), std::string::npos) << e.path();
}

}  // namespace
}  // namespace tesmora::test
