#include "app/GeneratorStandIns.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Controls.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

namespace {

void addNotice(ui::View& view, const std::string& text) {
    auto label = std::make_shared<ui::Label>(platform::Rect(20, 20, view.bounds().size.width - 40, 44));
    label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    label->setNumberOfLines(0);
    label->setText(text);
    view.addSubview(label);
}

}  // namespace

QRCodeSettingsStandInViewController::QRCodeSettingsStandInViewController(bool showDoneButton,
                                                                         std::function<void()> didEnd)
    : didEnd_(std::move(didEnd)) {
    setTitle(L("QR Code Settings"));
    if (!showDoneButton) return;
    // The answers may close and release the screen: they run from copies.
    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, [this] {
        if (auto didEnd = didEnd_) didEnd();
    }));
}

void QRCodeSettingsStandInViewController::loadView() {
    ViewController::loadView();
    view()->setBackgroundColor(platform::Color::white());
    addNotice(*view(), L("The QR code settings are not available yet."));
}

}  // namespace tesmora
