/*
 * Builds a screen whose view shows only its title: the constructor stores the title, and loadView
 * lets the base class make the view before one centred label is laid over it.
 */
#include "app/Placeholders.h"

#include "platform/ui/Controls.h"

namespace tesmora {

using namespace platform::ui;

namespace {

// The line a stand-in shows, across the top of its view.
std::shared_ptr<Label> addShownLine(View& view, const std::string& text) {
    // The label sits 20 points from the top and 20 from each side, so its width is the view's
    // width minus 40; the flexible-width mask keeps those margins when the view is resized.
    auto label = std::make_shared<Label>(platform::Rect{20, 20, view.bounds().size.width - 40, 21});
    label->setAutoresizingMask(Autoresizing::FlexibleWidth);
    label->setTextAlignment(TextAlignment::Center);
    label->setText(text);
    view.addSubview(label);
    return label;
}

}  // namespace

PlaceholderViewController::PlaceholderViewController(std::string title) {
    setTitle(std::move(title));
}

void PlaceholderViewController::loadView() {
    ViewController::loadView();
    addShownLine(*view(), title());
}

}  // namespace tesmora
