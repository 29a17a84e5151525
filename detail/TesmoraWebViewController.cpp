#include "detail/TesmoraWebViewController.h"

#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Bars.h"

namespace tesmora {

namespace ui = platform::ui;

std::string TesmoraWebViewController::address() const {
    std::size_t index = codeType_ == CodeContentType::Location ? 1 : codeType_ == CodeContentType::Bookmark ? 2 : 0;
    if (index < codeValues_.size()) return codeValues_[index];
    return codeValues_.empty() ? std::string() : codeValues_[0];
}

void TesmoraWebViewController::loadView() {
    auto root = std::make_shared<ui::View>(platform::Rect(0, 0, 320, 480));
    root->setBackgroundColor(platform::Color::white());
    auto toolbar = std::make_shared<ui::Toolbar>(platform::Rect(0, 0, 320, 44));
    std::weak_ptr<TesmoraWebViewController> weak =
        std::static_pointer_cast<TesmoraWebViewController>(shared_from_this());
    // Close: the network activity indicator goes off and the browser dismisses itself.
    toolbar->setItems({ui::BarButtonItem::withTitle(platform::L("Close"), ui::BarButtonItemStyle::Bordered, [weak] {
        auto self = weak.lock();
        if (!self) return;
        platform::Application::shared().setNetworkActivityIndicatorVisible(false);
        self->dismissModalViewControllerAnimated(true);
    })});
    root->addSubview(toolbar);
    titleLabel_ = std::make_shared<ui::Label>(platform::Rect(10, 54, 300, 22));
    titleLabel_->setFont(ui::Font::boldSystemFont(17));
    root->addSubview(titleLabel_);
    addressLabel_ = std::make_shared<ui::Label>(platform::Rect(10, 80, 300, 60));
    addressLabel_->setNumberOfLines(0);
    root->addSubview(addressLabel_);
    setView(root);
}

void TesmoraWebViewController::viewWillAppear(bool animated) {
    view();
    titleLabel_->setText(platform::L(codeKindLabelFor(codeType_)));
    addressLabel_->setText(address());
    ui::ViewController::viewWillAppear(animated);
}

}  // namespace tesmora
