#pragma once
// The application delegate as the Scan screens see it. Header-only: the application installs it
// (ScanApplication::install) where it builds its Scan screens, so the scanning library itself
// does not depend on the application's.
#include <memory>
#include <optional>
#include <string>

#include "app/TesmoraAppDelegate.h"
#include "scanning/ScanApplication.h"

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

}  // namespace tesmora
