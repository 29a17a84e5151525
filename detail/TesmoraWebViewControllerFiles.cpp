// The browser's contact and calendar files: download, the file-processing overlay, the contact
// card or event editor that shows the result, and their closing.
#include "detail/BrowserFileDownload.h"

#include "core/RepairWarning.h"
#include "detail/TesmoraWebViewController.h"
#include "detail/TesmoraWebViewRelay.h"
#include "detail/UnderWayCount.h"
#include "parsing/CodeParser.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/people/EventStore.h"

namespace tesmora {

namespace ui = platform::ui;
namespace people = platform::people;
using platform::L;
using platform::Rect;

// The bar tint of the system screens the browser presents.
static constexpr platform::Color kBarTint{0.0588, 0.2235, 0.3725, 1.0};

namespace {
// Process-wide count shared by every browser. Each browser takes a token from begin() when a
// download starts and keeps it in fileUnderWay_ until parseCode moves it out, so the count covers
// both the download and the half-second wait before parsing.
UnderWayCount gFilesUnderWay;
}  // namespace

int TesmoraWebViewController::filesUnderWay() {
    return gFilesUnderWay.count();
}

// True only when the presented modal is the very screen that parseCode last stored in fileScreen_.
// Once that screen is released, lock() gives null and a non-null modal never matches it.
bool TesmoraWebViewController::showsDownloadedFile() const {
    auto shown = modalViewController();
    return shown && shown == fileScreen_.lock();
}

// Only one file at a time per browser: while a token is held, a second call returns without
// starting anything. The callback captures a weak pointer, so a browser closed during the download
// is not kept alive and the outcome is dropped.
void TesmoraWebViewController::loadVCard(const std::string& url, const std::string& originURL) {
    if (fileUnderWay()) return;
    fileUnderWay_ = gFilesUnderWay.begin();
    toggleLoadingViewDisplay(true);
    platform::Application::shared().setNetworkActivityIndicatorVisible(true);
    // The download runs in the background; the overlay shows meanwhile.
    std::weak_ptr<TesmoraWebViewController> weak = self();
    download_ = FileDownload::start(url, originURL, fileRoot(), [weak](FileDownloadOutcome outcome) {
        if (auto me = weak.lock()) me->vCardDownloaded(std::move(outcome));
    });
}

// keep holds the browser for the rest of the method while download_, the download that called back
// here, is reset.
void TesmoraWebViewController::vCardDownloaded(FileDownloadOutcome outcome) {
    auto keep = self();
    download_.reset();
    platform::Application::shared().setNetworkActivityIndicatorVisible(false);
    // On failure the overlay goes, the failure reason is shown, and the token is released so
    // another file may load. On success the token stays held through the parse delay.
    if (!outcome.text) {
        toggleLoadingViewDisplay(false);
        showAlert(L("Error"), fileDownloadFailureMessage(outcome.failure));
        fileUnderWay_.reset();
        return;
    }
    // The overlay stays up until the text is parsed.
    std::weak_ptr<TesmoraWebViewController> weak = self();
    // The text is copied into the timer's closure. parseTimer_ holds the timer, and the weak
    // capture drops the parse if the browser is gone by then.
    parseTimer_ = platform::RunLoop::main().after(0.5, [weak, text = *outcome.text] {
        if (auto me = weak.lock()) me->parseCode(text);
    });
}

void TesmoraWebViewController::parseCode(const std::string& text) {
    // Whatever shows next (the card, the event, an alert) is on screen when this returns.
    auto shown = std::move(fileUnderWay_);
    // showRepairWarning sees every result, whether it is an event, a contact or neither.
    ParseResult result = CodeParser().initParseCode(text, false);
    showRepairWarning(result);
    // A CodeParseResult means the text was read as neither an event nor a contact; it is reported
    // as an invalid file.
    if (std::holds_alternative<CodeParseResult>(result)) {
        toggleLoadingViewDisplay(false);
        showAlert(L("Error"), fileDownloadFailureMessage(FileDownloadFailure::InvalidFile));
        return;
    }
    if (auto* event = std::get_if<EventParseResult>(&result)) {
        auto editor = people::EventEditViewController::create();
        editor->navigationBar()->setTintColor(kBarTint);
        editor->setEventStore(event->eventStore);
        editor->setEvent(event->event);
        // relay_ routes the editor's completion back to
        // eventEditViewControllerDidCompleteWithAction below. fileScreen_ is set before presenting
        // so showsDownloadedFile recognises the editor.
        editor->setEditViewDelegate(relay_);
        toggleLoadingViewDisplay(false);
        fileScreen_ = editor;
        presentOverBrowser(editor);
        return;
    }
    const auto& contact = std::get<ContactParseResult>(result);
    auto card = std::make_shared<people::UnknownPersonViewController>();
    card->setUnknownPersonViewDelegate(relay_);
    card->setDisplayedPerson(contact.contact);
    card->setAllowsAddingToAddressBook(true);
    card->setAllowsActions(true);
    card->setTitle(contact.codeSummary);
    toggleLoadingViewDisplay(false);
    // The card is wrapped in a navigation controller so it has a bar to carry the tint and the
    // Close button.
    auto nav = ui::NavigationController::withRoot(card);
    nav->navigationBar()->setTintColor(kBarTint);
    // A card that came from the first address closes the browser with it; one from a page's link
    // returns to the page.
    std::weak_ptr<TesmoraWebViewController> weak = self();
    // Captured by value when the card is presented, so later changes to firstLoadTry_ do not
    // change where Close leads.
    const bool closesBrowser = firstLoadTry_;
    card->navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::withTitle(L("Close"), ui::BarButtonItemStyle::Bordered, [weak, closesBrowser] {
            auto me = weak.lock();
            if (!me) return;
            if (closesBrowser) {
                if (auto d = me->delegate()) d->dismissContactModalView();
            } else {
                me->dismissContactModalView();
            }
        }));
    fileScreen_ = nav;
    presentOverBrowser(nav);
}

// Only Deleted with a non-empty identifier removes, and only Saved saves; any other action writes
// nothing. Results of removeEvent and saveEvent are ignored. Closing then follows the same
// firstLoadTry_ rule as the card's Close button.
void TesmoraWebViewController::eventEditViewControllerDidCompleteWithAction(people::EventEditViewController& controller,
                                                                            people::EventEditViewAction action) {
    auto store = controller.eventStore();
    auto event = controller.event();
    if (store && event) {
        // This occurrence only; a failure changes nothing further.
        if (action == people::EventEditViewAction::Deleted && !event->eventIdentifier.empty())
            store->removeEvent(event->eventIdentifier);
        else if (action == people::EventEditViewAction::Saved)
            store->saveEvent(event);
    }
    if (firstLoadTry_) {
        if (auto d = delegate()) d->dismissContactModalView();
    } else {
        dismissContactModalView();
    }
}

// The overlay is built once, on first show, with frames sized for a 320-point-wide phone screen.
void TesmoraWebViewController::toggleLoadingViewDisplay(bool show) {
    if (!show) {
        loading_.hide();
        return;
    }
    auto root = view();
    if (!loading_.made()) {
        loading_.make(Rect(0, 161, 320, 118), Rect(141, 232, 37, 37), Rect(20, 171, 280, 50));
        // On the tablet the panel is centred on the root bounds, with the indicator 25 points
        // above centre and the caption 25 below. For example, a 768×1024 root puts the indicator
        // at (384, 487) and the caption at (384, 537). These positions are set only when the
        // overlay is made.
        if (isIPad()) {
            const Rect bounds = root->bounds();
            loading_.panel()->setCenter(bounds.center());
            loading_.panel()->layer().cornerRadius = 8;
            loading_.panel()->layer().masksToBounds = true;
            loading_.indicator()->setCenter({bounds.center().x, bounds.center().y - 25});
            loading_.caption()->setCenter({bounds.center().x, bounds.center().y + 25});
        }
        loading_.caption()->setText(L("Processing file. This may take some time..."));
    }
    loading_.show(*root);
}

}  // namespace tesmora
