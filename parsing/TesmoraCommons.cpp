#include "parsing/TesmoraCommons.h"

#include "parsing/NumberText.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Regex.h"

namespace tesmora {

std::string TesmoraCommons::getPlatform() {
    return platform::DeviceProfile::current().model;
}

bool TesmoraCommons::oldDevice() {
    const std::string model = getPlatform();
    return model == "iPhone1,1" || model == "iPhone1,2";
}

bool TesmoraCommons::isA5() {
    const std::string model = getPlatform();
    return model.find("iPad2") != std::string::npos || model.find("iPhone4") != std::string::npos;
}

std::string TesmoraCommons::deviceFamily() {
    const std::string model = getPlatform();
    if (model.find("iPhone") != std::string::npos) return "iPhone";
    if (model.find("iPod") != std::string::npos) return "iPod Touch";
    if (model.find("iPad") != std::string::npos) return "iPad";
    return "iPhone";
}

bool TesmoraCommons::oldSoftware() {
    const float version = leadingFloatValue(platform::DeviceProfile::current().systemVersion);
    return static_cast<double>(version) < 4.1999;
}

bool TesmoraCommons::hasFrontCamera() {
    return platform::DeviceProfile::current().hasFrontCamera;
}

bool TesmoraCommons::isEmailAddress(const std::string& text) {
    static const platform::Regex kEmail(R"(^([a-zA-Z0-9_+%\.-]+)@([a-zA-Z0-9_\.-]+)$)",
                                        platform::kRegexCaseInsensitive | platform::kRegexAnchorsMatchLines);
    return kEmail.matches(text);
}

}  // namespace tesmora
