#pragma once
// The phone's History tab: the history list at the root of the tab's navigation stack. A row
// opens its code again: the text is parsed anew, the stored kind label and summary are brought up
// to date when the parse now differs, and the result is shown on the tab's stack through the
// navigator, as a scan result is (the detail screen, or the contact or event screen). A text the
// detail screen decrypted is stored as a new scanned code and shown the same way. The event and
// contact screens get an action button with "Add to Calendar" / "Display QR Code".
#include <memory>
#include <optional>
#include <string>

#include "history/HistoryViewController.h"
#include "parsing/CodeParser.h"
#include "platform/people/Event.h"
#include "platform/people/EventStore.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/ui/Containers.h"

namespace tesmora {

class HistoryViewController_iPhone : public HistoryViewController, public PresentingScreen {
public:
    explicit HistoryViewController_iPhone(std::shared_ptr<Navigator> navigator);
    ~HistoryViewController_iPhone() override;

    // --- screen life
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;
    std::string className() const override { return "HistoryViewController_iPhone"; }

    // --- opening codes
    // A stored code: parsed anew, its kind label and summary rewritten when they differ, saved,
    // shown.
    void parseCode(const std::shared_ptr<Code>& code) override;
    // A text (decrypted by the detail screen): stored as a scanned code unless the newest stored
    // code has the same text, whatever its origin; shown.
    void parseCodeText(const std::string& text);

    // --- hooks of the base
    void displayEventAddView() override;
    void codeDetailViewGeneratorViewRequested() override;
    void displayQRCodeIPhone(const std::shared_ptr<Code>& code) override;

    void displayEventActions();
    void displayContactActions();
    // Entering the background: a modal screen this screen shows is closed, unless an outside
    // login is under way.
    void enteredBackground();

    // --- navigation stack and event editor reports
    void navigationControllerDidShowViewController(platform::ui::NavigationController& nav,
                                                   const std::shared_ptr<platform::ui::ViewController>& vc,
                                                   bool animated);
    void eventEditViewControllerDidCompleteWithAction(platform::people::EventEditViewController& controller,
                                                      platform::people::EventEditViewAction action);

    // --- PresentingScreen
    std::shared_ptr<platform::ui::ViewController> presentingViewController() override { return shared_from_this(); }
    void setDisplayingModalView(bool displaying) override { displayingModalView_ = displaying; }
    void parseDecryptedText(const std::string& text) override { parseCodeText(text); }
    std::string codeForGenerator() const override { return rawCode_.value_or(""); }

    // --- state
    const std::optional<std::string>& rawCode() const { return rawCode_; }
    bool displayingModalView() const { return displayingModalView_; }
    bool olderThan42() const { return olderThan42_; }
    const std::shared_ptr<platform::people::Event>& theEventCard() const { return theEventCard_; }
    const std::shared_ptr<platform::people::EventStore>& theEventStore() const { return theEventStore_; }
    const std::optional<platform::people::Calendar>& defaultCalendar() const { return defaultCalendar_; }
    std::shared_ptr<platform::people::EventViewController> eventController() const { return eventController_.lock(); }

private:
    class Relay;

    void showResult(const ParseResult& result);

    std::shared_ptr<Relay> relay_;
    std::optional<std::string> rawCode_;
    bool displayingModalView_ = false;
    bool olderThan42_ = false;
    std::shared_ptr<platform::people::Event> theEventCard_;
    std::shared_ptr<platform::people::EventStore> theEventStore_;
    std::optional<platform::people::Calendar> defaultCalendar_;
    std::weak_ptr<platform::people::EventViewController> eventController_;
};

}  // namespace tesmora
