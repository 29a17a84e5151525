/*
 * Builds and drives the editor form for one code kind. Every control is created once; arrangeForm
 * then shows, captions and sizes only those the kind's EditorForm describes. As the user types,
 * the text-field and text-view callbacks enable or disable the Preview button on the top screen of
 * the navigation stack. previewTapped gathers the entries, the map centre and the dates into
 * payloadText, then hands the text to the delegate, or shows an alert when the payload is empty.
 * Controls, the map and the address-book picker report through a Relay that the destructor
 * detaches, so reports that arrive after the editor is gone are ignored.
 */
#include "creation/CreateDetailViewController.h"

#include <cstdlib>

#include "creation/CreateDetailViewInsetTextField.h"
#include "creation/EditorMapView.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/Text.h"
#include "platform/media/Image.h"
#include "platform/people/Person.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"

namespace tesmora {

namespace ui = platform::ui;
namespace people = platform::people;
using platform::L;
using platform::Rect;
using T = CodeContentType;

namespace {

// The form's measures on each device: the view, a row, the caption over a field's left part and
// the address-book button at a row's right end.
struct FormGeometry {
    // All measures are in points; row is the height of one form row.
    double width, height, row, captionX, captionWidth, addWidth;
};
constexpr FormGeometry kPhoneGeometry{320, 367, 33, 10, 80, 35};
constexpr FormGeometry kTabletGeometry{540, 576, 47, 20, 126, 45};

// The map below the name row, and its height while the phone's keyboard is up.
Rect phoneMapFrame() {
    // Sits below the 33-point name row and fills the rest of the 367-point phone view (33 + 334 =
    // 367).
    return Rect(0, 33, 320, 334);
}
// Half of the full 334-point map height.
constexpr double kPhoneMapHeightWithKeyboard = 167;
Rect tabletMapFrame() {
    // 47 + 529 = 576, the tablet form's height.
    return Rect(0, 47, 540, 529);
}

bool systemVersionAtLeast5() {
    // atoi reads the leading integer of the version text, so "5.1" gives 5 and text without a
    // leading number gives 0.
    return std::atoi(platform::DeviceProfile::current().systemVersion.c_str()) >= 5;
}

// A caption: the localised word and a colon, or the localised text as it stands.
std::string captionText(const EditorFieldDescriptor& d) {
    // With captionIsLabel the localised caption is used as it stands; otherwise a colon is
    // appended, so "To" becomes "To:".
    return d.captionIsLabel ? L(d.caption) : platform::formatString("%@:", {L(d.caption)});
}

// The name of an entry for assistive technology and the driver: the caption without its colon.
std::string entryName(const EditorFieldDescriptor& d) {
    std::string name = L(d.caption);
    while (!name.empty() && name.back() == ':') name.pop_back();
    return platform::trimWhitespace(name);
}

// A number or address taken from the address book: without spaces and parentheses.
std::string cleanedPick(const std::string& value) {
    std::string out;
    // Only spaces and parentheses are removed, so "(555) 123-4567" becomes "555123-4567"; dashes
    // and plus signs stay.
    for (const char c : value)
        if (c != ' ' && c != '(' && c != ')') out += c;
    return out;
}

// The text of a picked property entry (phone numbers, e-mail and web addresses).
std::optional<std::string> pickedText(const people::Person& person, const std::string& property, int identifier) {
    const people::LabeledTexts* list = nullptr;
    // Any other property leaves the list null, which gives no text.
    if (property == people::PersonProperty::Phone)
        list = &person.phones;
    else if (property == people::PersonProperty::Email)
        list = &person.emails;
    else if (property == people::PersonProperty::URL)
        list = &person.urls;
    // The identifier is used as an index into the list; a value out of range gives no text.
    if (!list || identifier < 0 || identifier >= static_cast<int>(list->size())) return std::nullopt;
    return (*list)[static_cast<std::size_t>(identifier)].value;
}

bool isLinkKind(T kind) {
    // The two kinds whose entry is an identifier typed after a fixed link prefix.
    return kind == T::FoursquareVenueWebURL || kind == T::iTunesURL;
}

void showAlert(const std::string& title, const std::string& message) {
    auto shown = ui::AlertView::make(L(title), L(message), nullptr, L("OK"))->show();
    // A failure to show is logged with the untranslated title.
    if (!shown) platform::log("editor: cannot show the alert \"" + title + "\": " + shown.message);
}

}  // namespace

// The entries', the map's and the picker's reports, forwarded while the editor lives.
class CreateDetailViewController::Relay : public ui::TextFieldDelegate,
                                          public ui::TextViewDelegate,
                                          public EditorMapViewDelegate,
                                          public people::PeoplePickerNavigationControllerDelegate {
public:
    // Holds a plain back pointer. The editor's destructor detaches it, so views that still hold
    // the relay reach nobody afterwards.
    explicit Relay(CreateDetailViewController* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }

    bool textFieldShouldBeginEditing(ui::TextField& f) override {
        // With no owner, the text-field answers let the platform carry on: beginning, changing and
        // clearing are allowed, and return is declined.
        return owner_ ? owner_->textFieldShouldBeginEditing(f) : true;
    }
    bool textFieldShouldChangeCharacters(ui::TextField& f, ui::TextRange range,
                                         const std::string& replacement) override {
        return owner_ ? owner_->textFieldShouldChangeCharacters(f, range, replacement) : true;
    }
    bool textFieldShouldClear(ui::TextField& f) override { return owner_ ? owner_->textFieldShouldClear(f) : true; }
    bool textFieldShouldReturn(ui::TextField& f) override { return owner_ ? owner_->textFieldShouldReturn(f) : false; }

    void textViewDidBeginEditing(ui::TextView& v) override {
        if (owner_) owner_->textViewDidBeginEditing(v);
    }
    void textViewDidEndEditing(ui::TextView& v) override {
        if (owner_) owner_->textViewDidEndEditing(v);
    }
    void textViewDidChange(ui::TextView& v) override {
        if (owner_) owner_->textViewDidChange(v);
    }

    void mapViewWillStartLoadingMap(ui::MapView&) override {
        if (owner_) owner_->mapViewWillStartLoadingMap();
    }
    void mapViewDidFinishLoadingMap(ui::MapView&) override {
        if (owner_) owner_->mapViewDidFinishLoadingMap();
    }
    void mapViewDidFailLoadingMap(ui::MapView&, const std::string&) override {
        if (owner_) owner_->mapViewDidFailLoadingMap();
    }
    void mapViewDidUpdateUserLocation(EditorMapView&,
                                      const std::optional<ui::LocationCoordinate2D>& location) override {
        if (owner_) owner_->mapViewDidUpdateUserLocation(location);
    }
    void mapViewDidFailToLocateUserWithError(EditorMapView&, int code) override {
        if (owner_) owner_->mapViewDidFailToLocateUserWithError(code);
    }

    bool peoplePickerShouldContinueAfterSelectingPerson(people::PeoplePickerNavigationController&,
                                                        const std::shared_ptr<people::Person>& person) override {
        return owner_ ? owner_->peoplePickerShouldContinueAfterSelectingPerson(person) : true;
    }
    bool peoplePickerShouldContinueAfterSelectingPersonProperty(people::PeoplePickerNavigationController&,
                                                                const std::shared_ptr<people::Person>& person,
                                                                const std::string& property, int identifier) override {
        // Without an owner the picker is told not to continue.
        return owner_ ? owner_->peoplePickerShouldContinueAfterSelectingPersonProperty(person, property, identifier)
                      : false;
    }
    void peoplePickerNavigationControllerDidCancel(people::PeoplePickerNavigationController&) override {
        if (owner_) owner_->peoplePickerNavigationControllerDidCancel();
    }

private:
    CreateDetailViewController* owner_;
};

// The relay is shared so that fields, the map and the picker can keep hold of it beyond a single
// call.
CreateDetailViewController::CreateDetailViewController() : relay_(std::make_shared<Relay>(this)) {}

CreateDetailViewController::~CreateDetailViewController() {
    // Detached first, so any report raised by the teardown below no longer reaches this object
    // while it is being destroyed.
    relay_->detach();
    if (popoverController_) popoverController_->dismissPopoverAnimated(true);
    popoverController_.reset();
    if (theMapView_) {
        theMapView_->setShowsUserLocation(false);
        theMapView_->setEditorDelegate(nullptr);
    }
    // Turns the activity indicator off in case the map was still loading.
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
}

std::shared_ptr<people::PeoplePickerNavigationControllerDelegate> CreateDetailViewController::peoplePickerDelegate()
    const {
    // The same relay the editor's own picker uses, for a picker made elsewhere.
    return relay_;
}

std::shared_ptr<people::PeoplePickerNavigationController> CreateDetailViewController::makePeoplePicker(
    CodeContentType type) const {
    auto picker = people::PeoplePickerNavigationController::create();
    picker->setPeoplePickerDelegate(relay_);
    // Phone-number kinds list only phones and mail lists only e-mail addresses; other kinds list
    // every property.
    if (type == T::TextMessage || type == T::PhoneCall)
        picker->setDisplayedProperties({people::PersonProperty::Phone});
    else if (type == T::Email)
        picker->setDisplayedProperties({people::PersonProperty::Email});
    return picker;
}

// ---------------------------------------------------------------------------------------------
// The form

std::shared_ptr<ui::NavigationController> CreateDetailViewController::editorNavigationController() const {
    return navigationController();
}

std::shared_ptr<ui::View> CreateDetailViewController::formView() {
    return view();
}

std::shared_ptr<ui::BarButtonItem> CreateDetailViewController::previewButton() const {
    // The Preview button belongs to whichever screen is on top of the navigation stack, or to the
    // editor itself when there is no stack.
    std::shared_ptr<ui::ViewController> screen;
    if (auto nav = editorNavigationController()) screen = nav->topViewController();
    if (!screen) screen = std::const_pointer_cast<ui::ViewController>(shared_from_this());
    return screen->navigationItem()->rightBarButtonItem();
}

void CreateDetailViewController::setPreviewEnabled(bool enabled) {
    auto button = previewButton();
    if (!button) return;
    button->setEnabled(enabled);
    // Asks the navigation controller to refresh its bars so the change shows.
    if (auto nav = editorNavigationController()) nav->updateBars();
}

bool CreateDetailViewController::primaryFieldEmpty() const {
    // A location always has content: the map's centre.
    if (codeType_ == T::Location) return false;
    if (codeType_ == T::PhoneCall) return !phoneNumberTextField_ || phoneNumberTextField_->text().empty();
    // The event's Preview follows its title.
    if (codeType_ == T::Event) return !recipientTextField_ || recipientTextField_->text().empty();
    // Every other kind depends on the multi-line entry.
    return !commonTextView_ || commonTextView_->text().empty();
}

std::shared_ptr<ui::TextField> CreateDetailViewController::makeField(const std::shared_ptr<ui::View>& host,
                                                                     Rect frame) {
    std::shared_ptr<ui::TextField> field;
    // Picks the inset field class for the device; both share the settings that follow.
    if (isIPad_)
        field = std::make_shared<CreateDetailViewInsetTextField_iPad>(frame);
    else
        field = std::make_shared<CreateDetailViewInsetTextField_iPhone>(frame);
    field->setBorderStyle(ui::TextBorderStyle::None);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    field->setAutocapitalizationType(ui::AutocapitalizationType::None);
    field->setAutocorrectionType(ui::AutocorrectionType::No);
    field->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    // Field reports go through the relay, which the destructor can cut off.
    field->setDelegate(relay_);
    host->addSubview(field);
    return field;
}

void CreateDetailViewController::buildForm(const std::shared_ptr<ui::View>& host) {
    const FormGeometry& g = isIPad_ ? kTabletGeometry : kPhoneGeometry;
    // The field leaves room for the address-book button: 320 − 35 = 285 on the phone, 540 − 45 =
    // 495 on the tablet.
    const double fieldWidth = g.width - g.addWidth;
    auto caption = [&](double y, double height) {
        auto label = std::make_shared<ui::Label>(Rect(g.captionX, y, g.captionWidth, height));
        label->setFont(ui::Font::boldSystemFont(isIPad_ ? 17 : 15));
        label->setTextColor(platform::Color::darkGray());
        host->addSubview(label);
        return label;
    };
    auto addButton = [&](double y) {
        auto button = std::make_shared<ui::Button>(ui::ButtonType::ContactAdd, Rect(fieldWidth, y, g.addWidth, g.row));
        button->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
        host->addSubview(button);
        return button;
    };
    // Actions hold the editor weakly, and call(op) turns a member function into an action that
    // does nothing once the editor is gone. shared_from_this needs the editor to be held by a
    // shared_ptr already.
    std::weak_ptr<CreateDetailViewController> weak =
        std::static_pointer_cast<CreateDetailViewController>(shared_from_this());
    auto call = [weak](void (CreateDetailViewController::*op)()) {
        return [weak, op] {
            if (auto self = weak.lock()) ((*self).*op)();
        };
    };

    // Recipient row: caption, field, address-book button.
    recipientLabel_ = caption(0, g.row);
    recipientTextField_ = makeField(host, Rect(0, 0, fieldWidth, g.row));
    recipientAddButton_ = addButton(0);
    recipientAddButton_->setAccessibilityLabel(L("Add from Address Book"));
    recipientAddButton_->addTarget(call(&CreateDetailViewController::recipientAdd), ui::ControlEvent::TouchUpInside);

    // Subject row.
    const double subjectHeight = isIPad_ ? g.row : g.row - 1;
    subjectLabel_ = caption(g.row, subjectHeight);
    subjectTextField_ = makeField(host, Rect(0, g.row, g.width, subjectHeight));

    // Phone row (hidden until a kind shows it).
    phoneLabel_ = caption(0, g.row);
    phoneLabel_->setHidden(true);
    phoneNumberTextField_ = makeField(host, Rect(0, 0, fieldWidth, g.row));
    phoneNumberTextField_->setKeyboardType(ui::KeyboardType::PhonePad);
    phoneNumberTextField_->setHidden(true);
    phoneNumberAddButton_ = addButton(0);
    phoneNumberAddButton_->setAccessibilityLabel(L("Add from Address Book"));
    phoneNumberAddButton_->setHidden(true);
    phoneNumberAddButton_->addTarget(call(&CreateDetailViewController::phoneNumberAdd),
                                     ui::ControlEvent::TouchUpInside);

    // Encryption row.
    const double encY = 2 * g.row;
    encLabel_ = caption(encY, g.row);
    encControl_ = std::make_shared<ui::SegmentedControl>(
        std::vector<std::string>{"WPA", "WEP", "None"},
        Rect(g.captionX + g.captionWidth + 5, encY + 2, g.width - 2 * g.captionX - g.captionWidth - 5, g.row - 4));
    // WPA is selected first. previewTapped maps segment 0 to WPA, 1 to WEP and 2 to None.
    encControl_->setSelectedSegmentIndex(0);
    encControl_->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    encControl_->addTarget(call(&CreateDetailViewController::switchTapped), ui::ControlEvent::ValueChanged);
    host->addSubview(encControl_);

    // The multi-line entry fills the form; each kind moves it below the rows it shows.
    commonTextView_ = std::make_shared<platform::ui::UIPlaceHolderTextView>(Rect(0, 0, g.width, g.height));
    commonTextView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    commonTextView_->setFont(ui::Font::systemFont(isIPad_ ? 18 : 15));
    commonTextView_->setDelegate(relay_);
    host->addSubview(commonTextView_);

    // The count of a message's characters (hidden until a kind shows it).
    countLabel_ = std::make_shared<ui::Label>(isIPad_ ? Rect(460, 312, 60, 21) : Rect(250, 126, 60, 21));
    countLabel_->setTextAlignment(ui::TextAlignment::Right);
    countLabel_->setFont(ui::Font::boldSystemFont(15));
    countLabel_->setText("0");
    countLabel_->setHidden(true);
    host->addSubview(countLabel_);

    // The event's date button, below the notes.
    datePickerButton_ = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect,
                                                     isIPad_ ? Rect(20, 296, 500, 37) : Rect(10, 332, 300, 30));
    datePickerButton_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    datePickerButton_->addTarget(call(&CreateDetailViewController::datePickerButtonTapped),
                                 ui::ControlEvent::TouchUpInside);
    host->addSubview(datePickerButton_);
}

void CreateDetailViewController::loadView() {
    const FormGeometry& g = isIPad_ ? kTabletGeometry : kPhoneGeometry;
    auto root = std::make_shared<ui::View>(Rect(0, 0, g.width, g.height));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root->setBackgroundColor(platform::Color::white());
    setView(root);
    // buildForm adds every control to the root; arrangeForm later decides which ones show.
    buildForm(root);
}

void CreateDetailViewController::viewDidLoad() {
    // The form is arranged for codeType_ when the view loads, so the kind must be set before the
    // view is first used.
    arrangeForm();
    ViewController::viewDidLoad();
}

void CreateDetailViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // The first entry of the form takes the focus once the form is on screen.
    if (pendingFocus_) {
        // Copied and cleared before focusing, so a later appearance does not take the focus again.
        const EditorField field = *pendingFocus_;
        pendingFocus_.reset();
        focus(field);
    }
}

void CreateDetailViewController::arrangeForm() {
    // Nothing to arrange before the controls exist.
    if (!commonTextView_) return;
    const EditorForm& form = editorForm(codeType_);
    // An unknown kind leaves every control as built.
    if (!form.known) return;
    // What the form shows; every other control stays out of sight.
    commonTextView_->setHidden(!form.textView);
    recipientLabel_->setHidden(!form.recipient.shown);
    recipientTextField_->setHidden(!form.recipient.shown);
    // The button shows only when the row is shown and the form asks for the button.
    recipientAddButton_->setHidden(!form.recipient.shown || !form.recipient.addButton);
    subjectLabel_->setHidden(!form.subject.shown);
    subjectTextField_->setHidden(!form.subject.shown);
    phoneLabel_->setHidden(!form.phone.shown);
    phoneNumberTextField_->setHidden(!form.phone.shown);
    phoneNumberAddButton_->setHidden(!form.phone.shown || !form.phone.addButton);
    encLabel_->setHidden(!form.encryptionRow);
    encControl_->setHidden(!form.encryptionRow);
    // The counter shows only for kinds that have a limit.
    countLabel_->setHidden(form.counterLimit == 0);
    datePickerButton_->setHidden(!form.dateButton);

    // The rows: captions, keyboards, placeholders.
    auto setUpRow = [&](const EditorFieldDescriptor& d, const std::shared_ptr<ui::Label>& label,
                        const std::shared_ptr<ui::TextField>& field) {
        if (!d.shown) return;
        label->setText(captionText(d));
        field->setAccessibilityLabel(entryName(d));
        field->setKeyboardType(d.keyboard);
        field->setAutocapitalizationType(d.capitals);
        field->setReturnKeyType(d.returnKey);
        // An empty placeholder leaves any earlier placeholder in place.
        if (!d.placeholder.empty()) field->setPlaceholder(L(d.placeholder));
    };
    setUpRow(form.recipient, recipientLabel_, recipientTextField_);
    setUpRow(form.subject, subjectLabel_, subjectTextField_);
    setUpRow(form.phone, phoneLabel_, phoneNumberTextField_);
    // Without its address-book button the recipient field is as wide as the subject field.
    if (form.recipient.shown && !form.recipient.addButton) {
        Rect frame = recipientTextField_->frame();
        frame.size.width = subjectTextField_->frame().width();
        recipientTextField_->setFrame(frame);
    }
    if (form.encryptionRow) {
        encLabel_->setText(platform::formatString("%@:", {L("Encryption")}));
        // Only the third segment's title is localised; WPA and WEP stay as built.
        encControl_->setTitle(L("None"), 2);
        encControl_->setAccessibilityLabel(L("Encryption"));
    }
    if (form.dateButton) datePickerButton_->setTitle(L("Date/Time Settings"));

    // The multi-line entry.
    if (form.textView) {
        commonTextView_->setAccessibilityLabel(L(form.textViewLabel));
        ui::KeyboardType keyboard = form.textViewKeyboard;
        // The form's special keyboard type is kept only when the system's major version is 5 or
        // more; otherwise the default keyboard is used.
        if (keyboard == ui::KeyboardType::Twitter && !systemVersionAtLeast5()) keyboard = ui::KeyboardType::Default;
        commonTextView_->traits().keyboardType = keyboard;
        commonTextView_->traits().autocapitalizationType = form.textViewCapitals;
        commonTextView_->traits().enablesReturnKeyAutomatically = form.returnKeyOnlyWithText;
        if (!form.textViewPlaceholder.empty()) {
            commonTextView_->setPlaceholder(L(form.textViewPlaceholder));
            commonTextView_->setPlaceholderColor(kDarkGrey);
        }
        // Moves the entry below the rows that are shown and shortens it. For example, down 66 and
        // shorter by 0 turns a 367-high entry at y 0 into one at y 66 that is 301 high.
        const double down = isIPad_ ? form.moveDownTablet : form.moveDownPhone;
        const double shorter = isIPad_ ? form.shortenTablet : form.shortenPhone;
        Rect frame = commonTextView_->frame();
        frame.origin.y += down;
        frame.size.height -= down + shorter;
        commonTextView_->setFrame(frame);
        if (!form.initialText.empty()) commonTextView_->setText(form.initialText);
        // A read-only entry takes no touches and shows grey text.
        if (form.textViewReadOnly) {
            commonTextView_->setUserInteractionEnabled(false);
            commonTextView_->setEditable(false);
            commonTextView_->setTextColor(kDarkGrey);
        }
    }
    if (form.counterLimit > 0) countLabel_->setText("0");

    // The links: the preview shows the prefix, Preview waits for an identifier.
    if (form.linkPrefix != EditorLinkPrefix::None) {
        // The prefix goes into the entry as the preview, and Preview stays off until something is
        // typed after it.
        baseURL_ = editorBaseURL(form.linkPrefix, editorHosts_);
        commonTextView_->setText(baseURL_);
        setPreviewEnabled(false);
    }

    // The map is created only now, and only for kinds that use it.
    if (form.map) setUpLocationForm();

    if (form.clipboardPrefill) {
        // An empty or absent clipboard leaves the entry as it is and tells the user.
        const std::optional<std::string> text = platform::Pasteboard::general().string();
        if (text && !text->empty())
            commonTextView_->setText(*text);
        else
            showAlert("Information", "The clipboard is empty.");
    }

    // Stored, not applied: viewDidAppear gives the focus once the form is on screen.
    if (form.focus != EditorField::None) pendingFocus_ = form.focus;
}

void CreateDetailViewController::setUpLocationForm() {
    // Each new map centres on the user once more.
    locationUpdated_ = false;
    theMapView_ = EditorMapView::make(isIPad_ ? tabletMapFrame() : phoneMapFrame());
    theMapView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    crosshairImageView_ = std::make_shared<ui::ImageView>(platform::Image::named("crosshair"));
    crosshairImageView_->setFrame(Rect(0, 0, 31, 31));
    crosshairImageView_->setUserInteractionEnabled(false);
    theMapView_->setEditorDelegate(relay_);
    // Location updates start here and stop in the destructor.
    theMapView_->setShowsUserLocation(true);
    auto host = formView();
    host->addSubview(theMapView_);
    host->addSubview(crosshairImageView_);
    // The crosshair goes over the map's centre, the point previewTapped reads.
    placeCrosshair();
}

void CreateDetailViewController::placeCrosshair() {
    // Called after every change to the map's frame, so the crosshair always marks the coordinate
    // previewTapped takes.
    if (theMapView_ && crosshairImageView_) crosshairImageView_->setCenter(theMapView_->frame().center());
}

void CreateDetailViewController::focus(EditorField field) {
    // None, or a control that does not exist, leaves the focus where it is.
    switch (field) {
    case EditorField::TextView:
        if (commonTextView_) commonTextView_->becomeFirstResponder();
        break;
    case EditorField::Recipient:
        if (recipientTextField_) recipientTextField_->becomeFirstResponder();
        break;
    case EditorField::Subject:
        if (subjectTextField_) subjectTextField_->becomeFirstResponder();
        break;
    case EditorField::Phone:
        if (phoneNumberTextField_) phoneNumberTextField_->becomeFirstResponder();
        break;
    case EditorField::None: break;
    }
}

void CreateDetailViewController::showLinkPreview(const std::string& identifier) {
    // The link preview is the fixed prefix followed by the identifier; an empty identifier leaves
    // just the prefix.
    if (commonTextView_) commonTextView_->setText(baseURL_ + identifier);
}

void CreateDetailViewController::fitTextViewToOrientation(ui::InterfaceOrientation o) {
    if (!commonTextView_) return;
    // Only the kinds whose entry fills the form are resized.
    if (codeType_ != T::URL && codeType_ != T::Email && codeType_ != T::Text && codeType_ != T::ClipboardContents)
        return;
    const bool mail = codeType_ == T::Email;
    Rect frame = commonTextView_->frame();
    // 504 points high in portrait and 352 in landscape; mail's entry is 94 points shorter (410 and
    // 258).
    frame.size.height = ui::isPortrait(o) ? (mail ? 410 : 504) : (mail ? 258 : 352);
    commonTextView_->setFrame(frame);
}

// ---------------------------------------------------------------------------------------------
// The Preview button while the user types

void CreateDetailViewController::textViewDidBeginEditing(ui::TextView& v) {
    // Starting to edit runs the end-of-editing check as well, so Preview goes off when the entry
    // that decides is empty.
    textViewDidEndEditing(v);
    // Only the tablet resizes the entry, to the current orientation.
    if (isIPad_) fitTextViewToOrientation(interfaceOrientation());
}

void CreateDetailViewController::textViewDidEndEditing(ui::TextView& v) {
    // Recipients decide for messages and mails, the title for an event, the entry itself for the
    // other kinds; nothing is enabled here.
    const bool byRecipient = codeType_ == T::TextMessage || codeType_ == T::Email || codeType_ == T::Event;
    // For these kinds the recipient field decides; the event's title is typed in that field.
    const bool empty = byRecipient ? recipientTextField_->text().empty() : v.text().empty();
    if (empty) setPreviewEnabled(false);
}

void CreateDetailViewController::textViewDidChange(ui::TextView& v) {
    // Messages and tweets update their character count on every change.
    if (codeType_ == T::TextMessage || codeType_ == T::Tweet) updateCounter();
    // For messages and mail the recipient decides, and for links the identifier field does, so
    // changes to the entry leave Preview as it is.
    if (codeType_ == T::TextMessage || codeType_ == T::Email || isLinkKind(codeType_)) return;
    if (codeType_ == T::Event) {
        // The notes may stay empty: the title alone makes an event.
        setPreviewEnabled(!recipientTextField_->text().empty());
        return;
    }
    setPreviewEnabled(!v.text().empty());
}

void CreateDetailViewController::updateCounter() {
    const EditorForm& form = editorForm(codeType_);
    if (form.counterLimit <= 0 || !commonTextView_) return;
    // counterState measures the text against the limit. When the text is cut, the entry takes the
    // shortened text before the count is shown.
    const CounterState state = counterState(commonTextView_->text(), form.counterLimit);
    countLabel_->setTextColor(state.orange ? platform::Color::orange() : platform::Color::black());
    if (state.cut) commonTextView_->setText(state.text);
    countLabel_->setText(std::to_string(state.length));
}

bool CreateDetailViewController::textFieldShouldBeginEditing(ui::TextField& f) {
    // On the phone the map makes room for the keyboard while a place name is typed.
    if (codeType_ == T::Location && &f == recipientTextField_.get() && !isIPad_ && theMapView_) {
        Rect frame = phoneMapFrame();
        frame.size.height = kPhoneMapHeightWithKeyboard;
        theMapView_->setFrame(frame);
        placeCrosshair();
    }
    return true;
}

bool CreateDetailViewController::textFieldShouldChangeCharacters(ui::TextField& f, ui::TextRange range,
                                                                 const std::string& replacement) {
    if (codeType_ == T::Location) return true;
    const std::string& old = f.text();
    // The text the change makes, made only where it is shown (each character typed would copy the
    // whole text): it is empty when nothing is typed and the whole text goes.
    const bool empty =
        replacement.empty() && range.location == 0 && platform::utf8OffsetOfUtf16Index(old, range.length) == old.size();
    // Built in UTF-16 positions from the text before the range, the replacement and the text after
    // it: "abc" with the range (1, 1) replaced by "X" gives "aXc".
    const auto text = [&] {
        return platform::utf16Prefix(old, range.location) + replacement +
               platform::utf16Substring(old, range.location + range.length);
    };

    if (&f == recipientTextField_.get() || &f == phoneNumberTextField_.get()) {
        // Emptying the field turns Preview off, and for link kinds the preview falls back to the
        // bare prefix.
        if (empty) {
            setPreviewEnabled(false);
            if (isLinkKind(codeType_)) showLinkPreview("");
            return true;
        }
        switch (codeType_) {
        case T::PhoneCall:
        case T::TextMessage:
        case T::Email: setPreviewEnabled(true); break;
        case T::FoursquareVenueWebURL: {
            const std::string venue = text();
            // A venue identifier must be exactly 24 UTF-16 units long before Preview turns on.
            setPreviewEnabled(platform::utf16Length(venue) == 24);
            showLinkPreview(venue);
            break;
        }
        case T::iTunesURL:
            setPreviewEnabled(true);
            showLinkPreview(text());
            break;
        case T::WiFiNetwork:
            // A network without encryption needs no password; otherwise the password field, the
            // subject field, must also be non-empty.
            setPreviewEnabled(encControl_->selectedSegmentIndex() == static_cast<int>(WiFiEncryptionChoice::None) ||
                              !subjectTextField_->text().empty());
            break;
        case T::Event: setPreviewEnabled(true); break;
        // Other kinds keep Preview tied to the multi-line entry.
        default: setPreviewEnabled(!commonTextView_->text().empty()); break;
        }
        return true;
    }

    if (&f == subjectTextField_.get()) {
        if (codeType_ == T::Event) {
            // The event's location has no say: the title decides.
            setPreviewEnabled(!recipientTextField_->text().empty());
        } else if (empty) {
            setPreviewEnabled(false);
        } else if (codeType_ == T::WiFiNetwork) {
            setPreviewEnabled(encControl_->selectedSegmentIndex() == static_cast<int>(WiFiEncryptionChoice::None) ||
                              !recipientTextField_->text().empty());
        }
    }
    return true;
}

bool CreateDetailViewController::textFieldShouldClear(ui::TextField& f) {
    // A location's fields never change Preview.
    if (codeType_ == T::Location) return true;
    if (&f == recipientTextField_.get() || &f == phoneNumberTextField_.get()) setPreviewEnabled(false);
    // Clearing any field of a link kind resets the preview to the bare prefix.
    if (isLinkKind(codeType_)) showLinkPreview("");
    return true;
}

bool CreateDetailViewController::textFieldShouldReturn(ui::TextField& f) {
    // For link kinds, return neither moves the focus nor closes the keyboard.
    if (isLinkKind(codeType_)) return false;
    const EditorForm& form = editorForm(codeType_);
    if (&f == recipientTextField_.get()) {
        if (codeType_ == T::Location) {
            // For a location, return closes the keyboard and gives the phone's map its full height
            // back.
            f.resignFirstResponder();
            if (!isIPad_ && theMapView_) {
                theMapView_->setFrame(phoneMapFrame());
                placeCrosshair();
            }
            return false;
        }
        // Return moves the focus to the field the form names; None leaves it where it is.
        focus(form.recipient.nextOnReturn);
    } else if (&f == subjectTextField_.get()) {
        focus(form.subject.nextOnReturn);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Encryption, dates, preview

void CreateDetailViewController::switchTapped() {
    if (!encControl_ || !subjectTextField_) return;
    const bool none = encControl_->selectedSegmentIndex() == static_cast<int>(WiFiEncryptionChoice::None);
    if (none) {
        // The password is put aside while the network has none.
        if (subjectTextField_->isFirstResponder()) subjectTextField_->resignFirstResponder();
        subjectTextField_->setEnabled(false);
        // An empty field does not overwrite a password that was put aside earlier.
        if (!subjectTextField_->text().empty()) encLastPassword_ = subjectTextField_->text();
        subjectTextField_->setText("");
        setPreviewEnabled(!recipientTextField_->text().empty());
        return;
    }
    subjectTextField_->setEnabled(true);
    // The password that was put aside comes back once and is then forgotten.
    if (encLastPassword_) {
        subjectTextField_->setText(*encLastPassword_);
        encLastPassword_.reset();
    }
    // With encryption on, both a network name and a password are needed.
    setPreviewEnabled(!recipientTextField_->text().empty() && !subjectTextField_->text().empty());
    // The focus goes to the password field so it can be typed at once.
    subjectTextField_->becomeFirstResponder();
}

void CreateDetailViewController::createEventDatePickerDateChangedWithStartDate(double startDate, double endDate,
                                                                               bool allDay) {
    // previewTapped reads these values, and the payload may replace them.
    startDate_ = startDate;
    endDate_ = endDate;
    eventAllDay_ = allDay;
}

void CreateDetailViewController::previewTapped() {
    // Keeps the editor alive until this method returns, whatever the delegate does.
    auto keep = shared_from_this();
    PayloadFormValues values;
    if (commonTextView_) values.commonText = commonTextView_->text();
    if (recipientTextField_) values.recipientText = recipientTextField_->text();
    if (subjectTextField_) values.subjectText = subjectTextField_->text();
    if (phoneNumberTextField_) values.phoneText = phoneNumberTextField_->text();
    if (encControl_) {
        const int segment = encControl_->selectedSegmentIndex();
        // Segment 1 is WEP, 2 is None, and 0 or any other index is WPA.
        values.encryption = segment == 1   ? WiFiEncryptionChoice::WEP
                            : segment == 2 ? WiFiEncryptionChoice::None
                                           : WiFiEncryptionChoice::WPA;
    }
    if (theMapView_) {
        // The map's centre, under the crosshair, is the location's coordinate.
        values.latitude = theMapView_->centerCoordinate().latitude;
        values.longitude = theMapView_->centerCoordinate().longitude;
    }
    values.startDate = startDate_;
    values.endDate = endDate_;
    values.eventAllDay = eventAllDay_;

    // payloadText builds the kind's text from the values, the current time and the zone.
    const Payload payload = payloadText(codeType_, values, platform::nowSeconds(), timeZone_, payloadHosts_);
    // Coordinates and dates that the payload reports are stored back on the editor.
    if (payload.latitude && payload.longitude) {
        latitude_ = *payload.latitude;
        longitude_ = *payload.longitude;
    }
    if (payload.startDate && payload.endDate) {
        startDate_ = payload.startDate;
        endDate_ = payload.endDate;
    }
    // An empty payload shows an alert, and nothing goes to the delegate.
    if (payload.empty()) {
        showAlert(kEmptyPayloadTitle, kEmptyPayloadMessage);
        return;
    }
    if (auto d = delegate()) d->createDetailViewPreviewViewRequestedWithString(payload.text);
}

// ---------------------------------------------------------------------------------------------
// The location map

void CreateDetailViewController::mapViewWillStartLoadingMap() {
    // The activity indicator is on while map tiles load; finishing or failing turns it off.
    platform::Application::shared().setNetworkActivityIndicatorVisible(true);
}

void CreateDetailViewController::mapViewDidFinishLoadingMap() {
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
}

void CreateDetailViewController::mapViewDidFailLoadingMap() {
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
}

void CreateDetailViewController::mapViewDidUpdateUserLocation(const std::optional<ui::LocationCoordinate2D>& location) {
    // The map goes to the user once; later fixes leave it where the user aimed it.
    if (locationUpdated_ || !location || !theMapView_) return;
    locationUpdated_ = true;
    // A 3,000 m by 3,000 m region around the first fix, animated.
    theMapView_->setRegion(ui::coordinateRegionMakeWithDistance(*location, 3000, 3000), true);
}

void CreateDetailViewController::mapViewDidFailToLocateUserWithError(int code) {
    // Only a denied location shows an alert; other errors pass silently.
    if (code == EditorMapView::kLocationErrorDenied) showAlert("Error", kLocationDeniedMessage);
}

// ---------------------------------------------------------------------------------------------
// The address-book picker

bool CreateDetailViewController::peoplePickerShouldContinueAfterSelectingPerson(
    const std::shared_ptr<people::Person>&) {
    // Returning true lets the picker go on to the person's properties.
    return true;
}

bool CreateDetailViewController::peoplePickerShouldContinueAfterSelectingPersonProperty(
    const std::shared_ptr<people::Person>& person, const std::string& property, int identifier) {
    auto keep = shared_from_this();
    // A null person or an unusable property gives no text, and the picker simply closes.
    const std::optional<std::string> value = person ? pickedText(*person, property, identifier) : std::nullopt;
    if (value && !value->empty()) {
        const std::string cleaned = cleanedPick(*value);
        if (codeType_ == T::PhoneCall && phoneNumberTextField_) {
            phoneNumberTextField_->setText(cleaned);
            setPreviewEnabled(true);
        } else if ((codeType_ == T::TextMessage || codeType_ == T::Email) && recipientTextField_) {
            const std::string& current = recipientTextField_->text();
            // Adds the pick to the existing recipients after a space and lets recipientList rework
            // the combined text; an empty field takes the pick as it is.
            recipientTextField_->setText(current.empty() ? cleaned : recipientList(current + " " + cleaned));
            if (!recipientTextField_->text().empty()) setPreviewEnabled(true);
        }
    }
    closePeoplePicker();
    // Returning false stops the picker's own handling; the editor closes the picker itself.
    return false;
}

void CreateDetailViewController::peoplePickerNavigationControllerDidCancel() {
    // Keeps the editor alive while the picker closes.
    auto keep = shared_from_this();
    closePeoplePicker();
}

void CreateDetailViewController::closePeoplePicker() {
    // On the tablet the picker is in a popover, dismissed here; on the phone the delegate
    // dismisses the modal picker.
    if (isIPad_) {
        if (popoverController_) popoverController_->dismissPopoverAnimated(true);
        popoverController_.reset();
        return;
    }
    if (auto d = delegate()) d->createDetailViewDismissModalViewController();
}

}  // namespace tesmora
