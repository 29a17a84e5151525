// Contact cards from the address book: the rows a person gives (header, shown value, card text,
// first switch state), the table sections of the selection, and the card assembled from the
// rows switched on.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "creation/ContactCardRows.h"
#include "creation/ContactFieldSelection.h"
#include "creation/CreationText.h"
#include "platform/foundation/Date.h"
#include "platform/people/Person.h"

namespace tesmora::test {
namespace {

namespace people = platform::people;
using G = ContactCardGroup;
using P = ContactCardProperty;

constexpr const char* kZone = "Europe/Berlin";

// Builds a row in the order header, shown text, card code, first switch state and property.
// Property defaults to None, which the phone, e-mail, URL, address and other rows in the cases
// below keep.
ContactCardRow row(std::string header, std::string text, std::string code, bool enabled, P property = P::None) {
    return {std::move(header), std::move(text), std::move(code), enabled, property};
}

// Each person's General group ends with this row in the cases below. Its first state is on only
// where the person's kind is Organization.
ContactCardRow cardTypeRow(bool on) {
    return row("Card Type", "Company Card", "X-ABShowAs:COMPANY", on, P::Kind);
}

// A null pointer leaves that name part at its default, so named("Ann") sets only the first name.
people::Person named(const char* first, const char* last = nullptr) {
    people::Person p;
    if (first) p.firstName = first;
    if (last) p.lastName = last;
    return p;
}

// The names are looked up by the group's numeric value, so their order must follow
// ContactCardGroup's. They are used only in failure messages.
const char* groupName(G g) {
    static const char* names[] = {"General", "Phone", "Email", "URL", "Address", "Birthday", "IM", "Social", "Note"};
    return names[static_cast<int>(g)];
}

// Flattens all five fields into one string, with the property as its number, so a mismatch shows
// every field of both rows at once.
std::string describe(const ContactCardRow& r) {
    return "{" + r.header + " | " + r.text + " | " + r.code + " | " + (r.enabled ? "on" : "off") + " | " +
           std::to_string(static_cast<int>(r.property)) + "}";
}

// Walks every group up to kContactCardGroupCount, not only the keys of expected. A group missing
// from the map must therefore produce no rows: a stray Email row for a phones-only person fails as
// size 1 against 0.
void expectRows(const ContactCardRows& actual, const std::map<G, std::vector<ContactCardRow>>& expected,
                const std::string& name) {
    for (std::size_t i = 0; i < kContactCardGroupCount; ++i) {
        const G g = static_cast<G>(i);
        const auto it = expected.find(g);
        const std::vector<ContactCardRow> want = it == expected.end() ? std::vector<ContactCardRow>{} : it->second;
        const std::vector<ContactCardRow>& got = actual[g];
        // An ASSERT inside a helper returns only from expectRows. A size mismatch skips the
        // row-by-row comparison for this case, and the calling loop goes on to the next case.
        ASSERT_EQ(got.size(), want.size()) << name << ", group " << groupName(g);
        for (std::size_t r = 0; r < got.size(); ++r)
            EXPECT_EQ(describe(got[r]), describe(want[r])) << name << ", group " << groupName(g) << ", row " << r;
    }
}

// ---------------------------------------------------------------------------------------------
// Escaping

TEST(EscapeForVCard, EscapesBackslashesAndTurnsEveryLineBreakIntoBackslashN) {
    // Each pair is input and expected output. The characters ; : , and backslash get a backslash
    // before them. Every kind of line break becomes the two characters backslash and n, which
    // keeps a real break apart from a typed backslash followed by n.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"A;B", "A\\;B"},
        {"a:b,c;d", "a\\:b\\,c\\;d"},
        // Typed backslashes are doubled, so that the card reads back as it was typed.
        {"x\\;y", "x\\\\\\;y"},
        {"x\\:y\\,z", "x\\\\\\:y\\\\\\,z"},
        {"a\nb", "a\\nb"},
        {"a\\nb", "a\\\\nb"},
        {"a\r\nb", "a\\nb"},  // CR LF is one break
        {"a\rb", "a\\nb"},    // a lone CR would end the line for a reader
        {"a\xE2\x80\xA8"
         "b\xC2\x85"
         "c",
         "a\\nb\\nc"},  // U+2028, U+0085
        {"back\\slash", "back\\\\slash"},
        {"", ""},
    };
    // The input is streamed on failure, so the failing case can be told apart.
    for (const auto& [in, out] : cases) EXPECT_EQ(escapeForVCard(in), out) << in;
}

// ---------------------------------------------------------------------------------------------
// Rows of a person

struct RowCase {
    const char* name;
    // A function rather than a Person: each case builds a fresh person, and the birthday case can
    // capture the parsed date.
    std::function<people::Person()> person;
    // Expected rows per group. Groups left out must come out empty (see expectRows).
    std::map<G, std::vector<ContactCardRow>> rows;
};

TEST(ContactCardRows, RowsOfAPerson) {
    // The date is parsed in kZone and the rows are made in the same zone. Both therefore see the
    // 17th: the code reads BDAY:1980-05-17 and the text reads "May 17, 1980".
    const double birthday = *platform::parseDate("1980-05-17", "yyyy-MM-dd", kZone);
    const std::vector<RowCase> cases = {
        {"first name only",
         [] { return named("Ann"); },
         {{G::General, {row("Name", "Ann", "N:;Ann;;;", true, P::FirstName), cardTypeRow(false)}}}},
        {"no name at all",
         [] { return people::Person(); },
         {{G::General, {row("Name", "", "N:;;;;", true, P::FirstName), cardTypeRow(false)}}}},
        {"every name part, escaped in the line only",
         [] {
             // The code's N value runs family;given;middle;prefix;suffix, and only the code
             // escapes the comma in "Smith, Jones". The shown text joins the parts present with
             // spaces, prefix first.
             people::Person p = named("Ann", "Smith, Jones");
             p.prefix = "Dr.";
             p.middleName = "B";
             p.suffix = "Jr.";
             return p;
         },
         {{G::General,
           {row("Name", "Dr. Ann B Smith, Jones Jr.", "N:Smith\\, Jones;Ann;B;Dr.;Jr.", true, P::FirstName),
            cardTypeRow(false)}}}},
        {"organization with a semicolon, department, nickname and job title",
         [] {
             // Company starts on; nickname, department and job title start off. The department's
             // code is only ";Sales", with no property name: at assembly it is appended to the ORG
             // line (ORG:Acme;Sales).
             people::Person p = named("Ann");
             p.nickname = "Annie";
             p.organization = "A;B";
             p.department = "Sales";
             p.jobTitle = "Head: Sales";
             return p;
         },
         {{G::General,
           {row("Name", "Ann", "N:;Ann;;;", true, P::FirstName),
            row("nickname", "Annie", "NICKNAME:Annie", false, P::Nickname),
            row("company", "A;B", "ORG:A\\;B", true, P::Organization),
            row("department", "Sales", ";Sales", false, P::Department),
            row("job title", "Head: Sales", "TITLE:Head\\: Sales", false, P::JobTitle), cardTypeRow(false)}}}},
        {"a company starts with the Card Type row on",
         [] {
             // No name at all, but kind Organization. The Card Type row therefore starts on and
             // the Name row still has the empty N:;;;;.
             people::Person p;
             p.organization = "Acme";
             p.kind = people::PersonKind::Organization;
             return p;
         },
         {{G::General,
           {row("Name", "", "N:;;;;", true, P::FirstName), row("company", "Acme", "ORG:Acme", true, P::Organization),
            cardTypeRow(true)}}}},
        {"phone labels: typed, no label, custom label and an Other e-mail after it share the item numbers",
         [] {
             // Standard labels become TEL type parameters, and an empty label gives a plain TEL
             // headed "phone". Custom, iPhone and Other labels become numbered item lines with an
             // X-ABLabel. The entry with an empty value yields no row, so 12 phone rows come from
             // 13 entries.
             people::Person p = named("Ann");
             p.phones = {{people::kPersonPhoneMobileLabel, "+1 555 0100"},
                         {"", "0100"},
                         {"Boat", "+1 555 0199"},
                         {people::kPersonPhoneHomeFAXLabel, "1"},
                         {people::kPersonPhoneWorkFAXLabel, "2"},
                         {"fax", "3"},
                         {people::kPersonPhoneMainLabel, "4"},
                         {people::kPersonPhonePagerLabel, "5"},
                         {people::kHomeLabel, "6"},
                         {people::kWorkLabel, "7"},
                         {people::kPersonPhoneIPhoneLabel, "8"},
                         {people::kOtherLabel, "9"},
                         {people::kHomeLabel, ""}};  // no value: no row
             // The Other e-mail becomes item4, after the phones' item1 to item3. The item counter
             // runs on across groups in the order the rows are made.
             p.emails = {{people::kOtherLabel, "ann@example.com"}, {people::kHomeLabel, "home@example.com"}};
             return p;
         },
         {{G::General, {row("Name", "Ann", "N:;Ann;;;", true, P::FirstName), cardTypeRow(false)}},
          {G::Phone,
           {row("mobile", "+1 555 0100", "TEL;CELL:+1 555 0100", true), row("phone", "0100", "TEL:0100", true),
            row("Boat", "+1 555 0199", "item1.TEL:+1 555 0199\nitem1.X-ABLabel:Boat", true),
            row("home fax", "1", "TEL;FAX,HOME:1", true), row("work fax", "2", "TEL;FAX,WORK:2", true),
            row("fax", "3", "TEL;FAX:3", true), row("main", "4", "TEL;MAIN:4", true),
            row("pager", "5", "TEL;PAGER:5", true), row("home", "6", "TEL;HOME:6", true),
            row("work", "7", "TEL;WORK:7", true), row("iPhone", "8", "item2.TEL:8\nitem2.X-ABLabel:iPhone", true),
            row("other", "9", "item3.TEL:9\nitem3.X-ABLabel:_$!<Other>!$_", true)}},
          {G::Email,
           {row("other", "ann@example.com", "item4.EMAIL:ann@example.com\nitem4.X-ABLabel:_$!<Other>!$_", true),
            row("home", "home@example.com", "EMAIL;HOME:home@example.com", true)}}}},
        {"web addresses: home page, work, none, custom",
         [] {
             // The home page label is written as an item with its label. Work is a type, and no
             // label gives a plain URL headed "URL". The colon after http is escaped in every code
             // but not in the shown text.
             people::Person p = named("Ann");
             p.urls = {{people::kPersonHomePageLabel, "http://ann.example.com"},
                       {people::kWorkLabel, "http://work.example.com"},
                       {"", "http://x.example.com"},
                       {"Blog", "http://blog.example.com"}};
             return p;
         },
         {{G::General, {row("Name", "Ann", "N:;Ann;;;", true, P::FirstName), cardTypeRow(false)}},
          {G::URL,
           {row("home page", "http://ann.example.com",
                "item1.URL:http\\://ann.example.com\nitem1.X-ABLabel:_$!<HomePage>!$_", true),
            row("work", "http://work.example.com", "URL;WORK:http\\://work.example.com", true),
            row("URL", "http://x.example.com", "URL:http\\://x.example.com", true),
            row("Blog", "http://blog.example.com", "item2.URL:http\\://blog.example.com\nitem2.X-ABLabel:Blog",
                true)}}}},
        {"addresses: full and typed, only a country, all empty, custom label",
         [] {
             // The first five address parts are street, city, state, postal code and country. The
             // code always starts with two empty parts (ADR:;;…). The text joins the parts present
             // with ", ", and a country alone gives " France" with its leading space. A Work
             // address whose five parts are empty gives no row even though its sixth part is set.
             // Every address row starts off.
             people::Person p = named("Ann");
             p.addresses = {
                 {people::kHomeLabel, {"1 Main St", "Springfield", "IL", "62701", "USA", std::nullopt}},
                 {"", {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "France", std::nullopt}},
                 {people::kWorkLabel, {"", "", "", "", "", "FR"}},  // all five empty: no row
                 {"Cabin", {"Lake Rd; 4", "Oslo", std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
             };
             return p;
         },
         {{G::General, {row("Name", "Ann", "N:;Ann;;;", true, P::FirstName), cardTypeRow(false)}},
          {G::Address,
           {row("home", "1 Main St, Springfield, IL, 62701, USA", "ADR;HOME:;;1 Main St;Springfield;IL;62701;USA",
                false),
            row("address", " France", "ADR:;;;;;;France", false),
            row("Cabin", "Lake Rd; 4, Oslo", "item1.ADR:;;Lake Rd\\; 4;Oslo;;;\nitem1.X-ABLabel:Cabin", false)}}}},
        {"birthday, instant messaging, social profiles and a note",
         [birthday] {
             // Known services map to their own properties (X-SKYPE, X-AIM, X-JABBER,
             // X-MS-IMADDRESS), and an unknown one becomes X- plus its name. An empty label is
             // headed "instant message", and an empty user name gives no row. A social profile
             // with no URL is written as x-apple:user; with a URL, only the user name goes into
             // the code. A profile with no service gives no row. Birthday, IM, social and note
             // rows all start off.
             people::Person p = named("Ann");
             p.birthday = birthday;
             p.instantMessages = {
                 {people::kHomeLabel, {"Skype", "ann.s"}},
                 {"", {"Foo", "ann"}},
                 {"Chat", {people::kPersonInstantMessageServiceAIM, "ann99"}},
                 {"", {people::kPersonInstantMessageServiceJabber, "ann@jabber.example"}},
                 {people::kWorkLabel, {"Outlook IM", "ann@corp"}},
                 {"", {"QQ", ""}},  // no user name: no row
             };
             p.socialProfiles = {{"", {"foo", "bar", ""}},
                                 {"", {people::kPersonSocialProfileServiceTwitter, "ann", "http://t.example/ann"}},
                                 {"", {"", "nobody", ""}}};  // no service: no row
             p.note = "a\nb";
             return p;
         },
         {{G::General, {row("Name", "Ann", "N:;Ann;;;", true, P::FirstName), cardTypeRow(false)}},
          {G::Birthday, {row("birthday", "May 17, 1980", "BDAY:1980-05-17", false)}},
          {G::IM,
           {row("home", "ann.s", "X-SKYPE;HOME:ann.s", false), row("instant message", "ann", "X-Foo:ann", false),
            row("Chat", "ann99", "item1.X-AIM:ann99\nitem1.X-ABLabel:Chat", false),
            row("instant message", "ann@jabber.example", "X-JABBER:ann@jabber.example", false),
            row("work", "ann@corp", "X-MS-IMADDRESS;WORK:ann@corp", false)}},
          {G::Social,
           {row("foo", "bar", "X-SOCIALPROFILE;type=foo:x-apple:bar", false),
            row("twitter", "ann", "X-SOCIALPROFILE;type=twitter:ann", false)}},
          {G::Note, {row("notes", "a\nb", "NOTE:a\\nb", false)}}}},
        {"notes already escaped or with CR LF",
         [] {
             // The note's text keeps the raw characters. Its code doubles the typed backslash,
             // escapes the semicolon and turns CR LF into one \n.
             people::Person p = named("Ann");
             p.note = "x\\;y\r\nz";
             return p;
         },
         {{G::General, {row("Name", "Ann", "N:;Ann;;;", true, P::FirstName), cardTypeRow(false)}},
          {G::Note, {row("notes", "x\\;y\r\nz", "NOTE:x\\\\\\;y\\nz", false)}}}},
        {"custom labels and unknown services cannot add lines or properties",
         [] {
             // Breaks and separators inside labels and service names are escaped in place. Each
             // row's code therefore stays one property per line, plus its X-ABLabel line. A lone
             // CR also becomes \n.
             people::Person p = named("Ann");
             p.phones = {{"Boat\nEMAIL:evil@example.com", "1"}, {"Dock\rNOTE;X=1:y", "2"}};
             p.instantMessages = {{"", {"Foo\nTEL:666", "ann"}}};
             p.socialProfiles = {{"", {"a;b:c\nd", "bar", ""}}};
             return p;
         },
         {{G::General, {row("Name", "Ann", "N:;Ann;;;", true, P::FirstName), cardTypeRow(false)}},
          {G::Phone,
           {row("Boat\nEMAIL:evil@example.com", "1", "item1.TEL:1\nitem1.X-ABLabel:Boat\\nEMAIL\\:evil@example.com",
                true),
            row("Dock\rNOTE;X=1:y", "2", "item2.TEL:2\nitem2.X-ABLabel:Dock\\nNOTE\\;X=1\\:y", true)}},
          {G::IM, {row("instant message", "ann", "X-Foo\\nTEL\\:666:ann", false)}},
          {G::Social, {row("a;b:c\nd", "bar", "X-SOCIALPROFILE;type=a\\;b\\:c\\nd:x-apple:bar", false)}}}},
    };
    // The rows of each fresh person are checked group by group under the case's name.
    for (const RowCase& c : cases) expectRows(contactCardRowsForPerson(c.person(), kZone), c.rows, c.name);
}

TEST(ContactCardRows, BirthdayIsTheDayInTheGivenZone) {
    // 1980-05-16 23:30 UTC is already the 17th in Berlin, still the 16th in New York.
    people::Person p;
    // 23:30 UTC is after midnight in Berlin but before it in New York, so the row's day depends on
    // the zone passed in.
    p.birthday = *platform::parseDate("1980-05-16 23:30", "yyyy-MM-dd HH:mm", "UTC");
    // at(0) throws rather than reading past the end if no birthday row is made, so the test errors
    // out instead.
    EXPECT_EQ(contactCardRowsForPerson(p, "Europe/Berlin")[G::Birthday].at(0).code, "BDAY:1980-05-17");
    EXPECT_EQ(contactCardRowsForPerson(p, "America/New_York")[G::Birthday].at(0).code, "BDAY:1980-05-16");
}

// ---------------------------------------------------------------------------------------------
// Sections and switches

people::Person sampleAnn() {
    // In General the rows run Name 0, company 1, department 2, Card Type 3. By default Name,
    // company, the mobile phone and the home e-mail are on; department and Card Type are off.
    people::Person p = named("Ann", "Smith");
    p.organization = "Acme";
    p.department = "Sales";
    p.phones = {{people::kPersonPhoneMobileLabel, "+1 555 0100"}};
    p.emails = {{people::kHomeLabel, "ann@example.com"}};
    return p;
}

// Only groups with rows get a section, numbered in group order without gaps. An unknown group
// gives -1, an unknown section gives nullopt or 0 rows, and an unknown row gives nullptr.
TEST(ContactFieldSelection, OneSectionPerGroupWithRowsNumberedWithoutGaps) {
    people::Person p = named("Ann");
    p.phones = {{"", "1"}, {"", "2"}};
    p.note = "n";
    // Name, two phones and a note give General, Phone and Note. Email is skipped, so Note is
    // section 2 rather than 3.
    const ContactFieldSelection s(contactCardRowsForPerson(p, kZone));

    EXPECT_EQ(s.numberOfSections(), 3);
    EXPECT_EQ(s.sectionOfGroup(G::General), 0);
    EXPECT_EQ(s.sectionOfGroup(G::Phone), 1);
    EXPECT_EQ(s.sectionOfGroup(G::Email), -1);
    EXPECT_EQ(s.sectionOfGroup(G::Note), 2);
    EXPECT_EQ(s.groupOfSection(2), G::Note);
    EXPECT_EQ(s.groupOfSection(3), std::nullopt);
    EXPECT_EQ(s.groupOfSection(-1), std::nullopt);
    EXPECT_EQ(s.numberOfRowsInSection(0), 2);  // Name and Card Type
    EXPECT_EQ(s.numberOfRowsInSection(1), 2);
    EXPECT_EQ(s.numberOfRowsInSection(3), 0);
    ASSERT_NE(s.rowAt(2, 0), nullptr);
    EXPECT_EQ(s.rowAt(2, 0)->code, "NOTE:n");
    EXPECT_EQ(s.rowAt(1, 2), nullptr);

    // An empty person still has the General section, for Name and Card Type.
    const ContactFieldSelection onlyName(contactCardRowsForPerson(people::Person(), kZone));
    EXPECT_EQ(onlyName.numberOfSections(), 1);
    EXPECT_EQ(onlyName.sectionOfGroup(G::General), 0);
}

TEST(ContactFieldSelection, SwitchesAreFoundByPositionAlsoBeyondAHundredRows) {
    people::Person p = named("Ann");
    // The numbers run from 1000 to 1149, so row 120 is "1120". The assembled card proves the row
    // was found by its position past 100.
    for (int i = 0; i < 150; ++i) p.phones.push_back({"", std::to_string(1000 + i)});
    ContactFieldSelection s(contactCardRowsForPerson(p, kZone));
    const int phones = s.sectionOfGroup(G::Phone);
    for (int i = 0; i < 150; ++i) ASSERT_TRUE(s.setRowEnabled(phones, i, false));
    ASSERT_TRUE(s.setRowEnabled(phones, 120, true));
    // There is no row 150, and section 7 does not exist; both calls report false and change
    // nothing.
    EXPECT_FALSE(s.setRowEnabled(phones, 150, true));
    EXPECT_FALSE(s.setRowEnabled(7, 0, true));
    // Name stays on by default. Card Type is off because the person is not an Organization, so
    // only the name and row 120 appear between the BEGIN, VERSION and END lines.
    EXPECT_EQ(s.assembleCard(), "BEGIN:VCARD\nVERSION:3.0\nN:;Ann;;;\nTEL:1120\nEND:VCARD");
}

// ---------------------------------------------------------------------------------------------
// Card assembly

struct Switch {
    // Resolved to a section with sectionOfGroup when the case runs, since section numbers depend
    // on which groups are present.
    G group;
    int row;
    bool on;
};

struct AssemblyCase {
    const char* name;
    std::function<people::Person()> person;
    std::vector<Switch> switches;
    // Full mode takes every row except Card Type, whatever the switches say.
    bool full;
    std::string card;
};

// Row numbers in the switches count within the group's section. For example, General row 2 is
// sampleAnn's department.
TEST(ContactFieldSelection, AssemblesTheCardFromTheRowsSwitchedOn) {
    const std::vector<AssemblyCase> cases = {
        {"default switches",
         sampleAnn,
         {},
         false,
         "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Ann;;;\nORG:Acme\nTEL;CELL:+1 555 0100\nEMAIL;HOME:ann@example.com\n"
         "END:VCARD"},
        {"department on joins the organisation's line",
         sampleAnn,
         {{G::General, 2, true}},
         false,
         "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Ann;;;\nORG:Acme;Sales\nTEL;CELL:+1 555 0100\nEMAIL;HOME:ann@example.com\n"
         "END:VCARD"},
        {"organisation off and department on",
         sampleAnn,
         {{G::General, 1, false}, {G::General, 2, true}},
         false,
         "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Ann;;;\nORG:;Sales\nTEL;CELL:+1 555 0100\nEMAIL;HOME:ann@example.com\n"
         "END:VCARD"},
        {"every switch off",
         sampleAnn,
         {{G::General, 0, false}, {G::General, 1, false}, {G::Phone, 0, false}, {G::Email, 0, false}},
         false,
         "BEGIN:VCARD\nVERSION:3.0\nEND:VCARD"},
        {"a company card with its Card Type row on",
         [] {
             // The Card Type row starts on for an Organization, so the card ends with
             // X-ABShowAs:COMPANY.
             people::Person p;
             p.organization = "Acme";
             p.kind = people::PersonKind::Organization;
             return p;
         },
         {},
         false,
         "BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nORG:Acme\nX-ABShowAs:COMPANY\nEND:VCARD"},
        {"full mode takes every row but the Card Type row",
         [] {
             // The kind is Organization here too, yet the expected full card has no X-ABShowAs
             // line. The off switch on the company row is ignored as well.
             people::Person p = sampleAnn();
             p.kind = people::PersonKind::Organization;
             p.nickname = "Annie";
             p.jobTitle = "Boss";
             p.note = "n";
             p.instantMessages = {{"", {"Skype", "ann.s"}}};
             return p;
         },
         {{G::General, 1, false}},  // ignored in full mode
         true,
         "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Ann;;;\nNICKNAME:Annie\nORG:Acme;Sales\nTITLE:Boss\n"
         "TEL;CELL:+1 555 0100\nEMAIL;HOME:ann@example.com\nX-SKYPE:ann.s\nNOTE:n\nEND:VCARD"},
        {"item rows keep their numbers when others are off; groups in card order",
         [] {
             // Item numbers are fixed when the rows are made. With Boat switched off, Dock keeps
             // item2 and the address keeps item3. Lines come out in group order, so URL comes
             // before ADR and NOTE comes last.
             people::Person p = named("Ann");
             p.phones = {{"Boat", "1"}, {"Dock", "2"}};
             p.addresses = {{"Cabin", {"Lake Rd", std::nullopt, std::nullopt, std::nullopt, "NO", std::nullopt}}};
             p.note = "n";
             p.urls = {{"", "http://x.example"}};
             return p;
         },
         {{G::Phone, 0, false}, {G::Address, 0, true}, {G::Note, 0, true}},
         false,
         "BEGIN:VCARD\nVERSION:3.0\nN:;Ann;;;\nitem2.TEL:2\nitem2.X-ABLabel:Dock\nURL:http\\://x.example\n"
         "item3.ADR:;;Lake Rd;;;;NO\nitem3.X-ABLabel:Cabin\nNOTE:n\nEND:VCARD"},
    };
    for (const AssemblyCase& c : cases) {
        ContactFieldSelection s(contactCardRowsForPerson(c.person(), kZone));
        // Set before the switches, matching the case order; in full mode the switches are still
        // applied but do not change the card.
        s.setCreateFull(c.full);
        // setRowEnabled is asserted true, so a switch naming a missing section or row stops the
        // test instead of being ignored silently.
        for (const Switch& sw : c.switches) ASSERT_TRUE(s.setRowEnabled(s.sectionOfGroup(sw.group), sw.row, sw.on));
        EXPECT_EQ(s.assembleCard(), c.card) << c.name;
    }
}

}  // namespace
}  // namespace tesmora::test
