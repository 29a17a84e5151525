// The page reader's bounds: deeply nested and oversized markup read without exhausting the
// stack or taking minutes, while an ordinary long page keeps its whole structure; markup that
// would make the parser's tree huge, and pages of very many lines, links or fields, read in a
// bounded amount of memory with their text kept; the reading of a page on the worker queue,
// with the main run loop free meanwhile.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/foundation/Text.h"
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

// What the HTML parser makes of some markup: the nodes of its tree (elements, their attributes,
// texts) and the most memory it held at once, counted by its allocator.
struct ParserCost {
    std::size_t nodes = 0;
    std::size_t peakBytes = 0;
};

ParserCost parserCost(const std::string& markup) {
    struct Counter {
        std::size_t live = 0, peak = 0;
    } counter;
    constexpr std::size_t kHeader = alignof(std::max_align_t);
    GumboOptions options = kGumboDefaultOptions;
    options.userdata = &counter;
    options.max_errors = 0;
    options.allocator = [](void* userdata, size_t size) -> void* {
        auto* c = static_cast<Counter*>(userdata);
        char* block = static_cast<char*>(std::malloc(kHeader + size));
        *reinterpret_cast<std::size_t*>(block) = size;
        c->live += size;
        c->peak = std::max(c->peak, c->live);
        return block + kHeader;
    };
    options.deallocator = [](void* userdata, void* p) {
        if (!p) return;
        char* block = static_cast<char*>(p) - kHeader;
        static_cast<Counter*>(userdata)->live -= *reinterpret_cast<std::size_t*>(block);
        std::free(block);
    };
    GumboOutput* output = gumbo_parse_with_options(&options, markup.data(), markup.size());
    ParserCost cost;
    std::vector<const GumboNode*> pending{output->document};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        ++cost.nodes;
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) children = &node->v.document.children;
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            children = &node->v.element.children;
            cost.nodes += node->v.element.attributes.length;
        }
        for (unsigned i = 0; children && i < children->length; ++i)
            pending.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    gumbo_destroy_output(&options, output);
    cost.peakBytes = counter.peak;
    return cost;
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

TEST(WebPageReader, ACommentEndsWhereTheParserEndsIt) {
    const struct {
        const char* markup;
        const char* text;
    } cases[] = {
        {"a<!--c-->b", "ab"},
        {"a<!--c--!>b", "ab"},
        {"a<!---->b", "ab"},
        {"a<!-->b", "ab"},
        {"a<!--->b", "ab"},
        {"a<!--c--->b", "ab"},
        {"a<!--c---!>b", "ab"},
        {"a<!--c-- >d--!-->b", "ab"},  // neither "-- >" nor "--!-" ends it
        {"a<!--c--!d-->b<!--e--!>f", "abf"},
        {"a<!--c<!--d-->b", "ab"},  // no nesting
        {"a<!--c-", "a"},           // unclosed: to the end
        {"a<!--", "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boundMarkup(c.markup), c.text) << c.markup;
        EXPECT_EQ(markupText(c.markup), c.text) << c.markup;
    }
}

TEST(WebPageReader, ATagKeepsItsFirstAttributes) {
    auto attributes = [](std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
        return out;
    };
    // Up to the bound a tag stays as it is; past it the attributes after the bound go.
    const std::string kept = "<a href=/l" + attributes(kMaxAttributes - 1);
    EXPECT_EQ(boundMarkup(kept + ">l</a>"), kept + ">l</a>");
    EXPECT_EQ(boundMarkup(kept + attributes(kMaxAttributes) + " >l</a>"), kept + ">l</a>");
    EXPECT_EQ(boundMarkup("<br" + attributes(kMaxAttributes) + " x=1 />t"), "<br" + attributes(kMaxAttributes) + "/>t");
    // The link of a tag cut so keeps its address.
    const WebPage page = readWebPage("http://site.example/", kept + attributes(3000) + ">l</a>", "text/html");
    ASSERT_EQ(page.links.size(), 1u);
    EXPECT_EQ(page.links[0].url, "http://site.example/l");
}

TEST(WebPageReader, FormattingElementsWithManyAttributesAlikeEndTheStructureEarly) {
    // The parser compares the attributes of each with those of every one before it, name by
    // name; 1,000 of them would take it seconds.
    std::string common;
    for (int i = 0; i < 200; ++i) common += " a" + std::to_string(i);
    std::string html = "<p>";
    for (int i = 0; i < 1000; ++i) html += "<b" + common + " z=" + std::to_string(i) + ">x" + std::to_string(i) + " ";
    auto tagsKept = [](const std::string& markup) {
        const std::string bounded = boundMarkup(markup);
        std::size_t tags = 0;
        for (std::size_t at = 0; (at = bounded.find("<b ", at)) != std::string::npos; ++at) ++tags;
        return tags;
    };
    EXPECT_GT(tagsKept(html), 0u);
    EXPECT_LT(tagsKept(html), 100u);
    // The text stays whole.
    const WebPage page = readWebPage("http://site.example/", html, "text/html");
    ASSERT_FALSE(page.lines.empty());
    EXPECT_EQ(page.lines.front().substr(0, 3), "x0 ");
    EXPECT_EQ(page.lines.back().substr(page.lines.back().size() - 4), "x999");
    // Formatting elements of two attributes each keep their structure, as deep as it goes.
    std::string few = "<p>";
    for (int i = 0; i < 1000; ++i) few += "<b class=c" + std::to_string(i) + " id=i>x";
    EXPECT_EQ(tagsKept(few), static_cast<std::size_t>(kMaxNesting - 1));
}

TEST(WebPageReader, TheParsersTreeStaysWithinTheNodeBoundAndTheMemoryBudget) {
    // Paragraphs "x0 ", "x1 " ... after some opening markup.
    auto paragraphs = [](const std::string& before, int n) {
        std::string html = before;
        for (int i = 0; i < n; ++i) html += "<p>x" + std::to_string(i) + " ";
        return html;
    };
    std::string formatting = "<p>";
    for (int i = 0; i < 250; ++i) formatting += "<b class=c" + std::to_string(i) + ">";
    const struct {
        const char* name;
        std::string html;
        int paragraphs;
    } cases[] = {
        // Formatting elements left open: the parser opens all of them again in every paragraph.
        {"formatting opened again", paragraphs(formatting, 3000), 3000},
        // One, with a long attribute, copied into every paragraph.
        {"a long attribute opened again", paragraphs("<p><b title='" + std::string(4000, 't') + "'>", 30000), 30000},
        // Many elements, each of a few bytes.
        {"open paragraphs", paragraphs("", 140000), 140000},
        // End tags with nothing to close, of which the parser makes elements all the same.
        {"stray paragraph ends", paragraphs("", 10) + repeat("</p>", 300000), 10},
        {"stray line break ends", paragraphs("", 10) + repeat("</br>", 300000), 10},
    };
    for (const auto& c : cases) {
        const ParserCost cost = parserCost(boundMarkup(c.html));
        // What is read past the bound can still have the parser open the formatting elements again.
        EXPECT_LE(cost.nodes, kMaxStructureNodes + 2 * kMaxNesting + 16) << c.name;
        EXPECT_LT(cost.peakBytes, kParseMemoryBudget) << c.name;
        // The structure goes as far as the bound, the text to the end.
        const WebPage page = readWebPage("http://site.example/", c.html, "text/html");
        ASSERT_FALSE(page.lines.empty()) << c.name;
        EXPECT_EQ(page.lines.front(), "x0") << c.name;
        EXPECT_EQ(page.lines.back().substr(page.lines.back().rfind(' ') + 1), "x" + std::to_string(c.paragraphs - 1))
            << c.name;
    }
}

TEST(WebPageReader, PastTheLineBoundShortLinesRunOnWithNothingLost) {
    const int n = static_cast<int>(kMaxPageLines) + 5000;
    std::string words;
    for (int i = 0; i < n; ++i) words += "w" + std::to_string(i) + "\n";
    const struct {
        const char* name;
        std::string bytes;
        const char* type;
    } cases[] = {
        {"plain text", words, "text/plain"},
        {"preformatted", "<pre>" + words + "</pre>", "text/html"},
    };
    for (const auto& c : cases) {
        const WebPage page = readWebPage("http://site.example/", c.bytes, c.type);
        // The lines before the bound as they are; past it, lines as long as the rendering's.
        ASSERT_GT(page.lines.size(), kMaxPageLines) << c.name;
        EXPECT_LT(page.lines.size(), kMaxPageLines + 1000) << c.name;
        EXPECT_EQ(page.lines[kMaxPageLines - 1], "w" + std::to_string(kMaxPageLines - 1)) << c.name;
        EXPECT_GE(page.lines[kMaxPageLines].size(), 72u) << c.name;
        // Every word, in order.
        std::string all;
        for (const auto& l : page.lines) all += l + "\n";
        std::replace(all.begin(), all.end(), ' ', '\n');
        EXPECT_EQ(all, words) << c.name;
    }
}

TEST(WebPageReader, APageKeepsItsFirstLinksAndFieldsAndTheTextOfTheRest) {
    std::string html = "<form action=/f>";
    for (std::size_t i = 0; i < kMaxFormFields + 3; ++i) html += "<input name=f" + std::to_string(i) + ">";
    html += "</form>";
    for (std::size_t i = 0; i < kMaxLinks + 3; ++i)
        html += "<a href=/l" + std::to_string(i) + ">l" + std::to_string(i) + "</a> ";
    html += "<iframe src=/frame></iframe>";
    const WebPage page = readWebPage("http://site.example/", html, "text/html");
    // A form and its fields count together.
    ASSERT_EQ(page.forms.size(), 1u);
    EXPECT_EQ(page.forms[0].fields.size(), kMaxFormFields - 1);
    EXPECT_EQ(page.forms[0].fields.back().name, "f" + std::to_string(kMaxFormFields - 2));
    ASSERT_EQ(page.links.size(), kMaxLinks);
    EXPECT_EQ(page.links.back().url, "http://site.example/l" + std::to_string(kMaxLinks - 1));
    EXPECT_TRUE(page.frames.empty());
    // Past the bound a link reads as its text.
    EXPECT_TRUE(hasLine(page, "[l" + std::to_string(kMaxLinks - 1) + "] l" + std::to_string(kMaxLinks) + " l"));
}

TEST(WebPageReader, ALongLinkTextIsCutInTheListOfLinksOnly) {
    std::string words;
    while (words.size() < 3 * kMaxLinkText) words += "café ";
    words.pop_back();
    const WebPage page = readWebPage("http://site.example/", "<a href=/l>" + words + "</a>", "text/html");
    ASSERT_EQ(page.links.size(), 1u);
    const std::string& listed = page.links[0].text;
    EXPECT_LE(listed.size(), kMaxLinkText + 3);
    EXPECT_GT(listed.size(), kMaxLinkText - 4);
    EXPECT_EQ(listed.substr(listed.size() - 3), "…");
    EXPECT_EQ(words.compare(0, listed.size() - 3, listed, 0, listed.size() - 3), 0);  // whole characters
    EXPECT_EQ(page.lines, std::vector<std::string>{"[" + words + "]"});
}

TEST(WebPageReader, LongTextsAreReadWholeWhateverTheirCharacterSet) {
    // Longer than the pieces the reader converts and cleans at a time, with characters of two and
    // three bytes across every boundary.
    std::string text, latinText;
    while (text.size() < 300000) {
        text += "naïve café 東京 ";
        latinText += "naïve café ?? ";
    }
    text.pop_back();
    latinText.pop_back();
    auto utf16 = [](const std::string& utf8, bool bigEndian) {
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t u : toUtf16(utf8)) {
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
        return out;
    };
    std::string latin1;
    for (char16_t u : toUtf16(latinText)) latin1 += static_cast<char>(u);
    const struct {
        const char* name;
        std::string bytes;
        const char* type;
        std::string line;
    } cases[] = {
        {"UTF-8", "<p>" + text, "text/html; charset=utf-8", text},
        {"UTF-8 with a bad byte", "<p>" + text + "\xFF" + text, "text/html; charset=utf-8", text + "\uFFFD" + text},
        {"UTF-16 by its mark", utf16("<p>" + text, false), "text/html", text},
        {"UTF-16 named", utf16("<p>" + text, true), "text/html; charset=utf-16", text},
        {"Latin-1", "<p>" + latin1, "text/html; charset=ISO-8859-1", latinText},
        {"preformatted", "<pre>" + text + "</pre>", "text/html", text},
        {"plain text", text, "text/plain; charset=utf-8", text},
    };
    for (const auto& c : cases) {
        const WebPage page = readWebPage("http://site.example/", c.bytes, c.type);
        ASSERT_EQ(page.lines.size(), 1u) << c.name;
        EXPECT_TRUE(page.lines[0] == c.line) << c.name;
    }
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
