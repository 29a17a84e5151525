#include "platform/net/Http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/foundation/RunLoop.h"

namespace platform::net {

namespace {

std::atomic<int> gActive{0};
std::atomic<int> gActiveBackground{0};
std::atomic<bool> gAllowLoopback{false};
std::atomic<bool> gRefuseThreads{false};
std::atomic<int> gReach{-1};  // a NetworkReach; -1 until first asked

NetworkReach reachFromEnvironment() {
    const char* v = std::getenv("TESMORA_NETWORK");
    return v && std::string(v) == "loopback" ? NetworkReach::LoopbackOnly : NetworkReach::Any;
}

std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The host of an address as written ("" when it has none), lower-cased; IPv6 in brackets.
std::string hostOf(const std::string& url) {
    const std::size_t sep = url.find("://");
    if (sep == std::string::npos) return "";
    std::size_t start = sep + 3;
    std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        return close == std::string::npos ? "" : lowerCase(authority.substr(0, close + 1));
    }
    return lowerCase(authority.substr(0, authority.find(':')));
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    int parts = 0;
    std::size_t start = 0;
    std::string first;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::string part = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        if (std::stoi(part) > 255) return false;
        if (parts++ == 0) first = part;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts == 4 && first == "127";
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return false;
}

// Loopback, private (10/8, 172.16/12, 192.168/16, 100.64/10, fc00::/7), link-local, multicast,
// unspecified and other reserved addresses; IPv4-mapped IPv6 addresses are judged as IPv4.
bool isNonPublic(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        const uint32_t top = a >> 24;
        if (top == 0 || top == 10 || top == 127 || top >= 224)
            return true;                                    // this host, private, loopback,
                                                            // multicast, reserved
        if ((a & 0xFFF00000u) == 0xAC100000u) return true;  // 172.16/12
        if ((a & 0xFFFF0000u) == 0xC0A80000u) return true;  // 192.168/16
        if ((a & 0xFFFF0000u) == 0xA9FE0000u) return true;  // 169.254/16 link-local
        if ((a & 0xFFC00000u) == 0x64400000u) return true;  // 100.64/10 shared
        return false;
    }
    if (address->sa_family == AF_INET6) {
        const in6_addr& in6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&in6)) {
            sockaddr_in v4{};
            v4.sin_family = AF_INET;
            std::memcpy(&v4.sin_addr, in6.s6_addr + 12, 4);
            return isNonPublic(reinterpret_cast<const sockaddr*>(&v4));
        }
        if (IN6_IS_ADDR_UNSPECIFIED(&in6) || IN6_IS_ADDR_LOOPBACK(&in6) || IN6_IS_ADDR_LINKLOCAL(&in6) ||
            IN6_IS_ADDR_SITELOCAL(&in6) || IN6_IS_ADDR_MULTICAST(&in6))
            return true;
        if ((in6.s6_addr[0] & 0xFE) == 0xFC) return true;  // unique local fc00::/7
        return false;
    }
    return true;  // any other family
}

// Which addresses a request may connect to.
struct SocketRule {
    bool publicOnly = false;
    bool loopbackOnly = false;
};

// Opens the socket only for an address the request may reach (checked after every resolution,
// so a redirection or a name that resolves to a private address is refused too).
curl_socket_t openCheckedSocket(void* clientp, curlsocktype purpose, curl_sockaddr* address) {
    const auto* rule = static_cast<const SocketRule*>(clientp);
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
    const auto* sa = reinterpret_cast<const sockaddr*>(&address->addr);
    if (rule->loopbackOnly && !isLoopback(sa)) return CURL_SOCKET_BAD;
    if (rule->publicOnly && isNonPublic(sa) && !(gAllowLoopback && isLoopback(sa))) return CURL_SOCKET_BAD;
    return socket(address->family, address->socktype, address->protocol);
}

struct Exchange {
    const Request* request = nullptr;
    Response response;
    bool tooLarge = false;
    const Progress* progress = nullptr;
    const std::atomic<bool>* cancelled = nullptr;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const size_t n = size * count;
    const size_t limit = x->request->maxBodyBytes;
    if (limit && x->response.body.size() + n > limit) {
        x->tooLarge = true;
        return 0;  // curl stops with a write error
    }
    x->response.body.append(data, n);
    return n;
}

size_t writeHeader(char* data, size_t size, size_t count, void* user) {
    auto* x = static_cast<Exchange*>(user);
    const size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        x->response.headers.clear();  // a new answer (after a redirection or a 100 Continue)
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        value = first == std::string::npos ? "" : value.substr(first);
        x->response.headers.emplace_back(line.substr(0, colon), value);
    }
    return n;
}

int onProgress(void* user, curl_off_t receiveTotal, curl_off_t received, curl_off_t sendTotal, curl_off_t sent) {
    auto* x = static_cast<Exchange*>(user);
    if (x->cancelled && x->cancelled->load()) return 1;  // aborts the transfer
    if (x->progress && *x->progress)
        (*x->progress)(static_cast<size_t>(sent), static_cast<size_t>(sendTotal), static_cast<size_t>(received),
                       static_cast<size_t>(receiveTotal));
    return 0;
}

// The library's limit for a positive time-out: whole milliseconds, rounded up, for the library
// reads 0 as no limit at all; at most about 24 days.
long timeoutMilliseconds(double timeoutSeconds) {
    constexpr double kLongest = 2147483647;
    const double ms = std::ceil(timeoutSeconds * 1000);
    return ms >= kLongest ? static_cast<long>(kLongest) : static_cast<long>(ms);
}

Expected<Response> perform(const Request& request, double timeoutSeconds, const Progress* progress,
                           const std::atomic<bool>* cancelled) {
    initCurlOnce();
    const std::string scheme = request.url.substr(0, request.url.find(':'));
    if (!equalsIgnoringCase(scheme, "http") && !equalsIgnoringCase(scheme, "https"))
        return unexpected(Error::Kind::Invalid, "only http and https addresses can be fetched");
    if (request.url.find('\0') != std::string::npos || request.method.empty())
        return unexpected(Error::Kind::Invalid, "the request is not well formed");
    if (!Http::mayReach(request.url)) return unexpected(Error::Kind::Network, "the network is out of reach");
    // No time left: the request would already be late.
    if (!(timeoutSeconds > 0)) return unexpected(Error::Kind::Timeout, "the request timed out");

    CURL* curl = curl_easy_init();
    if (!curl) return unexpected(Error::Kind::Failed, "cannot start a transfer");
    Exchange x;
    x.request = &request;
    x.progress = progress;
    x.cancelled = cancelled;

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) {
        // A header written on one line: line ends inside a value cannot start another header.
        std::string line = name + ": " + value;
        std::replace(line.begin(), line.end(), '\r', ' ');
        std::replace(line.begin(), line.end(), '\n', ' ');
        headers = curl_slist_append(headers, line.c_str());
    }

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMilliseconds(timeoutSeconds));
#if LIBCURL_VERSION_NUM >= 0x075700
    // A name lookup that no name server answers is left to end on its own when the time is up:
    // the library would otherwise wait for it (tens of seconds), however short the limit.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
#endif
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, writeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &x);
    SocketRule rule{request.publicAddressesOnly, Http::networkReach() == NetworkReach::LoopbackOnly};
    if (rule.publicOnly || rule.loopbackOnly) {
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openCheckedSocket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &rule);
    }
    if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective) x.response.effectiveUrl = effective;
    const std::string message = curl_easy_strerror(rc);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (x.tooLarge) return unexpected(Error::Kind::TooLarge, "the answer is larger than allowed");
    switch (rc) {
    case CURLE_OK: break;
    case CURLE_OPERATION_TIMEDOUT: return unexpected(Error::Kind::Timeout, "the request timed out");
    case CURLE_ABORTED_BY_CALLBACK: return unexpected(Error::Kind::Cancelled, "the request was cancelled");
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return unexpected(Error::Kind::Invalid, message);
    case CURLE_TOO_MANY_REDIRECTS: return unexpected(Error::Kind::Network, "too many redirections");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return unexpected(Error::Kind::Network, std::string(kSecureConnectionFailed) + ": " + message);
    default: return unexpected(Error::Kind::Network, message);
    }
    x.response.status = static_cast<int>(status);
    return std::move(x.response);
}

}  // namespace

std::optional<std::string> Response::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name)) return value;
    return std::nullopt;
}

namespace {

// The threads of the transfers started. The program may end while one still runs (nothing waits
// for a transfer its screen no longer wants); a thread left inside the network library while the
// process takes its libraries down would crash the exit. So at exit every running transfer is
// cancelled (the library stops it at its next progress call) and its thread is awaited for a
// short while; one that does not end by then is left as before.
class TransferThreads {
public:
    static TransferThreads& shared() {
        // The main run loop, which the threads post to, is made first so that it outlives them.
        RunLoop::main();
        static TransferThreads threads;
        return threads;
    }

    // Runs body on a thread of its own; the error when no thread could be started (the system has
    // none left to give), and then nothing of the transfer is kept.
    std::optional<Error> run(std::shared_ptr<Transfer> transfer, std::function<void()> body) {
        std::lock_guard lock(state_->mutex);
        state_->reapEndedLocked();
        const std::uint64_t id = state_->nextId++;
        const auto entry = state_->entries.emplace(id, State::Entry{std::move(transfer), {}, false}).first;
        try {
            if (gRefuseThreads)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            // The thread holds the state itself: one still running after the exit's wait finds it
            // whole. It finds its entry there: the entry is made before the lock is let go.
            entry->second.thread = std::thread([state = state_, id, body = std::move(body)]() mutable {
                body();
                body = nullptr;  // what the transfer held goes now, while the thread is still awaited
                std::lock_guard ended(state->mutex);
                state->entries[id].ended = true;
                state->endedChanged.notify_all();
            });
        } catch (const std::system_error& e) {
            state_->entries.erase(entry);
            return Error(Error::Kind::Failed, std::string("cannot start a transfer: ") + e.what());
        }
        return std::nullopt;
    }

    ~TransferThreads() {
        std::unique_lock lock(state_->mutex);
        auto& entries = state_->entries;
        for (auto& [id, entry] : entries)
            if (!entry.ended) entry.transfer->cancel();
        state_->endedChanged.wait_for(lock, kExitWait, [&entries] {
            return std::all_of(entries.begin(), entries.end(), [](const auto& e) { return e.second.ended; });
        });
        for (auto& [id, entry] : entries) {
            if (!entry.thread.joinable()) continue;
            if (entry.ended)
                entry.thread.join();
            else
                entry.thread.detach();
        }
    }

private:
    struct State {
        struct Entry {
            std::shared_ptr<Transfer> transfer;
            std::thread thread;
            bool ended = false;
        };
        // A thread that marked its end has let go of the lock and only returns: joined at once.
        void reapEndedLocked() {
            for (auto it = entries.begin(); it != entries.end();) {
                if (!it->second.ended) {
                    ++it;
                    continue;
                }
                it->second.thread.join();
                it = entries.erase(it);
            }
        }
        std::mutex mutex;
        std::condition_variable endedChanged;
        std::map<std::uint64_t, Entry> entries;
        std::uint64_t nextId = 0;
    };
    static constexpr std::chrono::seconds kExitWait{3};

    TransferThreads() = default;

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

Expected<Response> Http::send(const Request& request, double timeoutSeconds, const Progress& progress) {
    ++gActive;
    auto result = perform(request, timeoutSeconds, progress ? &progress : nullptr, nullptr);
    --gActive;
    return result;
}

std::shared_ptr<Transfer> Http::start(Request request, double timeoutSeconds,
                                      std::function<void(Expected<Response>)> done, Progress progress) {
    // The network library is set up here, on the caller's thread, before the threads' keeper
    // exists: what the library's set-up leaves to run at exit then runs after the keeper has
    // ended the threads (exit runs its handlers in the reverse order of their registration).
    initCurlOnce();
    auto& threads = TransferThreads::shared();
    auto transfer = std::make_shared<Transfer>();
    const bool background = request.background;
    const auto count = [background](int step) {
        gActive += step;
        if (background) gActiveBackground += step;
    };
    count(1);
    // Shared with the thread, which may never start: the result reaches it either way.
    auto finished = std::make_shared<std::function<void(Expected<Response>)>>(std::move(done));
    // Progress reaches the main loop as posted blocks that check the transfer is still wanted.
    Progress relay;
    if (progress) {
        relay = [transfer, progress](size_t s, size_t st, size_t r, size_t rt) {
            RunLoop::main().post([transfer, progress, s, st, r, rt] {
                if (!transfer->isCancelled()) progress(s, st, r, rt);
            });
        };
    }
    auto failed = threads.run(transfer, [transfer, request = std::move(request), timeoutSeconds, finished,
                                         relay = std::move(relay), count]() mutable {
        auto result = perform(request, timeoutSeconds, relay ? &relay : nullptr, &transfer->cancelled_);
        RunLoop::main().post([transfer, finished = std::move(finished), result = std::move(result), count]() mutable {
            transfer->finished_ = true;
            count(-1);
            if (!transfer->isCancelled() && *finished) (*finished)(std::move(result));
        });
    });
    if (failed) {
        // Ended before it began: no longer counted, and its failure reported as any other, on the
        // main loop (never inside this call).
        transfer->finished_ = true;
        count(-1);
        RunLoop::main().post([transfer, finished = std::move(finished), error = std::move(*failed)]() mutable {
            if (!transfer->isCancelled() && *finished) (*finished)(unexpected(std::move(error)));
        });
    }
    return transfer;
}

int Http::activeTransfers() {
    return gActive.load();
}

int Http::activeForegroundTransfers() {
    return gActive.load() - gActiveBackground.load();
}

int Http::activeBackgroundTransfers() {
    return gActiveBackground.load();
}

void Http::allowLoopbackForTesting(bool allow) {
    gAllowLoopback = allow;
}

void Http::refuseThreadsForTesting(bool refuse) {
    gRefuseThreads = refuse;
}

void Http::setNetworkReach(NetworkReach reach) {
    gReach = static_cast<int>(reach);
}

NetworkReach Http::networkReach() {
    int r = gReach.load();
    if (r < 0) {
        r = static_cast<int>(reachFromEnvironment());
        gReach = r;
    }
    return static_cast<NetworkReach>(r);
}

bool Http::mayReach(const std::string& url) {
    const std::string scheme = lowerCase(url.substr(0, url.find(':')));
    if (scheme != "http" && scheme != "https") return false;
    return networkReach() == NetworkReach::Any || isLoopbackHost(hostOf(url));
}

std::optional<std::string> Http::resolveReference(const std::string& base, const std::string& reference) {
    CURLU* url = curl_url();
    if (!url) return std::nullopt;
    std::optional<std::string> out;
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, reference.c_str(), 0) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
            out = text;
            curl_free(text);
        }
    }
    curl_url_cleanup(url);
    return out;
}

}  // namespace platform::net
