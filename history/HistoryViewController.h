#pragma once
// The shared base of the history screens (the phone's History tab and the tablet's split-view
// master): the list of every stored code, newest first, over a fetched-results list that loads
// its rows page by page; the search field over the kind names and the three text fields; the
// rows; the two editing modes (deletion, and selection for export with its "Send (N)" button);
// deletion of all, unstarred or selected codes behind a confirmation sheet; the purge of old
// codes; the save that retries behind an overlay while the store refuses it; the list's change
// reports turned into table updates; and the row menu that a sideways swipe opens (rename, star,
// show as QR code on the phone, delete).
//
// The device screens set isIPad, build the main list, install the edit button and observe the
// store notifications in their viewDidLoad, then run this class's set-up. Opening a code is
// theirs (parseCode). Action sheets report to one relay member.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CloudUpload.h"
#include "core/Code.h"
#include "core/Navigator.h"
#include "history/HistoryViewCell.h"
#include "platform/data/FetchedResultsController.h"
#include "platform/foundation/Color.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MailCompose.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace tesmora {

class HistoryViewController : public platform::ui::ViewController,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate,
                              public platform::ui::SearchDisplayDelegate,
                              public platform::data::FetchedResultsControllerDelegate,
                              public platform::ui::TextFieldDelegate {
public:
    // Which sheet actionSheet is.
    enum ActionSheetAction {
        kDeletionSheet = 0,
        kExportChoiceSheet = 1,
        kExportDestinationSheet = 2,
        kEventSheet = 3,
        kContactSheet = 4
    };
    // What the table's editing state means.
    enum EditingMode { kDeletionMode = 0, kSelectionMode = 1 };
    // The export kinds of prepareHistoryFileWithType.
    enum ExportType { kExportAll = 0, kExportStarred = 1, kExportUnstarred = 2, kExportSelected = 3 };
    // What a row menu button does.
    enum class MenuButton { Rename, Star, DisplayQRCode, Delete };
    struct ButtonData {
        std::string title;  // not shown
        std::string image;  // the button's picture
        MenuButton action;
    };

    static constexpr double kRowHeight = HistoryViewCell::kRowHeight;
    static constexpr platform::Color kNormalBarTint{0.0588, 0.2235, 0.3725, 1.0};
    static constexpr platform::Color kDeletionBarTint{0.533, 0.09, 0.133, 1.0};
    static constexpr platform::Color kScannedIconTint{0.8, 0.6, 0.1, 1.0};
    static constexpr platform::Color kCreatedIconTint{0.251, 0.7, 0.216, 1.0};
    // Seconds between two tries of a save the store refused.
    static constexpr double kSaveRetryInterval = 1.0;
    // Codes beyond which "Delete All", "Delete Unstarred" and an export of all, the starred or
    // the unstarred codes run behind the waiting overlay while the screen goes on answering (the
    // store deletes on the worker queue; the export writes a page per turn of the run loop).
    static constexpr std::size_t kLongOperationCodes = 1000;
    // Codes an export writes per turn of the run loop.
    static constexpr std::size_t kExportPageSize = 500;
    // How long an export chosen while the store is still being added waits for it (seconds);
    // then it runs with what there is.
    static constexpr double kStoreWaitSeconds = 30;

    explicit HistoryViewController(std::shared_ptr<Navigator> navigator);
    ~HistoryViewController() override;

    const std::shared_ptr<Navigator>& navigator() const { return navigator_; }

    // --- screen life
    // The main table is the screen's view.
    void loadView() override;
    // The shared set-up; the device screens run it at the end of theirs.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

    // --- the lists
    // Builds the main list (no text) or the search list (any text, also an empty one) and
    // fetches it. A list that cannot be built makes the main list be rebuilt once; when that
    // fails too the list stays empty and the database error is shown. False when it failed.
    bool loadHistoryWithFetchedResultsControllerUsingSearch(const std::optional<std::string>& text);
    // The store notifications: logs, rebuilds the main list, purges, reloads the main table.
    void reinitFetchedResultsController();
    // Deletion pass (first flag: every unstarred code, and the starred ones too with the second),
    // then the purge pass when "purge_old_records" is on.
    void configureHistoryWithDeleteStarred(bool deleteRecords, bool deleteStarred);
    // The main list for the main table, the search list for any other.
    std::shared_ptr<platform::data::FetchedResultsController> fetchedResultsControllerForTableView(
        const platform::ui::TableView& tableView) const;
    // Fills a row with the record at the index path of the list.
    void configureCell(platform::data::FetchedResultsController& list, HistoryViewCell& cell,
                       const platform::ui::IndexPath& indexPath);
    void configureCell(HistoryViewCell& cell, const std::shared_ptr<Code>& code);
    // "%@ - %@ %i %@ ago" with the localized kind, the origin word, the count and the unit of the
    // age now − time (seconds, truncated).
    static std::string calculateTimeDifferenceOfNowWith(double time, const std::string& scanOrCreate,
                                                        const std::string& codeType);
    static std::string ageText(double now, double time, const std::string& scanOrCreate, const std::string& codeType);
    // The count and the unit key of an age in seconds ("second", "234_SECONDS", "seconds" ...).
    struct AgeUnit {
        long long count = 0;
        std::string key;
    };
    static AgeUnit ageUnit(long long ageSeconds);

    // --- actions
    void editTapped();
    void selectHistoryTapped();
    void deleteTapped();
    // The export button: opens or closes the export choice sheet.
    void actionTapped();
    // The selection mode's "Send (N)" button: the export of the selected rows.
    void sendTapped();
    void filterContentForSearchText(const std::string& text, int scope);
    // Every sheet of the screen, by actionSheetAction.
    void actionSheetDidDismissWithButtonIndex(platform::ui::ActionSheet& sheet, int index);

    // --- saving
    // Saves the store; while it refuses, the overlay shows and the save is tried again every
    // kSaveRetryInterval seconds. Never throws.
    void saveContext();
    void toggleLoadingViewDisplay(bool show);

    // --- hooks of the device screens
    // Opens a record (the phone shows it, the tablet hands it to its main screen).
    virtual void parseCode(const std::shared_ptr<Code>& code) { (void)code; }
    virtual void displayEventAddView() {}
    virtual void codeDetailViewGeneratorViewRequested() {}
    // The row menu's QR code button (phone).
    virtual void displayQRCodeIPhone(const std::shared_ptr<Code>& code) { (void)code; }
    // Shows a sheet when showing it from the bar button failed (tablet).
    virtual void displayActionSheet(const std::shared_ptr<platform::ui::ActionSheet>& sheet) { (void)sheet; }

    // --- the export
    // Builds the CSV text of the type's codes (every code of the main list, the starred, the
    // unstarred ones, or the selected rows in their selection order; the search narrows none),
    // keeps it in csvFileString and opens the destination sheet ("Send by Email", "Upload to
    // Dropbox"); says so when no code matched (the selected rows: leaves the selection mode and
    // shows nothing when none was selected).
    virtual void prepareHistoryFileWithType(int type);
    // The mail composer with the data as the attachment "history.csv", or with the text as its
    // body when there is no data; a device without a mail account is told so instead.
    virtual void sendHistoryWithData(const std::optional<std::vector<uint8_t>>& data,
                                     const std::optional<std::string>& text);
    // Packs csvFileString into the zip archive "history-<stamp>.zip" and uploads it through an
    // upload slot; links the storage account first when it is not linked (the upload runs again
    // when the link has come back).
    void uploadToDropbox();
    // The mail composer's end: it is dismissed; a failure is reported.
    void mailComposeControllerDidFinish(platform::ui::MailComposeViewController& controller,
                                        platform::ui::MailComposeResult result, const std::string& error);
    // The cloud storage's uploads (asked of the navigator once; none while it is not set up).
    std::shared_ptr<CloudUpload> cloudUpload();

    // --- the row menu
    void initGestureRecognizers();
    void setupSideSwipeView();
    void addGestureRecognizersToTableView(platform::ui::TableView& tableView);
    void removeGestureRecognizersFromTableView(platform::ui::TableView& tableView);
    void swipe(platform::ui::GestureRecognizer& recognizer, platform::ui::SwipeDirection direction, bool isSearchView);
    void addSwipeViewTo(const std::shared_ptr<HistoryViewCell>& cell, platform::ui::SwipeDirection direction);
    // The screen's first menu, shown by itself on the first row (the demonstration), when it is
    // due: not yet shown, no menu open, a first row on screen.
    void showFirstMenuOnce();
    void touchUpInsideAction(const std::shared_ptr<platform::ui::Button>& button);
    // Closes the open menu and stores the row's changes; nothing when none is open, while an
    // opening or closing runs, or while a closing is already under way.
    void removeSideSwipeView(bool animated);
    void restoreTableViewInsets(const platform::Notification& keyboardNotification);

    // --- TableViewDataSource
    int numberOfSectionsInTableView(platform::ui::TableView& t) override;
    int numberOfRowsInSection(platform::ui::TableView& t, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                       const platform::ui::IndexPath& ip) override;
    bool canEditRowAtIndexPath(platform::ui::TableView& t, const platform::ui::IndexPath& ip) override;
    bool implementsCommitEditingStyle() const override { return true; }
    void commitEditingStyle(platform::ui::TableView& t, platform::ui::TableViewCellEditingStyle style,
                            const platform::ui::IndexPath& ip) override;
    bool moreRowsMayFollow(platform::ui::TableView& t, int section) override;

    // --- TableViewDelegate (and its scroll view part)
    std::optional<double> heightForRowAtIndexPath(platform::ui::TableView& t,
                                                  const platform::ui::IndexPath& ip) override;
    std::optional<platform::ui::IndexPath> willSelectRowAtIndexPath(platform::ui::TableView& t,
                                                                    const platform::ui::IndexPath& ip) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& t, const platform::ui::IndexPath& ip) override;
    void didDeselectRowAtIndexPath(platform::ui::TableView& t, const platform::ui::IndexPath& ip) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView& sv) override;
    bool scrollViewShouldScrollToTop(platform::ui::ScrollView& sv) override;

    // --- SearchDisplayDelegate
    void searchDisplayControllerWillBeginSearch(platform::ui::SearchDisplayController& c) override;
    void didLoadSearchResultsTableView(platform::ui::SearchDisplayController& c, platform::ui::TableView& t) override;
    void willUnloadSearchResultsTableView(platform::ui::SearchDisplayController& c,
                                          platform::ui::TableView& t) override;
    bool shouldReloadTableForSearchString(platform::ui::SearchDisplayController& c, const std::string& text) override;
    bool shouldReloadTableForSearchScope(platform::ui::SearchDisplayController& c, int scope) override;

    // --- FetchedResultsControllerDelegate
    void controllerWillChangeContent(platform::data::FetchedResultsController& list) override;
    void controllerDidChangeSection(platform::data::FetchedResultsController& list,
                                    const platform::data::SectionInfo& section, size_t sectionIndex,
                                    platform::data::ChangeType type) override;
    void controllerDidChangeObject(platform::data::FetchedResultsController& list,
                                   const std::shared_ptr<platform::data::ManagedObject>& object,
                                   std::optional<platform::data::IndexPath> indexPath, platform::data::ChangeType type,
                                   std::optional<platform::data::IndexPath> newIndexPath) override;
    void controllerDidChangeContent(platform::data::FetchedResultsController& list) override;
    void controllerDidCountObjects(platform::data::FetchedResultsController& list) override;

    // --- TextFieldDelegate (the rename field of the open menu)
    bool textFieldShouldBeginEditing(platform::ui::TextField& f) override;
    void textFieldDidBeginEditing(platform::ui::TextField& f) override;
    bool textFieldShouldEndEditing(platform::ui::TextField& f) override;
    void textFieldDidEndEditing(platform::ui::TextField& f) override;
    bool textFieldShouldReturn(platform::ui::TextField& f) override;

    // --- accessors
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<platform::data::FetchedResultsController>& resultsController() const {
        return resultsController_;
    }
    const std::shared_ptr<platform::data::FetchedResultsController>& searchResultsController() const {
        return searchResultsController_;
    }
    const std::shared_ptr<platform::ui::SearchDisplayController>& mySearchDisplayController() const {
        return mySearchDisplayController_;
    }
    const std::shared_ptr<platform::ui::ActionSheet>& actionSheet() const { return actionSheet_; }
    int actionSheetAction() const { return actionSheetAction_; }
    void setActionSheetAction(int a) { actionSheetAction_ = a; }
    int tableViewEditingMode() const { return tableViewEditingMode_; }
    const std::vector<std::string>& searchCodeTypes() const { return searchCodeTypes_; }
    const std::vector<std::string>& searchCodeTypesTranslated() const { return searchCodeTypesTranslated_; }
    const std::shared_ptr<platform::ui::View>& loadingView() const { return loadingView_; }
    const std::shared_ptr<platform::ui::Label>& loadingLabel() const { return loadingLabel_; }
    const std::shared_ptr<platform::ui::ActivityIndicatorView>& loadingIndicator() const { return loadingIndicator_; }
    bool isIPad() const { return isIPad_; }
    void setIsIPad(bool v) { isIPad_ = v; }
    const std::string& csvFileString() const { return csvFileString_; }
    void setCsvFileString(std::string s) { csvFileString_ = std::move(s); }
    // The edit button, titled "Edit", whose action is editTapped (made on first use; the device
    // screens put it on the navigation bar).
    const std::shared_ptr<platform::ui::BarButtonItem>& editButton();
    // The left bar button now shown (export, Trash or Send).
    std::shared_ptr<platform::ui::BarButtonItem> leftButton();

    const std::shared_ptr<platform::ui::View>& sideSwipeView() const { return sideSwipeView_; }
    std::shared_ptr<HistoryViewCell> sideSwipeCell() const { return sideSwipeCell_; }
    // The record the open menu works on (taken when it opened).
    std::shared_ptr<Code> sideSwipeCode() const { return sideSwipeCode_; }
    std::shared_ptr<platform::ui::TextField> sideSwipeTextField() const { return sideSwipeTextField_; }
    platform::ui::SwipeDirection sideSwipeDirection() const { return sideSwipeDirection_; }
    bool animatingSideSwipe() const { return animatingSideSwipe_; }
    bool demoSwipeAnimationDone() const { return demoSwipeAnimationDone_; }
    const std::vector<ButtonData>& buttonData() const { return buttonData_; }
    const std::vector<std::shared_ptr<platform::ui::Button>>& buttons() const { return buttons_; }
    const std::shared_ptr<platform::ui::SwipeGestureRecognizer>& mainLeftSwipeGestureRecognizer() const {
        return mainLeftSwipeGestureRecognizer_;
    }
    const std::shared_ptr<platform::ui::SwipeGestureRecognizer>& mainRightSwipeGestureRecognizer() const {
        return mainRightSwipeGestureRecognizer_;
    }

    // The tracked screen name ("History - iPhone" ...), set by the device screens.
    const std::string& screenName() const { return screenName_; }
    void setScreenName(std::string name) { screenName_ = std::move(name); }
    // How many saves the screen started (tries included); how often a list could not be built.
    int saveAttemptCount() const { return saveAttempts_; }
    // Whether a long deletion or export runs (the waiting overlay shows meanwhile).
    bool isBusy() const { return busy_; }
    int listBuildFailureCount() const { return listBuildFailures_; }

protected:
    // The store's context the lists and passes work in (the application's, through the
    // navigator).
    virtual std::shared_ptr<platform::data::Context> managedObjectContext();
    // The same, or null when it cannot be had (never throws).
    std::shared_ptr<platform::data::Context> contextIfAny();
    // Observes "RefetchAllDatabaseData" and "ReinitManagedObjectContext" with
    // reinitFetchedResultsController.
    void observeStoreNotifications();
    // Shows a sheet of the screen: from the tab bar on the phone, from the left bar button on
    // the tablet (else displayActionSheet).
    void showSheet(const std::shared_ptr<platform::ui::ActionSheet>& sheet);
    void setLeftButton(std::shared_ptr<platform::ui::BarButtonItem> item);
    std::shared_ptr<platform::ui::BarButtonItem> makeExportButton();
    // The sheets report here.
    std::shared_ptr<platform::ui::ActionSheetDelegate> sheetDelegate() const;
    void setActionSheet(std::shared_ptr<platform::ui::ActionSheet> sheet) { actionSheet_ = std::move(sheet); }
    // The navigation bar shows the navigation item's buttons as they are now.
    void updateNavigationBars();
    // Numeric comparison of the system version with a dotted version ("5.0" <= "5.1" < "10.0").
    static bool systemVersionAtLeast(const std::string& version);

private:
    class Relay;
    struct ExportJob;

    std::shared_ptr<platform::ui::TableView> searchResultsTable() const;
    std::shared_ptr<platform::ui::TableView> tableForList(const platform::data::FetchedResultsController& list) const;
    std::shared_ptr<Code> recordAt(const platform::ui::TableView& table, const platform::ui::IndexPath& ip) const;
    std::shared_ptr<Code> recordOfCell(const HistoryViewCell& cell) const;
    std::shared_ptr<platform::ui::TableView> tableOfCell(const HistoryViewCell& cell) const;
    // Whether the row shows the record (by its id) at the moment.
    bool cellShowsRecord(const HistoryViewCell& cell, const std::shared_ptr<Code>& code) const;
    int selectedRowCount() const;
    void updateSendButton();
    void setNavigationBarTint(const platform::Color& color, bool animated);
    std::shared_ptr<platform::Image> kindIcon(const std::string& codeType, bool scanned);
    void finishClosingSideSwipe(const std::shared_ptr<HistoryViewCell>& cell,
                                const std::shared_ptr<platform::ui::TextField>& field,
                                const std::shared_ptr<Code>& code, const std::optional<std::string>& name,
                                bool animated);
    void swipeGestureFired(platform::ui::GestureRecognizer& recognizer, bool isSearchView);
    // The long operations: the waiting overlay with its text; a deletion also lets the main list
    // go (it is built again at the end).
    void beginLongOperation(const std::string& text, bool dropList);
    void endLongOperation();
    void deleteCodesBehindOverlay(bool deleteStarred);
    void runDeletion(bool deleteStarred);
    // The export of all, the starred or the unstarred codes: a page at a time.
    void startExport(int type);
    bool exportPage();
    void continueExport();
    void finishExport();
    bool storeBeingAdded();
    void exportAfterStoreWait();

    std::shared_ptr<Navigator> navigator_;
    std::shared_ptr<Relay> relay_;
    std::string screenName_;

    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<platform::data::FetchedResultsController> resultsController_;
    std::shared_ptr<platform::data::FetchedResultsController> searchResultsController_;
    std::shared_ptr<platform::ui::ActionSheet> actionSheet_;
    int actionSheetAction_ = kDeletionSheet;
    int tableViewEditingMode_ = kDeletionMode;
    std::vector<std::string> searchCodeTypes_;
    std::vector<std::string> searchCodeTypesTranslated_;
    std::shared_ptr<platform::ui::View> loadingView_;
    std::shared_ptr<platform::ui::ActivityIndicatorView> loadingIndicator_;
    std::shared_ptr<platform::ui::Label> loadingLabel_;
    bool isIPad_ = false;
    std::shared_ptr<platform::ui::SearchDisplayController> mySearchDisplayController_;
    std::string csvFileString_;
    std::shared_ptr<CloudUpload> cloudUpload_;
    std::shared_ptr<platform::ui::BarButtonItem> editButton_;

    // The long operations.
    bool busy_ = false;
    bool deleting_ = false;
    std::unique_ptr<ExportJob> export_;
    std::optional<int> exportWaitingForStore_;
    platform::TimerHandle storeWait_;
    platform::TimerHandle deletionRetry_;
    std::string loadingText_;  // the overlay's label

    // The save and its retry.
    platform::TimerHandle saveRetry_;
    bool loadingShown_ = false;
    int loadingGeneration_ = 0;
    int saveAttempts_ = 0;

    // The list rebuild after a failure is tried once.
    bool rebuildingAfterFailure_ = false;
    int listBuildFailures_ = 0;

    // Rows whose record changed in the batch of changes now being reported; they are filled
    // again once the table has taken the whole batch.
    struct PendingRowUpdate {
        const platform::data::FetchedResultsController* list;
        std::shared_ptr<platform::data::ManagedObject> object;
        platform::data::IndexPath at;
    };
    std::vector<PendingRowUpdate> pendingRowUpdates_;

    // Tinted kind icons by icon name and origin.
    std::vector<std::pair<std::string, std::shared_ptr<platform::Image>>> tintedIcons_;

    // The row menu.
    std::shared_ptr<platform::ui::View> sideSwipeView_;
    std::shared_ptr<HistoryViewCell> sideSwipeCell_;
    std::shared_ptr<Code> sideSwipeCode_;  // the record of the open menu, kept from its opening
    std::shared_ptr<platform::ui::TextField> sideSwipeTextField_;
    platform::ui::SwipeDirection sideSwipeDirection_ = platform::ui::SwipeDirection::Left;
    std::shared_ptr<platform::ui::SwipeGestureRecognizer> mainRightSwipeGestureRecognizer_;
    std::shared_ptr<platform::ui::SwipeGestureRecognizer> mainLeftSwipeGestureRecognizer_;
    std::shared_ptr<platform::ui::SwipeGestureRecognizer> searchRightSwipeGestureRecognizer_;
    std::shared_ptr<platform::ui::SwipeGestureRecognizer> searchLeftSwipeGestureRecognizer_;
    bool animatingSideSwipe_ = false;
    bool closingSideSwipe_ = false;  // a closing is running its synchronous part
    bool favoriteStatusChanged_ = false;
    bool demoSwipeAnimationDone_ = false;
    bool observingKeyboard_ = false;
    std::vector<ButtonData> buttonData_;
    std::vector<std::shared_ptr<platform::ui::Button>> buttons_;
};

}  // namespace tesmora
