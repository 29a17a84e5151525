#pragma once
// The numberings the whole application shares about a code's content: its kind (content type),
// the English kind labels stored with each code, and the actions the detail screen offers.
#include <cstdint>
#include <string>

namespace tesmora {

// Content kinds of a code text (stored as numbers; the values never change).
enum class CodeContentType : int32_t {
    URL = 0,
    Location = 1,
    Bookmark = 2,
    ContactCard = 3,
    PhoneCall = 4,
    TextMessage = 5,
    Email = 6,
    Event = 7,
    EncryptedText = 8,
    Text = 9,
    AppURL = 10,
    DataURL = 11,
    Tweet = 12,
    YouTubeVideo = 13,
    FoursquareURL = 14,
    FoursquareVenueAppURL = 15,
    FoursquareVenueWebURL = 16,
    FoursquareVenueSlugURL = 17,
    iTunesURL = 18,
    FacebookURL = 19,
    YelpURL = 20,
    GowallaURL = 21,
    StreamSURL = 22,
    BlackBerryPIN = 23,
    WiFiNetwork = 24,
    AndroidMarket = 25,
    // Used by the create screens for the clipboard's contents; the parser never yields it.
    ClipboardContents = 26,
};

// Actions of the detail screen (stored as numbers; the values never change).
enum class CodeActionConstant : int32_t {
    ViewInApp = 0,
    OpenExternally = 1,
    SendEmail = 2,
    SendTextMessage = 3,
    Call = 4,
    AddToAddressBook = 5,
    ShareOnFacebook = 6,
    ShareOnTwitter = 7,
    FoursquareCheckIn = 8,
    DisplayQRCode = 9,
    CopyValue0 = 10,
    CopyValue1 = 11,
    CopyValue2 = 12,
    CopyValue3 = 13,
    Decrypt = 14,
    ConnectWiFi = 15,
};

// The English kind names, stored unlocalized with every code and localized for display.
namespace CodeKindLabel {
inline constexpr const char* URL = "URL";
inline constexpr const char* Location = "Location";
inline constexpr const char* Bookmark = "Bookmark";
inline constexpr const char* ContactCard = "Contact Card";
inline constexpr const char* PhoneCall = "Phone Call";
inline constexpr const char* TextMessage = "Text Message";
inline constexpr const char* Email = "Email";
inline constexpr const char* Event = "Event";
inline constexpr const char* EncryptedText = "Encrypted Text";
inline constexpr const char* Text = "Text";
inline constexpr const char* AppURL = "App URL";
inline constexpr const char* DataURL = "Data URL";
inline constexpr const char* Tweet = "Tweet";
inline constexpr const char* YouTubeVideo = "YouTube Video";
inline constexpr const char* FoursquareURL = "Foursquare URL";
inline constexpr const char* FoursquareVenue = "Foursquare Venue";
inline constexpr const char* FoursquareVenueURL = "Foursquare Venue URL";
inline constexpr const char* iTunesURL = "iTunes URL";
inline constexpr const char* FacebookURL = "Facebook URL";
inline constexpr const char* YelpURL = "Yelp URL";
inline constexpr const char* GowallaURL = "Gowalla URL";
inline constexpr const char* StreamSURL = "StreamS URL";
inline constexpr const char* BlackBerryPIN = "BlackBerry PIN";
inline constexpr const char* WiFiNetwork = "Wi-Fi Network";
inline constexpr const char* AndroidMarket = "Android Market";
}  // namespace CodeKindLabel

// The usual label of a content type ("Foursquare Venue" for the three venue types; a venue web
// link read from an application address is labelled CodeKindLabel::FoursquareVenueURL instead).
// An out-of-range value gives "Text".
inline const char* codeKindLabelFor(CodeContentType type) {
    switch (type) {
    case CodeContentType::URL: return CodeKindLabel::URL;
    case CodeContentType::Location: return CodeKindLabel::Location;
    case CodeContentType::Bookmark: return CodeKindLabel::Bookmark;
    case CodeContentType::ContactCard: return CodeKindLabel::ContactCard;
    case CodeContentType::PhoneCall: return CodeKindLabel::PhoneCall;
    case CodeContentType::TextMessage: return CodeKindLabel::TextMessage;
    case CodeContentType::Email: return CodeKindLabel::Email;
    case CodeContentType::Event: return CodeKindLabel::Event;
    case CodeContentType::EncryptedText: return CodeKindLabel::EncryptedText;
    case CodeContentType::Text: return CodeKindLabel::Text;
    case CodeContentType::AppURL: return CodeKindLabel::AppURL;
    case CodeContentType::DataURL: return CodeKindLabel::DataURL;
    case CodeContentType::Tweet: return CodeKindLabel::Tweet;
    case CodeContentType::YouTubeVideo: return CodeKindLabel::YouTubeVideo;
    case CodeContentType::FoursquareURL: return CodeKindLabel::FoursquareURL;
    case CodeContentType::FoursquareVenueAppURL:
    case CodeContentType::FoursquareVenueWebURL:
    case CodeContentType::FoursquareVenueSlugURL: return CodeKindLabel::FoursquareVenue;
    case CodeContentType::iTunesURL: return CodeKindLabel::iTunesURL;
    case CodeContentType::FacebookURL: return CodeKindLabel::FacebookURL;
    case CodeContentType::YelpURL: return CodeKindLabel::YelpURL;
    case CodeContentType::GowallaURL: return CodeKindLabel::GowallaURL;
    case CodeContentType::StreamSURL: return CodeKindLabel::StreamSURL;
    case CodeContentType::BlackBerryPIN: return CodeKindLabel::BlackBerryPIN;
    case CodeContentType::WiFiNetwork: return CodeKindLabel::WiFiNetwork;
    case CodeContentType::AndroidMarket: return CodeKindLabel::AndroidMarket;
    case CodeContentType::ClipboardContents: break;
    }
    return CodeKindLabel::Text;
}

inline int32_t toInt(CodeContentType t) {
    return static_cast<int32_t>(t);
}
inline int32_t toInt(CodeActionConstant a) {
    return static_cast<int32_t>(a);
}

}  // namespace tesmora
