/*
 * The tablet layout of the scan screen. It lays out its own view tree around the controls that the
 * base ScanViewController makes: a toolbar, a left area holding the Scan view with the Create pane
 * behind it, a content label, a bottom Scan/Create tab bar and a decode overlay. It runs the
 * toolbar pop-overs, the camera scanner pop-over, the album picker pop-over and the History
 * pop-over that the split view hands over. Platform reports arrive through a Relay that forwards
 * them to the screen only while the screen exists. UI closures capture weak pointers and lock them
 * on each call, so neither buttons nor animations keep the screen alive. A scanner or picker run
 * fades the decode overlay in before its pop-over appears, and fades it out when the run ends, is
 * cancelled or cannot be shown.
 */
#include "tablet/ScanViewController_iPad.h"

#include "creation/CodeGeneratorViewController_iPad.h"
#include "history/HistoryViewController.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageFile.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/Window.h"
#include "scanning/ScanWarningViewController.h"

namespace tesmora {

namespace ui = platform::ui;
namespace people = platform::people;
using platform::L;
using platform::Rect;

namespace {

// True when the platform reports a camera source. viewDidLoad uses it to choose the button layout,
// and scanWithCameraTapped uses it to decide whether to open a scanner.
bool hasCamera() {
    return ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera);
}

// The orientation the status bar shows now.
ui::InterfaceOrientation statusBarOrientation() {
    return ui::Screen::main().statusBarOrientation();
}

// Gives a scan button rounded corners of 8 points and a 1-point near-black border. masksToBounds
// is set so that the button's content follows the rounded corners.
void decorateScanButton(ui::Button& button) {
    button.layer().cornerRadius = 8;
    button.layer().masksToBounds = true;
    button.layer().borderWidth = 1;
    button.layer().borderColor = platform::Color{0.1137, 0.1137, 0.1137, 1.0};
}

// Shifts a view up by the given points and keeps its x and size. For example, the album label at y
// 325 moved by 30 ends at y 295.
void moveUp(const std::shared_ptr<ui::View>& view, double by) {
    auto f = view->frame();
    f.origin.y -= by;
    view->setFrame(f);
}

}  // namespace

// The platform's reports to this screen: its pop-overs, the split view, the tab bar and the album
// picker (a navigation controller too).
class ScanViewController_iPad::Relay : public ui::PopoverControllerDelegate,
                                       public ui::SplitViewControllerDelegate,
                                       public ui::TabBarDelegate,
                                       public ui::ImagePickerControllerDelegate,
                                       public ui::NavigationControllerDelegate {
public:
    // Holds a plain pointer to the screen and does not own it. The screen owns the relay through
    // relay_, and the tab bar, pop-overs and picker hold it as their delegate, so the relay can
    // outlive the screen.
    explicit Relay(ScanViewController_iPad* owner) : owner_(owner) {}
    // Called from the screen's destructor. After it, every report is dropped.
    void detach() { owner_ = nullptr; }

    // Always answers false, so the platform never closes a pop-over on its own. The screen decides
    // in popoverTappedOutside which pop-over to close and whether to animate. The answer stays
    // false after detach.
    bool popoverControllerShouldDismissPopover(ui::PopoverController& popover) override {
        if (owner_) owner_->popoverTappedOutside(popover);
        return false;
    }
    // Only the bar button item and the pop-over are passed on; splitViewWillHide turns them into
    // the History button and the History pop-over.
    void splitViewControllerWillHideViewController(ui::SplitViewController&, const std::shared_ptr<ui::ViewController>&,
                                                   const std::shared_ptr<ui::BarButtonItem>& item,
                                                   const std::shared_ptr<ui::PopoverController>& popover) override {
        if (owner_) owner_->splitViewWillHide(item, popover);
    }
    void splitViewControllerWillShowViewController(ui::SplitViewController&, const std::shared_ptr<ui::ViewController>&,
                                                   const std::shared_ptr<ui::BarButtonItem>&) override {
        if (owner_) owner_->splitViewWillShow();
    }
    // The screen compares the item's tag with the tab already selected, so a repeated tap does
    // nothing.
    void tabBarDidSelectItem(ui::TabBar&, const std::shared_ptr<ui::TabBarItem>& item) override {
        if (owner_) owner_->tabBarDidSelectItem(item);
    }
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

private:
    // Null after detach; each forwarding method checks it.
    ScanViewController_iPad* owner_;
};

// 380 points in portrait, 348 in landscape. This is the width of one pane, and of the Create pane
// when it is made.
double ScanViewController_iPad::paneWidth(ui::InterfaceOrientation orientation) {
    return ui::isPortrait(orientation) ? 380 : 348;
}

// x = 2p + 9. In portrait that is 2 × 380 + 9 = 769, one point past the right edge of the
// 768-point root view. In landscape it is 705.
Rect ScanViewController_iPad::paneSetUpFrame(ui::InterfaceOrientation orientation) {
    const double p = paneWidth(orientation);
    return {2 * p + 9, kPaneTop, p, kPaneHeight};
}

// x = p + 9, a 9-point gap after a p-wide left area. In portrait that is 389, which matches the
// content label's x; in landscape it is 357.
Rect ScanViewController_iPad::paneRestFrame(ui::InterfaceOrientation orientation) {
    const double p = paneWidth(orientation);
    return {p + 9, kPaneTop, p, kPaneHeight};
}

// During construction weak_from_this would be empty, so the relay gets a plain pointer, which the
// destructor clears.
ScanViewController_iPad::ScanViewController_iPad(std::shared_ptr<Navigator> navigator)
    : ScanViewController(std::move(navigator)), relay_(std::make_shared<Relay>(this)) {
    setTitle(L("Scan"));
    setIsIPad(true);
}

// Any delegate holder that still keeps relay_ after this point reaches no screen.
ScanViewController_iPad::~ScanViewController_iPad() {
    relay_->detach();
}

// ---------------------------------------------------------------------------------------------
// Screen life

void ScanViewController_iPad::loadView() {
    // The base makes the scan controls and the decode overlay; they are placed anew here.
    ScanViewController::loadView();
    // The frames are laid out for a 768 × 1004 root view. The autoresizing masks adapt them to the
    // real size.
    const double w = 768, h = 1004;
    auto root = std::make_shared<ui::View>(Rect{0, 0, w, h});
    root->setBackgroundColor(platform::Color{0.85, 0.87, 0.9, 1.0});
    root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);

    // self() gives null once the screen is gone. Button closures capture self() rather than the
    // screen, so they hold no strong reference and do nothing after the screen is released.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::dynamic_pointer_cast<ScanViewController_iPad>(weak.lock()); };

    // The toolbar: settings, information and scan information; the History button goes to index 1
    // while the split view hides the list.
    toolbar_ = std::make_shared<ui::Toolbar>(Rect{0, 0, w, kToolbarHeight});
    toolbar_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    warningButton_ =
        ui::BarButtonItem::withImage(platform::Image::named("check_button"), ui::BarButtonItemStyle::Plain, [self] {
            if (auto me = self()) me->warningTapped();
        });
    warningButton_->setAccessibilityLabel(L("Scan Info"));
    settingsButton_ = ui::BarButtonItem::withTitle(L("Settings"), ui::BarButtonItemStyle::Bordered, [self] {
        if (auto me = self()) me->settingsTapped();
    });
    infoButton_ = ui::BarButtonItem::withTitle(L("Info"), ui::BarButtonItemStyle::Bordered, [self] {
        if (auto me = self()) me->infoTapped();
    });
    // Index 0 is the warning button. A History item that splitViewWillHide inserts at index 1
    // therefore lands between it and the flexible space, and splitViewWillShow removes index 1
    // again.
    toolbar_->setItems({warningButton_, ui::BarButtonItem::flexibleSpace(), settingsButton_, infoButton_});
    root->addSubview(toolbar_);

    // The left area with the Scan view (the Create pane's view goes below it).
    scanCreateContainerView_ = std::make_shared<ui::View>(Rect{0, kPaneTop, 380, kPaneHeight});
    scanCreateContainerView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                                  ui::Autoresizing::FlexibleRightMargin);
    // The Scan view fills the 380-point container from its origin. The Create pane is later
    // inserted below it at the same place.
    scanView_ = std::make_shared<ui::View>(Rect{0, 0, 380, kPaneHeight});
    scanView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // The base made these controls; here they only get frames. Without a camera, viewDidLoad moves
    // some of them again.
    scanWithCameraButton_->setFrame({35, 26, 310, 160});
    scanWithCameraLabel_->setFrame({55, 155, 270, 21});
    scanFromPhotoAlbumsButton_->setFrame({35, 196, 310, 160});
    scanFromPhotoAlbumsLabel_->setFrame({55, 325, 270, 21});
    moveAndScaleLabel_->setFrame({35, 375, 200, 21});
    moveAndScaleSwitch_->setFrame({251, 372, 94, 27});
    // Subviews are added in this order, so each label draws above the button it overlaps. For
    // example, the camera label at y 155 lies inside the camera button, which spans y 26 to 186.
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             scanWithCameraButton_, scanWithCameraLabel_, scanFromPhotoAlbumsButton_, scanFromPhotoAlbumsLabel_,
             moveAndScaleLabel_, moveAndScaleSwitch_})
        scanView_->addSubview(v);
    scanCreateContainerView_->addSubview(scanView_);
    root->addSubview(scanCreateContainerView_);

    // The label of the content area, where the panes appear.
    contentLabel_ = std::make_shared<ui::Label>(Rect{389, 244, 380, 21});
    contentLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleWidth);
    contentLabel_->setTextAlignment(ui::TextAlignment::Center);
    root->addSubview(contentLabel_);

    // The Scan/Create tab bar along the bottom.
    tabbar_ = std::make_shared<ui::TabBar>(Rect{0, h - kTabBarHeight, w, kTabBarHeight});
    tabbar_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    // The tags are what tabBarDidSelectItem and switchBetweenScanAndCreateViews compare, not the
    // titles.
    tabbar_->setItems({std::make_shared<ui::TabBarItem>(L("Scan"), nullptr, kScanTabTag),
                       std::make_shared<ui::TabBarItem>(L("Create"), nullptr, kCreateTabTag)});
    tabbar_->setDelegate(relay_);
    root->addSubview(tabbar_);

    // The decode overlay over everything but the full-screen code: transparent until shown.
    decodeOverlayView_->setFrame({0, 0, w, h});
    decodeOverlayView_->setBackgroundColor(platform::Color{0, 0, 0, 1.0});
    decodeOverlayView_->setHidden(false);
    decodeOverlayView_->setAlpha(0);
    // Centred on the 768-point width. The indicator sits at 384 − 18 = 366 and is 37 points wide;
    // the 500-point label starts at 384 − 250 = 134.
    decodeIndicator_->setFrame({w / 2 - 18, 120, 37, 37});
    decodeIndicator_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin);
    decodeLabel_->setFrame({w / 2 - 250, 60, 500, 42});
    decodeLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin);
    decodeLabel_->setHidden(false);
    decodeLabel_->setAlpha(0);
    decodeOverlayView_->addSubview(decodeLabel_);
    // The overlay is added last, so it lies above the toolbar, the left area, the label and the
    // tab bar.
    root->addSubview(decodeOverlayView_);

    setView(root);
}

void ScanViewController_iPad::viewDidLoad() {
    // The base runs first, so the controls it set up exist before they are wired and styled here.
    ScanViewController::viewDidLoad();
    setScreenName("Scan - iPad");
    platform::AnalyticsTracker::shared().trackPageview(screenName());

    tabbar_->items().at(0)->setTitle(L("Scan"));
    tabbar_->items().at(1)->setTitle(L("Create"));

    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::dynamic_pointer_cast<ScanViewController_iPad>(weak.lock()); };
    scanWithCameraButton_->addTarget(
        [self] {
            if (auto me = self()) me->scanWithCameraTapped();
        },
        ui::ControlEvent::TouchUpInside);
    scanFromPhotoAlbumsButton_->addTarget(
        [self] {
            if (auto me = self()) me->scanFromPhotoAlbumsTapped();
        },
        ui::ControlEvent::TouchUpInside);

    // Without a camera, the camera button and its label are hidden. The album button grows to y 26
    // through 394, covering both former slots (26–186 and 196–356). Its label moves up 30 points
    // and the Move and Scale row moves up 35 points, and the warning icon replaces the check icon.
    if (hasCamera()) {
        decorateScanButton(*scanWithCameraButton_);
        decorateScanButton(*scanFromPhotoAlbumsButton_);
    } else {
        warningButton_->setImage(platform::Image::named("warning_button"));
        scanWithCameraButton_->setHidden(true);
        scanWithCameraLabel_->setHidden(true);
        scanFromPhotoAlbumsButton_->setImage(platform::Image::named("PhotoAlbums_Big"), ui::ControlState::Normal);
        scanFromPhotoAlbumsButton_->setImage(platform::Image::named("PhotoAlbums_Big_Highlighted"),
                                             ui::ControlState::Highlighted);
        scanFromPhotoAlbumsButton_->setFrame({35, 26, 310, 368});
        moveUp(scanFromPhotoAlbumsLabel_, 30);
        moveUp(moveAndScaleLabel_, 35);
        moveUp(moveAndScaleSwitch_, 35);
        decorateScanButton(*scanFromPhotoAlbumsButton_);
    }

    // Marks Scan as selected both on the bar and in tabbarSelectedItem_, so a first tap on Scan is
    // ignored.
    tabbar_->setSelectedItem(tabbar_->items().at(0));
    tabbarSelectedItem_ = kScanTabTag;
    contentLabel_->setText(L("Content Display Area"));

    // The Create pane, hidden below the Scan view.
    createViewController_ = makeCreatePane();
    if (createViewController_) {
        auto paneView = createViewController_->view();
        paneView->setHidden(true);
        paneView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleRightMargin);
        // The width follows the current status bar orientation: 380 in portrait, 348 in landscape.
        paneView->setFrame({0, 0, paneWidth(statusBarOrientation()), kPaneHeight});
        // The pane sits hidden behind the Scan view; the flip transition swaps which of the two is
        // shown.
        scanCreateContainerView_->insertSubviewBelow(paneView, scanView_);
    }
}

// The texts are set again on each appearance. The base is then told true, whatever animated was.
void ScanViewController_iPad::viewDidAppear(bool /*animated*/) {
    scanWithCameraLabel_->setText(L("Scan with Camera"));
    scanFromPhotoAlbumsLabel_->setText(L("Scan from Photo Albums"));
    moveAndScaleLabel_->setText(L("Move and Scale"));
    decodeLabel_->setText(L("Center the QR Code to be scanned in the viewfinder below."));
    ScanViewController::viewDidAppear(true);
}

// The Create pane counts while it is loaded and not hidden. The detail panes and the generator
// count only while their views sit directly in the root view.
std::vector<std::shared_ptr<ui::ViewController>> ScanViewController_iPad::visibleChildViewControllers() const {
    std::vector<std::shared_ptr<ui::ViewController>> shown;
    if (createViewController_ && createViewController_->isViewLoaded() && !createViewController_->view()->isHidden())
        shown.push_back(createViewController_);
    // The root view is taken as the overlay's superview. Without an overlay, or before it is
    // placed, only the Create pane can be listed.
    auto root = decodeOverlayView_ ? decodeOverlayView_->superview() : nullptr;
    auto placed = [&root](const std::shared_ptr<ui::ViewController>& pane) {
        return root && pane && pane->isViewLoaded() && pane->view()->superview() == root;
    };
    for (const auto& pane : {detailViewController_, secondLevelDetailViewController_,
                             std::static_pointer_cast<ui::ViewController>(generatorViewController_)})
        if (placed(pane)) shown.push_back(pane);
    return shown;
}

// The Create pane and the generator are left out here. The Create pane gets its appearance calls
// from the flip, through paneAppears and paneDisappears.
std::vector<std::shared_ptr<ui::ViewController>> ScanViewController_iPad::appearanceChildViewControllers() const {
    std::vector<std::shared_ptr<ui::ViewController>> told;
    for (const auto& pane : visibleChildViewControllers())
        if (pane != createViewController_ && pane != generatorViewController_) told.push_back(pane);
    return told;
}

// Changes only the bar's selection. tabbarSelectedItem_ and the shown view stay as they are.
void ScanViewController_iPad::selectFirstTabbarItem() {
    if (tabbar_ && !tabbar_->items().empty()) tabbar_->setSelectedItem(tabbar_->items().front());
}

// ---------------------------------------------------------------------------------------------
// The Scan/Create flip

void ScanViewController_iPad::tabBarDidSelectItem(const std::shared_ptr<ui::TabBarItem>& item) {
    // A null item, or a tap on the tab already selected, neither flips the views nor records a
    // page view.
    if (!item || item->tag() == tabbarSelectedItem_) return;
    switchBetweenScanAndCreateViews(item->tag());
}

void ScanViewController_iPad::switchBetweenScanAndCreateViews(int tag) {
    // The strong reference keeps the screen alive while the pane teardown below may drop what
    // holds it.
    auto keep = shared_from_this();
    // Forces the view tree to load, so that scanView_, contentLabel_ and the Create pane's view
    // exist.
    view();
    const bool scan = tag == kScanTabTag;
    auto createView = createViewController_ ? createViewController_->view() : nullptr;
    platform::AnalyticsTracker::shared().trackPageview(scan ? "Scan - iPad" : "Create - iPad");
    const unsigned options = ui::AnimationOption::ShowHideTransitionViews | ui::AnimationOption::AllowUserInteraction;
    // ShowHideTransitionViews hides the outgoing view instead of removing it. Both views stay in
    // the container, and the Create view's hidden flag tells visibleChildViewControllers which
    // side is shown.
    if (createView) {
        if (scan) {
            // Going to Scan, the pane is told it disappears before the flip starts; going to
            // Create, it is told it appears after the flip starts.
            paneDisappears(createViewController_);
            ui::View::transition(createView, scanView_, 0.4, options | ui::AnimationOption::TransitionFlipFromRight);
        } else {
            ui::View::transition(scanView_, createView, 0.4, options | ui::AnimationOption::TransitionFlipFromLeft);
            paneAppears(createViewController_);
        }
    }
    std::weak_ptr<ui::Label> label = contentLabel_;
    const std::string text = scan ? L("Content Display Area") : L("Content Preview Area");
    // The label fades out over 0.2 s, its text changes in the completion, then it fades in over
    // 0.2 s: 0.4 s in all. If the label is gone by then, the second half is skipped.
    ui::View::animate(
        0.2, 0, ui::AnimationOption::AllowUserInteraction,
        [label] {
            if (auto l = label.lock()) l->setAlpha(0);
        },
        [label, text](bool) {
            auto l = label.lock();
            if (!l) return;
            l->setText(text);
            ui::View::animate(0.2, 0, ui::AnimationOption::AllowUserInteraction, [l] { l->setAlpha(1); });
        });
    tabbarSelectedItem_ = tag;

    // Every flip clears the content area: each detail, second-level detail and generator pane is
    // hidden if present and then dropped.
    if (detailViewController_) hideDetailViewWithController(detailViewController_);
    detailViewController_.reset();
    if (secondLevelDetailViewController_) hideDetailViewWithController(secondLevelDetailViewController_);
    secondLevelDetailViewController_.reset();
    if (generatorViewController_) hideGeneratorViewWithController(generatorViewController_);
    generatorViewController_.reset();
}

// ---------------------------------------------------------------------------------------------
// The decode overlay

void ScanViewController_iPad::showDecodeOverlay() {
    // Over 0.2 s the overlay rises to alpha 0.8 and its label to 1. The indicator spins until
    // hideDecodeOverlay stops it.
    std::weak_ptr<ui::View> overlay = decodeOverlayView_;
    std::weak_ptr<ui::Label> label = decodeLabel_;
    ui::View::animate(0.2, 0, ui::AnimationOption::AllowUserInteraction, [overlay, label] {
        if (auto o = overlay.lock()) o->setAlpha(0.8);
        if (auto l = label.lock()) l->setAlpha(1);
    });
    if (decodeIndicator_) decodeIndicator_->startAnimating();
}

void ScanViewController_iPad::hideDecodeOverlay(bool animated) {
    // Before the view loads there is no overlay to hide, and the batch state is left untouched as
    // well.
    if (!isViewLoaded()) return;
    std::weak_ptr<ui::View> overlay = decodeOverlayView_;
    std::weak_ptr<ui::Label> label = decodeLabel_;
    std::weak_ptr<ui::ImageView> code = codeImageView_;
    auto fade = [overlay, label, code] {
        if (auto o = overlay.lock()) o->setAlpha(0);
        if (auto l = label.lock()) l->setAlpha(0);
        if (auto c = code.lock()) c->setAlpha(0);
    };
    if (decodeIndicator_) decodeIndicator_->stopAnimating();
    // The immediate path also drops the full-screen code and clears batch mode and the scan count.
    // The animated path leaves those two alone; endCameraRun clears them itself before it calls
    // here.
    if (!animated) {
        fade();
        dropFullScreenCode(codeImageView_);
        batchMode_ = false;
        setBatchScanCount(0);
        return;
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    // After the 0.2 s fade, the code view captured at the call is dropped, but only if that view
    // and the screen both still exist.
    ui::View::animate(0.2, 0, ui::AnimationOption::AllowUserInteraction, fade, [weak, code](bool) {
        auto self = std::dynamic_pointer_cast<ScanViewController_iPad>(weak.lock());
        auto shown = code.lock();
        if (self && shown) self->dropFullScreenCode(shown);
    });
}

// Fades the decode label out over 0.05 s, swaps its text, fades it back in over 0.05 s, and only
// then runs then. If the label is gone before the swap, then never runs. Callers use this so that
// a decode starts only once "Decoding image…" is showing.
void ScanViewController_iPad::fadeDecodeLabel(const std::string& text, std::function<void()> then) {
    std::weak_ptr<ui::Label> label = decodeLabel_;
    ui::View::animate(
        0.05, 0, ui::AnimationOption::AllowUserInteraction,
        [label] {
            if (auto l = label.lock()) l->setAlpha(0);
        },
        [label, text, then](bool) {
            auto l = label.lock();
            if (!l) return;
            l->setText(text);
            ui::View::animate(
                0.05, 0, ui::AnimationOption::AllowUserInteraction, [l] { l->setAlpha(1); },
                [then](bool) {
                    if (then) then();
                });
        });
}

// ---------------------------------------------------------------------------------------------
// Pop-overs

std::shared_ptr<ui::PopoverController> ScanViewController_iPad::makePopover(std::shared_ptr<ui::ViewController> content,
                                                                            platform::Size size) {
    // Every pop-over made here reports to relay_. A tap outside it therefore reaches
    // popoverTappedOutside and never closes it by itself.
    auto popover = ui::PopoverController::withContent(std::move(content));
    popover->setPopoverContentSize(size);
    popover->setDelegate(relay_);
    return popover;
}

// Dismisses the pop-over and then drops the reference, so a later toggle sees the slot as closed.
// A null slot does nothing.
void ScanViewController_iPad::closePopover(std::shared_ptr<ui::PopoverController>& popover, bool animated) {
    if (!popover) return;
    popover->dismissPopoverAnimated(animated);
    popover.reset();
}

// Only dismisses and keeps popoverController_. That pop-over comes from the split view, and
// historyTapped shows it again.
void ScanViewController_iPad::closeHistoryPopoverIfVisible(bool animated) {
    if (popoverController_ && popoverController_->isPopoverVisible())
        popoverController_->dismissPopoverAnimated(animated);
}

// Closes History and the other two toolbar pop-overs first. If own is open, the tap closes it and
// the method ends, so a second tap on the same button toggles it. A null content opens nothing.
void ScanViewController_iPad::toggleToolbarPopover(std::shared_ptr<ui::PopoverController>& own,
                                                   const std::shared_ptr<ui::BarButtonItem>& button,
                                                   std::shared_ptr<ui::ViewController> content, platform::Size size) {
    auto keep = shared_from_this();
    closeHistoryPopoverIfVisible(true);
    for (auto* other : {&settingsPopoverController_, &infoPopoverController_, &warningPopoverController_})
        if (other != &own) closePopover(*other);
    if (own) {
        closePopover(own);
        return;
    }
    if (!content) return;
    auto popover = makePopover(std::move(content), size);
    own = popover;
    // When presenting fails, own is cleared only if it still holds this pop-over, leaving in place
    // any pop-over set into it meanwhile.
    if (auto shown = popover->presentPopoverFromBarButtonItem(button, ui::PopoverArrowDirection::Up, true); !shown) {
        platform::log("main screen: cannot show a pop-over: " + shown.message);
        if (own == popover) own.reset();
    }
}

// The settings screen is requested only when the pop-over is closed, that is, when this tap will
// open it. A tap that closes it passes null.
void ScanViewController_iPad::settingsTapped() {
    // The content is made only when the pop-over opens.
    auto content = !settingsPopoverController_ && navigator() ? navigator()->settingsScreen() : nullptr;
    toggleToolbarPopover(settingsPopoverController_, settingsButton_, content, kSettingsPopoverSize);
}

void ScanViewController_iPad::infoTapped() {
    // The info screen gets this screen as its InfoScreenHost.
    auto content =
        !infoPopoverController_ && navigator() ? navigator()->infoScreen(sharedAs<InfoScreenHost>()) : nullptr;
    toggleToolbarPopover(infoPopoverController_, infoButton_, content, kInfoPopoverSize);
}

void ScanViewController_iPad::warningTapped() {
    std::shared_ptr<ui::ViewController> content;
    if (!warningPopoverController_) content = std::make_shared<ScanWarningViewController>();
    toggleToolbarPopover(warningPopoverController_, warningButton_, content, kWarningPopoverSize);
}

// A visible History pop-over is closed by the tap. Otherwise the toolbar pop-overs close and
// History opens, anchored at toolbar index 1, where splitViewWillHide placed its button.
void ScanViewController_iPad::historyTapped() {
    auto keep = shared_from_this();
    if (popoverController_ && popoverController_->isPopoverVisible()) {
        popoverController_->dismissPopoverAnimated(true);
        return;
    }
    closePopover(infoPopoverController_);
    closePopover(warningPopoverController_);
    closePopover(settingsPopoverController_);
    // Without a split view pop-over, that is, while the list is shown beside this screen, or with
    // fewer than two toolbar items, nothing opens.
    if (!popoverController_ || !toolbar_ || toolbar_->items().size() < 2) return;
    auto shown =
        popoverController_->presentPopoverFromBarButtonItem(toolbar_->items()[1], ui::PopoverArrowDirection::Up, true);
    if (!shown) platform::log("main screen: cannot show the history: " + shown.message);
}

void ScanViewController_iPad::popoverTappedOutside(ui::PopoverController& popover) {
    auto keep = shared_from_this();
    // Matches by identity, comparing the reported pop-over's address with each slot. A pop-over
    // that matches no slot is left open.
    auto is = [&popover](const std::shared_ptr<ui::PopoverController>& p) { return p && p.get() == &popover; };
    if (is(settingsPopoverController_)) {
        closePopover(settingsPopoverController_);
    } else if (is(infoPopoverController_)) {
        closePopover(infoPopoverController_);
    } else if (is(warningPopoverController_)) {
        closePopover(warningPopoverController_);
    } else if (is(scanPopoverController_)) {
        // The run ends through the scanner's cancel (its delegate is this screen).
        if (auto scanner = scanner_.lock()) scanner->cancelled();
        closePopover(scanPopoverController_, false);
    } else if (is(albumPickerPopoverController_)) {
        // An album run closed from outside also fades out the overlay, which the picker's own
        // cancel would otherwise do.
        hideDecodeOverlay(true);
        closePopover(albumPickerPopoverController_);
    }
}

// The x of the scanner and album pop-over anchors. With the 380-point container this is 190;
// before the view loads it is 0.
double ScanViewController_iPad::leftAreaHalfWidth() const {
    return scanCreateContainerView_ ? scanCreateContainerView_->frame().width() / 2 : 0;
}

// Before a scanner or picker opens, closes the history list's swipe menu and its search keyboard.
// Nothing happens when the history screen is gone.
void ScanViewController_iPad::closeHistoryMenuAndKeyboard() {
    auto history = history_.lock();
    if (!history) return;
    if (history->sideSwipeView()) history->removeSideSwipeView(false);
    if (const auto& search = history->mySearchDisplayController())
        if (const auto& bar = search->searchBar(); bar && bar->isFirstResponder()) bar->resignFirstResponder();
}

// ---------------------------------------------------------------------------------------------
// The camera scanner

void ScanViewController_iPad::scanWithCameraTapped() {
    auto keep = shared_from_this();
    view();
    closeHistoryMenuAndKeyboard();
    // Any modal screen of the history list or of the generator is closed without animation before
    // the scanner pop-over appears.
    if (auto history = history_.lock(); history && history->modalViewController())
        history->dismissModalViewControllerAnimated(false);
    if (generatorViewController_ && generatorViewController_->modalViewController())
        generatorViewController_->dismissModalViewControllerAnimated(false);
    // The previous result and raw code are cleared even when no camera exists and no scanner
    // opens.
    setZxingResult(std::nullopt);
    setRawCode(std::nullopt);
    if (!hasCamera()) return;
    // A scanner already open keeps its run.
    if (scanPopoverController_ && scanPopoverController_->isPopoverVisible()) return;

    auto scanner =
        TesmoraScannerController::create(sharedAs<TesmoraScannerDelegate>(), true, interfaceOrientation(), navigator());
    scanner_ = scanner;
    // A pending scan request with a return URL forces single scan and hides the mode switch.
    // Otherwise, any non-zero stored mode means batch scan.
    const bool requestPending = navigator() && navigator()->scanRequest().returnUrlString.has_value();
    if (requestPending) {
        batchMode_ = false;
        scanner->batchModeEnabled(false);
    } else {
        batchMode_ = platform::UserDefaults::standard().integerForKey(kCameraScanModeKey) != 0;
        if (batchMode_) scanner->batchModeEnabled(true);
    }
    scanner->setReaders(FormatReaderSet::standard());

    modeSwitch_ = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{L("Single Scan"), L("Batch Scan")},
                                                         Rect{0, 0, 350, 30});
    modeSwitch_->setSelectedSegmentIndex(batchMode_ ? 1 : 0);
    modeSwitch_->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    std::weak_ptr<ViewController> weak = weak_from_this();
    modeSwitch_->addTarget(
        [weak](ui::Control& sender) {
            auto self = std::dynamic_pointer_cast<ScanViewController_iPad>(weak.lock());
            if (auto control = dynamic_cast<ui::SegmentedControl*>(&sender); self && control)
                self->switcherTapped(*control);
        },
        ui::ControlEvent::ValueChanged);
    decodeLabel_->setText(batchMode_ ? L("Batch scanning activated. Scanning will continue until you tap outside the "
                                         "viewfinder.")
                                     : L("Center the QR Code to be scanned in the viewfinder below."));

    // The Switch Camera button, which sits in the scanner's own toolbar, locks the scanner weakly,
    // so it does not keep the scanner alive.
    std::weak_ptr<TesmoraScannerController> weakScanner = scanner;
    ui::BarButtonItems items{
        ui::BarButtonItem::withImage(platform::Image::named("switch_camera"), ui::BarButtonItemStyle::Bordered,
                                     [weakScanner] {
                                         if (auto s = weakScanner.lock()) s->switchCamera();
                                     }),
        ui::BarButtonItem::flexibleSpace()};
    items.front()->setAccessibilityLabel(L("Switch Camera"));
    if (!requestPending) items.push_back(ui::BarButtonItem::withCustomView(modeSwitch_));
    scanner->setToolbarItems(items);

    auto nav = ui::NavigationController::withRoot(scanner);
    // The navigation bar stays hidden and the toolbar shows, so the Switch Camera button and the
    // mode switch are the only chrome.
    nav->setNavigationBarHidden(true);
    nav->setToolbarHidden(false);
    nav->setContentSizeForViewInPopover(kScanPopoverSize);
    scanPopoverController_ = makePopover(nav, kScanPopoverSize);

    // The overlay starts fading in before the pop-over appears, and the pop-over is shown without
    // animation at the left area's centre.
    showDecodeOverlay();
    auto shown = scanPopoverController_->presentPopoverFromRect({leftAreaHalfWidth(), kScanPopoverAnchorY, 1, 1},
                                                                view(), ui::PopoverArrowDirection::Up, false);
    // On failure, the scanner's delegate is cleared first, so that its cancel cannot call back
    // into this screen. The overlay is then hidden at once, which also clears batch mode.
    if (!shown) {
        platform::log("main screen: cannot show the scanner: " + shown.message);
        scanner->setDelegate({});
        scanner->cancelled();
        scanPopoverController_.reset();
        scanner_.reset();
        hideDecodeOverlay(false);
    }
}

// Segment 0 means single scan and any other means batch. The label, batchMode_ and a running
// scanner all follow the choice.
void ScanViewController_iPad::switcherTapped(ui::SegmentedControl& sender) {
    const bool batch = sender.selectedSegmentIndex() != 0;
    decodeLabel_->setText(batch ? L("Batch scanning activated. Scanning will continue until you tap outside the "
                                    "viewfinder.")
                                : L("Center the QR Code to be scanned in the viewfinder below."));
    batchMode_ = batch;
    if (auto scanner = scanner_.lock()) scanner->batchModeEnabled(batch);
    platform::RunLoop::main().runFor(0.005);
}

// The scanner closes at once and the result waits in zxingResult. After the label fade the result
// is parsed only if it is still set, so a new camera run that clears it meanwhile cancels the
// parse.
void ScanViewController_iPad::handOverSingleScan(const std::string& text) {
    auto keep = shared_from_this();
    setZxingResult(text);
    closePopover(scanPopoverController_, false);
    scanner_.reset();
    std::weak_ptr<ViewController> weak = weak_from_this();
    fadeDecodeLabel(L("Decoding image. This may take some time..."), [weak] {
        auto self = std::dynamic_pointer_cast<ScanViewController_iPad>(weak.lock());
        if (!self) return;
        if (auto waiting = self->zxingResult()) self->parseCode(*waiting, true, false);
    });
}

void ScanViewController_iPad::endCameraRun(bool batchMode) {
    auto keep = shared_from_this();
    // History opens only for a batch run that scanned at least two codes and only while the split
    // view's pop-over exists. With one code it stays closed.
    if (batchMode && popoverController_ && batchScanCount() >= 2) historyTapped();
    setBatchScanCount(0);
    batchMode_ = false;
    scanner_.reset();
    hideDecodeOverlay(true);
}

void ScanViewController_iPad::prepareForParse(bool batchMode) {
    // In batch mode the scanner keeps running, so the overlay and History stay as they are.
    if (batchMode) return;
    hideDecodeOverlay(true);
    closeHistoryPopoverIfVisible(true);
}

// ---------------------------------------------------------------------------------------------
// The album picker

void ScanViewController_iPad::scanFromPhotoAlbumsTapped() {
    auto keep = shared_from_this();
    view();
    closeHistoryMenuAndKeyboard();
    auto picker = ui::ImagePickerController::create();
    picker->setDelegate(relay_);
    // The picker allows editing exactly when the Move and Scale switch is on.
    picker->setAllowsEditing(moveAndScale());
    picker->setSourceType(ui::ImagePickerSourceType::PhotoLibrary);
    albumPickerPopoverController_ = makePopover(picker, kAlbumPopoverSize);
    // It is shown again by this screen after a rotation, 10 points lower.
    albumPickerPopoverController_->setPresentsAgainAfterRotation(false);
    decodeLabel_->setText(L("Select a QR Code image from your photo albums to be decoded."));
    showDecodeOverlay();
    presentAlbumPopover(kAlbumPopoverAnchorY);
}

// Anchored at the left area's centre with its arrow pointing left. If presenting fails, the picker
// is dropped and the overlay fades out. With no picker open, the call does nothing.
void ScanViewController_iPad::presentAlbumPopover(double y) {
    if (!albumPickerPopoverController_) return;
    auto shown = albumPickerPopoverController_->presentPopoverFromRect({leftAreaHalfWidth(), y, 1, 1}, view(),
                                                                       ui::PopoverArrowDirection::Left, true);
    if (!shown) {
        platform::log("main screen: cannot show the photo albums: " + shown.message);
        albumPickerPopoverController_.reset();
        hideDecodeOverlay(true);
    }
}

void ScanViewController_iPad::imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& /*picker*/,
                                                                                 const ui::ImagePickerMediaInfo& info) {
    auto keep = shared_from_this();
    // The photo is loaded before the pop-over closes, while the picker's info is still in hand.
    auto photo = loadPickedPhoto(info);
    closePopover(albumPickerPopoverController_);
    if (!photo) {
        // Nothing to decode: said plainly instead of running the ladder on nothing.
        hideDecodeOverlay(true);
        showUnreadablePhotoAlert();
        return;
    }
    beginAlbumDecode(photo);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The decode starts after the 0.1 s label fade, and only while the album decode begun above is
    // still in progress, so a cancel during the fade stops it.
    fadeDecodeLabel(L("Decoding image. This may take some time..."), [weak] {
        auto self = std::dynamic_pointer_cast<ScanViewController_iPad>(weak.lock());
        if (self && self->albumDecodeInProgress()) self->decodeNormalImage();
    });
}

// Closing the picker also fades out the overlay that scanFromPhotoAlbumsTapped showed.
void ScanViewController_iPad::imagePickerControllerDidCancel(ui::ImagePickerController& /*picker*/) {
    auto keep = shared_from_this();
    closePopover(albumPickerPopoverController_);
    hideDecodeOverlay(true);
}

// ---------------------------------------------------------------------------------------------
// The split view

void ScanViewController_iPad::splitViewWillHide(const std::shared_ptr<ui::BarButtonItem>& item,
                                                const std::shared_ptr<ui::PopoverController>& popover) {
    // Loads the view so that toolbar_ exists even when the split view reports before the screen
    // appears.
    view();
    if (item) {
        item->setImage(platform::Image::named("History"));
        item->setStyle(ui::BarButtonItemStyle::Plain);
        item->setTitle(L("History"));
        std::weak_ptr<ViewController> weak = weak_from_this();
        item->setAction([weak](ui::BarButtonItem&) {
            if (auto self = std::dynamic_pointer_cast<ScanViewController_iPad>(weak.lock())) self->historyTapped();
        });
        auto items = toolbar_->items();
        // The index is min(1, count): 1 for the usual four items, 0 on an empty toolbar.
        items.insert(items.begin() + std::min<std::ptrdiff_t>(1, static_cast<std::ptrdiff_t>(items.size())), item);
        toolbar_->setItems(items, true);
    }
    // The pop-over is stored even without an item; historyTapped then has a pop-over but needs a
    // second toolbar item to anchor it.
    popoverController_ = popover;
}

void ScanViewController_iPad::splitViewWillShow() {
    view();
    auto items = toolbar_->items();
    // Removes whatever sits at index 1, which splitViewWillHide filled. A toolbar with one item or
    // none is left unchanged.
    if (items.size() > 1) {
        items.erase(items.begin() + 1);
        toolbar_->setItems(items, true);
    }
    // With the pop-over dropped, historyTapped opens nothing while the list is shown beside this
    // screen.
    popoverController_.reset();
}

std::shared_ptr<ui::MailComposeViewControllerDelegate> ScanViewController_iPad::infoMailComposeDelegate() {
    // The composers of the panes end the same way.
    return handOffs()->systemScreenDelegate();
}

// Hands out relay_, so that split view reports reach splitViewWillHide and splitViewWillShow only
// while the screen exists.
std::shared_ptr<ui::SplitViewControllerDelegate> ScanViewController_iPad::splitViewDelegate() const {
    return relay_;
}

// The same relay_ forwards navigation reports to this screen's handler.
std::shared_ptr<ui::NavigationControllerDelegate> ScanViewController_iPad::navigationRelay() const {
    return relay_;
}

}  // namespace tesmora
