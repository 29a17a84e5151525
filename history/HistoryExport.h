#pragma once
// The history's export: the CSV text of stored codes and the zip archive that carries it to the
// cloud storage.
//
// The CSV text: seven fields per line ("Code type", "Date", "Time", "Unix time", "Scanned or
// generated", "Starred", "Code data"), each between double quotes with every double quote inside
// doubled, separated by commas; every line, the header's too, ends with a single line feed; no
// byte-order mark. A field that a spreadsheet would take for a formula starts with a "'". A code's text keeps its line
// breaks inside its quotes, so a reader that follows the quoting reads back every field as it was. Dates and times are
// written in the C locale's Gregorian calendar in the process's time zone ("yyyy-MM-dd", "HH:mm:ss"); the Unix time is
// the stored number, its fraction included.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Expected.h"
#include "platform/services/UploadArchive.h"

namespace tesmora {

class Code;

// What a line of the export says about one code.
struct HistoryExportRecord {
    std::string codeType;  // the stored kind label (localised when written)
    double time = 0;       // seconds since 1970
    bool scanned = false;
    bool starred = false;
    std::string rawData;
};

HistoryExportRecord historyExportRecord(const Code& code);

// One field: between double quotes, inner double quotes doubled.
std::string csvField(std::string_view value);
// A value a spreadsheet would read as a formula (its first character "=", "+", "-", "@", a tab
// or a carriage return) with a "'" put before it, so that it is shown as the text it is; any
// other value as it is.
std::string spreadsheetSafe(std::string value);
// The header line with the localised column titles, ending in "\n".
std::string historyCsvHeader();
// A code's line, ending in "\n".
std::string historyCsvLine(const HistoryExportRecord& record);

// The lines of one export: its two date formats are made once, for thousands of lines.
class HistoryCsvWriter {
public:
    HistoryCsvWriter();
    // A code's line, ending in "\n" (as historyCsvLine).
    std::string line(const HistoryExportRecord& record) const;

private:
    platform::DateFormatter date_, time_;
};
// The stored time as decimal text in the C locale: the shortest form that reads back the same
// number, fraction included ("1325376000.25", "1325376000").
std::string historyUnixTimeText(double time);

// The stamp of an archive's names: the moment as "yyyyMMdd-HHmmss" in the process's time zone.
std::string historyExportStamp(double now);
// "history-<stamp>."; within one run of the program a stamp used before gets "-2", "-3" ...
// (two exports in the same second never share a name).
std::string uniqueHistoryBaseName(const std::string& stamp);

// The zip archive "<base>zip" holding the one entry "<base>csv", deflated at level 9, in a
// folder of its own (mode 0700, a fresh name) under the temporary folder. The folder and the
// archive are removed when the last holder lets the archive go.
class HistoryArchive {
public:
    static platform::Expected<std::shared_ptr<HistoryArchive>> write(const std::string& baseName, std::string_view csv,
                                                                     const std::filesystem::path& temporaryDir);

    const std::string& fileName() const { return archive_->fileName(); }
    const std::string& entryName() const { return archive_->entryNames().front(); }
    const std::filesystem::path& path() const { return archive_->path(); }

private:
    explicit HistoryArchive(std::shared_ptr<platform::services::UploadArchive> archive)
        : archive_(std::move(archive)) {}
    std::shared_ptr<platform::services::UploadArchive> archive_;
};

}  // namespace tesmora
