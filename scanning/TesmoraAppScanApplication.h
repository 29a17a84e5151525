#pragma once
// The application delegate as the Scan screens see it, and the installation of the phone's Scan
// tab. Header-only: the program that hosts the application calls installPhoneScanTab() before the
// launch, so the scanning library itself does not depend on the application's.
#include <memory>
#include <optional>
#include <string>

#include "app/TesmoraAppDelegate.h"
#include "app/TesmoraAppDelegate_iPhone.h"
#include "scanning/ScanApplication.h"
#include "scanning/ScanViewController_iPhone.h"

namespace tesmora {

class TesmoraAppScanApplication : public ScanApplication {
public:
    std::optional<std::string> returnUrlString() const override {
        auto d = TesmoraAppDelegate::shared();
        return d ? d->returnUrlString() : std::nullopt;
    }
    void setReturnUrlString(std::optional<std::string> url) override {
        if (auto d = TesmoraAppDelegate::shared()) d->setReturnUrlString(std::move(url));
    }
    bool returnUrlShouldLaunchInExternalApp() const override {
        auto d = TesmoraAppDelegate::shared();
        return d && d->returnUrlShouldLaunchInExternalApp();
    }
    void setReturnUrlShouldLaunchInExternalApp(bool external) override {
        if (auto d = TesmoraAppDelegate::shared()) d->setReturnUrlShouldLaunchInExternalApp(external);
    }
    bool externalAppWillAuthorize() const override {
        auto d = TesmoraAppDelegate::shared();
        return d && d->externalAppWillAuthorize();
    }
    bool scanViewShouldDisplayScanner() const override {
        auto d = TesmoraAppDelegate::shared();
        return d && d->scanViewShouldDisplayScanner();
    }
    void saveCodeToHistory(const std::string& rawData, const std::string& codeType, const std::string& summary,
                           bool scanned) override {
        if (auto d = TesmoraAppDelegate::shared()) d->saveCodeToHistoryWithRawData(rawData, codeType, summary, scanned);
    }
    std::shared_ptr<platform::ui::TabBarController> tabBarController() const override {
        auto d = TesmoraAppDelegate::shared();
        return d ? d->tabBarController() : nullptr;
    }
    std::shared_ptr<platform::ui::Label> activityLabel() const override {
        auto d = TesmoraAppDelegate::shared();
        return d ? d->activityLabel() : nullptr;
    }
    std::shared_ptr<platform::ui::ActivityIndicatorView> activityIndicator() const override {
        auto d = TesmoraAppDelegate::shared();
        return d ? d->activityIndicator() : nullptr;
    }
};

// Makes the phone's application delegate put the Scan screen in its Scan tab; the screen reaches
// the delegate (scan request, store, tab bar, start-up label) through TesmoraAppScanApplication.
inline void installPhoneScanTab() {
    TesmoraAppDelegate_iPhone::setScanScreenFactory([] {
        ScanApplication::install(std::make_shared<TesmoraAppScanApplication>());
        return std::make_shared<ScanViewController_iPhone>();
    });
}

}  // namespace tesmora
