// The web view against fake servers on 127.0.0.1: pages read as text, redirections and links
// with the delegate asked before each load, history, failures with their codes, character sets,
// the file rule, links tapped through the Driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/FakeServer.h"

namespace platform::ui::test {
namespace {

using tesmora::test::FakeServer;
using tesmora::test::pumpUntil;
namespace fs = std::filesystem;

// The word each navigation type takes in the recorded "ask" lines, so a test can compare a whole
// list of calls as strings; a value outside the listed enumerators gives "?".
const char* typeName(WebViewNavigationType t) {
    switch (t) {
    case WebViewNavigationType::LinkClicked: return "link";
    case WebViewNavigationType::FormSubmitted: return "form";
    case WebViewNavigationType::BackForward: return "backforward";
    case WebViewNavigationType::Reload: return "reload";
    case WebViewNavigationType::FormResubmitted: return "resubmit";
    case WebViewNavigationType::Other: return "other";
    }
    return "?";
}

// The word each load cause takes in `causes`; the delegate adds " redirection" after it when the
// request is a redirection, giving entries such as "user redirection".
const char* causeName(LoadCause c) {
    switch (c) {
    case LoadCause::Application: return "application";
    case LoadCause::User: return "user";
    case LoadCause::Frame: return "frame";
    case LoadCause::Refresh: return "refresh";
    }
    return "?";
}

// Records the delegate calls as lines; `allow` decides the loads (all by default).
class RecordingWebDelegate : public WebViewDelegate {
public:
    // Each ask adds one entry to `calls`, `origins` and `causes` alike, so the three lists stay in
    // step and an index into one matches the others; with no `allow` set, every load goes ahead.
    bool webViewShouldStartLoadWithRequest(WebView&, const URLRequest& r, WebViewNavigationType t) override {
        calls.push_back(std::string("ask ") + typeName(t) + " " + r.url);
        origins.push_back(r.originURL);
        causes.push_back(std::string(causeName(r.cause)) + (r.isRedirection ? " redirection" : ""));
        return allow ? allow(r.url) : true;
    }
    void webViewDidStartLoad(WebView&) override { calls.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { calls.push_back("finish"); }
    // A failure is kept twice: as a line with its code, so a refused load reads "fail -999" among
    // the other calls, and whole, for the tests that check its address and description.
    void webViewDidFailLoadWithError(WebView&, const WebError& e) override {
        calls.push_back("fail " + std::to_string(e.code));
        errors.push_back(e);
    }
    std::vector<std::string> calls;
    std::vector<std::string> origins;
    std::vector<std::string> causes;
    std::vector<WebError> errors;
    // Tests set this back to nullptr before moving on, so a refusal set for one step does not
    // carry over to the next.
    std::function<bool(const std::string&)> allow;
};

// Each test gets a new 320 by 416 web view with the recording delegate and a file root under the
// test's own directory; the network reach is saved in SetUp and restored in TearDown because some
// tests change it.
class WebViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Saved before any test calls setNetworkReach, so TearDown can put it back and later tests
        // start from the reach they expect.
        reach = WebView::networkReach();
        web = std::make_shared<WebView>(Rect{0, 0, 320, 416});
        web->setDelegate(delegate);
        // Tests write their files under this root; file addresses outside it are expected to be
        // refused.
        web->setFileRoot(dir.path() / "resources");
        fs::create_directories(dir.path() / "resources");
    }
    void TearDown() override {
        WebView::setNetworkReach(reach);
        UiTest::TearDown();
    }
    // Loads and waits until the load ended (finished, failed or refused).
    void load(const std::string& url, const std::string& origin = "") {
        // Only the address and origin are given; the request's other parts keep their defaults.
        web->loadRequest({url, origin});
        waitIdle();
    }
    // Pumps the run loop until isLoading is false; if pumpUntil gives up first, the test fails
    // here instead of checking a load that never ended.
    void waitIdle() {
        ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    }
    // Serves the same markup as UTF-8 on every request to the path; the lambda holds its own copy
    // of the markup, so it outlives this call.
    void page(const std::string& path, const std::string& html) {
        fake.server.Get(path, [html](const httplib::Request&, httplib::Response& res) {
            res.set_content(html, "text/html; charset=utf-8");
        });
    }

    // Replaced in SetUp by the reach the process had when the test began.
    NetworkReach reach = NetworkReach::LoopbackOnly;
    FakeServer fake;
    std::shared_ptr<RecordingWebDelegate> delegate = std::make_shared<RecordingWebDelegate>();
    std::shared_ptr<WebView> web;
};

TEST_F(WebViewTest, APageIsReadAsTitleTextLinksAndForms) {
    page("/docs/index.html", R"HTML(<!doctype html><html><head><title> The  Guide </title>
<style>p { color: red }</style><script>document.write("never")</script></head>
<body><h1>Welcome</h1><p>Read the <a href="second.html">second   page</a> or
<a href="/manual#part2">the <b>manual</b></a>.</p>
<p><a href="#top">to the top</a> <a href="javascript:run()">run</a> <img src="x.png" alt="A cat"></p>
<ul><li>one</li><li>two <a href="mailto:ana@example.org">mail Ana</a></li></ul>
<ol start="3"><li>third</li></ol>
<noscript>Scripts are off.</noscript>
<table><tr><th>Size</th><th>Price</th></tr><tr><td>S</td><td>4</td></tr></table>
<pre>a  b
  c</pre>
<form action="/search" method="get"><input name="q" placeholder="Words"><input type="hidden" name="k" value="1">
<input type="checkbox" name="all" checked><select name="lang"><option>en</option><option selected>fr</option></select>
<input type="submit" value="Search"></form></body></html>)HTML");
    // A load started by the application is asked for once, as "other", before it starts.
    load(fake.url("/docs/index.html"));

    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"ask other " + fake.url("/docs/index.html"), "start", "finish"}));
    EXPECT_EQ(web->title(), "The Guide");
    auto p = web->page();
    ASSERT_TRUE(p);
    // Headings gain "# ", links sit in brackets, list items get a bullet or a number counted from
    // start=3, table cells are joined by " | " and preformatted lines keep their spaces; the style
    // and script never show.
    EXPECT_EQ(p->lines,
              (std::vector<std::string>{"# Welcome", "Read the [second page] or [the manual].",
                                        "to the top run (image: A cat)", "• one", "• two [mail Ana]", "3. third",
                                        "Scripts are off.", "Size | Price", "S | 4", "a  b", "  c"}));
    // Three links, not six: the "#top" and "javascript:" anchors read as plain text, and
    // "second.html" is resolved against /docs/.
    ASSERT_EQ(p->links.size(), 3u);
    EXPECT_EQ(p->links[0].url, fake.url("/docs/second.html"));
    EXPECT_EQ(p->links[1].url, fake.url("/manual#part2"));
    EXPECT_EQ(p->links[1].text, "the manual");
    EXPECT_EQ(p->links[2].url, "mailto:ana@example.org");
    ASSERT_EQ(p->forms.size(), 1u);
    EXPECT_EQ(p->forms[0].method, "GET");
    EXPECT_EQ(p->forms[0].action, fake.url("/search"));
    // Of the four fields, index 2 is the select, whose value is its selected option.
    ASSERT_EQ(p->forms[0].fields.size(), 4u);  // the hidden field is not shown
    EXPECT_EQ(p->forms[0].fields[2].value, "fr");
    EXPECT_EQ(web->request()->url, fake.url("/docs/index.html"));
    EXPECT_FALSE(web->canGoBack());
    EXPECT_FALSE(web->canGoForward());
}

TEST_F(WebViewTest, RedirectionsAreFollowedAskingTheDelegateForEach) {
    fake.server.Get("/a", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/b", 302); });
    fake.server.Get("/b", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("c", 301); });
    page("/c", "<title>C</title>");
    load(fake.url("/a"));
    // Each hop is asked for after the start, with its address resolved: "c" given by /b becomes
    // /c.
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"ask other " + fake.url("/a"), "start", "ask other " + fake.url("/b"),
                                        "ask other " + fake.url("/c"), "finish"}));
    // A redirection's origin is the address that sent it; the first load, by the application, has
    // none.
    EXPECT_EQ(delegate->origins, (std::vector<std::string>{"", fake.url("/a"), fake.url("/b")}));
    EXPECT_EQ(web->request()->url, fake.url("/c"));
    EXPECT_EQ(web->title(), "C");
    // One entry in the history for the whole chain.
    EXPECT_EQ(web->backList(), std::vector<std::string>{});

    // A refused redirection ends its load as cancelled; the page shown stays.
    delegate->calls.clear();
    // Only /b is refused, so the chain stops at its second ask.
    delegate->allow = [&](const std::string& url) { return url != fake.url("/b"); };
    load(fake.url("/a"));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"ask other " + fake.url("/a"), "start",
                                                         "ask other " + fake.url("/b"), "fail -999"}));
    EXPECT_EQ(web->title(), "C");

    // A redirection to another scheme is asked for as it stands; let through, it cannot load.
    fake.server.Get("/app",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("itms-apps://x/1"); });
    delegate->allow = nullptr;
    delegate->calls.clear();
    load(fake.url("/app"));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"ask other " + fake.url("/app"), "start",
                                                         "ask other itms-apps://x/1", "fail -1002"}));

    // A redirection loop ends after sixteen.
    fake.server.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    delegate->allow = nullptr;
    delegate->calls.clear();
    load(fake.url("/loop"));
    EXPECT_EQ(delegate->calls.back(), "fail -1007");
    // Seventeen asks for the same address: the first load and sixteen redirections, after which
    // the load fails with -1007.
    EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "ask other " + fake.url("/loop")), 17);
}

TEST_F(WebViewTest, LinksBackAndForwardKeepAHistory) {
    // Counts the fetches of /one, so the test can tell a page shown from the history from one
    // fetched again.
    int hits = 0;
    fake.server.Get("/one", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("<title>One</title><a href='/two'>Two</a>", "text/html");
    });
    page("/two", "<title>Two</title><a href='/three'>Three</a>");
    page("/three", "<title>Three</title>");
    load(fake.url("/one"));
    // Links are numbered from 1; each of these pages has a single link.
    ASSERT_TRUE(web->followLink(1));
    waitIdle();
    ASSERT_TRUE(web->followLink(1));
    waitIdle();
    EXPECT_EQ(web->title(), "Three");
    // Most recent first: the page just left comes before the one before it.
    EXPECT_EQ(web->backList(), (std::vector<std::string>{fake.url("/two"), fake.url("/one")}));
    // The ask for /two, made by following the link, has as origin the page the link was on.
    EXPECT_EQ(delegate->origins[1], fake.url("/one"));

    delegate->calls.clear();
    web->goBack();
    waitIdle();
    web->goBack();
    waitIdle();
    EXPECT_EQ(web->title(), "One");
    EXPECT_EQ(hits, 1);  // shown again from the history, not fetched
    // A back is asked for as "backforward" and reports start and finish like any load, though the
    // server is not asked again.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"ask backforward " + fake.url("/two"), "start", "finish",
                                                         "ask backforward " + fake.url("/one"), "start", "finish"}));
    EXPECT_FALSE(web->canGoBack());
    // Nearest first: one step forward shows /two, then /three.
    EXPECT_EQ(web->forwardList(), (std::vector<std::string>{fake.url("/two"), fake.url("/three")}));
    web->goForward();
    waitIdle();
    EXPECT_EQ(web->title(), "Two");

    // A link followed from the middle drops the pages ahead.
    web->goBack();
    waitIdle();
    // Back on /one, its only link leads to /two, which replaces the forward pages /two and /three.
    ASSERT_TRUE(web->followLink(1));
    waitIdle();
    EXPECT_EQ(web->title(), "Two");
    EXPECT_FALSE(web->canGoForward());
    EXPECT_EQ(web->backList(), std::vector<std::string>{fake.url("/one")});

    // Reload fetches the page again in its place.
    delegate->calls.clear();
    web->reload();
    waitIdle();
    // A reload is asked for as "reload" and leaves the history as it was.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"ask reload " + fake.url("/two"), "start", "finish"}));
    EXPECT_EQ(web->backList(), std::vector<std::string>{fake.url("/one")});

    // Back refused by the delegate: nothing happens.
    delegate->allow = [](const std::string&) { return false; };
    delegate->calls.clear();
    web->goBack();
    waitIdle();
    // Only the ask is recorded: no start, no finish and no failure follow a refused back.
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"ask backforward " + fake.url("/one")});
    EXPECT_EQ(web->title(), "Two");
}

TEST_F(WebViewTest, FailuresCarryThePlatformCodes) {
    // A server started and then stopped leaves a loopback address on which nothing answers.
    FakeServer closed;
    const std::string gone = closed.url("/x");
    closed.stop();
    fs::create_directories(dir.path() / "outside");
    // A file outside the root, reached directly in one case and through ".." from inside the root
    // in another; both must be refused.
    std::ofstream(dir.path() / "outside" / "secret.html") << "secret";
    struct Case {
        std::string url;
        std::string origin;
        int code;
    };
    const Case cases[] = {
        {gone, "", WebErrorCode::CannotConnectToHost},
        {"ftp://127.0.0.1/file", "", WebErrorCode::UnsupportedURL},
        {"file://" + (dir.path() / "resources" / "missing.html").string(), "", WebErrorCode::FileDoesNotExist},
        {"file://" + (dir.path() / "outside" / "secret.html").string(), "", WebErrorCode::NoPermissionsToReadFile},
        {"file://" + (dir.path() / "resources" / ".." / "outside" / "secret.html").string(), "",
         WebErrorCode::NoPermissionsToReadFile},
        {"data:text/html;base64,@@@", "", WebErrorCode::BadURL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        delegate->calls.clear();
        delegate->errors.clear();
        load(c.url, c.origin);
        // Every case fails with exactly one error, whose address is the one asked for.
        ASSERT_EQ(delegate->errors.size(), 1u);
        EXPECT_EQ(delegate->errors[0].code, c.code);
        EXPECT_EQ(delegate->errors[0].failingURL, c.url);
        EXPECT_FALSE(delegate->errors[0].localizedDescription.empty());
        // A failed load leaves no page behind.
        EXPECT_FALSE(web->page());
    }
    EXPECT_EQ(makeWebError(WebErrorCode::CannotConnectToHost, "").localizedDescription,
              "Could not connect to the server.");
    // Reload retries the address that failed.
    delegate->calls.clear();
    // The last case was the data address, so a reload asks for it again instead of any page shown
    // earlier.
    web->reload();
    waitIdle();
    EXPECT_EQ(delegate->calls.front(), "ask reload data:text/html;base64,@@@");
}

TEST_F(WebViewTest, StopAndANewerLoadCancelTheLoadUnderWay) {
    std::atomic<bool> release{false};
    fake.server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        // The handler waits up to five seconds (500 times 10 ms) or until released, so its load is
        // still under way when the test stops or replaces it.
        for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content("<title>Slow</title>", "text/html");
    });
    page("/fast", "<title>Fast</title>");
    web->loadRequest({fake.url("/slow")});
    // Two calls, the ask and the start, mean the first slow load is under way.
    ASSERT_TRUE(pumpUntil([&] { return delegate->calls.size() == 2; }));
    web->stopLoading();
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(delegate->calls.back(), "fail -999");

    web->loadRequest({fake.url("/slow")});
    // Five calls: the three of the stopped load, then the ask and the start of the second slow
    // one.
    ASSERT_TRUE(pumpUntil([&] { return delegate->calls.size() == 5; }));
    // Loading /fast while the second slow load runs cancels it, adding its "fail -999" before
    // /fast is asked for.
    load(fake.url("/fast"));
    // Lets the waiting handlers answer, so any late answer arrives during the pumping below.
    release = true;
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"ask other " + fake.url("/slow"), "start", "fail -999",
                                                         "ask other " + fake.url("/slow"), "start", "fail -999",
                                                         "ask other " + fake.url("/fast"), "start", "finish"}));
    // The cancelled answer arriving later changes nothing.
    RunLoop::main().runFor(0.2);
    pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(web->title(), "Fast");
}

TEST_F(WebViewTest, CharacterSetsComeFromTheAnswerTheMarkOrTheDocument) {
    struct Case {
        std::string bytes;
        std::string type;
        std::string title;
    };
    const Case cases[] = {
        {"<title>Caf\xE9</title>", "text/html; charset=ISO-8859-1", "Café"},
        {"<meta charset=\"windows-1251\"><title>\xCF\xF0\xE8\xE2\xE5\xF2</title>", "text/html", "Привет"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\"><title>\x93\xFA\x96\x7B</title>",
         "text/html", "日本"},
        {std::string("\xFF\xFE<\0t\0i\0t\0l\0e\0>\0\xE9\0<\0/\0t\0i\0t\0l\0e\0>\0", 34), "text/html", "é"},
        {"<title>na\xEFve</title>", "text/html", "naïve"},  // not UTF-8: Windows-1252
        {"<title>d\xC3\xA9j\xC3\xA0</title>", "text/html", "déjà"},
    };
    // Each case gets its own path, so the handler of an earlier case is never the one that
    // answers.
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = "/cs" + std::to_string(n++);
        fake.server.Get(path,
                        [c](const httplib::Request&, httplib::Response& res) { res.set_content(c.bytes, c.type); });
        load(fake.url(path));
        EXPECT_EQ(web->title(), c.title) << path;
    }
    // Plain text is kept line by line.
    auto text = readWebPage("http://h/t.txt", "first\r\n\r\n\r\nsecond  line\n", "text/plain");
    EXPECT_EQ(text.lines, (std::vector<std::string>{"first", "", "second line"}));
    // Controls that could drive a terminal or turn a line around are left out.
    EXPECT_EQ(readWebPage("http://h/t.txt", "a\x1b[2Jb\xE2\x80\xAE c\x07", "text/plain").lines,
              std::vector<std::string>{"a[2Jb c"});
    // A type that is not text gives one line naming its type and size instead of its bytes.
    EXPECT_EQ(readWebPage("http://h/p.png", std::string(10, 'x'), "image/png").lines,
              std::vector<std::string>{"(image/png, 10 bytes: not shown as text)"});
}

TEST_F(WebViewTest, FilesAreReadOnlyFromTheRootAndNeverForAWebPage) {
    const fs::path root = dir.path() / "resources";
    fs::create_directories(root / "help");
    std::ofstream(root / "help" / "index.html") << "<title>Help</title><a href='more.html'>More</a>";
    std::ofstream(root / "help" / "more.html") << "<title>More help</title>";
    fs::create_directories(dir.path() / "outside");
    std::ofstream(dir.path() / "outside" / "x.html") << "x";
    // A link inside the root that leads outside it; the file reached through it must be refused.
    fs::create_symlink(dir.path() / "outside", root / "link");
    const std::string help = "file://" + (root / "help" / "index.html").string();

    struct Case {
        std::string url;
        std::string origin;
        bool permitted;
    };
    // A file is permitted with no origin or from a file origin, and refused from an http, https
    // (in any case) or data origin, through the link, by climbing out with "..", on another host,
    // or when the address is the root directory itself.
    const Case cases[] = {
        {help, "", true},
        {"file://localhost" + (root / "help" / "index.html").string(), "", true},
        {help, "file://" + (root / "other.html").string(), true},
        {help, "http://127.0.0.1/page", false},
        {help, "HTTPS://example.org/", false},
        {help, "data:text/html,<a href=x>", false},
        {"file://" + (root / "link" / "x.html").string(), "", false},
        {"file://" + (root / "help" / ".." / ".." / "outside" / "x.html").string(), "", false},
        {"file://otherhost" + (root / "help" / "index.html").string(), "", false},
        {"file://" + root.string(), "", false},
    };
    // The rule checked directly, without loading anything.
    for (const auto& c : cases)
        EXPECT_EQ(WebView::permittedFile(c.url, c.origin, root).has_value(), c.permitted)
            << c.url << " from " << c.origin;

    load(help);
    EXPECT_EQ(web->title(), "Help");
    // The help page's relative link resolves to the file beside it, which is permitted because the
    // origin is a file.
    ASSERT_TRUE(web->followLink(1));
    waitIdle();
    EXPECT_EQ(web->title(), "More help");

    // A web page that links to the help page gets no file.
    page("/links", "<a href='" + help + "'>local</a>");
    load(fake.url("/links"));
    delegate->errors.clear();
    // The same file, reached by a link on a page served over http, is refused with no read.
    ASSERT_TRUE(web->followLink(1));
    waitIdle();
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].code, WebErrorCode::NoPermissionsToReadFile);
    // Nor does a redirection to it.
    fake.server.Get("/to-file", [help](const httplib::Request&, httplib::Response& res) { res.set_redirect(help); });
    delegate->errors.clear();
    load(fake.url("/to-file"));
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].code, WebErrorCode::NoPermissionsToReadFile);
}

// The web view follows the process's reach (the hosts it allows are HttpTest's).
TEST_F(WebViewTest, LoopbackOnlyReachesNoOtherHost) {
    WebView::setNetworkReach(NetworkReach::LoopbackOnly);
    EXPECT_TRUE(WebView::mayConnect("http://127.0.0.1:8080/"));
    EXPECT_FALSE(WebView::mayConnect("http://example.com/"));
    // Loopback only: the load fails as not connected, without reaching the host.
    load("http://example.com/");
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].code, WebErrorCode::NotConnectedToInternet);
    WebView::setNetworkReach(NetworkReach::Any);
    EXPECT_TRUE(WebView::mayConnect("http://example.com/"));
    // Even with any host allowed, an address that is not fetched over the network cannot connect.
    EXPECT_FALSE(WebView::mayConnect("mailto:a@example.com"));
}

TEST_F(WebViewTest, DataPagesFramesAndRefresh) {
    // Percent-encoded markup in a data address is read like a served page.
    load("data:text/html;charset=utf-8,%3Ctitle%3EInline%3C%2Ftitle%3E%3Cp%3EHi");
    EXPECT_EQ(web->title(), "Inline");
    EXPECT_EQ(web->page()->lines, std::vector<std::string>{"Hi"});
    load("data:text/plain;base64,SGVsbG8gd29ybGQ=");
    EXPECT_EQ(web->page()->lines, std::vector<std::string>{"Hello world"});

    // Frames are asked for; those let through become links.
    page("/framed",
         "<title>F</title><iframe src='about:blank'></iframe><iframe src='/inner'></iframe>"
         "<iframe src='itms://app'></iframe>");
    delegate->allow = [](const std::string& url) { return url.rfind("http", 0) == 0; };
    delegate->calls.clear();
    load(fake.url("/framed"));
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"ask other " + fake.url("/framed"), "start", "ask other about:blank",
                                        "ask other " + fake.url("/inner"), "ask other itms://app", "finish"}));
    ASSERT_EQ(web->page()->links.size(), 1u);
    // A frame let through becomes a link named by its number among the frames kept.
    EXPECT_EQ(web->page()->links[0].text, "Frame 1");
    EXPECT_EQ(web->page()->links[0].url, fake.url("/inner"));

    // A refresh loads its address after the delay, in place of the page.
    page("/moved", "<meta http-equiv='refresh' content='2; URL=/new'><title>Moved</title>");
    page("/new", "<title>New</title>");
    load(fake.url("/moved"));
    EXPECT_EQ(web->title(), "Moved");
    // Past the two-second delay the refresh fires and loads /new.
    RunLoop::main().advance(2.5);
    waitIdle();
    EXPECT_EQ(web->title(), "New");
    // The page before /new in the history is /framed: the refreshing page /moved was replaced, not
    // kept.
    EXPECT_EQ(web->backList().front(), fake.url("/framed"));
}

// The delegate can tell what asked for a load: the application, the user, or the page itself
// (its frames and its refresh); a redirection carries the cause of its load.
TEST_F(WebViewTest, EachLoadCarriesItsCause) {
    page("/framed",
         "<title>F</title><iframe src='/inner'></iframe><a href='/hop'>Hop</a>"
         "<meta http-equiv='refresh' content='5; URL=/framed2'>");
    page("/inner", "<title>I</title>");
    page("/plain", "<title>P</title>");
    page("/framed2", "<title>F2</title>");
    fake.server.Get("/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/plain"); });
    load(fake.url("/framed"));
    ASSERT_TRUE(web->followLink(1));  // Hop (the frame's link comes after the page's)
    waitIdle();
    web->goBack();
    waitIdle();
    // Past the five-second refresh of /framed, reached again by going back.
    RunLoop::main().advance(6);
    waitIdle();
    web->reload();
    waitIdle();
    // In order: /framed by the application, its frame, the tapped /hop and the redirection it
    // gave, the back, the refresh to /framed2, and the reload.
    EXPECT_EQ(delegate->causes, (std::vector<std::string>{"application", "frame", "user", "user redirection", "user",
                                                          "refresh", "user"}));
    EXPECT_EQ(web->title(), "F2");
}

// Two pages that refresh to each other stop after a few automatic loads; the user's next load
// lets them refresh again.
TEST_F(WebViewTest, RefreshesInARowStopAfterAFew) {
    page("/ping", "<meta http-equiv='refresh' content='0; URL=/pong'><title>Ping</title>");
    page("/pong", "<meta http-equiv='refresh' content='0; URL=/ping'><title>Pong</title>");
    load(fake.url("/ping"));
    // Thirty steps of a tenth of a second, far more than the refreshes are let run.
    for (int i = 0; i < 30; ++i) {
        RunLoop::main().advance(0.1);
        waitIdle();
    }
    // The first load plus the allowed automatic loads; after these the refreshes stop.
    EXPECT_EQ(fake.seen().size(), 1u + WebView::kMaxAutomaticLoads);
    web->reload();
    for (int i = 0; i < 30; ++i) {
        RunLoop::main().advance(0.1);
        waitIdle();
    }
    // The reload is one more load by the user, after which the refreshes may run their number
    // again.
    EXPECT_EQ(fake.seen().size(), 2u + 2 * WebView::kMaxAutomaticLoads);
}

// A server that cannot be spoken to securely (a plain one addressed with https) is not "the
// network connection was lost".
TEST_F(WebViewTest, AFailedSecureConnectionHasItsOwnError) {
    page("/p", "<title>P</title>");
    // The plain server addressed with https, on its own port, so the secure connection fails.
    load("https://127.0.0.1:" + std::to_string(fake.port()) + "/p");
    ASSERT_EQ(delegate->errors.size(), 1u);
    EXPECT_EQ(delegate->errors[0].code, WebErrorCode::SecureConnectionFailed);
    EXPECT_EQ(delegate->errors[0].localizedDescription,
              "An SSL error has occurred and a secure connection to the server cannot be made.");
}

TEST_F(WebViewTest, TheDriverReadsThePageAndTapsItsLinks) {
    // The escape byte in the text must never reach the rendered screen.
    page("/home",
         "<title>Home</title><p>Go \x1b[31mto the <a href='/next'>Next page</a>.</p>"
         "<p><a href='/next'>Next page</a></p>");
    page("/next", "<title>Next</title><p>Arrived.</p>");
    auto root = std::make_shared<ViewController>();
    root->view()->addSubview(web);
    window->setRootViewController(root);
    load(fake.url("/home"));

    const std::string screen = driver.render();
    EXPECT_NE(screen.find("Web page \"Home\""), std::string::npos) << screen;
    EXPECT_NE(screen.find("to the [Next page]."), std::string::npos) << screen;
    EXPECT_EQ(screen.find('\x1b'), std::string::npos);
    // The list of links shows each link's number, text and address.
    EXPECT_NE(screen.find("1 [Next page] " + fake.url("/next")), std::string::npos) << screen;
    auto texts = driver.tappableTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Next page"), texts.end());

    ASSERT_TRUE(driver.tap("Next page", 1).ok);
    waitIdle();
    EXPECT_TRUE(driver.isShowing("Arrived."));
    // The tap's ask, of type "link", comes just before the start and finish of its load.
    EXPECT_EQ(delegate->calls[delegate->calls.size() - 3], "ask link " + fake.url("/next"));
    // The new page has no such text, so the tap fails.
    EXPECT_FALSE(driver.tap("Next page").ok);
}

}  // namespace
}  // namespace platform::ui::test
