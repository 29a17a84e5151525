// The detail screen's URL safety check against a fake lookup service on 127.0.0.1: the rows
// while it runs and after each outcome, the warning texts, the redirect row, the danger prompt
// in front of every action, and the close of the scan-and-go browser after a dangerous outcome.
#include "tests/detail/DetailServicesSupport.h"

#include "detail/BrowserPresentation.h"
#include "detail/TesmoraWebViewController.h"

#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/SecretStore.h"

namespace tesmora::test {
namespace {

using CAC = CodeActionConstant;

// A presenter that shows a screen standing in for the browser when it is asked for one.
class BrowserPresenter : public RecordingDetailPresenter {
public:
    std::shared_ptr<platform::ui::ViewController> browser;
    void codeDetailViewModalWebViewRequested(CodeDetailViewController* d, CodeContentType t,
                                             const std::vector<std::string>& v,
                                             const std::vector<std::string>& s) override {
        RecordingDetailPresenter::codeDetailViewModalWebViewRequested(d, t, v, s);
        browser = std::make_shared<platform::ui::ViewController>();
        presentModalViewController(browser, true);
    }
};

// A presenter that opens the application's browser, as the application's presenters do.
class WebPresenter : public RecordingDetailPresenter, public TesmoraWebViewDelegate {
public:
    std::shared_ptr<TesmoraWebViewController> browser;
    void codeDetailViewModalWebViewRequested(CodeDetailViewController* d, CodeContentType t,
                                             const std::vector<std::string>& v,
                                             const std::vector<std::string>& s) override {
        RecordingDetailPresenter::codeDetailViewModalWebViewRequested(d, t, v, s);
        auto self = std::dynamic_pointer_cast<TesmoraWebViewDelegate>(shared_from_this());
        browser = makeBrowser({t, v, s}, false, self, nullptr);
        presentModalViewController(browser, true);
    }
    void dismissContactModalView() override { dismissModalViewControllerAnimated(true); }
};

class DetailSafetyTest : public DetailServicesTest {
protected:
    CodeParseResult urlCode(const std::string& address, std::vector<std::string> info = {"Info A", "Info B"}) {
        return makeResult(CodeContentType::URL, {"URL"}, {address}, {{"Copy", CAC::CopyValue0}}, std::move(info));
    }
    std::pair<std::string, std::string> lastRow(const CodeDetailViewController& d) {
        return {d.codeKeys().back(), d.codeValues().back()};
    }
};

TEST_F(DetailSafetyTest, EachOutcomeChangesRowsAndInformation) {
    lookupAnswers = {{"bad", {200, "malware"}},
                     {"fake", {200, "phishing"}},
                     {"both", {200, "phishing malware"}},
                     {"refused", {401, "bad key"}}};
    const std::string malware =
        "WARNING: This page appears to contain malicious code that could be downloaded to your device without your "
        "consent.";
    const std::string phishing = "WARNING: This page may be a forgery or imitation of another website";
    struct Case {
        std::string page;
        std::string label, value;
        bool dangerous;
        std::string warningStart;  // the inserted warning text ("" none)
    } cases[] = {
        {"clean", "Safety", "No problems detected", false, ""},
        {"bad", "Warning!", "Suspected malware URL!", true, malware},
        {"fake", "Warning!", "Suspected phishing URL!", true, phishing},
        {"both", "Warning!", "Suspected malware and phishing URL!", true, phishing},
        {"refused", "Safety", "No information", false, ""},
    };
    for (const auto& c : cases) {
        // While the lookup runs: the "Checking..." row and the information text without picture.
        auto detail = std::make_shared<CodeDetailViewController>();
        detail->setServices(services);
        detail->setCodeParseResult(urlCode(site(c.page)));
        detail->view();
        EXPECT_EQ(lastRow(*detail), (std::pair<std::string, std::string>{"Safety", "Checking..."}));
        ASSERT_EQ(detail->codeInfo().size(), 3u);
        EXPECT_EQ(detail->codeInfo()[2].rfind("Tesmora has a built-in safety feature", 0), 0u);
        EXPECT_EQ(detail->codeInfoWarning(), (std::vector<bool>{true, true, false}));
        EXPECT_TRUE(platform::Application::shared().isNetworkActivityIndicatorVisible());

        auto d = showRecorded(urlCode(site(c.page)), services);
        ASSERT_TRUE(waitForLookup(*d)) << c.page;
        EXPECT_EQ(d->codeValues().size(), 2u) << c.page;  // the address and the result
        EXPECT_EQ(lastRow(*d), (std::pair<std::string, std::string>{c.label, c.value})) << c.page;
        EXPECT_EQ(d->dangerousURLDetected(), c.dangerous) << c.page;
        EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
        const auto resultCell = d->tableView()->cellForRowAtIndexPath({0, 1});
        EXPECT_EQ(resultCell->detailTextLabel()->textColor(),
                  c.dangerous ? platform::Color(0.78, 0, 0, 1) : platform::Color::black());
        if (c.warningStart.empty()) {
            EXPECT_EQ(d->codeInfo().size(), 3u) << c.page;
            EXPECT_EQ(d->codeInfoWarning(), (std::vector<bool>{true, true, false}));
        } else {
            // The warning third, with its picture; the safety information stays last.
            ASSERT_EQ(d->codeInfo().size(), 4u) << c.page;
            EXPECT_EQ(d->codeInfo()[2].rfind(c.warningStart, 0), 0u) << c.page;
            EXPECT_EQ(d->codeInfo()[3].rfind("Tesmora has a built-in safety feature", 0), 0u);
            EXPECT_EQ(d->codeInfoWarning(), (std::vector<bool>{true, true, true, false}));
            EXPECT_EQ(d->tableView()->cellForRowAtIndexPath({2, 2})->imageView()->accessibilityLabel(), "warning");
        }
        EXPECT_TRUE(d->tableView()->footerTitle(0));
    }
    // Both: the phishing warning, a blank line and the malware text without its "WARNING: ".
    EXPECT_EQ(CodeDetailViewController::warningTextForOutcome(3),
              CodeDetailViewController::warningTextForOutcome(2) + "\n\n" +
                  CodeDetailViewController::warningTextForOutcome(1).substr(9));
    EXPECT_EQ(CodeDetailViewController::warningTextForOutcome(1).substr(0, 9), "WARNING: ");
    // The advisory page is the third paragraph when it is set.
    const std::string info = CodeDetailViewController::safetyInformationText("https://advice.example/");
    EXPECT_NE(info.find("harmful content.\n\nAdvisory provided by Google.\n\nhttps://advice.example/\n\nBe aware"),
              std::string::npos);
}

TEST_F(DetailSafetyTest, RedirectRowShowsTheAddressReached) {
    // A bookmark whose address redirects twice: "->" and the final page before the result.
    auto d = showRecorded(
        makeResult(CodeContentType::Bookmark, {"Bookmark", "Title", "URL"}, {"MEBKM:...", "Title", site("r/2")}, {}),
        services);
    ASSERT_TRUE(waitForLookup(*d));
    EXPECT_EQ(d->codeKeys(), (std::vector<std::string>{"Bookmark", "Title", "URL", "->", "Safety"}));
    EXPECT_EQ(d->codeValues()[3], site("final"));
    EXPECT_EQ(d->tableView()->numberOfRowsInSection(0), 4);

    // No row when the address reached only adds "/", is the same address escaped, or differs
    // only in the letter case of its scheme and host.
    std::string upper = "HTTP://127.0.0.1:" + std::to_string(fake.port()) + "/site/Page";
    for (const std::string& address : {fake.base(), site("a b"), upper}) {
        auto same = showRecorded(urlCode(address), services);
        ASSERT_TRUE(waitForLookup(*same));
        EXPECT_EQ(same->codeKeys(), (std::vector<std::string>{"URL", "Safety"})) << address;
        EXPECT_EQ(same->codeValues().back(), "No problems detected");
    }
}

TEST_F(DetailSafetyTest, ChecksThatDoNotRun) {
    // No lookup service: the check says so, and the actions work.
    services->values.safeBrowsingAPIKey.clear();
    auto d = showRecorded(urlCode(site("page")), services);
    EXPECT_EQ(lastRow(*d), (std::pair<std::string, std::string>{"Safety", "Service not set up"}));
    EXPECT_EQ(d->codeInfo(), (std::vector<std::string>{"Info A", "Info B"}));
    EXPECT_FALSE(d->sbLookup());
    tapAction(*d, "Copy");
    EXPECT_EQ(platform::Pasteboard::general().string(), std::optional<std::string>(site("page")));
    EXPECT_FALSE(driver.isShowing("dangerous"));

    // A lookup service at a plain http address is not set up: the key would go in the clear.
    services->values.safeBrowsingAPIKey = "key";
    platform::services::allowLoopbackHttpLoginsForTesting(false);
    auto plain = showRecorded(urlCode(site("page")), services);
    EXPECT_EQ(lastRow(*plain), (std::pair<std::string, std::string>{"Safety", "Service not set up"}));
    EXPECT_TRUE(fake.seenUnder("/safebrowsing/").empty());
    platform::services::allowLoopbackHttpLoginsForTesting(true);

    // A scheme other than http and https: no rows, but the footer.
    auto ftp = showRecorded(urlCode("ftp://files.example/a"), services);
    EXPECT_EQ(ftp->codeKeys(), std::vector<std::string>{"URL"});
    EXPECT_EQ(ftp->codeInfoWarning(), (std::vector<bool>{true, true}));
    EXPECT_TRUE(ftp->tableView()->footerTitle(0));

    // The setting off: nothing at all; other kinds never take part.
    platform::UserDefaults::standard().setBool("safe_browsing_lookup", false);
    auto off = showRecorded(urlCode(site("page")), services);
    EXPECT_EQ(off->codeKeys(), std::vector<std::string>{"URL"});
    EXPECT_FALSE(off->sbLookup());
    platform::UserDefaults::standard().setBool("safe_browsing_lookup", true);
    auto text = showRecorded(makeResult(CodeContentType::Text, {"Text"}, {site("page")}, {}, {"Note"}), services);
    EXPECT_TRUE(text->codeInfoWarning().empty());
    EXPECT_TRUE(fake.seenUnder("/site/").empty());
}

TEST_F(DetailSafetyTest, DangerPromptBeforeEachAction) {
    lookupAnswers = {{"bad", {200, "malware"}}};
    const std::string address = site("bad");
    auto d = showRecorded(makeResult(CodeContentType::URL, {"URL"}, {address},
                                     {{"View", CAC::ViewInApp},
                                      {"Open", CAC::OpenExternally},
                                      {"Mail", CAC::SendEmail},
                                      {"Post", CAC::ShareOnFacebook},
                                      {"Tweet", CAC::ShareOnTwitter},
                                      {"QR", CAC::DisplayQRCode},
                                      {"Copy", CAC::CopyValue0}}),
                          services);
    ASSERT_TRUE(waitForLookup(*d));
    ASSERT_TRUE(d->dangerousURLDetected());
    platform::Pasteboard::general().setString("");
    auto calls = [this](const std::string& op) {
        return static_cast<int>(
            std::count_if(recorder->calls.begin(), recorder->calls.end(), [&](const auto& c) { return c.op == op; }));
    };
    struct Case {
        std::string action;
        std::function<int()> done;
    } cases[] = {
        {"View", [&] { return calls("web"); }},
        {"Open", [&] { return static_cast<int>(opened().size()); }},
        {"Mail", [&] { return calls("mail"); }},
        {"Post", [&] { return static_cast<int>(services->posts.size()); }},
        {"Tweet", [&] { return static_cast<int>(services->tweets.size()); }},
        {"QR", [&] { return calls("generator"); }},
        {"Copy", [&] { return platform::Pasteboard::general().string() == address ? 1 : 0; }},
    };
    for (const auto& c : cases) {
        tapAction(*d, c.action);
        EXPECT_TRUE(driver.isShowing("This URL can be dangerous for your device.")) << c.action;
        EXPECT_EQ(c.done(), 0) << c.action;
        ASSERT_TRUE(driver.dismissAlert("No").ok);
        EXPECT_EQ(c.done(), 0) << c.action;
        tapAction(*d, c.action);
        ASSERT_TRUE(driver.dismissAlert("Yes").ok) << c.action;
        settle();
        EXPECT_EQ(c.done(), 1) << c.action;
        EXPECT_FALSE(d->alertIsDisplayingDangerConfirmation());
    }
    // A dangerous address is tweeted without the hashtag, and posted as it is.
    EXPECT_EQ(services->tweets.at(0).first, address);
    EXPECT_EQ(services->posts.at(0), address);
}

TEST_F(DetailSafetyTest, ScanAndGoBrowserClosesAfterADangerousOutcome) {
    lookupAnswers = {{"fake", {200, "phishing"}}};
    platform::UserDefaults::standard().setBool("scan_and_go", true);
    auto presenter = std::make_shared<BrowserPresenter>();
    auto d = push(urlCode(site("fake")), presenter, presenter);
    ASSERT_TRUE(presenter->browser);
    ASSERT_TRUE(waitForLookup(*d));
    EXPECT_TRUE(d->dangerousURLDetected());
    EXPECT_EQ(presenter->modalViewController(), presenter->browser);
    advance(0.59);
    EXPECT_EQ(presenter->modalViewController(), presenter->browser);
    advance(0.02);
    EXPECT_FALSE(presenter->modalViewController());
    EXPECT_EQ(lastRow(*d), (std::pair<std::string, std::string>{"Warning!", "Suspected phishing URL!"}));
}

TEST_F(DetailSafetyTest, TheCloseNeverTakesAnotherScreen) {
    lookupAnswers = {{"fake", {200, "phishing"}}};
    platform::UserDefaults::standard().setBool("scan_and_go", true);
    // The user closed the browser and writes a mail: the mail stays.
    auto presenter = std::make_shared<BrowserPresenter>();
    auto d = push(urlCode(site("fake")), presenter, presenter);
    ASSERT_TRUE(presenter->dismissModalViewControllerAnimated(false).ok);
    auto composer = std::make_shared<platform::ui::ViewController>();
    ASSERT_TRUE(presenter->presentModalViewController(composer, false).ok);
    ASSERT_TRUE(waitForLookup(*d));
    advance(1);
    EXPECT_EQ(presenter->modalViewController(), composer);

    // A composer over the browser (sharing the page): neither closes.
    auto second = std::make_shared<BrowserPresenter>();
    auto d2 = push(urlCode(site("fake")), second, second);
    auto over = std::make_shared<platform::ui::ViewController>();
    ASSERT_TRUE(second->browser->presentModalViewController(over, false).ok);
    ASSERT_TRUE(waitForLookup(*d2));
    advance(1);
    EXPECT_EQ(second->modalViewController(), second->browser);
    EXPECT_EQ(second->browser->modalViewController(), over);
}

// After a dangerous outcome the scan-and-go browser goes together with the card or event that a
// file of its page gave, but stays with a composer the user opened over it (its draft is kept).
TEST_F(DetailSafetyTest, TheDangerCloseTakesWhatThePageGaveButNotTheUsersDraft) {
    // The lookup first asks the site for the address (HEAD): held until the test lets it go, so
    // that the answer comes once the file or the composer shows.
    auto answerLookup = std::make_shared<std::atomic<bool>>(false);
    auto file = [answerLookup](std::string body, std::string type) {
        return [answerLookup, body, type](const httplib::Request& req, httplib::Response& res) {
            for (int i = 0; i < 1000 && req.method == "HEAD" && !*answerLookup; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            res.set_content(body, type.c_str());
        };
    };
    fake.server.Get("/files/card.vcf", file("BEGIN:VCARD\nVERSION:3.0\nN:Roe;Rita\nEND:VCARD\n", "text/vcard"));
    fake.server.Get("/files/party.ics", file("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:Party\nDTSTART:20270105T180000Z\n"
                                             "DTEND:20270105T190000Z\nEND:VEVENT\nEND:VCALENDAR\n",
                                             "text/calendar"));
    fake.server.Get("/files/page", file("<title>Page</title>", "text/html"));
    lookupAnswers = {{"card.vcf", {200, "phishing"}}, {"party.ics", {200, "malware"}}, {"page", {200, "phishing"}}};
    platform::UserDefaults::standard().setBool("scan_and_go", true);
    const std::vector<std::string> sheet = {"Open in Browser", "Mail Link", "Facebook", "Twitter"};
    struct Row {
        std::string address;
        bool mailFromSheet;  // the user opens the mail composer from the browser's action sheet
        bool closes;
    };
    const Row rows[] = {
        {fake.url("/files/card.vcf"), false, true},
        {fake.url("/files/party.ics"), false, true},
        {fake.url("/files/page"), true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        *answerLookup = false;
        auto presenter = std::make_shared<WebPresenter>();
        auto d = push(makeResult(CodeContentType::URL, {"URL"}, {row.address}, {{"Copy", CAC::CopyValue0}}, {}, sheet),
                      presenter, presenter);
        auto browser = presenter->browser;
        ASSERT_TRUE(browser);
        EXPECT_TRUE(browser->openedWithoutTap());
        if (row.mailFromSheet) {
            ASSERT_TRUE(driver.tap("Action").ok) << driver.render();
            ASSERT_TRUE(driver.dismissSheet("Mail Link").ok) << driver.render();
        }
        // The file arrives and shows, or the composer opens, before the lookup's answer.
        ASSERT_TRUE(pumpUntil([&] { return !browser->isDownloading(); }));
        advance(0.5);
        auto over = browser->modalViewController();
        ASSERT_TRUE(over) << driver.render();
        EXPECT_EQ(browser->showsDownloadedFile(), !row.mailFromSheet);
        *answerLookup = true;
        ASSERT_TRUE(waitForLookup(*d));
        EXPECT_TRUE(d->dangerousURLDetected());
        advance(1);
        if (row.closes) {
            EXPECT_FALSE(presenter->modalViewController()) << driver.render();
        } else {
            EXPECT_EQ(presenter->modalViewController(), browser);
            EXPECT_EQ(browser->modalViewController(), over);
        }
        EXPECT_EQ(lastRow(*d).first, "Warning!");
    }
}

TEST_F(DetailSafetyTest, AScreenThatGoesDuringTheCheckHearsNothing) {
    std::weak_ptr<CodeDetailViewController> gone;
    {
        auto detail = std::make_shared<CodeDetailViewController>();
        detail->setServices(services);
        detail->setCodeParseResult(urlCode(site("page")));
        detail->view();
        gone = detail;
        EXPECT_TRUE(platform::Application::shared().isNetworkActivityIndicatorVisible());
    }
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
    // Whatever the cancelled request still posts reaches nobody and starts nothing.
    for (int i = 0; i < 100; ++i) {
        platform::RunLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(fake.seenUnder("/safebrowsing/").empty());
}

// With no services given, the screen uses the settings: addresses in the user defaults, the key
// in the secret store.
TEST_F(DetailSafetyTest, DefaultServicesReadTheSettings) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("safeBrowsingLookupURL", fake.base());
    auto d = std::make_shared<CodeDetailViewController>();
    d->setCodeParseResult(urlCode(site("page")));
    d->view();
    EXPECT_EQ(lastRow(*d).second, "Service not set up");  // no key yet
    ASSERT_TRUE(platform::SecretStore::shared().set("safeBrowsingAPIKey", "secret-key"));
    auto checked = std::make_shared<CodeDetailViewController>();
    checked->setCodeParseResult(urlCode(site("page")));
    checked->view();
    ASSERT_TRUE(waitForLookup(*checked));
    EXPECT_EQ(lastRow(*checked).second, "No problems detected");
    const auto lookups = fake.seenUnder("/safebrowsing/");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_NE(lookups[0].target.find("apikey=secret-key&"), std::string::npos);
    EXPECT_EQ(defaults.stringForKey("safeBrowsingAPIKey"), std::nullopt);
}

}  // namespace
}  // namespace tesmora::test
