/*
 * Turns a person record into labelled rows and provides three contact screens built on them: one
 * for a person not in the address book, a new-contact form and a people picker. personFieldRows
 * fixes the order and labels all these screens show, and each row carries its property and list
 * index so taps can be reported. The unknown-person screen either adds a copy of its person as a
 * new record, or lets the user pick an existing record and merges into it. Both paths save the
 * book and then tell the delegate which record the person resolved to. The picker stacks a sorted
 * list and a properties screen, forwarding each choice to its delegate.
 */
#include "platform/people/ui/PersonScreens.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/foundation/Application.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/PlaceHolderTextView.h"

namespace platform::people {

namespace {

// A standard label gives its localised word and a custom one stays as written. Only the empty
// label falls back to the localised default: an unlabelled phone reads "phone".
std::string labelOr(const std::string& label, const char* fallback) {
    std::string text = labelDisplayText(label);
    return text.empty() ? L(fallback) : text;
}

// Joins street, city, state, zip and country with ", ", skipping absent and empty parts. Street
// "A" and country "B" with the rest absent give "A, B". The country code is never shown.
std::string addressText(const PostalAddress& a) {
    std::vector<std::string> parts;
    for (const auto* p : {&a.street, &a.city, &a.state, &a.zip, &a.country})
        if (*p && !(*p)->empty()) parts.push_back(**p);
    std::string s;
    for (const auto& p : parts) s += (s.empty() ? "" : ", ") + p;
    return s;
}

// Entries compare whole, label and value together, so the same number under another label is
// appended again. Duplicates within from are added once, since the first copy is found on the
// later pass. Entries already in into are never removed.
template <typename List>
void appendUnique(List& into, const List& from) {
    for (const auto& e : from)
        if (std::find(into.begin(), into.end(), e) == into.end()) into.push_back(e);
}

// A tap on a field with actions allowed: the address the system opens for it (none for fields
// without one).
std::optional<std::string> defaultActionURL(const PersonFieldRow& row) {
    // Spaces are stripped before encoding, so "555 0100" becomes "tel:5550100".
    if (row.property == PersonProperty::Phone) {
        // Blanks are dropped; anything else that may not stand in the address is escaped.
        std::string number;
        for (char c : row.value)
            if (c != ' ') number += c;
        return "tel:" + platform::percentEncode(number, "+()*,;");
    }
    // The e-mail is placed after "mailto:" as it stands, and a URL row opens its own text.
    if (row.property == PersonProperty::Email) return "mailto:" + row.value;
    if (row.property == PersonProperty::URL) return row.value;
    return std::nullopt;
}

// Shared by the unknown-person and properties screens: label beside value, reused under
// "PersonField", wrapping without a line limit.
std::shared_ptr<ui::TableViewCell> fieldCell(ui::TableView& t, const PersonFieldRow& row) {
    auto cell = t.dequeueReusableCellWithIdentifier("PersonField");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value2, "PersonField");
    cell->textLabel()->setText(row.label);
    cell->detailTextLabel()->setText(row.value);
    cell->detailTextLabel()->setNumberOfLines(0);
    return cell;
}

}  // namespace

// Rows come in this order: name, nickname, company, department, job title, phones, e-mails, URLs,
// addresses, instant messages, social profiles, related names, birthday, dates and notes. Single
// values need non-empty text and carry identifier -1. List entries carry their index in the list.
std::vector<PersonFieldRow> personFieldRows(const Person& p) {
    std::vector<PersonFieldRow> rows;
    auto single = [&](const std::optional<std::string>& v, const char* label, const char* property) {
        if (v && !v->empty()) rows.push_back({L(label), *v, property, -1});
    };
    std::string name;
    // Joins the name parts like compositeName, but without its fallbacks. A person with only a
    // company gets no name row.
    for (const auto* part : {&p.prefix, &p.firstName, &p.middleName, &p.lastName, &p.suffix})
        if (*part && !(*part)->empty()) name += (name.empty() ? "" : " ") + **part;
    if (!name.empty()) rows.push_back({L("name"), name, PersonProperty::Name, -1});
    single(p.nickname, "nickname", PersonProperty::Nickname);
    single(p.organization, "company", PersonProperty::Organization);
    single(p.department, "department", PersonProperty::Department);
    single(p.jobTitle, "job title", PersonProperty::JobTitle);
    for (std::size_t i = 0; i < p.phones.size(); ++i)
        rows.push_back(
            {labelOr(p.phones[i].label, "phone"), p.phones[i].value, PersonProperty::Phone, static_cast<int>(i)});
    for (std::size_t i = 0; i < p.emails.size(); ++i)
        rows.push_back(
            {labelOr(p.emails[i].label, "email"), p.emails[i].value, PersonProperty::Email, static_cast<int>(i)});
    for (std::size_t i = 0; i < p.urls.size(); ++i)
        rows.push_back(
            {labelOr(p.urls[i].label, "home page"), p.urls[i].value, PersonProperty::URL, static_cast<int>(i)});
    for (std::size_t i = 0; i < p.addresses.size(); ++i)
        rows.push_back({labelOr(p.addresses[i].label, "address"), addressText(p.addresses[i].value),
                        PersonProperty::Address, static_cast<int>(i)});
    // Shown as "username (service)", with the service as stored.
    for (std::size_t i = 0; i < p.instantMessages.size(); ++i) {
        const auto& im = p.instantMessages[i].value;
        rows.push_back({labelOr(p.instantMessages[i].label, "instant message"), im.username + " (" + im.service + ")",
                        PersonProperty::InstantMessage, static_cast<int>(i)});
    }
    // The label is the service's stored text, not localised. The value is the username, or the URL
    // when the username is empty.
    for (std::size_t i = 0; i < p.socialProfiles.size(); ++i) {
        const auto& sp = p.socialProfiles[i].value;
        rows.push_back({sp.service, sp.username.empty() ? sp.url : sp.username, PersonProperty::SocialProfile,
                        static_cast<int>(i)});
    }
    for (std::size_t i = 0; i < p.relatedNames.size(); ++i)
        rows.push_back({labelOr(p.relatedNames[i].label, "related name"), p.relatedNames[i].value,
                        PersonProperty::RelatedName, static_cast<int>(i)});
    // A birthday or another date of a card is a day, kept as its midnight in the device's zone:
    // it is shown in that zone, so that it reads as the same day east and west of UTC.
    const std::string zone = hostTimeZone();
    // The birthday row has identifier -1, as it is a single value.
    if (p.birthday)
        rows.push_back({L("birthday"), formatDate(*p.birthday, "MMMM d, yyyy", zone), PersonProperty::Birthday, -1});
    for (std::size_t i = 0; i < p.dates.size(); ++i)
        rows.push_back({labelOr(p.dates[i].label, "date"), formatDate(p.dates[i].value, "MMMM d, yyyy", zone),
                        PersonProperty::Date, static_cast<int>(i)});
    single(p.note, "notes", PersonProperty::Note);
    return rows;
}

// Fills gaps only: a non-empty text in into is kept, while an absent or empty one takes from's
// value when from has one. Record ID, kind and phonetic names stay as into has them. Every list
// gains from's entries not already present.
void mergePerson(Person& into, const Person& from) {
    for (auto [dst, src] : {std::pair{&into.firstName, &from.firstName},
                            {&into.lastName, &from.lastName},
                            {&into.middleName, &from.middleName},
                            {&into.prefix, &from.prefix},
                            {&into.suffix, &from.suffix},
                            {&into.nickname, &from.nickname},
                            {&into.organization, &from.organization},
                            {&into.jobTitle, &from.jobTitle},
                            {&into.department, &from.department},
                            {&into.note, &from.note}}) {
        // into's nickname "" with from's "Bo" becomes "Bo"; into's "Al" stays "Al".
        if ((!*dst || (*dst)->empty()) && *src) *dst = *src;
    }
    if (!into.birthday) into.birthday = from.birthday;
    // Empty image data counts as no image, so it is replaced by from's non-empty data.
    if (!into.hasImageData() && from.hasImageData()) into.imageData = from.imageData;
    appendUnique(into.phones, from.phones);
    appendUnique(into.emails, from.emails);
    appendUnique(into.urls, from.urls);
    appendUnique(into.relatedNames, from.relatedNames);
    appendUnique(into.dates, from.dates);
    appendUnique(into.addresses, from.addresses);
    appendUnique(into.instantMessages, from.instantMessages);
    appendUnique(into.socialProfiles, from.socialProfiles);
}

// --- UnknownPersonViewController

UnknownPersonViewController::UnknownPersonViewController()
    : ui::TableViewController(static_cast<int>(ui::TableViewStyle::Grouped)) {}

// Created on first use when none was given; later calls return the same book.
std::shared_ptr<AddressBook> UnknownPersonViewController::addressBook() {
    if (!book_) book_ = std::make_shared<AddressBook>();
    return book_;
}

// Rows are rebuilt from the current person; the table is reloaded only when its view exists.
void UnknownPersonViewController::reload() {
    rows_ = person_ ? personFieldRows(*person_) : std::vector<PersonFieldRow>{};
    if (isViewLoaded()) tableView()->reloadData();
}

void UnknownPersonViewController::viewDidLoad() {
    rows_ = person_ ? personFieldRows(*person_) : std::vector<PersonFieldRow>{};
}

// The second section, holding the two add actions, exists only while adding is allowed.
int UnknownPersonViewController::numberOfSectionsInTableView(ui::TableView& /*t*/) {
    return allowsAdding_ ? 2 : 1;
}

// Section 1 always holds two rows: row 0 creates a contact and row 1 adds to an existing one.
int UnknownPersonViewController::numberOfRowsInSection(ui::TableView& /*t*/, int section) {
    if (section == 0) return static_cast<int>(rows_.size());
    return section == 1 && allowsAdding_ ? 2 : 0;
}

std::optional<std::string> UnknownPersonViewController::titleForHeaderInSection(ui::TableView& /*t*/, int /*section*/) {
    return std::nullopt;
}

std::shared_ptr<ui::TableViewCell> UnknownPersonViewController::cellForRowAtIndexPath(ui::TableView& t,
                                                                                      const ui::IndexPath& ip) {
    if (ip.section == 0) return fieldCell(t, rows_[static_cast<std::size_t>(ip.row)]);
    auto cell = t.dequeueReusableCellWithIdentifier("PersonAction");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "PersonAction");
    cell->textLabel()->setText(ip.row == 0 ? L("Create New Contact") : L("Add to Existing Contact"));
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    return cell;
}

// keep holds the screen alive while the actions present, save or call the delegate.
void UnknownPersonViewController::didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) {
    auto keep = shared_from_this();
    t.deselectRowAtIndexPath(ip, true);
    if (ip.section == 1) {
        if (ip.row == 0)
            createNewContact();
        else
            addToExistingContact();
        return;
    }
    // Field rows act only when actions are allowed and the row is still in range.
    if (!allowsActions_ || ip.row >= static_cast<int>(rows_.size())) return;
    // Copied before the delegate runs, since the delegate may change the rows.
    const auto row = rows_[static_cast<std::size_t>(ip.row)];
    bool perform = true;
    // Without a delegate the default action runs. A delegate returning false suppresses it.
    if (auto d = delegate_.lock())
        perform =
            d->unknownPersonViewControllerShouldPerformDefaultAction(*this, person_, row.property, row.identifier);
    if (perform) {
        // Rows without an address, such as names or notes, do nothing when tapped.
        if (auto url = defaultActionURL(row)) Application::shared().openURL(*url);
    }
}

void UnknownPersonViewController::resolve(const std::shared_ptr<Person>& person) {
    if (auto d = delegate_.lock()) d->unknownPersonViewControllerDidResolveToPerson(*this, person);
}

// The shown person is copied, so it is left unchanged. A record ID of -1 lets the book assign a
// new one. When addRecord fails, error stays empty in the log line. On success the delegate
// receives the added copy.
bool UnknownPersonViewController::createNewContact() {
    if (!person_) return false;
    auto keep = shared_from_this();
    auto book = addressBook();
    auto record = std::make_shared<Person>(*person_);
    record->recordID = -1;
    std::string error;
    if (!book->addRecord(record) || !book->save(&error)) {
        log("address book: the new contact could not be saved: " + error);
        ui::AlertView::make(L("Error"), L("The contact could not be saved."), nullptr, L("OK"))->show();
        return false;
    }
    resolve(record);
    return true;
}

// The picker uses this screen's address book, and this screen acts as the picker's delegate.
void UnknownPersonViewController::addToExistingContact() {
    auto picker = PeoplePickerNavigationController::create(addressBook());
    picker->setPeoplePickerDelegate(sharedAs<PeoplePickerNavigationControllerDelegate>());
    presentModalViewController(picker, true);
}

// The merge changes the existing record in memory before the save. A failed save therefore still
// leaves the merged values in that record.
bool UnknownPersonViewController::addToExistingPerson(const std::shared_ptr<Person>& existing) {
    if (!person_ || !existing) return false;
    auto book = addressBook();
    mergePerson(*existing, *person_);
    std::string error;
    if (!book->save(&error)) {
        log("address book: the contact could not be saved: " + error);
        ui::AlertView::make(L("Error"), L("The contact could not be saved."), nullptr, L("OK"))->show();
        return false;
    }
    resolve(existing);
    return true;
}

// Returning false keeps the picker from pushing its properties screen. It is dismissed first, then
// the chosen person is merged into.
bool UnknownPersonViewController::peoplePickerShouldContinueAfterSelectingPerson(
    PeoplePickerNavigationController& /*picker*/, const std::shared_ptr<Person>& person) {
    auto keep = shared_from_this();
    dismissModalViewControllerAnimated(true);
    addToExistingPerson(person);
    return false;
}

void UnknownPersonViewController::peoplePickerNavigationControllerDidCancel(
    PeoplePickerNavigationController& /*picker*/) {
    dismissModalViewControllerAnimated(true);
}

// --- NewPersonViewController

namespace {
constexpr const char* kNotesField = "Notes";
}  // namespace

// Built on first use: most runs never show the new-contact screen.
const std::vector<std::string>& NewPersonViewController::fieldNames() {
    // The order sets the form's layout from top to bottom. The untranslated names double as field
    // keys.
    static const std::vector<std::string> names = {"First", "Last", "Company", "Phone", "Email", "URL", kNotesField};
    return names;
}

NewPersonViewController::NewPersonViewController() {
    setTitle(L("New Contact"));
}

std::shared_ptr<AddressBook> NewPersonViewController::addressBook() {
    if (!book_) book_ = std::make_shared<AddressBook>();
    return book_;
}

// Rebuilds the field list on each load. Single-line fields sit 39 points apart and the notes box
// takes 132. Phone, Email and URL get matching keyboards.
void NewPersonViewController::loadView() {
    auto root = std::make_shared<ui::View>(Rect(0, 0, 320, 416));
    root->setBackgroundColor(Color::groupTableViewBackground());
    double y = 12;
    fields_.clear();
    notes_.reset();
    for (const auto& name : fieldNames()) {
        auto label = std::make_shared<ui::Label>(Rect(10, y, 80, 31));
        label->setText(L(name));
        root->addSubview(label);
        if (name == kNotesField) {
            // The notes take several lines, as the address book's own form has them.
            notes_ = std::make_shared<ui::UIPlaceHolderTextView>(Rect(95, y, 215, 124));
            notes_->setPlaceholder(L(name));
            notes_->setAccessibilityLabel(L(name));
            notes_->setFont(ui::Font::systemFont(15));
            root->addSubview(notes_);
            y += 132;
            continue;
        }
        auto field = std::make_shared<ui::TextField>(Rect(95, y, 215, 31));
        field->setPlaceholder(L(name));
        field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        if (name == "Phone") field->setKeyboardType(ui::KeyboardType::PhonePad);
        if (name == "Email") field->setKeyboardType(ui::KeyboardType::EmailAddress);
        if (name == "URL") field->setKeyboardType(ui::KeyboardType::URL);
        root->addSubview(field);
        fields_.emplace_back(name, field);
        y += 39;
    }
    // Only the first phone, e-mail and URL of the initial person can be shown. Later entries stay
    // untouched in personFromForm's copy.
    if (initial_) {
        auto set = [&](const char* name, const std::optional<std::string>& v) {
            if (auto f = field(L(name)); f && v) f->setText(*v);
        };
        set("First", initial_->firstName);
        set("Last", initial_->lastName);
        set("Company", initial_->organization);
        if (notes_ && initial_->note) notes_->setText(*initial_->note);
        if (!initial_->phones.empty()) set("Phone", initial_->phones[0].value);
        if (!initial_->emails.empty()) set("Email", initial_->emails[0].value);
        if (!initial_->urls.empty()) set("URL", initial_->urls[0].value);
    }
    setView(root);
    // Weak captures keep the bar buttons from holding this screen alive. shared_from_this requires
    // a shared_ptr owner before the view loads.
    std::weak_ptr<NewPersonViewController> weak = std::static_pointer_cast<NewPersonViewController>(shared_from_this());
    navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel, [weak] {
        if (auto self = weak.lock()) self->cancel();
    }));
    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, [weak] {
        if (auto self = weak.lock()) self->done();
    }));
}

// Matches either the localised placeholder or the untranslated name, so callers may pass either
// form.
std::shared_ptr<ui::TextField> NewPersonViewController::field(const std::string& placeholder) const {
    for (const auto& [name, f] : fields_)
        if (f->placeholder() == placeholder || name == placeholder) return f;
    return nullptr;
}

// Starts from a copy of the initial person, so properties the form lacks carry over, such as other
// phones, addresses and labels. The record ID is reset so the book assigns a new one.
std::shared_ptr<Person> NewPersonViewController::personFromForm() const {
    auto p = initial_ ? std::make_shared<Person>(*initial_) : std::make_shared<Person>();
    p->recordID = -1;
    auto text = [&](const char* name) -> std::optional<std::string> {
        auto f = field(name);
        if (!f || f->text().empty()) return std::nullopt;
        return f->text();
    };
    p->firstName = text("First");
    p->lastName = text("Last");
    p->organization = text("Company");
    p->note = notes_ && !notes_->text().empty() ? std::optional<std::string>(notes_->text()) : std::nullopt;
    // An empty field removes the list's first entry, so two phones with the Phone field cleared
    // leave only the second. Otherwise the first value is replaced and keeps its label, or an
    // unlabelled entry is added to an empty list.
    auto replaceFirst = [](LabeledTexts& list, const std::optional<std::string>& v) {
        if (!v) {
            if (!list.empty()) list.erase(list.begin());
            return;
        }
        if (list.empty())
            list.push_back({"", *v});
        else
            list[0].value = *v;
    };
    replaceFirst(p->phones, text("Phone"));
    replaceFirst(p->emails, text("Email"));
    replaceFirst(p->urls, text("URL"));
    return p;
}

// endEditing commits the text still being typed. A failed add or save shows an alert and leaves
// the form open. Success hands the added record to the delegate.
void NewPersonViewController::done() {
    auto keep = shared_from_this();
    view()->endEditing(true);
    auto person = personFromForm();
    auto book = addressBook();
    std::string error;
    if (!book->addRecord(person) || !book->save(&error)) {
        log("address book: the new contact could not be saved: " + error);
        ui::AlertView::make(L("Error"), L("The contact could not be saved."), nullptr, L("OK"))->show();
        return;
    }
    if (auto d = delegate_.lock()) d->newPersonViewControllerDidCompleteWithNewPerson(*this, person);
}

void NewPersonViewController::cancel() {
    auto keep = shared_from_this();
    view()->endEditing(true);
    // A null person tells the delegate the form was cancelled.
    if (auto d = delegate_.lock()) d->newPersonViewControllerDidCompleteWithNewPerson(*this, nullptr);
}

// --- PeoplePickerNavigationController

namespace {

class PeopleListViewController : public ui::TableViewController {
public:
    explicit PeopleListViewController(std::weak_ptr<PeoplePickerNavigationController> picker)
        : picker_(std::move(picker)) {
        setTitle(L("All Contacts"));
    }
    void viewWillAppear(bool animated) override {
        // The book's people are reread on each appearance. The sort compares composite names
        // bytewise, so empty names come first and uppercase sorts before lowercase.
        if (auto p = picker_.lock(); p && p->addressBook()) people_ = p->addressBook()->people();
        std::sort(people_.begin(), people_.end(),
                  [](const auto& a, const auto& b) { return a->compositeName() < b->compositeName(); });
        tableView()->reloadData();
        ui::TableViewController::viewWillAppear(animated);
    }
    int numberOfRowsInSection(ui::TableView& /*t*/, int /*section*/) override {
        return static_cast<int>(people_.size());
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Person");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Person");
        cell->textLabel()->setText(people_[static_cast<std::size_t>(ip.row)]->compositeName());
        return cell;
    }
    void didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) override {
        t.deselectRowAtIndexPath(ip, true);
        auto person = people_[static_cast<std::size_t>(ip.row)];
        // The picker's delegate decides whether the properties screen follows.
        if (auto p = picker_.lock()) p->selectPerson(person);
    }
    std::string className() const override { return "PeopleListViewController"; }

private:
    std::weak_ptr<PeoplePickerNavigationController> picker_;
    std::vector<std::shared_ptr<Person>> people_;
};

class PersonPropertiesViewController : public ui::TableViewController {
public:
    // An empty displayed list shows every row. Otherwise only the listed properties appear, plus
    // the name row, which is always kept.
    PersonPropertiesViewController(std::weak_ptr<PeoplePickerNavigationController> picker,
                                   std::shared_ptr<Person> person, const std::vector<std::string>& displayed)
        : ui::TableViewController(static_cast<int>(ui::TableViewStyle::Grouped)),
          picker_(std::move(picker)),
          person_(std::move(person)) {
        setTitle(L("Info"));
        for (auto& row : personFieldRows(*person_)) {
            if (displayed.empty() || row.property == PersonProperty::Name ||
                std::find(displayed.begin(), displayed.end(), row.property) != displayed.end())
                rows_.push_back(std::move(row));
        }
    }
    int numberOfRowsInSection(ui::TableView& /*t*/, int /*section*/) override { return static_cast<int>(rows_.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) override {
        return fieldCell(t, rows_[static_cast<std::size_t>(ip.row)]);
    }
    void didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) override {
        t.deselectRowAtIndexPath(ip, true);
        const auto row = rows_[static_cast<std::size_t>(ip.row)];
        // Reports the person, property and list index. The delegate's answer is not used here.
        if (auto p = picker_.lock()) p->selectProperty(person_, row.property, row.identifier);
    }
    std::string className() const override { return "PersonPropertiesViewController"; }

private:
    std::weak_ptr<PeoplePickerNavigationController> picker_;
    std::shared_ptr<Person> person_;
    std::vector<PersonFieldRow> rows_;
};

}  // namespace

// A null book is replaced by a fresh one. The list holds the picker weakly, and its Cancel button
// reports the cancel to the delegate.
std::shared_ptr<PeoplePickerNavigationController> PeoplePickerNavigationController::create(
    std::shared_ptr<AddressBook> book) {
    auto picker = std::make_shared<PeoplePickerNavigationController>();
    picker->book_ = book ? std::move(book) : std::make_shared<AddressBook>();
    auto list = std::make_shared<PeopleListViewController>(picker);
    std::weak_ptr<PeoplePickerNavigationController> weak = picker;
    list->navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel, [weak] {
            if (auto p = weak.lock()) p->cancel();
        }));
    picker->setViewControllers({list});
    return picker;
}

// Without a delegate the properties screen is always pushed. A delegate returning false stops at
// the list.
void PeoplePickerNavigationController::selectPerson(const std::shared_ptr<Person>& person) {
    auto keep = shared_from_this();
    bool goOn = true;
    if (auto d = delegate_.lock()) goOn = d->peoplePickerShouldContinueAfterSelectingPerson(*this, person);
    if (goOn) {
        auto self = std::static_pointer_cast<PeoplePickerNavigationController>(shared_from_this());
        pushViewController(std::make_shared<PersonPropertiesViewController>(self, person, displayed_), true);
    }
}

// Nothing is pushed or dismissed here, and the delegate's return value is ignored.
void PeoplePickerNavigationController::selectProperty(const std::shared_ptr<Person>& person,
                                                      const std::string& property, int identifier) {
    auto keep = shared_from_this();
    if (auto d = delegate_.lock())
        d->peoplePickerShouldContinueAfterSelectingPersonProperty(*this, person, property, identifier);
}

// Only informs the delegate; dismissing the picker is left to it.
void PeoplePickerNavigationController::cancel() {
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->peoplePickerNavigationControllerDidCancel(*this);
}

}  // namespace platform::people
