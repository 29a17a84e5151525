#pragma once
// The in-app browser as a presenting screen opens and closes it: the browser of a request (the
// tablet's or the phone's) and the two answers a presenting screen gives it as its delegate.
#include <functional>
#include <memory>
#include <string>

#include "core/Navigator.h"
#include "platform/ui/Types.h"

namespace platform::ui {
class ViewController;
}

namespace tesmora {

class BrowserSharingServices;
class TesmoraWebViewController;
class TesmoraWebViewDelegate;

// A new browser for the request, answering `delegate` and sharing through `sharing` (none: the
// sharing actions say they are not set up). The caller presents it.
std::shared_ptr<TesmoraWebViewController> makeBrowser(const BrowserRequest& request, bool iPad,
                                                      const std::shared_ptr<TesmoraWebViewDelegate>& delegate,
                                                      const std::shared_ptr<BrowserSharingServices>& sharing);

// How a browser is presented: modally on `presenter`, animated or at once, full screen or as a
// form sheet; the tablet's browser when `iPad`. `willPresent` runs just before (the presenting
// screen's modal flag), not without a presenter.
struct BrowserPresentation {
    std::shared_ptr<platform::ui::ViewController> presenter;
    bool iPad = false;
    bool animated = true;
    bool formSheet = false;
    std::function<void()> willPresent;
};

// Makes the browser of the request (makeBrowser) and presents it as `how` says: what every
// presenter of the application does, on the phone and on the tablet. The presentation's result;
// a failure with no presenter.
platform::ui::Result presentBrowser(const BrowserPresentation& how, const BrowserRequest& request,
                                    const std::shared_ptr<TesmoraWebViewDelegate>& delegate,
                                    const std::shared_ptr<BrowserSharingServices>& sharing);

// The browser's Close: the network activity indicator goes off and `presenter` dismisses what it
// presents, animated.
void closeBrowser(platform::ui::ViewController* presenter);

// The browser hands an address of another application's scheme out: the indicator goes off,
// `presenter` dismisses the browser at once, and the address is opened outside.
void closeBrowserAndOpenOutside(platform::ui::ViewController* presenter, const std::string& url);

}  // namespace tesmora
