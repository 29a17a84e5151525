/*
 * Writes a zip archive of in-memory entries into a new per-run folder under a temporary directory
 * and returns a shared handle that owns that folder. write() makes the folder, opens the archive
 * with minizip, deflates each entry through addEntry, closes the archive and only then hands the
 * folder to an UploadArchive. A failure at any step removes the folder before the error is
 * returned. The destructor deletes the folder, so the file lives exactly as long as the last
 * shared_ptr to it.
 */
#include "platform/services/UploadArchive.h"

#include <stdlib.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "platform/foundation/Date.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"

namespace platform::services {

namespace fs = std::filesystem;

namespace {

// unique_ptr deleter so that an early return from write closes the still-open archive handle.
struct ZipCloser {
    void operator()(void* zip) const {
        if (zip) zipClose(static_cast<zipFile>(zip), nullptr);
    }
};

// Adds one entry deflated at level 9, dated with the current time as formatDate prints it; when
// fewer than six fields parse, the date keeps the zero values from the value-initialized
// zip_fileinfo.
bool addEntry(zipFile zip, const std::string& name, std::string_view data) {
    zip_fileinfo info{};
    const std::string stamp = formatDate(nowSeconds(), "yyyy MM dd HH mm ss", "");
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (std::sscanf(stamp.c_str(), "%d %d %d %d %d %d", &year, &month, &day, &hour, &minute, &second) == 6) {
        info.tmz_date.tm_year = static_cast<uInt>(year);
        info.tmz_date.tm_mon = static_cast<uInt>(month - 1);
        // minizip's tm_mon counts from 0, so a stamp month of 3 is stored as 2.
        info.tmz_date.tm_mday = static_cast<uInt>(day);
        info.tmz_date.tm_hour = static_cast<uInt>(hour);
        info.tmz_date.tm_min = static_cast<uInt>(minute);
        info.tmz_date.tm_sec = static_cast<uInt>(second);
    }
    // Large entries get the 64-bit fields.
    const int zip64 = data.size() >= 0xFFFFFFFFu ? 1 : 0;
    if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, zip64) !=
        ZIP_OK)
        return false;
    bool ok = true;
    const char* bytes = data.data();
    std::size_t size = data.size();
    // Writes at most 1 MiB (1 << 20 bytes) per call because the write length is an unsigned int; a
    // 2.5 MiB entry goes as 1 MiB, 1 MiB, then 0.5 MiB. Empty data skips the loop and yields an
    // empty entry.
    while (ok && size > 0) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 20));
        ok = zipWriteInFileInZip(zip, bytes, chunk) == ZIP_OK;
        bytes += chunk;
        size -= chunk;
    }
    // The entry is closed even after a failed write, since zipCloseFileInZip runs before ok is
    // tested; the result is false if either step failed.
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

}  // namespace

Expected<std::shared_ptr<UploadArchive>> UploadArchive::write(const std::string& folderPrefix,
                                                              const std::string& fileName,
                                                              const std::vector<Entry>& entries,
                                                              const fs::path& temporaryDir) {
    // An empty name or one containing '/' would not name a file directly inside the new folder.
    if (fileName.empty() || fileName.find('/') != std::string::npos)
        return unexpected(Error::Kind::Invalid, "not a file name");
    std::error_code ec;
    // Named after the process, so that a later run sweeps it when this one is killed.
    auto made = createRunFolder(temporaryDir, folderPrefix);
    if (!made) return unexpected(Error::Kind::Io, "cannot make a folder under " + temporaryDir.string());
    const fs::path folder = *made;
    const fs::path path = folder / fileName;
    // Removes the whole folder, including a partly written archive; the removal error is ignored
    // because the first error is the one reported.
    auto fail = [&](const std::string& message) {
        fs::remove_all(folder, ec);
        return unexpected(Error::Kind::Io, message);
    };
    std::vector<std::string> names;
    {
        std::unique_ptr<void, ZipCloser> zip(zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE));
        if (!zip) return fail("cannot create " + fileName);
        for (const auto& entry : entries) {
            if (!addEntry(static_cast<zipFile>(zip.get()), entry.name, entry.bytes))
                return fail("cannot write " + entry.name);
            names.push_back(entry.name);
        }
        // release() hands the handle over before zipClose, so the deleter does not close it a
        // second time.
        if (zipClose(static_cast<zipFile>(zip.release()), nullptr) != ZIP_OK) return fail("cannot finish " + fileName);
    }
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<UploadArchive>(new UploadArchive(folder, fileName, std::move(names)));
}

UploadArchive::UploadArchive(fs::path folder, std::string fileName, std::vector<std::string> entryNames)
    : folder_(std::move(folder)),
      fileName_(std::move(fileName)),
      path_(folder_ / fileName_),
      entryNames_(std::move(entryNames)) {}

// Errors are logged rather than thrown because this runs in a destructor.
UploadArchive::~UploadArchive() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
    if (ec) log("upload archive: cannot remove its folder: " + ec.message());
}

}  // namespace platform::services
