/*
 * Sets up the tablet history list on load: its popover size, its edit and export buttons, store
 * observation, and the history loaded with no search. It retitles the screen before each
 * appearance, passes chosen codes to the navigator, and shows action sheets from a fixed small
 * rectangle. Each lifecycle override does its own work and then calls the base class version last.
 */
#include "history/HistoryViewController_iPad.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Notification.h"
#include "platform/ui/Containers.h"

namespace tesmora {

namespace ui = platform::ui;
using platform::L;

HistoryViewController_iPad::HistoryViewController_iPad(std::shared_ptr<Navigator> navigator)
    : HistoryViewController(std::move(navigator)) {}

void HistoryViewController_iPad::viewDidLoad() {
    setIsIPad(true);
    setScreenName("History - iPad");
    // The observation started here is ended in viewDidUnload, which removes this screen from the
    // default notification center.
    observeStoreNotifications();
    setContentSizeForViewInPopover(kPopoverContentSize);

    auto edit = editButton();
    edit->setStyle(ui::BarButtonItemStyle::Bordered);
    edit->setTitle(L("Edit"));
    navigationItem()->setRightBarButtonItem(edit);
    setLeftButton(makeExportButton());

    // The history is fetched with no search term (nullopt) before the base class's viewDidLoad
    // runs.
    loadHistoryWithFetchedResultsControllerUsingSearch(std::nullopt);
    HistoryViewController::viewDidLoad();
}

void HistoryViewController_iPad::viewWillAppear(bool animated) {
    // The title is set again before every appearance, not only once on load.
    navigationItem()->setTitle(L("History"));
    updateNavigationBars();
    HistoryViewController::viewWillAppear(animated);
}

void HistoryViewController_iPad::viewDidUnload() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    HistoryViewController::viewDidUnload();
}

void HistoryViewController_iPad::parseCode(const std::shared_ptr<Code>& code) {
    // A null code is ignored. Otherwise the code goes to the navigator unparsed, because this
    // screen does no parsing of its own.
    if (code) navigator()->showStoredCodeOnMainScreen(code);
}

void HistoryViewController_iPad::displayActionSheet(const std::shared_ptr<ui::ActionSheet>& sheet) {
    if (!sheet) return;
    // The split view's view is used when it is loaded, otherwise this screen's own view. With
    // neither loaded, the sheet is dropped without a log line.
    std::shared_ptr<ui::View> host;
    if (auto split = splitViewController(); split && split->isViewLoaded()) host = split->view();
    if (!host && isViewLoaded()) host = view();
    if (!host) return;
    // The 1×1 rectangle at (22, 20) is in the host's coordinates. A failed show is only logged.
    auto shown = sheet->showFromRect({22, 20, 1, 1}, host, true);
    if (!shown) platform::log("history: the sheet cannot be shown: " + shown.message);
}

}  // namespace tesmora
