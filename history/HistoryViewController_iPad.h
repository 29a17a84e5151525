#pragma once
// The tablet's history list, the master of the split view: the same list as on the phone, with
// the export button on the left and the edit button on the right. A chosen code goes to the
// main screen through the navigator, which parses, refreshes and shows it there; this screen
// neither parses nor stores anything itself. The search stays active after a result is opened.
#include <memory>
#include <string>

#include "history/HistoryViewController.h"

namespace tesmora {

class HistoryViewController_iPad : public HistoryViewController {
public:
    static constexpr platform::Size kPopoverContentSize{320, 576};

    explicit HistoryViewController_iPad(std::shared_ptr<Navigator> navigator);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) const override { return true; }
    std::string className() const override { return "HistoryViewController_iPad"; }

    // The code goes to the main screen (as a scanned code, not in batch mode).
    void parseCode(const std::shared_ptr<Code>& code) override;
    // A sheet that could not be shown from its bar button: from a small rectangle near the top
    // left of the split view.
    void displayActionSheet(const std::shared_ptr<platform::ui::ActionSheet>& sheet) override;
};

}  // namespace tesmora
