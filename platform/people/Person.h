#pragma once
// A person record of the address book: single-valued properties, labelled multi-value lists
// (phones, e-mails, web addresses, postal addresses, instant messaging, social profiles, related
// names, dates) and the image.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/people/InlineList.h"

namespace platform::people {

// Standard labels. Each is a word wrapped in "_$!<" and ">!$_"; a custom label is any other text
// (card readers trim those characters from the labels they read, so a custom label never looks
// like a standard one). An empty label means "no label".
inline const std::string kHomeLabel = "_$!<Home>!$_";
inline const std::string kWorkLabel = "_$!<Work>!$_";
inline const std::string kOtherLabel = "_$!<Other>!$_";
inline const std::string kPersonPhoneMobileLabel = "_$!<Mobile>!$_";
inline const std::string kPersonPhoneIPhoneLabel = "_$!<iPhone>!$_";
inline const std::string kPersonPhoneMainLabel = "_$!<Main>!$_";
inline const std::string kPersonPhoneHomeFAXLabel = "_$!<HomeFAX>!$_";
inline const std::string kPersonPhoneWorkFAXLabel = "_$!<WorkFAX>!$_";
inline const std::string kPersonPhonePagerLabel = "_$!<Pager>!$_";
inline const std::string kPersonHomePageLabel = "_$!<HomePage>!$_";
inline const std::string kPersonAnniversaryLabel = "_$!<Anniversary>!$_";
inline const std::string kPersonFatherLabel = "_$!<Father>!$_";
inline const std::string kPersonMotherLabel = "_$!<Mother>!$_";
inline const std::string kPersonParentLabel = "_$!<Parent>!$_";
inline const std::string kPersonBrotherLabel = "_$!<Brother>!$_";
inline const std::string kPersonSisterLabel = "_$!<Sister>!$_";
inline const std::string kPersonChildLabel = "_$!<Child>!$_";
inline const std::string kPersonFriendLabel = "_$!<Friend>!$_";
inline const std::string kPersonSpouseLabel = "_$!<Spouse>!$_";
inline const std::string kPersonPartnerLabel = "_$!<Partner>!$_";
inline const std::string kPersonAssistantLabel = "_$!<Assistant>!$_";
inline const std::string kPersonManagerLabel = "_$!<Manager>!$_";

// Instant-messaging services with a standard name; any other service is a free text.
inline const std::string kPersonInstantMessageServiceAIM = "AIM";
inline const std::string kPersonInstantMessageServiceICQ = "ICQ";
inline const std::string kPersonInstantMessageServiceJabber = "Jabber";
inline const std::string kPersonInstantMessageServiceMSN = "MSN";
inline const std::string kPersonInstantMessageServiceYahoo = "Yahoo";

// Social-profile services with a standard name; any other service is a free text.
inline const std::string kPersonSocialProfileServiceFacebook = "facebook";
inline const std::string kPersonSocialProfileServiceFlickr = "flickr";
inline const std::string kPersonSocialProfileServiceGameCenter = "gamecenter";
inline const std::string kPersonSocialProfileServiceLinkedIn = "linkedin";
inline const std::string kPersonSocialProfileServiceMyspace = "myspace";
inline const std::string kPersonSocialProfileServiceTwitter = "twitter";

// True for one of the standard labels above.
bool isStandardLabel(std::string_view label);
// The text a screen shows for a label: the localised word of a standard label ("home",
// "mobile", "home fax" ...), a custom label as it stands, the empty text for no label.
std::string labelDisplayText(std::string_view label);

enum class PersonKind { Person = 0, Organization = 1 };

// A postal address. Keys that the source did not give stay absent (a card reader may fill all
// five main keys, or only street and country).
struct PostalAddress {
    std::optional<std::string> street;
    std::optional<std::string> city;
    std::optional<std::string> state;
    std::optional<std::string> zip;
    std::optional<std::string> country;
    std::optional<std::string> countryCode;
    bool operator==(const PostalAddress&) const = default;
};

struct InstantMessage {
    std::string service;
    std::string username;
    bool operator==(const InstantMessage&) const = default;
};

struct SocialProfile {
    std::string service;
    std::string username;
    std::string url;  // may be empty
    bool operator==(const SocialProfile&) const = default;
};

// One entry of a multi-value list. An empty label means the entry has no label.
template <typename T>
struct Labeled {
    std::string label;
    T value;
    bool operator==(const Labeled&) const = default;
};

// The telephones, e-mails and web addresses of a record: most records have one of each, which
// the list holds without memory of its own.
using LabeledTexts = InlineList<Labeled<std::string>, 1>;

// The record. Single-valued texts are absent until set (a reader may set a property to the
// empty text, which differs from not setting it). Dates are seconds since 1970.
class Person {
public:
    int recordID = -1;  // given by the address book when the record is added

    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> middleName;
    std::optional<std::string> prefix;
    std::optional<std::string> suffix;
    std::optional<std::string> nickname;
    std::optional<std::string> firstNamePhonetic;
    std::optional<std::string> lastNamePhonetic;
    std::optional<std::string> middleNamePhonetic;
    std::optional<std::string> organization;
    std::optional<std::string> jobTitle;
    std::optional<std::string> department;
    std::optional<std::string> note;
    std::optional<double> birthday;
    PersonKind kind = PersonKind::Person;
    std::optional<std::vector<uint8_t>> imageData;

    LabeledTexts phones;
    LabeledTexts emails;
    LabeledTexts urls;
    std::vector<Labeled<std::string>> relatedNames;
    std::vector<Labeled<double>> dates;
    std::vector<Labeled<PostalAddress>> addresses;
    std::vector<Labeled<InstantMessage>> instantMessages;
    std::vector<Labeled<SocialProfile>> socialProfiles;

    bool hasImageData() const { return imageData.has_value() && !imageData->empty(); }
    void setImageData(std::vector<uint8_t> bytes) { imageData = std::move(bytes); }
    void removeImageData() { imageData.reset(); }

    // The name a list shows: prefix, first, middle and last name and suffix joined by spaces;
    // for an organisation record, or when all of these are empty, the organisation; then the
    // nickname, then the first e-mail or phone; otherwise the empty text.
    std::string compositeName() const;

    bool operator==(const Person&) const = default;
};

}  // namespace platform::people
