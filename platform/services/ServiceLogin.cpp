/*
 * Helpers shared by services with a browser login: state values, return-URL parsing, the https
 * rule for secrets, form bodies and seconds as text. The only mutable state is gAllowLoopbackHttp,
 * an atomic flag that mayCarrySecrets reads and allowLoopbackHttpLoginsForTesting sets. Because
 * the flag is atomic, it can be changed from any thread. returnParameters builds on addParameters
 * and decodeComponent, and mayCarrySecrets builds on urlHost and the address checks of
 * ServiceAddress.
 */
#include "platform/services/ServiceLogin.h"

#include <atomic>
#include <charconv>
#include <cmath>

#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/net/OAuth.h"
#include "platform/services/ServiceAddress.h"

namespace platform::services {

namespace {

std::atomic<bool> gAllowLoopbackHttp{false};

std::optional<std::string> decodeComponent(std::string_view text) {
    // "+" becomes a blank before percent decoding, so "%2B" still decodes to a literal "+".
    return percentDecode(replaceAll(text, "+", " "));
}

// Pairs go into a separate map first, so a repeated name keeps its first value within one part.
// The override flag then decides between parts: true replaces values already present.
void addParameters(std::string_view part, std::map<std::string, std::string>& into, bool override) {
    std::map<std::string, std::string> these;
    for (const auto& pair : split(part, "&")) {
        if (pair.empty()) continue;
        const auto equals = pair.find('=');
        auto name = decodeComponent(std::string_view(pair).substr(0, equals));
        // A pair without "=" is a name with an empty value; for example, "a&b=1" gives a="" and
        // b="1".
        auto value = equals == std::string::npos ? std::optional<std::string>("")
                                                 : decodeComponent(std::string_view(pair).substr(equals + 1));
        if (!name || !value || name->empty()) continue;
        these.emplace(std::move(*name), std::move(*value));  // the first of a repeated name
    }
    for (auto& [name, value] : these) {
        if (override)
            into[name] = value;
        else
            into.emplace(name, value);
    }
}

}  // namespace

std::string makeLoginState() {
    return net::randomHex(16);
}

bool sameLoginState(std::string_view a, std::string_view b) {
    // Empty never matches, so an unset state cannot equal a missing parameter. A length mismatch
    // returns early, so timing reveals only the length.
    if (a.empty() || a.size() != b.size()) return false;
    unsigned char diff = 0;
    // ORing each byte's XOR visits every byte whatever the differences, so the time depends on the
    // length alone.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::map<std::string, std::string> returnParameters(std::string_view url) {
    std::map<std::string, std::string> out;
    const auto hash = url.find('#');
    const std::string_view beforeFragment = url.substr(0, hash);
    const auto question = beforeFragment.find('?');
    // The query is added first without override, then the fragment with override. For "x?a=1#a=2"
    // the result is a=2.
    if (question != std::string_view::npos) addParameters(beforeFragment.substr(question + 1), out, false);
    if (hash != std::string_view::npos) addParameters(url.substr(hash + 1), out, true);
    return out;
}

std::string urlHost(std::string_view url) {
    const auto start = url.find("://");
    if (start == std::string_view::npos) return "";
    const auto from = start + 3;
    const auto end = url.find_first_of("/?#", from);
    std::string host(url.substr(from, end == std::string_view::npos ? url.npos : end - from));
    // The host keeps any port and user part; only ASCII letters are lower-cased.
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return host;
}

std::string urlPath(std::string_view url) {
    const auto start = url.find("://");
    if (start == std::string_view::npos) return "";
    const auto slash = url.find_first_of("/?#", start + 3);
    if (slash == std::string_view::npos || url[slash] != '/') return "";
    const auto end = url.find_first_of("?#", slash);
    return std::string(url.substr(slash, end == std::string_view::npos ? url.npos : end - slash));
}

bool mayCarrySecrets(std::string_view address) {
    if (isHttpsAddress(address) && isWebAddress(address)) return true;
    if (!gAllowLoopbackHttp || urlScheme(address) != "http") return false;
    const std::string host = urlHost(address);
    return host == "127.0.0.1" || host.rfind("127.0.0.1:", 0) == 0;
}

void allowLoopbackHttpLoginsForTesting(bool allow) {
    gAllowLoopbackHttp = allow;
}

std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += escapeQueryValue(name) + "=" + escapeQueryValue(value);
    }
    return out;
}

std::string secondsText(double seconds) {
    char buffer[64];
    // The fixed format never uses exponent form. A value whose digits do not fit the 64-byte
    // buffer gives "0".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

std::optional<double> parseSeconds(std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // The whole text must be consumed, so "12s" fails. Negative values pass here, while infinity
    // and NaN are rejected by isfinite.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace platform::services
