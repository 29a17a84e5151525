// A save that fails reaches the program hosting the application: the delegate keeps the first
// failure of any save (the screens' own included) until a later save writes everything.
#include <gtest/gtest.h>

#include "app/AppNavigator.h"
#include "app/TesmoraAppDelegate.h"
#include "app/TesmoraAppDelegateLaunch.h"
#include "core/Code.h"
#include "core/CodeStore.h"
#include "platform/data/FetchRequest.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "tests/support/FaultyVfs.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"

using namespace tesmora;

namespace {

class SaveFailureTest : public ::testing::Test {
protected:
    test::TempDir data;
    // Lives past TearDown, where the application (and its store) goes.
    storetest::FaultyVfs disk;
    void SetUp() override {
        test::resetPlatformForTesting();
        platform::RunLoop::main().useVirtualClock(true);
        platform::Paths::setDataFolder(data.path());
        platform::UserDefaults::resetStandardForTesting(data.path() / "defaults.json");
    }
    void TearDown() override { test::resetPlatformForTesting(); }
    static void settle() { platform::RunLoop::main().runUntilIdle(); }
    static std::vector<std::string> stored(CodeStore& store) {
        std::vector<std::string> out;
        platform::data::FetchRequest request(Code::kEntityName);
        request.sortDescriptors = {{"time", true}};
        for (auto& o : store.managedObjectContext()->executeFetchRequest(request).value())
            if (auto code = Code::from(o)) out.push_back(code->rawData().value_or(""));
        return out;
    }
};

TEST_F(SaveFailureTest, TheFirstFailedSaveIsKeptUntilALaterSaveWritesEverything) {
    auto delegate = launchApplication(false);
    settle();
    ASSERT_FALSE(delegate->saveFailure());
    CodeStore& store = delegate->navigator()->codeStore();

    // The Scan tab stores what it read through the store itself.
    disk.failAt(1, SQLITE_FULL);
    (void)store.saveCodeToHistoryWithRawData("first", "Text", "first", true);
    ASSERT_TRUE(delegate->saveFailure());
    EXPECT_EQ(delegate->saveFailure()->kind, platform::Error::Kind::DiskFull);
    const std::string first = delegate->saveFailure()->message;
    EXPECT_NE(first.find("disk full"), std::string::npos) << first;

    // Later failures (the delegate's own saves among them) keep the first one.
    delegate->saveCodeToHistoryWithRawData("second", "Text", "second", true);
    delegate->saveContext();
    settle();
    ASSERT_TRUE(delegate->saveFailure());
    EXPECT_EQ(delegate->saveFailure()->message, first);

    // With room again the next save writes what was kept, and nothing is left to report.
    disk.disarm();
    delegate->saveContext();
    settle();
    EXPECT_FALSE(delegate->saveFailure());
    EXPECT_EQ(stored(store), (std::vector<std::string>{"first", "second"}));
}

TEST_F(SaveFailureTest, AFailedSaveAtTerminationIsLeftForTheHost) {
    auto delegate = launchApplication(false);
    settle();
    disk.failAt(1, SQLITE_FULL);
    (void)delegate->navigator()->codeStore().saveCodeToHistoryWithRawData("kept", "Text", "kept", true);
    platform::Application::shared().terminate();
    settle();
    ASSERT_TRUE(delegate->saveFailure());
    EXPECT_NE(delegate->saveFailure()->message.find("disk full"), std::string::npos);
}

}  // namespace
