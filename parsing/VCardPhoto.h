#pragma once
// The download of a contact card's photo given by address.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesmora::vcard {

inline constexpr double kPhotoTimeoutSeconds = 5.0;
inline constexpr std::size_t kPhotoMaxBytes = 5 * 1024 * 1024;
inline constexpr int kPhotoMaxRedirects = 5;

// The photo's bytes through the installed fetcher (VCardReader::setPhotoFetcher), by default
// httpPhotoFetch with the 5-second limit. Nothing for an address that is not http or https.
std::optional<std::vector<uint8_t>> fetchPhoto(const std::string& address);

// Fetches an http or https address synchronously: gives the body of a 2xx answer of at most
// kPhotoMaxBytes, nothing for any other answer, a larger body, a failure or when the time limit
// passes. Any other scheme is never read.
//
// A card's address must not reach this machine or its private network: the host's name is
// resolved here and the download connects only to an address that was checked, never to a
// loopback, private, shared, link-local, multicast, broadcast or unspecified one (IPv4 and IPv6,
// IPv4 inside IPv6 included). Redirects (at most kPhotoMaxRedirects, to http or https only) are
// followed one by one with the same check for each.
std::optional<std::vector<uint8_t>> httpPhotoFetch(const std::string& address, double timeoutSeconds);

// True for an address whose scheme is http or https (in any letter case).
bool isWebAddress(const std::string& address);

// Whether a numeric address (IPv4 dotted or IPv6) may be reached by a photo download: false for
// the ranges above and for text that is no numeric address.
bool isPublicAddress(const std::string& numericAddress);

// For tests only: lets downloads reach loopback addresses (the fake servers of the tests).
// Private and every other refused range stay refused.
void allowLoopbackPhotosForTesting(bool allow);

}  // namespace tesmora::vcard
