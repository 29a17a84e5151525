#pragma once
// What the Scan screens use of the application: the pending scan request of another program,
// the flag of an outside login under way, the start-up request for the scanner, the one insert
// operation of the store, the phone's tab bar and the start-up label and spinner of the scanner.
//
// The application installs its own (TesmoraAppScanApplication over the application delegate)
// when it builds its screens; until then a standalone one keeps the request state itself and
// stores nothing, so a Scan screen also works on its own.
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class TabBarController;
class Label;
class ActivityIndicatorView;
}  // namespace platform::ui

namespace tesmora {

class ScanApplication {
public:
    virtual ~ScanApplication() = default;

    // The return address of a pending scan request, with "{CODE}" still in it.
    virtual std::optional<std::string> returnUrlString() const = 0;
    virtual void setReturnUrlString(std::optional<std::string> url) = 0;
    // The request asked for opening the answer outside the application.
    virtual bool returnUrlShouldLaunchInExternalApp() const = 0;
    virtual void setReturnUrlShouldLaunchInExternalApp(bool external) = 0;
    // A social-network or cloud-storage login is under way in another program.
    virtual bool externalAppWillAuthorize() const = 0;
    // The launch asked the Scan screen to open the camera scanner.
    virtual bool scanViewShouldDisplayScanner() const = 0;
    // Stores a parsed code unless the newest record has the same text and origin.
    virtual void saveCodeToHistory(const std::string& rawData, const std::string& codeType, const std::string& summary,
                                   bool scanned) = 0;
    // The phone's tab bar controller (none on the tablet or without an application).
    virtual std::shared_ptr<platform::ui::TabBarController> tabBarController() const = 0;
    // The start-up overlay of the scanner (none without an application).
    virtual std::shared_ptr<platform::ui::Label> activityLabel() const = 0;
    virtual std::shared_ptr<platform::ui::ActivityIndicatorView> activityIndicator() const = 0;

    // The installed one (a standalone one until something is installed).
    static std::shared_ptr<ScanApplication> current();
    // Installs one; null goes back to a fresh standalone one.
    static void install(std::shared_ptr<ScanApplication> application);
};

// Keeps the request state and the flags itself; stores nothing, has no tab bar.
class StandaloneScanApplication : public ScanApplication {
public:
    std::optional<std::string> returnUrlString() const override { return returnUrl_; }
    void setReturnUrlString(std::optional<std::string> url) override { returnUrl_ = std::move(url); }
    bool returnUrlShouldLaunchInExternalApp() const override { return external_; }
    void setReturnUrlShouldLaunchInExternalApp(bool external) override { external_ = external; }
    bool externalAppWillAuthorize() const override { return externalAuthorize_; }
    void setExternalAppWillAuthorize(bool v) { externalAuthorize_ = v; }
    bool scanViewShouldDisplayScanner() const override { return displayScanner_; }
    void setScanViewShouldDisplayScanner(bool v) { displayScanner_ = v; }
    void saveCodeToHistory(const std::string&, const std::string&, const std::string&, bool) override {}
    std::shared_ptr<platform::ui::TabBarController> tabBarController() const override { return nullptr; }
    std::shared_ptr<platform::ui::Label> activityLabel() const override { return nullptr; }
    std::shared_ptr<platform::ui::ActivityIndicatorView> activityIndicator() const override { return nullptr; }

private:
    std::optional<std::string> returnUrl_;
    bool external_ = false;
    bool externalAuthorize_ = false;
    bool displayScanner_ = false;
};

}  // namespace tesmora
