/*
 * Runs the phone's Create tab on its navigation stack. Editors, the new contact and the calendar
 * are pushed, the address book is presented modally, and source sheets come from the tab bar when
 * there is one. Each payload goes through parseCode, which stores the parse's raw text, keys,
 * values and summary on the pane before the navigator shows the preview. The preview's Create
 * button later reads that stored state to save history and open the generator. A background
 * observer registered in viewDidLoad closes a flagged modal screen, and the destructor removes it.
 */
#include "creation/CreateViewController_iPhone.h"

#include "core/CodeStore.h"
#include "core/RepairWarning.h"
#include "creation/CreateDetailViewController_iPhone.h"
#include "parsing/TesmoraCommons.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Notification.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"

namespace tesmora {

namespace ui = platform::ui;
namespace people = platform::people;
using platform::L;
using T = CodeContentType;

CreateViewController_iPhone::CreateViewController_iPhone(std::shared_ptr<Navigator> navigator)
    : CreateViewController(std::move(navigator)) {}

CreateViewController_iPhone::~CreateViewController_iPhone() {
    // Pairs with the registration in viewDidLoad, which is keyed by this pointer.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// ---------------------------------------------------------------------------------------------
// Screen life

void CreateViewController_iPhone::viewDidLoad() {
    // The block holds only a weak pointer and casts it back, so the notification center never
    // keeps the pane alive, and a destroyed pane is skipped.
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::kApplicationDidEnterBackgroundNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = std::dynamic_pointer_cast<CreateViewController_iPhone>(weak.lock()))
                self->enteredBackground();
        });
    displayingModalView_ = false;
    // Read once; parseCode uses it to warn before an event preview.
    olderThan42_ = TesmoraCommons::oldSoftware();
    setTitle(L("Select Type"));
    // Set here and again on every appearance, so the stack's delegate is restored whenever this
    // tab shows.
    if (auto nav = navigationController()) nav->setDelegate(navigationDelegate());
    CreateViewController::viewDidLoad();
}

void CreateViewController_iPhone::viewDidAppear(bool animated) {
    if (auto nav = navigationController()) nav->setDelegate(navigationDelegate());
    platform::AnalyticsTracker::shared().trackPageview("Create - iPhone");
    CreateViewController::viewDidAppear(animated);
}

void CreateViewController_iPhone::enteredBackground() {
    // Returns when no modal screen is flagged, or while the navigator reports an outside app about
    // to authorize, so that screen stays up. Otherwise the flag is cleared before the non-animated
    // dismissal.
    if (!displayingModalView_ || (navigator() && navigator()->externalAppWillAuthorize())) return;
    displayingModalView_ = false;
    auto dismissed = dismissModalViewControllerAnimated(false);
    if (!dismissed) platform::log("create: cannot close the modal screen: " + dismissed.message);
}

// ---------------------------------------------------------------------------------------------
// Choosing a kind and a source

std::shared_ptr<CreateDetailViewController> CreateViewController_iPhone::openEditor(CodeContentType kind) {
    auto nav = navigationController();
    // Without a navigation stack, no editor is made and null is returned.
    if (!nav) return nullptr;
    auto editor = std::make_shared<CreateDetailViewController_iPhone>();
    editor->setDelegate(sharedAs<CreateDetailDelegate>());
    editor->setCodeType(kind);
    editor->setTimeZone(timeZone());
    // The editor owns its button, so a strong capture here would form a cycle.
    std::weak_ptr<CreateDetailViewController> weakEditor = editor;
    editor->navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::withTitle(L("Preview Content"), ui::BarButtonItemStyle::Bordered, [weakEditor] {
            if (auto e = weakEditor.lock()) e->previewTapped();
        }));
    nav->pushViewController(editor, true);
    return editor;
}

bool CreateViewController_iPhone::presentSourceSheet(const std::shared_ptr<ui::ActionSheet>& sheet, bool /*contact*/) {
    // The tab bar is tried first. With no bar, or when showing from it fails, the sheet falls back
    // to the list's view and that result is returned; the contact flag plays no part on the phone.
    auto bar = navigator() ? navigator()->tabBar() : nullptr;
    if (bar && sheet->showFromTabBar(bar)) return true;
    auto shown = sheet->showInView(view());
    if (!shown) platform::log("create: cannot show the source sheet: " + shown.message);
    return static_cast<bool>(shown);
}

std::string CreateViewController_iPhone::newContactDoneTitle() const {
    return L("Preview Content");
}

void CreateViewController_iPhone::presentSourceScreen(const std::shared_ptr<ui::ViewController>& screen,
                                                      SourceScreen which) {
    if (which == SourceScreen::AddressBook) {
        presentPicker(screen);
        return;
    }
    // With no stack, the new contact or calendar screen is not shown at all.
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void CreateViewController_iPhone::presentPicker(const std::shared_ptr<ui::ViewController>& picker) {
    auto shown = presentModalViewController(picker, true);
    if (!shown) platform::log("create: cannot show the address book: " + shown.message);
}

void CreateViewController_iPhone::newPersonCancelled() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void CreateViewController_iPhone::showContactSelection(const std::shared_ptr<CreateContactViewController>& selection) {
    auto nav = navigationController();
    if (!nav) return;
    std::weak_ptr<CreateContactViewController> weakSelection = selection;
    selection->navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::withTitle(L("Preview Content"), ui::BarButtonItemStyle::Bordered, [weakSelection] {
            if (auto s = weakSelection.lock()) s->previewTapped();
        }));
    // The selection is pushed beneath the modal address book before it is dismissed, so the stack
    // already shows it when the picker goes away.
    nav->pushViewController(selection, true);
    auto dismissed = dismissModalViewControllerAnimated(true);
    if (!dismissed) platform::log("create: cannot close the address book: " + dismissed.message);
}

// ---------------------------------------------------------------------------------------------
// Previews

std::shared_ptr<ui::BarButtonItem> CreateViewController_iPhone::makeCreateButton() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Weak and cast back as in viewDidLoad, so a preview's button does not hold the pane.
    return ui::BarButtonItem::withTitle(L("Create"), ui::BarButtonItemStyle::Done, [weak] {
        if (auto self = std::dynamic_pointer_cast<CreateViewController_iPhone>(weak.lock())) self->displayQRCode();
    });
}

void CreateViewController_iPhone::parseCode(const std::string& text) {
    auto keep = shared_from_this();
    // The fields are stored before the stack is checked, so saveHistory and the generator use this
    // payload even when no preview can be shown.
    const ParseResult result = CodeParser().initParseCode(text, true);
    codeKeys_ = codeKeysOf(result);
    codeValues_ = codeValuesOf(result);
    codeSummary_ = codeSummaryOf(result);
    rawCode_ = rawTextOf(result);
    auto nav = navigationController();
    if (!nav || !navigator()) return;

    // Previews from Create get no scan-and-go and no contact actions.
    DetailOptions options;
    options.noScanAndGo = true;
    options.contactActionsAllowed = false;
    if (const auto* event = std::get_if<EventParseResult>(&result)) {
        theEventCard_ = event->event;
        theEventStore_ = event->eventStore;
        // Without an event store, the default calendar left from an earlier event is cleared
        // rather than kept.
        if (theEventStore_)
            defaultCalendar_ = theEventStore_->defaultCalendarForNewEvents();
        else
            defaultCalendar_.reset();
        // The event screen gets its "Create" button once it is shown.
        eventController_ = std::dynamic_pointer_cast<people::EventViewController>(
            navigator()->showParseResult(*this, result, options));
        // The warning depends only on the flag read in viewDidLoad, and a failed alert is only
        // logged.
        if (olderThan42_) {
            auto shown = ui::AlertView::make(L("Warning"), L(kOldSystemEventWarning), nullptr, L("OK"))->show();
            if (!shown) platform::log("create: cannot show the warning: " + shown.message);
        }
    } else {
        // Non-event results get their Create button at once, and updateBars refreshes the stack's
        // bars to show it.
        if (auto shown = navigator()->showParseResult(*this, result, options)) {
            shown->navigationItem()->setRightBarButtonItem(makeCreateButton());
            nav->updateBars();
        }
    }
    // Runs for both kinds of result, but never after the early return above.
    showRepairWarning(result);
}

void CreateViewController_iPhone::navigationControllerDidShow(const std::shared_ptr<ui::ViewController>& vc) {
    // The system's event screen itself (not a screen derived from it) gets the "Create" button.
    if (!vc || vc->className() != "EventViewController") return;
    vc->navigationItem()->setRightBarButtonItem(makeCreateButton());
    if (auto nav = navigationController()) nav->updateBars();
}

void CreateViewController_iPhone::displayQRCode() {
    codeDetailViewGeneratorViewRequested();
}

void CreateViewController_iPhone::codeDetailViewGeneratorViewRequested() {
    auto keep = shared_from_this();
    // Saving comes before the generator opens; both use the payload of the latest parseCode.
    saveHistory();
    if (navigator()) navigator()->showGenerator(*this, rawCode_);
}

void CreateViewController_iPhone::saveHistory() {
    // Needs a navigator and at least one key and one value. Only the first key and the first value
    // are stored, with the summary, and a failure is logged, not shown.
    if (!navigator() || codeValues_.empty() || codeKeys_.empty()) return;
    // The store adds nothing when its newest code is this one, created.
    auto saved =
        navigator()->codeStore().saveCodeToHistoryWithRawData(codeValues_[0], codeKeys_[0], codeSummary_, false);
    if (!saved) platform::log("create: the code was not stored: " + saved.error().message);
}

// ---------------------------------------------------------------------------------------------
// The editors' and the selection screen's requests

void CreateViewController_iPhone::createDetailViewPreviewViewRequestedWithString(const std::string& text) {
    parseCode(text);
}

void CreateViewController_iPhone::createContactViewPreviewViewRequestedWithString(const std::string& card) {
    parseCode(card);
}

void CreateViewController_iPhone::createDetailViewRecipientAddRequestedWithType(CodeContentType type,
                                                                                CreateDetailViewController& editor) {
    // Phone numbers for a text message, e-mail addresses for an e-mail, everything otherwise.
    auto picker = editor.makePeoplePicker(type == T::TextMessage || type == T::Email ? type : T::Text);
    picker->navigationBar()->setTintColor(kBarTint);
    presentPicker(picker);
}

void CreateViewController_iPhone::createDetailViewPhoneNumberAddRequestedWithController(
    CreateDetailViewController& editor) {
    // Asks for phone numbers with T::PhoneCall, whatever the editor's kind.
    auto picker = editor.makePeoplePicker(T::PhoneCall);
    picker->navigationBar()->setTintColor(kBarTint);
    presentPicker(picker);
}

void CreateViewController_iPhone::createDetailViewDismissModalViewController() {
    // keep holds the pane while the modal picker closes.
    auto keep = shared_from_this();
    auto dismissed = dismissModalViewControllerAnimated(true);
    if (!dismissed) platform::log("create: cannot close the address book: " + dismissed.message);
}

}  // namespace tesmora
