#include "app/AppNavigator.h"

#include "app/PhoneCodeDetailPresenter.h"
#include "app/Placeholders.h"
#include "app/TesmoraAppDelegateUploads.h"
#include "app/TesmoraAppDelegate_iPad.h"
#include "app/TesmoraAppDelegate_iPhone.h"
#include "core/CodeHistory.h"
#include "core/CodeStore.h"
#include "creation/CodeGeneratorViewController_iPhone.h"
#include "creation/ColorPickerViewController_iPad.h"
#include "creation/ColorPickerViewController_iPhone.h"
#include "detail/CodeDetailServices.h"
#include "detail/CodeDetailViewController.h"
#include "detail/SharingComposers.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Controls.h"
#include "settings/InfoViewController_iPad.h"
#include "settings/SettingsViewController.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

namespace {

// The generator's QR code settings: the "Qrcode" settings, whose Done is answered by the
// generator's callback (the screen is its own delegate).
class QRCodeSettingsViewController : public SettingsViewController, public SettingsViewControllerDelegate {
public:
    QRCodeSettingsViewController(std::shared_ptr<Navigator> navigator, std::function<void()> didEnd)
        : SettingsViewController(std::move(navigator)), didEnd_(std::move(didEnd)) {}
    void settingsViewControllerDidEnd(SettingsViewController&) override {
        // The answer may close and release the screen: it runs from a copy.
        if (auto didEnd = didEnd_) didEnd();
    }

private:
    std::function<void()> didEnd_;
};

}  // namespace

// The detail screens use the outside services the service settings name (each says it is not
// set up while its settings are empty).
AppNavigator::AppNavigator(TesmoraAppDelegate* delegate, bool tablet)
    : delegate_(delegate), tablet_(tablet), detailServices_(std::make_shared<CodeDetailServices>()) {}

AppNavigator::~AppNavigator() = default;

std::shared_ptr<Navigator> AppNavigator::self() {
    if (auto shared = weak_from_this().lock()) return shared;
    return std::shared_ptr<Navigator>(std::shared_ptr<Navigator>(), this);
}

std::shared_ptr<PhoneCodeDetailPresenter> AppNavigator::presenterFor(PresentingScreen& from) {
    // Presenters of screens that are gone are dropped first, so a new screen at the same address
    // never inherits an old one's.
    for (auto it = presenters_.begin(); it != presenters_.end();) {
        if (!it->second->screen())
            it = presenters_.erase(it);
        else
            ++it;
    }
    auto& presenter = presenters_[&from];
    if (!presenter) {
        auto controller = from.presentingViewController();
        if (!controller) {
            presenters_.erase(&from);
            return nullptr;
        }
        // The screen is its view controller, so the controller's ownership keeps it.
        std::weak_ptr<PresentingScreen> screen = std::shared_ptr<PresentingScreen>(controller, &from);
        presenter = std::make_shared<PhoneCodeDetailPresenter>(
            screen, [this](PresentingScreen& s, const std::string& code) { showGenerator(s, code); });
        presenter->setTablet(tablet_);
        presenter->setBrowserSharing(browserSharing_);
    }
    return presenter;
}

void AppNavigator::showParseResult(PresentingScreen& from, const ParseResult& result, const DetailOptions& options) {
    auto controller = from.presentingViewController();
    if (!controller) return;
    auto nav = controller->navigationController();
    if (!nav) return;
    auto presenter = presenterFor(from);
    if (!presenter) return;
    std::shared_ptr<ui::ViewController> screen;
    if (const auto* code = std::get_if<CodeParseResult>(&result)) {
        auto detail = std::make_shared<CodeDetailViewController>();
        detail->setDelegate(presenter);
        detail->setServices(detailServices_);
        detail->setIsIPad(tablet_);
        detail->setNoScanAndGo(options.noScanAndGo);
        detail->setCodeParseResult(*code);
        detail->setTitle(L(kindLabelOf(result)));
        screen = detail;
    } else if (const auto* contact = std::get_if<ContactParseResult>(&result)) {
        auto person = std::make_shared<platform::people::UnknownPersonViewController>();
        person->setUnknownPersonViewDelegate(presenter->personScreenDelegate());
        person->setDisplayedPerson(contact->contact);
        person->setAllowsAddingToAddressBook(options.contactActionsAllowed);
        person->setAllowsActions(options.contactActionsAllowed);
        person->setTitle(contact->codeSummary);
        screen = person;
    } else if (const auto* event = std::get_if<EventParseResult>(&result)) {
        auto eventScreen = std::make_shared<platform::people::EventViewController>();
        eventScreen->setEventStore(event->eventStore);
        eventScreen->setEvent(event->event);
        eventScreen->setAllowsEditing(false);
        screen = eventScreen;
    }
    if (screen) nav->pushViewController(screen, true);
}

void AppNavigator::showBrowser(PresentingScreen& from, const BrowserRequest& request) {
    if (auto presenter = presenterFor(from)) presenter->presentBrowser(request);
}

void AppNavigator::showGenerator(PresentingScreen& from, const std::string& code) {
    auto controller = from.presentingViewController();
    if (!controller) return;
    auto generator = std::make_shared<CodeGeneratorViewController_iPhone>(self());
    generator->setCode(code);
    generator->setUploadService(makeUploadService());
    auto shown = controller->presentModalViewController(generator, true);
    if (!shown) platform::log("navigator: cannot show the generator: " + shown.message);
}

std::shared_ptr<ui::ViewController> AppNavigator::qrCodeSettingsScreen(bool showDoneButton,
                                                                       std::function<void()> didEnd) {
    auto screen = std::make_shared<QRCodeSettingsViewController>(self(), std::move(didEnd));
    screen->setFile(SettingsViewController::kQRCodeSchema);
    screen->setQrSettings(true);
    screen->setTitle(L("QR Code Settings"));
    screen->setShowDoneButton(showDoneButton);
    // Only the phone's generator (with Done) is told of the end; the tablet's pop-over is sized
    // to the rows.
    if (showDoneButton)
        screen->setDelegate(std::static_pointer_cast<SettingsViewControllerDelegate>(screen));
    else
        screen->setContentSizeForViewInPopover(screen->tesmoraContentSizeForViewInPopover());
    return screen;
}

std::shared_ptr<ui::ViewController> AppNavigator::settingsScreen() {
    auto nav = ui::NavigationController::withRoot(std::make_shared<SettingsViewController>(self()));
    nav->setContentSizeForViewInPopover({320, 613});
    return nav;
}

std::shared_ptr<ui::ViewController> AppNavigator::infoScreen(std::weak_ptr<InfoScreenHost> host) {
    auto info = std::make_shared<InfoViewController_iPad>(self());
    info->setDelegate(std::move(host));
    info->setContentSizeForViewInPopover({400, 613});
    return info;
}

void AppNavigator::setBrowserSharing(std::shared_ptr<BrowserSharingServices> sharing) {
    browserSharing_ = std::move(sharing);
    // Presenters made before share the new services too.
    for (auto& [screen, presenter] : presenters_) presenter->setBrowserSharing(browserSharing_);
}

void AppNavigator::setSharingComposers(std::shared_ptr<SharingComposers> composers) {
    composers_ = std::move(composers);
    if (detailServices_) detailServices_->setComposers(composers_);
    setBrowserSharing(composers_ ? std::make_shared<ComposerBrowserSharing>(composers_) : nullptr);
}

std::shared_ptr<ui::ViewController> AppNavigator::sharingComposer(SharingService service, const std::string& text,
                                                                  const std::shared_ptr<platform::Image>& picture,
                                                                  bool iPad) {
    if (!composers_) return nullptr;
    return service == SharingService::Facebook ? composers_->facebookComposer(text, picture, iPad)
                                               : composers_->tweetComposer(text, picture, iPad);
}

bool AppNavigator::clearSavedLogin(SavedLogin login) {
    auto it = loginClearers_.find(login);
    if (it == loginClearers_.end() || !it->second) return false;
    it->second();
    return true;
}

void AppNavigator::setSavedLoginClearer(SavedLogin login, std::function<void()> clear) {
    loginClearers_[login] = std::move(clear);
}

void AppNavigator::reviewOnAppStore() {
    if (delegate_) delegate_->reviewOnAppStore(true);
}

void AppNavigator::goToFacebook() {
    if (delegate_) delegate_->goToFacebook();
}

void AppNavigator::goToTwitter() {
    if (delegate_) delegate_->goToTwitter();
}

std::shared_ptr<ui::ViewController> AppNavigator::colorChoiceScreen(ColorChoiceRequest request) {
    // The phone's colour screen brings its own navigation stack; the tablet's goes into the
    // generator's pop-over stack.
    if (request.isIPad) return std::make_shared<ColorPickerViewController_iPad>(std::move(request));
    return std::make_shared<ColorPickerViewController_iPhone>(std::move(request));
}

void AppNavigator::showStoredCodeOnMainScreen(const std::shared_ptr<Code>& code) {
    if (!tablet_ || !code) return;
    // The tablet parses for its preview (the generator pane opens with every result).
    const ParseResult result = CodeParser().initParseCode(code->rawData().value_or(""), true);
    if (CodeHistory::refreshStoredCode(*code, result)) {
        auto context = codeStore().managedObjectContext();
        if (context && context->hasChanges()) {
            auto saved = context->save();  // a failed save is not reported here
            if (!saved) platform::log("navigator: the refreshed code was not saved: " + saved.error().message);
        }
    }
    auto* tablet = dynamic_cast<TesmoraAppDelegate_iPad*>(delegate_);
    if (!tablet) return;
    if (auto standIn = std::dynamic_pointer_cast<TabletMainPlaceholderViewController>(tablet->detailViewController()))
        standIn->showParseResult(result);
}

void AppNavigator::switchToHistoryTab() {
    if (!delegate_) return;
    if (auto tabs = delegate_->tabBarController()) tabs->setSelectedIndex(TesmoraAppDelegate_iPhone::kHistoryTab);
}

std::shared_ptr<ui::TabBar> AppNavigator::tabBar() const {
    if (!delegate_) return nullptr;
    auto tabs = delegate_->tabBarController();
    return tabs ? tabs->tabBar() : nullptr;
}

std::shared_ptr<ui::Label> AppNavigator::activityLabel() const {
    return delegate_ ? delegate_->activityLabel() : nullptr;
}

std::shared_ptr<ui::ActivityIndicatorView> AppNavigator::activityIndicator() const {
    return delegate_ ? delegate_->activityIndicator() : nullptr;
}

ScanRequest& AppNavigator::scanRequest() {
    return delegate_ ? delegate_->scanRequest() : orphanRequest_;
}

bool AppNavigator::externalAppWillAuthorize() const {
    return delegate_ && delegate_->externalAppWillAuthorize();
}

bool AppNavigator::scanViewShouldDisplayScanner() const {
    return delegate_ && delegate_->scanViewShouldDisplayScanner();
}

CodeStore& AppNavigator::codeStore() {
    if (delegate_) return delegate_->codeStore();
    if (!orphanStore_) orphanStore_ = std::make_unique<CodeStore>();
    return *orphanStore_;
}

std::shared_ptr<AppUploadService> AppNavigator::makeUploadService() const {
    if (!delegate_) return nullptr;
    const auto& session = delegate_->cloudStorageSession();
    if (!session || !session->isSetUp()) return nullptr;
    return std::make_shared<AppUploadService>(delegate_->weak_from_this());
}

std::shared_ptr<CloudUpload> AppNavigator::cloudUpload() {
    return makeUploadService();
}

}  // namespace tesmora
