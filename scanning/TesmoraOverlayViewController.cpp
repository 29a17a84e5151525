/*
 * Draws the camera overlay shown over the scanner. The base class draws a centred square
 * viewfinder with an orange "scanning" light and a green "code read" light; the scanner switches
 * between them with scanStarted and scanComplete. The phone subclass adds a hint label, a
 * Single/Batch switcher and a bottom toolbar with camera-switch, torch and Cancel/Done buttons.
 * User actions go to delegate() as toggleTorch, switchCamera, batchModeEnabled and cancelled.
 * loadView must run before viewDidLoad, which uses batchSwitcher_ and bottomToolbar_ without null
 * checks. After visible changes, several methods run the main run loop for 0.005 seconds.
 */
#include "scanning/TesmoraOverlayViewController.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BindWeak.h"
#include "platform/ui/Window.h"

namespace tesmora {

using platform::Rect;
using platform::RunLoop;
namespace ui = platform::ui;
namespace media = platform::media;

namespace {
// The hint label's width and the largest height the hint may take.
constexpr double kHintWidth = 300;
constexpr double kHintMaxHeight = 50;
}  // namespace

// Reads the stored value for kCameraScanModeKey, then the registered default, and otherwise
// returns false. Integers, reals and bools count as single mode when 0 and batch mode when 1.
// Strings count only when they are "0" or "1". Anything else (2, 0.5, "yes") counts as unset and
// falls through to the next source. Example: stored 2 with a registered default of 1 gives true.
bool TesmoraOverlayViewController::batchModeSetting() {
    auto modeOf = [](const std::optional<platform::Value>& v) -> std::optional<bool> {
        if (!v || !(v->isInteger() || v->isReal() || v->isBool() || v->isString())) return std::nullopt;
        const std::optional<std::string> text =
            v->isString() ? std::optional<std::string>(v->asString()) : std::nullopt;
        if (text && *text != "0" && *text != "1") return std::nullopt;
        const double mode = text ? (*text == "1" ? 1.0 : 0.0) : v->asDouble();
        if (mode == 0) return false;
        if (mode == 1) return true;
        return std::nullopt;
    };
    auto& defaults = platform::UserDefaults::standard();
    if (auto mode = modeOf(defaults.objectForKey(kCameraScanModeKey))) return *mode;
    return modeOf(defaults.registeredDefaultForKey(kCameraScanModeKey)).value_or(false);
}

// ---- base ------------------------------------------------------------------------------------

TesmoraOverlayViewController::TesmoraOverlayViewController() = default;

void TesmoraOverlayViewController::loadView() {
    Rect frame = ui::Screen::main().bounds();
    auto root = ui::View::make(frame);
    root->setOpaque(false);
    root->setBackgroundColor(std::nullopt);
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    setView(root);

    // The viewfinder is three quarters of the shorter screen side, centred. Example: a 320×480
    // screen gives a 240-point square at (40, 120).
    double side = std::min(frame.width(), frame.height()) * 0.75;
    Rect finder{frame.midX() - side / 2, frame.midY() - side / 2, side, side};
    auto viewfinder = ui::View::make(finder);
    viewfinder->setOpaque(false);
    viewfinder->layer().borderWidth = 2;
    viewfinder->layer().borderColor = platform::Color::white();
    viewfinder->setUserInteractionEnabled(false);
    viewfinder->setAutoresizingMask(ui::Autoresizing::FlexibleAllMargins);
    root->addSubview(viewfinder);

    // Both lights share one 16-point frame, 4 points inside the viewfinder's top-right corner.
    // Only one is visible at a time.
    Rect indicator{finder.maxX() - 20, finder.minY() + 4, 16, 16};
    greenImage_ = std::make_shared<ui::ImageView>(platform::Image::named("indicator_green"));
    greenImage_->setFrame(indicator);
    greenImage_->setAccessibilityLabel("Code read");
    greenImage_->setAutoresizingMask(ui::Autoresizing::FlexibleAllMargins);
    orangeImage_ = std::make_shared<ui::ImageView>(platform::Image::named("indicator_orange"));
    orangeImage_->setFrame(indicator);
    orangeImage_->setAccessibilityLabel("Scanning");
    orangeImage_->setAutoresizingMask(ui::Autoresizing::FlexibleAllMargins);
    // Before the first result the overlay shows that it is scanning.
    greenImage_->setHidden(true);
    orangeImage_->setHidden(false);
    root->addSubview(greenImage_);
    root->addSubview(orangeImage_);
}

void TesmoraOverlayViewController::scanStarted() {
    // The null checks allow calls before the view is loaded.
    if (greenImage_) greenImage_->setHidden(true);
    if (orangeImage_) orangeImage_->setHidden(false);
    RunLoop::main().runFor(0.005);
}

void TesmoraOverlayViewController::scanComplete() {
    if (orangeImage_) orangeImage_->setHidden(true);
    if (greenImage_) greenImage_->setHidden(false);
    RunLoop::main().runFor(0.005);
}

// ---- phone -----------------------------------------------------------------------------------

void TesmoraOverlayViewController_iPhone::loadView() {
    TesmoraOverlayViewController::loadView();
    auto root = view();
    Rect frame = root->bounds();

    // The label is as wide as kHintWidth, the width setInformationText measures against. Its
    // 50-point height is the limit the font search keeps under.
    infoLabel_ = std::make_shared<ui::Label>(Rect{(frame.width() - kHintWidth) / 2, 10, kHintWidth, kHintMaxHeight});
    infoLabel_->setTextColor(platform::Color::white());
    infoLabel_->setTextAlignment(ui::TextAlignment::Center);
    infoLabel_->setNumberOfLines(0);
    infoLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
    infoLabel_->setOpaque(false);
    infoLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin);
    root->addSubview(infoLabel_);

    bottomToolbar_ =
        std::make_shared<ui::Toolbar>(Rect{0, frame.height() - ui::kToolbarHeight, frame.width(), ui::kToolbarHeight});
    bottomToolbar_->setBarStyle(ui::BarStyle::BlackTranslucent);
    bottomToolbar_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    root->addSubview(bottomToolbar_);

    // The segment titles stay empty until viewDidLoad sets them. The switcher sits 40 points above
    // the toolbar's top edge.
    batchSwitcher_ = std::make_shared<ui::SegmentedControl>(
        std::vector<std::string>{"", ""},
        Rect{(frame.width() - 200) / 2, frame.height() - ui::kToolbarHeight - 40, 200, 30});
    batchSwitcher_->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    batchSwitcher_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin |
                                        ui::Autoresizing::FlexibleTopMargin);
    // Captured weakly, so the control's handler does not keep the overlay alive. shared_from_this
    // requires the overlay to be owned by a shared_ptr when the view loads.
    std::weak_ptr<TesmoraOverlayViewController_iPhone> weak =
        std::static_pointer_cast<TesmoraOverlayViewController_iPhone>(shared_from_this());
    batchSwitcher_->addTarget(
        [weak](ui::Control& sender) {
            // A sender that is not a segmented control reaches switcherTapped as null, which then
            // falls back to batchSwitcher_.
            if (auto self = weak.lock()) self->switcherTapped(dynamic_cast<ui::SegmentedControl*>(&sender));
        },
        ui::ControlEvent::ValueChanged);
    root->addSubview(batchSwitcher_);
}

void TesmoraOverlayViewController_iPhone::viewDidLoad() {
    TesmoraOverlayViewController::viewDidLoad();
    std::weak_ptr<TesmoraOverlayViewController_iPhone> weak =
        std::static_pointer_cast<TesmoraOverlayViewController_iPhone>(shared_from_this());

    // 1. The mode: a pending scan request is always answered by a single scan.
    if (scanRequestPending()) {
        // A pending request forces single mode and hides the switcher without changing the stored
        // setting.
        batchMode_ = false;
        batchSwitcher_->setHidden(true);
        batchSwitcher_->setSelectedSegmentIndex(0);
    } else {
        batchMode_ = batchModeSetting();
        batchSwitcher_->setSelectedSegmentIndex(batchMode_ ? 1 : 0);
    }

    // 2. Cancel / Done.
    cancelButton_ = ui::BarButtonItem::withTitle(batchMode_ ? platform::L("Done") : platform::L("Cancel"),
                                                 ui::BarButtonItemStyle::Bordered, [weak](ui::BarButtonItem& b) {
                                                     // Both titles call cancelled() on the delegate; only
                                                     // the title depends on the mode.
                                                     if (auto self = weak.lock()) self->cancel(&b);
                                                 });

    // 3. Items and segment titles.
    ui::BarButtonItems items{ui::BarButtonItem::flexibleSpace(), cancelButton_};
    batchSwitcher_->setTitle(platform::L("Single Scan"), 0);
    batchSwitcher_->setTitle(platform::L("Batch Scan"), 1);

    // 4. What the cameras offer.
    bool frontCamera = false, torchAndFlash = false;
    // torchAndFlash is true when any device has both a torch and a flash. That decides whether the
    // button exists, while enabling it depends on the current device.
    for (const auto& device : media::CaptureDevice::devices()) {
        if (device->position() == media::CaptureDevicePosition::Front) frontCamera = true;
        if (device->hasTorch() && device->hasFlash()) torchAndFlash = true;
    }

    // 5. The torch button.
    if (torchAndFlash) {
        torchButton_ =
            ui::BarButtonItem::withImage(nullptr, ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem& b) {
                if (auto self = weak.lock()) self->toggleTorch(&b);
            });
        setTorchImage("Torch_On");
        auto d = delegate();
        auto current = d ? d->currentDevice() : nullptr;
        torchButton_->setEnabled(current && current->hasTorch() && current->hasFlash());
        // The items are built by inserting at the front, giving the order: camera, 5-point space
        // (only when the torch is present), torch, flexible space, Cancel/Done.
        items.insert(items.begin(), torchButton_);
    }

    // 6. The camera button.
    if (frontCamera) {
        if (torchButton_) items.insert(items.begin(), ui::BarButtonItem::fixedSpace(5));
        cameraButton_ = ui::BarButtonItem::withImage(
            platform::Image::named("switch_camera"), ui::BarButtonItemStyle::Plain,
            platform::ui::bindWeak(this, &TesmoraOverlayViewController_iPhone::switchCamera));
        cameraButton_->setAccessibilityLabel("Switch Camera");
        items.insert(items.begin(), cameraButton_);
    }
    bottomToolbar_->setItems(std::move(items), false);

    // 7. The hint.
    setInformationText();
}

void TesmoraOverlayViewController_iPhone::viewWillAppear(bool animated) {
    TesmoraOverlayViewController::viewWillAppear(animated);
    // Repeated on each appearance, so a request pending at a later appearance also hides the
    // switcher. It never shows the switcher again.
    if (scanRequestPending() && batchSwitcher_) batchSwitcher_->setHidden(true);
}

void TesmoraOverlayViewController_iPhone::setInformationText() {
    std::string text =
        batchMode_ ? platform::L("Batch scanning activated. Scanning will continue until you tap the \"Done\" button.")
                   : platform::L("Center the QR Code to be scanned in the viewfinder below.");
    double size = 11;
    // Tries sizes from 17 down to 11 and keeps the first whose text, wrapped at 300 points, is at
    // most 50 high. If none fits, 11 is used.
    for (int points = 17; points >= 11; --points) {
        platform::Size measured = ui::measureText(text, ui::Font::systemFont(points), kHintWidth);
        if (measured.height <= kHintMaxHeight) {
            size = points;
            break;
        }
    }
    if (infoLabel_) {
        infoLabel_->setText(text);
        infoLabel_->setFont(ui::Font::systemFont(size));
        infoLabel_->setNeedsLayout();
    }
    RunLoop::main().runFor(0.005);
}

void TesmoraOverlayViewController_iPhone::setTorchImage(const std::string& name) {
    // The name is recorded even when there is no torch button.
    torchImageName_ = name;
    if (torchButton_) {
        torchButton_->setImage(platform::Image::named(name));
        // The picture shows what a tap does, and so does the label: "Torch_On" while it is off.
        torchButton_->setAccessibilityLabel(name == "Torch_On" ? "Turn Torch On" : "Turn Torch Off");
    }
}

void TesmoraOverlayViewController_iPhone::toggleTorch(ui::BarButtonItem* /*sender*/) {
    auto d = delegate();
    if (!d) return;
    auto device = d->currentDevice();
    if (device && device->hasTorch() && device->hasFlash()) {
        // The torch is about to change: the picture shows what the next tap does.
        setTorchImage(device->torchMode() == media::TorchMode::Off ? "Torch_Off" : "Torch_On");
        if (torchButton_) torchButton_->setEnabled(true);
        RunLoop::main().runFor(0.005);
    }
    // The delegate is asked to toggle even when the current device failed the torch-and-flash
    // check.
    d->toggleTorch();
}

void TesmoraOverlayViewController_iPhone::switchCamera() {
    auto d = delegate();
    if (!d) return;
    d->switchCamera();
    if (torchButton_) {
        // After a camera switch the picture resets to "Torch_On", and enabling follows the newly
        // current device.
        setTorchImage("Torch_On");
        auto device = d->currentDevice();
        torchButton_->setEnabled(device && device->hasTorch() && device->hasFlash());
    }
    RunLoop::main().runFor(0.005);
}

void TesmoraOverlayViewController_iPhone::switcherTapped(ui::SegmentedControl* sender) {
    // With no sender the switcher is read. With no switcher either, segment 0 is assumed, which
    // means single mode.
    ui::SegmentedControl* control = sender ? sender : batchSwitcher_.get();
    int segment = control ? control->selectedSegmentIndex() : 0;
    if (cancelButton_) cancelButton_->setTitle(segment == 1 ? platform::L("Done") : platform::L("Cancel"));
    batchMode_ = segment == 1;
    setInformationText();
    // The delegate hears the new mode only after the title, mode and hint are already updated.
    if (auto d = delegate()) d->batchModeEnabled(batchMode_);
}

void TesmoraOverlayViewController_iPhone::cancel(ui::BarButtonItem* /*sender*/) {
    // Both Cancel and Done reach the delegate through this single call.
    if (auto d = delegate()) d->cancelled();
}

}  // namespace tesmora
