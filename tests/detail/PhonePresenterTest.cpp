// The phone presenters' hand-offs: browser, composers, contact card, decrypted texts and the
// generator, driven from a real detail screen where the path starts there.
#include "tests/detail/DetailTestSupport.h"

#include <fstream>
#include <sstream>

#include "detail/GeneratorPlaceholderViewController.h"
#include "detail/TesmoraWebViewController.h"
#include "parsing/TesmoraCrypt.h"
#include "platform/people/AddressBook.h"
#include "platform/people/ui/PersonScreens.h"

namespace tesmora::test {
namespace {

using CAC = CodeActionConstant;
namespace ui = platform::ui;

// Fixture for the presenter hand-offs; each test starts with a fresh PresenterScreen that both
// presents the modal screens and receives the detail screen's requests.
class PhonePresenterTest : public DetailTest {
protected:
    std::shared_ptr<PresenterScreen> presenter = std::make_shared<PresenterScreen>();

    // Passes the fixture's presenter in both roles that show takes; the decrypt test later checks
    // that a detail screen's delegate is this presenter.
    std::shared_ptr<CodeDetailViewController> showOnPresenter(const CodeParseResult& r) {
        return show(r, presenter, presenter);
    }
    // Yields an empty pointer both when nothing is presented and when the modal screen is of
    // another type, so ASSERT_TRUE on the result covers both failures.
    template <typename T>
    std::shared_ptr<T> presented() {
        return std::dynamic_pointer_cast<T>(presenter->modalViewController());
    }
    // Reads the whole file into a string; an unreadable path yields an empty string, which then
    // fails the find checks rather than throwing.
    static std::string readFile(const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// Leading separators, runs of commas, semicolons and blanks, a trailing blank, text of separators
// only and a missing text must never produce empty entries.
TEST(RecipientListTest, SplitsAtCommasSemicolonsAndBlanks) {
    struct Case {
        std::optional<std::string> text;
        std::vector<std::string> expected;
    } cases[] = {
        {",a@x.example b@x.example;;c@x.example", {"a@x.example", "b@x.example", "c@x.example"}},
        {"a@x.example, b@x.example;;c@x.example ", {"a@x.example", "b@x.example", "c@x.example"}},
        {"   ", {}},
        {",;", {}},
        {std::nullopt, {}},
        {"one", {"one"}},
    };
    // Streaming the input into the failure message names the failing case; a missing text prints
    // as "(none)".
    for (const auto& c : cases)
        EXPECT_EQ(PhoneCodeDetailPresenter::recipientList(c.text), c.expected) << c.text.value_or("(none)");
}

// Follows the mail path from a tap on the detail screen's Send action to the composer, then the
// sent file in the outbox.
TEST_F(PhonePresenterTest, MailComposerGetsSplitRecipientsAndWritesTheOutbox) {
    auto d = showOnPresenter(makeResult(CodeContentType::Email, {"Email", "To", "Cc", "Subject", "Body"},
                                        {"raw", "a@x.example;b@x.example", " ,c@x.example", "Hello", "Line one"},
                                        {{"Send", CAC::SendEmail}}));
    tapAction(*d, "Send");
    // Lets the modal presentation finish before the presented screen is read.
    settle();
    auto mail = presented<ui::MailComposeViewController>();
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->navigationBar()->tintColor(), std::optional<platform::Color>(kSystemScreenBarTint));
    EXPECT_EQ(mail->toRecipients(), (std::vector<std::string>{"a@x.example", "b@x.example"}));
    EXPECT_EQ(mail->ccRecipients(), std::vector<std::string>{"c@x.example"});
    EXPECT_EQ(mail->subject(), "Hello");
    EXPECT_EQ(mail->messageBody(), "Line one");
    EXPECT_FALSE(mail->isBodyHTML());
    // Simulates the user's Send; the composer should then be dismissed and write the message to a
    // file.
    ASSERT_TRUE(mail->userSend().ok);
    settle();
    EXPECT_FALSE(presenter->modalViewController());  // dismissed after sending
    // The written file must contain a recipient and a "Subject: Hello" header line, and it must
    // sit directly in the outbox directory.
    const std::string file = readFile(mail->lastWrittenFile());
    EXPECT_NE(file.find("a@x.example"), std::string::npos);
    EXPECT_NE(file.find("Subject: Hello"), std::string::npos);
    EXPECT_EQ(mail->lastWrittenFile().parent_path(), platform::Paths::outboxDir());
}

// Calls the delegate method directly with no detail screen, as a host without a detail screen
// would.
TEST_F(PhonePresenterTest, MailWithoutRecipientsOrAccount) {
    // Made while the presenter is in no window; nothing is asserted about it, and the checks below
    // see only the second request's values.
    presenter->codeDetailViewModalMailViewRequested(nullptr, std::nullopt, std::string("S"), std::string("B"));
    // No presenter on screen yet: put it in a stack first.
    nav = ui::NavigationController::withRoot(presenter);
    window->setRootViewController(nav);
    settle();
    // " ; " splits to no recipients and a missing subject becomes "", while the body "B" is kept.
    presenter->codeDetailViewModalMailViewRequested(nullptr, std::string(" ; "), std::nullopt, std::string("B"));
    settle();
    auto mail = presented<ui::MailComposeViewController>();
    ASSERT_TRUE(mail);
    EXPECT_TRUE(mail->toRecipients().empty());
    EXPECT_EQ(mail->subject(), "");
    EXPECT_EQ(mail->messageBody(), "B");
    // Cancelling a mail composer raises a sheet; only choosing "Delete Draft" closes the composer.
    ASSERT_TRUE(mail->userCancel().ok);
    ASSERT_TRUE(driver.dismissSheet("Delete Draft").ok);
    settle();
    EXPECT_FALSE(presenter->modalViewController());

    // With mail turned off, the request gives an alert instead of a composer.
    ui::MailComposeViewController::setCanSendMail(false);
    presenter->codeDetailViewModalMailViewRequested(nullptr, std::string("a@x.example"), std::nullopt, std::nullopt);
    settle();
    EXPECT_FALSE(presenter->modalViewController());
    EXPECT_TRUE(driver.isShowing("No email accounts are configured on the device."));
}

// Same path as mail, for text messages.
TEST_F(PhonePresenterTest, MessageComposerAndItsAlert) {
    // "555;556" is split like mail recipients, into two numbers.
    auto d = showOnPresenter(makeResult(CodeContentType::TextMessage, {"Text Message", "To", "Message"},
                                        {"raw", "555;556", "See you"}, {{"Text", CAC::SendTextMessage}}));
    tapAction(*d, "Text");
    settle();
    auto message = presented<ui::MessageComposeViewController>();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->recipients(), (std::vector<std::string>{"555", "556"}));
    EXPECT_EQ(message->body(), "See you");
    ASSERT_TRUE(message->userSend().ok);
    settle();
    EXPECT_FALSE(presenter->modalViewController());
    // The sent message is written to a file containing its body.
    EXPECT_NE(readFile(message->lastWrittenFile()).find("See you"), std::string::npos);

    // A missing body yields an empty composer body.
    presenter->codeDetailViewModalMessageViewRequested(nullptr, std::string("555"), std::nullopt);
    settle();
    auto empty = presented<ui::MessageComposeViewController>();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->body(), "");
    // Unlike the mail composer, cancelling needs no follow-up sheet before the next request.
    ASSERT_TRUE(empty->userCancel().ok);
    settle();

    // The alert is checked without a settle, so it must already be showing when the request call
    // returns.
    ui::MessageComposeViewController::setCanSendText(false);
    presenter->codeDetailViewModalMessageViewRequested(nullptr, std::string("555"), std::string("x"));
    EXPECT_TRUE(driver.isShowing("Your device cannot send text messages."));
}

// The Add action opens a contact card for the number, and its button stores a person.
TEST_F(PhonePresenterTest, ContactCardIsShownAndCanBeAdded) {
    auto d = showOnPresenter(makeResult(CodeContentType::PhoneCall, {"Phone Call", "Number"},
                                        {"TEL:5551234567", "5551234567"}, {{"Add", CAC::AddToAddressBook}}));
    tapAction(*d, "Add");
    settle();
    // The flag is true here, whereas the browser and generator tests expect it false while their
    // screens are presented.
    EXPECT_TRUE(presenter->displayingModalView());
    // The card is wrapped in a navigation stack, so the card is that stack's top screen, not the
    // modal itself.
    auto stack = presented<ui::NavigationController>();
    ASSERT_TRUE(stack);
    auto card = std::dynamic_pointer_cast<platform::people::UnknownPersonViewController>(stack->topViewController());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title(), "Contact Card");
    EXPECT_TRUE(card->allowsAddingToAddressBook());
    EXPECT_FALSE(card->allowsActions());
    EXPECT_TRUE(driver.isShowing("5551234567"));
    EXPECT_TRUE(driver.isShowing("Create New Contact"));

    // A separately constructed AddressBook must see the one person the tap created, with the
    // scanned number as its first phone.
    ASSERT_TRUE(driver.tap("Create New Contact").ok);
    platform::people::AddressBook book;
    ASSERT_EQ(book.personCount(), 1u);
    EXPECT_EQ(book.people()[0]->phones.at(0).value, "5551234567");

    // Close dismisses the whole stack, leaving no modal on the presenter.
    ASSERT_TRUE(driver.tap("Close").ok);
    settle();
    EXPECT_FALSE(presenter->modalViewController());
}

// Decrypting text must reparse the plain text as a new code, hand it to the save function and
// replace the detail screen.
TEST_F(PhonePresenterTest, DecryptedTextIsReparsedStoredAndShown) {
    struct Saved {
        std::string raw, type, summary;
        bool scanned;
    };
    std::vector<Saved> saved;
    // Records each save request instead of storing it, so the test can count them and check their
    // fields.
    presenter->setSaveCodeFunction(
        [&](const std::string& raw, const std::string& type, const std::string& summary, bool scanned) {
            saved.push_back({raw, type, summary, scanned});
        });
    // The cipher is made with the same library and key the test types later; the optional is
    // dereferenced, so encryption must succeed.
    const std::string cipher = *TesmoraCrypt::desEncryptStringToBase64String("TEL:+15551234567", "key");
    auto d = showOnPresenter(makeResult(CodeContentType::EncryptedText, {"Encrypted Text", "Text"},
                                        {"ENC:" + cipher, cipher}, {{"Decrypt", CAC::Decrypt}}));
    tapAction(*d, "Decrypt");
    // The key is typed into the detail screen's field after Decrypt asks for it; OK on the alert
    // starts the decryption.
    d->encryptionKeyTextField()->setText("key");
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    settle();
    // Exactly one save: the plain text, typed as "Phone Call" by the reparse, and marked as
    // scanned.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].raw, "TEL:+15551234567");
    EXPECT_EQ(saved[0].type, "Phone Call");
    EXPECT_TRUE(saved[0].scanned);
    // The presenter keeps the decrypted text as its raw code for later hand-offs such as the
    // generator.
    EXPECT_EQ(presenter->rawCode(), "TEL:+15551234567");
    // The old detail screen is gone; a new one shows the phone call.
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto shown = std::dynamic_pointer_cast<CodeDetailViewController>(nav->topViewController());
    ASSERT_TRUE(shown);
    EXPECT_NE(shown, d);
    EXPECT_EQ(shown->codeType(), CodeContentType::PhoneCall);
    // The new screen reports to the same presenter, so its actions keep using these hand-offs.
    EXPECT_EQ(shown->delegate().get(), static_cast<CodeDetailDelegate*>(presenter.get()));
}

// A contact text handed to the parse request pushes the person screen onto the navigation stack
// rather than presenting it modally.
TEST_F(PhonePresenterTest, DecryptedContactCardOpensThePersonScreen) {
    nav = ui::NavigationController::withRoot(presenter);
    window->setRootViewController(nav);
    // No detail screen is passed; the MECARD text alone decides the screen that follows.
    presenter->codeDetailViewParseCodeRequested(nullptr, "MECARD:N:Doe,Jane;TEL:5551234;;");
    settle();
    auto person = std::dynamic_pointer_cast<platform::people::UnknownPersonViewController>(nav->topViewController());
    ASSERT_TRUE(person);
    EXPECT_TRUE(driver.isShowing("Jane"));
    EXPECT_TRUE(driver.isShowing("5551234"));
}

// The in-app browser gets the code's type, values and share titles, and Done closes it and stops
// the network indicator.
TEST_F(PhonePresenterTest, BrowserPlaceholderRecordsAndCloses) {
    // The last list holds the share titles, which must reach the browser unchanged and in order.
    auto d = showOnPresenter(makeResult(CodeContentType::Bookmark, {"Bookmark", "Title", "URL"},
                                        {"MEBKM:..", "T", "http://b.example/"}, {{"View", CAC::ViewInApp}}, {},
                                        {"Open in Safari", "Send by Email"}));
    tapAction(*d, "View");
    settle();
    auto browser = presented<TesmoraWebViewController_iPhone>();
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->codeType(), CodeContentType::Bookmark);
    EXPECT_EQ(browser->codeValues(), (std::vector<std::string>{"MEBKM:..", "T", "http://b.example/"}));
    EXPECT_EQ(browser->codeActionSheet(), (std::vector<std::string>{"Open in Safari", "Send by Email"}));
    EXPECT_EQ(browser->delegate().get(), static_cast<TesmoraWebViewDelegate*>(presenter.get()));
    // The browser is presented modally, yet the presenter's flag stays false, so the flag and
    // modalViewController are separate states.
    EXPECT_FALSE(presenter->displayingModalView());
    EXPECT_TRUE(driver.isShowing("http://b.example/"));
    EXPECT_TRUE(driver.isShowing("Bookmark"));
    // The indicator is forced on so the test can see that closing the browser turns it off.
    platform::Application::shared().setNetworkActivityIndicatorVisible(true);
    ASSERT_TRUE(driver.tap("Done").ok);
    settle();
    EXPECT_FALSE(presenter->modalViewController());
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());

    // Another application's address: the browser closes at once, then the address opens.
    tapAction(*d, "View");
    settle();
    // An address for another application closes the browser without a settle and is opened exactly
    // once.
    presenter->tesmoraWebViewExternalURLCallRequested("http://other.example/");
    EXPECT_FALSE(presenter->modalViewController());
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], "http://other.example/");
}

// The QR action hands the presenter's raw code to a generator screen; a factory can replace that
// screen.
TEST_F(PhonePresenterTest, GeneratorGetsTheRawCode) {
    auto d =
        showOnPresenter(makeResult(CodeContentType::URL, {"URL"}, {"http://a.example"}, {{"QR", CAC::DisplayQRCode}}));
    // The raw code is stored on the presenter; the generator screen must receive this text.
    presenter->setRawCode("http://a.example");
    tapAction(*d, "QR");
    settle();
    auto generator = presented<GeneratorPlaceholderViewController>();
    ASSERT_TRUE(generator);
    EXPECT_EQ(generator->code(), "http://a.example");
    EXPECT_FALSE(presenter->displayingModalView());
    ASSERT_TRUE(driver.tap("Done").ok);
    settle();
    EXPECT_FALSE(presenter->modalViewController());

    std::string made;
    // The factory is set through a static setter and called directly without a tap; it captures
    // the code it is given and returns a plain screen.
    PhoneCodeDetailPresenter::setGeneratorFactory([&](const std::string& code) {
        made = code;
        return std::make_shared<ui::ViewController>();
    });
    presenter->codeDetailViewGeneratorViewRequested();
    EXPECT_EQ(made, "http://a.example");
}

// Composer failures are reported after the composer closes.
TEST_F(PhonePresenterTest, ComposerFailuresShowSendingFailed) {
    // The presenter needs a window before it can present the composer.
    nav = ui::NavigationController::withRoot(presenter);
    window->setRootViewController(nav);
    settle();
    presenter->codeDetailViewModalMailViewRequested(nullptr, std::string("a@x.example"), std::nullopt, std::nullopt);
    settle();
    auto mail = presented<ui::MailComposeViewController>();
    ASSERT_TRUE(mail);
    // The composer reports to the presenter's system screen delegate, so the test can call that
    // delegate directly to simulate a failure.
    EXPECT_EQ(mail->mailComposeDelegate(), presenter->systemScreenDelegate());
    // The error text "disk full" does not appear in the alert; only the fixed account advice is
    // shown.
    presenter->systemScreenDelegate()->mailComposeControllerDidFinish(*mail, ui::MailComposeResult::Failed,
                                                                      "disk full");
    settle();
    EXPECT_FALSE(presenter->modalViewController());
    // The alert is showing once the composer is gone.
    EXPECT_TRUE(driver.isShowing("Please check your email account settings."));
    ASSERT_TRUE(driver.dismissAlert("OK").ok);

    presenter->codeDetailViewModalMessageViewRequested(nullptr, std::string("555"), std::nullopt);
    settle();
    auto message = presented<ui::MessageComposeViewController>();
    ASSERT_TRUE(message);
    // A failed text message gets its own fixed alert after its composer closes.
    presenter->systemScreenDelegate()->messageComposeViewControllerDidFinish(*message,
                                                                             ui::MessageComposeResult::Failed);
    settle();
    EXPECT_FALSE(presenter->modalViewController());
    EXPECT_TRUE(driver.isShowing("Text message could not be sent."));
}

// A host screen that answers the mail composer for its own purposes keeps working with the
// shared hand-offs.
class MailHostScreen : public ui::ViewController,
                       public PhoneCodeDetailPresenter,
                       public ui::MailComposeViewControllerDelegate {
public:
    // Counts how often the host's own composer callback ran.
    int ownCalls = 0;
    // Does its own work, then chains to the shared callback, which dismisses the composer.
    void mailComposeControllerDidFinish(ui::MailComposeViewController& c, ui::MailComposeResult r,
                                        const std::string& e) override {
        ++ownCalls;
        PhoneCodeDetailPresenter::mailComposeControllerDidFinish(c, r, e);
    }
};

// A host screen that is both presenter and composer delegate must still get its composer closed
// after a send.
TEST_F(PhonePresenterTest, HostWithItsOwnComposerDelegate) {
    auto host = std::make_shared<MailHostScreen>();
    nav = ui::NavigationController::withRoot(host);
    window->setRootViewController(nav);
    settle();
    // The host presents the composer itself, so it is read from the host's modal screen rather
    // than the fixture's presenter.
    host->codeDetailViewModalMailViewRequested(nullptr, std::string("a@x.example"), std::string("S"), std::nullopt);
    settle();
    auto mail = std::dynamic_pointer_cast<ui::MailComposeViewController>(host->modalViewController());
    ASSERT_TRUE(mail);
    ASSERT_TRUE(mail->userSend().ok);
    settle();
    EXPECT_EQ(host->ownCalls, 1);  // the host's override, which chains to the shared one
    // The composer is gone only because the override passed the result on to the shared callback.
    EXPECT_FALSE(host->modalViewController());
}

}  // namespace
}  // namespace tesmora::test
