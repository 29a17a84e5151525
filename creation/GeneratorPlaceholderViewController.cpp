/*
 * Builds the placeholder screen's view in code: a white 320 by 480 root holding a toolbar with a
 * Done button, a bold title, and a label of unlimited lines showing the stored code text.
 */
#include "creation/GeneratorPlaceholderViewController.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Bars.h"

namespace tesmora {

namespace ui = platform::ui;

void GeneratorPlaceholderViewController::loadView() {
    auto root = std::make_shared<ui::View>(platform::Rect(0, 0, 320, 480));
    root->setBackgroundColor(platform::Color::white());
    auto toolbar = std::make_shared<ui::Toolbar>(platform::Rect(0, 0, 320, 44));
    // The button's action holds the controller only weakly, so the view it owns does not keep it
    // alive. A tap after the controller is gone does nothing.
    std::weak_ptr<GeneratorPlaceholderViewController> weak =
        std::static_pointer_cast<GeneratorPlaceholderViewController>(shared_from_this());
    toolbar->setItems({ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, [weak] {
        if (auto self = weak.lock()) self->dismissModalViewControllerAnimated(true);
    })});
    root->addSubview(toolbar);
    auto title = std::make_shared<ui::Label>(platform::Rect(10, 54, 300, 22));
    title->setFont(ui::Font::boldSystemFont(17));
    title->setText(platform::L("QR Code"));
    root->addSubview(title);
    auto text = std::make_shared<ui::Label>(platform::Rect(10, 80, 300, 300));
    text->setNumberOfLines(0);
    text->setText(code_);
    root->addSubview(text);
    setView(root);
}

}  // namespace tesmora
