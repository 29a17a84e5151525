#pragma once
// The SQLite file behind a coordinator: schema and lightweight migration, queries built from
// fetch requests (values always bound), one-transaction commits, and the bookkeeping of the
// cloud transaction logs (device id, outbox, tombstones, imported positions).
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/data/FetchRequest.h"
#include "platform/data/ManagedObject.h"
#include "platform/data/Model.h"

namespace platform::data {

struct StoreRow {
    int64_t rowid = 0;
    std::vector<AttributeValue> values;  // every attribute, or the sort keys of a key query
};

// One row written by a commit or an import.
struct StoreRowChange {
    enum class Op { Insert, Update, Delete };
    Op op = Op::Insert;
    std::shared_ptr<const EntityDescription> entity;
    int64_t rowid = 0;                   // in: update/delete; out: insert
    std::vector<AttributeValue> values;  // insert: all; update: the new values of every attribute
    std::vector<bool> changed;           // update: which attributes to write
};

// What a commit or an import changed: row ids and the values after the change.
struct StoreChanges {
    struct Item {
        std::shared_ptr<const EntityDescription> entity;
        ObjectID id = 0;
        std::vector<AttributeValue> values;
    };
    std::vector<Item> inserted, updated, deleted;
    bool empty() const { return inserted.empty() && updated.empty() && deleted.empty(); }
};

class SQLiteStore {
public:
    ~SQLiteStore();
    // Opens (or creates) the file and brings its schema up to the model. A file that is not
    // a readable store gives nullptr and an error; it is never rewritten.
    static std::unique_ptr<SQLiteStore> open(const std::filesystem::path& path,
                                             std::shared_ptr<const ManagedObjectModel> model, std::string& error);

    const std::filesystem::path& path() const { return path_; }
    const std::string& deviceID() const { return deviceID_; }

    bool select(const EntityDescription& entity, const Predicate* predicate, const std::vector<SortDescriptor>& sorts,
                size_t limit, size_t offset, bool keysOnly, std::vector<StoreRow>& out, std::string& error);
    std::optional<size_t> count(const EntityDescription& entity, const Predicate* predicate, std::string& error);
    bool rowsWithIDs(const EntityDescription& entity, const std::vector<ObjectID>& ids, std::vector<StoreRow>& out,
                     std::string& error);

    // Writes the changes in one transaction. With logging on, the transaction also records
    // the log entry of this save in the outbox. Inserted rows get their ids in `changes`.
    bool commit(std::vector<StoreRowChange>& changes, bool logging, StoreChanges& done, std::string& error);

    // Cloud logs: the outbox entries not yet written as files (sequence, JSON text).
    std::vector<std::pair<int64_t, std::string>> outbox();
    void removeFromOutbox(int64_t sequence);
    // Applies log entries of another device (JSON text, in order) in one transaction and
    // remembers how far that device was imported.
    bool applyLog(const std::string& device, int64_t sequence, const std::string& json, StoreChanges& done,
                  std::string& error);
    int64_t importedSequence(const std::string& device);

private:
    SQLiteStore() = default;
    bool exec(const char* sql, std::string& error);
    sqlite3_stmt* prepare(const std::string& sql, std::string& error);
    bool migrate(std::string& error);
    void trimStatementCache();
    std::optional<std::string> metadata(const std::string& key);
    bool setMetadata(const std::string& key, const std::string& value, std::string& error);
    void bind(sqlite3_stmt* st, int index, const AttributeValue& v);
    AttributeValue column(sqlite3_stmt* st, int index, AttributeType type);
    bool upsertFromLog(const EntityDescription& entity, const std::string& uuid, double version,
                       const std::string& device, const std::vector<AttributeValue>& values, StoreChanges& done,
                       std::string& error);
    bool deleteFromLog(const EntityDescription& entity, const std::string& uuid, StoreChanges& done,
                       std::string& error);

    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
    std::shared_ptr<const ManagedObjectModel> model_;
    std::string deviceID_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

std::string makeUUID();

}  // namespace platform::data
