/*
 * Runs the Facebook composer: it posts the typed text as a status, or uploads the code's picture
 * into a named album, and logs the user in when a request is refused. Every request goes through
 * startRequest, which records its kind in facebookRequestType_. requestDidLoad then chains by that
 * kind, from the album list to album creation to the photo upload, or from the user-name fetch
 * back to the kind saved before the login. A Relay is the delegate of the text view and, during a
 * login, of the client's session; it forwards to the composer through a raw pointer that the
 * destructor clears. forcedLogin_ allows one forced login per tap of Send.
 */
#include "detail/TesmoraFacebookViewController.h"

#include "core/Keys.h"
#include "parsing/SBPunyCode.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Image.h"
#include "platform/media/ImageFile.h"
#include "platform/services/ServiceAddress.h"
#include "platform/ui/BindWeak.h"
#include "platform/ui/Dialogs.h"

namespace tesmora {

namespace ui = platform::ui;
namespace services = platform::services;
using platform::L;
using platform::Rect;

namespace {

// An album's identifier goes into the next request's path: only one that is a plain token.
std::optional<std::string> albumIdentifier(const platform::Json& object) {
    auto id = platform::jsonText(object, "id");
    // A missing or empty identifier, or one isServiceToken refuses, gives nullopt, because the
    // identifier is put into the path "<id>/photos".
    if (!id || id->empty() || !services::isServiceToken(*id, 128)) return std::nullopt;
    return id;
}

}  // namespace

// The one delegate of the text view and of the client's session reports during a login: it
// forwards to the composer (nothing once it is gone) and keeps it alive during the call.
class TesmoraFacebookViewController::Relay : public ui::TextViewDelegate,
                                             public services::SocialNetworkSessionDelegate {
public:
    explicit Relay(TesmoraFacebookViewController* owner) : owner_(owner) {}
    // Called by the destructor, so later reports from the text view or the client, which still
    // hold the relay, do nothing.
    void detach() { owner_ = nullptr; }

    void textViewDidChange(ui::TextView&) override {
        if (auto keep = owner()) keep->textViewDidChange();
    }
    void textViewDidBeginEditing(ui::TextView&) override {
        if (auto keep = owner()) keep->textViewDidBeginOrEndEditing();
    }
    void textViewDidEndEditing(ui::TextView&) override {
        if (auto keep = owner()) keep->textViewDidBeginOrEndEditing();
    }

    void socialNetworkDidLogin() override {
        if (auto keep = owner()) keep->socialNetworkDidLogin();
    }
    void socialNetworkDidNotLogin(bool cancelled) override {
        if (auto keep = owner()) keep->socialNetworkDidNotLogin(cancelled);
    }
    void socialNetworkDidExtendToken(const std::string&, double) override {
        if (auto keep = owner()) keep->socialNetworkDidExtendToken();
    }
    void socialNetworkDidLogout() override {
        if (auto keep = owner()) keep->socialNetworkDidLogoutOrInvalidate();
    }
    void socialNetworkSessionInvalidated() override {
        if (auto keep = owner()) keep->socialNetworkDidLogoutOrInvalidate();
    }

private:
    std::shared_ptr<TesmoraFacebookViewController> owner() const {
        return owner_ ? owner_->sharedAs<TesmoraFacebookViewController>() : nullptr;
    }
    TesmoraFacebookViewController* owner_;
};

// facebook_ is taken from the host once, here; a null host gives a null client, which startRequest
// and facebookForceAuthorize both handle.
TesmoraFacebookViewController::TesmoraFacebookViewController(std::shared_ptr<FacebookSessionHost> host, bool iPad)
    : SharingComposerViewController(iPad, "facebook", kBarTint),
      host_(std::move(host)),
      facebook_(host_ ? host_->socialNetworkClient() : nullptr),
      relay_(std::make_shared<Relay>(this)) {}

TesmoraFacebookViewController::~TesmoraFacebookViewController() {
    // Detaches first, so no forwarded report reaches the composer while it is being destroyed.
    relay_->detach();
    // A request still out is cancelled, so its completion never runs.
    if (request_) request_->cancel();
    // A login that is still out reports to the application again, so its session is kept.
    if (loggingIn_) endLogin();
}

void TesmoraFacebookViewController::setNetworkActivity(bool on) {
    platform::Application::shared().setNetworkActivityIndicatorVisible(on);
}

void TesmoraFacebookViewController::viewDidLoad() {
    observeEnteringBackground();
    const double top = contentTop();
    // Text frames: on the tablet (20, 20, 500, 200); on the phone (10, 54, 300, 120), below its
    // 44-point bar.
    buildCommonViews(isIPad() ? Rect(20, top + 20, 500, 200) : Rect(10, top + 10, 300, 120));
    auto text = messageTextView();
    text->setDelegate(relay_);
    text->setAccessibilityLabel(L("Message"));
    // Image mode leaves the request kind unset here, and doneTapped then starts with the album
    // list. Status mode sets kStatusUpdate and fills the text view with message_.
    if (codeImage()) {
        text->setPlaceholder(L("Enter image description"));
    } else {
        facebookRequestType_ = kStatusUpdate;
        text->setPlaceholder(L("Enter status message"));
        text->setText(message_);
    }
    installButtons(L("Send"), ui::bindWeak(this, &TesmoraFacebookViewController::doneTapped),
                   ui::bindWeak(this, &TesmoraFacebookViewController::closeTapped));
    text->becomeFirstResponder();
}

void TesmoraFacebookViewController::viewDidAppear(bool animated) {
    SharingComposerViewController::viewDidAppear(animated);
    messageTextView()->becomeFirstResponder();
}

// --- editing

// A status needs its text; a picture's description may stay empty (the product's line goes then).
void TesmoraFacebookViewController::textViewDidChange() {
    // Status mode only: Send is enabled exactly while the text is not empty.
    if (!codeImage()) sendButton()->setEnabled(!messageTextView()->text().empty());
}

void TesmoraFacebookViewController::textViewDidBeginOrEndEditing() {
    // Keeps Send disabled when editing starts or ends on an empty status.
    if (!codeImage() && messageTextView()->text().empty()) sendButton()->setEnabled(false);
}

// --- buttons and the life cycle

void TesmoraFacebookViewController::doneTapped() {
    // Each tap allows one forced login again: a permission failure after this tap may send the
    // user to log in.
    forcedLogin_ = false;
    if (codeImage())
        facebookFetchAlbumNames();
    else
        facebookPostStatusUpdate();
}

void TesmoraFacebookViewController::closeTapped() {
    closeComposer(true);
}

void TesmoraFacebookViewController::enteredBackground() {
    // The login runs in another program: the composer waits for its answer.
    if (host_ && host_->externalAppWillAuthorize()) return;
    // Otherwise the composer closes, without animation, only when the scan-on-launch setting is
    // on.
    if (platform::UserDefaults::standard().boolForKey(kScanOnLaunchKey)) closeComposer(false);
}

// --- requests

std::optional<std::string> TesmoraFacebookViewController::statusLink(const std::string& text) {
    // Compiled once; it matches the first http or https address, in any letter case, up to a space
    // or line break.
    static const platform::Regex link("(https?://[^\r\n ]+)",
                                      platform::kRegexCaseInsensitive | platform::kRegexAnchorsMatchLines);
    auto match = link.firstMatch(text);
    if (!match) return std::nullopt;
    auto address = match->group(1);
    if (!address) return std::nullopt;
    // The matched address is encoded with urlEncodeWithPunyCode before it becomes the post's link.
    return urlEncodeWithPunyCode(*address, false, false, false);
}

void TesmoraFacebookViewController::startRequest(int kind, const std::string& path,
                                                 std::vector<std::pair<std::string, std::string>> params,
                                                 const std::string& method,
                                                 std::optional<services::SocialNetworkClient::GraphFile> file) {
    // Keeps the composer alive, since requestDidFail may run synchronously below.
    auto keep = shared_from_this();
    facebookRequestType_ = kind;
    toggleLoadingViewDisplay(true);
    setNetworkActivity(true);
    setButtonsEnabled(false);
    // One request at a time: starting a new one cancels the old one.
    if (request_) request_->cancel();
    request_.reset();
    // Without a session nothing is sent: the token is missing, as a refused one would be.
    if (!facebook_ || !facebook_->isSessionValid()) {
        // A Permission error takes the same path as a refused token, so requestDidFail starts a
        // login unless one was already forced since the last tap.
        requestDidFail(platform::Error(platform::Error::Kind::Permission, "no session"));
        return;
    }
    std::weak_ptr<TesmoraFacebookViewController> weak = sharedAs<TesmoraFacebookViewController>();
    // The completion holds the composer weakly, so an answer that arrives after the composer is
    // gone is dropped. It clears request_ before dispatching, so a chained request can store its
    // own.
    auto done = [weak](platform::Expected<platform::Json> answer) {
        auto self = weak.lock();
        if (!self) return;
        self->request_.reset();
        if (answer)
            self->requestDidLoad(*answer);
        else
            self->requestDidFail(answer.error());
    };
    request_ = file ? facebook_->uploadWithGraphPath(path, params, *file, std::move(done))
                    : facebook_->requestWithGraphPath(path, params, method, std::move(done));
}

void TesmoraFacebookViewController::facebookFetchUsername() {
    startRequest(kUserName, "me", {}, "GET");
}

void TesmoraFacebookViewController::facebookFetchAlbumNames() {
    startRequest(kAlbumList, "me/albums", {}, "GET");
}

void TesmoraFacebookViewController::facebookPostImageWithCreateAlbum(bool create) {
    if (create) {
        // Creating the album keeps the current kind, kAlbumCreation, so requestDidLoad reads the
        // answer as the new album.
        startRequest(facebookRequestType_, "me/albums",
                     {{"name", kAlbumName}, {"message", L("QR Codes created by Tesmora for iPhone and iPad")}}, "POST");
        return;
    }
    std::string description = messageTextView()->text();
    // An empty description becomes the product's line, and message_ keeps it for the upload.
    if (description.empty()) description = L("QR Code created using Tesmora.");
    message_ = description;
    std::string png;
    if (codeImage()) {
        auto encoded = platform::encodePng(*codeImage());
        if (encoded) png.assign(encoded->begin(), encoded->end());
    }
    // A missing picture, or one that fails to encode, ends the send with the error alert, and
    // nothing is uploaded.
    if (png.empty()) {
        platform::log("Facebook composer: the picture could not be encoded");
        failWithAlert();
        return;
    }
    // The kind here is kPhotoUpload, and the path is the album identifier checked by
    // albumIdentifier followed by "/photos".
    startRequest(facebookRequestType_, facebookAlbumId_ + "/photos",
                 {{"contentType", "image/png"}, {"message", message_}}, "POST",
                 services::SocialNetworkClient::GraphFile{"qrcode.png", "qrcode.png", "image/png", std::move(png)});
}

void TesmoraFacebookViewController::facebookPostStatusUpdate() {
    const std::string text = messageTextView()->text();
    std::vector<std::pair<std::string, std::string>> params{{"message", text}};
    // The first address in the text, if there is one, is also sent as the post's link.
    if (auto link = statusLink(text)) params.emplace_back("link", *link);
    startRequest(kStatusUpdate, "me/feed", std::move(params), "POST");
}

void TesmoraFacebookViewController::requestDidLoad(const platform::Json& answer) {
    auto keep = shared_from_this();
    setNetworkActivity(false);
    messageTextView()->becomeFirstResponder();
    // An array answer is read by its first element; an empty array or any other value is read as
    // it is.
    const platform::Json& result = answer.is_array() && !answer.empty() ? answer.front() : answer;
    switch (facebookRequestType_) {
    case kUserName: {
        // Resumes the kind that facebookForceAuthorize saved: for example, a refused album list
        // leads to a login and a name fetch, and then the album list is fetched again.
        facebookRequestType_ = facebookRequestTypeAfterAuth_;
        auto name = platform::jsonText(result, "name");
        // Falls back to "username" when "name" is absent; with neither, the stored name is left
        // unchanged.
        if (!name) name = platform::jsonText(result, "username");
        if (name) platform::UserDefaults::standard().setString(kFacebookUsernameKey, *name);
        switch (facebookRequestType_) {
        case kAlbumList: facebookFetchAlbumNames(); break;
        case kAlbumCreation: facebookPostImageWithCreateAlbum(true); break;
        case kPhotoUpload: facebookPostImageWithCreateAlbum(false); break;
        case kStatusUpdate: facebookPostStatusUpdate(); break;
        default:
            // Nothing to resume: the composer is usable again.
            toggleLoadingViewDisplay(false);
            setButtonsEnabled(true);
            break;
        }
        break;
    }
    case kAlbumList: {
        // Assumes the album must be created until one named kAlbumName with a valid identifier is
        // found.
        facebookRequestType_ = kAlbumCreation;
        const auto data = result.is_object() ? result.find("data") : result.end();
        if (data != result.end() && data->is_array()) {
            for (const auto& album : *data) {
                // Only the first album with that name counts: if its identifier is refused, the
                // loop still stops and a new album is created.
                if (!album.is_object() || platform::jsonText(album, "name") != std::optional<std::string>(kAlbumName))
                    continue;
                if (auto id = albumIdentifier(album)) {
                    facebookAlbumId_ = *id;
                    facebookRequestType_ = kPhotoUpload;
                }
                break;
            }
        }
        // Passes true (create the album) or false (upload into the found album).
        facebookPostImageWithCreateAlbum(facebookRequestType_ == kAlbumCreation);
        break;
    }
    case kAlbumCreation: {
        auto id = albumIdentifier(result);
        // The new album's answer must carry an identifier that albumIdentifier accepts.
        if (!id) {
            // An album without an identifier cannot take the picture.
            platform::log("Facebook composer: the new album has no identifier");
            failWithAlert();
            break;
        }
        facebookAlbumId_ = *id;
        facebookRequestType_ = kPhotoUpload;
        facebookPostImageWithCreateAlbum(false);
        break;
    }
    default:
        // Posted: the composer closes (the overlay is not faded out first).
        setButtonsEnabled(true);
        closeComposer(true);
        break;
    }
}

void TesmoraFacebookViewController::requestDidFail(const platform::Error& error) {
    auto keep = shared_from_this();
    setNetworkActivity(false);
    toggleLoadingViewDisplay(false);
    // Only a permission failure before any forced login in this tap starts a login; a second
    // refusal after logging in shows the alert instead.
    if (error.kind == platform::Error::Kind::Permission && !forcedLogin_) {
        messageTextView()->resignFirstResponder();
        facebookForceAuthorize();
        return;
    }
    platform::log("Facebook composer: the request failed: " + error.message);
    failWithAlert();
}

// Resets the indicator, the overlay and the buttons, so the user can try again after the alert.
void TesmoraFacebookViewController::failWithAlert() {
    setNetworkActivity(false);
    toggleLoadingViewDisplay(false);
    setButtonsEnabled(true);
    auto shown =
        ui::AlertView::make(L("Error"), L("An error occurred while posting on Facebook. Please try again later."),
                            nullptr, L("OK"))
            ->show();
    if (!shown) platform::log("Facebook composer: cannot show the alert: " + shown.message);
}

// --- the login

void TesmoraFacebookViewController::facebookForceAuthorize() {
    auto keep = shared_from_this();
    setNetworkActivity(true);
    toggleLoadingViewDisplay(false);
    setButtonsEnabled(false);
    // The failing kind is saved so requestDidLoad can resume it after the name fetch, and the
    // current kind becomes kUserName.
    facebookRequestTypeAfterAuth_ = facebookRequestType_;
    facebookRequestType_ = kUserName;
    forcedLogin_ = true;
    // Without a host or a client the login is reported as failed at once, which shows the alert.
    if (!host_ || !facebook_) {
        socialNetworkDidNotLogin(false);
        return;
    }
    loggingIn_ = true;
    // During the login the relay takes the place of the application's session delegate; endLogin
    // gives it back.
    facebook_->setSessionDelegate(relay_);
    // Marks the external login, so enteredBackground does not close the composer while the user is
    // away.
    host_->setExternalAppWillAuthorize(true);
    host_->authorizeOnFacebook(true);
    // A login that did not start (and was not reported) ends here.
    if (loggingIn_ && !facebook_->isAuthorizing()) socialNetworkDidNotLogin(false);
}

// Runs on every outcome of the login and from the destructor: it hands the session delegate back
// to the application and clears the external-login flag.
void TesmoraFacebookViewController::endLogin() {
    loggingIn_ = false;
    if (facebook_ && host_) facebook_->setSessionDelegate(host_->applicationSessionDelegate());
    if (host_) host_->setExternalAppWillAuthorize(false);
}

void TesmoraFacebookViewController::socialNetworkDidLogin() {
    auto keep = shared_from_this();
    messageTextView()->becomeFirstResponder();
    setNetworkActivity(false);
    endLogin();
    // The new session is stored and then the name is fetched; a successful fetch resumes the saved
    // request.
    if (host_) host_->storeFacebookSession();
    facebookFetchUsername();
}

void TesmoraFacebookViewController::socialNetworkDidNotLogin(bool cancelled) {
    auto keep = shared_from_this();
    toggleLoadingViewDisplay(false);
    messageTextView()->becomeFirstResponder();
    setNetworkActivity(false);
    endLogin();
    // The buttons come back whether or not the login was cancelled.
    setButtonsEnabled(true);
    // A login the user cancelled needs no words; one that failed says so.
    if (!cancelled) failWithAlert();
}

void TesmoraFacebookViewController::socialNetworkDidLogoutOrInvalidate() {
    // A logout or an invalidated session drops the stored session through the host.
    if (host_) host_->removeFacebookSession();
}

void TesmoraFacebookViewController::socialNetworkDidExtendToken() {
    // An extended token is stored again through the host.
    if (host_) host_->storeFacebookSession();
}

}  // namespace tesmora
