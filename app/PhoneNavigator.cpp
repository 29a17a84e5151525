/*
 * Fills in the phone's half of the navigator. The browser goes through the screen's presenter from
 * presenterFor, the generator is presented modally over the asking screen, and the tab bar,
 * History tab and activity views come from the phone delegate. Each accessor backed by the
 * delegate returns null, or does nothing, once detach() has cleared it.
 */
#include "app/PhoneNavigator.h"

#include "app/PhoneCodeDetailPresenter.h"
#include "app/TesmoraAppDelegate_iPhone.h"
#include "creation/CodeGeneratorViewController_iPhone.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Controls.h"

namespace tesmora {

namespace ui = platform::ui;

void PhoneNavigator::showBrowser(PresentingScreen& from, const BrowserRequest& request) {
    if (auto presenter = presenterFor(from)) presenter->presentBrowser(request);
}

void PhoneNavigator::showGenerator(PresentingScreen& from, const std::string& code) {
    auto controller = from.presentingViewController();
    if (!controller) return;
    // The generator holds self(). The upload service from cloudUpload() is null while cloud
    // storage is not set up.
    auto generator = std::make_shared<CodeGeneratorViewController_iPhone>(self());
    generator->setCode(code);
    generator->setUploadService(cloudUpload());
    auto shown = controller->presentModalViewController(generator, true);
    // A failed presentation is only logged, with its message, and not retried.
    if (!shown) platform::log("navigator: cannot show the generator: " + shown.message);
}

void PhoneNavigator::switchToHistoryTab() {
    if (!delegate()) return;
    // Does nothing when the delegate has no tab bar controller.
    if (auto tabs = delegate()->tabBarController()) tabs->setSelectedIndex(TesmoraAppDelegate_iPhone::kHistoryTab);
}

std::shared_ptr<ui::TabBar> PhoneNavigator::tabBar() const {
    if (!delegate()) return nullptr;
    auto tabs = delegate()->tabBarController();
    return tabs ? tabs->tabBar() : nullptr;
}

std::shared_ptr<ui::Label> PhoneNavigator::activityLabel() const {
    return delegate() ? delegate()->activityLabel() : nullptr;
}

std::shared_ptr<ui::ActivityIndicatorView> PhoneNavigator::activityIndicator() const {
    return delegate() ? delegate()->activityIndicator() : nullptr;
}

}  // namespace tesmora
