#pragma once
// The list of the thirteen kinds of code the user can create, in four sections, and the two
// sources of contact cards and events: a person from the address book (picked, or entered in the
// new-person screen and then taken off the address book again) becomes the rows of the contact
// field selection screen or, for a new person, the assembled card at once; a calendar event
// becomes an event text. The shared base of the phone's Create tab and the tablet's create pane:
// it answers a tap on a row (the kind's editor, or a source sheet for contact cards and events)
// and the source sheets' buttons (the address book, the new-contact screen with its photo well
// taken away, the month calendar, the event editor). Where these screens go is the device's:
// presentSourceScreen and presentSourceSheet (modal or pushed on the phone, pop-overs and form
// sheets on the tablet), openEditor, and eventTextChosen for an event picked in the calendar.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Navigator.h"
#include "creation/CreateContactViewController.h"
#include "parsing/CodeTypes.h"
#include "platform/ui/ViewController.h"

namespace platform::people {
class AddressBook;
class Event;
class Person;
class PeoplePickerNavigationController;
class NewPersonViewController;
}  // namespace platform::people
namespace platform::ui {
class ActionSheet;
class ActionSheetDelegate;
class NavigationController;
class NavigationControllerDelegate;
class PopoverController;
}  // namespace platform::ui

namespace tesmora {

class CreateCalendarDataSource;
class CreateDetailViewController;

// What a row of the list opens.
enum class CreateRowAction { Editor = 0, ContactSource, EventSource };

struct CreateKindRow {
    const char* title;  // English; localised when shown
    const char* image;  // the picture's name among the resources
    CreateRowAction action;
    CodeContentType kind;  // the editor's kind
};

// The rows of the list by section (4, 4, 3 and 2 rows).
const std::vector<std::vector<CreateKindRow>>& createKindRows();
// The row at a position (none outside the list).
const CreateKindRow* createKindRow(int section, int row);

class CreateViewController : public platform::ui::TableViewController, public CreateContactDelegate {
public:
    // The bar tint of the system screens the list presents (15, 57, 95 of 255).
    static constexpr platform::Color kBarTint = platform::Color(0.0588, 0.2235, 0.3725, 1.0);
    static constexpr const char* kCellIdentifier = "CreateCell";

    explicit CreateViewController(std::shared_ptr<Navigator> navigator);
    ~CreateViewController() override;

    const std::shared_ptr<Navigator>& navigator() const { return navigator_; }

    // The kinds list (this screen).
    std::shared_ptr<platform::ui::TableViewController> tableViewController() {
        return sharedAs<platform::ui::TableViewController>();
    }
    bool isIPad() const { return isIPad_; }
    void setIsIPad(bool v) { isIPad_ = v; }
    const std::shared_ptr<platform::ui::PopoverController>& popoverController() const { return popoverController_; }
    void setPopoverController(std::shared_ptr<platform::ui::PopoverController> p) { popoverController_ = std::move(p); }
    const std::shared_ptr<platform::ui::ActionSheet>& contactActionSheet() const { return contactActionSheet_; }
    void setContactActionSheet(std::shared_ptr<platform::ui::ActionSheet> s) { contactActionSheet_ = std::move(s); }
    const std::shared_ptr<platform::people::AddressBook>& addressBook() const { return addressBook_; }
    void setAddressBook(std::shared_ptr<platform::people::AddressBook> b) { addressBook_ = std::move(b); }
    const std::shared_ptr<CreateCalendarDataSource>& calendarDataSource() const { return calendarDataSource_; }
    void setCalendarDataSource(std::shared_ptr<CreateCalendarDataSource> ds) { calendarDataSource_ = std::move(ds); }
    bool displayingContactActionSheet() const { return displayingContactActionSheet_; }
    void setDisplayingContactActionSheet(bool v) { displayingContactActionSheet_ = v; }
    bool displayingEventActionSheet() const { return displayingEventActionSheet_; }
    void setDisplayingEventActionSheet(bool v) { displayingEventActionSheet_ = v; }
    // The zone dates are written in (ICU name; "" = the device's zone).
    void setTimeZone(std::string zone) { timeZone_ = std::move(zone); }
    const std::string& timeZone() const { return timeZone_; }

    // --- the list's answers
    // A row of the kinds list: deselected, then its editor or its source sheet; a row of the
    // month calendar's event list: the event's text (eventTextChosen).
    void didSelectRowAtIndexPath(platform::ui::TableView& t, const platform::ui::IndexPath& ip) override;
    // The source sheet of contact cards ("Select from Address Book") or events ("Select from
    // Calendar"), each with "Create New"; its flag is set (and the other one's cleared).
    void showSourceSheet(bool contact);
    // A source sheet closed: index 10 is a close for a while (a rotation, the background) and
    // changes nothing; otherwise both flags are cleared, the sheet let go, and the chosen button
    // opens the address book, the new-contact screen, the month calendar or the event editor.
    void actionSheetDidDismissWithButtonIndex(int buttonIndex);
    // The address book picker, the new-contact screen ("Create New" contact; the address book
    // when the screen cannot be made) and the month calendar, handed to presentSourceScreen.
    void displayPeoplePicker();
    void displayNewContactScreen();
    void displayMonthCalendar();

    // The rows of a person for the selection screen (directCreate false), or the card with every
    // row assembled at once (directCreate true).
    void populateVCardUsingPerson(const std::shared_ptr<platform::people::Person>& person, bool directCreate);
    // The event text of a calendar event.
    std::string populateVEventForEvent(const platform::people::Event& event) const;

    // --- address-book picker and new-person screen (their delegate is a relay of this screen)
    // A picked person goes to the selection screen; the picker never goes on by itself.
    bool peoplePickerShouldContinueAfterSelectingPerson(const std::shared_ptr<platform::people::Person>& person);
    bool peoplePickerShouldContinueAfterSelectingPersonProperty();
    void peoplePickerNavigationControllerDidCancel();
    // A new person is taken off the address book again and becomes the card with every row; a
    // cancelled one returns to the list.
    void newPersonViewControllerDidCompleteWithNewPerson(const std::shared_ptr<platform::people::Person>& person);
    // A picker and a new-person screen whose delegate is this screen.
    std::shared_ptr<platform::people::PeoplePickerNavigationController> makePeoplePicker();
    std::shared_ptr<platform::people::NewPersonViewController> makeNewPersonScreen();

    // The assembled card; the subclasses preview it.
    void createContactViewPreviewViewRequestedWithString(const std::string& card) override;

    // --- table of kinds
    void viewDidLoad() override;
    int numberOfSectionsInTableView(platform::ui::TableView& t) override;
    int numberOfRowsInSection(platform::ui::TableView& t, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                       const platform::ui::IndexPath& ip) override;
    std::string className() const override { return "CreateViewController"; }

    // The index of a source sheet's close for a while (rotation, background).
    static constexpr int kTemporaryCloseButtonIndex = 10;

    // The screens the source sheets open, for presentSourceScreen.
    enum class SourceScreen { AddressBook, NewContact, Calendar };

protected:
    class Relay;

    // --- where the device shows things
    // The editor of a kind (its "Preview Content" or the tablet's own buttons).
    virtual std::shared_ptr<CreateDetailViewController> openEditor(CodeContentType kind) = 0;
    // A source screen: the phone presents the address book and pushes the others; the tablet
    // shows the address book and the calendar in pop-overs at the row, the new contact as a form
    // sheet.
    virtual void presentSourceScreen(const std::shared_ptr<platform::ui::ViewController>& screen,
                                     SourceScreen which) = 0;
    // A source sheet (its delegate is the list's): from the tab bar on the phone, at the row on
    // the tablet. Answers whether it is shown (the flags are cleared when it is not).
    virtual bool presentSourceSheet(const std::shared_ptr<platform::ui::ActionSheet>& sheet, bool contact) = 0;
    // The text of an event picked in the month calendar.
    virtual void eventTextChosen(const std::string& text) = 0;
    // The title of the new-contact screen's button that ends it ("Preview Content" on the phone,
    // "Create" on the tablet).
    virtual std::string newContactDoneTitle() const = 0;
    // The delegate of the source sheets and of the navigation stack the subclasses use (a relay
    // that forwards to actionSheetDidDismissWithButtonIndex and navigationControllerDidShow).
    std::shared_ptr<platform::ui::ActionSheetDelegate> sheetDelegate() const;
    std::shared_ptr<platform::ui::NavigationControllerDelegate> navigationDelegate() const;

    // The selection screen of a picked person, handed over to be shown (the picker still open).
    virtual void showContactSelection(const std::shared_ptr<CreateContactViewController>& selection) {
        (void)selection;
    }
    // The new-person screen ended without a person.
    virtual void newPersonCancelled() {}
    // Reports of the navigation stack the subclasses use, forwarded by the relay.
    virtual void navigationControllerDidShow(const std::shared_ptr<platform::ui::ViewController>& /*vc*/) {}

private:
    std::shared_ptr<Navigator> navigator_;
    std::shared_ptr<Relay> relay_;
    bool isIPad_ = false;
    std::shared_ptr<platform::ui::PopoverController> popoverController_;
    std::shared_ptr<platform::ui::ActionSheet> contactActionSheet_;
    std::shared_ptr<platform::people::AddressBook> addressBook_;
    std::shared_ptr<CreateCalendarDataSource> calendarDataSource_;
    bool displayingContactActionSheet_ = false;
    bool displayingEventActionSheet_ = false;
    std::string timeZone_;
    // Selection screens handed over, kept until the card is handed on (full mode).
    std::shared_ptr<CreateContactViewController> fullSelection_;
};

}  // namespace tesmora
