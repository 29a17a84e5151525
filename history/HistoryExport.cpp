/*
 * Turns stored codes into the lines of a CSV export and packs that text into a zip archive for
 * upload. historyExportRecord flattens a Code into a record, filling unset values with empty text,
 * zero or false. HistoryCsvWriter::line formats the record's dates and builds its fields, then
 * passes each through spreadsheetSafe and csvField and joins them with csvLine. historyExportStamp
 * and uniqueHistoryBaseName make the names "history-<stamp>.", and HistoryArchive::write adds
 * "csv" and "zip" to such a name.
 */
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

// Any value the code does not hold becomes an empty string, 0 or false, so a record can always be
// written.
HistoryExportRecord historyExportRecord(const Code& code) {
    HistoryExportRecord r;
    r.codeType = code.codeType().value_or("");
    r.time = code.time().value_or(0);
    r.scanned = code.scanned().value_or(false);
    r.starred = code.starred().value_or(false);
    r.rawData = code.rawData().value_or("");
    return r;
}

// Quotes every field, even one with no comma, so the reader never has to guess: a"b becomes "a""b"
// and an empty value becomes "".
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

// Only the first character is tested: "=SUM(A1)" becomes "'=SUM(A1)", while "a=b" and an empty
// value are returned unchanged.
std::string spreadsheetSafe(std::string value) {
    if (!value.empty() && std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos)
        value.insert(value.begin(), '\'');
    return value;
}

namespace {

// Joins the quoted fields with commas and ends the line with one line feed; a field's own line
// breaks stay inside its quotes.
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

// to_chars in fixed form with no precision writes the shortest digits that read back the same
// double, so 1325376000.25 gives "1325376000.25". The 400 bytes cover the longest fixed form of
// any finite double; if the conversion still fails, the text is "0".
std::string historyUnixTimeText(double time) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, time, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

// The C locale's Gregorian calendar, in the process's time zone.
HistoryCsvWriter::HistoryCsvWriter() : date_("yyyy'-'MM'-'dd", ""), time_("HH':'mm':'ss", "") {}

std::string HistoryCsvWriter::line(const HistoryExportRecord& r) const {
    // A spreadsheet opening the file never takes a field for a formula (a scanned text may well
    // start with "=").
    std::vector<std::string> fields = {L(r.codeType),
                                       date_.format(r.time),
                                       time_.format(r.time),
                                       historyUnixTimeText(r.time),
                                       r.scanned ? "1" : "0",
                                       r.starred ? "1" : "0",
                                       r.rawData};
    // The guard also reaches the generated fields: a time before 1970, such as -86400, is written
    // as "'-86400" in the Unix time column.
    for (auto& field : fields) field = spreadsheetSafe(std::move(field));
    return csvLine(fields);
}

// Makes both formatters again on each call; an export of many lines should keep one
// HistoryCsvWriter instead.
std::string historyCsvLine(const HistoryExportRecord& r) {
    return HistoryCsvWriter().line(r);
}

std::string historyExportStamp(double now) {
    return platform::formatDate(now, "yyyyMMdd'-'HHmmss", "");
}

// The counts live for the whole process and are never cleared; the lock lets exports on several
// threads share them. The first call with a stamp gives "history-<stamp>.", the second
// "history-<stamp>-2.".
std::string uniqueHistoryBaseName(const std::string& stamp) {
    static std::mutex mutex;
    static std::map<std::string, int> used;
    std::lock_guard lock(mutex);
    const int n = ++used[stamp];
    return n == 1 ? "history-" + stamp + "." : "history-" + stamp + "-" + std::to_string(n) + ".";
}

namespace {}  // namespace

// The base name must be non-empty and hold no "/", since it names a file inside the archive's
// folder. It ends in ".", so "zip" and "csv" complete the names. The constructor is private, so
// make_shared cannot be used here.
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
