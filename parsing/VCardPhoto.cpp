// The download of a contact card's photo given by address, through libcurl.
#include "parsing/VCardPhoto.h"

#include <curl/curl.h>

#include <mutex>

#include "parsing/VCardReader.h"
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

}  // namespace

void VCardReader::setPhotoFetcher(PhotoFetcher fetcher) {
    std::lock_guard lock(fetcherMutex());
    installedFetcher() = std::move(fetcher);
}

namespace vcard {

bool isWebAddress(const std::string& address) {
    return platform::hasPrefixIgnoreCase(address, "http://") || platform::hasPrefixIgnoreCase(address, "https://");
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

    CURL* curl = curl_easy_init();
    if (!curl) return std::nullopt;
    Body body;
    const long timeoutMs = static_cast<long>(timeoutSeconds * 1000.0);
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kPhotoMaxBytes));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tesmora/" TESMORA_VERSION);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK || body.tooLarge) return std::nullopt;
    if (status < 200 || status > 299) return std::nullopt;
    return std::move(body.bytes);
}

}  // namespace vcard

}  // namespace tesmora
