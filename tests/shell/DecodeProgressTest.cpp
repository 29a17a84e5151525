// The steps of a long photo decode, as the host hands them to the program (which shows them on
// a terminal only; the end-to-end tests read standard error through pipes and see none).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/Paths.h"
#include "platform/media/Image.h"
#include "platform/media/ImageFile.h"
#include "shell/AppHost.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

TEST(DecodeProgress, APhotoWithoutACodeShowsEveryStepOfTheLadderOnce) {
    TempDir dir;
    // A page of noise: the whole ladder runs and finds nothing.
    const fs::path file = dir.path() / "blank.png";
    ASSERT_TRUE(platform::writePng(*noisePhoto(400, 300), file));

    std::vector<std::string> steps;
    {
        shell::Options options;
        options.dataDir = (dir.path() / "data").string();
        ASSERT_FALSE(shell::AppHost::useDataFolder(options));
        shell::AppHost host(false, true);
        ASSERT_FALSE(host.launch());
        auto outcome =
            host.decodePhoto(file, {[&](const std::string& step) { steps.push_back(step); }, /*afterSeconds=*/0});
        EXPECT_EQ(outcome.kind, shell::PhotoOutcome::NoCode) << outcome.message;
        host.terminate();
    }
    resetPlatformForTesting();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().rfind("decoding: size 1 of 8 (", 0), 0u) << steps.front();
    const auto lastSize = std::find_if(steps.begin(), steps.end(),
                                       [](const std::string& s) { return s.find("size 8 of 8") != std::string::npos; });
    EXPECT_NE(lastSize, steps.end()) << ::testing::PrintToString(steps);
    EXPECT_NE(std::find(steps.begin(), steps.end(), "decoding: full size (400x300), inverted"), steps.end());
    // Then the other ways of reading it, the last one last.
    const std::string count = std::to_string(ScanViewController::albumExtraPassCount());
    EXPECT_EQ(steps.back(),
              "decoding: another way, " +
                  std::string(ScanViewController::albumExtraPassName(ScanViewController::albumExtraPassCount() - 1)) +
                  " (" + count + " of " + count + ")");
    for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_NE(steps[i], steps[i - 1]);
}

}  // namespace
}  // namespace tesmora::test
