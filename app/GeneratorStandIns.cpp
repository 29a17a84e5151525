#include "app/GeneratorStandIns.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Controls.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

namespace {

void addNotice(ui::View& view, const std::string& text) {
    // The label is inset 20 points from the top-left and is 40 points narrower than the view (a
    // 320-wide view gives 280), with a height of 44. Flexible width keeps those insets when the
    // view resizes, and zero lines lets the text wrap.
    auto label = std::make_shared<ui::Label>(platform::Rect(20, 20, view.bounds().size.width - 40, 44));
    label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    label->setNumberOfLines(0);
    label->setText(text);
    view.addSubview(label);
}

}  // namespace

ColorChoiceStandInViewController::ColorChoiceStandInViewController(ColorChoiceRequest request)
    : request_(std::move(request)) {
    setTitle(L("Colors"));
    navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel, [this] {
        // Each button copies its callback before calling it and skips it when empty.
        if (auto cancelled = request_.cancelled) cancelled();
    }));
    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, [this] {
        if (auto done = request_.done) done(platform::Color(request_.foreground), platform::Color(request_.background));
    }));
}

void ColorChoiceStandInViewController::loadView() {
    ViewController::loadView();
    view()->setBackgroundColor(platform::Color::white());
    addNotice(*view(), L("The colour choice is not available yet."));
}

}  // namespace tesmora
