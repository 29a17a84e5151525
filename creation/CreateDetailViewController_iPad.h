#pragma once
// The tablet's content editor, presented as a form sheet: it carries its own navigation stack
// (the form is its root screen) with "Cancel" and "Create", shows the date screen and the
// address-book pickers in pop-overs anchored beside their buttons, and keeps an open pop-over
// in place while the tablet turns.
#include <memory>

#include "creation/CreateDetailViewController.h"

namespace platform::ui {
class NavigationController;
class PopoverController;
}  // namespace platform::ui

namespace tesmora {

class CreateDetailViewController_iPad : public CreateDetailViewController {
public:
    CreateDetailViewController_iPad();
    ~CreateDetailViewController_iPad() override;

    // The editor's own stack and the screen in it that holds the form.
    const std::shared_ptr<platform::ui::NavigationController>& formNavigationController() const { return nav_; }
    const std::shared_ptr<platform::ui::ViewController>& formScreen() const { return formScreen_; }

    // "Cancel": the editor goes, animated.
    void dismissView();
    void datePickerButtonTapped() override;
    void recipientAdd() override;
    void phoneNumberAdd() override;
    // A tap outside the open pop-over closes and forgets it (the editor closes it itself).
    bool popoverControllerShouldDismissPopover(platform::ui::PopoverController& popover);

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation o) const override;
    void willAnimateRotationToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;
    void didRotateFromInterfaceOrientation(platform::ui::InterfaceOrientation from) override;
    bool isContainer() const override { return true; }
    std::vector<std::shared_ptr<platform::ui::ViewController>> childViewControllers() const override;
    std::vector<std::shared_ptr<platform::ui::ViewController>> visibleChildViewControllers() const override;
    std::string className() const override { return "CreateDetailViewController_iPad"; }

protected:
    std::shared_ptr<platform::ui::NavigationController> editorNavigationController() const override { return nav_; }
    std::shared_ptr<platform::ui::View> formView() override;

private:
    class PopoverRelay;

    // Where the pop-over of this editor's kind is anchored in its view.
    platform::Rect popoverAnchor() const;
    void presentPopover(const std::shared_ptr<platform::ui::ViewController>& content, platform::Size size,
                        platform::Rect anchor, bool animated);

    std::shared_ptr<PopoverRelay> popoverRelay_;
    std::shared_ptr<platform::ui::NavigationController> nav_;
    std::shared_ptr<platform::ui::ViewController> formScreen_;
};

}  // namespace tesmora
