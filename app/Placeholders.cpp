#include "app/Placeholders.h"

#include "detail/BrowserPresentation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/Window.h"

namespace tesmora {

using namespace platform::ui;

namespace {

// The line a stand-in shows, across the top of its view.
std::shared_ptr<Label> addShownLine(View& view, const std::string& text) {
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

// The stand-in's part as delegate of its pop-overs and of the feedback mail it presents.
class TabletMainPlaceholderViewController::Relay : public PopoverControllerDelegate,
                                                   public MailComposeViewControllerDelegate {
public:
    explicit Relay(TabletMainPlaceholderViewController* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }
    bool popoverControllerShouldDismissPopover(PopoverController& popover) override {
        if (owner_) owner_->popoverTappedOutside(popover);
        return false;
    }
    void mailComposeControllerDidFinish(MailComposeViewController&, MailComposeResult, const std::string&) override {
        if (owner_) owner_->dismissModalViewControllerAnimated(true);
    }

private:
    TabletMainPlaceholderViewController* owner_;
};

TabletMainPlaceholderViewController::TabletMainPlaceholderViewController(std::shared_ptr<Navigator> navigator)
    : ScanViewController(std::move(navigator)), relay_(std::make_shared<Relay>(this)) {
    setTitle(platform::L("Scan"));
    setIsIPad(true);
}

TabletMainPlaceholderViewController::~TabletMainPlaceholderViewController() {
    relay_->detach();
}

void TabletMainPlaceholderViewController::loadView() {
    // A plain view: none of the scan screens' controls.
    ViewController::loadView();
    auto v = view();
    label_ = addShownLine(*v, title());
    toolbar_ = std::make_shared<Toolbar>(platform::Rect{0, 0, v->bounds().size.width, kToolbarHeight});
    toolbar_->setAutoresizingMask(Autoresizing::FlexibleWidth);
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::dynamic_pointer_cast<TabletMainPlaceholderViewController>(weak.lock()); };
    settingsButton_ = BarButtonItem::withTitle(platform::L("Settings"), BarButtonItemStyle::Bordered, [self] {
        if (auto me = self()) me->settingsTapped();
    });
    infoButton_ = BarButtonItem::withTitle(platform::L("Info"), BarButtonItemStyle::Bordered, [self] {
        if (auto me = self()) me->infoTapped();
    });
    toolbar_->setItems({BarButtonItem::flexibleSpace(), settingsButton_, infoButton_});
    v->addSubview(toolbar_);
}

void TabletMainPlaceholderViewController::closePopover(std::shared_ptr<PopoverController>& popover) {
    if (!popover) return;
    popover->dismissPopoverAnimated(true);
    popover.reset();
}

void TabletMainPlaceholderViewController::settingsTapped() {
    auto keep = shared_from_this();
    closePopover(infoPopover_);
    if (settingsPopover_) {
        closePopover(settingsPopover_);
        return;
    }
    auto content = navigator() ? navigator()->settingsScreen() : nullptr;
    if (!content) return;
    auto popover = PopoverController::withContent(content);
    popover->setDelegate(relay_);
    popover->setPopoverContentSize({320, 613});
    settingsPopover_ = popover;
    auto shown = popover->presentPopoverFromBarButtonItem(settingsButton_, PopoverArrowDirection::Up, true);
    if (!shown) {
        platform::log("main screen: cannot show the settings: " + shown.message);
        settingsPopover_.reset();
    }
}

void TabletMainPlaceholderViewController::infoTapped() {
    auto keep = shared_from_this();
    closePopover(settingsPopover_);
    if (infoPopover_) {
        closePopover(infoPopover_);
        return;
    }
    auto content = navigator() ? navigator()->infoScreen(sharedAs<InfoScreenHost>()) : nullptr;
    if (!content) return;
    auto popover = PopoverController::withContent(content);
    popover->setDelegate(relay_);
    popover->setPopoverContentSize({400, 613});
    infoPopover_ = popover;
    auto shown = popover->presentPopoverFromBarButtonItem(infoButton_, PopoverArrowDirection::Up, true);
    if (!shown) {
        platform::log("main screen: cannot show the information: " + shown.message);
        infoPopover_.reset();
    }
}

void TabletMainPlaceholderViewController::popoverTappedOutside(PopoverController& popover) {
    auto keep = shared_from_this();
    if (settingsPopover_ && &popover == settingsPopover_.get()) closePopover(settingsPopover_);
    if (infoPopover_ && &popover == infoPopover_.get()) closePopover(infoPopover_);
}

std::shared_ptr<MailComposeViewControllerDelegate> TabletMainPlaceholderViewController::infoMailComposeDelegate() {
    return relay_;
}

void TabletMainPlaceholderViewController::showResult(const ParseResult& result) {
    view();
    if (label_) label_->setText(platform::L(kindLabelOf(result)) + ": " + codeSummaryOf(result));
}

void TabletMainPlaceholderViewController::switchBetweenScanAndCreateViews(int tag) {
    setTitle(tag == kCreateTabTag ? platform::L("Create") : platform::L("Scan"));
}

void TabletMainPlaceholderViewController::dismissContactModalView() {
    closeBrowser(this);
}

void TabletMainPlaceholderViewController::tesmoraWebViewExternalURLCallRequested(const std::string& url) {
    closeBrowserAndOpenOutside(this, url);
}

}  // namespace tesmora
