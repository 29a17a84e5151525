#pragma once
// What the contact field selection screen shows and keeps: the rows of a person grouped in table
// sections (one per non-empty group, numbered without gaps), the state of every row's switch,
// and the assembly of the contact card (vCard 3.0) from the rows switched on.
//
// A switch is found by its table position (section, row), so any number of rows per group works.
#include <optional>
#include <string>

#include "creation/ContactCardRows.h"

namespace tesmora {

class ContactFieldSelection {
public:
    ContactFieldSelection() = default;
    explicit ContactFieldSelection(ContactCardRows rows) : rows_(std::move(rows)) {}

    const ContactCardRows& rows() const { return rows_; }

    // Full mode: the card takes every row, whatever its switch, except the Card Type row.
    bool createFull() const { return createFull_; }
    void setCreateFull(bool full) { createFull_ = full; }

    // Sections: every group with rows, in group order, numbered from 0.
    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;
    // The group a section shows; nothing for a section that does not exist.
    std::optional<ContactCardGroup> groupOfSection(int section) const;
    // The section that shows a group; -1 while the group has no rows.
    int sectionOfGroup(ContactCardGroup group) const;
    // The row at a table position; null when there is none.
    const ContactCardRow* rowAt(int section, int row) const;

    // Stores a switch's new state; false (and nothing changes) for a position without a row.
    bool setRowEnabled(int section, int row, bool enabled);

    // The contact card: "BEGIN:VCARD", "VERSION:3.0", the included rows' lines in group order
    // (the department joined to the organisation's ORG line), "END:VCARD"; lines end in a single
    // line feed, with none after END:VCARD.
    std::string assembleCard() const;

private:
    ContactCardRow* mutableRowAt(int section, int row);

    ContactCardRows rows_;
    bool createFull_ = false;
};

}  // namespace tesmora
