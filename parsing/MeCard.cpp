// The MECARD reader: "MECARD:" followed by NAME:value; fields, each value ending at the next
// semicolon. Escaped colons, commas and semicolons are placeholder tokens in the text it is given.
#include <optional>
#include <string>
#include <vector>

#include "parsing/CodeParser.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/people/Person.h"

namespace tesmora {

namespace {

using platform::Regex;
using platform::RegexMatch;
using platform::people::Labeled;
using platform::people::Person;
using platform::people::PostalAddress;

constexpr int kOptions = platform::kRegexCaseInsensitive | platform::kRegexAnchorsMatchLines;  // 17

struct MeCardPatterns {
    Regex nameTwoParts{R"((:|;)N:([^,;]*),([^;]*))", kOptions};
    Regex nameOnePart{R"((:|;)N:([^;]*))", kOptions};
    Regex nickname{R"((:|;)NICKNAME:([^;]*))", kOptions};
    Regex organization{R"((:|;)ORG:([^;]*))", kOptions};
    Regex telephone{R"((:|;)TEL:([^;]*))", kOptions};
    Regex videoTelephone{R"((:|;)TEL-AV:([^;]*))", kOptions};
    Regex email{R"((:|;)EMAIL:([^;]*))", kOptions};
    Regex url{R"((:|;)URL:([^;]*))", kOptions};
    Regex note{R"((:|;)NOTE:([^;]*))", kOptions};
    Regex birthday{R"((:|;)BDAY:([0-9]{8});)", kOptions};
    Regex addressSevenParts{R"((:|;)ADR:([^,]*),([^,]*),([^,]*),([^,]*),([^,]*),([^,]*),([^;]*);)", kOptions};
    Regex addressOnePart{R"((:|;)ADR:([^;]*);)", kOptions};
};

const MeCardPatterns& patterns() {
    static const MeCardPatterns compiled;
    return compiled;
}

std::string group(const RegexMatch& m, std::size_t i) {
    return m.group(i).value_or(std::string());
}

}  // namespace

ContactCardReading CodeParser::initParseMeCard(const std::string& text, std::shared_ptr<Person> card) const {
    if (!card) card = std::make_shared<Person>();
    const MeCardPatterns& p = patterns();
    std::optional<std::string> summary;
    auto offerSummary = [&](const std::string& value) {
        if (!summary) summary = value;
    };

    std::vector<Labeled<std::string>> phones, emails, urls;
    std::vector<Labeled<PostalAddress>> addresses;

    // Name: "last,first", or words of which the last is the last name.
    if (auto m = p.nameTwoParts.firstMatch(text)) {
        std::string last = cleanEscapes(group(*m, 2));
        std::string first = cleanEscapes(group(*m, 3));
        card->lastName = last;
        card->firstName = first;
        summary = first + " " + last;
    } else if (auto m = p.nameOnePart.firstMatch(text)) {
        std::string whole = group(*m, 2);
        std::vector<std::string> words = platform::split(whole, " ");
        std::string firstText = words.empty() ? std::string() : words.front();
        for (std::size_t i = 1; i + 1 < words.size(); ++i) firstText += " " + words[i];
        if (words.size() >= 2) card->lastName = cleanEscapes(words.back());
        card->firstName = cleanEscapes(firstText);
        summary = cleanEscapes(whole);
    }

    if (auto m = p.nickname.firstMatch(text)) {
        card->nickname = cleanEscapes(group(*m, 2));
        offerSummary(*card->nickname);
    }
    if (auto m = p.organization.firstMatch(text)) {
        card->organization = cleanEscapes(group(*m, 2));
        offerSummary(*card->organization);
    }
    for (const auto& m : p.telephone.allMatches(text)) {
        phones.push_back({"", cleanEscapes(group(m, 2))});
        offerSummary(phones.back().value);
    }
    for (const auto& m : p.videoTelephone.allMatches(text)) {
        phones.push_back({platform::people::kOtherLabel, cleanEscapes(group(m, 2))});
        offerSummary(phones.back().value);
    }
    for (const auto& m : p.email.allMatches(text)) {
        emails.push_back({"", cleanEscapes(group(m, 2))});
        offerSummary(emails.back().value);
    }
    for (const auto& m : p.url.allMatches(text)) {
        urls.push_back({"", cleanEscapes(group(m, 2))});
        offerSummary(urls.back().value);
    }
    if (auto m = p.note.firstMatch(text)) card->note = cleanEscapes(group(*m, 2));

    // Birthday: midnight of the day in the device's time zone; an impossible date is skipped.
    if (auto m = p.birthday.firstMatch(text))
        if (auto date = platform::parseDate(group(*m, 2), "yyyyMMdd", "")) card->birthday = *date;

    if (auto m = p.addressSevenParts.firstMatch(text)) {
        std::string postOfficeBox = platform::trimWhitespaceAndNewlines(group(*m, 2));
        std::string extended = platform::trimWhitespaceAndNewlines(group(*m, 3));
        std::string street = group(*m, 4);
        if (!extended.empty()) street += ", " + extended;
        if (!postOfficeBox.empty()) street += ", " + postOfficeBox;
        PostalAddress address;
        address.street = cleanEscapes(street);
        address.city = cleanEscapes(group(*m, 5));
        address.state = cleanEscapes(group(*m, 6));
        address.zip = cleanEscapes(group(*m, 7));
        address.country = cleanEscapes(group(*m, 8));
        addresses.push_back({"", std::move(address)});
    } else if (auto m = p.addressOnePart.firstMatch(text)) {
        PostalAddress address;
        address.street = cleanEscapes(group(*m, 2));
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
