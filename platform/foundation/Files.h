#pragma once
// Whole-file reading and atomic writing (temporary file in the same folder, then rename).
#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::optional<std::string> readFile(const std::filesystem::path& path);
// Writes the bytes to a temporary file beside path with the given mode, flushes it and renames it
// over path; the old content stays whole when anything fails.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);

}  // namespace platform
