/*
 * Answers the tablet screens' requests through the main screen, which it holds weakly. Every
 * method first locks that screen and does nothing if it is gone. The browser is presented over the
 * main screen's presenting view controller whoever asked, and the settings and information screens
 * are built fresh on each call and sized for a pop-over.
 */
#include "app/TabletNavigator.h"

#include "core/Code.h"
#include "detail/BrowserPresentation.h"
#include "detail/TesmoraWebViewDelegate.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Containers.h"
#include "settings/InfoViewController_iPad.h"
#include "settings/SettingsViewController.h"

namespace tesmora {

namespace ui = platform::ui;

void TabletNavigator::showStoredCodeOnMainScreen(const std::shared_ptr<Code>& code) {
    auto main = mainScreen();
    // A missing main screen or a null code drops the request without any message.
    if (!main || !code) return;
    main->parseCode(code, true, false);
}

void TabletNavigator::showBrowser(PresentingScreen& /*from*/, const BrowserRequest& request) {
    // Whoever asks (the main screen, its information pop-over), the main screen presents it.
    auto main = mainScreen();
    if (!main) return;
    // The completion marks this screen as showing a modal view once the browser is up, so the flag
    // always lands on the main screen rather than on the asker.
    PresentingScreen& screen = main->presentingScreen();
    auto presenter = screen.presentingViewController();
    if (!presenter) return;
    auto shown = presentBrowser({presenter, true, true, false, [&screen] { screen.setDisplayingModalView(true); }},
                                request, main->browserDelegate(), browserSharing());
    // A failed presentation is only logged; the caller gets no result back.
    if (!shown) platform::log("navigator: cannot show the browser: " + shown.message);
}

std::shared_ptr<ui::ViewController> TabletNavigator::settingsScreen() {
    // Each call makes a new navigation controller with a new settings screen as its root, so no
    // state carries over between pop-overs.
    auto nav = ui::NavigationController::withRoot(std::make_shared<SettingsViewController>(self()));
    nav->setContentSizeForViewInPopover({320, 613});
    return nav;
}

std::shared_ptr<ui::ViewController> TabletNavigator::infoScreen(std::weak_ptr<InfoScreenHost> host) {
    auto info = std::make_shared<InfoViewController_iPad>(self());
    info->setDelegate(std::move(host));
    info->setContentSizeForViewInPopover({400, 613});
    return info;
}

}  // namespace tesmora
