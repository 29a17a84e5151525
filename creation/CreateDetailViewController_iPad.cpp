/*
 * Tablet form of the content editor: it wraps the shared editor form in its own navigation stack
 * and shows its pickers in pop-overs. loadView builds the editor's root view, a form screen whose
 * view receives the shared form, and a navigation controller rooted on that screen. viewDidLoad
 * puts the stack's view inside the root and gives the form screen "Cancel" and "Create" buttons.
 * The date, recipient and phone-number entries all go through presentPopover, which keeps at most
 * one pop-over in popoverController() and gives it the relay as its delegate. Rotation hides that
 * pop-over and shows it again at the anchor for the editor's kind; the relay's raw back-pointer is
 * cleared in the destructor.
 */
#include "creation/CreateDetailViewController_iPad.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;
using platform::Rect;
using T = CodeContentType;

namespace {

// The screen of the editor's stack that holds the form.
class EditorFormScreen : public ui::ViewController {
public:
    void loadView() override {
        // The form screen's root is as wide as the form sheet and 44 points shorter than it, and
        // it stretches with its parent.
        auto root = std::make_shared<ui::View>(Rect(0, 0, ui::kFormSheetSize.width, ui::kFormSheetSize.height - 44));
        root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
        root->setBackgroundColor(platform::Color::white());
        setView(root);
    }
    std::string className() const override { return "CreateDetailFormScreen"; }
};

// The pop-over anchors: the date screen beside its button, the phone-number picker beside the
// number's button, the recipient picker beside the recipients' button.
Rect dateAnchor() {
    // The anchors are 1-by-1 rectangles in the editor's own view, so the pop-over's arrow points
    // at a single spot.
    return Rect(270, 360, 1, 1);
}
Rect phoneNumberAnchor() {
    return Rect(254, 194, 1, 1);
}
Rect recipientAnchor() {
    return Rect(499, 68, 1, 1);
}

}  // namespace

// The pop-overs' questions, forwarded while the editor lives.
class CreateDetailViewController_iPad::PopoverRelay : public ui::PopoverControllerDelegate {
public:
    // The owner is a raw pointer because the relay is shared with each pop-over as its delegate
    // and can outlive the editor; detach() clears it.
    explicit PopoverRelay(CreateDetailViewController_iPad* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }
    bool popoverControllerShouldDismissPopover(ui::PopoverController& p) override {
        // Once detached, the pop-over is allowed to close itself, because no editor is left to
        // close it.
        return owner_ ? owner_->popoverControllerShouldDismissPopover(p) : true;
    }

private:
    CreateDetailViewController_iPad* owner_;
};

CreateDetailViewController_iPad::CreateDetailViewController_iPad()
    : popoverRelay_(std::make_shared<PopoverRelay>(this)) {
    setIsIPad(true);
}

CreateDetailViewController_iPad::~CreateDetailViewController_iPad() {
    popoverRelay_->detach();
}

std::vector<std::shared_ptr<ui::ViewController>> CreateDetailViewController_iPad::childViewControllers() const {
    // Only the navigation controller is reported as a child, and only after loadView has made it.
    if (nav_) return {nav_};
    return {};
}

std::vector<std::shared_ptr<ui::ViewController>> CreateDetailViewController_iPad::visibleChildViewControllers() const {
    return childViewControllers();
}

std::shared_ptr<ui::View> CreateDetailViewController_iPad::formView() {
    // Before loadView the shared form code gets the editor's own view; after it, the form screen's
    // view.
    return formScreen_ ? formScreen_->view() : view();
}

void CreateDetailViewController_iPad::loadView() {
    auto root = std::make_shared<ui::View>(Rect(0, 0, ui::kFormSheetSize.width, ui::kFormSheetSize.height));
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    root->setBackgroundColor(platform::Color::white());
    setView(root);
    // formScreen_ is assigned before buildForm runs, so any formView() call the form code makes
    // already returns the form screen's view.
    formScreen_ = std::make_shared<EditorFormScreen>();
    buildForm(formScreen_->view());
    nav_ = ui::NavigationController::withRoot(formScreen_);
    // setParent uses shared_from_this, so the editor must already be owned by a shared_ptr when
    // its view loads.
    nav_->setParent(shared_from_this());
}

void CreateDetailViewController_iPad::viewDidLoad() {
    // The stack's view is added before the shared viewDidLoad runs, so the form already sits
    // inside the stack when the base set-up works on it.
    auto navView = nav_->view();
    navView->setFrame(view()->bounds());
    navView->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    view()->addSubview(navView);

    CreateDetailViewController::viewDidLoad();

    std::weak_ptr<CreateDetailViewController_iPad> weak =
        std::static_pointer_cast<CreateDetailViewController_iPad>(shared_from_this());
    // The buttons capture a weak pointer. They belong to the form screen's navigation item, which
    // the editor owns through nav_, so a strong capture would keep the editor alive.
    auto create = ui::BarButtonItem::withTitle(L("Create"), ui::BarButtonItemStyle::Done, [weak] {
        if (auto self = weak.lock()) self->previewTapped();
    });
    auto cancel = ui::BarButtonItem::withTitle(L("Cancel"), ui::BarButtonItemStyle::Bordered, [weak] {
        if (auto self = weak.lock()) self->dismissView();
    });
    // "Create" waits for the primary entry; the links wait for their identifier although the
    // preview already shows the prefix; the location can be made at once.
    const bool linkKind = codeType() == T::FoursquareVenueWebURL || codeType() == T::iTunesURL;
    // Example: an iTunesURL editor always starts with Create disabled; an Email editor has it
    // disabled only while its primary entry is empty.
    create->setEnabled(!linkKind && !primaryFieldEmpty());
    auto item = formScreen_->navigationItem();
    item->setRightBarButtonItem(create);
    item->setLeftBarButtonItem(cancel);
    nav_->updateBars();
}

void CreateDetailViewController_iPad::dismissView() {
    // keep holds the editor alive until the dismissal call returns, in case dismissing releases
    // its last other owner. If dismissal fails, the message is logged and the editor stays open.
    auto keep = shared_from_this();
    auto dismissed = dismissModalViewControllerAnimated(true);
    if (!dismissed) platform::log("editor: cannot close the editor: " + dismissed.message);
}

bool CreateDetailViewController_iPad::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const {
    return true;
}

Rect CreateDetailViewController_iPad::popoverAnchor() const {
    // Event and PhoneCall have their own anchors; every other kind uses the recipients' anchor.
    if (codeType() == T::Event) return dateAnchor();
    if (codeType() == T::PhoneCall) return phoneNumberAnchor();
    return recipientAnchor();
}

void CreateDetailViewController_iPad::presentPopover(const std::shared_ptr<ui::ViewController>& content,
                                                     platform::Size size, Rect anchor, bool animated) {
    // Only one pop-over is open at a time: the previous one closes without animation before the
    // new one is built.
    if (popoverController()) popoverController()->dismissPopoverAnimated(false);
    auto popover = ui::PopoverController::withContent(content);
    // A zero width leaves the content's own size; the address-book pickers pass an empty size.
    if (size.width > 0) popover->setPopoverContentSize(size);
    popover->setDelegate(popoverRelay_);
    // The pop-over is stored before it is shown, so the dismissal check and the rotation handlers
    // find it even when showing fails.
    setPopoverController(popover);
    auto shown = popover->presentPopoverFromRect(anchor, view(), ui::PopoverArrowDirection::Right, animated);
    if (!shown) platform::log("editor: cannot show the pop-over: " + shown.message);
}

void CreateDetailViewController_iPad::datePickerButtonTapped() {
    auto picker = std::make_shared<CreateEventDatePickerController>();
    picker->setDelegate(sharedAs<CreateEventDatePickerDelegate>());
    picker->setTimeZone(timeZone());
    if (startDate() && endDate()) {
        picker->setStartDate(startDate());
        picker->setEndDate(endDate());
        picker->setAllDay(eventAllDay());
    }
    // 320 by 367 is the size of the date screen's root view.
    presentPopover(picker, {320, 367}, dateAnchor(), true);
}

void CreateDetailViewController_iPad::recipientAdd() {
    // The recipients' picker is built for the editor's kind, while the number button always asks
    // for a PhoneCall picker.
    presentPopover(makePeoplePicker(codeType()), {}, recipientAnchor(), false);
}

void CreateDetailViewController_iPad::phoneNumberAdd() {
    presentPopover(makePeoplePicker(T::PhoneCall), {}, phoneNumberAnchor(), false);
}

bool CreateDetailViewController_iPad::popoverControllerShouldDismissPopover(ui::PopoverController& popover) {
    // Only the pop-over this editor stored is closed and forgotten; a question about any other
    // pop-over changes nothing. Returning false in every case stops the pop-over from closing
    // itself, since the editor closes it here.
    if (popoverController() && popoverController().get() == &popover) {
        auto keep = popoverController();
        keep->dismissPopoverAnimated(true);
        setPopoverController(nullptr);
    }
    return false;
}

void CreateDetailViewController_iPad::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to,
                                                                                double duration) {
    CreateDetailViewController::willAnimateRotationToInterfaceOrientation(to, duration);
    // An open pop-over closes during the turn and is kept to be shown again after it.
    if (popoverController()) popoverController()->dismissPopoverAnimated(false);
    fitTextViewToOrientation(to);
}

void CreateDetailViewController_iPad::didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) {
    CreateDetailViewController::didRotateFromInterfaceOrientation(from);
    if (auto popover = popoverController()) {
        // popoverController() still holds the pop-over because the rotation handler closed it
        // without clearing it. It is shown again, without animation, at the anchor for the
        // editor's kind.
        auto shown = popover->presentPopoverFromRect(popoverAnchor(), view(), ui::PopoverArrowDirection::Right, false);
        if (!shown) platform::log("editor: cannot show the pop-over again: " + shown.message);
    }
}

}  // namespace tesmora
