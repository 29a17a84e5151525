#pragma once
// The tablet generator: a pane that the tablet's main screen slides in below its detail pane for
// every code it shows. The pane lays the code out as a square in its middle with five image
// buttons (export, settings, colours, full screen, encryption) and the encoding label around it,
// opens the colour and settings screens in pop-overs, and reports the code's frame to its host.
#include <memory>

#include "creation/CodeGeneratorViewController.h"
#include "platform/foundation/Geometry.h"
#include "platform/ui/Types.h"

namespace platform::ui {
class PopoverController;
class Button;
}  // namespace platform::ui

namespace tesmora {

class CodeGeneratorViewController_iPad : public CodeGeneratorViewController {
public:
    explicit CodeGeneratorViewController_iPad(std::shared_ptr<Navigator> navigator);
    ~CodeGeneratorViewController_iPad() override;

    // The pane's frame in the host for an orientation (it starts left of the host's visible area).
    static platform::Rect frameForOrientation(platform::ui::InterfaceOrientation orientation);

    // The orientation the pane lays itself out for: set by the host before the view loads, and
    // by the pane at every rotation.
    platform::ui::InterfaceOrientation interfaceOrientation() const { return orientation_; }
    void setInterfaceOrientation(platform::ui::InterfaceOrientation o) { orientation_ = o; }
    // The frame for the orientation, then the layout.
    void realignFrameWithOrientation(platform::ui::InterfaceOrientation orientation);
    // Lays the code and the controls out; the host hears the code's frame.
    void centerCodeButton();

    platform::Rect colorPopoverRect() const { return colorPopoverRect_; }
    platform::Rect settingsPopoverRect() const { return settingsPopoverRect_; }
    const std::shared_ptr<platform::ui::PopoverController>& popoverController() const { return popover_; }
    const std::shared_ptr<platform::ui::PopoverController>& settingsPopoverController() const {
        return settingsPopover_;
    }
    // The host closes the pop-overs (when the application goes to the background).
    void clearPopoverControllers();
    const std::shared_ptr<platform::ui::Button>& actionButton() const { return actionButton_; }
    const std::shared_ptr<platform::ui::Button>& settingsButton() const { return settingsButton_; }
    const std::shared_ptr<platform::ui::Button>& colorButton() const { return colorButton_; }
    const std::shared_ptr<platform::ui::Button>& magnifyButton() const { return magnifyButton_; }
    const std::shared_ptr<platform::ui::Button>& encryptButton() const { return encryptButton_; }

    void displayColorPicker() override;
    void displaySettingsView() override;
    void resetColorsWithForeground(const platform::Color& foreground, const platform::Color& background);
    void dismissColorPickerPopover();
    // A tap outside a pop-over: the colour pop-over stays; the settings pop-over closes and the
    // code is drawn again with the new settings.
    bool popoverControllerShouldDismissPopover(platform::ui::PopoverController& popover);

    void loadView() override;
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) const override { return true; }
    void willAnimateRotationToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;
    std::string className() const override { return "CodeGeneratorViewController_iPad"; }

protected:
    std::shared_ptr<platform::ui::View> codeHostView() override { return view(); }
    void placeCodeButton() override {}
    void encryptionChanged() override { centerCodeButton(); }
    void showSheet(const std::shared_ptr<platform::ui::ActionSheet>& sheet) override;

private:
    class PopoverRelay;

    platform::ui::InterfaceOrientation orientation_ = platform::ui::InterfaceOrientation::Portrait;
    platform::Rect colorPopoverRect_;
    platform::Rect settingsPopoverRect_;
    std::shared_ptr<platform::ui::PopoverController> popover_;
    std::shared_ptr<platform::ui::PopoverController> settingsPopover_;
    std::shared_ptr<platform::ui::Button> actionButton_, settingsButton_, colorButton_, magnifyButton_, encryptButton_;
    std::shared_ptr<PopoverRelay> popoverRelay_;
};

}  // namespace tesmora
