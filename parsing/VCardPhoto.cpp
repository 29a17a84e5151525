// The download of a contact card's photo given by address, through libcurl, to checked addresses
// only.
#include "parsing/VCardPhoto.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "parsing/VCardReader.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"

namespace tesmora {

namespace {

std::mutex& fetcherMutex() {
    static std::mutex m;
    return m;
}

VCardReader::PhotoFetcher& installedFetcher() {
    static VCardReader::PhotoFetcher fetcher;
    return fetcher;
}

std::atomic<bool> loopbackAllowed{false};

struct Body {
    std::vector<uint8_t> bytes;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t n = size * count;
    if (body->bytes.size() + n > vcard::kPhotoMaxBytes) {
        body->tooLarge = true;
        return 0;  // ends the transfer
    }
    body->bytes.insert(body->bytes.end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + n);
    return n;
}

bool isLoopback4(uint32_t a) {
    return (a >> 24) == 127;
}

// IPv4 ranges a download never reaches (the address in host order).
bool isRefused4(uint32_t a) {
    const auto in = [a](uint32_t net, int bits) { return bits == 0 || (a >> (32 - bits)) == (net >> (32 - bits)); };
    return in(0x00000000, 8)      // "this" network, unspecified
           || in(0x0A000000, 8)   // private
           || in(0x64400000, 10)  // shared (carrier-grade NAT)
           || in(0x7F000000, 8)   // loopback
           || in(0xA9FE0000, 16)  // link-local
           || in(0xAC100000, 12)  // private
           || in(0xC0000000, 24)  // protocol assignments
           || in(0xC0A80000, 16)  // private
           || in(0xC6120000, 15)  // benchmarking
           || in(0xE0000000, 4)   // multicast
           || in(0xF0000000, 4);  // reserved, broadcast
}

bool allowed4(uint32_t a) {
    if (loopbackAllowed && isLoopback4(a)) return true;
    return !isRefused4(a);
}

bool allowed6(const in6_addr& address) {
    const uint8_t* b = address.s6_addr;
    // IPv4 inside IPv6 (mapped ::ffff:a.b.c.d, compatible ::a.b.c.d, NAT64 64:ff9b::/96): the IPv4
    // address decides.
    static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static const uint8_t kNat64[12] = {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    static const uint8_t kZero[12] = {};
    const uint32_t last = (uint32_t(b[12]) << 24) | (uint32_t(b[13]) << 16) | (uint32_t(b[14]) << 8) | b[15];
    if (std::memcmp(b, kMapped, 12) == 0 || std::memcmp(b, kNat64, 12) == 0) return allowed4(last);
    if (std::memcmp(b, kZero, 12) == 0) {
        if (last == 0) return false;                               // ::
        if (last == 1) return static_cast<bool>(loopbackAllowed);  // ::1
        return allowed4(last);                                     // IPv4-compatible
    }
    if (b[0] == 0xFF) return false;                                                  // multicast
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;                         // link-local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return false;                         // site-local (old)
    if ((b[0] & 0xFE) == 0xFC) return false;                                         // unique local
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8) return false;  // documentation
    return true;
}

bool allowed(const sockaddr* sa) {
    if (sa->sa_family == AF_INET) return allowed4(ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr));
    if (sa->sa_family == AF_INET6) return allowed6(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
    return false;
}

struct UrlParts {
    std::string scheme;  // "http" or "https"
    std::string host;    // without brackets
    long port = 0;
};

// The scheme, host and port of an address, through libcurl's own reading of it (the one the
// download uses).
std::optional<UrlParts> partsOf(const std::string& address) {
    std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
    UrlParts parts;
    auto get = [&](CURLUPart what, std::string& out, unsigned flags) {
        char* text = nullptr;
        if (curl_url_get(url.get(), what, &text, flags) != CURLUE_OK || !text) return false;
        out = text;
        curl_free(text);
        return true;
    };
    std::string port;
    if (!get(CURLUPART_SCHEME, parts.scheme, 0) || !get(CURLUPART_HOST, parts.host, 0) ||
        !get(CURLUPART_PORT, port, CURLU_DEFAULT_PORT))
        return std::nullopt;
    parts.scheme = platform::toLower(parts.scheme);
    if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;
    if (parts.host.size() >= 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    if (const auto zone = parts.host.find('%'); zone != std::string::npos) parts.host.resize(zone);
    parts.port = std::strtol(port.c_str(), nullptr, 10);
    if (parts.host.empty() || parts.port <= 0 || parts.port > 65535) return std::nullopt;
    return parts;
}

using Clock = std::chrono::steady_clock;

double secondsLeft(Clock::time_point deadline) {
    return std::chrono::duration<double>(deadline - Clock::now()).count();
}

using AddressList = std::unique_ptr<addrinfo, void (*)(addrinfo*)>;

// The addresses the host's name resolves to (null when it resolves to none), looked up on a
// thread of its own so that a name server that does not answer costs no more than the time left:
// a lookup still under way by the deadline is left to end on its own, and `late` is set.
AddressList lookUp(const std::string& host, Clock::time_point deadline, bool& late) {
    struct Lookup {
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;
        bool abandoned = false;
        addrinfo* found = nullptr;
    };
    late = false;
    // An address written as numbers needs no name server.
    addrinfo numericHints{};
    numericHints.ai_flags = AI_NUMERICHOST;
    numericHints.ai_socktype = SOCK_STREAM;
    addrinfo* numeric = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &numericHints, &numeric) == 0) return AddressList(numeric, freeaddrinfo);
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, host] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) found = nullptr;
            std::lock_guard lock(lookup->mutex);
            if (lookup->abandoned) {
                if (found) freeaddrinfo(found);
                return;
            }
            lookup->found = found;
            lookup->ended = true;
            lookup->changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return AddressList(nullptr, freeaddrinfo);  // no thread to be had: no photo
    }
    std::unique_lock lock(lookup->mutex);
    if (!lookup->changed.wait_until(lock, deadline, [&lookup] { return lookup->ended; })) {
        lookup->abandoned = true;
        late = true;
        return AddressList(nullptr, freeaddrinfo);
    }
    return AddressList(lookup->found, freeaddrinfo);
}

// The first address the host resolves to by the deadline that a download may reach, as numeric
// text; nothing when it resolves to none (`late`: none was found in time).
std::optional<std::string> checkedAddress(const std::string& host, Clock::time_point deadline, bool& late) {
    const AddressList found = lookUp(host, deadline, late);
    for (const addrinfo* ai = found.get(); ai; ai = ai->ai_next) {
        if (!ai->ai_addr || !allowed(ai->ai_addr)) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw =
            ai->ai_family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr)
                : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(ai->ai_addr)->sin6_addr);
        if (inet_ntop(ai->ai_family, raw, text, sizeof text)) return std::string(text);
    }
    return std::nullopt;
}

// The connection may only go to the address that was checked: any other is refused.
struct Pinned {
    sockaddr_storage address{};
    socklen_t length = 0;
};

curl_socket_t openCheckedSocket(void* user, curlsocktype, curl_sockaddr* target) {
    const auto* pinned = static_cast<const Pinned*>(user);
    const bool same =
        target->addrlen == pinned->length && std::memcmp(&target->addr, &pinned->address, pinned->length) == 0;
    if (!same || !allowed(&target->addr)) {
        platform::log("vCard photo: a connection to an address that was not checked was refused");
        return CURL_SOCKET_BAD;
    }
    return ::socket(target->family, target->socktype, target->protocol);
}

enum class Step { Done, Redirect, Failed };

// One request to one checked address, ended by the deadline; a redirect gives its target in
// `next`.
Step fetchOnce(const std::string& address, Clock::time_point deadline, Body& body, std::string& next) {
    const auto parts = partsOf(address);
    if (!parts) return Step::Failed;
    bool late = false;
    const auto numeric = checkedAddress(parts->host, deadline, late);
    if (!numeric) {
        platform::log(late ? "vCard photo: the host's name was not found in time; nothing is fetched"
                           : "vCard photo: the host is not on a public address; nothing is fetched");
        return Step::Failed;
    }
    Pinned pinned;
    {
        addrinfo hints{};
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(parts->port);
        if (getaddrinfo(numeric->c_str(), port.c_str(), &hints, &found) != 0 || !found) return Step::Failed;
        std::memcpy(&pinned.address, found->ai_addr, found->ai_addrlen);
        pinned.length = static_cast<socklen_t>(found->ai_addrlen);
        freeaddrinfo(found);
    }
    // The name resolves to the checked address only (the TLS check still uses the name).
    const std::string hostForResolve =
        parts->host.find(':') != std::string::npos ? "[" + parts->host + "]" : parts->host;
    const std::string numericForResolve = numeric->find(':') != std::string::npos ? "[" + *numeric + "]" : *numeric;
    const std::string resolveEntry = hostForResolve + ":" + std::to_string(parts->port) + ":" + numericForResolve;
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> resolve(curl_slist_append(nullptr, resolveEntry.c_str()),
                                                               curl_slist_free_all);

    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl || !resolve) return Step::Failed;
    CURL* c = curl.get();
    // What the lookup left of the time (at least a millisecond: the library reads 0 as no limit).
    const double left = secondsLeft(deadline);
    if (left <= 0.001) return Step::Failed;
    const long timeoutMs = static_cast<long>(left * 1000.0);
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // straight to the checked address, never a proxy
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, openCheckedSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &pinned);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(vcard::kPhotoMaxBytes));
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Tesmora/" TESMORA_VERSION);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK || body.tooLarge) return Step::Failed;
    if (status >= 300 && status <= 399) {
        char* location = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        if (!location) return Step::Failed;
        next = location;
        return Step::Redirect;
    }
    if (status < 200 || status > 299) return Step::Failed;
    return Step::Done;
}

}  // namespace

void VCardReader::setPhotoFetcher(PhotoFetcher fetcher) {
    std::lock_guard lock(fetcherMutex());
    installedFetcher() = std::move(fetcher);
}

namespace vcard {

bool isWebAddress(const std::string& address) {
    return platform::hasPrefixIgnoreCase(address, "http://") || platform::hasPrefixIgnoreCase(address, "https://");
}

bool isPublicAddress(const std::string& numericAddress) {
    in_addr v4{};
    if (inet_pton(AF_INET, numericAddress.c_str(), &v4) == 1) return allowed4(ntohl(v4.s_addr));
    in6_addr v6{};
    if (inet_pton(AF_INET6, numericAddress.c_str(), &v6) == 1) return allowed6(v6);
    return false;
}

void allowLoopbackPhotosForTesting(bool allow) {
    loopbackAllowed = allow;
}

std::optional<std::vector<uint8_t>> fetchPhoto(const std::string& address) {
    if (!isWebAddress(address)) return std::nullopt;
    VCardReader::PhotoFetcher fetcher;
    {
        std::lock_guard lock(fetcherMutex());
        fetcher = installedFetcher();
    }
    if (fetcher) return fetcher(address, kPhotoTimeoutSeconds);
    return httpPhotoFetch(address, kPhotoTimeoutSeconds);
}

std::optional<std::vector<uint8_t>> httpPhotoFetch(const std::string& address, double timeoutSeconds) {
    if (!isWebAddress(address)) return std::nullopt;
    static std::once_flag curlInit;
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    // One time limit for the download, redirects included.
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    std::string current = address;
    for (int hop = 0; hop <= kPhotoMaxRedirects; ++hop) {
        if (secondsLeft(deadline) <= 0.001) return std::nullopt;
        Body body;
        std::string next;
        switch (fetchOnce(current, deadline, body, next)) {
        case Step::Done: return std::move(body.bytes);
        case Step::Failed: return std::nullopt;
        case Step::Redirect:
            if (!isWebAddress(next)) return std::nullopt;  // redirects to http(s) only
            current = next;
            break;
        }
    }
    return std::nullopt;
}

}  // namespace vcard

}  // namespace tesmora
