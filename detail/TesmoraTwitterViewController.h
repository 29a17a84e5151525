#pragma once
// The tweet composer: the modal screen that posts one tweet through the micro-blogging client,
// a text its presenter prepared or a picture of a generated code with a text the user types.
// Without a usable stored login it first shows the login form (user name and password; the
// send button reads "Login") and logs in by xAuth; then the tweet form with the counter of the
// characters used (UTF-16 units): black below the orange mark, orange from it on, the text cut
// to the limit (140 and 130 without a picture, 100 and 90 with one) at a character boundary.
// While a request runs the overlay shows and both buttons are disabled; the client's alerts say
// what failed, and the text and picture stay for another try. A successful tweet closes the
// composer; a successful login shows the tweet form.
//
// Presenters make TesmoraTwitterViewController_iPhone (presented modally) or _iPad (wrapped in
// a navigation controller titled "Twitter" that it is given), set the text, the counter text and
// the picture, and present it.
#include <memory>
#include <string>

#include "detail/SharingComposerViewController.h"
#include "platform/services/TesmoraTwitter.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TextInput.h"

namespace tesmora {

class TesmoraTwitterViewController : public SharingComposerViewController {
public:
    static constexpr int kTextStatusLength = 140;
    static constexpr int kTextOrangeLength = 130;
    static constexpr int kPictureStatusLength = 100;
    static constexpr int kPictureOrangeLength = 90;
    static constexpr platform::Color kBarTint{0.416, 0.635, 0.733, 1.0};
    static constexpr platform::Color kCounterOrange{1.0, 0.5, 0.0, 1.0};

    ~TesmoraTwitterViewController() override;

    // --- set by the presenter before presentation
    const std::string& tweetText() const { return tweetText_; }
    void setTweetText(std::string text) { tweetText_ = std::move(text); }
    const std::string& tweetTextCount() const { return tweetTextCount_; }
    void setTweetTextCount(std::string count) { tweetTextCount_ = std::move(count); }

    // --- state and views
    const std::shared_ptr<platform::services::TesmoraTwitter>& tesmoraTwitter() const { return twitter_; }
    bool authDone() const { return authDone_; }
    int maxStatusLength() const { return maxStatusLength_; }
    int orangeStatusLength() const { return orangeStatusLength_; }
    const std::shared_ptr<platform::ui::TextField>& usernameField() const { return usernameField_; }
    const std::shared_ptr<platform::ui::TextField>& passwordField() const { return passwordField_; }
    const std::shared_ptr<platform::ui::Label>& usernameLabel() const { return usernameLabel_; }
    const std::shared_ptr<platform::ui::Label>& passwordLabel() const { return passwordLabel_; }
    const std::shared_ptr<platform::ui::UIPlaceHolderTextView>& tweetTextView() const { return textView(); }
    const std::shared_ptr<platform::ui::Label>& countLabel() const { return countLabel_; }

    void viewDidLoad() override;
    // The form's input takes the focus once the composer is on screen.
    void viewDidAppear(bool animated) override;
    std::string className() const override { return "TesmoraTwitterViewController"; }

    // Shows the login form (true) or the tweet form, fading over 0.3 s when animated.
    void displayTwitterView(bool login, bool animated);
    // Send / Login: both buttons go off; with a login the tweet is sent behind the overlay,
    // without one the credentials go to the client.
    void doneTapped();
    void closeTapped();
    // The application entered the background: with "scan_on_launch" on the composer closes.
    void enteredBackground() override;

    // --- editing (the relay forwards the views' reports)
    // The counter: the send button is on for any text, the colour by the orange mark, the text
    // cut to the limit.
    void textViewDidChange();
    void textViewDidBeginOrEndEditing();
    void textFieldDidEndEditing(platform::ui::TextField& field);

    // --- the client's reports
    void tesmoraTwitterAuthenticationSucceeded();
    void tesmoraTwitterAuthenticationCancelled();
    void tesmoraTwitterResetPasswordField();
    void tesmoraTwitterRequestSucceeded(bool tweeting);
    void tesmoraTwitterRequestFailed(const platform::services::TwitterAlert& alert);

protected:
    // The client is made from the settings and asked for the stored login at once.
    TesmoraTwitterViewController(platform::services::TwitterSettings settings, bool iPad);

private:
    class Relay;

    // The tweet text, or the password when the user name is known, else the user name.
    void focusForm();

    std::shared_ptr<Relay> relay_;
    std::shared_ptr<platform::services::TesmoraTwitter> twitter_;
    std::string tweetText_;
    std::string tweetTextCount_ = "0";
    bool authDone_ = false;
    int maxStatusLength_ = kTextStatusLength;
    int orangeStatusLength_ = kTextOrangeLength;
    std::shared_ptr<platform::ui::TextField> usernameField_, passwordField_;
    std::shared_ptr<platform::ui::Label> usernameLabel_, passwordLabel_, countLabel_;
};

// The phone's composer: upright only, its own bar over its view.
class TesmoraTwitterViewController_iPhone : public TesmoraTwitterViewController {
public:
    explicit TesmoraTwitterViewController_iPhone(platform::services::TwitterSettings settings)
        : TesmoraTwitterViewController(std::move(settings), false) {}
    std::string className() const override { return "TesmoraTwitterViewController_iPhone"; }
};

// The tablet's composer: every orientation, inside the presenter's navigation controller.
class TesmoraTwitterViewController_iPad : public TesmoraTwitterViewController {
public:
    explicit TesmoraTwitterViewController_iPad(platform::services::TwitterSettings settings)
        : TesmoraTwitterViewController(std::move(settings), true) {}
    std::string className() const override { return "TesmoraTwitterViewController_iPad"; }
};

}  // namespace tesmora
