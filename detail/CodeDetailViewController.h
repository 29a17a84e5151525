#pragma once
// The detail screen of one parsed code (every kind but contact cards and events): a grouped
// table of the code's fields, the actions of its kind and additional information. The presenter
// fills it from a CodeParseResult, sets the title, becomes its delegate and pushes it; the screen
// performs what it can itself (open outside, copy, call, contact card, decrypt) and asks its
// delegate for every other screen. One class serves phone and tablet (isIPad).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detail/CodeDetailDelegate.h"
#include "detail/CodeDetailServices.h"
#include "parsing/CodeParser.h"
#include "parsing/CodeTypes.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ViewController.h"

namespace platform::people {
class Person;
}

namespace tesmora {

class CodeDetailViewController : public platform::ui::TableViewController, public platform::ui::AlertViewDelegate {
public:
    // Tag of the text view inside text-view rows.
    static constexpr int kTextViewTag = 100;

    CodeDetailViewController();
    ~CodeDetailViewController() override;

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

    // The outside services of this screen (none set up unless its presenter gave them).
    std::shared_ptr<CodeDetailServices> services() const;
    void setServices(std::shared_ptr<CodeDetailServices> s) { services_ = std::move(s); }
    // An object the safety check keeps with the screen (its running lookup).
    std::shared_ptr<void> sbLookup() const { return sbLookup_; }
    void setSbLookup(std::shared_ptr<void> lookup) { sbLookup_ = std::move(lookup); }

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

    // --- own operations
    // The telephone number formatted for the current country, or unchanged.
    std::string formatForCurrentLocale(const std::string& number) const;
    static bool canBeInputByPhonePad(char c);
    // Shows (show true) or hides the loading overlay; type 15 is the wireless-network text,
    // any other the venue text.
    void toggleLoadingViewDisplay(bool show, int type);
    std::shared_ptr<platform::ui::View> loadingView() const { return loadingView_; }
    std::shared_ptr<platform::ui::ActivityIndicatorView> loadingIndicator() const { return loadingIndicator_; }
    std::shared_ptr<platform::ui::Label> loadingLabel() const { return loadingLabel_; }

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

private:
    // The value shown in field row r (cut, formatted or converted by kind).
    std::string fieldDisplayText(int row) const;
    std::string valueAt(std::size_t i) const;
    std::shared_ptr<platform::ui::TableViewCell> textViewCell(platform::ui::TableView& t, const std::string& identifier,
                                                              const std::string& text, bool warning, double top);
    void openOutside();
    void callPrompt();
    void decryptPrompt();
    void venueCheckIn();
    void showAlert(const std::string& title, const std::string& message);
    void showNotInstalledAlert(const std::string& appName);
    // Runs fn 0.1 s later on the main loop while this screen still exists.
    void afterShortDelay(std::function<void(CodeDetailViewController&)> fn);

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
    std::shared_ptr<void> sbLookup_;
    bool dangerousURLDetected_ = false;
    bool alertIsDisplayingDangerConfirmation_ = false;
    std::shared_ptr<platform::ui::View> loadingView_;
    std::shared_ptr<platform::ui::ActivityIndicatorView> loadingIndicator_;
    std::shared_ptr<platform::ui::Label> loadingLabel_;
    std::shared_ptr<platform::ui::TextField> encryptionKeyTextField_;
    bool isIPad_ = false;
    bool noScanAndGo_ = false;
    std::shared_ptr<CodeDetailServices> services_;
    std::vector<platform::TimerHandle> timers_;
};

}  // namespace tesmora
