// The vCard reader: names, organisation, telephones, e-mail and web addresses, postal addresses,
// then instant messaging, social profiles, related names, dates, note and photo.
#include "parsing/VCardReader.h"

#include <algorithm>
#include <cctype>

#include "parsing/Base64.h"
#include "parsing/CardLines.h"
#include "parsing/VCardPhoto.h"
#include "parsing/VCardSupport.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"

namespace tesmora {

namespace people = platform::people;
using vcard::Groups;

namespace {

// Characters that wrap a standard label word ("_$!<Other>!$_").
constexpr std::string_view kLabelWrap = "_$!<>";

std::string trimLabelWrap(std::string_view s) {
    const auto first = s.find_first_not_of(kLabelWrap);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kLabelWrap);
    return std::string(s.substr(first, last - first + 1));
}

class Reading {
public:
    Reading(const std::string& text, people::Person& card) : text_(text), lines_(text), card_(card) {}

    std::string run() {
        readStructuredName();
        readOrganisation();
        readNickname();
        readJobTitle();
        readCompanyCard();
        readTelephones();
        readEmails();
        readWebAddresses();
        readAddresses();
        readExtensionProperties();
        if (vcard::systemVersionAtLeast5()) readSocialProfiles();
        readRelatedNames();
        readBirthday();
        readDates();
        readNote();
        readPhoto();
        card_.phones = std::move(phones_);
        card_.emails = std::move(emails_);
        card_.urls = std::move(urls_);
        card_.relatedNames = std::move(relatedNames_);
        card_.dates = std::move(dates_);
        card_.addresses = std::move(addresses_);
        card_.instantMessages = std::move(instantMessages_);
        if (vcard::systemVersionAtLeast5()) card_.socialProfiles = std::move(socialProfiles_);
        if (!hasSummary()) summary_ = platform::L("Contact Card");
        return platform::trimWhitespaceAndNewlines(*summary_);
    }

private:
    // An empty summary counts as none, so the next choice of the summary order still applies.
    bool hasSummary() const { return summary_.has_value() && !summary_->empty(); }
    void offerSummary(const std::string& s) {
        if (!hasSummary()) summary_ = s;
    }

    // A line shape read by hand over a plain text, by its pattern over any other.
    std::vector<Groups> every(const vcard::LineShape& shape, const TextPattern& pattern) const {
        return lines_.plain() ? lines_.every(shape) : pattern.every(subject());
    }
    std::optional<Groups> first(const vcard::LineShape& shape, const TextPattern& pattern) const {
        return lines_.plain() ? lines_.first(shape) : pattern.first(subject());
    }
    // The text once in UTF-16 for every pattern (made on first use).
    const PatternSubject& subject() const {
        if (!subject_) subject_.emplace(text_);
        return *subject_;
    }

    // The label text given to a group ("item1.") by its label line, standard-label characters
    // trimmed; nothing without such a line.
    std::optional<std::string> groupLabel(const std::string& prefix) const {
        if (lines_.plain()) {
            const auto m = lines_.groupLabel(prefix);
            if (!m) return std::nullopt;
            return trimLabelWrap(CodeParser::cleanEscapes(m->g(1)));
        }
        std::string escaped;
        for (char c : prefix) {
            if (c == '.')
                escaped += "\\.";
            else if (std::isalnum(static_cast<unsigned char>(c)))
                escaped += c;
        }
        const auto m =
            TextPattern::cached("^" + escaped + "X-A?B?Label:([^\\n]+)", vcard::kLineOptions)->first(subject());
        if (!m) return std::nullopt;
        return trimLabelWrap(CodeParser::cleanEscapes(m->g(1)));
    }

    // The label of a group label line for e-mails, addresses and web addresses: "other" is the
    // standard other label, any other text a custom label.
    std::optional<std::string> otherOrCustomLabel(const std::string& prefix,
                                                  const std::string* homePage = nullptr) const {
        auto text = groupLabel(prefix);
        if (!text) return std::nullopt;
        const std::string lower = platform::toLower(*text);
        if (homePage && lower == "homepage") return *homePage;
        if (lower == "other") return people::kOtherLabel;
        return *text;
    }

    static std::optional<std::string> homeOrWorkLabel(const std::string& parameters) {
        const std::string upper = platform::toUpper(parameters);
        if (upper.find("HOME") != std::string::npos) return people::kHomeLabel;
        if (upper.find("WORK") != std::string::npos) return people::kWorkLabel;
        return std::nullopt;
    }

    static bool hasLabel(const std::optional<std::string>& label) { return label && !label->empty(); }

    void readStructuredName() {
        static const vcard::LineShape kName{false, {"n"}, true, vcard::ValueShape::Name};
        const auto m =
            first(kName, vcard::linePattern<R"(^N(;[^:\n]+)?:([^;\n]*);([^;\n]*);?([^;\n]*)?;?([^;\n]*)?;?(.*)?$)">());
        if (!m) {
            readFormattedName();
            return;
        }
        const auto encoding = vcard::encodingOf(m->groups[1]);
        const std::string family = vcard::prepared(m->g(2), encoding);
        const std::string given = vcard::prepared(m->g(3), encoding);
        if (!family.empty()) {
            card_.lastName = family;
            summary_ = family;
        }
        if (!given.empty()) {
            card_.firstName = given;
            summary_ = family.empty() ? given : given + " " + family;
        }
        if (m->took(4) && !m->g(4).empty()) {
            const std::string middle = vcard::prepared(m->g(4), encoding);
            if (!middle.empty()) {
                card_.middleName = middle;
                summary_ = given + " " + middle + " " + family;
            }
        }
        if (m->took(5) && !m->g(5).empty()) {
            const std::string prefix = vcard::prepared(m->g(5), encoding);
            if (!prefix.empty()) {
                card_.prefix = prefix;
                summary_ = summary_ ? prefix + " " + *summary_ : prefix;
            }
        }
        if (m->took(6) && !m->g(6).empty()) {
            const std::string suffix = vcard::prepared(m->g(6), encoding);
            if (!suffix.empty()) {
                card_.suffix = suffix;
                summary_ = summary_ ? *summary_ + " " + suffix : suffix;
            }
        }
        if (summary_) summary_ = platform::trimWhitespaceAndNewlines(*summary_);
    }

    void readFormattedName() {
        static const vcard::LineShape kFormattedName{false, {"fn", "n"}};
        const auto m = first(kFormattedName, vcard::linePattern<R"(^F?N(;[^:\n]+)?:(.*)$)">());
        if (!m) return;
        const std::string value = vcard::decodedIfNeeded(m->g(2), vcard::encodingOf(m->groups[1]));
        const auto words = platform::split(value, " ");
        std::string firstText = words.empty() ? std::string() : words[0];
        for (std::size_t i = 1; i + 1 < words.size(); ++i) {
            if (!words[i].empty()) firstText += " " + words[i];
        }
        if (words.size() >= 2) card_.lastName = CodeParser::cleanEscapes(words.back());
        card_.firstName = CodeParser::cleanEscapes(firstText);
        summary_ = CodeParser::cleanEscapes(value);
    }

    void readOrganisation() {
        static const vcard::LineShape kOrganisation{false, {"org"}, true, vcard::ValueShape::Organisation};
        const auto m =
            first(kOrganisation, vcard::linePatternWith<R"(^ORG(;[^:\n]+)?:([^;\n]*);?([^;\n]*)?$)", "org">());
        if (!m) return;
        const auto encoding = vcard::encodingOf(m->groups[1]);
        const std::string organisation = vcard::prepared(m->g(2), encoding);
        if (!organisation.empty()) card_.organization = organisation;
        organisationSummary_ = organisation;
        if (m->took(3)) {
            const std::string department = vcard::prepared(m->g(3), encoding);
            if (!department.empty()) card_.department = department;
        }
        offerSummary(organisation);
    }

    void readNickname() {
        static const vcard::LineShape kNickname{false, {"nickname"}};
        const auto m = first(kNickname, vcard::linePatternWith<R"(^NICKNAME(;[^:\n]+)?:(.*)$)", "nickname">());
        if (!m) return;
        const std::string nickname = vcard::prepared(m->g(2), vcard::encodingOf(m->groups[1]));
        card_.nickname = nickname;
        offerSummary(nickname);
    }

    void readJobTitle() {
        static const vcard::LineShape kTitle{false, {"title"}};
        static const vcard::LineShape kRole{false, {"role"}};
        auto m = first(kTitle, vcard::linePatternWith<R"(^TITLE(;[^:\n]+)?:(.*)$)", "title">());
        if (!m) m = first(kRole, vcard::linePatternWith<R"(^ROLE(;[^:\n]+)?:(.*)$)", "role">());
        if (!m) return;
        card_.jobTitle = vcard::prepared(m->g(2), vcard::encodingOf(m->groups[1]));
    }

    void readCompanyCard() {
        const bool company =
            lines_.plain() ? lines_.companyCard()
                           : vcard::linePatternWith<R"(^X-ABShowAs:COMPANY$)", "x-abshowas:company">().found(subject());
        if (!company) return;
        card_.kind = people::PersonKind::Organization;
        // A company card is named by its organisation (when that says something).
        if (organisationSummary_ && !organisationSummary_->empty()) summary_ = *organisationSummary_;
    }

    void readTelephones() {
        static const vcard::LineShape kTelephone{true, {"tel"}};
        for (const auto& m :
             every(kTelephone, vcard::linePatternWith<R"(^([a-zA-Z0-9]+\.)?TEL(;[^:\n]+)?:(.*)$)", "tel">())) {
            std::optional<std::string> label;
            if (m.took(1)) {
                if (auto text = groupLabel(m.g(1))) {
                    const std::string lower = platform::toLower(*text);
                    if (lower == "iphone")
                        label = people::kPersonPhoneIPhoneLabel;
                    else if (lower == "other")
                        label = people::kOtherLabel;
                    else
                        label = *text;
                }
            }
            if (!hasLabel(label) && m.took(2)) label = phoneLabelFromParameters(m.g(2));
            const std::string value = vcard::prepared(m.g(3), vcard::encodingOf(m.groups[2]));
            if (value.empty()) continue;
            phones_.push_back({label.value_or(""), value});
            offerSummary(value);
        }
    }

    static std::optional<std::string> phoneLabelFromParameters(const std::string& parameters) {
        const std::string upper = platform::toUpper(parameters);
        auto has = [&](const char* word) { return upper.find(word) != std::string::npos; };
        std::optional<std::string> label;
        if (has("CELL"))
            label = people::kPersonPhoneMobileLabel;
        else if (has("HOME"))
            label = people::kHomeLabel;
        else if (has("WORK"))
            label = people::kWorkLabel;
        else if (has("MAIN"))
            label = people::kPersonPhoneMainLabel;
        else if (has("PAGER"))
            label = people::kPersonPhonePagerLabel;
        if (has("FAX")) {
            if (label == people::kHomeLabel)
                label = people::kPersonPhoneHomeFAXLabel;
            else if (label == people::kWorkLabel)
                label = people::kPersonPhoneWorkFAXLabel;
            else
                label = platform::L("fax");
        }
        return label;
    }

    void readEmails() {
        static const vcard::LineShape kEmail{true, {"email"}};
        for (const auto& m :
             every(kEmail, vcard::linePatternWith<R"(^([a-zA-Z0-9]+\.)?EMAIL(;[^:\n]+)?:(.*)$)", "email">())) {
            std::optional<std::string> label;
            if (m.took(1)) label = otherOrCustomLabel(m.g(1));
            if (!hasLabel(label) && m.took(2)) label = homeOrWorkLabel(m.g(2));
            const std::string value = vcard::prepared(m.g(3), vcard::encodingOf(m.groups[2]));
            if (value.empty()) continue;
            emails_.push_back({label.value_or(""), value});
            offerSummary(value);
        }
    }

    void readWebAddresses() {
        static const vcard::LineShape kWebAddress{true, {"url"}};
        for (const auto& m :
             every(kWebAddress, vcard::linePatternWith<R"(^([a-zA-Z0-9]+\.)?URL(;[^:\n]+)?:(.*)$)", "url">())) {
            std::optional<std::string> label;
            if (m.took(1)) label = otherOrCustomLabel(m.g(1), &people::kPersonHomePageLabel);
            if (!hasLabel(label) && m.took(2)) label = homeOrWorkLabel(m.g(2));
            const std::string value = vcard::prepared(m.g(3), vcard::encodingOf(m.groups[2]));
            if (value.empty()) continue;
            urls_.push_back({label.value_or(""), value});
        }
    }

    std::optional<std::string> addressLabel(const Groups& m) const {
        std::optional<std::string> label;
        if (m.took(1)) label = otherOrCustomLabel(m.g(1));
        if (!hasLabel(label) && m.took(2)) label = homeOrWorkLabel(m.g(2));
        return label;
    }

    void readAddresses() {
        bool structured = false;
        static const vcard::LineShape kStructuredAddress{true, {"adr"}, true, vcard::ValueShape::Address};
        for (
            const auto& m : every(
                kStructuredAddress,
                vcard::linePatternWith<
                    R"(^([a-zA-Z0-9]+\.)?ADR(;[^:\n]+)?:([^;\n]*);([^;\n]*);([^;\n]*);([^;\n]*);([^;\n]*);([^;\n]*);(.*))",
                    "adr">())) {
            const auto label = addressLabel(m);
            const auto encoding = vcard::encodingOf(m.groups[2]);
            auto part = [&](std::size_t i) { return vcard::decodedIfNeeded(m.g(i), encoding); };
            const std::string postOfficeBox =
                vcard::decodedIfNeeded(platform::trimWhitespaceAndNewlines(m.g(3)), encoding);
            const std::string extended = vcard::decodedIfNeeded(platform::trimWhitespaceAndNewlines(m.g(4)), encoding);
            std::string street = part(5);
            if (!extended.empty()) street += ", " + extended;
            if (!postOfficeBox.empty()) street += ", " + postOfficeBox;
            people::PostalAddress address;
            address.street = CodeParser::cleanEscapes(street);
            address.city = CodeParser::cleanEscapes(part(6));
            address.state = CodeParser::cleanEscapes(part(7));
            address.zip = CodeParser::cleanEscapes(part(8));
            address.country = CodeParser::cleanEscapes(part(9));
            addresses_.push_back({label.value_or(""), std::move(address)});
            structured = true;
        }
        if (structured) return;
        static const vcard::LineShape kAddress{true, {"adr"}};
        for (const auto& m :
             every(kAddress, vcard::linePatternWith<R"(^([a-zA-Z0-9]+\.)?ADR(;[^:\n]+)?:(.*))", "adr">())) {
            const auto label = addressLabel(m);
            const std::string value = vcard::decodedIfNeeded(m.g(3), vcard::encodingOf(m.groups[2]));
            people::PostalAddress address;
            address.street = VCardReader::cleanAlternateAddressString(CodeParser::cleanEscapes(value));
            address.country = std::string();
            addresses_.push_back({label.value_or(""), std::move(address)});
        }
    }

    void readExtensionProperties() {
        struct Service {
            const char* name;
            const std::string* service;
            const char* serviceText;
            const char* label;
        };
        static const Service kServices[] = {
            {"AIM", &people::kPersonInstantMessageServiceAIM, nullptr, "AIM"},
            {"ICQ", &people::kPersonInstantMessageServiceICQ, nullptr, "ICQ"},
            {"JABBER", &people::kPersonInstantMessageServiceJabber, nullptr, "Jabber"},
            {"MSN", &people::kPersonInstantMessageServiceMSN, nullptr, "MSN"},
            {"SKYPE", nullptr, "Skype", "Skype"},
            {"SKYPE-USERNAME", nullptr, "Skype", "Skype"},
            {"GTALK", nullptr, "GTalk", "GTalk"},
            {"TWITTER", nullptr, "Twitter", "Twitter"},
            {"GADUGADU", nullptr, "Gadu-Gadu", "Gadu-Gadu"},
            {"GROUPWISE", nullptr, "Groupwise", "Groupwise"},
            {"MS-IMADDRESS", nullptr, "Outlook IM", "Outlook IM"},
            {"QQ", nullptr, "QQ", "QQ"},
        };
        bool yahooTaken = false;
        const auto extensions =
            lines_.plain()
                ? lines_.extensions()
                : vcard::linePatternWith<R"(^([a-zA-Z0-9]+\.)?X-([a-z-]+)(;[^:\n]+)?:(.*)$)", "x-">().every(subject());
        for (const auto& m : extensions) {
            std::optional<std::string> service;
            std::optional<std::string> label;
            bool related = false;
            bool skip = false;
            const std::string name = platform::toUpper(m.g(2));
            if (name == "YAHOO") {
                if (!yahooTaken) {
                    service = people::kPersonInstantMessageServiceYahoo;
                    label = "Yahoo";
                    yahooTaken = true;
                }
            } else if (name == "YAHOO-ID") {
                if (!yahooTaken) {
                    service = people::kPersonInstantMessageServiceYahoo;
                    label = "Yahoo";
                }
            } else if (name == "SPOUSE") {
                related = true;
                label = people::kPersonSpouseLabel;
            } else if (name == "ASSISTANT") {
                related = true;
                label = people::kPersonAssistantLabel;
            } else if (name == "MANAGER") {
                related = true;
                label = people::kPersonManagerLabel;
            } else if (name == "SOCIALPROFILE") {
                skip = true;
            } else {
                for (const auto& s : kServices) {
                    if (name == s.name) {
                        service = s.service ? *s.service : std::string(s.serviceText);
                        label = s.label;
                        break;
                    }
                }
            }
            if (!related && m.took(3)) {
                if (auto homeOrWork = homeOrWorkLabel(m.g(3))) label = homeOrWork;
            }
            if (skip || !m.took(4)) continue;
            const std::string value =
                CodeParser::cleanEscapes(vcard::decodedIfNeeded(m.g(4), vcard::encodingOf(m.groups[3])));
            if (value.empty()) continue;
            if (related) {
                relatedNames_.push_back({*label, value});
            } else if (service) {
                instantMessages_.push_back({label.value_or(""), {*service, value}});
            }
        }
    }

    void readSocialProfiles() {
        const auto profiles =
            lines_.plain()
                ? lines_.socialProfiles()
                : vcard::linePatternWith<R"(^X-SOCIALPROFILE;type=([^:\n]+):(x-apple:)?(.*)$)", "x-socialprofile">()
                      .every(subject());
        for (const auto& m : profiles) {
            // Further parameters after the type (";x-user=...") are not part of the service.
            std::string type = m.g(1);
            if (const auto semicolon = type.find(';'); semicolon != std::string::npos) type.resize(semicolon);
            const std::string lower = platform::toLower(type);
            std::string service = type;
            for (const std::string* known :
                 {&people::kPersonSocialProfileServiceFacebook, &people::kPersonSocialProfileServiceFlickr,
                  &people::kPersonSocialProfileServiceGameCenter, &people::kPersonSocialProfileServiceLinkedIn,
                  &people::kPersonSocialProfileServiceMyspace, &people::kPersonSocialProfileServiceTwitter}) {
                if (lower == platform::toLower(*known)) service = *known;
            }
            const std::string user = VCardReader::cleanSocialProfileString(CodeParser::cleanEscapes(m.g(3)));
            if (user.empty()) continue;
            socialProfiles_.push_back({"", {service, user, ""}});
        }
    }

    void readRelatedNames() {
        static const std::pair<const char*, const std::string*> kLabels[] = {
            {"MOTHER", &people::kPersonMotherLabel},       {"FATHER", &people::kPersonFatherLabel},
            {"PARENT", &people::kPersonParentLabel},       {"SISTER", &people::kPersonSisterLabel},
            {"BROTHER", &people::kPersonBrotherLabel},     {"CHILD", &people::kPersonChildLabel},
            {"FRIEND", &people::kPersonFriendLabel},       {"SPOUSE", &people::kPersonSpouseLabel},
            {"PARTNER", &people::kPersonPartnerLabel},     {"MANAGER", &people::kPersonManagerLabel},
            {"ASSISTANT", &people::kPersonAssistantLabel}, {"OTHER", &people::kOtherLabel},
        };
        static const vcard::LineShape kRelatedName{true, {"x-abrelatednames"}};
        for (const auto& m :
             every(kRelatedName, vcard::linePatternWith<R"(^([a-zA-Z0-9]+\.)?X-ABRELATEDNAMES(;[^:\n]+)?:(.*)$)",
                                                        "x-abrelatednames">())) {
            std::string label;
            if (m.took(1)) {
                if (auto text = groupLabel(m.g(1))) {
                    label = *text;
                    const std::string upper = platform::toUpper(*text);
                    for (const auto& [word, standard] : kLabels) {
                        if (upper == word) label = *standard;
                    }
                }
            }
            const std::string value =
                CodeParser::cleanEscapes(vcard::decodedIfNeeded(m.g(3), vcard::encodingOf(m.groups[2])));
            if (value.empty()) continue;
            relatedNames_.push_back({label, value});
        }
    }

    void readBirthday() {
        const auto m = lines_.plain()
                           ? lines_.birthday()
                           : vcard::linePatternWith<R"(BDAY;?[^:\n]*:([0-9-]{10}))", "bday">().first(subject());
        if (!m) return;
        if (auto date = readDate(m->g(1))) card_.birthday = *date;
    }

    // A "yyyy-MM-dd" date at midnight in the device's zone (read once per card).
    std::optional<double> readDate(const std::string& text) {
        if (deviceZone_.empty()) deviceZone_ = vcard::deviceTimeZone();
        return vcard::readDate(text, "yyyy-MM-dd", deviceZone_);
    }

    void readDates() {
        const auto found =
            lines_.plain()
                ? lines_.dates()
                : vcard::linePatternWith<R"(([a-zA-Z0-9]+\.)?(X-ANNIVERSARY|X-ABDATE);?[^:\n]*:([0-9-]{10}))",
                                         "x-anniversary|x-abdate">()
                      .every(subject());
        for (const auto& m : found) {
            std::string label;
            if (m.took(1)) {
                if (auto text = groupLabel(m.g(1))) {
                    label = platform::toLower(*text) == "anniversary" ? people::kPersonAnniversaryLabel : *text;
                }
            }
            if (label.empty()) label = people::kPersonAnniversaryLabel;
            if (auto date = readDate(m.g(3))) dates_.push_back({label, *date});
        }
    }

    void readNote() {
        static const vcard::LineShape kNote{false, {"note"}};
        const auto m = first(kNote, vcard::linePatternWith<R"(^NOTE(;[^:\n]+)?:(.*)$)", "note">());
        if (!m) return;
        card_.note = vcard::prepared(m->g(2), vcard::encodingOf(m->groups[1]));
    }

    void readPhoto() {
        const auto inlinePhoto =
            lines_.plain()
                ? lines_.inlinePhoto()
                : vcard::linePatternWith<
                      R"(^(PHOTO|LOGO|X-MS-CARDPICTURE)[^:]+(BASE64|ENCODING=b)(;[^:\n]*)?:([a-zA-Z0-9/+=]+)$)",
                      "photo|logo|x-ms-cardpicture">()
                      .first(subject());
        if (inlinePhoto) {
            auto bytes = dataWithBase64EncodedString(inlinePhoto->g(4));
            if (!bytes.empty()) {
                card_.setImageData(std::move(bytes));
                return;
            }
        }
        const auto byAddress =
            lines_.plain()
                ? lines_.photoAddress()
                : vcard::linePatternWith<R"(^(PHOTO|LOGO|X-MS-CARDPICTURE);[^:\n]*VALUE=(uri|url)\b[^:\n]*:(.+)$)",
                                         "photo|logo|x-ms-cardpicture">()
                      .first(subject());
        if (!byAddress) return;
        const std::string address = CodeParser::cleanEscapes(byAddress->g(3));
        if (auto bytes = vcard::fetchPhoto(address); bytes && !bytes->empty()) {
            card_.setImageData(std::move(*bytes));
        }
    }

    const std::string& text_;
    const vcard::CardLines lines_;
    mutable std::optional<PatternSubject> subject_;
    people::Person& card_;
    std::optional<std::string> summary_;
    std::optional<std::string> organisationSummary_;
    std::string deviceZone_;

    people::LabeledTexts phones_;
    people::LabeledTexts emails_;
    people::LabeledTexts urls_;
    std::vector<people::Labeled<std::string>> relatedNames_;
    std::vector<people::Labeled<double>> dates_;
    std::vector<people::Labeled<people::PostalAddress>> addresses_;
    std::vector<people::Labeled<people::InstantMessage>> instantMessages_;
    std::vector<people::Labeled<people::SocialProfile>> socialProfiles_;
};

}  // namespace

ContactCardReading VCardReader::initParseVCard(const std::string& text, std::shared_ptr<people::Person> card) {
    if (!card) card = std::make_shared<people::Person>();
    const std::string unfolded = unfoldVCard(text);
    Reading reading(unfolded, *card);
    std::string summary = reading.run();
    return ContactCardReading{std::move(summary), std::move(card)};
}

ContactCardReading CodeParser::initParseVCard(const std::string& text, std::shared_ptr<people::Person> card) const {
    return VCardReader::initParseVCard(text, std::move(card));
}

}  // namespace tesmora
