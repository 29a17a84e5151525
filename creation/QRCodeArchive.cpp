/*
 * Names and writes the zip archive of a generated code. uniqueBaseName gives a base name that is
 * unique within the run. write packs the PNG and SVG under that name through the upload archive
 * service, and wraps the result through the private constructor.
 */
#include "creation/QRCodeArchive.h"

#include <map>
#include <mutex>

namespace tesmora {

namespace fs = std::filesystem;

std::string QRCodeArchive::uniqueBaseName(const std::string& stamp) {
    static std::mutex mutex;
    static std::map<std::string, int> used;
    std::lock_guard lock(mutex);
    // The count per stamp is kept under a lock, so concurrent callers each get a distinct number.
    // The second call with "x" gives "qrcode-x-2.".
    const int n = ++used[stamp];
    return n == 1 ? "qrcode-" + stamp + "." : "qrcode-" + stamp + "-" + std::to_string(n) + ".";
}

platform::Expected<std::shared_ptr<QRCodeArchive>> QRCodeArchive::write(const std::string& baseName,
                                                                        const std::optional<std::vector<uint8_t>>& png,
                                                                        const std::optional<std::string>& svg,
                                                                        const fs::path& temporaryDir) {
    if (!png && !svg) return platform::unexpected(platform::Error::Kind::Invalid, "nothing to pack");
    std::vector<platform::services::UploadArchive::Entry> entries;
    if (png)
        entries.push_back(
            {baseName + "png", std::string_view(reinterpret_cast<const char*>(png->data()), png->size())});
    if (svg) entries.push_back({baseName + "svg", *svg});
    auto archive = platform::services::UploadArchive::write("qrcode-upload", baseName + "zip", entries, temporaryDir);
    if (!archive) return archive.error();
    return std::shared_ptr<QRCodeArchive>(new QRCodeArchive(std::move(*archive)));
}

}  // namespace tesmora
