/*
 * Builds the store stack on first request: managedObjectContext asks persistentStoreCoordinator,
 * which asks managedObjectModel, and each caches its result until dropStack clears all three. In
 * local mode the SQLite store is added at once. In cloud mode it is added on the worker queue, and
 * the outcome is handed back to the main run loop, which starts the periodic log import and posts
 * the refetch notification. Our own saves go through saveOwn so that contextDidSave can tell them
 * from a screen's, and every told outcome records whether the last one failed. The main-loop
 * completion and both timers check lifetime_ first, so work still pending after destruction does
 * nothing.
 */
#include "core/CodeStore.h"

#include <sstream>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Notification.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Dialogs.h"

namespace tesmora {

using namespace platform::data;

namespace {

// Numeric comparison of dotted version strings ("5.0" <= "5.1" < "10.0").
int compareVersions(const std::string& a, const std::string& b) {
    // Reads one dot-separated part from each string per round. A string that has run out counts as
    // 0, so "5" equals "5.0", and strtol turns a non-numeric part into 0 as well. Example: "4.3.1"
    // against "5.0" compares 4 with 5 and answers -1 at once; "10.0" against "5.1" answers 1, not
    // the text order.
    std::istringstream x(a), y(b);
    std::string pa, pb;
    while (true) {
        bool ha = bool(std::getline(x, pa, '.')), hb = bool(std::getline(y, pb, '.'));
        if (!ha && !hb) return 0;
        long na = ha ? std::strtol(pa.c_str(), nullptr, 10) : 0;
        long nb = hb ? std::strtol(pb.c_str(), nullptr, 10) : 0;
        if (na != nb) return na < nb ? -1 : 1;
    }
}

// Options shared by both modes: automatic migration with an inferred mapping. The cloud path
// copies them and adds the ubiquitous content settings.
StoreOptions migrationOptions() {
    StoreOptions o;
    o.migratePersistentStoresAutomatically = true;
    o.inferMappingModelAutomatically = true;
    return o;
}

}  // namespace

// With no object given, the store itself is the notification object, so notifications posted
// before setNotificationObject still carry an object.
CodeStore::CodeStore(const void* notificationObject)
    : notificationObject_(notificationObject ? notificationObject : this) {}

CodeStore::~CodeStore() {
    // Detaches this from the coordinator's import observers and the context's save observers, so
    // neither calls back into a destroyed store.
    dropStack();
}

std::string CodeStore::databaseErrorMessage() {
    return "\n\n\n" + platform::L(
                          "A database error has occurred. You may need to uninstall and reinstall Tesmora on "
                          "your device. Please quit by pressing the Home button.");
}

void CodeStore::raiseDatabaseError(const std::string& reason) {
    platform::log("database error: " + reason);
    // A handler replaces the alert entirely; the reason is logged either way, but only the fixed
    // message is shown.
    if (databaseErrorHandler_) {
        databaseErrorHandler_(databaseErrorMessage());
        return;
    }
    // No title, no delegate, no buttons: it cannot be dismissed.
    auto alert = platform::ui::AlertView::make("", databaseErrorMessage(), nullptr, std::nullopt, {});
    auto shown = alert->show();
    if (!shown.ok) platform::log("database error alert not shown: " + shown.message);
    // Holding the alert keeps it referenced while it is shown; a later error replaces the
    // reference.
    alertShown_ = alert;
}

std::filesystem::path CodeStore::applicationDocumentsDirectory() const {
    return platform::Paths::documentsDir();
}

std::shared_ptr<const ManagedObjectModel> CodeStore::managedObjectModel() {
    // Built once from Code::model(); dropStack resets it, so a rebuilt stack gets a fresh model.
    if (!model_) model_ = Code::model();
    return model_;
}

bool CodeStore::cloudModeChosen() const {
    // Cloud mode needs the setting and a system version of 5.0 or later. Example: "4.3.5" compares
    // 4 with 5, so the stack is local whatever the setting says.
    return compareVersions(platform::DeviceProfile::current().systemVersion, "5.0") >= 0 && isICloudEnabled_;
}

std::optional<std::filesystem::path> CodeStore::ubiquityContainerURL() {
    // Without a cloud account there is no container, and the store is added without ubiquitous
    // options even in cloud mode.
    if (!platform::DeviceProfile::current().hasCloudAccount) return std::nullopt;
    auto configured = platform::UserDefaults::standard().stringForKey(kCloudContainerPathKey);
    std::filesystem::path folder = configured && !configured->empty() ? std::filesystem::path(*configured)
                                                                      : platform::Paths::dataDir() / "CloudContainer";
    std::error_code ec;
    (void)platform::createPrivateFolder(folder);  // the logs hold what the user scanned
    // Whether the folder exists afterwards decides, so a folder that is already there is accepted.
    // The error code keeps is_directory from throwing.
    if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
    return folder;
}

std::shared_ptr<PersistentStoreCoordinator> CodeStore::persistentStoreCoordinator() {
    // The coordinator is cached before its store is added, so a call during the cloud add returns
    // this one instead of starting a second add.
    if (coordinator_) return coordinator_;
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(managedObjectModel());
    coordinator_ = coordinator;
    coordinatorICloud_ = std::make_shared<std::atomic<bool>>(false);
    openFailure_.reset();
    const auto storeURL = applicationDocumentsDirectory() / kStoreFileName;

    if (!cloudModeChosen()) {
        // A failed local add is kept in openFailure_ and raises the error, but the coordinator
        // stays cached, so it is not tried again until dropStack.
        if (auto added = coordinator->addSQLiteStore(storeURL, migrationOptions()); !added) {
            openFailure_ = added.error();
            raiseDatabaseError(added.error().message);
        }
        return coordinator;
    }
    // Cloud mode: the store is added on the worker queue, under the coordinator's lock.
    const auto container = ubiquityContainerURL();
    // The closures get copies of the flag, the lifetime token and the notification object, because
    // the stack may be dropped or rebuilt before they run.
    auto flag = coordinatorICloud_;
    std::weak_ptr<int> alive = lifetime_;
    const void* object = notificationObject_;
    // saveContext defers Unavailable failures while this is set; only the completion for this same
    // coordinator clears it.
    addingStore_ = true;
    platform::RunLoop::main().worker().post([this, coordinator, container, flag, alive, object, storeURL] {
        StoreOptions options = migrationOptions();
        if (container) {
            options.ubiquitousContentName = kUbiquitousContentName;
            options.ubiquitousContentURL = *container / kLogsFolderName;
            // Set before the add, so coordinatorIsICloudEnabled reads true once the cloud options
            // are chosen, even if the add then fails.
            flag->store(true);
        }
        std::optional<platform::Error> error;
        {
            std::lock_guard lock(coordinator->mutex());
            if (auto added = coordinator->addSQLiteStore(storeURL, options); !added) error = added.error();
        }
        platform::RunLoop::main().post([this, coordinator, error, alive, object, container] {
            if (alive.expired()) return;
            // After a rebuild coordinator_ is another object. The stale outcome then leaves
            // addingStore_, openFailure_ and the imports alone, but an error is still raised and
            // the refetch is still posted.
            const bool current = coordinator_ == coordinator;
            if (current) addingStore_ = false;
            if (error && current) openFailure_ = *error;
            if (error) raiseDatabaseError(error->message);
            if (!error && container && current) {
                // The timer first: the imports go on whatever the first one meets.
                std::weak_ptr<int> stillAlive = lifetime_;
                // Any earlier timer is stopped, so only one import timer runs; one import follows
                // at once.
                importTimer_.invalidate();
                importTimer_ = platform::RunLoop::main().every(importInterval_, [this, stillAlive] {
                    if (!stillAlive.expired()) importCloudChanges();
                });
                importCloudChanges();
            }
            // Posted on failure as well as success, so listeners hear that the add has ended
            // either way.
            platform::NotificationCenter::defaultCenter().postNotification(kRefetchAllDatabaseData, object);
        });
    });
    return coordinator;
}

std::shared_ptr<Context> CodeStore::managedObjectContext() {
    if (context_) return context_;
    auto coordinator = persistentStoreCoordinator();
    if (!coordinator) return nullptr;
    const bool cloud = cloudModeChosen();
    auto context = std::make_shared<Context>(cloud ? ConcurrencyType::MainQueue : ConcurrencyType::Confinement);
    context->setChangeProcessingScheduler(
        [](std::function<void()> fn) { platform::RunLoop::main().post(std::move(fn)); });
    if (cloud) {
        // On a conflict with imported changes, the store's values win property by property.
        context->setMergePolicy(MergePolicy::StoreTrumpByProperty);
        context->performBlockAndWait([&] {
            context->setPersistentStoreCoordinator(coordinator);
            // Changes imported from other devices arrive here and are merged on the main run loop
            // by mergeChangesFromICloud.
            coordinator->addImportObserver(this,
                                           [this](const StoreChanges& changes) { mergeChangesFromICloud(changes); });
        });
    } else {
        context->setPersistentStoreCoordinator(coordinator);
    }
    // Fires for every save through the context, ours or a screen's; contextDidSave tells them
    // apart through savingOwn_.
    context->addDidSaveObserver(this, [this](const StoreChanges&) { contextDidSave(); });
    context_ = context;
    return context_;
}

void CodeStore::mergeChangesFromICloud(const StoreChanges& changes) {
    auto context = context_;
    if (!context) return;
    // The posted merge holds the context weakly, so a stack dropped before it runs is not kept
    // alive and the merge is skipped.
    std::weak_ptr<Context> weak = context;
    platform::RunLoop::main().post([weak, changes] {
        if (auto c = weak.lock()) c->mergeChangesFromContextDidSaveNotification(changes);
    });
}

void CodeStore::importCloudChanges() {
    // Does nothing before the stack is built or after it is dropped.
    if (!coordinator_) return;
    // The logs are outside input: nothing they hold may end the imports.
    try {
        coordinator_->importUbiquitousChanges();
    } catch (const std::exception& e) {
        platform::log(std::string("cloud import: ") + e.what());
    } catch (...) {
        platform::log("cloud import: unknown failure");
    }
}

platform::Expected<void> CodeStore::saveOwn(Context& context) {
    struct Own {
        bool& flag;
        explicit Own(bool& f) : flag(f) { flag = true; }
        ~Own() { flag = false; }
    } own(savingOwn_);  // also when the save throws
    return context.save();
}

void CodeStore::contextDidSave() {
    // A screen's own save (the History tab's retry, say) wrote what a failed save of ours had
    // left: the store holds everything, so nothing is left to report nor to try again.
    if (savingOwn_ || !failureTold_ || !context_ || context_->hasChanges()) return;
    // Reached only for another's save after a told failure, with nothing left unsaved. Telling
    // success resets failureTold_, so this happens once per failure.
    busyRetry_.invalidate();
    told({});
}

platform::Expected<void> CodeStore::saveContext() {
    // Nothing to write answers success without telling the observer, which hears only of saves
    // that had something to write.
    if (!context_ || !context_->hasChanges()) return {};
    auto result = saveOwn(*context_);
    if (result) {
        busyRetry_.invalidate();
        return told(result);
    }
    // During the cloud add, Unavailable is neither told nor alerted and answers success; the
    // changes wait for the first save after the add.
    if (result.error().kind == platform::Error::Kind::Unavailable && addingStore_) {
        // The cloud store is still being added: the changes stay for the next save.
        platform::log("save deferred: the store is not added yet");
        return {};
    }
    if (result.error().kind == platform::Error::Kind::Timeout) {
        // Another process holds the store for a moment (a command beside a running shell): not
        // damaged, only busy. The changes stay and are written once it lets go.
        platform::log("save deferred: the store is busy (" + result.error().message + ")");
        // Schedules one retry and tells the failure without the alert. The retry calls saveContext
        // again, which reschedules while the store stays busy.
        retryWhileBusy();
        return told(result);
    }
    // Every other failure, a full disk included, raises the database error and is told.
    raiseDatabaseError(result.error().message);
    return told(result);
}

void CodeStore::retryWhileBusy() {
    // Only one retry is pending at a time; another busy failure while it waits adds nothing.
    if (busyRetry_.isValid()) return;
    std::weak_ptr<int> alive = lifetime_;
    busyRetry_ = platform::RunLoop::main().after(kBusyRetryInterval, [this, alive] {
        if (alive.expired()) return;
        // Cleared before the save, so a store that is still busy can schedule the next retry.
        busyRetry_ = {};
        (void)saveContext();
    });
}

void CodeStore::dropStack() {
    // Stops both timers and detaches the observers before the members go; the next
    // managedObjectContext rebuilds everything. lifetime_ is kept, so closures still pending from
    // the old stack run but find coordinator_ changed.
    importTimer_.invalidate();
    busyRetry_.invalidate();
    addingStore_ = false;
    openFailure_.reset();
    if (coordinator_) coordinator_->removeImportObserver(this);
    if (context_) context_->removeDidSaveObserver(this);
    context_.reset();
    model_.reset();
    coordinator_.reset();
}

void CodeStore::reloadCoreDataObjects() {
    const bool setting = platform::UserDefaults::standard().boolForKey(kICloudIntegrationKey);
    // Acts only when the setting differs from the running mode. Pending changes are saved into the
    // old stack before it is dropped, and the notification lets listeners ask for a new context.
    if (setting == isICloudEnabled_) return;
    isICloudEnabled_ = !isICloudEnabled_;
    (void)saveContext();  // a failure raises the database error
    dropStack();
    platform::NotificationCenter::defaultCenter().postNotification(kReinitManagedObjectContext, notificationObject_);
}

platform::Expected<void> CodeStore::saveCodeToHistoryWithRawData(const std::string& rawData,
                                                                 const std::string& codeType,
                                                                 const std::string& summary, bool scanned,
                                                                 bool matchOrigin) {
    // In cloud mode the context may be returned before its store has been added.
    auto context = managedObjectContext();
    if (!context) return platform::Error(platform::Error::Kind::Unavailable, "no store");
    try {
        FetchRequest request(Code::kEntityName);
        request.sortDescriptors = {{"time", false}};
        request.fetchLimit = 1;
        // Only the single newest record by time is compared. Example: scanning A, B, A stores
        // three records, while A, A stores one.
        auto newest = context->executeFetchRequest(request);  // a failed fetch counts as an empty store
        if (newest && !newest->empty()) {
            auto code = Code::from(newest->front());
            if (!code) return {};
            // With matchOrigin the scanned flag must match too, an absent flag counting as false.
            // A newest row that is not a Code also skips the insert. Each skip answers success
            // without telling the observer.
            if (code->rawData() == rawData && (!matchOrigin || code->scanned().value_or(false) == scanned)) return {};
        }
        auto code = Code::from(context->insertNewObject(Code::kEntityName));
        if (!code) return platform::Error(platform::Error::Kind::Unavailable, "no store");
        code->setRawData(rawData);
        code->setCodeType(codeType);
        code->setSummary(summary);
        code->setScanned(scanned);
        // Follows the options the coordinator was given, not the setting alone.
        code->setICloud(coordinatorIsICloudEnabled());
        // No alert here (the next saveContext shows it); the caller learns why, and the new
        // record stays in the context for the next save.
        auto saved = saveOwn(*context);
        if (!saved) platform::log("code not saved yet: " + saved.error().message);
        // A busy store schedules the retry as saveContext does; the outcome is told either way.
        if (!saved && saved.error().kind == platform::Error::Kind::Timeout) retryWhileBusy();
        return told(saved);
    } catch (const std::exception& e) {
        platform::log(std::string("EXC: ") + e.what());
        return told(platform::Error(std::string("EXC: ") + e.what()));
    } catch (...) {
        platform::log("EXC: unknown");
        return told(platform::Error("EXC: unknown"));
    }
}

}  // namespace tesmora
