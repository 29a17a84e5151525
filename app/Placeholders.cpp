#include "app/Placeholders.h"

#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Window.h"

namespace tesmora {

using namespace platform::ui;

PlaceholderViewController::PlaceholderViewController(std::string title, std::string name) : name_(std::move(name)) {
    setTitle(std::move(title));
}

void PlaceholderViewController::loadView() {
    ViewController::loadView();
    auto v = view();
    auto label = std::make_shared<Label>(platform::Rect{20, 20, v->bounds().size.width - 40, 21});
    label->setAutoresizingMask(Autoresizing::FlexibleWidth);
    label->setTextAlignment(TextAlignment::Center);
    label->setText(title());
    v->addSubview(label);
    label_ = label;
}

void PlaceholderViewController::setShownText(const std::string& text) {
    view();
    if (label_) label_->setText(text);
}

TabletMainPlaceholderViewController::TabletMainPlaceholderViewController()
    : PlaceholderViewController(platform::L("Scan"), "ScanViewController_iPad") {}

void TabletMainPlaceholderViewController::showParseResult(const ParseResult& result) {
    shownResults_.push_back({kindLabelOf(result), rawTextOf(result)});
    setShownText(platform::L(kindLabelOf(result)) + ": " + codeSummaryOf(result));
}

void TabletMainPlaceholderViewController::switchBetweenScanAndCreateViews(int tag) {
    shownViewTag_ = tag;
    setTitle(tag == kCreateTabTag ? platform::L("Create") : platform::L("Scan"));
}

}  // namespace tesmora
