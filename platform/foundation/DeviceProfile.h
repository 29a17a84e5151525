#pragma once
// The simulated device: model, system version and what hardware and accounts it has.
#include <string>
#include <vector>

namespace platform {

struct DeviceProfile {
    std::string model = "iPhone4,1";  // hardware model identifier
    std::string systemVersion = "5.1";
    bool isTablet = false;
    bool hasCamera = true;
    bool hasFrontCamera = true;
    bool hasCloudAccount = false;
    bool multitaskingSupported = true;
    // URL schemes other programs on the device open, besides http, https and mailto.
    std::vector<std::string> urlSchemes = {"tel", "sms"};
    double screenWidth = 320;  // points, portrait
    double screenHeight = 480;

    static DeviceProfile phone();
    static DeviceProfile tablet();
    static const DeviceProfile& current();  // phone() unless set
    static void setCurrent(const DeviceProfile& profile);
};

}  // namespace platform
