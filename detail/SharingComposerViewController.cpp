/*
 * Base for the two sharing composers: it builds the shared view tree, places the cancel and send
 * buttons, runs the loading overlay and closes the composer. loadView makes the white root and, on
 * the phone only, a 44-point bar. A subclass's own view setup then calls buildCommonViews with its
 * text frame, installButtons with its actions and observeEnteringBackground. The bar is added to
 * the root last, so it lies above every other view. The view pointers stay null until
 * buildCommonViews runs; setButtonsEnabled and toggleLoadingViewDisplay check for that.
 */
#include "detail/SharingComposerViewController.h"

#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Notification.h"
#include "platform/media/Image.h"
#include "platform/ui/BindWeak.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::Rect;

SharingComposerViewController::SharingComposerViewController(bool iPad, std::string barTitle, platform::Color barTint)
    : isIPad_(iPad), barTitle_(std::move(barTitle)), barTint_(barTint) {}

SharingComposerViewController::~SharingComposerViewController() {
    // Removes every observation registered for this object, including the background one, so no
    // notification reaches a destroyed composer.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

bool SharingComposerViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
    // The phone's composers stand upright only.
    return isIPad_ || o == ui::InterfaceOrientation::Portrait;
}

void SharingComposerViewController::loadView() {
    // Root sizes: 540×576 on the tablet, the size of its form sheet, and 320×460 on the phone;
    // FlexibleSize lets the root follow its container.
    auto root = std::make_shared<ui::View>(isIPad_ ? Rect(0, 0, 540, 576) : Rect(0, 0, 320, 460));
    root->setBackgroundColor(platform::Color::white());
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    // Only the phone makes its own bar. On the tablet navigationBar_ stays null, and
    // navigationItemForButtons and buildCommonViews use that to tell the two apart. The bar is
    // added to the root at the end of buildCommonViews, not here.
    if (!isIPad_) {
        navigationBar_ = std::make_shared<ui::NavigationBar>(Rect(0, 0, 320, 44));
        navigationBar_->setTintColor(barTint_);
        navigationBar_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        // A single item titled barTitle_; installButtons later puts the buttons on this item
        // through topItem.
        navigationBar_->setItems({std::make_shared<ui::NavigationItem>(barTitle_)});
    }
    setView(root);
}

void SharingComposerViewController::buildCommonViews(const Rect& textFrame) {
    auto root = view();
    textView_ = std::make_shared<ui::UIPlaceHolderTextView>(textFrame);
    textView_->setFont(ui::Font::systemFont(isIPad_ ? 18 : 15));
    textView_->layer().borderColor = platform::Color::black();
    textView_->layer().borderWidth = 1;
    textView_->layer().cornerRadius = 4;
    root->addSubview(textView_);

    // The picture sits 10 points below the text: with the phone frame (10, 54, 300, 120) its top
    // is 184 and its side 60.
    const double pictureTop = textFrame.maxY() + 10;
    const double side = isIPad_ ? 100 : 60;
    codeImageView_ = std::make_shared<ui::ImageView>(Rect(textFrame.x(), pictureTop, side, side));
    codeImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    // codeImage_ must already be set, since the presenter sets it before presentation. A null
    // image leaves the picture empty and unlabelled and hides the clip.
    codeImageView_->setImage(codeImage_);
    if (codeImage_) codeImageView_->setAccessibilityLabel("QR Code");
    root->addSubview(codeImageView_);
    paperclipView_ = std::make_shared<ui::ImageView>(platform::Image::named("paperclip"));
    // The clip overlaps the picture's top-right corner: on the phone x = 10 + 60 − 14 = 56 and y =
    // 184 − 6 = 178, 24 points square.
    paperclipView_->setFrame(Rect(textFrame.x() + side - 14, pictureTop - 6, 24, 24));
    paperclipView_->setAccessibilityLabel("paper clip");
    paperclipView_->setHidden(!codeImage_);
    root->addSubview(paperclipView_);

    const Rect bounds = root->bounds();
    loadingView_ = std::make_shared<ui::View>(Rect(0, 0, 100, 80));
    // Centred across the root, 120 points below the content top on the phone (164 from the root's
    // top) and 200 points below it on the tablet.
    loadingView_->setCenter({bounds.width() / 2, contentTop() + (isIPad_ ? 200 : 120)});
    loadingView_->setBackgroundColor(platform::Color::black());
    loadingView_->layer().cornerRadius = 4;
    // Starts invisible; toggleLoadingViewDisplay reads this alpha to tell whether the overlay is
    // shown.
    loadingView_->setAlpha(0);
    loadingView_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin);
    root->addSubview(loadingView_);
    loadingIndicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::WhiteLarge);
    loadingIndicator_->setFrame(Rect(0, 0, 37, 37));
    // The indicator is a sibling of the overlay, not a subview: it is centred on it and copies its
    // margins, so both move together on resize.
    loadingIndicator_->setCenter(loadingView_->center());
    loadingIndicator_->setAlpha(0);
    loadingIndicator_->setAutoresizingMask(loadingView_->autoresizingMask());
    root->addSubview(loadingIndicator_);

    // The phone's bar lies over everything else.
    if (navigationBar_) root->addSubview(navigationBar_);
}

std::shared_ptr<ui::NavigationItem> SharingComposerViewController::navigationItemForButtons() {
    // Order: the phone's own bar first, then the visible screen of the tablet's navigation
    // controller, then the composer's own item when that controller is gone or shows nothing.
    if (navigationBar_) return navigationBar_->topItem();
    if (auto nav = navigationControllerForButtons())
        if (auto visible = nav->visibleViewController()) return visible->navigationItem();
    return navigationItem();
}

void SharingComposerViewController::installButtons(const std::string& sendTitle, std::function<void()> send,
                                                   std::function<void()> cancel) {
    cancelButton_ =
        ui::BarButtonItem::withTitle(platform::L("Cancel"), ui::BarButtonItemStyle::Bordered, std::move(cancel));
    sendButton_ = ui::BarButtonItem::withTitle(sendTitle, ui::BarButtonItemStyle::Done, std::move(send));
    auto item = navigationItemForButtons();
    item->setLeftBarButtonItem(cancelButton_);
    item->setRightBarButtonItem(sendButton_);
    // The phone's bar is laid out again after its items change.
    if (navigationBar_) navigationBar_->layoutSubviews();
}

void SharingComposerViewController::observeEnteringBackground() {
    // The notification block calls enteredBackground through this binding; the destructor removes
    // the observer.
    auto entered = ui::bindWeak(this, &SharingComposerViewController::enteredBackground);
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::kApplicationDidEnterBackgroundNotification, nullptr,
        [entered](const platform::Notification&) { entered(); });
}

void SharingComposerViewController::setButtonsEnabled(bool enabled) {
    if (sendButton_) sendButton_->setEnabled(enabled);
    if (cancelButton_) cancelButton_->setEnabled(enabled);
}

void SharingComposerViewController::toggleLoadingViewDisplay(bool show) {
    if (!loadingView_) return;
    auto overlay = loadingView_;
    auto indicator = loadingIndicator_;
    if (show) {
        // Any nonzero alpha counts as shown, so a second show request does nothing.
        if (overlay->alpha() != 0) return;
        // The indicator starts before the fade, so it is already spinning as it appears.
        indicator->startAnimating();
        // AllowUserInteraction lets touches reach the views during the fade.
        ui::View::animate(kShowDuration, 0, ui::AnimationOption::AllowUserInteraction, [overlay, indicator] {
            overlay->setAlpha(kLoadingAlpha);
            indicator->setAlpha(1);
        });
        return;
    }
    // Already hidden: there is nothing to fade and the indicator is left as it is.
    if (overlay->alpha() <= 0) return;
    ui::View::animate(
        kHideDuration, 0, 0,
        [overlay, indicator] {
            overlay->setAlpha(0);
            indicator->setAlpha(0);
        },
        [indicator](bool) { indicator->stopAnimating(); });
}

void SharingComposerViewController::closeComposer(bool animated) {
    // The strong reference keeps the composer alive through its own dismissal within this call.
    auto keep = shared_from_this();
    // The indicator is turned off whatever state any request or login is in.
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    auto closed = dismissModalViewControllerAnimated(animated);
    // A failed dismissal is only logged, and the composer stays on screen.
    if (!closed) platform::log("composer: cannot close: " + closed.message);
}

}  // namespace tesmora
