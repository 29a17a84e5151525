/*
 * Runs the tablet generator pane. loadView builds the pane and its controls, and centerCodeButton
 * lays them out around a centred square that holds the code. Each drawing, setting change or
 * rotation runs centerCodeButton again, and a drawn code's frame is passed to the delegate. The
 * colour and settings screens open in pop-overs whose dismiss questions go through a relay, and
 * the two pop-over pointers let the relay's answer tell which pop-over is asking.
 */
#include "creation/CodeGeneratorViewController_iPad.h"

#include <algorithm>

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/BindWeak.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Controls.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;
using platform::Rect;

// The pop-overs' questions, forwarded to the pane while it lives.
class CodeGeneratorViewController_iPad::PopoverRelay : public ui::PopoverControllerDelegate {
public:
    // Holds the pane as a raw pointer, so a pop-over can outlive the pane and still reach the
    // relay.
    explicit PopoverRelay(CodeGeneratorViewController_iPad* owner) : owner_(owner) {}
    // After detach, questions are no longer forwarded to the pane.
    void detach() { owner_ = nullptr; }
    bool popoverControllerShouldDismissPopover(ui::PopoverController& popover) override {
        // With no pane left, every pop-over may close.
        return owner_ ? owner_->popoverControllerShouldDismissPopover(popover) : true;
    }

private:
    CodeGeneratorViewController_iPad* owner_;
};

CodeGeneratorViewController_iPad::CodeGeneratorViewController_iPad(std::shared_ptr<Navigator> navigator)
    : CodeGeneratorViewController(std::move(navigator)), popoverRelay_(std::make_shared<PopoverRelay>(this)) {}

CodeGeneratorViewController_iPad::~CodeGeneratorViewController_iPad() {
    // Cuts the relay off so a pop-over that outlives the pane never calls back into a destroyed
    // object.
    popoverRelay_->detach();
}

Rect CodeGeneratorViewController_iPad::frameForOrientation(ui::InterfaceOrientation orientation) {
    // The x is minus the width, so the pane starts just left of the host's visible area; portrait
    // is 768 by 482 and landscape 702 by 226.
    return ui::isPortrait(orientation) ? Rect(-768, 473, 768, 482) : Rect(-702, 473, 702, 226);
}

void CodeGeneratorViewController_iPad::loadView() {
    // Sized from orientation_, which the host may set before the view loads.
    auto pane = std::make_shared<ui::View>(frameForOrientation(orientation_));
    setView(pane);

    auto label = std::make_shared<ui::Label>(Rect(0, 0, 100, 21));
    label->setTextAlignment(ui::TextAlignment::Right);
    label->setFont(ui::Font::boldSystemFont(17));
    label->setBackgroundColor(platform::Color::clear());
    label->setTextColor(platform::Color::white());
    label->setShadowColor(platform::Color::black());
    label->setShadowOffset({1, 1});
    setEncodingLabel(label);
    pane->addSubview(label);

    // shared_from_this needs the pane to be owned by a shared_ptr already; the buttons hold only
    // this weak reference.
    std::weak_ptr<CodeGeneratorViewController_iPad> weak =
        std::static_pointer_cast<CodeGeneratorViewController_iPad>(shared_from_this());
    // Captures by reference, which is fine only because it runs inside loadView; each button's
    // target copies weak and action instead.
    auto make = [&](const std::string& image, const std::string& name, ui::ContentMode mode,
                    void (CodeGeneratorViewController_iPad::*action)()) {
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        button->setImage(buttonImageNamed(image));
        button->setAccessibilityLabel(L(name));
        button->setContentMode(mode);
        button->addTarget(
            [weak, action] {
                // A tap after the pane is gone does nothing, and a button does not keep the pane
                // alive.
                if (auto self = weak.lock()) ((*self).*action)();
            },
            ui::ControlEvent::TouchUpInside);
        pane->addSubview(button);
        return button;
    };
    // Base-class member pointers convert to this class's, so inherited and overriding actions
    // share one slot.
    actionButton_ =
        make("action_button", "Action", ui::ContentMode::ScaleToFill, &CodeGeneratorViewController::actionTapped);
    settingsButton_ = make("settings_button", "Settings", ui::ContentMode::Left,
                           &CodeGeneratorViewController_iPad::displaySettingsView);
    colorButton_ =
        make("color_button", "Colors", ui::ContentMode::Left, &CodeGeneratorViewController_iPad::displayColorPicker);
    magnifyButton_ = make("magnify_button", "Full Screen", ui::ContentMode::Left,
                          &CodeGeneratorViewController::fullScreenIPadViewTapped);
    encryptButton_ =
        make("unlock_button", "Encrypt", ui::ContentMode::Right, &CodeGeneratorViewController::encryptTapped);
}

void CodeGeneratorViewController_iPad::viewDidLoad() {
    // Set before the base's viewDidLoad, so that call already sees the tablet value.
    setIsIPad(true);
    CodeGeneratorViewController::viewDidLoad();
    exportLabel()->setTextColor(platform::Color::white());
    view()->addSubview(exportLabel());
    // Drawing comes before layout, so the first layout knows whether a code exists.
    drawCode();
    centerCodeButton();
}

void CodeGeneratorViewController_iPad::realignFrameWithOrientation(ui::InterfaceOrientation orientation) {
    view()->setFrame(frameForOrientation(orientation));
    centerCodeButton();
}

void CodeGeneratorViewController_iPad::centerCodeButton() {
    // Rotations and encryption changes can arrive before the view exists; nothing is laid out
    // then.
    if (!isViewLoaded()) return;
    auto pane = view();
    const platform::Size size = pane->frame().size;
    // In portrait (768 by 482) the side is 482 and the square's origin is (143, 0); in landscape
    // (702 by 226) the side is 226 and the origin is (238, 0).
    const double side = std::min(size.width, size.height);
    const bool drawn = codeImage() != nullptr;

    // The code's square, whether or not there is a code in it: the controls keep their places.
    Rect code(0, 0, side, side);
    code.origin = platform::Point{size.width / 2 - side / 2, size.height / 2 - side / 2};
    if (auto button = codeButton()) {
        if (drawn) {
            // The button is resized to the square and then centred, so its frame equals the
            // computed square.
            button->setFrame(Rect(0, 0, side, side));
            button->setContentMode(ui::ContentMode::ScaleToFill);
            button->setCenter(platform::Point{size.width / 2, size.height / 2});
            code = button->frame();
        } else {
            // With no drawing the button leaves the pane, but code keeps the centred square for
            // the layout below.
            button->removeFromSuperview();
        }
    }
    // Without a code the controls that need one are off until a drawing succeeds again; the
    // settings, colours and encryption stay, so the user can change what made the drawing fail.
    actionButton_->setEnabled(drawn);
    magnifyButton_->setEnabled(drawn);
    encryptButton_->setImage(buttonImageNamed(isEncryptEnabled() ? "lock_button" : "unlock_button"));
    encryptButton_->setAccessibilityLabel(isEncryptEnabled() ? L("Encrypted") : L("Encrypt"));

    // Portrait gives l 143, r 625 and b 482.
    const double l = code.x(), r = code.x() + code.width(), b = code.y() + code.height();
    // The right-hand buttons step up by 50 from the square's bottom: action at b − 38, settings b
    // − 88, colours b − 138, encryption b − 188.
    actionButton_->setFrame(Rect(r + 20, b - 38, 40, 28));
    // Each anchor rect is 10 points taller than its button and starts 10 above it; the action
    // sheet's is also 10 wider to the left.
    setActionSheetRect(Rect(r + 10, b - 48, 50, 38));
    settingsButton_->setFrame(Rect(r + 20, b - 88, 40, 28));
    settingsPopoverRect_ = Rect(r + 20, b - 98, 40, 38);
    colorButton_->setFrame(Rect(r + 20, b - 138, 40, 28));
    colorPopoverRect_ = Rect(r + 20, b - 148, 40, 38);
    encryptButton_->setFrame(Rect(r + 20, b - 188, 40, 28));
    magnifyButton_->setFrame(Rect(l - 60, b - 88, 40, 28));
    if (auto label = encodingLabel()) label->setFrame(Rect(l - 120, b - 29, 100, 21));
    // Fills the space left of the square less 20 points: 123 wide in portrait, 218 in landscape,
    // never negative.
    exportLabel()->setFrame(Rect(0, 0, std::max(0.0, l - 20), 60));

    if (!drawn) return;
    // The host hears a frame only when a code is drawn.
    if (auto d = delegate()) d->codeGeneratorSetCodeDisplayRect(codeButton()->frame());
}

void CodeGeneratorViewController_iPad::showSheet(const std::shared_ptr<ui::ActionSheet>& sheet) {
    auto shown = sheet->showFromRect(actionSheetRect(), view(), true);
    // A failed sheet is only logged; the pane stays as it was.
    if (!shown) platform::log("generator: cannot show the export sheet: " + shown.message);
}

void CodeGeneratorViewController_iPad::displayColorPicker() {
    // Without a navigator there is no colour screen to open.
    if (!navigator()) return;
    std::weak_ptr<CodeGeneratorViewController_iPad> weak =
        std::static_pointer_cast<CodeGeneratorViewController_iPad>(shared_from_this());
    ColorChoiceRequest request;
    request.foreground = foregroundColor();
    request.background = backgroundColor();
    request.isIPad = true;
    request.done = [weak](const platform::Color& foreground, const platform::Color& background) {
        if (auto self = weak.lock()) self->resetColorsWithForeground(foreground, background);
    };
    // A cancel on the colour screen only closes the pop-over; the colours stay.
    request.cancelled = platform::ui::bindWeak(this, &CodeGeneratorViewController_iPad::dismissColorPickerPopover);
    auto screen = navigator()->colorChoiceScreen(std::move(request));
    if (!screen) return;
    auto nav = ui::NavigationController::withRoot(screen);
    nav->setToolbarHidden(false);
    nav->setNavigationBarHidden(false);
    auto popover = ui::PopoverController::withContent(nav);
    // The relay, not the pane, is the delegate, so the pop-over never points at a destroyed pane.
    popover->setDelegate(popoverRelay_);
    popover->setPopoverContentSize({320, 447});
    // Stored before presenting, so dismiss questions can match this pop-over by address.
    popover_ = popover;
    auto shown = popover->presentPopoverFromRect(colorPopoverRect_, view(), ui::PopoverArrowDirection::Down, true);
    if (!shown) platform::log("generator: cannot show the colours: " + shown.message);
}

void CodeGeneratorViewController_iPad::displaySettingsView() {
    if (!navigator()) return;
    auto settings = navigator()->qrCodeSettingsScreen(false, nullptr);
    if (!settings) return;
    settings->setTitle(L("QR Code Settings"));
    // The settings screen gets its frame before its content size is read, and that size becomes
    // the pop-over's.
    settings->view()->setFrame(Rect(0, 0, 320, 1000));
    const platform::Size size = settings->contentSizeForViewInPopover();
    auto nav = ui::NavigationController::withRoot(settings);
    nav->setNavigationBarHidden(false);
    auto popover = ui::PopoverController::withContent(nav);
    popover->setDelegate(popoverRelay_);
    popover->setPopoverContentSize(size);
    settingsPopover_ = popover;
    auto shown = popover->presentPopoverFromRect(settingsPopoverRect_, view(), ui::PopoverArrowDirection::Down, true);
    if (!shown) platform::log("generator: cannot show the settings: " + shown.message);
}

bool CodeGeneratorViewController_iPad::popoverControllerShouldDismissPopover(ui::PopoverController& popover) {
    // The colour pop-over ignores taps outside it; only its done and cancel close it.
    if (popover_ && &popover == popover_.get()) return false;
    if (settingsPopover_ && &popover == settingsPopover_.get()) {
        // Keeps the pane alive to the end of the call, even if the dismissal drops the last other
        // owner.
        auto keep = shared_from_this();
        settingsPopover_->dismissPopoverAnimated(true);
        settingsPopover_.reset();
        // Redraws with whatever the settings screen changed, then lays out again.
        drawCode();
        centerCodeButton();
    }
    // Pop-overs this pane did not open, or no longer holds, may close.
    return true;
}

void CodeGeneratorViewController_iPad::resetColorsWithForeground(const platform::Color& foreground,
                                                                 const platform::Color& background) {
    auto keep = shared_from_this();
    // Closes the pop-over first and then applies the colours, so the new drawing shows with no
    // pop-over over it.
    dismissColorPickerPopover();
    setForegroundColor(foreground);
    setBackgroundColor(background);
    drawCode();
    centerCodeButton();
}

void CodeGeneratorViewController_iPad::dismissColorPickerPopover() {
    if (popover_) popover_->dismissPopoverAnimated(true);
    popover_.reset();
}

void CodeGeneratorViewController_iPad::clearPopoverControllers() {
    // Both close without animation before both pointers are dropped.
    if (popover_) popover_->dismissPopoverAnimated(false);
    if (settingsPopover_) settingsPopover_->dismissPopoverAnimated(false);
    popover_.reset();
    settingsPopover_.reset();
}

void CodeGeneratorViewController_iPad::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to,
                                                                                 double /*duration*/) {
    // Stored first, so the next frame and layout use the new orientation.
    orientation_ = to;
    // Closed for the rotation but kept: the host shows them again once the pane is back.
    if (popover_) popover_->dismissPopoverAnimated(false);
    if (settingsPopover_) settingsPopover_->dismissPopoverAnimated(false);
    if (auto sheet = actionSheet()) {
        // The flag is set before the dismissal, so it is in place when that dismissal is handled.
        setActionSheetDismissForRotation(true);
        sheet->dismissWithClickedButtonIndex(3, false);
    }
}

}  // namespace tesmora
