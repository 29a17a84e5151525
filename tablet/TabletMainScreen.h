#pragma once
// What the application asks of the tablet's main screen: the detail side of the split view, which
// scans, hosts the Create pane and shows every result in its panes. The application delegate
// opens its camera scanner and closes its settings pop-over; the tablet's navigator hands it the
// codes chosen in the history list (its one parse operation) and presents the in-app browser on
// it, answering the delegate the main screen names (its hand-offs).
//
// The main screen is made by app/ and implements this without including app/; the navigator and
// the delegate hold it weakly.
#include <memory>

#include "scanning/ScanViewController.h"

namespace platform::ui {
class PopoverController;
}

namespace tesmora {

class PresentingScreen;
class TesmoraWebViewDelegate;

class TabletMainScreen {
public:
    // The tags of the items of the main screen's tab bar (`tabbar`).
    static constexpr int kScanTabTag = 1000;
    static constexpr int kCreateTabTag = 1001;
    virtual ~TabletMainScreen() = default;

    // --- the Scan and Create views of the left area
    // The tag of the selected item of the tab bar.
    virtual int selectedTabbarItemTag() const = 0;
    virtual void selectFirstTabbarItem() = 0;
    virtual void switchBetweenScanAndCreateViews(int tag) = 0;
    // Opens the camera scanner.
    virtual void scanWithCameraTapped() = 0;

    // --- the toolbar's pop-overs (none when closed)
    virtual std::shared_ptr<platform::ui::PopoverController> settingsPopoverController() const = 0;
    virtual void setSettingsPopoverController(std::shared_ptr<platform::ui::PopoverController> popover) = 0;
    virtual std::shared_ptr<platform::ui::PopoverController> infoPopoverController() const = 0;

    // --- what the tablet's navigator asks
    // The one parse operation of the scan screens (ScanViewController::parseCode): a stored code
    // of the history list comes as a scanned code, not in batch mode.
    virtual void parseCode(const ParseInput& input, bool scanned, bool batchMode) = 0;
    // The main screen as the screen the browser and other modal screens are presented on.
    virtual PresentingScreen& presentingScreen() = 0;
    // The in-app browser's delegate on the main screen (the answers its panes get too).
    virtual std::shared_ptr<TesmoraWebViewDelegate> browserDelegate() = 0;
};

}  // namespace tesmora
