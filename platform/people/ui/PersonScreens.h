#pragma once
// The address book's screens, as stand-ins with the platform's roles, delegates and results:
//
// UnknownPersonViewController  shows a person record that is not in the address book, every
//                              field with its label; offers "Create New Contact" and "Add to
//                              Existing Contact" when adding is allowed.
// NewPersonViewController      a form for a new contact (Cancel / Done); Done adds it to the
//                              address book.
// PeoplePickerNavigationController  the address book's people, then one person's properties.
//
// Each screen renders as text through the UI kit: table rows "label: value".
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/people/AddressBook.h"
#include "platform/people/Person.h"
#include "platform/ui/Containers.h"
#include "platform/ui/PlaceHolderTextView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace platform::people {

// Property names a screen reports (the platform's property ids, by name).
namespace PersonProperty {
inline constexpr const char* Name = "name";
inline constexpr const char* Nickname = "nickname";
inline constexpr const char* Organization = "organization";
inline constexpr const char* Department = "department";
inline constexpr const char* JobTitle = "jobTitle";
inline constexpr const char* Phone = "phone";
inline constexpr const char* Email = "email";
inline constexpr const char* URL = "url";
inline constexpr const char* Address = "address";
inline constexpr const char* InstantMessage = "instantMessage";
inline constexpr const char* SocialProfile = "socialProfile";
inline constexpr const char* RelatedName = "relatedName";
inline constexpr const char* Birthday = "birthday";
inline constexpr const char* Date = "date";
inline constexpr const char* Note = "note";
}  // namespace PersonProperty

// One shown field of a person: its label, its text, the property and the index in its list
// (-1 for single values).
struct PersonFieldRow {
    std::string label;
    std::string value;
    std::string property;
    int identifier = -1;
};
// Every field the record holds, in the order the screens show them.
std::vector<PersonFieldRow> personFieldRows(const Person& person);
// A copy of the fields of `from` merged into `into`: lists are appended (without repeating an
// equal entry), single values are filled where `into` has none.
void mergePerson(Person& into, const Person& from);

class UnknownPersonViewController;
class UnknownPersonViewControllerDelegate {
public:
    virtual ~UnknownPersonViewControllerDelegate() = default;
    // The record was added (person: the record now in the address book) or not (null).
    virtual void unknownPersonViewControllerDidResolveToPerson(UnknownPersonViewController& /*vc*/,
                                                               const std::shared_ptr<Person>& /*person*/) {}
    // A field was tapped with actions allowed: true lets the screen perform the default action
    // (call, mail, open the address).
    virtual bool unknownPersonViewControllerShouldPerformDefaultAction(UnknownPersonViewController& /*vc*/,
                                                                       const std::shared_ptr<Person>& /*person*/,
                                                                       const std::string& /*property*/,
                                                                       int /*identifier*/) {
        return true;
    }
};

class PeoplePickerNavigationController;
class PeoplePickerNavigationControllerDelegate {
public:
    virtual ~PeoplePickerNavigationControllerDelegate() = default;
    // True: the picker goes on to the person's properties.
    virtual bool peoplePickerShouldContinueAfterSelectingPerson(PeoplePickerNavigationController& /*picker*/,
                                                                const std::shared_ptr<Person>& /*person*/) {
        return true;
    }
    // True: the picker performs the property's default action (here: nothing further).
    virtual bool peoplePickerShouldContinueAfterSelectingPersonProperty(PeoplePickerNavigationController& /*picker*/,
                                                                        const std::shared_ptr<Person>& /*person*/,
                                                                        const std::string& /*property*/,
                                                                        int /*identifier*/) {
        return false;
    }
    virtual void peoplePickerNavigationControllerDidCancel(PeoplePickerNavigationController& /*picker*/) {}
};

class UnknownPersonViewController : public ui::TableViewController, public PeoplePickerNavigationControllerDelegate {
public:
    UnknownPersonViewController();
    std::shared_ptr<Person> displayedPerson() const { return person_; }
    void setDisplayedPerson(std::shared_ptr<Person> p) {
        person_ = std::move(p);
        reload();
    }
    bool allowsAddingToAddressBook() const { return allowsAdding_; }
    void setAllowsAddingToAddressBook(bool v) {
        allowsAdding_ = v;
        reload();
    }
    bool allowsActions() const { return allowsActions_; }
    void setAllowsActions(bool v) { allowsActions_ = v; }
    void setUnknownPersonViewDelegate(const std::shared_ptr<UnknownPersonViewControllerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<UnknownPersonViewControllerDelegate> unknownPersonViewDelegate() const { return delegate_.lock(); }
    // The book records are added to (the data folder's unless set).
    std::shared_ptr<AddressBook> addressBook();
    void setAddressBook(std::shared_ptr<AddressBook> book) { book_ = std::move(book); }

    // "Create New Contact": adds the record to the address book and saves it.
    bool createNewContact();
    // "Add to Existing Contact": presents a people picker; the chosen record takes the fields.
    void addToExistingContact();
    bool addToExistingPerson(const std::shared_ptr<Person>& existing);

    void viewDidLoad() override;
    int numberOfSectionsInTableView(ui::TableView& t) override;
    int numberOfRowsInSection(ui::TableView& t, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) override;
    std::optional<std::string> titleForHeaderInSection(ui::TableView& t, int section) override;
    void didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) override;
    bool peoplePickerShouldContinueAfterSelectingPerson(PeoplePickerNavigationController& picker,
                                                        const std::shared_ptr<Person>& person) override;
    void peoplePickerNavigationControllerDidCancel(PeoplePickerNavigationController& picker) override;
    std::string className() const override { return "UnknownPersonViewController"; }

private:
    void reload();
    void resolve(const std::shared_ptr<Person>& person);
    std::shared_ptr<Person> person_;
    bool allowsAdding_ = false;
    bool allowsActions_ = false;
    std::weak_ptr<UnknownPersonViewControllerDelegate> delegate_;
    std::shared_ptr<AddressBook> book_;
    std::vector<PersonFieldRow> rows_;
};

class NewPersonViewController;
class NewPersonViewControllerDelegate {
public:
    virtual ~NewPersonViewControllerDelegate() = default;
    // person: the record added to the address book; null when the user cancelled.
    virtual void newPersonViewControllerDidCompleteWithNewPerson(NewPersonViewController& vc,
                                                                 const std::shared_ptr<Person>& person) = 0;
};

// The form: "First", "Last", "Company", "Phone", "Email", "URL" fields and a multi-line "Notes"
// text view; Cancel on the left, Done on the right of the navigation bar.
class NewPersonViewController : public ui::ViewController {
public:
    NewPersonViewController();
    // The form's fields in their order, by their English names ("First", "Last", ...).
    static const std::vector<std::string>& fieldNames();
    void setNewPersonViewDelegate(const std::shared_ptr<NewPersonViewControllerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<NewPersonViewControllerDelegate> newPersonViewDelegate() const { return delegate_.lock(); }
    std::shared_ptr<AddressBook> addressBook();
    void setAddressBook(std::shared_ptr<AddressBook> book) { book_ = std::move(book); }
    // A record whose fields fill the form (optional).
    void setDisplayedPerson(std::shared_ptr<Person> p) { initial_ = std::move(p); }

    // The field of the form with that placeholder (null before the view loads, and for the notes).
    std::shared_ptr<ui::TextField> field(const std::string& placeholder) const;
    // The notes' text view (null before the view loads).
    const std::shared_ptr<ui::UIPlaceHolderTextView>& notesView() const { return notes_; }
    // The record the form describes now.
    std::shared_ptr<Person> personFromForm() const;
    void done();
    void cancel();

    void loadView() override;
    std::string className() const override { return "NewPersonViewController"; }

private:
    std::weak_ptr<NewPersonViewControllerDelegate> delegate_;
    std::shared_ptr<AddressBook> book_;
    std::shared_ptr<Person> initial_;
    std::vector<std::pair<std::string, std::shared_ptr<ui::TextField>>> fields_;
    std::shared_ptr<ui::UIPlaceHolderTextView> notes_;
};

// The picker: a list of the address book's people (Cancel on the right); a chosen person
// shows its properties (only those of displayedProperties when set).
class PeoplePickerNavigationController : public ui::NavigationController {
public:
    static std::shared_ptr<PeoplePickerNavigationController> create(std::shared_ptr<AddressBook> book = nullptr);
    void setPeoplePickerDelegate(const std::shared_ptr<PeoplePickerNavigationControllerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<PeoplePickerNavigationControllerDelegate> peoplePickerDelegate() const { return delegate_.lock(); }
    std::shared_ptr<AddressBook> addressBook() const { return book_; }
    // Property names to show (empty: all).
    const std::vector<std::string>& displayedProperties() const { return displayed_; }
    void setDisplayedProperties(std::vector<std::string> p) { displayed_ = std::move(p); }

    // What a tap does (also used by the list screens).
    void selectPerson(const std::shared_ptr<Person>& person);
    void selectProperty(const std::shared_ptr<Person>& person, const std::string& property, int identifier);
    void cancel();
    std::string className() const override { return "PeoplePickerNavigationController"; }

private:
    std::weak_ptr<PeoplePickerNavigationControllerDelegate> delegate_;
    std::shared_ptr<AddressBook> book_;
    std::vector<std::string> displayed_;
};

}  // namespace platform::people
