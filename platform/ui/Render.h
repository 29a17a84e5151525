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
// a hidden or transparent view, or one entirely outside the window, is left out.
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class View;
class Window;

class RenderContext {
public:
    // Appends one line at the current indentation (line ends inside text start new lines at
    // the same indentation; empty text adds nothing).
    void line(const std::string& text);
    // Appends text to the last line (or starts one).
    void append(const std::string& text);
    void indent() { ++depth_; }
    void outdent() {
        if (depth_ > 0) --depth_;
    }
    int depth() const { return depth_; }
    // The screen heading of a content screen: "┌ Title ───…" (40 columns).
    void heading(const std::string& title);
    std::string str() const;
    const std::vector<std::string>& lines() const { return lines_; }
    // The window being rendered (views outside its bounds are left out).
    const Window* window = nullptr;

private:
    std::vector<std::string> lines_;
    int depth_ = 0;
};

// Renders one view and its visible subviews.
std::string renderView(const View& v);
// Renders a window (the key window when null); "" when there is none.
std::string renderWindow(const Window* w);
std::string renderScreen();

// Tables of rows rendered by TableView cap long lists at this many rows per section
// ("… N more rows").
inline constexpr int kRenderMaxRowsPerSection = 60;

}  // namespace platform::ui
