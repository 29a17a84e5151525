/*
 * Builds the phone colour screen as a container: a white root view filling the application frame
 * holds a navigation controller whose single root screen carries the content and both bars.
 * viewDidLoad creates that stack before the shared setup runs, and viewDidUnload drops it after
 * the shared teardown, so contentScreen() is set whenever the base class places or removes its
 * parts.
 */
#include "creation/ColorPickerViewController_iPhone.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Window.h"

namespace tesmora {

namespace ui = platform::ui;

namespace {

// The screen in the colour screen's navigation stack that holds the picker and the swatches.
class ColorPickerContentScreen : public ui::ViewController {
public:
    std::string className() const override { return "ColorPickerContentScreen"; }
};

}  // namespace

ColorPickerViewController_iPhone::ColorPickerViewController_iPhone(ColorChoiceRequest request)
    : ColorPickerViewController(std::move(request)) {
    setIsIPad(false);
    setScreenName("Color Picker - iPhone");
}

// Reports the navigation stack as the only child, and no children before viewDidLoad or after
// viewDidUnload.
std::vector<std::shared_ptr<ui::ViewController>> ColorPickerViewController_iPhone::childViewControllers() const {
    if (nav_) return {nav_};
    return {};
}

std::vector<std::shared_ptr<ui::ViewController>> ColorPickerViewController_iPhone::visibleChildViewControllers() const {
    return childViewControllers();
}

void ColorPickerViewController_iPhone::loadView() {
    auto root = std::make_shared<ui::View>(ui::Screen::main().applicationFrame());
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root->setBackgroundColor(platform::Color::white());
    setView(root);
}

void ColorPickerViewController_iPhone::viewDidLoad() {
    contentScreen_ = std::make_shared<ColorPickerContentScreen>();
    contentScreen_->setTitle(platform::L("Colors"));
    nav_ = ui::NavigationController::withRoot(contentScreen_);
    nav_->setParent(shared_from_this());
    // The toolbar must show because the Background / Foreground switch and Reset are put into it.
    nav_->setToolbarHidden(false);
    auto navView = nav_->view();
    navView->setFrame(view()->bounds());
    navView->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    view()->addSubview(navView);
    // The shared setup comes last because it puts the picker, swatches and buttons into
    // contentScreen(), which is null until the lines above create it.
    ColorPickerViewController::viewDidLoad();
}

void ColorPickerViewController_iPhone::viewDidUnload() {
    ColorPickerViewController::viewDidUnload();
    nav_.reset();
    contentScreen_.reset();
}

}  // namespace tesmora
