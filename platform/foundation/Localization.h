#pragma once
// Localised text: tables keyed by the English wording in the ".strings" format, and the
// platform's printf-like formatter.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/foundation/Expected.h"

namespace platform {

// One argument of formatString: a string, an integer or a real number.
struct FormatArg {
    std::variant<std::string, long long, double> value;
    FormatArg(const char* s) : value(std::string(s ? s : "")) {}
    FormatArg(std::string s) : value(std::move(s)) {}
    FormatArg(std::string_view s) : value(std::string(s)) {}
    template <typename T>
    requires(std::is_integral_v<T>) FormatArg(T i) : value(static_cast<long long>(i)) {}
    FormatArg(double d) : value(d) {}
    FormatArg(float f) : value(static_cast<double>(f)) {}
};

// %@ %i %d %u %ld %lu %lld %x %f %.2lf %e %g %c %%, with flags, width, precision and "%1$@"
// positions. A missing argument gives nothing; an unknown conversion is kept as written.
std::string formatString(std::string_view format, const std::vector<FormatArg>& args = {});

// Reads ".strings" text ("key" = "value"; with /* */ and // comments, \" \\ \n \t \Uxxxx
// escapes; UTF-8 or UTF-16 with a byte-order mark). nullopt when malformed.
std::optional<std::map<std::string, std::string>> parseStringsTable(std::string_view text);

class Localization {
public:
    // Loads resourcesDir()/en.lproj/Localizable.strings on first use when present (see
    // loadResourceTable).
    static Localization& shared() {
        static Localization l;
        return l;
    }
    std::string localized(std::string_view key);
    // Adds the entries of a ".strings" file; the error of one that cannot be read or is malformed.
    Expected<void> loadTable(const std::filesystem::path& path);
    // Loads the resource table now, as the first lookup does, once until clear(): a missing
    // table is no error (lookups answer the English wording); the error of one that cannot be
    // read or is malformed, at every call (the first lookup only logs it).
    Expected<void> loadResourceTable();
    void setString(const std::string& key, const std::string& value);
    // Forgets every entry; the next lookup loads the resource table again.
    void clear();
    // Changes whenever an answer of localized() may change (a table loaded, a string set, the
    // entries forgotten): what was looked up at an earlier value may be kept while it stays.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

private:
    std::mutex mutex_;
    std::atomic<std::uint64_t> generation_{0};
    bool loaded_ = false;
    std::optional<Error> loadError_;  // of the resource table
    // Looked up by the English wording without making a string of it.
    struct WordingHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::string, WordingHash, std::equal_to<>> table_;
};

// The localised text of the English wording, or the wording itself.
std::string L(std::string_view english);

}  // namespace platform
