#pragma once
// The application delegate as the Facebook composer's host: the delegate's one social-network
// client, its login in the browser, its login flag and where it keeps the session. Held by the
// composers; it holds the delegate weakly.
#include <memory>

#include "detail/TesmoraFacebookViewController.h"

namespace tesmora {

class TesmoraAppDelegate;

class AppFacebookSessionHost : public FacebookSessionHost {
public:
    explicit AppFacebookSessionHost(std::weak_ptr<TesmoraAppDelegate> delegate) : delegate_(std::move(delegate)) {}

    std::shared_ptr<platform::services::SocialNetworkClient> socialNetworkClient() const override;
    void authorizeOnFacebook(bool force) override;
    void storeFacebookSession() override;
    void removeFacebookSession() override;
    bool externalAppWillAuthorize() const override;
    void setExternalAppWillAuthorize(bool authorizing) override;
    std::weak_ptr<platform::services::SocialNetworkSessionDelegate> applicationSessionDelegate() override;

private:
    std::weak_ptr<TesmoraAppDelegate> delegate_;
};

}  // namespace tesmora
