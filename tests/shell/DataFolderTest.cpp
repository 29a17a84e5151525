// The data folder and the cloud folder as the program takes them: only a folder that the user
// alone can change is used; what an earlier version left open to others is narrowed at start where
// it is the program's own;
// and the start-up clean-up removes only what the program itself left, never the user's files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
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

// What a folder tree holds, entry by entry (type, mode, size, inode and modification time), to
// tell that a run read or wrote nothing there.
std::map<std::string, std::string> treeState(const fs::path& root) {
    std::map<std::string, std::string> state;
    auto add = [&](const fs::path& p) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return;
        state[p.string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                            std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec);
    };
    add(root);
    for (const auto& e : fs::recursive_directory_iterator(root)) add(e.path());
    return state;
}

// The folders of the data folder that hold the program's files are the data folder's own: one
// that another user may write in (or that is another user's) would let that user move the store
// away or plant settings, and is refused as the data folder itself is, before anything in the
// data folder is read or written. A folder only the user can write is used as it is.
TEST(DataFolder, AFolderOfTheProgramsFilesOthersCanChangeIsRefused) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* folder;  // in the data folder
        std::function<void(const fs::path&)> make;
        const char* why;  // empty: used, its mode as it was
        bool needsRoot = false;
    };
    // The folders that hold the program's files, and the one on the way to Outbox/Drafts.
    const char* const folders[] = {"Documents",     "config", "tmp",     "cache", "Outbox",
                                   "Outbox/Drafts", "Photos", "Printed", "run",   "CloudContainer"};
    auto withMode = [](mode_t mode) { return [mode](const fs::path& p) { ::chmod(p.c_str(), mode); }; };
    std::vector<Case> cases = {
        {"Documents", withMode(0770), "other users may write in it (mode 0770)"},
        {"config", withMode(01777), "other users may write in it (mode 1777)"},
        {"tmp", withMode(01777), "other users may write in it (mode 1777)"},
        {"Documents",
         [](const fs::path& p) {
             // The user's own link to a folder that everybody may write in.
             const fs::path elsewhere = p.parent_path().parent_path() / "shared-documents";
             fs::rename(p, elsewhere);
             ::chmod(elsewhere.c_str(), 0777);
             fs::create_directory_symlink(elsewhere, p);
         },
         "other users may write in it (mode 0777)"},
        {"config", [](const fs::path& p) { ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0); },
         "it belongs to another user", true},
        {"Documents", withMode(0755), ""},
        {"config", withMode(0755), ""},
        {"tmp", withMode(0750), ""},
    };
    for (const char* folder : folders)
        cases.push_back({folder, withMode(0777), "other users may write in it (mode 0777)"});
    for (const auto& c : cases) {
        if (c.needsRoot && !root) continue;
        SCOPED_TRACE(std::string(c.folder) + " " + c.why);
        TempDir dir;
        const fs::path data = dir.path() / "data";
        // A data folder in use: a code kept, settings written, every folder of the program made.
        ASSERT_EQ(runTesmora({"--data", data.string(), "decode", (examplesDir() / "qr-wifi.png").string()}).status, 0);
        for (const char* sub : folders) {
            fs::create_directories(data / sub);
            ::chmod((data / sub).c_str(), 0700);
        }
        const fs::path folder = data / c.folder;
        c.make(folder);
        const mode_t before = modeOf(folder);
        const auto state = treeState(data);

        auto run = runTesmora({"--data", data.string(), "history"});
        if (std::string(c.why).empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find("Harbour Guest"), std::string::npos) << run.out;
            EXPECT_EQ(modeOf(folder), before);  // the user's folders keep their modes
            continue;
        }
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(countLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find("refusing the data folder " + data.string() + ": " + folder.string() + ": " + c.why),
                  std::string::npos)
            << run.err;
        // Nothing in the data folder was read or written, nor any mode changed.
        EXPECT_EQ(treeState(data), state);
    }
}

// The same for the XDG folders, and for a data folder given by TESMORA_HOME.
TEST(DataFolder, AFolderOfTheProgramsFilesOthersCanWriteIsRefusedWhereverTheDataLies) {
    struct Case {
        const char* name;
        const char* folder;  // under the case's folder
        bool xdg;            // HOME is the case's folder (else TESMORA_HOME is)
    };
    const Case cases[] = {
        {"the XDG store's folder", ".local/share/tesmora/Documents", true},
        {"the XDG scratch folder", ".cache/tesmora/tmp", true},
        {"TESMORA_HOME's settings", "config", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path folder = dir.path() / c.folder;
        fs::create_directories(folder);
        for (fs::path p = folder.parent_path(); p != dir.path(); p = p.parent_path()) ::chmod(p.c_str(), 0700);
        ::chmod(folder.c_str(), 0777);
        EnvironmentChanges environment;
        if (c.xdg) {
            for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
                environment.push_back({variable, std::nullopt});
            environment.push_back({"HOME", dir.str()});
        } else {
            environment.push_back({"TESMORA_HOME", dir.str()});
        }
        auto run = runTesmora({"history"}, "", 60, environment);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(folder.string() + ": other users may write in it (mode 0777)"), std::string::npos)
            << run.err;
        EXPECT_EQ(modeOf(folder), 0777u);
        EXPECT_FALSE(fs::exists(folder / "Tesmora.sqlite"));
    }
}

// What an earlier version left open to others (folders 0755, files 0644) is narrowed at start
// where the folders are the program's own (the XDG folders named after it). A data folder given
// with --data may be the user's own (the home folder, say), and so may the folders in it that the
// program uses: no folder's mode changes there, only the program's own files are narrowed, and
// the folders that others can open are said once.
TEST(DataFolder, OnlyTheProgramsOwnFilesAndFoldersAreNarrowedAtStart) {
    struct Entry {
        const char* path;  // in the folder of the case; a folder when it ends with '/'
        mode_t before;
        mode_t after;
    };
    struct Case {
        const char* name;
        bool xdg;  // the XDG folders under HOME (else --data)
        std::vector<Entry> entries;
        std::vector<const char*> saidOpen;  // the folders said to be open to others
    };
    const Case cases[] = {
        {"a data folder an earlier version left open",
         false,
         {{"/", 0755, 0755},
          {"config/", 0755, 0755},
          {"config/defaults.json", 0644, 0600},
          {"config/secrets.json", 0644, 0600},
          {"Documents/", 0755, 0755},
          {"Documents/AddressBook.json", 0644, 0600},
          {"Documents/thesis.odt", 0644, 0644},
          {"notes.txt", 0644, 0644},
          {"Photos/", 0755, 0755},
          {"Photos/QRCode-20260101-120000.png", 0644, 0644},
          {"Outbox/", 0755, 0755},
          {"Outbox/mail-20260101-120000.eml", 0644, 0644}},
         {"", "config", "Documents", "Photos", "Outbox"}},
        {"the home folder as the data folder",
         false,
         {{"/", 0755, 0755},
          {"Documents/", 0750, 0750},
          {"Documents/thesis.odt", 0640, 0640},
          {"Photos/", 0755, 0755},
          {"Photos/holiday.jpg", 0644, 0644},
          {"tmp/", 0755, 0755},
          {"Printed/", 0700, 0700}},
         {"", "Documents", "tmp", "Photos"}},
        {"a private data folder",
         false,
         {{"/", 0700, 0700}, {"config/", 0700, 0700}, {"config/secrets.json", 0644, 0600}},
         {}},
        {"the XDG folders an earlier version left open",
         true,
         {{".local/share/tesmora/", 0755, 0700},
          {".local/share/tesmora/Documents/", 0755, 0700},
          {".local/share/tesmora/Documents/AddressBook.json", 0644, 0600},
          {".local/share/tesmora/Photos/", 0755, 0700},
          {".local/share/tesmora/Photos/QRCode-20260101-120000.png", 0644, 0600},
          {".config/tesmora/", 0755, 0700},
          {".config/tesmora/defaults.json", 0644, 0600},
          {".config/tesmora/secrets.json", 0644, 0600}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path folder = dir.path() / "folder";
        fs::create_directory(folder);
        auto pathOf = [&](const Entry& e) {
            std::string path = e.path;
            if (path.ends_with('/')) path.pop_back();
            return path.empty() ? folder : folder / path;
        };
        for (const auto& e : c.entries) {
            const fs::path p = pathOf(e);
            if (std::string(e.path).ends_with('/'))
                fs::create_directories(p);
            else
                writeFile(p, "{}", e.before);
        }
        for (const auto& e : c.entries) ::chmod(pathOf(e).c_str(), e.before);

        EnvironmentChanges environment = {{"TESMORA_LOG", std::nullopt}};
        std::vector<std::string> args = {"history"};
        if (c.xdg) {
            for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
                environment.push_back({variable, std::nullopt});
            environment.push_back({"HOME", folder.string()});
        } else {
            args.insert(args.begin(), {"--data", folder.string()});
        }
        auto run = runTesmora(args, "", 60, environment);
        EXPECT_EQ(run.status, 0) << run.err;
        for (const auto& e : c.entries) EXPECT_EQ(modeOf(pathOf(e)), e.after) << e.path;

        // One line names every folder open to others, and no other.
        const std::string said = "tesmora: other users can open ";
        const auto at = run.err.find(said);
        if (c.saidOpen.empty()) {
            EXPECT_EQ(at, std::string::npos) << run.err;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(said, at + 1), std::string::npos) << run.err;
        const std::string line = run.err.substr(at, run.err.find('\n', at) - at);
        std::size_t named = 0;
        for (const auto& e : c.entries) {
            if (!std::string(e.path).ends_with('/')) continue;
            const fs::path p = pathOf(e);
            const bool open = std::find_if(c.saidOpen.begin(), c.saidOpen.end(), [&](const char* f) {
                                  return (std::string(f).empty() ? folder : folder / f) == p;
                              }) != c.saidOpen.end();
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(e.before));
            const bool shown = line.find(p.string() + " (mode " + mode + ")") != std::string::npos;
            EXPECT_EQ(shown, open) << p << "\n" << line;
            named += shown;
        }
        EXPECT_EQ(named, c.saidOpen.size()) << line;
    }
}

// The folders of a data folder that other users can open are named once for that folder, not at
// every run; again when what is open changes.
TEST(DataFolder, TheFoldersOthersCanOpenAreNamedOnceForADataFolder) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    makeFolder(data, 0755);
    // The folders named by a run ("" when it names none).
    auto named = [&] {
        auto run = runTesmora({"--data", data.string(), "history"}, "", 60, {{"TESMORA_LOG", std::nullopt}});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string said = "tesmora: other users can open ";
        const auto at = run.err.find(said);
        return at == std::string::npos ? std::string() : run.err.substr(at, run.err.find('\n', at) - at);
    };
    const std::string dataOpen = data.string() + " (mode 0755)";
    const std::string photosOpen = (data / "Photos").string() + " (mode 0750)";
    std::string first = named();
    EXPECT_NE(first.find(dataOpen), std::string::npos) << first;
    EXPECT_EQ(named(), "");
    EXPECT_EQ(named(), "");
    // One more folder opened: said again, with both.
    makeFolder(data / "Photos", 0750);
    std::string more = named();
    EXPECT_NE(more.find(dataOpen), std::string::npos) << more;
    EXPECT_NE(more.find(photosOpen), std::string::npos) << more;
    EXPECT_EQ(named(), "");
    // Closed, then opened again: said again.
    ::chmod(data.c_str(), 0700);
    ::chmod((data / "Photos").c_str(), 0700);
    EXPECT_EQ(named(), "");
    ::chmod(data.c_str(), 0755);
    EXPECT_EQ(named(), first);
    EXPECT_EQ(modeOf(data), 0755u);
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
