/*
 * Implements the half of the navigator that both devices share. It pushes parse results on the
 * asking screen's navigation stack, builds the generator's settings and colour screens, and
 * forwards application requests through a raw delegate pointer that detach() clears. A map holds
 * one presenter per presenting screen, keyed by the screen's address. Composers set here fan out
 * to the detail services and, wrapped as browser sharing, to every presenter, both existing and
 * later ones. Without a delegate, the scan request and the code store fall back to objects owned
 * here.
 */
#include "app/AppNavigator.h"

#include "app/PhoneCodeDetailPresenter.h"
#include "app/TesmoraAppDelegate.h"
#include "app/TesmoraAppDelegateUploads.h"
#include "core/CodeStore.h"
#include "core/ResultScreens.h"
#include "creation/ColorPickerViewController_iPad.h"
#include "creation/ColorPickerViewController_iPhone.h"
#include "detail/CodeDetailServices.h"
#include "detail/CodeDetailViewController.h"
#include "detail/SharingComposers.h"
#include "platform/foundation/Localization.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"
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
    // The generator's answer to Done. When it is empty, settingsViewControllerDidEnd does nothing,
    // because an empty std::function tests false.
    std::function<void()> didEnd_;
};

}  // namespace

// The detail screens use the outside services the service settings name (each says it is not
// set up while its settings are empty).
AppNavigator::AppNavigator(TesmoraAppDelegate* delegate)
    : delegate_(delegate), detailServices_(std::make_shared<CodeDetailServices>()) {}

// Defined here, where CodeStore is a complete type, because the orphanStore_ unique_ptr needs that
// type to delete it.
AppNavigator::~AppNavigator() = default;

// If a shared_ptr owns this navigator, the result shares that ownership. Otherwise it is an
// aliasing pointer with no control block: it points here but owns nothing, so the screens holding
// it must not outlive the navigator.
std::shared_ptr<Navigator> AppNavigator::self() {
    if (auto shared = weak_from_this().lock()) return shared;
    return std::shared_ptr<Navigator>(std::shared_ptr<Navigator>(), this);
}

std::shared_ptr<PhoneCodeDetailPresenter> AppNavigator::presenterFor(PresentingScreen& from) {
    // Presenters of screens that are gone are dropped first, so a new screen at the same address
    // never inherits an old one's.
    for (auto it = presenters_.begin(); it != presenters_.end();) {
        // screen() locks the weak pointer, so an expired screen reads as null. erase returns the
        // next iterator, which keeps the loop valid while entries are removed.
        if (!it->second->screen())
            it = presenters_.erase(it);
        else
            ++it;
    }
    // operator[] inserts an empty slot on the first lookup for a screen.
    auto& presenter = presenters_[&from];
    if (!presenter) {
        auto controller = from.presentingViewController();
        if (!controller) {
            // The empty slot is removed again when the screen has no view controller. A null
            // presenter left in the map would be dereferenced by setBrowserSharing's loop.
            presenters_.erase(&from);
            return nullptr;
        }
        // The screen is its view controller, so the controller's ownership keeps it.
        std::weak_ptr<PresentingScreen> screen = std::shared_ptr<PresentingScreen>(controller, &from);
        // The opener calls the virtual showGenerator, so a device subclass decides how the
        // generator appears.
        presenter = std::make_shared<PhoneCodeDetailPresenter>(
            screen, [this](PresentingScreen& s, const std::string& code) { showGenerator(s, code); });
        // A presenter made now takes the current services; later changes reach it through
        // setBrowserSharing.
        presenter->setBrowserSharing(browserSharing_);
    }
    return presenter;
}

// Returns null and pushes nothing when the screen has no view controller, that controller has no
// navigation controller, or no presenter can be made.
std::shared_ptr<ui::ViewController> AppNavigator::showParseResult(PresentingScreen& from, const ParseResult& result,
                                                                  const DetailOptions& options) {
    auto controller = from.presentingViewController();
    if (!controller) return nullptr;
    auto nav = controller->navigationController();
    if (!nav) return nullptr;
    auto presenter = presenterFor(from);
    if (!presenter) return nullptr;
    std::shared_ptr<ui::ViewController> screen;
    // Only the code, contact and event alternatives produce a screen. Any other alternative leaves
    // screen null, so nothing is pushed and null is returned.
    if (const auto* code = std::get_if<CodeParseResult>(&result)) {
        screen = CodeDetailViewController::forResult(*code, presenter, detailServices_, false, options.noScanAndGo);
    } else if (const auto* contact = std::get_if<ContactParseResult>(&result)) {
        // The contact screen's delegate is the presenter's relay, so the presenter handles the
        // contact screen's answers. The event screen gets no delegate from here.
        screen = makeContactResultScreen(*contact, presenter->personScreenDelegate(), options.contactActionsAllowed);
    } else if (const auto* event = std::get_if<EventParseResult>(&result)) {
        screen = makeEventResultScreen(*event, false);
    }
    if (screen) nav->pushViewController(screen, true);
    return screen;
}

std::shared_ptr<ui::ViewController> AppNavigator::qrCodeSettingsScreen(bool showDoneButton,
                                                                       std::function<void()> didEnd) {
    // The screen holds self(), which does not own this navigator when nothing shares it.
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

void AppNavigator::setBrowserSharing(std::shared_ptr<BrowserSharingServices> sharing) {
    browserSharing_ = std::move(sharing);
    // Presenters made before share the new services too.
    for (auto& [screen, presenter] : presenters_) presenter->setBrowserSharing(browserSharing_);
}

void AppNavigator::setSharingComposers(std::shared_ptr<SharingComposers> composers) {
    composers_ = std::move(composers);
    // detailServices_ is null only after setDetailServices(nullptr). In that case only the
    // browsers receive the composers.
    if (detailServices_) detailServices_->setComposers(composers_);
    // Clearing the composers also clears the browser sharing of every presenter.
    setBrowserSharing(composers_ ? std::make_shared<ComposerBrowserSharing>(composers_) : nullptr);
}

std::shared_ptr<ui::ViewController> AppNavigator::sharingComposer(SharingService service, const std::string& text,
                                                                  const std::shared_ptr<platform::Image>& picture,
                                                                  bool iPad) {
    // Null until composers are set. Any service other than Facebook gets the tweet composer.
    if (!composers_) return nullptr;
    return service == SharingService::Facebook ? composers_->facebookComposer(text, picture, iPad)
                                               : composers_->tweetComposer(text, picture, iPad);
}

// Returns false both when no clearer was installed and when an empty function was installed. It
// returns true only after running the clearer.
bool AppNavigator::clearSavedLogin(SavedLogin login) {
    auto it = loginClearers_.find(login);
    if (it == loginClearers_.end() || !it->second) return false;
    it->second();
    return true;
}

void AppNavigator::setSavedLoginClearer(SavedLogin login, std::function<void()> clear) {
    // A later call replaces the earlier clearer for the same login. Installing an empty function
    // makes clearSavedLogin return false again.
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

ScanRequest& AppNavigator::scanRequest() {
    // Callers always get a reference: after detach it is this navigator's own request.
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
    // The fallback store is made on first need and then kept, so repeated calls after detach see
    // the same store.
    if (!orphanStore_) orphanStore_ = std::make_unique<CodeStore>();
    return *orphanStore_;
}

std::shared_ptr<CloudUpload> AppNavigator::cloudUpload() {
    if (!delegate_) return nullptr;
    const auto& session = delegate_->cloudStorageSession();
    // Null when the delegate, its session or the session's setup is missing. Otherwise each call
    // makes a new upload service holding a weak pointer to the delegate.
    if (!session || !session->isSetUp()) return nullptr;
    return std::make_shared<AppUploadService>(delegate_->weak_from_this());
}

}  // namespace tesmora
