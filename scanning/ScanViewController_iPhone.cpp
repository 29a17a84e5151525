/*
 * The iPhone scan screen offers a scan with the camera or from the photo albums, opens the scanner
 * or an image picker modally, and turns their reports into result screens. A nested Relay object
 * receives the delegate calls of the pickers, the navigation stack, action sheets, and the event
 * and contact screens, and forwards them to this screen until the destructor detaches it. Camera
 * results are stored with setZxingResult and parsed when the screen appears again, or in
 * closeScanner when a result screen covers it. Event and contact results are pushed onto the
 * navigation stack, and action sheets offer follow-up actions chosen through actionSheetAction_.
 * On entering the background, an open scanner is closed with its pending request dropped, and with
 * the scan-on-launch setting the stack is also popped back to this screen.
 */
#include "scanning/ScanViewController_iPhone.h"

#include <filesystem>

#include "core/ResultScreens.h"
#include "parsing/TesmoraCommons.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageFile.h"
#include "platform/ui/BindWeak.h"
#include "platform/ui/Window.h"
#include "scanning/ScanWarningViewController.h"

namespace tesmora {

namespace ui = platform::ui;
namespace people = platform::people;
using platform::L;

namespace {

// Checks whether the image picker can use the camera. The result hides the camera button, picks
// the warning icon for the info button, and stops scan() from opening the scanner.
bool hasCamera() {
    return ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera);
}

}  // namespace

// The system screens' and the navigation stack's reports, forwarded to the screen while it lives.
class ScanViewController_iPhone::Relay : public ui::ImagePickerControllerDelegate,
                                         public ui::NavigationControllerDelegate,
                                         public ui::ActionSheetDelegate,
                                         public people::EventEditViewDelegate,
                                         public people::UnknownPersonViewControllerDelegate {
public:
    // The owner is a raw back pointer. The relay is handed out as a shared delegate and can
    // outlive the screen, so every forward first checks that the owner is still set.
    explicit Relay(ScanViewController_iPhone* owner) : owner_(owner) {}
    // Called from the destructor, so reports arriving after the screen is gone are dropped.
    void detach() { owner_ = nullptr; }

    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                            const ui::ImagePickerMediaInfo& info) override {
        if (owner_) owner_->imagePickerControllerDidFinishPickingMediaWithInfo(picker, info);
    }
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override {
        if (owner_) owner_->imagePickerControllerDidCancel(picker);
    }
    void navigationControllerDidShowViewController(ui::NavigationController& nav,
                                                   const std::shared_ptr<ui::ViewController>& vc,
                                                   bool animated) override {
        if (owner_) owner_->navigationControllerDidShowViewController(nav, vc, animated);
    }
    void actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, int index) override {
        if (owner_) owner_->actionSheetDidDismissWithButtonIndex(sheet, index);
    }
    void eventEditViewControllerDidCompleteWithAction(people::EventEditViewController& controller,
                                                      people::EventEditViewAction action) override {
        if (owner_) owner_->eventEditViewControllerDidCompleteWithAction(controller, action);
    }
    std::optional<people::Calendar> eventEditViewControllerDefaultCalendarForNewEvents(
        people::EventEditViewController& controller) override {
        // Once detached, no default calendar is offered.
        return owner_ ? owner_->eventEditViewControllerDefaultCalendarForNewEvents(controller) : std::nullopt;
    }
    void unknownPersonViewControllerDidResolveToPerson(people::UnknownPersonViewController& vc,
                                                       const std::shared_ptr<people::Person>& person) override {
        if (owner_) owner_->unknownPersonViewControllerDidResolveToPerson(vc, person);
    }
    bool unknownPersonViewControllerShouldPerformDefaultAction(people::UnknownPersonViewController& vc,
                                                               const std::shared_ptr<people::Person>& person,
                                                               const std::string& property, int identifier) override {
        // Once detached, this answers false, so the default action is not performed.
        return owner_ &&
               owner_->unknownPersonViewControllerShouldPerformDefaultAction(vc, person, property, identifier);
    }

private:
    ScanViewController_iPhone* owner_;
};

ScanViewController_iPhone::ScanViewController_iPhone(std::shared_ptr<Navigator> navigator)
    : ScanViewController(std::move(navigator)), relay_(std::make_shared<Relay>(this)) {
    setTitle(L("Scan Code"));
}

ScanViewController_iPhone::~ScanViewController_iPhone() {
    // Detaching first means a picker, sheet or stack that still holds the relay can no longer call
    // into the destroyed screen.
    relay_->detach();
}

void ScanViewController_iPhone::setStatusBarHidden(bool hidden) {
    // The status bar is hidden on the main screen as a whole, not per view. The scanner hides it,
    // and closeScanner and enteredBackground show it again.
    ui::Screen::main().setStatusBarHidden(hidden);
}

// ---------------------------------------------------------------------------------------------
// Screen life

void ScanViewController_iPhone::viewDidLoad() {
    // viewDidAppear consumes this flag once, to decide whether to open the scanner at launch.
    viewDidAppearForFirstTime_ = true;
    ScanViewController::setDisplayingModalView(false);
    setScreenName("Scan - iPhone");
    olderThan42_ = TesmoraCommons::oldSoftware();

    decodeLabel_->setText(L("Processing code. This may take some time..."));

    // The closures capture a weak pointer so the buttons' targets do not keep the screen alive.
    // The cast is needed because weak_from_this yields the base ViewController type.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto scanFrom = [weak](bool camera) {
        return [weak, camera] {
            auto self = std::dynamic_pointer_cast<ScanViewController_iPhone>(weak.lock());
            // Each closure passes its own button, because scan() tells the camera from the album
            // by comparing the sender with scanWithCameraButton_.
            if (self) self->scan(camera ? self->scanWithCameraButton_ : self->scanFromPhotoAlbumsButton_);
        };
    };
    scanWithCameraButton_->addTarget(scanFrom(true), ui::ControlEvent::TouchUpInside);
    scanFromPhotoAlbumsButton_->addTarget(scanFrom(false), ui::ControlEvent::TouchUpInside);

    if (!hasCamera()) {
        // The album button takes the camera button's place.
        scanWithCameraButton_->setHidden(true);
        scanWithCameraLabel_->setHidden(true);
        scanFromPhotoAlbumsButton_->setImage(platform::Image::named("PhotoAlbums_Big"), ui::ControlState::Normal);
        scanFromPhotoAlbumsButton_->setImage(platform::Image::named("PhotoAlbums_Big_Highlighted"),
                                             ui::ControlState::Highlighted);
        scanFromPhotoAlbumsButton_->setFrame({20, 20, 280, 277});
        scanFromPhotoAlbumsLabel_->setFrame({40, 218, 240, 21});
        for (const std::shared_ptr<ui::View>& v :
             std::initializer_list<std::shared_ptr<ui::View>>{moveAndScaleLabel_, moveAndScaleSwitch_}) {
            auto f = v->frame();
            f.origin.y -= 7;
            v->setFrame(f);
        }
    }

    setTitle(L("Scan Code"));
    // The delegate is set again on every appearance (see viewDidAppear), so the relay gets the
    // stack's reports even if the delegate was changed in between.
    if (auto nav = navigationController()) nav->setDelegate(relay_);

    // The base class runs after this setup, so it sees the final button layout.
    ScanViewController::viewDidLoad();
}

void ScanViewController_iPhone::viewDidAppear(bool animated) {
    auto nav = navigationController();
    if (nav) {
        nav->setDelegate(relay_);
        // 1. The first screen's button to the scan information page.
        if (nav->viewControllers().size() == 1) {
            const bool warning = TesmoraCommons::oldDevice() || !hasCamera();
            auto item = ui::BarButtonItem::withImage(
                platform::Image::named(warning ? "warning_button" : "check_button"), ui::BarButtonItemStyle::Bordered,
                platform::ui::bindWeak(this, &ScanViewController_iPhone::warningTapped));
            item->setAccessibilityLabel(L("Scan Info"));
            nav->viewControllers().front()->navigationItem()->setLeftBarButtonItem(item);
            nav->updateBars();
        }
    }

    // 3. Texts.
    scanWithCameraLabel_->setText(L("Scan with Camera"));
    scanFromPhotoAlbumsLabel_->setText(L("Scan from Photo Albums"));
    moveAndScaleLabel_->setText(L("Move and Scale"));

    // 4. A picked photo waits for its first pass.
    if (albumDecodeInProgress() && pickerDecodeCurrentSize() == 0 && albumDecodeTrace().empty()) decodeNormalImage();

    // 5. A single camera scan waits for its parse.
    if (auto waiting = zxingResult()) parseCode(*waiting, false);

    // 6. The scanner at launch, the first time only.
    if (viewDidAppearForFirstTime_) {
        // The flag is cleared before the setting is read, so later appearances never reopen the
        // scanner, whatever the setting says.
        viewDidAppearForFirstTime_ = false;
        // The scanner opens only when the saved setting is on and the navigator also agrees.
        if (platform::UserDefaults::standard().boolForKey(kScanOnLaunchKey) &&
            navigator()->scanViewShouldDisplayScanner())
            scan(scanWithCameraButton_);
    }

    ScanViewController::viewDidAppear(animated);
}

void ScanViewController_iPhone::viewDidUnload() {
    // The base class unloads first, then the outlets are dropped.
    ScanViewController::viewDidUnload();
    scanWithCameraButton_.reset();
    scanWithCameraLabel_.reset();
    scanFromPhotoAlbumsButton_.reset();
    scanFromPhotoAlbumsLabel_.reset();
    decodeOverlayView_.reset();
    decodeIndicator_.reset();
}

// ---------------------------------------------------------------------------------------------
// Starting a scan

void ScanViewController_iPhone::scan(const std::shared_ptr<ui::Button>& sender) {
    // A second request while the scanner is open (the tab's own start-up request and the
    // application's, at launch) leaves the running scan alone.
    if (sender && sender == scanWithCameraButton_) {
        // The scanner is presented on the navigation controller, or on this screen when there is
        // none, so the check uses the same host. Example: if scanner_ still points at a live
        // scanner that is that host's modal, a second camera request returns here and changes
        // nothing.
        std::shared_ptr<ViewController> host = navigationController();
        if (!host) host = shared_from_this();
        if (auto open = scanner_.lock(); open && host->modalViewController() == open) return;
    }
    // Any earlier waiting result is cleared before either kind of scan, so viewDidAppear does not
    // parse it again.
    setZxingResult(std::nullopt);
    setRawCode(std::nullopt);
    if (sender && sender == scanWithCameraButton_) {
        // Without a camera the request ends here, and displayingScannerView_ stays unchanged.
        if (!hasCamera()) return;
        // This is set before presenting so that enteredBackground knows a scanner may be open.
        displayingScannerView_ = true;
        auto scanner = TesmoraScannerController::create(sharedAs<TesmoraScannerDelegate>(), false,
                                                        ui::InterfaceOrientation::Portrait, navigator());
        scanner->setReaders(FormatReaderSet::standard());
        const auto& app = navigator();
        // The start-up text and spinner belong to the application's shared overlay, not to this
        // screen.
        if (auto label = app->activityLabel()) label->setText(L("Please wait, initializing scanner..."));
        if (auto indicator = app->activityIndicator()) indicator->startAnimating();
        // Presented through the tab's stack, so that it also opens while a result is shown on it.
        std::shared_ptr<ViewController> host = navigationController();
        if (!host) host = shared_from_this();
        if (!host->presentModalViewController(scanner, false)) {
            // Something else is shown already (a mail being written, say): no scanner, and no
            // start-up overlay left behind. A scan request that asked for this scanner is
            // dropped: its caller gets nothing, and no later photo or text goes to it.
            if (auto label = app->activityLabel()) label->setText("");
            if (auto indicator = app->activityIndicator()) indicator->stopAnimating();
            // Every change made above for this request is undone, so the screen is back in its
            // state from before the request.
            displayingScannerView_ = false;
            app->scanRequest().clear();
            return;
        }
        // scanner_ is weak, so the repeat check above stops matching once the scanner is released.
        scanner_ = scanner;
        ++scannerOpenCount_;
        setStatusBarHidden(true);
        return;
    }
    // Any other sender, including null, takes the album path.
    ScanViewController::setDisplayingModalView(true);
    auto picker = ui::ImagePickerController::create();
    picker->setDelegate(relay_);
    // The picker allows editing only when the move-and-scale switch is on.
    picker->setAllowsEditing(moveAndScale());
    picker->setSourceType(ui::ImagePickerSourceType::PhotoLibrary);
    presentModalViewController(picker, true);
}

// ---------------------------------------------------------------------------------------------
// The scanner's reports

void ScanViewController_iPhone::handOverSingleScan(const std::string& text) {
    // The result is parsed when the tab shows again, right after the scanner has gone.
    setZxingResult(text);
    // The overlay goes up before the scanner closes. closeScanner parses at once if a result
    // screen hides this one; otherwise viewDidAppear parses.
    showDecodeOverlay();
    closeScanner();
}

void ScanViewController_iPhone::closeScanner() {
    // Holds this screen alive until the method returns, whatever the dismissal releases.
    auto keep = shared_from_this();
    setStatusBarHidden(false);
    dismissModalViewControllerAnimated(false);
    // The Scan screen appears again and parses a waiting result; when a result screen is on top
    // of it, that screen appears instead and the result is taken here.
    if (auto waiting = zxingResult(); waiting && !isVisible()) parseCode(*waiting, false);
}

// The batch-mode argument is ignored. The batch count alone decides the outcome.
void ScanViewController_iPhone::endCameraRun(bool /*batchMode*/) {
    // endBatchRun runs first, so a single result is already stored as the waiting result when
    // closeScanner checks for one.
    endBatchRun();
    closeScanner();
}

void ScanViewController_iPhone::endBatchRun() {
    // Example: a count of 1 moves rawCode() into the waiting result, and a count of 3 switches to
    // the history tab. A count of 0 does neither. In every case the count is reset to 0.
    if (batchScanCount() == 1) {
        // The one result is shown when the tab appears (it is stored already).
        setZxingResult(rawCode());
    } else if (batchScanCount() >= 2) {
        navigator()->switchToHistoryTab();
    }
    setBatchScanCount(0);
}

// ---------------------------------------------------------------------------------------------
// Showing a result

void ScanViewController_iPhone::showResult(const ParseResult& result) {
    auto nav = navigationController();
    // Every branch needs the stack, so without a navigation controller no result is shown.
    if (!nav) return;
    // Code results go to the navigator. An event result is stored first, then shown either as the
    // editor or as a pushed event screen. A contact result gets a pushed screen with an action
    // button.
    if (std::holds_alternative<CodeParseResult>(result)) {
        navigator()->showParseResult(*this, result);
    } else if (const auto* event = std::get_if<EventParseResult>(&result)) {
        takeEventResult(*event);
        // olderThan42_ comes from TesmoraCommons::oldSoftware() at load. In that case the
        // add-event editor opens directly and no event screen is pushed.
        if (olderThan42_) {
            displayEventAddView();
            return;
        }
        auto screen = makeEventResultScreen(*event, false);
        setEventController(screen);
        nav->pushViewController(screen, true);
    } else if (const auto* contact = std::get_if<ContactParseResult>(&result)) {
        // The relay is passed to the contact screen, so its reports reach the unknown-person
        // handlers below.
        auto screen = makeContactResultScreen(*contact, relay_, true);
        std::weak_ptr<ViewController> weak = weak_from_this();
        screen->navigationItem()->setRightBarButtonItem(
            ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, [weak] {
                if (auto self = std::dynamic_pointer_cast<ScanViewController_iPhone>(weak.lock()))
                    self->displayContactActions();
            }));
        screen->navigationItem()->rightBarButtonItem()->setStyle(ui::BarButtonItemStyle::Bordered);
        nav->pushViewController(screen, true);
    }
}

// ---------------------------------------------------------------------------------------------
// The album

void ScanViewController_iPhone::imagePickerControllerDidFinishPickingMediaWithInfo(
    ui::ImagePickerController& /*picker*/, const ui::ImagePickerMediaInfo& info) {
    // Keeps the screen alive across the dismissal below.
    auto keep = shared_from_this();
    auto photo = loadPickedPhoto(info);
    dismissModalViewControllerAnimated(true);
    ScanViewController::setDisplayingModalView(false);
    // loadPickedPhoto can return nothing. The picker is already dismissed, so the alert shows over
    // this screen.
    if (!photo) {
        // Nothing to decode: say so plainly instead of running the ladder on nothing.
        showUnreadablePhotoAlert();
        return;
    }
    // The decode begins here; its first pass is started by viewDidAppear once the picker has gone.
    beginAlbumDecode(photo);
    showDecodeOverlay();
}

void ScanViewController_iPhone::imagePickerControllerDidCancel(ui::ImagePickerController& /*picker*/) {
    dismissModalViewControllerAnimated(true);
    // Clearing the flag keeps enteredBackground from dismissing a picker that is already gone.
    ScanViewController::setDisplayingModalView(false);
}

// ---------------------------------------------------------------------------------------------
// Navigation, result actions, event and contact screens

void ScanViewController_iPhone::navigationControllerDidShowViewController(ui::NavigationController& /*nav*/,
                                                                          const std::shared_ptr<ui::ViewController>& vc,
                                                                          bool /*animated*/) {
    if (!vc) return;
    // The scan information page only gets its scroll indicators flashed.
    if (auto page = std::dynamic_pointer_cast<ScanWarningViewController>(vc)) {
        page->flashScrollIndicators();
        return;
    }
    // A class name starting with "PLUI" (a prefix test with rfind at position 0) is left alone.
    if (vc->className().rfind("PLUI", 0) == 0) return;
    // Only the event screen gets the action button. Its closure holds the screen weakly, like the
    // button targets in viewDidLoad.
    if (vc->className() == "EventViewController") {
        std::weak_ptr<ViewController> weak = weak_from_this();
        auto item = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, [weak] {
            if (auto self = std::dynamic_pointer_cast<ScanViewController_iPhone>(weak.lock()))
                self->displayEventActions();
        });
        item->setStyle(ui::BarButtonItemStyle::Bordered);
        vc->navigationItem()->setRightBarButtonItem(item);
        if (auto nav = vc->navigationController()) nav->updateBars();
    }
}

namespace {

// The sheet is shown from the tab bar when there is one and it accepts the sheet. Otherwise it is
// shown in the fallback view, and with neither it is not shown at all.
void showSheet(const std::shared_ptr<ui::ActionSheet>& sheet, Navigator& navigator,
               const std::shared_ptr<ui::View>& fallback) {
    auto tabBar = navigator.tabBar();
    if (tabBar && sheet->showFromTabBar(tabBar)) return;
    if (fallback) sheet->showInView(fallback);
}

}  // namespace

void ScanViewController_iPhone::displayEventActions() {
    // Both sheets share one dismissal handler, so this records which one is up. On the event
    // sheet, index 0 adds to the calendar and index 1 shows the QR code.
    actionSheetAction_ = kEventActions;
    auto sheet =
        ui::ActionSheet::make("", relay_, L("Cancel"), std::nullopt, {L("Add to Calendar"), L("Display QR Code")});
    showSheet(sheet, *navigator(), view());
}

void ScanViewController_iPhone::displayContactActions() {
    // The contact sheet has a single button, so index 0 shows the QR code.
    actionSheetAction_ = kContactActions;
    auto sheet = ui::ActionSheet::make("", relay_, L("Cancel"), std::nullopt, {L("Display QR Code")});
    showSheet(sheet, *navigator(), view());
}

void ScanViewController_iPhone::actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, int index) {
    // Cancel is checked first, so the indexes below only ever mean the listed buttons.
    if (index == sheet.cancelButtonIndex()) return;
    if (actionSheetAction_ == kEventActions) {
        if (index == 0)
            displayEventAddView();
        else if (index == 1)
            navigator()->showGenerator(*this, codeForGenerator());
    } else if (index == 0) {
        navigator()->showGenerator(*this, codeForGenerator());
    }
}

void ScanViewController_iPhone::displayEventAddView() {
    // The flag tells enteredBackground that a modal screen may need dismissing.
    ScanViewController::setDisplayingModalView(true);
    auto editor = people::EventEditViewController::create();
    editor->navigationBar()->setTintColor(platform::Color{0.0588, 0.2235, 0.3725, 1.0});
    editor->setEventStore(theEventStore());
    editor->setEvent(theEventCard());
    editor->setEditViewDelegate(relay_);
    presentModalViewController(editor, true);
}

void ScanViewController_iPhone::eventEditViewControllerDidCompleteWithAction(
    people::EventEditViewController& controller, people::EventEditViewAction action) {
    auto keep = shared_from_this();
    // Deleting needs both the store and the event, because the event is removed from the store by
    // its identifier.
    if (action == people::EventEditViewAction::Deleted) {
        if (auto store = controller.eventStore(); store && controller.event())
            store->removeEvent(controller.event()->eventIdentifier);  // errors are not reported
    } else if (action == people::EventEditViewAction::Saved) {
        // The edit screen has saved the event into its store.
        if (!olderThan42_) {
            if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
        }
    }
    // Every action, cancel included, closes the editor and clears the modal flag.
    dismissModalViewControllerAnimated(true);
    ScanViewController::setDisplayingModalView(false);
}

std::optional<people::Calendar> ScanViewController_iPhone::eventEditViewControllerDefaultCalendarForNewEvents(
    people::EventEditViewController& /*controller*/) {
    // The editor's default calendar for new events comes from defaultCalendar().
    return defaultCalendar();
}

void ScanViewController_iPhone::unknownPersonViewControllerDidResolveToPerson(
    people::UnknownPersonViewController& /*vc*/, const std::shared_ptr<people::Person>& /*person*/) {
    // Once the contact has resolved to a person, the modal screen is closed.
    dismissModalViewControllerAnimated(true);
}

bool ScanViewController_iPhone::unknownPersonViewControllerShouldPerformDefaultAction(
    people::UnknownPersonViewController& /*vc*/, const std::shared_ptr<people::Person>& /*person*/,
    const std::string& /*property*/, int /*identifier*/) {
    // The default action is always allowed.
    return true;
}

void ScanViewController_iPhone::warningTapped() {
    // This is the target of the info button set up in viewDidAppear.
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<ScanWarningViewController>(), true);
}

// ---------------------------------------------------------------------------------------------
// Background and foreground

void ScanViewController_iPhone::enteredBackground() {
    const auto& app = navigator();
    // While another app is authorizing, nothing is closed or popped.
    if (app->externalAppWillAuthorize()) return;
    auto keep = shared_from_this();

    if (displayingScannerView_) {
        setStatusBarHidden(false);
        displayingScannerView_ = false;
        // Only the scanner itself is closed here: a screen shown since (a mail being written, the
        // browser) stays. A scanner closed this way ends its run without an answer: the pending
        // request and the batch count go, so a later photo or decrypted text is not sent to the
        // other program's return address.
        if (std::dynamic_pointer_cast<TesmoraScannerController>(modalViewController())) {
            dismissModalViewControllerAnimated(false);
            app->scanRequest().clear();
            setBatchScanCount(0);
        }
    }

    // With scan-on-launch on, any modal screen is closed and the stack is popped back to this
    // screen.
    if (platform::UserDefaults::standard().boolForKey(kScanOnLaunchKey)) {
        if (displayingModalView()) {
            setStatusBarHidden(false);
            ScanViewController::setDisplayingModalView(false);
            dismissModalViewControllerAnimated(false);
        }
        if (auto nav = navigationController()) {
            while (nav->viewControllers().size() > 1) nav->popViewControllerAnimated(false);
        }
    }
}

}  // namespace tesmora
