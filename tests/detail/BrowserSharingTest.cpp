// The browser's action sheet: which entries it shows, opening outside, mailing the link, and the
// Facebook and tweet paths — not set up by default, and with sharing services plugged in.
#include "tests/detail/BrowserTestSupport.h"

#include "core/Keys.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/MailCompose.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;

// The four sheet titles most tests open with; the sheet lists them in this order and adds Cancel
// after them.
const std::vector<std::string> kFourTitles = {"Open in Safari", "Send by Email", "Share on Facebook",
                                              "Share on Twitter"};

// Sharing services whose composers are plain screens and whose shortener answers as told.
class FakeSharing : public BrowserSharingServices {
public:
    // Records every link it is asked to shorten and returns answer unchanged, so with answer left
    // empty the browser gets no short link.
    std::optional<std::string> shortenLink(const std::string& longLink) override {
        shortened.push_back(longLink);
        return answer;
    }
    // Both composers report present, so the browser takes the sharing path rather than the "not
    // set up" alert seen in the test without services.
    bool hasFacebookComposer() const override { return true; }
    bool hasTweetComposer() const override { return true; }
    // Logs the message and the layout flag; the returned screen's title "facebook" is how the
    // tests recognise it as the presented modal.
    std::shared_ptr<ui::ViewController> facebookComposer(const std::string& message, bool iPad) override {
        messages.push_back(message);
        lastIPad = iPad;
        auto c = std::make_shared<ui::ViewController>();
        c->setTitle("facebook");
        return c;
    }
    // Like the Facebook composer, but the text goes to tweets, where tests read the whole tweet
    // with any short link and hashtag, and the screen is titled "Twitter".
    std::shared_ptr<ui::ViewController> tweetComposer(const std::string& tweet, bool iPad) override {
        tweets.push_back(tweet);
        lastIPad = iPad;
        auto c = std::make_shared<ui::ViewController>();
        c->setTitle("Twitter");
        return c;
    }
    std::optional<std::string> answer;
    std::vector<std::string> shortened, messages, tweets;
    // Lets the tablet test see which layout the browser passed to the last composer it built.
    bool lastIPad = false;
};

// Adds sheet and mail helpers to the browser fixture; the tablet fixture below derives from it and
// reuses them.
class BrowserSharingTest : public BrowserTest {
protected:
    // Shows the sheet and picks the entry.
    void pick(const std::string& entry) {
        // The sheet must be up before an entry can be chosen; settle lets the chosen action run
        // its queued work before the caller checks anything.
        browser->actionTapped();
        ASSERT_TRUE(window->visibleActionSheet()) << driver.render();
        ASSERT_TRUE(driver.dismissSheet(entry).ok) << driver.render();
        settle();
    }
    // Empty when no sheet is visible, so a comparison with an expected list fails instead of
    // dereferencing nothing.
    std::vector<std::string> sheetButtons() {
        std::vector<std::string> out;
        if (auto s = window->visibleActionSheet())
            for (int i = 0; i < s->numberOfButtons(); ++i) out.push_back(s->buttonTitleAtIndex(i));
        return out;
    }
    // Null whenever the browser has no modal or its modal is another screen, such as a composer
    // from the sharing services.
    std::shared_ptr<ui::MailComposeViewController> mail() const {
        return std::dynamic_pointer_cast<ui::MailComposeViewController>(browser->modalViewController());
    }
};

TEST_F(BrowserSharingTest, TheSheetShowsFourTitlesOrOnlyTheFirst) {
    page("/p", "<title>P</title>");
    // With four titles the sheet shows all of them, then Cancel.
    openURL(fake.url("/p"), kFourTitles);
    browser->actionTapped();
    EXPECT_EQ(sheetButtons(), (std::vector<std::string>{"Open in Safari", "Send by Email", "Share on Facebook",
                                                        "Share on Twitter", "Cancel"}));
    ASSERT_TRUE(driver.dismissSheet("Cancel").ok);
    settle();
    EXPECT_TRUE(browserShown());
    browser->closeTapped();
    settle();

    // Given only two titles, the sheet shows just the first one and Cancel.
    openURL(fake.url("/p"), std::vector<std::string>{"Open in Safari", "Send by Email"});
    browser->actionTapped();
    EXPECT_EQ(sheetButtons(), (std::vector<std::string>{"Open in Safari", "Cancel"}));
    ASSERT_TRUE(driver.dismissSheet("Cancel").ok);
    settle();
    EXPECT_TRUE(browserShown());
    // Cancelling handed no address to another program.
    EXPECT_TRUE(opened().empty());
}

TEST_F(BrowserSharingTest, OpenOutsideClosesTheBrowserThenOpensTheLink) {
    page("/first", "<title>First</title><a href='/second'>Second</a>");
    page("/second", "<title>Second</title>");
    openURL(fake.url("/first"), kFourTitles);
    follow("Second");
    pick("Open in Safari");
    // The browser is gone at once, but the address is opened only after the half-second advance
    // below.
    EXPECT_FALSE(host->modalViewController());
    EXPECT_TRUE(opened().empty());
    advance(0.5);
    // The page the user went to, not the code's address.
    EXPECT_EQ(opened(), std::vector<std::string>{fake.url("/second")});

    // A video opens its own address even after its page loaded.
    platform::Application::shared().clearOpenedURLs();
    page("/watch", "<title>Video</title>");
    // The code's address carries ?v=abc; the loaded page is /watch, yet the address with the query
    // is the one opened.
    open(CodeContentType::YouTubeVideo, {fake.url("/watch") + "?v=abc"}, kFourTitles);
    waitForPage();
    pick("Open in Safari");
    advance(0.5);
    EXPECT_EQ(opened(), std::vector<std::string>{fake.url("/watch") + "?v=abc"});

    // A map opens its maps address.
    platform::Application::shared().clearOpenedURLs();
    // Location values are the geo address, the maps address, latitude, longitude and place name;
    // Open in Maps opens the second.
    open(CodeContentType::Location, {"geo:1,2", "http://maps.example/?q=1,2", "1", "2", "Harbour"},
         std::vector<std::string>{"Open in Maps", "Send by Email", "Share on Facebook", "Share on Twitter"});
    pick("Open in Maps");
    advance(0.5);
    EXPECT_EQ(opened(), std::vector<std::string>{"http://maps.example/?q=1,2"});

    // An address nothing on the device opens: the browser stays and says so, as the detail
    // screen does.
    platform::Application::shared().clearOpenedURLs();
    // frobmaps is never registered, so opening it fails and the alert names the scheme.
    open(CodeContentType::Location, {"geo:1,2", "frobmaps://?q=1,2", "1", "2", "Harbour"},
         std::vector<std::string>{"Open in Maps", "Send by Email", "Share on Facebook", "Share on Twitter"});
    pick("Open in Maps");
    advance(0.5);
    ASSERT_TRUE(alert()) << driver.render();
    EXPECT_EQ(alert()->title(), "Cannot Open");
    EXPECT_EQ(alert()->message(), "No application on this device can open frobmaps: addresses.");
    EXPECT_TRUE(browserShown());
    EXPECT_TRUE(opened().empty());
}

TEST_F(BrowserSharingTest, TheLinkIsMailedWithTheProductPage) {
    // The product page comes from user defaults and ends the mail body after the fixed signature
    // line.
    platform::UserDefaults::standard().setString(kProductPageURLKey, "https://tesmora.example/");
    page("/p", "<title>P</title>");
    openURL(fake.url("/p"), kFourTitles);
    pick("Send by Email");
    ASSERT_TRUE(mail()) << driver.render();
    // Body: the page's address, a blank line, the signature, then the product page; no recipients
    // and an empty subject.
    EXPECT_EQ(mail()->messageBody(),
              fake.url("/p") + "\n\nScanned with Tesmora Pro from a 2D Code.\nhttps://tesmora.example/");
    EXPECT_TRUE(mail()->toRecipients().empty());
    EXPECT_EQ(mail()->subject(), "");
    EXPECT_EQ(mail()->navigationBar()->tintColor(),
              std::optional<platform::Color>(platform::Color{0.0588, 0.2235, 0.3725, 1}));
    // A failure to send: the composer goes and the alert tells; the browser stays.
    browser->mailComposeControllerDidFinish(*mail(), ui::MailComposeResult::Failed);
    settle();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Sending Failed");
    EXPECT_EQ(alert()->message(), "Please check your email account settings.");
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    EXPECT_TRUE(browserShown());
    // The composer was dismissed; only the browser remains.
    EXPECT_FALSE(browser->modalViewController());

    // No mail account: the warning, nothing else.
    ui::MailComposeViewController::setCanSendMail(false);
    pick("Send by Email");
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Warning");
    EXPECT_FALSE(browser->modalViewController());
}

TEST_F(BrowserSharingTest, ADataPageMailsItsLinkAndStays) {
    open(CodeContentType::DataURL, {"data:text/plain,Hello"}, std::vector<std::string>{"Send by Email"});
    waitForPage();
    browser->actionTapped();
    EXPECT_EQ(sheetButtons(), (std::vector<std::string>{"Send by Email", "Cancel"}));
    ASSERT_TRUE(driver.dismissSheet("Send by Email").ok);
    // The composer is presented on the next run loop turn, so it is absent until settle runs.
    EXPECT_FALSE(mail());  // on the next turn of the run loop
    settle();
    ASSERT_TRUE(mail());
    // rfind from position 0 can only match at the start, so this checks that the body begins with
    // the data address and a blank line.
    EXPECT_EQ(mail()->messageBody().rfind("data:text/plain,Hello\n\n", 0), 0u);
    EXPECT_TRUE(browserShown());
    EXPECT_TRUE(opened().empty());
}

TEST_F(BrowserSharingTest, FacebookAndTwitterAreNotSetUpUntilTheirComposersExist) {
    page("/p", "<title>P</title>");
    openURL(fake.url("/p"), kFourTitles);
    // Each entry with the alert message it must raise while no sharing services are set.
    const struct {
        const char* entry;
        const char* message;
    } cases[] = {{"Share on Facebook", "The Facebook service is not set up."},
                 {"Share on Twitter", "The Twitter service is not set up."}};
    for (const auto& c : cases) {
        pick(c.entry);
        ASSERT_TRUE(alert()) << c.entry;
        EXPECT_EQ(alert()->title(), "Error");
        EXPECT_EQ(alert()->message(), c.message);
        ASSERT_TRUE(driver.dismissAlert("OK").ok);
        settle();
        EXPECT_TRUE(browserShown());
        EXPECT_FALSE(browser->modalViewController());
    }
}

TEST_F(BrowserSharingTest, ComposersGetTheLinkAndTheTweetWithAShortenedLink) {
    auto sharing = std::make_shared<FakeSharing>();
    page("/p", "<title>P</title>");
    open(CodeContentType::URL, {fake.url("/p")}, kFourTitles);
    // Services are set after opening but before the page finishes; the browser uses them when an
    // entry is picked.
    browser->setSharingServices(sharing);
    waitForPage();

    pick("Share on Facebook");
    // The Facebook message is the link alone, with no hashtag.
    EXPECT_EQ(sharing->messages, std::vector<std::string>{fake.url("/p")});
    ASSERT_TRUE(browser->modalViewController());
    EXPECT_EQ(browser->modalViewController()->title(), "facebook");
    browser->dismissContactModalView();
    settle();

    // A short link is tweeted as it is.
    pick("Share on Twitter");
    // The local test address is short enough that the shortener is never asked.
    EXPECT_TRUE(sharing->shortened.empty());
    EXPECT_EQ(sharing->tweets, std::vector<std::string>{fake.url("/p") + "\n\n#Tesmora "});
    EXPECT_FALSE(alert());
    browser->dismissContactModalView();
    settle();

    // A long one is shortened first; the answer's line end goes.
    const std::string longPath = "/" + std::string(60, 'a');
    page(longPath, "<title>Long</title>");
    // Loading straight into the web view changes the page the sheet shares without reopening the
    // browser.
    browser->theWebView()->loadRequest(ui::URLRequest(fake.url(longPath)));
    waitForPage();
    sharing->answer = "http://sho.rt/x\n";
    pick("Share on Twitter");
    EXPECT_EQ(sharing->shortened, std::vector<std::string>{fake.url(longPath)});
    // The answer's trailing newline is dropped before "\n\n#Tesmora " is added.
    EXPECT_EQ(sharing->tweets.back(), "http://sho.rt/x\n\n#Tesmora ");
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Information");
    EXPECT_EQ(alert()->message(), "The URL has been shortened for better Twitter compatibility.");
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    // The composer was presented behind the information alert and remains after OK.
    EXPECT_EQ(browser->modalViewController()->title(), "Twitter");
    browser->dismissContactModalView();
    settle();

    // The service refusing the link keeps it, without a word.
    sharing->answer = "INVALID_URI\n";
    pick("Share on Twitter");
    EXPECT_EQ(sharing->tweets.back(), fake.url(longPath) + "\n\n#Tesmora ");
    EXPECT_FALSE(alert());
}

TEST_F(BrowserSharingTest, TheTweetRule) {
    // none never yields a short link; shorter always yields the same one, whatever it is given.
    auto none = [](const std::string&) { return std::optional<std::string>(); };
    auto shorter = [](const std::string&) { return std::optional<std::string>("http://s.example/1"); };
    const std::string link60 = "http://example.com/" + std::string(41, 'p');
    const std::string link61 = link60 + "q";
    const std::string link130 = "http://example.com/" + std::string(111, 'p');
    const std::string link150 = "http://example.com/" + std::string(131, 'p');
    // A page whose address holds a flag across the cut at 137 units.
    const std::string flagLink = "http://example.com/" + std::string(116, 'p') + "🇫🇷" + std::string(20, 'q');
    // Guards the length that the 60-character threshold cases rely on.
    ASSERT_EQ(link60.size(), 60u);
    struct Case {
        std::string name, link;
        std::function<std::optional<std::string>(const std::string&)> shorten;
        std::string tweet;
        bool shortened;
    };
    // The hashtag "\n\n#Tesmora " is 11 characters, so a link of up to 129 keeps it within 140.
    // Past 140, 137 characters plus "..." make 140. In flagLink the first 135 characters are ASCII
    // and the flag starts there, so a cut at 137 would split it; the text stops at 135 instead. A
    // short link of 130 characters still drops the hashtag but counts as shortened.
    const Case cases[] = {
        {"60 characters are not shortened", link60, shorter, link60 + "\n\n#Tesmora ", false},
        {"61 are", link61, shorter, "http://s.example/1\n\n#Tesmora ", true},
        {"no answer keeps the link", link61, none, link61 + "\n\n#Tesmora ", false},
        {"an empty answer keeps it", link61, [](const std::string&) { return std::optional<std::string>("\n"); },
         link61 + "\n\n#Tesmora ", false},
        {"longer than 129: no hashtag", link130, none, link130, false},
        {"longer than 140: cut", link150, none, link150.substr(0, 137) + "...", false},
        {"cut at whole characters", flagLink, none, flagLink.substr(0, 135) + "...", false},
        {"a shortened link still too long: no hashtag", link61,
         [&](const std::string&) { return std::optional<std::string>(link130); }, link130, true},
    };
    for (const auto& c : cases) {
        // Runs the tweet rule directly with each case's shortener, with no browser involved.
        auto t = browserTweetText(c.link, c.shorten);
        EXPECT_EQ(t.text, c.tweet) << c.name;
        EXPECT_EQ(t.shortened, c.shortened) << c.name;
    }
}

// The sharing fixture with its tablet switch turned on.
class TabletSharingTest : public BrowserSharingTest {
protected:
    bool tablet() const override { return true; }
};

TEST_F(TabletSharingTest, TheSheetFloatsFromTheActionButtonAndComposersAreFormSheets) {
    auto sharing = std::make_shared<FakeSharing>();
    page("/p", "<title>P</title>");
    open(CodeContentType::URL, {fake.url("/p")}, kFourTitles);
    browser->setSharingServices(sharing);
    waitForPage();
    browser->actionTapped();
    auto sheet = window->visibleActionSheet();
    ASSERT_TRUE(sheet);
    // On a tablet the sheet floats as a popover from the action button.
    EXPECT_TRUE(sheet->isShownAsPopover());
    ASSERT_TRUE(driver.dismissSheet("Share on Facebook").ok);
    settle();
    // The composer was built with the tablet flag and presented as a form sheet.
    EXPECT_TRUE(sharing->lastIPad);
    ASSERT_TRUE(browser->modalViewController());
    EXPECT_EQ(browser->modalViewController()->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
}

}  // namespace
}  // namespace tesmora::test
