#pragma once
// A Navigator for screen tests: it records what a screen asks for and plays the part of the
// screens it would show with plain stand-ins (a result is pushed on the asking screen's stack,
// the browser and the generator are presented on it), so the asking screen's own logic runs as
// it would in the application. The store is a real one in the test's data folder.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CodeStore.h"
#include "core/Navigator.h"
#include "core/ScanRequest.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

namespace tesmora::test {

// The stand-in for a screen the navigator shows: a screen named after what it stands for.
class RecordedScreen : public platform::ui::ViewController {
public:
    RecordedScreen(std::string name, std::string title) : name_(std::move(name)) { setTitle(std::move(title)); }
    std::string className() const override { return name_; }

private:
    std::string name_;
};

class RecordingNavigator : public Navigator {
public:
    struct ShownResult {
        std::string rawText;  // the canonical text of the result
        std::string kind;     // its kind label
        DetailOptions options;
        std::shared_ptr<RecordedScreen> screen;
    };

    // --- Navigator
    std::shared_ptr<platform::ui::ViewController> showParseResult(PresentingScreen& from, const ParseResult& result,
                                                                  const DetailOptions& options) override;
    void showBrowser(PresentingScreen& from, const BrowserRequest& request) override;
    void showGenerator(PresentingScreen& from, const std::string& code) override;
    std::shared_ptr<platform::ui::ViewController> qrCodeSettingsScreen(bool showDoneButton,
                                                                       std::function<void()> didEnd) override;
    std::shared_ptr<platform::ui::ViewController> colorChoiceScreen(ColorChoiceRequest request) override;
    std::shared_ptr<platform::ui::ViewController> settingsScreen() override;
    std::shared_ptr<platform::ui::ViewController> infoScreen(std::weak_ptr<InfoScreenHost> host) override;
    // Answers true for the logins in `setUpLogins` (and records them), false for the others.
    bool clearSavedLogin(SavedLogin login) override;
    void reviewOnAppStore() override { ++reviewRequests; }
    void goToFacebook() override { ++facebookPageRequests; }
    void goToTwitter() override { ++twitterProfileRequests; }

    void showStoredCodeOnMainScreen(const std::shared_ptr<Code>& code) override;
    void switchToHistoryTab() override;
    std::shared_ptr<platform::ui::TabBar> tabBar() const override { return tabBar_; }
    std::shared_ptr<platform::ui::Label> activityLabel() const override { return label; }
    std::shared_ptr<platform::ui::ActivityIndicatorView> activityIndicator() const override { return spinner; }
    ScanRequest& scanRequest() override { return request; }
    bool externalAppWillAuthorize() const override { return externalLogin; }
    bool scanViewShouldDisplayScanner() const override { return displayScannerAtLaunch; }
    CodeStore& codeStore() override { return store; }
    // Records the request; for the services in `setUpComposers` a stand-in screen to present.
    std::shared_ptr<platform::ui::ViewController> sharingComposer(SharingService service, const std::string& text,
                                                                  const std::shared_ptr<platform::Image>& picture,
                                                                  bool iPad) override;

    // The stored codes, oldest first.
    struct StoredCode {
        std::string rawData, codeType, summary;
        bool scanned = false;
    };
    std::vector<StoredCode> stored();
    // The texts of the stored codes, newest first.
    std::vector<std::string> history();
    // The canonical text of the result shown last ("" when none).
    std::string lastShownText() const { return results.empty() ? std::string() : results.back().rawText; }
    void setTabBar(std::shared_ptr<platform::ui::TabBar> bar) { tabBar_ = std::move(bar); }

    // What was asked, in order.
    std::vector<ShownResult> results;
    std::vector<BrowserRequest> browsers;
    std::vector<std::string> generators;
    // The generator's settings screens (whether with Done, and what Done calls) and colour choices.
    struct SettingsScreen {
        bool showDoneButton = false;
        std::function<void()> didEnd;
        std::shared_ptr<RecordedScreen> screen;
    };
    std::vector<SettingsScreen> settingsScreens;
    struct ColorScreen {
        ColorChoiceRequest request;
        std::shared_ptr<RecordedScreen> screen;
    };
    std::vector<ColorScreen> colorScreens;

    // The settings and information screens asked for (stand-ins), and the hosts of the latter.
    std::vector<std::shared_ptr<RecordedScreen>> settingsPopoverScreens;
    std::vector<std::weak_ptr<InfoScreenHost>> infoScreenHosts;
    // The logins whose clients are set up, and the logins cleared.
    std::vector<SavedLogin> setUpLogins;
    std::vector<SavedLogin> clearedLogins;
    // The composers asked for, and the services whose composers are set up.
    struct ComposerRequest {
        SharingService service = SharingService::Facebook;
        std::string text;
        std::shared_ptr<platform::Image> picture;
        bool iPad = false;
        std::shared_ptr<RecordedScreen> screen;  // none when the service was not set up
    };
    std::vector<ComposerRequest> composers;
    std::vector<SharingService> setUpComposers;
    int reviewRequests = 0;
    int facebookPageRequests = 0;
    int twitterProfileRequests = 0;

    // The stored codes handed to the tablet's main screen (their stored texts).
    std::vector<std::string> mainScreenCodes;
    int historyTabSwitches = 0;

    // The state the screens read.
    ScanRequest request;
    bool externalLogin = false;
    bool displayScannerAtLaunch = false;
    std::shared_ptr<platform::ui::Label> label = std::make_shared<platform::ui::Label>();
    std::shared_ptr<platform::ui::ActivityIndicatorView> spinner =
        std::make_shared<platform::ui::ActivityIndicatorView>();
    CodeStore store;

private:
    std::shared_ptr<platform::ui::TabBar> tabBar_;
};

}  // namespace tesmora::test
