// The tablet main screen's hand-offs inside the application, driven as a user drives them: a
// decrypted text goes through the main screen's parse operation into its panes and never into the
// history; a code made in the Create pane closes the history list's open row menu first.
#include <gtest/gtest.h>

#include <string>

#include "app/TesmoraAppDelegate_iPad.h"
#include "core/Code.h"
#include "creation/CodeGeneratorViewController_iPad.h"
#include "detail/CodeDetailViewController.h"
#include "history/HistoryViewCell.h"
#include "history/HistoryViewController_iPad.h"
#include "parsing/TesmoraCrypt.h"
#include "platform/data/FetchRequest.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Driver.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
#include "tablet/ScanViewController_iPad.h"
#include "tests/support/app/ApplicationTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;

class TabletHandOffsInApplicationTest : public ApplicationTest {
protected:
    bool tablet() const override { return true; }
    void SetUp() override {
        ApplicationTest::SetUp();
        d = launchTablet();
        ASSERT_TRUE(d);
        main = std::dynamic_pointer_cast<ScanViewController_iPad>(d->detailViewController());
        ASSERT_TRUE(main);
        history = std::dynamic_pointer_cast<HistoryViewController_iPad>(d->rootViewController());
        ASSERT_TRUE(history);
    }
    // The raw texts in the store, newest first.
    std::vector<std::string> storedTexts() {
        platform::data::FetchRequest request(Code::kEntityName);
        request.sortDescriptors = {{"time", false}};
        std::vector<std::string> out;
        for (auto& o : d->managedObjectContext()->executeFetchRequest(request).value())
            if (auto code = Code::from(o)) out.push_back(code->rawData().value_or(""));
        return out;
    }

    std::shared_ptr<TesmoraAppDelegate_iPad> d;
    std::shared_ptr<ScanViewController_iPad> main;
    std::shared_ptr<HistoryViewController_iPad> history;
};

TEST_F(TabletHandOffsInApplicationTest, ADecryptedTextIsShownInThePanesAndNotStored) {
    const auto cipher = TesmoraCrypt::desEncryptStringToBase64String("MEET AT PIER 4", "harbour");
    ASSERT_TRUE(cipher);
    const std::string encrypted = "ENC:" + *cipher;
    d->saveCodeToHistoryWithRawData(encrypted, "Encrypted Text", "Encrypted", true);
    settle();
    ASSERT_TRUE(driver.tap("History"));
    settle();
    ASSERT_TRUE(driver.selectRow("Encrypted")) << driver.render();
    settle();
    auto locked = std::dynamic_pointer_cast<CodeDetailViewController>(main->detailViewController());
    ASSERT_TRUE(locked);

    ASSERT_TRUE(driver.selectRow("Decrypt")) << driver.render();
    ASSERT_TRUE(driver.typeIntoAlert("harbour"));
    ASSERT_TRUE(driver.dismissAlert("OK"));
    settle();
    // A new detail pane and generator pane for the text, as for a scanned code.
    auto opened = std::dynamic_pointer_cast<CodeDetailViewController>(main->detailViewController());
    ASSERT_TRUE(opened);
    EXPECT_NE(opened, locked);
    EXPECT_EQ(opened->codeValues().at(0), "MEET AT PIER 4");
    ASSERT_TRUE(main->generatorViewController());
    EXPECT_EQ(main->generatorViewController()->code(), "MEET AT PIER 4");
    EXPECT_TRUE(driver.isShowing("MEET AT PIER 4"));
    // The secret never reaches the history in the clear.
    EXPECT_EQ(storedTexts(), std::vector<std::string>{encrypted});
}

TEST_F(TabletHandOffsInApplicationTest, ACodeMadeInTheCreatePaneClosesTheOpenRowMenuFirst) {
    d->saveCodeToHistoryWithRawData("Older note", "Text", "Older note", true);
    settle();
    // Beside the main screen: the list's first menu has shown itself as it appeared.
    ASSERT_TRUE(driver.rotate(ui::InterfaceOrientation::LandscapeLeft));
    settle();
    ASSERT_TRUE(driver.swipeRow("Older note"));
    settle();
    auto cell = history->sideSwipeCell();
    ASSERT_TRUE(cell) << driver.render();
    ASSERT_TRUE(history->sideSwipeView()->superview());

    ASSERT_TRUE(driver.tap("Create"));
    settle();
    ASSERT_TRUE(driver.selectRow("Text")) << driver.render();
    settle();
    ASSERT_TRUE(driver.typeText("Fresh note"));
    ASSERT_TRUE(driver.tap("Create", *main->modalViewController()->view())) << driver.render();
    settle();
    // The menu closed at once (nothing stored for the row), and then the code was made.
    EXPECT_FALSE(history->sideSwipeCell());
    EXPECT_FALSE(history->sideSwipeView()->superview());
    EXPECT_EQ(cell->mainView()->frame().x(), 0);
    EXPECT_FALSE(driver.isShowing("[Star]")) << driver.render();
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"Fresh note", "Older note"}));
    ASSERT_TRUE(main->generatorViewController());
    EXPECT_EQ(main->generatorViewController()->code(), "Fresh note");
}

}  // namespace
}  // namespace tesmora::test
