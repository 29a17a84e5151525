#pragma once
// What the Facebook and tweet composers share: the bar that carries their two buttons (on the
// tablet the navigation controller the presenter wrapped around the composer; on the phone a
// bar of the composer's own at the top of its view), the text view with its hint, the picture
// with its paper clip, the loading overlay, the closing, and the closing on entering the
// background.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Color.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PlaceHolderTextView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Image;
}

namespace tesmora {

class SharingComposerViewController : public platform::ui::ViewController {
public:
    // The overlay's alpha while shown and the times of its fading in and out.
    static constexpr double kLoadingAlpha = 0.7;
    static constexpr double kShowDuration = 0.2;
    static constexpr double kHideDuration = 0.1;

    ~SharingComposerViewController() override;

    // --- set by the presenter before presentation
    // The tablet's navigation controller around the composer (held weakly: it holds the composer).
    std::shared_ptr<platform::ui::NavigationController> navigationControllerForButtons() const {
        return navigationController_.lock();
    }
    void setNavigationController(const std::shared_ptr<platform::ui::NavigationController>& nav) {
        navigationController_ = nav;
    }
    const std::shared_ptr<platform::Image>& codeImage() const { return codeImage_; }
    void setCodeImage(std::shared_ptr<platform::Image> image) { codeImage_ = std::move(image); }
    bool isIPad() const { return isIPad_; }

    // --- views
    const std::shared_ptr<platform::ui::UIPlaceHolderTextView>& textView() const { return textView_; }
    const std::shared_ptr<platform::ui::ImageView>& codeImageView() const { return codeImageView_; }
    const std::shared_ptr<platform::ui::ImageView>& paperclipView() const { return paperclipView_; }
    const std::shared_ptr<platform::ui::View>& loadingView() const { return loadingView_; }
    const std::shared_ptr<platform::ui::ActivityIndicatorView>& loadingIndicator() const { return loadingIndicator_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& sendButton() const { return sendButton_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& cancelButton() const { return cancelButton_; }
    // The phone's own bar (none on the tablet).
    const std::shared_ptr<platform::ui::NavigationBar>& navigationBar() const { return navigationBar_; }

    // Shows the overlay (when hidden: the indicator runs, both fade in over 0.2 s) or hides it
    // (when shown: both fade out over 0.1 s, then the indicator stops).
    void toggleLoadingViewDisplay(bool show);
    // Enables or disables both buttons.
    void setButtonsEnabled(bool enabled);
    // Closes the composer (the network activity indicator goes off).
    void closeComposer(bool animated);
    // The application entered the background (observed once observeEnteringBackground ran).
    virtual void enteredBackground() = 0;

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation o) const override;

protected:
    // `barTitle` and `barTint`: the title and tint of the phone's bar.
    SharingComposerViewController(bool iPad, std::string barTitle, platform::Color barTint);

    // The top of the content below the phone's bar, and the content's width.
    double contentTop() const { return isIPad_ ? 0 : 44; }
    double contentWidth() const { return isIPad_ ? 540 : 320; }
    // Makes the text view (black border of width 1, corner radius 4), the picture with its paper
    // clip and the overlay (corner radius 4); the picture shows codeImage.
    void buildCommonViews(const platform::Rect& textFrame);
    // The buttons on the navigation item of the visible screen of the tablet's navigation
    // controller, or of the phone's bar: the cancel button left, the send button right.
    void installButtons(const std::string& sendTitle, std::function<void()> send, std::function<void()> cancel);
    // enteredBackground runs each time the application enters the background, while the
    // composer exists.
    void observeEnteringBackground();

private:
    std::shared_ptr<platform::ui::NavigationItem> navigationItemForButtons();

    bool isIPad_;
    std::string barTitle_;
    platform::Color barTint_;
    std::weak_ptr<platform::ui::NavigationController> navigationController_;
    std::shared_ptr<platform::Image> codeImage_;
    std::shared_ptr<platform::ui::NavigationBar> navigationBar_;
    std::shared_ptr<platform::ui::UIPlaceHolderTextView> textView_;
    std::shared_ptr<platform::ui::ImageView> codeImageView_;
    std::shared_ptr<platform::ui::ImageView> paperclipView_;
    std::shared_ptr<platform::ui::View> loadingView_;
    std::shared_ptr<platform::ui::ActivityIndicatorView> loadingIndicator_;
    std::shared_ptr<platform::ui::BarButtonItem> sendButton_;
    std::shared_ptr<platform::ui::BarButtonItem> cancelButton_;
};

}  // namespace tesmora
