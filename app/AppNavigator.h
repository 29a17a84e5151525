#pragma once
// The application's Navigator: made and owned by the application delegate, handed to every
// screen it makes. AppNavigator is what the two devices share (results pushed on the asking
// screen's stack, the generator's settings and colour screens, the settings' buttons, the
// application's state and the outside services); PhoneNavigator and TabletNavigator add what
// differs.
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

class AppNavigator : public Navigator, public std::enable_shared_from_this<AppNavigator> {
public:
    ~AppNavigator() override;
    // `delegate` owns this navigator; it detaches itself when it goes.
    void detach() { delegate_ = nullptr; }

    // The result on the asking screen's stack, a phone's tab screen (the tablet's results go to its
    // main screen's panes instead); requests of the detail screen and the contact card go to the
    // screen's presenter.
    std::shared_ptr<platform::ui::ViewController> showParseResult(PresentingScreen& from, const ParseResult& result,
                                                                  const DetailOptions& options) override;
    std::shared_ptr<platform::ui::ViewController> qrCodeSettingsScreen(bool showDoneButton,
                                                                       std::function<void()> didEnd) override;
    std::shared_ptr<platform::ui::ViewController> colorChoiceScreen(ColorChoiceRequest request) override;

    // The settings' login buttons reach the outside-service clients through these: each clears
    // the stored login of its service. Until one is installed, its button says that the service
    // is not set up.
    bool clearSavedLogin(SavedLogin login) override;
    void setSavedLoginClearer(SavedLogin login, std::function<void()> clear);
    // The delegate's review page, social-network page and micro-blogging profile.
    void reviewOnAppStore() override;
    void goToFacebook() override;
    void goToTwitter() override;

    ScanRequest& scanRequest() override;
    bool externalAppWillAuthorize() const override;
    bool scanViewShouldDisplayScanner() const override;
    CodeStore& codeStore() override;
    // An upload service over the delegate's cloud-storage session and upload slots (none while
    // the cloud storage is not set up): the history's export and the generators use it.
    std::shared_ptr<CloudUpload> cloudUpload() override;

    // The outside services the detail screens use (by default made from the service settings).
    void setDetailServices(std::shared_ptr<CodeDetailServices> services) { detailServices_ = std::move(services); }
    const std::shared_ptr<CodeDetailServices>& detailServices() const { return detailServices_; }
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

    // The presenter that answers the detail screen and the browser for a phone's tab screen (one
    // per screen, made on first use, dropped when the screen goes).
    std::shared_ptr<PhoneCodeDetailPresenter> presenterFor(PresentingScreen& from);

protected:
    explicit AppNavigator(TesmoraAppDelegate* delegate);

    // This navigator as the screens it makes hold it (not owning when nothing shares it).
    std::shared_ptr<Navigator> self();
    TesmoraAppDelegate* delegate() const { return delegate_; }
    const std::shared_ptr<BrowserSharingServices>& browserSharing() const { return browserSharing_; }

private:
    TesmoraAppDelegate* delegate_;
    std::shared_ptr<CodeDetailServices> detailServices_;
    std::shared_ptr<BrowserSharingServices> browserSharing_;
    std::shared_ptr<SharingComposers> composers_;
    std::map<const PresentingScreen*, std::shared_ptr<PhoneCodeDetailPresenter>> presenters_;
    std::map<SavedLogin, std::function<void()>> loginClearers_;
    ScanRequest orphanRequest_;               // used once the delegate is gone
    std::unique_ptr<CodeStore> orphanStore_;  // likewise
};

}  // namespace tesmora
