#pragma once
// The tablet's browser: every orientation; the toolbar along the top edge with the page title.
#include "detail/TesmoraWebViewController.h"

namespace tesmora {

class TesmoraWebViewController_iPad : public TesmoraWebViewController {
public:
    bool isIPad() const override { return true; }
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) const override { return true; }
    std::string className() const override { return "TesmoraWebViewController_iPad"; }
};

}  // namespace tesmora
