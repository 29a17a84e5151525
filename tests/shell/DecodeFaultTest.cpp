// A photo counts as decoded only when the screen that shows its code is up: when the photo
// library cannot be listed for the picker, or no longer when the photo is picked, the application
// starts no decode and shows nothing, and the host reports why, never a code read. A failed read
// ends the run with its reason and a status, never an abort.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/ui/ImagePicker.h"
#include "shell/AppHost.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"

namespace {

// Which call fails, for the folders under gFailUnder, from the gFailFrom-th listing of one on
// (0: none fails): the listing itself, the read of its first entry, or the read that finds its end.
enum class Failing { Listing, FirstEntry, End };
std::atomic<Failing> gFailing{Failing::Listing};
std::atomic<int> gFailFrom{0};
std::atomic<int> gFailErrno{EIO};
std::atomic<int> gListings{0};
std::atomic<bool> gFirstEntry{false};  // the next entry read is the first of the current listing
char gFailUnder[PATH_MAX] = "";

bool armedFor(int fd) {
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    return std::string(target).rfind(gFailUnder, 0) == 0;
}

}  // namespace

// The standard library lists a folder with fdopendir and readdir: these stand in for the C
// library's in this test program and fail as the test arms them.
extern "C" DIR* fdopendir(int fd) {
    using Real = DIR* (*)(int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fdopendir"));
    if (gFailFrom > 0 && armedFor(fd)) {
        gFirstEntry = true;
        if (++gListings >= gFailFrom && gFailing == Failing::Listing) {
            errno = gFailErrno;
            return nullptr;
        }
    }
    return real(fd);
}

extern "C" struct dirent* readdir(DIR* dir) {
    using Real = struct dirent* (*)(DIR*);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "readdir"));
    if (gFailFrom == 0 || gListings < gFailFrom || !armedFor(::dirfd(dir))) return real(dir);
    const bool first = gFirstEntry.exchange(false);
    if (gFailing == Failing::FirstEntry && first) {
        errno = gFailErrno;
        return nullptr;
    }
    struct dirent* entry = real(dir);
    if (!entry && gFailing == Failing::End) errno = gFailErrno;
    return entry;
}

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

TEST(DecodeFault, APhotoThePickerCannotHandOverIsNotReportedDecoded) {
    struct Case {
        const char* name;
        Failing failing;
        int failFrom;  // the listing of the library that fails first (0: none)
        int err;
        shell::PhotoOutcome::Kind kind;
        bool tablet = false;
        bool readBefore = false;  // a photo is read first (on the tablet its panes go as the next photo starts)
    };
    using enum Failing;
    const Case cases[] = {
        {"the library lists", Listing, 0, 0, shell::PhotoOutcome::Decoded},
        {"the library cannot be listed at all", Listing, 1, EACCES, shell::PhotoOutcome::Failed},
        {"the library cannot be listed once the picker shows", Listing, 2, EACCES, shell::PhotoOutcome::Failed},
        {"the first entry cannot be read", FirstEntry, 1, EIO, shell::PhotoOutcome::Failed},
        {"the end of the picker's list cannot be read", End, 1, EIO, shell::PhotoOutcome::Failed},
        {"the end of the list cannot be read as the photo is picked", End, 2, EIO, shell::PhotoOutcome::Failed},
        {"the tablet, its library listed", Listing, 0, 0, shell::PhotoOutcome::Decoded, true, true},
        {"the tablet, after a code was read", Listing, 1, EACCES, shell::PhotoOutcome::Failed, true, true},
        {"the tablet, the end of its list cannot be read", End, 1, EIO, shell::PhotoOutcome::Failed, true, true},
        {"the tablet, the end cannot be read as the photo is picked", End, 2, EIO, shell::PhotoOutcome::Failed, true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path album = fs::weakly_canonical(dir.path()) / "album";
        shell::Options options;
        options.dataDir = (dir.path() / "data").string();
        ASSERT_FALSE(shell::AppHost::useDataFolder(options));
        platform::ui::ImagePickerController::setPhotoLibraryDir(album);
        {
            shell::AppHost host(c.tablet, true);
            ASSERT_FALSE(host.launch());
            if (c.readBefore) {
                ASSERT_EQ(host.decodePhoto(examplesDir() / "qr-wifi.png").kind, shell::PhotoOutcome::Decoded);
            }
            std::snprintf(gFailUnder, sizeof gFailUnder, "%s", album.c_str());
            gListings = 0;
            gFailing = c.failing;
            gFailErrno = c.err;
            gFailFrom = c.failFrom;
            auto outcome = host.decodePhoto(examplesDir() / "qr-web-address.png");
            gFailFrom = 0;
            EXPECT_EQ(outcome.kind, c.kind) << outcome.message << "\n" << outcome.screen;
            if (c.kind == shell::PhotoOutcome::Decoded) {
                EXPECT_NE(outcome.screen.find("http://example.com/tesmora/welcome"), std::string::npos);
            } else {
                // The reason the library could not be read is what the user is told.
                EXPECT_NE(outcome.message.find("cannot list the photo library"), std::string::npos) << outcome.message;
                EXPECT_NE(outcome.message.find(std::strerror(c.err)), std::string::npos) << outcome.message;
            }
            host.terminate();
        }
        platform::ui::ImagePickerController::setPhotoLibraryDir({});
        resetPlatformForTesting();
    }
}

// The texts of the screens are read before the application starts: a table that cannot be read
// stops the command with its reason and status 2 (the wording keys are not shown instead).
TEST(DecodeFault, TextsThatCannotBeReadEndTheRunWithTheReason) {
    struct Case {
        const char* name;
        void (*damage)(const fs::path& table);
        const char* reason;  // empty: the run goes on
    };
    const Case cases[] = {
        {"a folder in the table's place",
         [](const fs::path& table) {
             fs::remove(table);
             fs::create_directory(table);
         },
         "not a file"},
        {"a malformed table", [](const fs::path& table) { std::ofstream(table) << "\"Scan\" = "; }, "malformed"},
        {"no table: the English wording", [](const fs::path& table) { fs::remove(table); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path resources = dir.path() / "resources";
        fs::copy(sourceDir() / "resources", resources, fs::copy_options::recursive);
        const fs::path table = resources / "en.lproj" / "Localizable.strings";
        c.damage(table);
        const ProgramRun run =
            runTesmora({"--data", (dir.path() / "data").string(), "decode", (examplesDir() / "qr-wifi.png").string()},
                       "", 60, {{"TESMORA_RESOURCES", resources.string()}});
        if (std::string(c.reason).empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find("Harbour Guest"), std::string::npos) << run.out;
            continue;
        }
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "tesmora: cannot read " + table.string() + ": " + c.reason + "\n");
    }
}

}  // namespace
}  // namespace tesmora::test
