#pragma once
// What the clients of outside services share: escaping values for a query or a form, the
// encoder that turns a web address into one query value, and the checks on addresses and on
// values that come back from a service before they go into another address.
#include <functional>
#include <string>
#include <string_view>

namespace platform::services {

// The text escaped for use as one query or form value: every byte but ASCII letters, digits
// and "-_.~" becomes %XX (upper-case hex digits).
std::string escapeQueryValue(std::string_view text);

// True when the text is one escaped query value: only ASCII letters, digits, "-_.~" and %XX
// escapes (nothing that could end the value or start another).
bool isEscapedQueryValue(std::string_view text);

// Turns a web address into one query value. The application gives its own (international host
// names in their ASCII form); the clients fall back to escapeQueryValue when none is given or
// when what it made is not one escaped query value.
using AddressEncoder = std::function<std::string(const std::string& address)>;
std::string encodeAddressAsQueryValue(const AddressEncoder& encoder, const std::string& address);

// An absolute http or https address with a host and only URL characters (no blanks, no line
// ends, each "%" followed by two hex digits).
bool isWebAddress(std::string_view text);
// The scheme of the text is https (any letter case).
bool isHttpsAddress(std::string_view text);

// True when the text is at most maxLength characters, each an ASCII letter, a digit, "-" or "_"
// (the empty text passes). Values from a service are checked with it before they are put into
// an address that is requested or opened.
bool isServiceToken(std::string_view text, std::size_t maxLength);

// The address text without a trailing "/" (settings may give the service's address with one).
std::string withoutTrailingSlash(std::string text);

}  // namespace platform::services
