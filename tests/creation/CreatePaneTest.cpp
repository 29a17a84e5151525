// The tablet's Create pane inside a host that records what the pane hands it: the editors and the
// new-contact and selection stacks as form sheets on the host, the source sheets and the address
// book's and calendar's pop-overs pointing left at their rows, turns that close and show them
// again, taps outside, the calendar's choice, and a sheet closed on entering the background that
// leaves no flag behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "creation/CreateCalendarViewController.h"
#include "creation/CreateContactViewController.h"
#include "creation/CreateDetailViewController_iPad.h"
#include "creation/CreateViewController_iPad.h"
#include "platform/people/AddressBook.h"
#include "platform/people/EventStore.h"
#include "platform/people/Person.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Window.h"
#include "tests/support/screens/RecordingNavigator.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
namespace people = platform::people;
using platform::Rect;
using T = CodeContentType;

// Hosts the pane in its left area, presents its form sheets and records its payloads; a payload
// closes the sheet presented for it, as the main screen does.
class RecordingCreateHost : public ui::ViewController, public CreateViewDelegate_iPad {
public:
    explicit RecordingCreateHost(std::shared_ptr<CreateViewController_iPad> pane) : pane_(std::move(pane)) {}
    std::vector<std::string> codes;

    void createView_iPadCreateCodeWithString(const std::string& text) override {
        codes.push_back(text);
        if (modalViewController()) dismissModalViewControllerAnimated(true);
    }
    std::shared_ptr<ui::ViewController> createViewPresenter() override { return shared_from_this(); }

    void loadView() override {
        ViewController::loadView();
        pane_->setParent(shared_from_this());
        pane_->view()->setFrame(Rect(0, 44, 320, 600));
        view()->addSubview(pane_->view());
    }
    bool isContainer() const override { return true; }
    std::vector<std::shared_ptr<ui::ViewController>> childViewControllers() const override { return {pane_}; }
    std::vector<std::shared_ptr<ui::ViewController>> visibleChildViewControllers() const override { return {pane_}; }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const override { return true; }
    std::string className() const override { return "RecordingCreateHost"; }

private:
    std::shared_ptr<CreateViewController_iPad> pane_;
};

class CreatePaneTest : public ScreenTest {
protected:
    bool tablet() const override { return true; }
    void SetUp() override {
        ScreenTest::SetUp();
        navigator = std::make_shared<RecordingNavigator>();
        pane = std::make_shared<CreateViewController_iPad>(navigator);
        pane->setTimeZone("UTC");
        host = std::make_shared<RecordingCreateHost>(pane);
        pane->setDelegate(host);
        show(host);
        settle();
    }
    void TearDown() override {
        host.reset();
        pane.reset();
        navigator.reset();
        ScreenTest::TearDown();
    }
    // A rectangle of the pane's view in the window.
    Rect inWindow(Rect r) const { return pane->view()->convertRectToView(r, nullptr); }
    std::string anchorOf(Rect r) const { return "from " + platform::toString(inWindow(r)); }
    bool noFlags() const { return !pane->displayingContactActionSheet() && !pane->displayingEventActionSheet(); }
    // The screen presented on the host, or the root of the stack presented there.
    template <class Screen>
    std::shared_ptr<Screen> presented() const {
        auto modal = host->modalViewController();
        if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(modal))
            return std::dynamic_pointer_cast<Screen>(nav->viewControllers().front());
        return std::dynamic_pointer_cast<Screen>(modal);
    }
    void openSource(const std::string& row, const std::string& button) {
        ASSERT_TRUE(driver.selectRow(row)) << driver.render();
        ASSERT_TRUE(driver.dismissSheet(button)) << driver.render();
        settle();
    }
    void saveEvent(const std::string& title) {
        people::EventStore store;
        auto event = store.newEvent();
        event->title = title;
        event->startDate = kEpoch + 3600;
        event->endDate = kEpoch + 7200;
        ASSERT_TRUE(store.saveEvent(event));
    }

    std::shared_ptr<RecordingNavigator> navigator;
    std::shared_ptr<CreateViewController_iPad> pane;
    std::shared_ptr<RecordingCreateHost> host;
};

// Each pass presents one editor on the host and leaves it open until the next pass closes it, so
// the Text editor of the last case is still on the host when the loop ends.
TEST_F(CreatePaneTest, EditorsOpenAsFormSheetsOnTheHostAndTheirPayloadGoesToIt) {
    struct Case {
        std::string row;
        T kind;
    };
    // Contact Card and Event are absent because those rows open source sheets rather than editors,
    // as the later tests show.
    for (const Case& c : {Case{"URL", T::URL}, Case{"Wi-Fi Network", T::WiFiNetwork},
                          Case{"Clipboard Contents", T::ClipboardContents}, Case{"Text", T::Text}}) {
        SCOPED_TRACE(c.row);
        // Closing the previous case's editor without animation, then settling, leaves the host
        // with nothing presented before the next row is tapped.
        if (host->modalViewController()) host->dismissModalViewControllerAnimated(false);
        settle();
        ASSERT_TRUE(driver.selectRow(c.row)) << driver.render();
        settle();
        // The clipboard's editor says first that the clipboard is empty.
        if (window->visibleAlert()) {
            ASSERT_TRUE(driver.dismissAlert("OK"));
        }
        // The cast gives null when the host presents a stack or nothing, so the ASSERT also checks
        // that the editor itself sits on the host.
        auto editor = std::dynamic_pointer_cast<CreateDetailViewController_iPad>(host->modalViewController());
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->codeType(), c.kind);
        EXPECT_TRUE(editor->isIPad());
        EXPECT_EQ(editor->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
        // Raw pointers are compared; the static_cast converts the pane to its CreateDetailDelegate
        // base, so the check is that the pane, not the host, answers the editor.
        EXPECT_EQ(editor->delegate().get(), static_cast<CreateDetailDelegate*>(pane.get()));
        // The tapped row is deselected once the editor opens, so tapping the same row again is a
        // fresh selection.
        EXPECT_FALSE(pane->tableView()->indexPathForSelectedRow());
    }
    // "Create" in the editor hands the payload to the host, which closes the sheet.
    auto editor = std::dynamic_pointer_cast<CreateDetailViewController_iPad>(host->modalViewController());
    // The text and the enabled state are set on the editor's views directly rather than through
    // the driver's typing.
    editor->commonTextView()->setText("Harbour");
    editor->previewButton()->setEnabled(true);
    ASSERT_TRUE(driver.tap("Create")) << driver.render();
    settle();
    // Only "Harbour" arrives: the earlier editors were closed by the test itself and handed
    // nothing on.
    EXPECT_EQ(host->codes, std::vector<std::string>{"Harbour"});
    EXPECT_FALSE(host->modalViewController());
}

TEST_F(CreatePaneTest, SourceSheetsAndTheirPopoversPointLeftAtTheirRows) {
    struct Case {
        std::string row, button;
        Rect rect;
        bool contact;
    };
    // Each case gives the row, the sheet button that opens its source, the row rectangle the pane
    // anchors to, and whether the contact flag or the event flag should be set.
    for (const Case& c :
         {Case{"Contact Card", "Select from Address Book", CreateViewController_iPad::kContactRowRect, true},
          Case{"Event", "Select from Calendar", CreateViewController_iPad::kEventRowRect, false}}) {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(driver.selectRow(c.row));
        auto sheet = window->visibleActionSheet();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isShownAsPopover());
        // The anchor is compared as text in window coordinates, so it also checks that the pane's
        // 44-point offset in the host is applied.
        EXPECT_EQ(sheet->anchorDescription(), anchorOf(c.rect));
        EXPECT_EQ(sheet->title(), "");
        // Index 1 is "Create New" on both sheets; the source button is index 0, as the sources
        // test shows.
        EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Create New");
        // The event sheet is kept in the same contactActionSheet slot as the contact sheet; only
        // the two flags tell which sheet is open.
        EXPECT_EQ(pane->contactActionSheet(), sheet);
        EXPECT_EQ(pane->displayingContactActionSheet(), c.contact);
        EXPECT_EQ(pane->displayingEventActionSheet(), !c.contact);
        // The row rectangle is stored so that the pop-over opened by the answer can point at the
        // same row.
        EXPECT_EQ(pane->popoverRect(), c.rect);

        // Answering must clear both flags and the stored sheet, and leave a pop-over in their
        // place, as the next checks require.
        ASSERT_TRUE(driver.dismissSheet(c.button));
        settle();
        EXPECT_TRUE(noFlags());
        EXPECT_FALSE(pane->contactActionSheet());
        auto popover = pane->popoverController();
        ASSERT_TRUE(popover);
        EXPECT_TRUE(popover->isPopoverVisible());
        // Both sources get the same 320 by 480 content size.
        EXPECT_EQ(popover->popoverContentSize(), (platform::Size{320, 480}));
        EXPECT_EQ(popover->popoverArrowDirection(), ui::PopoverArrowDirection::Left);
        // The pop-over reports its anchor in window coordinates, so the row rectangle is converted
        // the same way before comparing.
        EXPECT_EQ(popover->anchorRectInWindow(), inWindow(c.rect));
        // A delegate is set; the outside tap below is then expected to make the pane drop its
        // pop-over.
        EXPECT_TRUE(popover->delegate());
        if (c.contact) {
            auto picker =
                std::dynamic_pointer_cast<people::PeoplePickerNavigationController>(popover->contentViewController());
            ASSERT_TRUE(picker);
            EXPECT_EQ(picker->navigationBar()->tintColor(), CreateViewController::kBarTint);
        } else {
            auto nav = std::dynamic_pointer_cast<ui::NavigationController>(popover->contentViewController());
            ASSERT_TRUE(nav);
            EXPECT_EQ(nav->navigationBar()->tintColor(), CreateViewController::kBarTint);
            // The month calendar shares the pane's data source object, compared by pointer.
            auto month = std::dynamic_pointer_cast<CreateMonthCalendarViewController>(nav->viewControllers().front());
            ASSERT_TRUE(month);
            EXPECT_EQ(month->dataSource(), pane->calendarDataSource());
        }
        // A tap outside closes and forgets it: a later turn shows nothing.
        ASSERT_TRUE(driver.tapOutsidePopover());
        settle();
        EXPECT_FALSE(popover->isPopoverVisible());
        EXPECT_FALSE(pane->popoverController());
        // Turning to landscape and back checks that the forgotten pop-over is not shown again, and
        // returning to Portrait starts the next case in the same orientation as the first.
        ASSERT_TRUE(driver.rotate(ui::InterfaceOrientation::LandscapeLeft));
        settle();
        EXPECT_FALSE(popover->isPopoverVisible());
        ASSERT_TRUE(driver.rotate(ui::InterfaceOrientation::Portrait));
        settle();
    }
}

TEST_F(CreatePaneTest, ASheetOutsideWhichTheUserTapsOpensNothingAndClearsBothFlags) {
    // Both rows are tried, so a tap outside is checked on the contact sheet and on the event
    // sheet.
    for (const std::string row : {"Contact Card", "Event"}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(driver.selectRow(row));
        auto sheet = window->visibleActionSheet();
        ASSERT_TRUE(sheet);
        // A tap outside answers with no button; both flags must be cleared, and neither a pop-over
        // nor a modal screen may open.
        ASSERT_TRUE(sheet->userTapOutside());
        settle();
        EXPECT_TRUE(noFlags());
        EXPECT_FALSE(pane->contactActionSheet());
        EXPECT_FALSE(pane->popoverController());
        EXPECT_FALSE(host->modalViewController());
    }
}

TEST_F(CreatePaneTest, ATurnShowsTheSameSheetAgainAtTheSameRowAndItActsAsBefore) {
    // One pass turns to landscape and the next back to portrait, so the sheet is re-shown after a
    // turn in each direction.
    for (auto to : {ui::InterfaceOrientation::LandscapeLeft, ui::InterfaceOrientation::Portrait}) {
        ASSERT_TRUE(driver.selectRow("Event"));
        auto sheet = window->visibleActionSheet();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(driver.rotate(to));
        settle();
        // The very same sheet object is shown again, not a new one.
        EXPECT_EQ(window->visibleActionSheet(), sheet);
        // inWindow is evaluated after the turn, so the anchor must follow the row to its new place
        // in the window.
        EXPECT_EQ(sheet->anchorDescription(), anchorOf(CreateViewController_iPad::kEventRowRect));
        EXPECT_EQ(pane->contactActionSheet(), sheet);
        // After the turn the event flag is still set and the contact flag is still clear, so the
        // answer below is read as an event answer.
        EXPECT_TRUE(pane->displayingEventActionSheet());
        EXPECT_FALSE(pane->displayingContactActionSheet());
        // "Create New" still opens the event editor.
        ASSERT_TRUE(driver.dismissSheet("Create New"));
        settle();
        auto editor = std::dynamic_pointer_cast<CreateDetailViewController_iPad>(host->modalViewController());
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->codeType(), T::Event);
        // Both flags are clear after the answer, even though the sheet was shown twice.
        EXPECT_TRUE(noFlags());
        // The editor is closed on the host directly, so the next pass can select "Event" with
        // nothing presented.
        host->dismissModalViewControllerAnimated(false);
        settle();
    }
}

TEST_F(CreatePaneTest, ATurnShowsThePickerOrTheCalendarAgainPointingAtItsRow) {
    struct Case {
        std::string row, button;
        Rect rect;
    };
    for (const Case& c : {Case{"Contact Card", "Select from Address Book", CreateViewController_iPad::kContactRowRect},
                          Case{"Event", "Select from Calendar", CreateViewController_iPad::kEventRowRect}}) {
        SCOPED_TRACE(c.row);
        openSource(c.row, c.button);
        auto popover = pane->popoverController();
        ASSERT_TRUE(popover);
        // LandscapeRight is used here, while the sheet test turns to LandscapeLeft.
        for (auto to : {ui::InterfaceOrientation::LandscapeRight, ui::InterfaceOrientation::Portrait}) {
            ASSERT_TRUE(driver.rotate(to));
            settle();
            // The pane keeps the same pop-over object across the turn and re-anchors it rather
            // than building a new one.
            EXPECT_EQ(pane->popoverController(), popover);
            EXPECT_TRUE(popover->isPopoverVisible());
            EXPECT_EQ(popover->popoverArrowDirection(), ui::PopoverArrowDirection::Left);
            EXPECT_EQ(popover->anchorRectInWindow(), inWindow(c.rect));
            // Exactly one pop-over is visible, so re-showing the pop-over after a turn must not
            // leave a second one.
            EXPECT_EQ(window->visiblePopovers().size(), 1u);
        }
        // Closing at the end of each case means the next openSource starts with no pop-over.
        ASSERT_TRUE(driver.tapOutsidePopover());
        settle();
    }
}

TEST_F(CreatePaneTest, AnEventChosenInTheCalendarGoesToTheHostAndTheCalendarCloses) {
    // The event must be saved before the calendar opens so that its row is there to select.
    saveEvent("Harbour tour");
    openSource("Event", "Select from Calendar");
    auto popover = pane->popoverController();
    ASSERT_TRUE(popover);
    // The calendar row is found by the event's title.
    ASSERT_TRUE(driver.selectRow("Harbour tour")) << driver.render();
    settle();
    // The whole VEVENT, with CRLF line ends and UTC times from SetUp, arrives as a single payload.
    EXPECT_EQ(host->codes,
              std::vector<std::string>{"BEGIN:VEVENT\r\nSUMMARY:Harbour tour\r\nDTSTART:20251206T064640\r\n"
                                       "DTEND:20251206T074640\r\nEND:VEVENT"});
    // The pane closes and forgets the pop-over by itself after the choice; the test does not tap
    // outside.
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(pane->popoverController());
}

TEST_F(CreatePaneTest, APickedPersonOpensTheSelectionAsAFormSheetWithCreateAndCancel) {
    {
        // The book is filled and saved in its own scope, so the picker opened later reads the
        // record from the saved store.
        people::AddressBook book;
        auto ann = std::make_shared<people::Person>();
        ann->firstName = "Ann";
        ann->lastName = "Rivera";
        ann->phones = {{people::kPersonPhoneMobileLabel, "+1 555 0100"}};
        ASSERT_TRUE(book.addRecord(ann));
        ASSERT_TRUE(book.save());
    }
    openSource("Contact Card", "Select from Address Book");
    auto popover = pane->popoverController();
    ASSERT_TRUE(popover);
    // The picker's row shows the first name and then the last name.
    ASSERT_TRUE(driver.selectRow("Ann Rivera")) << driver.render();
    settle();
    // The address book closes; the selection sits in a tinted stack on the host.
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_FALSE(pane->popoverController());
    // The selection is not shown inside the pop-over but as a navigation stack presented on the
    // host.
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(host->modalViewController());
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(nav->navigationBar()->tintColor(), CreateViewController::kBarTint);
    // presented returns the stack's root, which is the selection screen.
    auto selection = presented<CreateContactViewController>();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->navigationItem()->leftBarButtonItem()->title(), "Cancel");
    EXPECT_EQ(selection->navigationItem()->rightBarButtonItem()->title(), "Create");

    ASSERT_TRUE(driver.tap("Create"));
    settle();
    // The vCard uses LF line ends; N is last name then first name followed by three empty fields,
    // and the mobile label becomes TEL;CELL.
    EXPECT_EQ(host->codes,
              std::vector<std::string>{"BEGIN:VCARD\nVERSION:3.0\nN:Rivera;Ann;;;\nTEL;CELL:+1 555 0100\nEND:VCARD"});
    // The host closes the form sheet as soon as the payload arrives.
    EXPECT_FALSE(host->modalViewController());

    // "Cancel" closes the selection and hands nothing on.
    openSource("Contact Card", "Select from Address Book");
    ASSERT_TRUE(driver.selectRow("Ann Rivera"));
    settle();
    ASSERT_TRUE(driver.tap("Cancel"));
    settle();
    EXPECT_FALSE(host->modalViewController());
    // The count stays at one, so Cancel handed nothing to the host.
    EXPECT_EQ(host->codes.size(), 1u);
}

TEST_F(CreatePaneTest, TheNewContactStackCarriesCreateAndItsCancelClosesIt) {
    // Index 1 of the contact sheet opens the new-contact stack instead of the address book.
    openSource("Contact Card", "Create New");
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(host->modalViewController());
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(nav->navigationBar()->tintColor(), CreateViewController::kBarTint);
    auto form = presented<people::NewPersonViewController>();
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(form->navigationItem()->rightBarButtonItem()->title(), "Create");
    // The Create button uses the Bordered style here.
    EXPECT_EQ(form->navigationItem()->rightBarButtonItem()->style(), ui::BarButtonItemStyle::Bordered);
    // typeText finds each entry by its label.
    ASSERT_TRUE(driver.typeText("First", "Ana"));
    ASSERT_TRUE(driver.typeText("Last", "Rivera"));
    ASSERT_TRUE(driver.tap("Create"));
    settle();
    // The card holds only the typed names; since no phone was entered, there is no TEL line.
    EXPECT_EQ(host->codes, std::vector<std::string>{"BEGIN:VCARD\nVERSION:3.0\nN:Rivera;Ana;;;\nEND:VCARD"});
    EXPECT_FALSE(host->modalViewController());
    // The new contact is not left in the address book once its card is made.
    EXPECT_EQ(people::AddressBook().personCount(), 0u);

    openSource("Contact Card", "Create New");
    // The ASSERT makes sure the stack really opened before Cancel is tapped.
    ASSERT_TRUE(host->modalViewController());
    ASSERT_TRUE(driver.tap("Cancel"));
    settle();
    EXPECT_FALSE(host->modalViewController());
    // The count stays at one, so Cancel handed nothing on.
    EXPECT_EQ(host->codes.size(), 1u);
}

// A contact sheet closed on entering the background (index 10, then dropped) used to leave its
// flag set, so that "Select from Calendar" of the next event sheet opened the address book.
TEST_F(CreatePaneTest, ASheetClosedForTheBackgroundLeavesNoFlagForTheOtherSheet) {
    struct Case {
        const char* how;
        bool byPane;  // the pane's own close, or the temporary index and the sheet dropped by hand
    };
    // Both ways of closing the contact sheet are run before the same event-sheet checks.
    for (const Case& c : {Case{"the pane's close", true}, Case{"index 10 and dropped", false}}) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(driver.selectRow("Contact Card"));
        auto sheet = window->visibleActionSheet();
        ASSERT_TRUE(sheet);
        if (c.byPane) {
            // The pane's own background close dismisses the sheet and clears both flags itself.
            pane->closeSourcesForBackground();
            EXPECT_TRUE(noFlags());
        } else {
            // The temporary index keeps the contact flag set, as the sources test shows, and
            // dropping the stored sheet by hand leaves that flag behind.
            sheet->dismissWithClickedButtonIndex(CreateViewController::kTemporaryCloseButtonIndex, false);
            pane->setContactActionSheet(nullptr);
        }
        // Either way, no sheet is visible and none is stored before the event sheet opens.
        EXPECT_FALSE(window->visibleActionSheet());
        EXPECT_FALSE(pane->contactActionSheet());

        // Opening the event sheet must replace any leftover contact flag, so that "Select from
        // Calendar" is read as an event answer.
        openSource("Event", "Select from Calendar");
        auto popover = pane->popoverController();
        ASSERT_TRUE(popover);
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(popover->contentViewController());
        ASSERT_TRUE(nav);
        // A month calendar at the root shows that the calendar opened, not the address book.
        EXPECT_TRUE(std::dynamic_pointer_cast<CreateMonthCalendarViewController>(nav->viewControllers().front()));
        EXPECT_EQ(popover->anchorRectInWindow(), inWindow(CreateViewController_iPad::kEventRowRect));
        EXPECT_TRUE(noFlags());

        // The background close also takes an open pop-over away for good.
        pane->closeSourcesForBackground();
        // The background close hides the pop-over and clears the pane's reference to it.
        EXPECT_FALSE(popover->isPopoverVisible());
        EXPECT_FALSE(pane->popoverController());
    }
}

}  // namespace
}  // namespace tesmora::test
