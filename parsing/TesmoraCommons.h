#pragma once
// Facts about the device and the system the application runs on, and the e-mail address test.
// Every answer is computed anew from the current device profile.
#include <string>

namespace tesmora {

class TesmoraCommons {
public:
    TesmoraCommons() = delete;

    // The hardware model identifier, such as "iPhone4,1".
    static std::string getPlatform();
    // The two first phone models ("iPhone1,1", "iPhone1,2").
    static bool oldDevice();
    // Models with the A5 processor (identifier containing "iPad2" or "iPhone4").
    static bool isA5();
    // "iPhone", "iPod Touch" or "iPad".
    static std::string deviceFamily();
    // Systems before 4.2.
    static bool oldSoftware();
    static bool hasFrontCamera();
    // True when a line of the text is an e-mail address (no dot needed after the at-sign).
    static bool isEmailAddress(const std::string& text);
};

}  // namespace tesmora
