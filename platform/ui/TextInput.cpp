/*
 * Text editing for three controls (TextField, TextView, SearchBar) over a shared EditedText buffer
 * that stores UTF-8 but is addressed by UTF-16 index ranges, caching the byte offsets of the
 * selection's ends. Free functions clamp ranges to whole characters and find what the delete key
 * removes. Each control's insertText and deleteBackward go through its replace, which asks the
 * delegate first, edits the buffer, then reports the change: control events and notifications for
 * TextField, delegate calls for the others (plus a notification for TextView).
 * becomeFirstResponder and resignFirstResponder ask the delegate before changing the responder and
 * tell it afterwards, holding a shared reference across the callbacks.
 */
#include "platform/ui/TextInput.h"

#include "platform/foundation/Notification.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"

namespace platform::ui {

// Clamps a UTF-16 range to the text, then rounds both ends through byte offsets. Taking
// min(r.length, n) first keeps location + length from wrapping on huge lengths. Example: "abc"
// with {1, 10}: n = 3, a = 1, b = min(1 + 3, 3) = 3, giving {1, 2}.
TextRange clampedRange(const std::string& text, TextRange r) {
    std::size_t n = utf16Length(text);
    std::size_t a = std::min(r.location, n), b = std::min(r.location + std::min(r.length, n), n);
    // Whole characters only: the UTF-8 offsets round to sequence starts.
    a = utf16Length(std::string_view(text).substr(0, utf8OffsetOfUtf16Index(text, a)));
    b = utf16Length(std::string_view(text).substr(0, utf8OffsetOfUtf16Index(text, b)));
    // If rounding leaves b before a, the result is an empty range at a rather than a wrapped
    // length.
    return {a, b >= a ? b - a : 0};
}

namespace {

// The byte offset where the character that ends at `end` (above 0) starts: back over its
// continuation bytes.
std::size_t characterStartBefore(const std::string& text, std::size_t end) {
    // Precondition: end > 0, or end - 1 wraps. The loop stops at byte 0, so it never reads before
    // the text.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return start;
}

}  // namespace

// A non-empty selection is deleted as it is, and a caret at index 0 yields an empty range (nothing
// to delete). Otherwise the result is the one character before the caret, in UTF-16 units, so a
// 4-byte UTF-8 character gives length 2.
TextRange deletionRange(const std::string& text, TextRange selection) {
    TextRange r = clampedRange(text, selection);
    if (r.length > 0 || r.location == 0) return r;
    std::size_t end = utf8OffsetOfUtf16Index(text, r.location);
    std::size_t start = characterStartBefore(text, end);
    std::size_t len = utf16Length(std::string_view(text).substr(start, end - start));
    return {r.location - len, len};
}

// --- EditedText

void EditedText::assign(std::string text) {
    // The caret goes to the end, and both cached byte offsets equal the byte size, so they stay in
    // step with selection_.
    text_ = std::move(text);
    length_ = platform::utf16Length(text_);
    selection_ = {length_, 0};
    selectionStart_ = selectionEnd_ = text_.size();
}

// The current selection passes unchanged, and a location at or past the end collapses to an empty
// range at the end; both skip the conversion in clampedRange.
TextRange EditedText::clamped(TextRange r) const {
    if (r == selection_) return r;
    if (r.location >= length_) return {length_, 0};
    return clampedRange(text_, r);
}

void EditedText::select(TextRange r) {
    r = clamped(r);
    if (r == selection_) return;
    // Computed before selection_ changes, because offsetOf reads the old selection's cached
    // offsets.
    const std::size_t start = offsetOf(r.location), end = offsetOf(r.location + r.length);
    selection_ = r;
    selectionStart_ = start;
    selectionEnd_ = end;
}

// Fast paths: the cached offsets of the current selection's ends, and the byte size for any index
// at or past the length. Only other indexes are converted by scanning from the start.
std::size_t EditedText::offsetOf(std::size_t index) const {
    if (index == selection_.location) return selectionStart_;
    if (index == selection_.location + selection_.length) return selectionEnd_;
    if (index >= length_) return text_.size();
    return utf8OffsetOfUtf16Index(text_, index);
}

// Same result as the free deletionRange, but it measures back from the cached caret byte offset
// instead of converting the index. The min calls keep the range from starting below 0.
TextRange EditedText::deletionRange() const {
    if (selection_.length > 0 || selection_.location == 0) return selection_;
    const std::size_t start = characterStartBefore(text_, selectionStart_);
    const std::size_t units = platform::utf16Length(std::string_view(text_).substr(start, selectionStart_ - start));
    return {selection_.location - std::min(units, selection_.location), std::min(units, selection_.location)};
}

void EditedText::replace(TextRange r, const std::string& s) {
    std::size_t start, end, location;
    // The delete-key case: a range ending exactly at an empty caret. It walks back whole
    // characters from the cached caret offset until at least r.length units are covered. Example:
    // "ab😀" with the caret at 4 (byte 6) and r = {2, 2}: one step over the 4-byte emoji gives 2
    // units, start byte 2, location 2.
    if (r.length > 0 && selection_.length == 0 && r.location + r.length == selection_.location) {
        // The characters just before the caret (the delete key): back over whole characters.
        end = start = selectionStart_;
        std::size_t units = 0;
        while (units < r.length && start > 0) {
            const std::size_t from = characterStartBefore(text_, start);
            units += platform::utf16Length(std::string_view(text_).substr(from, start - from));
            start = from;
        }
        location = selection_.location - std::min(units, selection_.location);
    } else {
        r = clamped(r);
        start = offsetOf(r.location);
        end = offsetOf(r.location + r.length);
        location = r.location;
    }
    // The removed units are measured from the bytes actually cut, and min keeps length_ from
    // wrapping. The caret lands after the inserted text, both as an index (location + added) and
    // as a byte offset (start + s.size()).
    const std::size_t removed = platform::utf16Length(std::string_view(text_).substr(start, end - start));
    const std::size_t added = platform::utf16Length(s);
    text_.replace(start, end - start, s);
    length_ = length_ - std::min(removed, length_) + added;
    selection_ = {location + added, 0};
    selectionStart_ = selectionEnd_ = start + s.size();
}

namespace {

// One bullet per character: it counts the bytes that are not UTF-8 continuation bytes, so a 2-byte
// "é" gives one bullet.
std::string bullets(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) out += "•";
    return out;
}

// The text while editing: "|" at the caret, a selection in brackets ("ab[cd]e").
std::string withCaret(const std::string& text, TextRange r, bool secure) {
    // Each part is masked separately, so the caret and the brackets stay readable in secure text.
    // Example: "abcde" with {2, 2} gives "ab[cd]e".
    r = clampedRange(text, r);
    std::size_t a = utf8OffsetOfUtf16Index(text, r.location), b = utf8OffsetOfUtf16Index(text, r.location + r.length);
    auto show = [secure](const std::string& part) { return secure ? bullets(part) : part; };
    std::string before = show(text.substr(0, a)), after = show(text.substr(b));
    if (r.length == 0) return before + "|" + after;
    return before + "[" + show(text.substr(a, b - a)) + "]" + after;
}
}  // namespace

// --- TextField

bool TextField::becomeFirstResponder() {
    // Already first responder: true, with no callbacks. The field needs a window and must be
    // enabled, and the delegate may refuse. `keep` holds the field alive while delegate callbacks
    // run.
    if (isFirstResponder()) return true;
    if (!window() || !isEnabled()) return false;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    if (clearsOnBegin_) edited_.assign({});
    // The caret goes to the end whether or not clearsOnBegin emptied the text.
    edited_.select({edited_.utf16Length(), 0});
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    NotificationCenter::defaultCenter().postNotification(kTextFieldTextDidBeginEditingNotification, this);
    return true;
}

// Only the delegate can refuse. After that, the end callbacks, EditingDidEnd and the notification
// always follow.
bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    View::resignFirstResponder();
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    NotificationCenter::defaultCenter().postNotification(kTextFieldTextDidEndEditingNotification, this);
    return true;
}

// Set from code: no delegate check, control event or notification. The caret moves to the end.
void TextField::setText(std::string t) {
    edited_.assign(std::move(t));
}

// The delegate sees the range as passed, before EditedText clamps or rounds it.
bool TextField::replace(TextRange range, const std::string& s) {
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharacters(*this, range, s)) return false;
    edited_.replace(range, s);
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    NotificationCenter::defaultCenter().postNotification(kTextFieldTextDidChangeNotification, this);
    return true;
}

bool TextField::insertText(const std::string& s) {
    return replace(edited_.selection(), s);
}

// An empty deletion range (caret at index 0) returns false without asking the delegate.
bool TextField::deleteBackward() {
    TextRange r = edited_.deletionRange();
    return r.length > 0 && replace(r, "");
}

// With no delegate, EditingDidEndOnExit is sent. The field does not resign first responder here.
void TextField::returnKey() {
    auto keep = shared_from_this();
    bool ok = true;
    if (auto d = delegate()) ok = d->textFieldShouldReturn(*this);
    if (ok) sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
}

bool TextField::userClear() {
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return false;
    edited_.assign({});
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    NotificationCenter::defaultCenter().postNotification(kTextFieldTextDidChangeNotification, this);
    return true;
}

// TouchUpInside is sent even when becomeFirstResponder fails (no window, or refused by the
// delegate).
void TextField::userTap() {
    if (!isEnabled()) return;
    sendActionsForControlEvents(ControlEvent::TouchDown);
    becomeFirstResponder();
    sendActionsForControlEvents(ControlEvent::TouchUpInside);
}

std::string TextField::driverText() const {
    if (!edited_.text().empty()) return edited_.text();
    if (!placeholder_.empty()) return placeholder_;
    return View::driverText();
}

// Example: an empty field being edited, with placeholder "Name" and accessibility label "Name",
// renders "Name: {(Name)|}". Secure text shows bullets both while editing and after.
void TextField::render(RenderContext& ctx) const {
    std::string body;
    const std::string& text = edited_.text();
    if (isFirstResponder() && !text.empty())
        body = withCaret(text, edited_.selection(), traits_.secureTextEntry);
    else if (text.empty())
        body = (placeholder_.empty() ? "" : "(" + placeholder_ + ")") + (isFirstResponder() ? "|" : "");
    else
        body = traits_.secureTextEntry ? bullets(text) : text;
    std::string s = "{" + body + "}";
    if (!accessibilityLabel().empty()) s = accessibilityLabel() + ": " + s;
    if (!isEnabled()) s += " disabled";
    ctx.line(s);
}

// --- TextView

bool TextView::becomeFirstResponder() {
    // Unlike TextField, there is no enabled check, and no control events or notifications are
    // sent. A non-editable view never becomes first responder.
    if (isFirstResponder()) return true;
    if (!editable_ || !window()) return false;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textViewShouldEndEditing(*this)) return false;
    View::resignFirstResponder();
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
    return true;
}

void TextView::setText(std::string t) {
    edited_.assign(std::move(t));
}

// The delegate is told even when select left the selection unchanged.
void TextView::setSelectedTextRange(TextRange r) {
    edited_.select(r);
    auto keep = shared_from_this();
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

// A non-editable view refuses the change before the delegate is asked.
bool TextView::replace(TextRange range, const std::string& s) {
    if (!editable_) return false;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textViewShouldChangeText(*this, range, s)) return false;
    edited_.replace(range, s);
    if (auto d = delegate()) d->textViewDidChange(*this);
    NotificationCenter::defaultCenter().postNotification(kTextViewTextDidChangeNotification, this);
    return true;
}

bool TextView::insertText(const std::string& s) {
    return replace(edited_.selection(), s);
}

bool TextView::deleteBackward() {
    TextRange r = edited_.deletionRange();
    return r.length > 0 && replace(r, "");
}

// An editable view takes focus on touch end; otherwise the touch goes to View's handling.
void TextView::touchesEnded(const Touch& t) {
    if (editable_)
        becomeFirstResponder();
    else
        View::touchesEnded(t);
}

// Each text line gets its own "│ " line, so "a\nb" gives two lines and a trailing newline gives a
// last bare "│ ". The caret form is never masked here.
void TextView::render(RenderContext& ctx) const {
    std::string body = isFirstResponder() ? withCaret(edited_.text(), edited_.selection(), false) : edited_.text();
    if (body.empty()) {
        ctx.line("│");
    } else {
        std::size_t start = 0;
        while (true) {
            std::size_t end = body.find('\n', start);
            ctx.line("│ " + body.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    renderSubviews(ctx);
}

// --- SearchBar

void SearchBar::setText(std::string t) {
    // Unlike the other controls, setting text from code tells the delegate, but only when the text
    // actually differs.
    if (t == edited_.text()) return;
    edited_.assign(std::move(t));
    auto keep = shared_from_this();
    if (auto d = delegate()) d->searchBarTextDidChange(*this, edited_.text());
}

// Like TextView, there is no enabled check here.
bool SearchBar::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!window()) return false;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->searchBarShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    if (auto d = delegate()) d->searchBarTextDidBeginEditing(*this);
    return true;
}

bool SearchBar::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->searchBarShouldEndEditing(*this)) return false;
    View::resignFirstResponder();
    if (auto d = delegate()) d->searchBarTextDidEndEditing(*this);
    return true;
}

bool SearchBar::replace(TextRange range, const std::string& s) {
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->searchBarShouldChangeText(*this, range, s)) return false;
    edited_.replace(range, s);
    if (auto d = delegate()) d->searchBarTextDidChange(*this, edited_.text());
    return true;
}

bool SearchBar::insertText(const std::string& s) {
    return replace(edited_.selection(), s);
}

bool SearchBar::deleteBackward() {
    TextRange r = edited_.deletionRange();
    return r.length > 0 && replace(r, "");
}

void SearchBar::returnKey() {
    auto keep = shared_from_this();
    if (auto d = delegate()) d->searchBarSearchButtonClicked(*this);
}

void SearchBar::userTapCancel() {
    auto keep = shared_from_this();
    if (auto d = delegate()) d->searchBarCancelButtonClicked(*this);
}

void SearchBar::userSelectScope(int index) {
    // An index outside the scopes is ignored, with no delegate call.
    if (index < 0 || index >= static_cast<int>(scopes_.size())) return;
    scope_ = index;
    auto keep = shared_from_this();
    if (auto d = delegate()) d->searchBarSelectedScopeButtonIndexDidChange(*this, index);
}

// Any touch that ends on the bar asks for focus, whatever the touch.
void SearchBar::touchesEnded(const Touch&) {
    becomeFirstResponder();
}

void SearchBar::render(RenderContext& ctx) const {
    const std::string& text = edited_.text();
    // The placeholder defaults to "Search". An empty bar being edited shows it with the caret
    // after it.
    std::string body = text.empty() ? "(" + (placeholder_.empty() ? std::string("Search") : placeholder_) + ")" : text;
    if (isFirstResponder()) body = text.empty() ? body + "|" : withCaret(text, edited_.selection(), false);
    std::string s = "Search: {" + body + "}";
    if (showsCancel_) s += " [Cancel]";
    ctx.line(s);
    if (showsScope_ && !scopes_.empty()) {
        std::string sc;
        for (std::size_t i = 0; i < scopes_.size(); ++i) {
            if (i) sc += " | ";
            // The selected scope is wrapped in asterisks: scopes {"All", "Mine"} with scope 1
            // render "Scopes: All | *Mine*".
            sc += static_cast<int>(i) == scope_ ? "*" + scopes_[i] + "*" : scopes_[i];
        }
        ctx.line("Scopes: " + sc);
    }
}

}  // namespace platform::ui
