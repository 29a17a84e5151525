#pragma once
// The pending scan request of another program: the return address, with "{CODE}" still in it,
// and whether the answer opens outside the application. Kept by the application delegate from
// the request's URL until the Scan screen answers it or the scan is abandoned.
#include <optional>
#include <string>

namespace tesmora {

struct ScanRequest {
    std::optional<std::string> returnUrlString;
    bool returnUrlShouldLaunchInExternalApp = false;

    bool pending() const { return returnUrlString.has_value(); }
    // The request is used up or dropped.
    void clear() {
        returnUrlString.reset();
        returnUrlShouldLaunchInExternalApp = false;
    }
};

}  // namespace tesmora
