// A photo counts as decoded only when the screen that shows its code is up: when the photo
// library can be listed for the picker but no longer when the photo is picked, the application
// starts no decode and shows nothing, and the host must not report a code read.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "platform/ui/ImagePicker.h"
#include "shell/AppHost.h"
#include "tests/shell/ProgramRunner.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"

namespace {

// Listings of folders under this path fail from the given one on (0: none fails).
std::atomic<int> gFailFrom{0};
std::atomic<int> gListings{0};
char gFailUnder[PATH_MAX] = "";

}  // namespace

// The standard library lists a folder with fdopendir: this one stands in for the C library's
// in this test program and fails as the test arms it.
extern "C" DIR* fdopendir(int fd) {
    using Real = DIR* (*)(int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fdopendir"));
    if (gFailFrom > 0) {
        char link[64], target[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        if (n > 0) {
            target[n] = '\0';
            if (std::string(target).rfind(gFailUnder, 0) == 0 && ++gListings >= gFailFrom) {
                errno = EACCES;
                return nullptr;
            }
        }
    }
    return real(fd);
}

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

TEST(DecodeFault, APhotoThePickerCannotHandOverIsNotReportedDecoded) {
    struct Case {
        const char* name;
        int failFrom;  // the listing of the library that fails first (0: none)
        shell::PhotoOutcome::Kind kind;
        bool tablet = false;
        bool readBefore = false;  // a photo is read first (on the tablet its panes go as the next photo starts)
    };
    const Case cases[] = {
        {"the library lists", 0, shell::PhotoOutcome::Decoded},
        {"the library cannot be listed at all", 1, shell::PhotoOutcome::Failed},
        {"the library cannot be listed once the picker shows", 2, shell::PhotoOutcome::Failed},
        {"the tablet, its library listed", 0, shell::PhotoOutcome::Decoded, true, true},
        {"the tablet, after a code was read", 1, shell::PhotoOutcome::Failed, true, true},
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
            gFailFrom = c.failFrom;
            auto outcome = host.decodePhoto(examplesDir() / "qr-web-address.png");
            gFailFrom = 0;
            EXPECT_EQ(outcome.kind, c.kind) << outcome.message << "\n" << outcome.screen;
            if (c.kind == shell::PhotoOutcome::Decoded)
                EXPECT_NE(outcome.screen.find("http://example.com/tesmora/welcome"), std::string::npos);
            else
                EXPECT_FALSE(outcome.message.empty());
            host.terminate();
        }
        platform::ui::ImagePickerController::setPhotoLibraryDir({});
        resetPlatformForTesting();
    }
}

}  // namespace
}  // namespace tesmora::test
