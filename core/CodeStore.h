#pragma once
// The application's store of codes: the model, coordinator and context built on first use, in
// local or cloud mode; the one insert operation with its newest-record rule; the switch between
// the modes; and the database-error alert. Owned by the application delegate, which forwards
// its store operations here.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/Code.h"
#include "core/Keys.h"
#include "platform/data/Context.h"
#include "platform/data/PersistentStoreCoordinator.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/RunLoop.h"

namespace tesmora {

class CodeStore {
public:
    static constexpr const char* kStoreFileName = "Tesmora.sqlite";
    static constexpr const char* kUbiquitousContentName = "Tesmora.store";
    static constexpr const char* kLogsFolderName = "iCloudLogs";
    // The folder that stands for the cloud container (shared by the devices of one account).

    // `notificationObject` is the object of the two store notifications (the delegate).
    explicit CodeStore(const void* notificationObject = nullptr);
    ~CodeStore();
    CodeStore(const CodeStore&) = delete;
    CodeStore& operator=(const CodeStore&) = delete;

    void setNotificationObject(const void* object) { notificationObject_ = object; }
    // Shows the database error; by default a blocking alert without buttons.
    void setDatabaseErrorHandler(std::function<void(const std::string& message)> handler) {
        databaseErrorHandler_ = std::move(handler);
    }
    // Told the outcome of each save that had something to write, whoever asked for it (the
    // program hosting the application reports a failure to its caller); after a failure, also
    // told of the success of a save made straight through the context (a screen's own) once the
    // store holds everything.
    void setSaveObserver(std::function<void(const platform::Expected<void>& saved)> observer) {
        saveObserver_ = std::move(observer);
    }
    // "\n\n\nA database error has occurred. ..." (localised).
    static std::string databaseErrorMessage();
    // Logs the reason and shows the database error (the screens use it when the store cannot
    // give them their list).
    void reportDatabaseError(const std::string& reason) { raiseDatabaseError(reason); }

    // The mode the stack is (to be) built in; copied from "icloud_integration" at launch.
    bool isICloudEnabled() const { return isICloudEnabled_; }
    void setICloudEnabled(bool on) { isICloudEnabled_ = on; }

    std::shared_ptr<platform::data::Context> managedObjectContext();
    // The context when the stack is built (null otherwise: nothing is built for the question).
    const std::shared_ptr<platform::data::Context>& builtContext() const { return context_; }
    std::shared_ptr<const platform::data::ManagedObjectModel> managedObjectModel();
    std::shared_ptr<platform::data::PersistentStoreCoordinator> persistentStoreCoordinator();
    std::filesystem::path applicationDocumentsDirectory() const;
    // True once the store is being added with the cloud options.
    bool coordinatorIsICloudEnabled() const { return coordinatorICloud_ && coordinatorICloud_->load(); }
    // Cloud mode: the store is still being added on the worker queue; until it is there (and
    // "RefetchAllDatabaseData" has been posted) nothing can be read or saved.
    bool isAddingStore() const { return addingStore_; }
    // Why the store could not be added to the stack (held by another program beyond the
    // time-out, a full disk, a damaged file): nothing can be read or saved until the stack is
    // built again. None while the store is open or still being added.
    const std::optional<platform::Error>& openFailure() const { return openFailure_; }

    // Saves pending changes. A failed save raises the database error and is returned (a full disk
    // as Error::Kind::DiskFull); the changes stay for the next save. A store that another process
    // holds for a moment (Error::Kind::Timeout) raises nothing: the failure is returned and the
    // save is tried again every kBusyRetryInterval seconds until the store takes it.
    platform::Expected<void> saveContext();
    static constexpr double kBusyRetryInterval = 1.0;
    // Rebuilds the stack when "icloud_integration" differs from the running mode.
    void reloadCoreDataObjects();
    // Stores a parsed code unless the newest record has the same text (and, with matchOrigin,
    // the same origin). A save that fails raises no alert but is returned: the record stays in
    // the context for the next save, and nothing is reported saved that is not.
    platform::Expected<void> saveCodeToHistoryWithRawData(const std::string& rawData, const std::string& codeType,
                                                          const std::string& summary, bool scanned,
                                                          bool matchOrigin = true);

    // Cloud mode: imports the logs of other devices now (also done when the store is added and
    // every importInterval seconds).
    void importCloudChanges();
    void setImportInterval(double seconds) { importInterval_ = seconds; }
    // The cloud container: the folder of "cloud_container_path" (or the data folder's
    // "CloudContainer") when the device has a cloud account; none otherwise.
    static std::optional<std::filesystem::path> ubiquityContainerURL();

private:
    bool cloudModeChosen() const;
    void raiseDatabaseError(const std::string& reason);
    // Tries the save again later (once scheduled at a time).
    void retryWhileBusy();
    // A save of our own through the context (the outcome is told by the caller).
    platform::Expected<void> saveOwn(platform::data::Context& context);
    // Any save through the context wrote something (a screen saves through it too).
    void contextDidSave();
    void mergeChangesFromICloud(const platform::data::StoreChanges& changes);
    void dropStack();

    const void* notificationObject_;
    std::function<void(const std::string&)> databaseErrorHandler_;
    std::function<void(const platform::Expected<void>&)> saveObserver_;
    const platform::Expected<void>& told(const platform::Expected<void>& saved) {
        failureTold_ = !saved;
        if (saveObserver_) saveObserver_(saved);
        return saved;
    }
    bool failureTold_ = false;  // the last outcome told was a failure
    bool savingOwn_ = false;
    std::shared_ptr<void> alertShown_;
    bool isICloudEnabled_ = false;
    bool addingStore_ = false;  // the cloud store is being added on the worker queue
    std::optional<platform::Error> openFailure_;
    std::shared_ptr<std::atomic<bool>> coordinatorICloud_;
    std::shared_ptr<const platform::data::ManagedObjectModel> model_;
    std::shared_ptr<platform::data::PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<platform::data::Context> context_;
    platform::TimerHandle importTimer_;
    platform::TimerHandle busyRetry_;
    double importInterval_ = 60.0;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);  // delayed work checks it
};

}  // namespace tesmora
