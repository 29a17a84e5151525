// The tablet's navigator and its main screen: the history list's codes go to the main screen's
// one parse operation, the generator is a pane (asking for it shows nothing), and a main screen
// that is gone is asked nothing.
#include <gtest/gtest.h>

#include <memory>

#include "app/TabletNavigator.h"
#include "core/Code.h"
#include "core/CodeStore.h"
#include "platform/data/FetchRequest.h"
#include "tests/support/app/RecordingMainScreen.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

class TabletNavigatorTest : public ScreenTest {
protected:
    bool tablet() const override { return true; }
    std::shared_ptr<Code> store(const std::string& text) {
        EXPECT_TRUE(navigator.codeStore().saveCodeToHistoryWithRawData(text, "URL", text, false));
        platform::data::FetchRequest all(Code::kEntityName);
        auto found = navigator.codeStore().managedObjectContext()->executeFetchRequest(all).valueOr(
            std::vector<std::shared_ptr<platform::data::ManagedObject>>{});
        return found.empty() ? nullptr : Code::from(found.front());
    }

    TabletNavigator navigator{nullptr};
};

TEST_F(TabletNavigatorTest, AStoredCodeGoesToTheMainScreensParseAndTheGeneratorIsAPane) {
    auto main = std::make_shared<RecordingMainScreen>();
    show(main);
    navigator.setMainScreen(main);
    auto code = store("http://example.com/stored");
    ASSERT_TRUE(code);

    navigator.showStoredCodeOnMainScreen(code);
    ASSERT_EQ(main->parsed.size(), 1u);
    EXPECT_EQ(main->parsed[0].text, "http://example.com/stored");
    EXPECT_TRUE(main->parsed[0].storedCode);
    EXPECT_TRUE(main->parsed[0].scanned);
    EXPECT_FALSE(main->parsed[0].batchMode);

    navigator.showGenerator(*main, "http://example.com/stored");
    settle();
    EXPECT_FALSE(main->modalViewController());

    // Once the main screen is gone nothing is asked of it.
    std::weak_ptr<RecordingMainScreen> gone = main;
    show(std::make_shared<platform::ui::ViewController>());
    main.reset();
    settle();
    ASSERT_TRUE(gone.expired());
    navigator.showStoredCodeOnMainScreen(code);
    navigator.showBrowser(*std::make_shared<RecordingMainScreen>(), {CodeContentType::URL, {"http://a.example"}, {}});
    EXPECT_FALSE(navigator.mainScreen());
}

}  // namespace
}  // namespace tesmora::test
