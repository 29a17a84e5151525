// The phone's answers to the detail screen and the browser on behalf of a tab screen: browser,
// composers, contact card, decrypted texts and the generator, driven from a real detail screen
// shown through the application's navigator where the path starts there.
#include <fstream>
#include <sstream>

#include "app/PhoneCodeDetailPresenter.h"
#include "app/PhoneNavigator.h"
#include "creation/CodeGeneratorViewController_iPhone.h"
#include "detail/CodeDetailViewController.h"
#include "detail/TesmoraWebViewController_iPad.h"
#include "detail/TesmoraWebViewController_iPhone.h"
#include "parsing/TesmoraCrypt.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/people/AddressBook.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MailCompose.h"
#include "tests/support/screens/ParseResults.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

using CAC = CodeActionConstant;
namespace ui = platform::ui;

// A tab screen that others are shown over; it records the decrypted texts handed back to it
// and shows their results as the tabs do.
class HostScreen : public ui::ViewController, public PresentingScreen {
public:
    explicit HostScreen(Navigator& navigator) : navigator_(navigator) {}
    // The host is the screen that modals are presented from, so presented<T>() finds every
    // composer, card, browser and generator as host->modalViewController().
    std::shared_ptr<ui::ViewController> presentingViewController() override { return shared_from_this(); }
    // The contact card test reads this flag: it is set while the card is up and cleared by Close,
    // while the browser and the generator leave it false.
    void setDisplayingModalView(bool v) override { displayingModalView = v; }
    // Each decrypted text is recorded, then parsed and shown through the same navigator; that is
    // how the decrypt test finds a phone call detail screen in place of the encrypted one.
    void parseDecryptedText(const std::string& text) override {
        decrypted.push_back(text);
        navigator_.showParseResult(*this, CodeParser().initParseCode(text, false), {});
    }
    // The generator reads this at the moment its action is tapped, so a test must set rawCode
    // before tapping.
    std::string codeForGenerator() const override { return rawCode; }
    std::string className() const override { return "HostScreen"; }

    bool displayingModalView = false;
    std::vector<std::string> decrypted;
    std::string rawCode;

private:
    // Held by reference, so the navigator must outlive this screen.
    Navigator& navigator_;
};

class PhonePresenterTest : public ScreenTest {
protected:
    // Both composers are switched on before each test, so a request reaches the composer and not
    // the "no account" or "cannot send" alert; a test that wants the alert switches its composer
    // off later in its own body.
    void SetUp() override {
        ScreenTest::SetUp();
        ui::MailComposeViewController::setCanSendMail(true);
        ui::MessageComposeViewController::setCanSendText(true);
        host = std::make_shared<HostScreen>(navigator);
        nav = showInNavigation(host);
    }

    // The detail screen of a result, shown over the host through the navigator.
    std::shared_ptr<CodeDetailViewController> showResult(const CodeParseResult& r) {
        // showParseResult pushes onto the host's navigation stack, and settle() runs the queued
        // work so the push is done before the top is read.
        navigator.showParseResult(*host, r, {});
        settle();
        // The cast yields null when the top is not a detail screen, for example the person screen
        // a contact card result opens, so callers assert on the result.
        return std::dynamic_pointer_cast<CodeDetailViewController>(nav->topViewController());
    }
    // Each call asks the navigator again; the first test shows that repeated calls return the same
    // presenter.
    std::shared_ptr<PhoneCodeDetailPresenter> presenter() { return navigator.presenterFor(*host); }
    template <typename T>
    std::shared_ptr<T> presented() {
        // Null when nothing is presented or the presented screen is of another type.
        return std::dynamic_pointer_cast<T>(host->modalViewController());
    }
    void tapAction(CodeDetailViewController& d, const std::string& title) {
        auto table = d.tableView();
        // Only section 1 is searched, since the action rows are there; the first row whose text
        // matches is tapped.
        for (int r = 0; r < table->numberOfRowsInSection(1); ++r) {
            if (table->cellForRowAtIndexPath({1, r})->rowText() == title) {
                // A fatal assertion inside this void helper returns only from the helper, not from
                // the test, so the caller's later steps still run after a failed tap.
                ASSERT_TRUE(table->userTapRow({1, r}).ok);
                settle();
                return;
            }
        }
        FAIL() << "no action row " << title;
    }
    // If the file cannot be opened the result is an empty string, so the callers' find checks fail
    // instead of crashing.
    static std::string readFile(const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The URLs the application asked the platform to open, in order; tests use this to see whether
    // an address left the app.
    const std::vector<std::string>& opened() { return platform::Application::shared().openedURLs(); }

    PhoneNavigator navigator{nullptr};
    std::shared_ptr<HostScreen> host;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(PhonePresenterTest, TheDetailScreenAnswersToTheHostsPresenter) {
    auto d = showResult(makeResult(CodeContentType::URL, {"URL"}, {"http://a.example"}, {}));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title(), "URL");
    // The detail screen's delegate is the host's presenter, so its action rows reach the code
    // under test.
    EXPECT_EQ(d->delegate(), presenter());
    // Both sides are converted to PresentingScreen*, because the host has two bases and the
    // presenter returns the PresentingScreen part, whose address can differ from host.get().
    EXPECT_EQ(presenter()->screen().get(), static_cast<PresentingScreen*>(host.get()));
    // One presenter for the screen, whatever it shows.
    auto second = navigator.presenterFor(*host);
    EXPECT_EQ(second, presenter());
}

TEST_F(PhonePresenterTest, MailComposerGetsSplitRecipientsAndWritesTheOutbox) {
    auto d = showResult(makeResult(CodeContentType::Email, {"Email", "To", "Cc", "Subject", "Body"},
                                   {"raw", "a@x.example;b@x.example", " ,c@x.example", "Hello", "Line one"},
                                   {{"Send", CAC::SendEmail}}));
    tapAction(*d, "Send");
    auto mail = presented<ui::MailComposeViewController>();
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->navigationBar()->tintColor(), std::optional<platform::Color>(kSystemScreenBarTint));
    EXPECT_EQ(mail->toRecipients(), (std::vector<std::string>{"a@x.example", "b@x.example"}));
    EXPECT_EQ(mail->ccRecipients(), std::vector<std::string>{"c@x.example"});
    EXPECT_EQ(mail->subject(), "Hello");
    EXPECT_EQ(mail->messageBody(), "Line one");
    EXPECT_FALSE(mail->isBodyHTML());
    // userSend() reports whether the simulated tap worked; settle() then lets the composer's
    // finish callback close it.
    ASSERT_TRUE(mail->userSend().ok);
    settle();
    EXPECT_FALSE(host->modalViewController());  // dismissed after sending
    const std::string file = readFile(mail->lastWrittenFile());
    EXPECT_NE(file.find("a@x.example"), std::string::npos);
    EXPECT_NE(file.find("Subject: Hello"), std::string::npos);
    EXPECT_EQ(mail->lastWrittenFile().parent_path(), platform::Paths::outboxDir());
}

TEST_F(PhonePresenterTest, MailWithoutRecipientsOrAccount) {
    // Called directly with no detail screen. " ; " holds no address, so the To list comes out
    // empty, and a missing subject becomes "".
    presenter()->codeDetailViewModalMailViewRequested(nullptr, std::string(" ; "), std::nullopt, std::string("B"));
    settle();
    auto mail = presented<ui::MailComposeViewController>();
    ASSERT_TRUE(mail);
    EXPECT_TRUE(mail->toRecipients().empty());
    EXPECT_EQ(mail->subject(), "");
    EXPECT_EQ(mail->messageBody(), "B");
    ASSERT_TRUE(mail->userCancel().ok);
    // Cancelling a mail with a body brings up a sheet; the composer closes only after "Delete
    // Draft" is chosen there.
    ASSERT_TRUE(driver.dismissSheet("Delete Draft").ok);
    settle();
    EXPECT_FALSE(host->modalViewController());

    // With mail switched off, the request shows an alert and presents nothing.
    ui::MailComposeViewController::setCanSendMail(false);
    presenter()->codeDetailViewModalMailViewRequested(nullptr, std::string("a@x.example"), std::nullopt, std::nullopt);
    settle();
    EXPECT_FALSE(host->modalViewController());
    EXPECT_TRUE(driver.isShowing("No email accounts are configured on the device."));
}

TEST_F(PhonePresenterTest, MessageComposerAndItsAlert) {
    auto d = showResult(makeResult(CodeContentType::TextMessage, {"Text Message", "To", "Message"},
                                   {"raw", "555;556", "See you"}, {{"Text", CAC::SendTextMessage}}));
    tapAction(*d, "Text");
    auto message = presented<ui::MessageComposeViewController>();
    ASSERT_TRUE(message);
    // "555;556" splits at ';' just as mail addresses do.
    EXPECT_EQ(message->recipients(), (std::vector<std::string>{"555", "556"}));
    EXPECT_EQ(message->body(), "See you");
    ASSERT_TRUE(message->userSend().ok);
    settle();
    EXPECT_FALSE(host->modalViewController());
    EXPECT_NE(readFile(message->lastWrittenFile()).find("See you"), std::string::npos);

    // A missing body gives an empty message, and cancelling a text message closes it without any
    // sheet, unlike mail.
    presenter()->codeDetailViewModalMessageViewRequested(nullptr, std::string("555"), std::nullopt);
    settle();
    auto empty = presented<ui::MessageComposeViewController>();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->body(), "");
    ASSERT_TRUE(empty->userCancel().ok);
    settle();

    ui::MessageComposeViewController::setCanSendText(false);
    presenter()->codeDetailViewModalMessageViewRequested(nullptr, std::string("555"), std::string("x"));
    // There is no settle() before this check, so the alert is already showing when the request
    // returns.
    EXPECT_TRUE(driver.isShowing("Your device cannot send text messages."));
}

TEST_F(PhonePresenterTest, AComposerIsClosedAndOnlyAFailedSendingIsReported) {
    struct Case {
        bool mail;
        // Both result enums are stored as int so that mail and message cases fit in one table;
        // each is cast back to its own enum before use.
        int result;           // MailComposeResult or MessageComposeResult
        const char* message;  // "" = no alert
    };
    const Case cases[] = {
        {true, static_cast<int>(ui::MailComposeResult::Saved), ""},
        {true, static_cast<int>(ui::MailComposeResult::Sent), ""},
        {true, static_cast<int>(ui::MailComposeResult::Failed), "Please check your email account settings."},
        {false, static_cast<int>(ui::MessageComposeResult::Cancelled), ""},
        {false, static_cast<int>(ui::MessageComposeResult::Failed), "Text message could not be sent."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mail << " " << c.result);
        if (c.mail)
            presenter()->codeDetailViewModalMailViewRequested(nullptr, std::string("a@example.com"), std::nullopt,
                                                              std::string("b"));
        else
            presenter()->codeDetailViewModalMessageViewRequested(nullptr, std::string("5551234"), std::string("b"));
        settle();
        auto shown = host->modalViewController();
        ASSERT_TRUE(shown);
        // The finish callbacks are called on the composer's delegate directly, bypassing the
        // simulated buttons, so every result can be reached, Failed included.
        if (auto mail = std::dynamic_pointer_cast<ui::MailComposeViewController>(shown)) {
            ASSERT_TRUE(mail->mailComposeDelegate());
            mail->mailComposeDelegate()->mailComposeControllerDidFinish(
                *mail, static_cast<ui::MailComposeResult>(c.result), "");
        } else {
            auto message = std::dynamic_pointer_cast<ui::MessageComposeViewController>(shown);
            ASSERT_TRUE(message);
            ASSERT_TRUE(message->messageComposeDelegate());
            message->messageComposeDelegate()->messageComposeViewControllerDidFinish(
                *message, static_cast<ui::MessageComposeResult>(c.result));
        }
        settle();
        EXPECT_FALSE(host->modalViewController());
        auto alert = window->visibleAlert();
        // An empty message string means no alert. Saved, Sent and Cancelled close the composer
        // quietly; only Failed adds "Sending Failed" with a text that depends on the composer.
        if (*c.message) {
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title(), "Sending Failed");
            EXPECT_EQ(alert->message(), c.message);
            // The alert is dismissed so that the next case starts with no alert showing.
            ASSERT_TRUE(driver.dismissAlert("OK"));
        } else {
            EXPECT_FALSE(alert);
        }
    }
}

TEST_F(PhonePresenterTest, ContactCardIsShownAndCanBeAdded) {
    auto d = showResult(makeResult(CodeContentType::PhoneCall, {"Phone Call", "Number"},
                                   {"TEL:5551234567", "5551234567"}, {{"Add", CAC::AddToAddressBook}}));
    tapAction(*d, "Add");
    EXPECT_TRUE(host->displayingModalView);
    // The card comes wrapped in its own navigation controller, which is presented on the host, so
    // the card is that controller's top screen.
    auto stack = presented<ui::NavigationController>();
    ASSERT_TRUE(stack);
    auto card = std::dynamic_pointer_cast<platform::people::UnknownPersonViewController>(stack->topViewController());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title(), "Contact Card");
    // The card offers adding to the address book but no other actions.
    EXPECT_TRUE(card->allowsAddingToAddressBook());
    EXPECT_FALSE(card->allowsActions());
    EXPECT_TRUE(driver.isShowing("5551234567"));
    EXPECT_TRUE(driver.isShowing("Create New Contact"));

    // Close leaves the card and its modal flag.
    ASSERT_TRUE(driver.tap("Close").ok);
    settle();
    EXPECT_FALSE(host->modalViewController());
    EXPECT_FALSE(host->displayingModalView);

    // A contact added from the card closes it.
    tapAction(*d, "Add");
    ASSERT_TRUE(driver.tap("Create New Contact").ok);
    settle();
    // A new AddressBook reads what the card saved: one person, whose first phone is the scanned
    // number.
    platform::people::AddressBook book;
    ASSERT_EQ(book.personCount(), 1u);
    EXPECT_EQ(book.people()[0]->phones.at(0).value, "5551234567");
    EXPECT_FALSE(host->modalViewController());
}

TEST_F(PhonePresenterTest, DecryptedTextGoesBackToTheHostInPlaceOfTheDetailScreen) {
    // The text is encrypted with the key "key", and the optional is dereferenced directly, so the
    // test relies on encryption succeeding.
    const std::string cipher = *TesmoraCrypt::desEncryptStringToBase64String("TEL:+15551234567", "key");
    auto d = showResult(makeResult(CodeContentType::EncryptedText, {"Encrypted Text", "Text"},
                                   {"ENC:" + cipher, cipher}, {{"Decrypt", CAC::Decrypt}}));
    tapAction(*d, "Decrypt");
    // The key is typed into the detail screen's field before the alert's OK is pressed, since OK
    // is what starts the decryption.
    d->encryptionKeyTextField()->setText("key");
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    settle();
    EXPECT_EQ(host->decrypted, std::vector<std::string>{"TEL:+15551234567"});
    // The old detail screen is gone; the host's new result shows the phone call.
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto shown = std::dynamic_pointer_cast<CodeDetailViewController>(nav->topViewController());
    ASSERT_TRUE(shown);
    EXPECT_NE(shown, d);
    EXPECT_EQ(shown->codeType(), CodeContentType::PhoneCall);
}

TEST_F(PhonePresenterTest, AContactCardResultOpensThePersonScreen) {
    // The result is shown through the navigator rather than showResult(), because its cast to a
    // detail screen would give null for a person screen.
    navigator.showParseResult(*host, CodeParser().initParseCode("MECARD:N:Doe,Jane;TEL:5551234;;", false), {});
    settle();
    auto person = std::dynamic_pointer_cast<platform::people::UnknownPersonViewController>(nav->topViewController());
    ASSERT_TRUE(person);
    EXPECT_TRUE(driver.isShowing("Jane"));
    EXPECT_TRUE(driver.isShowing("5551234"));
}

TEST_F(PhonePresenterTest, TheBrowserGetsTheRequestAndCloses) {
    // The last list becomes the browser's action sheet entries; the browser receives the type, all
    // values and the sheet unchanged.
    auto d = showResult(makeResult(CodeContentType::Bookmark, {"Bookmark", "Title", "URL"},
                                   {"MEBKM:..", "T", "http://b.example/"}, {{"View", CAC::ViewInApp}}, {},
                                   {"Open in Safari", "Send by Email"}));
    tapAction(*d, "View");
    auto browser = presented<TesmoraWebViewController_iPhone>();
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->codeType(), CodeContentType::Bookmark);
    EXPECT_EQ(browser->codeValues(), (std::vector<std::string>{"MEBKM:..", "T", "http://b.example/"}));
    EXPECT_EQ(browser->codeActionSheet(), (std::vector<std::string>{"Open in Safari", "Send by Email"}));
    EXPECT_FALSE(browser->isIPad());
    EXPECT_EQ(browser->delegate(), presenter());
    EXPECT_FALSE(host->displayingModalView);
    EXPECT_TRUE(driver.isShowing("http://b.example/"));
    EXPECT_TRUE(presenter()->implementsExternalURLCallRequested());
    // Tests reach no host but this machine: the page fails, and the browser stays after the alert.
    EXPECT_TRUE(driver.isShowing("The Internet connection appears to be offline."));
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    settle();
    // The indicator is turned on first so the test can see Close turn it off.
    platform::Application::shared().setNetworkActivityIndicatorVisible(true);
    ASSERT_TRUE(driver.tap("Close").ok);
    settle();
    EXPECT_FALSE(host->modalViewController());
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());

    // Another application's address: the browser closes at once, then the address opens.
    tapAction(*d, "View");
    // There is no settle() before the checks: the browser is already gone when the call returns,
    // and only this address is in opened(), so the failed page itself was never handed outward.
    presenter()->tesmoraWebViewExternalURLCallRequested("http://other.example/");
    EXPECT_FALSE(host->modalViewController());
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], "http://other.example/");
}

TEST_F(PhonePresenterTest, GeneratorGetsTheHostsCode) {
    auto d = showResult(makeResult(CodeContentType::URL, {"URL"}, {"http://a.example"}, {{"QR", CAC::DisplayQRCode}}));
    // Set after the detail screen is shown but before the tap; the generator shows exactly this
    // text.
    host->rawCode = "http://a.example";
    tapAction(*d, "QR");
    auto generator = presented<CodeGeneratorViewController_iPhone>();
    ASSERT_TRUE(generator);
    EXPECT_EQ(generator->code(), "http://a.example");
    EXPECT_FALSE(host->displayingModalView);
    ASSERT_TRUE(driver.tap("Close").ok);
    settle();
    EXPECT_FALSE(host->modalViewController());
}

TEST_F(PhonePresenterTest, NothingHappensOnceTheHostIsGone) {
    auto presenterOfGoneHost = presenter();
    // The window, the navigation stack and the test's host pointer all let go of the host; the
    // presenter kept here does not keep it alive, as screen() returning null shows.
    window->setRootViewController(nullptr);
    nav.reset();
    host.reset();
    settle();
    EXPECT_FALSE(presenterOfGoneHost->screen());
    // None of these calls has an expectation: the test passes if each one does nothing and does
    // not crash.
    presenterOfGoneHost->codeDetailViewModalMailViewRequested(nullptr, std::string("a@x.example"), std::nullopt,
                                                              std::nullopt);
    presenterOfGoneHost->codeDetailViewParseCodeRequested(nullptr, "TEXT");
    presenterOfGoneHost->codeDetailViewGeneratorViewRequested();
    presenterOfGoneHost->dismissContactModalView();
}

}  // namespace
}  // namespace tesmora::test
