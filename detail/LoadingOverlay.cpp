/*
 * Builds the three overlay parts once, fully transparent, then adds them to a host view and fades
 * them in, or removes them at once. make must run before show or hide, because both return early
 * while made() is false, which means panel_ is unset. show adds the panel, the caption and then
 * the indicator, so each later part draws above the earlier ones.
 */
#include "detail/LoadingOverlay.h"

#include "platform/foundation/Color.h"

namespace tesmora {

namespace ui = platform::ui;

void LoadingOverlay::make(const platform::Rect& panel, const platform::Rect& indicator, const platform::Rect& caption) {
    panel_ = std::make_shared<ui::View>(panel);
    panel_->setBackgroundColor(platform::Color::black());
    // Every part starts at alpha 0, so the animation in show always fades in from nothing.
    panel_->setAlpha(0);
    indicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::WhiteLarge);
    indicator_->setFrame(indicator);
    indicator_->setAlpha(0);
    caption_ = std::make_shared<ui::Label>(caption);
    caption_->setNumberOfLines(2);
    caption_->setFont(ui::Font::boldSystemFont(17));
    caption_->setAdjustsFontSizeToFitWidth(true);
    caption_->setTextAlignment(ui::TextAlignment::Center);
    caption_->setBackgroundColor(platform::Color::clear());
    caption_->setTextColor(platform::Color::white());
    caption_->setAlpha(0);
}

void LoadingOverlay::show(ui::View& over) {
    if (!made()) return;
    over.addSubview(panel_);
    over.addSubview(caption_);
    over.addSubview(indicator_);
    indicator_->startAnimating();
    // The lambda captures copies of the shared pointers, so the animation block keeps the parts
    // alive even if the overlay is destroyed before the block runs.
    auto panel = panel_;
    auto caption = caption_;
    auto indicator = indicator_;
    ui::View::animate(0.3, 0, ui::AnimationOption::AllowUserInteraction, [panel, caption, indicator] {
        // The panel stops at 0.8, so the view underneath stays dimly visible.
        panel->setAlpha(0.8);
        caption->setAlpha(1);
        indicator->setAlpha(1);
    });
}

void LoadingOverlay::hide() {
    if (!made()) return;
    // Alpha is reset to 0 here so that a later show fades in from 0 again.
    panel_->setAlpha(0);
    caption_->setAlpha(0);
    indicator_->setAlpha(0);
    panel_->removeFromSuperview();
    caption_->removeFromSuperview();
    indicator_->removeFromSuperview();
    indicator_->stopAnimating();
}

}  // namespace tesmora
