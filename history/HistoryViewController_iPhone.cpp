/*
 * Drives the phone History tab. It parses stored or decrypted code text, shows the result on the
 * tab's navigation stack through the navigator, and puts action buttons on the contact and event
 * screens that open action sheets. A private Relay receives the navigation controller's and the
 * event editor's callbacks and forwards them only while its owner exists. Event results leave the
 * event, its store and that store's default calendar in fields for the editor.
 * displayingModalView_ marks a presented modal, so that entering the background can dismiss it.
 */
#include "history/HistoryViewController_iPhone.h"

#include "core/CodeHistory.h"
#include "core/CodeStore.h"
#include "core/RepairWarning.h"
#include "parsing/TesmoraCommons.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Notification.h"
#include "platform/people/ui/PersonScreens.h"

namespace tesmora {

namespace ui = platform::ui;
namespace people = platform::people;
using platform::L;

// The navigation stack's and the event editor's reports, forwarded while the screen lives.
class HistoryViewController_iPhone::Relay : public ui::NavigationControllerDelegate,
                                            public people::EventEditViewDelegate {
public:
    // owner_ is a raw pointer, so every forward below checks it. After detach, each callback is a
    // no-op.
    explicit Relay(HistoryViewController_iPhone* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }

    void navigationControllerDidShowViewController(ui::NavigationController& nav,
                                                   const std::shared_ptr<ui::ViewController>& vc,
                                                   bool animated) override {
        if (owner_) owner_->navigationControllerDidShowViewController(nav, vc, animated);
    }
    void eventEditViewControllerDidCompleteWithAction(people::EventEditViewController& controller,
                                                      people::EventEditViewAction action) override {
        if (owner_) owner_->eventEditViewControllerDidCompleteWithAction(controller, action);
    }
    std::optional<people::Calendar> eventEditViewControllerDefaultCalendarForNewEvents(
        people::EventEditViewController&) override {
        // Once detached, the editor gets no default calendar (nullopt).
        return owner_ ? owner_->defaultCalendar() : std::nullopt;
    }

private:
    HistoryViewController_iPhone* owner_;
};

// The relay is made with the screen and passed as the delegate to the navigation controller and
// the event editor.
HistoryViewController_iPhone::HistoryViewController_iPhone(std::shared_ptr<Navigator> navigator)
    : HistoryViewController(std::move(navigator)), relay_(std::make_shared<Relay>(this)) {}

HistoryViewController_iPhone::~HistoryViewController_iPhone() {
    // Nulling the back pointer first means that a relay still held as a delegate elsewhere cannot
    // call into this screen once it is destroyed.
    relay_->detach();
}

// ---------------------------------------------------------------------------------------------
// Screen life

void HistoryViewController_iPhone::viewDidLoad() {
    setIsIPad(false);
    setScreenName("History - iPhone");

    observeStoreNotifications();
    // The block captures a weak pointer so that the notification center does not keep the screen
    // alive. It casts back to this class and does nothing once the screen is gone.
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::kApplicationDidEnterBackgroundNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = std::dynamic_pointer_cast<HistoryViewController_iPhone>(weak.lock()))
                self->enteredBackground();
        });

    // Both flags are reset on every load. olderThan42_ is read once here, and it decides in
    // showResult whether an event goes straight to the editor or to the event screen.
    displayingModalView_ = false;
    olderThan42_ = TesmoraCommons::oldSoftware();

    setTitle(L("History"));
    auto edit = editButton();
    edit->setStyle(ui::BarButtonItemStyle::Bordered);
    edit->setTitle(L("Edit"));
    navigationItem()->setRightBarButtonItem(edit);
    // The relay is set as delegate again in viewDidAppear, so it is the stack's delegate whenever
    // this screen reappears.
    if (auto nav = navigationController()) nav->setDelegate(relay_);

    loadHistoryWithFetchedResultsControllerUsingSearch(std::nullopt);
    HistoryViewController::viewDidLoad();
}

void HistoryViewController_iPhone::viewDidAppear(bool animated) {
    if (auto nav = navigationController()) {
        nav->setDelegate(relay_);
        // On the stack's first page the left button is the export.
        if (nav->viewControllers().size() == 1 && !tableView()->isEditing()) setLeftButton(makeExportButton());
    }
    HistoryViewController::viewDidAppear(animated);
}

void HistoryViewController_iPhone::viewDidUnload() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    HistoryViewController::viewDidUnload();
}

// ---------------------------------------------------------------------------------------------
// Opening codes

void HistoryViewController_iPhone::parseCode(const std::shared_ptr<Code>& code) {
    if (!code) return;
    // Holds the screen alive until the method returns, whatever the calls below do to its other
    // owners.
    auto keep = shared_from_this();
    // A code without raw data is parsed as an empty text.
    const ParseResult result = CodeParser().initParseCode(code->rawData().value_or(""), false);
    showRepairWarning(result);
    // rawCode_ keeps the parsed raw text. codeForGenerator later returns it to the QR generator.
    rawCode_ = rawTextOf(result);
    // The stored text stays; only the kind label and the summary follow the parser.
    CodeHistory::refreshStoredCode(*code, result);
    // The context is saved after the refresh, so the refreshed fields are written before the
    // result screen is pushed.
    saveContext();
    showResult(result);
}

void HistoryViewController_iPhone::parseCodeText(const std::string& text) {
    auto keep = shared_from_this();
    const ParseResult result = CodeParser().initParseCode(text, false);
    showRepairWarning(result);
    rawCode_ = rawTextOf(result);
    // A decrypted text is a secret: it is shown and its actions work, but it is not kept in the
    // history (nor synchronised) in the clear; the stored "ENC:" code stays.
    showResult(result);
}

void HistoryViewController_iPhone::showResult(const ParseResult& result) {
    auto nav = navigationController();
    // Without a navigation controller nothing is shown. For a stored code, the refresh and save in
    // parseCode have already happened.
    if (!nav) return;
    // For an event, the card and store are kept. The calendar is cleared when there is no store,
    // so a previous event's calendar is never reused.
    if (const auto* event = std::get_if<EventParseResult>(&result)) {
        theEventCard_ = event->event;
        theEventStore_ = event->eventStore;
        if (theEventStore_)
            defaultCalendar_ = theEventStore_->defaultCalendarForNewEvents();
        else
            defaultCalendar_.reset();
        // On older software the event skips the event screen and opens in the modal editor.
        if (olderThan42_) {
            displayEventAddView();
            return;
        }
        navigator()->showParseResult(*this, result);
        // If the top screen after the push is not an EventViewController, the cast yields null and
        // eventController_ becomes empty. The pointer is weak, so this screen does not keep that
        // one alive.
        eventController_ = std::dynamic_pointer_cast<people::EventViewController>(nav->topViewController());
        return;
    }
    // The flag is set before a contact result is shown, so entering the background while it is up
    // dismisses it.
    if (std::holds_alternative<ContactParseResult>(result)) setDisplayingModalView(true);
    navigator()->showParseResult(*this, result);
    if (std::holds_alternative<ContactParseResult>(result)) {
        // The contact screen offers the code as a QR code.
        if (auto top = nav->topViewController(); top && top.get() != this) {
            std::weak_ptr<ViewController> weak = weak_from_this();
            auto item = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, [weak] {
                if (auto self = std::dynamic_pointer_cast<HistoryViewController_iPhone>(weak.lock()))
                    self->displayContactActions();
            });
            item->setStyle(ui::BarButtonItemStyle::Bordered);
            top->navigationItem()->setRightBarButtonItem(item);
            nav->updateBars();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Event and contact actions

void HistoryViewController_iPhone::navigationControllerDidShowViewController(
    ui::NavigationController& nav, const std::shared_ptr<ui::ViewController>& vc, bool /*animated*/) {
    // Screens are recognised by their class name string. Every other screen pushed on the stack is
    // left untouched.
    if (!vc || vc->className() != "EventViewController") return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto item = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, [weak] {
        if (auto self = std::dynamic_pointer_cast<HistoryViewController_iPhone>(weak.lock()))
            self->displayEventActions();
    });
    item->setStyle(ui::BarButtonItemStyle::Bordered);
    vc->navigationItem()->setRightBarButtonItem(item);
    nav.updateBars();
}

void HistoryViewController_iPhone::displayEventActions() {
    // The sheet's kind (kEventSheet) is recorded before the sheet is shown, so the shared sheet
    // delegate knows which buttons it offered.
    setActionSheetAction(kEventSheet);
    auto sheet = ui::ActionSheet::make("", sheetDelegate(), L("Cancel"), std::nullopt,
                                       {L("Add to Calendar"), L("Display QR Code")});
    setActionSheet(sheet);
    showSheet(sheet);
}

void HistoryViewController_iPhone::displayContactActions() {
    setActionSheetAction(kContactSheet);
    auto sheet = ui::ActionSheet::make("", sheetDelegate(), L("Cancel"), std::nullopt, {L("Display QR Code")});
    setActionSheet(sheet);
    showSheet(sheet);
}

void HistoryViewController_iPhone::displayEventAddView() {
    // The flag is set before presenting and cleared again if presenting fails, so
    // enteredBackground never dismisses a modal that was never shown.
    setDisplayingModalView(true);
    auto editor = people::EventEditViewController::create();
    editor->navigationBar()->setTintColor(kNormalBarTint);
    editor->setEventStore(theEventStore_);
    editor->setEvent(theEventCard_);
    editor->setEditViewDelegate(relay_);
    auto shown = presentModalViewController(editor, true);
    if (!shown) {
        platform::log("history: the event editor cannot be shown: " + shown.message);
        setDisplayingModalView(false);
    }
}

void HistoryViewController_iPhone::eventEditViewControllerDidCompleteWithAction(
    people::EventEditViewController& controller, people::EventEditViewAction action) {
    // Keeps the screen alive through the dismissal below.
    auto keep = shared_from_this();
    // A deleted event is removed from the editor's store only when both the store and the event
    // exist. Cancel and any other action only dismiss.
    if (action == people::EventEditViewAction::Deleted) {
        if (auto store = controller.eventStore(); store && controller.event())
            store->removeEvent(controller.event()->eventIdentifier);  // errors are not reported
    } else if (action == people::EventEditViewAction::Saved) {
        // The editor has saved the event into its store; the event screen below it goes.
        if (!olderThan42_)
            if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
    }
    // Every outcome ends with the editor dismissed and the modal flag cleared.
    dismissModalViewControllerAnimated(true);
    setDisplayingModalView(false);
}

void HistoryViewController_iPhone::codeDetailViewGeneratorViewRequested() {
    // The generator receives rawCode_, or an empty text when none is set.
    navigator()->showGenerator(*this, codeForGenerator());
}

void HistoryViewController_iPhone::displayQRCodeIPhone(const std::shared_ptr<Code>& code) {
    if (!code) return;
    // rawCode_ is overwritten with this code's raw data (empty when it has none) before the
    // generator reads it.
    rawCode_ = code->rawData().value_or("");
    codeDetailViewGeneratorViewRequested();
}

void HistoryViewController_iPhone::enteredBackground() {
    // Nothing happens when no modal is flagged, or when the navigator reports that an outside app
    // is about to authorize. Otherwise the flag is cleared and the modal is dismissed without
    // animation.
    if (!displayingModalView_ || navigator()->externalAppWillAuthorize()) return;
    auto keep = shared_from_this();
    displayingModalView_ = false;
    dismissModalViewControllerAnimated(false);
}

}  // namespace tesmora
