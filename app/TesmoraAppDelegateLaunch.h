#pragma once
// Starting the application on a simulated phone or tablet (tests and the tesmora program).
#include <memory>

#include "app/TesmoraAppDelegate.h"
#include "platform/foundation/Application.h"

namespace tesmora {

// Plays the system's start: selects the device (the current device profile when it is of the
// asked family, else the family's preset) and sets up the screen, makes the delegate with its
// window and root screens, installs it as the application's delegate and runs the launch; a URL
// in the options (kLaunchOptionsURLKey, with kLaunchOptionsSourceApplicationKey) is then
// delivered, and the application becomes active. Returns the delegate.
std::shared_ptr<TesmoraAppDelegate> launchApplication(bool tablet, const platform::LaunchOptions& options = {});

// The launch options of a start by a URL from another program.
platform::LaunchOptions launchOptionsForURL(const std::string& url, const std::string& sourceApplication = "");

}  // namespace tesmora
