#pragma once
// The phone's browser: every orientation but upside down; the toolbar along the bottom edge.
#include "detail/TesmoraWebViewController.h"

namespace tesmora {

class TesmoraWebViewController_iPhone : public TesmoraWebViewController {
public:
    bool isIPad() const override { return false; }
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation o) const override {
        return o != platform::ui::InterfaceOrientation::PortraitUpsideDown;
    }
    std::string className() const override { return "TesmoraWebViewController_iPhone"; }
};

}  // namespace tesmora
