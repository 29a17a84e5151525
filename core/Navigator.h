#pragma once
// What a screen asks of its surroundings. A screen is handed its Navigator when it is made; it
// never looks the application up. The application (app/) implements it, one navigator for each
// device over a shared base, and is the one place that names every concrete screen; tests hand
// in a recording one.
//
// Screens that others are shown over implement PresentingScreen: the navigator presents modal
// screens on it, pushes results on its navigation stack, and answers the detail screen and the
// in-app browser on its behalf.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "parsing/CodeParser.h"
#include "parsing/CodeTypes.h"
#include "platform/foundation/Color.h"

namespace platform {
class Image;
}
namespace platform::ui {
class ViewController;
class Label;
class ActivityIndicatorView;
class TabBar;
class MailComposeViewControllerDelegate;
}  // namespace platform::ui

namespace tesmora {

class Code;
class CodeStore;
class CloudUpload;
struct ScanRequest;

// A screen that the navigator shows others over.
class PresentingScreen {
public:
    virtual ~PresentingScreen() = default;
    // The screen itself: modal screens are presented on it, results pushed on its navigation stack.
    virtual std::shared_ptr<platform::ui::ViewController> presentingViewController() = 0;
    // The screen's flag that a modal screen it closes on entering the background is shown.
    virtual void setDisplayingModalView(bool displaying) = 0;
    // The text decrypted from an "ENC:" code, after the detail screen that decrypted it was popped.
    virtual void parseDecryptedText(const std::string& text) = 0;
    // The canonical text of the result the screen shows last; the generator draws it.
    virtual std::string codeForGenerator() const = 0;
};

// The tablet's main screen as the host of its information screen: the information screen has it
// present the feedback mail (as the composer's delegate, which dismisses it) and the browser,
// and then closes its pop-over with infoTapped. (The host is a presenting screen through
// presentingScreen(), not by inheritance, so that a screen that is one already can be a host.)
class InfoScreenHost {
public:
    virtual ~InfoScreenHost() = default;
    // The screen the mail and the browser are presented on.
    virtual PresentingScreen& presentingScreen() = 0;
    // Closes the information pop-over (opens it when it is closed).
    virtual void infoTapped() = 0;
    virtual std::shared_ptr<platform::ui::MailComposeViewControllerDelegate> infoMailComposeDelegate() = 0;
};

// The stored logins of the outside services that the settings can clear.
enum class SavedLogin { Twitter, Facebook };

// The services a composer posts to.
enum class SharingService { Facebook, Twitter };

// What the in-app browser is given: type 1 shows a map of the values, type 2 loads the third
// value, any other the first; the titles of its action sheet (none: the action button does
// nothing).
struct BrowserRequest {
    CodeContentType codeType = CodeContentType::URL;
    std::vector<std::string> codeValues;
    std::optional<std::vector<std::string>> codeActionSheet;
};

// What the colour choice screen of the generator is given: the colours it starts from and where
// its answer goes. Done hands over the chosen colours, Cancel calls `cancelled`; the screen does
// not close itself (the generator closes it in both cases).
struct ColorChoiceRequest {
    platform::Color foreground = platform::Color::black();
    platform::Color background = platform::Color::white();
    bool isIPad = false;
    std::function<void(const platform::Color& foreground, const platform::Color& background)> done;
    std::function<void()> cancelled;
};

// How a detail screen is set up besides its parse result.
struct DetailOptions {
    // The screen does not open the browser by itself for scan-and-go (a code just created).
    bool noScanAndGo = false;
    // A contact card can be added to the address book and its fields' actions run (not while a
    // card is previewed before it is created).
    bool contactActionsAllowed = true;
};

// Every operation but the two that hand out the application's state has a body that does
// nothing (or answers none), so a navigator for a test or a bench writes only what it uses.
class Navigator {
public:
    virtual ~Navigator() = default;

    // --- screens over a presenting screen
    // The result on the screen's navigation stack: the detail screen of a code (its requests are
    // answered on behalf of `from`), the contact card or the event screen. Answers the screen it
    // pushed (none when it showed nothing).
    virtual std::shared_ptr<platform::ui::ViewController> showParseResult(PresentingScreen& /*from*/,
                                                                          const ParseResult& /*result*/,
                                                                          const DetailOptions& /*options*/ = {}) {
        return nullptr;
    }
    // The in-app browser (or map), presented on the screen (on the tablet, on the main screen).
    virtual void showBrowser(PresentingScreen& /*from*/, const BrowserRequest& /*request*/) {}
    // The QR code generator for a text, presented on the screen (nothing on the tablet, whose
    // generator is a pane of the main screen).
    virtual void showGenerator(PresentingScreen& /*from*/, const std::string& /*code*/) {}

    // --- screens of other folders that the generator shows over itself (it presents them: modally
    // on the phone, in pop-overs on the tablet)
    // The QR code settings screen (the "Qrcode" settings). With `showDoneButton` it has a Done
    // button that stores the settings and calls `didEnd`; it never closes itself.
    virtual std::shared_ptr<platform::ui::ViewController> qrCodeSettingsScreen(bool /*showDoneButton*/,
                                                                               std::function<void()> /*didEnd*/) {
        return nullptr;
    }
    // The colour choice screen for the code's foreground and background.
    virtual std::shared_ptr<platform::ui::ViewController> colorChoiceScreen(ColorChoiceRequest /*request*/) {
        return nullptr;
    }

    // --- screens of the settings folder that the tablet's main screen shows in its pop-overs
    // The settings screen with the main settings, at the root of a navigation stack.
    virtual std::shared_ptr<platform::ui::ViewController> settingsScreen() { return nullptr; }
    // The tablet's information screen for a host (held weakly).
    virtual std::shared_ptr<platform::ui::ViewController> infoScreen(std::weak_ptr<InfoScreenHost> /*host*/) {
        return nullptr;
    }

    // --- what the settings' buttons and the help page's links ask for
    // Forgets the stored login of a service (the next use asks for it again); false when the
    // service's client is not set up, and nothing was done.
    virtual bool clearSavedLogin(SavedLogin /*login*/) { return false; }
    // Records that the review was done and opens the application's review page outside.
    virtual void reviewOnAppStore() {}
    // The product's page on the social network / the maker's micro-blogging profile.
    virtual void goToFacebook() {}
    virtual void goToTwitter() {}

    // --- the tablet's main screen
    // A stored code chosen in the tablet's history list goes to the main screen's one parse
    // operation (as a scanned code, not in batch mode), which parses it, brings its stored kind
    // label and summary up to date and shows it in its panes (nothing on the phone).
    virtual void showStoredCodeOnMainScreen(const std::shared_ptr<Code>& /*code*/) {}

    // --- the phone's chrome
    // The phone's History tab is selected (nothing on the tablet).
    virtual void switchToHistoryTab() {}
    // The phone's tab bar, for action sheets shown from it (none on the tablet).
    virtual std::shared_ptr<platform::ui::TabBar> tabBar() const { return nullptr; }
    // The start-up overlay of the camera scanner (none where the device has none).
    virtual std::shared_ptr<platform::ui::Label> activityLabel() const { return nullptr; }
    virtual std::shared_ptr<platform::ui::ActivityIndicatorView> activityIndicator() const { return nullptr; }

    // --- the application's state
    // The pending scan request of another program.
    virtual ScanRequest& scanRequest() = 0;
    // The store of codes.
    virtual CodeStore& codeStore() = 0;
    // A social-network or cloud-storage login is under way in another program.
    virtual bool externalAppWillAuthorize() const { return false; }
    // The launch asked the Scan screen to open the camera scanner.
    virtual bool scanViewShouldDisplayScanner() const { return false; }

    // --- the outside services
    // The cloud storage's uploads for the asking screen (a new object each time; the screen keeps
    // it while it uploads). None while the cloud storage is not set up.
    virtual std::shared_ptr<CloudUpload> cloudUpload() { return nullptr; }
    // The composer that posts a text (may be empty) and an optional picture to the service,
    // ready for the asking screen to present (on the tablet inside its navigation controller, as
    // a form sheet). None while the service is not set up.
    virtual std::shared_ptr<platform::ui::ViewController> sharingComposer(
        SharingService /*service*/, const std::string& /*text*/, const std::shared_ptr<platform::Image>& /*picture*/,
        bool /*iPad*/) {
        return nullptr;
    }
};

}  // namespace tesmora
