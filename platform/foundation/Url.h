#pragma once
// Small checks on URL texts, as the platform's URL type makes them.
#include <string>
#include <string_view>

namespace platform {

// The scheme of a URL, lower-cased; "" when the text has none (letters, then letters, digits,
// "+", "-" or ".", before the first ":").
std::string urlScheme(std::string_view url);

// Whether the text can be made into a URL: not empty, only the URL character set, each "%"
// followed by two hex digits, at most one "#".
bool isWellFormedUrl(std::string_view url);

}  // namespace platform
