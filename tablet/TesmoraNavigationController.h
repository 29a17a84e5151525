#pragma once
// A navigation stack whose modal screens are presented and dismissed by another screen, its
// controllerForPresentingModalViewController (not owned). The tablet's main screen wraps its
// event and contact panes in one, presenting for them as form sheets (isIPad) and tidying its
// panes before it dismisses (willDismiss); the screens in the stack present through it as
// through any container. The phone's Scan, Create and History tabs keep their stacks in one with
// none of these set: the stack then presents and dismisses itself.
#include <atomic>
#include <functional>
#include <memory>

#include "platform/ui/Containers.h"

namespace tesmora {

class TesmoraNavigationController : public platform::ui::NavigationController {
public:
    static std::shared_ptr<TesmoraNavigationController> withRoot(
        const std::shared_ptr<platform::ui::ViewController>& root);

    std::shared_ptr<platform::ui::ViewController> controllerForPresentingModalViewController() const {
        return presenter_.lock();
    }
    void setControllerForPresentingModalViewController(std::weak_ptr<platform::ui::ViewController> presenter) {
        presenter_ = std::move(presenter);
    }
    bool isIPad() const { return isIPad_.load(); }
    void setIsIPad(bool v) { isIPad_.store(v); }

    // The screen gets the form-sheet style when isIPad is set; then the presenting screen presents
    // it with the same arguments (this stack itself when none is set).
    platform::ui::Result presentViewController(const std::shared_ptr<platform::ui::ViewController>& vc, bool animated,
                                               std::function<void()> completion = nullptr) override;
    // With a presenting screen: `willDismiss` runs first (the tablet's main screen slides its
    // second-level pane out), then the presenting screen dismisses with the same arguments.
    platform::ui::Result dismissViewControllerAnimated(bool animated,
                                                       std::function<void()> completion = nullptr) override;
    void setWillDismiss(std::function<void()> willDismiss) { willDismiss_ = std::move(willDismiss); }
    std::string className() const override { return "TesmoraNavigationController"; }

private:
    std::weak_ptr<platform::ui::ViewController> presenter_;
    std::function<void()> willDismiss_;
    std::atomic<bool> isIPad_{false};
};

}  // namespace tesmora
