#pragma once
// What the generator needs of the cloud storage to upload a code: the account link, the
// application's upload slots (at most four uploads at once, shared with the history export) and
// the upload of one archive into the storage's root folder. The application hands a generator
// its service; a generator without one answers "Upload to Dropbox" with the alert that the
// service is not set up.
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Expected.h"

namespace platform::ui {
class ViewController;
}

namespace tesmora {

class QRCodeArchive;

class CodeUploadService {
public:
    virtual ~CodeUploadService() = default;

    // Whether the storage account is linked.
    virtual bool isLinked() const = 0;
    // Starts linking the account from the screen (an outside login). When the link comes back,
    // `linked` is called, and the generator starts its upload again (if it still exists).
    virtual void linkAccount(platform::ui::ViewController& from, std::function<void()> linked) = 0;

    // Takes the first free upload slot (1 to 4) and marks it busy; none when all four are busy.
    virtual std::optional<int> reserveSlot() = 0;
    // Gives a reserved slot back without an upload (the archive could not be written).
    virtual void releaseSlot(int slot) = 0;
    // Starts uploading the archive in the reserved slot, in a background task. The service keeps
    // the archive until the upload has ended (which removes it), reports the outcome itself and
    // frees the slot then. A failure to start leaves the slot reserved for the caller to release.
    virtual platform::Expected<void> startUpload(int slot, std::shared_ptr<QRCodeArchive> archive) = 0;
};

}  // namespace tesmora
