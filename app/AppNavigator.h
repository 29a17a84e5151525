#pragma once
// The application's Navigator: made and owned by the application delegate, handed to every
// screen it makes. On the phone results are pushed on the asking tab's stack and the browser,
// composers and generator are presented on the tab screen; on the tablet the browser is a form
// sheet and detail screens are made for the tablet.
#include <functional>
#include <map>
#include <memory>

#include "core/Navigator.h"
#include "core/ScanRequest.h"

namespace tesmora {

class TesmoraAppDelegate;
class PhoneCodeDetailPresenter;
class CodeDetailServices;
class BrowserSharingServices;
class SharingComposers;
class AppUploadService;

class AppNavigator : public Navigator, public std::enable_shared_from_this<AppNavigator> {
public:
    // `delegate` owns this navigator; it detaches itself when it goes.
    AppNavigator(TesmoraAppDelegate* delegate, bool tablet);
    ~AppNavigator() override;
    void detach() { delegate_ = nullptr; }

    void showParseResult(PresentingScreen& from, const ParseResult& result, const DetailOptions& options) override;
    void showBrowser(PresentingScreen& from, const BrowserRequest& request) override;
    void showGenerator(PresentingScreen& from, const std::string& code) override;
    std::shared_ptr<platform::ui::ViewController> qrCodeSettingsScreen(bool showDoneButton,
                                                                       std::function<void()> didEnd) override;
    std::shared_ptr<platform::ui::ViewController> colorChoiceScreen(ColorChoiceRequest request) override;
    std::shared_ptr<platform::ui::ViewController> settingsScreen() override;
    std::shared_ptr<platform::ui::ViewController> infoScreen(std::weak_ptr<InfoScreenHost> host) override;

    // The settings' login buttons reach the outside-service clients through these: each clears
    // the stored login of its service. Until one is installed, its button says that the service
    // is not set up.
    bool clearSavedLogin(SavedLogin login) override;
    void setSavedLoginClearer(SavedLogin login, std::function<void()> clear);
    // The delegate's review page, social-network page and micro-blogging profile.
    void reviewOnAppStore() override;
    void goToFacebook() override;
    void goToTwitter() override;

    // Until the tablet's main screen exists: the code is parsed for the tablet, its stored kind
    // label and summary are brought up to date, and the stand-in main screen shows the result.
    void showStoredCodeOnMainScreen(const std::shared_ptr<Code>& code) override;
    void switchToHistoryTab() override;
    std::shared_ptr<platform::ui::TabBar> tabBar() const override;
    std::shared_ptr<platform::ui::Label> activityLabel() const override;
    std::shared_ptr<platform::ui::ActivityIndicatorView> activityIndicator() const override;
    ScanRequest& scanRequest() override;
    bool externalAppWillAuthorize() const override;
    bool scanViewShouldDisplayScanner() const override;
    CodeStore& codeStore() override;
    // An upload service over the delegate's cloud-storage session and upload slots (none while
    // the cloud storage is not set up); the generator gets one too.
    std::shared_ptr<CloudUpload> cloudUpload() override;
    // The same for a generator screen (the phone's generator gets it in showGenerator; the
    // tablet's generator pane is given one by whoever makes it).
    std::shared_ptr<AppUploadService> makeUploadService() const;

    // The outside services the detail screens use (by default made from the service settings).
    void setDetailServices(std::shared_ptr<CodeDetailServices> services) { detailServices_ = std::move(services); }
    // The link shortener and composers of the in-app browsers (none set up until their clients
    // exist: BrowserSharingServices says what they need).
    void setBrowserSharing(std::shared_ptr<BrowserSharingServices> sharing);
    // The Facebook and tweet composers of every screen that shares: the detail screens' services
    // get them, the browsers get them with the link shortener, the generator asks sharingComposer.
    void setSharingComposers(std::shared_ptr<SharingComposers> composers);
    const std::shared_ptr<SharingComposers>& sharingComposers() const { return composers_; }
    std::shared_ptr<platform::ui::ViewController> sharingComposer(SharingService service, const std::string& text,
                                                                  const std::shared_ptr<platform::Image>& picture,
                                                                  bool iPad) override;

    // The presenter that answers the detail screen and the browser for a screen (one per screen,
    // made on first use, dropped when the screen goes).
    std::shared_ptr<PhoneCodeDetailPresenter> presenterFor(PresentingScreen& from);

private:
    // This navigator as the screens it makes hold it (not owning when nothing shares it).
    std::shared_ptr<Navigator> self();

    TesmoraAppDelegate* delegate_;
    bool tablet_;
    std::shared_ptr<CodeDetailServices> detailServices_;
    std::shared_ptr<BrowserSharingServices> browserSharing_;
    std::shared_ptr<SharingComposers> composers_;
    std::map<const PresentingScreen*, std::shared_ptr<PhoneCodeDetailPresenter>> presenters_;
    std::map<SavedLogin, std::function<void()>> loginClearers_;
    ScanRequest orphanRequest_;               // used once the delegate is gone
    std::unique_ptr<CodeStore> orphanStore_;  // likewise
};

}  // namespace tesmora
