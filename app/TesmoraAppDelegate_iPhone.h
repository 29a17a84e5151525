#pragma once
// The phone's application delegate: a tab bar with the Scan, Create, History, Settings and
// Info tabs, the start-up overlay of the camera scanner, and the in-app browser presented from
// the tab bar controller.
#include <functional>
#include <memory>
#include <string>

#include "app/TesmoraAppDelegate.h"

namespace tesmora {

class TesmoraAppDelegate_iPhone : public TesmoraAppDelegate {
public:
    enum Tab { kScanTab = 0, kCreateTab = 1, kHistoryTab = 2, kSettingsTab = 3, kInfoTab = 4 };

    // The window, the tab bar controller with its five tabs and the start-up overlay.
    void loadMainInterface() override;

    // Opens the camera scanner of the Scan tab (selecting that tab first when needed).
    void displayScanner() override;
    void goToFacebook() override;
    void goToTwitter() override;
    void dismissContactModalView() override;

    // The root screen of a tab (inside its navigation stack).
    std::shared_ptr<platform::ui::ViewController> tabRootViewController(int tab) const;

    // The first screens of the Scan, History and Create tabs.
    std::shared_ptr<ScanViewController> scanScreen() const override;
    std::shared_ptr<HistoryViewController> historyList() const override;
    std::shared_ptr<CreateViewController> createScreen() const override;

protected:
    std::string deviceName() const override { return "iPhone"; }
    void installRootScreens() override;
    void returnToScanScreen() override;
    std::shared_ptr<platform::ui::ViewController> browserPresenter() const override;
};

}  // namespace tesmora
