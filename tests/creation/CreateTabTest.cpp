// The phone's Create tab with a recording navigator: the list of kinds, the editors it opens, the
// contact and event sources (address book, new contact, calendar), the previews with their
// "Create" button, the store's rule for created codes, the pickers it presents for the editors,
// and what it closes on entering the background.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "creation/CreateCalendarViewController.h"
#include "creation/CreateContactViewController.h"
#include "creation/CreateDetailViewController_iPhone.h"
#include "creation/CreateViewController_iPhone.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/people/AddressBook.h"
#include "platform/people/EventStore.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Window.h"
#include "tests/creation/CreateTestSupport.h"
#include "tests/support/screens/RecordingNavigator.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
namespace people = platform::people;
using T = CodeContentType;

class CreateTabTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        navigator = std::make_shared<RecordingNavigator>();
        tab = std::make_shared<CreateViewController_iPhone>(navigator);
        tab->setTimeZone("UTC");
        // The list is the root of a navigation stack, so the editors and previews are pushed onto
        // it and top() reads them.
        nav = ui::NavigationController::withRoot(tab);
        auto tabs = phoneTab(nav);
        navigator->setTabBar(tabs->tabBar());
        // The stack is shown inside the phone's tab container built by phoneTab.
        show(tabs);
    }
    void TearDown() override {
        nav.reset();
        tab.reset();
        navigator.reset();
        ScreenTest::TearDown();
    }
    std::shared_ptr<ui::ViewController> top() { return nav->topViewController(); }
    // Taps the row of a kind (by its place: the driver prefers a visible row that holds the title
    // to one further down that shows it exactly).
    ::testing::AssertionResult selectKind(const std::string& title) {
        // createKindRows gives the kinds in list order; the matching row is then tapped by its
        // section and row indexes rather than by its title.
        const auto& sections = createKindRows();
        for (std::size_t s = 0; s < sections.size(); ++s)
            for (std::size_t r = 0; r < sections[s].size(); ++r)
                if (title == sections[s][r].title) {
                    // The row index is passed before the section index.
                    auto done = driver.selectRowAtIndex(static_cast<int>(r), static_cast<int>(s));
                    // A failed tap returns the driver's message and does not settle.
                    if (!done) return ::testing::AssertionFailure() << done.message;
                    settle();
                    return ::testing::AssertionSuccess();
                }
        return ::testing::AssertionFailure() << "no kind " << title;
    }
    // Gives null when the top screen is not an editor.
    std::shared_ptr<CreateDetailViewController> editorOnTop() {
        return std::dynamic_pointer_cast<CreateDetailViewController>(top());
    }
    // Opens the kind's row, types into the entries and asks for the preview.
    void preview(const std::string& row, const std::vector<std::pair<std::string, std::string>>& typing) {
        ASSERT_TRUE(selectKind(row)) << driver.render();
        // An ASSERT inside this helper returns only from the helper, so callers check what it
        // produced before going on.
        for (const auto& [entry, text] : typing) ASSERT_TRUE(driver.typeText(entry, text)) << driver.render();
        ASSERT_TRUE(driver.tap("Preview Content")) << driver.render();
        settle();
    }
    void tapCreate() {
        ASSERT_TRUE(driver.tap("Create")) << driver.render();
        settle();
    }

    std::shared_ptr<RecordingNavigator> navigator;
    std::shared_ptr<CreateViewController_iPhone> tab;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(CreateTabTest, TheListOffersThirteenKindsInFourSections) {
    auto table = tab->tableView();
    EXPECT_EQ(tab->title(), "Select Type");
    // Thirteen kinds in all: 4 + 4 + 3 + 2.
    ASSERT_EQ(table->numberOfSections(), 4);
    const std::vector<std::vector<std::string>> titles = {
        {"URL", "Location", "Contact Card", "Event"},
        {"Phone Call", "Text Message", "Email", "Tweet"},
        {"Wi-Fi Network", "iTunes App URL", "Foursquare Venue URL"},
        {"Text", "Clipboard Contents"},
    };
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(table->numberOfRowsInSection(s), static_cast<int>(titles[s].size()));
        for (int r = 0; r < table->numberOfRowsInSection(s); ++r) {
            auto cell = table->cellForRowAtIndexPath({s, r});
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->textLabel()->text(), titles[s][r]);
            // Every row has a disclosure indicator, gray selection and an image; the image check
            // streams the title so a failure names the row.
            EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
            EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::Gray);
            EXPECT_TRUE(cell->imageView()->image()) << titles[s][r];
        }
    }
}

TEST_F(CreateTabTest, AKindOpensItsEditorWithPreviewContent) {
    // Eleven rows; Contact Card and Event are left out because they open source sheets.
    const std::vector<std::pair<std::string, T>> rows = {
        {"URL", T::URL},
        {"Location", T::Location},
        {"Phone Call", T::PhoneCall},
        {"Text Message", T::TextMessage},
        {"Email", T::Email},
        {"Tweet", T::Tweet},
        {"Wi-Fi Network", T::WiFiNetwork},
        {"iTunes App URL", T::iTunesURL},
        {"Foursquare Venue URL", T::FoursquareVenueWebURL},
        {"Text", T::Text},
        {"Clipboard Contents", T::ClipboardContents},
    };
    for (const auto& [row, kind] : rows) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(selectKind(row)) << driver.render();
        auto editor = std::dynamic_pointer_cast<CreateDetailViewController_iPhone>(top());
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->codeType(), kind);
        auto button = editor->navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->title(), "Preview Content");
        EXPECT_EQ(button->style(), ui::BarButtonItemStyle::Bordered);
        // The row is deselected once the editor is pushed.
        EXPECT_EQ(tab->tableView()->indexPathForSelectedRow(), std::nullopt);
        // An alert, such as the clipboard editor's, is closed before the next row.
        if (auto alert = window->visibleAlert()) alert->dismissWithClickedButtonIndex(0, false);
        // Popping to the root without animation returns to the list for the next row.
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(CreateTabTest, CreateStoresTheCodeAsCreatedOnceAndOpensTheGenerator) {
    preview("Text", {{"Text", "Hello there"}});
    // The preview hands one result to the navigator, with noScanAndGo set and contact actions off.
    ASSERT_EQ(navigator->results.size(), 1u);
    EXPECT_EQ(navigator->results[0].rawText, "Hello there");
    EXPECT_TRUE(navigator->results[0].options.noScanAndGo);
    EXPECT_FALSE(navigator->results[0].options.contactActionsAllowed);
    // The tab keeps the previewed text as its raw code for "Create".
    EXPECT_EQ(tab->rawCode(), "Hello there");
    auto create = top()->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(create);
    EXPECT_EQ(create->title(), "Create");
    // The preview's Create button uses the Done style.
    EXPECT_EQ(create->style(), ui::BarButtonItemStyle::Done);
    EXPECT_TRUE(navigator->stored().empty());  // nothing is stored by the preview

    // The bar item is tapped directly; the same item is tapped again below.
    ASSERT_TRUE(create->userTap());
    settle();
    // The code is stored once, as created rather than scanned, with the text as both raw data and
    // summary.
    ASSERT_EQ(navigator->stored().size(), 1u);
    EXPECT_EQ(navigator->stored()[0].rawData, "Hello there");
    EXPECT_EQ(navigator->stored()[0].codeType, "Text");
    EXPECT_EQ(navigator->stored()[0].summary, "Hello there");
    EXPECT_FALSE(navigator->stored()[0].scanned);
    EXPECT_EQ(navigator->generators, std::vector<std::string>{"Hello there"});

    // The generator closed, "Create" again: the generator opens again, nothing more is stored.
    tab->dismissModalViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(create->userTap());
    settle();
    // The second Create stores nothing new, but the generator is opened a second time.
    EXPECT_EQ(navigator->stored().size(), 1u);
    EXPECT_EQ(navigator->generators.size(), 2u);
}

TEST_F(CreateTabTest, OnlyARepeatOfTheNewestCreatedCodeIsLeftOut) {
    // parseCode gives the preview and displayQRCode does what "Create" does; closing the generator
    // and popping lets the next call start from the list.
    auto create = [&](const std::string& text) {
        tab->parseCode(text);
        settle();
        tab->displayQRCode();
        tab->dismissModalViewControllerAnimated(false);
        nav->popToRootViewControllerAnimated(false);
        settle();
    };
    create("A");
    create("B");
    create("A");
    create("A");
    // A, B, A, A is stored as A, B, A: only the fourth, which repeats the newest created code, is
    // left out, while the third is kept although an older A exists.
    EXPECT_EQ(navigator->history(), (std::vector<std::string>{"A", "B", "A"}));
    // A scanned code with the same text does not stop the created one.
    ASSERT_TRUE(navigator->store.saveCodeToHistoryWithRawData("C", "Text", "C", true));
    // Five stored codes: the three created, the scanned C, then the created C, which is not left
    // out although its text equals the newest code.
    create("C");
    ASSERT_EQ(navigator->stored().size(), 5u);
    EXPECT_FALSE(navigator->stored().back().scanned);
}

TEST_F(CreateTabTest, CancelOnASourceSheetOpensNothing) {
    ASSERT_TRUE(driver.selectRow("Contact Card"));
    EXPECT_TRUE(tab->displayingContactActionSheet());
    // The contact sheet shows its source button while its flag is set.
    EXPECT_TRUE(driver.isShowing("Select from Address Book")) << driver.render();
    ASSERT_TRUE(driver.dismissSheet("Cancel"));
    settle();
    EXPECT_FALSE(tab->displayingContactActionSheet());
    // After Cancel, the list is still on top and nothing is presented.
    EXPECT_EQ(top(), tab);
    EXPECT_FALSE(tab->modalViewController());

    ASSERT_TRUE(driver.selectRow("Event"));
    EXPECT_TRUE(tab->displayingEventActionSheet());
    ASSERT_TRUE(driver.dismissSheet("Cancel"));
    settle();
    EXPECT_FALSE(tab->displayingEventActionSheet());
    EXPECT_EQ(top(), tab);

    // "Create New" event: the event editor.
    ASSERT_TRUE(driver.selectRow("Event"));
    ASSERT_TRUE(driver.dismissSheet("Create New"));
    settle();
    auto editor = editorOnTop();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->codeType(), T::Event);
    // The event editor starts with the same Preview Content button as the other editors.
    EXPECT_EQ(editor->navigationItem()->rightBarButtonItem()->title(), "Preview Content");
}

TEST_F(CreateTabTest, APersonFromTheAddressBookBecomesTheSelectionScreenAndItsCard) {
    {
        people::AddressBook book;
        auto ann = std::make_shared<people::Person>();
        ann->firstName = "Ann";
        ann->lastName = "Rivera";
        ann->phones = {{people::kPersonPhoneMobileLabel, "+1 555 0100"}};
        ASSERT_TRUE(book.addRecord(ann));
        ASSERT_TRUE(book.save());
    }
    ASSERT_TRUE(driver.selectRow("Contact Card"));
    ASSERT_TRUE(driver.dismissSheet("Select from Address Book"));
    settle();
    // On the phone the address book picker is presented modally on the tab, with the shared bar
    // tint.
    auto picker = std::dynamic_pointer_cast<people::PeoplePickerNavigationController>(tab->modalViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->navigationBar()->tintColor(), CreateViewController::kBarTint);

    // The picked person never shows the picker's own details.
    ASSERT_TRUE(driver.selectRow("Ann Rivera")) << driver.render();
    settle();
    // The picker closes and the selection screen is pushed onto the tab's stack.
    EXPECT_FALSE(tab->modalViewController());
    auto selection = std::dynamic_pointer_cast<CreateContactViewController>(top());
    ASSERT_TRUE(selection);
    EXPECT_TRUE(selection->isIPad());
    // The selection screen is not in its full-create mode on the phone.
    EXPECT_FALSE(selection->createFull());
    ASSERT_TRUE(driver.tap("Preview Content"));
    settle();
    ASSERT_EQ(navigator->results.size(), 1u);
    EXPECT_EQ(navigator->results[0].kind, "Contact Card");
    EXPECT_EQ(navigator->results[0].rawText,
              "BEGIN:VCARD\nVERSION:3.0\nN:Rivera;Ann;;;\nTEL;CELL:+1 555 0100\nEND:VCARD");
    // The card from the selection is stored under the "Contact Card" type.
    tapCreate();
    ASSERT_EQ(navigator->stored().size(), 1u);
    EXPECT_EQ(navigator->stored()[0].codeType, "Contact Card");

    // Cancel in the picker closes it.
    nav->popToRootViewControllerAnimated(false);
    tab->dismissModalViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(driver.selectRow("Contact Card"));
    ASSERT_TRUE(driver.dismissSheet("Select from Address Book"));
    settle();
    ASSERT_TRUE(driver.tap("Cancel"));
    settle();
    // Cancel in the picker closes it without pushing a selection.
    EXPECT_FALSE(tab->modalViewController());
}

TEST_F(CreateTabTest, ANewContactMakesTheCardWithEveryRowAndLeavesTheAddressBookAsItWas) {
    ASSERT_TRUE(driver.selectRow("Contact Card"));
    ASSERT_TRUE(driver.dismissSheet("Create New"));
    settle();
    auto screen = std::dynamic_pointer_cast<people::NewPersonViewController>(top());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem()->title(), "Preview Content");
    ASSERT_TRUE(driver.typeText("First", "Ana"));
    ASSERT_TRUE(driver.typeText("Last", "Rivera"));
    ASSERT_TRUE(driver.typeText("Company", "Harbour"));
    ASSERT_TRUE(driver.tap("Preview Content"));
    settle();
    ASSERT_EQ(navigator->results.size(), 1u);
    // The company becomes an ORG line; with no phone typed, no TEL line is written.
    EXPECT_EQ(navigator->results[0].rawText, "BEGIN:VCARD\nVERSION:3.0\nN:Rivera;Ana;;;\nORG:Harbour\nEND:VCARD");
    // No alert appears and the address book is left with no people, so the temporary contact was
    // taken off again.
    EXPECT_FALSE(window->visibleAlert());
    EXPECT_EQ(people::AddressBook().personCount(), 0u);

    // Cancel on the new-contact screen returns to the list without a preview.
    nav->popToRootViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(driver.selectRow("Contact Card"));
    ASSERT_TRUE(driver.dismissSheet("Create New"));
    settle();
    ASSERT_TRUE(driver.tap("Cancel"));
    settle();
    EXPECT_EQ(top(), tab);
    // Still one result, so Cancel previewed nothing.
    EXPECT_EQ(navigator->results.size(), 1u);
}

TEST_F(CreateTabTest, ANewContactThatCannotBeTakenOffTheAddressBookIsReported) {
    ASSERT_TRUE(driver.selectRow("Contact Card"));
    ASSERT_TRUE(driver.dismissSheet("Create New"));
    settle();
    auto screen = std::dynamic_pointer_cast<people::NewPersonViewController>(top());
    ASSERT_TRUE(screen);
    // The contact goes into a book the tab does not hold, so it cannot take it off again.
    screen->setAddressBook(std::make_shared<people::AddressBook>());
    ASSERT_TRUE(driver.typeText("First", "Ana"));
    ASSERT_TRUE(driver.tap("Preview Content"));
    settle();
    auto alert = window->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Warning");
    EXPECT_EQ(alert->message(), "The new contact could not be removed from your address book again.");
    // The contact stays behind in the stored address book, which now counts one person.
    EXPECT_EQ(people::AddressBook().personCount(), 1u);
    ASSERT_TRUE(driver.dismissAlert("OK"));
    // The card is made all the same.
    ASSERT_EQ(navigator->results.size(), 1u);
    EXPECT_EQ(navigator->results[0].kind, "Contact Card");
}

TEST_F(CreateTabTest, AnEventFromTheCalendarIsPreviewedOverTheMonth) {
    {
        people::EventStore store;
        auto event = store.newEvent();
        event->title = "Harbour tour";
        event->startDate = kEpoch + 3600;
        event->endDate = kEpoch + 7200;
        ASSERT_TRUE(store.saveEvent(event));
    }
    ASSERT_TRUE(driver.selectRow("Event"));
    ASSERT_TRUE(driver.dismissSheet("Select from Calendar"));
    settle();
    auto month = std::dynamic_pointer_cast<CreateMonthCalendarViewController>(top());
    ASSERT_TRUE(month);
    // The month shares the tab's data source object.
    EXPECT_EQ(tab->calendarDataSource(), month->dataSource());
    ASSERT_TRUE(driver.selectRow("Harbour tour")) << driver.render();
    settle();
    ASSERT_EQ(navigator->results.size(), 1u);
    EXPECT_EQ(navigator->results[0].kind, "Event");
    // The event text has CRLF line ends and UTC times, since SetUp sets the zone.
    EXPECT_EQ(navigator->results[0].rawText,
              "BEGIN:VEVENT\r\nSUMMARY:Harbour tour\r\nDTSTART:20251206T064640\r\nDTEND:20251206T074640\r\n"
              "END:VEVENT");
    // Going back from the preview returns to the month calendar, not to the list.
    ASSERT_TRUE(driver.goBack());
    settle();
    EXPECT_EQ(top(), month);
}

TEST_F(CreateTabTest, TheEditorsPickersListOnlyWhatTheFormTakes) {
    struct Case {
        std::string row;
        std::vector<std::string> properties;
    };
    // The phone-based kinds show only phone numbers, and Email shows only email addresses.
    for (const Case& c : std::vector<Case>{{"Text Message", {people::PersonProperty::Phone}},
                                           {"Email", {people::PersonProperty::Email}},
                                           {"Phone Call", {people::PersonProperty::Phone}}}) {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(selectKind(c.row));
        ASSERT_TRUE(driver.tap("Add from Address Book"));
        settle();
        auto picker = std::dynamic_pointer_cast<people::PeoplePickerNavigationController>(tab->modalViewController());
        ASSERT_TRUE(picker);
        // The picker's displayed properties must equal exactly the one property the form takes.
        EXPECT_EQ(picker->displayedProperties(), c.properties);
        EXPECT_EQ(picker->navigationBar()->tintColor(), CreateViewController::kBarTint);
        // Cancel: the editor asks the tab to close it.
        ASSERT_TRUE(driver.tap("Cancel"));
        settle();
        EXPECT_FALSE(tab->modalViewController());
        EXPECT_TRUE(editorOnTop());
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(CreateTabTest, EnteringTheBackgroundClosesAFlaggedModalScreen) {
    auto modal = std::make_shared<ui::ViewController>();
    ASSERT_TRUE(tab->presentModalViewController(modal, false));
    // The modal screen is flagged by hand, since only flagged screens are closed on entering the
    // background.
    tab->setDisplayingModalView(true);
    navigator->externalLogin = true;
    ASSERT_TRUE(driver.enterBackground());
    settle();
    // The modal screen stays while the navigator reports an outside login.
    EXPECT_TRUE(tab->modalViewController());  // an outside login is under way
    navigator->externalLogin = false;
    ASSERT_TRUE(driver.enterForeground());
    ASSERT_TRUE(driver.enterBackground());
    settle();
    // Once the login ends, the next background entry closes the modal screen and clears its flag.
    EXPECT_FALSE(tab->modalViewController());
    EXPECT_FALSE(tab->displayingModalView());

    // An unflagged one stays.
    ASSERT_TRUE(driver.enterForeground());
    // The flag was cleared by that close, so this presentation is unflagged.
    ASSERT_TRUE(tab->presentModalViewController(modal, false));
    ASSERT_TRUE(driver.enterBackground());
    settle();
    EXPECT_TRUE(tab->modalViewController());
}

TEST_F(CreateTabTest, AnEventPreviewOnAnOldSystemWarnsThatItMayBeEmpty) {
    auto old = platform::DeviceProfile::phone();
    old.systemVersion = "4.1";
    // The older profile is made current before the tab is created, so the new tab sees the older
    // system, as olderThan42 confirms.
    platform::DeviceProfile::setCurrent(old);
    auto oldTab = std::make_shared<CreateViewController_iPhone>(navigator);
    // The fixture's nav is replaced, so TearDown releases this stack.
    nav = ui::NavigationController::withRoot(oldTab);
    show(phoneTab(nav));
    EXPECT_TRUE(oldTab->olderThan42());
    // The VEVENT text is parsed directly, without going through the calendar.
    oldTab->parseCode("BEGIN:VEVENT\r\nSUMMARY:x\r\nDTSTART:20251206T100000\r\nDTEND:20251206T110000\r\nEND:VEVENT");
    settle();
    auto alert = window->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Warning");
    EXPECT_EQ(alert->message(), CreateViewController_iPhone::kOldSystemEventWarning);
    // The warning is shown, but the preview is still handed to the navigator.
    EXPECT_EQ(navigator->results.size(), 1u);
}

}  // namespace
}  // namespace tesmora::test
