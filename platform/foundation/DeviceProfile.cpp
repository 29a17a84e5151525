/*
 * Keeps one process-wide device profile behind a mutex: phone() until setCurrent replaces it.
 * tablet() changes the phone's defaults.
 */
#include "platform/foundation/DeviceProfile.h"

#include <mutex>

namespace platform {

namespace {
std::mutex gMutex;
DeviceProfile& stored() {
    // Made on first use, from the phone's defaults.
    static DeviceProfile p = DeviceProfile::phone();
    return p;
}
}  // namespace

DeviceProfile DeviceProfile::phone() {
    return DeviceProfile{};
}

DeviceProfile DeviceProfile::tablet() {
    DeviceProfile p;
    p.model = "iPad2,1";
    p.isTablet = true;
    p.urlSchemes = {};  // no telephone or text messages on the tablet
    p.screenWidth = 768;
    p.screenHeight = 1024;
    return p;
}

const DeviceProfile& DeviceProfile::current() {
    std::lock_guard lock(gMutex);
    return stored();
}

void DeviceProfile::setCurrent(const DeviceProfile& profile) {
    std::lock_guard lock(gMutex);
    stored() = profile;
}

}  // namespace platform
