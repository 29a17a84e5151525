#pragma once
// The rows of the contact field selection screen made from an address-book person: every
// property a contact card can carry becomes one row with a header, the value as shown, the card
// text the row adds (vCard 3.0, without a line end; an item row holds two lines joined by one line
// feed) and the first state of its switch.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/people/Person.h"

namespace tesmora {

// The groups of rows, in the order the screen shows them and the card lists them.
enum class ContactCardGroup { General = 0, Phone, Email, URL, Address, Birthday, IM, Social, Note };
inline constexpr std::size_t kContactCardGroupCount = 9;

// The address-book property a General row came from (the Name row carries the first name).
enum class ContactCardProperty { None = -1, FirstName = 0, Nickname, Organization, Department, JobTitle, Kind };

struct ContactCardRow {
    std::string header;  // shown above the value
    std::string text;    // the value as shown
    std::string code;    // the card text of the row, no line end
    bool enabled = false;
    ContactCardProperty property = ContactCardProperty::None;  // General rows only
    bool operator==(const ContactCardRow&) const = default;
};

// The rows of one person, group by group; a group without rows is empty.
struct ContactCardRows {
    std::array<std::vector<ContactCardRow>, kContactCardGroupCount> groups;

    std::vector<ContactCardRow>& operator[](ContactCardGroup g) { return groups[static_cast<std::size_t>(g)]; }
    const std::vector<ContactCardRow>& operator[](ContactCardGroup g) const {
        return groups[static_cast<std::size_t>(g)];
    }
    bool operator==(const ContactCardRows&) const = default;
};

// The rows of a person. Dates are written in `timeZone` (an ICU zone name; "" = the process's
// zone). Always one Name row first and one Card Type row last in the General group; item rows
// (labels without a card type) are numbered 1, 2 ... across the Phone, Email, URL, Address and
// IM groups in the order the rows are made.
ContactCardRows contactCardRowsForPerson(const platform::people::Person& person, std::string_view timeZone);

}  // namespace tesmora
