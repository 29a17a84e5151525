// The help page and the information screens: the link commands by the first four characters of
// an address, local pages with back and forward, the feedback mail, the social pages, and the
// in-app browser for every other link (on the tablet through the main screen, which then closes
// the information pop-over).
#include <gtest/gtest.h>

#include "core/Keys.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MailCompose.h"
#include "settings/HelpPage.h"
#include "settings/InfoViewController_iPad.h"
#include "settings/InfoViewController_iPhone.h"
#include "tests/support/screens/RecordingNavigator.h"
#include "tests/support/screens/ScreenTest.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
using platform::UserDefaults;

// The test's cases show that only the first four characters are compared, case-sensitively:
// "mailto:" counts as the mail command because it starts with "mail", "twtr" with nothing after it
// is still the Twitter command, "MAIL:" and "Gofb:" fall through to the browser, and any address
// shorter than four characters, the empty one included, is an ordinary link.
TEST(HelpLinkCommandTest, TheFirstFourCharactersDecideExactly) {
    struct Case {
        const char* address;
        HelpLinkCommand command;
    };
    const Case cases[] = {
        {"file:///resources/HelpHtml/scanning.html", HelpLinkCommand::LocalPage},
        {"mail:feedback", HelpLinkCommand::FeedbackMail},
        {"mailto:someone@example.com", HelpLinkCommand::FeedbackMail},  // the rest is not looked at
        {"gofb:page", HelpLinkCommand::GoToFacebook},
        {"twtr:profile", HelpLinkCommand::GoToTwitter},
        {"twtrx", HelpLinkCommand::GoToTwitter},
        {"twtr", HelpLinkCommand::GoToTwitter},
        {"MAIL:feedback", HelpLinkCommand::Browser},  // capitals are no command
        {"Gofb:page", HelpLinkCommand::Browser},
        {"https://tesmora.example/", HelpLinkCommand::Browser},
        {"about:blank", HelpLinkCommand::Browser},
        // Shorter than a command: ordinary links.
        {"twt", HelpLinkCommand::Browser},
        {"fil", HelpLinkCommand::Browser},
        {"", HelpLinkCommand::Browser},
    };
    // Streaming the address into the failure message names the row that broke, since the loop
    // itself gives no other clue.
    for (const auto& c : cases) EXPECT_EQ(helpLinkCommand(c.address), c.command) << c.address;
}

// Screens shown on the phone, with two defaults registered before each test: the app version and
// the feedback address that the mail's subject and recipient are built from.
class InfoScreenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        UserDefaults::standard().registerDefaults({{kTesmoraVersionKey, platform::Value("0.1.0")},
                                                   {kFeedbackAddressKey, platform::Value("fb@tesmora.example")}});
    }
    void TearDown() override {
        // setCanSendMail is set on the class, not on one composer, so a test that switches it off
        // would leave later tests without mail unless it is switched back on here.
        ui::MailComposeViewController::setCanSendMail(true);
        ScreenTest::TearDown();
    }
    // The number of the page's link with the text.
    static int linkNumber(const ui::WebView& web, const std::string& text) {
        // Walks the page's links in order and returns the number of the first one whose text
        // matches exactly; with no match the result is 0.
        for (const auto& link : web.page()->links)
            if (link.text == text) return link.number;
        return 0;
    }
    std::string alertText() const {
        // Gives an empty string when there is no window or no alert showing; otherwise title and
        // message are joined with " / " so one comparison checks both.
        auto alert = window ? window->visibleAlert() : nullptr;
        return alert ? alert->title() + " / " + alert->message() : std::string();
    }

    // Records the Facebook, Twitter and browser requests that the screens make, so the tests can
    // count them instead of opening anything.
    std::shared_ptr<RecordingNavigator> navigator = std::make_shared<RecordingNavigator>();
};

TEST_F(InfoScreenTest, TheHelpPageLoadsBehindItsLoadingViewAndLocalPagesKeepAHistory) {
    auto info = std::make_shared<InfoViewController_iPhone>(navigator);
    showInNavigation(info);
    auto web = info->theWebView();
    ASSERT_TRUE(web && web->page());
    EXPECT_EQ(web->title(), "Tesmora Help");
    EXPECT_EQ(web->request()->url, helpPageAddress());
    // Local files come from the help's own folder only.
    EXPECT_EQ(web->fileRoot(), helpPageFile().parent_path());
    // A hidden loading view and a stopped indicator show that the page had finished loading once
    // showInNavigation returned.
    EXPECT_EQ(info->loadingView()->alpha(), 0);
    EXPECT_FALSE(info->loadingIndicator()->isAnimating());
    EXPECT_FALSE(info->backButton()->isEnabled());
    EXPECT_FALSE(info->forwardButton()->isEnabled());

    // Following one local page enables Back only; going back reverses the two buttons; Forward
    // then returns to the same page, which shows the history is kept in both directions.
    ASSERT_TRUE(driver.tap("Scanning codes"));
    settle();
    EXPECT_EQ(web->title(), "Scanning codes");
    EXPECT_TRUE(info->backButton()->isEnabled());
    EXPECT_FALSE(info->forwardButton()->isEnabled());
    ASSERT_TRUE(driver.tap("Back"));
    settle();
    EXPECT_EQ(web->title(), "Tesmora Help");
    EXPECT_FALSE(info->backButton()->isEnabled());
    EXPECT_TRUE(info->forwardButton()->isEnabled());
    ASSERT_TRUE(driver.tap("Forward"));
    settle();
    EXPECT_EQ(web->title(), "Scanning codes");
}

TEST_F(InfoScreenTest, TheMailCommandComposesTheFeedbackMailAndThePageStays) {
    auto info = std::make_shared<InfoViewController_iPhone>(navigator);
    showInNavigation(info);
    ASSERT_TRUE(driver.tap("Send us your feedback"));
    settle();
    auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(info->modalViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->toRecipients(), std::vector<std::string>{"fb@tesmora.example"});
    // The subject joins the product name, the version registered in SetUp and the device part,
    // which reads "iPhone" here and "iPad" in the tablet test.
    EXPECT_EQ(composer->subject(), "Tesmora Pro/0.1.0 (iPhone/5.1) Feedback");
    EXPECT_EQ(composer->messageBody(), "");
    ASSERT_TRUE(composer->navigationBar()->tintColor());
    EXPECT_EQ(*composer->navigationBar()->tintColor(), (platform::Color{0.0588, 0.2235, 0.3725, 1.0}));
    // The English reminder shows while the composer is up, and the help page underneath stays
    // where it was.
    EXPECT_EQ(alertText(), "Info / Please write your feedback email in English.");
    EXPECT_EQ(info->theWebView()->title(), "Tesmora Help");
    ASSERT_TRUE(driver.dismissAlert("OK"));

    // A failed sending says so; the composer goes either way.
    info->mailComposeControllerDidFinish(*composer, ui::MailComposeResult::Failed);
    settle();
    EXPECT_FALSE(info->modalViewController());
    EXPECT_EQ(alertText(), "Sending Failed / Please check your email account settings.");
    ASSERT_TRUE(driver.dismissAlert("OK"));

    // Without a mail account: the warning alone.
    ui::MailComposeViewController::setCanSendMail(false);
    ASSERT_TRUE(driver.tap("Send us your feedback"));
    settle();
    EXPECT_FALSE(info->modalViewController());
    EXPECT_EQ(alertText(),
              "Warning / No email accounts are configured on the device. You can't send email unless "
              "you configure at least one account.");
}

TEST_F(InfoScreenTest, SocialLinksGoToTheirPagesAndOtherLinksToTheBrowser) {
    auto info = std::make_shared<InfoViewController_iPhone>(navigator);
    showInNavigation(info);
    ASSERT_TRUE(driver.tap("Tesmora on Facebook"));
    settle();
    ASSERT_TRUE(driver.tap("Tesmora on Twitter"));
    settle();
    // Each social link was counted exactly once and neither opened a browser.
    EXPECT_EQ(navigator->facebookPageRequests, 1);
    EXPECT_EQ(navigator->twitterProfileRequests, 1);
    EXPECT_TRUE(navigator->browsers.empty());

    ASSERT_TRUE(driver.tap("The Tesmora web site"));
    settle();
    ASSERT_EQ(navigator->browsers.size(), 1u);
    // The web site link becomes a browser request that carries the address as a URL-type code with
    // a single "Open in Safari" action.
    EXPECT_EQ(navigator->browsers[0].codeType, CodeContentType::URL);
    EXPECT_EQ(navigator->browsers[0].codeValues, std::vector<std::string>{"https://tesmora.example/"});
    EXPECT_EQ(navigator->browsers[0].codeActionSheet, std::vector<std::string>{"Open in Safari"});
    EXPECT_TRUE(info->modalViewController());  // over the information screen
    // The help page itself did not move.
    EXPECT_EQ(info->theWebView()->title(), "Tesmora Help");
    // canGoBack staying false shows that the external link was not loaded into the help web view
    // itself.
    EXPECT_FALSE(info->theWebView()->canGoBack());
}

// The tablet's main screen as the host of the information pop-over.
class MainScreenHost : public ui::ViewController,
                       public PresentingScreen,
                       public InfoScreenHost,
                       public ui::MailComposeViewControllerDelegate {
public:
    // The host presents from itself, so the composer and the browser end up as its own modal
    // controllers.
    PresentingScreen& presentingScreen() override { return *this; }
    std::shared_ptr<ui::ViewController> presentingViewController() override { return shared_from_this(); }
    void setDisplayingModalView(bool displaying) override { displayingModalView = displaying; }
    // These two overrides exist only to satisfy PresentingScreen; the tests never rely on them.
    void parseDecryptedText(const std::string&) override {}
    std::string codeForGenerator() const override { return {}; }
    // Counts how often the information screen reports to the host; the tablet test checks this
    // count after each command.
    void infoTapped() override { ++infoTaps; }
    std::shared_ptr<ui::MailComposeViewControllerDelegate> infoMailComposeDelegate() override {
        // Returns the host itself, so the test can compare the composer's delegate with this very
        // object.
        return std::dynamic_pointer_cast<ui::MailComposeViewControllerDelegate>(shared_from_this());
    }
    void mailComposeControllerDidFinish(ui::MailComposeViewController&, ui::MailComposeResult,
                                        const std::string&) override {
        // Counting finished mails shows whether the composer's result reached the host rather than
        // the information screen.
        ++mailEnds;
    }
    int infoTaps = 0;
    int mailEnds = 0;
    bool displayingModalView = false;
};

class TabletInfoScreenTest : public InfoScreenTest {
protected:
    // Switches the inherited fixture to tablet behaviour, which selects the iPad path in the code
    // under test.
    bool tablet() const override { return true; }
};

TEST_F(TabletInfoScreenTest, TheMainScreenPresentsTheMailAndTheBrowserThenClosesThePopOver) {
    auto host = std::make_shared<MainScreenHost>();
    show(host);
    auto info = std::make_shared<InfoViewController_iPad>(navigator);
    info->setDelegate(host);
    // Requesting view() and then settling lets the help page load even though the pop-over is
    // never put on screen; the links are then followed on the web view directly, found by their
    // text.
    info->view();
    settle();
    auto web = info->theWebView();
    ASSERT_TRUE(web->page());
    EXPECT_EQ(web->title(), "Tesmora Help");

    ASSERT_TRUE(web->followLink(linkNumber(*web, "Send us your feedback")));
    settle();
    // On the tablet the composer is presented by the host as a form sheet, not by the information
    // screen.
    auto composer = std::dynamic_pointer_cast<ui::MailComposeViewController>(host->modalViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(composer->mailComposeDelegate(), host->infoMailComposeDelegate());
    EXPECT_EQ(composer->subject(), "Tesmora Pro/0.1.0 (iPad/5.1) Feedback");
    EXPECT_EQ(host->infoTaps, 1);
    EXPECT_EQ(alertText(), "Info / Please write your feedback email in English.");
    ASSERT_TRUE(driver.dismissAlert("OK"));
    // userSend ends the mail through the host's delegate; the host then has to dismiss the
    // composer itself before the next link is followed.
    ASSERT_TRUE(composer->userSend());
    EXPECT_EQ(host->mailEnds, 1);
    host->dismissModalViewControllerAnimated(false);
    settle();

    ASSERT_TRUE(web->followLink(linkNumber(*web, "The Tesmora web site")));
    settle();
    ASSERT_EQ(navigator->browsers.size(), 1u);
    EXPECT_EQ(navigator->browsers[0].codeValues, std::vector<std::string>{"https://tesmora.example/"});
    EXPECT_EQ(navigator->browsers[0].codeActionSheet, std::vector<std::string>{"Open in Safari"});
    EXPECT_TRUE(host->modalViewController());
    // The browser link reported to the host a second time, and the browser now hangs over the
    // host.
    EXPECT_EQ(host->infoTaps, 2);

    // The social pages are the delegate's; the pop-over stays.
    ASSERT_TRUE(web->followLink(linkNumber(*web, "Tesmora on Twitter")));
    settle();
    EXPECT_EQ(navigator->twitterProfileRequests, 1);
    // The Twitter link leaves the count at 2 because social pages do not involve the host, and the
    // help page keeps its title.
    EXPECT_EQ(host->infoTaps, 2);
    EXPECT_EQ(web->title(), "Tesmora Help");
}

TEST_F(TabletInfoScreenTest, WithoutAMailAccountOnlyTheWarningShows) {
    auto host = std::make_shared<MainScreenHost>();
    show(host);
    auto info = std::make_shared<InfoViewController_iPad>(navigator);
    info->setDelegate(host);
    info->view();
    settle();
    ui::MailComposeViewController::setCanSendMail(false);
    ASSERT_TRUE(info->theWebView()->followLink(linkNumber(*info->theWebView(), "Send us your feedback")));
    settle();
    EXPECT_FALSE(host->modalViewController());
    // Zero taps show that the host was never told about the mail command when no account exists.
    EXPECT_EQ(host->infoTaps, 0);
    // rfind with a start position of 0 checks only whether the text begins with "Warning / ", so
    // the rest of the message is not compared.
    EXPECT_EQ(alertText().rfind("Warning / ", 0), 0u);
}

}  // namespace
}  // namespace tesmora::test
