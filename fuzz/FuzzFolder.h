#pragma once
// The folder a fuzz target keeps its files in: a fresh one in the temporary folder (TMPDIR, else
// /tmp), so that a replay of the seed inputs can give every run a folder of its own and remove it.
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path makeFuzzFolder(const std::string& name) {
    std::string folder = (std::filesystem::temp_directory_path() / ("tesmora-fuzz-" + name + "-XXXXXX")).string();
    if (!mkdtemp(folder.data())) std::abort();
    return folder;
}
