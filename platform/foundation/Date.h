#pragma once
// Dates: seconds since 1970 as double; formatting and parsing through ICU.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Wall-clock seconds since 1970 (the run loop's virtual clock when that is on and dates follow it).
double nowSeconds();

// ICU pattern ("yyyy-MM-dd HH:mm"), en_US_POSIX locale; timeZone "" = the process's zone.
std::string formatDate(double seconds, std::string_view pattern, std::string_view timeZone = "UTC");
// A format made once for many dates (the thousands of lines of an export): as formatDate.
class DateFormatter {
public:
    explicit DateFormatter(std::string_view pattern, std::string_view timeZone = "UTC");
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;
    std::string format(double seconds) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Whole text must match the pattern (strict); nullopt otherwise.
std::optional<double> parseDate(std::string_view text, std::string_view pattern, std::string_view timeZone = "UTC");

// The zone the host reports (TZ, else the system's) as an ICU zone name, "UTC" when it reports
// none. Unlike the "" of the functions here, which is the process's zone as first seen, it
// follows the zone changed through setHostTimeZone while the process runs.
std::string hostTimeZone();
// Changes the device's zone (TZ) while the process runs: the application, its tests and tools
// change it only through here, which lets hostTimeZone keep its answer until the next change
// instead of reading the environment each time. A TZ set in the environment by other means
// after the first hostTimeZone() is not seen.
void setHostTimeZone(const std::string& zone);
// How many times the zone was changed through setHostTimeZone: what a caller keeps for the
// host's zone holds while this count stays the same.
uint64_t hostTimeZoneChanges();

enum class DateStyle { None, Short, Medium, Long, Full };
// The platform's styled forms in the en_US locale ("Dec 14, 2026", "6:05 PM").
std::string formatDateStyle(double seconds, DateStyle dateStyle, DateStyle timeStyle, std::string_view timeZone = "");

}  // namespace platform
