#include "parsing/TesmoraCommons.h"

#include "parsing/NumberText.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Regex.h"

#include <algorithm>
#include <string_view>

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

namespace {

// The characters before the at-sign (letters, digits and "_+%.-") and after it (no "+" or "%").
bool isLocalPartByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
           c == '%' || c == '.' || c == '-';
}
bool isDomainByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

// Whether the line is an address: one or more local-part characters, the at-sign, one or more
// domain characters, and nothing else.
bool isAddressLine(std::string_view line) {
    const std::size_t at = line.find('@');
    if (at == 0 || at == std::string_view::npos || at + 1 == line.size()) return false;
    for (std::size_t i = 0; i < at; ++i)
        if (!isLocalPartByte(static_cast<unsigned char>(line[i]))) return false;
    for (std::size_t i = at + 1; i < line.size(); ++i)
        if (!isDomainByte(static_cast<unsigned char>(line[i]))) return false;
    return true;
}

}  // namespace

bool TesmoraCommons::isEmailAddress(const std::string& text) {
    // A text in ASCII is read line by line by hand: the classes hold no line end, so a match is a
    // whole line between the expression's line ends (U+000A to U+000D in ASCII). Elsewhere case
    // folding lets a few characters stand for ASCII letters, and the expression is asked.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && (text[i] < 0x0A || text[i] > 0x0D)) continue;
            if (isAddressLine(std::string_view(text).substr(start, i - start))) return true;
            start = i + 1;
        }
        return false;
    }
    static const platform::Regex kEmail(R"(^([a-zA-Z0-9_+%\.-]+)@([a-zA-Z0-9_\.-]+)$)",
                                        platform::kRegexCaseInsensitive | platform::kRegexAnchorsMatchLines);
    return kEmail.matches(text);
}

}  // namespace tesmora
