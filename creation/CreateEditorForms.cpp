/*
 * Builds the table of editor forms on the first call to editorForm and returns entries from it
 * afterwards. The same unit builds the link prefixes from the hosts and the character counter's
 * state.
 */
#include "creation/CreateEditorForms.h"

#include <map>

#include "parsing/CodeParser.h"
#include "platform/foundation/Text.h"

namespace tesmora {

namespace ui = platform::ui;
using T = CodeContentType;
using K = ui::KeyboardType;
using Caps = ui::AutocapitalizationType;
using F = EditorField;

namespace {

// Every field made here is shown; its return key and placeholder keep their defaults unless a form
// sets them afterwards.
EditorFieldDescriptor field(std::string caption, K keyboard = K::Default, Caps capitals = Caps::None,
                            F next = F::None) {
    EditorFieldDescriptor d;
    d.shown = true;
    d.caption = std::move(caption);
    d.keyboard = keyboard;
    d.capitals = capitals;
    d.nextOnReturn = next;
    return d;
}

EditorFieldDescriptor withAddButton(EditorFieldDescriptor d) {
    d.addButton = true;
    return d;
}

// A form of the text view alone.
EditorForm textForm(T kind, std::string label) {
    // Text-only forms put the focus in the text view and enable the return key only when there is
    // text.
    EditorForm f;
    f.kind = kind;
    f.known = true;
    f.textView = true;
    f.textViewLabel = std::move(label);
    f.returnKeyOnlyWithText = true;
    f.focus = F::TextView;
    return f;
}

std::map<T, EditorForm> makeForms() {
    std::map<T, EditorForm> forms;

    // Web address: the text view with "http://" typed, the URL keyboard, no capitals.
    EditorForm url = textForm(T::URL, "URL");
    url.textViewKeyboard = K::URL;
    url.textViewCapitals = Caps::None;
    url.initialText = "http://";
    // The web address form lets the return key work whatever the text holds.
    url.returnKeyOnlyWithText = false;
    forms[T::URL] = url;

    // Location: a name row over the map; no focus.
    EditorForm location;
    location.kind = T::Location;
    location.known = true;
    location.recipient = field("Name", K::Default, Caps::Sentences);
    location.recipient.returnKey = ui::ReturnKeyType::Done;
    location.recipient.placeholder = "Location";
    location.map = true;
    forms[T::Location] = location;

    // Phone call: the number with its address-book button.
    EditorForm phone;
    phone.kind = T::PhoneCall;
    phone.known = true;
    phone.phone = withAddButton(field("Phone", K::PhonePad));
    phone.focus = F::Phone;
    forms[T::PhoneCall] = phone;

    // Text message: recipients (phone pad, address book), the counted message.
    EditorForm sms = textForm(T::TextMessage, "Message");
    sms.recipient = withAddButton(field("To", K::PhonePad, Caps::None, F::TextView));
    sms.moveDownPhone = 33;
    sms.moveDownTablet = 47;
    sms.shortenTablet = 270;
    sms.counterLimit = 160;
    sms.focus = F::Recipient;
    forms[T::TextMessage] = sms;

    // E-mail: recipients, subject, body.
    EditorForm mail = textForm(T::Email, "Body");
    mail.recipient = withAddButton(field("To", K::EmailAddress, Caps::None, F::Subject));
    mail.subject = field("Subject", K::Default, Caps::Sentences, F::TextView);
    mail.moveDownPhone = 65;
    mail.moveDownTablet = 94;
    mail.focus = F::Recipient;
    forms[T::Email] = mail;

    // Event: title, location, notes and the date button.
    EditorForm event = textForm(T::Event, "Notes");
    event.recipient = field("Title", K::Default, Caps::Sentences, F::Subject);
    event.subject = field("Location", K::Default, Caps::Sentences, F::TextView);
    event.textViewPlaceholder = "Notes";
    event.dateButton = true;
    event.moveDownPhone = 65;
    event.moveDownTablet = 94;
    event.shortenPhone = 40;
    event.shortenTablet = 290;
    event.focus = F::Recipient;
    forms[T::Event] = event;

    forms[T::Text] = textForm(T::Text, "Text");

    // Tweet: the counted text (the tweet keyboard where the system has one).
    EditorForm tweet = textForm(T::Tweet, "Tweet");
    tweet.textViewKeyboard = K::Twitter;
    tweet.shortenTablet = 270;
    tweet.counterLimit = 140;
    forms[T::Tweet] = tweet;

    // Venue and store links: the identifier and a read-only preview of the link.
    auto linkForm = [](T kind, std::string caption, K keyboard, EditorLinkPrefix prefix) {
        EditorForm f;
        f.kind = kind;
        f.known = true;
        f.recipient = field(std::move(caption), keyboard);
        // The caption is shown exactly as written ("Venue ID:"), with no colon added.
        f.recipient.captionIsLabel = true;
        f.textView = true;
        f.textViewLabel = "Link";
        f.textViewReadOnly = true;
        f.moveDownPhone = 33;
        f.moveDownTablet = 47;
        f.linkPrefix = prefix;
        f.focus = F::Recipient;
        return f;
    };
    forms[T::FoursquareVenueWebURL] =
        linkForm(T::FoursquareVenueWebURL, "Venue ID:", K::Default, EditorLinkPrefix::Venue);
    forms[T::iTunesURL] = linkForm(T::iTunesURL, "App ID:", K::PhonePad, EditorLinkPrefix::Store);

    // Wireless network: name, password, encryption; return moves between the two fields.
    EditorForm wifi;
    wifi.kind = T::WiFiNetwork;
    wifi.known = true;
    wifi.recipient = field("SSID", K::Default, Caps::None, F::Subject);
    // Return sends the focus from the network name to the password and from the password back to
    // the name, so it cycles between them.
    wifi.subject = field("Password", K::Default, Caps::None, F::Recipient);
    wifi.encryptionRow = true;
    wifi.focus = F::Recipient;
    forms[T::WiFiNetwork] = wifi;

    // The pasteboard's text.
    EditorForm clipboard = textForm(T::ClipboardContents, "Text");
    clipboard.clipboardPrefill = true;
    forms[T::ClipboardContents] = clipboard;

    return forms;
}

}  // namespace

const EditorForm& editorForm(CodeContentType kind) {
    // The map is built once; a function-local static is initialised only once, even when first
    // calls happen at the same time. A kind with no entry gets a default-constructed form whose
    // known is false.
    static const std::map<T, EditorForm> forms = makeForms();
    static const EditorForm none;
    const auto it = forms.find(kind);
    return it == forms.end() ? none : it->second;
}

// The venue host is taken from the parser's hosts, so the links the editor builds name the host
// the parser reads.
EditorHosts::EditorHosts() : venueWebHost(CodeParserHosts().venueWebDomain) {}

std::string editorBaseURL(EditorLinkPrefix prefix, const EditorHosts& hosts) {
    switch (prefix) {
    case EditorLinkPrefix::Venue: return "https://" + hosts.venueWebHost + "/v/";
    case EditorLinkPrefix::Store: return "itms-apps://" + hosts.appStoreHost + "/app/id";
    case EditorLinkPrefix::None: break;
    }
    return "";
}

CounterState counterState(const std::string& text, int limit) {
    CounterState state;
    const std::size_t length = platform::utf16Length(text);
    // A limit of zero or below counts as zero.
    const std::size_t max = limit > 0 ? static_cast<std::size_t>(limit) : 0;
    // Orange is judged on the length before the cut. Example with limit 160: length 150 gives 160
    // >= 160, so orange; 149 does not.
    state.orange = length + 10 >= max;
    if (length > max) {
        // Example: 170 units with limit 160 keep the first 160 units (one fewer if a pair would be
        // split), and cut is set.
        state.text = platform::utf16Prefix(text, max);
        state.cut = true;
    } else {
        state.text = text;
    }
    // The length is counted again after the cut, because the prefix can stop one unit short of the
    // limit.
    state.length = platform::utf16Length(state.text);
    return state;
}

}  // namespace tesmora
