#pragma once
// The phone's Scan tab: the first screen of the tab's navigation stack, with the "Scan with
// Camera" and "Scan from Photo Albums" buttons and the move-and-scale switch. It opens the camera
// scanner and the album picker, plays the scan feedback, counts batch scans, answers a pending
// scan request of another program, stores each result and shows it on the tab's stack (the
// detail screen, or the contact or event screen for cards and events).
//
// Results of a single camera scan and of a photo wait until the tab is shown again (the busy
// overlay says so) and are parsed then. Batch results are stored as they come; at the end of the
// run one counted result is shown, several switch to the History tab.
#include <memory>
#include <optional>
#include <string>

#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImagePicker.h"
#include "scanning/ScanViewController.h"
#include "scanning/TesmoraScannerController.h"

namespace tesmora {

// The system screens it presents (picker, action sheets, contact and event screens) and its
// navigation stack report to one relay member, which forwards to the operations below.
class ScanViewController_iPhone : public ScanViewController {
public:
    // Which action sheet is open.
    enum ActionSheetAction { kEventActions = 0, kContactActions = 1 };

    explicit ScanViewController_iPhone(std::shared_ptr<Navigator> navigator);
    ~ScanViewController_iPhone() override;

    // --- screen life
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;
    std::string className() const override { return "ScanViewController_iPhone"; }

    // --- actions
    // Opens the camera scanner for the camera button, else the album picker.
    void scan(const std::shared_ptr<platform::ui::Button>& sender);
    void warningTapped();
    void displayEventActions();
    void displayContactActions();
    void displayEventAddView();
    void enteredBackground() override;
    // The application's request to open the camera scanner.
    void scanWithCameraButtonTapped() { scan(scanWithCameraButton_); }

    // --- the parse operation (ScanViewController's), for the phone always of a scanned code
    using ScanViewController::parseCode;
    void parseCode(const std::string& text, bool batchMode) { parseCode(text, true, batchMode); }

    // --- image picker
    void imagePickerControllerDidFinishPickingMediaWithInfo(platform::ui::ImagePickerController& picker,
                                                            const platform::ui::ImagePickerMediaInfo& info);
    void imagePickerControllerDidCancel(platform::ui::ImagePickerController& picker);

    // --- navigation, action sheets, event edit and contact screens
    void navigationControllerDidShowViewController(platform::ui::NavigationController& nav,
                                                   const std::shared_ptr<platform::ui::ViewController>& vc,
                                                   bool animated);
    void actionSheetDidDismissWithButtonIndex(platform::ui::ActionSheet& sheet, int index);
    void eventEditViewControllerDidCompleteWithAction(platform::people::EventEditViewController& controller,
                                                      platform::people::EventEditViewAction action);
    std::optional<platform::people::Calendar> eventEditViewControllerDefaultCalendarForNewEvents(
        platform::people::EventEditViewController& controller);
    void unknownPersonViewControllerDidResolveToPerson(platform::people::UnknownPersonViewController& vc,
                                                       const std::shared_ptr<platform::people::Person>& person);
    bool unknownPersonViewControllerShouldPerformDefaultAction(platform::people::UnknownPersonViewController& vc,
                                                               const std::shared_ptr<platform::people::Person>& person,
                                                               const std::string& property, int identifier);

    // --- state
    bool viewDidAppearForFirstTime() const { return viewDidAppearForFirstTime_; }
    bool displayingScannerView() const { return displayingScannerView_; }
    bool olderThan42() const { return olderThan42_; }
    int actionSheetAction() const { return actionSheetAction_; }
    // How often the camera scanner was opened.
    int scannerOpenCount() const { return scannerOpenCount_; }
    // The camera scanner opened last (kept until the next one opens).
    std::shared_ptr<TesmoraScannerController> scanner() const { return scanner_.lock(); }

protected:
    // The result on the tab's stack: the detail screen (through the navigator), the event screen
    // (or on systems older than 4.2 the event edit screen) or the contact screen with its Action
    // button.
    void showResult(const ParseResult& result) override;
    // The text waits under the busy overlay; the scanner closes and the tab parses it as it shows
    // again.
    void handOverSingleScan(const std::string& text) override;
    // One counted result of a batch run is shown as the tab shows again, several switch to the
    // History tab; the scanner closes.
    void endCameraRun(bool batchMode) override;

private:
    class Relay;

    void endBatchRun();
    // Dismisses the scanner; a waiting result is parsed.
    void closeScanner();
    void setStatusBarHidden(bool hidden);

    bool viewDidAppearForFirstTime_ = true;
    bool displayingScannerView_ = false;
    bool olderThan42_ = false;
    int actionSheetAction_ = kEventActions;
    std::weak_ptr<TesmoraScannerController> scanner_;
    int scannerOpenCount_ = 0;
    std::shared_ptr<Relay> relay_;
};

}  // namespace tesmora
