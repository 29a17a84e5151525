#pragma once
// Hands a URL from another program to the running application in the system's order.
#include <string>

namespace tesmora {

// The user was in the other program, so an active application first resigns and enters the
// background; then: will enter foreground, the URL, became active. False when the application
// is not running (start it with launchApplication and launch options instead); otherwise the
// delegate's answer to the URL.
bool deliverURL(const std::string& url, const std::string& sourceApplication = "");

}  // namespace tesmora
