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

// Percent-encoding of UTF-8 text (upper-case hex digits): ASCII letters, digits and "-._~" stay,
// and so do the characters of `alsoKept` (ASCII punctuation, e.g. "/?&=" in a path and query);
// every other byte is escaped, including controls, the space, non-ASCII bytes and the characters
// that may never stand in a URL ("\"<>\\^`{|}"), even when `alsoKept` names them.
std::string percentEncode(std::string_view text, std::string_view alsoKept = {});

}  // namespace platform
