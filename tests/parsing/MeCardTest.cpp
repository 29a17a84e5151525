#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "parsing/CodeParser.h"
#include "platform/foundation/Text.h"
#include "platform/people/Person.h"

using namespace platform::people;
using tesmora::CodeParser;

namespace {

// Reads a MECARD as the contact-card case does: the escaped copy of the whole text.
tesmora::ContactCardReading read(const std::string& text) {
    return CodeParser().initParseMeCard(CodeParser::replaceEscapes(text), nullptr);
}

std::vector<std::string> values(const platform::people::LabeledTexts& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.value);
    return out;
}

}  // namespace

TEST(MeCardTest, TwoPartNameAndTelephone) {
    auto r = read("MECARD:N:Doe,John;TEL:123;;");
    ASSERT_TRUE(r.card);
    EXPECT_EQ(r.card->firstName, "John");
    EXPECT_EQ(r.card->lastName, "Doe");
    ASSERT_EQ(r.card->phones.size(), 1u);
    EXPECT_EQ(r.card->phones[0], (Labeled<std::string>{"", "123"}));
    EXPECT_EQ(r.summary, "John Doe");
}

TEST(MeCardTest, NamesWithoutComma) {
    struct Case {
        const char* text;
        std::optional<std::string> first, last;
        const char* summary;
    };
    const Case cases[] = {
        {"MECARD:N:Mary Ann Smith;;", "Mary Ann", "Smith", "Mary Ann Smith"},
        {"MECARD:N:Cher;TEL:1;;", "Cher", std::nullopt, "Cher"},
        {"MECARD:N:Doe\\,Jr John;;", "Doe,Jr", "John", "Doe,Jr John"},  // an escaped comma is no separator
        {"MECARD:N:,;;", "", "", ""},                                   // a lone comma: empty, not "Contact Card"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = read(c.text);
        EXPECT_EQ(r.card->firstName, c.first);
        EXPECT_EQ(r.card->lastName, c.last);
        EXPECT_EQ(r.summary, c.summary);
    }
}

TEST(MeCardTest, LowerCaseCardReadsLikeUpperCase) {
    auto upper = read(
        "MECARD:N:Doe,John;NICKNAME:JD;ORG:Acme;TEL:123;TEL-AV:456;EMAIL:j@x.com;URL:http://x.com;"
        "NOTE:hi;BDAY:19700102;ADR:,,Main St,Town,ST,12345,Land;;");
    auto lower = read(
        "mecard:n:Doe,John;nickname:JD;org:Acme;tel:123;tel-av:456;email:j@x.com;url:http://x.com;"
        "note:hi;bday:19700102;adr:,,Main St,Town,ST,12345,Land;;");
    EXPECT_EQ(*lower.card, *upper.card);
    EXPECT_EQ(lower.summary, upper.summary);
    EXPECT_EQ(upper.card->nickname, "JD");
    EXPECT_EQ(upper.card->organization, "Acme");
    EXPECT_EQ(upper.card->note, "hi");
    EXPECT_EQ(upper.card->birthday, 86400.0);  // midnight in the device's zone (UTC in tests)
    EXPECT_EQ(values(upper.card->emails), std::vector<std::string>{"j@x.com"});
    EXPECT_EQ(values(upper.card->urls), std::vector<std::string>{"http://x.com"});

    // The whole card through the classification gives the contact-card result.
    auto parsed = CodeParser().initParseCode("mecard:n:Doe,John;tel:123;;", false);
    auto* contact = std::get_if<tesmora::ContactParseResult>(&parsed);
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->codeKeys, std::vector<std::string>{"Contact Card"});
    EXPECT_EQ(contact->codeValues, std::vector<std::string>{"mecard:n:Doe,John;tel:123;;"});
    EXPECT_EQ(contact->codeSummary, "John Doe");
    EXPECT_EQ(contact->codeType, tesmora::CodeContentType::ContactCard);
    ASSERT_TRUE(contact->contact);
    EXPECT_EQ(contact->contact->firstName, "John");
}

TEST(MeCardTest, TelephonesComeBeforeVideoTelephonesInTheSummary) {
    auto r = read("MECARD:TEL-AV:555;TEL:123;TEL:124;;");
    ASSERT_EQ(r.card->phones.size(), 3u);
    EXPECT_EQ(r.card->phones[0], (Labeled<std::string>{"", "123"}));
    EXPECT_EQ(r.card->phones[1], (Labeled<std::string>{"", "124"}));
    EXPECT_EQ(r.card->phones[2], (Labeled<std::string>{kOtherLabel, "555"}));
    EXPECT_EQ(r.summary, "123");
}

TEST(MeCardTest, SummaryPriority) {
    const std::pair<const char*, const char*> cases[] = {
        {"MECARD:ORG:Acme;NICKNAME:Bud;TEL:1;;", "Bud"}, {"MECARD:EMAIL:a@b.c;ORG:Acme;;", "Acme"},
        {"MECARD:URL:http://x;EMAIL:a@b.c;;", "a@b.c"},  {"MECARD:NOTE:only a note;URL:http://x;;", "http://x"},
        {"MECARD:NOTE:only a note;;", "Contact Card"},   {"MECARD:;", "Contact Card"},
    };
    for (const auto& [text, summary] : cases) EXPECT_EQ(read(text).summary, summary) << text;
}

TEST(MeCardTest, EmptyCardSetsEmptyLists) {
    auto card = std::make_shared<Person>();
    card->phones = {{"", "stale"}};
    auto r = CodeParser().initParseMeCard("MECARD:;", card);
    EXPECT_EQ(r.card, card);  // the record given is the record filled
    EXPECT_TRUE(card->phones.empty());
    EXPECT_TRUE(card->emails.empty());
    EXPECT_TRUE(card->urls.empty());
    EXPECT_TRUE(card->addresses.empty());
    EXPECT_FALSE(card->firstName);
    EXPECT_EQ(r.summary, "Contact Card");
}

TEST(MeCardTest, EscapesInValues) {
    auto r = read("MECARD:N:Doe,John;NOTE:a\\;b\\nc\\:d;ORG:A\\,B;;");
    EXPECT_EQ(r.card->note, "a;b\nc:d");
    EXPECT_EQ(r.card->organization, "A,B");
}

// Values are unescaped and trimmed as CodeParser::cleanEscapes does it, whatever stands at their
// ends: white space and line ends of every kind (each character trimming drops, before and after
// a letter), characters that only look like them, bytes that are not UTF-8, escapes.
TEST(MeCardTest, ValuesAreCleanedAsEscapesAreCleaned) {
    std::vector<std::string> values = {
        "",
        " ",
        "a",
        " a b ",
        "\t\r\n\v\fa\f\v\n\r\t",
        "\xC3\xBC",
        "\xC3\xBC ",
        " \xC3\xBC",
        "\xC2",
        "x\xC2",
        "\xE2\x80",
        "x\xE2\x80",
        "\x85x",
        "x\x85",
        "\xA0x",
        "x\xA0",
        "\xE2\x80\xA8\xE2\x80",
        "\xFF\xE2\x80\xA8",
        "\xC2\xA0",
        "\xEF\xBC\xA0",
        "x\xE2\x80\x8B",
        "\xE2\x80\x8B",
        "a\\,b",
        " a\\:b ",
        "\\n x \\n",
        "a\\\\nb",
        "\\\\\\n",
        "\\#TESMORA_COLON#",
        "#TESMORA_COMMA#TESMORA_COLON#",
        "#TESMORA_COLON##TESMORA_COMMA#",
        "#TESMORA_SEMICOLON# x #TESMORA_X#",
        " #TESMORA_COLON",
        "#TESMORA_COMMA#\\ ",
        "\\:\\,\\;",
        "#TESMORA_",
        "#hash ",
        " #TESMORA_COMMA#",
        "x\\ ",
        "\xE3\x80\x80\xE5\xB1\xB1\xE3\x80\x80",
    };
    // Every character trimming drops, and the ones next to them in the code chart.
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string character;
        platform::appendUtf8(character, c);
        if (!platform::trimWhitespaceAndNewlines(character).empty()) continue;
        for (const char32_t near : {char32_t(c - 1), c, char32_t(c + 1)}) {
            std::string nearby;
            platform::appendUtf8(nearby, near);
            for (const std::string& value : {nearby, "a" + nearby, nearby + "a", nearby + "a" + nearby})
                values.push_back(value);
        }
    }
    ASSERT_GT(values.size(), 200u);
    for (const std::string& value : values) {
        const std::string escaped = CodeParser::replaceEscapes(value);
        EXPECT_EQ(read("MECARD:NOTE:" + value + ";;").card->note, CodeParser::cleanEscapes(escaped)) << value;
        EXPECT_EQ(read("MECARD:N:" + value + ";;").summary, CodeParser::cleanEscapes(escaped)) << value;
    }
}

TEST(MeCardTest, Birthdays) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"MECARD:N:A;BDAY:19700102;;", 86400.0},
        {"MECARD:N:A;BDAY:20240229;;", 1709164800.0},
        {"MECARD:N:A;BDAY:20230229;;", std::nullopt},  // no such day
        {"MECARD:N:A;BDAY:20231345;;", std::nullopt},
        {"MECARD:N:A;BDAY:2023-01-05;;", std::nullopt},  // hyphens do not match
        {"MECARD:N:A;BDAY:202301051;;", std::nullopt},   // nine digits
    };
    for (const auto& [text, birthday] : cases) EXPECT_EQ(read(text).card->birthday, birthday) << text;
}

TEST(MeCardTest, Addresses) {
    auto seven = read("MECARD:N:A;ADR: PO Box 5 ,Apt 2,Main St 1,Springfield,IL,62701,USA;;");
    ASSERT_EQ(seven.card->addresses.size(), 1u);
    PostalAddress expected{"Main St 1, Apt 2, PO Box 5", "Springfield", "IL", "62701", "USA", std::nullopt};
    EXPECT_EQ(seven.card->addresses[0].value, expected);
    EXPECT_EQ(seven.card->addresses[0].label, "");

    auto onePart = read("MECARD:N:A;ADR:Main St 1 Springfield;;");
    ASSERT_EQ(onePart.card->addresses.size(), 1u);
    PostalAddress street;
    street.street = "Main St 1 Springfield";
    street.country = "";
    EXPECT_EQ(onePart.card->addresses[0].value, street);

    auto escapedComma = read("MECARD:N:A;ADR:Main St 1\\, Springfield;;");
    ASSERT_EQ(escapedComma.card->addresses.size(), 1u);
    EXPECT_EQ(escapedComma.card->addresses[0].value.street, "Main St 1, Springfield");
}

// The address's post office box and extended part are trimmed before they join the street, and a
// two-part name's summary is "first last" trimmed: white space of every kind at their ends, parts
// left empty by the trim.
TEST(MeCardTest, PartsTrimmedBeforeTheyAreJoined) {
    struct Case {
        const char* text;
        const char* street;
        const char* first;
        const char* last;
        const char* summary;
    };
    const Case cases[] = {
        {"MECARD:N:Doe,John;ADR: PO 5 ,\tApt 2\n,Main,C,S,Z,L;;", "Main, Apt 2, PO 5", "John", "Doe", "John Doe"},
        {"MECARD:N:\xC2\xA0"
         "Doe ,\tJohn\xC2\xA0;ADR:\xC2\xA0PO 5\xC2\xA0,,Main ,C,S,Z,L;;",
         "Main , PO 5", "John", "Doe", "John Doe"},
        {"MECARD:N:,John;ADR: , ,Main,C,S,Z,L;;", "Main", "John", "", "John"},
        {"MECARD:N:Doe,;ADR:\xC2\xA0,\xE3\x80\x80,Main,C,S,Z,L;;", "Main", "", "Doe", "Doe"},
        {"MECARD:N: , ;ADR:x\xE2\x80\x8B,,,C,S,Z,L;;", ", x\xE2\x80\x8B", "", "", ""},
        {"MECARD:N:\xE3\x80\x80,\xE3\x80\x80;ADR:5\\, B,A\\;2, Main\\:1,C,S,Z,L;;", "Main:1, A;2, 5, B", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = read(c.text);
        ASSERT_EQ(r.card->addresses.size(), 1u);
        EXPECT_EQ(r.card->addresses[0].value.street, c.street);
        EXPECT_EQ(r.card->addresses[0].value.city, "C");
        EXPECT_EQ(r.card->firstName, c.first);
        EXPECT_EQ(r.card->lastName, c.last);
        EXPECT_EQ(r.summary, c.summary);
    }
}

// A text's escapes are read wherever they stand: values before the first of them, the value that
// holds it, and values after it, a "#" that starts no escape among them.
TEST(MeCardTest, ValuesAroundTheFirstEscape) {
    struct Case {
        const char* text;
        const char* organization;
        const char* note;
        std::vector<std::string> phones;
    };
    const Case cases[] = {
        {"MECARD:ORG: A ;NOTE:b\\;c ;TEL:1\\,2;TEL:3;;", "A", "b;c", {"1,2", "3"}},
        {"MECARD:TEL: 1 ;ORG:A\\:B;NOTE:\\\\n;TEL:2\\n;;", "A:B", "\\n", {"1", "2"}},
        {"MECARD:ORG:#1 ;NOTE:x\\n;TEL:#TESMORA_COMMA#;;", "#1", "x", {","}},
        {"MECARD:NOTE:a#b;TEL: 5 ;ORG:\\, x;;", ", x", "a#b", {"5"}},
        {"MECARD:ORG:plain;NOTE:plain too;TEL:7;;\\", "plain", "plain too", {"7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = read(c.text);
        EXPECT_EQ(r.card->organization, c.organization);
        EXPECT_EQ(r.card->note, c.note);
        EXPECT_EQ(values(r.card->phones), c.phones);
    }
}

TEST(MeCardTest, ListsKeepTextOrder) {
    auto r = read("MECARD:EMAIL:a@x;TEL:1;EMAIL:b@x;URL:u1;TEL:2;URL:u2;;");
    EXPECT_EQ(values(r.card->phones), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(values(r.card->emails), (std::vector<std::string>{"a@x", "b@x"}));
    EXPECT_EQ(values(r.card->urls), (std::vector<std::string>{"u1", "u2"}));
    EXPECT_EQ(r.summary, "1");
}

// Repeated fields and fields inside other values: each field takes the places its pattern takes.
// A one-value field its first place; the name, birthday and address the first place where their
// shape fits, even after a place that fits only the simpler shape; a list every place that is not
// inside the value it took before (a field inside another field's value counts); video
// telephones after the other telephones, wherever they stand.
TEST(MeCardTest, RepeatedAndNestedFieldsTakeThePlacesOfTheirPatterns) {
    struct Case {
        const char* text;
        const char* expected;  // summary|first|last|nickname|note|birthday|phones|e-mails|street,city
    };
    auto describe = [](const tesmora::ContactCardReading& r) {
        const Person& p = *r.card;
        std::string out = r.summary + "|" + p.firstName.value_or("-") + "|" + p.lastName.value_or("-") + "|" +
                          p.nickname.value_or("-") + "|" + p.note.value_or("-") + "|" +
                          (p.birthday ? std::to_string(static_cast<long long>(*p.birthday)) : "-") + "|";
        for (const auto& e : p.phones) out += (e.label.empty() ? "" : "o:") + e.value + ",";
        out += "|";
        for (const auto& e : p.emails) out += e.value + ",";
        out += "|";
        for (const auto& a : p.addresses) out += a.value.street.value_or("-") + "," + a.value.city.value_or("-");
        return out;
    };
    const Case cases[] = {
        {"MECARD:N:Ann Lee;N:Doe,John;;", "John Doe|John|Doe|-|-|-|||"},
        {"MECARD:N:Ann;N:Bo;NICKNAME:x;NICKNAME:y;;", "Ann|Ann|-|x|-|-|||"},
        {"MECARD:TEL-AV:9;TEL:1;TEL-AV:8;TEL:2;;", "1|-|-|-|-|-|1,2,o:9,o:8,||"},
        {"MECARD:TEL:1:TEL:2;TEL:3;;", "1:TEL:2|-|-|-|-|-|1:TEL:2,3,||"},
        {"MECARD:EMAIL:a:TEL:5;TEL:6;;", "5|-|-|-|-|-|5,6,|a:TEL:5,|"},
        // "n:" inside the note is a name; the first birthday has seven digits.
        {"MECARD:NOTE:n:NOTE:m;BDAY:1970010;BDAY:19700102;;", "NOTE:m|NOTE:m|-|-|n:NOTE:m|86400|||"},
        // The first place's seven parts run across the ";" into the second address.
        {"MECARD:ADR:one;ADR:a,b,St,Town,c,d,e;;", "Contact Card|-|-|-|-|-|||St, b, one;ADR:a,Town"},
        {"MECARD:ADR:one;ADR:two;;", "Contact Card|-|-|-|-|-|||one,-"},
        {"MECARD:N:N:Doe,John;;", "John N:Doe|John|N:Doe|-|-|-|||"},
        {"MECARD:TEL:1", "1|-|-|-|-|-|1,||"},
        {"MECARD:EMAIL:;EMAIL:e;;", "|-|-|-|-|-||,e,|"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(read(c.text)), c.expected) << c.text;
}

// The fields read without the expressions give the card the expressions give: a text that holds
// a character case folding could read as letters of a field name is read by the expressions, so
// each random card is read once as it is and once behind such a character (which stands before
// every field and changes nothing else).
TEST(MeCardTest, FieldsReadByHandAreThoseThePatternsFind) {
    const std::vector<std::string> pieces = {
        "N:",    "n:",     "NICKNAME:",     "ORG:",       "TEL:", "tel-av:", "TEL-AV:", "EMAIL:", "URL:",  "NOTE:",
        "BDAY:", "ADR:",   "19700101",      "1970-01-01", ";",    ";",       ";",       ",",      ",",     ":",
        "Doe",   "John Q", "M\xC3\xBCller", "\n",         " ",    "x\\;y",   "a\\,b",   "\\n",    "TELX:", "9",
    };
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 20);
    auto describe = [](const tesmora::ContactCardReading& r) {
        const Person& p = *r.card;
        std::string out = r.summary + "|" + p.firstName.value_or("-") + "|" + p.lastName.value_or("-") + "|" +
                          p.nickname.value_or("-") + "|" + p.organization.value_or("-") + "|" + p.note.value_or("-") +
                          "|" + (p.birthday ? std::to_string(*p.birthday) : "-");
        for (const auto* list : {&p.phones, &p.emails, &p.urls})
            for (const auto& e : *list) out += "|" + e.label + "=" + e.value;
        for (const auto& a : p.addresses)
            out += "|" + a.value.street.value_or("-") + "," + a.value.city.value_or("-") + "," +
                   a.value.state.value_or("-") + "," + a.value.zip.value_or("-") + "," + a.value.country.value_or("-");
        return out;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string text = "MECARD:";
        const int n = length(random);
        for (int k = 0; k < n; ++k) text += pieces[pick(random)];
        ASSERT_EQ(describe(read(text)), describe(read("\xEF\xAC\x81" + text))) << text;
    }
}
