/*
 * Builds the launch options of a start by URL and plays such a start. The device profile and the
 * screen are set before the delegate is made, so that loadMainInterface builds the interface of
 * the right family. The delegate is installed before the launch runs, and a URL is delivered only
 * after a launch that succeeded.
 */
#include "app/TesmoraAppDelegateLaunch.h"

#include "app/TesmoraAppDelegate_iPad.h"
#include "app/TesmoraAppDelegate_iPhone.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Window.h"

namespace tesmora {

platform::LaunchOptions launchOptionsForURL(const std::string& url, const std::string& sourceApplication) {
    platform::LaunchOptions options;
    options[platform::kLaunchOptionsURLKey] = platform::Value(url);
    // An empty source leaves the key out, and launchApplication then passes "" to receiveURL.
    if (!sourceApplication.empty())
        options[platform::kLaunchOptionsSourceApplicationKey] = platform::Value(sourceApplication);
    return options;
}

std::shared_ptr<TesmoraAppDelegate> launchApplication(bool tablet, const platform::LaunchOptions& options) {
    // The profile is replaced only when its family differs, so a current profile of the asked
    // family is kept as it is.
    if (platform::DeviceProfile::current().isTablet != tablet)
        platform::DeviceProfile::setCurrent(tablet ? platform::DeviceProfile::tablet()
                                                   : platform::DeviceProfile::phone());
    platform::ui::Screen::main().configureFromDeviceProfile();

    std::shared_ptr<TesmoraAppDelegate> delegate;
    if (tablet)
        delegate = std::make_shared<TesmoraAppDelegate_iPad>();
    else
        delegate = std::make_shared<TesmoraAppDelegate_iPhone>();
    delegate->loadMainInterface();

    auto& app = platform::Application::shared();
    app.setDelegate(delegate);
    // A failed launch skips both the URL and becoming active.
    if (!app.launch(options)) return delegate;
    auto url = options.find(platform::kLaunchOptionsURLKey);
    // A URL value that is not a text is ignored, and the application still becomes active.
    if (url != options.end() && url->second.isString()) {
        std::string source;
        auto src = options.find(platform::kLaunchOptionsSourceApplicationKey);
        if (src != options.end() && src->second.isString()) source = src->second.asString();
        app.receiveURL(url->second.asString(), source);
    }
    app.becomeActive();
    return delegate;
}

}  // namespace tesmora
