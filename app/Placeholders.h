#pragma once
// Plain stand-in screens for the tabs, the tablet's main screen and the in-app browser, used by
// the application delegate until the real screens take their places. Each shows its title; the
// stand-ins that the delegate drives record what they were asked.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/TesmoraAppDelegate.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Label;
class Button;
}  // namespace platform::ui

namespace tesmora {

// A screen that shows its title and nothing else.
class PlaceholderViewController : public platform::ui::ViewController {
public:
    explicit PlaceholderViewController(std::string title, std::string name = "PlaceholderViewController");
    void loadView() override;
    std::string className() const override { return name_; }

private:
    std::string name_;
};

// The phone's Scan tab: "opening the camera scanner" presents a stand-in scanner (a screen
// titled "Scanner" with a Cancel button) from the tab bar.
class ScanPlaceholderViewController : public PlaceholderViewController, public PhoneScanScreen {
public:
    ScanPlaceholderViewController();
    void scanWithCameraButtonTapped() override;
    int scannerOpenCount() const { return scannerOpenCount_; }

private:
    int scannerOpenCount_ = 0;
};

// The tablet's main screen: a Scan and a Create item (tags 1000 and 1001) and the settings
// pop-over's reference; opening the camera scanner is counted.
class TabletMainPlaceholderViewController : public PlaceholderViewController, public TabletMainScreen {
public:
    TabletMainPlaceholderViewController();
    int selectedTabbarItemTag() const override { return selectedTag_; }
    void selectFirstTabbarItem() override { selectedTag_ = kScanTabTag; }
    void switchBetweenScanAndCreateViews(int tag) override;
    void scanWithCameraTapped() override { ++scannerOpenCount_; }
    std::shared_ptr<platform::ui::PopoverController> settingsPopoverController() const override {
        return settingsPopover_;
    }
    void setSettingsPopoverController(std::shared_ptr<platform::ui::PopoverController> p) override {
        settingsPopover_ = std::move(p);
    }
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) const override { return true; }

    // Stand-in state for tests.
    void setSelectedTabbarItemTag(int tag) { selectedTag_ = tag; }
    int scannerOpenCount() const { return scannerOpenCount_; }
    int shownViewTag() const { return shownViewTag_; }

private:
    int selectedTag_ = kScanTabTag;
    int shownViewTag_ = kScanTabTag;
    int scannerOpenCount_ = 0;
    std::shared_ptr<platform::ui::PopoverController> settingsPopover_;
};

// The in-app browser: keeps what it was given (content type, values, action-sheet titles) and
// shows the address it would load, with a Close button that switches the network activity
// indicator off and dismisses it.
class PlaceholderWebViewController : public platform::ui::ViewController {
public:
    PlaceholderWebViewController();
    void setDelegate(const std::shared_ptr<TesmoraWebViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<TesmoraWebViewDelegate> delegate() const { return delegate_.lock(); }
    int codeType() const { return codeType_; }
    void setCodeType(int type) { codeType_ = type; }
    const std::vector<std::string>& codeValues() const { return codeValues_; }
    void setCodeValues(std::vector<std::string> values) { codeValues_ = std::move(values); }
    const std::optional<std::vector<std::string>>& codeActionSheet() const { return codeActionSheet_; }
    void setCodeActionSheet(std::optional<std::vector<std::string>> titles) { codeActionSheet_ = std::move(titles); }
    bool isIPad() const { return isIPad_; }
    void setIsIPad(bool v) { isIPad_ = v; }
    // The address shown: the third value for type 2, else the first ("" when none).
    std::string address() const;

    void loadView() override;
    void close();
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation o) const override;
    std::string className() const override { return "TesmoraWebViewController"; }

private:
    std::weak_ptr<TesmoraWebViewDelegate> delegate_;
    int codeType_ = 0;
    std::vector<std::string> codeValues_;
    std::optional<std::vector<std::string>> codeActionSheet_;
    bool isIPad_ = false;
};

}  // namespace tesmora
