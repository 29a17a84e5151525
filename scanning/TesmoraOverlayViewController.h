#pragma once
// The overlay over the camera picture of the scanner.
//
// The base shows two scan-state indicators (orange: scanning; green: a code was read) and
// holds its delegate, the scanner. The phone variant adds the hint text, the single/batch
// switch and a toolbar with the camera switch, the torch and Cancel/Done; the tablet variant
// shows the indicators only (the tablet's main screen has its own controls).
#include <functional>
#include <memory>
#include <string>

#include "core/Keys.h"
#include "core/Navigator.h"
#include "core/ScanRequest.h"
#include "platform/media/Camera.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

// What the overlay asks of the scanner. Every operation is required.
class TesmoraOverlayDelegate {
public:
    virtual ~TesmoraOverlayDelegate() = default;
    // The user ended the scan.
    virtual void cancelled() = 0;
    // The user switched between single (false) and batch (true) scan.
    virtual void batchModeEnabled(bool batchMode) = 0;
    virtual void toggleTorch() = 0;
    virtual void switchCamera() = 0;
    // The camera in use (null when none).
    virtual std::shared_ptr<platform::media::CaptureDevice> currentDevice() const = 0;
};

class TesmoraOverlayViewController : public platform::ui::ViewController {
public:
    TesmoraOverlayViewController();

    std::shared_ptr<TesmoraOverlayDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TesmoraOverlayDelegate> d) { delegate_ = std::move(d); }
    // The scanner's navigator: a pending scan request hides the single/batch switch.
    void setNavigator(std::shared_ptr<Navigator> navigator) { navigator_ = std::move(navigator); }
    bool scanRequestPending() const { return navigator_ && navigator_->scanRequest().pending(); }
    // The "camera_scan_mode" setting: 1 is batch; any value other than 0 or 1 counts as the
    // schema's default.
    static bool batchModeSetting();

    // Scanning again: the orange indicator shows, the green one hides.
    void scanStarted();
    // A code was read: the green indicator shows, the orange one hides.
    void scanComplete();

    const std::shared_ptr<platform::ui::ImageView>& greenImage() const { return greenImage_; }
    const std::shared_ptr<platform::ui::ImageView>& orangeImage() const { return orangeImage_; }

    void loadView() override;
    std::string className() const override { return "TesmoraOverlayViewController"; }

protected:
    std::weak_ptr<TesmoraOverlayDelegate> delegate_;
    std::shared_ptr<Navigator> navigator_;
    std::shared_ptr<platform::ui::ImageView> greenImage_;
    std::shared_ptr<platform::ui::ImageView> orangeImage_;
};

class TesmoraOverlayViewController_iPhone : public TesmoraOverlayViewController {
public:
    TesmoraOverlayViewController_iPhone() = default;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::string className() const override { return "TesmoraOverlayViewController_iPhone"; }

    // The hint for the mode, at the largest system font size from 17 down to 11 that fits in
    // 300 × 50 points (11 when none does).
    void setInformationText();

    // Control actions.
    void toggleTorch(platform::ui::BarButtonItem* sender = nullptr);
    void switchCamera();
    void switcherTapped(platform::ui::SegmentedControl* sender = nullptr);
    void cancel(platform::ui::BarButtonItem* sender = nullptr);

    bool batchMode() const { return batchMode_; }
    const std::shared_ptr<platform::ui::Label>& infoLabel() const { return infoLabel_; }
    const std::shared_ptr<platform::ui::Toolbar>& bottomToolbar() const { return bottomToolbar_; }
    const std::shared_ptr<platform::ui::SegmentedControl>& batchSwitcher() const { return batchSwitcher_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& cancelButton() const { return cancelButton_; }
    // Null when no device has both a torch and a flash / no front camera exists.
    const std::shared_ptr<platform::ui::BarButtonItem>& torchButton() const { return torchButton_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& cameraButton() const { return cameraButton_; }
    // The name of the torch button's picture ("Torch_On" or "Torch_Off").
    const std::string& torchButtonImageName() const { return torchImageName_; }

private:
    void setTorchImage(const std::string& name);

    std::shared_ptr<platform::ui::Label> infoLabel_;
    std::shared_ptr<platform::ui::Toolbar> bottomToolbar_;
    std::shared_ptr<platform::ui::SegmentedControl> batchSwitcher_;
    std::shared_ptr<platform::ui::BarButtonItem> cancelButton_;
    std::shared_ptr<platform::ui::BarButtonItem> torchButton_;
    std::shared_ptr<platform::ui::BarButtonItem> cameraButton_;
    std::string torchImageName_;
    bool batchMode_ = false;
};

class TesmoraOverlayViewController_iPad : public TesmoraOverlayViewController {
public:
    TesmoraOverlayViewController_iPad() = default;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) const override { return true; }
    std::string className() const override { return "TesmoraOverlayViewController_iPad"; }
};

}  // namespace tesmora
