#pragma once
// The parser's own wordings: the English action titles, short titles, field names and notes its
// cases add, each known by its place in the list below when the program is built. A case names
// one by its English text; a text missing from the list does not compile.
#include <cstddef>
#include <iterator>
#include <string_view>

namespace tesmora {

namespace wordings {

inline constexpr const char* kBookmarkNote =
    "Creating a bookmark in Mobile Safari for a URL from an external app is not yet supported on "
    "the iPhone. You will have to open the URL in Mobile Safari and manually bookmark it yourself.";
inline constexpr const char* kDataURLNote =
    "Data URLs can only be opened by Tesmora's embedded web browser. They cannot be passed to "
    "Mobile Safari.";
inline constexpr const char* kAppURLNote =
    "This is a URL for an installed app which Tesmora cannot identify, but your device reported "
    "that it can open it.";
inline constexpr const char* kCheckInNote =
    "For the \"Check-in with Foursquare\" option to work, you need to have the Foursquare app "
    "installed on your device. You can download it from the App Store.";
inline constexpr const char* kMissingAppNote =
    "You need to have the %@ app installed on your device to open %@ URLs. You can download it "
    "from the App Store.";
inline constexpr const char* kAndroidNote =
    "This is a market search URL for Android phone users. It does not have any use on iPhone, "
    "iPad or iPod Touch.";
inline constexpr const char* kMessengerPinNote =
    "This is a BlackBerry Messenger PIN for BlackBerry users. It does not have any use on iPhone, "
    "iPad or iPod Touch.";
inline constexpr const char* kEncryptedTextNote =
    "This is an encrypted text. You can see its contents only if you know its password.";

inline constexpr std::string_view kAll[] = {
    // Actions and short titles.
    "Display QR Code", "Send by Email", "Share on Facebook", "Share on Twitter", "Copy to Clipboard", "Show Map",
    "Open in Maps", "Watch Video", "Open Video in YouTube", "Open in YouTube", "Go to Venue URL",
    "Open Venue URL in Safari", "Check-in with Foursquare", "Open URL in Foursquare", "Go to URL", "Open URL in Safari",
    "Open in Safari", "Go to Data URL", "Open App URL", "Open iTunes URL", "Open URL in Facebook", "Open URL in Yelp",
    "Open URL in Gowalla", "Open URL in StreamS", "FaceTime", "Call", "Send Text Message", "Send Email",
    "Add to Address Book", "Copy PIN to Clipboard", "Connect", "Copy SSID to Clipboard", "Copy Password to Clipboard",
    "Decrypt",
    // Field names and values.
    "Location", "Map", "Latitude", "Longitude", "Name", "Status", "Bookmark", "URL", "Email", "Phone", "Message", "To",
    "Subject", "Body", "Cc", "PIN", "SSID", "Encryption", "None", "Password", "Text",
    // Notes.
    kBookmarkNote, kDataURLNote, kAppURLNote, kCheckInNote, kMissingAppNote, kAndroidNote, kMessengerPinNote,
    kEncryptedTextNote};

inline constexpr std::size_t kCount = std::size(kAll);

}  // namespace wordings

// One of the parser's wordings, named by its English text.
class ParserWording {
public:
    consteval ParserWording(const char* english) : index_(indexOf(english)) {}

    std::size_t index() const { return index_; }
    std::string_view english() const { return wordings::kAll[index_]; }

private:
    static consteval std::size_t indexOf(std::string_view english) {
        for (std::size_t i = 0; i < wordings::kCount; ++i)
            if (wordings::kAll[i] == english) return i;
        throw "not one of the parser's wordings";
    }

    std::size_t index_;
};

}  // namespace tesmora
