#pragma once
// What the history tests share: codes put straight into a store, the texts of a list, and a
// store that refuses every write while a RefuseWrites object lives (triggers added through a
// second SQLite connection, so the application's own connection gets a real error).
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Code.h"
#include "platform/data/Context.h"
#include "platform/data/FetchRequest.h"

namespace tesmora::test {

struct CodeFields {
    std::string raw{};
    std::string kind = "Text";
    std::string summary{};
    double time = 0;
    bool scanned = true;
    bool starred = false;
    std::optional<std::string> userSummary = std::string();
    bool iCloud = false;
};

inline std::shared_ptr<Code> insertCode(platform::data::Context& context, const CodeFields& fields) {
    auto code = Code::from(context.insertNewObject(Code::kEntityName));
    code->setRawData(fields.raw);
    code->setCodeType(fields.kind);
    code->setSummary(fields.summary.empty() ? fields.raw : fields.summary);
    code->setTime(fields.time);
    code->setScanned(fields.scanned);
    code->setStarred(fields.starred);
    code->setUserSummary(fields.userSummary);
    code->setICloud(fields.iCloud);
    return code;
}

inline void insertCodes(platform::data::Context& context, const std::vector<CodeFields>& codes) {
    for (const auto& f : codes) insertCode(context, f);
    auto saved = context.save();
    if (!saved) throw std::runtime_error("the test's codes were not saved: " + saved.error().message);
}

// The raw texts of the codes a fetch finds, in its order.
inline std::vector<std::string> rawTexts(platform::data::Context& context, const platform::data::FetchRequest& r) {
    std::vector<std::string> out;
    for (auto& o : context.executeFetchRequest(r).value()) out.push_back(Code::from(o)->rawData().value_or(""));
    return out;
}

// Every stored code, newest first.
inline std::vector<std::string> storedTexts(platform::data::Context& context) {
    platform::data::FetchRequest r(Code::kEntityName);
    r.sortDescriptors = {{"time", false}};
    return rawTexts(context, r);
}

class RefuseWrites {
public:
    explicit RefuseWrites(const std::filesystem::path& storeFile) {
        if (sqlite3_open(storeFile.c_str(), &db_) != SQLITE_OK) return;
        for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
            const std::string sql = std::string("CREATE TRIGGER refuse_") + op + " BEFORE " + op +
                                    " ON Code BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;";
            sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
        }
    }
    ~RefuseWrites() { lift(); }
    RefuseWrites(const RefuseWrites&) = delete;
    RefuseWrites& operator=(const RefuseWrites&) = delete;
    // The store takes writes again.
    void lift() {
        if (!db_) return;
        for (const char* op : {"INSERT", "UPDATE", "DELETE"})
            sqlite3_exec(db_, (std::string("DROP TRIGGER IF EXISTS refuse_") + op).c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace tesmora::test
