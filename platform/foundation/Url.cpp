#include "platform/foundation/Url.h"

#include <cctype>

namespace platform {

std::string urlScheme(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return {};
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

bool isWellFormedUrl(std::string_view s) {
    if (s.empty()) return false;
    static constexpr std::string_view allowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%";
    int hashes = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (allowed.find(c) == std::string_view::npos) return false;
        if (c == '#' && ++hashes > 1) return false;
        if (c == '%' && (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
                         !std::isxdigit(static_cast<unsigned char>(s[i + 2]))))
            return false;
    }
    return true;
}

}  // namespace platform
