/*
 * Hosts the tablet's Create pane. Editors and the new-contact stack go to the delegate's presenter
 * as form sheets, while the address book and the calendar open in pop-overs, and source sheets
 * point at the contact or event row. The pane keeps at most one pop-over and one source sheet, and
 * remembers their anchor in popoverRect_ so a rotation can hide them in willAnimate and show them
 * again in didRotate. Pop-overs ask their dismissal questions through a PopoverRelay that the
 * destructor detaches, and each finished payload is forwarded to the delegate instead of being
 * previewed here.
 */
#include "creation/CreateViewController_iPad.h"

#include "creation/CreateContactViewController.h"
#include "creation/CreateDetailViewController_iPad.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;
using platform::Rect;

// The pop-overs' questions, forwarded while the pane lives.
class CreateViewController_iPad::PopoverRelay : public ui::PopoverControllerDelegate {
public:
    // Holds a raw pointer back to the pane. detach() clears it so that a pop-over still holding
    // the relay never calls into a destroyed pane; with no owner the answer is yes, and the
    // pop-over closes itself.
    explicit PopoverRelay(CreateViewController_iPad* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }
    bool popoverControllerShouldDismissPopover(ui::PopoverController& p) override {
        return owner_ ? owner_->popoverControllerShouldDismissPopover(p) : true;
    }

private:
    CreateViewController_iPad* owner_;
};

// One relay, built with this, is shared by every pop-over the pane shows.
CreateViewController_iPad::CreateViewController_iPad(std::shared_ptr<Navigator> navigator)
    : CreateViewController(std::move(navigator)), popoverRelay_(std::make_shared<PopoverRelay>(this)) {
    setIsIPad(true);
}

CreateViewController_iPad::~CreateViewController_iPad() {
    // Pop-overs may outlive the pane through their shared pointer to the relay, so it must stop
    // forwarding before the pane is gone.
    popoverRelay_->detach();
    delegate_.reset();
}

// ---------------------------------------------------------------------------------------------
// Form sheets and pop-overs

void CreateViewController_iPad::presentFormSheet(const std::shared_ptr<ui::ViewController>& screen) {
    // Without a delegate, or when the delegate offers no presenter, the screen is dropped after a
    // log line.
    auto host = delegate();
    auto presenter = host ? host->createViewPresenter() : nullptr;
    if (!presenter) {
        platform::log("create: no screen to present the form sheet on");
        return;
    }
    screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    auto shown = presenter->presentModalViewController(screen, true);
    if (!shown) platform::log("create: cannot show the form sheet: " + shown.message);
}

void CreateViewController_iPad::presentPopover(const std::shared_ptr<ui::ViewController>& content, Rect rect) {
    // Closing first keeps at most one pop-over open; the old one goes without animation.
    closePopover(false);
    auto popover = ui::PopoverController::withContent(content);
    popover->setPopoverContentSize(kPopoverSize);
    popover->setDelegate(popoverRelay_);
    // The pane shows it again itself after a turn.
    popover->setPresentsAgainAfterRotation(false);
    setPopoverController(popover);
    // Stored before showing, so didRotateFromInterfaceOrientation points the same pop-over at the
    // same row after a turn.
    popoverRect_ = rect;
    auto shown = popover->presentPopoverFromRect(popoverRect_, view(), ui::PopoverArrowDirection::Left, true);
    if (!shown) {
        platform::log("create: cannot show the pop-over: " + shown.message);
        // Forgetting a pop-over that never appeared stops rotation and closePopover from acting on
        // it.
        setPopoverController(nullptr);
    }
}

void CreateViewController_iPad::closePopover(bool animated) {
    if (auto popover = popoverController()) {
        popover->dismissPopoverAnimated(animated);
        setPopoverController(nullptr);
    }
}

bool CreateViewController_iPad::popoverControllerShouldDismissPopover(ui::PopoverController& popover) {
    // Only the pane's current pop-over is closed here, and closePopover does the dismissal itself,
    // which is why the pop-over always gets no. keep holds the pane while the stored pop-over is
    // dropped.
    if (popoverController() && popoverController().get() == &popover) {
        auto keep = shared_from_this();
        closePopover(true);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The rows and the sheets

std::shared_ptr<CreateDetailViewController> CreateViewController_iPad::openEditor(CodeContentType kind) {
    // The pane receives the editor's payloads through sharedAs. The editor is returned even when
    // the form sheet failed, since presentFormSheet only logs that.
    auto editor = std::make_shared<CreateDetailViewController_iPad>();
    editor->setIsIPad(true);
    editor->setDelegate(sharedAs<CreateDetailDelegate>());
    editor->setCodeType(kind);
    editor->setTimeZone(timeZone());
    presentFormSheet(editor);
    return editor;
}

bool CreateViewController_iPad::presentSourceSheet(const std::shared_ptr<ui::ActionSheet>& sheet, bool contact) {
    // The anchor is set before showing: a contact sheet points at {45, 120, 1, 1} and an event
    // sheet at {45, 164, 1, 1}. A rotation reuses this anchor.
    popoverRect_ = contact ? kContactRowRect : kEventRowRect;
    auto shown = sheet->showFromRect(popoverRect_, view(), true);
    if (!shown) {
        platform::log("create: cannot show the source sheet: " + shown.message);
        return false;
    }
    // Only a sheet that appeared is kept for rotation and closeSourcesForBackground to act on.
    setContactActionSheet(sheet);
    return true;
}

void CreateViewController_iPad::presentSourceScreen(const std::shared_ptr<ui::ViewController>& screen,
                                                    SourceScreen which) {
    switch (which) {
    case SourceScreen::AddressBook: presentPopover(screen, kContactRowRect); break;
    case SourceScreen::Calendar: {
        // The calendar gets its own tinted stack, and its view is sized to kPopoverSize (320 by
        // 480) to fill the pop-over.
        auto nav = ui::NavigationController::withRoot(screen);
        nav->navigationBar()->setTintColor(kBarTint);
        screen->view()->setFrame(Rect(0, 0, kPopoverSize.width, kPopoverSize.height));
        presentPopover(nav, kEventRowRect);
        break;
    }
    case SourceScreen::NewContact: {
        auto nav = ui::NavigationController::withRoot(screen);
        nav->navigationBar()->setTintColor(kBarTint);
        presentFormSheet(nav);
        break;
    }
    }
}

std::string CreateViewController_iPad::newContactDoneTitle() const {
    return L("Create");
}

void CreateViewController_iPad::showContactSelection(const std::shared_ptr<CreateContactViewController>& selection) {
    auto keep = shared_from_this();
    // The buttons capture a weak pointer so they do not keep the selection alive through its own
    // navigation item.
    std::weak_ptr<CreateContactViewController> weak = selection;
    selection->navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::withTitle(L("Create"), ui::BarButtonItemStyle::Bordered, [weak] {
            if (auto s = weak.lock()) s->previewTapped();
        }));
    selection->navigationItem()->setLeftBarButtonItem(
        ui::BarButtonItem::withTitle(L("Cancel"), ui::BarButtonItemStyle::Bordered, [weak] {
            if (auto s = weak.lock()) s->dismissView();
        }));
    auto nav = ui::NavigationController::withRoot(selection);
    nav->navigationBar()->setTintColor(kBarTint);
    // The form sheet is shown before the address book's pop-over closes; keep holds the pane
    // through both steps.
    presentFormSheet(nav);
    closePopover(true);
}

void CreateViewController_iPad::newPersonCancelled() {
    auto host = delegate();
    auto presenter = host ? host->createViewPresenter() : nullptr;
    if (!presenter) return;
    auto dismissed = presenter->dismissModalViewControllerAnimated(true);
    if (!dismissed) platform::log("create: cannot close the new contact: " + dismissed.message);
}

void CreateViewController_iPad::eventTextChosen(const std::string& text) {
    // The payload reaches the delegate first, and only then does the calendar's pop-over close.
    auto keep = shared_from_this();
    createDetailViewPreviewViewRequestedWithString(text);
    closePopover(true);
}

// ---------------------------------------------------------------------------------------------
// Payloads

void CreateViewController_iPad::createDetailViewPreviewViewRequestedWithString(const std::string& text) {
    auto keep = shared_from_this();
    // Every payload ends here. With the delegate gone, the text is dropped without a log line.
    if (auto host = delegate()) host->createView_iPadCreateCodeWithString(text);
}

void CreateViewController_iPad::createContactViewPreviewViewRequestedWithString(const std::string& card) {
    createDetailViewPreviewViewRequestedWithString(card);
}

// ---------------------------------------------------------------------------------------------
// Background and rotation

void CreateViewController_iPad::closeSourcesForBackground() {
    auto keep = shared_from_this();
    // Unlike a rotation, both the pop-over and the sheet are forgotten, so a later didRotate shows
    // neither again.
    closePopover(false);
    if (auto sheet = contactActionSheet()) {
        sheet->dismissWithClickedButtonIndex(kTemporaryCloseButtonIndex, false);
        setContactActionSheet(nullptr);
    }
    // The sheet is gone for good: its flag must not make a later sheet of the other kind answer
    // as this one.
    setDisplayingContactActionSheet(false);
    setDisplayingEventActionSheet(false);
}

bool CreateViewController_iPad::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const {
    return true;
}

void CreateViewController_iPad::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to,
                                                                          double duration) {
    // The base runs first. The pop-over and the sheet are only hidden, not forgotten, so didRotate
    // still finds them.
    CreateViewController::willAnimateRotationToInterfaceOrientation(to, duration);
    // Both stay known, to be shown again after the turn.
    if (auto popover = popoverController()) popover->dismissPopoverAnimated(false);
    if (auto sheet = contactActionSheet()) sheet->dismissWithClickedButtonIndex(kTemporaryCloseButtonIndex, false);
}

void CreateViewController_iPad::didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) {
    CreateViewController::didRotateFromInterfaceOrientation(from);
    if (auto popover = popoverController()) {
        // Both come back without animation at popoverRect_, the one anchor they share. A failure
        // is only logged, and the controller stays stored.
        auto shown = popover->presentPopoverFromRect(popoverRect_, view(), ui::PopoverArrowDirection::Left, false);
        if (!shown) platform::log("create: cannot show the pop-over again: " + shown.message);
    }
    if (auto sheet = contactActionSheet()) {
        auto shown = sheet->showFromRect(popoverRect_, view(), false);
        if (!shown) platform::log("create: cannot show the source sheet again: " + shown.message);
    }
}

}  // namespace tesmora
