/*
 * Implements the tweet composer's screen: it builds the login form and the tweet form, switches
 * between them by fading, keeps the counter and the length limit, and sends either the credentials
 * or the tweet through the client. The client's reports, the views' edits and the alert's answer
 * all arrive through one Relay, which forwards each to the composer while keeping it alive for
 * that call. The flag authDone_, first set from the stored login when the composer is made,
 * decides which form shows, what Send does and whether a successful request closes the composer.
 */
#include "detail/TesmoraTwitterViewController.h"

#include "core/Keys.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Image.h"
#include "platform/media/ImageFile.h"
#include "platform/ui/BindWeak.h"

namespace tesmora {

namespace ui = platform::ui;
namespace services = platform::services;
using platform::L;
using platform::Rect;

namespace {

// Length of the fade between the two forms when displayTwitterView is animated.
constexpr double kFormFadeSeconds = 0.3;

}  // namespace

// The one delegate of the client, the text view, the login fields and the client's question:
// it forwards to the composer (nothing once it is gone) and keeps it alive during the call, since
// a call may close it.
class TesmoraTwitterViewController::Relay : public services::TwitterDelegate,
                                            public ui::TextViewDelegate,
                                            public ui::TextFieldDelegate,
                                            public ui::AlertViewDelegate {
public:
    // Holds a raw pointer and makes a shared reference on each call; after detach every forward
    // does nothing.
    explicit Relay(TesmoraTwitterViewController* owner) : owner_(owner) {}
    // Called from the composer's destructor so that later reports reach nothing.
    void detach() { owner_ = nullptr; }

    void tesmoraTwitterAuthenticationSucceeded() override {
        if (auto keep = owner()) keep->tesmoraTwitterAuthenticationSucceeded();
    }
    void tesmoraTwitterAuthenticationCancelled() override {
        if (auto keep = owner()) keep->tesmoraTwitterAuthenticationCancelled();
    }
    void tesmoraTwitterResetPasswordField() override {
        if (auto keep = owner()) keep->tesmoraTwitterResetPasswordField();
    }
    void tesmoraTwitterRequestSucceeded(services::TesmoraTwitter&, bool tweeting) override {
        if (auto keep = owner()) keep->tesmoraTwitterRequestSucceeded(tweeting);
    }
    void tesmoraTwitterRequestFailed(services::TesmoraTwitter&, const services::TwitterAlert& alert) override {
        if (auto keep = owner()) keep->tesmoraTwitterRequestFailed(alert);
    }

    void textViewDidChange(ui::TextView&) override {
        if (auto keep = owner()) keep->textViewDidChange();
    }
    void textViewDidBeginEditing(ui::TextView&) override {
        if (auto keep = owner()) keep->textViewDidBeginOrEndEditing();
    }
    void textViewDidEndEditing(ui::TextView&) override {
        if (auto keep = owner()) keep->textViewDidBeginOrEndEditing();
    }
    void textFieldDidEndEditing(ui::TextField& field) override {
        if (auto keep = owner()) keep->textFieldDidEndEditing(field);
    }

    // The answer to "Authentication Failed" goes to the client, which reports it back.
    void alertViewDidDismissWithButtonIndex(ui::AlertView&, int index) override {
        // Only alerts that ask to re-enter the credentials have the relay as their delegate, so
        // the button index goes to the client, which reports the outcome back.
        auto keep = owner();
        if (keep && keep->tesmoraTwitter()) keep->tesmoraTwitter()->reenterCredentialsAnswered(index);
    }

private:
    // Null once detached; otherwise a shared reference held for the forwarded call.
    std::shared_ptr<TesmoraTwitterViewController> owner() const {
        return owner_ ? owner_->sharedAs<TesmoraTwitterViewController>() : nullptr;
    }
    TesmoraTwitterViewController* owner_;
};

// The relay is made before the client because the client takes it as its delegate; a stored login
// sets authDone_, so viewDidLoad shows the tweet form first.
TesmoraTwitterViewController::TesmoraTwitterViewController(services::TwitterSettings settings, bool iPad)
    : SharingComposerViewController(iPad, "Twitter", kBarTint), relay_(std::make_shared<Relay>(this)) {
    twitter_ = std::make_shared<services::TesmoraTwitter>(std::move(settings), relay_);
    authDone_ = twitter_->loadSavedCredentials();
}

// Both links to the composer are cut, so no report from the client or the views reaches a
// destroyed composer.
TesmoraTwitterViewController::~TesmoraTwitterViewController() {
    relay_->detach();
    twitter_->setDelegate({});
}

void TesmoraTwitterViewController::viewDidLoad() {
    observeEnteringBackground();

    const bool pad = isIPad();
    const double top = contentTop();
    auto root = view();
    // The login form.
    const double labelWidth = pad ? 120 : 90;
    // Example on the phone: labelWidth 90 gives fieldX 100; with a content width of 320 the field
    // is 320 − 100 − 10 = 210 wide.
    const double fieldX = (pad ? 20 : 10) + labelWidth;
    const double fieldWidth = contentWidth() - fieldX - (pad ? 20 : 10);
    // Fills the label and field members passed by reference; the relay as the field's delegate is
    // how textFieldDidEndEditing reaches the composer.
    auto makeRow = [&](double y, const std::string& caption, std::shared_ptr<ui::Label>& label,
                       std::shared_ptr<ui::TextField>& field) {
        label = std::make_shared<ui::Label>(Rect(pad ? 20 : 10, top + y, labelWidth, 31));
        label->setText(platform::formatString("%@:", {caption}));
        root->addSubview(label);
        field = std::make_shared<ui::TextField>(Rect(fieldX, top + y, fieldWidth, 31));
        field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        field->setPlaceholder(caption);
        field->setAutocapitalizationType(ui::AutocapitalizationType::None);
        field->setAutocorrectionType(ui::AutocorrectionType::No);
        field->setDelegate(relay_);
        root->addSubview(field);
    };
    // Rows start 20 and 60 below the top on the phone (30 and 80 on the tablet), each 31 high.
    makeRow(pad ? 30 : 20, L("Username"), usernameLabel_, usernameField_);
    makeRow(pad ? 80 : 60, L("Password"), passwordLabel_, passwordField_);
    passwordField_->setSecureTextEntry(true);

    // The tweet form.
    buildCommonViews(pad ? Rect(20, top + 20, 500, 200) : Rect(10, top + 10, 300, 120));
    auto text = tweetTextView();
    text->setPlaceholder(L("Enter status message"));
    text->setAccessibilityLabel(L("Tweet"));
    text->setText(tweetText_);
    text->setDelegate(relay_);
    const Rect textFrame = text->frame();
    // The counter's right edge lines up with the text view's, 6 points below it; it is inserted
    // under the loading view so the overlay covers it.
    countLabel_ = std::make_shared<ui::Label>(Rect(textFrame.maxX() - 80, textFrame.maxY() + 6, 80, 21));
    countLabel_->setTextAlignment(ui::TextAlignment::Right);
    countLabel_->setTextColor(platform::Color::black());
    countLabel_->setText(tweetTextCount_);
    root->insertSubviewBelow(countLabel_, loadingView());

    installButtons("", ui::bindWeak(this, &TesmoraTwitterViewController::doneTapped),
                   ui::bindWeak(this, &TesmoraTwitterViewController::closeTapped));

    // With a picture the counter turns orange at 90 and the text is cut at 100; without one, at
    // 130 and 140.
    if (codeImage()) {
        maxStatusLength_ = kPictureStatusLength;
        orangeStatusLength_ = kPictureOrangeLength;
    } else {
        maxStatusLength_ = kTextStatusLength;
        orangeStatusLength_ = kTextOrangeLength;
    }
    // The login form shows when no stored login was loaded, without a fade.
    displayTwitterView(!authDone_, false);
}

void TesmoraTwitterViewController::displayTwitterView(bool login, bool animated) {
    // The shared reference keeps the composer alive until the animation block runs.
    auto apply = [self = sharedAs<TesmoraTwitterViewController>(), login] {
        // The login views get alpha 1 and the tweet views 0, or the reverse; the picture views
        // change only when there is a picture.
        const double form = login ? 1 : 0;
        for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
                 self->usernameField_, self->passwordField_, self->usernameLabel_, self->passwordLabel_})
            v->setAlpha(form);
        self->tweetTextView()->setAlpha(1 - form);
        self->countLabel_->setAlpha(1 - form);
        if (self->codeImage()) {
            self->codeImageView()->setAlpha(1 - form);
            self->paperclipView()->setAlpha(1 - form);
        }
    };
    if (animated)
        ui::View::animate(kFormFadeSeconds, 0, ui::AnimationOption::AllowUserInteraction, apply);
    else
        apply();
    sendButton()->setTitle(login ? L("Login") : L("Send"));
    // The user name is filled in from the client only on the login form and only when it is not
    // empty.
    if (const auto& name = twitter_->username(); login && name && !name->empty()) usernameField_->setText(*name);
    focusForm();
}

void TesmoraTwitterViewController::focusForm() {
    // The password takes the focus when the user name is already filled in, as it is after a
    // reset.
    if (authDone_)
        tweetTextView()->becomeFirstResponder();
    else if (!usernameField_->text().empty())
        passwordField_->becomeFirstResponder();
    else
        usernameField_->becomeFirstResponder();
}

void TesmoraTwitterViewController::viewDidAppear(bool animated) {
    SharingComposerViewController::viewDidAppear(animated);
    focusForm();
}

void TesmoraTwitterViewController::textViewDidChange() {
    auto text = tweetTextView();
    // Counts UTF-16 units, so a character outside the basic plane counts as 2.
    std::size_t n = platform::utf16Length(text->text());
    sendButton()->setEnabled(n > 0);
    // With the text limits, 129 units stay black and 130 turn orange.
    countLabel_->setTextColor(n < static_cast<std::size_t>(orangeStatusLength_) ? platform::Color::black()
                                                                                : kCounterOrange);
    // Example: 139 units plus a 2-unit character make 141; the cut keeps 139, so the length is
    // counted again for the counter.
    if (n > static_cast<std::size_t>(maxStatusLength_)) {
        // Never inside a character: one that would be split stays out whole.
        text->setText(platform::utf16PrefixOfCharacters(text->text(), static_cast<std::size_t>(maxStatusLength_)));
        n = platform::utf16Length(text->text());
    }
    countLabel_->setText(platform::formatString("%i", {static_cast<int>(n)}));
}

void TesmoraTwitterViewController::textViewDidBeginOrEndEditing() {
    // Only turns the button off; turning it on again is left to textViewDidChange.
    if (tweetTextView()->text().empty()) sendButton()->setEnabled(false);
}

void TesmoraTwitterViewController::textFieldDidEndEditing(ui::TextField& field) {
    // Only the field that just ended editing is checked, so on the login form the button follows
    // whichever field was left last.
    sendButton()->setEnabled(!field.text().empty());
}

void TesmoraTwitterViewController::doneTapped() {
    // Keeps the composer alive, since a report from the client can close it during this call.
    auto keep = shared_from_this();
    // The buttons come back through the client's reports: success, failure, or the login
    // succeeding.
    setButtonsEnabled(false);
    if (!authDone_) {
        // No overlay for a login; the status bar's indicator runs.
        twitter_->credentialWithUsername(usernameField_->text(), passwordField_->text());
        return;
    }
    toggleLoadingViewDisplay(true);
    const std::string text = tweetTextView()->text();
    if (!codeImage()) {
        twitter_->sendUpdate(text);
        return;
    }
    // If the PNG encoding fails, the text is sent with an empty byte vector after the failure is
    // logged.
    auto png = platform::encodePng(*codeImage());
    if (!png) platform::log("tweet composer: the picture could not be encoded: " + png.error().message);
    twitter_->sendUpdate(text, png ? *png : std::vector<std::uint8_t>{});
}

void TesmoraTwitterViewController::closeTapped() {
    closeComposer(true);
}

void TesmoraTwitterViewController::enteredBackground() {
    // Closes without animation.
    if (platform::UserDefaults::standard().boolForKey(kScanOnLaunchKey)) closeComposer(false);
}

void TesmoraTwitterViewController::tesmoraTwitterAuthenticationSucceeded() {
    // Enables the buttons again, marks the login as done and fades over to the tweet form.
    setButtonsEnabled(true);
    authDone_ = true;
    displayTwitterView(false, true);
}

void TesmoraTwitterViewController::tesmoraTwitterAuthenticationCancelled() {
    closeComposer(true);
}

void TesmoraTwitterViewController::tesmoraTwitterResetPasswordField() {
    // A reset after a login goes back to the login form; the password is cleared in either case.
    if (authDone_) {
        authDone_ = false;
        displayTwitterView(true, true);
    }
    passwordField_->setText("");
}

// Whether to close depends only on authDone_; the tweeting flag is not read.
void TesmoraTwitterViewController::tesmoraTwitterRequestSucceeded(bool /*tweeting*/) {
    toggleLoadingViewDisplay(false);
    setButtonsEnabled(true);
    // A login's report comes before its token, while authDone is still off: it stays open.
    if (authDone_) closeComposer(true);
}

void TesmoraTwitterViewController::tesmoraTwitterRequestFailed(const services::TwitterAlert& alert) {
    // Any other alert has no delegate, so its answer goes nowhere; whether or not it shows, the
    // overlay hides and the buttons come back.
    auto shown = ui::AlertView::make(alert.title, alert.message, alert.asksToReenterCredentials ? relay_ : nullptr,
                                     alert.cancelButtonTitle, alert.otherButtonTitles)
                     ->show();
    if (!shown) platform::log("tweet composer: cannot show the alert: " + shown.message);
    toggleLoadingViewDisplay(false);
    setButtonsEnabled(true);
}

}  // namespace tesmora
