/*
 * Drives the interface by the text a person reads on screen. Each lookup builds candidates, each
 * being a shown text, the view that shows it and an action that performs the user's tap, by
 * walking the window's views from the top layer down. It then drops what a touch cover keeps from
 * touches, and a visible alert or phone action sheet shuts out everything else. When nothing
 * matches, scrollUntil pages through the scroll views on screen and asks again. Before acting,
 * tapGoesThrough applies the pop-over rules, which can turn the tap into one that closes a
 * pop-over; typing goes to the window's first responder through TextInput.
 */
#include "platform/ui/Driver.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "platform/foundation/Application.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/Render.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

namespace {

// One tappable thing as the driver sees it. A single view can give several candidates that share
// one action but carry different texts.
struct Candidate {
    std::string text;
    std::shared_ptr<View> view;  // where it lives (for pop-over rules)
    // Performs the tap as the user would, and returns a failure when the target is disabled or
    // does not respond. The callers here run it only after tapGoesThrough.
    std::function<Result()> act;
    // Marks a table row's own candidate. Only these candidates match by part of their text, in
    // find and in findRowNow.
    bool row = false;
};

// A hidden or nearly transparent view (alpha under 0.01) is not shown, and neither is anything
// under it. An empty frame still counts as shown, so zero-sized containers are walked for their
// subviews; any other frame must overlap the window's bounds.
bool shown(const View& v, const Window& w) {
    if (v.isHidden() || v.alpha() < 0.01) return false;
    Rect f = v.frameInWindow();
    return f.isEmpty() || f.intersects(w.bounds());
}

// The label just before v among its siblings, or the text label of the cell v sits in.
std::string labelFor(const std::shared_ptr<View>& v) {
    // The last visible Label before v wins. With the siblings Label "Name", Label "First" and then
    // the field, the field is labelled "First". Without such a label, the nearest enclosing cell's
    // text label is used, and an empty result means there is none.
    auto parent = v->superview();
    if (!parent) return "";
    auto& subs = parent->subviews();
    std::string label;
    for (auto& s : subs) {
        if (s == v) break;
        if (auto l = std::dynamic_pointer_cast<Label>(s); l && !l->isHidden()) label = l->text();
    }
    if (!label.empty()) return label;
    for (auto p = parent; p; p = p->superview())
        if (auto cell = std::dynamic_pointer_cast<TableViewCell>(p))
            if (auto tl = cell->textLabelIfAny()) return tl->text();
    return "";
}

// Walks depth first, taking each view before its subviews. Branches that return give only their
// own candidates. The others fall through to walk the subviews at the end. A view that is not
// shown ends the walk beneath it.
void collect(const std::shared_ptr<View>& v, const Window& w, std::vector<Candidate>& out) {
    if (!shown(*v, w)) return;
    if (auto a = std::dynamic_pointer_cast<AlertView>(v)) {
        // The alert's buttons go in index order. This branch falls through, so the alert's text
        // fields are collected as well.
        for (int i = 0; i < a->numberOfButtons(); ++i)
            out.push_back({a->buttonTitleAtIndex(i), v, [a, i] { return a->userTapButton(i); }});
    } else if (auto s = std::dynamic_pointer_cast<ActionSheet>(v)) {
        for (int i = 0; i < s->numberOfButtons(); ++i) {
            // A pop-over sheet does not draw its cancel button, so that button gives no candidate.
            if (s->isShownAsPopover() && i == s->cancelButtonIndex()) continue;
            out.push_back({s->buttonTitleAtIndex(i), v, [s, i] { return s->userTapButton(i); }});
        }
        return;
    } else if (auto nb = std::dynamic_pointer_cast<NavigationBar>(v)) {
        // Lays the bar out first so that visibleItems is current. An item with a custom view is
        // skipped here and its view is reached later as a subview.
        nb->layoutSubviews();
        for (auto& it : nb->visibleItems()) {
            if (it->customView()) continue;
            out.push_back({it->displayName(), v, [it] {
                               return it->userTap()
                                          ? Result::success()
                                          : Result::failure("the bar button \"" + it->displayName() + "\" is disabled");
                           }});
        }
    } else if (auto tb = std::dynamic_pointer_cast<Toolbar>(v)) {
        tb->layoutSubviews();
        for (auto& it : tb->items()) {
            // Null entries, spaces and items with a custom view give no candidate.
            if (!it || it->isSpace() || it->customView()) continue;
            out.push_back({it->displayName(), v, [it] {
                               return it->userTap()
                                          ? Result::success()
                                          : Result::failure("the bar button \"" + it->displayName() + "\" is disabled");
                           }});
        }
    } else if (auto tab = std::dynamic_pointer_cast<TabBar>(v)) {
        for (auto& it : tab->items())
            out.push_back({it->title(), v, [tab, it] {
                               return tab->userTapItem(it)
                                          ? Result::success()
                                          : Result::failure("the tab \"" + it->title() + "\" is disabled");
                           }});
        return;
    } else if (auto cal = std::dynamic_pointer_cast<CalendarMonthView>(v)) {
        out.push_back({"Previous Month", v, [cal] { return cal->userShowPreviousMonth(); }});
        out.push_back({"Next Month", v, [cal] { return cal->userShowNextMonth(); }});
        // The days follow the two month buttons and are named by their number, so a text such as
        // "1" can also match other candidates; the first in order wins.
        for (int d = 1; d <= cal->numberOfDaysInDisplayedMonth(); ++d)
            out.push_back({std::to_string(d), v, [cal, d] { return cal->userSelectDay(d); }});
        return;
    } else if (auto seg = std::dynamic_pointer_cast<SegmentedControl>(v)) {
        for (std::size_t i = 0; i < seg->numberOfSegments(); ++i)
            out.push_back({seg->titleForSegment(i), v, [seg, i] {
                               return seg->userTapSegment(i) ? Result::success()
                                                             : Result::failure("the segment is disabled");
                           }});
        return;
    } else if (auto tf = std::dynamic_pointer_cast<TextField>(v)) {
        auto act = [tf] {
            if (!tf->isEnabled()) return Result::failure("the field is disabled");
            tf->userTap();
            return tf->isFirstResponder() ? Result::success() : Result::failure("the field did not start editing");
        };
        // Registers one action under up to four names: the current text, the placeholder, the
        // accessibility label and the label before the field. Empty names are skipped, so the same
        // field can appear twice under one text when two of them are equal.
        for (auto& key : {tf->text(), tf->placeholder(), tf->accessibilityLabel(), labelFor(tf)})
            if (!key.empty()) out.push_back({key, v, act});
        return;
    } else if (auto sw = std::dynamic_pointer_cast<Switch>(v)) {
        auto act = [sw] {
            if (!sw->isEnabled()) return Result::failure("the switch is disabled");
            sw->userTap();
            return Result::success();
        };
        for (auto& key : {sw->accessibilityLabel(), labelFor(sw)})
            if (!key.empty()) out.push_back({key, v, act});
        return;
    } else if (auto b = std::dynamic_pointer_cast<Button>(v)) {
        std::string t = b->driverText();
        // A button without driver text gives no candidate, and its subviews are not walked.
        if (!t.empty())
            out.push_back({t, v, [b] {
                               if (!b->isEnabled())
                                   return Result::failure("the button \"" + b->driverText() + "\" is disabled");
                               b->userTap();
                               return Result::success();
                           }});
        return;
    } else if (auto c = std::dynamic_pointer_cast<Control>(v)) {
        // Any other control is found only by its accessibility label.
        if (!c->accessibilityLabel().empty())
            out.push_back({c->accessibilityLabel(), v, [c] {
                               c->userTap();
                               return Result::success();
                           }});
        return;
    } else if (auto sb = std::dynamic_pointer_cast<SearchBar>(v)) {
        // The bar's driver text is added even when it is empty. This branch does not return, so
        // the bar's subviews are walked too.
        out.push_back({sb->driverText(), v, [sb] {
                           return sb->becomeFirstResponder() ? Result::success()
                                                             : Result::failure("the search bar did not start editing");
                       }});
        // The bar's own Cancel button, while it shows one.
        if (sb->showsCancelButton())
            out.push_back({"Cancel", v, [sb] {
                               sb->userTapCancel();
                               return Result::success();
                           }});
    } else if (auto table = std::dynamic_pointer_cast<TableView>(v)) {
        // The header comes first. A covering table that sits in the view tree then stands in for
        // the rows entirely.
        if (auto h = table->tableHeaderView()) collect(h, w, out);
        if (auto cover = table->coveringTable(); cover && cover->superview()) {
            collect(cover, w, out);
            return;
        }
        for (auto& ip : table->indexPathsForVisibleRows()) {
            auto cell = table->cellForRowAtIndexPath(ip);
            if (!cell || cell->isHidden()) continue;
            // Controls inside the row first (a switch, a field), then the row itself.
            for (auto& sv : cell->contentView()->subviews())
                if (!std::dynamic_pointer_cast<Label>(sv) && !std::dynamic_pointer_cast<ImageView>(sv))
                    collect(sv, w, out);
            // The cell's other subviews are walked too. The content view is skipped because its
            // children were handled above.
            for (auto& sv : cell->subviews())
                if (sv != cell->contentView()) collect(sv, w, out);
            auto act = [table, ip] { return table->userTapRow(ip); };
            // Controls inside a row are added before the row itself. A switch in a row titled
            // "Sound" gets the name "Sound" through labelFor, so it is found before the row.
            out.push_back({cell->rowText(), cell, act, true});
            // The text label's text becomes a second name for the row when it differs from
            // rowText.
            if (auto tl = cell->textLabelIfAny(); tl && !tl->text().empty() && tl->text() != cell->rowText())
                out.push_back({tl->text(), cell, act, true});
        }
        // Then the table's remaining subviews that are not cells, skipping the header that was
        // already walked.
        for (auto& sv : table->subviews())
            if (!std::dynamic_pointer_cast<TableViewCell>(sv) && sv != table->tableHeaderView()) collect(sv, w, out);
        return;
    } else if (!v->accessibilityLabel().empty() && !v->gestureRecognizers().empty()) {
        // The tap lands at the view's centre, converted to window coordinates, and goes through
        // the window's own tap handling.
        out.push_back({v->accessibilityLabel(), v, [v] {
                           if (auto* win = v->window())
                               return win->tapAt(v->convertPointToView(v->bounds().center(), nullptr));
                           return Result::failure("the view is not on screen");
                       }});
    }
    for (auto& sv : v->subviews()) collect(sv, w, out);
}

// Candidates in the order a person would look: what floats on top first. What a touch cover
// keeps from touches (behind a form sheet, under a dimmed screen) is not among them, unless
// `covered` asks for it too.
std::vector<Candidate> candidates(Window& w, bool covered = false) {
    // A visible alert, and after it a phone action sheet, each shut out the rest of the window.
    // Otherwise the window's subviews are walked last to first, so the top layer comes first and
    // find prefers it over equal text beneath.
    std::vector<Candidate> out;
    if (auto a = w.visibleAlert()) {
        collect(a, w, out);
        return out;
    }
    if (auto s = w.visibleActionSheet(); s && !s->isShownAsPopover()) {
        collect(s, w, out);
        return out;
    }
    auto& subs = w.subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) collect(*it, w, out);
    // With covered set, candidates that a touch cover hides are kept as well. tapThroughCover
    // relies on this.
    if (covered) return out;
    const TouchReach reach(w);
    out.erase(std::remove_if(out.begin(), out.end(), [&reach](const Candidate& c) { return !reach.reaches(*c.view); }),
              out.end());
    return out;
}

// Applies the pop-over rules to a tap on view v: true when the tap may go on.
bool tapGoesThrough(Window& w, const std::shared_ptr<View>& v, Result& r) {
    // While a pop-over sheet is shown, a tap on anything outside it becomes the sheet's tap
    // outside and is consumed. r carries the sheet's result, and its message is replaced when that
    // result succeeded.
    if (auto s = w.visibleActionSheet(); s && s->isShownAsPopover() && !v->isDescendantOfView(s.get())) {
        r = s->userTapOutside();
        if (r) r.message = "the tap closed the action sheet";
        return false;
    }
    auto pops = w.visiblePopovers();
    if (pops.empty()) return true;
    // A tap inside any shown pop-over's content goes on. Only the first pop-over's pass-through
    // views and its tap outside are consulted.
    for (auto& p : pops)
        if (auto c = p->contentViewController(); c && c->isViewLoaded() && v->isDescendantOfView(c->view().get()))
            return true;
    if (pops.front()->passesThrough(*v)) return true;
    bool closed = pops.front()->userTapOutside();
    // r is a success either way, because the tap was delivered and only its effect differs. The
    // tap itself is consumed.
    r = Result{true, closed ? "the tap closed the pop-over" : "the tap outside the pop-over was refused"};
    return false;
}

// Runs three passes in order: exact text, text in any case, then part of a row's text. A match in
// an earlier pass beats any later one. occurrence counts matches within one pass from 0, so with
// two "Edit" candidates, occurrence 1 gives the second.
const Candidate* find(const std::vector<Candidate>& cs, const std::string& text, int occurrence) {
    int n = occurrence;
    for (auto& c : cs)
        if (c.text == text && n-- == 0) return &c;
    n = occurrence;
    for (auto& c : cs)
        if (equalsIgnoreCase(c.text, text) && n-- == 0) return &c;
    n = occurrence;
    for (auto& c : cs)
        if (c.row && c.text.find(text) != std::string::npos && n-- == 0) return &c;
    return nullptr;
}

// Splits UTF-8 by its lead byte into pieces of 1 to 4 bytes, and any other byte becomes a piece of
// its own. "aé" gives "a" and the two-byte "é". A sequence cut short at the end is shortened by
// substr, which also ends the loop.
std::vector<std::string> codePoints(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

TextInput* currentInput(Window& w) {
    // Returns null when nothing is first responder, or when the first responder is not a
    // TextInput.
    return dynamic_cast<TextInput*>(w.firstResponder().get());
}

// The scroll views (tables too) on screen that have something to scroll to, in the order a
// person looks (what floats on top first). None while an alert or a phone sheet covers all.
std::vector<std::shared_ptr<ScrollView>> scrollViewsOnScreen(Window& w, bool scrollableOnly = true) {
    std::vector<std::shared_ptr<ScrollView>> out;
    if (w.visibleAlert()) return out;
    if (auto s = w.visibleActionSheet(); s && !s->isShownAsPopover()) return out;
    const TouchReach reach(w);
    std::function<void(const std::shared_ptr<View>&)> walk = [&](const std::shared_ptr<View>& v) {
        if (!shown(*v, w) || !reach.reaches(*v)) return;
        if (auto table = std::dynamic_pointer_cast<TableView>(v))
            if (auto cover = table->coveringTable(); cover && cover->superview()) {
                walk(cover);
                return;
            }
        // Text views are never listed, even when they can scroll.
        if (auto sv = std::dynamic_pointer_cast<ScrollView>(v);
            sv && sv->isScrollEnabled() && !std::dynamic_pointer_cast<TextView>(v)) {
            // Lays the view out first so that the maximum offset is current. "Something to scroll
            // to" means the maximum offset lies more than half a point past the top. With an inset
            // of 20 the top is -20, so a maximum of -20 does not count while -19 does.
            sv->layoutIfNeeded();
            if (!scrollableOnly || sv->maximumContentOffsetY() > -sv->contentInset().top + 0.5) out.push_back(sv);
        }
        for (auto& s : v->subviews()) walk(s);
    };
    auto& subs = w.subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) walk(*it);
    return out;
}

// Looks for something the way a person does: `found` is asked first as the screen is, then
// page by page through every scroll view on screen from its top. A scroll view that did not
// show it goes back to where it was; the one that did stays there. True when found.
bool scrollUntil(Window& w, const std::function<bool()>& found) {
    // found is asked before any scrolling, so anything already on screen never causes a scroll.
    if (found()) return true;
    for (auto& sv : scrollViewsOnScreen(w)) {
        Point saved = sv->contentOffset();
        // Starts from the top (minus the top inset) and keeps the horizontal offset.
        sv->setContentOffset({saved.x, -sv->contentInset().top});
        while (true) {
            if (found()) return true;
            double y = sv->contentOffset().y, maxY = sv->maximumContentOffsetY();
            if (y >= maxY - 0.5) break;
            // Moves one page at a time, a page being the bounds height and at least 1 point,
            // clamped to the maximum. With a height of 400 and a maximum of 900, the offsets are
            // 0, 400, 800 and 900, and then it stops.
            sv->setContentOffset({saved.x, std::min(maxY, y + std::max(1.0, sv->bounds().height()))});
        }
        sv->setContentOffset(saved);
    }
    return false;
}

}  // namespace

std::shared_ptr<Window> Driver::window() const {
    // Uses the window set on the driver, or otherwise the key window at the time of each call.
    return window_ ? window_ : Window::keyWindowShared();
}

Result Driver::tap(const std::string& text) {
    return tap(text, 0);
}

namespace {

// What shows the text (inside `within` when given) among the candidates.
const Candidate* findWithin(std::vector<Candidate>& cs, const std::string& text, int occurrence, const View* within) {
    // Filtering happens before find, so occurrence counts only the matches inside `within`.
    if (within)
        cs.erase(std::remove_if(cs.begin(), cs.end(),
                                [within](const Candidate& k) { return !k.view->isDescendantOfView(within); }),
                 cs.end());
    return find(cs, text, occurrence);
}

// A tap on what shows the text where a dimmed screen's touch cover lies over it (TouchCover::
// Frame): the finger lands on the cover, which takes the tap as a tap anywhere on it, and the
// result says so. None when nothing covered in that way shows the text (behind a form sheet no
// tap reaches anything: TouchCover::Window).
std::optional<Result> tapThroughCover(Window& w, const std::string& text, int occurrence, const View* within) {
    // Considered only when no reachable candidate matched. Only targets covered as
    // TouchCover::Frame qualify. The tap at the target's centre lands on the cover, and a failure
    // of tapAt is passed on unchanged.
    std::vector<Candidate> cs = candidates(w, true);
    const Candidate* c = findWithin(cs, text, occurrence, within);
    if (!c) return std::nullopt;
    const TouchReach reach(w);
    if (reach.coveredBy(*c->view) != TouchCover::Frame) return std::nullopt;
    const View* cover = reach.coverOf(*c->view);
    // "the tap landed on "Full-screen code", which covers "Settings"" (what covers, without a name).
    const std::string on =
        cover && !cover->accessibilityLabel().empty() ? "\"" + cover->accessibilityLabel() + "\", which" : "what";
    Result r = w.tapAt(c->view->frameInWindow().center());
    if (!r) return r;
    return Result{true, "the tap landed on " + on + " covers \"" + text + "\""};
}

// Taps the n-th candidate showing the text (inside `within` when given), scrolled to when needed.
Result tapCandidate(Window& w, const std::string& text, int occurrence, const View* within) {
    // cs is declared outside the lambda because c points into it. Each scroll step rebuilds both.
    std::vector<Candidate> cs;
    const Candidate* c = nullptr;
    scrollUntil(w, [&] {
        cs = candidates(w);
        c = findWithin(cs, text, occurrence, within);
        return c != nullptr;
    });
    if (!c) {
        if (auto covered = tapThroughCover(w, text, occurrence, within)) return *covered;
        return Result::failure("nothing titled \"" + text + "\" " +
                               (within ? "in that part of the screen" : "on screen"));
    }
    Result r;
    // The pop-over rules can consume the tap, in which case their result is returned.
    if (!tapGoesThrough(w, c->view, r)) return r;
    auto act = c->act;
    return act();
}

}  // namespace

Result Driver::tap(const std::string& text, int occurrence) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    return tapCandidate(*w, text, occurrence, nullptr);
}

// A tap within a view always takes the first occurrence.
Result Driver::tap(const std::string& text, const View& within) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    return tapCandidate(*w, text, 0, &within);
}

// A raw tap at a point in window coordinates, handed straight to the window without any candidate
// lookup.
Result Driver::tapAt(Point p) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    return w->tapAt(p);
}

Result Driver::goBack() {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    // Refused while an alert is shown; action sheets do not block it.
    if (w->visibleAlert()) return Result::failure("an alert is shown; tap one of its buttons");
    std::vector<std::shared_ptr<NavigationBar>> bars;
    const TouchReach reach(*w);
    std::function<void(const std::shared_ptr<View>&)> walk = [&](const std::shared_ptr<View>& v) {
        if (!shown(*v, *w)) return;
        if (auto nb = std::dynamic_pointer_cast<NavigationBar>(v); nb && reach.reaches(*nb)) bars.push_back(nb);
        for (auto& s : v->subviews()) walk(s);
    };
    auto& subs = w->subviews();
    // Walks the layers from the top down. Inside each layer the bars are reversed, so the deepest
    // one found comes first.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        std::size_t before = bars.size();
        walk(*it);
        // Within one layer the last bar is the innermost screen.
        std::reverse(bars.begin() + static_cast<std::ptrdiff_t>(before), bars.end());
    }
    // Taps the back button of the first bar that has one, after the pop-over rules.
    for (auto& nb : bars)
        if (auto b = nb->backButton()) {
            Result r;
            if (!tapGoesThrough(*w, nb, r)) return r;
            return b->userTap() ? Result::success() : Result::failure("the back button is disabled");
        }
    return Result::failure("no back button on screen");
}

Result Driver::typeText(const std::string& field, const std::string& text) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    std::vector<Candidate> cs;
    const Candidate* c = nullptr;
    scrollUntil(*w, [&] {
        cs = candidates(*w);
        c = nullptr;
        // Pass 0 matches exact text and pass 1 any case. Only text fields and search bars qualify,
        // so a row or button with the same text is never chosen.
        for (int pass = 0; pass < 2 && !c; ++pass)
            for (auto& k : cs) {
                bool input =
                    std::dynamic_pointer_cast<TextField>(k.view) || std::dynamic_pointer_cast<SearchBar>(k.view);
                if (!input) continue;
                if (pass == 0 ? k.text == field : equalsIgnoreCase(k.text, field)) {
                    c = &k;
                    break;
                }
            }
        return c != nullptr;
    });
    if (!c) {
        // Text views by accessibility label, the label before them or the hint they show.
        const TouchReach reach(*w);
        std::function<std::shared_ptr<TextView>(const std::shared_ptr<View>&)> findTv =
            [&](const std::shared_ptr<View>& v) -> std::shared_ptr<TextView> {
            if (!shown(*v, *w)) return nullptr;
            if (auto tv = std::dynamic_pointer_cast<TextView>(v); tv && reach.reaches(*tv))
                if (tv->accessibilityLabel() == field || labelFor(tv) == field ||
                    (tv->text().empty() && tv->driverText() == field))
                    return tv;
            for (auto& s : v->subviews())
                if (auto r = findTv(s)) return r;
            return nullptr;
        };
        if (auto tv = findTv(w)) {
            if (!tv->becomeFirstResponder())
                return Result::failure("the text view \"" + field + "\" did not start editing");
            return typeText(text);
        }
        return Result::failure("no text field \"" + field + "\" on screen");
    }
    Result r;
    if (!tapGoesThrough(*w, c->view, r)) return r;
    auto act = c->act;
    // The tap must succeed, meaning the field starts editing, before any text is typed.
    if (auto rr = act(); !rr) return rr;
    return typeText(text);
}

Result Driver::typeText(const std::string& text) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    auto* in = currentInput(*w);
    if (!in) return Result::failure("no text field is editing");
    // Holds the responder that was editing when typing began, keeping it alive while characters
    // are fed in.
    auto keep = w->firstResponder();
    int refused = 0;
    for (auto& ch : codePoints(text)) {
        // A newline presses the return key. The first responder is read again because return can
        // move editing to another field or end it. When nothing edits any more, the remaining
        // characters are dropped.
        if (ch == "\n") {
            in->returnKey();
            in = currentInput(*w);
            if (!in) break;
            continue;
        }
        if (!in->insertText(ch)) ++refused;
    }
    // Refused characters do not fail the call; it succeeds and the message gives the count. If a
    // field takes 3 of 5 characters, the message says 2.
    if (refused) return Result{true, std::to_string(refused) + " characters were refused by the field"};
    return Result::success();
}

Result Driver::deleteBackward(int n) {
    auto w = window();
    auto* in = w ? currentInput(*w) : nullptr;
    if (!in) return Result::failure("no text field is editing");
    // An n of zero or less deletes nothing and still succeeds.
    for (int i = 0; i < n; ++i) in->deleteBackward();
    return Result::success();
}

Result Driver::selectText(std::size_t location, std::size_t length) {
    auto w = window();
    auto* in = w ? currentInput(*w) : nullptr;
    if (!in) return Result::failure("no text field is editing");
    auto keep = w->firstResponder();
    in->setSelectedTextRange({location, length});
    return Result::success();
}

Result Driver::clearText(const std::string& field) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    // Looks only at text fields on the current screen, with no scrolling. It takes the first
    // candidate whose text matches exactly or in any case, in candidate order.
    for (auto& k : candidates(*w))
        if (auto tf = std::dynamic_pointer_cast<TextField>(k.view);
            tf && (k.text == field || equalsIgnoreCase(k.text, field)))
            return tf->userClear() ? Result::success() : Result::failure("the field refused to clear");
    return Result::failure("no text field \"" + field + "\" on screen");
}

Result Driver::pressReturn() {
    auto w = window();
    auto* in = w ? currentInput(*w) : nullptr;
    if (!in) return Result::failure("no text field is editing");
    // Holds the editing responder while return is handled, in case return ends editing.
    auto keep = w->firstResponder();
    in->returnKey();
    return Result::success();
}

Result Driver::dismissKeyboard() {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    auto fr = w->firstResponder();
    if (!fr) return Result::failure("the keyboard is not shown");
    // Succeeds only if the first responder agrees to resign.
    return fr->resignFirstResponder() ? Result::success() : Result::failure("the field refused to end editing");
}

namespace {
struct RowHit {
    std::shared_ptr<TableView> table;
    IndexPath ip;
};
// Passes: 0 the whole text, 1 the whole text in any case, 2 a part of the text.
std::optional<RowHit> findRowNow(Window& w, const std::string& text, int firstPass, int lastPass) {
    // Looks only at row candidates, whose view is the cell; the cell's superview must be the
    // table. Cells outside a table, or without an index path, are skipped.
    auto cs = candidates(w);
    for (int pass = firstPass; pass <= lastPass; ++pass)
        for (auto& c : cs) {
            if (!c.row) continue;
            bool m = pass == 0   ? c.text == text
                     : pass == 1 ? equalsIgnoreCase(c.text, text)
                                 : c.text.find(text) != std::string::npos;
            if (!m) continue;
            auto cell = std::dynamic_pointer_cast<TableViewCell>(c.view);
            auto table = cell ? std::dynamic_pointer_cast<TableView>(cell->superview()) : nullptr;
            if (!table) continue;
            if (auto ip = table->indexPathForCell(*cell)) return RowHit{table, *ip};
        }
    return std::nullopt;
}

// A row by its text: on screen, else scrolled to. A row whose whole text matches wins over one
// that holds the text, wherever in the list it is ("Text" is not "Text Message").
std::optional<RowHit> findRow(Window& w, const std::string& text) {
    std::optional<RowHit> hit;
    // Every scroll view is searched with the whole-text passes before any search for part of the
    // text. So "Text" further down the list is found before "Text Message" on screen.
    for (const auto& range : {std::pair{0, 1}, std::pair{2, 2}}) {
        const int first = range.first, last = range.second;
        if (scrollUntil(w, [&] {
                hit = findRowNow(w, text, first, last);
                return hit.has_value();
            }))
            return hit;
    }
    return std::nullopt;
}
}  // namespace

Result Driver::selectRow(const std::string& rowText) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    auto hit = findRow(*w, rowText);
    if (!hit) return Result::failure("no row \"" + rowText + "\" on screen");
    Result r;
    if (!tapGoesThrough(*w, hit->table, r)) return r;
    return hit->table->userTapRow(hit->ip);
}

Result Driver::selectRowAtIndex(int row, int section, const std::string& tableLabel) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    std::shared_ptr<TableView> table;
    // Tables that cannot scroll are included too. An empty tableLabel takes the first table in
    // top-down order.
    for (auto& s : scrollViewsOnScreen(*w, false)) {
        auto t = std::dynamic_pointer_cast<TableView>(s);
        if (!t) continue;
        bool named = tableLabel.empty() || t->accessibilityLabel() == tableLabel || labelFor(t) == tableLabel ||
                     (t->tableHeaderView() && t->tableHeaderView()->driverText() == tableLabel);
        if (named) {
            table = t;
            break;
        }
    }
    if (!table) return Result::failure("no table on screen");
    IndexPath ip{section, row};
    // row and section count from 0, but the message counts from 1: row 0 in section 1 fails as "no
    // row 1 in section 2".
    if (section < 0 || section >= table->numberOfSections() || row < 0 || row >= table->numberOfRowsInSection(section))
        return Result::failure("no row " + std::to_string(row + 1) + " in section " + std::to_string(section + 1));
    Result r;
    if (!tapGoesThrough(*w, table, r)) return r;
    // Brings the row on screen, without animation, before tapping it.
    table->scrollToRowAtIndexPath(ip, TableViewScrollPosition::None, false);
    return table->userTapRow(ip);
}

Result Driver::swipeRow(const std::string& rowText, SwipeDirection direction) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    auto hit = findRow(*w, rowText);
    if (!hit) return Result::failure("no row \"" + rowText + "\" on screen");
    Result r;
    if (!tapGoesThrough(*w, hit->table, r)) return r;
    return hit->table->userSwipeRow(hit->ip, direction);
}

Result Driver::deleteRow(const std::string& rowText) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    auto hit = findRow(*w, rowText);
    if (!hit) return Result::failure("no row \"" + rowText + "\" on screen");
    // Deletes through the table directly, with neither a swipe nor the pop-over rules.
    return hit->table->userDeleteRow(hit->ip);
}

Result Driver::swipeToDeleteRow(const std::string& rowText) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    auto hit = findRow(*w, rowText);
    if (!hit) return Result::failure("no row \"" + rowText + "\" on screen");
    // A delete that succeeds at once ends the call. Only otherwise is the row swiped.
    if (auto deleted = hit->table->userDeleteRow(hit->ip)) return deleted;
    Result r;
    if (!tapGoesThrough(*w, hit->table, r)) return r;
    // A list's first menu may only show itself and slide back (a demonstration): a user whose
    // swipe uncovered nothing swipes again.
    for (int swipes = 0; swipes < 2; ++swipes) {
        if (auto swiped = hit->table->userSwipeRow(hit->ip, SwipeDirection::Left); !swiped) return swiped;
        // Waits for animations to finish before checking what the swipe uncovered.
        settle();
        if (hit->table->deleteConfirmationRow() == hit->ip) return hit->table->userDeleteRow(hit->ip);
        if (auto cell = hit->table->visibleCellForRowAtIndexPath(hit->ip)) {
            // Otherwise looks for a non-row "Delete" candidate whose frame overlaps the row's
            // frame.
            const Rect row = cell->frameInWindow();
            for (auto& c : candidates(*w))
                if (!c.row && c.text == "Delete" && shown(*c.view, *w) && c.view->frameInWindow().intersects(row)) {
                    if (!tapGoesThrough(*w, c.view, r)) return r;
                    auto act = c.act;
                    return act();
                }
        }
    }
    return Result::failure("the row's swipe shows no Delete");
}

Result Driver::tapAccessory(const std::string& rowText) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    auto hit = findRow(*w, rowText);
    if (!hit) return Result::failure("no row \"" + rowText + "\" on screen");
    // Taps the row's accessory directly, without applying the pop-over rules.
    return hit->table->userTapAccessory(hit->ip);
}

namespace {
// The first candidate showing the text whose view is a T, scrolled to when needed.
template <typename T>
std::optional<Candidate> findCandidate(Window& w, const std::string& text) {
    // Returns a copy, since the candidate list is rebuilt at every step. Exact and any-case
    // matches are tried in one pass, so the first candidate in order wins either way.
    std::optional<Candidate> found;
    scrollUntil(w, [&] {
        for (auto& c : candidates(w))
            if (std::dynamic_pointer_cast<T>(c.view) && (c.text == text || equalsIgnoreCase(c.text, text))) {
                found = c;
                return true;
            }
        return false;
    });
    return found;
}

// A control of kind T by its accessibility label or the label before it, scrolled to when
// needed.
template <typename T>
std::shared_ptr<T> findControl(Window& w, const std::string& label) {
    // The reach is rebuilt at every scroll step because scrolling moves views under covers. An
    // alert shuts out the rest of the window; sheets do not. An empty label takes the first T
    // found.
    std::shared_ptr<T> found;
    std::optional<TouchReach> reach;
    std::function<void(const std::shared_ptr<View>&)> walk = [&](const std::shared_ptr<View>& v) {
        if (found || !shown(*v, w)) return;
        if (auto t = std::dynamic_pointer_cast<T>(v);
            t && (label.empty() || t->accessibilityLabel() == label || labelFor(t) == label) && reach->reaches(*t)) {
            found = t;
            return;
        }
        for (auto& s : v->subviews()) walk(s);
    };
    scrollUntil(w, [&] {
        reach.emplace(w);
        if (auto a = w.visibleAlert()) {
            walk(a);
            return found != nullptr;
        }
        auto& subs = w.subviews();
        for (auto it = subs.rbegin(); it != subs.rend() && !found; ++it) walk(*it);
        return found != nullptr;
    });
    return found;
}
}  // namespace

Result Driver::setSwitch(const std::string& label, bool on) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    auto c = findCandidate<Switch>(*w, label);
    if (!c) return Result::failure("no switch \"" + label + "\" on screen");
    auto sw = std::static_pointer_cast<Switch>(c->view);
    // A switch already in the wanted state succeeds without a tap and without the pop-over rules.
    if (sw->isOn() == on) return Result::success();
    Result r;
    if (!tapGoesThrough(*w, sw, r)) return r;
    // Checked after the pop-over rules, so a tap outside a pop-over still closes it even when the
    // switch is disabled.
    if (!sw->isEnabled()) return Result::failure("the switch \"" + label + "\" is disabled");
    sw->userTap();
    return Result::success();
}

Result Driver::selectSegment(const std::string& title) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    auto c = findCandidate<SegmentedControl>(*w, title);
    if (!c) return Result::failure("no segment \"" + title + "\" on screen");
    Result r;
    if (!tapGoesThrough(*w, c->view, r)) return r;
    return c->act();
}

Result Driver::setSlider(const std::string& label, double value) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    auto s = findControl<Slider>(*w, label);
    if (!s) return Result::failure("no slider \"" + label + "\" on screen");
    Result r;
    if (!tapGoesThrough(*w, s, r)) return r;
    if (!s->isEnabled()) return Result::failure("the slider \"" + label + "\" is disabled");
    s->userSetValue(value);
    return Result::success();
}

Result Driver::setDate(const std::string& label, double seconds) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    // A date picker is tried first, then a calendar month view with the same label.
    if (auto p = findControl<DatePicker>(*w, label)) {
        Result r;
        if (!tapGoesThrough(*w, p, r)) return r;
        if (!p->isEnabled()) return Result::failure("the date picker \"" + label + "\" is disabled");
        p->userSetDate(seconds);
        return Result::success();
    }
    if (auto c = findControl<CalendarMonthView>(*w, label)) {
        Result r;
        if (!tapGoesThrough(*w, c, r)) return r;
        return c->userSelectDate(seconds);
    }
    return Result::failure("no date picker \"" + label + "\" on screen");
}

Result Driver::setDate(const std::string& label, const std::string& text) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    if (auto p = findControl<DatePicker>(*w, label)) {
        Result r;
        if (!tapGoesThrough(*w, p, r)) return r;
        return p->userSetDateText(text);
    }
    if (auto c = findControl<CalendarMonthView>(*w, label)) {
        // Parses the text as yyyy-MM-dd in the calendar's own time zone. This happens before the
        // pop-over rules, so a bad text leaves the screen unchanged.
        auto date = parseDate(text, "yyyy-MM-dd", c->timeZone());
        if (!date) return Result::failure("\"" + text + "\" is not a date (yyyy-MM-dd)");
        Result r;
        if (!tapGoesThrough(*w, c, r)) return r;
        return c->userSelectDate(*date);
    }
    return Result::failure("no date picker \"" + label + "\" on screen");
}

Result Driver::pickRow(const std::string& label, const std::string& title, int component) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    auto p = findControl<PickerView>(*w, label);
    if (!p) return Result::failure("no picker \"" + label + "\" on screen");
    // The row is looked up before the pop-over rules, so a missing title leaves everything
    // unchanged.
    auto row = p->rowWithTitle(title, component);
    if (!row) return Result::failure("the picker shows no \"" + title + "\"");
    Result r;
    if (!tapGoesThrough(*w, p, r)) return r;
    return p->userSelectRow(*row, component);
}

Result Driver::drag(const std::string& label, Point from, Point to, int steps) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    auto v = findControl<View>(*w, label);
    // An empty label is refused. Both points are given in the found view's own coordinates and
    // converted to window coordinates.
    if (!v || label.empty()) return Result::failure("no view \"" + label + "\" on screen");
    return w->dragFrom(v->convertPointToView(from, nullptr), v->convertPointToView(to, nullptr), steps);
}

Result Driver::dragAt(Point windowFrom, Point windowTo, int steps) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    return w->dragFrom(windowFrom, windowTo, steps);
}

Result Driver::scroll(ScrollDirection direction, const std::string& label) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    std::shared_ptr<ScrollView> sv;
    // With a label, views that cannot scroll are kept, so a named list is still found and can
    // report that it is at its end. Without a label, only views that can scroll are considered.
    for (auto& s : scrollViewsOnScreen(*w, !label.empty() ? false : true)) {
        bool named = label.empty() || s->accessibilityLabel() == label || labelFor(s) == label;
        if (!named)
            if (auto t = std::dynamic_pointer_cast<TableView>(s); t && t->tableHeaderView())
                named = t->tableHeaderView()->driverText() == label;
        if (named) {
            sv = s;
            break;
        }
    }
    if (!sv)
        return Result::failure(label.empty() ? "nothing on screen scrolls" : "no list \"" + label + "\" on screen");
    Result r;
    if (!tapGoesThrough(*w, sv, r)) return r;
    double y = sv->contentOffset().y, top = -sv->contentInset().top, bottom = sv->maximumContentOffsetY();
    double page = std::max(1.0, sv->bounds().height());
    // With y at 0, a page of 400 and a bottom of 300, Down goes to 300. Top and Bottom jump
    // straight to either end.
    double to = direction == ScrollDirection::Down  ? std::min(bottom, y + page)
                : direction == ScrollDirection::Up  ? std::max(top, y - page)
                : direction == ScrollDirection::Top ? top
                                                    : bottom;
    // A move of less than half a point succeeds, with a message instead of a drag.
    if (std::abs(to - y) < 0.5) return Result{true, "the list is already at its end"};
    // Drags by the difference, so the view scrolls the way it would under a finger.
    sv->drag(to - y);
    return Result::success();
}

Result Driver::dismissAlert(const std::string& buttonTitle) {
    auto w = window();
    auto a = w ? w->visibleAlert() : nullptr;
    if (!a) return Result::failure("no alert on screen");
    // The title is matched exactly first and then in any case, by the alert itself.
    return a->userTapButton(buttonTitle);
}

Result Driver::typeIntoAlert(const std::string& text, int field) {
    auto w = window();
    auto a = w ? w->visibleAlert() : nullptr;
    if (!a) return Result::failure("no alert on screen");
    auto f = a->textFieldAtIndex(field);
    // field counts from 0 and the message from 1. A field that is already editing is kept as it
    // is.
    if (!f) return Result::failure("the alert has no text field " + std::to_string(field + 1));
    if (!f->isFirstResponder() && !f->becomeFirstResponder())
        return Result::failure("the alert's text field did not start editing");
    return typeText(text);
}

Result Driver::dismissSheet(const std::string& buttonTitle) {
    auto w = window();
    auto s = w ? w->visibleActionSheet() : nullptr;
    if (!s) return Result::failure("no action sheet on screen");
    return s->userTapButton(buttonTitle);
}

Result Driver::tapOutsidePopover() {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    // A pop-over sheet is handled before other pop-overs. Otherwise only the first pop-over gets
    // the tap, and the result is a success whether or not it closed.
    if (auto s = w->visibleActionSheet(); s && s->isShownAsPopover()) return s->userTapOutside();
    auto pops = w->visiblePopovers();
    if (pops.empty()) return Result::failure("no pop-over on screen");
    bool closed = pops.front()->userTapOutside();
    return Result{true, closed ? "" : "the pop-over stayed open"};
}

Result Driver::rotate(InterfaceOrientation o) {
    auto w = window();
    if (!w) return Result::failure("no window on screen");
    return w->rotate(o);
}

Result Driver::enterBackground() {
    auto& app = Application::shared();
    // The application resigns active before entering the background. Coming back runs the reverse
    // order.
    app.resignActive();
    app.enterBackground();
    return Result::success();
}

Result Driver::enterForeground() {
    auto& app = Application::shared();
    app.enterForeground();
    app.becomeActive();
    return Result::success();
}

bool Driver::settle(double timeoutSeconds) {
    return settleAnimations(timeoutSeconds);
}

std::string Driver::render(RenderOptions options) const {
    return renderWindow(window().get(), options);
}

std::vector<std::string> Driver::tappableTexts() const {
    std::vector<std::string> out;
    auto w = window();
    if (!w) return out;
    for (auto& c : candidates(*w))
        if (!c.text.empty() && std::find(out.begin(), out.end(), c.text) == out.end()) out.push_back(c.text);
    return out;
}

bool Driver::isShowing(const std::string& text) const {
    // Matches any substring of the rendered text, so "OK" is also found inside "Book".
    return render().find(text) != std::string::npos;
}

}  // namespace platform::ui
