#pragma once
// The uploads a screen asks for (the history's export, the generator's code), made over the
// application delegate's cloud-storage session and its four upload slots. The navigator makes
// one for each asking screen, which keeps it; the screen's registered upload is the delegate's
// dropboxController while it is the last one registered, and it ends with the service. A
// service that goes (the generator closes) lets the delegate release the clients of idle slots.
#include <functional>
#include <memory>
#include <optional>

#include "core/CloudUpload.h"

namespace tesmora {

class TesmoraAppDelegate;

class AppUploadService : public CloudUpload {
public:
    explicit AppUploadService(std::weak_ptr<TesmoraAppDelegate> delegate);
    ~AppUploadService() override;
    AppUploadService(const AppUploadService&) = delete;
    AppUploadService& operator=(const AppUploadService&) = delete;

    bool isLinked() const override;
    std::optional<int> reserveSlot() override;
    void releaseSlot(int slot) override;
    void setUploader(std::function<void()> uploadAgain) override;
    void linkAccount() override;
    platform::Expected<void> startUpload(int slot, UploadFile file) override;

private:
    class Uploader;
    std::weak_ptr<TesmoraAppDelegate> delegate_;
    std::shared_ptr<Uploader> uploader_;
};

}  // namespace tesmora
