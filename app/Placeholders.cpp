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
}

ScanPlaceholderViewController::ScanPlaceholderViewController()
    : PlaceholderViewController(platform::L("Scan"), "ScanViewController_iPhone") {}

void ScanPlaceholderViewController::scanWithCameraButtonTapped() {
    ++scannerOpenCount_;
    auto scanner = std::make_shared<PlaceholderViewController>(platform::L("Scanner"), "TesmoraScannerController");
    auto nav = NavigationController::withRoot(scanner);
    std::weak_ptr<NavigationController> weakNav = nav;
    scanner->navigationItem()->setLeftBarButtonItem(
        BarButtonItem::withSystemItem(BarButtonSystemItem::Cancel, [weakNav] {
            if (auto n = weakNav.lock()) n->dismissModalViewControllerAnimated(true);
        }));
    presentModalViewController(nav, false);
}

TabletMainPlaceholderViewController::TabletMainPlaceholderViewController()
    : PlaceholderViewController(platform::L("Scan"), "ScanViewController_iPad") {}

void TabletMainPlaceholderViewController::switchBetweenScanAndCreateViews(int tag) {
    shownViewTag_ = tag;
    setTitle(tag == kCreateTabTag ? platform::L("Create") : platform::L("Scan"));
}

PlaceholderWebViewController::PlaceholderWebViewController() {
    setTitle(platform::L("Browser"));
}

std::string PlaceholderWebViewController::address() const {
    std::size_t index = codeType_ == 2 ? 2 : 0;
    return index < codeValues_.size() ? codeValues_[index] : std::string();
}

void PlaceholderWebViewController::loadView() {
    ViewController::loadView();
    auto v = view();
    double width = v->bounds().size.width;
    auto close = Button::withType(ButtonType::RoundedRect);
    close->setFrame({10, 10, 80, 32});
    close->setTitle(platform::L("Close"));
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    close->addTarget(
        [weakSelf] {
            if (auto self = std::dynamic_pointer_cast<PlaceholderWebViewController>(weakSelf.lock())) self->close();
        },
        ControlEvent::TouchUpInside);
    v->addSubview(close);
    auto label = std::make_shared<Label>(platform::Rect{10, 52, width - 20, 21});
    label->setAutoresizingMask(Autoresizing::FlexibleWidth);
    label->setText(codeType_ == 1 ? platform::L("Map") : address());
    v->addSubview(label);
}

void PlaceholderWebViewController::close() {
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    dismissModalViewControllerAnimated(true);
}

bool PlaceholderWebViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const {
    return isIPad_ || o == InterfaceOrientation::Portrait;
}

}  // namespace tesmora
