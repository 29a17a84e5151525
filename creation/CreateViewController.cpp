/*
 * Serves the list of code kinds and the sources that feed contact cards and events. A static table
 * of rows drives the cells and decides what a tap opens: an editor, or a source sheet whose button
 * is read back through the two displaying flags. The people picker, the new-person screen and the
 * source sheets all report to one Relay, which holds a raw pointer back to this screen and is cut
 * off in the destructor. A picked person becomes the rows of a selection screen; a newly entered
 * person is taken off the address book again and becomes a full card at once.
 */
#include "creation/CreateViewController.h"

#include "creation/ContactCardRows.h"
#include "creation/CreateCalendarViewController.h"
#include "creation/EventText.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/media/Image.h"
#include "platform/people/AddressBook.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"

namespace tesmora {

namespace ui = platform::ui;
namespace people = platform::people;
using platform::L;
using T = CodeContentType;

// Built once on first call and shared afterwards. The order of sections and rows here is the order
// on screen, and numberOfRowsInSection repeats its sizes (4, 4, 3, 2), so the two must change
// together.
const std::vector<std::vector<CreateKindRow>>& createKindRows() {
    using A = CreateRowAction;
    static const std::vector<std::vector<CreateKindRow>> rows = {
        {
            {"URL", "Create_URL", A::Editor, T::URL},
            {"Location", "Create_Location", A::Editor, T::Location},
            {"Contact Card", "Create_Contact", A::ContactSource, T::ContactCard},
            {"Event", "Create_Event", A::EventSource, T::Event},
        },
        {
            {"Phone Call", "Create_Phone_Call", A::Editor, T::PhoneCall},
            {"Text Message", "Create_Text_Message", A::Editor, T::TextMessage},
            {"Email", "Create_Email", A::Editor, T::Email},
            {"Tweet", "Create_Tweet", A::Editor, T::Tweet},
        },
        {
            {"Wi-Fi Network", "Create_WIFI_Network", A::Editor, T::WiFiNetwork},
            {"iTunes App URL", "Create_iTunes_URL", A::Editor, T::iTunesURL},
            {"Foursquare Venue URL", "Create_Foursquare_Venue_URL", A::Editor, T::FoursquareVenueWebURL},
        },
        {
            {"Text", "Create_Text", A::Editor, T::Text},
            {"Clipboard Contents", "Create_Clipboard", A::Editor, T::ClipboardContents},
        },
    };
    return rows;
}

// Any position outside the table gives nullptr rather than failing. For example, (2, 3) is null
// because section 2 holds three rows, indices 0 to 2; (4, 0) is null because there are only four
// sections.
const CreateKindRow* createKindRow(int section, int row) {
    const auto& rows = createKindRows();
    if (section < 0 || section >= static_cast<int>(rows.size())) return nullptr;
    const auto& inSection = rows[static_cast<std::size_t>(section)];
    if (row < 0 || row >= static_cast<int>(inSection.size())) return nullptr;
    return &inSection[static_cast<std::size_t>(row)];
}

// The reports of the system screens the list and its subclasses show, forwarded while the screen
// lives.
class CreateViewController::Relay : public people::PeoplePickerNavigationControllerDelegate,
                                    public people::NewPersonViewControllerDelegate,
                                    public ui::ActionSheetDelegate,
                                    public ui::NavigationControllerDelegate {
public:
    // Stores the owner as a plain pointer, not an owning one. After detach every report is
    // dropped, and the people-picker questions answer false.
    explicit Relay(CreateViewController* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }

    bool peoplePickerShouldContinueAfterSelectingPerson(people::PeoplePickerNavigationController&,
                                                        const std::shared_ptr<people::Person>& person) override {
        return owner_ ? owner_->peoplePickerShouldContinueAfterSelectingPerson(person) : false;
    }
    bool peoplePickerShouldContinueAfterSelectingPersonProperty(people::PeoplePickerNavigationController&,
                                                                const std::shared_ptr<people::Person>&,
                                                                const std::string&, int) override {
        return owner_ ? owner_->peoplePickerShouldContinueAfterSelectingPersonProperty() : false;
    }
    void peoplePickerNavigationControllerDidCancel(people::PeoplePickerNavigationController&) override {
        if (owner_) owner_->peoplePickerNavigationControllerDidCancel();
    }
    void newPersonViewControllerDidCompleteWithNewPerson(people::NewPersonViewController&,
                                                         const std::shared_ptr<people::Person>& person) override {
        if (owner_) owner_->newPersonViewControllerDidCompleteWithNewPerson(person);
    }
    void actionSheetDidDismissWithButtonIndex(ui::ActionSheet&, int index) override {
        if (owner_) owner_->actionSheetDidDismissWithButtonIndex(index);
    }
    void navigationControllerDidShowViewController(ui::NavigationController&,
                                                   const std::shared_ptr<ui::ViewController>& vc, bool) override {
        if (owner_) owner_->navigationControllerDidShow(vc);
    }

private:
    CreateViewController* owner_;
};

// Only a pointer to this is stored in the relay here, so creating it during construction does not
// call back into a half-built object.
CreateViewController::CreateViewController(std::shared_ptr<Navigator> navigator)
    : TableViewController(static_cast<int>(ui::TableViewStyle::Plain)),
      navigator_(std::move(navigator)),
      relay_(std::make_shared<Relay>(this)) {}

// The relay is detached first. Closing the pop-over and the sheet below may send reports, and
// these must not reach a screen that is being destroyed.
CreateViewController::~CreateViewController() {
    relay_->detach();
    addressBook_.reset();
    if (popoverController_) popoverController_->dismissPopoverAnimated(true);
    popoverController_.reset();
    if (contactActionSheet_) contactActionSheet_->dismissWithClickedButtonIndex(2, false);
    contactActionSheet_.reset();
    calendarDataSource_.reset();
}

// The relay serves as delegate for the sheets, the navigation stack, the picker and the new-person
// screen alike. Each report is forwarded to the matching method of this screen.
std::shared_ptr<ui::ActionSheetDelegate> CreateViewController::sheetDelegate() const {
    return relay_;
}

std::shared_ptr<ui::NavigationControllerDelegate> CreateViewController::navigationDelegate() const {
    return relay_;
}

// ---------------------------------------------------------------------------------------------
// The list

void CreateViewController::viewDidLoad() {
    // A black view at 0.6 alpha is laid over the textured background colour, which darkens it. The
    // base class's viewDidLoad runs after both are set.
    auto table = tableView();
    auto background = std::make_shared<ui::View>(table->bounds());
    background->setBackgroundColor(platform::Color::black());
    background->setAlpha(0.6);
    table->setBackgroundView(background);
    table->setBackgroundColor(platform::Color::scrollViewTexturedBackground());
    TableViewController::viewDidLoad();
}

// Must match the number of sections in createKindRows.
int CreateViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 4;
}

// Hard-coded copies of the section sizes in createKindRows; any section past 2 answers 2.
int CreateViewController::numberOfRowsInSection(ui::TableView&, int section) {
    if (section == 0 || section == 1) return 4;
    if (section == 2) return 3;
    return 2;
}

std::shared_ptr<ui::TableViewCell> CreateViewController::cellForRowAtIndexPath(ui::TableView& t,
                                                                               const ui::IndexPath& ip) {
    // Cells are reused, so the text, image and accessory are set again on every call. A position
    // with no row gets empty text and no image instead of keeping the previous row's content.
    auto cell = t.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    const CreateKindRow* row = createKindRow(ip.section, ip.row);
    cell->textLabel()->setText(row ? L(row->title) : std::string());
    cell->imageView()->setImage(row ? platform::Image::named(row->image) : nullptr);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

// The screen is held alive for the whole handler, since opening or closing screens may drop its
// last owner. The same delegate also serves the month calendar's event list (see
// displayMonthCalendar), so any table other than the kinds list is treated as that list.
void CreateViewController::didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) {
    auto keep = shared_from_this();
    if (&t != tableView().get()) {
        // A row of the month calendar's event list.
        auto source = calendarDataSource();
        auto event = source ? source->eventAtIndexPath(ip) : nullptr;
        if (event) eventTextChosen(populateVEventForEvent(*event));
        return;
    }
    t.deselectRowAtIndexPath(ip, true);
    const CreateKindRow* row = createKindRow(ip.section, ip.row);
    if (!row) return;
    switch (row->action) {
    case CreateRowAction::Editor: openEditor(row->kind); break;
    case CreateRowAction::ContactSource: showSourceSheet(true); break;
    case CreateRowAction::EventSource: showSourceSheet(false); break;
    }
}

// ---------------------------------------------------------------------------------------------
// The source sheets

namespace {

// Indices of the sheet's other buttons; any index not named here, Cancel included, opens nothing.
constexpr int kSelectButton = 0;  // "Select from Address Book" / "Select from Calendar"
constexpr int kCreateNewButton = 1;

}  // namespace

// The flags are set before presenting because the sheet's answer is routed by them alone. When the
// subclass cannot show the sheet, both flags are cleared so that no later answer is taken for this
// one.
void CreateViewController::showSourceSheet(bool contact) {
    // One sheet at a time: a flag left by a sheet that was dropped without an answer goes.
    setDisplayingContactActionSheet(contact);
    setDisplayingEventActionSheet(!contact);
    auto sheet =
        ui::ActionSheet::make("", sheetDelegate(), L("Cancel"), std::nullopt,
                              {L(contact ? "Select from Address Book" : "Select from Calendar"), L("Create New")});
    if (!presentSourceSheet(sheet, contact)) {
        setDisplayingContactActionSheet(false);
        setDisplayingEventActionSheet(false);
    }
}

// Index 10 returns before anything is cleared, so the sheet can be shown again with its flags
// intact. When both flags are set the contact flag wins. Both are cleared before the chosen screen
// opens. Example: a contact sheet answering 1 opens the new-contact screen; an event sheet
// answering 0 opens the month calendar.
void CreateViewController::actionSheetDidDismissWithButtonIndex(int buttonIndex) {
    if (buttonIndex == kTemporaryCloseButtonIndex) return;
    auto keep = shared_from_this();
    const bool contact = displayingContactActionSheet();
    const bool event = !contact && displayingEventActionSheet();
    setDisplayingContactActionSheet(false);
    setDisplayingEventActionSheet(false);
    setContactActionSheet(nullptr);
    if (contact) {
        if (buttonIndex == kSelectButton)
            displayPeoplePicker();
        else if (buttonIndex == kCreateNewButton)
            displayNewContactScreen();
    } else if (event) {
        if (buttonIndex == kSelectButton)
            displayMonthCalendar();
        else if (buttonIndex == kCreateNewButton)
            openEditor(T::Event);
    }
}

void CreateViewController::displayPeoplePicker() {
    presentSourceScreen(makePeoplePicker(), SourceScreen::AddressBook);
}

// A null screen or any exception while building it falls back to the address-book picker. The
// address book created here is kept in addressBook_ so the completion handler removes the new
// person from the same book.
void CreateViewController::displayNewContactScreen() {
    try {
        auto screen = makeNewPersonScreen();
        if (!screen) {
            displayPeoplePicker();
            return;
        }
        setAddressBook(std::make_shared<people::AddressBook>());
        screen->setAddressBook(addressBook());
        // The form's square pictures (the photo well) are taken away: a card made here has none.
        auto root = screen->view();
        // Only the first subview of the root is searched, and within it the first subview of each
        // part. Any child whose frame is square is removed. Because children is declared const
        // auto, it is a copy, so removing views does not disturb the loop.
        if (!root->subviews().empty()) {
            for (const auto& part : root->subviews().front()->subviews()) {
                if (part->subviews().empty()) continue;
                const auto inner = part->subviews().front();
                const auto children = inner->subviews();
                for (const auto& child : children)
                    if (child->frame().width() == child->frame().height()) child->removeFromSuperview();
            }
        }
        // Done becomes the device's button that ends the form.
        auto done = screen->navigationItem()->rightBarButtonItem();
        screen->navigationItem()->setRightBarButtonItem(
            ui::BarButtonItem::withTitle(newContactDoneTitle(), ui::BarButtonItemStyle::Bordered, [done] {
                if (done) done->userTap();
            }));
        presentSourceScreen(screen, SourceScreen::NewContact);
    } catch (const std::exception& e) {
        platform::log(std::string("create: the new-contact screen failed: ") + e.what());
        displayPeoplePicker();
    }
}

// The data source is kept in calendarDataSource_ so that didSelectRowAtIndexPath can look up the
// tapped event. The calendar receives this screen only through a weak pointer.
void CreateViewController::displayMonthCalendar() {
    auto source = std::make_shared<CreateCalendarDataSource>(nullptr, timeZone_);
    setCalendarDataSource(source);
    std::weak_ptr<ui::TableViewDelegate> listDelegate = sharedAs<ui::TableViewDelegate>();
    presentSourceScreen(std::make_shared<CreateMonthCalendarViewController>(source, listDelegate, timeZone_),
                        SourceScreen::Calendar);
}

// ---------------------------------------------------------------------------------------------
// Contact cards

void CreateViewController::populateVCardUsingPerson(const std::shared_ptr<people::Person>& person, bool directCreate) {
    // A null person does nothing. In direct mode, fullSelection_ keeps the selection alive while
    // previewTapped runs and is released right after.
    if (!person) return;
    auto keep = shared_from_this();
    auto selection = std::make_shared<CreateContactViewController>();
    selection->setIsIPad(true);
    selection->setDelegate(sharedAs<CreateContactDelegate>());
    selection->setRows(contactCardRowsForPerson(*person, timeZone_));
    if (directCreate) {
        // Every row at once; the screen is never shown.
        selection->setCreateFull(true);
        fullSelection_ = selection;
        selection->previewTapped();
        fullSelection_.reset();
        return;
    }
    showContactSelection(selection);
}

// Written relative to the current time and in the screen's time zone.
std::string CreateViewController::populateVEventForEvent(const people::Event& event) const {
    return eventTextForEvent(event, platform::nowSeconds(), timeZone_);
}

// The picker reports through the relay, so after the screen is gone its questions answer false.
std::shared_ptr<people::PeoplePickerNavigationController> CreateViewController::makePeoplePicker() {
    auto picker = people::PeoplePickerNavigationController::create();
    picker->navigationBar()->setTintColor(kBarTint);
    picker->setPeoplePickerDelegate(relay_);
    return picker;
}

std::shared_ptr<people::NewPersonViewController> CreateViewController::makeNewPersonScreen() {
    auto screen = std::make_shared<people::NewPersonViewController>();
    screen->setNewPersonViewDelegate(relay_);
    return screen;
}

// Always answers false, so the picker never shows the person's details; a null person is ignored.
bool CreateViewController::peoplePickerShouldContinueAfterSelectingPerson(
    const std::shared_ptr<people::Person>& person) {
    if (person) populateVCardUsingPerson(person, false);
    return false;
}

bool CreateViewController::peoplePickerShouldContinueAfterSelectingPersonProperty() {
    return false;
}

// On the tablet the pop-over is dismissed and forgotten. On the phone the modal picker is
// dismissed, and a failure is only logged.
void CreateViewController::peoplePickerNavigationControllerDidCancel() {
    auto keep = shared_from_this();
    if (isIPad_) {
        // The tablet's picker is the pane's pop-over: it closes and is forgotten, so that a turn of
        // the device does not bring it back.
        if (popoverController_) popoverController_->dismissPopoverAnimated(true);
        popoverController_.reset();
        return;
    }
    auto dismissed = dismissModalViewControllerAnimated(true);
    if (!dismissed) platform::log("create: cannot close the address book: " + dismissed.message);
}

// A null person counts as a cancel. Removal succeeds only when removeRecord and then save both
// succeed; save is skipped if removeRecord fails. With no address book, removed stays false and
// the warning is shown. In every case the full card is still built.
void CreateViewController::newPersonViewControllerDidCompleteWithNewPerson(
    const std::shared_ptr<people::Person>& person) {
    auto keep = shared_from_this();
    if (!person) {
        newPersonCancelled();
        return;
    }
    // The person was entered only for the card: it leaves the address book again. When that
    // fails the user is told that the contact stays there.
    bool removed = false;
    std::string error;
    if (addressBook_) removed = addressBook_->removeRecord(person->recordID) && addressBook_->save(&error);
    if (!removed) {
        platform::log("create: the new contact could not be taken off the address book" +
                      (error.empty() ? std::string() : ": " + error));
        auto shown =
            ui::AlertView::make(L("Warning"), L("The new contact could not be removed from your address book again."),
                                nullptr, L("OK"))
                ->show();
        if (!shown) platform::log("create: cannot show the alert: " + shown.message);
    }
    populateVCardUsingPerson(person, true);
}

// Empty here; subclasses override it to preview the card.
void CreateViewController::createContactViewPreviewViewRequestedWithString(const std::string&) {}

}  // namespace tesmora
