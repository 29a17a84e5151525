// The MECARD reader: "MECARD:" followed by NAME:value; fields, each value ending at the next
// semicolon. Escaped colons, commas and semicolons are placeholder tokens in the text it is given.
#include <optional>
#include <string>
#include <string_view>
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

// The fields read by hand, as the patterns above find them, in a text where letters of the
// field names can only be written as ASCII letters: case folding lets a few other characters
// stand for them (the Kelvin sign for "k", the long s for "s", the sharp s and the Latin
// ligatures for pairs of letters), and a text holding one of those is left to the patterns.
class Fields {
public:
    explicit Fields(std::string_view text) : text_(text) {}

    static bool readableByHand(std::string_view text) {
        for (const std::string_view c : {"\xE2\x84\xAA", "\xC5\xBF", "\xC3\x9F", "\xE1\xBA\x9E", "\xEF\xAC"})
            if (text.find(c) != std::string_view::npos) return false;
        return true;
    }

    enum class Shape { Value, TwoPartName, Birthday, SevenPartAddress, OnePartAddress };

    // (:|;)NAME: and what follows it as the shape says, from `from` on.
    std::optional<MatchGroups> find(std::string_view name, Shape shape, std::size_t from = 0) const {
        for (std::size_t at = from; at < text_.size(); ++at) {
            if (text_[at] != ':' && text_[at] != ';') continue;
            if (!holdsName(at + 1, name)) continue;
            if (auto m = valueAt(at, at + 1 + name.size() + 1, shape)) return m;
        }
        return std::nullopt;
    }
    std::vector<MatchGroups> every(std::string_view name) const {
        std::vector<MatchGroups> out;
        std::size_t from = 0;
        while (auto m = find(name, Shape::Value, from)) {
            from = end_;
            out.push_back(std::move(*m));
        }
        return out;
    }

private:
    bool holdsName(std::size_t at, std::string_view name) const {
        if (at + name.size() + 1 > text_.size()) return false;
        for (std::size_t k = 0; k < name.size(); ++k) {
            char c = text_[at + k];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != name[k]) return false;
        }
        return text_[at + name.size()] == ':';
    }

    std::optional<MatchGroups> valueAt(std::size_t start, std::size_t value, Shape shape) const {
        MatchGroups m;
        m.groups.emplace_back(std::nullopt);  // the whole match, set below
        m.groups.emplace_back(std::string(1, text_[start]));
        auto upTo = [&](std::size_t from, std::string_view stops) {
            const std::size_t end = text_.find_first_of(stops, from);
            return end == std::string_view::npos ? text_.size() : end;
        };
        std::size_t end = value;
        switch (shape) {
        case Shape::Value:
            end = upTo(value, ";");
            m.groups.emplace_back(std::string(text_.substr(value, end - value)));
            break;
        case Shape::TwoPartName: {
            const std::size_t comma = upTo(value, ",;");
            if (comma == text_.size() || text_[comma] != ',') return std::nullopt;
            end = upTo(comma + 1, ";");
            m.groups.emplace_back(std::string(text_.substr(value, comma - value)));
            m.groups.emplace_back(std::string(text_.substr(comma + 1, end - comma - 1)));
            break;
        }
        case Shape::Birthday:
            if (value + 9 > text_.size() || text_[value + 8] != ';') return std::nullopt;
            for (std::size_t k = value; k < value + 8; ++k)
                if (text_[k] < '0' || text_[k] > '9') return std::nullopt;
            m.groups.emplace_back(std::string(text_.substr(value, 8)));
            end = value + 9;
            break;
        case Shape::SevenPartAddress: {
            std::size_t from = value;
            for (int part = 0; part < 6; ++part) {
                const std::size_t comma = upTo(from, ",");
                if (comma == text_.size()) return std::nullopt;
                m.groups.emplace_back(std::string(text_.substr(from, comma - from)));
                from = comma + 1;
            }
            const std::size_t semicolon = upTo(from, ";");
            if (semicolon == text_.size()) return std::nullopt;
            m.groups.emplace_back(std::string(text_.substr(from, semicolon - from)));
            end = semicolon + 1;
            break;
        }
        case Shape::OnePartAddress: {
            const std::size_t semicolon = upTo(value, ";");
            if (semicolon == text_.size()) return std::nullopt;
            m.groups.emplace_back(std::string(text_.substr(value, semicolon - value)));
            end = semicolon + 1;
            break;
        }
        }
        m.groups[0] = std::string(text_.substr(start, end - start));
        end_ = end;
        return m;
    }

    std::string_view text_;
    mutable std::size_t end_ = 0;  // the end of the last match found
};

// The fields of a MECARD: read by hand where that gives what the patterns give, else by them.
class MeCardFields {
public:
    explicit MeCardFields(const std::string& text)
        : text_(text), byHand_(Fields::readableByHand(text)), fields_(text) {}

    using Shape = Fields::Shape;
    std::optional<MatchGroups> first(const TextPattern& pattern, std::string_view name, Shape shape = Shape::Value) {
        return byHand_ ? fields_.find(name, shape) : pattern.first(subject());
    }
    std::vector<MatchGroups> every(const TextPattern& pattern, std::string_view name) {
        return byHand_ ? fields_.every(name) : pattern.every(subject());
    }

private:
    const PatternSubject& subject() {
        if (!subject_) subject_.emplace(text_);
        return *subject_;
    }

    const std::string& text_;
    bool byHand_;
    Fields fields_;
    std::optional<PatternSubject> subject_;
};

}  // namespace

ContactCardReading CodeParser::initParseMeCard(const std::string& text, std::shared_ptr<Person> card) const {
    if (!card) card = std::make_shared<Person>();
    const MeCardPatterns& p = patterns();
    MeCardFields fields(text);
    using Shape = MeCardFields::Shape;
    std::optional<std::string> summary;
    auto offerSummary = [&](const std::string& value) {
        if (!summary) summary = value;
    };

    std::vector<Labeled<std::string>> phones, emails, urls;
    std::vector<Labeled<PostalAddress>> addresses;

    // Name: "last,first", or words of which the last is the last name.
    if (auto m = fields.first(p.nameTwoParts, "N", Shape::TwoPartName)) {
        std::string last = cleanEscapes(m->g(2));
        std::string first = cleanEscapes(m->g(3));
        card->lastName = last;
        card->firstName = first;
        summary = first + " " + last;
    } else if (auto m = fields.first(p.nameOnePart, "N")) {
        std::string whole = m->g(2);
        std::vector<std::string> words = platform::split(whole, " ");
        std::string firstText = words.empty() ? std::string() : words.front();
        for (std::size_t i = 1; i + 1 < words.size(); ++i) firstText += " " + words[i];
        if (words.size() >= 2) card->lastName = cleanEscapes(words.back());
        card->firstName = cleanEscapes(firstText);
        summary = cleanEscapes(whole);
    }

    if (auto m = fields.first(p.nickname, "NICKNAME")) {
        card->nickname = cleanEscapes(m->g(2));
        offerSummary(*card->nickname);
    }
    if (auto m = fields.first(p.organization, "ORG")) {
        card->organization = cleanEscapes(m->g(2));
        offerSummary(*card->organization);
    }
    for (const auto& m : fields.every(p.telephone, "TEL")) {
        phones.push_back({"", cleanEscapes(m.g(2))});
        offerSummary(phones.back().value);
    }
    for (const auto& m : fields.every(p.videoTelephone, "TEL-AV")) {
        phones.push_back({platform::people::kOtherLabel, cleanEscapes(m.g(2))});
        offerSummary(phones.back().value);
    }
    for (const auto& m : fields.every(p.email, "EMAIL")) {
        emails.push_back({"", cleanEscapes(m.g(2))});
        offerSummary(emails.back().value);
    }
    for (const auto& m : fields.every(p.url, "URL")) {
        urls.push_back({"", cleanEscapes(m.g(2))});
        offerSummary(urls.back().value);
    }
    if (auto m = fields.first(p.note, "NOTE")) card->note = cleanEscapes(m->g(2));

    // Birthday: midnight of the day in the device's time zone; an impossible date is skipped.
    if (auto m = fields.first(p.birthday, "BDAY", Shape::Birthday))
        if (auto date = vcard::readDate(m->g(2), "yyyyMMdd")) card->birthday = *date;

    if (auto m = fields.first(p.addressSevenParts, "ADR", Shape::SevenPartAddress)) {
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
    } else if (auto m = fields.first(p.addressOnePart, "ADR", Shape::OnePartAddress)) {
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
