#pragma once
// A zip archive made to be uploaded: written into a folder of its own (mode 0700, under a fresh
// name) inside a temporary folder, so nobody else can see or replace it and two archives never
// write into each other's folder. The folder goes when the last holder lets the archive go.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Expected.h"

namespace platform::services {

class UploadArchive {
public:
    struct Entry {
        std::string name;
        std::string_view bytes;
    };

    // Writes `fileName` with the entries, in their order, into a new folder "<folderPrefix>-<pid>-XXXXXX"
    // under temporaryDir (made when missing). Fails for a file name with a "/" or none, and when
    // the folder or the archive cannot be written; nothing is left behind then.
    static Expected<std::shared_ptr<UploadArchive>> write(const std::string& folderPrefix, const std::string& fileName,
                                                          const std::vector<Entry>& entries,
                                                          const std::filesystem::path& temporaryDir);
    ~UploadArchive();
    UploadArchive(const UploadArchive&) = delete;
    UploadArchive& operator=(const UploadArchive&) = delete;

    const std::string& fileName() const { return fileName_; }
    const std::filesystem::path& path() const { return path_; }
    const std::vector<std::string>& entryNames() const { return entryNames_; }

private:
    UploadArchive(std::filesystem::path folder, std::string fileName, std::vector<std::string> entryNames);
    std::filesystem::path folder_;
    std::string fileName_;
    std::filesystem::path path_;
    std::vector<std::string> entryNames_;
};

}  // namespace platform::services
