/*
 * Runs the history screen. A table of saved codes is fed by a fetched results controller, a search
 * table by a second one, and editing modes delete rows or select them for export. Records come
 * from the navigator's store context into the lists. The lists' change reports are batched into
 * table updates, and configureCell fills the rows. Large exports and deletions run behind a
 * dimming overlay with busy_ set, either paged across run-loop turns or in the background. Every
 * save goes through saveContext, which retries on a timer while the store refuses. Action sheets
 * and the mail composer report through a Relay that the destructor detaches.
 */
#include "history/HistoryViewController.h"

#include <cmath>
#include <sstream>

#include "core/CodeHistory.h"
#include "core/CodeStore.h"
#include "core/ComposerResult.h"
#include "core/Keys.h"
#include "history/HistoryExport.h"
#include "history/HistoryImages.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BindWeak.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Window.h"

namespace tesmora {

namespace ui = platform::ui;
namespace data = platform::data;
using platform::L;

namespace {

// The seconds of a year for ages beyond the month range.
constexpr long long kYearSeconds = 31536000;

// Narrows the store's unsigned section and row to the table's ints.
ui::IndexPath toUI(const data::IndexPath& ip) {
    return {static_cast<int>(ip.section), static_cast<int>(ip.row)};
}

// Negative parts become 0, so a table path never wraps round to a huge unsigned index.
data::IndexPath toData(const ui::IndexPath& ip) {
    return {static_cast<std::size_t>(std::max(0, ip.section)), static_cast<std::size_t>(std::max(0, ip.row))};
}

}  // namespace

// Compares dotted versions number by number, counting a missing part as 0. Against "5.0", a system
// of "5.1" is decided by 1 > 0 and gives true. A system of "5" reads 5 = 5, then 0 = 0, ends
// equal, and gives true. A part that does not start with digits reads as 0 through strtol.
bool HistoryViewController::systemVersionAtLeast(const std::string& version) {
    std::istringstream x(platform::DeviceProfile::current().systemVersion), y(version);
    std::string a, b;
    while (true) {
        const bool ha = bool(std::getline(x, a, '.')), hb = bool(std::getline(y, b, '.'));
        // Both versions have run out with every part equal, so the system is at least the given
        // version.
        if (!ha && !hb) return true;
        const long na = ha ? std::strtol(a.c_str(), nullptr, 10) : 0;
        const long nb = hb ? std::strtol(b.c_str(), nullptr, 10) : 0;
        if (na != nb) return na > nb;
    }
}

// The action sheets and the mail composer report here while the screen lives.
class HistoryViewController::Relay : public ui::ActionSheetDelegate, public ui::MailComposeViewControllerDelegate {
public:
    // Holds a raw pointer. The controller owns the relay through relay_ and detaches it in its
    // destructor, after which each callback returns at once.
    explicit Relay(HistoryViewController* owner) : owner_(owner) {}
    void detach() { owner_ = nullptr; }
    void actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, int index) override {
        if (!owner_) return;
        // Keeps the controller alive while the callback runs, in case the call leads to the
        // controller being released.
        auto keep = owner_->shared_from_this();
        owner_->actionSheetDidDismissWithButtonIndex(sheet, index);
    }
    void mailComposeControllerDidFinish(ui::MailComposeViewController& controller, ui::MailComposeResult result,
                                        const std::string& error) override {
        if (!owner_) return;
        auto keep = owner_->shared_from_this();
        owner_->mailComposeControllerDidFinish(controller, result, error);
    }

private:
    HistoryViewController* owner_;
};

// An export of all, the starred or the unstarred codes under way: the codes as they were when it
// began, and the text so far.
struct HistoryViewController::ExportJob {
    int type = kExportAll;
    // The ids fetched once when the export starts. Codes added later are left out, and codes
    // deleted later are skipped by exportPage.
    std::vector<platform::data::ObjectID> ids;
    // The index of the first id not yet read; exportPage advances it one page at a time.
    std::size_t next = 0;
    std::string text;
    // Counts the lines after the header. Zero makes finishExport show the no-match alert instead
    // of the destination sheet.
    int written = 0;
    HistoryCsvWriter writer;
};

HistoryViewController::HistoryViewController(std::shared_ptr<Navigator> navigator)
    : navigator_(std::move(navigator)), relay_(std::make_shared<Relay>(this)) {
    setTitle(L("History"));
}

// The relay is detached first, so no sheet or mail callback lands during teardown. The three
// timers then stop, the observers go, and both lists lose their delegate so they stop reporting
// here.
HistoryViewController::~HistoryViewController() {
    relay_->detach();
    saveRetry_.invalidate();
    storeWait_.invalidate();
    deletionRetry_.invalidate();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (resultsController_) resultsController_->setDelegate({});
    if (searchResultsController_) searchResultsController_->setDelegate({});
}

std::shared_ptr<ui::ActionSheetDelegate> HistoryViewController::sheetDelegate() const {
    return relay_;
}

// Reached through the navigator's code store and null without a navigator. The call may throw:
// contextIfAny and saveContext catch that, and the list builder catches it in its own try.
std::shared_ptr<data::Context> HistoryViewController::managedObjectContext() {
    return navigator_ ? navigator_->codeStore().managedObjectContext() : nullptr;
}

// Turns any exception into a logged null, so callers can just check the pointer.
std::shared_ptr<data::Context> HistoryViewController::contextIfAny() {
    try {
        return managedObjectContext();
    } catch (const std::exception& e) {
        platform::log(std::string("history: no store context: ") + e.what());
    } catch (...) {
        platform::log("history: no store context");
    }
    return nullptr;
}

// Removing before adding leaves one observer per name, however often this is called. Both
// notifications rebuild the list.
void HistoryViewController::observeStoreNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto reinit = [weak](const platform::Notification&) {
        if (auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock()))
            self->reinitFetchedResultsController();
    };
    center.removeObserver(this, kRefetchAllDatabaseData);
    center.removeObserver(this, kReinitManagedObjectContext);
    center.addObserver(this, kRefetchAllDatabaseData, nullptr, reinit);
    center.addObserver(this, kReinitManagedObjectContext, nullptr, reinit);
}

// ---------------------------------------------------------------------------------------------
// Screen life

void HistoryViewController::loadView() {
    // The table fills the application frame and becomes the screen's view, with this controller as
    // its data source and delegate.
    const platform::Rect frame = ui::Screen::main().applicationFrame();
    tableView_ =
        std::make_shared<ui::TableView>(platform::Rect{0, 0, frame.width(), frame.height()}, ui::TableViewStyle::Plain);
    tableView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    tableView_->setRowHeight(kRowHeight);
    setView(tableView_);
    tableView_->setDataSource(sharedAs<ui::TableViewDataSource>());
    tableView_->setDelegate(sharedAs<ui::TableViewDelegate>());
}

void HistoryViewController::viewDidLoad() {
    // The search field heads the list.
    auto bar = std::make_shared<ui::SearchBar>(platform::Rect{0, 0, tableView_->bounds().width(), 44});
    bar->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    bar->setAutocorrectionType(ui::AutocorrectionType::No);
    bar->setAutocapitalizationType(ui::AutocapitalizationType::None);
    tableView_->setTableHeaderView(bar);
    // The search display controller makes its own results table, and this controller is that
    // table's data source and delegate too. The methods below tell the two tables apart by
    // comparing them with tableView_.
    mySearchDisplayController_ = ui::SearchDisplayController::make(bar, shared_from_this());
    mySearchDisplayController_->setDelegate(sharedAs<ui::SearchDisplayDelegate>());
    mySearchDisplayController_->setSearchResultsDataSource(sharedAs<ui::TableViewDataSource>());
    mySearchDisplayController_->setSearchResultsDelegate(sharedAs<ui::TableViewDelegate>());

    // Tables of systems 5.0 on select several rows while editing; older ones show delete controls.
    tableView_->setAllowsMultipleSelectionDuringEditing(systemVersionAtLeast("5.0"));

    // The row menu.
    initGestureRecognizers();
    // The tablet's menu has three buttons and the phone's four, with Display QR Code. The order of
    // the entries is the order on the strip.
    if (isIPad_)
        buttonData_ = {{"EditName", "EditName", MenuButton::Rename},
                       {"Favorite", "Star", MenuButton::Star},
                       {"Delete", "Trash", MenuButton::Delete}};
    else
        buttonData_ = {{"EditName", "EditName", MenuButton::Rename},
                       {"Favorite", "Star", MenuButton::Star},
                       {"DisplayQRCode", "DisplayQRCode", MenuButton::DisplayQRCode},
                       {"Delete", "Trash", MenuButton::Delete}};
    // Cleared so that a second load, after the view was unloaded, does not keep the previous
    // strip's buttons beside the new ones.
    buttons_.clear();
    sideSwipeView_ = std::make_shared<ui::View>(platform::Rect{0, 0, 320, kRowHeight});
    setupSideSwipeView();

    // Scrolls to the first row only when there is one.
    if (tableView_->numberOfSections() > 0 && tableView_->numberOfRowsInSection(0) > 0)
        tableView_->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top, false);

    // The searchable kinds and their localized names in the same order; the search request gets
    // the localized ones.
    searchCodeTypes_ = CodeHistory::searchCodeTypes();
    searchCodeTypesTranslated_.clear();
    for (const auto& type : searchCodeTypes_) searchCodeTypesTranslated_.push_back(L(type));
}

// Each appearance applies the purge setting without deleting anything else, then reloads the rows
// and saves.
void HistoryViewController::viewWillAppear(bool /*animated*/) {
    configureHistoryWithDeleteStarred(false, false);
    tableView_->reloadData();
    saveContext();
}

void HistoryViewController::viewDidAppear(bool /*animated*/) {
    // Records the page view only when a screen name has been set.
    showFirstMenuOnce();
    if (!screenName_.empty()) platform::AnalyticsTracker::shared().trackPageview(screenName_);
}

void HistoryViewController::showFirstMenuOnce() {
    // The first menu of the screen shows itself once on the first row, when the list appears
    // with a row or, for a list that appeared empty and stays on screen (the tablet's list beside
    // the panes), when its first row comes: the user's own first swipe then opens a menu that
    // stays.
    if (!demoSwipeAnimationDone_ && !sideSwipeCell_ && !animatingSideSwipe_ && !tableView_->isEditing() &&
        tableView_->numberOfSections() > 0 && tableView_->numberOfRowsInSection(0) > 0)
        if (auto cell = std::dynamic_pointer_cast<HistoryViewCell>(tableView_->cellForRowAtIndexPath({0, 0})))
            addSwipeViewTo(cell, ui::SwipeDirection::Left);
}

// Closes an open menu without the bounce and dismisses an open sheet before the screen goes.
void HistoryViewController::viewWillDisappear(bool /*animated*/) {
    removeSideSwipeView(false);
    if (auto sheet = actionSheet_) sheet->dismissWithClickedButtonIndex(10, false);
}

// Drops the overlay's views and the menu's row, record and field, which belonged to the unloaded
// table. Resetting loadingShown_ lets the next show build a fresh overlay.
void HistoryViewController::viewDidUnload() {
    saveRetry_.invalidate();
    loadingView_.reset();
    loadingIndicator_.reset();
    loadingLabel_.reset();
    loadingShown_ = false;
    sideSwipeCell_.reset();
    sideSwipeCode_.reset();
    sideSwipeTextField_.reset();
}

void HistoryViewController::updateNavigationBars() {
    if (auto nav = navigationController()) nav->updateBars();
}

// ---------------------------------------------------------------------------------------------
// The lists

bool HistoryViewController::loadHistoryWithFetchedResultsControllerUsingSearch(const std::optional<std::string>& text) {
    // No text builds the main list and text builds the search list. The slot's old list loses its
    // delegate before it goes, so it reports nothing more.
    const bool main = !text.has_value();
    auto& slot = main ? resultsController_ : searchResultsController_;
    if (slot) {
        slot->setDelegate({});
        slot.reset();
    }
    bool built = false;
    try {
        if (auto context = managedObjectContext()) {
            data::FetchRequest request =
                main ? CodeHistory::listRequest() : CodeHistory::searchRequest(*text, searchCodeTypesTranslated_);
            // The controller is the delegate of each list it puts in a slot.
            auto list = std::make_shared<data::FetchedResultsController>(std::move(request), context);
            list->setDelegate(sharedAs<data::FetchedResultsControllerDelegate>());
            slot = list;
            // A failed fetch leaves the list empty; the next rebuild tries again.
            if (auto fetched = list->performFetch(); !fetched)
                platform::log("history: the list could not be fetched: " + fetched.error().message);
            // True once a context existed and the list was made, even if its fetch failed.
            built = true;
        }
    } catch (const std::exception& e) {
        platform::log(std::string("history: ") + e.what());
    } catch (...) {}
    if (built) return true;

    // Reached without a context or after an exception. One rebuild is tried through
    // reinitFetchedResultsController. If that nested attempt fails as well,
    // rebuildingAfterFailure_ is still set, so the main list is dropped and a database error is
    // reported. This stops the recursion after one level.
    ++listBuildFailures_;
    platform::log("exception, reinit results controller");
    if (rebuildingAfterFailure_) {
        // The rebuild failed as well: the list stays empty and the user is told.
        resultsController_.reset();
        if (navigator_) navigator_->codeStore().reportDatabaseError("the history list cannot be built");
        return false;
    }
    rebuildingAfterFailure_ = true;
    reinitFetchedResultsController();
    rebuildingAfterFailure_ = false;
    return false;
}

// Rebuilds the main list, applies the purge setting, and reloads. It runs on the store's rebuild
// notifications and after a failed list build.
void HistoryViewController::reinitFetchedResultsController() {
    platform::log("reinit called");
    // A deletion under way builds the list again when it ends.
    if (deleting_) return;
    loadHistoryWithFetchedResultsControllerUsingSearch(std::nullopt);
    configureHistoryWithDeleteStarred(false, false);
    if (tableView_) tableView_->reloadData();
    // The store is there now: the export chosen before it was runs.
    if (exportWaitingForStore_ && !storeBeingAdded()) exportAfterStoreWait();
}

// With deleteRecords, deletes every code when deleteStarred is set and only the unstarred ones
// otherwise: the deletion sheet passes true for index 0 and false for index 1. Then, if the purge
// setting is on and gives a cutoff, it deletes codes older than that cutoff. Failures are logged,
// never thrown.
void HistoryViewController::configureHistoryWithDeleteStarred(bool deleteRecords, bool deleteStarred) {
    auto context = contextIfAny();
    if (!context) return;
    try {
        if (deleteRecords) {
            // What is unsaved (a star) reaches the store before the deletion looks at it.
            saveContext();
            if (auto deleted = CodeHistory::deleteCodes(*context, deleteStarred); !deleted)
                platform::log("history: the codes could not be deleted: " + deleted.error().message);
        }
        auto& defaults = platform::UserDefaults::standard();
        if (defaults.boolForKey(kPurgeOldRecordsKey)) {
            // No cutoff (and so no purge) for an absent, zero or negative period.
            if (auto cutoff = CodeHistory::purgeCutoff(platform::nowSeconds(), defaults.doubleForKey(kPurgeAfterKey))) {
                // Unsaved changes reach the store before the purge reads it.
                if (context->hasChanges()) saveContext();
                if (auto purged = CodeHistory::purgeCodesOlderThan(*context, *cutoff); !purged)
                    platform::log("history: old codes could not be purged: " + purged.error().message);
            }
        }
    } catch (const std::exception& e) {
        platform::log(std::string("history: the deletion did not finish: ") + e.what());
    } catch (...) {
        platform::log("history: the deletion did not finish");
    }
}

// The main table gets the main list; any other table, meaning the search table, gets the search
// list, which may be null.
std::shared_ptr<data::FetchedResultsController> HistoryViewController::fetchedResultsControllerForTableView(
    const ui::TableView& tableView) const {
    return &tableView == tableView_.get() ? resultsController_ : searchResultsController_;
}

std::shared_ptr<ui::TableView> HistoryViewController::searchResultsTable() const {
    return mySearchDisplayController_ ? mySearchDisplayController_->searchResultsTableView() : nullptr;
}

// The reverse lookup. A list that is in neither slot gives null, so reports from a replaced list
// are ignored.
std::shared_ptr<ui::TableView> HistoryViewController::tableForList(const data::FetchedResultsController& list) const {
    if (&list == resultsController_.get()) return tableView_;
    if (&list == searchResultsController_.get()) return searchResultsTable();
    return nullptr;
}

// Null without a list or for a negative path; Code::from decides whether the object found is a
// code.
std::shared_ptr<Code> HistoryViewController::recordAt(const ui::TableView& table, const ui::IndexPath& ip) const {
    auto list = fetchedResultsControllerForTableView(table);
    if (!list || ip.section < 0 || ip.row < 0) return nullptr;
    return Code::from(list->objectAtIndexPath(toData(ip)));
}

// ---------------------------------------------------------------------------------------------
// Rows

void HistoryViewController::configureCell(data::FetchedResultsController& list, HistoryViewCell& cell,
                                          const ui::IndexPath& indexPath) {
    configureCell(cell, Code::from(list.objectAtIndexPath(toData(indexPath))));
}

// Fills every visible part of a row from one record, and a null record blanks them all. The title
// prefers the code's own title, which is also put in the rename field so a rename starts from it.
// The field's placeholder shows the localized kind.
void HistoryViewController::configureCell(HistoryViewCell& cell, const std::shared_ptr<Code>& code) {
    cell.setCode(code);
    cell.setBackgroundColor(platform::Color::clear());
    if (!code) {
        cell.typeLabel()->setText("");
        cell.codeLabel()->setText("");
        cell.detailLabel()->setText("");
        cell.codeImage()->setImage(nullptr);
        cell.iCloudImage()->setHidden(true);
        cell.favoriteImage()->setAlpha(0);
        return;
    }
    const std::string kind = code->codeType().value_or("");
    const std::string localizedKind = L(kind);
    const auto own = code->userSummary();
    if (own && !own->empty()) {
        cell.typeLabel()->setText(*own);
        cell.typeField()->setText(*own);
    } else {
        cell.typeLabel()->setText(localizedKind);
        cell.typeField()->setText("");
    }
    cell.typeField()->setPlaceholder(localizedKind);
    cell.codeLabel()->setText(code->summary().value_or(""));
    const bool scanned = code->scanned().value_or(false);
    cell.detailLabel()->setText(
        calculateTimeDifferenceOfNowWith(code->time().value_or(0), L(scanned ? "scanned" : "created"), localizedKind));
    // An absent cloud flag counts as false, which hides the mark.
    cell.iCloudImage()->setHidden(!code->iCloud().value_or(false));
    cell.codeImage()->setImage(kindIcon(kind, scanned));
    cell.favoriteImage()->setAlpha(code->starred().value_or(false) ? 1.0 : 0.0);
}

// Tinted icons are cached in a list searched by key: the icon name plus the origin. Two codes of
// the same kind and origin share one image, so the list gains at most one entry per icon name and
// origin.
std::shared_ptr<platform::Image> HistoryViewController::kindIcon(const std::string& codeType, bool scanned) {
    // Tinted once per icon and origin; the tinting's own pictures go when it returns.
    const std::string key = HistoryImages::kindIconName(codeType) + (scanned ? "/scanned" : "/created");
    for (const auto& [name, image] : tintedIcons_)
        if (name == key) return image;
    // The tint depends only on whether the code was scanned or created.
    auto image = HistoryImages::colorizeImage(HistoryImages::imageNamed(HistoryImages::kindIconName(codeType)),
                                              scanned ? kScannedIconTint : kCreatedIconTint);
    tintedIcons_.emplace_back(key, image);
    return image;
}

// Takes the first range whose bound holds the age in seconds and divides by that range's unit. For
// example, 90 gives 1 minute, 60 gives 1 minute, 7200 gives 2 hours, and 700000 gives 1 week. An
// age past the month bound, such as 30000000, gives max(1, 0) = 1 year.
HistoryViewController::AgeUnit HistoryViewController::ageUnit(long long age) {
    struct Range {
        long long upTo, divisor;
        const char *one, *few, *many;
    };
    static const Range ranges[] = {
        {59, 1, "second", "234_SECONDS", "seconds"},     {3600, 60, "minute", "234_MINUTES", "minutes"},
        {86400, 3600, "hour", "234_HOURS", "hours"},     {604800, 86400, "day", "234_DAYS", "days"},
        {2419200, 604800, "week", "234_WEEKS", "weeks"}, {29030400, 2419200, "month", "234_MONTHS", "months"},
    };
    long long count = 0;
    const char *one = "year", *few = "234_YEARS", *many = "years";
    bool found = false;
    for (const auto& r : ranges)
        if (age <= r.upTo) {
            count = age / r.divisor;
            one = r.one;
            few = r.few;
            many = r.many;
            found = true;
            break;
        }
    // Older than the month range: whole years, at least one.
    if (!found) count = std::max(1LL, age / kYearSeconds);
    AgeUnit unit;
    unit.count = count;
    // A count of 1 takes the singular key, 2 to 4 the middle key, and 0 or 5 and more the plural
    // one. So 3 hours uses the middle key and 59 seconds the plural.
    if (count != 0 && count <= 4)
        unit.key = count < 2 ? one : few;
    else
        unit.key = many;
    return unit;
}

// Turns a stored time into the row's detail line: the kind, the origin word, a count and a unit.
std::string HistoryViewController::ageText(double now, double time, const std::string& scanOrCreate,
                                           const std::string& codeType) {
    double difference = now - time;
    // A time that is not a number shows as new; a far one stays within the integer range.
    if (!std::isfinite(difference)) difference = 0;
    difference = std::clamp(difference, -9.0e15, 9.0e15);
    // Truncates toward zero, so 89.9 seconds counts as 89.
    const AgeUnit unit = ageUnit(static_cast<long long>(std::trunc(difference)));
    // The pattern itself is localized; its slots take the kind, the origin word, the count and the
    // localized unit key.
    return platform::formatString(L("%@ - %@ %i %@ ago"), {codeType, scanOrCreate, unit.count, L(unit.key)});
}

std::string HistoryViewController::calculateTimeDifferenceOfNowWith(double time, const std::string& scanOrCreate,
                                                                    const std::string& codeType) {
    // The same text as ageText, measured from the clock's current time.
    return ageText(platform::nowSeconds(), time, scanOrCreate, codeType);
}

// ---------------------------------------------------------------------------------------------
// Table plumbing

int HistoryViewController::numberOfSectionsInTableView(ui::TableView& t) {
    // Zero sections while a table has no list, for example a search table before its list is
    // built, or after a failed build.
    auto list = fetchedResultsControllerForTableView(t);
    return list ? static_cast<int>(list->numberOfSections()) : 0;
}

int HistoryViewController::numberOfRowsInSection(ui::TableView& t, int section) {
    auto list = fetchedResultsControllerForTableView(t);
    // A list with no sections, or a negative section, has no rows.
    if (!list || list->numberOfSections() == 0 || section < 0) return 0;
    // A search shows its first rows while the rest are counted (controllerDidCountObjects).
    return static_cast<int>(list->numberOfObjectsKnownInSection(static_cast<std::size_t>(section)));
}

bool HistoryViewController::moreRowsMayFollow(ui::TableView& t, int /*section*/) {
    auto list = fetchedResultsControllerForTableView(t);
    // True while the list is still counting, so the table can expect more rows than
    // numberOfRowsInSection reported.
    return list && list->isCounting();
}

std::shared_ptr<ui::TableViewCell> HistoryViewController::cellForRowAtIndexPath(ui::TableView& t,
                                                                                const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<HistoryViewCell>(
        t.dequeueReusableCellWithIdentifier(HistoryViewCell::kReuseIdentifier));
    // New rows are made through create(), so the rename field is on them from the start.
    if (!cell) cell = HistoryViewCell::create();
    if (auto list = fetchedResultsControllerForTableView(t))
        configureCell(*list, *cell, ip);
    else
        configureCell(*cell, nullptr);
    return cell;
}

std::optional<double> HistoryViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

bool HistoryViewController::canEditRowAtIndexPath(ui::TableView& t, const ui::IndexPath&) {
    // No swipe-to-delete while a row's menu is open, and only the main list can be edited.
    if (sideSwipeCell_) return false;
    return &t == tableView_.get();
}

void HistoryViewController::commitEditingStyle(ui::TableView& t, ui::TableViewCellEditingStyle style,
                                               const ui::IndexPath& ip) {
    // Acts only on deletes from the main table; inserts and the search table are ignored.
    if (style != ui::TableViewCellEditingStyle::Delete || &t != tableView_.get()) return;
    auto code = recordAt(t, ip);
    auto context = contextIfAny();
    if (!code || !context) return;
    context->deleteObject(code);
    // The same save as every other deletion: a refused save is tried again, not dropped.
    saveContext();
}

int HistoryViewController::selectedRowCount() const {
    return tableView_ ? static_cast<int>(tableView_->indexPathsForSelectedRows().size()) : 0;
}

// Titles the send button with the selection count, for example "Send (3)", and enables it from one
// selected row.
void HistoryViewController::updateSendButton() {
    auto send = leftButton();
    if (!send) return;
    const int count = selectedRowCount();
    send->setTitle(platform::formatString("%@ (%i)", {L("Send"), count}));
    send->setEnabled(count > 0);
    updateNavigationBars();
}

std::optional<ui::IndexPath> HistoryViewController::willSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    // Starts the animated closing. The menu's row stays recorded until the bounce ends, which is
    // how didSelectRowAtIndexPath recognizes a tap on that same row.
    removeSideSwipeView(true);
    return ip;
}

void HistoryViewController::didSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) {
    auto keep = shared_from_this();
    if (busy_) {
        // Behind the waiting overlay nothing opens.
        t.deselectRowAtIndexPath(ip, false);
        return;
    }
    if (sideSwipeCell_ && t.cellForRowAtIndexPath(ip) == sideSwipeCell_) {
        // A tap on the row whose menu is open only closes the menu.
        t.deselectRowAtIndexPath(ip, false);
        return;
    }
    // Closes any other menu at once. This does nothing if the bounce started in
    // willSelectRowAtIndexPath is still running.
    removeSideSwipeView(false);
    if (&t == tableView_.get()) {
        // While editing, a tap selects a row for deletion or export instead of opening it; only
        // the selection mode's send button follows the count.
        if (t.isEditing()) {
            if (tableViewEditingMode_ == kSelectionMode) updateSendButton();
            return;
        }
        t.deselectRowAtIndexPath(ip, true);
        // Opens the tapped record.
        if (auto code = recordAt(t, ip)) parseCode(code);
        return;
    }
    t.deselectRowAtIndexPath(ip, true);
    if (auto code = recordAt(t, ip)) parseCode(code);
    // The phone ends the search once a result is opened; the tablet keeps it.
    if (!isIPad_ && mySearchDisplayController_) mySearchDisplayController_->setActive(false, false);
}

void HistoryViewController::didDeselectRowAtIndexPath(ui::TableView& t, const ui::IndexPath&) {
    // Keeps the send button's count current when a row is deselected.
    if (&t == tableView_.get() && t.isEditing() && tableViewEditingMode_ == kSelectionMode) updateSendButton();
}

void HistoryViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    // Scrolling closes an open menu with the bounce.
    removeSideSwipeView(true);
}

bool HistoryViewController::scrollViewShouldScrollToTop(ui::ScrollView&) {
    // A tap on the status bar closes the menu at once before the list jumps to the top.
    removeSideSwipeView(false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Search

void HistoryViewController::filterContentForSearchText(const std::string& text, int /*scope*/) {
    // Each change of search text builds a new search list from scratch; the scope is not used.
    if (searchResultsController_) {
        searchResultsController_->setDelegate({});
        searchResultsController_.reset();
    }
    loadHistoryWithFetchedResultsControllerUsingSearch(text);
}

void HistoryViewController::searchDisplayControllerWillBeginSearch(ui::SearchDisplayController& c) {
    removeSideSwipeView(false);
    // The search table gets its swipe recognizers each time a search starts;
    // addGestureRecognizersToTableView skips any already attached.
    if (auto t = c.searchResultsTableView()) addGestureRecognizersToTableView(*t);
}

void HistoryViewController::didLoadSearchResultsTableView(ui::SearchDisplayController&, ui::TableView& t) {
    t.setRowHeight(kRowHeight);
}

// When the search table goes, its recognizers and its list go with it.
void HistoryViewController::willUnloadSearchResultsTableView(ui::SearchDisplayController&, ui::TableView& t) {
    removeGestureRecognizersFromTableView(t);
    if (searchResultsController_) {
        searchResultsController_->setDelegate({});
        searchResultsController_.reset();
    }
}

bool HistoryViewController::shouldReloadTableForSearchString(ui::SearchDisplayController&, const std::string& text) {
    // Returning true makes the search table reload with the new list.
    filterContentForSearchText(text, 0);
    return true;
}

bool HistoryViewController::shouldReloadTableForSearchScope(ui::SearchDisplayController& c, int scope) {
    filterContentForSearchText(c.searchBar() ? c.searchBar()->text() : std::string(), scope);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The list's change reports

void HistoryViewController::controllerWillChangeContent(data::FetchedResultsController& list) {
    // Starts a batch of row and section changes; controllerDidChangeContent ends it.
    if (auto t = tableForList(list)) t->beginUpdates();
}

void HistoryViewController::controllerDidChangeSection(data::FetchedResultsController& list, const data::SectionInfo&,
                                                       size_t sectionIndex, data::ChangeType type) {
    auto t = tableForList(list);
    if (!t) return;
    // Only inserted and deleted sections change the table; any other section change is left alone.
    if (type == data::ChangeType::Insert)
        t->insertSections({static_cast<int>(sectionIndex)}, ui::TableViewRowAnimation::Fade);
    else if (type == data::ChangeType::Delete)
        t->deleteSections({static_cast<int>(sectionIndex)}, ui::TableViewRowAnimation::Fade);
}

void HistoryViewController::controllerDidChangeObject(data::FetchedResultsController& list,
                                                      const std::shared_ptr<data::ManagedObject>& object,
                                                      std::optional<data::IndexPath> indexPath, data::ChangeType type,
                                                      std::optional<data::IndexPath> newIndexPath) {
    auto t = tableForList(list);
    if (!t) return;
    const auto fade = ui::TableViewRowAnimation::Fade;
    switch (type) {
    case data::ChangeType::Insert:
        if (newIndexPath) t->insertRowsAtIndexPaths({toUI(*newIndexPath)}, fade);
        break;
    case data::ChangeType::Delete:
        if (indexPath) t->deleteRowsAtIndexPaths({toUI(*indexPath)}, fade);
        break;
    case data::ChangeType::Move:
        // A move becomes a delete at the old place and an insert at the new one.
        if (indexPath) t->deleteRowsAtIndexPaths({toUI(*indexPath)}, fade);
        if (newIndexPath) t->insertRowsAtIndexPaths({toUI(*newIndexPath)}, fade);
        break;
    case data::ChangeType::Update:
        // The row is filled again in place once the table has taken the whole batch.
        if (newIndexPath || indexPath)
            pendingRowUpdates_.push_back({&list, object, newIndexPath ? *newIndexPath : *indexPath});
        break;
    }
}

void HistoryViewController::controllerDidCountObjects(data::FetchedResultsController& list) {
    // The table takes the new row counts as the counting goes on.
    if (auto t = tableForList(list)) t->reloadRowCounts();
}

void HistoryViewController::controllerDidChangeContent(data::FetchedResultsController& list) {
    auto keep = shared_from_this();
    // Hides the overlay; toggleLoadingViewDisplay keeps it up while busy_ is set.
    toggleLoadingViewDisplay(false);
    auto t = tableForList(list);
    std::vector<PendingRowUpdate> updates;
    auto& pending = pendingRowUpdates_;
    // Only this list's pending updates are taken out; the other list's stay until its own batch
    // ends.
    for (auto it = pending.begin(); it != pending.end();)
        if (it->list == &list) {
            updates.push_back(std::move(*it));
            it = pending.erase(it);
        } else {
            ++it;
        }
    // The pending updates are taken out even when there is no table, so they do not pile up.
    if (!t) return;
    // The batch is applied first, so the paths below point to rows after the batch.
    t->endUpdates();
    for (const auto& u : updates)
        if (auto cell = std::dynamic_pointer_cast<HistoryViewCell>(t->cellForRowAtIndexPath(toUI(u.at))))
            configureCell(*cell, Code::from(u.object));
    // A list on screen that had no row to show its first menu on has one now (once the table has
    // laid the new rows out).
    if (t == tableView_ && isVisible() && !demoSwipeAnimationDone_) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        // Posted, so that the table has laid out the new rows first; visibility is checked again
        // when it runs.
        platform::RunLoop::main().post([weak] {
            if (auto self = std::static_pointer_cast<HistoryViewController>(weak.lock()))
                if (self->isVisible()) self->showFirstMenuOnce();
        });
    }
}

// ---------------------------------------------------------------------------------------------
// Editing modes

const std::shared_ptr<ui::BarButtonItem>& HistoryViewController::editButton() {
    // Made on first use and kept. It calls editTapped through a weak capture.
    if (!editButton_) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        editButton_ = ui::BarButtonItem::withTitle(L("Edit"), ui::BarButtonItemStyle::Bordered, [weak] {
            if (auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock())) self->editTapped();
        });
    }
    return editButton_;
}

std::shared_ptr<ui::BarButtonItem> HistoryViewController::leftButton() {
    // The left slot holds the export button, the trash button, or the send button, depending on
    // the mode.
    return navigationItem()->leftBarButtonItem();
}

void HistoryViewController::setLeftButton(std::shared_ptr<ui::BarButtonItem> item) {
    navigationItem()->setLeftBarButtonItem(std::move(item));
    updateNavigationBars();
}

std::shared_ptr<ui::BarButtonItem> HistoryViewController::makeExportButton() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Action, [weak] {
        if (auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock())) self->actionTapped();
    });
}

void HistoryViewController::setNavigationBarTint(const platform::Color& color, bool /*animated*/) {
    if (auto nav = navigationController()) nav->navigationBar()->setTintColor(color);
}

// Toggles the deletion mode: it tints the bar, switches the left button and the edit button's
// look, and turns the table's editing on or off. Entering shows a trash button only when the list
// has sections. Leaving puts the export button back.
void HistoryViewController::editTapped() {
    auto keep = shared_from_this();
    // A long deletion leaves the editing mode itself when it ends.
    if (busy_) return;
    removeSideSwipeView(false);
    tableViewEditingMode_ = kDeletionMode;
    const bool leaving = tableView_->isEditing();
    if (leaving) {
        setNavigationBarTint(kNormalBarTint, true);
        setLeftButton(makeExportButton());
    } else {
        setNavigationBarTint(kDeletionBarTint, true);
        // An empty list gets no trash button, so nothing can be deleted from it.
        if (resultsController_ && resultsController_->numberOfSections() > 0) {
            std::weak_ptr<ViewController> weak = weak_from_this();
            setLeftButton(ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Trash, [weak] {
                if (auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock())) self->deleteTapped();
            }));
        }
    }
    tableView_->setEditing(!leaving, true);
    if (editButton_) {
        editButton_->setStyle(leaving ? ui::BarButtonItemStyle::Bordered : ui::BarButtonItemStyle::Done);
        editButton_->setTitle(leaving ? L("Edit") : L("Done"));
    }
    updateNavigationBars();
}

// Toggles the selection mode for export. Entering shows a disabled "Send (0)" button, which
// updateSendButton keeps current. Leaving puts the export button back.
void HistoryViewController::selectHistoryTapped() {
    auto keep = shared_from_this();
    removeSideSwipeView(false);
    tableViewEditingMode_ = kSelectionMode;
    setNavigationBarTint(kNormalBarTint, true);
    const bool leaving = tableView_->isEditing();
    if (leaving) {
        setLeftButton(makeExportButton());
    } else if (resultsController_ && resultsController_->numberOfSections() > 0) {
        auto send =
            ui::BarButtonItem::withTitle(platform::formatString("%@ (0)", {L("Send")}), ui::BarButtonItemStyle::Done,
                                         platform::ui::bindWeak(this, &HistoryViewController::sendTapped));
        send->setEnabled(false);
        setLeftButton(send);
    }
    tableView_->setEditing(!leaving, true);
    if (editButton_) {
        editButton_->setStyle(ui::BarButtonItemStyle::Bordered);
        editButton_->setTitle(leaving ? L("Edit") : L("Cancel"));
    }
    updateNavigationBars();
}

void HistoryViewController::showSheet(const std::shared_ptr<ui::ActionSheet>& sheet) {
    // The phone shows the sheet from the tab bar if there is one, otherwise in the view once the
    // view is loaded. The tablet shows it from the left button, with displayActionSheet as the
    // fallback.
    if (!isIPad_) {
        auto bar = navigator_ ? navigator_->tabBar() : nullptr;
        if (bar && sheet->showFromTabBar(bar)) return;
        if (isViewLoaded()) sheet->showInView(view());
        return;
    }
    if (auto item = leftButton(); item && sheet->showFromBarButtonItem(item, true)) return;
    displayActionSheet(sheet);
}

void HistoryViewController::deleteTapped() {
    if (busy_) return;
    // A second tap while a sheet is open closes that sheet instead of opening another.
    if (auto open = actionSheet_) {
        actionSheet_.reset();
        open->dismissWithClickedButtonIndex(10, true);
        return;
    }
    actionSheetAction_ = kDeletionSheet;
    const int selected = selectedRowCount();
    // The indexes 0 (Delete All), 1 (Delete Unstarred) and 2 (Delete Selected) are handled in
    // actionSheetDidDismissWithButtonIndex. The third button exists only with multiple selection
    // and at least one selected row.
    std::vector<std::string> others = {L("Delete Unstarred")};
    if (tableView_->allowsMultipleSelectionDuringEditing() && selected > 0)
        others.push_back(platform::formatString("%@ (%i)", {L("Delete Selected"), selected}));
    auto sheet = ui::ActionSheet::make(L("Please Confirm"), relay_, L("Cancel"), L("Delete All"), std::move(others));
    actionSheet_ = sheet;
    showSheet(sheet);
}

void HistoryViewController::actionTapped() {
    if (busy_) return;
    if (auto open = actionSheet_) {
        actionSheet_.reset();
        open->dismissWithClickedButtonIndex(10, true);
        return;
    }
    removeSideSwipeView(true);
    actionSheetAction_ = kExportChoiceSheet;
    // Indexes 0 to 2 are passed straight on as the export type. Index 3 enters the selection mode,
    // and exists only with multiple selection.
    std::vector<std::string> buttons = {L("Export All"), L("Export Starred"), L("Export Unstarred")};
    if (tableView_->allowsMultipleSelectionDuringEditing()) buttons.push_back(L("Select Individually"));
    auto sheet = ui::ActionSheet::make(L("Export History"), relay_, L("Cancel"), std::nullopt, std::move(buttons));
    actionSheet_ = sheet;
    showSheet(sheet);
}

void HistoryViewController::sendTapped() {
    prepareHistoryFileWithType(kExportSelected);
}

// Builds a selected-rows export at once from the table's selection and hands every other type to
// startExport. A type outside the range does nothing, and so does any call while busy.
void HistoryViewController::prepareHistoryFileWithType(int type) {
    auto keep = shared_from_this();
    if (type < kExportAll || type > kExportSelected || busy_) return;
    if (type != kExportSelected) {
        startExport(type);
        return;
    }
    std::string text = historyCsvHeader();
    const HistoryCsvWriter writer;
    int selected = 0;
    try {
        // The rows in the order the table reports them, each looked up in the main list.
        const auto rows = tableView_ ? tableView_->indexPathsForSelectedRows() : std::vector<ui::IndexPath>{};
        selected = static_cast<int>(rows.size());
        for (const auto& ip : rows)
            if (auto code = recordAt(*tableView_, ip)) text += writer.line(historyExportRecord(*code));
    } catch (const std::exception& e) {
        platform::log(std::string("history: the export could not read the store: ") + e.what());
    } catch (...) {
        platform::log("history: the export could not read the store");
    }
    // The table is editing when Send is pressed, so this call leaves the selection mode.
    selectHistoryTapped();
    csvFileString_ = std::move(text);
    // When no row was selected, nothing is shown and the text waits unused.
    if (selected > 0) {
        actionSheetAction_ = kExportDestinationSheet;
        auto sheet =
            ui::ActionSheet::make("", relay_, L("Cancel"), std::nullopt, {L("Send by Email"), L("Upload to Dropbox")});
        actionSheet_ = sheet;
        showSheet(sheet);
    }
}

bool HistoryViewController::storeBeingAdded() {
    return navigator_ && navigator_->codeStore().isAddingStore();
}

void HistoryViewController::startExport(int type) {
    // Waits while the store is being added. It ends through exportAfterStoreWait, either on the
    // list rebuild or on the timer, whichever comes first.
    if (storeBeingAdded()) {
        // The cloud store is still being added: the export waits for it (its arrival builds the
        // list again), so that it does not report an empty history.
        exportWaitingForStore_ = type;
        beginLongOperation(L("Waiting for the history..."), false);
        std::weak_ptr<ViewController> weak = weak_from_this();
        // The timer gives up after kStoreWaitSeconds even if the store never arrives.
        storeWait_ = platform::RunLoop::main().after(kStoreWaitSeconds, [weak] {
            if (auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock())) self->exportAfterStoreWait();
        });
        return;
    }
    auto job = std::make_unique<ExportJob>();
    job->type = type;
    job->text = historyCsvHeader();
    // Every code of the main list (a search narrows none), as they are now, newest first.
    data::FetchRequest request = CodeHistory::listRequest();
    // The filter is set on the request, and exportPage checks each code's star again in case it
    // changed since the fetch.
    if (type == kExportStarred) request.predicate = data::Predicate::equal("starred", true);
    if (type == kExportUnstarred) request.predicate = data::Predicate::notEqual("starred", true);
    if (auto context = contextIfAny()) {
        try {
            if (auto ids = context->fetchObjectIDs(request))
                job->ids = std::move(*ids);
            else
                platform::log("history: the export could not read the store: " + ids.error().message);
        } catch (const std::exception& e) {
            platform::log(std::string("history: the export could not read the store: ") + e.what());
        }
    }
    // Up to kLongOperationCodes codes are written in one go. More are paged across run-loop turns
    // behind the overlay.
    const bool longOne = job->ids.size() > kLongOperationCodes;
    export_ = std::move(job);
    if (!longOne) {
        // Writes every page now, then shows the result.
        while (exportPage()) {}
        finishExport();
        return;
    }
    beginLongOperation(L("Exporting the history..."), false);
    continueExport();
}

// Reads at most kExportPageSize ids starting at next. For 250 ids and a page size of 100, the
// pages cover 0 to 100, 100 to 200 and 200 to 250, and the third call returns false.
bool HistoryViewController::exportPage() {
    auto& job = *export_;
    const std::size_t end = std::min(job.ids.size(), job.next + kExportPageSize);
    auto context = contextIfAny();
    // Without a context the page is skipped but next still advances, so the export ends with what
    // it has.
    if (context && end > job.next) {
        const std::vector<data::ObjectID> page(job.ids.begin() + long(job.next), job.ids.begin() + long(end));
        try {
            for (const auto& object : context->objectsWithIDs(Code::kEntityName, page)) {
                auto code = Code::from(object);
                if (!code) continue;  // deleted meanwhile
                const bool starred = code->starred().value_or(false);
                if ((job.type == kExportStarred && !starred) || (job.type == kExportUnstarred && starred)) continue;
                job.text += job.writer.line(historyExportRecord(*code));
                ++job.written;
            }
        } catch (const std::exception& e) {
            platform::log(std::string("history: the export could not read the store: ") + e.what());
        } catch (...) {
            platform::log("history: the export could not read the store");
        }
    }
    // Advances even after a failed read, so one bad page cannot repeat forever.
    job.next = end;
    return job.next < job.ids.size();
}

void HistoryViewController::continueExport() {
    if (!export_) return;
    if (!exportPage()) {
        finishExport();
        return;
    }
    // The next page on the next turn of the run loop: the screen answers in between.
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::RunLoop::main().post([weak] {
        if (auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock())) self->continueExport();
    });
}

void HistoryViewController::finishExport() {
    auto keep = shared_from_this();
    // The job is moved out first, so a re-entrant call finds none and returns.
    auto job = std::move(export_);
    if (!job) return;
    csvFileString_ = std::move(job->text);
    // Lowers the overlay only when it is up, as it is for a long export or an ended store wait.
    if (busy_) endLongOperation();
    if (job->written > 0) {
        actionSheetAction_ = kExportDestinationSheet;
        auto sheet =
            ui::ActionSheet::make("", relay_, L("Cancel"), std::nullopt, {L("Send by Email"), L("Upload to Dropbox")});
        actionSheet_ = sheet;
        showSheet(sheet);
    } else {
        ui::AlertView::make(L("Warning"), L("No history record matching your selection was found."), nullptr, L("OK"))
            ->show();
    }
}

// Runs from the timer or from the rebuild that follows the store's arrival. Whichever comes second
// finds no waiting type and returns.
void HistoryViewController::exportAfterStoreWait() {
    if (!exportWaitingForStore_) return;
    auto keep = shared_from_this();
    const int type = *exportWaitingForStore_;
    exportWaitingForStore_.reset();
    storeWait_.invalidate();
    endLongOperation();
    if (!storeBeingAdded()) {
        startExport(type);
        return;
    }
    // The store never came: there is nothing to export, and the user is told so.
    platform::log("history: the store was not there in time for the export");
    // An empty job with only the header makes finishExport show the no-match alert.
    export_ = std::make_unique<ExportJob>();
    export_->type = type;
    export_->text = historyCsvHeader();
    finishExport();
}

// ---------------------------------------------------------------------------------------------
// Long operations

void HistoryViewController::beginLongOperation(const std::string& text, bool dropList) {
    // Closes any menu at once, sets busy_ (which blocks menus, edits, sheets and row taps), and
    // raises the overlay with the given text.
    removeSideSwipeView(false);
    busy_ = true;
    if (dropList && resultsController_) {
        // The list would follow thousands of changes row by row: it is built again at the end.
        resultsController_->setDelegate({});
        // Dropping the list stops it from following thousands of changes row by row;
        // endLongOperation builds it again when deleting_ is set.
        resultsController_.reset();
    }
    loadingText_ = text;
    toggleLoadingViewDisplay(true);
}

void HistoryViewController::endLongOperation() {
    // Clears busy_ first, so toggleLoadingViewDisplay lets the overlay go.
    busy_ = false;
    if (deleting_) {
        deleting_ = false;
        // The purge, then the list as the store has it now.
        loadHistoryWithFetchedResultsControllerUsingSearch(std::nullopt);
        configureHistoryWithDeleteStarred(false, false);
        if (tableView_) tableView_->reloadData();
    }
    toggleLoadingViewDisplay(false);
}

void HistoryViewController::deleteCodesBehindOverlay(bool deleteStarred) {
    if (!contextIfAny()) return;
    // What is unsaved (a star) reaches the store before the deletion looks at it.
    saveContext();
    beginLongOperation(L("Deleting the codes..."), true);
    // Set after beginLongOperation, so reinitFetchedResultsController skips its rebuild until
    // endLongOperation does it.
    deleting_ = true;
    runDeletion(deleteStarred);
}

// Deletes in the background. Without a context, or when the store refuses, the attempt is retried
// after kSaveRetryInterval on a timer held in deletionRetry_, which the destructor stops. busy_
// keeps the overlay up until a run succeeds.
void HistoryViewController::runDeletion(bool deleteStarred) {
    auto context = contextIfAny();
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto retry = [weak, deleteStarred] {
        if (auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock()))
            self->deletionRetry_ = platform::RunLoop::main().after(kSaveRetryInterval, [weak, deleteStarred] {
                if (auto again = std::dynamic_pointer_cast<HistoryViewController>(weak.lock()))
                    again->runDeletion(deleteStarred);
            });
    };
    if (!context) return retry();
    CodeHistory::deleteCodesInBackground(*context, deleteStarred,
                                         [weak, retry](platform::Expected<std::size_t> deleted) {
                                             auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock());
                                             if (!self) return;
                                             if (!deleted) {
                                                 // The store refused (another program holds it, say): tried again a
                                                 // moment later, behind the overlay, as a refused save is.
                                                 platform::log("history: the codes could not be deleted (" +
                                                               deleted.error().message + "); trying again");
                                                 return retry();
                                             }
                                             // On success the overlay comes down and the list is
                                             // rebuilt (through deleting_), then the editing mode
                                             // is left.
                                             self->endLongOperation();
                                             if (self->tableView_ && self->tableView_->isEditing()) self->editTapped();
                                         });
}

void HistoryViewController::sendHistoryWithData(const std::optional<std::vector<uint8_t>>& data,
                                                const std::optional<std::string>& text) {
    // Without a mail account only an alert is shown.
    if (!ui::MailComposeViewController::canSendMail()) {
        ui::AlertView::make(L("Warning"),
                            L("No email accounts are configured on the device. You can't send email unless you "
                              "configure at least one account."),
                            nullptr, L("OK"))
            ->show();
        return;
    }
    auto composer = ui::MailComposeViewController::create();
    composer->navigationBar()->setTintColor(kNormalBarTint);
    composer->setMailComposeDelegate(relay_);
    // UTF-8 text goes as a CSV attachment; anything else goes as the mail's body.
    if (data)
        composer->addAttachmentData(*data, "text/csv", "history.csv");
    else
        composer->setMessageBody(text.value_or(""), false);
    composer->setSubject(L("Tesmora History Information"));
    if (isIPad_) composer->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    auto shown = presentModalViewController(composer, true);
    if (!shown) platform::log("history: the mail composer cannot be shown: " + shown.message);
}

void HistoryViewController::mailComposeControllerDidFinish(ui::MailComposeViewController&, ui::MailComposeResult result,
                                                           const std::string&) {
    auto keep = shared_from_this();
    mailComposerFinished(this, result);
}

std::shared_ptr<CloudUpload> HistoryViewController::cloudUpload() {
    // Taken from the navigator on first use and kept.
    if (!cloudUpload_ && navigator_) cloudUpload_ = navigator_->cloudUpload();
    return cloudUpload_;
}

void HistoryViewController::uploadToDropbox() {
    auto keep = shared_from_this();
    auto uploads = cloudUpload();
    if (!uploads) {
        ui::AlertView::make(L("Error"), platform::formatString(L("The %@ service is not set up."), {"Dropbox"}),
                            nullptr, L("OK"))
            ->show();
        return;
    }
    // This screen's upload runs again when the account link it waits for comes back.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Registers itself as the uploader, so a completed account link runs this upload again.
    uploads->setUploader([weak] {
        if (auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock())) self->uploadToDropbox();
    });
    if (!uploads->isLinked()) {
        // Not linked yet: the link starts, and the registered uploader continues once it succeeds.
        uploads->linkAccount();
        return;
    }
    // A base name made from the current time stamp and kept unique among the history files.
    const std::string base = uniqueHistoryBaseName(historyExportStamp(platform::nowSeconds()));
    // No free slot means too many uploads still running, so an alert is shown and nothing starts.
    const std::optional<int> slot = uploads->reserveSlot();
    if (!slot) {
        ui::AlertView::make(L("Error"),
                            L("Upload to Dropbox failed this time. You have too many uploads still in progress. "
                              "Please try again later."),
                            nullptr, L("OK"))
            ->show();
        return;
    }
    // The slot is given back whenever the upload does not start; the archive goes with it.
    auto failed = [&](const std::string& reason) {
        platform::log("history: the upload did not start: " + reason);
        uploads->releaseSlot(*slot);
        ui::AlertView::make(
            L("Error"),
            platform::formatString(L("Upload to Dropbox failed for file %@. Please try again later."), {base + "zip"}),
            nullptr, L("OK"))
            ->show();
    };
    if (!platform::isValidUtf8(csvFileString_)) return failed("the export is not UTF-8 text");
    try {
        auto archive = HistoryArchive::write(base, csvFileString_, platform::Paths::tempDir());
        if (!archive) return failed(archive.error().message);
        UploadFile file{(*archive)->path(), (*archive)->fileName(), *archive};
        auto started = uploads->startUpload(*slot, std::move(file));
        if (!started) return failed(started.error().message);
    } catch (const std::exception& e) {
        return failed(e.what());
    } catch (...) {
        return failed("unknown failure");
    }
}

// Dispatches on actionSheetAction_, which was set when the sheet was made. The sheet is forgotten
// first, so a new one can open from any branch.
void HistoryViewController::actionSheetDidDismissWithButtonIndex(ui::ActionSheet&, int index) {
    auto keep = shared_from_this();
    actionSheet_.reset();
    const bool multiple = tableView_ && tableView_->allowsMultipleSelectionDuringEditing();
    switch (actionSheetAction_) {
    case kDeletionSheet:
        // Index 0 deletes every code and index 1 only the unstarred ones. A list of more than
        // kLongOperationCodes codes is deleted in the background behind the overlay.
        if ((index == 0 || index == 1) && resultsController_ && resultsController_->count() > kLongOperationCodes) {
            // Thousands of codes: deleted behind the waiting overlay, the screen answering.
            deleteCodesBehindOverlay(index == 0);
        } else if (index == 0 || index == 1) {
            // A small list is deleted synchronously, then the table reloads and the deletion mode
            // is left.
            configureHistoryWithDeleteStarred(true, index == 0);
            tableView_->reloadData();
            editTapped();
        } else if (index == 2 && multiple && selectedRowCount() > 0) {
            std::vector<std::shared_ptr<Code>> codes;
            for (const auto& ip : tableView_->indexPathsForSelectedRows())
                if (auto code = recordAt(*tableView_, ip)) codes.push_back(code);
            if (auto context = contextIfAny())
                for (const auto& code : codes) context->deleteObject(code);
            saveContext();
            editTapped();
        }
        break;
    case kExportChoiceSheet:
        if (index >= 0 && index <= 2)
            prepareHistoryFileWithType(index);
        else if (index == 3 && multiple)
            selectHistoryTapped();
        break;
    case kExportDestinationSheet:
        if (index == 0) {
            // As UTF-8 data; text that is not UTF-8 goes as the mail's body instead.
            if (platform::isValidUtf8(csvFileString_))
                sendHistoryWithData(std::vector<uint8_t>(csvFileString_.begin(), csvFileString_.end()), std::nullopt);
            else
                sendHistoryWithData(std::nullopt, csvFileString_);
        } else if (index == 1) {
            uploadToDropbox();
        }
        break;
    // Index 0 adds the event and index 1 opens the generator view.
    case kEventSheet:
        if (index == 0)
            displayEventAddView();
        else if (index == 1)
            codeDetailViewGeneratorViewRequested();
        break;
    default:
        // On other sheets, index 0 opens the generator view.
        if (index == 0) codeDetailViewGeneratorViewRequested();
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Saving

void HistoryViewController::saveContext() {
    // Any pending retry is cancelled, so at most one timer waits.
    saveRetry_.invalidate();
    ++saveAttempts_;
    bool failed = false;
    std::string reason;
    try {
        auto context = managedObjectContext();
        if (context && context->hasChanges()) {
            auto result = context->save();
            if (!result) {
                failed = true;
                reason = result.error().message;
            }
        }
    } catch (const std::exception& e) {
        failed = true;
        reason = e.what();
    } catch (...) {
        failed = true;
        reason = "unknown failure";
    }
    if (!failed) {
        toggleLoadingViewDisplay(false);
        return;
    }
    // A refused save, or a failed access, shows the overlay and tries again after
    // kSaveRetryInterval. A later success hides the overlay again.
    platform::log("history: the store did not take the changes (" + reason + "); trying again");
    // While busy, the long operation's text stays on the overlay.
    if (!busy_) loadingText_.clear();  // the save's own words
    toggleLoadingViewDisplay(true);
    std::weak_ptr<ViewController> weak = weak_from_this();
    saveRetry_ = platform::RunLoop::main().after(kSaveRetryInterval, [weak] {
        if (auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock())) self->saveContext();
    });
}

void HistoryViewController::toggleLoadingViewDisplay(bool show) {
    if (!tableView_) return;
    const unsigned options = ui::AnimationOption::AllowUserInteraction;
    if (show) {
        // The overlay's three views are made once and reused for every later show.
        if (!loadingView_) {
            const platform::Rect bounds = tableView_->bounds();
            const platform::Point centre = bounds.center();
            loadingView_ = std::make_shared<ui::View>(bounds);
            loadingView_->setBackgroundColor(platform::Color::black());
            loadingView_->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
            loadingView_->setAlpha(0);
            loadingIndicator_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::WhiteLarge);
            // With the bounds' centre at (160, 240), the indicator lands at (141.5, 246.5, 37, 37)
            // and the label at (20, 190, 280, 50).
            loadingIndicator_->setFrame({centre.x - 18.5, centre.y + 25 - 18.5, 37, 37});
            loadingIndicator_->setAlpha(0);
            loadingLabel_ = std::make_shared<ui::Label>(platform::Rect{centre.x - 140, centre.y - 25 - 25, 280, 50});
            loadingLabel_->setNumberOfLines(2);
            loadingLabel_->setFont(ui::Font::boldSystemFont(17));
            loadingLabel_->setAdjustsFontSizeToFitWidth(true);
            loadingLabel_->setTextAlignment(ui::TextAlignment::Center);
            loadingLabel_->setBackgroundColor(platform::Color::clear());
            loadingLabel_->setTextColor(platform::Color::white());
            loadingLabel_->setAlpha(0);
        }
        loadingLabel_->setText(loadingText_.empty() ? L("The history could not be saved.\nTrying again...")
                                                    : loadingText_);
        // Each show bumps the generation, so a fade-out that began earlier knows it was overtaken.
        ++loadingGeneration_;
        loadingShown_ = true;
        // The views are added only if they are not on the table already, so repeated shows do not
        // stack them.
        if (loadingView_->superview() != tableView_) tableView_->addSubview(loadingView_);
        if (loadingLabel_->superview() != tableView_) tableView_->addSubview(loadingLabel_);
        loadingIndicator_->startAnimating();
        if (loadingIndicator_->superview() != tableView_) tableView_->addSubview(loadingIndicator_);
        auto view = loadingView_;
        auto indicator = loadingIndicator_;
        auto label = loadingLabel_;
        ui::View::animate(0.3, 0, options, [view, indicator, label] {
            view->setAlpha(0.8);
            indicator->setAlpha(1.0);
            label->setAlpha(1.0);
        });
        return;
    }
    // A long deletion or export keeps it until it ends (the saves and list changes on the way
    // would hide it).
    if (!loadingShown_ || busy_) return;
    loadingShown_ = false;
    // This hide's own generation; its completion removes the views only if no show has come since.
    const int generation = ++loadingGeneration_;
    auto view = loadingView_;
    auto indicator = loadingIndicator_;
    auto label = loadingLabel_;
    std::weak_ptr<ViewController> weak = weak_from_this();
    ui::View::animate(
        0.2, 0, options,
        [view, indicator, label] {
            view->setAlpha(0);
            indicator->setAlpha(0);
            label->setAlpha(0);
        },
        [weak, generation, view, indicator, label](bool) {
            auto self = std::dynamic_pointer_cast<HistoryViewController>(weak.lock());
            // Shown again meanwhile: it stays.
            if (self && self->loadingGeneration_ != generation) return;
            indicator->stopAnimating();
            view->removeFromSuperview();
            indicator->removeFromSuperview();
            label->removeFromSuperview();
        });
}

}  // namespace tesmora
