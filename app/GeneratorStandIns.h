#pragma once
// Stand-in for the screen the generator shows from another folder until it is built: the QR code
// settings screen. It says that it is not available yet and answers the generator, so the
// generator's paths run as they will.
#include <functional>
#include <memory>
#include <string>

#include "core/Navigator.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

// The QR code settings: nothing to change yet; Done (when shown) calls `didEnd`.
class QRCodeSettingsStandInViewController : public platform::ui::ViewController {
public:
    QRCodeSettingsStandInViewController(bool showDoneButton, std::function<void()> didEnd);
    void loadView() override;
    std::string className() const override { return "QRCodeSettingsStandInViewController"; }

private:
    std::function<void()> didEnd_;
};

}  // namespace tesmora
