/*
 * Checks that CodeParser turns scanned code text into the right typed result: phone, text message,
 * mail, PIN, wireless network, encrypted text, contact card or event. Each test calls
 * initParseCode with the text and a preview flag, then unwraps the returned variant as a plain,
 * contact or event result and compares its keys, values, action constants and titles, summary,
 * information texts and repair warning. The fixture sets two pieces of process-wide state that the
 * parser and event store read: the data folder and the current device profile. TearDown restores
 * both. The last test also resets the window singleton on both sides of its checks.
 */
#include <gtest/gtest.h>

#include <variant>

#include "parsing/CardRepairAlert.h"
#include "parsing/CodeParser.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/people/Event.h"
#include "platform/people/EventStore.h"
#include "platform/people/Person.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"

using namespace tesmora;
using A = CodeActionConstant;

namespace {

// Every test runs in its own data folder, on a phone with a front camera.
class MessageKindsTest : public ::testing::Test {
protected:
    // The data folder is set before anything can read it, so the event store of any parse lives in
    // this test's temporary folder. The old profile is saved before it is replaced so TearDown can
    // put it back. The front camera is forced on because the Call action for an e-mail recipient
    // appears only with one.
    void SetUp() override {
        platform::Paths::setDataFolder(dir_.path());
        savedProfile_ = platform::DeviceProfile::current();
        auto phone = platform::DeviceProfile::phone();
        phone.hasFrontCamera = true;
        platform::DeviceProfile::setCurrent(phone);
    }
    // Undoes SetUp in reverse order and leaves the data folder empty, so no later test writes into
    // a folder that is about to be deleted.
    void TearDown() override {
        platform::DeviceProfile::setCurrent(savedProfile_);
        platform::Paths::setDataFolder({});
    }

    // A contact card or event yields another alternative of the variant, and get_if then gives
    // null. EXPECT_TRUE records the failure but lets the test go on with a default result, so the
    // caller's comparisons fail on empty fields instead of dereferencing null. forPreview defaults
    // to true, which leaves out the Display QR Code action.
    static CodeParseResult parsePlain(const std::string& text, bool forPreview = true) {
        ParseResult r = CodeParser().initParseCode(text, forPreview);
        auto* plain = std::get_if<CodeParseResult>(&r);
        EXPECT_TRUE(plain) << "not a plain result: " << text;
        return plain ? *plain : CodeParseResult{};
    }

    // As a member, the folder is created before SetUp and removed after TearDown, so it outlives
    // every parse and store in the test.
    test::TempDir dir_;
    platform::DeviceProfile savedProfile_;
};

// One row of the table: the input text and the result expected for it with forPreview true.
struct KindCase {
    const char* name;
    std::string text;
    CodeContentType type;
    std::vector<std::string> keys;    // codeKeys, label first
    std::vector<std::string> values;  // codeValues, canonical text first
    std::vector<A> actions;           // with forPreview true (no "Display QR Code")
    std::string summary;
    // Only the PIN and encrypted rows expect an information text, so the default of zero covers
    // every other row.
    std::size_t infoCount = 0;
};

const std::vector<KindCase>& kindCases() {
    // Built once on first call and shared by reference afterwards. CopyValueN copies
    // codeValues[N], so CopyValue1 is the SSID or PIN and CopyValue3 is the password. A nopass
    // type, or a WEP row with an empty password, drops the Password key and its copy action. A
    // mailto cc that cannot be decoded is dropped with its key, while an undecodable subject is
    // kept raw. The colon form of MMSTO falls back to plain text, whereas SMSTO and SMS in the
    // same form give a text message.
    static const std::vector<KindCase> cases = {
        // Telephone: spaces removed; an e-mail address offers FaceTime and mail.
        {"phone",
         "TEL:+1 555 0100",
         CodeContentType::PhoneCall,
         {"Phone Call", "Phone"},
         {"TEL:+1 555 0100", "+15550100"},
         {A::Call, A::SendTextMessage, A::AddToAddressBook},
         "+15550100"},
        {"phone lower case with slashes",
         "tel://0049 30 1234",
         CodeContentType::PhoneCall,
         {"Phone Call", "Phone"},
         {"tel://0049 30 1234", "0049301234"},
         {A::Call, A::SendTextMessage, A::AddToAddressBook},
         "0049301234"},
        {"phone e-mail",
         "TEL:john@example.com",
         CodeContentType::PhoneCall,
         {"Phone Call", "Email"},
         {"TEL:john@example.com", "john@example.com"},
         {A::Call, A::SendTextMessage, A::SendEmail, A::AddToAddressBook},
         "john@example.com"},

        // Text messages: the recipient keeps its spaces.
        {"sms with query",
         "sms:+1 555 0100?body=Hi%20there",
         CodeContentType::TextMessage,
         {"Text Message", "Phone", "Message"},
         {"sms:+1 555 0100?body=Hi%20there", "+1 555 0100", "Hi there"},
         {A::SendTextMessage, A::Call, A::AddToAddressBook},
         "+1 555 0100: Hi there"},
        {"mms with query, no body",
         "MMSTO:123?subject=x",
         CodeContentType::TextMessage,
         {"Text Message", "Phone", "Message"},
         {"MMSTO:123?subject=x", "123", ""},
         {A::SendTextMessage, A::Call, A::AddToAddressBook},
         "123: "},
        {"smsto without query",
         "SMSTO:+1 555:Hello\\nWorld",
         CodeContentType::TextMessage,
         {"Text Message", "Phone", "Message"},
         {"SMSTO:+1 555:Hello\\nWorld", "+1 555", "Hello\nWorld"},
         {A::SendTextMessage, A::Call, A::AddToAddressBook},
         "+1 555: Hello\nWorld"},
        {"smsto to e-mail",
         "SMSTO:a@b.com:yo",
         CodeContentType::TextMessage,
         {"Text Message", "Email", "Message"},
         {"SMSTO:a@b.com:yo", "a@b.com", "yo"},
         {A::SendTextMessage, A::Call, A::SendEmail, A::AddToAddressBook},
         "a@b.com: yo"},
        {"sms without message",
         "SMS:12345",
         CodeContentType::TextMessage,
         {"Text Message", "Phone", "Message"},
         {"SMS:12345", "12345", ""},
         {A::SendTextMessage, A::Call, A::AddToAddressBook},
         "12345: "},
        {"mmsto without query is text",
         "MMSTO:123:hi",
         CodeContentType::Text,
         {"Text"},
         {"MMSTO:123:hi"},
         {A::SendEmail, A::ShareOnFacebook, A::ShareOnTwitter, A::CopyValue0},
         "MMSTO:123:hi"},

        // Mail in its three forms.
        {"smtp",
         "SMTP:a@b.com:Re\\: hello:Body text",
         CodeContentType::Email,
         {"Email", "To", "Subject", "Body"},
         {"SMTP:a@b.com:Re\\: hello:Body text", "a@b.com", "Re: hello", "Body text"},
         {A::SendEmail, A::SendTextMessage, A::AddToAddressBook},
         "a@b.com"},
        {"matmsg",
         "MATMSG:TO:a@b.com;SUB:Hello;BODY:Line1\\nLine2\\; more;;",
         CodeContentType::Email,
         {"Email", "To", "Subject", "Body"},
         {"MATMSG:TO:a@b.com;SUB:Hello;BODY:Line1\\nLine2\\; more;;", "a@b.com", "Hello", "Line1\nLine2; more"},
         {A::SendEmail, A::SendTextMessage, A::AddToAddressBook},
         "a@b.com"},
        {"matmsg with cc",
         "MATMSG:TO:a@b.com;CC:c@d.com,e@f.com, g@h.com;SUB:S;BODY:B;;",
         CodeContentType::Email,
         {"Email", "To", "Cc", "Subject", "Body"},
         {"MATMSG:TO:a@b.com;CC:c@d.com,e@f.com, g@h.com;SUB:S;BODY:B;;", "a@b.com", "c@d.com, e@f.com, g@h.com", "S",
          "B"},
         {A::SendEmail, A::SendTextMessage, A::AddToAddressBook},
         "a@b.com"},
        {"matmsg missing fields",
         "MATMSG:TO:a@b.com;;",
         CodeContentType::Email,
         {"Email", "To", "Subject", "Body"},
         {"MATMSG:TO:a@b.com;;", "a@b.com", "", ""},
         {A::SendEmail, A::SendTextMessage, A::AddToAddressBook},
         "a@b.com"},
        {"mailto with query",
         "mailto:a@b.com?subject=Hi%20there&cc=c@d.com,e@f.com&body=Caf%C3%A9",
         CodeContentType::Email,
         {"Email", "To", "Cc", "Subject", "Body"},
         {"mailto:a@b.com?subject=Hi%20there&cc=c@d.com,e@f.com&body=Caf%C3%A9", "a@b.com", "c@d.com, e@f.com",
          "Hi there", "Café"},
         {A::SendEmail, A::SendTextMessage, A::AddToAddressBook},
         "a@b.com"},
        {"mailto without query",
         "mailto:a%40b.com",
         CodeContentType::Email,
         {"Email", "To"},
         {"mailto:a%40b.com", "a@b.com"},
         {A::SendEmail, A::SendTextMessage, A::AddToAddressBook},
         "a@b.com"},
        {"mailto undecodable",
         "mailto:x@y.z?cc=%FF&subject=%ZZ",
         CodeContentType::Email,
         {"Email", "To", "Subject", "Body"},
         {"mailto:x@y.z?cc=%FF&subject=%ZZ", "x@y.z", "%ZZ", ""},
         {A::SendEmail, A::SendTextMessage, A::AddToAddressBook},
         "x@y.z"},

        // BlackBerry PIN.
        {"bbm pin",
         "bbm:2a3b4c5d00000000John Smith",
         CodeContentType::BlackBerryPIN,
         {"BlackBerry PIN", "PIN", "Name"},
         {"bbm:2a3b4c5d00000000John Smith", "2a3b4c5d", "John Smith"},
         {A::CopyValue1},
         "bbm:2a3b4c5d00000000John Smith",
         1},

        // Wireless networks.
        {"wifi wpa",
         "WIFI:S:MyNet;T:WPA;P:secret;;",
         CodeContentType::WiFiNetwork,
         {"Wi-Fi Network", "SSID", "Encryption", "Password"},
         {"WIFI:S:MyNet;T:WPA;P:secret;;", "MyNet", "WPA/WPA2", "secret"},
         {A::ConnectWiFi, A::CopyValue1, A::CopyValue3},
         "MyNet"},
        {"wifi open",
         "WIFI:T:nopass;S:Open Cafe;P:ignored;;",
         CodeContentType::WiFiNetwork,
         {"Wi-Fi Network", "SSID", "Encryption"},
         {"WIFI:T:nopass;S:Open Cafe;P:ignored;;", "Open Cafe", "None"},
         {A::ConnectWiFi, A::CopyValue1},
         "Open Cafe"},
        {"wifi wep empty password",
         "WIFI:S:Net;T:wep;P:;;",
         CodeContentType::WiFiNetwork,
         {"Wi-Fi Network", "SSID", "Encryption"},
         {"WIFI:S:Net;T:wep;P:;;", "Net", "WEP"},
         {A::ConnectWiFi, A::CopyValue1},
         "Net"},
        {"wifi wpa2 lower case",
         "WIFI:S:Net;T:wpa2;P:pw;;",
         CodeContentType::WiFiNetwork,
         {"Wi-Fi Network", "SSID", "Encryption", "Password"},
         {"WIFI:S:Net;T:wpa2;P:pw;;", "Net", "WPA2", "pw"},
         {A::ConnectWiFi, A::CopyValue1, A::CopyValue3},
         "Net"},
        {"wifi without type",
         "WIFI:S:Net;P:pw;;",
         CodeContentType::WiFiNetwork,
         {"Wi-Fi Network", "SSID", "Encryption", "Password"},
         {"WIFI:S:Net;P:pw;;", "Net", "", "pw"},
         {A::ConnectWiFi, A::CopyValue1, A::CopyValue3},
         "Net"},
        // Backslash escapes keep separators inside values.
        {"wifi escapes",
         R"(WIFI:S:My\;Net\,1\:2;T:WPA;P:pa\:ss\\word\;;;)",
         CodeContentType::WiFiNetwork,
         {"Wi-Fi Network", "SSID", "Encryption", "Password"},
         {R"(WIFI:S:My\;Net\,1\:2;T:WPA;P:pa\:ss\\word\;;;)", "My;Net,1:2", "WPA/WPA2", R"(pa:ss\word;)"},
         {A::ConnectWiFi, A::CopyValue1, A::CopyValue3},
         "My;Net,1:2"},
        {"wifi escaped field inside a password",
         R"(WIFI:T:WPA;P:a\;S:evil;S:real;;)",
         CodeContentType::WiFiNetwork,
         {"Wi-Fi Network", "SSID", "Encryption", "Password"},
         {R"(WIFI:T:WPA;P:a\;S:evil;S:real;;)", "real", "WPA/WPA2", "a;S:evil"},
         {A::ConnectWiFi, A::CopyValue1, A::CopyValue3},
         "real"},
        {"wifi other backslashes stay",
         R"(WIFI:S:C:\net\x;T:WPA;P:p;;)",
         CodeContentType::WiFiNetwork,
         {"Wi-Fi Network", "SSID", "Encryption", "Password"},
         {R"(WIFI:S:C:\net\x;T:WPA;P:p;;)", R"(C:\net\x)", "WPA/WPA2", "p"},
         {A::ConnectWiFi, A::CopyValue1, A::CopyValue3},
         R"(C:\net\x)"},

        // Encrypted text.
        {"encrypted",
         "ENC:8dWh2c4/71RphKC8cF3rXA==",
         CodeContentType::EncryptedText,
         {"Encrypted Text", "Text"},
         {"ENC:8dWh2c4/71RphKC8cF3rXA==", "8dWh2c4/71RphKC8cF3rXA=="},
         {A::Decrypt},
         "ENC:8dWh2c4/71RphKC8cF3rXA==",
         1},
        {"encrypted with parameters",
         "ENC;v=1:abc:def\nsecond line",
         CodeContentType::EncryptedText,
         {"Encrypted Text", "Text"},
         {"ENC;v=1:abc:def\nsecond line", "abc:def"},
         {A::Decrypt},
         "ENC;v=1:abc:def\nsecond line",
         1},
    };
    return cases;
}

}  // namespace

// SCOPED_TRACE labels each failure with the row name, since every row runs inside one test. The
// summary is compared with at most the first 50 characters of the expected one. The parser cuts
// summaries to that length, and every row here is shorter, so substr leaves it whole.
TEST_F(MessageKindsTest, FieldsActionsAndSummaryOfEachKind) {
    for (const auto& c : kindCases()) {
        SCOPED_TRACE(c.name);
        CodeParseResult r = parsePlain(c.text);
        EXPECT_EQ(r.codeType, c.type);
        EXPECT_EQ(r.codeKeys, c.keys);
        EXPECT_EQ(r.codeValues, c.values);
        EXPECT_EQ(r.codeActionConstants, c.actions);
        // Titles and constants are parallel lists, so a title must exist for each constant.
        EXPECT_EQ(r.codeActions.size(), r.codeActionConstants.size());
        EXPECT_EQ(r.codeSummary, c.summary.substr(0, 50));
        EXPECT_EQ(r.codeInfo.size(), c.infoCount);
        // None of these kinds fills the action sheet.
        EXPECT_TRUE(r.codeActionSheet.empty());
    }
}

// A question mark in the message of the colon form stays in the message; the query form is read
// only where the question mark follows the recipient itself.
TEST_F(MessageKindsTest, QuestionMarksInTextMessages) {
    struct Case {
        std::string text, recipient, message;
    };
    // The query form applies only when the question mark directly follows the recipient. "Is
    // it?body=x" therefore stays message text, while in "?body=a:b" the colon belongs to the body.
    // Leading slashes after the scheme are dropped from the recipient.
    const std::vector<Case> cases = {
        {"SMSTO:5550100:How are you?", "5550100", "How are you?"},
        {"smsto:5550100:Lunch? At 12?", "5550100", "Lunch? At 12?"},
        {"SMS:+1 555 0100:?", "+1 555 0100", "?"},
        {"SMSTO:a@b.com:Ready?\\nCall me", "a@b.com", "Ready?\nCall me"},
        {"SMSTO://5550100:What?", "5550100", "What?"},
        {"SMSTO:5550100:Is it?body=x", "5550100", "Is it?body=x"},
        // Two backslashes are one typed backslash, never the start of a line break.
        {R"(SMSTO:5550100:C:\\new\\n \\)", "5550100", R"(C:\new\n \)"},
        {R"(SMSTO:5550100:a\\\nb \x)", "5550100", "a\\\nb \\x"},
        // The query form.
        {"sms:5550100?body=How%20are%20you%3F", "5550100", "How are you?"},
        {"SMSTO:5550100?body=a:b", "5550100", "a:b"},
        {"sms://5550100?body=Hi", "5550100", "Hi"},
        {"MMSTO:123?subject=x", "123", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CodeParseResult r = parsePlain(c.text);
        EXPECT_EQ(r.codeType, CodeContentType::TextMessage);
        // ASSERT leaves the whole test body, ending the loop, so the indexes below are never read
        // out of range.
        ASSERT_EQ(r.codeValues.size(), 3u);
        // The first value is always the scanned text, unchanged.
        EXPECT_EQ(r.codeValues[0], c.text);
        EXPECT_EQ(r.codeValues[1], c.recipient);
        EXPECT_EQ(r.codeValues[2], c.message);
    }
}

// With forPreview false, Display QR Code comes first. Each following title belongs to the constant
// at the same position, in the same order as the table gives for this text.
TEST_F(MessageKindsTest, ActionTitlesAndInformationTexts) {
    CodeParseResult phone = parsePlain("TEL:john@example.com", false);
    EXPECT_EQ(phone.codeActions, (std::vector<std::string>{"Display QR Code", "FaceTime", "Send Text Message",
                                                           "Send Email", "Add to Address Book"}));
    EXPECT_EQ(phone.codeActionConstants.front(), A::DisplayQRCode);

    // The two copy titles name the SSID and password fields that CopyValue1 and CopyValue3 point
    // at.
    CodeParseResult wifi = parsePlain("WIFI:S:N;T:WPA;P:x;;");
    EXPECT_EQ(wifi.codeActions,
              (std::vector<std::string>{"Connect", "Copy SSID to Clipboard", "Copy Password to Clipboard"}));

    // As the table shows, the eight characters after the scheme are the PIN, and the text after
    // the next eight is the name.
    CodeParseResult pin = parsePlain("bbm:2a3b4c5d00000000x");
    EXPECT_EQ(pin.codeActions, std::vector<std::string>{"Copy PIN to Clipboard"});
    EXPECT_EQ(pin.codeInfo, std::vector<std::string>{"This is a BlackBerry Messenger PIN for BlackBerry users. It "
                                                     "does not have any use on iPhone, iPad or iPod Touch."});

    CodeParseResult enc = parsePlain("ENC:abc");
    EXPECT_EQ(enc.codeActions, std::vector<std::string>{"Decrypt"});
    EXPECT_EQ(enc.codeInfo, std::vector<std::string>{
                                "This is an encrypted text. You can see its contents only if you know its password."});
}

// Once the front camera is switched off, Call disappears for an e-mail recipient but stays for a
// number. The table row for the same text, run with the camera on, keeps it. TearDown restores the
// saved profile.
TEST_F(MessageKindsTest, FaceTimeOnlyWithAFrontCamera) {
    auto profile = platform::DeviceProfile::current();
    profile.hasFrontCamera = false;
    platform::DeviceProfile::setCurrent(profile);
    EXPECT_EQ(parsePlain("TEL:john@example.com").codeActionConstants,
              (std::vector<A>{A::SendTextMessage, A::SendEmail, A::AddToAddressBook}));
    EXPECT_EQ(parsePlain("SMSTO:a@b.com:yo").codeActionConstants,
              (std::vector<A>{A::SendTextMessage, A::SendEmail, A::AddToAddressBook}));
    EXPECT_EQ(parsePlain("TEL:123").codeActionConstants,
              (std::vector<A>{A::Call, A::SendTextMessage, A::AddToAddressBook}));
}

TEST_F(MessageKindsTest, MailSummaryIsCutToFiftyCharacters) {
    // 60 letters plus a 12-character domain give a 72-character recipient. The value keeps all 72,
    // and the summary keeps the first 50, which are all letters.
    std::string to(60, 'a');
    to += "@example.com";
    CodeParseResult r = parsePlain("mailto:" + to);
    EXPECT_EQ(r.codeValues[1], to);
    EXPECT_EQ(r.codeSummary, to.substr(0, 50));
}

// Calls the field readers directly. A mailto parameter name matches in any case. Address lists
// come back with ", " between items, so "a,b" becomes "a, b". A missing field gives an empty
// string. The scheme and keys of WIFI may be lower case. Encryption types are normalized: nopass
// in any case becomes "None", WPA becomes "WPA/WPA2" and wpa3 becomes "WPA3". Other keys come back
// as written.
TEST_F(MessageKindsTest, FieldReaders) {
    CodeParser parser;
    EXPECT_EQ(parser.parseMailtoScheme("mailto:x?CC=a,b", "cc"), "a, b");  // key in any case
    EXPECT_EQ(parser.parseMailtoScheme("mailto:x?subject=a", "body"), "");
    EXPECT_EQ(parser.parseMatMsgScheme("MATMSG:TO:x;CC:a, b,c;;", "CC"), "a, b, c");
    EXPECT_EQ(parser.parseMatMsgScheme("MATMSG:TO:x;;", "SUB"), "");
    EXPECT_EQ(parser.parseWIFI("WIFI:S:x;;", "P"), "");
    EXPECT_EQ(parser.parseWIFI("wifi:s:x;t:NoPass;;", "T"), "None");
    EXPECT_EQ(parser.parseWIFI("WIFI:S:x;T:WPA;;", "T"), "WPA/WPA2");
    EXPECT_EQ(parser.parseWIFI("WIFI:S:x;T:wpa3;;", "T"), "WPA3");
    EXPECT_EQ(parser.parseWIFI("WIFI:S:x;H:true;;", "H"), "true");
}

// ---- Contact cards and events ----

TEST_F(MessageKindsTest, WellFormedVCardIsReadWithoutRepair) {
    // Text before BEGIN is kept in the value, but the trailing line break is not. The summary puts
    // the first name before the last name taken from "N:Doe;John".
    const std::string text = "Scan me\nBEGIN:VCARD\nVERSION:3.0\nN:Doe;John;;;\nTEL;TYPE=CELL:123\nEND:VCARD\n";
    ParseResult r = CodeParser().initParseCode(text, false);
    auto* contact = std::get_if<ContactParseResult>(&r);
    ASSERT_TRUE(contact);
    // Each property is already on its own line, so no repair and no warning.
    EXPECT_FALSE(contact->repairWarning);
    EXPECT_EQ(contact->codeKeys, std::vector<std::string>{"Contact Card"});
    EXPECT_EQ(
        contact->codeValues,
        std::vector<std::string>{"Scan me\nBEGIN:VCARD\nVERSION:3.0\nN:Doe;John;;;\nTEL;TYPE=CELL:123\nEND:VCARD"});
    EXPECT_EQ(contact->codeSummary, "John Doe");
    ASSERT_TRUE(contact->contact);
    EXPECT_EQ(contact->contact->lastName, "Doe");
    ASSERT_EQ(contact->contact->phones.size(), 1u);
    EXPECT_EQ(contact->contact->phones[0].value, "123");
}

TEST_F(MessageKindsTest, OneLineVCardIsRepairedAfterAWarning) {
    // The properties are separated only by spaces. The repair moves each recognised property to a
    // line of its own and trims trailing semicolons, so "N:Doe;John;;;" becomes "N:Doe;John".
    // VERSION stays on the BEGIN line, and a final line break is added. The contact's note gets
    // the escape decoded, while the stored text keeps it.
    const std::string text = "BEGIN:VCARD VERSION:3.0 N:Doe;John;;; TEL:123 EMAIL:j@x.com NOTE:a\\, b END:VCARD";
    ParseResult r = CodeParser().initParseCode(text, true);
    auto* contact = std::get_if<ContactParseResult>(&r);
    ASSERT_TRUE(contact);
    ASSERT_TRUE(contact->repairWarning);
    EXPECT_EQ(contact->repairWarning->title, "Warning");
    EXPECT_EQ(contact->repairWarning->message, kCardRepairContactMessage);
    EXPECT_EQ(contact->repairWarning->button, "OK");
    // repairWarningOf reads the same warning from the variant, whichever alternative it holds.
    EXPECT_EQ(repairWarningOf(r), contact->repairWarning);
    // The stored text is the repaired card, one property a line (the raw text keeps its escapes).
    EXPECT_EQ(contact->codeValues[0],
              "BEGIN:VCARD VERSION:3.0\nN:Doe;John\nTEL:123\nEMAIL:j@x.com\nNOTE:a\\, b\nEND:VCARD\n");
    EXPECT_EQ(contact->codeSummary, "John Doe");
    EXPECT_EQ(contact->contact->firstName, "John");
    ASSERT_EQ(contact->contact->emails.size(), 1u);
    EXPECT_EQ(contact->contact->emails[0].value, "j@x.com");
    EXPECT_EQ(contact->contact->note, "a, b");
}

TEST_F(MessageKindsTest, TwoLineVCardIsJoinedThenRepaired) {
    // The existing line break is kept, and only the second line is split. cardRepairWarning(false)
    // is the contact form; the event tests use true.
    const std::string text = "BEGIN:VCARD\nN:Doe;Jane;;; TEL:555 END:VCARD";
    ParseResult r = CodeParser().initParseCode(text, true);
    auto* contact = std::get_if<ContactParseResult>(&r);
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->repairWarning, cardRepairWarning(false));
    EXPECT_EQ(contact->codeValues[0], "BEGIN:VCARD\nN:Doe;Jane\nTEL:555\nEND:VCARD\n");
    EXPECT_EQ(contact->codeSummary, "Jane Doe");
}

// forPreview is false here. The event is placed in its store's default calendar. The two times are
// 5400 seconds apart, which is the 90 minutes between 12:00 and 13:30.
TEST_F(MessageKindsTest, WellFormedEventIsReadIntoTheDefaultCalendar) {
    const std::string text =
        "BEGIN:VEVENT\nSUMMARY:Team lunch\nLOCATION:Cafe\nDTSTART:20240501T120000Z\n"
        "DTEND:20240501T133000Z\nEND:VEVENT";
    ParseResult r = CodeParser().initParseCode(text, false);
    auto* event = std::get_if<EventParseResult>(&r);
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->repairWarning);
    EXPECT_EQ(event->codeKeys, std::vector<std::string>{"Event"});
    EXPECT_EQ(event->codeValues, std::vector<std::string>{text});
    EXPECT_EQ(event->codeSummary, "Team lunch");
    EXPECT_EQ(event->codeType, CodeContentType::Event);
    ASSERT_TRUE(event->event);
    ASSERT_TRUE(event->eventStore);
    EXPECT_EQ(event->event->calendarIdentifier, event->eventStore->defaultCalendarForNewEvents().identifier);
    EXPECT_EQ(event->event->title, "Team lunch");
    EXPECT_EQ(event->event->location, "Cafe");
    EXPECT_EQ(event->event->startDate, 1714564800.0);
    EXPECT_EQ(event->event->endDate, 1714570200.0);
    // The store belongs to the data folder: an event saved through it is there after a reload.
    ASSERT_TRUE(event->eventStore->saveEvent(event->event));
    // A new store reads from the data folder set in SetUp. Since that folder is fresh for each
    // test, the single saved event is all it holds.
    platform::people::EventStore reloaded;
    ASSERT_EQ(reloaded.events().size(), 1u);
    EXPECT_EQ(reloaded.events()[0]->title, "Team lunch");
}

TEST_F(MessageKindsTest, TwoLineEventIsJoinedWithSpacesAndRepaired) {
    // After the repair, the two times are 7200 seconds apart, matching 18:00 to 20:00.
    const std::string text = "BEGIN:VEVENT\nSUMMARY:Party DTSTART:20240501T180000Z DTEND:20240501T200000Z END:VEVENT";
    ParseResult r = CodeParser().initParseCode(text, true);
    auto* event = std::get_if<EventParseResult>(&r);
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->repairWarning);
    EXPECT_EQ(event->repairWarning->message, kCardRepairEventMessage);
    EXPECT_EQ(event->codeValues[0],
              "BEGIN:VEVENT\nSUMMARY:Party\nDTSTART:20240501T180000Z\nDTEND:20240501T200000Z\nEND:VEVENT\n");
    EXPECT_EQ(event->codeSummary, "Party");
    EXPECT_EQ(event->event->startDate, 1714586400.0);
    EXPECT_EQ(event->event->endDate, 1714593600.0);
}

TEST_F(MessageKindsTest, OneLineEventIsRepaired) {
    // DTSTART has a date but no time, so the event is marked all-day. true selects the event form
    // of the warning.
    const std::string text = "BEGIN:VEVENT SUMMARY:Launch DTSTART:20240601 END:VEVENT";
    ParseResult r = CodeParser().initParseCode(text, true);
    auto* event = std::get_if<EventParseResult>(&r);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->repairWarning, cardRepairWarning(true));
    EXPECT_EQ(event->codeValues[0], "BEGIN:VEVENT\nSUMMARY:Launch\nDTSTART:20240601\nEND:VEVENT\n");
    EXPECT_EQ(event->codeSummary, "Launch");
    EXPECT_TRUE(event->event->allDay);
}

TEST_F(MessageKindsTest, RepairVCard) {
    CodeParser parser;
    // An empty input becomes a single line break, and text without properties keeps its lines and
    // gains a final line break. In ADR, the semicolons right after the colon stay and only the
    // trailing ones are trimmed.
    const std::pair<std::string, std::string> cases[] = {
        // Each of the names goes on a line of its own, semicolons trimmed at the ends of pieces.
        {"BEGIN:VCARD FN:John Doe ORG:Acme;; TITLE:Boss END:VCARD",
         "BEGIN:VCARD\nFN:John Doe\nORG:Acme\nTITLE:Boss\nEND:VCARD\n"},
        // Names are matched with their case: a lower-case name stays on its line.
        {"BEGIN:VCARD tel:1 END:VCARD", "BEGIN:VCARD tel:1\nEND:VCARD\n"},
        // Parameters before the colon belong to the property.
        {"BEGIN:VCARD TEL;TYPE=CELL:1 ADR;TYPE=HOME:;;Main St;;;; END:VCARD",
         "BEGIN:VCARD\nTEL;TYPE=CELL:1\nADR;TYPE=HOME:;;Main St\nEND:VCARD\n"},
        // A name inside a longer word is no property (DTEND is not END).
        {"BEGIN:VEVENT DTSTART:20240101 DTEND:20240102 END:VEVENT",
         "BEGIN:VEVENT\nDTSTART:20240101\nDTEND:20240102\nEND:VEVENT\n"},
        {"", "\n"},
        {"a\n\nb", "a\n\nb\n"},
    };
    // Streaming the input adds it to each failure message, so a failing pair can be found.
    for (const auto& [in, out] : cases) EXPECT_EQ(parser.repairVCard(in), out) << in;
}

// Ill-formed UTF-8 before or inside a one-line card must not throw the repair off its place: each
// property still gets its own line, the bytes are kept as they came, and the parse finishes.
TEST_F(MessageKindsTest, RepairFinishesPastIllFormedUtf8) {
    struct Case {
        std::string text;
        std::string canonical;
        // Chooses which alternative of the variant the full parse must yield.
        bool isEvent = false;
    };
    const Case cases[] = {
        // A 3-byte sequence cut after two bytes (one U+FFFD to the regular expressions).
        {"BEGIN:VCARD x\xE6\xA9y N:Doe;John TEL:1 END:VCARD", "BEGIN:VCARD x\xE6\xA9y\nN:Doe;John\nTEL:1\nEND:VCARD\n"},
        // An overlong form and an encoded surrogate (a U+FFFD for each byte).
        {"BEGIN:VCARD \xC0\xAF\xED\xA0\x80 N:Doe;John TEL:1 \xF0\x9F\x98 END:VCARD",
         "BEGIN:VCARD \xC0\xAF\xED\xA0\x80\nN:Doe;John\nTEL:1 \xF0\x9F\x98\nEND:VCARD\n"},
        // Many cut sequences in a row before the card, and a stray one inside a value.
        {std::string(40, '\xE6') + "\xA9" + std::string(40, '\xE6') +
             "BEGIN:VCARD N:Do\xE6\xA9"
             "e;John TEL:123 END:VCARD",
         std::string(40, '\xE6') + "\xA9" + std::string(40, '\xE6') +
             "BEGIN:VCARD\nN:Do\xE6\xA9"
             "e;John\nTEL:123\nEND:VCARD\n"},
        {"BEGIN:VEVENT \xE6\xA9 SUMMARY:Launch \xF4\x90 DTSTART:20240601 END:VEVENT",
         "BEGIN:VEVENT \xE6\xA9\nSUMMARY:Launch \xF4\x90\nDTSTART:20240601\nEND:VEVENT\n", true},
    };
    // Every case is checked twice, once through repairVCard alone and once through a full parse,
    // each with a new parser. The second check shows the parse stores the same repaired text.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(CodeParser().repairVCard(c.text), c.canonical);
        ParseResult r = CodeParser().initParseCode(c.text, true);
        if (c.isEvent) {
            auto* event = std::get_if<EventParseResult>(&r);
            ASSERT_TRUE(event);
            EXPECT_EQ(event->codeValues[0], c.canonical);
        } else {
            auto* contact = std::get_if<ContactParseResult>(&r);
            ASSERT_TRUE(contact);
            EXPECT_EQ(contact->codeValues[0], c.canonical);
            ASSERT_TRUE(contact->contact);
            // Reaching the first name shows the card was read past the ill-formed bytes.
            EXPECT_EQ(contact->contact->firstName, "John");
        }
    }
}

TEST_F(MessageKindsTest, TheParserShowsNothingForARepairedCard) {
    // Resetting the window state before and after keeps a window or alert from leaking into other
    // tests.
    platform::ui::Window::resetForTesting();
    auto window = platform::ui::Window::create();
    // A visible key window is there so an alert, had the parser presented one, could be seen.
    window->makeKeyAndVisible();
    ParseResult r = CodeParser().initParseCode("BEGIN:VCARD N:Doe;John END:VCARD", true);
    ASSERT_TRUE(std::holds_alternative<ContactParseResult>(r));
    EXPECT_FALSE(window->visibleAlert());  // the warning travels with the result instead
    EXPECT_EQ(repairWarningOf(r), cardRepairWarning(false));
    // Plain text yields no repair warning at all.
    EXPECT_FALSE(repairWarningOf(CodeParser().initParseCode("plain text", true)));
    platform::ui::Window::resetForTesting();
}
