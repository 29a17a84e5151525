// The phone's content editor: each kind's form (what it shows, captions, keyboards, hints, the
// first text and the focus), the Preview button's rules while the user types, the character
// counters, the venue and store link previews, the wireless network's password kept aside, the
// return key, the pasteboard, and the payload handed to the delegate.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "creation/CreateDetailViewController_iPhone.h"
#include "creation/CreateDetailViewInsetTextField.h"
#include "creation/EditorMapView.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Window.h"
#include "tests/creation/CreateTestSupport.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
using T = CodeContentType;
using K = ui::KeyboardType;

class CreateEditorTest : public PhoneEditorTest {
protected:
    // The phone's Preview button is the same previewButton that the tablet titles "Create".
    std::shared_ptr<ui::BarButtonItem> preview() { return editor->previewButton(); }
};

// The controls a form shows, by name.
std::set<std::string> shownControls(CreateDetailViewController& e) {
    std::set<std::string> out;
    // A control counts as shown only when it exists and is not hidden, so a null accessor never
    // adds a name.
    auto shown = [](const auto& v) { return v && !v->isHidden(); };
    if (shown(e.commonTextView())) out.insert("text");
    if (shown(e.recipientTextField())) out.insert("recipient");
    if (shown(e.recipientAddButton())) out.insert("recipient+");
    if (shown(e.subjectTextField())) out.insert("subject");
    if (shown(e.phoneNumberTextField())) out.insert("phone");
    if (shown(e.phoneNumberAddButton())) out.insert("phone+");
    if (shown(e.encControl())) out.insert("encryption");
    if (shown(e.countLabel())) out.insert("count");
    if (shown(e.datePickerButton())) out.insert("date");
    if (shown(e.theMapView())) out.insert("map");
    return out;
}

// The entry that has the focus.
std::string focused(CreateDetailViewController& e) {
    // The entries are checked in a fixed order and the first focused one is named; "" means none
    // has the focus, as for the location form.
    if (e.commonTextView()->isFirstResponder()) return "text";
    if (e.recipientTextField()->isFirstResponder()) return "recipient";
    if (e.subjectTextField()->isFirstResponder()) return "subject";
    if (e.phoneNumberTextField()->isFirstResponder()) return "phone";
    return "";
}

TEST_F(CreateEditorTest, EachKindsFormShowsItsEntriesWithTheirKeyboardsHintsAndFirstText) {
    // The pasteboard is filled before the loop so the ClipboardContents case starts with "Copied
    // words" and raises no alert.
    platform::Pasteboard::general().setString("Copied words");
    struct FormCase {
        T kind;
        std::set<std::string> shown;
        std::string recipientCaption, subjectCaption;
        K keyboard;  // of the entry that has the focus (the name field for the location)
        std::string hint;
        std::string text;  // the text view's first text
        std::string focus;
        bool previewEnabled;
    };
    // Only URL, Location and the clipboard start with Preview enabled, because their first text or
    // kind already makes content.
    const std::vector<FormCase> cases = {
        {T::URL, {"text"}, "", "", K::URL, "", "http://", "text", true},
        {T::Location, {"recipient", "map"}, "Name:", "", K::Default, "Location", "", "", true},
        {T::PhoneCall, {"phone", "phone+"}, "", "", K::PhonePad, "", "", "phone", false},
        {T::TextMessage,
         {"recipient", "recipient+", "count", "text"},
         "To:",
         "",
         K::PhonePad,
         "",
         "",
         "recipient",
         false},
        {T::Email,
         {"recipient", "recipient+", "subject", "text"},
         "To:",
         "Subject:",
         K::EmailAddress,
         "",
         "",
         "recipient",
         false},
        {T::Event,
         {"recipient", "subject", "text", "date"},
         "Title:",
         "Location:",
         K::Default,
         "Notes",
         "",
         "recipient",
         false},
        {T::Text, {"text"}, "", "", K::Default, "", "", "text", false},
        {T::Tweet, {"count", "text"}, "", "", K::Twitter, "", "", "text", false},
        {T::FoursquareVenueWebURL,
         {"recipient", "text"},
         "Venue ID:",
         "",
         K::Default,
         "",
         "https://foursquare.com/v/",
         "recipient",
         false},
        {T::iTunesURL,
         {"recipient", "text"},
         "App ID:",
         "",
         K::PhonePad,
         "",
         "itms-apps://apps.example.com/app/id",
         "recipient",
         false},
        {T::WiFiNetwork,
         {"recipient", "subject", "encryption"},
         "SSID:",
         "Password:",
         K::Default,
         "",
         "",
         "recipient",
         false},
        {T::ClipboardContents, {"text"}, "", "", K::Default, "", "Copied words", "text", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(codeKindLabelFor(c.kind));
        // Each case opens a fresh editor, so nothing typed or chosen in one kind leaks into the
        // next.
        auto e = open(c.kind);
        ASSERT_TRUE(e);
        EXPECT_EQ(shownControls(*e), c.shown);
        // An empty caption means the form has no such label to check, so the read is skipped.
        if (!c.recipientCaption.empty()) {
            EXPECT_EQ(e->recipientLabel()->text(), c.recipientCaption);
        }
        if (!c.subjectCaption.empty()) {
            EXPECT_EQ(e->subjectLabel()->text(), c.subjectCaption);
        }
        EXPECT_EQ(focused(*e), c.focus);
        // The location focuses nothing, so its keyboard is read from the recipient (name) field,
        // as the FormCase comment states.
        const std::string focus = c.focus.empty() ? "recipient" : c.focus;
        K keyboard = K::Default;
        // The keyboard is read from the focused entry; the subject is never first focused, so it
        // has no branch here.
        if (focus == "text") keyboard = e->commonTextView()->traits().keyboardType;
        if (focus == "recipient") keyboard = e->recipientTextField()->traits().keyboardType;
        if (focus == "phone") keyboard = e->phoneNumberTextField()->traits().keyboardType;
        EXPECT_EQ(keyboard, c.keyboard);
        // The event's hint ("Notes") is the text view's placeholder, and every other kind's hint
        // is the recipient field's ("Location" for the location, empty elsewhere).
        const std::string hint =
            c.kind == T::Event ? e->commonTextView()->placeholder() : e->recipientTextField()->placeholder();
        EXPECT_EQ(hint, c.hint);
        EXPECT_EQ(e->commonTextView()->text(), c.text);
        EXPECT_EQ(preview()->isEnabled(), c.previewEnabled);
        // No kind raises an alert on opening, because the pasteboard holds text.
        EXPECT_FALSE(window->visibleAlert());
    }
}

TEST_F(CreateEditorTest, TheFormsDetailsFollowTheirKind) {
    // The web address: no capitals; the notes' hint in dark grey, the link preview read-only.
    auto url = open(T::URL);
    EXPECT_EQ(url->commonTextView()->traits().autocapitalizationType, ui::AutocapitalizationType::None);
    // The URL's return key stays usable even when the text is empty, unlike the event's notes.
    EXPECT_FALSE(url->commonTextView()->traits().enablesReturnKeyAutomatically);

    auto event = open(T::Event);
    EXPECT_EQ(event->commonTextView()->placeholderColor(), CreateDetailViewController::kDarkGrey);
    EXPECT_EQ(event->recipientTextField()->traits().autocapitalizationType, ui::AutocapitalizationType::Sentences);
    EXPECT_TRUE(event->commonTextView()->traits().enablesReturnKeyAutomatically);
    EXPECT_EQ(event->datePickerButton()->currentTitle(), "Date/Time Settings");
    // Two rows above the notes, and room for the date button below them.
    EXPECT_EQ(event->commonTextView()->frame(), platform::Rect(0, 65, 320, 262));
    // Without an address-book button the title is as wide as the location.
    EXPECT_EQ(event->recipientTextField()->frame().width(), event->subjectTextField()->frame().width());

    auto sms = open(T::TextMessage);
    // The message's text view starts at y=33, right under one recipient row, and takes the rest of
    // the height.
    EXPECT_EQ(sms->commonTextView()->frame(), platform::Rect(0, 33, 320, 334));
    // The message's recipient is narrower than the (hidden) subject because the address-book
    // button sits beside it.
    EXPECT_LT(sms->recipientTextField()->frame().width(), sms->subjectTextField()->frame().width());

    auto venue = open(T::FoursquareVenueWebURL);
    // The venue's link preview can be neither edited nor touched; only the Venue ID field changes
    // it.
    EXPECT_FALSE(venue->commonTextView()->isEditable());
    EXPECT_FALSE(venue->commonTextView()->isUserInteractionEnabled());
    EXPECT_EQ(venue->commonTextView()->textColor(), CreateDetailViewController::kDarkGrey);

    auto wifi = open(T::WiFiNetwork);
    // The encryption control's third segment (index 2) is "None", and the first segment is
    // selected on opening.
    EXPECT_EQ(wifi->encControl()->titleForSegment(2), "None");
    EXPECT_EQ(wifi->encControl()->selectedSegmentIndex(), 0);
    EXPECT_EQ(wifi->encLabel()->text(), "Encryption:");

    // Before system version 5 the tweet has the standard keyboard.
    auto old = platform::DeviceProfile::phone();
    old.systemVersion = "4.3";
    // The older profile is set before opening, because the tweet's keyboard is chosen when the
    // form is built.
    platform::DeviceProfile::setCurrent(old);
    auto tweet = open(T::Tweet);
    EXPECT_EQ(tweet->commonTextView()->traits().keyboardType, K::Default);
}

TEST_F(CreateEditorTest, PreviewButtonRulesWhileTyping) {
    // Each step acts on the form, then the Preview button is read.
    struct Step {
        // Before each step the entry is named by the label the driver looks it up with, for
        // example "To" or "Subject".
        std::string action;  // "type", "delete", "clear", "tap"
        std::string entry;   // the entry's name
        std::string text;    // typed text, or the number of deletions
        bool enabled;
    };
    struct Case {
        T kind;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        // The message's text has no say; recipients decide.
        {T::TextMessage,
         {{"type", "Message", "Hi", false},
          {"type", "To", "555", true},
          {"clear", "To", "", false},
          {"type", "Message", "!", false},
          {"type", "To", "5", true}}},
        // A subject typed and deleted again disables Preview although recipients are filled.
        {T::Email,
         {{"type", "To", "ann@example.com", true},
          {"type", "Subject", "Hi", true},
          {"delete", "Subject", "2", false},
          {"type", "Body", "Hello", false},
          {"type", "To", "x", true}}},
        // The title alone makes an event; the location and the notes have no say.
        {T::Event,
         {{"type", "Title", "Party", true},
          {"type", "Location", "Home", true},
          {"delete", "Location", "4", true},
          {"type", "Notes", "Bring cake", true},
          {"delete", "Notes", "10", true},
          {"clear", "Title", "", false},
          {"type", "Notes", "x", false},
          {"type", "Title", "P", true}}},
        {T::PhoneCall, {{"type", "Phone", "5", true}, {"delete", "Phone", "1", false}}},
        {T::Text, {{"type", "Text", "a", true}, {"delete", "Text", "1", false}, {"type", "Text", " ", true}}},
        {T::URL, {{"delete", "URL", "7", false}, {"type", "URL", "x", true}}},
        {T::Tweet, {{"type", "Tweet", "Hello", true}, {"delete", "Tweet", "5", false}}},
        {T::iTunesURL, {{"type", "App ID", "1", true}, {"clear", "App ID", "", false}}},
        // A network name with WPA waits for the password; clearing the name disables.
        {T::WiFiNetwork,
         {{"type", "SSID", "Harbour", false},
          {"type", "Password", "secret", true},
          {"delete", "Password", "6", false},
          {"type", "Password", "s", true},
          {"clear", "SSID", "", false}}},
        // The location can always be previewed.
        {T::Location, {{"type", "Name", "Home", true}, {"clear", "Name", "", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(codeKindLabelFor(c.kind));
        auto e = open(c.kind);
        ASSERT_TRUE(e);
        for (const auto& s : c.steps) {
            SCOPED_TRACE(s.action + " " + s.entry + " " + s.text);
            if (s.action == "type") {
                ASSERT_TRUE(driver.typeText(s.entry, s.text)) << driver.render();
            } else if (s.action == "delete") {
                // Typing nothing focuses the named entry, so the deletions that follow act on it.
                ASSERT_TRUE(driver.typeText(s.entry, ""));
                // For a delete step, the number of backspaces is read from the text field of the
                // step.
                ASSERT_TRUE(driver.deleteBackward(std::stoi(s.text)));
            } else if (s.action == "clear") {
                ASSERT_TRUE(driver.clearText(s.entry)) << driver.render();
            }
            // Preview is read after every step, so each intermediate state is checked, not just
            // the final one.
            EXPECT_EQ(preview()->isEnabled(), s.enabled);
        }
    }
}

TEST_F(CreateEditorTest, CountersTurnOrangeTenBelowTheLimitAndCutAtIt) {
    struct Case {
        T kind;
        std::string pasted;
        std::string count;
        bool orange;
        std::string kept;  // the text view afterwards ("" = as pasted)
    };
    // Tweets count up to 140 and turn orange from 130; messages count up to 160 and turn orange
    // from 150.
    const std::string a129(129, 'a'), a130(130, 'a'), a145(145, 'a'), a139(139, 'a'), a138(138, 'a');
    // In UTF-8 the emoji takes four bytes, but it counts as two units toward the limit.
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    const std::vector<Case> cases = {
        {T::Tweet, a129, "129", false, ""},
        {T::Tweet, a130, "130", true, ""},
        {T::Tweet, a145, "140", true, std::string(140, 'a')},
        // The cut never splits a character: an emoji across the limit stays out whole.
        {T::Tweet, a139 + emoji, "139", true, a139},
        {T::Tweet, a138 + emoji, "140", true, ""},
        {T::TextMessage, std::string(149, 'm'), "149", false, ""},
        {T::TextMessage, std::string(150, 'm'), "150", true, ""},
        {T::TextMessage, std::string(170, 'm'), "160", true, std::string(160, 'm')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(codeKindLabelFor(c.kind)) + " " + std::to_string(c.pasted.size()));
        auto e = open(c.kind);
        // insertText puts the whole string in at once, so the limit is applied to a paste rather
        // than to single keystrokes.
        ASSERT_TRUE(e->commonTextView()->insertText(c.pasted));  // a paste
        EXPECT_EQ(e->countLabel()->text(), c.count);
        EXPECT_EQ(e->countLabel()->textColor(), c.orange ? platform::Color::orange() : platform::Color::black());
        // A terminal shows no colour: the screen's text names it.
        EXPECT_EQ(driver.isShowing("\n" + c.count + " (orange)\n"), c.orange) << driver.render();
        // An empty kept value means the pasted text must survive unchanged; otherwise the text
        // must be cut to the limit.
        EXPECT_EQ(e->commonTextView()->text(), c.kept.empty() ? c.pasted : c.kept);
    }
}

TEST_F(CreateEditorTest, VenueIdentifiersOfTwentyFourCharactersEnablePreviewAndTheLinkFollowsTheTyping) {
    const std::string prefix = "https://foursquare.com/v/";
    // Only exactly 24 characters enables Preview: 23 is too short and 25 too long.
    for (const std::size_t length : {23u, 24u, 25u}) {
        SCOPED_TRACE(length);
        auto e = open(T::FoursquareVenueWebURL);
        // The 25-character source string is cut to the length under test, so the three ids share
        // one prefix.
        const std::string id = std::string("4b0588c1f964a520f2c122e3x").substr(0, length);
        ASSERT_TRUE(driver.typeText("Venue ID", id));
        EXPECT_EQ(preview()->isEnabled(), length == 24);
        // The link text follows the typing even when the identifier has the wrong length.
        EXPECT_EQ(e->commonTextView()->text(), prefix + id);
        if (length == 24) {
            ASSERT_TRUE(driver.tap("Preview Content"));
            ASSERT_EQ(delegate->previews.size(), 1u);
            EXPECT_EQ(delegate->previews.back(), prefix + id);
            // The recorded previews are cleared so the next length's check starts from an empty
            // list.
            delegate->previews.clear();
        }
        // Clearing the identifier shows the prefix alone again.
        ASSERT_TRUE(driver.clearText("Venue ID"));
        EXPECT_EQ(e->commonTextView()->text(), prefix);
        EXPECT_FALSE(preview()->isEnabled());
    }
}

TEST_F(CreateEditorTest, NoEncryptionPutsThePasswordAsideAndWpaBringsItBack) {
    auto e = open(T::WiFiNetwork);
    ASSERT_TRUE(driver.typeText("SSID", "Harbour Guest"));
    // The network's first segment needs a password, so the name alone leaves Preview off.
    EXPECT_FALSE(preview()->isEnabled());  // WPA needs a password
    ASSERT_TRUE(driver.typeText("Password", "lantern-42"));
    EXPECT_TRUE(preview()->isEnabled());

    ASSERT_TRUE(driver.selectSegment("None"));
    EXPECT_FALSE(e->subjectTextField()->isEnabled());
    EXPECT_EQ(e->subjectTextField()->text(), "");
    // Choosing None empties and disables the password field, and keeps the typed password in
    // encLastPassword.
    EXPECT_EQ(e->encLastPassword(), "lantern-42");
    // None needs no password, so the name alone is enough for Preview.
    EXPECT_TRUE(preview()->isEnabled());
    ASSERT_TRUE(driver.tap("Preview Content"));
    ASSERT_EQ(delegate->previews.size(), 1u);
    // The payload writes T:nopass and no P: part, even though a password is kept aside.
    EXPECT_EQ(delegate->previews.back(), "WIFI:S:Harbour Guest;T:nopass;;;");

    ASSERT_TRUE(driver.selectSegment("WPA"));
    EXPECT_TRUE(e->subjectTextField()->isEnabled());
    EXPECT_EQ(e->subjectTextField()->text(), "lantern-42");
    // Going back to WPA puts the kept password back in the field, empties encLastPassword and
    // focuses the password field.
    EXPECT_EQ(e->encLastPassword(), std::nullopt);
    EXPECT_TRUE(e->subjectTextField()->isFirstResponder());
    EXPECT_TRUE(preview()->isEnabled());
    ASSERT_TRUE(driver.tap("Preview Content"));
    ASSERT_EQ(delegate->previews.size(), 2u);
    EXPECT_EQ(delegate->previews.back(), "WIFI:S:Harbour Guest;T:WPA;P:lantern-42;;");

    // Without a name, None keeps Preview off; WEP without a password too.
    ASSERT_TRUE(driver.clearText("SSID"));
    // Selecting None here puts the WPA password aside again, which is why WEP can bring it back
    // below.
    ASSERT_TRUE(driver.selectSegment("None"));
    // None without a name still disables Preview, because the name is always required.
    EXPECT_FALSE(preview()->isEnabled());
    ASSERT_TRUE(driver.typeText("SSID", "Open"));
    EXPECT_TRUE(preview()->isEnabled());
    ASSERT_TRUE(driver.selectSegment("WEP"));
    EXPECT_TRUE(preview()->isEnabled());  // the password came back
    ASSERT_TRUE(driver.tap("Preview Content"));
    EXPECT_EQ(delegate->previews.back(), "WIFI:S:Open;T:WEP;P:lantern-42;;");
}

TEST_F(CreateEditorTest, ReturnMovesTheFocusAlongTheForm) {
    auto mail = open(T::Email);
    // For mail, return moves from the recipient to the subject, then to the body, without typing
    // anything into the field.
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(focused(*mail), "subject");
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(focused(*mail), "text");
    EXPECT_EQ(mail->recipientTextField()->text(), "");  // nothing typed by return

    auto sms = open(T::TextMessage);
    // The message form has no subject, so return jumps straight from the recipient to the text.
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(focused(*sms), "text");

    auto event = open(T::Event);
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(focused(*event), "subject");
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(focused(*event), "text");

    auto wifi = open(T::WiFiNetwork);
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(focused(*wifi), "subject");
    ASSERT_TRUE(driver.pressReturn());
    // The network's return goes back from the password to the name instead of on to a text view.
    EXPECT_EQ(focused(*wifi), "recipient");

    // The links and the phone field keep the focus.
    auto venue = open(T::FoursquareVenueWebURL);
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_EQ(focused(*venue), "recipient");
    auto phone = open(T::PhoneCall);
    ASSERT_TRUE(driver.pressReturn());
    // In the venue link and the phone field, return keeps the focus where it is.
    EXPECT_EQ(focused(*phone), "phone");
}

TEST_F(CreateEditorTest, AnEmptyPasteboardIsToldAndLeavesAnEmptyEditableText) {
    platform::Pasteboard::general().clear();
    auto e = open(T::ClipboardContents);
    // The alert appears as soon as the editor opens, before anything is tapped.
    auto alert = window->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Information");
    EXPECT_EQ(alert->message(), "The clipboard is empty.");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    settle();
    EXPECT_EQ(e->commonTextView()->text(), "");
    // After the alert the text stays empty but editable, so Preview is off until something is
    // typed.
    EXPECT_TRUE(e->commonTextView()->isEditable());
    EXPECT_FALSE(preview()->isEnabled());
    ASSERT_TRUE(driver.typeText("Text", "typed"));
    EXPECT_TRUE(preview()->isEnabled());
}

TEST_F(CreateEditorTest, PreviewHandsOverThePayloadOrAsksForInformation) {
    auto text = open(T::Text);
    // Whitespace-only text enables the button, yet it is rejected when the button is tapped.
    ASSERT_TRUE(text->commonTextView()->insertText(" \n "));
    EXPECT_TRUE(preview()->isEnabled());
    ASSERT_TRUE(driver.tap("Preview Content"));
    auto alert = window->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Warning");
    EXPECT_EQ(alert->message(), "Please fill in some information.");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    // The warning replaces the hand-over, so the delegate receives nothing.
    EXPECT_TRUE(delegate->previews.empty());

    auto mail = open(T::Email);
    ASSERT_TRUE(driver.typeText("To", "ann@example.com; bob@example.com."));
    ASSERT_TRUE(driver.typeText("Subject", "Re: news"));
    ASSERT_TRUE(driver.typeText("Body", "line one\nline two"));
    ASSERT_TRUE(driver.tap("Preview Content"));
    ASSERT_EQ(delegate->previews.size(), 1u);
    // In the payload, the "; " between recipients becomes ", ", the trailing period is dropped,
    // the subject's colon is escaped with a backslash, and the body's line break becomes CRLF.
    EXPECT_EQ(delegate->previews.back(), "SMTP:ann@example.com, bob@example.com:Re\\: news:line one\r\nline two");

    // An event previewed without its date screen gets the next full five minutes' hour, and keeps
    // those dates for the next preview.
    auto event = open(T::Event);
    ASSERT_TRUE(driver.typeText("Title", "Party"));
    ASSERT_TRUE(driver.tap("Preview Content"));
    ASSERT_EQ(delegate->previews.size(), 2u);
    // Without the date screen, the event gets start and end dates generated at preview time, one
    // hour apart.
    EXPECT_EQ(delegate->previews.back(),
              "BEGIN:VEVENT\r\nSUMMARY:Party\r\nDTSTART:20251206T054500\r\nDTEND:20251206T064500\r\nEND:VEVENT");
    ASSERT_TRUE(event->startDate());
    // The generated start is stored on the editor, not only written into the payload.
    EXPECT_EQ(*event->startDate(), 1765000000 - 100);
    // The clock moves on by 600, yet the second payload equals the first, so the stored dates are
    // reused rather than generated again.
    advance(600);
    ASSERT_TRUE(driver.tap("Preview Content"));
    EXPECT_EQ(delegate->previews.back(), delegate->previews[1]);
}

TEST_F(CreateEditorTest, InsetFieldsKeepTheCaptionsPlaceFree) {
    CreateDetailViewInsetTextField_iPhone phone(platform::Rect(0, 0, 300, 33));
    const platform::Rect b = phone.bounds();
    // The phone field leaves the first 90 of its 300 points to the caption, so its text and
    // placeholder take the remaining 210.
    EXPECT_EQ(phone.textRectForBounds(b), platform::Rect(90, 0, 210, 33));
    EXPECT_EQ(phone.placeholderRectForBounds(b), platform::Rect(90, 0, 210, 33));
    // While editing, 35 more points on the right are kept free (175 instead of 210), presumably
    // for the field's clear control.
    EXPECT_EQ(phone.editingRectForBounds(b), platform::Rect(90, 0, 175, 33));
    CreateDetailViewInsetTextField_iPad tablet(platform::Rect(0, 0, 540, 47));
    // The tablet field keeps 146 of its 540 points for the caption, leaving 394, and while editing
    // keeps the same 35 on the right (359).
    EXPECT_EQ(tablet.textRectForBounds(tablet.bounds()), platform::Rect(146, 0, 394, 47));
    EXPECT_EQ(tablet.editingRectForBounds(tablet.bounds()), platform::Rect(146, 0, 359, 47));
}

}  // namespace
}  // namespace tesmora::test
