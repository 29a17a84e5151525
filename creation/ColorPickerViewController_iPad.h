#pragma once
// The tablet's colour choice screen: the root of the navigation stack inside the generator's
// colour pop-over; Cancel and Done go into that stack's navigation bar, the Background /
// Foreground switch and Reset into its toolbar. It turns with every orientation.
#include <memory>

#include "creation/ColorPickerViewController.h"

namespace tesmora {

class ColorPickerViewController_iPad : public ColorPickerViewController {
public:
    explicit ColorPickerViewController_iPad(ColorChoiceRequest request);

    std::shared_ptr<platform::ui::ViewController> contentScreen() override { return shared_from_this(); }

    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation /*o*/) const override {
        return true;
    }
    std::string className() const override { return "ColorPickerViewController_iPad"; }
};

}  // namespace tesmora
