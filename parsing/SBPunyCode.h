#pragma once
// Text operations for web addresses: international host names in their ASCII ("xn--") form and
// back, and percent-encoding of addresses and query values (UTF-8, upper-case hex digits).
#include <string>

namespace tesmora {

// The text as a host name, every label holding a character outside letters, digits, "-", "_" and
// ":" mapped as IDNA maps it (nameprep: "BÜCHER" is "bücher") and replaced by "xn--" and its
// Punycode form. Labels of those characters only are kept as written. Leading empty labels
// vanish. On an encoder error the text comes back unchanged.
std::string stringToIDN(const std::string& text);

// The reverse of stringToIDN: every label beginning with "xn--" decoded. On a decoder error the
// text comes back unchanged.
std::string stringFromIDN(const std::string& text);

// An http or https address rebuilt from its scheme, authority and rest (up to the first line
// break). The authority ends at the first "/", "?" or "#"; in it, user information before the
// last "@" and a ":port" after the host are kept apart from the host. The host is converted by
// stringToIDN when punyCode is set and never escaped; the user information, port and rest are
// escaped in the default way, or every non-alphanumeric character with encodeAllNonAlphanumeric
// (and then the scheme too with encodeScheme). Any other text comes back unchanged.
std::string urlEncodeWithPunyCode(const std::string& text, bool punyCode, bool encodeAllNonAlphanumeric,
                                  bool encodeScheme);

// The whole text escaped for use as a query or form value.
std::string urlEncodeForQueryString(const std::string& text);

}  // namespace tesmora
