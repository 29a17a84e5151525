#pragma once
// What the in-app browser asks of the screen that presented it.
#include <string>

namespace tesmora {

class TesmoraWebViewDelegate {
public:
    virtual ~TesmoraWebViewDelegate() = default;
    // Close the browser (or the contact card whose Close button sends it).
    virtual void dismissContactModalView() = 0;
    // Open an address of another application's scheme outside (optional).
    virtual void tesmoraWebViewExternalURLCallRequested(const std::string& /*url*/) {}
};

}  // namespace tesmora
