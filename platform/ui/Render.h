#pragma once
// Text rendering of what is on screen. Each visible view appends lines to a RenderContext;
// renderScreen() renders the key window: the top screen of each visible container with its
// title and bars, table rows, labels, fields and controls, then form sheets, pop-overs, alerts,
// action sheets and the keyboard. Example (phone, navigation stack inside a tab bar):
//
//   ┌ Scan ──────────────────────────────────
//   [< History]  Scan  [Done]
//   Section "Fields"
//     URL: http://example.com
//   Section "Actions"
//     Open in Browser
//   Tabs: [*Scan*] [Create] [History]
//   Alert "Title": message [OK] [Cancel]
//
// Conventions: buttons and bar buttons are [Title] ("[Title, disabled]" when disabled, "[< Title]"
// for the back button); text fields {text} with "|" at the caret while editing and
// {(placeholder)} when empty; switches (ON)/(off); segmented controls "Single | *Batch*";
// table rows are indented under their section, "Title: detail" for two-text rows, followed by
// " >" (disclosure), " ✓" (checkmark) or " (i)" (detail button); a selected row starts with "▸ ";
// a label whose text colour carries meaning (the warning colours, red and orange) is followed by
// the colour's name, "Starts: Jan 5, 2027, 6:00 PM (red)", "158 (orange)", as a terminal shows
// no colour; a hidden or transparent view, or one entirely outside the window, is left out.
// Scroll views and tables show what lies inside their bounds and count what lies beyond ("… 40
// more rows below"); the driver scrolls to reach it.
//
// Text from outside (a code's contents, names, messages) can hold control characters. Every
// line goes through printable(): escape sequences, bell, C1 controls, DEL and bidi overrides
// are shown as escapes (\x1b, \u202e), so the text cannot drive the terminal; a line end
// inside one text continues on a line marked "┆ ", so it never looks like another element.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Color.h"

namespace platform::ui {

class View;
class Window;

// The text with every character that could drive a terminal, reorder the line or break it
// shown as a visible escape: C0 controls and DEL as \xNN (\n, \r, \t for the common ones),
// C1 controls, bidi embeddings, overrides and isolates (U+202A–U+202E, U+2066–U+2069) and the
// line and paragraph separators as \uNNNN, bytes that are not UTF-8 as \xNN. A backslash
// stays as it is. For any outside text a program prints (also outside screens).
std::string printable(std::string_view text);

// The mark that follows text drawn in a colour that carries meaning: " (red)" for a red,
// " (orange)" for an orange (a warning, a limit near); "" for every other colour (black, the
// greys, white, the blues of titles and links) and for a colour too faint to be seen.
std::string colorMark(const Color& textColor);
// Whether a line of a screen's text holds text followed by such a mark.
bool hasColorMark(std::string_view line);

// How much of each list to show.
struct RenderOptions {
    // Tables and scroll views show their whole content, as on a printout that cannot be
    // scrolled (at most maxRows rows per table), instead of only the visible part.
    bool wholeContent = false;
    int maxRows = 500;
};

class RenderContext {
public:
    RenderContext() = default;
    explicit RenderContext(RenderOptions o) : options(o) {}
    // Appends one line at the current indentation, made printable; a line end inside the
    // text continues on a new line at the same indentation marked "┆ ". Empty text adds
    // nothing.
    void line(const std::string& text);
    // Appends text (made printable) to the last line (or starts one).
    void append(const std::string& text);
    void indent() { ++depth_; }
    void outdent() {
        if (depth_ > 0) --depth_;
    }
    int depth() const { return depth_; }
    // The screen heading of a content screen: "┌ Title ───…" (40 columns).
    void heading(const std::string& title);
    std::string str() const;
    // Streams the lines instead of keeping them (a printout of thousands of rows): each line goes
    // to the sink, as str() would end it, once the next one begins, and the last at flush().
    void setSink(std::function<void(const std::string& line)> sink) { sink_ = std::move(sink); }
    void flush();
    const std::vector<std::string>& lines() const { return lines_; }
    // The window being rendered (views outside its bounds are left out).
    const Window* window = nullptr;
    RenderOptions options;

private:
    // Starts a new line (the one before goes to the sink when there is one).
    void push(std::string line);

    std::vector<std::string> lines_;
    int depth_ = 0;
    std::function<void(const std::string&)> sink_;
};

// Renders one view and its visible subviews.
std::string renderView(const View& v, RenderOptions options = {});
// The same, each line handed to `sink` as it is made (with its line end).
void renderView(const View& v, RenderOptions options, const std::function<void(const std::string&)>& sink);
// Renders a window; "" when there is none.
std::string renderWindow(const Window* w, RenderOptions options = {});
// The key window.
std::string renderScreen(RenderOptions options = {});

}  // namespace platform::ui
