#pragma once
// The address book: person records kept in the data folder ("AddressBook.json" in the documents
// folder). Each AddressBook object reads the file when it is made; changes reach the file only
// through save(), so several objects may be open at once, as the platform's address-book
// references are.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/people/Person.h"

namespace platform::people {

class AddressBook {
public:
    // The address book of the data folder (Paths::documentsDir()).
    AddressBook();
    // The address book kept in the given folder.
    explicit AddressBook(std::filesystem::path folder);

    // Adds a record; it gets the next free record id. False when the record is empty (null) or
    // already in this book.
    bool addRecord(const std::shared_ptr<Person>& person);
    // Removes the record with this id; false when there is none.
    bool removeRecord(int recordID);

    std::vector<std::shared_ptr<Person>> people() const;
    std::size_t personCount() const { return people_.size(); }
    std::shared_ptr<Person> personWithRecordID(int recordID) const;
    // Records whose composite name contains the text, ignoring case; all records for an empty text.
    std::vector<std::shared_ptr<Person>> peopleWithName(std::string_view name) const;

    // True after a record was added or removed since the last save or reading. Records changed
    // in place are not tracked; save() always writes every record as it stands.
    bool hasUnsavedChanges() const { return dirty_; }
    // Writes the records to the file (atomically). False, with a reason in *error when given,
    // when the folder or file cannot be written.
    bool save(std::string* error = nullptr);
    // Drops unsaved changes and reads the file again.
    void revert();

    // True when the file existed but could not be read; the book then starts empty and the
    // unreadable file is kept aside (".unreadable") on the next save.
    bool loadFailed() const { return loadFailed_; }

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path filePath() const;

    static constexpr const char* kFileName = "AddressBook.json";

private:
    void load();

    std::filesystem::path folder_;
    std::vector<std::shared_ptr<Person>> people_;
    int nextRecordID_ = 1;
    bool dirty_ = false;
    bool loadFailed_ = false;
};

}  // namespace platform::people
