// The page reader's work, counted by its budget (PageReadBudget) so that nothing here depends on
// the machine's speed: linear in the page for every shape of markup that makes a careless reader
// look for an end from every construct, rescan, or walk a long list for every element; a page of
// comments as large as the web view takes, read within the budget on a clock that counts the
// work; and a reading whose time runs out, at whatever step, that stops there and shows the
// page's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/ui/WebPageReader.h"
#include "platform/ui/WebView.h"
#include "tests/support/MarkupShapes.h"

namespace platform::ui::test {
namespace {

using tesmora::test::markupPage;
using tesmora::test::MarkupShape;
using tesmora::test::markupShapes;

constexpr const char* kUrl = "http://site.example/";

// A clock on which time never runs out: the budget only counts the work.
double noTime(std::size_t) {
    return 0;
}

// A clock on which a unit of work takes 10 ns: slower than this machine's reader, whose work
// over a page of comments takes 4 to 9 ns a unit.
double tenNanosecondsAUnit(std::size_t work) {
    return static_cast<double>(work) * 10e-9;
}

// The work per byte of reading a page of the shape, and of reading it as its text.
double readingWork(const MarkupShape& shape, std::size_t bytes) {
    const std::string html = markupPage(shape, bytes);
    PageReadBudget budget(kParseTimeBudget, noTime);
    readWebPage(kUrl, html, shape.contentType, budget);
    return static_cast<double>(budget.work()) / static_cast<double>(html.size());
}

double textWork(const MarkupShape& shape, std::size_t bytes) {
    const std::string html = markupPage(shape, bytes);
    PageReadBudget budget(kParseTimeBudget, noTime);
    markupText(html, budget);
    return static_cast<double>(budget.work()) / static_cast<double>(html.size());
}

std::string allLines(const WebPage& page) {
    std::string all;
    for (const auto& l : page.lines) all += l + "\n";
    return all;
}

class MarkupShapeTest : public ::testing::TestWithParam<MarkupShape> {};

}  // namespace
}  // namespace platform::ui::test

namespace tesmora::test {
// A shape by its name in the messages of the tests.
void PrintTo(const MarkupShape& shape, std::ostream* out) {
    *out << shape.name;
}
}  // namespace tesmora::test

namespace platform::ui::test {
namespace {

// Twice the page, at most about twice the work (no more work per byte): for the whole reading
// (conversion, bound, parse, the walk over the tree) and for the pass that reads a page as its
// text when its time is up.
TEST_P(MarkupShapeTest, TwiceThePageTakesAtMostAboutTwiceTheWork) {
    const MarkupShape& shape = GetParam();
    constexpr std::size_t kBytes = 256 * 1024;
    const double reading = readingWork(shape, kBytes), text = textWork(shape, kBytes);
    ASSERT_GE(reading, 1.0);  // every byte is looked at
    ASSERT_GE(text, 0.1);
    EXPECT_LE(readingWork(shape, 2 * kBytes), reading * 1.1);
    EXPECT_LE(textWork(shape, 2 * kBytes), text * 1.1);
}

INSTANTIATE_TEST_SUITE_P(EveryShape, MarkupShapeTest, ::testing::ValuesIn(markupShapes()),
                         [](const ::testing::TestParamInfo<MarkupShape>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(PageReadBudget, APageOfCommentsAsLargeAsTheWebViewTakesIsReadWithinTheBudget) {
    for (const MarkupShape& shape : markupShapes()) {
        if (std::string(shape.name).rfind("comments", 0) != 0) continue;
        const std::string html = markupPage(shape, std::size_t{8} << 20);
        // One "x" after each comment.
        const std::size_t comments = (html.size() - markupPage(shape, 0).size()) / shape.unit.size();
        PageReadBudget budget(kParseTimeBudget, tenNanosecondsAUnit);
        const WebPage page = readWebPage(kUrl, html, shape.contentType, budget);
        // Read with its structure (the title), not given up for its text.
        EXPECT_EQ(page.title, "Shapes") << shape.name;
        EXPECT_LT(tenNanosecondsAUnit(budget.work()), kParseTimeBudget) << shape.name;
        const std::string text = allLines(page);
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), 'x')), comments) << shape.name;
    }
}

TEST(PageReadBudget, AReadingPastItsTimeStopsThereAndShowsThePagesText) {
    std::string html = "<title>Words</title>";
    for (int i = 0; i < 20000; ++i) html += "<p>w" + std::to_string(i) + " ";
    // The work of each step without a limit: the check that the bytes are UTF-8, the bound on
    // the markup, the whole reading; and of a reading whose time is up from the start (the
    // check, then the text).
    const std::size_t converting = html.size();
    PageReadBudget bounding(1, noTime), whole(1, noTime);
    ASSERT_TRUE(boundMarkup(html, bounding));
    EXPECT_EQ(readWebPage(kUrl, html, "text/html", whole).title, "Words");
    PageReadBudget expired(-1, noTime);
    const WebPage textOnly = readWebPage(kUrl, html, "text/html", expired);
    EXPECT_EQ(textOnly.title, "");
    const std::size_t text = expired.work() - converting;
    ASSERT_GT(whole.work(), converting + bounding.work() + 100000);

    // On a clock of a nanosecond a unit, time up in each step.
    const struct {
        const char* step;
        std::size_t units;
    } cases[] = {
        {"converting", converting / 2},
        {"bounding", converting + bounding.work() / 2},
        {"parsing", converting + bounding.work() + 50000},
    };
    for (const auto& c : cases) {
        PageReadBudget budget(static_cast<double>(c.units) * 1e-9,
                              [](std::size_t work) { return static_cast<double>(work) * 1e-9; });
        const WebPage page = readWebPage(kUrl, html, "text/html", budget);
        EXPECT_EQ(page.title, "") << c.step;
        EXPECT_EQ(page.lines, textOnly.lines) << c.step;
        // The check of the bytes is done whole; every other step stops within a few units of
        // its time.
        EXPECT_LE(budget.work(), std::max(c.units, converting) + text + 4096) << c.step;
    }
}

}  // namespace
}  // namespace platform::ui::test
