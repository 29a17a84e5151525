#pragma once
// Plain stand-in screens: a screen that shows its title, and the tablet's main screen until the
// real one takes its place. The stand-in main screen is a scan screen with no controls of its
// own: the codes it is handed go through the scan screens' one parse operation, and it shows the
// kind and summary of the last result.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Navigator.h"
#include "detail/TesmoraWebViewDelegate.h"
#include "parsing/CodeParser.h"
#include "platform/ui/ViewController.h"
#include "scanning/ScanViewController.h"
#include "tablet/TabletMainScreen.h"

namespace platform::ui {
class Label;
class Toolbar;
class BarButtonItem;
class MailComposeViewControllerDelegate;
}  // namespace platform::ui

namespace tesmora {

// A screen that shows its title and nothing else.
class PlaceholderViewController : public platform::ui::ViewController {
public:
    explicit PlaceholderViewController(std::string title);
    void loadView() override;
    std::string className() const override { return "PlaceholderViewController"; }
};

// The tablet's main screen: a Scan and a Create item (tags 1000 and 1001), the toolbar's
// Settings and Info buttons with their pop-overs (each button closes the other's pop-over and
// toggles its own; a tap outside closes either), and the settings pop-over's reference. Opening
// the camera scanner does nothing. It presents the in-app browser and answers it, and the
// information screen's feedback mail.
class TabletMainPlaceholderViewController : public ScanViewController,
                                            public TabletMainScreen,
                                            public InfoScreenHost,
                                            public TesmoraWebViewDelegate {
public:
    static constexpr double kToolbarHeight = 44;

    // The navigator gives the settings and information screens.
    explicit TabletMainPlaceholderViewController(std::shared_ptr<Navigator> navigator);
    ~TabletMainPlaceholderViewController() override;
    // The title, the line of the last result and the toolbar (none of the scan controls).
    void loadView() override;
    std::string className() const override { return "TabletMainPlaceholderViewController"; }
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) const override { return true; }

    // --- TabletMainScreen
    int selectedTabbarItemTag() const override { return selectedTag_; }
    void selectFirstTabbarItem() override { selectedTag_ = kScanTabTag; }
    void switchBetweenScanAndCreateViews(int tag) override;
    void scanWithCameraTapped() override {}
    std::shared_ptr<platform::ui::PopoverController> settingsPopoverController() const override {
        return settingsPopover_;
    }
    void setSettingsPopoverController(std::shared_ptr<platform::ui::PopoverController> p) override {
        settingsPopover_ = std::move(p);
    }
    std::shared_ptr<platform::ui::PopoverController> infoPopoverController() const override { return infoPopover_; }
    void parseCode(const ParseInput& input, bool scanned, bool batchMode) override {
        ScanViewController::parseCode(input, scanned, batchMode);
    }
    PresentingScreen& presentingScreen() override { return *this; }
    std::shared_ptr<TesmoraWebViewDelegate> browserDelegate() override { return sharedAs<TesmoraWebViewDelegate>(); }

    // The toolbar's buttons.
    void settingsTapped();
    void infoTapped() override;

    // --- InfoScreenHost: the information screen presents the feedback mail and the browser here
    std::shared_ptr<platform::ui::MailComposeViewControllerDelegate> infoMailComposeDelegate() override;

    // --- TesmoraWebViewDelegate: the browser presented here closes, or hands an address out
    void dismissContactModalView() override;
    void tesmoraWebViewExternalURLCallRequested(const std::string& url) override;
    bool implementsExternalURLCallRequested() const override { return true; }

protected:
    // The kind (localized) and summary of the result.
    void showResult(const ParseResult& result) override;

private:
    class Relay;
    // Closes a pop-over of the toolbar and clears its field.
    static void closePopover(std::shared_ptr<platform::ui::PopoverController>& popover);
    void popoverTappedOutside(platform::ui::PopoverController& popover);

    std::shared_ptr<Relay> relay_;
    std::shared_ptr<platform::ui::Label> label_;
    std::shared_ptr<platform::ui::Toolbar> toolbar_;
    std::shared_ptr<platform::ui::BarButtonItem> settingsButton_, infoButton_;
    std::shared_ptr<platform::ui::PopoverController> infoPopover_;
    int selectedTag_ = kScanTabTag;
    std::shared_ptr<platform::ui::PopoverController> settingsPopover_;
};

}  // namespace tesmora
