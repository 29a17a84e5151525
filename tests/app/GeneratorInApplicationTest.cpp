// The generator inside the application: reached from the detail screen's "Display QR Code"
// through the application's navigator, and an encrypted code read back by the Scan tab and opened
// by the detail screen's decryption.
#include <gtest/gtest.h>

#include "app/TesmoraAppDelegateLaunch.h"
#include "app/TesmoraAppDelegate_iPhone.h"
#include "core/Keys.h"
#include "creation/CodeGeneratorViewController_iPhone.h"
#include "detail/CodeDetailViewController.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Camera.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Driver.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
#include "scanning/ScanViewController_iPhone.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/ApplicationTest.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;

class GeneratorInApplicationTest : public ApplicationTest {
protected:
    bool steppedCamera() const override { return true; }
    static void settle() { ui::settleAnimations(30); }

    // A text read by the Scan tab's camera scanner, as the scanner hands it over.
    static void scan(ScanViewController_iPhone& tab, const std::string& text, TesmoraAppDelegate& d) {
        d.displayScanner();
        ASSERT_TRUE(tab.scanner());
        tab.tesmoraScannerControllerDidScanResult(*tab.scanner(), text, false);
        settle();
    }
    static std::shared_ptr<CodeDetailViewController> shownDetail(ScanViewController_iPhone& tab) {
        return std::dynamic_pointer_cast<CodeDetailViewController>(tab.navigationController()->topViewController());
    }
};

TEST_F(GeneratorInApplicationTest, AnEncryptedCodeFromTheGeneratorOpensWithTheDetailScreensDecryption) {
    auto d = launchPhone();
    ASSERT_TRUE(d);
    auto tab = std::dynamic_pointer_cast<ScanViewController_iPhone>(d->tabRootViewController(0));
    ASSERT_TRUE(tab);
    settle();

    // A scanned code; its detail screen's "Display QR Code" opens the generator over the tab.
    scan(*tab, "http://example.com/plain", *d);
    ASSERT_TRUE(shownDetail(*tab));
    ASSERT_TRUE(driver.selectRow("Display QR Code")) << driver.render();
    settle();
    auto generator = std::dynamic_pointer_cast<CodeGeneratorViewController_iPhone>(tab->modalViewController());
    ASSERT_TRUE(generator) << driver.render();
    EXPECT_EQ(generator->code(), "http://example.com/plain");
    EXPECT_EQ(readSymbol(*generator->codeImage()), "http://example.com/plain");
    EXPECT_TRUE(driver.isShowing("[Close]"));

    // The QR code settings and the colour screen answer the generator.
    ASSERT_TRUE(driver.tap("Settings"));
    settle();
    EXPECT_TRUE(driver.isShowing("QR Code Settings"));
    ASSERT_TRUE(driver.tap("Done"));
    settle();
    EXPECT_FALSE(generator->modalViewController());
    ASSERT_TRUE(driver.tap("Colors"));
    settle();
    ASSERT_TRUE(driver.tap("Cancel"));
    settle();
    EXPECT_FALSE(generator->modalViewController());

    // Encrypted under a password, drawn, and read back from the picture.
    ASSERT_TRUE(driver.tap("Encrypt"));
    ASSERT_TRUE(generator->encryptionKeyTextField());
    generator->encryptionKeyTextField()->setText("open sesame");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    settle();
    const auto drawnText = readSymbol(*generator->codeImage());
    ASSERT_TRUE(drawnText);
    EXPECT_EQ(drawnText->rfind("ENC:", 0), 0u);
    ASSERT_TRUE(driver.tap("Close"));
    settle();
    EXPECT_FALSE(tab->modalViewController());

    // The encrypted code scanned: the detail screen decrypts it with the password.
    scan(*tab, *drawnText, *d);
    auto detail = shownDetail(*tab);
    ASSERT_TRUE(detail);
    ASSERT_TRUE(driver.selectRow("Decrypt")) << driver.render();
    auto shown = alert();
    ASSERT_TRUE(shown);
    shown->textFieldAtIndex(0)->setText("open sesame");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    settle();
    auto opened = shownDetail(*tab);
    ASSERT_TRUE(opened);
    EXPECT_NE(opened, detail);
    EXPECT_EQ(opened->codeValues().at(0), "http://example.com/plain");
}

}  // namespace
}  // namespace tesmora::test
