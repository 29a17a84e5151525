/*
 * Forwards every FacebookSessionHost request to the application delegate, which it holds weakly.
 * Each call locks the weak pointer afresh and caches nothing. Once the delegate is gone, the
 * setters do nothing, the client is null, the login flag reads false and the session delegate is
 * an empty weak pointer.
 */
#include "app/AppFacebookSessionHost.h"

#include "app/TesmoraAppDelegate.h"

namespace tesmora {

std::shared_ptr<platform::services::SocialNetworkClient> AppFacebookSessionHost::socialNetworkClient() const {
    auto d = delegate_.lock();
    return d ? d->facebook() : nullptr;
}

void AppFacebookSessionHost::authorizeOnFacebook(bool force) {
    if (auto d = delegate_.lock()) d->authorizeOnFacebook(force);
}

void AppFacebookSessionHost::storeFacebookSession() {
    if (auto d = delegate_.lock()) d->storeFacebookSession();
}

void AppFacebookSessionHost::removeFacebookSession() {
    if (auto d = delegate_.lock()) d->removeFacebookSession();
}

bool AppFacebookSessionHost::externalAppWillAuthorize() const {
    auto d = delegate_.lock();
    return d && d->externalAppWillAuthorize();
}

void AppFacebookSessionHost::setExternalAppWillAuthorize(bool authorizing) {
    if (auto d = delegate_.lock()) d->setExternalAppWillAuthorize(authorizing);
}

std::weak_ptr<platform::services::SocialNetworkSessionDelegate> AppFacebookSessionHost::applicationSessionDelegate() {
    auto d = delegate_.lock();
    if (!d) return {};
    // The returned weak pointer shares the delegate's own ownership, so it expires together with
    // the delegate rather than with this host.
    return std::static_pointer_cast<platform::services::SocialNetworkSessionDelegate>(d);
}

}  // namespace tesmora
