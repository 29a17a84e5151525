#pragma once
// What a screen needs of the cloud storage to upload a file it made (the history's export, the
// generator's archive of a code): the account link, the application's four upload slots (shared
// by every screen that uploads) and the upload of one file into the storage's root folder. The
// navigator hands it out; none means the cloud storage is not set up.
//
//   auto uploads = navigator->cloudUpload();
//   uploads->setUploader([weak] { if (auto s = weak.lock()) s->uploadToDropbox(); });
//   if (!uploads->isLinked()) return uploads->linkAccount();     // the uploader runs again later
//   auto slot = uploads->reserveSlot();                          // none: all four are busy
//   ... write the file; on failure uploads->releaseSlot(*slot)
//   auto started = uploads->startUpload(*slot, {path, name, owner});
//   if (!started) uploads->releaseSlot(*slot);
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Expected.h"

namespace tesmora {

// A local file to upload and what keeps it: the service holds `owner` until the upload has
// ended, well or badly, and then lets it go (an owner that removes the file on release cleans
// up after itself).
struct UploadFile {
    std::filesystem::path path;
    std::string fileName;  // the name on the storage
    std::shared_ptr<void> owner;
};

class CloudUpload {
public:
    virtual ~CloudUpload() = default;

    // The screen's upload, run again when an account link it waited for has come back (its own
    // link, or the new link the application asks for after the storage refused the account).
    // The last screen to register is the one run; the function must not keep its screen alive.
    virtual void setUploader(std::function<void()> uploadAgain) = 0;
    // Whether the storage account is linked.
    virtual bool isLinked() const = 0;
    // Starts linking the account (an outside login in the browser); the registered upload runs
    // when the link has come back.
    virtual void linkAccount() = 0;

    // Takes the first free upload slot (1 to 4) and marks it busy; none when all four are busy.
    virtual std::optional<int> reserveSlot() = 0;
    // Gives a reserved slot back without an upload (the file could not be written, or its upload
    // could not start).
    virtual void releaseSlot(int slot) = 0;
    // Starts the upload of the file in the reserved slot, under a background task. The outcome
    // is reported by a local notification, after which the slot is free again and the file's
    // owner is let go. A failure to start leaves the slot reserved for the caller to release.
    virtual platform::Expected<void> startUpload(int slot, UploadFile file) = 0;
};

}  // namespace tesmora
