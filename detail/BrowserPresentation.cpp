/*
 * Builds the in-app browser and opens and closes it for a presenting screen. presentBrowser builds
 * the browser with makeBrowser, which picks the tablet or phone controller and hands it the
 * request's code type, values and action-sheet titles with the delegate and sharing services, then
 * presents it modally. Both close functions switch the network activity indicator off before
 * dismissing.
 */
#include "detail/BrowserPresentation.h"

#include "detail/TesmoraWebViewController_iPad.h"
#include "detail/TesmoraWebViewController_iPhone.h"
#include "platform/foundation/Application.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

std::shared_ptr<TesmoraWebViewController> makeBrowser(const BrowserRequest& request, bool iPad,
                                                      const std::shared_ptr<TesmoraWebViewDelegate>& delegate,
                                                      const std::shared_ptr<BrowserSharingServices>& sharing) {
    std::shared_ptr<TesmoraWebViewController> browser;
    if (iPad)
        browser = std::make_shared<TesmoraWebViewController_iPad>();
    else
        browser = std::make_shared<TesmoraWebViewController_iPhone>();
    browser->setDelegate(delegate);
    browser->setCodeType(request.codeType);
    browser->setCodeValues(request.codeValues);
    browser->setCodeActionSheet(request.codeActionSheet);
    browser->setSharingServices(sharing);
    return browser;
}

platform::ui::Result presentBrowser(const BrowserPresentation& how, const BrowserRequest& request,
                                    const std::shared_ptr<TesmoraWebViewDelegate>& delegate,
                                    const std::shared_ptr<BrowserSharingServices>& sharing) {
    // Returning here means no browser is built and willPresent does not run.
    if (!how.presenter) return platform::ui::Result::failure("no screen to show the browser on");
    auto browser = makeBrowser(request, how.iPad, delegate, sharing);
    // The form-sheet style is set before presenting; without formSheet the browser keeps its
    // default style.
    if (how.formSheet) browser->setModalPresentationStyle(platform::ui::ModalPresentationStyle::FormSheet);
    // Runs after the browser is configured, just before the presentation call.
    if (how.willPresent) how.willPresent();
    return how.presenter->presentModalViewController(browser, how.animated);
}

void closeBrowser(platform::ui::ViewController* presenter) {
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    if (presenter) presenter->dismissModalViewControllerAnimated(true);
}

void closeBrowserAndOpenOutside(platform::ui::ViewController* presenter, const std::string& url) {
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    // Dismissed without animation, so the address is opened straight after.
    if (presenter) presenter->dismissModalViewControllerAnimated(false);
    platform::Application::shared().openURL(url);
}

}  // namespace tesmora
