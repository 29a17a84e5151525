// The main screen around a rotation, on entering the background (and on the way back), and the
// generator pane's code shown full screen.
#include "creation/CodeGeneratorViewController_iPad.h"
#include "history/HistoryViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Dialogs.h"
#include "tablet/ScanViewController_iPad.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::Rect;

namespace {

// The name of the code shown full screen, and of the dimmed screen around it that takes every
// tap for it.
constexpr const char* kFullScreenCodeName = "Full-screen code";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rotation

void ScanViewController_iPad::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double duration) {
    // Keeps this screen alive while the panes and popovers are torn down.
    auto keep = shared_from_this();
    if (auto history = history_.lock(); history && history->sideSwipeView()) history->removeSideSwipeView(false);
    // The Create and generator panes get the rotation before their own popovers are handled here.
    if (createViewController_) createViewController_->willAnimateRotationToInterfaceOrientation(to, duration);
    if (generatorViewController_) generatorViewController_->willAnimateRotationToInterfaceOrientation(to, duration);
    // The delegate is cleared before cancelled() so the cancel does not reach this screen.
    // displayScanPopover_ makes didRotateFromInterfaceOrientation open a new scanner.
    if (scanPopoverController_) {
        // The run goes on in the scanner opened after the rotation: this one ends without its
        // cancel reaching this screen.
        if (auto scanner = scanner_.lock()) {
            scanner->setDelegate({});
            scanner->cancelled();
        }
        scanPopoverController_->dismissPopoverAnimated(false);
        scanPopoverController_.reset();
        scanner_.reset();
        displayScanPopover_ = true;
    }
    // Its field stays: it is shown again after the rotation.
    if (albumPickerPopoverController_) albumPickerPopoverController_->dismissPopoverAnimated(false);
    // The generator slides out now and slides back in after the rotation. Because its slide number
    // is newer, this slide-out's end then leaves the view in place.
    if (generatorViewController_) hideGeneratorViewWithController(generatorViewController_);
}

void ScanViewController_iPad::didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) {
    auto keep = shared_from_this();
    if (createViewController_) createViewController_->didRotateFromInterfaceOrientation(from);
    if (generatorViewController_) generatorViewController_->didRotateFromInterfaceOrientation(from);
    // A scanner to reopen takes precedence; the album picker is shown again only when no scanner
    // is pending.
    if (displayScanPopover_) {
        scanWithCameraTapped();
        displayScanPopover_ = false;
    } else if (albumPickerPopoverController_) {
        presentAlbumPopover(kAlbumPopoverAnchorYAfterRotation);
    }
    if (generatorViewController_) {
        // The frame is realigned before the slide-in, because that slide computes its targets from
        // the current frame.
        generatorViewController_->realignFrameWithOrientation(interfaceOrientation());
        showGeneratorViewWithController(generatorViewController_);
    }
}

// ---------------------------------------------------------------------------------------------
// Background and foreground

void ScanViewController_iPad::enteredBackground() {
    // Nothing is closed while an external app is authorizing.
    if (navigator() && navigator()->externalAppWillAuthorize()) return;
    auto keep = shared_from_this();
    // Same teardown as on a rotation, but the scanner is not reopened and the decode overlay is
    // hidden.
    if (scanPopoverController_) {
        // The run ends without the cancel's effects.
        if (auto scanner = scanner_.lock()) {
            scanner->setDelegate({});
            scanner->cancelled();
        }
        scanPopoverController_->dismissPopoverAnimated(false);
        scanPopoverController_.reset();
        scanner_.reset();
        hideDecodeOverlay(false);
    }
    // The remaining closing happens only when the scan-on-launch default is on.
    if (!platform::UserDefaults::standard().boolForKey(kScanOnLaunchKey)) return;

    if (displayingModalView()) {
        setDisplayingModalView(false);
        dismissModalViewControllerAnimated(false);
    }
    if (generatorViewController_) {
        // The generator's popovers are cleared and a visible action sheet is dismissed without
        // animation.
        generatorViewController_->clearPopoverControllers();
        if (auto sheet = generatorViewController_->actionSheet(); sheet && sheet->isVisible())
            sheet->dismissWithClickedButtonIndex(3, false);
    }
    // Followed by the history, information, warning and settings popovers and the Create pane's
    // sheets, all without animation.
    hideFullScreenCodeAnimated(false);
    closeHistoryPopoverIfVisible(false);
    closePopover(infoPopoverController_, false);
    closePopover(warningPopoverController_, false);
    closePopover(settingsPopoverController_, false);
    closeCreatePaneSheets();
}

// ---------------------------------------------------------------------------------------------
// The full-screen code

void ScanViewController_iPad::showFullScreenCode(const std::shared_ptr<platform::Image>& image) {
    auto keep = shared_from_this();
    if (!image) return;
    auto root = view();
    // Any earlier code view is removed first, so only one full-screen code exists at a time.
    dropFullScreenCode(codeImageView_);
    auto imageView = std::make_shared<ui::ImageView>(image);
    imageView->setContentMode(ui::ContentMode::ScaleAspectFit);
    imageView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    imageView->setAccessibilityLabel(kFullScreenCodeName);
    // A touch on the code does what a touch anywhere on the dimmed screen does.
    std::weak_ptr<ViewController> weak = weak_from_this();
    imageView->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = std::dynamic_pointer_cast<ScanViewController_iPad>(weak.lock())) self->fullScreenCodeTouched();
    }));
    // Start frame: the generator's code rectangle size, centred horizontally, with its bottom 49
    // points above the root's bottom. For example, W 768, H 1004 and a 200 by 200 code give {284,
    // 755, 200, 200}.
    const double W = root->bounds().width(), H = root->bounds().height();
    const double w = codeRect_.width(), h = codeRect_.height();
    imageView->setFrame({W / 2 - w / 2, H - h - 49, w, h});
    root->addSubview(imageView);
    codeImageView_ = imageView;
    // The dimmed screen under the code covers the toolbar, the left area and the panes: nothing
    // there takes a touch while the code is shown, and a touch there puts the code back.
    if (decodeOverlayView_) {
        // The overlay now takes touches for the whole frame.
        decodeOverlayView_->setTouchCover(ui::TouchCover::Frame);
        decodeOverlayView_->setAccessibilityLabel(kFullScreenCodeName);
    }
    showFullScreenCode();
}

// Refused while another show or hide runs, or when there is no code view. It grows the code to a
// square W-40 wide, then settles at W-80. For example, with W 768 and H 1004: {20, 138, 728, 728},
// then {40, 158, 688, 688}.
void ScanViewController_iPad::showFullScreenCode() {
    if (animatingFullScreenCodeDisplay_ || !codeImageView_) return;
    // Cleared only at the end of the second stage, and only if this screen still exists.
    animatingFullScreenCodeDisplay_ = true;
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    std::weak_ptr<ui::ImageView> code = codeImageView_;
    std::weak_ptr<ui::View> overlay = decodeOverlayView_;
    ui::View::animate(
        0.3, 0, ui::AnimationOption::AllowUserInteraction,
        [code, overlay, W, H] {
            if (auto c = code.lock()) c->setFrame({20, H / 2 - W / 2 + 20, W - 40, W - 40});
            if (auto o = overlay.lock()) o->setAlpha(0.9);
        },
        [weak, code, W, H](bool) {
            auto self = std::dynamic_pointer_cast<ScanViewController_iPad>(weak.lock());
            if (!self) return;
            ui::View::animate(
                0.15, 0, ui::AnimationOption::LayoutSubviews,
                [code, W, H] {
                    if (auto c = code.lock()) c->setFrame({40, H / 2 - W / 2 + 40, W - 80, W - 80});
                },
                [weak](bool) {
                    if (auto me = std::dynamic_pointer_cast<ScanViewController_iPad>(weak.lock()))
                        me->animatingFullScreenCodeDisplay_ = false;
                });
        });
}

// Without animation, it drops the code at once, even during a running animation. With animation,
// it is refused while another runs.
void ScanViewController_iPad::hideFullScreenCodeAnimated(bool animated) {
    if (!codeImageView_) return;
    if (!animated) {
        if (decodeOverlayView_) decodeOverlayView_->setAlpha(0);
        dropFullScreenCode(codeImageView_);
        return;
    }
    if (animatingFullScreenCodeDisplay_) return;
    animatingFullScreenCodeDisplay_ = true;
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    const double w = codeRect_.width(), h = codeRect_.height();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    std::weak_ptr<ui::ImageView> code = codeImageView_;
    std::weak_ptr<ui::View> overlay = decodeOverlayView_;
    // The reverse of the show: the code first grows to W-40, then shrinks back to its start frame
    // while the overlay fades to 0.
    ui::View::animate(
        0.1, 0, ui::AnimationOption::LayoutSubviews,
        [code, W, H] {
            if (auto c = code.lock()) c->setFrame({20, H / 2 - W / 2 + 20, W - 40, W - 40});
        },
        [weak, code, overlay, W, H, w, h](bool) {
            if (!weak.lock()) return;
            ui::View::animate(
                0.2, 0, ui::AnimationOption::AllowUserInteraction,
                [code, overlay, W, H, w, h] {
                    if (auto c = code.lock()) c->setFrame({W / 2 - w / 2, H - h - 49, w, h});
                    if (auto o = overlay.lock()) o->setAlpha(0);
                },
                [weak, code](bool) {
                    auto self = std::dynamic_pointer_cast<ScanViewController_iPad>(weak.lock());
                    if (!self) return;
                    // The code is dropped only if its view still exists; dropFullScreenCode then
                    // clears the state only when that view is still the current one.
                    if (auto c = code.lock()) self->dropFullScreenCode(c);
                    self->animatingFullScreenCodeDisplay_ = false;
                });
        });
}

// Any touch that ends on this screen is treated as a touch on the full-screen code.
void ScanViewController_iPad::touchesEnded(const ui::Touch& /*touch*/) {
    fullScreenCodeTouched();
}

void ScanViewController_iPad::fullScreenCodeTouched() {
    // Ignored during an animation or when no code is shown.
    if (!animatingFullScreenCodeDisplay_ && codeImageView_) hideFullScreenCodeAnimated(true);
}

void ScanViewController_iPad::dropFullScreenCode(const std::shared_ptr<ui::ImageView>& code) {
    if (!code) return;
    code->removeFromSuperview();
    // A stale view passed from an older animation is removed but does not clear the state of a
    // newer code.
    if (code != codeImageView_) return;
    codeImageView_.reset();
    if (decodeOverlayView_) {
        decodeOverlayView_->setTouchCover(ui::TouchCover::None);
        // Resets the touch cover and label set in showFullScreenCode(image).
        decodeOverlayView_->setAccessibilityLabel("");
    }
}

}  // namespace tesmora
