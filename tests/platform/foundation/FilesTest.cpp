// File writing, the sweep of interrupted writes, and where the folders are.
#include "platform/foundation/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Paths.h"
#include "tests/support/TestSupport.h"

using namespace platform;
namespace fs = std::filesystem;
using tesmora::test::TempDir;

namespace {

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// A pid that belongs to no process: a child that has been reaped.
pid_t deadPid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

void touch(const fs::path& p, std::optional<std::time_t> mtime = std::nullopt) {
    ASSERT_TRUE(writeFileAtomically(p, "partial"));
    if (mtime) {
        struct timespec times[2] = {{*mtime, 0}, {*mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    }
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(Files, ReadingReportsWhatWentWrong) {
    TempDir dir;
    EXPECT_EQ(readFile(dir.path() / "missing").error().kind, Error::Kind::NotFound);
    EXPECT_EQ(readFile(dir.path()).error().kind, Error::Kind::Invalid);
    ASSERT_TRUE(writeFileAtomically(dir.path() / "a" / "b" / "file", std::string("bytes\0more", 10), 0640));
    EXPECT_EQ(readFile(dir.path() / "a" / "b" / "file"), std::string("bytes\0more", 10));
    EXPECT_EQ(modeOf(dir.path() / "a" / "b" / "file"), 0640u);
    EXPECT_EQ(modeOf(dir.path() / "a"), 0700u);  // folders made on the way are private
    auto intoFolder = writeFileAtomically(dir.path() / "a", "x");
    ASSERT_FALSE(intoFolder);
    EXPECT_NE(intoFolder.error().message.find(dir.path().string()), std::string::npos);
}

TEST(Files, ReadingGivesEveryByteWhateverTheSize) {
    TempDir dir;
    // Empty, one byte, around a page, and well past any one read's worth.
    for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 65536u, 65537u, 300000u}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + size) % 251);
        const fs::path file = dir.path() / ("file-" + std::to_string(size));
        ASSERT_TRUE(writeFileAtomically(file, bytes, 0600));
        auto read = readFile(file);
        ASSERT_TRUE(read) << size;
        EXPECT_EQ(read->size(), size);
        EXPECT_TRUE(*read == bytes) << size;
    }
}

TEST(Files, ReadingAFileThatSaysItIsEmptyStillGivesWhatItHolds) {
    // The kernel's files give a size of 0 and hold text all the same.
    auto status = readFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->rfind("Name:", 0), 0u);
    EXPECT_NE(status->find("\nPid:"), std::string::npos);
    EXPECT_EQ(status->back(), '\n');
}

TEST(Files, SystemErrorsNameDiskFull) {
    auto full = systemError(ENOSPC, "cannot write x");
    EXPECT_EQ(full.kind, Error::Kind::DiskFull);
    EXPECT_NE(full.message.find("disk full"), std::string::npos);
    EXPECT_EQ(systemError(EDQUOT, "x").kind, Error::Kind::DiskFull);
    EXPECT_EQ(systemError(EACCES, "x").kind, Error::Kind::Permission);
    EXPECT_EQ(systemError(EIO, "x").kind, Error::Kind::Io);
}

TEST(Files, NewFilesNeverReplaceAnother) {
    TempDir dir;
    auto first = writeNewFile(dir.path(), "mail-1", ".eml", "one");
    auto second = writeNewFile(dir.path(), "mail-1", ".eml", "two");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "mail-1.eml");
    EXPECT_EQ(second->filename(), "mail-1-2.eml");
    EXPECT_EQ(readFile(*first), "one");
    EXPECT_EQ(modeOf(*second), 0600u);
}

TEST(Files, TwoProcessesWritingNewFilesAtOnceKeepEveryFile) {
    TempDir dir;
    const int perProcess = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < perProcess; ++i)
                if (!writeNewFile(dir.path(), "mail-20260101-120000", ".eml",
                                  "from " + std::to_string(p) + " number " + std::to_string(i)))
                    _exit(1);
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> contents;
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        ++files;
        contents.insert(*readFile(e.path()));
    }
    EXPECT_EQ(files, 2 * perProcess);  // no temporaries left either
    EXPECT_EQ(contents.size(), size_t(2 * perProcess));
}

TEST(Files, OnlyStaleTemporariesOfTheOneNamingAreSwept) {
    TempDir dir;
    const std::time_t longAgo = std::time(nullptr) - 3600;
    const std::string dead = std::to_string(deadPid()), mine = std::to_string(getpid()),
                      parent = std::to_string(getppid());
    struct Case {
        std::string name;
        std::optional<std::time_t> mtime;
        bool swept;
    };
    const Case cases[] = {
        {".defaults.json.tmp-" + dead + "-a1B2c3", std::nullopt, true},   // its writer is gone
        {".defaults.json.tmp-" + parent + "-a1B2c3", longAgo, false},     // its writer still runs
        {".defaults.json.tmp-" + mine + "-a1B2c3", std::nullopt, false},  // being written now
        {".defaults.json.tmp-" + mine + "-d4E5f6", longAgo, true},        // an earlier process, same id
        // Names the program does not make, however old: the user's own files.
        {"defaults.json.tmp-" + dead + "-a1B2c3", longAgo, false},
        {"defaults.json.tmp-Xy12Zq", longAgo, false},
        {"thesis.docx.tmp-a1B2c3", longAgo, false},
        {"report.tmp-999999", longAgo, false},
        {"report.tmp-" + dead, longAgo, false},
        {".notes.tmp", longAgo, false},
        {"movie.mkv.part", longAgo, false},
        {".tmp-" + dead + "-a1B2c3", longAgo, false},
        {".defaults.json.tmp-" + dead + "-toolong1", std::nullopt, false},
        {".defaults.json.tmp-" + dead + "-a1B2c", std::nullopt, false},
        {".defaults.json.tmp--a1B2c3", longAgo, false},
        {"defaults.json", longAgo, false},
        {"Tesmora.sqlite-wal", longAgo, false},
    };
    for (const auto& c : cases) {
        touch(dir.path() / c.name, c.mtime);
        touch(dir.path() / "sub" / c.name, c.mtime);  // never looked into
    }
    EXPECT_EQ(sweepStaleTemporaries(dir.path()),
              size_t(std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.swept; })));
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(dir.path() / c.name), !c.swept) << c.name;
        EXPECT_TRUE(fs::exists(dir.path() / "sub" / c.name)) << c.name;
    }
}

TEST(Files, RunFoldersAreSweptOnceTheirRunEnded) {
    TempDir dir;
    auto mine = createRunFolder(dir.path() / "tmp", "photo-library");
    ASSERT_TRUE(mine);
    EXPECT_EQ(modeOf(*mine), 0700u);
    EXPECT_EQ(mine->filename().string().rfind("photo-library-" + std::to_string(getpid()) + "-", 0), 0u);
    const std::string dead = std::to_string(deadPid()), parent = std::to_string(getppid());
    struct Case {
        std::string name;
        bool swept;
    };
    const Case cases[] = {
        {"photo-library-" + dead + "-a1B2c3", true},
        {"history-upload-" + dead + "-Zz9yY8", true},
        {"qrcode-upload-" + dead + "-Qq1Ww2", true},
        {"photo-library-" + parent + "-a1B2c3", false},  // its run goes on
        {"photo-library-a1B2c3", false},                 // no process named: cannot tell
        {"holiday-" + dead + "-a1B2c3", false},          // not a name the program makes
        {"photo-library-" + dead + "-a1B2c3x", false},
    };
    for (const auto& c : cases) touch(dir.path() / "tmp" / c.name / "photo.png");
    // A file with a run folder's name is left alone too.
    touch(dir.path() / "tmp" / ("photo-library-" + dead + "-f1l3aa"));
    EXPECT_EQ(sweepStaleRunFolders(dir.path() / "tmp"), 3u);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir.path() / "tmp" / c.name), !c.swept) << c.name;
    EXPECT_TRUE(fs::exists(*mine));
    EXPECT_TRUE(fs::exists(dir.path() / "tmp" / ("photo-library-" + dead + "-f1l3aa")));
}

TEST(Files, TheDataFolderIsSweptWhenFirstUsedAndTheUsersFilesStay) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    const std::string dead = std::to_string(deadPid());
    const std::string stale = ".x.json.tmp-" + dead + "-a1B2c3";
    const std::time_t longAgo = std::time(nullptr) - 3600;
    // The program's temporaries in its own folders, and the run photo library of a killed run.
    const std::vector<fs::path> ours = {data / stale, data / "Documents" / stale, data / "config" / stale,
                                        data / "Outbox" / stale, data / "Outbox" / "Drafts" / stale};
    for (const auto& p : ours) touch(p);
    touch(data / "tmp" / ("photo-library-" + dead + "-a1B2c3") / "photo.png");
    // The user's own files, anywhere in the tree: a data folder may be a folder of the user's.
    const std::vector<fs::path> theirs = {data / "movie.mkv.part",
                                          data / ".notes.tmp",
                                          data / "report.tmp-999999",
                                          data / "Documents" / "thesis.docx.tmp-a1B2c3",
                                          data / "Videos" / "movie.mkv.part",
                                          data / "Videos" / stale,
                                          data / "Documents" / "Work" / stale};
    for (const auto& p : theirs) touch(p, longAgo);
    Paths::setDataFolder(data);
    Paths::configDir();
    for (const auto& p : ours) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_FALSE(fs::exists(data / "tmp" / ("photo-library-" + dead + "-a1B2c3")));
    for (const auto& p : theirs) EXPECT_TRUE(fs::exists(p)) << p;
    Paths::setDataFolder({});
}

// What the kernel tells of watched paths: every kind of change is seen by the next question, and
// a change elsewhere is not.
TEST(Files, WatchedPathsTellEveryChange) {
    TempDir dir;
    const fs::path folder = dir.path() / "folder", file = dir.path() / "list",
                   missing = dir.path() / "m" / "later" / "x";
    fs::create_directories(folder);
    fs::create_directories(dir.path() / "m");
    ASSERT_TRUE(writeFileAtomically(file, "a"));
    ASSERT_TRUE(writeFileAtomically(folder / "old", "a"));
    struct Case {
        const char* change;
        std::function<void()> make;
        bool seen;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"a file beside them", [&] { ASSERT_TRUE(writeFileAtomically(dir.path() / "other", "a")); }, false},
        {"a file made in the folder", [&] { ASSERT_TRUE(writeFileAtomically(folder / "new", "a")); }, true},
        {"a file of the folder written in place",
         [&] {
             std::FILE* f = std::fopen((folder / "old").c_str(), "a");
             std::fputs("b", f);
             std::fclose(f);
         },
         true},
        {"a file of the folder removed", [&] { fs::remove(folder / "old"); }, true},
        {"a subfolder made", [&] { fs::create_directory(folder / "sub"); }, true},
        {"the file replaced whole", [&] { ASSERT_TRUE(writeFileAtomically(file, "b")); }, true},
        {"the file written in place",
         [&] {
             std::FILE* f = std::fopen(file.c_str(), "a");
             std::fputs("c", f);
             std::fclose(f);
         },
         true},
        {"the file's mode", [&] { fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write); }, true},
        {"a missing path made", [&] { fs::create_directories(missing); }, true},
        {"the folder renamed", [&] { fs::rename(folder, dir.path() / "renamed"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        PathWatch watch;
        ASSERT_TRUE(watch.watch({folder, file, missing}));
        EXPECT_FALSE(watch.changed());
        c.make();
        EXPECT_EQ(watch.changed(), c.seen);
        EXPECT_FALSE(watch.changed());  // told once
    }
}

// The same answers whether the watch reads the kernel's readiness mark from shared memory or asks
// the kernel at each question: a change made by another process is seen by the next question,
// several changes are told once, and nothing is told while nothing happens.
TEST(Files, WatchedPathsTellChangesWithAndWithoutTheSharedMark) {
    TempDir dir;
    const fs::path folder = dir.path() / "folder";
    fs::create_directories(folder);
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "asking the kernel" : "reading the shared mark");
        PathWatch watch;
        if (refused) watch.refuseSharedReadiness();
        ASSERT_TRUE(watch.watch({folder}));
        if (refused) {
            EXPECT_FALSE(watch.answersFromMemory());
        }
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(watch.changed());

        const fs::path made = folder / (refused ? "by-child-2" : "by-child-1");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int fd = ::open(made.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            ::_exit(fd < 0 ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(watch.changed());
        EXPECT_FALSE(watch.changed());

        ASSERT_TRUE(writeFileAtomically(folder / "a", "1"));
        ASSERT_TRUE(writeFileAtomically(folder / "b", "2"));
        fs::remove(folder / "a");
        EXPECT_TRUE(watch.changed());
        EXPECT_FALSE(watch.changed());

        // Watching anew starts from a quiet queue.
        ASSERT_TRUE(writeFileAtomically(folder / "c", "3"));
        ASSERT_TRUE(watch.watch({folder}));
        EXPECT_FALSE(watch.changed());
        fs::remove(folder / "c");
        EXPECT_TRUE(watch.changed());
        EXPECT_FALSE(watch.changed());
    }
}

// Two watches asked by one thread, the changes made by another process while this thread makes
// no system call: each watch is told of its own change at the next question. (Where both rings'
// pending work shared one list of the thread, only the first change marked its ring.)
TEST(Files, WatchesOfOneThreadEachTellAChangeMadeElsewhere) {
    TempDir dir;
    const fs::path first = dir.path() / "first", second = dir.path() / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        PathWatch a, b;
        ASSERT_TRUE(a.watch({first}));
        ASSERT_TRUE(b.watch({second}));
        if (!a.answersFromMemory() || !b.answersFromMemory()) GTEST_SKIP() << "no shared readiness here";
        EXPECT_FALSE(a.changed());
        EXPECT_FALSE(b.changed());
        auto* done = static_cast<std::atomic<int>*>(
            ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(static_cast<void*>(done), MAP_FAILED);
        new (done) std::atomic<int>(0);
        const std::string name = "made-" + std::to_string(round);
        const int parentCpu = ::sched_getcpu();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // On another processor where there is one, so that this thread keeps running.
            cpu_set_t allowed;
            if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
                for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                    if (cpu != parentCpu && CPU_ISSET(cpu, &allowed)) {
                        cpu_set_t one;
                        CPU_ZERO(&one);
                        CPU_SET(cpu, &one);
                        ::sched_setaffinity(0, sizeof one, &one);
                        break;
                    }
            bool made = true;
            for (const fs::path* folder : {&first, &second}) {
                const int fd = ::open((*folder / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                made = made && fd >= 0 && ::close(fd) == 0;
            }
            done->store(made ? 1 : 2, std::memory_order_release);
            ::_exit(0);
        }
        // Waits in user space only: a system call would run the thread's pending work and hide
        // a ring left unmarked.
        int state = 0;
        while ((state = done->load(std::memory_order_acquire)) == 0) {}
        const bool secondSeen = b.changed(), firstSeen = a.changed();
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::munmap(done, sizeof(std::atomic<int>));
        ASSERT_EQ(state, 1);
        EXPECT_TRUE(secondSeen);
        EXPECT_TRUE(firstSeen);
        EXPECT_FALSE(a.changed());
        EXPECT_FALSE(b.changed());
    }
}

// A watch made on one thread and asked on another tells the same: nothing while nothing
// happens, every change once, and it can be dropped there.
TEST(Files, WatchesAskedOnAnotherThreadTellEveryChange) {
    TempDir dir;
    const fs::path folder = dir.path() / "folder";
    fs::create_directories(folder);
    auto watch = std::make_unique<PathWatch>();
    ASSERT_TRUE(watch->watch({folder}));
    std::thread([&] {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(watch->changed());
            ASSERT_TRUE(writeFileAtomically(folder / "f", std::to_string(i)));
            EXPECT_TRUE(watch->changed());
            EXPECT_FALSE(watch->changed());
        }
        watch.reset();
    }).join();
}

// Watches made and dropped one after another never run out of the kernel's queues: a dropped
// watch gives its queue back at once.
TEST(Files, WatchesMadeAndDroppedInTurnKeepWorking) {
    TempDir dir;
    const fs::path folder = dir.path() / "folder";
    fs::create_directories(folder);
    for (int i = 0; i < 1000; ++i) {
        PathWatch watch;
        ASSERT_TRUE(watch.watch({folder})) << i;
        if (i == 0 && !watch.answersFromMemory()) GTEST_SKIP() << "no shared readiness here";
        ASSERT_TRUE(watch.answersFromMemory()) << i;
        if (i % 100 == 0) {
            ASSERT_TRUE(writeFileAtomically(folder / "f", std::to_string(i)));
            EXPECT_TRUE(watch.changed()) << i;
        }
    }
}

TEST(Paths, FoldersArePrivate) {
    TempDir dir;
    Paths::setDataFolder(dir.path() / "data");
    for (const fs::path& p : {Paths::dataDir(), Paths::documentsDir(), Paths::configDir(), Paths::outboxDir()})
        EXPECT_EQ(modeOf(p), 0700u) << p;
    Paths::setDataFolder({});
    ScopedEnv xdgData("XDG_DATA_HOME", (dir.path() / "xdg" / "share").c_str());
    EXPECT_EQ(modeOf(Paths::dataDir()), 0700u);
    EXPECT_EQ(modeOf(dir.path() / "xdg"), 0700u);
}

TEST(Paths, WithoutHomeThereIsNoSharedFallback) {
    TempDir dir;
    ScopedEnv home("HOME", nullptr);
    ScopedEnv data("XDG_DATA_HOME", nullptr), config("XDG_CONFIG_HOME", nullptr), cache("XDG_CACHE_HOME", nullptr);
    Paths::setDataFolder({});
    auto checked = Paths::check();
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().message.find("HOME"), std::string::npos);
    const fs::path tmp = fs::temp_directory_path();
    for (const fs::path& p : {Paths::dataDir(), Paths::configDir(), Paths::cacheDir(), Paths::documentsDir()}) {
        EXPECT_NE(p.string().rfind(tmp.string(), 0), 0u) << p;
        EXPECT_FALSE(fs::exists(p)) << p;
        EXPECT_FALSE(writeFileAtomically(p / "file", "x")) << p;
    }
    // A data folder, or every XDG folder, is enough.
    Paths::setDataFolder(dir.path());
    EXPECT_TRUE(Paths::check());
    Paths::setDataFolder({});
    ScopedEnv data2("XDG_DATA_HOME", (dir.path() / "d").c_str()),
        config2("XDG_CONFIG_HOME", (dir.path() / "c").c_str()), cache2("XDG_CACHE_HOME", (dir.path() / "k").c_str());
    EXPECT_TRUE(Paths::check());
}
