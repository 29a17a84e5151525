#pragma once
// Helpers shared by the address book and the event store: reading and atomically writing the
// JSON file of a store, and the default data folder.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"

namespace platform::people::storefile {

// The documents folder of the data folder (made when a store is written).
std::filesystem::path defaultFolder();

enum class ReadStatus { Missing, Ok, Unreadable };
// Reads and parses the file; Missing when it does not exist.
ReadStatus read(const std::filesystem::path& file, platform::Json& out);

// Writes the JSON to a temporary file beside the target and renames it over the target, so that
// a failed write never leaves a half-written file. When keepAsideUnreadable is set, an existing
// file is first renamed to "<name>.unreadable" (a file that could not be read is not lost).
bool write(const std::filesystem::path& file, const platform::Json& json, bool keepAsideUnreadable, std::string* error);

// Optional texts and numbers in JSON: absent keys stay absent.
inline void putOptional(platform::Json& j, const char* key, const std::optional<std::string>& v) {
    if (v) j[key] = *v;
}
inline void putOptional(platform::Json& j, const char* key, const std::optional<double>& v) {
    if (v) j[key] = *v;
}
inline void getOptional(const platform::Json& j, const char* key, std::optional<std::string>& v) {
    auto it = j.find(key);
    if (it != j.end() && it->is_string()) v = it->get<std::string>();
}
inline void getOptional(const platform::Json& j, const char* key, std::optional<double>& v) {
    auto it = j.find(key);
    if (it != j.end() && it->is_number()) v = it->get<double>();
}
inline std::string getString(const platform::Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace platform::people::storefile
