// The phone's Scan tab inside the application: the delegate opens its scanner, and the tab uses
// the delegate's scan request, store and History tab through the navigator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/TesmoraAppDelegateLaunch.h"
#include "app/TesmoraAppDelegate_iPhone.h"
#include "core/Code.h"
#include "core/CodeStore.h"
#include "detail/CodeDetailViewController.h"
#include "platform/data/FetchRequest.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Camera.h"
#include "platform/ui/Window.h"
#include "scanning/ScanViewController_iPhone.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/ApplicationTest.h"

using namespace tesmora;
using namespace platform::ui;
using platform::UserDefaults;

namespace {

class ScanTabInApplicationTest : public test::ApplicationTest {
protected:
    // Answers true to the base fixture's steppedCamera hook for every test in this fixture.
    bool steppedCamera() const override { return true; }
    void SetUp() override {
        ApplicationTest::SetUp();
        // Registers the scheme that the second part's return URL uses; that part then expects the
        // URL with this scheme as the last entry of openedURLs.
        platform::Application::shared().registerScheme("caller");
    }
    // Fetches every stored code sorted on its time field with the flag false, and maps each to its
    // raw data, using "" when a code has none; a failed fetch gives an empty list instead of
    // stopping the test.
    static std::vector<std::string> history(TesmoraAppDelegate& d) {
        platform::data::FetchRequest r(Code::kEntityName);
        r.sortDescriptors = {{"time", false}};
        std::vector<std::string> out;
        for (auto& o : d.managedObjectContext()->executeFetchRequest(r).valueOr(
                 std::vector<std::shared_ptr<platform::data::ManagedObject>>{}))
            out.push_back(Code::from(o)->rawData().value_or(""));
        return out;
    }
};

TEST_F(ScanTabInApplicationTest, TheDelegateOpensTheScannerAndTheScreenUsesItsRequestAndStore) {
    auto d = launchPhone();
    ASSERT_TRUE(d);
    // Tab 0 must hold the phone's scan screen; if the cast fails it yields null and the assertion
    // ends the test.
    auto scan = std::dynamic_pointer_cast<ScanViewController_iPhone>(d->tabRootViewController(0));
    ASSERT_TRUE(scan);
    // Lets the launch transitions finish before the scanner is presented over the tab.
    settleAnimations(30);

    d->displayScanner();
    auto scanner = scan->scanner();
    ASSERT_TRUE(scanner);
    EXPECT_EQ(scan->modalViewController(), scanner);
    // Acts as the scanner reporting one result; the last argument is false here and true in the
    // batch part below.
    scan->tesmoraScannerControllerDidScanResult(*scanner, "stored in the app", false);
    settleAnimations(30);
    // The single result is saved once in the delegate's store, so the helper reads exactly one
    // entry.
    EXPECT_EQ(history(*d), std::vector<std::string>{"stored in the app"});
    // After a single stored result the tab pushes a detail screen, which must be the top of its
    // navigation stack.
    auto detail =
        std::dynamic_pointer_cast<CodeDetailViewController>(scan->navigationController()->topViewController());
    ASSERT_TRUE(detail);

    // A request while the result is on the tab: the scanner opens over it and answers.
    d->scanRequest().returnUrlString = "caller://x?c={CODE}";
    d->displayScanner();
    EXPECT_TRUE(scan->modalViewController());
    ASSERT_TRUE(scan->scanner());
    scan->tesmoraScannerControllerDidScanResult(*scan->scanner(), "answered", false);
    settleAnimations(30);
    EXPECT_EQ(scan->modalViewController(), nullptr);
    // The streamed history size is printed only if the assertion fails.
    ASSERT_FALSE(platform::Application::shared().openedURLs().empty()) << history(*d).size();
    EXPECT_EQ(platform::Application::shared().openedURLs().back(), "caller://x?c=answered");
    EXPECT_FALSE(d->scanRequest().returnUrlString);
    EXPECT_EQ(history(*d), std::vector<std::string>{"stored in the app"});

    // A batch of several results switches to the delegate's History tab at the end.
    UserDefaults::standard().setInteger(kCameraScanModeKey, 1);
    d->displayScanner();
    ASSERT_TRUE(scan->scanner());
    EXPECT_TRUE(scan->scanner()->batchMode());
    scan->tesmoraScannerControllerDidScanResult(*scan->scanner(), "one", true);
    scan->tesmoraScannerControllerDidScanResult(*scan->scanner(), "two", true);
    // Cancelling after two batch results ends the batch, after which the tab bar must show the
    // History tab.
    scan->tesmoraScannerControllerDidCancel(*scan->scanner(), true);
    settleAnimations(30);
    EXPECT_EQ(d->tabBarController()->selectedIndex(), TesmoraAppDelegate_iPhone::kHistoryTab);
}

}  // namespace
