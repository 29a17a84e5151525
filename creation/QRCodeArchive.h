#pragma once
// The zip archive of a generated code that goes to the cloud storage: the PNG picture and the SVG
// text, each deflated at level 9, written into a folder of its own (created for this archive
// alone, readable only by the user) under the temporary folder. The folder and the archive are
// removed when the last holder lets the archive go (after the upload, or when it cannot start).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Expected.h"
#include "platform/services/UploadArchive.h"

namespace tesmora {

class QRCodeArchive {
public:
    // The archive's base name for a stamp: "qrcode-<stamp>." (entries add "png" and "svg", the
    // archive "zip"). Within one run of the program a stamp that was used before gets "-2", "-3" ...
    // so that two archives made in the same second never share a name.
    static std::string uniqueBaseName(const std::string& stamp);

    // Writes the archive "<base>zip" with the entries "<base>png" (when png is given) and
    // "<base>svg" (when svg is given), in that order. Fails when both are missing or the folder
    // or the archive cannot be written; nothing is left behind then.
    static platform::Expected<std::shared_ptr<QRCodeArchive>> write(const std::string& baseName,
                                                                    const std::optional<std::vector<uint8_t>>& png,
                                                                    const std::optional<std::string>& svg,
                                                                    const std::filesystem::path& temporaryDir);

    // "qrcode-<stamp>.zip"
    const std::string& fileName() const { return archive_->fileName(); }
    const std::filesystem::path& path() const { return archive_->path(); }
    const std::vector<std::string>& entryNames() const { return archive_->entryNames(); }

private:
    explicit QRCodeArchive(std::shared_ptr<platform::services::UploadArchive> archive) : archive_(std::move(archive)) {}
    std::shared_ptr<platform::services::UploadArchive> archive_;
};

}  // namespace tesmora
