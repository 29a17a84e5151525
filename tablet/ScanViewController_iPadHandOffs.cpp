// What the main screen does for its hand-offs (TabletHandOffs), which answer the screens in its
// panes, the browser, the contact screens and the Create pane: the parse operation for a
// decrypted or created text, the browser through the navigator, the history list's side-swipe
// menu. The full-screen code and the second-level pane are with the rotation and the panes.
#include "creation/CreateViewController_iPad.h"
#include "history/HistoryViewController.h"
#include "tablet/ScanViewController_iPad.h"

namespace tesmora {

namespace ui = platform::ui;

std::shared_ptr<TabletHandOffs> ScanViewController_iPad::handOffs() {
    if (!handOffs_)
        handOffs_ =
            std::make_shared<TabletHandOffs>(std::static_pointer_cast<ScanViewController_iPad>(shared_from_this()));
    return handOffs_;
}

// ---------------------------------------------------------------------------------------------
// The Create pane

std::shared_ptr<ui::ViewController> ScanViewController_iPad::makeCreatePane() {
    auto pane = std::make_shared<CreateViewController_iPad>(navigator());
    pane->setDelegate(handOffs());
    pane->setIsIPad(true);
    return pane;
}

void ScanViewController_iPad::closeCreatePaneSheets() {
    if (auto pane = std::dynamic_pointer_cast<CreateViewController_iPad>(createViewController_))
        pane->closeSourcesForBackground();
}

// ---------------------------------------------------------------------------------------------
// What the hand-offs ask

void ScanViewController_iPad::handOffParse(const std::string& text, bool scanned) {
    // A decrypted text is shown and never stored in the clear; a created code is stored as created.
    if (scanned)
        parseDecryptedText(text);
    else
        parseCode(text, false, false);
}

void ScanViewController_iPad::closeHistorySideSwipe() {
    auto history = history_.lock();
    if (history && history->sideSwipeView()) history->removeSideSwipeView(false);
}

void ScanViewController_iPad::showBrowser(const BrowserRequest& request) {
    // The navigator presents it here, answering the hand-offs, with the services it shares through.
    if (navigator()) navigator()->showBrowser(*this, request);
}

}  // namespace tesmora
