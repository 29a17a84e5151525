#pragma once
// What the web view shares with its page reader (readWebPage and renderWebPage are declared
// with the view), and the reader's bounds for tests, benchmarks and fuzzing.
#include <cstddef>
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
// A parse that takes longer (seconds), or holds more memory (bytes), is given up: the page is
// shown as its text.
inline constexpr double kParseTimeBudget = 2.0;
inline constexpr std::size_t kParseMemoryBudget = std::size_t{64} << 20;

// An href as an address: tabs and line ends removed, blanks and bytes outside ASCII escaped.
std::string cleanHref(const std::string& href);

// The markup as the HTML parser is given it: comments left out; start tags that would nest
// deeper than kMaxNesting left out with their end tags (raw-text elements such as scripts with
// their content); past kMaxStructureBytes or kMaxStructureNodes every tag left out. Text stays
// as it is.
std::string boundMarkup(std::string_view html);

// The markup's text only: every tag, comment and raw-text element (script, style ...) left out.
std::string markupText(std::string_view html);

}  // namespace platform::ui
