// A photo counts as decoded only when the screen that shows its code is up: when the photo
// library cannot be listed for the picker, or no longer when the photo is picked, the application
// starts no decode and shows nothing, and the host reports why, never a code read. A failed read
// ends the run with its reason and a status, never an abort.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/foundation/SharedLibrary.h"
#include "platform/ui/ImagePicker.h"
#include "shell/AppHost.h"
#include "shell/Commands.h"
#include "shell/Options.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/FailingReads.h"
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
    return tesmora::test::pathOfOpenFile(fd).rfind(gFailUnder, 0) == 0;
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

// A photo whose bytes cannot be read (a disk error) is not a photo without a code: decode says
// the system's reason, the photo's status is 2 (as for a file that is no picture), and the batch
// goes on.
TEST(DecodeFault, APhotoThatCannotBeReadIsStatus2WithTheSystemsReason) {
    struct Case {
        const char* name;
        const char* under;  // in the case's folder: where the photo's reads past its header fail
        const char* reason;
        const char* device = "phone";
    };
    const Case cases[] = {
        {"the picture's pixels, as the application reads the library's copy", "data/tmp/",
         "Cannot Read Photo: The photo could not be read: Input/output error."},
        {"the same on the tablet", "data/tmp/", "Cannot Read Photo: The photo could not be read: Input/output error.",
         "tablet"},
        {"the photo, as it is copied into the photo library", "", "into the photo library: Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path folder = fs::weakly_canonical(dir.path());
        const fs::path photo = folder / "photo.png";
        fs::copy_file(examplesDir() / "qr-web-address.png", photo);
        auto parsed = shell::parseOptions({"--device", c.device, "--data", (folder / "data").string(), "decode",
                                           "--json", photo.string(), (examplesDir() / "qr-wifi.png").string()},
                                          nullptr);
        ASSERT_TRUE(parsed.options) << parsed.error;
        const std::string under = (folder / c.under).string();
        std::ostringstream out, err;
        int status = -1;
        {
            FailingReads failing(
                [&](const std::string& path) { return path.starts_with(under) && path.ends_with("/photo.png"); }, 4096);
            status = shell::runCommand(*parsed.options, out, err);
        }
        resetPlatformForTesting();

        EXPECT_EQ(status, 2) << err.str();
        const std::string json = out.str();
        const std::string first = json.substr(0, json.find('\n'));
        EXPECT_NE(first.find("\"status\":2"), std::string::npos) << first;
        EXPECT_NE(first.find(c.reason), std::string::npos) << first;
        EXPECT_NE(err.str().find(c.reason), std::string::npos) << err.str();
        EXPECT_EQ(err.str().find("truncated"), std::string::npos) << err.str();
        // The next photo is read.
        EXPECT_NE(json.find("Harbour Guest"), std::string::npos) << json;
    }
}

// A code reader whose library cannot be loaded reads nothing: decode says that the reader could
// not be loaded, with the library's name and the loader's reason, rather than blaming the photo
// after every pass, and the photo's status is 2.
TEST(DecodeFault, ACodeReaderThatCannotBeLoadedIsSaid) {
    const std::string soname = platform::sharedLibrary(platform::Library::ZXing).soname();
    // The compression library this program has loaded: a library, but not the reader's.
    void* zlib = ::dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(zlib);
    link_map* zlibMap = nullptr;
    ASSERT_EQ(::dlinfo(zlib, RTLD_DI_LINKMAP, &zlibMap), 0);
    const std::string zlibFile = zlibMap->l_name;
    ::dlclose(zlib);
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> make;  // the file the loader finds under the library's name
        std::string reason;
    };
    const Case cases[] = {
        {"a file that is no library", [](const fs::path& file) { std::ofstream(file) << "not a library"; },
         "cannot load the library " + soname},
        {"a library without the reader's functions", [&](const fs::path& file) { fs::copy_file(zlibFile, file); },
         "the library " + soname + " has no _ZN5ZXing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path libraries = dir.path() / "lib";
        fs::create_directory(libraries);
        c.make(libraries / soname);
        const ProgramRun run = runTesmora(
            {"--data", (dir.path() / "data").string(), "decode", "--json", (examplesDir() / "qr-wifi.png").string()},
            "", 60, {{"LD_LIBRARY_PATH", libraries.string()}});
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.out.find("\"status\":2"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("The code reader could not be loaded: " + c.reason), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("The code reader could not be loaded: " + c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("valid QR Code image"), std::string::npos) << run.err;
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
