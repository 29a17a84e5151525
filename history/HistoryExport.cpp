#include "history/HistoryExport.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <mutex>

#include "core/Code.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Localization.h"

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

namespace {}  // namespace

platform::Expected<std::shared_ptr<HistoryArchive>> HistoryArchive::write(const std::string& baseName,
                                                                          std::string_view csv,
                                                                          const fs::path& temporaryDir) {
    if (baseName.empty() || baseName.find('/') != std::string::npos)
        return platform::unexpected(platform::Error::Kind::Invalid, "not a file name");
    auto archive = platform::services::UploadArchive::write("history-upload", baseName + "zip",
                                                            {{baseName + "csv", csv}}, temporaryDir);
    if (!archive) return archive.error();
    return std::shared_ptr<HistoryArchive>(new HistoryArchive(std::move(*archive)));
}

}  // namespace tesmora
