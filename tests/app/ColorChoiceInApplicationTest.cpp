// The colour choice screen as the application's navigator gives it to the generator: modal over
// the phone generator, in the tablet pane's pop-over; Done redraws the code in the chosen colours
// (still read), Cancel leaves the generator and the stored colours alone, and a new generator
// starts from the stored colours.
#include <gtest/gtest.h>

#include "app/PhoneNavigator.h"
#include "app/TabletNavigator.h"
#include "core/Keys.h"
#include "creation/CodeGeneratorViewController_iPad.h"
#include "creation/CodeGeneratorViewController_iPhone.h"
#include "creation/ColorPickerViewController_iPad.h"
#include "creation/ColorPickerViewController_iPhone.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ColorArchive.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Window.h"
#include "tests/support/screens/HostScreen.h"
#include "tests/support/screens/ScreenTest.h"
#include "tests/support/symbols/SymbolPictures.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
using platform::Color;

// The screen the generator is shown over.
class PhoneColorChoiceInApplicationTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        platform::UserDefaults::standard().setInteger(kQRCodeMarginKey, 4);  // the settings' default
    }
    std::shared_ptr<CodeGeneratorViewController_iPhone> openGenerator(const std::string& code) {
        navigator->showGenerator(*host, code);
        settle();
        return std::dynamic_pointer_cast<CodeGeneratorViewController_iPhone>(host->modalViewController());
    }

    std::shared_ptr<AppNavigator> navigator = std::make_shared<PhoneNavigator>(nullptr);
    std::shared_ptr<HostScreen> host = std::make_shared<HostScreen>();
};

TEST_F(PhoneColorChoiceInApplicationTest, ColoursChosenWithTheWheelAndTheSliderRedrawTheCode) {
    showInNavigation(host);
    auto generator = openGenerator("http://example.com/in colour");
    ASSERT_TRUE(generator);

    ASSERT_TRUE(driver.tap("Colors"));
    settle();
    auto colors = std::dynamic_pointer_cast<ColorPickerViewController_iPhone>(generator->modalViewController());
    ASSERT_TRUE(colors) << driver.render();
    EXPECT_TRUE(driver.isShowing("Background: #FFFFFF")) << driver.render();
    EXPECT_TRUE(driver.isShowing("Foreground: #000000"));

    // A light yellow-green background: the wheel half way to the rim at 90°, full brightness.
    ASSERT_TRUE(driver.drag("Color Wheel", {102, 102}, {102, 52}));
    EXPECT_TRUE(driver.isShowing("Background: #BFFF80")) << driver.render();
    // A dark red foreground: the rim at 0°, then the slider down to 40 %.
    ASSERT_TRUE(driver.selectSegment("Foreground"));
    ASSERT_TRUE(driver.drag("Color Wheel", {150, 102}, {202, 102}));
    ASSERT_TRUE(driver.setSlider("Brightness", 0.4));
    EXPECT_TRUE(driver.isShowing("Foreground: #660000")) << driver.render();
    EXPECT_FALSE(driver.isShowing("[Warning]"));

    ASSERT_TRUE(driver.tap("Done"));
    settle();
    EXPECT_FALSE(generator->modalViewController());
    EXPECT_EQ(platform::hexString(generator->foregroundColor()), "660000");
    EXPECT_EQ(platform::hexString(generator->backgroundColor()), "BFFF80");
    EXPECT_EQ(generator->codeScreen()->view()->backgroundColor(), generator->backgroundColor());
    EXPECT_NE(generator->codeVector().find("fill=\"#660000\""), std::string::npos);
    EXPECT_EQ(readSymbol(*generator->codeImage()), "http://example.com/in colour");

    // Cancel after a change: the generator and the stored colours stay.
    const auto stored = platform::UserDefaults::standard().dataForKey(kForegroundColorKey);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(driver.tap("Colors"));
    settle();
    ASSERT_TRUE(driver.tap("Black"));
    ASSERT_TRUE(driver.tap("Cancel"));
    settle();
    EXPECT_FALSE(generator->modalViewController());
    EXPECT_EQ(platform::hexString(generator->backgroundColor()), "BFFF80");
    EXPECT_EQ(platform::UserDefaults::standard().dataForKey(kForegroundColorKey), stored);

    // The next generator draws in the stored colours.
    ASSERT_TRUE(driver.tap("Close"));
    settle();
    auto next = openGenerator("next");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->foregroundColor(), generator->foregroundColor());
    EXPECT_EQ(next->backgroundColor(), generator->backgroundColor());
    EXPECT_EQ(readSymbol(*next->codeImage()), "next");
}

class TabletColorChoiceInApplicationTest : public ScreenTest {
protected:
    bool tablet() const override { return true; }
    void SetUp() override {
        ScreenTest::SetUp();
        platform::UserDefaults::standard().setInteger(kQRCodeMarginKey, 4);  // the settings' default
    }
    class NoHost : public CodeGeneratorDelegate {
    public:
        void codeGeneratorSetCodeDisplayRect(const platform::Rect&) override {}
        void codeGeneratorFullScreenCodeViewRequestedWithCopyOfImage(std::shared_ptr<platform::Image>) override {}
    };

    std::shared_ptr<AppNavigator> navigator = std::make_shared<TabletNavigator>(nullptr);
    std::shared_ptr<NoHost> paneHost = std::make_shared<NoHost>();
};

TEST_F(TabletColorChoiceInApplicationTest, TheColourPopoverHoldsTheTabletScreenAndItsAnswerClosesIt) {
    auto mainScreen = std::make_shared<ui::ViewController>();
    show(mainScreen);
    // As the main screen shows a pane: in its view, slid into sight.
    auto pane = std::make_shared<CodeGeneratorViewController_iPad>(navigator);
    pane->setDelegate(paneHost);
    pane->setCode("tablet colours");
    pane->setInterfaceOrientation(ui::InterfaceOrientation::Portrait);
    mainScreen->view()->addSubview(pane->view());
    auto frame = pane->view()->frame();
    frame.origin.x = 0;
    pane->view()->setFrame(frame);
    settle();

    ASSERT_TRUE(driver.tap("Colors"));
    settle();
    ASSERT_TRUE(pane->popoverController());
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(pane->popoverController()->contentViewController());
    ASSERT_TRUE(nav);
    auto colors = std::dynamic_pointer_cast<ColorPickerViewController_iPad>(nav->topViewController());
    ASSERT_TRUE(colors);
    const std::string text = driver.render();
    for (const char* line : {"[Cancel]  Colors  [Done]", "Color: #FFFFFF", "*Background* | Foreground", "[Reset]"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // A tap outside leaves it open; Cancel closes it with nothing changed.
    driver.tapOutsidePopover();
    EXPECT_TRUE(pane->popoverController());
    ASSERT_TRUE(driver.tap("Cyan"));
    ASSERT_TRUE(driver.tap("Cancel"));
    settle();
    EXPECT_FALSE(pane->popoverController());
    EXPECT_EQ(pane->backgroundColor(), Color::white());
    EXPECT_FALSE(platform::UserDefaults::standard().dataForKey(kBackgroundColorKey));

    // Done: the pane draws in the new colours and the pop-over closes.
    ASSERT_TRUE(driver.tap("Colors"));
    settle();
    ASSERT_TRUE(driver.selectSegment("Foreground"));
    ASSERT_TRUE(driver.tap("Blue"));
    ASSERT_TRUE(driver.tap("Done"));
    settle();
    EXPECT_FALSE(pane->popoverController());
    EXPECT_TRUE(window->visiblePopovers().empty());
    EXPECT_EQ(pane->foregroundColor(), Color(0, 0, 1));
    EXPECT_EQ(platform::colorForKey(platform::UserDefaults::standard(), kForegroundColorKey), Color(0, 0, 1));
    EXPECT_NE(pane->codeVector().find("fill=\"#0000FF\""), std::string::npos);
    EXPECT_EQ(readSymbol(*pane->codeImage()), "tablet colours");
}

}  // namespace
}  // namespace tesmora::test
