#pragma once
// Text entry: TextField, TextView and SearchBar, each with a weak delegate, first-responder
// handling and the simulated keyboard. Each has a selection (UTF-16 units; a caret when empty,
// at the end of the text after setText). Typing (the driver's typeText) replaces the selection
// one character at a time, asking the delegate's should-change operation for each (ranges in
// UTF-16 units, as on the platform): a delegate that refuses keeps the text as it is, which is
// how a screen limits the number of characters. The delete key removes the selection, or the
// character before the caret. The return key asks textFieldShouldReturn / inserts a line end
// in a text view / reports the search button of a search bar.
//
// becomeFirstResponder() only succeeds for a view in a window and when the delegate allows it;
// the window then shows the keyboard (see Window.h for its notifications).
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"

namespace platform::ui {

inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";

enum class TextBorderStyle { None = 0, Line, Bezel, RoundedRect };
enum class KeyboardType {
    Default = 0,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad,
    Twitter
};
enum class ReturnKeyType { Default = 0, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class AutocorrectionType { Default = 0, No, Yes };
enum class AutocapitalizationType { None = 0, Words, Sentences, AllCharacters };
enum class TextFieldViewMode { Never = 0, WhileEditing, UnlessEditing, Always };
namespace DataDetector {
inline constexpr unsigned None = 0;
inline constexpr unsigned PhoneNumber = 1 << 0;
inline constexpr unsigned Link = 1 << 1;
inline constexpr unsigned Address = 1 << 2;
inline constexpr unsigned CalendarEvent = 1 << 3;
inline constexpr unsigned All = 0xFFFFFFFF;
}  // namespace DataDetector

// The keyboard traits every text input has.
struct TextInputTraits {
    KeyboardType keyboardType = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    AutocorrectionType autocorrectionType = AutocorrectionType::Default;
    AutocapitalizationType autocapitalizationType = AutocapitalizationType::Sentences;
    bool secureTextEntry = false;
    bool enablesReturnKeyAutomatically = false;
};

// A range of UTF-16 units in a text.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

// What the keyboard talks to.
class TextInput {
public:
    virtual ~TextInput() = default;
    virtual std::string currentText() const = 0;
    // One typed character (or a pasted string) at the end of the text; false when refused.
    virtual bool insertText(const std::string& s) = 0;
    // The delete key: removes the selection, or the character (one code point) before the caret.
    virtual bool deleteBackward() = 0;
    // The return key.
    virtual void returnKey() = 0;
    virtual TextInputTraits& traits() = 0;
    // The selection (clamped to the text, never inside a character).
    virtual TextRange selectedTextRange() const = 0;
    virtual void setSelectedTextRange(TextRange r) = 0;
};

// The range that typing s at the selection replaces, and the range the delete key removes
// (empty when there is nothing before the caret).
TextRange deletionRange(const std::string& text, TextRange selection);
// The selection made valid for the text: inside it, on character boundaries.
TextRange clampedRange(const std::string& text, TextRange r);

// The text of an input with its selection, kept with the text's length in UTF-16 units and the
// byte offsets of the selection, so that typing or deleting at the selection costs what the
// characters typed or deleted cost, however long the text is (other ranges are found from the
// start of the text).
class EditedText {
public:
    const std::string& text() const { return text_; }
    std::size_t utf16Length() const { return length_; }
    TextRange selection() const { return selection_; }
    // The text from code; the caret goes to the end.
    void assign(std::string text);
    // Selects the range made valid for the text (see clampedRange).
    void select(TextRange r);
    TextRange clamped(TextRange r) const;
    // The range the delete key removes (see deletionRange).
    TextRange deletionRange() const;
    // Replaces the range (made valid) by s; the caret goes after s.
    void replace(TextRange r, const std::string& s);

private:
    // The byte offset of a UTF-16 index made valid (a selection end, or counted from the start).
    std::size_t offsetOf(std::size_t index) const;

    std::string text_;
    std::size_t length_ = 0;
    TextRange selection_;
    std::size_t selectionStart_ = 0, selectionEnd_ = 0;  // byte offsets
};

class TextField;
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& /*f*/) { return true; }
    virtual void textFieldDidBeginEditing(TextField& /*f*/) {}
    virtual bool textFieldShouldEndEditing(TextField& /*f*/) { return true; }
    virtual void textFieldDidEndEditing(TextField& /*f*/) {}
    virtual bool textFieldShouldChangeCharacters(TextField& /*f*/, TextRange /*range*/,
                                                 const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField& /*f*/) { return true; }
    virtual bool textFieldShouldReturn(TextField& /*f*/) { return true; }
};

class TextField : public Control, public TextInput {
public:
    explicit TextField(Rect frame = {}) : Control(frame) {}
    const std::string& text() const { return edited_.text(); }
    // From code: no delegate call, no event; the caret goes to the end.
    void setText(std::string t);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
    Font font() const { return font_; }
    void setFont(Font f) { font_ = f; }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    TextBorderStyle borderStyle() const { return border_; }
    void setBorderStyle(TextBorderStyle b) { border_ = b; }
    TextFieldViewMode clearButtonMode() const { return clearMode_; }
    void setClearButtonMode(TextFieldViewMode m) { clearMode_ = m; }
    bool clearsOnBeginEditing() const { return clearsOnBegin_; }
    void setClearsOnBeginEditing(bool v) { clearsOnBegin_ = v; }
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool v) { adjusts_ = v; }
    double minimumFontSize() const { return minFont_; }
    void setMinimumFontSize(double s) { minFont_ = s; }
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> v) { leftView_ = std::move(v); }
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> v) { rightView_ = std::move(v); }
    bool isEditing() const { return isFirstResponder(); }

    TextInputTraits& traits() override { return traits_; }
    const TextInputTraits& traits() const { return traits_; }
    void setKeyboardType(KeyboardType k) { traits_.keyboardType = k; }
    void setReturnKeyType(ReturnKeyType k) { traits_.returnKeyType = k; }
    void setAutocorrectionType(AutocorrectionType t) { traits_.autocorrectionType = t; }
    void setAutocapitalizationType(AutocapitalizationType t) { traits_.autocapitalizationType = t; }
    void setSecureTextEntry(bool v) { traits_.secureTextEntry = v; }
    bool isSecureTextEntry() const { return traits_.secureTextEntry; }

    void setDelegate(const std::shared_ptr<TextFieldDelegate>& d) { delegate_ = d; }
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }

    bool canBecomeFirstResponder() const override { return true; }
    // Asks textFieldShouldBeginEditing; then didBeginEditing, EditingDidBegin and the
    // notification; the keyboard shows.
    bool becomeFirstResponder() override;
    // Asks textFieldShouldEndEditing (a refusal keeps the field editing); then didEndEditing,
    // EditingDidEnd and the notification.
    bool resignFirstResponder() override;
    // The clear button: asks textFieldShouldClear, empties the text, EditingChanged.
    bool userClear();
    // A tap makes the field first responder.
    void userTap() override;

    std::string currentText() const override { return edited_.text(); }
    bool insertText(const std::string& s) override;
    bool deleteBackward() override;
    // Asks textFieldShouldReturn; when it answers true, EditingDidEndOnExit is sent.
    void returnKey() override;
    TextRange selectedTextRange() const override { return edited_.selection(); }
    void setSelectedTextRange(TextRange r) override { edited_.select(r); }

    void render(RenderContext& ctx) const override;
    // The text, else the placeholder, else the accessibility label.
    std::string driverText() const override;
    std::string className() const override { return "TextField"; }

private:
    bool replace(TextRange range, const std::string& s);
    EditedText edited_;
    std::string placeholder_;
    Font font_{17, false};
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    TextBorderStyle border_ = TextBorderStyle::None;
    TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
    bool clearsOnBegin_ = false;
    bool adjusts_ = false;
    double minFont_ = 0;
    std::shared_ptr<View> leftView_, rightView_;
    TextInputTraits traits_;
    std::weak_ptr<TextFieldDelegate> delegate_;
};

class TextView;
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView& /*v*/) { return true; }
    virtual void textViewDidBeginEditing(TextView& /*v*/) {}
    virtual bool textViewShouldEndEditing(TextView& /*v*/) { return true; }
    virtual void textViewDidEndEditing(TextView& /*v*/) {}
    virtual bool textViewShouldChangeText(TextView& /*v*/, TextRange /*range*/, const std::string& /*replacement*/) {
        return true;
    }
    virtual void textViewDidChange(TextView& /*v*/) {}
    virtual void textViewDidChangeSelection(TextView& /*v*/) {}
};

class TextView : public ScrollView, public TextInput {
public:
    explicit TextView(Rect frame = {}) : ScrollView(frame) {}
    const std::string& text() const { return edited_.text(); }
    // From code: the caret goes to the end.
    void setText(std::string t);
    Font font() const { return font_; }
    void setFont(Font f) { font_ = f; }
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    bool isEditable() const { return editable_; }
    void setEditable(bool v) { editable_ = v; }
    unsigned dataDetectorTypes() const { return detectors_; }
    void setDataDetectorTypes(unsigned t) { detectors_ = t; }
    TextRange selectedRange() const { return edited_.selection(); }
    void setSelectedRange(TextRange r) { edited_.select(r); }
    TextRange selectedTextRange() const override { return edited_.selection(); }
    void setSelectedTextRange(TextRange r) override;
    TextInputTraits& traits() override { return traits_; }
    void setDelegate(const std::shared_ptr<TextViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    std::string currentText() const override { return edited_.text(); }
    bool insertText(const std::string& s) override;
    bool deleteBackward() override;
    void returnKey() override { insertText("\n"); }
    void touchesEnded(const Touch& t) override;

    void render(RenderContext& ctx) const override;
    std::string driverText() const override { return edited_.text().empty() ? View::driverText() : edited_.text(); }
    std::string className() const override { return "TextView"; }

private:
    bool replace(TextRange range, const std::string& s);
    EditedText edited_;
    Font font_{17, false};
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    unsigned detectors_ = DataDetector::None;
    TextInputTraits traits_;
    std::weak_ptr<TextViewDelegate> delegate_;
};

class SearchBar;
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar& /*b*/) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar& /*b*/) {}
    virtual bool searchBarShouldEndEditing(SearchBar& /*b*/) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar& /*b*/) {}
    virtual void searchBarTextDidChange(SearchBar& /*b*/, const std::string& /*text*/) {}
    virtual bool searchBarShouldChangeText(SearchBar& /*b*/, TextRange /*range*/, const std::string& /*replacement*/) {
        return true;
    }
    virtual void searchBarSearchButtonClicked(SearchBar& /*b*/) {}
    virtual void searchBarCancelButtonClicked(SearchBar& /*b*/) {}
    virtual void searchBarSelectedScopeButtonIndexDidChange(SearchBar& /*b*/, int /*scope*/) {}
};

class SearchBar : public View, public TextInput {
public:
    explicit SearchBar(Rect frame = {}) : View(frame) {}
    const std::string& text() const { return edited_.text(); }
    // From code: reports searchBarTextDidChange (as the platform does), no should-change.
    void setText(std::string t);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string p) { prompt_ = std::move(p); }
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool v, bool animated = false) {
        (void)animated;
        showsCancel_ = v;
    }
    bool showsScopeBar() const { return showsScope_; }
    void setShowsScopeBar(bool v) { showsScope_ = v; }
    const std::vector<std::string>& scopeButtonTitles() const { return scopes_; }
    void setScopeButtonTitles(std::vector<std::string> s) { scopes_ = std::move(s); }
    int selectedScopeButtonIndex() const { return scope_; }
    void setSelectedScopeButtonIndex(int i) { scope_ = i; }
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c) { tint_ = c; }
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle s) { barStyle_ = s; }
    TextInputTraits& traits() override { return traits_; }
    void setAutocorrectionType(AutocorrectionType t) { traits_.autocorrectionType = t; }
    void setAutocapitalizationType(AutocapitalizationType t) { traits_.autocapitalizationType = t; }
    void setKeyboardType(KeyboardType k) { traits_.keyboardType = k; }
    void setDelegate(const std::shared_ptr<SearchBarDelegate>& d) { delegate_ = d; }
    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    std::string currentText() const override { return edited_.text(); }
    bool insertText(const std::string& s) override;
    bool deleteBackward() override;
    // The keyboard's Search key.
    void returnKey() override;
    TextRange selectedTextRange() const override { return edited_.selection(); }
    void setSelectedTextRange(TextRange r) override { edited_.select(r); }
    // The user's taps on the bar's own buttons.
    void userTapCancel();
    void userSelectScope(int index);
    void touchesEnded(const Touch& t) override;

    void render(RenderContext& ctx) const override;
    std::string driverText() const override { return placeholder_.empty() ? "Search" : placeholder_; }
    std::string className() const override { return "SearchBar"; }

private:
    bool replace(TextRange range, const std::string& s);
    EditedText edited_;
    std::string placeholder_, prompt_;
    bool showsCancel_ = false;
    bool showsScope_ = false;
    std::vector<std::string> scopes_;
    int scope_ = 0;
    std::optional<Color> tint_;
    BarStyle barStyle_ = BarStyle::Default;
    TextInputTraits traits_;
    std::weak_ptr<SearchBarDelegate> delegate_;
};

}  // namespace platform::ui
