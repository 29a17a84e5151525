#pragma once
// The phone's colour choice screen: presented modally over the phone generator, with a
// navigation stack of its own whose one screen holds the content (Cancel and Done in its
// navigation bar, the Background / Foreground switch and Reset in its toolbar). Done writes the
// chosen colours to disk at once.
#include <memory>
#include <vector>

#include "creation/ColorPickerViewController.h"

namespace tesmora {

class ColorPickerViewController_iPhone : public ColorPickerViewController {
public:
    explicit ColorPickerViewController_iPhone(ColorChoiceRequest request);

    // The screen's own navigation stack.
    const std::shared_ptr<platform::ui::NavigationController>& navigationStack() const { return nav_; }
    std::shared_ptr<platform::ui::ViewController> contentScreen() override { return contentScreen_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload() override;
    bool isContainer() const override { return true; }
    std::vector<std::shared_ptr<platform::ui::ViewController>> childViewControllers() const override;
    std::vector<std::shared_ptr<platform::ui::ViewController>> visibleChildViewControllers() const override;
    std::string className() const override { return "ColorPickerViewController_iPhone"; }

private:
    std::shared_ptr<platform::ui::ViewController> contentScreen_;
    std::shared_ptr<platform::ui::NavigationController> nav_;
};

}  // namespace tesmora
