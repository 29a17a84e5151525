// The scan result road both devices share, as the tablet's main screen takes it: every result
// parsed for the preview, batch results stored and shown as they come but an immediate repeat
// neither stored nor shown, the origin given by the caller, stored codes of the history list
// brought up to date instead of stored again, and the device's part of the camera run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Code.h"
#include "core/CodeStore.h"
#include "platform/data/FetchRequest.h"
#include "platform/foundation/Application.h"
#include "scanning/ScanViewController.h"
#include "scanning/TesmoraScannerController.h"
#include "tests/support/screens/RecordingNavigator.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

// A scan screen of the tablet's kind that records what the road asks of the device.
class TabletScanScreen : public ScanViewController {
public:
    explicit TabletScanScreen(std::shared_ptr<Navigator> navigator) : ScanViewController(std::move(navigator)) {
        setIsIPad(true);
    }
    std::vector<std::string> shown;  // the kind label and the canonical text of each result shown
    std::vector<std::string> handedOver;
    std::vector<bool> runsEnded;

protected:
    void showResult(const ParseResult& result) override {
        shown.push_back(kindLabelOf(result) + " " + rawTextOf(result));
    }
    void handOverSingleScan(const std::string& text) override { handedOver.push_back(text); }
    void endCameraRun(bool batchMode) override {
        runsEnded.push_back(batchMode);
        setBatchScanCount(0);
    }
};

class ScanRoadTest : public ScreenTest {
protected:
    bool tablet() const override { return true; }
    void SetUp() override {
        ScreenTest::SetUp();
        navigator = std::make_shared<RecordingNavigator>();
        screen = std::make_shared<TabletScanScreen>(navigator);
        show(screen);
        scanner =
            TesmoraScannerController::create(screen, true, platform::ui::InterfaceOrientation::Portrait, navigator);
    }
    void TearDown() override {
        scanner.reset();
        screen.reset();
        navigator.reset();
        ScreenTest::TearDown();
    }
    std::shared_ptr<Code> storedCode(const std::string& rawData) {
        platform::data::FetchRequest all(Code::kEntityName);
        for (auto& o : navigator->store.managedObjectContext()->executeFetchRequest(all).valueOr(
                 std::vector<std::shared_ptr<platform::data::ManagedObject>>{}))
            if (auto code = Code::from(o); code->rawData() == rawData) return code;
        return nullptr;
    }

    std::shared_ptr<RecordingNavigator> navigator;
    std::shared_ptr<TabletScanScreen> screen;
    std::shared_ptr<TesmoraScannerController> scanner;
};

TEST_F(ScanRoadTest, ABatchRunStoresAndShowsEachResultButAnImmediateRepeat) {
    for (const char* text : {"A", "A", "B", "A"}) screen->tesmoraScannerControllerDidScanResult(*scanner, text, true);
    EXPECT_EQ(screen->batchScanCount(), 3);
    EXPECT_EQ(navigator->history(), (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(screen->shown, (std::vector<std::string>{"Text A", "Text B", "Text A"}));
    EXPECT_TRUE(screen->handedOver.empty());

    screen->tesmoraScannerControllerDidCancel(*scanner, true);
    EXPECT_EQ(screen->runsEnded, std::vector<bool>{true});
    EXPECT_EQ(screen->batchScanCount(), 0);
}

TEST_F(ScanRoadTest, ASingleScanIsHandedToTheDeviceAndCancellingDropsTheRequest) {
    screen->tesmoraScannerControllerDidScanResult(*scanner, "single", false);
    EXPECT_EQ(screen->handedOver, std::vector<std::string>{"single"});
    EXPECT_TRUE(screen->shown.empty());
    EXPECT_TRUE(navigator->history().empty());

    platform::Application::shared().registerScheme("caller");
    navigator->request.returnUrlString = "caller://back?c={CODE}";
    navigator->request.returnUrlShouldLaunchInExternalApp = true;
    screen->tesmoraScannerControllerDidCancel(*scanner, false);
    EXPECT_FALSE(navigator->request.pending());
    EXPECT_EQ(screen->runsEnded, std::vector<bool>{false});
    EXPECT_EQ(platform::Application::shared().openedURLs(), std::vector<std::string>{"caller://"});
}

TEST_F(ScanRoadTest, TheCallerGivesTheOriginAndTheTabletParsesForItsPreview) {
    struct Case {
        bool scanned;
        bool expectedScanned;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        const std::string text = std::string("http://example.com/") + (c.scanned ? "scanned" : "created");
        screen->parseCode(text, c.scanned, false);
        auto stored = navigator->stored();
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored.back().rawData, text);
        EXPECT_EQ(stored.back().scanned, c.expectedScanned);
        EXPECT_EQ(screen->shown.back(), "URL " + text);
        EXPECT_EQ(screen->codeForGenerator(), text);
    }
}

TEST_F(ScanRoadTest, AStoredCodeIsBroughtUpToDateNotStoredAgain) {
    ASSERT_TRUE(navigator->store.saveCodeToHistoryWithRawData("http://example.com/kept", "Text", "stale", false));
    auto code = storedCode("http://example.com/kept");
    ASSERT_TRUE(code);

    screen->parseCode(code, true, false);
    EXPECT_EQ(navigator->stored().size(), 1u);
    EXPECT_EQ(code->codeType(), "URL");
    EXPECT_NE(code->summary(), "stale");
    // Its origin stays: a code created is not made a scanned one by being opened.
    EXPECT_EQ(code->scanned(), false);
    EXPECT_EQ(screen->shown, std::vector<std::string>{"URL http://example.com/kept"});
    EXPECT_FALSE(navigator->store.managedObjectContext()->hasChanges());
}

TEST_F(ScanRoadTest, ADecryptedTextIsShownButNeverStoredNorSentToARequest) {
    navigator->request.returnUrlString = "http://caller.example/?c={CODE}";
    screen->parseDecryptedText("the secret");
    EXPECT_EQ(screen->shown, std::vector<std::string>{"Text the secret"});
    EXPECT_TRUE(navigator->history().empty());
    EXPECT_TRUE(navigator->request.pending());
    EXPECT_TRUE(navigator->browsers.empty());
}

}  // namespace
}  // namespace tesmora::test
