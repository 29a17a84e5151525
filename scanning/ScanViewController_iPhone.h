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

#include "app/TesmoraAppDelegate.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImagePicker.h"
#include "scanning/PhoneScanHandOffs.h"
#include "scanning/ScanViewController.h"
#include "scanning/TesmoraScannerController.h"

namespace tesmora {

class ScanViewController_iPhone : public ScanViewController,
                                  public PhoneScanScreen,
                                  public PhoneScanHandOffsHost,
                                  public TesmoraScannerDelegate,
                                  public platform::ui::ImagePickerControllerDelegate,
                                  public platform::ui::NavigationControllerDelegate,
                                  public platform::ui::ActionSheetDelegate,
                                  public platform::people::EventEditViewDelegate,
                                  public platform::people::UnknownPersonViewControllerDelegate {
public:
    // Which action sheet is open.
    enum ActionSheetAction { kEventActions = 0, kContactActions = 1 };

    ScanViewController_iPhone();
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
    // PhoneScanScreen: the application delegate's request to open the camera scanner.
    void scanWithCameraButtonTapped() override { scan(scanWithCameraButton_); }

    // --- the one parse operation of the phone
    void parseCode(const std::string& text, bool batchMode);

    // --- TesmoraScannerDelegate
    void tesmoraScannerControllerDidScanResult(TesmoraScannerController& scanner, const std::string& text,
                                               bool batchMode) override;
    void tesmoraScannerControllerDidCancel(TesmoraScannerController& scanner, bool batchMode) override;

    // --- DecoderDelegate: the album ladder goes on
    void decoderDidDecodeImage(Decoder& decoder, const std::shared_ptr<platform::Image>& image,
                               const std::shared_ptr<platform::Image>& subset, const DecodeResult& result) override;
    void decoderFailedToDecodeImage(Decoder& decoder, const std::shared_ptr<platform::Image>& image,
                                    const std::shared_ptr<platform::Image>& subset, const std::string& reason) override;

    // --- image picker
    void imagePickerControllerDidFinishPickingMediaWithInfo(platform::ui::ImagePickerController& picker,
                                                            const platform::ui::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(platform::ui::ImagePickerController& picker) override;

    // --- navigation, action sheets, event edit and contact screens
    void navigationControllerDidShowViewController(platform::ui::NavigationController& nav,
                                                   const std::shared_ptr<platform::ui::ViewController>& vc,
                                                   bool animated) override;
    void actionSheetDidDismissWithButtonIndex(platform::ui::ActionSheet& sheet, int index) override;
    void eventEditViewControllerDidCompleteWithAction(platform::people::EventEditViewController& controller,
                                                      platform::people::EventEditViewAction action) override;
    std::optional<platform::people::Calendar> eventEditViewControllerDefaultCalendarForNewEvents(
        platform::people::EventEditViewController& controller) override;
    void unknownPersonViewControllerDidResolveToPerson(
        platform::people::UnknownPersonViewController& vc,
        const std::shared_ptr<platform::people::Person>& person) override;
    bool unknownPersonViewControllerShouldPerformDefaultAction(platform::people::UnknownPersonViewController& vc,
                                                               const std::shared_ptr<platform::people::Person>& person,
                                                               const std::string& property, int identifier) override;

    // --- CodeDetailDelegate (answered by the phone hand-offs)
    void codeDetailViewModalWebViewRequested(CodeDetailViewController* detail, CodeContentType codeType,
                                             const std::vector<std::string>& codeValues,
                                             const std::vector<std::string>& codeActionSheet) override;
    void codeDetailViewModalMailViewRequested(CodeDetailViewController* detail,
                                              const std::optional<std::string>& recipient,
                                              const std::optional<std::string>& subject,
                                              const std::optional<std::string>& body) override;
    void codeDetailViewModalMessageViewRequested(CodeDetailViewController* detail,
                                                 const std::optional<std::string>& recipient,
                                                 const std::optional<std::string>& body) override;
    void codeDetailViewModalContactViewRequested(CodeDetailViewController* detail,
                                                 const std::shared_ptr<platform::people::Person>& contactCard) override;
    void codeDetailViewParseCodeRequested(CodeDetailViewController* detail, const std::string& text) override;
    void codeDetailViewGeneratorViewRequested() override;
    void codeDetailViewModalExtendedMailViewRequested(CodeDetailViewController* detail,
                                                      const std::optional<std::string>& recipient,
                                                      const std::optional<std::string>& cc,
                                                      const std::optional<std::string>& subject,
                                                      const std::optional<std::string>& body) override;
    // The browser's requests (the browser reports to the hand-offs, which use these too).
    void dismissContactModalView();
    void tesmoraWebViewExternalURLCallRequested(const std::string& url);

    void setRawCode(std::optional<std::string> code) override;

    // --- state
    bool viewDidAppearForFirstTime() const { return viewDidAppearForFirstTime_; }
    bool displayingScannerView() const { return displayingScannerView_; }
    bool olderThan42() const { return olderThan42_; }
    int actionSheetAction() const { return actionSheetAction_; }
    // The camera scanner opened last (kept until the next one opens).
    std::shared_ptr<TesmoraScannerController> scanner() const { return scanner_.lock(); }

    // The pictures of the buttons and the left bar button, by name.
    static std::shared_ptr<platform::Image> imageNamed(const std::string& name);

protected:
    // PhoneScanHandOffsHost
    std::shared_ptr<platform::ui::ViewController> handOffPresenter() override { return shared_from_this(); }
    void handOffSetDisplayingModalView(bool displaying) override {
        ScanViewController::setDisplayingModalView(displaying);
    }
    void handOffParseDecryptedText(const std::string& text) override { parseCode(text, false); }
    void handOffMailFinished(platform::ui::MailComposeViewController& controller,
                             platform::ui::MailComposeResult result, const std::string& error) override {
        mailComposeControllerDidFinish(controller, result, error);
    }
    void handOffMessageFinished(platform::ui::MessageComposeViewController& controller,
                                platform::ui::MessageComposeResult result) override {
        messageComposeViewControllerDidFinish(controller, result);
    }

private:
    PhoneScanHandOffs& handOffs();
    void showResult(const ParseResult& result);
    void endBatchRun();
    // Dismisses the scanner; a waiting result is parsed.
    void closeScanner();
    void setStatusBarHidden(bool hidden);

    bool viewDidAppearForFirstTime_ = true;
    bool displayingScannerView_ = false;
    bool olderThan42_ = false;
    int actionSheetAction_ = kEventActions;
    std::weak_ptr<TesmoraScannerController> scanner_;
    std::shared_ptr<PhoneScanHandOffs> handOffs_;
};

}  // namespace tesmora
