#pragma once
// Driver: what tests and the shell use to act as the user on the key window (or a given one).
// Every action looks only at what is on screen and answerable now: while an alert is shown only
// its buttons; while a phone action sheet is shown only its buttons; a tap outside an open
// pop-over goes to the pop-over (it asks its delegate and may close) unless it lands on a
// pass-through view. Failures are Result values with a one-line message ("no button "Send" on
// screen").
//
//   Driver d;                      // the key window
//   d.tap("Edit");                 // button, bar button, tab, segment, table row, alert button
//   d.typeText("URL", "http://x"); // field by placeholder / text / label before it
//   d.selectRow("History");        // table row by its text
//   d.dismissAlert("OK");  d.dismissSheet("Delete All");
//   d.goBack();  d.rotate(InterfaceOrientation::LandscapeLeft);
//   std::string screen = d.render();
//
// Like a person, the driver sees what is visible: a row, field or control scrolled out of
// sight is found by scrolling the tables and scroll views on screen page by page (a scroll
// view that did not show it goes back to where it was).
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace platform::ui {

enum class ScrollDirection { Down = 0, Up, Top, Bottom };

class Driver {
public:
    // The key window at each call.
    Driver() = default;
    explicit Driver(std::shared_ptr<Window> window) : window_(std::move(window)) {}
    std::shared_ptr<Window> window() const;

    // Taps what shows the text (exact match first, then a case-insensitive one): an alert or
    // sheet button, a pop-over's content, a bar button item, a tab, a segment, a button, a switch
    // (by its accessibility label), a table row, a text field (makes it first responder).
    Result tap(const std::string& text);
    // Taps the n-th (0-based) of several matches, in on-screen order.
    Result tap(const std::string& text, int occurrence);
    // Taps what shows the text inside the view: a screen's own button where another screen on
    // screen shows one by the same name (the tablet's generator pane beside the main screen's
    // toolbar).
    Result tap(const std::string& text, const View& within);
    // Taps a window location.
    Result tapAt(Point windowLocation);
    // The back button of the navigation bar on top.
    Result goBack();

    // Makes the field first responder (tapping it) and types the text, one character at a time.
    // A text view is found by its accessibility label, the label before it, or the hint it shows
    // while empty.
    Result typeText(const std::string& field, const std::string& text);
    // Types into the current first responder.
    Result typeText(const std::string& text);
    // The delete key (backspace), n times: the selection, then the characters before the caret.
    Result deleteBackward(int n = 1);
    // Selects a range (UTF-16 units; length 0 puts the caret) in the field being edited.
    Result selectText(std::size_t location, std::size_t length);
    // Empties the field through its clear button (textFieldShouldClear is asked).
    Result clearText(const std::string& field);
    Result pressReturn();
    // Hides the keyboard (the first responder resigns).
    Result dismissKeyboard();

    // Table rows by their text.
    Result selectRow(const std::string& rowText);
    // The row at an index of the table on screen (the first one, or the one whose header view,
    // accessibility label or label before it shows `table`): scrolled into view, then tapped.
    Result selectRowAtIndex(int row, int section = 0, const std::string& table = "");
    Result swipeRow(const std::string& rowText, SwipeDirection direction = SwipeDirection::Left);
    Result deleteRow(const std::string& rowText);
    // Deletes the row as a user does: taps its delete button when it shows one (after a swipe, or
    // in a list being edited); else swipes it and taps the Delete the swipe uncovers, the table's
    // own button or one of a menu that the screen slides out from under the row (swiping once
    // more when the first swipe's menu only showed itself and slid back).
    Result swipeToDeleteRow(const std::string& rowText);
    Result tapAccessory(const std::string& rowText);

    // Controls.
    Result setSwitch(const std::string& label, bool on);
    Result selectSegment(const std::string& title);
    // The slider with the label (accessibility label or the label before it) moved to a value.
    Result setSlider(const std::string& label, double value);
    // A date picker or month calendar ("" for the only one on screen) set to a date; the text
    // form reads the picker's own pattern ("yyyy-MM-dd", "HH:mm", "yyyy-MM-dd HH:mm") in its
    // time zone.
    Result setDate(const std::string& label, double secondsSince1970);
    Result setDate(const std::string& label, const std::string& text);
    // A wheel (component) of the picker with the label ("" for the only one) turned to the row
    // showing the title.
    Result pickRow(const std::string& label, const std::string& title, int component = 0);
    // A finger dragged across the view with the accessibility label (or the label before it),
    // from one point to another in the view's own coordinates, in `steps` moves.
    Result drag(const std::string& label, Point from, Point to, int steps = 4);
    // The same between window points.
    Result dragAt(Point windowFrom, Point windowTo, int steps = 4);
    // Scrolls the scroll view or table with the label ("" for the first on screen with more to
    // show) by a screenful down or up, or to its top or bottom.
    Result scroll(ScrollDirection direction, const std::string& label = "");

    // Dialogs.
    Result dismissAlert(const std::string& buttonTitle);
    // Types into a text field of the alert on screen (the first by default; the password
    // prompt's field), making it first responder.
    Result typeIntoAlert(const std::string& text, int field = 0);
    Result dismissSheet(const std::string& buttonTitle);
    // A tap outside the pop-over on top (or outside a sheet shown as a pop-over).
    Result tapOutsidePopover();

    // Device.
    Result rotate(InterfaceOrientation o);
    // The application's life cycle (platform::Application): resign active + enter background,
    // and enter foreground + become active.
    Result enterBackground();
    Result enterForeground();
    // Runs the run loop until animations and transitions have finished.
    bool settle(double timeoutSeconds = 5);

    std::string render(RenderOptions options = {}) const;
    // The texts tap() can find now, in on-screen order (for the shell's help and diagnostics).
    std::vector<std::string> tappableTexts() const;
    // Whether the text appears on screen (in the rendering).
    bool isShowing(const std::string& text) const;

private:
    std::shared_ptr<Window> window_;
};

}  // namespace platform::ui
