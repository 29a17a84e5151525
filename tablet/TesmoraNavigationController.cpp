/*
 * Routes a stack's modal presentation and dismissal through a weakly held presenting screen when
 * one is set, and falls back to the stack's own NavigationController behaviour when the weak
 * pointer is empty or has expired. Presentation sets the form-sheet style first whenever isIPad is
 * set, on either path. Dismissal runs the willDismiss callback only on the presenter path.
 */
#include "tablet/TesmoraNavigationController.h"

namespace tesmora {

namespace ui = platform::ui;

std::shared_ptr<TesmoraNavigationController> TesmoraNavigationController::withRoot(
    const std::shared_ptr<ui::ViewController>& root) {
    auto nav = std::make_shared<TesmoraNavigationController>();
    if (root) nav->setViewControllers({root});
    return nav;
}

ui::Result TesmoraNavigationController::presentViewController(const std::shared_ptr<ui::ViewController>& vc,
                                                              bool animated, std::function<void()> completion) {
    // The style is set before the presenter is looked up, so even the fallback path shows a form
    // sheet when isIPad is set.
    if (vc && isIPad()) vc->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    auto presenter = presenter_.lock();
    if (!presenter) return NavigationController::presentViewController(vc, animated, std::move(completion));
    return presenter->presentViewController(vc, animated, std::move(completion));
}

ui::Result TesmoraNavigationController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    // Keeps this stack alive for the rest of the call, in case willDismiss or the presenter's
    // dismissal releases the last other owner.
    auto keep = shared_from_this();
    auto presenter = presenter_.lock();
    if (!presenter) return NavigationController::dismissViewControllerAnimated(animated, std::move(completion));
    if (willDismiss_) willDismiss_();
    return presenter->dismissViewControllerAnimated(animated, std::move(completion));
}

}  // namespace tesmora
