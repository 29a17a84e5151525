#pragma once
// What the in-app browser asks of the screen that presented it.
#include <string>

namespace tesmora {

class TesmoraWebViewDelegate {
public:
    virtual ~TesmoraWebViewDelegate() = default;
    // Close the browser with whatever it presents (or the contact card whose Close button sends
    // it). Turns the network activity indicator off.
    virtual void dismissContactModalView() = 0;
    // Close the browser without animation and open an address of another application's scheme
    // outside (optional: the browser sends it only when implementsExternalURLCallRequested()).
    virtual void tesmoraWebViewExternalURLCallRequested(const std::string& /*url*/) {}
    // Whether tesmoraWebViewExternalURLCallRequested is implemented.
    virtual bool implementsExternalURLCallRequested() const { return false; }
};

}  // namespace tesmora
