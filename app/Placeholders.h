#pragma once
// Plain stand-in screens for the tabs and the tablet's main screen, used by the application
// delegate until the real screens take their places. Each shows its title; the
// stand-ins that the delegate drives record what they were asked.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/TesmoraAppDelegate.h"
#include "core/Navigator.h"
#include "parsing/CodeParser.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Label;
class Button;
class Toolbar;
class BarButtonItem;
class MailComposeViewControllerDelegate;
}  // namespace platform::ui

namespace tesmora {

// A screen that shows its title and nothing else.
class PlaceholderViewController : public platform::ui::ViewController {
public:
    explicit PlaceholderViewController(std::string title, std::string name = "PlaceholderViewController");
    void loadView() override;
    std::string className() const override { return name_; }

protected:
    // The line the stand-in shows (its title until something else is shown).
    void setShownText(const std::string& text);

private:
    std::string name_;
    std::shared_ptr<platform::ui::Label> label_;
};

// The tablet's main screen: a Scan and a Create item (tags 1000 and 1001), the toolbar's
// Settings and Info buttons with their pop-overs (each button closes the other's pop-over and
// toggles its own; a tap outside closes either), and the settings pop-over's reference; opening
// the camera scanner is counted.
class TabletMainPlaceholderViewController : public PlaceholderViewController,
                                            public TabletMainScreen,
                                            public InfoScreenHost {
public:
    static constexpr double kToolbarHeight = 44;

    // The navigator gives the settings and information screens.
    explicit TabletMainPlaceholderViewController(std::shared_ptr<Navigator> navigator = nullptr);
    ~TabletMainPlaceholderViewController() override;
    void loadView() override;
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

    // The toolbar's buttons.
    void settingsTapped();
    void infoTapped() override;
    std::shared_ptr<platform::ui::PopoverController> infoPopoverController() const { return infoPopover_; }

    // --- InfoScreenHost: the information screen presents the feedback mail and the browser here
    std::shared_ptr<platform::ui::ViewController> presentingViewController() override { return shared_from_this(); }
    void setDisplayingModalView(bool displaying) override { displayingModalView_ = displaying; }
    void parseDecryptedText(const std::string& /*text*/) override {}
    std::string codeForGenerator() const override { return {}; }
    std::shared_ptr<platform::ui::MailComposeViewControllerDelegate> infoMailComposeDelegate() override;

    // A code opened from the history list: the stand-in shows its localized kind and summary.
    void showParseResult(const ParseResult& result);
    // The kind labels and canonical texts shown, in order.
    struct ShownResult {
        std::string kind;
        std::string rawText;
    };
    const std::vector<ShownResult>& shownResults() const { return shownResults_; }

    // Stand-in state for tests.
    void setSelectedTabbarItemTag(int tag) { selectedTag_ = tag; }
    int scannerOpenCount() const { return scannerOpenCount_; }
    int shownViewTag() const { return shownViewTag_; }

private:
    class Relay;
    // Closes a pop-over of the toolbar and clears its field.
    static void closePopover(std::shared_ptr<platform::ui::PopoverController>& popover);
    void popoverTappedOutside(platform::ui::PopoverController& popover);

    std::shared_ptr<Navigator> navigator_;
    std::shared_ptr<Relay> relay_;
    std::shared_ptr<platform::ui::Toolbar> toolbar_;
    std::shared_ptr<platform::ui::BarButtonItem> settingsButton_, infoButton_;
    std::shared_ptr<platform::ui::PopoverController> infoPopover_;
    bool displayingModalView_ = false;
    int selectedTag_ = kScanTabTag;
    int shownViewTag_ = kScanTabTag;
    int scannerOpenCount_ = 0;
    std::shared_ptr<platform::ui::PopoverController> settingsPopover_;
    std::vector<ShownResult> shownResults_;
};

}  // namespace tesmora
