#pragma once
// The download of a contact card's photo given by address.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesmora::vcard {

inline constexpr double kPhotoTimeoutSeconds = 5.0;
inline constexpr std::size_t kPhotoMaxBytes = 5 * 1024 * 1024;

// The photo's bytes through the installed fetcher (VCardReader::setPhotoFetcher), by default
// httpPhotoFetch with the 5-second limit. Nothing for an address that is not http or https.
std::optional<std::vector<uint8_t>> fetchPhoto(const std::string& address);

// Fetches an http or https address synchronously: follows redirects to http(s) only, gives the
// body of a 2xx answer of at most kPhotoMaxBytes, nothing for any other answer, a larger body, a
// failure or when the time limit passes. Any other scheme is never read.
std::optional<std::vector<uint8_t>> httpPhotoFetch(const std::string& address, double timeoutSeconds);

// True for an address whose scheme is http or https (in any letter case).
bool isWebAddress(const std::string& address);

}  // namespace tesmora::vcard
