/*
 * Maps the standard label constants to the words screens show, and joins a person's name parts
 * into the name a list shows. Both label lookups walk one table of 22 entries and compare the
 * label's text, not its address. So a label counts as standard only when it equals one of the
 * constants exactly. The table holds pointers to the header's strings rather than copies of them.
 */
#include "platform/people/Person.h"

#include <array>
#include <utility>

#include "platform/foundation/Localization.h"

namespace platform::people {

namespace {

// Standard labels and the words screens show for them.
const std::array<std::pair<const std::string*, const char*>, 22>& standardLabels() {
    // Built on first call and kept for the process. Each entry pairs a constant with the
    // untranslated word that is handed to L.
    static const std::array<std::pair<const std::string*, const char*>, 22> table{{
        {&kHomeLabel, "home"},
        {&kWorkLabel, "work"},
        {&kOtherLabel, "other"},
        {&kPersonPhoneMobileLabel, "mobile"},
        {&kPersonPhoneIPhoneLabel, "iPhone"},
        {&kPersonPhoneMainLabel, "main"},
        {&kPersonPhoneHomeFAXLabel, "home fax"},
        {&kPersonPhoneWorkFAXLabel, "work fax"},
        {&kPersonPhonePagerLabel, "pager"},
        {&kPersonHomePageLabel, "home page"},
        {&kPersonAnniversaryLabel, "anniversary"},
        {&kPersonFatherLabel, "father"},
        {&kPersonMotherLabel, "mother"},
        {&kPersonParentLabel, "parent"},
        {&kPersonBrotherLabel, "brother"},
        {&kPersonSisterLabel, "sister"},
        {&kPersonChildLabel, "child"},
        {&kPersonFriendLabel, "friend"},
        {&kPersonSpouseLabel, "spouse"},
        {&kPersonPartnerLabel, "partner"},
        {&kPersonAssistantLabel, "assistant"},
        {&kPersonManagerLabel, "manager"},
    }};
    return table;
}

// Adds one space before the word unless the output is still empty, and adds nothing for an absent
// or empty word. So gaps never make double or trailing spaces: prefix absent, first "Ann" and last
// "Lee" give "Ann Lee".
void appendWord(std::string& out, const std::optional<std::string>& word) {
    if (!word || word->empty()) return;
    if (!out.empty()) out += ' ';
    out += *word;
}

}  // namespace

bool isStandardLabel(std::string_view label) {
    for (const auto& [value, word] : standardLabels())
        if (*value == label) return true;
    return false;
}

// A label found in the table returns its localised word. Any other text, the empty label included,
// comes back unchanged.
std::string labelDisplayText(std::string_view label) {
    for (const auto& [value, word] : standardLabels())
        if (*value == label) return platform::L(word);
    return std::string(label);
}

std::string Person::compositeName() const {
    std::string name;
    // Only a Person-kind record joins name parts. An Organization record starts empty and so falls
    // through to the organisation.
    if (kind == PersonKind::Person) {
        appendWord(name, prefix);
        appendWord(name, firstName);
        appendWord(name, middleName);
        appendWord(name, lastName);
        appendWord(name, suffix);
    }
    // Each fallback runs only while the name is still empty. An organisation set to the empty text
    // leaves it empty, so the nickname is tried next.
    if (name.empty() && organization) name = *organization;
    if (name.empty() && nickname) name = *nickname;
    if (name.empty() && !emails.empty()) name = emails.front().value;
    if (name.empty() && !phones.empty()) name = phones.front().value;
    return name;
}

}  // namespace platform::people
