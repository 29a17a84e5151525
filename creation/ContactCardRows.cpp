/*
 * Turns one address-book person into grouped rows for a contact card: each row holds a header and
 * display text for the screen, the card text it contributes, whether it starts enabled, and an
 * optional property tag. contactCardRowsForPerson builds a RowMaker, whose run walks the person's
 * fields in a fixed order and appends rows to the group each belongs to. Labelled values become a
 * typed property, an itemN pair with a label line, or a bare property. The item counter is shared
 * across all groups, so item numbers are unique within one card.
 */
#include "creation/ContactCardRows.h"

#include <optional>
#include <utility>

#include "creation/CreationText.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"

namespace tesmora {

namespace people = platform::people;
using G = ContactCardGroup;

namespace {

// A value counts only when set and non-empty; an empty string is treated as absent, so it gives no
// row and no part of the shown name.
bool present(const std::optional<std::string>& value) {
    return value.has_value() && !value->empty();
}

// Absent fields become empty strings so that the N: line keeps all five semicolon-separated
// positions; a person with only last name L gives "N:L;;;;".
std::string valueOrEmpty(const std::optional<std::string>& value) {
    return value.value_or(std::string());
}

// A label and the card type it gives.
struct LabelType {
    const std::string* label;
    const char* type;
};

// Labels a phone number can express as a TYPE parameter; the two fax labels carry two types joined
// by a comma.
const std::vector<LabelType>& phoneTypes() {
    static const std::vector<LabelType> table = {
        {&people::kPersonPhoneMobileLabel, "CELL"},
        {&people::kHomeLabel, "HOME"},
        {&people::kWorkLabel, "WORK"},
        {&people::kPersonPhoneMainLabel, "MAIN"},
        {&people::kPersonPhonePagerLabel, "PAGER"},
        {&people::kPersonPhoneHomeFAXLabel, "FAX,HOME"},
        {&people::kPersonPhoneWorkFAXLabel, "FAX,WORK"},
    };
    return table;
}

// Every group other than phones maps only the home and work labels to a type; any other label
// becomes an item row.
const std::vector<LabelType>& homeWorkTypes() {
    static const std::vector<LabelType> table = {{&people::kHomeLabel, "HOME"}, {&people::kWorkLabel, "WORK"}};
    return table;
}

// The card type of a label, or nothing when the label needs an item row. Phone numbers also take
// the type FAX for a label that reads as the localised word "fax".
std::optional<std::string> cardType(const std::string& label, G group) {
    // Label constants are compared by value through their pointers, and the first match wins.
    for (const LabelType& t : group == G::Phone ? phoneTypes() : homeWorkTypes())
        if (*t.label == label) return std::string(t.type);
    if (group == G::Phone && label == platform::L("fax")) return std::string("FAX");
    return std::nullopt;
}

// The second line of an item row: the label it carries. A custom label is escaped, so that a
// label holding a line break, ":" or ";" cannot add a line or a property to the card.
std::string itemLabelLine(int item, const std::string& label, G group) {
    std::string text;
    // Built-in labels keep the address book's marker form, or plain "iPhone", instead of being
    // escaped like a custom label.
    if (label == people::kOtherLabel)
        text = "_$!<Other>!$_";
    else if (group == G::Phone && label == people::kPersonPhoneIPhoneLabel)
        text = "iPhone";
    else if (group == G::URL && label == people::kPersonHomePageLabel)
        text = "_$!<HomePage>!$_";
    else
        text = escapeForVCard(label);
    return "item" + std::to_string(item) + ".X-ABLabel:" + text;
}

// Collects the rows for one person in one pass; run() moves the rows out, so a RowMaker is used
// once, and it keeps a reference to the person, who must outlive it.
class RowMaker {
public:
    RowMaker(const people::Person& person, std::string_view timeZone) : person_(person), zone_(timeZone) {}

    // The order fixes the item numbers: phones take the lowest, then emails, URLs, addresses and
    // instant messages, since labelledCode counts up across all of them.
    ContactCardRows run() {
        general();
        labelledTexts(G::Phone, person_.phones, "TEL", "phone");
        labelledTexts(G::Email, person_.emails, "EMAIL", "email");
        labelledTexts(G::URL, person_.urls, "URL", "URL");
        addresses();
        birthday();
        instantMessages();
        socialProfiles();
        note();
        return std::move(rows_);
    }

private:
    void add(G group, std::string header, std::string text, std::string code, bool enabled,
             ContactCardProperty property = ContactCardProperty::None) {
        // Rows within a group keep the order in which they are added.
        rows_[group].push_back({std::move(header), std::move(text), std::move(code), enabled, property});
    }

    // The header of a labelled entry: the label as the address book shows it, or the property's
    // name for an entry without a label.
    static std::string labelHeader(const std::string& label, const char* propertyName) {
        return label.empty() ? platform::L(propertyName) : people::labelDisplayText(label);
    }

    // The row's card text for a labelled value: "NAME;TYPE:value", "itemN.NAME:value" with the
    // label line, or "NAME:value" without a label. `value` is already escaped.
    std::string labelledCode(G group, const std::string& label, const std::string& name, const std::string& value) {
        if (label.empty()) return name + ":" + value;
        if (auto type = cardType(label, group)) return name + ";" + *type + ":" + value;
        // The counter is incremented before use, so the first item row is item1. Example: a phone
        // with a custom label, as the second item row so far, gives "item2.TEL:value", a line
        // break, and "item2.X-ABLabel:" with the escaped label.
        const int item = ++itemNumber_;
        return "item" + std::to_string(item) + "." + name + ":" + value + "\n" + itemLabelLine(item, label, group);
    }

    void general() {
        const people::Person& p = person_;
        std::string shown;
        // The shown name joins the present parts with single spaces in prefix, first, middle,
        // last, suffix order, while the N: line below lists last, first, middle, prefix, suffix.
        for (const auto* part : {&p.prefix, &p.firstName, &p.middleName, &p.lastName, &p.suffix}) {
            if (!present(*part)) continue;
            if (!shown.empty()) shown += ' ';
            shown += **part;
        }
        const std::string nameLine =
            "N:" + escapeForVCard(valueOrEmpty(p.lastName)) + ";" + escapeForVCard(valueOrEmpty(p.firstName)) + ";" +
            escapeForVCard(valueOrEmpty(p.middleName)) + ";" + escapeForVCard(valueOrEmpty(p.prefix)) + ";" +
            escapeForVCard(valueOrEmpty(p.suffix));
        // The name row is always added and enabled, even when every part is missing and its text
        // is empty.
        add(G::General, platform::L("Name"), platform::trimWhitespaceAndNewlines(shown), nameLine, true,
            ContactCardProperty::FirstName);

        struct Single {
            const std::optional<std::string>* value;
            const char* propertyName;
            const char* prefix;
            bool enabled;
            ContactCardProperty property;
        };
        // Only the company row starts enabled; nickname, department and job title are offered but
        // off.
        const Single singles[] = {
            {&p.nickname, "nickname", "NICKNAME:", false, ContactCardProperty::Nickname},
            {&p.organization, "company", "ORG:", true, ContactCardProperty::Organization},
            // The second component of ORG: the assembly joins it to the organisation's line.
            {&p.department, "department", ";", false, ContactCardProperty::Department},
            {&p.jobTitle, "job title", "TITLE:", false, ContactCardProperty::JobTitle},
        };
        for (const Single& s : singles) {
            if (!present(*s.value)) continue;
            add(G::General, platform::L(s.propertyName), **s.value, s.prefix + escapeForVCard(**s.value), s.enabled,
                s.property);
        }

        // The company-card row is always present but enabled only for organisation records.
        add(G::General, platform::L("Card Type"), platform::L("Company Card"), "X-ABShowAs:COMPANY",
            p.kind == people::PersonKind::Organization, ContactCardProperty::Kind);
    }

    void labelledTexts(G group, const people::LabeledTexts& entries, const std::string& name,
                       const char* propertyName) {
        for (const auto& entry : entries) {
            // Entries with an empty value give no row, and so take no item number.
            if (entry.value.empty()) continue;
            add(group, labelHeader(entry.label, propertyName), entry.value,
                labelledCode(group, entry.label, name, escapeForVCard(entry.value)), true);
        }
    }

    void addresses() {
        for (const auto& entry : person_.addresses) {
            const people::PostalAddress& a = entry.value;
            const std::string parts[] = {valueOrEmpty(a.street), valueOrEmpty(a.city), valueOrEmpty(a.state),
                                         valueOrEmpty(a.zip), valueOrEmpty(a.country)};
            bool allEmpty = true;
            for (const std::string& part : parts) allEmpty = allEmpty && part.empty();
            // An address whose five parts are all empty gives no row.
            if (allEmpty) continue;

            // The shown text always starts with the street, even when empty, so an empty street
            // leaves a leading comma that the strip below removes.
            std::string shown = parts[0];
            for (int i = 1; i < 5; ++i)
                if (!parts[i].empty()) shown = shown + ", " + parts[i];
            shown = platform::trimWhitespaceAndNewlines(shown);
            const std::size_t first = shown.find_first_not_of(',');
            const std::size_t last = shown.find_last_not_of(',');
            // npos means the text is empty or only commas, and the shown text then becomes empty.
            shown = first == std::string::npos ? std::string() : shown.substr(first, last - first + 1);

            // ADR has seven components: two empty leading ones (post-office box and extended
            // address), then street, city, region, postal code and country; only city C gives
            // ";;;C;;;".
            std::string value = ";";
            for (const std::string& part : parts) value += ";" + escapeForVCard(part);
            // Address rows start disabled.
            add(G::Address, labelHeader(entry.label, "address"), shown,
                labelledCode(G::Address, entry.label, "ADR", value), false);
        }
    }

    void birthday() {
        if (!person_.birthday) return;
        const double day = *person_.birthday;
        // The date is shown in long style without a time and written as yyyy-MM-dd, both in the
        // given time zone, so the two name the same day.
        add(G::Birthday, platform::L("birthday"),
            platform::formatDateStyle(day, platform::DateStyle::Long, platform::DateStyle::None, zone_),
            "BDAY:" + platform::formatDate(day, "yyyy-MM-dd", zone_), false);
    }

    // The card property of an instant-messaging service; a service the table does not know is
    // written "X-" and its name, escaped.
    static std::string imPropertyName(const std::string& service) {
        static const std::pair<const std::string*, const char*> standard[] = {
            {&people::kPersonInstantMessageServiceAIM, "X-AIM"},
            {&people::kPersonInstantMessageServiceICQ, "X-ICQ"},
            {&people::kPersonInstantMessageServiceJabber, "X-JABBER"},
            {&people::kPersonInstantMessageServiceMSN, "X-MSN"},
            {&people::kPersonInstantMessageServiceYahoo, "X-YAHOO"},
        };
        static const std::pair<const char*, const char*> named[] = {
            {"Skype", "X-SKYPE"},
            {"GTalk", "X-GTALK"},
            {"Twitter", "X-TWITTER"},
            {"Gadu-Gadu", "X-GADUGADU"},
            {"Groupwise", "X-GROUPWISE"},
            {"Outlook IM", "X-MS-IMADDRESS"},
            {"QQ", "X-QQ"},
        };
        // Address-book service constants are checked first, then services by display name; an
        // unknown service "Foo" gives "X-Foo".
        for (const auto& [known, property] : standard)
            if (*known == service) return property;
        for (const auto& [known, property] : named)
            if (service == known) return property;
        return "X-" + escapeForVCard(service);
    }

    void instantMessages() {
        for (const auto& entry : person_.instantMessages) {
            const people::InstantMessage& im = entry.value;
            if (im.service.empty() || im.username.empty()) continue;
            add(G::IM, labelHeader(entry.label, "instant message"), im.username,
                labelledCode(G::IM, entry.label, imPropertyName(im.service), escapeForVCard(im.username)), false);
        }
    }

    static std::string socialPropertyPart(const std::string& service) {
        for (const std::string* known :
             {&people::kPersonSocialProfileServiceFacebook, &people::kPersonSocialProfileServiceFlickr,
              &people::kPersonSocialProfileServiceGameCenter, &people::kPersonSocialProfileServiceLinkedIn,
              &people::kPersonSocialProfileServiceTwitter, &people::kPersonSocialProfileServiceMyspace}) {
            // A known service is written by its constant without escaping; any other service name
            // is escaped.
            if (*known == service) return "X-SOCIALPROFILE;type=" + *known;
        }
        return "X-SOCIALPROFILE;type=" + escapeForVCard(service) + ":x-apple";
    }

    void socialProfiles() {
        for (const auto& entry : person_.socialProfiles) {
            const people::SocialProfile& profile = entry.value;
            if (profile.service.empty() || profile.username.empty()) continue;
            // The header is the service name as stored, not localised, and social rows start
            // disabled.
            add(G::Social, profile.service, profile.username,
                socialPropertyPart(profile.service) + ":" + escapeForVCard(profile.username), false);
        }
    }

    void note() {
        if (!present(person_.note)) return;
        // The note row starts disabled; a missing or empty note gives no row.
        add(G::Note, platform::L("notes"), *person_.note, "NOTE:" + escapeForVCard(*person_.note), false);
    }

    const people::Person& person_;
    std::string zone_;
    ContactCardRows rows_;
    int itemNumber_ = 0;
};

}  // namespace

// The time zone affects only the birthday row's shown and written dates.
ContactCardRows contactCardRowsForPerson(const people::Person& person, std::string_view timeZone) {
    return RowMaker(person, timeZone).run();
}

}  // namespace tesmora
