/*
 * Runs the phone generator as a container. Its root view holds a navigation stack whose only
 * screen shows the code and its labels. The toolbar drives encryption, colours, settings and
 * export through weak closures. The colour and settings screens are presented modally over the
 * generator. Each finishes with a new drawing and then dismissal. codeHostView, placeCodeButton
 * and showCodeBackground all use that code screen, so the base draws into it only after
 * viewDidLoad has built it.
 */
#include "creation/CodeGeneratorViewController_iPhone.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Bars.h"
#include "platform/ui/BindWeak.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Window.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

namespace {

// The screen in the generator's navigation stack that holds the code.
class GeneratorCodeScreen : public ui::ViewController {
public:
    std::string className() const override { return "GeneratorCodeScreen"; }
};

}  // namespace

CodeGeneratorViewController_iPhone::CodeGeneratorViewController_iPhone(std::shared_ptr<Navigator> navigator)
    : CodeGeneratorViewController(std::move(navigator)) {}

std::vector<std::shared_ptr<ui::ViewController>> CodeGeneratorViewController_iPhone::childViewControllers() const {
    // Empty until viewDidLoad has built the stack; after that the stack is the only child.
    if (nav_) return {nav_};
    return {};
}

std::vector<std::shared_ptr<ui::ViewController>> CodeGeneratorViewController_iPhone::visibleChildViewControllers()
    const {
    // The one child is always on screen, so visible and all children are the same list.
    return childViewControllers();
}

void CodeGeneratorViewController_iPhone::loadView() {
    // Fills the application frame and follows its size.
    auto root = std::make_shared<ui::View>(ui::Screen::main().applicationFrame());
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root->setBackgroundColor(platform::Color::white());
    setView(root);
}

void CodeGeneratorViewController_iPhone::viewDidLoad() {
    setScreenName("Generator - iPhone");
    // Set before the base's viewDidLoad, so that call already sees the phone value.
    setIsIPad(false);
    CodeGeneratorViewController::viewDidLoad();

    std::weak_ptr<CodeGeneratorViewController_iPhone> weak =
        std::static_pointer_cast<CodeGeneratorViewController_iPhone>(shared_from_this());
    // Wraps a member in a closure with a weak reference, so the bar items never keep the generator
    // alive and a tap after it is gone does nothing.
    auto call = [weak](void (CodeGeneratorViewController_iPhone::*op)()) {
        return [weak, op] {
            if (auto self = weak.lock()) ((*self).*op)();
        };
    };

    codeScreen_ = std::make_shared<GeneratorCodeScreen>();
    codeScreen_->setTitle(L("QR Code"));
    codeScreen_->navigationItem()->setRightBarButtonItem(ui::BarButtonItem::withTitle(
        L("Close"), ui::BarButtonItemStyle::Bordered, call(&CodeGeneratorViewController_iPhone::closeTapped)));
    encryptButton_ = ui::BarButtonItem::withImage(buttonImageNamed("unlock_button"), ui::BarButtonItemStyle::Plain,
                                                  call(&CodeGeneratorViewController::encryptTapped));
    encryptButton_->setAccessibilityLabel(L("Encrypt"));
    auto colors = ui::BarButtonItem::withImage(buttonImageNamed("color_button"), ui::BarButtonItemStyle::Plain,
                                               call(&CodeGeneratorViewController_iPhone::displayColorPicker));
    colors->setAccessibilityLabel(L("Colors"));
    auto settings = ui::BarButtonItem::withImage(buttonImageNamed("settings_button"), ui::BarButtonItemStyle::Plain,
                                                 call(&CodeGeneratorViewController_iPhone::displaySettingsView));
    settings->setAccessibilityLabel(L("Settings"));
    auto action = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action,
                                                    call(&CodeGeneratorViewController::actionTapped));
    // The flexible spaces spread the four controls evenly, from encryption on the left to export
    // on the right.
    codeScreen_->setToolbarItems({encryptButton_, ui::BarButtonItem::flexibleSpace(), colors,
                                  ui::BarButtonItem::flexibleSpace(), settings, ui::BarButtonItem::flexibleSpace(),
                                  action});

    nav_ = ui::NavigationController::withRoot(codeScreen_);
    // The stack's view fills the root and resizes with it.
    nav_->setParent(shared_from_this());
    nav_->setToolbarHidden(false);
    auto navView = nav_->view();
    navView->setFrame(view()->bounds());
    navView->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    view()->addSubview(navView);

    // Above the code: the encoding it was drawn in; below it: where the last export went.
    auto screenView = codeScreen_->view();
    auto encoding = std::make_shared<ui::Label>(platform::Rect(210, 3, 100, 21));
    encoding->setTextAlignment(ui::TextAlignment::Right);
    encoding->setFont(ui::Font::boldSystemFont(15));
    encoding->setBackgroundColor(platform::Color::clear());
    // The flexible left margin keeps the encoding label at the right edge as the width grows.
    encoding->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    setEncodingLabel(encoding);
    screenView->addSubview(encoding);
    exportLabel()->setFrame(platform::Rect(10, 347, 300, 24));
    // The export label stays at the bottom and widens with the screen.
    exportLabel()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleTopMargin);
    screenView->addSubview(exportLabel());

    // Runs last, once codeScreen_ exists, because codeHostView is null before then.
    drawCode();
}

std::shared_ptr<ui::View> CodeGeneratorViewController_iPhone::codeHostView() {
    // Null before viewDidLoad, so the code has nowhere to go until then.
    return codeScreen_ ? codeScreen_->view() : nullptr;
}

void CodeGeneratorViewController_iPhone::placeCodeButton() {
    if (auto button = codeButton()) button->setCenter(platform::Point{160, 186});
}

void CodeGeneratorViewController_iPhone::showCodeBackground(const platform::Color& color) {
    // Colours the code screen, not the root view, and does nothing before the screen exists.
    if (codeScreen_) codeScreen_->view()->setBackgroundColor(color);
}

void CodeGeneratorViewController_iPhone::showSheet(const std::shared_ptr<ui::ActionSheet>& sheet) {
    // From the tab bar when it is on screen; over the generator otherwise.
    auto bar = navigator() ? navigator()->tabBar() : nullptr;
    // Returns only if the tab bar showed the sheet; otherwise the sheet falls back to the
    // generator's view, and only that fallback's failure is logged.
    if (bar && sheet->showFromTabBar(bar)) return;
    auto shown = sheet->showInView(view());
    if (!shown) platform::log("generator: cannot show the export sheet: " + shown.message);
}

void CodeGeneratorViewController_iPhone::closeTapped() {
    dismissModalViewControllerAnimated(true);
}

void CodeGeneratorViewController_iPhone::changeEncryptButtonImage() {
    // Encryption can change before the toolbar is built; the control is updated then only once it
    // exists.
    if (!encryptButton_) return;
    encryptButton_->setImage(buttonImageNamed(isEncryptEnabled() ? "lock_button" : "unlock_button"));
    encryptButton_->setAccessibilityLabel(isEncryptEnabled() ? L("Encrypted") : L("Encrypt"));
}

void CodeGeneratorViewController_iPhone::displayColorPicker() {
    if (!navigator()) return;
    std::weak_ptr<CodeGeneratorViewController_iPhone> weak =
        std::static_pointer_cast<CodeGeneratorViewController_iPhone>(shared_from_this());
    ColorChoiceRequest request;
    request.foreground = foregroundColor();
    request.background = backgroundColor();
    request.isIPad = false;
    request.done = [weak](const platform::Color& foreground, const platform::Color& background) {
        if (auto self = weak.lock()) self->resetColorsWithForeground(foreground, background);
    };
    // A cancel closes the modal colour screen and keeps the colours.
    request.cancelled = [weak] {
        if (auto self = weak.lock()) self->dismissModalViewControllerAnimated(true);
    };
    auto screen = navigator()->colorChoiceScreen(std::move(request));
    if (screen) presentModalViewController(screen, true);
}

void CodeGeneratorViewController_iPhone::displaySettingsView() {
    if (!navigator()) return;
    auto settings = navigator()->qrCodeSettingsScreen(
        true, platform::ui::bindWeak(this, &CodeGeneratorViewController_iPhone::settingsViewControllerDidEnd));
    if (!settings) return;
    settings->setTitle(L("QR Code Settings"));
    presentModalViewController(ui::NavigationController::withRoot(settings), true);
}

void CodeGeneratorViewController_iPhone::resetColorsWithForeground(const platform::Color& foreground,
                                                                   const platform::Color& background) {
    // Keeps the generator alive through the dismissal, which may drop its last other owner.
    auto keep = shared_from_this();
    setForegroundColor(foreground);
    setBackgroundColor(background);
    // Draws before closing, so the code is already new when the colour screen slides away.
    drawCode();
    dismissModalViewControllerAnimated(true);
}

void CodeGeneratorViewController_iPhone::settingsViewControllerDidEnd() {
    auto keep = shared_from_this();
    // Redraws with the settings just changed, then closes the modal settings screen.
    drawCode();
    dismissModalViewControllerAnimated(true);
}

}  // namespace tesmora
