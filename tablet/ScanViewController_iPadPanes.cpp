// The main screen's panes: where they lie, how they slide in and out, what a parse puts in them.
//
// Every slide computes its target frames once, from the pane's frame before its first stage; the
// stages run one after the other. A pane that slides out is held by its slide-out until it ends;
// the end removes its view only when no later slide has moved the view since (a pane that a
// rotation slid out and in again stays).
#include "core/ResultScreens.h"
#include "creation/CodeGeneratorViewController_iPad.h"
#include "detail/CodeDetailViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Window.h"
#include "tablet/ScanViewController_iPad.h"
#include "tablet/TesmoraNavigationController.h"

namespace tesmora {

namespace ui = platform::ui;
namespace people = platform::people;
using platform::L;
using platform::Rect;

namespace {

// Both options are bit flags and are combined with | in the stage lists below; this one lets
// touches reach views while a slide runs.
constexpr unsigned kAllow = ui::AnimationOption::AllowUserInteraction;
constexpr unsigned kLayout = ui::AnimationOption::LayoutSubviews;

// Shifts only horizontally and keeps the size; for example, x 768 moved by -320 gives x 448.
Rect movedBy(const Rect& f, double dx) {
    return {f.x() + dx, f.y(), f.width(), f.height()};
}

// Moves the view to each frame in turn, each stage started when the one before it ends; `done`
// runs when the last one ends.
struct Stage {
    // Passed unchanged as the animation's duration.
    double duration;
    // A bitwise combination of kAllow and kLayout.
    unsigned options;
    // Absolute target frame, computed before the first stage runs and never from the view's frame
    // at the time the stage starts.
    Rect frame;
};

// Chains stages through the completion callbacks, one recursive call per stage. An index past the
// end runs `done` at once, so an empty list finishes immediately. If the view is gone when a stage
// ends, the later stages and `done` are skipped.
void runStages(const std::shared_ptr<ui::View>& view, std::vector<Stage> stages, std::size_t index,
               std::function<void()> done) {
    if (index >= stages.size()) {
        if (done) done();
        return;
    }
    // Copied before the call because `stages` is moved into the completion closure among the same
    // call's arguments, whose evaluation order is unspecified.
    const Stage stage = stages[index];
    // The animation closures hold the view weakly, so a slide never keeps a removed pane's view
    // alive.
    std::weak_ptr<ui::View> weak = view;
    ui::View::animate(
        stage.duration, 0, stage.options,
        [weak, stage] {
            if (auto v = weak.lock()) v->setFrame(stage.frame);
        },
        [weak, stages = std::move(stages), index, done = std::move(done)](bool) mutable {
            auto v = weak.lock();
            if (!v) return;
            runStages(v, std::move(stages), index + 1, std::move(done));
        });
}

}  // namespace

// Returns null for a null pane; otherwise the pane's own view.
std::shared_ptr<ui::View> ScanViewController_iPad::paneView(const std::shared_ptr<ui::ViewController>& pane) {
    if (!pane) return nullptr;
    return pane->view();
}

// A view already under the root is removed first, so reinsertion always puts it directly below
// decodeOverlayView_ and keeps the overlay and the full-screen code above every pane.
void ScanViewController_iPad::insertPane(const std::shared_ptr<ui::View>& paneView) {
    auto root = view();
    if (paneView->superview() == root) paneView->removeFromSuperview();
    root->insertSubviewBelow(paneView, decodeOverlayView_);
}

// Each slide gets a new, strictly increasing number, stored per view and overwriting the previous
// one. For example, if a slide-out is given 4 and a rotation then slides the same view in with 5,
// the slide-out's end sees 5 and leaves the view in place.
std::uint64_t ScanViewController_iPad::beginSlide(const std::shared_ptr<ui::View>& paneView) {
    const std::uint64_t slide = ++slideCount_;
    latestSlide_[paneView.get()] = slide;
    return slide;
}

// False when the view has no entry, which is the case after its slide-out has ended.
bool ScanViewController_iPad::isLatestSlide(const ui::View& paneView, std::uint64_t slide) const {
    auto it = latestSlide_.find(&paneView);
    return it != latestSlide_.end() && it->second == slide;
}

// Runs only for the view's latest slide. It erases the entry so that no stale pointer key stays in
// the map, and sends the disappear calls before removing the view.
void ScanViewController_iPad::endSlideOut(const std::shared_ptr<ui::ViewController>& pane, std::uint64_t slide) {
    auto v = paneView(pane);
    if (!v || !isLatestSlide(*v, slide)) return;
    latestSlide_.erase(v.get());
    paneDisappears(pane);
    v->removeFromSuperview();
}

// Both appear calls are sent back to back, and only while this screen is itself appearing.
void ScanViewController_iPad::paneAppears(const std::shared_ptr<ui::ViewController>& pane) {
    if (!pane || !isAppearing()) return;
    pane->sendViewWillAppear(false);
    pane->sendViewDidAppear(false);
}

void ScanViewController_iPad::paneDisappears(const std::shared_ptr<ui::ViewController>& pane) {
    if (!pane) return;
    pane->sendViewWillDisappear(false);
    pane->sendViewDidDisappear(false);
}

// ---------------------------------------------------------------------------------------------
// Slides

void ScanViewController_iPad::showDetailViewWithController(const std::shared_ptr<ui::ViewController>& controller) {
    auto v = paneView(controller);
    if (!v || !isViewLoaded()) return;
    insertPane(v);
    paneAppears(controller);
    // Example with a width of 320: the pane moves to x-320, overshoots back to x-305, then settles
    // at x-320.
    const Rect f = v->frame();
    const double w = f.width();
    // The number is not needed here, but recording it makes any pending slide-out of this same
    // view end without removing it.
    beginSlide(v);
    runStages(v,
              {{0.3, kLayout | kAllow, movedBy(f, -w)},
               {0.2, kAllow, movedBy(f, -w + 15)},
               {0.2, kLayout | kAllow, movedBy(f, -w)}},
              0, nullptr);
}

// Unlike the slide-in, this has no check that the view is loaded. It moves the pane one full width
// to the right in a single stage.
void ScanViewController_iPad::hideDetailViewWithController(const std::shared_ptr<ui::ViewController>& controller) {
    auto v = paneView(controller);
    if (!v) return;
    const Rect f = v->frame();
    const std::uint64_t slide = beginSlide(v);
    // The screen is held weakly; the `controller` captured by value keeps the pane alive until
    // endSlideOut runs.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The pane is held until its slide-out ends.
    runStages(v, {{0.3, kAllow, movedBy(f, f.width())}}, 0, [weak, controller, slide] {
        if (auto self = std::dynamic_pointer_cast<ScanViewController_iPad>(weak.lock()))
            self->endSlideOut(controller, slide);
    });
}

void ScanViewController_iPad::showGeneratorViewWithController(
    const std::shared_ptr<CodeGeneratorViewController_iPad>& controller) {
    auto v = paneView(controller);
    if (!v || !isViewLoaded()) return;
    insertPane(v);
    paneAppears(controller);
    const Rect f = v->frame();
    const double w = f.width();
    const std::uint64_t slide = beginSlide(v);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    std::weak_ptr<CodeGeneratorViewController_iPad> generator = controller;
    // Example with a width of 300: x+330, then x+280, then x+300, which is one width right of
    // where it started.
    runStages(v, {{0.3, kAllow, movedBy(f, w + 30)}, {0.2, kAllow, movedBy(f, w - 20)}, {0.2, kAllow, movedBy(f, w)}},
              0, [weak, generator, slide] {
                  auto self = std::dynamic_pointer_cast<ScanViewController_iPad>(weak.lock());
                  auto pane = generator.lock();
                  // The sheets come back only when this slide-in is still the view's latest slide,
                  // so a slide-out started in the meantime suppresses them.
                  if (!self || !pane || !pane->isViewLoaded() || !self->isLatestSlide(*pane->view(), slide)) return;
                  self->showGeneratorSheetsAgain(*pane);
              });
}

// The action sheet is reshown only when it was dismissed for a rotation, and that flag is cleared
// first. A colour popover takes precedence over the settings popover, so at most one popover is
// presented.
void ScanViewController_iPad::showGeneratorSheetsAgain(CodeGeneratorViewController_iPad& generator) {
    auto pane = generator.view();
    if (auto sheet = generator.actionSheet(); sheet && generator.actionSheetDismissForRotation()) {
        generator.setActionSheetDismissForRotation(false);
        sheet->showFromRect(generator.actionSheetRect(), pane, true);
    }
    if (auto colors = generator.popoverController()) {
        (void)colors->presentPopoverFromRect(generator.colorPopoverRect(), pane, ui::PopoverArrowDirection::Down, true);
    } else if (auto settings = generator.settingsPopoverController()) {
        (void)settings->presentPopoverFromRect(generator.settingsPopoverRect(), pane, ui::PopoverArrowDirection::Down,
                                               true);
    }
}

// Same pattern as hideDetailViewWithController, but with a shorter duration of 0.2.
void ScanViewController_iPad::hideGeneratorViewWithController(
    const std::shared_ptr<CodeGeneratorViewController_iPad>& controller) {
    auto v = paneView(controller);
    if (!v) return;
    const Rect f = v->frame();
    const std::uint64_t slide = beginSlide(v);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    std::shared_ptr<ui::ViewController> held = controller;
    runStages(v, {{0.2, kAllow, movedBy(f, f.width())}}, 0, [weak, held, slide] {
        if (auto self = std::dynamic_pointer_cast<ScanViewController_iPad>(weak.lock())) self->endSlideOut(held, slide);
    });
}

// ---------------------------------------------------------------------------------------------
// The pane set-up after a parse

void ScanViewController_iPad::placeAtSetUpFrame(const std::shared_ptr<ui::View>& paneView) {
    // The pane stays attached to the right edge and stretches with the root when the root resizes.
    paneView->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleWidth);
    // The start frame depends on the current status-bar orientation.
    paneView->setFrame(paneSetUpFrame(ui::Screen::main().statusBarOrientation()));
}

std::shared_ptr<TesmoraNavigationController> ScanViewController_iPad::makePaneStack(
    const std::shared_ptr<ui::ViewController>& root, bool barHidden) {
    auto nav = TesmoraNavigationController::withRoot(root);
    nav->setNavigationBarHidden(barHidden);
    // Modal screens of the stack are presented through this screen, which is held weakly.
    nav->setControllerForPresentingModalViewController(weak_from_this());
    nav->setIsIPad(true);
    // A second-level pane shown slides out before this screen dismisses for the stack (it keeps
    // naming the pane).
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Hides the second-level pane while the controller still names it.
    nav->setWillDismiss([weak] {
        auto self = std::dynamic_pointer_cast<ScanViewController_iPad>(weak.lock());
        if (!self) return;
        if (auto second = self->secondLevelDetailViewController()) self->hideDetailViewWithController(second);
    });
    return nav;
}

void ScanViewController_iPad::showResult(const ParseResult& result) {
    // Keeps this screen alive until the set-up finishes.
    auto keep = shared_from_this();
    // Called for its effect of providing the root view before panes are placed and slid.
    view();
    std::shared_ptr<ui::ViewController> pane;
    // Only the three result kinds below produce a pane; any other alternative leaves `pane` null.
    if (const auto* code = std::get_if<CodeParseResult>(&result)) {
        pane = CodeDetailViewController::forResult(*code, handOffs(), detailServices_ ? detailServices_() : nullptr,
                                                   true, noScanAndGo_);
    } else if (const auto* event = std::get_if<EventParseResult>(&result)) {
        takeEventResult(*event);
        auto screen = makeEventResultScreen(*event, true);
        setEventController(screen);
        auto nav = makePaneStack(screen, false);
        nav->setDelegate(navigationRelay());
        pane = nav;
    } else if (const auto* contact = std::get_if<ContactParseResult>(&result)) {
        pane = makePaneStack(makeContactResultScreen(*contact, handOffs()->personScreenDelegate(), true), true);
    }
    // The flag applies to exactly one result. It is cleared even when no pane was made.
    noScanAndGo_ = false;
    if (!pane) return;

    placeAtSetUpFrame(paneView(pane));
    // The second-level pane is hidden only when a detail pane exists.
    if (detailViewController_) {
        hideDetailViewWithController(detailViewController_);
        if (secondLevelDetailViewController_) hideDetailViewWithController(secondLevelDetailViewController_);
    }
    detailViewController_ = pane;
    showDetailViewWithController(pane);

    // A new generator is made for every result, with the raw code or an empty string when there is
    // none.
    auto generator = std::make_shared<CodeGeneratorViewController_iPad>(navigator());
    generator->setDelegate(handOffs());
    generator->setCode(rawCode().value_or(""));
    generator->setInterfaceOrientation(interfaceOrientation());
    if (navigator()) generator->setUploadService(navigator()->cloudUpload());
    // The old generator slides out while the new one slides in.
    if (generatorViewController_) hideGeneratorViewWithController(generatorViewController_);
    generatorViewController_ = generator;
    showGeneratorViewWithController(generator);
}

void ScanViewController_iPad::showContactPane(const std::shared_ptr<people::Person>& contactCard) {
    auto keep = shared_from_this();
    // Needs a card and a loaded view; otherwise nothing changes.
    if (!contactCard || !isViewLoaded()) return;
    auto person = contactCard;  // held until the operation ends
    auto screen = std::make_shared<people::UnknownPersonViewController>();
    screen->setUnknownPersonViewDelegate(handOffs()->personScreenDelegate());
    screen->setDisplayedPerson(person);
    screen->setAllowsAddingToAddressBook(true);
    screen->setAllowsActions(false);
    auto nav = makePaneStack(screen, true);
    placeAtSetUpFrame(paneView(nav));
    // Only the second-level pane is replaced; the detail pane stays.
    if (secondLevelDetailViewController_) hideDetailViewWithController(secondLevelDetailViewController_);
    secondLevelDetailViewController_ = nav;
    showDetailViewWithController(nav);
}

void ScanViewController_iPad::navigationControllerDidShowViewController(ui::NavigationController& /*nav*/,
                                                                        const std::shared_ptr<ui::ViewController>& vc,
                                                                        bool /*animated*/) {
    // Only the event screen itself (the album picker's pages are left alone).
    if (!vc || vc->className() != "EventViewController" || !std::dynamic_pointer_cast<people::EventViewController>(vc))
        return;
    auto item = vc->navigationItem();
    auto left = item->leftBarButtonItem();
    // The Add button does what the button it replaces did; where the event screen has no left
    // button, what its Edit button did (the event editor, which adds the event to a calendar).
    std::shared_ptr<ui::BarButtonItem> source = left ? left : item->rightBarButtonItem();
    // The right button is cleared so that only the Add button remains.
    item->setRightBarButtonItem(nullptr);
    // The tap is forwarded to the captured button; with neither a left nor a right button, the tap
    // does nothing.
    item->setLeftBarButtonItem(ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Add, [source] {
        if (source) source->userTap();
    }));
    // Lets the navigation controller pick up the changed items.
    if (auto nav = vc->navigationController()) nav->updateBars();
}

}  // namespace tesmora
