// The tablet main screen's answers to its panes, through a host that records what only the main
// screen does: the composers as form sheets (one recipient rule, one set of alerts with the
// phone), the browser full screen and its two ways out, the contact card's second-level pane, the
// decrypted and created texts through the parse operation (the created one without scan-and-go,
// after the editor's sheet), the generator's rectangle and full-screen code, the contact panes'
// answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "detail/BrowserPresentation.h"
#include "detail/TesmoraWebViewController_iPad.h"
#include "platform/foundation/Application.h"
#include "platform/media/Image.h"
#include "platform/people/Person.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/Window.h"
#include "tablet/TabletHandOffs.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
namespace people = platform::people;

// The main screen as the hand-offs see it; `log` keeps the order of what it was asked.
class RecordingMainHost : public ui::ViewController, public PresentingScreen, public TabletHandOffHost {
public:
    // Entries arrive only from handOffParse and closeHistorySideSwipe, in call order; tests
    // compare the whole vector, so both order and count matter.
    std::vector<std::string> log;
    // Set only through setDisplayingModalView; the composer test expects true once a composer is
    // up, and the cannot-send test expects it to stay false.
    bool displayingModalView = false;
    // Read when a parse is logged, so the entry shows whether setNoScanAndGo(true) came before the
    // parse; tests reset it to false before each round.
    bool noScanAndGo = false;
    // Holds the last rectangle the generator pane reported, with no change to its numbers.
    platform::Rect codeRect;
    // The last image asked for full screen; tests compare it by pointer, as shared_ptr equality
    // does.
    std::shared_ptr<platform::Image> fullScreenImage;
    // One entry per contact pane request, in order, so a second request shows up as a second
    // entry.
    std::vector<std::shared_ptr<people::Person>> contactPanes;
    // Requests are only stored here, never presented; the browser test presents the last one
    // itself, as the navigator would.
    std::vector<BrowserRequest> browsers;

    // PresentingScreen
    std::shared_ptr<ui::ViewController> presentingViewController() override { return shared_from_this(); }
    void setDisplayingModalView(bool d) override { displayingModalView = d; }
    // Deliberately empty: a decrypted text is expected to arrive through handOffParse, where it
    // leaves a log entry.
    void parseDecryptedText(const std::string&) override {}
    std::string codeForGenerator() const override { return {}; }
    // TabletHandOffHost
    PresentingScreen& handOffScreen() override { return *this; }
    // Builds one log line per parse. For example, scanned false, noScanAndGo true and no modal up
    // gives "parse created Text (no scan-and-go)". The " over a modal screen" suffix lets a test
    // prove the sheet was gone before parsing.
    void handOffParse(const std::string& text, bool scanned) override {
        log.push_back(std::string(scanned ? "parse scanned " : "parse created ") + text +
                      (noScanAndGo ? " (no scan-and-go)" : "") + (modalViewController() ? " over a modal screen" : ""));
    }
    void setNoScanAndGo(bool v) override { noScanAndGo = v; }
    void setCodeRect(const platform::Rect& r) override { codeRect = r; }
    void showFullScreenCode(const std::shared_ptr<platform::Image>& image) override { fullScreenImage = image; }
    void showContactPane(const std::shared_ptr<people::Person>& person) override { contactPanes.push_back(person); }
    void closeHistorySideSwipe() override { log.push_back("side swipe closed"); }
    // Records the request and presents nothing, so right after the hand-off no modal is up.
    void showBrowser(const BrowserRequest& request) override { browsers.push_back(request); }
    // Accepts every orientation, so rotation never blocks a presentation in these tests.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const override { return true; }
};

class TabletHandOffsTest : public ScreenTest {
protected:
    // Overrides ScreenTest's switch to true for every test in this fixture.
    bool tablet() const override { return true; }
    void SetUp() override {
        ScreenTest::SetUp();
        host = std::make_shared<RecordingMainHost>();
        // The hand-offs are built on the host, so all their answers reach RecordingMainHost.
        handOffs = std::make_shared<TabletHandOffs>(host);
        show(host);
        // Both composers start able to send; the cannot-send test turns this off inside its own
        // loop.
        ui::MailComposeViewController::setCanSendMail(true);
        ui::MessageComposeViewController::setCanSendText(true);
    }
    void TearDown() override {
        // The hand-offs are dropped before the host they were built on, then the base tears down.
        handOffs.reset();
        host.reset();
        ScreenTest::TearDown();
    }
    // Joins title and message as "title / message"; an empty string means no alert is showing.
    std::string alertText() const {
        auto alert = window->visibleAlert();
        return alert ? alert->title() + " / " + alert->message() : std::string();
    }
    // A modal screen on the main screen, as the Create pane's editor is.
    void presentSheet() {
        auto sheet = std::make_shared<ui::ViewController>();
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        // Animated presentation; settle() lets it finish before the caller acts on the sheet.
        ASSERT_TRUE(host->presentModalViewController(sheet, true));
        settle();
    }

    std::shared_ptr<RecordingMainHost> host;
    std::shared_ptr<TabletHandOffs> handOffs;
};

TEST_F(TabletHandOffsTest, ComposersAreFormSheetsOnTheMainScreenWithThePhonesRulesAndAlerts) {
    handOffs->codeDetailViewModalExtendedMailViewRequested(nullptr, "a@x.example,b@x.example;; c@x.example",
                                                           "d@x.example", "Hi", "Body");
    settle();
    auto mail = std::dynamic_pointer_cast<ui::MailComposeViewController>(host->modalViewController());
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(mail->navigationBar()->tintColor(), std::optional<platform::Color>(kSystemScreenBarTint));
    EXPECT_EQ(mail->toRecipients(), (std::vector<std::string>{"a@x.example", "b@x.example", "c@x.example"}));
    EXPECT_EQ(mail->ccRecipients(), std::vector<std::string>{"d@x.example"});
    EXPECT_EQ(mail->subject(), "Hi");
    EXPECT_EQ(mail->messageBody(), "Body");
    // The hand-off reports the modal to the host once the composer is shown.
    EXPECT_TRUE(host->displayingModalView);
    // A failed sending is told, as on the phone; the composer goes.
    ASSERT_TRUE(mail->mailComposeDelegate());
    // A failed result must both remove the composer and raise the alert checked two lines down.
    mail->mailComposeDelegate()->mailComposeControllerDidFinish(*mail, ui::MailComposeResult::Failed, "");
    settle();
    EXPECT_FALSE(host->modalViewController());
    EXPECT_EQ(alertText(), "Sending Failed / Please check your email account settings.");
    // The alert is cleared so the cancel case below can expect no alert at all.
    ASSERT_TRUE(driver.dismissAlert("OK"));

    // An empty recipient string yields no recipients rather than one empty address.
    handOffs->codeDetailViewModalMailViewRequested(nullptr, "", "Subject", std::nullopt);
    settle();
    mail = std::dynamic_pointer_cast<ui::MailComposeViewController>(host->modalViewController());
    ASSERT_TRUE(mail);
    EXPECT_TRUE(mail->toRecipients().empty());
    // Cancelling removes the composer and, unlike failure, leaves no alert.
    mail->mailComposeDelegate()->mailComposeControllerDidFinish(*mail, ui::MailComposeResult::Cancelled, "");
    settle();
    EXPECT_FALSE(host->modalViewController());
    EXPECT_EQ(alertText(), "");

    // Recipients split on both ';' and spaces, so "555 0100;555 0101" becomes four entries.
    handOffs->codeDetailViewModalMessageViewRequested(nullptr, "555 0100;555 0101", std::nullopt);
    settle();
    auto message = std::dynamic_pointer_cast<ui::MessageComposeViewController>(host->modalViewController());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(message->navigationBar()->tintColor(), std::optional<platform::Color>(kSystemScreenBarTint));
    EXPECT_EQ(message->recipients(), (std::vector<std::string>{"555", "0100", "555", "0101"}));
    EXPECT_EQ(message->body(), "");
    // A user send ends the composer on its own; the check after settle() confirms it is gone.
    ASSERT_TRUE(message->userSend());
    settle();
    EXPECT_FALSE(host->modalViewController());
}

TEST_F(TabletHandOffsTest, ADeviceThatCannotSendGetsTheWarningAndNoComposer) {
    struct Case {
        const char* what;
        std::string alert;
    };
    for (const Case& c : {Case{"mail",
                               "Warning / No email accounts are configured on the device. You can't send "
                               "email unless you configure at least one account."},
                          Case{"message", "Warning / Your device cannot send text messages."}}) {
        SCOPED_TRACE(c.what);
        // Switched off in every round because SetUp turned both on.
        ui::MailComposeViewController::setCanSendMail(false);
        ui::MessageComposeViewController::setCanSendText(false);
        // Cleared first so the check below proves the refused hand-off never set it.
        host->displayingModalView = false;
        if (std::string(c.what) == "mail")
            handOffs->codeDetailViewModalMailViewRequested(nullptr, "a@x.example", "S", "B");
        else
            handOffs->codeDetailViewModalMessageViewRequested(nullptr, "555", "B");
        settle();
        EXPECT_FALSE(host->modalViewController());
        EXPECT_FALSE(host->displayingModalView);
        EXPECT_EQ(alertText(), c.alert);
        // Dismissed so the next round's alert check sees only its own alert.
        ASSERT_TRUE(driver.dismissAlert("OK"));
    }
}

// The main screen has the navigator present the browser (with the services it shares through);
// the browser answers the hand-offs, which close it or hand its address out.
TEST_F(TabletHandOffsTest, TheBrowserGoesToTheMainScreenAndClosesOrHandsItsAddressOut) {
    auto& application = platform::Application::shared();
    // Only recorded here: the host gets one request carrying the type, values and action sheet
    // unchanged.
    handOffs->codeDetailViewModalWebViewRequested(nullptr, CodeContentType::Location, {"Pier", "1", "2"}, {"Map"});
    ASSERT_EQ(host->browsers.size(), 1u);
    EXPECT_EQ(host->browsers[0].codeType, CodeContentType::Location);
    EXPECT_EQ(host->browsers[0].codeValues, (std::vector<std::string>{"Pier", "1", "2"}));
    EXPECT_EQ(host->browsers[0].codeActionSheet, std::optional(std::vector<std::string>{"Map"}));
    // As the navigator presents it.
    auto presentAsTheNavigatorDoes = [&] {
        // The hand-offs are passed in, so the browser's answers go back to them as the navigator's
        // would.
        ASSERT_TRUE(presentBrowser({host, true, true, false, nullptr}, host->browsers.back(), handOffs, nullptr));
        settle();
    };
    presentAsTheNavigatorDoes();
    auto browser = std::dynamic_pointer_cast<TesmoraWebViewController_iPad>(host->modalViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    // Closing through the hand-offs removes the full-screen browser and leaves the network
    // activity indicator off.
    handOffs->dismissContactModalView();
    settle();
    EXPECT_FALSE(host->modalViewController());
    EXPECT_FALSE(application.isNetworkActivityIndicatorVisible());

    // An address of another program's scheme: the browser goes at once, then the address leaves.
    presentAsTheNavigatorDoes();
    ASSERT_TRUE(host->modalViewController());
    // Cleared so the check below sees only the URL from this call.
    application.clearOpenedURLs();
    handOffs->tesmoraWebViewExternalURLCallRequested("mailto:ann@x.example");
    // Checked with no settle(): the browser is gone at once, before the address is opened.
    EXPECT_FALSE(host->modalViewController());
    EXPECT_EQ(application.openedURLs(), std::vector<std::string>{"mailto:ann@x.example"});
}

TEST_F(TabletHandOffsTest, TheDetailPanesOtherRequestsGoToTheMainScreen) {
    auto person = std::make_shared<people::Person>();
    person->firstName = "Ann";
    // The contact goes to the host's pane list and opens no modal.
    handOffs->codeDetailViewModalContactViewRequested(nullptr, person);
    ASSERT_EQ(host->contactPanes.size(), 1u);
    EXPECT_EQ(host->contactPanes[0], person);
    EXPECT_FALSE(host->modalViewController());

    // A decrypted text is parsed as a scanned code; the generator is always shown already.
    handOffs->codeDetailViewParseCodeRequested(nullptr, "plain text");
    // Asking for the generator logs nothing and presents nothing.
    handOffs->codeDetailViewGeneratorViewRequested();
    settle();
    EXPECT_EQ(host->log, std::vector<std::string>{"parse scanned plain text"});
    EXPECT_FALSE(host->modalViewController());

    // The generator pane's rectangle and its full-screen code.
    handOffs->codeGeneratorSetCodeDisplayRect(platform::Rect(84, 120, 600, 600));
    EXPECT_EQ(host->codeRect, platform::Rect(84, 120, 600, 600));
    auto image = platform::Image::create(10, 10, platform::PixelFormat::RGBA32);
    handOffs->codeGeneratorFullScreenCodeViewRequestedWithCopyOfImage(image);
    EXPECT_EQ(host->fullScreenImage, image);
}

TEST_F(TabletHandOffsTest, ACreatedCodeClosesTheSideSwipeAndTheSheetThenIsParsedWithoutScanAndGo) {
    for (int refusals : {0, 1}) {
        SCOPED_TRACE(refusals ? "the animated dismissal refused" : "as usual");
        host->log.clear();
        // Reset because the previous round's created code left it true.
        host->noScanAndGo = false;
        presentSheet();
        // With 1, the next dismissal is refused; the sheet must still be gone afterwards.
        ui::ViewController::failNextDismissalsForTesting(refusals);
        handOffs->createView_iPadCreateCodeWithString("http://example.com/");
        settle();
        EXPECT_FALSE(host->modalViewController());
        // Side swipe first, then the parse, with no " over a modal screen" suffix, so the sheet
        // was closed before parsing.
        EXPECT_EQ(host->log, (std::vector<std::string>{"side swipe closed",
                                                       "parse created http://example.com/ (no scan-and-go)"}));
    }
    // Without a sheet the code is parsed all the same.
    host->log.clear();
    handOffs->createView_iPadCreateCodeWithString("Text");
    // Checked without settle(): with no sheet the parse happens during the call. Only the last
    // entry is compared.
    EXPECT_EQ(host->log.back(), "parse created Text (no scan-and-go)");
}

TEST_F(TabletHandOffsTest, AContactAddedFromAPaneClosesTheModalScreenAndFieldsDoTheirAction) {
    presentSheet();
    auto delegate = handOffs->personScreenDelegate();
    auto screen = std::make_shared<people::UnknownPersonViewController>();
    // Returning true lets the phone field's default action run.
    EXPECT_TRUE(delegate->unknownPersonViewControllerShouldPerformDefaultAction(*screen, nullptr, "phone", 0));
    // A contact resolved from a pane closes whatever modal is open.
    delegate->unknownPersonViewControllerDidResolveToPerson(*screen, std::make_shared<people::Person>());
    settle();
    EXPECT_FALSE(host->modalViewController());
    // Nothing open: nothing happens.
    delegate->unknownPersonViewControllerDidResolveToPerson(*screen, nullptr);
    settle();
    EXPECT_FALSE(host->modalViewController());
}

}  // namespace
}  // namespace tesmora::test
