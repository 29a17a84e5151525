// The MECARD reader: "MECARD:" followed by NAME:value; fields, each value ending at the next
// semicolon. Escaped colons, commas and semicolons are placeholder tokens in the text it is given.
#include <optional>
#include <string>
#include <vector>

#include "parsing/CodeParser.h"
#include "parsing/TextPattern.h"
#include "parsing/VCardSupport.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/people/Person.h"

namespace tesmora {

namespace {

using platform::people::Labeled;
using platform::people::Person;
using platform::people::PostalAddress;

constexpr int kOptions = platform::kRegexCaseInsensitive | platform::kRegexAnchorsMatchLines;  // 17

struct MeCardPatterns {
    TextPattern nameTwoParts{R"((:|;)N:([^,;]*),([^;]*))", kOptions, "n:"};
    TextPattern nameOnePart{R"((:|;)N:([^;]*))", kOptions, "n:"};
    TextPattern nickname{R"((:|;)NICKNAME:([^;]*))", kOptions, "nickname:"};
    TextPattern organization{R"((:|;)ORG:([^;]*))", kOptions, "org:"};
    TextPattern telephone{R"((:|;)TEL:([^;]*))", kOptions, "tel:"};
    TextPattern videoTelephone{R"((:|;)TEL-AV:([^;]*))", kOptions, "tel-av:"};
    TextPattern email{R"((:|;)EMAIL:([^;]*))", kOptions, "email:"};
    TextPattern url{R"((:|;)URL:([^;]*))", kOptions, "url:"};
    TextPattern note{R"((:|;)NOTE:([^;]*))", kOptions, "note:"};
    TextPattern birthday{R"((:|;)BDAY:([0-9]{8});)", kOptions, "bday:"};
    TextPattern addressSevenParts{R"((:|;)ADR:([^,]*),([^,]*),([^,]*),([^,]*),([^,]*),([^,]*),([^;]*);)", kOptions,
                                  "adr:"};
    TextPattern addressOnePart{R"((:|;)ADR:([^;]*);)", kOptions, "adr:"};
};

const MeCardPatterns& patterns() {
    static const MeCardPatterns compiled;
    return compiled;
}

}  // namespace

ContactCardReading CodeParser::initParseMeCard(const std::string& text, std::shared_ptr<Person> card) const {
    if (!card) card = std::make_shared<Person>();
    const MeCardPatterns& p = patterns();
    const PatternSubject subject(text);
    std::optional<std::string> summary;
    auto offerSummary = [&](const std::string& value) {
        if (!summary) summary = value;
    };

    std::vector<Labeled<std::string>> phones, emails, urls;
    std::vector<Labeled<PostalAddress>> addresses;

    // Name: "last,first", or words of which the last is the last name.
    if (auto m = p.nameTwoParts.first(subject)) {
        std::string last = cleanEscapes(m->g(2));
        std::string first = cleanEscapes(m->g(3));
        card->lastName = last;
        card->firstName = first;
        summary = first + " " + last;
    } else if (auto m = p.nameOnePart.first(subject)) {
        std::string whole = m->g(2);
        std::vector<std::string> words = platform::split(whole, " ");
        std::string firstText = words.empty() ? std::string() : words.front();
        for (std::size_t i = 1; i + 1 < words.size(); ++i) firstText += " " + words[i];
        if (words.size() >= 2) card->lastName = cleanEscapes(words.back());
        card->firstName = cleanEscapes(firstText);
        summary = cleanEscapes(whole);
    }

    if (auto m = p.nickname.first(subject)) {
        card->nickname = cleanEscapes(m->g(2));
        offerSummary(*card->nickname);
    }
    if (auto m = p.organization.first(subject)) {
        card->organization = cleanEscapes(m->g(2));
        offerSummary(*card->organization);
    }
    for (const auto& m : p.telephone.every(subject)) {
        phones.push_back({"", cleanEscapes(m.g(2))});
        offerSummary(phones.back().value);
    }
    for (const auto& m : p.videoTelephone.every(subject)) {
        phones.push_back({platform::people::kOtherLabel, cleanEscapes(m.g(2))});
        offerSummary(phones.back().value);
    }
    for (const auto& m : p.email.every(subject)) {
        emails.push_back({"", cleanEscapes(m.g(2))});
        offerSummary(emails.back().value);
    }
    for (const auto& m : p.url.every(subject)) {
        urls.push_back({"", cleanEscapes(m.g(2))});
        offerSummary(urls.back().value);
    }
    if (auto m = p.note.first(subject)) card->note = cleanEscapes(m->g(2));

    // Birthday: midnight of the day in the device's time zone; an impossible date is skipped.
    if (auto m = p.birthday.first(subject))
        if (auto date = vcard::readDate(m->g(2), "yyyyMMdd")) card->birthday = *date;

    if (auto m = p.addressSevenParts.first(subject)) {
        std::string postOfficeBox = platform::trimWhitespaceAndNewlines(m->g(2));
        std::string extended = platform::trimWhitespaceAndNewlines(m->g(3));
        std::string street = m->g(4);
        if (!extended.empty()) street += ", " + extended;
        if (!postOfficeBox.empty()) street += ", " + postOfficeBox;
        PostalAddress address;
        address.street = cleanEscapes(street);
        address.city = cleanEscapes(m->g(5));
        address.state = cleanEscapes(m->g(6));
        address.zip = cleanEscapes(m->g(7));
        address.country = cleanEscapes(m->g(8));
        addresses.push_back({"", std::move(address)});
    } else if (auto m = p.addressOnePart.first(subject)) {
        PostalAddress address;
        address.street = cleanEscapes(m->g(2));
        address.country = std::string();
        addresses.push_back({"", std::move(address)});
    }

    card->phones = std::move(phones);
    card->emails = std::move(emails);
    card->urls = std::move(urls);
    card->addresses = std::move(addresses);

    std::string result = summary ? *summary : platform::L("Contact Card");
    return ContactCardReading{platform::trimWhitespaceAndNewlines(result), card};
}

}  // namespace tesmora
