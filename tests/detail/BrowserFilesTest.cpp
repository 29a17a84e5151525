// Contact and calendar files in the browser: which addresses are downloaded, the decoding of
// several character sets, the contact card and event editor that show them and how they close,
// the limits, and the alerts of failed downloads (which store nothing).
#include "tests/detail/BrowserTestSupport.h"

#include <atomic>

#include "detail/BrowserFileDownload.h"
#include "platform/foundation/Text.h"
#include "platform/people/AddressBook.h"
#include "platform/people/EventStore.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;
namespace people = platform::people;

// Builds on BrowserTest's fake server, browser, host and driver, adding helpers to serve files and
// find the screen the browser presents.
class BrowserFilesTest : public BrowserTest {
protected:
    // Registers a GET handler that answers with the given bytes and content type. Both are
    // captured by value, so the handler does not depend on the caller's strings.
    void serve(const std::string& path, const std::string& bytes, const std::string& type) {
        fake.server.Get(
            path, [bytes, type](const httplib::Request&, httplib::Response& res) { res.set_content(bytes, type); });
    }
    // The screen the browser presents (the card's navigation stack or the event editor).
    std::shared_ptr<ui::ViewController> presented() const { return browser ? browser->modalViewController() : nullptr; }
    std::shared_ptr<people::UnknownPersonViewController> card() const {
        // Null unless the presented screen is a navigation controller whose top screen is an
        // unknown-person card, so asserting on card() checks that a contact card is shown.
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(presented());
        return nav ? std::dynamic_pointer_cast<people::UnknownPersonViewController>(nav->topViewController()) : nullptr;
    }
    std::shared_ptr<people::EventEditViewController> editor() const {
        // The event editor is presented directly, not inside a navigation controller.
        return std::dynamic_pointer_cast<people::EventEditViewController>(presented());
    }
    // Opens the browser at a file address and lets the download and the parse run.
    void openFile(const std::string& url) {
        // Opens the browser with a URL code, waits for the load, then advances 0.5 s so that the
        // download and the parse can finish.
        open(CodeContentType::URL, {url});
        waitForPage();
        advance(0.5);
    }
    void expectNothingStored() {
        // New address book and event store objects read what is stored; both must be empty.
        EXPECT_TRUE(people::AddressBook().people().empty());
        EXPECT_TRUE(people::EventStore().events().empty());
    }
};

TEST_F(BrowserFilesTest, WhichAddressesAreFiles) {
    const struct {
        const char* url;
        bool file;
    } cases[] = {
        {"http://h.example/Jane.VCF", true},      {"HTTPS://h.example/cal/party.ics?token=1&x=y", true},
        {"http://h.example/a.vcard", true},       {"http://h.example/a.VCRD", true},
        {"file:///res/card.vcf", true},           {"http://h.example/card.vcf.html", false},
        {"http://h.example/card.vcf#top", false}, {"ftp://h.example/card.vcf", false},
        {"data:text/plain,card.vcf", false},      {"http://h.example/vcf", false},
    };
    // The extension matches in any letter case, and vcard and vcrd count too; a query after it is
    // allowed. A fragment, a trailing ".html", an ftp or data scheme, or a path ending in "vcf"
    // without a dot make the address no file.
    for (const auto& c : cases) EXPECT_EQ(isContactOrCalendarFileURL(c.url), c.file) << c.url;
}

TEST_F(BrowserFilesTest, CardsAndEventsInSeveralCharacterSets) {
    const std::string cardText = "BEGIN:VCARD\nVERSION:3.0\nN:M\xC3\xBCller;J\xC3\xBCrgen\nEND:VCARD\n";
    // Builds UTF-16 little-endian by hand: the byte-order mark, then each code unit as its low
    // byte followed by its high byte.
    std::string utf16 = "\xFF\xFE";
    for (char16_t u : platform::toUtf16(cardText)) {
        utf16 += static_cast<char>(u & 0xFF);
        utf16 += static_cast<char>(u >> 8);
    }
    struct Case {
        std::string path, bytes, type;
        std::string last, first;  // a card's names, or
        std::string eventTitle;   // an event's title
    };
    // The character set is found from the bytes alone, from the charset named in the answer's
    // content type, or from a CHARSET parameter inside the card.
    const Case cases[] = {
        {"/utf8.vcf", cardText, "text/vcard", "Müller", "Jürgen", ""},
        // Not UTF-8 and no charset named: ISO Latin 1.
        {"/latin1.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:M\xFCller;J\xFCrgen\nEND:VCARD\n", "text/x-vcard", "Müller",
         "Jürgen", ""},
        {"/utf16.vcf", utf16, "application/octet-stream", "Müller", "Jürgen", ""},
        // The answer names the charset.
        {"/sjis.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:\x8E\x52\x93\x63;\x91\xBE\x98\x59\nEND:VCARD\n",
         "text/vcard; charset=Shift_JIS", "山田", "太郎", ""},
        // The card names it.
        {"/latin2.vcf", "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-2:\xA3\xF3\x64\xBC;Anna\nEND:VCARD\n",
         "text/x-vcard", "Łódź", "Anna", ""},
        {"/event.ics",
         "BEGIN:VEVENT\r\nSUMMARY:Caf\xC3\xA9 meeting\r\nDTSTART:20260105T100000\r\nDTEND:20260105T110000\r\n"
         "END:VEVENT\r\n",
         "text/calendar", "", "", "Café meeting"},
        {"/latin.ics",
         "BEGIN:VEVENT\r\nSUMMARY:Caf\xE9 meeting\r\nDTSTART:20260105T100000\r\nDTEND:20260105T110000\r\n"
         "END:VEVENT\r\n",
         "text/calendar; charset=\"ISO-8859-1\"", "", "", "Café meeting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        serve(c.path, c.bytes, c.type);
        // Event files get a query appended; as WhichAddressesAreFiles shows, a query still counts
        // as a file.
        openFile(fake.url(c.path) + (c.eventTitle.empty() ? "" : "?v=1"));
        if (c.eventTitle.empty()) {
            auto shown = card();
            ASSERT_TRUE(shown) << driver.render();
            EXPECT_EQ(shown->displayedPerson()->lastName.value_or(""), c.last);
            EXPECT_EQ(shown->displayedPerson()->firstName.value_or(""), c.first);
            EXPECT_TRUE(shown->allowsAddingToAddressBook());
            EXPECT_TRUE(shown->allowsActions());
        } else {
            auto edit = editor();
            ASSERT_TRUE(edit) << driver.render();
            EXPECT_EQ(edit->event()->title.value_or(""), c.eventTitle);
        }
        // Once the file is shown, the loading overlay is out of the view tree and the network
        // indicator is off.
        EXPECT_FALSE(browser->loadingView()->superview());
        EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
        // The presented screen is dismissed and the loop settled before the next case, so
        // presented() starts out null.
        host->dismissModalViewControllerAnimated(false);
        settle();
    }
}

TEST_F(BrowserFilesTest, TheEncodingListTriesAUtf16MarkBeforeLatin1) {
    struct Case {
        std::string name, bytes, answerCharset;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"UTF-8", "caf\xC3\xA9", "", "café"},
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9",
         "", "café"},
        {"UTF-16 big-endian mark", std::string("\xFE\xFF\0c\0a\0f\0\xE9", 10), "", "café"},
        {"Latin 1 reads the rest", "caf\xE9", "", "café"},
        {"the answer's charset first", "\xCF\xF0\xE8", "windows-1251", "При"},
        {"an unknown answer charset falls back", "caf\xC3\xA9", "no-such-charset", "café"},
        {"a charset the bytes do not fit falls back", "caf\xE9", "UTF-8", "café"},
        {"the card's own charset", "N;CHARSET=KOI8-R:\xF0\xD2\xC9", "", "N;CHARSET=KOI8-R:При"},
        {"nothing in an empty file", "", "", std::nullopt},
    };
    // The charset named in the answer is tried first, but an unknown name or bytes that do not fit
    // fall back to the next choice. UTF-8, with or without its mark, and UTF-16 with its mark are
    // tried before Latin 1, which reads any remaining bytes. An empty file gives no text.
    for (const auto& c : cases) EXPECT_EQ(decodeDownloadedFile(c.bytes, c.answerCharset), c.text) << c.name;
}

TEST_F(BrowserFilesTest, ACardFromTheFirstAddressClosesTheBrowserOneFromAPageReturnsToIt) {
    // Opened as the first address, Close dismisses the host's modal screen. Opened from a page,
    // Close only returns to that page and never calls the host.
    serve("/c/jane.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:Doe;Jane\nTEL;CELL:+1 555 0100\nEND:VCARD\n", "text/vcard");
    openFile(fake.url("/c/jane.vcf"));
    ASSERT_TRUE(card());
    EXPECT_EQ(card()->title(), "Jane Doe");
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(presented());
    EXPECT_EQ(nav->navigationBar()->tintColor(),
              std::optional<platform::Color>(platform::Color{0.0588, 0.2235, 0.3725, 1}));
    // A field of the card performs nothing (no call).
    EXPECT_FALSE(card()->unknownPersonViewDelegate()->unknownPersonViewControllerShouldPerformDefaultAction(
        *card(), card()->displayedPerson(), people::PersonProperty::Phone, 0));
    ASSERT_TRUE(driver.tap("Close").ok);
    settle();
    EXPECT_EQ(host->calls, std::vector<std::string>{"dismiss"});
    EXPECT_FALSE(host->modalViewController());

    page("/page", "<title>Cards</title><a href='/c/jane.vcf'>Jane's card</a>");
    host->calls.clear();
    openURL(fake.url("/page"));
    follow("Jane's card");
    // Following a link shows the processing overlay until the loop is advanced.
    EXPECT_TRUE(driver.isShowing("Processing file. This may take some time..."));
    advance(0.5);
    ASSERT_TRUE(card());
    ASSERT_TRUE(driver.tap("Close").ok);
    settle();
    EXPECT_TRUE(host->calls.empty());
    EXPECT_TRUE(browserShown());
    EXPECT_FALSE(presented());
    EXPECT_TRUE(driver.isShowing("Web page \"Cards\""));
}

TEST_F(BrowserFilesTest, AnEventIsSavedOrCancelledInTheEditor) {
    const std::string event =
        "BEGIN:VEVENT\r\nSUMMARY:Launch\r\nDTSTART:20260105T100000\r\nDTEND:20260105T110000\r\nEND:VEVENT";
    // writeResource puts the file among the resources, and fileURL gives its address.
    writeResource("launch.ics", event);
    // A file of the resources is read without any status.
    openFile(fileURL("launch.ics"));
    ASSERT_TRUE(editor()) << driver.render();
    ASSERT_TRUE(editor()->save());
    settle();
    // Saving stores one event; because the file was the first address, the host is also told to
    // dismiss the browser.
    EXPECT_EQ(people::EventStore().events().size(), 1u);
    EXPECT_EQ(host->calls, std::vector<std::string>{"dismiss"});  // the first address: the browser goes too
    EXPECT_FALSE(host->modalViewController());

    page("/page", "<title>Events</title><a href='/e/launch.ics'>Launch</a>");
    serve("/e/launch.ics", event, "text/calendar");
    host->calls.clear();
    openURL(fake.url("/page"));
    follow("Launch");
    advance(0.5);
    ASSERT_TRUE(editor());
    editor()->cancel();
    settle();
    // Cancelling from a page stores nothing more, so the count stays at the one event saved above.
    EXPECT_EQ(people::EventStore().events().size(), 1u);
    EXPECT_TRUE(host->calls.empty());
    EXPECT_TRUE(browserShown());
    EXPECT_FALSE(presented());
}

TEST_F(BrowserFilesTest, FailedDownloadsShowTheirAlertAndStoreNothing) {
    // A 404 and a 503 answer map to the "not found" and "server error" alerts in the cases below.
    fake.server.Get("/missing.vcf", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    fake.server.Get("/broken.vcf", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
    serve("/note.vcf", "Just a note, not a card.", "text/plain");
    // The body is more than 5 MiB of name text and is expected to be refused as too large.
    serve("/huge.vcf", "BEGIN:VCARD\nN:" + std::string(5 * 1024 * 1024, 'x') + "\nEND:VCARD\n", "text/vcard");
    // /hopN.vcf leads to /hopN+1.vcf, and /hop10.vcf to the card /end.vcf.
    fake.server.Get(R"(/hop(\d+)\.vcf)", [](const httplib::Request& req, httplib::Response& res) {
        // From /hop1.vcf the chain runs hop2 to hop10 and then /end.vcf, which is ten
        // redirections.
        const int n = std::stoi(req.matches[1]);
        res.set_redirect(n >= 10 ? "/end.vcf" : "/hop" + std::to_string(n + 1) + ".vcf");
    });
    fake.server.Get("/end.vcf", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("BEGIN:VCARD\nVERSION:3.0\nN:End;Ed\nEND:VCARD\n", "text/vcard");
    });
    fake.server.Get("/to-file.vcf",
                    [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(fileURL("card.vcf")); });
    writeResource("card.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:Doe;Jane\nEND:VCARD\n");
    FakeServer closed;
    const std::string refused = closed.url("/card.vcf");
    // The address is taken before the server stops, so connecting to it is refused and the network
    // alert shows.
    closed.stop();
    std::filesystem::create_directories(data.path() / "elsewhere");
    // A file outside the resources folder gives the unknown-error alert; a missing file inside it
    // gives "not found".
    std::ofstream(data.path() / "elsewhere" / "card.vcf") << "BEGIN:VCARD\nN:X\nEND:VCARD\n";

    const std::string network =
        "Could not download the file from the remote server. A network connection error occurred.";
    const std::string invalid = "The downloaded file is not a valid vCard or iCalendar file.";
    const std::string unknown = "Could not download the file from the remote server. An unknown error occurred.";
    struct Case {
        std::string url, message;
    };
    const Case cases[] = {
        {fake.url("/missing.vcf"), "Could not download the file from the remote server. The file was not found."},
        {fake.url("/broken.vcf"), "Could not download the file from the remote server. A server error occurred."},
        {refused, network},
        {fake.url("/note.vcf"), invalid},
        {fake.url("/huge.vcf"), "Could not download the file from the remote server. The file is too large."},
        {fake.url("/hop1.vcf"), network},  // more than 5 redirections
        {fake.url("/to-file.vcf"), unknown},
        {"file://" + (data.path() / "elsewhere" / "card.vcf").string(), unknown},
        {fileURL("none.vcf"), "Could not download the file from the remote server. The file was not found."},
    };
    // Each case must show an alert titled Error with its message, with the overlay and the
    // indicator cleared. After OK the browser closes, and nothing is stored.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        host->calls.clear();
        openFile(c.url);
        ASSERT_TRUE(alert()) << driver.render();
        EXPECT_EQ(alert()->title(), "Error");
        EXPECT_EQ(alert()->message(), c.message);
        EXPECT_FALSE(browser->loadingView()->superview());
        EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
        // The file was the first address: the browser closes after OK.
        ASSERT_TRUE(driver.dismissAlert("OK").ok);
        settle();
        EXPECT_FALSE(host->modalViewController());
        expectNothingStored();
    }

    // From a page, the browser stays after the alert.
    page("/page", "<title>P</title><a href='/missing.vcf'>Card</a>");
    openURL(fake.url("/page"));
    follow("Card");
    ASSERT_TRUE(alert());
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    settle();
    EXPECT_TRUE(browserShown());

    // At most five redirections are followed: /hop6.vcf takes five, /hop5.vcf six.
    auto download = [&](const std::string& url) {
        // Starts a download directly and pumps the loop until the callback has set the outcome; d
        // keeps the download alive in the meantime. /hop6.vcf needs hop7 to hop10 and then
        // /end.vcf, five redirections, and succeeds; /hop5.vcf needs six and fails. The text comes
        // back without the served card's final line break.
        std::optional<FileDownloadOutcome> outcome;
        auto d = FileDownload::start(url, "", resources, [&](FileDownloadOutcome o) { outcome = std::move(o); });
        EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(FileDownloadOutcome{});
    };
    EXPECT_EQ(download(fake.url("/hop6.vcf")).text,
              std::optional<std::string>("BEGIN:VCARD\nVERSION:3.0\nN:End;Ed\nEND:VCARD"));
    EXPECT_EQ(download(fake.url("/hop5.vcf")).failure, FileDownloadFailure::Network);
}

// A slow server holds up neither the application nor a second download: the overlay shows while
// the main loop goes on, a second file asked for meanwhile is not fetched, and the card follows.
TEST_F(BrowserFilesTest, ASlowDownloadRunsAloneWhileTheApplicationGoesOn) {
    // release lets the slow handler answer early, and asked counts the requests the server has
    // seen.
    std::atomic<bool> release{false};
    std::atomic<int> asked{0};
    fake.server.Get(R"(/slow(\d)\.vcf)", [&](const httplib::Request&, httplib::Response& res) {
        ++asked;
        // The handler runs on the server's thread and waits at most 800 × 10 ms = 8 s, so it still
        // ends if release is never set.
        for (int i = 0; i < 800 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content("BEGIN:VCARD\nVERSION:3.0\nN:Slow;Sam\nEND:VCARD\n", "text/vcard");
    });
    page("/page", "<title>P</title><a href='/slow1.vcf'>One</a> <a href='/slow2.vcf'>Two</a>");
    openURL(fake.url("/page"));
    ASSERT_TRUE(driver.tap("One").ok);
    settle();
    // Waits until the server has the first request, so the download is surely running before the
    // checks.
    ASSERT_TRUE(pumpUntil([&] { return asked > 0; }));
    EXPECT_TRUE(browser->isDownloading());
    EXPECT_TRUE(browser->loadingView()->superview());
    // The main loop runs its timers; the other link is not fetched while the first one runs.
    bool fired = false;
    // A one-second timer fires during advance(1) while the download is still pending, so the main
    // loop is not held up.
    platform::RunLoop::main().after(1, [&] { fired = true; });
    advance(1);
    EXPECT_TRUE(fired);
    // The second link is followed under the overlay. The browser still reports one download, asked
    // stays at 1 and nothing is seen under /slow2.vcf.
    ASSERT_TRUE(browser->theWebView()->followLink(2));  // the second link, under the overlay
    settle();
    EXPECT_TRUE(browser->isDownloading());
    release = true;
    waitForPage();
    advance(0.5);
    ASSERT_TRUE(card()) << driver.render();
    EXPECT_EQ(card()->title(), "Sam Slow");
    EXPECT_FALSE(alert());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fake.seenUnder("/slow2.vcf").empty());
}

TEST_F(BrowserFilesTest, DataPagesAreShownNeverDownloaded) {
    // A data address whose text contains "card.vcf" is shown as a page with its decoded text. No
    // alert and no card or editor is presented.
    open(CodeContentType::DataURL, {"data:text/plain,see%20card.vcf"});
    waitForPage();
    advance(0.5);
    EXPECT_FALSE(alert());
    EXPECT_FALSE(presented());
    EXPECT_TRUE(driver.isShowing("see card.vcf"));
}

}  // namespace
}  // namespace tesmora::test
