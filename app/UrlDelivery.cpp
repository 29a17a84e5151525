/*
 * Steps the shared application through the lifecycle calls around a URL from another program,
 * starting from its current state.
 */
#include "app/UrlDelivery.h"

#include "platform/foundation/Application.h"

namespace tesmora {

bool deliverURL(const std::string& url, const std::string& sourceApplication) {
    auto& app = platform::Application::shared();
    switch (app.applicationState()) {
    case platform::ApplicationState::NotRunning: return false;
    case platform::ApplicationState::Active:
        app.resignActive();
        app.enterBackground();
        app.enterForeground();
        break;
    case platform::ApplicationState::Background: app.enterForeground(); break;
    case platform::ApplicationState::Inactive: break;
    }
    // Every running state arrives here: inactive as it was, background after entering the
    // foreground.
    bool handled = app.receiveURL(url, sourceApplication);
    app.becomeActive();
    return handled;
}

}  // namespace tesmora
