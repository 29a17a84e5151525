// The address-book and calendar stand-in screens used by the presenters.
#include "tests/detail/DetailTestSupport.h"

#include <cstdlib>
#include <map>
#include <variant>

#include "parsing/CodeParser.h"
#include "platform/foundation/Date.h"
#include "platform/people/AddressBook.h"
#include "platform/people/EventStore.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
namespace people = platform::people;

// Wraps the screen in a navigation controller as the window's root, and settles so it has rendered
// before the driver reads it.
class PeopleScreensTest : public DetailTest {
protected:
    void showRoot(const std::shared_ptr<ui::ViewController>& root) {
        nav = ui::NavigationController::withRoot(root);
        window->setRootViewController(nav);
        settle();
    }
};

// Counts completions and keeps the last person reported; the form test expects a null person after
// Cancel.
struct NewPersonRecorder : people::NewPersonViewControllerDelegate {
    int calls = 0;
    std::shared_ptr<people::Person> person;
    void newPersonViewControllerDidCompleteWithNewPerson(people::NewPersonViewController&,
                                                         const std::shared_ptr<people::Person>& p) override {
        ++calls;
        person = p;
    }
};

// Records a chosen person as "person <name>" and a chosen property as "<property> <index>".
// continueToProperties decides whether choosing a person opens its details; returning false for a
// property ends the choice there.
struct PickerRecorder : people::PeoplePickerNavigationControllerDelegate {
    std::vector<std::string> events;
    bool continueToProperties = true;
    bool peoplePickerShouldContinueAfterSelectingPerson(people::PeoplePickerNavigationController&,
                                                        const std::shared_ptr<people::Person>& p) override {
        events.push_back("person " + p->compositeName());
        return continueToProperties;
    }
    bool peoplePickerShouldContinueAfterSelectingPersonProperty(people::PeoplePickerNavigationController&,
                                                                const std::shared_ptr<people::Person>&,
                                                                const std::string& property, int identifier) override {
        events.push_back(property + " " + std::to_string(identifier));
        return false;
    }
    void peoplePickerNavigationControllerDidCancel(people::PeoplePickerNavigationController&) override {
        events.push_back("cancel");
    }
};

// Records every finishing action and supplies the default calendar for new events; the save test
// expects the event filed there.
struct EditRecorder : people::EventEditViewDelegate {
    std::vector<people::EventEditViewAction> actions;
    std::optional<people::Calendar> calendar;
    void eventEditViewControllerDidCompleteWithAction(people::EventEditViewController&,
                                                      people::EventEditViewAction a) override {
        actions.push_back(a);
    }
    std::optional<people::Calendar> eventEditViewControllerDefaultCalendarForNewEvents(
        people::EventEditViewController&) override {
        return calendar;
    }
};

// Each field renders as "label: value": the URL with an empty label shows as "home page", and the
// address joins its present parts with commas, skipping the empty ones.
TEST_F(PeopleScreensTest, UnknownPersonShowsEveryFieldWithItsLabel) {
    auto person = std::make_shared<people::Person>();
    person->firstName = "Jane";
    person->lastName = "Doe";
    person->organization = "Example Ltd";
    person->phones.push_back({people::kPersonPhoneMobileLabel, "555 0100"});
    person->emails.push_back({people::kWorkLabel, "jane@example.com"});
    person->urls.push_back({"", "http://jane.example"});
    person->addresses.push_back({people::kHomeLabel,
                                 {std::string("1 Main St"), std::string("Town"), std::nullopt, std::string("12345"),
                                  std::string("Land"), std::nullopt}});
    person->note = "Met at the fair";
    auto screen = std::make_shared<people::UnknownPersonViewController>();
    screen->setDisplayedPerson(person);
    screen->setTitle("Jane Doe");
    showRoot(screen);
    const std::string shown = driver.render();
    for (const char* text :
         {"name: Jane Doe", "company: Example Ltd", "mobile: 555 0100", "work: jane@example.com",
          "home page: http://jane.example", "home: 1 Main St, Town, 12345, Land", "notes: Met at the fair"})
        EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
    // Adding to the address book is off by default, so the create row is absent.
    EXPECT_EQ(shown.find("Create New Contact"), std::string::npos);  // adding not allowed

    // With actions allowed, a phone row calls.
    screen->setAllowsActions(true);
    ASSERT_TRUE(driver.selectRow("mobile: 555 0100").ok);
    ASSERT_EQ(opened().size(), 1u);
    // Spaces are dropped from the number: "555 0100" opens as "tel:5550100".
    EXPECT_EQ(opened()[0], "tel:5550100");
}

TEST_F(PeopleScreensTest, AddToExistingContactMergesIntoTheChosenRecord) {
    auto book = std::make_shared<people::AddressBook>();
    auto existing = std::make_shared<people::Person>();
    existing->firstName = "Jane";
    existing->phones.push_back({"", "111"});
    ASSERT_TRUE(book->addRecord(existing));
    // Saved so that the fresh AddressBook read back below finds Jane.
    ASSERT_TRUE(book->save());

    // The card repeats phone 111 and adds 222. The merge keeps a single 111, appends 222 after it,
    // adds the organization and keeps Jane's name.
    auto card = std::make_shared<people::Person>();
    card->phones.push_back({"", "222"});
    card->phones.push_back({"", "111"});
    card->organization = "Example Ltd";
    auto screen = std::make_shared<people::UnknownPersonViewController>();
    screen->setAddressBook(book);
    screen->setDisplayedPerson(card);
    screen->setAllowsAddingToAddressBook(true);
    showRoot(screen);
    ASSERT_TRUE(driver.tap("Add to Existing Contact").ok);
    settle();
    ASSERT_TRUE(driver.selectRow("Jane").ok);
    settle();
    // Choosing a contact closes the modal chooser.
    EXPECT_FALSE(screen->modalViewController());

    // A fresh AddressBook reads what was saved, so the check covers the stored record rather than
    // the object in memory.
    people::AddressBook reread;
    ASSERT_EQ(reread.personCount(), 1u);
    auto merged = reread.people()[0];
    ASSERT_EQ(merged->phones.size(), 2u);
    EXPECT_EQ(merged->phones[1].value, "222");
    EXPECT_EQ(merged->organization, std::optional<std::string>("Example Ltd"));
    EXPECT_EQ(merged->firstName, std::optional<std::string>("Jane"));
}

TEST_F(PeopleScreensTest, NewPersonFormAddsTheContact) {
    auto recorder = std::make_shared<NewPersonRecorder>();
    auto form = std::make_shared<people::NewPersonViewController>();
    form->setNewPersonViewDelegate(recorder);
    showRoot(form);
    ASSERT_TRUE(driver.typeText("First", "Ann").ok);
    ASSERT_TRUE(driver.typeText("Phone", "5550199").ok);
    ASSERT_TRUE(driver.tap("Done").ok);
    ASSERT_EQ(recorder->calls, 1);
    ASSERT_TRUE(recorder->person);
    EXPECT_EQ(recorder->person->firstName, std::optional<std::string>("Ann"));
    // Done saves the contact to the store, not only to the delegate.
    people::AddressBook book;
    ASSERT_EQ(book.personCount(), 1u);
    EXPECT_EQ(book.people()[0]->phones.at(0).value, "5550199");

    // Cancel reports again with a null person and adds nothing, so the count stays at 1.
    ASSERT_TRUE(driver.tap("Cancel").ok);
    EXPECT_EQ(recorder->calls, 2);
    EXPECT_FALSE(recorder->person);
    EXPECT_EQ(people::AddressBook().personCount(), 1u);
}

TEST_F(PeopleScreensTest, NewPersonNotesTakeSeveralLines) {
    auto recorder = std::make_shared<NewPersonRecorder>();
    auto form = std::make_shared<people::NewPersonViewController>();
    form->setNewPersonViewDelegate(recorder);
    showRoot(form);
    ASSERT_TRUE(form->notesView());
    ASSERT_TRUE(driver.typeText("First", "Ann").ok);
    // Return in the notes starts a new line instead of leaving the field.
    ASSERT_TRUE(driver.typeText("Notes", "Met at the pier\nBring the charts").ok);
    ASSERT_TRUE(driver.tap("Done").ok);
    ASSERT_TRUE(recorder->person);
    EXPECT_EQ(recorder->person->note, std::optional<std::string>("Met at the pier\nBring the charts"));

    // A record shown in the form keeps its notes' lines too.
    auto again = std::make_shared<people::NewPersonViewController>();
    auto shown = std::make_shared<people::Person>();
    shown->note = "one\ntwo";
    again->setDisplayedPerson(shown);
    showRoot(again);
    EXPECT_EQ(again->personFromForm()->note, std::optional<std::string>("one\ntwo"));
}

// A card's birthday is a day: it reads as that day in every zone, east and west of UTC.
TEST_F(PeopleScreensTest, ACardsDatesShowTheirOwnDayInEveryZone) {
    // The zones run from east of UTC to ten hours west, so a day computed in the wrong zone would
    // read as a neighbouring date in some of them.
    const char* zones[] = {"Asia/Tokyo", "Europe/Berlin", "UTC", "America/Los_Angeles", "Pacific/Honolulu"};
    for (const char* zone : zones) {
        platform::setHostTimeZone(zone);
        const ParseResult card = CodeParser().initParseCode(
            "BEGIN:VCARD\nVERSION:3.0\nN:Doe;Ann;;;\nBDAY:1990-05-17\nX-ABDATE:2001-02-03\nEND:VCARD", true);
        const auto* contact = std::get_if<ContactParseResult>(&card);
        ASSERT_TRUE(contact && contact->contact) << zone;
        std::map<std::string, std::string> shown;
        // Rows are keyed by property; BDAY must appear as the birthday and X-ABDATE as the date.
        for (const auto& row : people::personFieldRows(*contact->contact)) shown[row.property] = row.value;
        EXPECT_EQ(shown[people::PersonProperty::Birthday], "May 17, 1990") << zone;
        EXPECT_EQ(shown[people::PersonProperty::Date], "February 3, 2001") << zone;

        // The last day of an all-day event's repetition likewise.
        const ParseResult event = CodeParser().initParseCode(
            "BEGIN:VEVENT\r\nSUMMARY:Fair\r\nDTSTART:20240517\r\nDTEND:20240518\r\n"
            "RRULE:FREQ=YEARLY;INTERVAL=1;UNTIL=20300517\r\nEND:VEVENT",
            true);
        const auto* fair = std::get_if<EventParseResult>(&event);
        ASSERT_TRUE(fair && fair->event) << zone;
        std::map<std::string, std::string> rows;
        for (const auto& row : people::eventFieldRows(*fair->event, nullptr)) rows[row.label] = row.value;
        EXPECT_EQ(rows["Starts"], "Friday, May 17, 2024") << zone;
        EXPECT_EQ(rows["Ends"], "Saturday, May 18, 2024") << zone;
        EXPECT_EQ(rows["Repeat"], "Every year, until May 17, 2030") << zone;
    }
    // Puts the host back on UTC so later tests do not inherit the last zone in the list.
    platform::setHostTimeZone("UTC");
}

TEST_F(PeopleScreensTest, PickerListsPeopleAndReportsChoices) {
    auto book = std::make_shared<people::AddressBook>();
    // Zed is added before Amy, so Amy listed first shows the list is sorted rather than kept in
    // insertion order.
    for (const char* name : {"Zed", "Amy"}) {
        auto p = std::make_shared<people::Person>();
        p->firstName = name;
        p->phones.push_back({"", std::string(name) + "-phone"});
        p->emails.push_back({"", std::string(name) + "@example.com"});
        book->addRecord(p);
    }
    auto recorder = std::make_shared<PickerRecorder>();
    auto picker = people::PeoplePickerNavigationController::create(book);
    picker->setPeoplePickerDelegate(recorder);
    // Only e-mail addresses are offered once a person is chosen.
    picker->setDisplayedProperties({people::PersonProperty::Email});
    window->setRootViewController(picker);
    settle();
    const std::string list = driver.render();
    EXPECT_LT(list.find("Amy"), list.find("Zed"));
    ASSERT_TRUE(driver.selectRow("Amy").ok);
    settle();
    EXPECT_TRUE(driver.isShowing("Amy@example.com"));
    EXPECT_FALSE(driver.isShowing("Amy-phone"));  // only e-mail addresses
    ASSERT_TRUE(driver.selectRow("Amy@example.com").ok);
    // The identifier 0 is the index of Amy's only address.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"person Amy", "email 0"}));
    picker->cancel();
    EXPECT_EQ(recorder->events.back(), "cancel");
}

TEST_F(PeopleScreensTest, EventScreensShowAndSaveIntoTheCalendar) {
    auto store = std::make_shared<people::EventStore>();
    auto event = store->newEvent();
    event->title = "Launch";
    event->location = "Hall 2";
    // Epoch seconds, one hour apart.
    event->startDate = 1800000000;
    event->endDate = 1800003600;
    event->notes = "Bring badges";
    event->timeZone = "Europe/Paris";

    auto view = std::make_shared<people::EventViewController>();
    view->setEventStore(store);
    view->setEvent(event);
    view->setAllowsEditing(false);
    showRoot(view);
    const std::string shown = driver.render();
    // Starts and Ends are checked only for presence, because their text depends on the zone.
    for (const char* text :
         {"Title: Launch", "Location: Hall 2", "Starts: ", "Ends: ", "Time Zone: Europe/Paris", "Notes: Bring badges"})
        EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
    EXPECT_FALSE(driver.isShowing("[Edit]"));

    auto recorder = std::make_shared<EditRecorder>();
    // A second calendar, returned by the delegate as the default; the saved event must carry its
    // identifier.
    auto second = store->addCalendar("Work");
    recorder->calendar = second;
    auto editor = people::EventEditViewController::create();
    editor->setEventStore(store);
    editor->setEvent(event);
    editor->setEditViewDelegate(recorder);
    view->presentModalViewController(editor, false);
    settle();
    EXPECT_EQ(editor->field("Title")->text(), "Launch");
    // Typing appends to the field's text: "Hall 2" plus " B" gives "Hall 2 B".
    ASSERT_TRUE(driver.typeText("Location", " B").ok);
    ASSERT_TRUE(driver.tap("Done").ok);
    ASSERT_EQ(recorder->actions, std::vector<people::EventEditViewAction>{people::EventEditViewAction::Saved});
    // A fresh store rereads the saved events, so one event proves it was saved once.
    people::EventStore reread;
    ASSERT_EQ(reread.events().size(), 1u);
    EXPECT_EQ(reread.events()[0]->location, std::optional<std::string>("Hall 2 B"));
    EXPECT_EQ(reread.events()[0]->calendarIdentifier, second.identifier);
    // Saving gives the event an identifier.
    EXPECT_FALSE(event->eventIdentifier.empty());

    // An end before the start is refused: an alert, nothing saved, the event unchanged.
    editor->endPicker()->setDate(1700000000);
    EXPECT_FALSE(editor->save());
    EXPECT_TRUE(driver.isShowing("Cannot Save Event"));
    // The refused save leaves the event's end time as it was and reports no action.
    EXPECT_EQ(event->endDate, std::optional<double>(1800003600));
    EXPECT_EQ(recorder->actions.size(), 1u);
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    // Cancelling after the refusal reports Canceled as the last action.
    editor->cancel();
    EXPECT_EQ(recorder->actions.back(), people::EventEditViewAction::Canceled);
}

// Declines every default action and records each question as "<property> <index>".
struct RefusingPersonDelegate : people::UnknownPersonViewControllerDelegate {
    std::vector<std::string> asked;
    bool unknownPersonViewControllerShouldPerformDefaultAction(people::UnknownPersonViewController&,
                                                               const std::shared_ptr<people::Person>&,
                                                               const std::string& property, int identifier) override {
        asked.push_back(property + " " + std::to_string(identifier));
        return false;
    }
};

TEST_F(PeopleScreensTest, DefaultActionsAskTheDelegateAndNeedPermission) {
    auto person = std::make_shared<people::Person>();
    person->emails.push_back({"", "a@example.com"});
    auto delegate = std::make_shared<RefusingPersonDelegate>();
    auto screen = std::make_shared<people::UnknownPersonViewController>();
    screen->setDisplayedPerson(person);
    screen->setUnknownPersonViewDelegate(delegate);
    showRoot(screen);
    // Actions are not allowed yet, so the row is chosen without the delegate being asked.
    ASSERT_TRUE(driver.selectRow("email: a@example.com").ok);
    EXPECT_TRUE(delegate->asked.empty());  // actions not allowed: nothing asked, nothing opened
    screen->setAllowsActions(true);
    ASSERT_TRUE(driver.selectRow("email: a@example.com").ok);
    // Once actions are allowed the delegate is asked, and its refusal keeps the mail address from
    // being opened.
    EXPECT_EQ(delegate->asked, std::vector<std::string>{"email 0"});
    EXPECT_TRUE(opened().empty());
}

TEST_F(PeopleScreensTest, EventViewEditButtonOpensTheEditor) {
    auto store = std::make_shared<people::EventStore>();
    auto event = store->newEvent();
    event->title = "Old";
    event->startDate = 1800000000;
    event->endDate = 1800003600;
    auto view = std::make_shared<people::EventViewController>();
    view->setEventStore(store);
    view->setEvent(event);
    view->setAllowsEditing(true);
    showRoot(view);
    ASSERT_TRUE(driver.tap("Edit").ok);
    settle();
    // The Edit button presents the editor modally over the view.
    auto editor = std::dynamic_pointer_cast<people::EventEditViewController>(view->modalViewController());
    ASSERT_TRUE(editor);
    editor->field("Title")->setText("New");
    ASSERT_TRUE(driver.tap("Done").ok);
    settle();
    // Done dismisses the editor, and the view shows the new title.
    EXPECT_FALSE(view->modalViewController());
    EXPECT_TRUE(driver.isShowing("Title: New"));
    // A fresh store holds one event, so the edit saved the existing event rather than adding
    // another.
    EXPECT_EQ(people::EventStore().events().size(), 1u);
}

}  // namespace
}  // namespace tesmora::test
