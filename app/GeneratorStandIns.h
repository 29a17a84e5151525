#pragma once
// Stand-ins for the screens the generator shows from other folders until they are built: the QR
// code settings screen and the colour choice screen. Each says that it is not available yet and
// answers with the generator's own values, so the generator's paths run as they will.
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

// The colour choice: Cancel, and Done with the colours it was given.
class ColorChoiceStandInViewController : public platform::ui::ViewController {
public:
    explicit ColorChoiceStandInViewController(ColorChoiceRequest request);
    void loadView() override;
    const ColorChoiceRequest& request() const { return request_; }
    std::string className() const override { return "ColorChoiceStandInViewController"; }

private:
    ColorChoiceRequest request_;
};

}  // namespace tesmora
