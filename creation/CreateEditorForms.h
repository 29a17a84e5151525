#pragma once
// The forms of the content editor: for every creatable kind, a descriptor of what the form shows
// and how its entries behave (captions, keyboards, placeholders, the first text, where the focus
// goes first and where the return key sends it, the counter's limit, the text view's place and
// the link prefix). The editor arranges itself from its kind's descriptor, so one form serves
// every kind.
#include <string>

#include "parsing/CodeTypes.h"
#include "platform/ui/TextInput.h"

namespace tesmora {

// The entries of the form.
enum class EditorField { None = 0, TextView, Recipient, Subject, Phone };

// How one text field of the form is set up; a field that is not shown keeps none of this.
struct EditorFieldDescriptor {
    bool shown = false;
    // The caption before the field: the localised word followed by a colon ("To:"), or, when
    // `captionIsLabel`, the localised text as it stands ("App ID:").
    std::string caption;
    bool captionIsLabel = false;
    platform::ui::KeyboardType keyboard = platform::ui::KeyboardType::Default;
    platform::ui::AutocapitalizationType capitals = platform::ui::AutocapitalizationType::None;
    platform::ui::ReturnKeyType returnKey = platform::ui::ReturnKeyType::Default;
    std::string placeholder;  // English; localised when shown
    bool addButton = false;   // the address-book button beside the field
    // Where the return key sends the focus (None: nowhere).
    EditorField nextOnReturn = EditorField::None;
};

// What the link preview of the store-link and venue-link forms starts with.
enum class EditorLinkPrefix { None = 0, Venue, Store };

struct EditorForm {
    CodeContentType kind = CodeContentType::Text;
    bool known = false;  // false: a kind the editor has no form for (nothing is arranged)

    EditorFieldDescriptor recipient;  // name, recipients, title, network name, identifier
    EditorFieldDescriptor subject;    // subject, event location, network password
    EditorFieldDescriptor phone;      // phone number

    // The multi-line entry.
    bool textView = false;
    std::string textViewLabel;  // English name of the entry for assistive technology
    platform::ui::KeyboardType textViewKeyboard = platform::ui::KeyboardType::Default;
    platform::ui::AutocapitalizationType textViewCapitals = platform::ui::AutocapitalizationType::Sentences;
    std::string initialText;          // the text it starts with ("http://")
    std::string textViewPlaceholder;  // English; shown in dark grey while the entry is empty
    bool textViewReadOnly = false;    // a dark grey preview that takes no touches
    bool returnKeyOnlyWithText = false;
    // Its top edge lowered by this much (its bottom edge staying), then its height shortened by
    // the second amount; phone and tablet.
    double moveDownPhone = 0, moveDownTablet = 0;
    double shortenPhone = 0, shortenTablet = 0;

    bool encryptionRow = false;  // wireless network: "Encryption" with WPA, WEP, None
    bool dateButton = false;     // event: "Date/Time Settings"
    bool map = false;            // location: the map with its crosshair
    // The character counter's limit (0: no counter).
    int counterLimit = 0;
    EditorLinkPrefix linkPrefix = EditorLinkPrefix::None;
    // The text view starts with the pasteboard's text (or the "The clipboard is empty." alert).
    bool clipboardPrefill = false;
    // The entry that has the focus when the form opens.
    EditorField focus = EditorField::None;
};

// The form of a kind (CodeContentType numbers, 26 for the clipboard's contents). A kind without
// a form gives a descriptor with `known` false.
const EditorForm& editorForm(CodeContentType kind);

// The hosts of the link prefixes.
struct EditorHosts {
    // The application store's pages (any host is read back after the "itms-apps" scheme).
    std::string appStoreHost = "apps.example.com";
    // The venue service's web site; the content parser's venue links name the same host.
    std::string venueWebHost;
    EditorHosts();
};

// The prefix of a link kind ("https://" venue host "/v/", "itms-apps://" store host "/app/id");
// empty for every other kind.
std::string editorBaseURL(EditorLinkPrefix prefix, const EditorHosts& hosts = {});

// The character counter of the text-message and tweet entries: the text cut to the limit (never
// inside a character: a pair of UTF-16 units that would be split stays out), its length in UTF-16
// units after the cut, and whether the count shows in orange (from ten below the limit on,
// judged by the length before the cut).
struct CounterState {
    std::string text;
    std::size_t length = 0;
    bool cut = false;
    bool orange = false;
};
CounterState counterState(const std::string& text, int limit);

}  // namespace tesmora
