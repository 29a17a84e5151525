#pragma once
// The phone's Create tab: the list of kinds at the root of the tab's navigation stack. A kind
// opens its editor (contact cards and events first offer their source: the address book or a new
// contact, the calendar or a new event); every finished payload is previewed through the content
// parser on the same stack (the detail screen, or the contact or event screen), and the preview's
// "Create" button stores the code as created and opens the generator for it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "creation/CreateDetailViewController.h"
#include "creation/CreateViewController.h"
#include "parsing/CodeParser.h"
#include "platform/people/Event.h"
#include "platform/people/EventStore.h"

namespace platform::people {
class EventViewController;
}

namespace tesmora {

class CreateViewController_iPhone : public CreateViewController, public PresentingScreen, public CreateDetailDelegate {
public:
    static constexpr const char* kOldSystemEventWarning =
        "You are using an older version of iOS and this version is known to have issues with displaying events. "
        "This preview window may be empty, but still, you will be able to create the QR Code successfully.";

    explicit CreateViewController_iPhone(std::shared_ptr<Navigator> navigator);
    ~CreateViewController_iPhone() override;

    // --- choosing a kind and a source (CreateViewController answers the rows and the sheets)
    // The editor of a kind, pushed with its "Preview Content" button.
    std::shared_ptr<CreateDetailViewController> openEditor(CodeContentType kind) override;

    // --- previews
    // Parses the payload for a preview and shows the result with its "Create" button.
    void parseCode(const std::string& text);
    // "Create": stores the code under preview and opens the generator for it.
    void displayQRCode();
    void saveHistory();
    void codeDetailViewGeneratorViewRequested();

    // --- CreateDetailDelegate
    void createDetailViewPreviewViewRequestedWithString(const std::string& text) override;
    void createDetailViewRecipientAddRequestedWithType(CodeContentType type,
                                                       CreateDetailViewController& editor) override;
    void createDetailViewPhoneNumberAddRequestedWithController(CreateDetailViewController& editor) override;
    void createDetailViewDismissModalViewController() override;
    // --- CreateContactDelegate
    void createContactViewPreviewViewRequestedWithString(const std::string& card) override;

    // Entering the background: a flagged modal screen closes, unless an outside login is under way.
    void enteredBackground();

    // --- PresentingScreen
    std::shared_ptr<platform::ui::ViewController> presentingViewController() override { return shared_from_this(); }
    void setDisplayingModalView(bool displaying) override { displayingModalView_ = displaying; }
    void parseDecryptedText(const std::string& text) override { parseCode(text); }
    std::string codeForGenerator() const override { return rawCode_; }

    // --- state
    const std::string& rawCode() const { return rawCode_; }
    const std::vector<std::string>& codeKeys() const { return codeKeys_; }
    const std::vector<std::string>& codeValues() const { return codeValues_; }
    const std::string& codeSummary() const { return codeSummary_; }
    const std::shared_ptr<platform::people::Event>& theEventCard() const { return theEventCard_; }
    const std::shared_ptr<platform::people::EventStore>& theEventStore() const { return theEventStore_; }
    const std::optional<platform::people::Calendar>& defaultCalendar() const { return defaultCalendar_; }
    std::shared_ptr<platform::people::EventViewController> eventController() const { return eventController_.lock(); }
    bool displayingModalView() const { return displayingModalView_; }
    bool olderThan42() const { return olderThan42_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    std::string className() const override { return "CreateViewController_iPhone"; }

protected:
    void showContactSelection(const std::shared_ptr<CreateContactViewController>& selection) override;
    void newPersonCancelled() override;
    void navigationControllerDidShow(const std::shared_ptr<platform::ui::ViewController>& vc) override;
    // The address book is presented over the tab, the new contact and the calendar are pushed.
    void presentSourceScreen(const std::shared_ptr<platform::ui::ViewController>& screen, SourceScreen which) override;
    // From the tab bar, else in the list's view.
    bool presentSourceSheet(const std::shared_ptr<platform::ui::ActionSheet>& sheet, bool contact) override;
    void eventTextChosen(const std::string& text) override { createDetailViewPreviewViewRequestedWithString(text); }
    std::string newContactDoneTitle() const override;

private:
    void presentPicker(const std::shared_ptr<platform::ui::ViewController>& picker);
    // The "Create" button of a preview screen.
    std::shared_ptr<platform::ui::BarButtonItem> makeCreateButton();

    std::string rawCode_;
    std::vector<std::string> codeKeys_, codeValues_;
    std::string codeSummary_;
    std::shared_ptr<platform::people::Event> theEventCard_;
    std::shared_ptr<platform::people::EventStore> theEventStore_;
    std::optional<platform::people::Calendar> defaultCalendar_;
    std::weak_ptr<platform::people::EventViewController> eventController_;
    bool displayingModalView_ = false;
    bool olderThan42_ = false;
};

}  // namespace tesmora
