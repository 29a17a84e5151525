/*
 * Maps a person's contact rows onto table sections and builds the vCard text from them. Every
 * section lookup walks kAllGroups in group order and skips empty groups, so section numbers have
 * no gaps and shift whenever a group has no rows. rowAt is the one place that bounds-checks a
 * table position, and setRowEnabled writes through it. assembleCard reads only rows_ and
 * createFull_: it writes the General rows first, with the department merged into the
 * organisation's ORG line, then every other group in order.
 */
#include "creation/ContactFieldSelection.h"

namespace tesmora {

namespace {

// The groups in enum order. Every lookup walks this list, so its order sets both the order of the
// sections and the order of the card's lines.
constexpr ContactCardGroup kAllGroups[] = {
    ContactCardGroup::General, ContactCardGroup::Phone,   ContactCardGroup::Email,
    ContactCardGroup::URL,     ContactCardGroup::Address, ContactCardGroup::Birthday,
    ContactCardGroup::IM,      ContactCardGroup::Social,  ContactCardGroup::Note,
};

}  // namespace

int ContactFieldSelection::numberOfSections() const {
    int count = 0;
    for (ContactCardGroup g : kAllGroups)
        if (!rows_[g].empty()) ++count;
    return count;
}

// Counts only non-empty groups up to the wanted section. With General and Email non-empty and
// Phone empty, section 0 is General and section 1 is Email.
std::optional<ContactCardGroup> ContactFieldSelection::groupOfSection(int section) const {
    if (section < 0) return std::nullopt;
    int next = 0;
    for (ContactCardGroup g : kAllGroups) {
        if (rows_[g].empty()) continue;
        if (next == section) return g;
        ++next;
    }
    return std::nullopt;
}

// This is the inverse of groupOfSection. An empty group gives -1 before the walk starts; otherwise
// the result is the number of non-empty groups that come before it.
int ContactFieldSelection::sectionOfGroup(ContactCardGroup group) const {
    if (rows_[group].empty()) return -1;
    int next = 0;
    for (ContactCardGroup g : kAllGroups) {
        if (g == group) return next;
        if (!rows_[g].empty()) ++next;
    }
    return -1;
}

int ContactFieldSelection::numberOfRowsInSection(int section) const {
    const auto group = groupOfSection(section);
    return group ? static_cast<int>(rows_[*group].size()) : 0;
}

const ContactCardRow* ContactFieldSelection::rowAt(int section, int row) const {
    const auto group = groupOfSection(section);
    // Checks that the section exists and that the row is in range before indexing, so negative
    // rows and rows past the end give null.
    if (!group || row < 0 || row >= static_cast<int>(rows_[*group].size())) return nullptr;
    return &rows_[*group][static_cast<std::size_t>(row)];
}

ContactCardRow* ContactFieldSelection::mutableRowAt(int section, int row) {
    // Reuses the const lookup so the bounds checks live in one place. The cast only removes the
    // const that the call itself added, since this object is non-const here.
    return const_cast<ContactCardRow*>(static_cast<const ContactFieldSelection&>(*this).rowAt(section, row));
}

bool ContactFieldSelection::setRowEnabled(int section, int row, bool enabled) {
    ContactCardRow* r = mutableRowAt(section, row);
    if (!r) return false;
    r->enabled = enabled;
    return true;
}

std::string ContactFieldSelection::assembleCard() const {
    // In full mode every row counts, whatever its switch.
    auto included = [this](const ContactCardRow& r) { return createFull_ || r.enabled; };
    std::string card = "BEGIN:VCARD\nVERSION:3.0\n";

    const auto& general = rows_[ContactCardGroup::General];
    bool organizationWritten = false;
    for (std::size_t i = 0; i < general.size(); ++i) {
        const ContactCardRow& r = general[i];
        if (!included(r)) continue;
        if (r.property == ContactCardProperty::Organization) {
            card += r.code + "\n";
            organizationWritten = true;
        } else if (r.property == ContactCardProperty::Department) {
            // ";department" is the second component of the ORG line: it goes onto the
            // organisation's line when that was written, else onto an ORG line of its own.
            if (organizationWritten) {
                // Drops the line feed written after the ORG line, so the department's code
                // continues that same line.
                card.pop_back();
                card += r.code + "\n";
            } else {
                // Without an organisation the ORG prefix gives an empty first component: a code of
                // ";Sales" becomes the line "ORG:;Sales".
                card += "ORG:" + r.code + "\n";
            }
        } else if (createFull_ && i + 1 == general.size()) {
            // The Card Type row (always the last General row) is never written in full mode.
        } else {
            card += r.code + "\n";
        }
    }

    for (ContactCardGroup g : kAllGroups) {
        if (g == ContactCardGroup::General) continue;
        for (const ContactCardRow& r : rows_[g])
            if (included(r)) card += r.code + "\n";
    }
    card += "END:VCARD";
    return card;
}

}  // namespace tesmora
