#pragma once
// The content editor: one form in which the user types the content of a new code of one kind.
// The form arranges itself from its kind's descriptor (creation/CreateEditorForms.h), guards the
// Preview button while the user types, counts the characters of text messages and tweets, moves
// the focus on the return key, keeps the wireless network's password aside while "None" is
// chosen, shows the store and venue links as they are typed, takes the pasteboard's text, aims
// the location at a map and takes numbers and addresses from the address book. Preview builds the
// payload and hands it to the delegate.
//
// The Preview button is the right button of the visible screen of the editor's navigation stack:
// "Preview Content" on the phone (put there by the Create tab), "Create" on the tablet. The device
// variants (CreateDetailViewController_iPhone / _iPad) present the date screen and the pickers.
#include <memory>
#include <optional>
#include <string>

#include "creation/CreateDetailViewInsetTextField.h"
#include "creation/CreateEditorForms.h"
#include "creation/CreateEventDatePickerController.h"
#include "creation/EditorMapView.h"
#include "creation/PayloadText.h"
#include "parsing/CodeTypes.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MapView.h"
#include "platform/ui/PlaceHolderTextView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace platform::people {
class Person;
class PeoplePickerNavigationController;
class PeoplePickerNavigationControllerDelegate;
}  // namespace platform::people
namespace platform::ui {
class NavigationController;
class PopoverController;
}  // namespace platform::ui

namespace tesmora {

class CreateDetailViewController;

// What the editor asks of the screen that shows it.
class CreateDetailDelegate {
public:
    virtual ~CreateDetailDelegate() = default;
    // Preview, store and draw the payload.
    virtual void createDetailViewPreviewViewRequestedWithString(const std::string& text) = 0;
    // Present an address-book picker whose delegate is the editor (its peoplePickerDelegate()),
    // listing phone numbers for a text message, e-mail addresses for an e-mail.
    virtual void createDetailViewRecipientAddRequestedWithType(CodeContentType /*type*/,
                                                               CreateDetailViewController& /*editor*/) {}
    // The same with phone numbers only.
    virtual void createDetailViewPhoneNumberAddRequestedWithController(CreateDetailViewController& /*editor*/) {}
    // Close the picker presented for the editor.
    virtual void createDetailViewDismissModalViewController() {}
};

class CreateDetailViewController : public platform::ui::ViewController, public CreateEventDatePickerDelegate {
public:
    // The message of the alert shown when the user denied the map access to the location.
    static constexpr const char* kLocationDeniedMessage =
        "Tesmora does not have access to your location information. Please enable access under \"Location "
        "Services\" section using Settings app of your device.";
    // The colour of a hint and of the link preview.
    static constexpr platform::Color kDarkGrey = platform::Color::darkGray();

    CreateDetailViewController();
    ~CreateDetailViewController() override;

    // --- set before the view loads
    std::shared_ptr<CreateDetailDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CreateDetailDelegate>& d) { delegate_ = d; }
    CodeContentType codeType() const { return codeType_; }
    void setCodeType(CodeContentType kind) { codeType_ = kind; }
    bool isIPad() const { return isIPad_; }
    void setIsIPad(bool v) { isIPad_ = v; }
    // The hosts of the payload links and of the store and venue prefixes.
    void setPayloadHosts(PayloadHosts hosts) { payloadHosts_ = std::move(hosts); }
    void setEditorHosts(EditorHosts hosts) { editorHosts_ = std::move(hosts); }
    // The zone the event's dates are written in (ICU name; "" = the device's zone).
    void setTimeZone(std::string zone) { timeZone_ = std::move(zone); }
    const std::string& timeZone() const { return timeZone_; }

    // --- the form (null before the view loads)
    const std::shared_ptr<platform::ui::UIPlaceHolderTextView>& commonTextView() const { return commonTextView_; }
    const std::shared_ptr<platform::ui::TextField>& recipientTextField() const { return recipientTextField_; }
    const std::shared_ptr<platform::ui::TextField>& subjectTextField() const { return subjectTextField_; }
    const std::shared_ptr<platform::ui::TextField>& phoneNumberTextField() const { return phoneNumberTextField_; }
    const std::shared_ptr<platform::ui::Label>& recipientLabel() const { return recipientLabel_; }
    const std::shared_ptr<platform::ui::Label>& subjectLabel() const { return subjectLabel_; }
    const std::shared_ptr<platform::ui::Label>& phoneLabel() const { return phoneLabel_; }
    const std::shared_ptr<platform::ui::Label>& encLabel() const { return encLabel_; }
    const std::shared_ptr<platform::ui::Label>& countLabel() const { return countLabel_; }
    const std::shared_ptr<platform::ui::Button>& recipientAddButton() const { return recipientAddButton_; }
    const std::shared_ptr<platform::ui::Button>& phoneNumberAddButton() const { return phoneNumberAddButton_; }
    const std::shared_ptr<platform::ui::Button>& datePickerButton() const { return datePickerButton_; }
    const std::shared_ptr<platform::ui::SegmentedControl>& encControl() const { return encControl_; }
    const std::shared_ptr<EditorMapView>& theMapView() const { return theMapView_; }
    const std::shared_ptr<platform::ui::ImageView>& crosshairImageView() const { return crosshairImageView_; }

    // --- state
    const std::optional<std::string>& encLastPassword() const { return encLastPassword_; }
    const std::string& baseURL() const { return baseURL_; }
    double latitude() const { return latitude_; }
    double longitude() const { return longitude_; }
    bool locationUpdated() const { return locationUpdated_; }
    std::optional<double> startDate() const { return startDate_; }
    std::optional<double> endDate() const { return endDate_; }
    bool eventAllDay() const { return eventAllDay_; }
    // The tablet's open picker pop-over.
    const std::shared_ptr<platform::ui::PopoverController>& popoverController() const { return popoverController_; }
    void setPopoverController(std::shared_ptr<platform::ui::PopoverController> p) { popoverController_ = std::move(p); }

    // The Preview button: the right button of the visible screen of the editor's stack.
    std::shared_ptr<platform::ui::BarButtonItem> previewButton() const;

    // --- actions
    // Builds the payload of the form; an empty one gets the "Please fill in some information."
    // alert, any other goes to the delegate with CR LF line ends.
    void previewTapped();
    // The encryption segment changed.
    void switchTapped();
    virtual void datePickerButtonTapped() {}
    virtual void recipientAdd() {}
    virtual void phoneNumberAdd() {}
    // The date screen's report.
    void createEventDatePickerDateChangedWithStartDate(double startDate, double endDate, bool allDay) override;

    // --- entries (their delegate is the editor)
    void textViewDidBeginEditing(platform::ui::TextView& v);
    void textViewDidEndEditing(platform::ui::TextView& v);
    void textViewDidChange(platform::ui::TextView& v);
    bool textFieldShouldBeginEditing(platform::ui::TextField& f);
    bool textFieldShouldChangeCharacters(platform::ui::TextField& f, platform::ui::TextRange range,
                                         const std::string& replacement);
    bool textFieldShouldClear(platform::ui::TextField& f);
    bool textFieldShouldReturn(platform::ui::TextField& f);

    // --- the location map
    void mapViewWillStartLoadingMap();
    void mapViewDidFinishLoadingMap();
    void mapViewDidFailLoadingMap();
    void mapViewDidUpdateUserLocation(const std::optional<platform::ui::LocationCoordinate2D>& location);
    void mapViewDidFailToLocateUserWithError(int code);

    // --- the address-book picker (its delegate is peoplePickerDelegate())
    bool peoplePickerShouldContinueAfterSelectingPerson(const std::shared_ptr<platform::people::Person>& person);
    bool peoplePickerShouldContinueAfterSelectingPersonProperty(const std::shared_ptr<platform::people::Person>& person,
                                                                const std::string& property, int identifier);
    void peoplePickerNavigationControllerDidCancel();
    std::shared_ptr<platform::people::PeoplePickerNavigationControllerDelegate> peoplePickerDelegate() const;
    // A picker set up for the editor: the address book's people, showing the phone numbers for a
    // text message or a phone call, the e-mail addresses for an e-mail, every property otherwise.
    std::shared_ptr<platform::people::PeoplePickerNavigationController> makePeoplePicker(CodeContentType type) const;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    std::string className() const override { return "CreateDetailViewController"; }

protected:
    // The navigation stack whose visible screen carries the Preview button, and the view of that
    // screen, where the form lives.
    virtual std::shared_ptr<platform::ui::NavigationController> editorNavigationController() const;
    virtual std::shared_ptr<platform::ui::View> formView();
    // Makes the form's controls in the view (phone or tablet geometry).
    void buildForm(const std::shared_ptr<platform::ui::View>& host);
    // Closes the address-book picker (phone: the delegate dismisses it; tablet: the pop-over).
    virtual void closePeoplePicker();
    void setPreviewEnabled(bool enabled);
    // The primary entry is empty (the phone field for a phone call, the text view otherwise;
    // never for the location form).
    bool primaryFieldEmpty() const;
    // The text view's height while it is edited on the tablet, by orientation.
    void fitTextViewToOrientation(platform::ui::InterfaceOrientation o);

private:
    class Relay;

    void arrangeForm();
    void setUpLocationForm();
    void showLinkPreview(const std::string& identifier);
    void focus(EditorField field);
    void updateCounter();
    void placeCrosshair();
    std::shared_ptr<platform::ui::TextField> makeField(const std::shared_ptr<platform::ui::View>& host,
                                                       platform::Rect frame);

    std::shared_ptr<Relay> relay_;
    std::weak_ptr<CreateDetailDelegate> delegate_;
    CodeContentType codeType_ = CodeContentType::Text;
    bool isIPad_ = false;
    PayloadHosts payloadHosts_;
    EditorHosts editorHosts_;
    std::string timeZone_;
    std::optional<EditorField> pendingFocus_;

    std::shared_ptr<platform::ui::UIPlaceHolderTextView> commonTextView_;
    std::shared_ptr<platform::ui::TextField> recipientTextField_, subjectTextField_, phoneNumberTextField_;
    std::shared_ptr<platform::ui::Label> recipientLabel_, subjectLabel_, phoneLabel_, encLabel_, countLabel_;
    std::shared_ptr<platform::ui::Button> recipientAddButton_, phoneNumberAddButton_, datePickerButton_;
    std::shared_ptr<platform::ui::SegmentedControl> encControl_;
    std::shared_ptr<EditorMapView> theMapView_;
    std::shared_ptr<platform::ui::ImageView> crosshairImageView_;

    std::optional<std::string> encLastPassword_;
    std::string baseURL_;
    double latitude_ = 0, longitude_ = 0;
    bool locationUpdated_ = false;
    std::optional<double> startDate_, endDate_;
    bool eventAllDay_ = false;
    std::shared_ptr<platform::ui::PopoverController> popoverController_;
};

}  // namespace tesmora
