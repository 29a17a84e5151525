/*
 * Keeps the one installed ScanApplication behind a mutex.
 */
#include "scanning/ScanApplication.h"

#include <mutex>

namespace tesmora {

namespace {

std::mutex& installedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<ScanApplication>& installed() {
    static std::shared_ptr<ScanApplication> application;
    return application;
}

}  // namespace

std::shared_ptr<ScanApplication> ScanApplication::current() {
    std::lock_guard lock(installedMutex());
    // Created lazily under the lock, so install(nullptr) makes the next call build a fresh
    // standalone one.
    if (!installed()) installed() = std::make_shared<StandaloneScanApplication>();
    return installed();
}

void ScanApplication::install(std::shared_ptr<ScanApplication> application) {
    std::lock_guard lock(installedMutex());
    installed() = std::move(application);
}

}  // namespace tesmora
