#pragma once
// What a screen shows over its view while it waits: a dark panel, a large white activity
// indicator and a caption of up to two lines in bold white, faded in, and taken away at once.
// The parts are made once and kept; a screen places and words them as it needs.
#include <memory>

#include "platform/foundation/Geometry.h"
#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

namespace tesmora {

class LoadingOverlay {
public:
    // Whether the parts were made.
    bool made() const { return panel_ != nullptr; }
    // Makes the parts, transparent, at their frames in the view they will be shown over.
    void make(const platform::Rect& panel, const platform::Rect& indicator, const platform::Rect& caption);

    // The parts; none before they are made.
    const std::shared_ptr<platform::ui::View>& panel() const { return panel_; }
    const std::shared_ptr<platform::ui::ActivityIndicatorView>& indicator() const { return indicator_; }
    const std::shared_ptr<platform::ui::Label>& caption() const { return caption_; }

    // Puts the made parts on the view (the panel under the caption under the indicator), starts
    // the indicator and fades them in.
    void show(platform::ui::View& over);
    // Takes the parts off their view and stops the indicator; nothing when they were never made.
    void hide();

private:
    std::shared_ptr<platform::ui::View> panel_;
    std::shared_ptr<platform::ui::ActivityIndicatorView> indicator_;
    std::shared_ptr<platform::ui::Label> caption_;
};

}  // namespace tesmora
