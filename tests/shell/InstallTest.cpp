// `cmake --install BUILD --prefix PREFIX` puts the program, its resources, the desktop entry and
// the manual page in place, and the installed program runs from there on its own resources.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

// Single quotes keep a path with spaces as one word for the shell that std::system runs.
std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

TEST(Install, TheInstalledProgramRunsFromItsPrefixWithItsOwnResources) {
    TempDir dir;
    const fs::path prefix = dir.path() / "prefix";
    // The build tree is two levels above the test's program path: for BUILD/dir/tesmora it is
    // BUILD.
    const fs::path build = fs::path(TESMORA_BINARY).parent_path().parent_path();
    const fs::path log = dir.path() / "install.log";
    // cmake's output goes to a log so that a failed install shows it in the assertion message.
    const int rc = std::system(
        ("cmake --install " + quoted(build) + " --prefix " + quoted(prefix) + " > " + quoted(log) + " 2>&1").c_str());
    std::ifstream logFile(log);
    std::stringstream logText;
    logText << logFile.rdbuf();
    ASSERT_EQ(rc, 0) << logText.str();

    const fs::path program = prefix / "bin" / "tesmora";
    struct stat st {};
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    for (const char* file :
         {"share/tesmora/AppSettings.bundle/Root~iphone.plist", "share/tesmora/en.lproj/Localizable.strings",
          "share/tesmora/images/Text.png", "share/tesmora/PhoneFormats.plist", "share/applications/tesmora.desktop",
          "share/man/man1/tesmora.1"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    // Source files next to the images and a second copy of the desktop entry must not be
    // installed.
    EXPECT_FALSE(fs::exists(prefix / "share/tesmora/images/make_images.cpp"));
    EXPECT_FALSE(fs::exists(prefix / "share/tesmora/tesmora.desktop"));

    // With TESMORA_RESOURCES removed from its environment, the program must find its resources
    // from its own prefix.
    const EnvironmentChanges plain = {{"TESMORA_RESOURCES", std::nullopt}};
    auto help = runProgram(program, {"--help"}, "", 60, plain);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("decode [--raw|--json] PHOTO..."), std::string::npos) << help.out;

    const std::string data = (dir.path() / "data").string();
    const std::string photo = (examplesDir() / "qr-wifi.png").string();
    auto decoded = runProgram(program, {"--data", data, "decode", photo}, "", 60, plain);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_NE(decoded.out.find("SSID: Harbour Guest"), std::string::npos) << decoded.out;

    // The installed program uses its own resources, never the source tree's.
    fs::remove_all(prefix / "share" / "tesmora");
    // With the prefix's resource folder deleted, the decode must fail with status 2 and name that
    // folder, showing that it looked nowhere else.
    auto missing = runProgram(program, {"--data", data, "decode", photo}, "", 60, plain);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("resources are missing: " + (prefix / "share" / "tesmora").string()), std::string::npos)
        << missing.err;
}

}  // namespace
}  // namespace tesmora::test
