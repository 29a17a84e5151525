#pragma once
// The phone generator: a modal screen with its own navigation stack whose one screen shows the
// code (tap it for the export sheet), the encoding it was drawn in and where the last export went,
// a "Close" button, and a toolbar with the encrypt control and the colour, settings and export
// buttons. The colour and settings screens are presented modally over it.
#include <memory>

#include "creation/CodeGeneratorViewController.h"

namespace platform::ui {
class NavigationController;
class BarButtonItem;
}  // namespace platform::ui

namespace tesmora {

class CodeGeneratorViewController_iPhone : public CodeGeneratorViewController {
public:
    explicit CodeGeneratorViewController_iPhone(std::shared_ptr<Navigator> navigator);

    // The screen's own navigation stack and the screen in it that holds the code.
    const std::shared_ptr<platform::ui::NavigationController>& codeNavigationController() const { return nav_; }
    const std::shared_ptr<platform::ui::ViewController>& codeScreen() const { return codeScreen_; }
    // The encrypt control; its picture shows whether encryption is on.
    const std::shared_ptr<platform::ui::BarButtonItem>& encryptButton() const { return encryptButton_; }

    void closeTapped();
    void displayColorPicker() override;
    void displaySettingsView() override;
    void changeEncryptButtonImage();
    // Done on the colour screen: the new colours, a new drawing, the screen closes.
    void resetColorsWithForeground(const platform::Color& foreground, const platform::Color& background);
    // Done on the settings screen: a new drawing, the screen closes.
    void settingsViewControllerDidEnd();

    void loadView() override;
    void viewDidLoad() override;
    bool isContainer() const override { return true; }
    std::vector<std::shared_ptr<platform::ui::ViewController>> childViewControllers() const override;
    std::vector<std::shared_ptr<platform::ui::ViewController>> visibleChildViewControllers() const override;
    std::string className() const override { return "CodeGeneratorViewController_iPhone"; }

protected:
    std::shared_ptr<platform::ui::View> codeHostView() override;
    void placeCodeButton() override;
    void showCodeBackground(const platform::Color& color) override;
    void encryptionChanged() override { changeEncryptButtonImage(); }
    void showSheet(const std::shared_ptr<platform::ui::ActionSheet>& sheet) override;

private:
    std::shared_ptr<platform::ui::ViewController> codeScreen_;
    std::shared_ptr<platform::ui::NavigationController> nav_;
    std::shared_ptr<platform::ui::BarButtonItem> encryptButton_;
};

}  // namespace tesmora
