/*
 * Forwards each CloudUpload call to the application delegate through a weak pointer. Once the
 * delegate is gone, a call does nothing: isLinked is false, reserveSlot gives no slot, and
 * startUpload reports Unavailable. The service holds the one Uploader that wraps the screen's
 * upload, and it hands that Uploader to the delegate.
 */
#include "app/TesmoraAppDelegateUploads.h"

#include "app/TesmoraAppDelegate.h"

namespace tesmora {

// The registered screen's upload, as the delegate's dropboxController.
class AppUploadService::Uploader : public DropboxUploader {
public:
    explicit Uploader(std::function<void()> upload) : upload_(std::move(upload)) {}
    void uploadToDropbox() override {
        // Kept while it runs: the upload may register again and so replace this one.
        auto upload = upload_;
        if (upload) upload();
    }

private:
    std::function<void()> upload_;
};

AppUploadService::AppUploadService(std::weak_ptr<TesmoraAppDelegate> delegate) : delegate_(std::move(delegate)) {}

AppUploadService::~AppUploadService() {
    if (auto d = delegate_.lock()) d->releaseIdleUploadClients();
}

bool AppUploadService::isLinked() const {
    auto d = delegate_.lock();
    // False when the delegate is gone, when it has no session, or when the session is not linked.
    return d && d->cloudStorageSession() && d->cloudStorageSession()->isLinked();
}

std::optional<int> AppUploadService::reserveSlot() {
    auto d = delegate_.lock();
    if (!d) return std::nullopt;
    return d->takeUploadSlot();
}

void AppUploadService::releaseSlot(int slot) {
    if (auto d = delegate_.lock()) d->freeUploadSlot(slot);
}

void AppUploadService::setUploader(std::function<void()> uploadAgain) {
    // Each call replaces the Uploader that this service held before and installs the new one as
    // the delegate's controller.
    uploader_ = std::make_shared<Uploader>(std::move(uploadAgain));
    if (auto d = delegate_.lock()) d->setDropboxController(uploader_);
}

void AppUploadService::linkAccount() {
    if (auto d = delegate_.lock()) d->linkCloudStorage();
}

platform::Expected<void> AppUploadService::startUpload(int slot, UploadFile file) {
    auto d = delegate_.lock();
    if (!d) return platform::unexpected(platform::Error::Kind::Unavailable, "the application has ended");
    // The owner is moved into the slot. While it is there, a successful upload leaves the source
    // file alone and it is released when the slot is freed. Without an owner, the delegate deletes
    // the uploaded file.
    return d->startDropboxBackgroundUploadWithRestClient(slot, file.fileName, file.path, std::move(file.owner));
}

}  // namespace tesmora
