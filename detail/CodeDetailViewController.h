#pragma once
// The detail screen of one parsed code (every kind but contact cards and events): a grouped
// table of the code's fields, the actions of its kind and additional information. The presenter
// fills it from a CodeParseResult, sets the title, becomes its delegate and pushes it; the screen
// performs what it can itself (open outside, copy, call, contact card, decrypt) and asks its
// delegate for every other screen. One class serves phone and tablet (isIPad).
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "detail/CodeDetailDelegate.h"
#include "detail/CodeDetailServices.h"
#include "detail/LoadingOverlay.h"
#include "parsing/CodeParser.h"
#include "parsing/CodeTypes.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/TesmoraSafeBrowsingLookup.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ViewController.h"

namespace platform::people {
class Person;
}

namespace tesmora {

class CodeDetailViewController : public platform::ui::TableViewController,
                                 public platform::ui::AlertViewDelegate,
                                 public platform::services::TesmoraSafeBrowsingLookupDelegate {
public:
    // Tag of the text view inside text-view rows.
    static constexpr int kTextViewTag = 100;

    CodeDetailViewController();
    ~CodeDetailViewController() override;

    // The detail screen of a code as its presenters set it up, on either device: the result's
    // fields, actions and information, titled with its kind's label, answering `delegate`, with
    // the outside services given (none: those of the service settings). `noScanAndGo`: a code
    // just created, whose web address the screen does not open by itself.
    static std::shared_ptr<CodeDetailViewController> forResult(const CodeParseResult& result,
                                                               const std::shared_ptr<CodeDetailDelegate>& delegate,
                                                               std::shared_ptr<CodeDetailServices> services, bool iPad,
                                                               bool noScanAndGo);

    // --- what the presenter sets before pushing
    std::shared_ptr<CodeDetailDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CodeDetailDelegate>& d) { delegate_ = d; }
    const std::vector<std::string>& codeKeys() const { return codeKeys_; }
    void setCodeKeys(std::vector<std::string> v) { codeKeys_ = std::move(v); }
    const std::vector<std::string>& codeValues() const { return codeValues_; }
    void setCodeValues(std::vector<std::string> v) { codeValues_ = std::move(v); }
    const std::vector<std::string>& codeActions() const { return codeActions_; }
    void setCodeActions(std::vector<std::string> v) { codeActions_ = std::move(v); }
    const std::vector<CodeActionConstant>& codeActionConstants() const { return codeActionConstants_; }
    void setCodeActionConstants(std::vector<CodeActionConstant> v) { codeActionConstants_ = std::move(v); }
    const std::vector<std::string>& codeActionSheet() const { return codeActionSheet_; }
    void setCodeActionSheet(std::vector<std::string> v) { codeActionSheet_ = std::move(v); }
    const std::vector<std::string>& codeInfo() const { return codeInfo_; }
    void setCodeInfo(std::vector<std::string> v) { codeInfo_ = std::move(v); }
    CodeContentType codeType() const { return codeType_; }
    void setCodeType(CodeContentType t) { codeType_ = t; }
    // Sets type, keys, values, actions, their constants, sheet titles and information at once.
    void setCodeParseResult(const CodeParseResult& result);

    // The safety check edits these in place (extra rows and texts, their warning flags).
    std::vector<std::string>& mutableCodeKeys() { return codeKeys_; }
    std::vector<std::string>& mutableCodeValues() { return codeValues_; }
    std::vector<std::string>& mutableCodeInfo() { return codeInfo_; }
    std::vector<bool>& codeInfoWarning() { return codeInfoWarning_; }
    const std::vector<bool>& codeInfoWarning() const { return codeInfoWarning_; }

    unsigned codeShift() const { return codeShift_; }
    void setCodeShift(unsigned s) { codeShift_ = s; }
    unsigned codeRow() const { return codeRow_; }
    void setCodeRow(unsigned r) { codeRow_ = r; }
    bool dangerousURLDetected() const { return dangerousURLDetected_; }
    void setDangerousURLDetected(bool v) { dangerousURLDetected_ = v; }
    bool alertIsDisplayingDangerConfirmation() const { return alertIsDisplayingDangerConfirmation_; }
    void setAlertIsDisplayingDangerConfirmation(bool v) { alertIsDisplayingDangerConfirmation_ = v; }
    bool isIPad() const { return isIPad_; }
    void setIsIPad(bool v) { isIPad_ = v; }
    bool noScanAndGo() const { return noScanAndGo_; }
    void setNoScanAndGo(bool v) { noScanAndGo_ = v; }
    // The password field while the decrypt prompt is on screen.
    std::shared_ptr<platform::ui::TextField> encryptionKeyTextField() const { return encryptionKeyTextField_; }

    // The outside services of this screen: those its presenter gave, else the ones made from
    // the service settings.
    std::shared_ptr<CodeDetailServices> services() const;
    void setServices(std::shared_ptr<CodeDetailServices> s) { services_ = std::move(s); }
    // The running or finished safety lookup (none when no check was started).
    std::shared_ptr<platform::services::TesmoraSafeBrowsingLookup> sbLookup() const { return sbLookup_; }

    // The delegate as a view controller (for modal presentations on it); null when it is none.
    std::shared_ptr<platform::ui::ViewController> delegateViewController() const;

    // --- view life cycle
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation o) const override;
    std::string className() const override { return "CodeDetailViewController"; }

    // --- table
    int numberOfSectionsInTableView(platform::ui::TableView& t) override;
    int numberOfRowsInSection(platform::ui::TableView& t, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                       const platform::ui::IndexPath& ip) override;
    std::optional<double> heightForRowAtIndexPath(platform::ui::TableView& t,
                                                  const platform::ui::IndexPath& ip) override;
    std::optional<std::string> titleForHeaderInSection(platform::ui::TableView& t, int section) override;
    std::optional<std::string> titleForFooterInSection(platform::ui::TableView& t, int section) override;
    std::optional<platform::ui::IndexPath> willSelectRowAtIndexPath(platform::ui::TableView& t,
                                                                    const platform::ui::IndexPath& ip) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& t, const platform::ui::IndexPath& ip) override;

    // The rows of the fields section as the table shows them: each row's label and text (a text
    // code's row shows the text alone; the label given is its kind's).
    std::vector<std::pair<std::string, std::string>> shownFields() const;

    // --- own operations
    // The telephone number formatted for the current country, or unchanged.
    std::string formatForCurrentLocale(const std::string& number) const;
    static bool canBeInputByPhonePad(char c);
    // Shows (show true) or hides the loading overlay; type 15 is the wireless-network text,
    // any other the venue text.
    void toggleLoadingViewDisplay(bool show, int type);
    std::shared_ptr<platform::ui::View> loadingView() const { return loading_.panel(); }
    std::shared_ptr<platform::ui::ActivityIndicatorView> loadingIndicator() const { return loading_.indicator(); }
    std::shared_ptr<platform::ui::Label> loadingLabel() const { return loading_.caption(); }

    // --- actions
    // Runs the action of the action row; confirmed skips the danger prompt.
    void performCodeAction(unsigned row, bool confirmed);
    void displayContactCard(const std::string& value);
    void displayQRCode();
    void sendMail();
    bool canOpenExternalAppURLWithString(const std::string& text) const;
    bool isFoursquareInstalled() const;
    bool isYelpInstalled() const;
    bool isYelp4Installed() const;

    // The answers to the danger, password and call prompts.
    void alertViewDidDismissWithButtonIndex(platform::ui::AlertView& alert, int index) override;

    // --- URL safety check (CodeDetailSafety.cpp)
    // Prepares the warning flags and starts the check of a URL or bookmark code's web address
    // (when the setting is on); called once from viewDidLoad.
    void safeBrowsingLookup();
    // The lookup's outcome: the result row, a redirect row, the warning text, the danger state.
    void lookupDidCompleteQueryWithType(int type, const std::optional<std::string>& urlString) override;
    // The information text about the check (the advisory page as its third paragraph).
    static std::string safetyInformationText(const std::string& advisoryURL);
    // The warning text of a dangerous outcome (1 malware, 2 phishing, 3 both); "" otherwise.
    static std::string warningTextForOutcome(int type);
    // Safety checks of the process whose outcome is not yet all on screen: from the start of
    // the lookup until its rows show and, after a dangerous outcome, the scan-and-go browser
    // has been closed (or the screen went). A program that prints the screen waits for them.
    static int safetyChecksUnderWay();

    // --- companion service and sharing (CodeDetailSharing.cpp)
    // Resolves the venue identifier and opens the venue application; hides the overlay (type 8).
    void loadFoursquareVenueHash(const std::string& venueIdentifier);
    // Prepares the wireless-network profile and opens its download; hides the overlay (type 15).
    void prepareWIFIConnectionMobileConfig();
    void shareOnFacebook();
    void shareOnTwitter();
    // The tweet about this code (the link shortened when it is long; "Information" alert then).
    std::string tweetTextForSharing();

private:
    // The value shown in field row r (cut, formatted or converted by kind).
    std::string fieldDisplayText(int row) const;
    std::string valueAt(std::size_t i) const;
    std::shared_ptr<platform::ui::TableViewCell> textViewCell(platform::ui::TableView& t, const std::string& identifier,
                                                              const std::string& text, bool warning, double top);
    void openOutside();
    // Hands the address to the program that opens it, or says that none on this device does.
    void openOrSayWhyNot(const std::string& url);
    void callPrompt();
    void decryptPrompt();
    void venueCheckIn();
    void showAlert(const std::string& title, const std::string& message);
    void showNotInstalledAlert(const std::string& appName);
    // Runs fn 0.1 s later on the main loop while this screen still exists.
    void afterShortDelay(std::function<void(CodeDetailViewController&)> fn);
    // The scan-and-go browser is closed 0.6 s after a dangerous outcome, when it is still the
    // presenter's modal screen, together with the card or event of a file its page gave (but
    // not with a screen the user opened over it).
    void closeScanAndGoBrowser();

    std::weak_ptr<CodeDetailDelegate> delegate_;
    std::vector<std::string> codeKeys_;
    std::vector<std::string> codeValues_;
    std::vector<std::string> codeActions_;
    std::vector<CodeActionConstant> codeActionConstants_;
    std::vector<std::string> codeActionSheet_;
    std::vector<std::string> codeInfo_;
    std::vector<bool> codeInfoWarning_;
    CodeContentType codeType_ = CodeContentType::Text;
    unsigned codeShift_ = 0;
    unsigned codeRow_ = 0;
    std::shared_ptr<platform::services::TesmoraSafeBrowsingLookup> sbLookup_;
    std::string lookedUpAddress_;        // the encoded address handed to the lookup
    std::shared_ptr<void> safetyCheck_;  // counted in safetyChecksUnderWay() while it lives
    std::weak_ptr<platform::ui::ViewController> scanAndGoBrowser_;
    bool dangerousURLDetected_ = false;
    bool alertIsDisplayingDangerConfirmation_ = false;
    LoadingOverlay loading_;
    std::shared_ptr<platform::ui::TextField> encryptionKeyTextField_;
    bool isIPad_ = false;
    bool noScanAndGo_ = false;
    std::shared_ptr<CodeDetailServices> services_;
    std::vector<platform::TimerHandle> timers_;
};

}  // namespace tesmora
