// What the program loads: the libraries a command does not use (the HTTP client, the HTML parser,
// the camera, zip, ciphers, drawing, the QR encoder, the property-list library) are opened only on
// first use, so neither `--version` nor a decode maps them, and making a plain code's picture draws
// it without cairo. The reading library is opened by the first decode only: neither `--version`
// nor making a code loads it. Read from the dynamic loader's own report of the files it loads.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

const char* const kOpenedOnFirstUse[] = {"libcurl",   "libgumbo", "libv4l2",     "libminizip",
                                         "libnettle", "libcairo", "libqrencode", "libplist"};

// Whether the loader's report names the library as loaded.
bool loads(const std::string& report, const std::string& library) {
    return report.find("file=" + library) != std::string::npos;
}

TEST(StartupLibraries, NeitherTheVersionNorADecodeLoadsTheLibrariesOpenedOnFirstUse) {
    TempDir data;
    const EnvironmentChanges loaderReport = {{"LD_DEBUG", "files"}};
    const ProgramRun version = runTesmora({"--version"}, "", 60, loaderReport);
    ASSERT_EQ(version.status, 0) << version.err;
    const ProgramRun decode =
        runTesmora({"--data", data.path().string(), "decode", (examplesDir() / "qr-web-address.png").string()}, "", 60,
                   loaderReport);
    ASSERT_EQ(decode.status, 0) << decode.err;
    // The report is there: the reading library is loaded for a decode.
    ASSERT_TRUE(loads(decode.err, "libZXing")) << decode.err.substr(0, 2000);
    EXPECT_FALSE(loads(version.err, "libZXing")) << version.err.substr(0, 2000);
    for (const char* library : kOpenedOnFirstUse) {
        SCOPED_TRACE(library);
        EXPECT_FALSE(loads(version.err, library));
        EXPECT_FALSE(loads(decode.err, library));
    }
}

TEST(StartupLibraries, APlainCodesPictureIsMadeWithoutCairo) {
    TempDir data;
    const EnvironmentChanges loaderReport = {{"LD_DEBUG", "files"}};
    const std::string png = (data.path() / "code.png").string();
    const ProgramRun create = runTesmora({"--data", data.path().string(), "create", "text", "text=hello", "--png", png},
                                         "", 60, loaderReport);
    ASSERT_EQ(create.status, 0) << create.err.substr(0, 2000);
    ASSERT_TRUE(loads(create.err, "libqrencode")) << create.err.substr(0, 2000);
    EXPECT_FALSE(loads(create.err, "libcairo"));
    // The settings schemas are read without the property-list library.
    EXPECT_FALSE(loads(create.err, "libplist"));
    // Making a code reads none.
    EXPECT_FALSE(loads(create.err, "libZXing"));
}

}  // namespace
}  // namespace tesmora::test
