#pragma once
// The tablet's main screen: the detail side of the split view (the history list is its master),
// alive as long as the application. It scans (the camera scanner and the album picker in
// pop-overs over its left area), hosts the Create pane beside the Scan view (a tab bar flips
// between them), shows the settings, information and scan information screens in pop-overs from
// its toolbar and, in portrait, the history list from its History button, and shows every result
// of its one parse operation in panes that slide in over the content area:
//
//   detail pane        the detail screen, or the event or contact screen in a navigation stack,
//                      at the right of the content area (P wide: 380 in portrait, 348 otherwise)
//   second-level pane  a contact card the detail screen asked for, over the detail pane
//   generator pane     the code drawn as a QR code, along the lower part of the screen
//
// Panes are placed directly below the decode overlay, which dims the screen while a scan or the
// full-screen code is shown. On a rotation the scan and album pop-overs and the generator pane go
// and come back; on entering the background the camera run ends and, with "scan_on_launch", what
// is open closes (the panes and the album pop-over stay).
//
// What the panes, the browser, the contact screens and the Create pane ask of the main screen is
// answered by its hand-offs (TabletHandOffs), which it hands out as their delegate; the few
// things only the main screen does for them are in ScanViewController_iPadHandOffs.cpp.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Bars.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Controls.h"
#include "scanning/ScanViewController.h"
#include "tablet/TabletHandOffs.h"
#include "tablet/TabletMainScreen.h"

namespace platform::ui {
class ImagePickerController;
struct ImagePickerMediaInfo;
}  // namespace platform::ui
namespace platform::people {
class Person;
class UnknownPersonViewController;
class UnknownPersonViewControllerDelegate;
}  // namespace platform::people

namespace tesmora {

class CodeDetailServices;
class CodeGeneratorViewController_iPad;
class HistoryViewController;
class TesmoraNavigationController;

class ScanViewController_iPad : public ScanViewController,
                                public TabletMainScreen,
                                public InfoScreenHost,
                                public TabletHandOffHost {
public:
    // --- geometry (points, in the main screen's view)
    static constexpr double kToolbarHeight = 44;
    static constexpr double kTabBarHeight = 49;
    static constexpr double kPaneTop = 44;
    static constexpr double kPaneHeight = 420;
    // The width of the detail and second-level panes (and of the Create pane) for an orientation.
    static double paneWidth(platform::ui::InterfaceOrientation orientation);
    // Where a detail or second-level pane is set up (right of the screen) and where it rests.
    static platform::Rect paneSetUpFrame(platform::ui::InterfaceOrientation orientation);
    static platform::Rect paneRestFrame(platform::ui::InterfaceOrientation orientation);
    // The sizes of the pop-overs.
    static constexpr platform::Size kSettingsPopoverSize{320, 613};
    static constexpr platform::Size kInfoPopoverSize{400, 613};
    static constexpr platform::Size kWarningPopoverSize{320, 613};
    static constexpr platform::Size kScanPopoverSize{420, 458};
    static constexpr platform::Size kAlbumPopoverSize{320, 480};
    // The y of the scan pop-over's anchor, and of the album pop-over's (first shown, and again
    // after a rotation).
    static constexpr double kScanPopoverAnchorY = 195;
    static constexpr double kAlbumPopoverAnchorY = 370;
    static constexpr double kAlbumPopoverAnchorYAfterRotation = 380;

    explicit ScanViewController_iPad(std::shared_ptr<Navigator> navigator);
    ~ScanViewController_iPad() override;

    // --- screen life
    // The toolbar, the left area with the Scan view, the content label, the tab bar and the
    // decode overlay.
    void loadView() override;
    // The base's set-up, the tab titles, the scan buttons, the Scan tab, the Create pane.
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    std::string className() const override { return "ScanViewController_iPad"; }
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) const override { return true; }
    // The panes are on screen; only the detail and second-level panes get the appearance and
    // rotation calls from the platform (the Create and generator panes are told by this screen).
    std::vector<std::shared_ptr<platform::ui::ViewController>> visibleChildViewControllers() const override;
    std::vector<std::shared_ptr<platform::ui::ViewController>> appearanceChildViewControllers() const override;

    // The history list, whose side-swipe menu, search keyboard and modal screen this screen closes
    // (not owned; set by the application).
    void setHistoryViewController(std::weak_ptr<HistoryViewController> history) { history_ = std::move(history); }
    std::shared_ptr<HistoryViewController> historyViewController() const { return history_.lock(); }
    // This screen as the split view's delegate (the application sets it before the split view
    // shows).
    std::shared_ptr<platform::ui::SplitViewControllerDelegate> splitViewDelegate() const;
    // The outside services of the detail panes (asked each time one is made; none: the settings').
    void setDetailServices(std::function<std::shared_ptr<CodeDetailServices>()> services) {
        detailServices_ = std::move(services);
    }

    // --- actions
    void scanWithCameraTapped() override;
    void switcherTapped(platform::ui::SegmentedControl& sender);
    void scanFromPhotoAlbumsTapped();
    void historyTapped();
    void settingsTapped();
    void infoTapped() override;
    void warningTapped();
    void switchBetweenScanAndCreateViews(int tag) override;

    // --- the decode overlay: shown and hidden in 0.2 s; the form without animation also ends the
    // batch state (batchMode and the count).
    void showDecodeOverlay() override;
    void hideDecodeOverlay() override { hideDecodeOverlay(true); }
    void hideDecodeOverlay(bool animated);

    // --- the panes
    void showDetailViewWithController(const std::shared_ptr<platform::ui::ViewController>& controller);
    void hideDetailViewWithController(const std::shared_ptr<platform::ui::ViewController>& controller);
    void showGeneratorViewWithController(const std::shared_ptr<CodeGeneratorViewController_iPad>& controller);
    void hideGeneratorViewWithController(const std::shared_ptr<CodeGeneratorViewController_iPad>& controller);
    // The event pane's navigation bar: the event screen gets the Add button on its left and no
    // right button.
    void navigationControllerDidShowViewController(platform::ui::NavigationController& nav,
                                                   const std::shared_ptr<platform::ui::ViewController>& vc,
                                                   bool animated);

    // --- rotation, background, full-screen code
    void willAnimateRotationToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;
    void didRotateFromInterfaceOrientation(platform::ui::InterfaceOrientation from) override;
    void enteredBackground() override;
    void touchesEnded(const platform::ui::Touch& touch) override;
    void showFullScreenCode();
    void hideFullScreenCodeAnimated(bool animated);

    // --- the album picker
    void imagePickerControllerDidFinishPickingMediaWithInfo(platform::ui::ImagePickerController& picker,
                                                            const platform::ui::ImagePickerMediaInfo& info);
    void imagePickerControllerDidCancel(platform::ui::ImagePickerController& picker);

    // --- TabletMainScreen
    int selectedTabbarItemTag() const override { return tabbarSelectedItem_; }
    void selectFirstTabbarItem() override;
    std::shared_ptr<platform::ui::PopoverController> settingsPopoverController() const override {
        return settingsPopoverController_;
    }
    void setSettingsPopoverController(std::shared_ptr<platform::ui::PopoverController> popover) override {
        settingsPopoverController_ = std::move(popover);
    }
    std::shared_ptr<platform::ui::PopoverController> infoPopoverController() const override {
        return infoPopoverController_;
    }
    void parseCode(const ParseInput& input, bool scanned, bool batchMode) override {
        ScanViewController::parseCode(input, scanned, batchMode);
    }
    PresentingScreen& presentingScreen() override { return *this; }
    // The hand-offs answer the browser, whoever asked for it.
    std::shared_ptr<TesmoraWebViewDelegate> browserDelegate() override { return handOffs(); }

    // --- InfoScreenHost: the information screen's feedback mail is presented here
    std::shared_ptr<platform::ui::MailComposeViewControllerDelegate> infoMailComposeDelegate() override;

    // --- outlets and fields
    const std::shared_ptr<platform::ui::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& settingsButton() const { return settingsButton_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& infoButton() const { return infoButton_; }
    const std::shared_ptr<platform::ui::BarButtonItem>& warningButton() const { return warningButton_; }
    const std::shared_ptr<platform::ui::View>& scanCreateContainerView() const { return scanCreateContainerView_; }
    const std::shared_ptr<platform::ui::View>& scanView() const { return scanView_; }
    const std::shared_ptr<platform::ui::Label>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<platform::ui::TabBar>& tabbar() const { return tabbar_; }
    std::shared_ptr<TesmoraScannerController> scanner() const { return scanner_.lock(); }
    const std::shared_ptr<platform::ui::PopoverController>& popoverController() const { return popoverController_; }
    const std::shared_ptr<platform::ui::PopoverController>& warningPopoverController() const {
        return warningPopoverController_;
    }
    const std::shared_ptr<platform::ui::PopoverController>& scanPopoverController() const {
        return scanPopoverController_;
    }
    const std::shared_ptr<platform::ui::PopoverController>& albumPickerPopoverController() const {
        return albumPickerPopoverController_;
    }
    const std::shared_ptr<platform::ui::ViewController>& detailViewController() const { return detailViewController_; }
    const std::shared_ptr<platform::ui::ViewController>& secondLevelDetailViewController() const {
        return secondLevelDetailViewController_;
    }
    const std::shared_ptr<CodeGeneratorViewController_iPad>& generatorViewController() const {
        return generatorViewController_;
    }
    // The Create pane, made when the view loads.
    const std::shared_ptr<platform::ui::ViewController>& createViewController() const { return createViewController_; }
    const std::shared_ptr<platform::ui::SegmentedControl>& modeSwitch() const { return modeSwitch_; }
    bool batchMode() const { return batchMode_; }
    bool noScanAndGo() const { return noScanAndGo_; }
    void setNoScanAndGo(bool v) override { noScanAndGo_ = v; }
    const std::shared_ptr<platform::ui::ImageView>& codeImageView() const { return codeImageView_; }
    platform::Rect codeRect() const { return codeRect_; }
    void setCodeRect(const platform::Rect& rect) override { codeRect_ = rect; }

    // --- TabletHandOffHost (ScanViewController_iPadHandOffs.cpp): what the hand-offs ask of it
    PresentingScreen& handOffScreen() override { return *this; }
    void handOffParse(const std::string& text, bool scanned) override;
    // The full-screen code (ScanViewController_iPadRotation.cpp): a copy of the generator pane's
    // code grows from the pane's code's size to a square over the dimmed screen.
    void showFullScreenCode(const std::shared_ptr<platform::Image>& image) override;
    // The second-level pane (ScanViewController_iPadPanes.cpp): the card (no actions, no title)
    // slides in over the detail pane.
    void showContactPane(const std::shared_ptr<platform::people::Person>& person) override;
    void closeHistorySideSwipe() override;
    void showBrowser(const BrowserRequest& request) override;
    // The answers of every pane, the browser and the contact screens (made when first asked for).
    std::shared_ptr<TabletHandOffs> handOffs();
    bool displayScanPopover() const { return displayScanPopover_; }
    bool animatingFullScreenCodeDisplay() const { return animatingFullScreenCodeDisplay_; }

protected:
    // The pane set-up after a parse: a new detail pane (detail, event or contact screen) and a
    // new generator pane for rawCode replace the ones shown.
    void showResult(const ParseResult& result) override;
    // Not in batch mode: the overlay goes, and the history pop-over closes.
    void prepareForParse(bool batchMode) override;
    // The scan pop-over closes; the decode label fades out and in with its new text, then the parse.
    void handOverSingleScan(const std::string& text) override;
    // Several results of a batch run with the history in its pop-over: the history pop-over opens.
    // The run's state ends and the overlay goes.
    void endCameraRun(bool batchMode) override;

private:
    class Relay;

    // --- the Create pane (ScanViewController_iPadHandOffs.cpp)
    // Makes the Create pane's screen (its delegate this screen, its tablet flag set).
    std::shared_ptr<platform::ui::ViewController> makeCreatePane();
    // Closes the Create pane's open pop-over and contact sheet (entering the background).
    void closeCreatePaneSheets();

    // The relay as the event pane's navigation delegate (the contact panes answer to the hand-offs).
    std::shared_ptr<platform::ui::NavigationControllerDelegate> navigationRelay() const;

    // --- pop-overs
    std::shared_ptr<platform::ui::PopoverController> makePopover(std::shared_ptr<platform::ui::ViewController> content,
                                                                 platform::Size size);
    // Closes a pop-over (animated) and clears its field.
    static void closePopover(std::shared_ptr<platform::ui::PopoverController>& popover, bool animated = true);
    void closeHistoryPopoverIfVisible(bool animated);
    // A toolbar pop-over's button: the history pop-over and the other two close; its own toggles.
    void toggleToolbarPopover(std::shared_ptr<platform::ui::PopoverController>& own,
                              const std::shared_ptr<platform::ui::BarButtonItem>& button,
                              std::shared_ptr<platform::ui::ViewController> content, platform::Size size);
    void popoverTappedOutside(platform::ui::PopoverController& popover);
    // The x of the pop-overs' anchors: half the left area's width.
    double leftAreaHalfWidth() const;
    void presentAlbumPopover(double y);
    // The history list's side-swipe menu and search keyboard close.
    void closeHistoryMenuAndKeyboard();

    // --- split view
    void splitViewWillHide(const std::shared_ptr<platform::ui::BarButtonItem>& item,
                           const std::shared_ptr<platform::ui::PopoverController>& popover);
    void splitViewWillShow();
    void tabBarDidSelectItem(const std::shared_ptr<platform::ui::TabBarItem>& item);

    // --- panes
    // A navigation stack around a pane's screen (the event and contact screens): its modal
    // screens presented here as form sheets, its bar hidden when asked.
    std::shared_ptr<TesmoraNavigationController> makePaneStack(
        const std::shared_ptr<platform::ui::ViewController>& root, bool barHidden);
    // A detail or second-level pane's view at its set-up frame, right of the screen, for the
    // orientation the status bar shows now.
    static void placeAtSetUpFrame(const std::shared_ptr<platform::ui::View>& paneView);
    void insertPane(const std::shared_ptr<platform::ui::View>& view);
    // The view a pane's screen places in this screen's view.
    static std::shared_ptr<platform::ui::View> paneView(const std::shared_ptr<platform::ui::ViewController>& pane);
    // Numbers each slide of a view; a slide-out's end removes the view only when no later slide
    // (in) has moved it since.
    std::uint64_t beginSlide(const std::shared_ptr<platform::ui::View>& view);
    bool isLatestSlide(const platform::ui::View& view, std::uint64_t slide) const;
    void endSlideOut(const std::shared_ptr<platform::ui::ViewController>& pane, std::uint64_t slide);
    // Tells a pane that appears or disappears (while this screen is on screen).
    void paneAppears(const std::shared_ptr<platform::ui::ViewController>& pane);
    void paneDisappears(const std::shared_ptr<platform::ui::ViewController>& pane);
    void showGeneratorSheetsAgain(CodeGeneratorViewController_iPad& generator);
    void fadeDecodeLabel(const std::string& text, std::function<void()> then);
    // A touch on the dimmed screen or on the full-screen code: the code shrinks back, unless it
    // is still growing or shrinking.
    void fullScreenCodeTouched();
    // The full-screen code view leaves the screen; when it is the one shown, the dimmed screen
    // lets touches through again.
    void dropFullScreenCode(const std::shared_ptr<platform::ui::ImageView>& code);

    std::shared_ptr<Relay> relay_;
    std::weak_ptr<HistoryViewController> history_;
    std::function<std::shared_ptr<CodeDetailServices>()> detailServices_;

    std::shared_ptr<platform::ui::Toolbar> toolbar_;
    std::shared_ptr<platform::ui::BarButtonItem> settingsButton_, infoButton_, warningButton_;
    std::shared_ptr<platform::ui::View> scanCreateContainerView_;
    std::shared_ptr<platform::ui::View> scanView_;
    std::shared_ptr<platform::ui::Label> contentLabel_;
    std::shared_ptr<platform::ui::TabBar> tabbar_;
    std::shared_ptr<platform::ui::SegmentedControl> modeSwitch_;

    std::weak_ptr<TesmoraScannerController> scanner_;
    std::shared_ptr<platform::ui::PopoverController> popoverController_;
    std::shared_ptr<platform::ui::PopoverController> settingsPopoverController_;
    std::shared_ptr<platform::ui::PopoverController> infoPopoverController_;
    std::shared_ptr<platform::ui::PopoverController> warningPopoverController_;
    std::shared_ptr<platform::ui::PopoverController> scanPopoverController_;
    std::shared_ptr<platform::ui::PopoverController> albumPickerPopoverController_;

    std::shared_ptr<platform::ui::ViewController> detailViewController_;
    std::shared_ptr<platform::ui::ViewController> secondLevelDetailViewController_;
    std::shared_ptr<CodeGeneratorViewController_iPad> generatorViewController_;
    std::shared_ptr<platform::ui::ViewController> createViewController_;
    std::shared_ptr<TabletHandOffs> handOffs_;

    bool batchMode_ = false;
    int tabbarSelectedItem_ = kScanTabTag;
    bool noScanAndGo_ = false;

    std::shared_ptr<platform::ui::ImageView> codeImageView_;
    platform::Rect codeRect_;
    bool displayScanPopover_ = false;
    bool animatingFullScreenCodeDisplay_ = false;

    std::uint64_t slideCount_ = 0;
    std::map<const platform::ui::View*, std::uint64_t> latestSlide_;
};

}  // namespace tesmora
