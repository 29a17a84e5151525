/*
 * Tests text fields, the keyboard and the search display, mostly through the driver that types,
 * selects, deletes and renders. FieldLog records each delegate question in order, refuses the
 * string "#", refuses to end editing when allowEnd is false, and resigns the field on return. The
 * fixture places a field with placeholder "Title" in a plain controller's view and records the
 * keyboard will-show and will-hide notifications as strings, removing its observers in TearDown
 * before the base teardown runs. SearchList serves both its own table and the search results
 * table, telling them apart by comparing the asking table with its own.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Notification.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Containers.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TextInput.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

struct FieldLog : TextFieldDelegate {
    std::vector<std::string> events;
    bool allowEnd = true;
    bool textFieldShouldBeginEditing(TextField&) override {
        events.push_back("shouldBegin");
        return true;
    }
    void textFieldDidBeginEditing(TextField&) override { events.push_back("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override {
        events.push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(TextField&) override { events.push_back("didEnd"); }
    bool textFieldShouldChangeCharacters(TextField&, TextRange r, const std::string& s) override {
        // Ranges are in UTF-16 units, so after "a" and the two-unit emoji the next insertion point
        // is 3.
        events.push_back("change " + std::to_string(r.location) + "+" + std::to_string(r.length) + " '" + s + "'");
        // A refused change leaves the text as it was, which is why "b" is then asked for at 3
        // again.
        return s != "#";  // refuses '#'
    }
    bool textFieldShouldReturn(TextField& f) override {
        events.push_back("return");
        // Resigning here makes return end editing, hiding the keyboard and sending didEnd.
        f.resignFirstResponder();
        return true;
    }
};

class TextInputTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        field = std::make_shared<TextField>(Rect{10, 10, 300, 31});
        field->setPlaceholder("Title");
        field->setDelegate(log);
        root->view()->addSubview(field);
        window->setRootViewController(root);
        auto& nc = NotificationCenter::defaultCenter();
        // Both observers are registered under this, so one removeObserver(this) in TearDown drops
        // them.
        nc.addObserver(this, kKeyboardWillShowNotification, nullptr, [this](const Notification& n) {
            keyboard.push_back("willShow " + n.userInfo.at(kKeyboardFrameEndUserInfoKey).asString());
        });
        nc.addObserver(this, kKeyboardWillHideNotification, nullptr, [this](const Notification& n) {
            keyboard.push_back(
                "willHide " +
                std::to_string(n.userInfo.at(kKeyboardAnimationDurationUserInfoKey).asReal()).substr(0, 4));
        });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(this);
        UiTest::TearDown();
    }
    std::shared_ptr<ViewController> root;
    std::shared_ptr<TextField> field;
    std::shared_ptr<FieldLog> log = std::make_shared<FieldLog>();
    std::vector<std::string> keyboard;
};

TEST_F(TextInputTest, TypingAsksForEachCharacterInUtf16Units) {
    int changed = 0;
    field->addTarget([&] { ++changed; }, ControlEvent::EditingChanged);
    ASSERT_TRUE(driver.typeText("Title", "a😀#b"));
    EXPECT_EQ(field->text(), "a😀b");
    EXPECT_EQ(log->events, (std::vector<std::string>{"shouldBegin", "didBegin", "change 0+0 'a'", "change 1+0 '😀'",
                                                     "change 3+0 '#'", "change 3+0 'b'"}));
    // Only accepted changes fire EditingChanged: "a", the emoji and "b", not the refused "#".
    EXPECT_EQ(changed, 3);
    ASSERT_TRUE(driver.deleteBackward());
    // The first backspace removes "b"; the second removes the emoji's two units in one change at
    // 1+2.
    ASSERT_TRUE(driver.deleteBackward());
    EXPECT_EQ(field->text(), "a");
    EXPECT_EQ(log->events.back(), "change 1+2 ''");  // the pair goes as one
}

TEST_F(TextInputTest, TypingAndBackspaceWorkAtTheSelection) {
    ASSERT_TRUE(driver.typeText("Title", "harbour"));
    // Selects from unit 1 for 3 units; the rendering brackets the selection inside the field's
    // braces.
    ASSERT_TRUE(driver.selectText(1, 3));  // "arb"
    EXPECT_NE(driver.render().find("{h[arb]our}"), std::string::npos) << driver.render();
    ASSERT_TRUE(driver.typeText("E"));
    EXPECT_EQ(field->text(), "hEour");
    // Typing replaces the whole selection, then the caret sits after "E" at 2 with nothing
    // selected.
    EXPECT_EQ(log->events.back(), "change 1+3 'E'");
    EXPECT_EQ(field->selectedTextRange(), (TextRange{2, 0}));
    EXPECT_NE(driver.render().find("{hE|our}"), std::string::npos);
    // First "E" goes (1+1), then "h" (0+1), leaving "our" with the caret at 0.
    ASSERT_TRUE(driver.deleteBackward(2));  // the caret's character, then the one before
    EXPECT_EQ(field->text(), "our");
    EXPECT_EQ(log->events.back(), "change 0+1 ''");
    ASSERT_TRUE(driver.deleteBackward());  // nothing before the caret: nothing asked
    // The last event is unchanged because no question was asked.
    EXPECT_EQ(log->events.back(), "change 0+1 ''");
    ASSERT_TRUE(driver.selectText(0, 99));  // clamped to the text
    EXPECT_EQ(field->selectedTextRange(), (TextRange{0, 3}));
    ASSERT_TRUE(driver.deleteBackward());
    EXPECT_EQ(field->text(), "");
    // With the text empty the placeholder is shown in parentheses before the caret.
    EXPECT_NE(driver.render().find("{(Title)|}"), std::string::npos) << driver.render();
}

TEST_F(TextInputTest, TheDelegateLimitsTheNumberOfCharacters) {
    // At most 5 UTF-16 units, decided from the range and the replacement.
    struct Limit : TextFieldDelegate {
        bool textFieldShouldChangeCharacters(TextField& f, TextRange r, const std::string& s) override {
            // New length = current length − replaced units + inserted units, e.g. "abcd" then the
            // emoji gives 4 − 0 + 2 = 6, refused, and "e" gives 5, accepted.
            return utf16Length(f.text()) - r.length + utf16Length(s) <= 5;
        }
    };
    auto limit = std::make_shared<Limit>();
    field->setDelegate(limit);
    auto r = driver.typeText("Title", "abcd😀e");
    EXPECT_EQ(field->text(), "abcde");  // the pair did not fit after "abcd"; "e" did
    // The driver's result counts the refused characters in its message.
    EXPECT_EQ(r.message, "1 characters were refused by the field");
    ASSERT_TRUE(driver.selectText(0, 2));
    // Replacing "ab" (2 units) by the emoji (2 units) keeps the length at 5, so it is allowed.
    ASSERT_TRUE(driver.typeText("😀"));  // replaces two units by two
    EXPECT_EQ(field->text(), "😀cde");
    // 5 + 1 = 6 is over the limit, so "x" is refused and the text stays.
    ASSERT_TRUE(driver.typeText("x"));  // full
    EXPECT_EQ(field->text(), "😀cde");
}

TEST_F(TextInputTest, TheReturnKeyMovesTheFirstResponderToTheNextField) {
    auto second = std::make_shared<TextField>(Rect{10, 50, 300, 31});
    second->setPlaceholder("Text");
    second->setKeyboardType(KeyboardType::URL);
    root->view()->addSubview(second);
    field->setReturnKeyType(ReturnKeyType::Next);
    // The newline in the typed text presses return; this target moves the first responder, so the
    // rest of the text goes into the second field.
    field->addTarget([&] { second->becomeFirstResponder(); }, ControlEvent::EditingDidEndOnExit);
    ASSERT_TRUE(driver.typeText("Title", "Pier\nhttp://x"));
    EXPECT_EQ(field->text(), "Pier");
    EXPECT_EQ(second->text(), "http://x");
    EXPECT_TRUE(second->isFirstResponder());
    EXPECT_EQ(second->traits().keyboardType, KeyboardType::URL);
    // The keyboard stays up because a field is still first responder, now with the URL keyboard.
    EXPECT_TRUE(window->isKeyboardVisible());
}

TEST_F(TextInputTest, KeyboardFollowsTheFirstResponder) {
    ASSERT_TRUE(driver.tap("Title"));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(window->isKeyboardVisible());
    EXPECT_EQ(window->keyboardFrame(), (Rect{0, 264, 320, 216}));
    EXPECT_NE(driver.render().find("{(Title)|}\n[keyboard]"), std::string::npos) << driver.render();
    // FieldLog's return handler resigns the field, so the keyboard hides and both notifications
    // arrive in order.
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(window->isKeyboardVisible());
    EXPECT_EQ(keyboard, (std::vector<std::string>{"willShow {{0, 264}, {320, 216}}", "willHide 0.25"}));
    EXPECT_EQ(log->events.back(), "didEnd");
}

TEST_F(TextInputTest, ARefusedEndKeepsEditing) {
    ASSERT_TRUE(field->becomeFirstResponder());
    log->allowEnd = false;
    // The delegate's refusal keeps the field first responder, and the driver cannot dismiss the
    // keyboard either.
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_FALSE(driver.dismissKeyboard());
    log->allowEnd = true;
    EXPECT_TRUE(driver.dismissKeyboard());
}

TEST_F(TextInputTest, FieldOffScreenCannotEdit) {
    // A field in no window cannot become first responder, and a disabled one cannot be tapped.
    auto loose = std::make_shared<TextField>();
    EXPECT_FALSE(loose->becomeFirstResponder());
    field->setEnabled(false);
    EXPECT_FALSE(driver.tap("Title"));
}

// A list with a search display whose results are the items containing the text.
class SearchList : public TableViewController, public SearchDisplayDelegate {
public:
    std::vector<std::string> items{"Wi-Fi Network", "Contact Card", "URL"};
    std::vector<std::string> results;
    std::shared_ptr<SearchDisplayController> search;
    std::vector<std::string> log;
    // The search bar is the table's header; the controller is itself the delegate, data source and
    // table delegate of the search display.
    void viewDidLoad() override {
        setTitle("History");
        auto bar = std::make_shared<SearchBar>(Rect{0, 0, 320, 44});
        tableView()->setTableHeaderView(bar);
        // shared_from_this needs the controller to be owned by a shared_ptr already, as it is in
        // the tests below.
        search = SearchDisplayController::make(bar, shared_from_this());
        search->setDelegate(sharedAs<SearchDisplayDelegate>());
        search->setSearchResultsDataSource(sharedAs<TableViewDataSource>());
        search->setSearchResultsDelegate(sharedAs<TableViewDelegate>());
    }
    int numberOfRowsInSection(TableView& t, int) override {
        // The table passed in selects which vector is counted: the own table shows items, the
        // results table shows results.
        return static_cast<int>((&t == tableView().get() ? items : results).size());
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
        auto c = std::make_shared<TableViewCell>();
        c->textLabel()->setText((&t == tableView().get() ? items : results)[static_cast<std::size_t>(ip.row)]);
        return c;
    }
    bool shouldReloadTableForSearchString(SearchDisplayController&, const std::string& text) override {
        results.clear();
        for (auto& i : items)
            if (toLowerAscii(i).find(toLowerAscii(text)) != std::string::npos) results.push_back(i);
        return true;
    }
    void didSelectRowAtIndexPath(TableView& t, const IndexPath& ip) override {
        log.push_back(std::string(&t == tableView().get() ? "main " : "search ") + std::to_string(ip.row));
        // Any pick ends the search at once, bringing the main table back.
        search->setActive(false, false);
    }
    static std::string toLowerAscii(std::string s) {
        // The cast to unsigned char keeps characters above 127 from reaching tolower as negative
        // values; only ASCII letters change case.
        for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
};

TEST_F(UiTest, SearchDisplayShowsItsResultsWhileActive) {
    auto list = std::make_shared<SearchList>();
    window->setRootViewController(NavigationController::withRoot(list));
    ASSERT_TRUE(driver.typeText("Search", "card"));
    EXPECT_TRUE(list->search->isActive());
    std::string screen = driver.render();
    // While active, the bar shows the text and a Cancel button, and only the results are listed.
    EXPECT_NE(screen.find("Search: {card|} [Cancel]\nContact Card\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Wi-Fi Network"), std::string::npos);
    ASSERT_TRUE(driver.selectRow("Contact Card"));
    // "search 0" is row 0 of the results table, not of the main list.
    EXPECT_EQ(list->log, (std::vector<std::string>{"search 0"}));
    EXPECT_FALSE(list->search->isActive());
    EXPECT_NE(driver.render().find("Wi-Fi Network"), std::string::npos);
    EXPECT_FALSE(window->isKeyboardVisible());
}

TEST_F(UiTest, TheSearchBarsCancelButtonCanBeTappedWhileItShows) {
    auto list = std::make_shared<SearchList>();
    window->setRootViewController(NavigationController::withRoot(list));
    // Cancel is not shown before the search starts, so the tap fails.
    EXPECT_FALSE(driver.tap("Cancel"));  // not shown before the search starts
    ASSERT_TRUE(driver.typeText("Search", "card"));
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_FALSE(list->search->isActive());
    EXPECT_FALSE(window->isKeyboardVisible());
    EXPECT_NE(driver.render().find("Wi-Fi Network"), std::string::npos);
}

}  // namespace
}  // namespace platform::ui::test
