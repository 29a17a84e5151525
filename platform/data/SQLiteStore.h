#pragma once
// The SQLite file behind a coordinator: schema and lightweight migration, queries built from
// fetch requests (values always bound), one-transaction commits, and the bookkeeping of the
// cloud transaction logs (device id, outbox, tombstones, imported positions).
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/data/FetchRequest.h"
#include "platform/data/ManagedObject.h"
#include "platform/data/Model.h"
#include "platform/data/TextSearch.h"
#include "platform/foundation/Expected.h"

// SQLite's handles, declared here so that the many files that see the store through a context
// need not read sqlite3.h.
struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;
struct sqlite3_value;

namespace platform {
class Json;
}  // namespace platform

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

// When an attribute of a synchronised row last changed, and on which device.
struct AttributeVersion {
    double time = 0;
    std::string device;
};

// The condition a deletion may carry: the name of a boolean attribute; a row with it set is not
// deleted, here nor on the devices that import the deletion (they keep the row when they have it
// set, by the newer of their change and the deleting device's, and send it back). Empty: the
// deletion holds everywhere.
struct DeletionCondition {
    std::string keptIfSet;
    bool conditional() const { return !keptIfSet.empty(); }
};

class SQLiteStore {
public:
    ~SQLiteStore();
    // Opens (or creates, mode 0600) the file and brings its schema up to the model. A file that
    // is not a readable store is an error; it is never rewritten.
    static Expected<std::unique_ptr<SQLiteStore>> open(const std::filesystem::path& path,
                                                       std::shared_ptr<const ManagedObjectModel> model);

    // How long a statement waits for another connection's lock before the store answers that it
    // is busy (Error::Kind::Timeout): 5 s unless set; for the stores opened afterwards.
    static void setBusyTimeout(double seconds);

    const std::filesystem::path& path() const { return path_; }
    const std::string& deviceID() const { return deviceID_; }

    Expected<std::vector<StoreRow>> select(const EntityDescription& entity, const Predicate* predicate,
                                           const std::vector<SortDescriptor>& sorts, size_t limit, size_t offset,
                                           bool keysOnly);
    Expected<size_t> count(const EntityDescription& entity, const Predicate* predicate);
    // The rows with ids from `first` to `last` that the predicate matches: a large count taken a
    // piece at a time. A search counted in ranges that follow each other from its first row to
    // its last is then known as after count() (its rows are read the same way).
    Expected<size_t> countInIDRange(const EntityDescription& entity, const Predicate* predicate, int64_t first,
                                    int64_t last);
    // The smallest and the largest id of the entity's rows; none when it has no rows.
    Expected<std::optional<std::pair<int64_t, int64_t>>> idRange(const EntityDescription& entity);
    Expected<std::vector<StoreRow>> rowsWithIDs(const EntityDescription& entity, const std::vector<ObjectID>& ids);

    // Writes the changes in one transaction. With logging on, the transaction also records
    // the log entry of this save in the outbox. Inserted rows get their ids in `changes`.
    // The first failure is the one reported (a full disk as Error::Kind::DiskFull); nothing of
    // a failed commit is kept.
    Expected<StoreChanges> commit(std::vector<StoreRowChange>& changes, bool logging);

    // Deletes the rows the predicate matches (every row without one) in one statement and one
    // transaction, without reading them first; with a condition, rows that have its attribute set
    // stay. With logging on, the deletions go into the log, with their condition, and leave
    // tombstones. Answers what was deleted.
    Expected<StoreChanges> deleteWhere(const EntityDescription& entity, const Predicate* predicate,
                                       const DeletionCondition& condition, bool logging);

    // A store that was synchronised once, and is open without its logs now (the cloud switch
    // off), notes which rows it changes; when it is synchronised again, this writes their state
    // (each row as it is now, or its deletion) as log entries into the outbox, so that the other
    // devices learn of what changed meanwhile. Also marks the store as synchronised.
    Expected<void> logChangesMadeWhileUnsynchronised();

    // Cloud logs: the outbox entries not yet written as files (sequence, JSON text).
    std::vector<std::pair<int64_t, std::string>> outbox();
    void removeFromOutbox(int64_t sequence);
    // Applies log entries of another device (JSON text, in order) in one transaction and
    // remembers how far that device was imported. Returns what changed.
    // A log imported late (after it was skipped) is applied and leaves the position as it is.
    // A log that cannot be read or applied is an error, with nothing of it kept.
    Expected<StoreChanges> applyLog(const std::string& device, int64_t sequence, const std::string& json);
    int64_t importedSequence(const std::string& device);

    // The import's notes, kept with the store so that its waits and retries span runs: the next
    // log of a device that could not be imported yet (its sequence, the attempts, when it was
    // first met), and the logs skipped because they never came (imported should they come).
    struct BlockedLog {
        int64_t sequence = 0;
        int attempts = 0;
        double since = 0;
    };
    std::optional<BlockedLog> blockedLog(const std::string& device);
    Expected<void> setBlockedLog(const std::string& device, const std::optional<BlockedLog>& blocked);
    std::vector<int64_t> skippedLogs(const std::string& device);
    // Moves the device's position past the log without applying it (and forgets the blocked
    // note); `missing`: the log never came and is remembered among the skipped ones.
    Expected<void> skipLog(const std::string& device, int64_t sequence, bool missing);
    // Forgets a skipped log (imported late, or found damaged).
    Expected<void> forgetSkippedLog(const std::string& device, int64_t sequence);

private:
    class Transaction;
    struct CommitLog;

    SQLiteStore() = default;
    // The error of the call that just failed on this connection (read before anything else runs).
    Error lastError(const std::string& what = "") const;
    Expected<void> exec(const std::string& sql);
    Expected<sqlite3_stmt*> prepare(const std::string& sql);
    Expected<void> step(sqlite3_stmt* st);  // one statement that returns no rows
    Expected<void> migrate();
    // What the schema this program makes depends on: its store code, the model and the folding of
    // searched texts. migrate() records it with the file's schema and model versions once the file
    // holds that schema; an opening that finds it so, and no row left for migrate() to fix, skips
    // the migration's checks.
    std::string schemaFingerprint() const;
    Expected<void> recordSchemaFingerprint();
    bool schemaIsCurrent();
    Expected<void> migrateSearchIndex(const EntityDescription& entity, const std::map<std::string, bool>& columns);
    // Brings the full-text index up to date with the rows written since it last was (in the
    // transaction under way).
    Expected<void> flushSearchIndex(const EntityDescription& entity);
    Expected<void> flushSearchIndexes();
    // How a WHERE clause uses the pair summary of the searched texts (pairSummary).
    enum class SummaryUse { None, IfMade, Make };
    // " WHERE ..." of a predicate (nothing for none); searches go through the search index. With
    // `idRange`, the blocks the pair summary names are those of that range of ids alone.
    bool appendWhere(const EntityDescription& entity, const Predicate* predicate, bool walkSortOrder, std::string& sql,
                     std::vector<AttributeValue>& params, SummaryUse summaryUse = SummaryUse::None,
                     std::optional<std::pair<int64_t, int64_t>> idRange = std::nullopt);
    // The pair summary of the entity's searched texts, with the rows written since it was made;
    // made now with `make` where there is none for the rows as they are. None where it cannot be
    // read: every row is then searched.
    const PairSummary* pairSummary(const EntityDescription& entity, bool make);
    // The pair summary the file keeps beside the search index: the bits of every row's searched
    // texts but those of the rows noted since the index last took rows in (which a search adds).
    // Read when a search first needs a summary, instead of every row; kept with the index.
    // Adds the blocks of `added` to it, or (`replace`) makes it `added` alone.
    Expected<void> keepPairSummary(const EntityDescription& entity, const PairSummary& added, bool replace);
    // Reads the kept summary into `summary`; false where it cannot be read.
    bool readKeptPairSummary(const EntityDescription& entity, PairSummary& summary);
    // Adds to a summary the searched texts of every row, or of the rows changed since the search
    // index was last brought up to date (`changedOnly`).
    bool addToPairSummary(const EntityDescription& entity, PairSummary& summary, bool changedOnly);
    // The WHERE clause of a count, and whether it searches text.
    struct CountedWhere {
        bool search = false;
        std::string where;
        std::vector<AttributeValue> params;
    };
    Expected<CountedWhere> countedWhere(const EntityDescription& entity, const Predicate* predicate);
    // Whether the full-text index holds every row as it is (no change waits to be brought in).
    bool searchIndexCurrent(const EntityDescription& entity);
    // Whether fewer than a few thousand rows hold the text of a full-text query.
    bool fullTextIsSelective(const EntityDescription& entity, const std::string& query);
    static std::string searchKey(const std::string& where, const std::vector<AttributeValue>& params);
    // Whether what was learnt about searches still holds: no other connection has written since.
    // Forgets it otherwise.
    bool searchesStillHold();
    // Forgets what was learnt about searches (the rows changed).
    void forgetSearches();
    static void countRowsStep(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    static void walkedStep(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    static void countRowsFinal(sqlite3_context* ctx);
    static void summarisedStep(sqlite3_context* ctx, int argc, sqlite3_value** argv);
    static void summarisedFinal(sqlite3_context* ctx);
    std::string folderIdentity() const;
    Expected<void> bindDeviceIdentity();
    void narrowFileModes();
    void trimStatementCache();
    std::optional<std::string> metadata(const std::string& key);
    Expected<void> setMetadata(const std::string& key, const std::string& value);
    void bind(sqlite3_stmt* st, int index, const AttributeValue& v);
    AttributeValue column(sqlite3_stmt* st, int index, AttributeType type);
    std::string text(sqlite3_stmt* st, int index);

    // The steps of a commit.
    Expected<void> insertRow(StoreRowChange& change, double now, StoreChanges& done, CommitLog& log);
    Expected<void> updateRow(const StoreRowChange& change, double now, StoreChanges& done, CommitLog& log);
    Expected<void> deleteRow(const StoreRowChange& change, StoreChanges& done, CommitLog& log);
    // A deletion's tombstone; a conditional one keeps the version of its attribute at the deletion
    // (an unconditional tombstone replaces a conditional one, never the other way).
    Expected<void> recordTombstone(const std::string& uuid, const DeletionCondition& condition = {},
                                   const AttributeVersion& conditionVersion = {});
    // Notes a row changed while the store is synchronised but not logging (see
    // logChangesMadeWhileUnsynchronised).
    Expected<void> noteUnlogged(const EntityDescription& entity, const std::string& uuid);
    Expected<void> appendToOutbox(const CommitLog& log);
    // Deletes every row of the entity's table at once (in the transaction under way).
    Expected<void> emptyTable(const EntityDescription& entity);
    // The log entry that sends a row as it is (its values and versions); none when it is gone.
    Expected<std::optional<platform::Json>> currentRowEntry(const EntityDescription& entity, const std::string& uuid);

    Expected<void> upsertFromLog(const EntityDescription& entity, const std::string& uuid,
                                 const AttributeVersion& record, const std::vector<bool>& present,
                                 const std::vector<AttributeValue>& values, const platform::Json& versions,
                                 StoreChanges& done);
    // An unconditional deletion, or a conditional one (with the version of its attribute on the
    // deleting device); a row kept by its condition is sent back through `echoes`.
    Expected<void> deleteFromLog(const EntityDescription& entity, const std::string& uuid,
                                 const DeletionCondition& condition, const AttributeVersion& conditionVersion,
                                 StoreChanges& done, CommitLog& echoes);
    Expected<StoreChanges> applyLogUnchecked(const std::string& device, int64_t sequence, const std::string& json);

    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
    std::shared_ptr<const ManagedObjectModel> model_;
    std::string deviceID_;
    bool synchronisedBefore_ = false;  // the store was open with its cloud logs at some time
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    // What the counts of recent searches found (by their WHERE clause and values): the ids of
    // their rows when few match, none when many do; and which full-text queries were selective.
    // Kept until the rows change.
    struct CountedSearch {
        std::optional<std::string> ids;  // a JSON array
    };
    std::unordered_map<std::string, CountedSearch> countedSearches_;
    std::unordered_map<std::string, bool> selectiveSearches_;
    int64_t searchesDataVersion_ = -1;
    // The pair summary of each entity's searched texts, made at a data version (another
    // connection's write makes it again); the rows this connection writes are added to it as the
    // search index is brought up to date.
    struct MadeSummary {
        PairSummary pairs;
        int64_t dataVersion = -1;
        bool made = false;
    };
    std::unordered_map<std::string, MadeSummary> summaries_;
    // The migration dropped what an earlier version kept (its larger search index): the file
    // gives the room back once the migration is committed.
    bool shrinkAfterMigration_ = false;
    // A search counted a range of ids at a time (countInIDRange): its WHERE clause and values, the
    // first id of the range expected next, the rows counted so far, the ids of the first ones,
    // and whether the count began at the first row.
    struct RangeCount {
        std::string key;
        int64_t next = 0;
        std::vector<int64_t> ids;
        int64_t count = 0;
        bool fromStart = false;
    };
    RangeCount rangeCount_;
    // The rows the walk of a select passed (tesmora_walked).
    int64_t walkedRows_ = 0;
    // The rows a search's count passes (tesmora_count_rows).
    struct CountedRows {
        int64_t count = 0;
        std::vector<int64_t> ids;
    };
    CountedRows countedRows_;
    // The summary the rows a statement passes are added to (tesmora_summarised).
    PairSummary* summarised_ = nullptr;
};

// The error for an SQLite result code: a full disk (SQLITE_FULL, or ENOSPC underneath) is
// Error::Kind::DiskFull with "disk full" in the message.
Error sqliteError(int resultCode, const std::string& message, int systemErrno = 0);

std::string makeUUID();

}  // namespace platform::data
