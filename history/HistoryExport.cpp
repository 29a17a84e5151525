#include "history/HistoryExport.h"

#include <stdlib.h>
#include <zip.h>
#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <mutex>

#include "core/Code.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

namespace tesmora {

namespace fs = std::filesystem;
using platform::L;

HistoryExportRecord historyExportRecord(const Code& code) {
    HistoryExportRecord r;
    r.codeType = code.codeType().value_or("");
    r.time = code.time().value_or(0);
    r.scanned = code.scanned().value_or(false);
    r.starred = code.starred().value_or(false);
    r.rawData = code.rawData().value_or("");
    return r;
}

std::string csvField(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

std::string csvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        line += csvField(fields[i]);
    }
    line += '\n';
    return line;
}

}  // namespace

std::string historyCsvHeader() {
    return csvLine({L("Code type"), L("Date"), L("Time"), L("Unix time"), L("Scanned or generated"), L("Starred"),
                    L("Code data")});
}

std::string historyUnixTimeText(double time) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, time, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

std::string historyCsvLine(const HistoryExportRecord& r) {
    // The C locale's Gregorian calendar, in the process's time zone.
    return csvLine({L(r.codeType), platform::formatDate(r.time, "yyyy'-'MM'-'dd", ""),
                    platform::formatDate(r.time, "HH':'mm':'ss", ""), historyUnixTimeText(r.time),
                    r.scanned ? "1" : "0", r.starred ? "1" : "0", r.rawData});
}

std::string historyExportStamp(double now) {
    return platform::formatDate(now, "yyyyMMdd'-'HHmmss", "");
}

std::string uniqueHistoryBaseName(const std::string& stamp) {
    static std::mutex mutex;
    static std::map<std::string, int> used;
    std::lock_guard lock(mutex);
    const int n = ++used[stamp];
    return n == 1 ? "history-" + stamp + "." : "history-" + stamp + "-" + std::to_string(n) + ".";
}

namespace {

struct ZipCloser {
    void operator()(void* zip) const {
        if (zip) zipClose(static_cast<zipFile>(zip), nullptr);
    }
};

bool addEntry(zipFile zip, const std::string& name, std::string_view data) {
    zip_fileinfo info{};
    const std::string stamp = platform::formatDate(platform::nowSeconds(), "yyyy MM dd HH mm ss", "");
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (std::sscanf(stamp.c_str(), "%d %d %d %d %d %d", &year, &month, &day, &hour, &minute, &second) == 6) {
        info.tmz_date.tm_year = static_cast<uInt>(year);
        info.tmz_date.tm_mon = static_cast<uInt>(month - 1);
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
    while (ok && size > 0) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 20));
        ok = zipWriteInFileInZip(zip, bytes, chunk) == ZIP_OK;
        bytes += chunk;
        size -= chunk;
    }
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

}  // namespace

platform::Expected<std::shared_ptr<HistoryArchive>> HistoryArchive::write(const std::string& baseName,
                                                                          std::string_view csv,
                                                                          const fs::path& temporaryDir) {
    using platform::Error;
    if (baseName.empty() || baseName.find('/') != std::string::npos)
        return platform::unexpected(Error::Kind::Invalid, "not a file name");
    std::error_code ec;
    fs::create_directories(temporaryDir, ec);
    // A folder of its own, made with mode 0700 under a fresh name: nobody else can see or
    // replace the archive, and two exports never write into each other's.
    std::string folderTemplate = (temporaryDir / "history-upload-XXXXXX").string();
    if (!mkdtemp(folderTemplate.data()))
        return platform::unexpected(Error::Kind::Io, "cannot make a folder under " + temporaryDir.string());
    const fs::path folder = folderTemplate;
    const std::string fileName = baseName + "zip";
    const std::string entryName = baseName + "csv";
    const fs::path path = folder / fileName;
    auto fail = [&](const std::string& message) {
        fs::remove_all(folder, ec);
        return platform::unexpected(Error::Kind::Io, message);
    };
    {
        std::unique_ptr<void, ZipCloser> zip(zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE));
        if (!zip) return fail("cannot create " + fileName);
        if (!addEntry(static_cast<zipFile>(zip.get()), entryName, csv)) return fail("cannot write " + entryName);
        if (zipClose(static_cast<zipFile>(zip.release()), nullptr) != ZIP_OK) return fail("cannot finish " + fileName);
    }
    return std::shared_ptr<HistoryArchive>(new HistoryArchive(folder, fileName, entryName));
}

HistoryArchive::HistoryArchive(fs::path folder, std::string fileName, std::string entryName)
    : folder_(std::move(folder)),
      fileName_(std::move(fileName)),
      entryName_(std::move(entryName)),
      path_(folder_ / fileName_) {}

HistoryArchive::~HistoryArchive() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
    if (ec) platform::log("history: cannot remove the archive's folder: " + ec.message());
}

}  // namespace tesmora
