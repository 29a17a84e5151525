// The settings and information screens inside the application: the phone's Settings and Info
// tabs, the store rebuilt when the cloud switch changed on leaving the settings, the buttons
// answered by the application delegate, the generator's QR code settings, and the tablet's
// settings and information pop-overs.
#include <gtest/gtest.h>

#include "app/AppNavigator.h"
#include "app/TesmoraAppDelegateLaunch.h"
#include "app/TesmoraAppDelegate_iPad.h"
#include "app/TesmoraAppDelegate_iPhone.h"
#include "core/CodeStore.h"
#include "core/Keys.h"
#include "creation/CodeGeneratorViewController_iPhone.h"
#include "creation/QRCodeGenerator.h"
#include "detail/TesmoraWebViewController.h"
#include "platform/data/FetchRequest.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Camera.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Driver.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/Window.h"
#include "scanning/ScanViewController_iPhone.h"
#include "settings/InfoViewController_iPad.h"
#include "settings/InfoViewController_iPhone.h"
#include "settings/SettingsViewController.h"
#include "tablet/TabletMainScreen.h"
#include "tests/support/PlatformReset.h"
#include "tests/support/TestSupport.h"
#include "tests/support/app/ApplicationTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
using platform::UserDefaults;

// The fixture counts each kReinitManagedObjectContext notification in reinits, so a test can check
// how many store rebuilds leaving the settings asked for.
class SettingsInApplicationTest : public ApplicationTest {
protected:
    bool steppedCamera() const override { return true; }
    void SetUp() override {
        ApplicationTest::SetUp();
        // The observer is registered under this fixture with no object filter, so a post from any
        // sender counts; the lambda captures this.
        platform::NotificationCenter::defaultCenter().addObserver(this, kReinitManagedObjectContext, nullptr,
                                                                  [this](const platform::Notification&) { ++reinits; });
    }
    void TearDown() override {
        // Removed before the base TearDown runs, because the lambda holds this and must not be
        // called once the fixture is gone.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        ApplicationTest::TearDown();
    }
    // The codes in the store, once a store being added in the background is in place.
    static std::size_t storedCount(TesmoraAppDelegate& d) {
        // The first call only makes sure the context exists, which may start adding the store in
        // the background. Waiting for the worker and then settling lets that work finish on the
        // main thread before the second call fetches.
        d.managedObjectContext();
        platform::RunLoop::main().worker().waitUntilIdle();
        settle();
        platform::data::FetchRequest request(Code::kEntityName);
        auto found = d.managedObjectContext()->executeFetchRequest(request);
        // A failed fetch counts as zero rather than failing here, so a store that is not ready
        // shows up as a count mismatch in the caller.
        return found ? found->size() : 0;
    }

    // Starts at zero in each test, because gtest builds a new fixture for every test.
    int reinits = 0;
};

TEST_F(SettingsInApplicationTest, ThePhonesSettingsAndInfoTabsHoldTheirScreens) {
    auto d = launchPhone();
    ASSERT_TRUE(d);
    auto settings = std::dynamic_pointer_cast<SettingsViewController>(
        d->tabRootViewController(TesmoraAppDelegate_iPhone::kSettingsTab));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->file(), "Root");
    // The ~iphone suffix shows the reader chose the phone variant of the Root file; the tablet
    // test expects Root~ipad.plist instead. The tab's screen has no Done button, unlike a
    // presented settings screen.
    EXPECT_EQ(settings->settingsReader()->path().filename(), "Root~iphone.plist");
    EXPECT_FALSE(settings->showDoneButton());
    EXPECT_TRUE(std::dynamic_pointer_cast<InfoViewController_iPhone>(
        d->tabRootViewController(TesmoraAppDelegate_iPhone::kInfoTab)));

    // Selecting the tab as a user would runs the info screen's appearance code, and settle lets it
    // show the help page that the driver then finds by its title.
    ASSERT_TRUE(d->tabBarController()->userSelectTab(TesmoraAppDelegate_iPhone::kInfoTab));
    settle();
    EXPECT_TRUE(driver.isShowing("Web page \"Tesmora Help\"")) << driver.render();
}

TEST_F(SettingsInApplicationTest, LeavingTheSettingsTabAfterTheCloudSwitchRebuildsTheStoreOnce) {
    auto d = launchPhone();
    // One saved code gives a count to compare before and after the rebuild, so the test can show
    // the store is rebuilt over the same data.
    d->saveCodeToHistoryWithRawData("http://example.com/", "URL", "http://example.com/", true);
    ASSERT_EQ(storedCount(*d), 1u);
    auto tabs = d->tabBarController();
    // Each visit enters the Settings tab, applies the change and leaves for the Scan tab. The
    // cloud switch is only checked on leaving, so the change must happen between the two
    // selections.
    auto visitSettings = [&](std::function<void()> change) {
        ASSERT_TRUE(tabs->userSelectTab(TesmoraAppDelegate_iPhone::kSettingsTab));
        settle();
        change();
        ASSERT_TRUE(tabs->userSelectTab(TesmoraAppDelegate_iPhone::kScanTab));
        settle();
    };

    // A visit with no change to the switch posts no rebuild.
    visitSettings([] {});
    EXPECT_EQ(reinits, 0);
    // Turning the switch on and leaving posts exactly one rebuild, and the code store then reports
    // cloud synchronisation as on.
    visitSettings([&] { ASSERT_TRUE(driver.setSwitch("Cloud Synchronisation", true)); });
    EXPECT_EQ(reinits, 1);
    EXPECT_TRUE(d->codeStore().isICloudEnabled());
    // Rebuilt on the next use over the same file: nothing is lost.
    EXPECT_EQ(storedCount(*d), 1u);
    // A later visit with no further change posts nothing, so the rebuild follows a change of the
    // switch and not every exit from the tab.
    visitSettings([] {});
    EXPECT_EQ(reinits, 1);
}

TEST_F(SettingsInApplicationTest, TheSettingsButtonsAreAnsweredByTheApplication) {
    auto d = launchPhone();
    auto tabs = d->tabBarController();
    ASSERT_TRUE(tabs->userSelectTab(TesmoraAppDelegate_iPhone::kSettingsTab));
    settle();

    // The review: the event, the answer recorded, the review page outside.
    ASSERT_TRUE(driver.selectRow("Review Tesmora"));
    // After the review row the done flag is set in the defaults, and the review address is the
    // only URL opened outside the application.
    settle();
    EXPECT_TRUE(UserDefaults::standard().boolForKey(kReviewDoneKey));
    EXPECT_EQ(platform::Application::shared().openedURLs(), std::vector<std::string>{"https://tesmora.example/review"});
    const auto& hits = platform::AnalyticsTracker::shared().recordedHits();
    // Other hits may be recorded as well, so the check looks for one matching event anywhere in
    // the list rather than at a fixed place.
    EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [](const auto& h) {
        return h.category == "Application" && h.action == "Review button tapped" && h.value == 0;
    }));

    // The product's page in the in-app browser over the tabs.
    ASSERT_TRUE(driver.selectRow("Tesmora on Facebook"));
    settle();
    // The browser is presented by the tab bar controller, over all the tabs, and not by the
    // settings screen.
    auto browser = std::dynamic_pointer_cast<TesmoraWebViewController>(tabs->modalViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->codeValues(), std::vector<std::string>{"https://social.example/tesmora"});
    // Dismissed without animation so that one settle finishes it; the page's failure alert is read
    // only after that.
    tabs->dismissModalViewControllerAnimated(false);
    settle();
    // Tests reach no outside address: the page says so.
    EXPECT_EQ(alertText().rfind("Cannot Open Page / ", 0), 0u) << alertText();
    ASSERT_TRUE(driver.dismissAlert("OK"));

    // The logins: clearing one removes what is stored, also while the service is not set up
    // (a token kept from an earlier setting).
    struct Login {
        // The row to tap, the secret store keys and user-default keys it must empty, and the
        // prefix of the alert it must show.
        const char* row;
        std::vector<std::string> secrets, defaults;
        const char* cleared;
    };
    // The micro-blogging token is kept under two secret store keys that share one prefix, ending
    // in KEY and SECRET.
    const std::string twitterKey = std::string(kTwitterTokenKeyPrefix) + "KEY";
    const std::string twitterSecret = std::string(kTwitterTokenKeyPrefix) + "SECRET";
    const Login logins[] = {
        {"Clear Facebook Login",
         {kFacebookAccessTokenKey, kFacebookExpirationDateKey},
         {kFacebookUsernameKey},
         "Authentication Cleared / Facebook username"},
        {"Clear Twitter Login",
         {twitterKey, twitterSecret},
         {kTwitterTokenUsernameKey},
         "Authentication Cleared / Twitter username"},
    };
    auto& secrets = platform::SecretStore::shared();
    for (const auto& login : logins) {
        SCOPED_TRACE(login.row);
        // Values are planted before each tap, so the checks after it prove that the clearing
        // happened. No service settings are filled in this test, which covers clearing while the
        // service is not set up.
        for (const auto& key : login.secrets) ASSERT_TRUE(secrets.set(key, "stored-" + key));
        for (const auto& key : login.defaults) UserDefaults::standard().setString(key, "ana");
        ASSERT_TRUE(driver.selectRow(login.row));
        settle();
        EXPECT_EQ(alertText().rfind(login.cleared, 0), 0u) << alertText();
        ASSERT_TRUE(driver.dismissAlert("OK"));
        for (const auto& key : login.secrets) EXPECT_FALSE(secrets.get(key)) << key;
        // A removed default reads back as absent, which is what EXPECT_FALSE checks.
        for (const auto& key : login.defaults) EXPECT_FALSE(UserDefaults::standard().stringForKey(key)) << key;
    }
    // Unlike the keys above, this username reads back as present and empty, not absent.
    EXPECT_EQ(UserDefaults::standard().stringForKey(kTwitterUsernameKey), "");
}

TEST_F(SettingsInApplicationTest, TheGeneratorsQRCodeSettingsRedrawTheCodeAtTheChosenLevel) {
    auto d = launchPhone();
    auto tab = std::dynamic_pointer_cast<ScanViewController_iPhone>(d->tabRootViewController(0));
    ASSERT_TRUE(tab);
    settle();
    // The scanner is created on the Scan tab, and the test hands it a result directly instead of
    // going through the camera.
    d->displayScanner();
    ASSERT_TRUE(tab->scanner());
    tab->tesmoraScannerControllerDidScanResult(*tab->scanner(), "http://example.com/plain", false);
    settle();
    // The result's action row opens the generator, which the tab presents modally.
    ASSERT_TRUE(driver.selectRow("Display QR Code")) << driver.render();
    settle();
    auto generator = std::dynamic_pointer_cast<CodeGeneratorViewController_iPhone>(tab->modalViewController());
    ASSERT_TRUE(generator);
    // The code as drawn at a level (the default margin, black on white, the screen's scale).
    auto drawnAt = [](int level) {
        return drawQRCode(qrCodeText("http://example.com/plain", 0), level, 4, false, platform::Color::black(),
                          platform::Color::white(), ui::Screen::main().scale())
            ->image;
    };
    ASSERT_TRUE(generator->codeImage());
    EXPECT_TRUE(generator->codeImage()->samePixels(*drawnAt(1)));  // the schema's default: Medium

    ASSERT_TRUE(driver.tap("Settings"));
    settle();
    // The generator's Settings button presents a navigation controller whose top screen reads the
    // Qrcode file in QR mode and has its own title.
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(generator->modalViewController());
    ASSERT_TRUE(nav);
    auto settings = std::dynamic_pointer_cast<SettingsViewController>(nav->topViewController());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->file(), "Qrcode");
    EXPECT_TRUE(settings->qrSettings());
    EXPECT_EQ(settings->title(), "QR Code Settings");
    // The level is chosen on a pushed picker screen; going back must show the choice in the row's
    // summary before Done is tapped.
    ASSERT_TRUE(driver.tap("Error Correction"));
    settle();
    ASSERT_TRUE(driver.tap("High (30%)"));
    settle();
    ASSERT_TRUE(driver.goBack());
    settle();
    EXPECT_TRUE(driver.isShowing("Error Correction: High (30%)")) << driver.render();
    ASSERT_TRUE(driver.tap("Done"));
    settle();

    // Done closes the settings, and the generator stores the level as 3 and redraws at it. The
    // last check makes sure levels 1 and 3 really draw differently; without it the pixel
    // comparison would prove nothing.
    EXPECT_FALSE(generator->modalViewController());
    EXPECT_EQ(UserDefaults::standard().integerForKey(kQRCodeErrorCorrectionLevelKey), 3);
    EXPECT_TRUE(generator->codeImage()->samePixels(*drawnAt(3)));
    EXPECT_FALSE(drawnAt(3)->samePixels(*drawnAt(1)));
}

TEST_F(SettingsInApplicationTest, TheTabletsPopOversShowTheSettingsAndTheInformation) {
    auto d = launchTablet();
    ASSERT_TRUE(d);
    auto mainView = d->detailViewController();
    auto main = std::dynamic_pointer_cast<TabletMainScreen>(mainView);
    ASSERT_TRUE(main);

    // On the tablet the settings come in a pop-over 320 wide, with a navigation controller over
    // the ~ipad variant of the Root file.
    ASSERT_TRUE(driver.tap("Settings"));
    settle();
    auto settingsPopover = main->settingsPopoverController();
    ASSERT_TRUE(settingsPopover && settingsPopover->isPopoverVisible());
    EXPECT_EQ(settingsPopover->popoverContentSize(), (platform::Size{320, 613}));
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(settingsPopover->contentViewController());
    ASSERT_TRUE(nav);
    auto settings = std::dynamic_pointer_cast<SettingsViewController>(nav->topViewController());
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->settingsReader()->path().filename(), "Root~ipad.plist");
    EXPECT_TRUE(driver.isShowing("Camera Scan Mode: Single Scan")) << driver.render();
    // Closing the pop-over after the cloud switch changed rebuilds the store.
    ASSERT_TRUE(driver.setSwitch("Cloud Synchronisation", true));
    // Tapping outside closes the pop-over, and the main screen drops its controller. Because the
    // switch changed, one rebuild is posted.
    ASSERT_TRUE(driver.tapOutsidePopover());
    settle();
    EXPECT_FALSE(settingsPopover->isPopoverVisible());
    EXPECT_FALSE(main->settingsPopoverController());
    EXPECT_EQ(reinits, 1);
    EXPECT_TRUE(d->codeStore().isICloudEnabled());
    ASSERT_TRUE(driver.tap("Settings"));
    settle();
    // Reopening makes a new pop-over controller, so the variable has to be fetched again.
    settingsPopover = main->settingsPopoverController();
    ASSERT_TRUE(settingsPopover && settingsPopover->isPopoverVisible());

    // The information button closes the settings and opens the information.
    ASSERT_TRUE(driver.tap("Info"));
    settle();
    EXPECT_FALSE(settingsPopover->isPopoverVisible());
    EXPECT_FALSE(main->settingsPopoverController());
    auto infoPopover = main->infoPopoverController();
    ASSERT_TRUE(infoPopover && infoPopover->isPopoverVisible());
    EXPECT_EQ(infoPopover->popoverContentSize(), (platform::Size{400, 613}));
    auto info = std::dynamic_pointer_cast<InfoViewController_iPad>(infoPopover->contentViewController());
    ASSERT_TRUE(info);
    EXPECT_EQ(std::dynamic_pointer_cast<ui::ViewController>(info->delegate()), mainView);

    // The feedback mail: a form sheet over the main screen, and the pop-over closes.
    ASSERT_TRUE(driver.tap("Send us your feedback"));
    settle();
    // The mail composer is presented as a form sheet by the main screen and not by the pop-over,
    // which is closed by then.
    auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(mainView->modalViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_FALSE(infoPopover->isPopoverVisible());
    EXPECT_FALSE(main->infoPopoverController());
    ASSERT_TRUE(driver.dismissAlert("OK"));
    ASSERT_TRUE(composer->userSend());
    settle();
    // Sending closes the composer, leaving nothing presented by the main screen.
    EXPECT_FALSE(mainView->modalViewController());

    // The settings' social page closes the settings pop-over before the browser shows.
    ASSERT_TRUE(driver.tap("Settings"));
    settle();
    // Opening the social page from the settings pop-over closes the pop-over, and the browser is
    // presented by the main screen with the same address as on the phone.
    ASSERT_TRUE(driver.selectRow("Tesmora on Facebook"));
    settle();
    EXPECT_FALSE(main->settingsPopoverController());
    auto browser = std::dynamic_pointer_cast<TesmoraWebViewController>(mainView->modalViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->codeValues(), std::vector<std::string>{"https://social.example/tesmora"});
}

TEST_F(SettingsInApplicationTest, TheTabletGeneratorsSettingsPopOverIsSizedToItsRows) {
    auto d = launchApplication(true);
    // The screen is built directly, without being presented. With false and no delegate it has no
    // Done button and no delegate.
    auto screen = d->navigator()->qrCodeSettingsScreen(false, nullptr);
    auto settings = std::dynamic_pointer_cast<SettingsViewController>(screen);
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->showDoneButton());
    EXPECT_FALSE(settings->delegate());
    EXPECT_EQ(settings->file(), "Qrcode");
    // Its pop-over size comes from the controller's own sizing method, and its width matches the
    // 320 of the Root settings pop-over.
    EXPECT_EQ(screen->contentSizeForViewInPopover(), settings->tesmoraContentSizeForViewInPopover());
    EXPECT_EQ(screen->contentSizeForViewInPopover().width, 320);
}

}  // namespace
}  // namespace tesmora::test
