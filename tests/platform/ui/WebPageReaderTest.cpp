// The page reader's bounds: deeply nested and oversized markup read without exhausting the
// stack or taking minutes, while an ordinary long page keeps its whole structure; the reading
// of a page on the worker queue, with the main run loop free meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/ui/WebPageReader.h"
#include "platform/ui/WebView.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/FakeServer.h"

namespace platform::ui::test {
namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

bool hasLine(const WebPage& page, const std::string& text) {
    return std::any_of(page.lines.begin(), page.lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST(WebPageReader, DeepAndOversizedMarkupIsReadWithItsText) {
    const struct {
        const char* name;
        std::string html;
    } cases[] = {
        // 100 KB of nested blocks, then a link after they close.
        {"nested blocks",
         repeat("<div>", 20000) + "deep text" + repeat("</div>", 20000) + "<a href='/after'>after</a>"},
        // Formatting elements that are never closed: the parser opens them again and again.
        {"unclosed formatting", "<p>" + repeat("<b><i><u><s>", 20000) + "deep text<p><a href='/after'>after</a>"},
        {"nested spans", repeat("<span>", 30000) + "deep text" + repeat("</span>", 30000) + "<a href=/after>after</a>"},
        {"nested tables", repeat("<table><tr><td>", 8000) + "deep text" + repeat("</td></tr></table>", 8000) +
                              "<a href=/after>after</a>"},
        {"nested lists",
         repeat("<ul><li>", 15000) + "deep text" + repeat("</li></ul>", 15000) + "<a href=/after>after</a>"},
        {"links in links",
         repeat("<a href=/x><div>", 12000) + "deep text" + repeat("</div></a>", 12000) + "<a href=/after>after</a>"},
    };
    for (const auto& c : cases) {
        const WebPage page = readWebPage("http://site.example/", c.html, "text/html");
        EXPECT_TRUE(hasLine(page, "deep text")) << c.name;
        ASSERT_FALSE(page.links.empty()) << c.name;
        EXPECT_EQ(page.links.back().url, "http://site.example/after") << c.name;
        EXPECT_EQ(page.links.back().text, "after") << c.name;
    }
}

TEST(WebPageReader, AnOrdinaryLongPageKeepsItsStructure) {
    // Paragraphs, list items, options and table cells left open, as hand-written pages do: the
    // parser closes them, so they never add up to a deep page.
    std::string html = "<title>Long</title><form action=/f><select name=s>";
    for (int i = 0; i < 3000; ++i) html += "<option>o" + std::to_string(i);
    html += "</select></form><table>";
    for (int i = 0; i < 3000; ++i) html += "<tr><td>r" + std::to_string(i) + "<td>x";
    html += "</table><ul>";
    for (int i = 0; i < 3000; ++i) html += "<li><a href=/l" + std::to_string(i) + ">l" + std::to_string(i) + "</a>";
    html += "</ul>";
    for (int i = 0; i < 3000; ++i)
        html += "<p><b>p" + std::to_string(i) + "</b><a href=/p" + std::to_string(i) + ">p</a>";
    EXPECT_EQ(boundMarkup(html), html);

    const WebPage page = readWebPage("http://site.example/", html, "text/html");
    EXPECT_EQ(page.title, "Long");
    EXPECT_EQ(page.links.size(), 6000u);
    EXPECT_EQ(page.links.back().url, "http://site.example/p2999");
    ASSERT_EQ(page.forms.size(), 1u);
    EXPECT_EQ(page.forms[0].fields.at(0).options.size(), 3000u);
    EXPECT_TRUE(hasLine(page, "r2999 | x"));
    EXPECT_TRUE(hasLine(page, "• [l2999]"));
}

TEST(WebPageReader, TheBoundLeavesOutWhatGoesTooDeepOrTooFar) {
    // Past the nesting bound the tags go, with their end tags; the text stays.
    const std::string deep = repeat("<div>", kMaxNesting + 10) + "x" + repeat("</div>", kMaxNesting + 10) + "<p>y";
    EXPECT_EQ(boundMarkup(deep), repeat("<div>", kMaxNesting) + "x" + repeat("</div>", kMaxNesting) + "<p>y");
    // A script past the bound goes with its content.
    EXPECT_EQ(boundMarkup(repeat("<i>", kMaxNesting) + "<script>if (a<b) x()</script>z"),
              repeat("<i>", kMaxNesting) + "z");
    // Comments go; text and a doctype stay.
    EXPECT_EQ(boundMarkup("<!DOCTYPE html><!-- c --><p>a<!-->b<!--- x -->c"), "<!DOCTYPE html><p>abc");
    // Past the structure's bytes only the text is read: the link there is plain text.
    const std::string far = repeat("<p>filler text</p>", static_cast<int>(kMaxStructureBytes / 18) + 1);
    const WebPage page = readWebPage("http://site.example/", far + "<a href=/far>far</a>", "text/html");
    EXPECT_TRUE(page.links.empty());
    EXPECT_EQ(page.lines.back().substr(page.lines.back().size() - 3), "far");
    // The text alone: tags, scripts and styles gone, character references kept for the parser.
    EXPECT_EQ(markupText("<style>p{}</style><p>a &amp; <b>b</b><script>c()</script>"), "a &amp; b");
}

class WebPageReadingTest : public UiTest {
protected:
    void TearDown() override {
        WebView::setPageReaderForTesting(nullptr);
        UiTest::TearDown();
    }
};

TEST_F(WebPageReadingTest, APageIsReadOnTheWorkerWhileTheMainLoopRuns) {
    // A reader that waits until the test lets it go.
    std::mutex mutex;
    std::condition_variable cv;
    bool reading = false, release = false;
    std::thread::id readerThread;
    WebView::setPageReaderForTesting([&](const std::string& url, const std::string& bytes, const std::string& type) {
        std::unique_lock lock(mutex);
        reading = true;
        readerThread = std::this_thread::get_id();
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return readWebPage(url, bytes, type);
    });
    tesmora::test::FakeServer fake;
    fake.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<title>Read</title>", "text/html");
    });
    auto web = std::make_shared<WebView>(Rect{0, 0, 320, 416});
    web->loadRequest({fake.url("/slow")});
    ASSERT_TRUE(tesmora::test::pumpUntil([&] {
        std::lock_guard lock(mutex);
        return reading;
    }));
    // The main loop goes on: its timers fire while the page is read.
    bool fired = false;
    RunLoop::main().after(0.5, [&] { fired = true; });
    RunLoop::main().advance(1);
    EXPECT_TRUE(fired);
    EXPECT_TRUE(web->isLoading());
    EXPECT_NE(readerThread, std::this_thread::get_id());
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(tesmora::test::pumpUntil([&] { return !web->isLoading(); }));
    EXPECT_EQ(web->title(), "Read");
}

}  // namespace
}  // namespace platform::ui::test
