#pragma once
// What the web view shares with its page reader (readWebPage and renderWebPage are declared
// with the view), and the reader's bounds for tests, benchmarks and fuzzing.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

// Elements nested deeper than this are left out of a page's structure (their text stays).
inline constexpr int kMaxNesting = 256;
// Markup past this many bytes of a document is read for its text only.
inline constexpr std::size_t kMaxStructureBytes = 2 * 1024 * 1024;
// So is markup past this many nodes of the parser's tree: elements, their attributes and texts,
// counting the formatting elements the parser opens again in every block after a block closed
// them.
inline constexpr std::size_t kMaxStructureNodes = 250000;
// A page's text keeps this many lines as they are; past them, a line shorter than a line of the
// rendering runs on from the one before (after a blank), which makes long lines of short ones.
inline constexpr std::size_t kMaxPageLines = 200000;
// A page keeps at most this many links and frames (past them a link reads as its text and a
// frame is left out), and this many forms and fields (past them they are left out).
inline constexpr std::size_t kMaxLinks = 20000;
// A link's text in the page's list of links (and on its button) is cut after this many bytes;
// the page's text keeps it whole.
inline constexpr std::size_t kMaxLinkText = 2000;
inline constexpr std::size_t kMaxFormFields = 10000;
// A tag keeps this many attributes; the rest are left out (the parser compares each name with
// every one before it).
inline constexpr std::size_t kMaxAttributes = 256;
// A reading that takes longer (seconds: the charset's conversion, the bound on the markup and the
// parse together), or a parse that holds more memory (bytes), is given up: the page is shown as
// its text, which has kTextTimeBudget more.
inline constexpr double kParseTimeBudget = 2.0;
inline constexpr double kTextTimeBudget = 4 * kParseTimeBudget;
inline constexpr std::size_t kParseMemoryBudget = std::size_t{64} << 20;

// The clock a page's reading is timed by: seconds, given the work that reading has done so far.
// The reader's own reads the steady clock; tests give one that counts the work, so that whether
// a page is read in time does not depend on the machine's speed.
using PageReadClock = std::function<double(std::size_t work)>;
// The clock every reading uses from now on (null: the steady clock).
void setPageReadClockForTesting(PageReadClock clock);

// The time one page's reading may take, and the work it has done: a unit for each byte a pass
// looks at (charset conversion, the bound on the markup, the text), for each step of a walk over
// the open elements, and 64 for each block the parser asks for.
class PageReadBudget {
public:
    // That many seconds from now, on the given clock (null: the one set for every reading).
    explicit PageReadBudget(double seconds, PageReadClock clock = nullptr);

    // Counts work done; true once the time is up (the clock is read every kClockStride units).
    bool spend(std::size_t units);
    bool spent() const { return spent_; }
    // That many seconds more from now, for what is still to do.
    void renew(double seconds);
    std::size_t work() const { return work_; }

private:
    static constexpr std::size_t kClockStride = 1024;
    PageReadClock clock_;
    double deadline_ = 0;
    std::size_t work_ = 0;
    std::size_t nextCheck_ = 0;
    bool spent_ = false;
};

// An href as an address: tabs and line ends removed, blanks and bytes outside ASCII escaped.
std::string cleanHref(const std::string& href);

// The markup as the HTML parser is given it: comments left out; start tags that would nest
// deeper than kMaxNesting left out with their end tags (raw-text elements such as scripts with
// their content); attributes past kMaxAttributes left out; past kMaxStructureBytes or
// kMaxStructureNodes every tag left out. Text stays as it is. With a budget: its work counted,
// and nullopt once its time is up.
std::string boundMarkup(std::string_view html);
std::optional<std::string> boundMarkup(std::string_view html, PageReadBudget& budget);

// The markup's text only: every tag, comment and raw-text element (script, style ...) left out.
// With a budget: its work counted, and the text read until its time is up.
std::string markupText(std::string_view html);
std::string markupText(std::string_view html, PageReadBudget& budget);

struct WebPage;
// readWebPage (WebView.h) within the budget: past its time the page is read as its text, which
// the budget is renewed for (kTextTimeBudget). The budget tells the work done.
WebPage readWebPage(const std::string& url, const std::string& bytes, const std::string& contentType,
                    PageReadBudget& budget);

}  // namespace platform::ui
