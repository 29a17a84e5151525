// The source sheets of the Create list as every device has them, through a list that records
// where its device would show things (the tablet's pane shows them at the row, in pop-overs and
// form sheets): a sheet closed for a while keeps its state, each answer clears both flags and
// opens its screen, and a sheet that cannot be shown leaves no flag behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "creation/CreateCalendarViewController.h"
#include "creation/CreateDetailViewController.h"
#include "creation/CreateViewController.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Dialogs.h"
#include "tests/support/screens/RecordingNavigator.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
using T = CodeContentType;
using Source = CreateViewController::SourceScreen;

// The base list's device hooks are overridden only to record: editors, source screens, sheets and
// event texts go into vectors instead of onto the screen, so the tests check what the shared code
// decides without any presentation.
class RecordingCreateList : public CreateViewController {
public:
    explicit RecordingCreateList(std::shared_ptr<Navigator> navigator) : CreateViewController(std::move(navigator)) {
        setIsIPad(true);
    }
    struct Shown {
        Source which;
        std::shared_ptr<ui::ViewController> screen;
    };
    // Each screen the base class would present, with the source it was opened for, in order.
    std::vector<Shown> screens;
    std::vector<std::shared_ptr<ui::ActionSheet>> sheets;
    std::vector<T> editors;
    std::vector<std::string> eventTexts;
    // When false, presentSourceSheet stores nothing and reports failure, standing for a device
    // that cannot show the sheet.
    bool sheetsShow = true;

protected:
    std::shared_ptr<CreateDetailViewController> openEditor(CodeContentType kind) override {
        editors.push_back(kind);
        // No editor is returned; the tests only read the editors vector.
        return nullptr;
    }
    void presentSourceScreen(const std::shared_ptr<ui::ViewController>& screen, SourceScreen which) override {
        screens.push_back({which, screen});
    }
    bool presentSourceSheet(const std::shared_ptr<ui::ActionSheet>& sheet, bool /*contact*/) override {
        sheets.push_back(sheet);
        if (sheetsShow) setContactActionSheet(sheet);  // the tablet keeps it to show it again
        // The return value tells the base class whether the sheet appeared; false is expected to
        // leave no flag set.
        return sheetsShow;
    }
    void eventTextChosen(const std::string& text) override { eventTexts.push_back(text); }
    // The device's title for the new-contact button; the new-contact test checks that the form
    // carries it.
    std::string newContactDoneTitle() const override { return "Create"; }
};

class CreateSourcesTest : public ScreenTest {
protected:
    bool tablet() const override { return true; }
    void SetUp() override {
        ScreenTest::SetUp();
        navigator = std::make_shared<RecordingNavigator>();
        list = std::make_shared<RecordingCreateList>(navigator);
        list->setTimeZone("UTC");
        show(list);
    }
    void TearDown() override {
        list.reset();
        navigator.reset();
        ScreenTest::TearDown();
    }
    bool noFlags() const { return !list->displayingContactActionSheet() && !list->displayingEventActionSheet(); }

    std::shared_ptr<RecordingNavigator> navigator;
    std::shared_ptr<RecordingCreateList> list;
};

TEST_F(CreateSourcesTest, ASheetClosedForAWhileKeepsItsStateAndItsAnswerClearsIt) {
    // A true argument asks for the contact sheet.
    list->showSourceSheet(true);
    ASSERT_EQ(list->sheets.size(), 1u);
    const auto& sheet = list->sheets[0];
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Select from Address Book");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Create New");
    EXPECT_TRUE(list->displayingContactActionSheet());

    // The temporary index keeps the flag and the stored sheet, and opens nothing, so the same
    // sheet can be answered later.
    list->actionSheetDidDismissWithButtonIndex(CreateViewController::kTemporaryCloseButtonIndex);
    EXPECT_TRUE(list->displayingContactActionSheet());
    EXPECT_EQ(list->contactActionSheet(), sheet);
    EXPECT_TRUE(list->screens.empty());

    // A real answer afterwards (index 0, the address book) clears both flags and the stored sheet,
    // and opens the picker.
    list->actionSheetDidDismissWithButtonIndex(0);
    EXPECT_TRUE(noFlags());
    EXPECT_FALSE(list->contactActionSheet());
    ASSERT_EQ(list->screens.size(), 1u);
    EXPECT_EQ(list->screens[0].which, Source::AddressBook);
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::people::PeoplePickerNavigationController>(list->screens[0].screen));
}

TEST_F(CreateSourcesTest, EachButtonOfTheTwoSheetsOpensItsScreen) {
    struct Case {
        bool contact;
        int button;
        std::vector<Source> screens;
        std::vector<T> editors;
    } cases[] = {
        {true, 1, {Source::NewContact}, {}},
        {false, 0, {Source::Calendar}, {}},
        {false, 1, {}, {T::Event}},
        {true, 2, {}, {}},  // Cancel
        {false, 2, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.contact ? "contact" : "event") + " button " + std::to_string(c.button));
        // The vectors are cleared on each pass, so each case is compared only with what its own
        // answer opened.
        list->screens.clear();
        list->editors.clear();
        list->showSourceSheet(c.contact);
        list->actionSheetDidDismissWithButtonIndex(c.button);
        EXPECT_TRUE(noFlags());
        std::vector<Source> shown;
        for (const auto& s : list->screens) shown.push_back(s.which);
        EXPECT_EQ(shown, c.screens);
        EXPECT_EQ(list->editors, c.editors);
    }
}

TEST_F(CreateSourcesTest, TheNewContactEndsWithTheDevicesButtonAndTheCalendarListsForTheList) {
    list->showSourceSheet(true);
    list->actionSheetDidDismissWithButtonIndex(1);
    ASSERT_EQ(list->screens.size(), 1u);
    auto form = std::dynamic_pointer_cast<platform::people::NewPersonViewController>(list->screens[0].screen);
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(form->navigationItem()->rightBarButtonItem()->title(), "Create");
    // The form writes into the list's own address book, compared by pointer.
    EXPECT_EQ(form->addressBook(), list->addressBook());

    // The second screen goes to index 1, after the new-contact form still recorded at index 0.
    list->showSourceSheet(false);
    list->actionSheetDidDismissWithButtonIndex(0);
    ASSERT_EQ(list->screens.size(), 2u);
    auto month = std::dynamic_pointer_cast<CreateMonthCalendarViewController>(list->screens[1].screen);
    ASSERT_TRUE(month);
    // The month calendar shares the list's data source object.
    EXPECT_EQ(month->dataSource(), list->calendarDataSource());
}

TEST_F(CreateSourcesTest, ASheetThatIsNotShownLeavesNoFlagAndAnotherKindClearsAStaleOne) {
    // With showing refused, asking for the sheet leaves both flags clear.
    list->sheetsShow = false;
    list->showSourceSheet(true);
    EXPECT_TRUE(noFlags());

    // A contact sheet dropped without an answer (as on entering the background) leaves its
    // flag; the event sheet opened next answers as an event sheet.
    list->sheetsShow = true;
    list->showSourceSheet(true);
    list->actionSheetDidDismissWithButtonIndex(CreateViewController::kTemporaryCloseButtonIndex);
    list->setContactActionSheet(nullptr);
    // The event sheet clears the stale contact flag and sets the event flag.
    list->showSourceSheet(false);
    EXPECT_FALSE(list->displayingContactActionSheet());
    EXPECT_TRUE(list->displayingEventActionSheet());
    // Index 1 on the event sheet is "Create New", so an Event editor is asked for and no source
    // screen opens.
    list->actionSheetDidDismissWithButtonIndex(1);
    EXPECT_EQ(list->editors, std::vector<T>{T::Event});
    EXPECT_TRUE(list->screens.empty());
}

}  // namespace
}  // namespace tesmora::test
