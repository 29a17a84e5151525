// libFuzzer target: the history export's CSV line of a code with any kind label, time, flags and
// text. The line must read back, by the quoting rules, as seven fields whose last is the code's
// text (with the one quote a spreadsheet formula is disarmed with, where one is put), and end
// with one line feed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "history/HistoryExport.h"
#include "platform/foundation/Date.h"

namespace {

// The fields of one CSV record whose fields are all quoted; nothing when it is not one.
std::optional<std::vector<std::string>> readRecord(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (true) {
        if (i >= line.size() || line[i] != '"') return std::nullopt;
        std::string field;
        for (++i;; ++i) {
            if (i >= line.size()) return std::nullopt;
            if (line[i] == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            field += line[i];
        }
        fields.push_back(std::move(field));
        if (i < line.size() && line[i] == ',') {
            ++i;
            continue;
        }
        if (i + 1 == line.size() && line[i] == '\n') return fields;
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TESMORA_LOG", "quiet", 1);
    platform::setHostTimeZone("UTC");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9 || size > 64 * 1024) return 0;
    tesmora::HistoryExportRecord record;
    std::memcpy(&record.time, data, sizeof record.time);  // any double: NaN, infinities, huge
    record.scanned = data[8] & 1;
    record.starred = data[8] & 2;
    const std::string rest(reinterpret_cast<const char*>(data + 9), size - 9);
    const auto split = rest.find('\0');
    record.codeType = rest.substr(0, split);
    record.rawData = split == std::string::npos ? "" : rest.substr(split + 1);

    const std::string line = tesmora::historyCsvLine(record);
    auto fields = readRecord(line);
    if (!fields || fields->size() != 7) std::abort();
    const std::string& text = fields->back();
    if (text != record.rawData && text != "'" + record.rawData) std::abort();
    if ((*fields)[4] != (record.scanned ? "1" : "0") || (*fields)[5] != (record.starred ? "1" : "0")) std::abort();
    (void)tesmora::historyExportStamp(record.time);
    return 0;
}
