#include "creation/QRCodeArchive.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <map>
#include <mutex>

#include "platform/foundation/Date.h"
#include "platform/foundation/Log.h"

namespace tesmora {

namespace fs = std::filesystem;

namespace {

struct ZipCloser {
    void operator()(void* zip) const {
        if (zip) zipClose(static_cast<zipFile>(zip), nullptr);
    }
};

bool addEntry(zipFile zip, const std::string& name, const void* data, size_t size) {
    zip_fileinfo info{};
    const double now = platform::nowSeconds();
    const std::string stamp = platform::formatDate(now, "yyyy MM dd HH mm ss", "");
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (std::sscanf(stamp.c_str(), "%d %d %d %d %d %d", &year, &month, &day, &hour, &minute, &second) == 6) {
        info.tmz_date.tm_year = static_cast<uInt>(year);
        info.tmz_date.tm_mon = static_cast<uInt>(month - 1);
        info.tmz_date.tm_mday = static_cast<uInt>(day);
        info.tmz_date.tm_hour = static_cast<uInt>(hour);
        info.tmz_date.tm_min = static_cast<uInt>(minute);
        info.tmz_date.tm_sec = static_cast<uInt>(second);
    }
    if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9) != ZIP_OK)
        return false;
    bool ok = true;
    const auto* bytes = static_cast<const char*>(data);
    while (ok && size > 0) {
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(size, 1u << 20));
        ok = zipWriteInFileInZip(zip, bytes, chunk) == ZIP_OK;
        bytes += chunk;
        size -= chunk;
    }
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

}  // namespace

std::string QRCodeArchive::uniqueBaseName(const std::string& stamp) {
    static std::mutex mutex;
    static std::map<std::string, int> used;
    std::lock_guard lock(mutex);
    const int n = ++used[stamp];
    return n == 1 ? "qrcode-" + stamp + "." : "qrcode-" + stamp + "-" + std::to_string(n) + ".";
}

platform::Expected<std::shared_ptr<QRCodeArchive>> QRCodeArchive::write(const std::string& baseName,
                                                                        const std::optional<std::vector<uint8_t>>& png,
                                                                        const std::optional<std::string>& svg,
                                                                        const fs::path& temporaryDir) {
    using platform::Error;
    if (!png && !svg) return platform::unexpected(Error::Kind::Invalid, "nothing to pack");
    std::error_code ec;
    fs::create_directories(temporaryDir, ec);
    // A folder of its own, made with mode 0700: nobody else can see or replace the archive.
    std::string folderTemplate = (temporaryDir / "qrcode-upload-XXXXXX").string();
    if (!mkdtemp(folderTemplate.data()))
        return platform::unexpected(Error::Kind::Io, "cannot make a folder under " + temporaryDir.string());
    const fs::path folder = folderTemplate;
    const std::string fileName = baseName + "zip";
    const fs::path path = folder / fileName;
    auto fail = [&](const std::string& message) {
        fs::remove_all(folder, ec);
        return platform::unexpected(Error::Kind::Io, message);
    };

    std::vector<std::string> entries;
    {
        std::unique_ptr<void, ZipCloser> zip(zipOpen(path.string().c_str(), APPEND_STATUS_CREATE));
        if (!zip) return fail("cannot create " + fileName);
        if (png) {
            entries.push_back(baseName + "png");
            if (!addEntry(static_cast<zipFile>(zip.get()), entries.back(), png->data(), png->size()))
                return fail("cannot write " + entries.back());
        }
        if (svg) {
            entries.push_back(baseName + "svg");
            if (!addEntry(static_cast<zipFile>(zip.get()), entries.back(), svg->data(), svg->size()))
                return fail("cannot write " + entries.back());
        }
        if (zipClose(static_cast<zipFile>(zip.release()), nullptr) != ZIP_OK) return fail("cannot finish " + fileName);
    }
    return std::shared_ptr<QRCodeArchive>(new QRCodeArchive(folder, fileName, std::move(entries)));
}

QRCodeArchive::QRCodeArchive(fs::path folder, std::string fileName, std::vector<std::string> entries)
    : folder_(std::move(folder)),
      fileName_(std::move(fileName)),
      path_(folder_ / fileName_),
      entries_(std::move(entries)) {}

QRCodeArchive::~QRCodeArchive() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
    if (ec) platform::log("generator: cannot remove the archive folder: " + ec.message());
}

}  // namespace tesmora
