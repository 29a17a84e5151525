#pragma once
// The Facebook composer: the modal screen that posts to the user's account through the
// application's one social-network client. In status mode it posts the (editable) message to
// the feed, with the first web address in it as the post's link; in image mode (a code picture
// was given) it posts the picture with the description the user types into the album "Tesmora",
// found among the user's albums or created. When the session's token is missing or refused, the
// application runs the login in the browser with this composer as the client's session
// delegate; once logged in, the user's name is fetched and the interrupted request runs again.
//
// Request chains:   status                          POST me/feed
//                   picture, album exists           GET me/albums; POST <album>/photos
//                   picture, no album yet           GET me/albums; POST me/albums; POST <album>/photos
//                   token missing or refused        login; GET me; the interrupted request and the rest
// While a request or a login runs the overlay shows (not during the login) and both buttons are
// disabled. Every failure ends with the composer usable again: the "Error" alert for a failed
// request or login (none for a login the user cancelled), the text and album kept.
#include <memory>
#include <optional>
#include <string>

#include "detail/SharingComposerViewController.h"
#include "platform/foundation/Expected.h"
#include "platform/services/SocialNetworkClient.h"

namespace platform {
class Json;
}  // namespace platform

namespace tesmora {

// What the composer uses of the application: its social-network client, the login in the
// browser, the flag that an outside login runs, and where the session is kept.
class FacebookSessionHost {
public:
    virtual ~FacebookSessionHost() = default;
    virtual std::shared_ptr<platform::services::SocialNetworkClient> socialNetworkClient() const = 0;
    // The login with the permissions the composer needs (forced: even with a valid session).
    virtual void authorizeOnFacebook(bool force) = 0;
    // Keeps the client's token and expiry / forgets the stored session and the account name.
    virtual void storeFacebookSession() = 0;
    virtual void removeFacebookSession() = 0;
    virtual bool externalAppWillAuthorize() const = 0;
    virtual void setExternalAppWillAuthorize(bool authorizing) = 0;
    // The client's session delegate when no composer logs in (the application's).
    virtual std::weak_ptr<platform::services::SocialNetworkSessionDelegate> applicationSessionDelegate() = 0;
};

class TesmoraFacebookViewController : public SharingComposerViewController {
public:
    // The kinds of graph requests (facebookRequestType).
    enum RequestType { kUserName = 0, kAlbumList = 1, kAlbumCreation = 2, kPhotoUpload = 3, kStatusUpdate = 4 };
    static constexpr platform::Color kBarTint{0.224, 0.345, 0.596, 1.0};
    static constexpr const char* kAlbumName = "Tesmora";

    ~TesmoraFacebookViewController() override;

    // --- set by the presenter before presentation
    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }

    // --- state and views
    const std::shared_ptr<platform::services::SocialNetworkClient>& facebook() const { return facebook_; }
    const std::string& facebookAlbumId() const { return facebookAlbumId_; }
    int facebookRequestType() const { return facebookRequestType_; }
    int facebookRequestTypeAfterAuth() const { return facebookRequestTypeAfterAuth_; }
    const std::shared_ptr<platform::ui::UIPlaceHolderTextView>& messageTextView() const { return textView(); }

    void viewDidLoad() override;
    // The text view takes the focus once the composer is on screen.
    void viewDidAppear(bool animated) override;
    std::string className() const override { return "TesmoraFacebookViewController"; }

    void doneTapped();
    void closeTapped();
    // Outside a login in the browser, with "scan_on_launch" on: the composer closes.
    void enteredBackground() override;

    // --- the requests (each shows the overlay and disables both buttons first)
    void facebookFetchUsername();
    void facebookFetchAlbumNames();
    void facebookPostImageWithCreateAlbum(bool create);
    void facebookPostStatusUpdate();
    // The login in the browser, after which the interrupted request runs again.
    void facebookForceAuthorize();
    // A request's answer, or its failure.
    void requestDidLoad(const platform::Json& result);
    void requestDidFail(const platform::Error& error);

    // --- the client's session reports while the composer logs in
    void socialNetworkDidLogin();
    void socialNetworkDidNotLogin(bool cancelled);
    void socialNetworkDidLogoutOrInvalidate();
    void socialNetworkDidExtendToken();

    // --- editing
    void textViewDidChange();
    void textViewDidBeginOrEndEditing();

    // The "link" of a status: the first web address in the text (up to a blank or a line end),
    // encoded for the request; none without one.
    static std::optional<std::string> statusLink(const std::string& text);

protected:
    TesmoraFacebookViewController(std::shared_ptr<FacebookSessionHost> host, bool iPad);

private:
    class Relay;

    // Starts a graph request of a kind: the overlay shows, the indicator runs, both buttons go off.
    void startRequest(int kind, const std::string& path, std::vector<std::pair<std::string, std::string>> params,
                      const std::string& method,
                      std::optional<platform::services::SocialNetworkClient::GraphFile> file = std::nullopt);
    // The login is over: the application's session delegate again, the login flag off.
    void endLogin();
    // The composer usable again after a chain that cannot go on, with the "Error" alert.
    void failWithAlert();
    void setNetworkActivity(bool on);

    std::shared_ptr<FacebookSessionHost> host_;
    std::shared_ptr<platform::services::SocialNetworkClient> facebook_;
    std::shared_ptr<Relay> relay_;
    std::shared_ptr<platform::net::Transfer> request_;
    std::string message_;
    std::string facebookAlbumId_;
    int facebookRequestType_ = kAlbumList;
    int facebookRequestTypeAfterAuth_ = kAlbumList;
    // A login was forced since the user last tapped Send: a refused token after it ends the
    // chain instead of asking again.
    bool forcedLogin_ = false;
    bool loggingIn_ = false;
};

class TesmoraFacebookViewController_iPhone : public TesmoraFacebookViewController {
public:
    explicit TesmoraFacebookViewController_iPhone(std::shared_ptr<FacebookSessionHost> host)
        : TesmoraFacebookViewController(std::move(host), false) {}
    std::string className() const override { return "TesmoraFacebookViewController_iPhone"; }
};

class TesmoraFacebookViewController_iPad : public TesmoraFacebookViewController {
public:
    explicit TesmoraFacebookViewController_iPad(std::shared_ptr<FacebookSessionHost> host)
        : TesmoraFacebookViewController(std::move(host), true) {}
    std::string className() const override { return "TesmoraFacebookViewController_iPad"; }
};

}  // namespace tesmora
