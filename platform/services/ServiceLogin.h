#pragma once
// What the clients of services with an outside login share: the login's state value (a fresh
// random value per login, checked when the answer comes back), the parameters of a return URL,
// the rule that tokens and keys travel only over https, and the form bodies of token requests.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::services {

// 32 lower-case hex digits from the system's random source (128 bits).
std::string makeLoginState();

// Compares two state values in time that does not depend on where they differ.
bool sameLoginState(std::string_view a, std::string_view b);

// The parameters of a return URL: those of its query and of its fragment (the fragment's win
// over the query's), each name and value percent-decoded ("+" is a blank). A parameter whose
// escapes do not decode is left out; so is a repeated name after its first appearance.
std::map<std::string, std::string> returnParameters(std::string_view url);

// The part of a URL after the scheme's "://" up to the first "/", "?" or "#" (lower-cased).
std::string urlHost(std::string_view url);
// The path of a URL: from the first "/" after the host up to "?" or "#" ("" when none).
std::string urlPath(std::string_view url);

// Whether secrets (keys, tokens, passwords) may be sent to the address: https, or plain http to
// 127.0.0.1 while tests allow it.
bool mayCarrySecrets(std::string_view address);
void allowLoopbackHttpLoginsForTesting(bool allow);

// "name=value&..." with every name and value escaped as one query value.
std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields);

// Seconds since 1970 as decimal text in the C locale (shortest form that reads back the same),
// and back; nullopt for text that is not a whole finite number.
std::string secondsText(double seconds);
std::optional<double> parseSeconds(std::string_view text);

}  // namespace platform::services
