// The detail screen's actions: opening outside, copying, calling, mail and message requests,
// contact cards, decrypting, the danger prompt and the services that are not set up.
#include "tests/detail/DetailTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "parsing/TesmoraCrypt.h"
#include "platform/foundation/Pasteboard.h"

namespace tesmora::test {
namespace {

using CAC = CodeActionConstant;
namespace fs = std::filesystem;

class DetailActionsTest : public DetailTest {};

// Each kind opens its own value. The URL's host becomes its IDN form and its blank becomes %20.
// The location opens its second value with the comma encoded, and the bookmark opens its third
// value.
TEST_F(DetailActionsTest, OpenOutsideByKind) {
    struct Case {
        CodeContentType type;
        std::vector<std::string> values;
        std::string expected;
    } cases[] = {
        {CodeContentType::URL, {"http://bücher.example/a b"}, "http://xn--bcher-kva.example/a%20b"},
        {CodeContentType::Location, {"geo:1,2", "http://maps.example/?q=1,2"}, "http://maps.example/?q=1%2C2"},
        {CodeContentType::Bookmark, {"MEBKM:..", "Title", "http://b.example/"}, "http://b.example/"},
        {CodeContentType::iTunesURL, {"http://store.example/app"}, "http://store.example/app"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so opened() holds only the address this case's tap opened.
        platform::Application::shared().clearOpenedURLs();
        auto d = showRecorded(makeResult(c.type, {"K", "A", "B"}, c.values, {{"Open", CAC::OpenExternally}}));
        tapAction(*d, "Open");
        ASSERT_EQ(opened().size(), 1u) << c.expected;
        EXPECT_EQ(opened()[0], c.expected);
    }
}

// Addresses of other programs open in the program the desktop registered for their scheme (the
// XDG lists, as `xdg-mime` reads them); with none, the screen says so instead of doing nothing.
TEST_F(DetailActionsTest, AddressesNoProgramOpensAreAnsweredWithAMessage) {
    // The four XDG variables are saved here and restored at the end, so later tests see the
    // environment as it was.
    struct Env {
        std::string name;
        std::optional<std::string> saved;
    };
    std::vector<Env> env;
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
        const char* v = std::getenv(name);
        env.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    const auto xdg = data.path() / "xdg";
    // Pointing every list into the test's folder means only the handler this test writes can be
    // found. The "none" folders are never created.
    setenv("XDG_DATA_HOME", (xdg / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (xdg / "none").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (xdg / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (xdg / "none").c_str(), 1);

    struct Case {
        const char* name;
        CodeContentType type;
        std::vector<std::string> values;
        std::string opened;
    };
    const Case cases[] = {
        {"map application", CodeContentType::Location, {"geo:1,2", "maps://?q=1,2"}, "maps://?q=1,2"},
        {"application address", CodeContentType::AppURL, {"myapp://open/x"}, "myapp://open/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the folder drops the handler written for the previous case, so the first tap of
        // each case finds no program.
        fs::remove_all(xdg);
        platform::Application::shared().clearOpenedURLs();
        auto d = showRecorded(makeResult(c.type, {"K", "A", "B"}, c.values, {{"Open", CAC::OpenExternally}}));
        tapAction(*d, "Open");
        EXPECT_TRUE(opened().empty());
        EXPECT_TRUE(driver.isShowing("No application on this device can open")) << driver.render();
        ASSERT_TRUE(driver.dismissAlert("OK").ok);

        // A program that declares the scheme: the address goes to it.
        const std::string scheme = c.opened.substr(0, c.opened.find(':'));
        fs::create_directories(xdg / "data" / "applications");
        // A desktop entry that declares x-scheme-handler/<scheme> is what the lookup matches.
        std::ofstream(xdg / "data" / "applications" / "handler.desktop")
            << "[Desktop Entry]\nType=Application\nName=Handler\nExec=handler %u\nMimeType=x-scheme-handler/" << scheme
            << ";\n";
        // The same screen is tapped again, so the handler lookup happens at tap time, not when the
        // screen is built.
        tapAction(*d, "Open");
        ASSERT_EQ(opened().size(), 1u);
        EXPECT_EQ(opened()[0], c.opened);
        EXPECT_FALSE(window->visibleAlert());
    }
    for (const auto& e : env) {
        if (e.saved)
            setenv(e.name.c_str(), e.saved->c_str(), 1);
        else
            unsetenv(e.name.c_str());
    }
}

// Without a registered scheme, each app-specific kind shows its own install message and opens
// nothing.
TEST_F(DetailActionsTest, MissingApplicationsShowAlerts) {
    auto d = showRecorded(makeResult(CodeContentType::FacebookURL, {"Facebook URL"}, {"fb://profile/1"},
                                     {{"Open", CAC::OpenExternally}}));
    tapAction(*d, "Open");
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(
        driver.isShowing("The Facebook app is not installed on your device. Please install it to use this option."));
    ASSERT_TRUE(driver.dismissAlert("OK").ok);

    auto yelp = showRecorded(
        makeResult(CodeContentType::YelpURL, {"Yelp URL"}, {"yelp4:///biz/x"}, {{"Open", CAC::OpenExternally}}));
    tapAction(*yelp, "Open");
    EXPECT_TRUE(driver.isShowing("Yelp version 4 or later is not installed"));
    ASSERT_TRUE(driver.dismissAlert("OK").ok);

    // Installed: opened unchanged.
    platform::Application::shared().registerScheme("fb");
    tapAction(*d, "Open");
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], "fb://profile/1");

    auto venue =
        showRecorded(makeResult(CodeContentType::FoursquareVenueWebURL, {"Foursquare Venue"},
                                {"http://foursquare.example/venue/123"}, {{"Check In", CAC::FoursquareCheckIn}}));
    // A Foursquare check-in with no app installed gets the same kind of message.
    tapAction(*venue, "Check In");
    EXPECT_TRUE(driver.isShowing("The Foursquare app is not installed"));
}

// CopyValueN copies value N of the list. With value 0 being the raw "WIFI:..." text, CopyValue2
// gives "WPA" and CopyValue3 gives "secret", whatever order the actions are listed in.
TEST_F(DetailActionsTest, CopyPutsTheValueOnThePasteboard) {
    auto d = showRecorded(makeResult(
        CodeContentType::WiFiNetwork, {"Wi-Fi Network", "SSID", "Type", "Password"},
        {"WIFI:...", "Net", "WPA", "secret"},
        {{"Copy Name", CAC::CopyValue1}, {"Copy Password", CAC::CopyValue3}, {"Copy Type", CAC::CopyValue2}}));
    tapAction(*d, "Copy Type");
    EXPECT_EQ(platform::Pasteboard::general().string(), std::optional<std::string>("WPA"));
    tapAction(*d, "Copy Password");
    EXPECT_EQ(platform::Pasteboard::general().string(), std::optional<std::string>("secret"));
}

// While a dangerous URL is flagged, each tap asks first. "No" leaves the pasteboard as it was, and
// "Yes" runs the action once and clears the prompt.
TEST_F(DetailActionsTest, DangerPromptGuardsEveryActionOnce) {
    platform::Pasteboard::general().setString("before");
    auto d =
        showRecorded(makeResult(CodeContentType::URL, {"URL"}, {"http://bad.example"}, {{"Copy", CAC::CopyValue0}}));
    d->setDangerousURLDetected(true);
    tapAction(*d, "Copy");
    EXPECT_TRUE(d->alertIsDisplayingDangerConfirmation());
    EXPECT_TRUE(driver.isShowing("This URL can be dangerous for your device."));
    ASSERT_TRUE(driver.dismissAlert("No").ok);
    EXPECT_EQ(platform::Pasteboard::general().string(), std::optional<std::string>("before"));

    tapAction(*d, "Copy");
    // Read after the tap but before "Yes", so the +1 below is exactly the one write that the
    // confirmation makes.
    const int count = platform::Pasteboard::general().changeCount();
    ASSERT_TRUE(driver.dismissAlert("Yes").ok);
    EXPECT_EQ(platform::Pasteboard::general().string(), std::optional<std::string>("http://bad.example"));
    EXPECT_EQ(platform::Pasteboard::general().changeCount(), count + 1);
    EXPECT_FALSE(d->alertIsDisplayingDangerConfirmation());
    EXPECT_FALSE(driver.isShowing("Warning"));
}

// Each showRecorded starts a new recording, so index 0 is this screen's first request. Two values
// give only the address, with "" for subject and body. Four give address, subject and body, and
// five switch to extendedMail with the cc.
TEST_F(DetailActionsTest, MailRequestsByNumberOfValues) {
    auto two = showRecorded(makeResult(CodeContentType::Email, {"Email", "To"},
                                       {"mailto:a@example.com", "a@example.com"}, {{"Send", CAC::SendEmail}}));
    tapAction(*two, "Send");
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(recorder->calls[0].op, "mail");
    EXPECT_EQ(recorder->calls[0].args, (std::vector<std::optional<std::string>>{"a@example.com", "", ""}));

    auto four = showRecorded(makeResult(CodeContentType::Email, {"Email", "To", "Subject", "Body"},
                                        {"raw", "a@x.example", "S", "B"}, {{"Send", CAC::SendEmail}}));
    tapAction(*four, "Send");
    EXPECT_EQ(recorder->calls.at(0).args, (std::vector<std::optional<std::string>>{"a@x.example", "S", "B"}));

    auto five = showRecorded(makeResult(CodeContentType::Email, {"Email", "To", "Cc", "Subject", "Body"},
                                        {"raw", "a@x.example", "c@x.example", "S", "B"}, {{"Send", CAC::SendEmail}}));
    tapAction(*five, "Send");
    EXPECT_EQ(recorder->calls.at(0).op, "extendedMail");
    EXPECT_EQ(recorder->calls.at(0).args,
              (std::vector<std::optional<std::string>>{"a@x.example", "c@x.example", "S", "B"}));

    // Other kinds: the shared body; phone numbers and messages give the recipient.
    platform::UserDefaults::standard().setString("productPageURL", "https://tesmora.example/");
    auto url =
        showRecorded(makeResult(CodeContentType::URL, {"URL"}, {"http://a.example"}, {{"Mail", CAC::SendEmail}}));
    tapAction(*url, "Mail");
    ASSERT_EQ(recorder->calls.at(0).op, "mail");
    // For a URL, the recipient and subject arguments are absent, and only the body is filled.
    EXPECT_FALSE(recorder->calls[0].args[0]);
    EXPECT_FALSE(recorder->calls[0].args[1]);
    EXPECT_EQ(recorder->calls[0].args[2],
              std::optional<std::string>(
                  "http://a.example\n\nScanned with Tesmora Pro from a 2D Code.\nhttps://tesmora.example/"));
    auto sms =
        showRecorded(makeResult(CodeContentType::TextMessage, {"Text Message", "To", "Message"}, {"raw", "555", "Hi"},
                                {{"Mail", CAC::SendEmail}, {"Text", CAC::SendTextMessage}}));
    tapAction(*sms, "Mail");
    tapAction(*sms, "Text");
    // From a text message, the mail gets the number as recipient, no subject and the message as
    // body. The message request gets number and text.
    EXPECT_EQ(recorder->calls.at(0).args, (std::vector<std::optional<std::string>>{"555", std::nullopt, "Hi"}));
    EXPECT_EQ(recorder->calls.at(1).op, "message");
    EXPECT_EQ(recorder->calls.at(1).args, (std::vector<std::optional<std::string>>{"555", "Hi"}));
}

// The confirmation names the number and offers FaceTime because the "facetime" scheme is
// registered. The dialed address percent-encodes the blank as %20 and # as %23.
TEST_F(DetailActionsTest, CallConfirmationOpensTheEncodedNumber) {
    auto d = showRecorded(makeResult(CodeContentType::PhoneCall, {"Phone Call", "Number"},
                                     {"TEL:555 123#4", "555 123#4"}, {{"Call", CAC::Call}}));
    platform::Application::shared().registerScheme("facetime");
    tapAction(*d, "Call");
    EXPECT_TRUE(driver.isShowing("Do you want to call this number now?"));
    EXPECT_TRUE(driver.isShowing("555 123#4"));  // the confirmation names the number
    EXPECT_TRUE(driver.isShowing("FaceTime"));
    ASSERT_TRUE(driver.dismissAlert("Call").ok);
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], "tel://555%20123%234");

    tapAction(*d, "Call");
    ASSERT_TRUE(driver.dismissAlert("FaceTime").ok);
    EXPECT_EQ(opened().back(), "facetime://555%20123%234");
    tapAction(*d, "Call");
    // "No" opens nothing, so the count stays at the two calls made above.
    ASSERT_TRUE(driver.dismissAlert("No").ok);
    EXPECT_EQ(opened().size(), 2u);
}

// An email address as the number can only go to FaceTime. Without a front camera no confirmation
// appears at all. With one, the address opens unencoded.
TEST_F(DetailActionsTest, CallToAnEmailAddressNeedsAFrontCamera) {
    auto profile = platform::DeviceProfile::phone();
    profile.hasFrontCamera = false;
    platform::DeviceProfile::setCurrent(profile);
    auto d = showRecorded(makeResult(CodeContentType::PhoneCall, {"Phone Call", "Number"}, {"raw", "me@example.com"},
                                     {{"Call", CAC::Call}}));
    tapAction(*d, "Call");
    EXPECT_FALSE(driver.isShowing("Please Confirm"));

    platform::DeviceProfile::setCurrent(platform::DeviceProfile::phone());
    platform::Application::shared().registerScheme("facetime");
    tapAction(*d, "Call");
    ASSERT_TRUE(driver.dismissAlert("FaceTime").ok);
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], "facetime://me@example.com");
}

// Each case builds one contact entry with an empty label, in the list matching its value. An email
// address lands in emails even for the PhoneCall kind.
TEST_F(DetailActionsTest, AddToContactsBuildsAPhoneOrEmailRecord) {
    struct Case {
        CodeContentType type;
        std::string value;
        bool email;
    } cases[] = {
        {CodeContentType::PhoneCall, "5551234", false},
        {CodeContentType::PhoneCall, "me@example.com", true},
        {CodeContentType::TextMessage, "5551234", false},
        {CodeContentType::Email, "me@example.com", true},
    };
    for (const auto& c : cases) {
        auto d = showRecorded(makeResult(c.type, {"K", "V"}, {"raw", c.value}, {{"Add", CAC::AddToAddressBook}}));
        tapAction(*d, "Add");
        ASSERT_EQ(recorder->calls.size(), 1u);
        auto person = recorder->calls[0].person;
        ASSERT_TRUE(person);
        const auto& list = c.email ? person->emails : person->phones;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].value, c.value);
        EXPECT_EQ(list[0].label, "");
        EXPECT_TRUE((c.email ? person->phones : person->emails).empty());
    }
    // Not offered for other kinds: nothing happens.
    auto url =
        showRecorded(makeResult(CodeContentType::URL, {"URL", "V"}, {"raw", "x"}, {{"Add", CAC::AddToAddressBook}}));
    // For a URL the add action records nothing.
    tapAction(*url, "Add");
    EXPECT_TRUE(recorder->calls.empty());
}

// The ciphertexts are made at run time with the app's own encryption, so the test holds no fixed
// encrypted bytes. A wrong password closes the field, shows the failure alert and parses nothing.
TEST_F(DetailActionsTest, DecryptAsksForThePassword) {
    const std::string cipher = *TesmoraCrypt::desEncryptStringToBase64String("http://secret.example", "pw");
    const std::string cipherEmpty = *TesmoraCrypt::desEncryptStringToBase64String("empty key text", "");
    auto d = showRecorded(makeResult(CodeContentType::EncryptedText, {"Encrypted Text", "Text"},
                                     {"ENC:" + cipher, cipher}, {{"Decrypt", CAC::Decrypt}}));
    tapAction(*d, "Decrypt");
    ASSERT_TRUE(d->encryptionKeyTextField());
    EXPECT_TRUE(driver.isShowing("Password"));
    d->encryptionKeyTextField()->setText("wrong");
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    EXPECT_FALSE(d->encryptionKeyTextField());
    EXPECT_TRUE(driver.isShowing("Decryption failed. The password is incorrect or the encryption is broken."));
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    EXPECT_TRUE(recorder->calls.empty());

    tapAction(*d, "Decrypt");
    d->encryptionKeyTextField()->setText("pw");
    // Cancel discards even the right password: nothing is parsed.
    ASSERT_TRUE(driver.dismissAlert("Cancel").ok);
    EXPECT_TRUE(recorder->calls.empty());

    tapAction(*d, "Decrypt");
    d->encryptionKeyTextField()->setText("pw");
    // The right password sends the plain text to the delegate as a new parse request.
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(recorder->calls[0].op, "parse");
    EXPECT_EQ(recorder->calls[0].args[0], std::optional<std::string>("http://secret.example"));

    // An empty field decrypts with the empty password.
    auto e = showRecorded(makeResult(CodeContentType::EncryptedText, {"Encrypted Text", "Text"},
                                     {"ENC:" + cipherEmpty, cipherEmpty}, {{"Decrypt", CAC::Decrypt}}));
    // The field is left untouched, so OK decrypts with the empty password.
    tapAction(*e, "Decrypt");
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(recorder->calls[0].args[0], std::optional<std::string>("empty key text"));
}

// The view action hands the delegate the values and the sheet titles given to makeResult. The QR
// action goes to the delegate as "generator", and the screen's codeRow ends at 1.
TEST_F(DetailActionsTest, ViewInAppAndGeneratorGoToTheDelegate) {
    auto d = showRecorded(makeResult(CodeContentType::URL, {"URL"}, {"http://a.example"},
                                     {{"View", CAC::ViewInApp}, {"QR", CAC::DisplayQRCode}}, {},
                                     {"Open in Safari", "Send by Email"}));
    tapAction(*d, "View");
    tapAction(*d, "QR");
    ASSERT_EQ(recorder->calls.size(), 2u);
    EXPECT_EQ(recorder->calls[0].op, "web");
    EXPECT_EQ(recorder->calls[0].values, std::vector<std::string>{"http://a.example"});
    EXPECT_EQ(recorder->calls[0].sheet, (std::vector<std::string>{"Open in Safari", "Send by Email"}));
    EXPECT_EQ(recorder->calls[1].op, "generator");
    EXPECT_EQ(d->codeRow(), 1u);
}

// Without services, Wi-Fi joining shows the loading overlay first and raises its not-set-up alert
// only after the 0.1 s delay. The sharing actions answer at once with their own messages.
TEST_F(DetailActionsTest, LaterServicesSayTheyAreNotSetUp) {
    auto d = showRecorded(
        makeResult(CodeContentType::WiFiNetwork, {"Wi-Fi Network", "SSID"}, {"raw", "Net"},
                   {{"Join", CAC::ConnectWiFi}, {"Facebook", CAC::ShareOnFacebook}, {"Twitter", CAC::ShareOnTwitter}}));
    tapAction(*d, "Join");
    ASSERT_TRUE(d->loadingView());
    EXPECT_TRUE(d->loadingView()->superview());  // the overlay first, the request 0.1 s later
    EXPECT_FALSE(driver.isShowing("is not set up"));
    // 0.11 s passes the 0.1 s delay, so the overlay is gone and the alert is up.
    platform::RunLoop::main().advance(0.11);
    EXPECT_FALSE(d->loadingView()->superview());
    EXPECT_TRUE(driver.isShowing("is not set up"));
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    tapAction(*d, "Facebook");
    EXPECT_TRUE(driver.isShowing("The Facebook service is not set up."));
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    tapAction(*d, "Twitter");
    EXPECT_TRUE(driver.isShowing("The Twitter service is not set up."));
}

// The composers of the services the presenter gives the screen get the screen's texts.
TEST_F(DetailActionsTest, GivenServicesShowTheComposers) {
    // A services object that records both composer requests instead of presenting them.
    struct Recording : CodeDetailServices {
        std::vector<std::string> calls;
        void presentFacebookComposer(CodeDetailViewController&, const std::string& message) override {
            calls.push_back("post " + message);
        }
        void presentTweetComposer(CodeDetailViewController&, const std::string& tweet,
                                  const std::string& count) override {
            calls.push_back("tweet " + tweet + " " + count);
        }
    };
    auto services = std::make_shared<Recording>();
    auto d = showRecorded(makeResult(CodeContentType::Text, {"Text"}, {"Hello"},
                                     {{"Facebook", CAC::ShareOnFacebook}, {"Twitter", CAC::ShareOnTwitter}}),
                          services);
    tapAction(*d, "Facebook");
    tapAction(*d, "Twitter");
    // The tweet request gets the screen's text and "5" as its count, for the five-letter "Hello".
    // No not-set-up alert appears once services are given.
    EXPECT_EQ(services->calls, (std::vector<std::string>{"post Hello", "tweet Hello 5"}));
    EXPECT_FALSE(driver.isShowing("is not set up"));
}

// The screen goes away before its delayed request: nothing runs.
TEST_F(DetailActionsTest, DelayedRequestOfAGoneScreenDoesNothing) {
    {
        // The only pointer the test holds to the screen ends with this block, before the delayed
        // request is due.
        auto d = std::make_shared<CodeDetailViewController>();
        d->setCodeParseResult(makeResult(CodeContentType::WiFiNetwork, {"Wi-Fi Network", "SSID"}, {"raw", "Net"},
                                         {{"Join", CAC::ConnectWiFi}}));
        // Loading the view without showing it lets the action run on a screen that is never on
        // screen.
        d->view();
        d->performCodeAction(0, false);
    }
    // Half a second is well past the 0.1 s delay, so any request still pending would have run by
    // now.
    platform::RunLoop::main().advance(0.5);
    EXPECT_FALSE(driver.isShowing("is not set up"));
}

}  // namespace
}  // namespace tesmora::test
