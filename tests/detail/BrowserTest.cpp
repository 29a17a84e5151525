// The in-app browser against fake servers on 127.0.0.1: the first address, pages, links, back and
// forward, the navigation filter on every load (redirections included), other programs'
// schemes, failing pages, the closing rule, map mode and the tablet's title.
#include "tests/detail/BrowserTestSupport.h"

#include "detail/AddressAnnotation.h"
#include "parsing/CodeParser.h"
#include "platform/foundation/Analytics.h"
#include "platform/people/ui/PersonScreens.h"

namespace tesmora::test {
namespace {

namespace ui = platform::ui;

// Joins the render text of each toolbar item with single spaces and skips items that render
// nothing, giving strings like "[Action] [Close]".
std::string toolbarText(const TesmoraWebViewController& b) {
    std::string s;
    for (auto& it : b.toolbar()->items()) {
        const std::string t = it->renderText();
        if (!t.empty()) s += (s.empty() ? "" : " ") + t;
    }
    return s;
}

TEST_F(BrowserTest, ShowsTheCodesAddressFollowsLinksAndGoesBackAndForward) {
    std::atomic<bool> release{false};
    // Holds the response in 2 ms steps, for up to 5 seconds, until release is set, so the toolbar
    // can be checked while the first load is still open.
    fake.server.Get("/start", [&](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 2500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        res.set_content("<title>Start</title><p>Hello. <a href='/next'>Next page</a></p>", "text/html");
    });
    page("/next", "<title>Next</title><p>Second page. <a href='/start'>Start again</a></p>");
    open(CodeContentType::URL, {fake.url("/start")});
    // Before the first page has finished: back and forward are off.
    EXPECT_EQ(toolbarText(*browser), "[Action] [Back, disabled] [Forward, disabled] [Stop] [Close]");
    // firstLoadTry stays set until the first page has loaded.
    EXPECT_TRUE(browser->firstLoadTry());
    EXPECT_TRUE(driver.isShowing("Loading " + fake.url("/start")));
    release = true;
    waitForPage();
    EXPECT_FALSE(browser->firstLoadTry());
    EXPECT_EQ(browser->toolbarState(), TesmoraWebViewController::kToolbarLoaded);
    EXPECT_EQ(toolbarText(*browser), "[Action] [Back, disabled] [Forward, disabled] [Reload] [Close]");
    EXPECT_EQ(browser->theURL(), fake.url("/start"));
    EXPECT_EQ(browser->link(), fake.url("/start"));
    // Finishing the load hid the network activity indicator.
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
    const std::string screen = driver.render();
    EXPECT_NE(screen.find("┌ Web ─"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Web page \"Start\""), std::string::npos) << screen;
    EXPECT_NE(screen.find("Hello. [Next page]"), std::string::npos) << screen;
    const auto& hits = platform::AnalyticsTracker::shared().recordedHits();
    ASSERT_FALSE(hits.empty());
    // The latest analytics hit names web mode on the phone.
    EXPECT_EQ(hits.back().action, "Web - iPhone");

    follow("Next page");
    EXPECT_TRUE(driver.isShowing("Web page \"Next\""));
    EXPECT_EQ(browser->link(), fake.url("/next"));
    // Following a link enables Back; going back then disables Back and enables Forward.
    EXPECT_TRUE(browser->backButton()->isEnabled());
    ASSERT_TRUE(driver.tap("Back").ok);
    waitForPage();
    EXPECT_TRUE(driver.isShowing("Web page \"Start\""));
    EXPECT_FALSE(browser->backButton()->isEnabled());
    EXPECT_TRUE(browser->forwardButton()->isEnabled());
    ASSERT_TRUE(driver.tap("Forward").ok);
    waitForPage();
    EXPECT_TRUE(driver.isShowing("Web page \"Next\""));

    // Close: the browser goes with the indicator off.
    platform::Application::shared().setNetworkActivityIndicatorVisible(true);
    ASSERT_TRUE(driver.tap("Close").ok);
    settle();
    EXPECT_FALSE(host->modalViewController());
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
}

TEST_F(BrowserTest, TheFirstAddressByTypeEncodedForTheWeb) {
    std::vector<std::string> paths;
    // Catch-all route that records each request's raw target, so the encoding of the first address
    // can be checked.
    fake.server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        paths.push_back(req.target);
        res.set_content("<title>" + req.path + "</title>", "text/html");
    });
    struct Case {
        CodeContentType type;
        std::vector<std::string> values;
        std::string target;
    };
    // A URL with a space is sent as %20; a bookmark loads its third value; a video keeps its
    // query.
    const Case cases[] = {
        {CodeContentType::URL, {fake.url("/a b")}, "/a%20b"},
        {CodeContentType::Bookmark, {"MEBKM:...", "Title", fake.url("/bookmark")}, "/bookmark"},
        {CodeContentType::YouTubeVideo, {fake.url("/watch?v=x")}, "/watch?v=x"},
    };
    for (const auto& c : cases) {
        paths.clear();
        open(c.type, c.values);
        waitForPage();
        // Exactly one request reaches the server per open.
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0], c.target);
        EXPECT_FALSE(browser->viewDisplaysLocation());
        // No sheet titles: the action button does nothing.
        browser->actionTapped();
        EXPECT_FALSE(window->visibleActionSheet());
        browser->closeTapped();
        settle();
    }
}

TEST_F(BrowserTest, TheFilterIsAskedForEveryRedirection) {
    // Registering makes the scheme one that another program on the device handles.
    platform::Application::shared().registerScheme("itms-apps");
    fake.server.Get("/to-app", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("itms-apps://store/app/1");
    });
    fake.server.Get("/to-about",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("about:blank"); });
    fake.server.Get("/to-card",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/f/card.vcf"); });
    fake.server.Get("/f/card.vcf", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("BEGIN:VCARD\nVERSION:3.0\nN:Roe;Rita\nEND:VCARD\n", "text/vcard");
    });
    page("/start",
         "<title>Start</title><a href='/to-about'>About</a> <a href='/to-card'>Card</a> "
         "<a href='/to-app'>Store</a>");
    openURL(fake.url("/start"));

    // An about: redirection is refused without a word; the page stays.
    follow("About");
    // The about: redirection is dropped with no alert, and the start page remains.
    EXPECT_FALSE(alert());
    EXPECT_TRUE(driver.isShowing("Web page \"Start\""));
    // A redirection to a card file downloads it.
    follow("Card");
    // A downloaded file is shown half a second after it arrives.
    advance(0.5);
    // The card screen is presented by the browser, which the host itself presents.
    auto top = host->modalViewController()->modalViewController();
    ASSERT_TRUE(top) << driver.render();
    EXPECT_TRUE(driver.isShowing("Rita Roe"));
    ASSERT_TRUE(driver.tap("Close").ok);
    settle();
    EXPECT_TRUE(browserShown());
    // A redirection to another program's scheme hands the address out.
    follow("Store");
    // The host records the hand-out as "external" plus the address, and the browser is closed.
    EXPECT_EQ(host->calls, std::vector<std::string>{"external itms-apps://store/app/1"});
    EXPECT_EQ(opened(), std::vector<std::string>{"itms-apps://store/app/1"});
    EXPECT_FALSE(host->modalViewController());
}

// Where the first address redirects, in a browser the user did not open with a tap (scan-and-go),
// is the site's doing: another program's address, a card or an event reached that way is refused
// without a word, and the browser stays. Opened with a tap, the same redirections go out or
// download; a first address that is itself a card downloads either way.
TEST_F(BrowserTest, WithoutATapTheFirstAddressRedirectsToNoOtherProgramAndNoFile) {
    // Used both as a redirection target and as the address expected to go out after a tap.
    const std::string mail = "mailto:boss@example.com?subject=hi&attach=/etc/passwd";
    // Each route redirects to its target: two addresses for other programs and two files served
    // below.
    const std::pair<const char*, std::string> redirects[] = {
        {"/to-phone", "tel:5550100"}, {"/to-mail", mail}, {"/to-card", "/f/card.vcf"}, {"/to-event", "/f/party.ics"}};
    for (const auto& [from, to] : redirects)
        fake.server.Get(from, [to](const httplib::Request&, httplib::Response& res) { res.set_redirect(to); });
    fake.serve("/f/card.vcf", "BEGIN:VCARD\nVERSION:3.0\nN:Roe;Rita\nEND:VCARD\n", "text/vcard");
    fake.serve("/f/party.ics",
               "BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:Party\nDTSTART:20270105T180000Z\nDTEND:20270105T190000Z\n"
               "END:VEVENT\nEND:VCALENDAR\n",
               "text/calendar");
    struct Row {
        const char* first;    // the first address's path
        std::string outside;  // the address another program gets after a tap ("" none)
        const char* file;     // the file downloaded after a tap (nullptr none)
    };
    // Per first address: what goes to another program after a tap and which file downloads after a
    // tap; a first address of /f/card.vcf is the file itself.
    const Row rows[] = {
        {"/to-phone", "tel:5550100", nullptr}, {"/to-mail", mail, nullptr},        {"/to-card", "", "/f/card.vcf"},
        {"/to-event", "", "/f/party.ics"},     {"/f/card.vcf", "", "/f/card.vcf"},
    };
    // Counts GET requests the fake server saw under a path; the count builds up across the loop,
    // so each row takes a baseline before opening.
    auto downloads = [&](const char* file) {
        int n = 0;
        for (const auto& seen : fake.seenUnder(file)) n += seen.method == "GET";
        return n;
    };
    for (const bool tap : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.first) + (tap ? " after a tap" : " without a tap"));
            host->calls.clear();
            platform::Application::shared().clearOpenedURLs();
            const int before = row.file ? downloads(row.file) : 0;
            // When tap is false, the next open counts as a scan-and-go open.
            openWithoutTap = !tap;
            openURL(fake.url(row.first));
            advance(0.5);  // a downloaded file is shown half a second after it came
            // True only for the row whose first address is the card file itself, which downloads
            // even without a tap.
            const bool direct = row.file && std::string(row.first) == row.file;
            // After a tap, an other-program redirection goes out and the browser closes, so
            // nothing else is checked for that row.
            if (tap && !row.outside.empty()) {
                EXPECT_EQ(opened(), std::vector<std::string>{row.outside});
                EXPECT_FALSE(host->modalViewController());
                continue;
            }
            EXPECT_TRUE(opened().empty());
            EXPECT_TRUE(host->calls.empty());
            EXPECT_FALSE(alert()) << driver.render();
            ASSERT_TRUE(browserShown()) << driver.render();
            // For example, "/to-card" without a tap has a file but is neither tapped nor direct,
            // so zero downloads; with a tap there is one.
            const bool downloaded = row.file && (tap || direct);
            EXPECT_EQ(row.file ? downloads(row.file) - before : 0, downloaded ? 1 : 0);
            EXPECT_EQ(browser->showsDownloadedFile(), downloaded) << driver.render();
            // The user closes what is shown.
            if (browser->modalViewController()) {
                // The event screen closes with Cancel, the card screen with Close.
                ASSERT_TRUE(driver.tap(std::string(row.file).ends_with(".ics") ? "Cancel" : "Close").ok);
                settle();
            }
            // Closes a browser that remains, so the next row starts with only the host.
            if (browserShown()) browser->closeTapped();
            settle();
        }
    }
}

TEST_F(BrowserTest, OtherProgramsSchemesAreHandedOutOrRefused) {
    platform::Application::shared().registerScheme("itms-apps");
    page("/links", "<title>Links</title><a href='itms-apps://app/2'>Store</a> <a href='frob://x'>Frob</a>");

    // The first address: handed out, the browser closed by its presenter.
    open(CodeContentType::URL, {"itms-apps://app/1"});
    // An itms-apps first address goes straight to the host, which closes the browser.
    EXPECT_EQ(host->calls, std::vector<std::string>{"external itms-apps://app/1"});
    EXPECT_FALSE(host->modalViewController());

    // A presenter that does not hand addresses out: nothing is loaded, the browser stays.
    host->calls.clear();
    // From here the host declines hand-outs.
    host->handsOut = false;
    platform::Application::shared().clearOpenedURLs();
    // Turned on so the check below shows the browser switches it off even though nothing loaded.
    platform::Application::shared().setNetworkActivityIndicatorVisible(true);
    open(CodeContentType::URL, {"itms-apps://app/1"});
    EXPECT_TRUE(host->calls.empty());
    EXPECT_TRUE(opened().empty());
    EXPECT_TRUE(browserShown());
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(alert());
    browser->closeTapped();
    settle();

    // A scheme nothing handles: the alert names it; after OK the browser closes, once.
    open(CodeContentType::URL, {"frob://thing"});
    // An unregistered scheme as the first address raises an alert that quotes the scheme followed
    // by "://".
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Cannot Open Page");
    EXPECT_EQ(alert()->message(),
              "The page you requested tried to open a URL with a scheme that your device cannot understand.\n\n"
              "The called scheme was frob://.");
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    settle();
    EXPECT_FALSE(host->modalViewController());
    // The browser closed once after OK and is marked as already dismissed.
    EXPECT_TRUE(browser->alreadyDismissed());

    // From a page that has loaded: a handled scheme goes out, also now; an unknown one leaves the
    // browser open after its alert.
    host->handsOut = true;
    openURL(fake.url("/links"));
    follow("Frob");
    ASSERT_TRUE(alert());
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    settle();
    // From a loaded page, the alert for an unknown scheme leaves the browser open.
    EXPECT_TRUE(browserShown());
    follow("Store");
    // With hand-outs back on, a tapped store link goes out and the browser closes.
    EXPECT_EQ(host->calls, std::vector<std::string>{"external itms-apps://app/2"});
    EXPECT_FALSE(host->modalViewController());
}

TEST_F(BrowserTest, AnUnreachableFirstAddressAlertsAndStaysForReload) {
    int port = 0;
    std::string url;
    {
        // This server is destroyed when the block ends, so its address and port have no listener
        // at the first open.
        FakeServer gone;
        port = gone.port();
        url = gone.url("/page");
    }
    open(CodeContentType::URL, {url});
    waitForPage();
    ASSERT_TRUE(alert()) << driver.render();
    EXPECT_EQ(alert()->title(), "Cannot Open Page");
    EXPECT_EQ(alert()->message(), "Could not connect to the server.");
    // After the failure the toolbar offers Reload, not Stop.
    EXPECT_EQ(toolbarText(*browser), "[Action] [Back, disabled] [Forward, disabled] [Reload] [Close]");
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    settle();
    EXPECT_TRUE(browserShown());
    // A failed first load leaves firstLoadTry set, so the next success still counts as the first.
    EXPECT_TRUE(browser->firstLoadTry());

    // The server is back: Reload shows the page.
    FakeServer again(port);
    // Binding the same port again makes the earlier address reachable.
    ASSERT_EQ(again.port(), port);
    again.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<title>Back up</title>", "text/html");
    });
    ASSERT_TRUE(driver.tap("Reload").ok);
    settle();
    waitForPage();
    EXPECT_TRUE(driver.isShowing("Web page \"Back up\""));
    EXPECT_FALSE(browser->firstLoadTry());
}

TEST_F(BrowserTest, StopAndCancelledLoadsShowNoAlert) {
    std::atomic<bool> release{false};
    // Holds the response in 10 ms steps, for up to 5 seconds, until release, so the load is still
    // open when Stop is tapped.
    fake.server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content("<title>Slow</title>", "text/html");
    });
    open(CodeContentType::URL, {fake.url("/slow")});
    EXPECT_EQ(browser->toolbarState(), TesmoraWebViewController::kToolbarLoading);
    EXPECT_TRUE(platform::Application::shared().isNetworkActivityIndicatorVisible());
    ASSERT_TRUE(driver.tap("Stop").ok);
    // Released only after Stop, so the handler ends while the load is already cancelled.
    release = true;
    settle();
    // The Stop tap was recorded, the cancelled load raised no alert, the toolbar is back to Loaded
    // and the indicator is off.
    EXPECT_TRUE(browser->stopTappedStatus());
    EXPECT_FALSE(alert());
    EXPECT_EQ(browser->toolbarState(), TesmoraWebViewController::kToolbarLoaded);
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());
}

// A first address whose first try was handed to nobody must not make a later failure of the
// same first address close the browser.
TEST_F(BrowserTest, ShouldDismissStartsAgainForEachFirstLoad) {
    platform::Application::shared().registerScheme("itms-apps");
    host->handsOut = false;
    // The first address redirects to another program, and the host declines to take it.
    fake.server.Get("/first",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("itms-apps://app/3"); });
    open(CodeContentType::URL, {fake.url("/first")});
    waitForPage();
    // The refused first try set shouldDismiss, yet the browser stays.
    EXPECT_TRUE(browser->shouldDismiss());
    EXPECT_TRUE(browserShown());

    // With the server stopped, Reload fails with a connection error.
    fake.stop();
    ASSERT_TRUE(driver.tap("Reload").ok);
    settle();
    waitForPage();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "Could not connect to the server.");
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    settle();
    EXPECT_TRUE(browserShown());
    // The later failure did not close the browser, and it is not marked as dismissed.
    EXPECT_FALSE(browser->alreadyDismissed());
}

// A page cannot hand an address to another program, nor start a download, on its own: its
// frames and its automatic refresh that ask for one are refused quietly. The user's tap still
// does it.
TEST_F(BrowserTest, FramesAndRefreshesHandNothingOutAndDownloadNothing) {
    // Registered, so a hand-out of the phone address would be possible.
    platform::Application::shared().registerScheme("tel");
    fake.server.Get("/card.vcf", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("BEGIN:VCARD\nVERSION:3.0\nN:Page;Made\nEND:VCARD", "text/vcard");
    });
    // Each page asks for an address or file by itself: a zero-second refresh to a mail address or
    // to the card, or frames for a phone address, the card twice, or an unregistered scheme.
    const struct {
        const char* path;
        const char* html;
    } pages[] = {
        {"/refresh-mail", "<meta http-equiv=refresh content='0;url=mailto:a@example.com?attach=/etc/passwd'>R"},
        {"/refresh-card", "<meta http-equiv=refresh content='0;url=/card.vcf'>RC"},
        {"/frame-tel", "<iframe src='tel:+15550100'></iframe>F"},
        {"/frame-card", "<iframe src='card.vcf'></iframe><iframe src='/card.vcf?again'></iframe>C"},
        {"/frame-unknown", "<iframe src='frob://x'></iframe>U"},
    };
    for (const auto& p : pages) {
        page(p.path, std::string("<title>Page</title>") + p.html);
        openURL(fake.url(p.path));
        // One second lets the zero-delay refreshes fire.
        advance(1);  // the refresh's time
        waitForPage();
        EXPECT_TRUE(host->calls.empty()) << p.path;
        EXPECT_TRUE(opened().empty()) << p.path;
        EXPECT_FALSE(alert()) << p.path;
        EXPECT_TRUE(browserShown()) << p.path;
        EXPECT_FALSE(browser->isDownloading()) << p.path;
        EXPECT_FALSE(browser->modalViewController()) << p.path;
        EXPECT_TRUE(driver.isShowing("Web page \"Page\"")) << p.path;
        browser->closeTapped();
        settle();
    }
    // Across all pages the card file was never requested.
    EXPECT_TRUE(fake.seenUnder("/card.vcf").empty());

    // The user's tap on the same addresses: handed out, downloaded.
    page("/links", "<title>Links</title><a href='tel:+15550100'>Call</a> <a href='/card.vcf'>Card</a>");
    openURL(fake.url("/links"));
    follow("Card");
    // Half a second for the downloaded card to be shown.
    advance(0.5);
    ASSERT_TRUE(browser->modalViewController()) << driver.render();
    // The tapped link fetched the card exactly once.
    EXPECT_EQ(fake.seenUnder("/card.vcf").size(), 1u);
    browser->dismissContactModalView();
    settle();
    follow("Call");
    EXPECT_EQ(host->calls, std::vector<std::string>{"external tel:+15550100"});
}

// After a link to another program's address (which sets the flag that keeps the alerts of a
// closing browser quiet), a later page that fails still says so.
TEST_F(BrowserTest, EachNavigationOfTheUserReportsItsOwnFailure) {
    // sms is registered but the host declines, so the Text link goes nowhere and says nothing.
    platform::Application::shared().registerScheme("sms");
    host->handsOut = false;
    // Gone points at closedPortURL; the expected connection error below shows that nothing serves
    // it.
    page("/links",
         "<title>Links</title><a href='sms:+15550100'>Text</a> <a href='" + closedPortURL("/gone") + "'>Gone</a>");
    openURL(fake.url("/links"));
    follow("Text");
    EXPECT_TRUE(browserShown());
    EXPECT_FALSE(alert());
    follow("Gone");
    // The quiet Text tap did not silence this failure's alert.
    ASSERT_TRUE(alert()) << driver.render();
    EXPECT_EQ(alert()->message(), "Could not connect to the server.");
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    settle();
    EXPECT_TRUE(browserShown());
}

TEST_F(BrowserTest, MapModeShowsThePlaceItsCoordinatesAndTheMapsAddress) {
    const std::string maps = "http://maps.google.com/maps?q=48.858370,2.294481";
    // Values: geo address, maps address, latitude, longitude and place name.
    open(CodeContentType::Location, {"geo:48.858370,2.294481", maps, "48.858370", "2.294481", "Eiffel Tower"},
         std::vector<std::string>{"Open in Maps", "Send by Email", "Share on Facebook", "Share on Twitter"});
    // Map mode builds a map view and no web view.
    EXPECT_TRUE(browser->viewDisplaysLocation());
    EXPECT_FALSE(browser->theWebView());
    ASSERT_TRUE(browser->theMapView());
    // theURL and link both hold the maps address, the second value.
    EXPECT_EQ(browser->theURL(), maps);
    EXPECT_EQ(browser->link(), maps);
    EXPECT_EQ(browser->toolbarState(), TesmoraWebViewController::kToolbarMap);
    // The map toolbar has only Action and Close.
    EXPECT_EQ(toolbarText(*browser), "[Action] [Close]");
    EXPECT_FALSE(platform::Application::shared().isNetworkActivityIndicatorVisible());

    // The second argument is false for latitude and true for longitude; the subtitle joins the two
    // with ", ".
    const std::string lat = CodeParser::convertDecimalCoordinateToDegreesMinutesSeconds(48.85837, false);
    const std::string lon = CodeParser::convertDecimalCoordinateToDegreesMinutesSeconds(2.294481, true);
    EXPECT_EQ(browser->annotation()->aTitle(), "Eiffel Tower");
    EXPECT_EQ(browser->annotation()->aSubtitle(), lat + ", " + lon);
    auto pin = std::dynamic_pointer_cast<ui::PinAnnotationView>(
        browser->theMapView()->viewForAnnotation(browser->annotation()));
    ASSERT_TRUE(pin);
    // The pin is made under the "MapAnnotation" identifier, drops with animation, starts selected
    // and has its callout offset by (-8, -5).
    EXPECT_EQ(pin->reuseIdentifier(), "MapAnnotation");
    EXPECT_TRUE(pin->animatesDrop());
    EXPECT_TRUE(pin->isSelected());
    EXPECT_EQ(pin->calloutOffset(), (platform::Point{-8, -5}));

    // The whole map screen: centred on the place with a 2000 m by 2000 m span, the red pin, its
    // callout and the maps address.
    EXPECT_EQ(driver.render(),
              "┌ Map ──────────────────────────────────\n"
              "Toolbar: [Action] [Close]\n"
              "Map: centre 48.858370, 2.294481; about 2000 m × 2000 m\n"
              "  Pin (red) \"Eiffel Tower\" at 48.858370, 2.294481\n"
              "    Callout: Eiffel Tower\n"
              "      " +
                  lat + ", " + lon +
                  "\n"
                  "Maps address: " +
                  maps + "\n");
    const auto& hits = platform::AnalyticsTracker::shared().recordedHits();
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.back().action, "Map - iPhone");
}

TEST_F(BrowserTest, ThePhoneTurnsAnyWayButUpsideDown) {
    // Each device subclass is created on its own, without being presented.
    auto phone = std::make_shared<TesmoraWebViewController_iPhone>();
    auto pad = std::make_shared<TesmoraWebViewController_iPad>();
    // The phone refuses upside-down portrait; the tablet accepts it.
    EXPECT_FALSE(phone->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::PortraitUpsideDown));
    EXPECT_TRUE(phone->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(pad->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::PortraitUpsideDown));
    EXPECT_FALSE(phone->isIPad());
    EXPECT_TRUE(pad->isIPad());
}

TEST_F(TabletBrowserTest, TheTitleFollowsTheLoadAndTheToolbarIsSpaced) {
    std::atomic<bool> release{false};
    // Holds the response for up to 5 seconds so the title can be read while loading.
    fake.server.Get("/t", [&](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 2500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        res.set_content("<title>Tablet page</title>", "text/html");
    });
    open(CodeContentType::URL, {fake.url("/t")});
    // While loading, the tablet title reads "Loading..."; afterwards it takes the page title.
    EXPECT_EQ(browser->titleLabel()->text(), "Loading...");
    release = true;
    waitForPage();
    EXPECT_EQ(browser->titleLabel()->text(), "Tablet page");
    auto items = browser->toolbar()->items();
    // Nine items on the tablet: a fixed space of width 25 second, a flexible space sixth, and
    // Reload seventh once the page is in.
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[1]->systemItem(), ui::BarButtonSystemItem::FixedSpace);
    EXPECT_EQ(items[1]->width(), 25);
    EXPECT_EQ(items[5]->systemItem(), ui::BarButtonSystemItem::FlexibleSpace);
    EXPECT_EQ(items[6], browser->reloadButton());
    browser->closeTapped();
    settle();

    // The server is stopped right after its address is taken, so loading it fails.
    FakeServer gone;
    const std::string url = gone.url("/x");
    gone.stop();
    open(CodeContentType::URL, {url});
    waitForPage();
    // After a failed load the title shows the alert's title.
    EXPECT_EQ(browser->titleLabel()->text(), "Cannot Open Page");
    ASSERT_TRUE(driver.dismissAlert("OK").ok);
    browser->closeTapped();
    settle();

    // In map mode the title is the place name, and the analytics hit names the tablet.
    open(CodeContentType::Location, {"geo:1,2", "http://maps.example/?q=1,2", "1", "2", "Harbour"});
    EXPECT_EQ(browser->titleLabel()->text(), "Harbour");
    const auto& hits = platform::AnalyticsTracker::shared().recordedHits();
    EXPECT_EQ(hits.back().action, "Map - iPad");
}

}  // namespace
}  // namespace tesmora::test
