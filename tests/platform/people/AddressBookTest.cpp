/*
 * These tests cover AddressBook, which keeps Person records in memory and writes them to a file in
 * a folder, and a new AddressBook on the same path reads that file back. They check the full round
 * trip of every property, ids that stay unique across reloads, unsaved-change tracking, revert and
 * removal, case-insensitive name search, setting an unreadable file aside, reporting a save that
 * cannot be written, and Person's composite name and label helpers. Each test uses its own
 * TempDir, so every book starts empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/people/AddressBook.h"
#include "platform/people/Person.h"
#include "tests/support/TestSupport.h"

using namespace platform::people;

namespace {

// Every property is filled. Standard label constants are mixed with custom and empty labels,
// alongside a non-ASCII name, a multi-line note, binary image data and a partly filled address, so
// one comparison after a reload exercises each stored field.
std::shared_ptr<Person> fullPerson() {
    auto p = std::make_shared<Person>();
    p->firstName = "Jürgen";
    p->lastName = "Doe";
    p->middleName = "Paul";
    p->prefix = "Dr.";
    p->suffix = "Jr.";
    p->nickname = "JD";
    p->firstNamePhonetic = "Yur-gen";
    p->lastNamePhonetic = "Doh";
    p->organization = "Acme";
    p->department = "Research";
    p->jobTitle = "Engineer";
    p->note = "line one\nline two";
    p->birthday = 86400.0 * 365;
    p->kind = PersonKind::Person;
    p->imageData = std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x00, 0xff};
    p->phones = {{kPersonPhoneMobileLabel, "+1 555 0100"}, {"", "123"}, {"Boat", "456"}};
    p->emails = {{kWorkLabel, "jd@example.com"}};
    p->urls = {{kPersonHomePageLabel, "http://example.com/"}};
    p->relatedNames = {{kPersonMotherLabel, "Jane"}, {"Godmother", "Ann"}};
    p->dates = {{kPersonAnniversaryLabel, 1234567.0}};
    PostalAddress full{"Main St 1, Apt 2", "Springfield", "IL", "62701", "USA", "us"};
    // Only the street is filled and the country is set explicitly to an empty string, while the
    // other fields keep their defaults.
    PostalAddress partial;
    partial.street = "Somewhere 5, Town";
    partial.country = "";
    p->addresses = {{kHomeLabel, full}, {"", partial}};
    p->instantMessages = {{kHomeLabel, {kPersonInstantMessageServiceAIM, "jdoe"}}, {"Skype", {"Skype", "jd.skype"}}};
    p->socialProfiles = {{"", {kPersonSocialProfileServiceTwitter, "jdoe", ""}}};
    return p;
}

}  // namespace

TEST(AddressBookTest, RecordsSurviveAReloadFromTheFolder) {
    tesmora::test::TempDir dir;
    auto original = fullPerson();
    auto company = std::make_shared<Person>();
    company->organization = "Acme";
    company->kind = PersonKind::Organization;
    {
        AddressBook book(dir.path());
        EXPECT_EQ(book.personCount(), 0u);
        // addRecord assigns the recordID, and the two records must get different ones.
        ASSERT_TRUE(book.addRecord(original));
        ASSERT_TRUE(book.addRecord(company));
        EXPECT_NE(original->recordID, company->recordID);
        EXPECT_TRUE(book.hasUnsavedChanges());
        std::string error;
        // save takes an optional string pointer that receives a message on failure. After a
        // successful save there are no unsaved changes left.
        ASSERT_TRUE(book.save(&error)) << error;
        EXPECT_FALSE(book.hasUnsavedChanges());
    }
    AddressBook reloaded(dir.path());
    ASSERT_EQ(reloaded.personCount(), 2u);
    auto back = reloaded.personWithRecordID(original->recordID);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *original);  // every property, label, optional key and image byte
    auto backCompany = reloaded.personWithRecordID(company->recordID);
    ASSERT_TRUE(backCompany);
    EXPECT_EQ(backCompany->kind, PersonKind::Organization);
    EXPECT_FALSE(backCompany->firstName.has_value());  // absent stays absent, not empty

    // A record added after the reload never reuses an id.
    auto third = std::make_shared<Person>();
    ASSERT_TRUE(reloaded.addRecord(third));
    // A new id must exceed every id that was loaded, so the book cannot hand out an id already in
    // the file.
    EXPECT_GT(third->recordID, std::max(original->recordID, company->recordID));
}

TEST(AddressBookTest, UnsavedChangesStayOutOfTheFileAndRevertDropsThem) {
    tesmora::test::TempDir dir;
    AddressBook book(dir.path());
    auto p = std::make_shared<Person>();
    p->firstName = "Kept";
    book.addRecord(p);
    ASSERT_TRUE(book.save());
    auto q = std::make_shared<Person>();
    q->firstName = "Dropped";
    book.addRecord(q);
    // Adding the same shared_ptr a second time fails, as does adding nullptr.
    EXPECT_FALSE(book.addRecord(q));  // already in the book
    EXPECT_FALSE(book.addRecord(nullptr));
    // A fresh book on the same folder counts only the saved record, so "Dropped" exists in memory
    // only.
    EXPECT_EQ(AddressBook(dir.path()).personCount(), 1u);
    // revert discards the unsaved addition and leaves just the record that was saved.
    book.revert();
    ASSERT_EQ(book.personCount(), 1u);
    EXPECT_EQ(book.people().front()->firstName, "Kept");

    // removeRecord takes a recordID and returns false for one that is not in the book. The removal
    // reaches the file only once save runs.
    ASSERT_TRUE(book.removeRecord(book.people().front()->recordID));
    EXPECT_FALSE(book.removeRecord(9999));
    ASSERT_TRUE(book.save());
    EXPECT_EQ(AddressBook(dir.path()).personCount(), 0u);
}

TEST(AddressBookTest, FindsPeopleByNameIgnoringCase) {
    tesmora::test::TempDir dir;
    AddressBook book(dir.path());
    auto a = std::make_shared<Person>();
    a->firstName = "Mary Ann";
    a->lastName = "Smith";
    auto b = std::make_shared<Person>();
    b->organization = "ÉCOLE Normale";
    b->kind = PersonKind::Organization;
    book.addRecord(a);
    book.addRecord(b);
    // The query matches across first and last name ("ann smi" spans "Mary Ann" and "Smith"),
    // ignores case even for "É" against "é", and an empty query matches everyone.
    EXPECT_EQ(book.peopleWithName("ann smi").size(), 1u);
    ASSERT_EQ(book.peopleWithName("école").size(), 1u);
    EXPECT_EQ(book.peopleWithName("école").front(), b);
    EXPECT_TRUE(book.peopleWithName("nobody").empty());
    EXPECT_EQ(book.peopleWithName("").size(), 2u);
}

TEST(AddressBookTest, AnUnreadableFileIsKeptAsideNotOverwritten) {
    tesmora::test::TempDir dir;
    {
        std::ofstream out(dir.path() / AddressBook::kFileName);
        out << "{ not json";
    }
    // A file that cannot be parsed sets loadFailed and leaves the book empty, without failing the
    // constructor.
    AddressBook book(dir.path());
    EXPECT_TRUE(book.loadFailed());
    EXPECT_EQ(book.personCount(), 0u);
    auto p = std::make_shared<Person>();
    p->firstName = "New";
    book.addRecord(p);
    ASSERT_TRUE(book.save());
    // save first moves the old content to kFileName + ".unreadable", which keeps the unparsable
    // text byte for byte, and then writes the new file.
    std::ifstream aside(dir.path() / (std::string(AddressBook::kFileName) + ".unreadable"));
    std::string content((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "{ not json");
    EXPECT_EQ(AddressBook(dir.path()).personCount(), 1u);
}

TEST(AddressBookTest, SaveReportsAFolderThatCannotBeWritten) {
    tesmora::test::TempDir dir;
    std::filesystem::path blocker = dir.path() / "file";
    std::ofstream(blocker) << "x";
    // Because the parent is a regular file, save cannot create the folder. It returns false with a
    // message and keeps the changes marked as unsaved, so a later save can still write them.
    AddressBook book(blocker / "sub");  // a folder below a plain file cannot exist
    book.addRecord(std::make_shared<Person>());
    std::string error;
    EXPECT_FALSE(book.save(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(book.hasUnsavedChanges());
}

TEST(PersonTest, CompositeNameAndLabels) {
    Person p;
    p.prefix = "Dr.";
    p.firstName = "John";
    p.lastName = "Doe";
    p.suffix = "Jr.";
    // The name parts are joined with single spaces in the order prefix, first, last, suffix.
    EXPECT_EQ(p.compositeName(), "Dr. John Doe Jr.");
    p.organization = "Acme";
    p.kind = PersonKind::Organization;
    // For the Organization kind, the organization name replaces the personal names.
    EXPECT_EQ(p.compositeName(), "Acme");
    Person empty;
    EXPECT_EQ(empty.compositeName(), "");
    empty.phones = {{"", "123"}};
    // With no name at all, compositeName falls back to a phone number.
    EXPECT_EQ(empty.compositeName(), "123");

    EXPECT_TRUE(isStandardLabel(kPersonPhoneWorkFAXLabel));
    EXPECT_FALSE(isStandardLabel("Boat"));
    EXPECT_FALSE(isStandardLabel(""));
    // Standard labels map to display text, and custom labels are returned unchanged.
    EXPECT_EQ(labelDisplayText(kPersonPhoneWorkFAXLabel), "work fax");
    EXPECT_EQ(labelDisplayText(kPersonPhoneIPhoneLabel), "iPhone");
    EXPECT_EQ(labelDisplayText("Boat"), "Boat");
}
