#include "platform/ui/TextInput.h"

#include "platform/foundation/Notification.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"

namespace platform::ui {

TextRange clampedRange(const std::string& text, TextRange r) {
    std::size_t n = utf16Length(text);
    std::size_t a = std::min(r.location, n), b = std::min(r.location + std::min(r.length, n), n);
    // Whole characters only: the UTF-8 offsets round to sequence starts.
    a = utf16Length(std::string_view(text).substr(0, utf8OffsetOfUtf16Index(text, a)));
    b = utf16Length(std::string_view(text).substr(0, utf8OffsetOfUtf16Index(text, b)));
    return {a, b >= a ? b - a : 0};
}

TextRange deletionRange(const std::string& text, TextRange selection) {
    TextRange r = clampedRange(text, selection);
    if (r.length > 0 || r.location == 0) return r;
    std::size_t end = utf8OffsetOfUtf16Index(text, r.location);
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t len = utf16Length(std::string_view(text).substr(start, end - start));
    return {r.location - len, len};
}

namespace {

// Replaces the UTF-16 range of text by s.
std::string replaced(const std::string& text, TextRange r, const std::string& s) {
    std::size_t a = utf8OffsetOfUtf16Index(text, r.location);
    std::size_t b = utf8OffsetOfUtf16Index(text, r.location + r.length);
    return text.substr(0, a) + s + text.substr(b);
}

std::string bullets(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) out += "•";
    return out;
}

// The text while editing: "|" at the caret, a selection in brackets ("ab[cd]e").
std::string withCaret(const std::string& text, TextRange r, bool secure) {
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
    if (isFirstResponder()) return true;
    if (!window() || !isEnabled()) return false;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    if (clearsOnBegin_) text_.clear();
    selection_ = clampedRange(text_, {utf16Length(text_), 0});
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    NotificationCenter::defaultCenter().postNotification(kTextFieldTextDidBeginEditingNotification, this);
    return true;
}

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

void TextField::setText(std::string t) {
    text_ = std::move(t);
    selection_ = {utf16Length(text_), 0};
}

bool TextField::replace(TextRange range, const std::string& s) {
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharacters(*this, range, s)) return false;
    text_ = replaced(text_, range, s);
    selection_ = {range.location + utf16Length(s), 0};
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    NotificationCenter::defaultCenter().postNotification(kTextFieldTextDidChangeNotification, this);
    return true;
}

bool TextField::insertText(const std::string& s) {
    return replace(clampedRange(text_, selection_), s);
}

bool TextField::deleteBackward() {
    TextRange r = deletionRange(text_, selection_);
    return r.length > 0 && replace(r, "");
}

void TextField::returnKey() {
    auto keep = shared_from_this();
    bool ok = true;
    if (auto d = delegate()) ok = d->textFieldShouldReturn(*this);
    if (ok) sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
}

bool TextField::userClear() {
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return false;
    text_.clear();
    selection_ = {};
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    NotificationCenter::defaultCenter().postNotification(kTextFieldTextDidChangeNotification, this);
    return true;
}

void TextField::userTap() {
    if (!isEnabled()) return;
    sendActionsForControlEvents(ControlEvent::TouchDown);
    becomeFirstResponder();
    sendActionsForControlEvents(ControlEvent::TouchUpInside);
}

std::string TextField::driverText() const {
    if (!text_.empty()) return text_;
    if (!placeholder_.empty()) return placeholder_;
    return View::driverText();
}

void TextField::render(RenderContext& ctx) const {
    std::string body;
    if (isFirstResponder() && !text_.empty())
        body = withCaret(text_, selection_, traits_.secureTextEntry);
    else if (text_.empty())
        body = (placeholder_.empty() ? "" : "(" + placeholder_ + ")") + (isFirstResponder() ? "|" : "");
    else
        body = traits_.secureTextEntry ? bullets(text_) : text_;
    std::string s = "{" + body + "}";
    if (!accessibilityLabel().empty()) s = accessibilityLabel() + ": " + s;
    if (!isEnabled()) s += " disabled";
    ctx.line(s);
}

// --- TextView

bool TextView::becomeFirstResponder() {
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
    text_ = std::move(t);
    selection_ = {utf16Length(text_), 0};
}

void TextView::setSelectedTextRange(TextRange r) {
    selection_ = clampedRange(text_, r);
    auto keep = shared_from_this();
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

bool TextView::replace(TextRange range, const std::string& s) {
    if (!editable_) return false;
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textViewShouldChangeText(*this, range, s)) return false;
    text_ = replaced(text_, range, s);
    selection_ = {range.location + utf16Length(s), 0};
    if (auto d = delegate()) d->textViewDidChange(*this);
    NotificationCenter::defaultCenter().postNotification(kTextViewTextDidChangeNotification, this);
    return true;
}

bool TextView::insertText(const std::string& s) {
    return replace(clampedRange(text_, selection_), s);
}

bool TextView::deleteBackward() {
    TextRange r = deletionRange(text_, selection_);
    return r.length > 0 && replace(r, "");
}

void TextView::touchesEnded(const Touch& t) {
    if (editable_)
        becomeFirstResponder();
    else
        View::touchesEnded(t);
}

void TextView::render(RenderContext& ctx) const {
    std::string body = isFirstResponder() ? withCaret(text_, selection_, false) : text_;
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
    if (t == text_) return;
    text_ = std::move(t);
    selection_ = {utf16Length(text_), 0};
    auto keep = shared_from_this();
    if (auto d = delegate()) d->searchBarTextDidChange(*this, text_);
}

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
    text_ = replaced(text_, range, s);
    selection_ = {range.location + utf16Length(s), 0};
    if (auto d = delegate()) d->searchBarTextDidChange(*this, text_);
    return true;
}

bool SearchBar::insertText(const std::string& s) {
    return replace(clampedRange(text_, selection_), s);
}

bool SearchBar::deleteBackward() {
    TextRange r = deletionRange(text_, selection_);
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
    if (index < 0 || index >= static_cast<int>(scopes_.size())) return;
    scope_ = index;
    auto keep = shared_from_this();
    if (auto d = delegate()) d->searchBarSelectedScopeButtonIndexDidChange(*this, index);
}

void SearchBar::touchesEnded(const Touch&) {
    becomeFirstResponder();
}

void SearchBar::render(RenderContext& ctx) const {
    std::string body =
        text_.empty() ? "(" + (placeholder_.empty() ? std::string("Search") : placeholder_) + ")" : text_;
    if (isFirstResponder()) body = text_.empty() ? body + "|" : withCaret(text_, selection_, false);
    std::string s = "Search: {" + body + "}";
    if (showsCancel_) s += " [Cancel]";
    ctx.line(s);
    if (showsScope_ && !scopes_.empty()) {
        std::string sc;
        for (std::size_t i = 0; i < scopes_.size(); ++i) {
            if (i) sc += " | ";
            sc += static_cast<int>(i) == scope_ ? "*" + scopes_[i] + "*" : scopes_[i];
        }
        ctx.line("Scopes: " + sc);
    }
}

}  // namespace platform::ui
