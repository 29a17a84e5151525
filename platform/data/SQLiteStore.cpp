#include "platform/data/SQLiteStore.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "platform/data/TextSearch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Json.h"

#ifndef TESMORA_STORE_CODE_DIGEST
#error "TESMORA_STORE_CODE_DIGEST: the digest of the store code (platform/CMakeLists.txt)"
#endif

namespace platform::data {

namespace {

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// The searchable copy of an attribute's value as the row keeps it (none for no text, or where
// the copy is the text itself).
AttributeValue foldedValue(const AttributeValue& v) {
    if (auto s = std::get_if<std::string>(&v))
        if (auto copy = storedSearchCopy(*s)) return std::move(*copy);
    return std::monostate{};
}

// A full-text search that finds this many rows is answered by a pass over the copies; a search
// that finds fewer has the ids of its rows kept by its count, and one that finds more walks the
// sort order of a limited select.
constexpr int64_t kSelectiveRows = 2000;
// Rows the walk for the first rows of a search not counted yet passes before it gives up.
constexpr int64_t kWalkedRows = 4000;
// Ranges of ids a search in the blocks the pair summary names is given at most (each is looked
// up on its own).
constexpr size_t kSummaryRanges = 256;
// Rows written since the full-text index was last brought up to date that a save leaves noted
// rather than indexed: searches test them beside the index, and the index takes them in this many
// at a time. A full-text table written a few rows at a time writes a segment for each write and
// merges them soon after, several times the pages of the rows themselves.
constexpr int64_t kRowsIndexedTogether = 256;
// The metadata key of what the last full migration found (see schemaIsCurrent).
constexpr const char* kSchemaFingerprintKey = "schema_fingerprint";

// The table of the pair summary the file keeps (SQLiteStore::keepPairSummary).
std::string pairSummaryTableName(const EntityDescription& entity) {
    return searchTableName(entity) + "_pairs";
}

// tesmora_search_copy(text): the searchable copy of a text as the row keeps it (null for null,
// and where the copy is the text itself).
void searchCopyFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto copy = storedSearchCopy(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                                        size_t(sqlite3_value_bytes(argv[0]))));
    if (!copy) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_text(ctx, copy->data(), int(copy->size()), SQLITE_TRANSIENT);
}

// tesmora_fold(text, options): the same folding the predicates use in memory.
void foldFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    unsigned options = argc > 1 ? unsigned(sqlite3_value_int(argv[1])) : 3u;
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    int length = sqlite3_value_bytes(argv[0]);
    std::string folded = foldText(std::string_view(text ? text : "", size_t(length)), ComparisonOptions(options));
    sqlite3_result_text(ctx, folded.data(), int(folded.size()), SQLITE_TRANSIENT);
}

// tesmora_contains(text, a, b, ...): 1 when one of a, b, ... holds the text; else null when one
// of them is null, else 0 (the value of "instr(a, text) > 0 OR instr(b, text) > 0 OR ...").
void containsFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string_view needle(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                  size_t(sqlite3_value_bytes(argv[0])));
    bool sawNull = false;
    for (int i = 1; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sawNull = true;
            continue;
        }
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[i]));
        if (std::string_view(text ? text : "", size_t(sqlite3_value_bytes(argv[i]))).find(needle) !=
            std::string_view::npos) {
            sqlite3_result_int(ctx, 1);
            return;
        }
    }
    if (sawNull)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int(ctx, 0);
}

const char* sqlType(AttributeType t) {
    switch (t) {
    case AttributeType::String: return "TEXT";
    case AttributeType::Double: return "REAL";
    case AttributeType::Integer: return "INTEGER";
    case AttributeType::Boolean: return "INTEGER";
    }
    return "";
}

platform::Json toJson(const AttributeValue& v) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<int64_t>(&v)) return *i;
    if (auto b = std::get_if<bool>(&v)) return *b;
    return nullptr;
}

AttributeValue fromJson(const platform::Json& j, AttributeType type) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_boolean()) {
        if (type == AttributeType::Boolean) return j.get<bool>();
        return int64_t(j.get<bool>() ? 1 : 0);
    }
    if (j.is_number()) {
        switch (type) {
        case AttributeType::Boolean: return j.get<double>() != 0.0;
        case AttributeType::Integer: {
            if (j.is_number_integer()) return j.get<int64_t>();
            // A number beyond the integers is held at their limits (a cast would be undefined).
            const double d = j.get<double>();
            if (std::isnan(d)) return int64_t(0);
            if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
            if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
            return int64_t(d);
        }
        default: return j.get<double>();
        }
    }
    return std::monostate{};
}

// Resets a cached statement on every exit path.
struct StatementUse {
    sqlite3_stmt* st;
    explicit StatementUse(sqlite3_stmt* s) : st(s) {}
    ~StatementUse() {
        if (st) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    }
};

double wallClockNow() {
    return double(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count()) /
           1e6;
}

platform::Json valuesJson(const EntityDescription& e, const std::vector<AttributeValue>& values) {
    platform::Json j = platform::Json::object();
    for (size_t i = 0; i < e.attributes().size(); ++i) j[e.attributes()[i].name] = toJson(values[i]);
    return j;
}

// When each attribute of a row last changed and on which device. A row without them (written
// before they were kept, or inserted and not changed since) has the row's own time and device
// for every attribute.
using AttributeVersions = std::map<std::string, AttributeVersion>;

// The newer of two changes: later time, then the greater device id, so that every device picks
// the same one.
bool newer(const AttributeVersion& a, const AttributeVersion& b) {
    return a.time > b.time || (a.time == b.time && a.device > b.device);
}

// Reads {"name": [time, "device"], ...}; attributes missing there take the fallback.
AttributeVersions versionsOf(const EntityDescription& e, const platform::Json& j, const AttributeVersion& fallback) {
    AttributeVersions out;
    for (const auto& a : e.attributes()) {
        AttributeVersion v = fallback;
        if (j.is_object() && j.contains(a.name)) {
            const auto& item = j[a.name];
            if (item.is_array() && item.size() == 2 && item[0].is_number() && item[1].is_string())
                v = {item[0].get<double>(), item[1].get<std::string>()};
        }
        out[a.name] = v;
    }
    return out;
}

platform::Json versionJson(const AttributeVersion& v) {
    return platform::Json::array({v.time, v.device});
}

platform::Json versionsJson(const AttributeVersions& versions) {
    platform::Json j = platform::Json::object();
    for (const auto& [name, v] : versions) j[name] = versionJson(v);
    return j;
}

// [time, "device"], or the fallback.
AttributeVersion versionFromJson(const platform::Json& j, const AttributeVersion& fallback) {
    if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_string())
        return {j[0].get<double>(), j[1].get<std::string>()};
    return fallback;
}

// Whether a boolean attribute's value is set (a deletion's condition).
bool isSet(const AttributeValue& v) {
    return boolValue(v).value_or(false);
}

// Log entries are written this many changes at a time (a deletion of thousands of rows).
constexpr size_t kChangesPerLogEntry = 1000;

}  // namespace

Error sqliteError(int resultCode, const std::string& message, int systemErrno) {
    const int primary = resultCode & 0xFF;
    if (primary == SQLITE_FULL || systemErrno == ENOSPC || systemErrno == EDQUOT)
        return Error(Error::Kind::DiskFull, "disk full (" + message + ")");
    switch (primary) {
    case SQLITE_IOERR: return Error(Error::Kind::Io, message);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return Error(Error::Kind::Corrupt, message);
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH: return Error(Error::Kind::Permission, message);
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Error(Error::Kind::Timeout, message);
    case SQLITE_TOOBIG: return Error(Error::Kind::TooLarge, message);
    case SQLITE_CANTOPEN: return Error(Error::Kind::Io, message);
    default: return Error(Error::Kind::Failed, message);
    }
}

// One transaction: rolled back when left without a commit. A failed COMMIT reports its own
// error; the rollback after it (when SQLite has not already rolled back) cannot replace it.
class SQLiteStore::Transaction {
public:
    explicit Transaction(SQLiteStore& store) : store_(store) {
        if (sqlite3_exec(store_.db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK)
            began_ = true;
        else
            error_ = store_.lastError("cannot begin a transaction");
    }
    ~Transaction() { rollback(); }
    Expected<void> begun() const {
        if (began_) return {};
        return error_;
    }
    Expected<void> commit() {
        if (sqlite3_exec(store_.db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
            began_ = false;
            return {};
        }
        Error error = store_.lastError();
        rollback();
        return error;
    }

private:
    void rollback() {
        if (began_ && !sqlite3_get_autocommit(store_.db_))
            sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        began_ = false;
    }
    SQLiteStore& store_;
    bool began_ = false;
    Error error_;
};

// The log entry of one save, built while its rows are written.
struct SQLiteStore::CommitLog {
    bool enabled = false;
    // Not logging, but the store was synchronised: the rows written are noted for later.
    bool noteUnlogged = false;
    platform::Json changes = platform::Json::array();
};

std::string makeUUID() {
    static thread_local std::mt19937_64 rng([] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }());
    uint64_t hi = rng(), lo = rng();
    hi = (hi & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;  // version 4
    lo = (lo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;  // variant 1
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%012llX", unsigned(hi >> 32), unsigned((hi >> 16) & 0xFFFF),
                  unsigned(hi & 0xFFFF), unsigned(lo >> 48), (unsigned long long)(lo & 0xFFFFFFFFFFFFULL));
    return buf;
}

namespace {
std::atomic<int> gBusyTimeoutMs{5000};

// The number a PRAGMA answers (-1 when it answers none).
int pragmaInteger(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    int value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return value;
}
}  // namespace

void SQLiteStore::setBusyTimeout(double seconds) {
    gBusyTimeoutMs = static_cast<int>(std::clamp(seconds, 0.0, 3600.0) * 1000);
}

SQLiteStore::~SQLiteStore() {
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    if (db_) sqlite3_close_v2(db_);
}

Error SQLiteStore::lastError(const std::string& what) const {
    const int code = sqlite3_extended_errcode(db_);
    std::string message = sqlite3_errmsg(db_);
    if (!what.empty()) message = what + ": " + message;
    return sqliteError(code, message, sqlite3_system_errno(db_));
}

Expected<std::unique_ptr<SQLiteStore>> SQLiteStore::open(const std::filesystem::path& path,
                                                         std::shared_ptr<const ManagedObjectModel> model) {
    std::unique_ptr<SQLiteStore> store(new SQLiteStore());
    store->path_ = path;
    store->model_ = std::move(model);
    if (path.has_parent_path()) (void)createPrivateFolder(path.parent_path());  // failures show below
    int rc = sqlite3_open_v2(path.c_str(), &store->db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = store->db_ ? sqlite3_errmsg(store->db_) : sqlite3_errstr(rc);
        return sqliteError(rc, "cannot open the store file: " + message,
                           store->db_ ? sqlite3_system_errno(store->db_) : 0);
    }
    sqlite3_extended_result_codes(store->db_, 1);
    sqlite3_busy_timeout(store->db_, gBusyTimeoutMs.load());
    // Read before anything is written: a file that is not a store fails here, untouched.
    if (auto read = store->exec("SELECT count(*) FROM sqlite_master"); !read)
        return Error(read.error().kind, "the store file cannot be read: " + read.error().message);
    // The store holds what the user scanned (passwords of networks among it): private.
    store->narrowFileModes();
    // A save that returned is on disk: full syncs, and (below) the write-ahead log.
    if (auto sync = store->exec("PRAGMA synchronous=FULL"); !sync) return sync.error();
    // Room for the indexes a search passes over (about 8 MB for 100,000 codes) to stay in memory.
    (void)store->exec("PRAGMA cache_size=-32768");
    sqlite3_create_function_v2(store->db_, "tesmora_fold", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               foldFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(store->db_, "tesmora_contains", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               containsFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(store->db_, "tesmora_search_copy", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               searchCopyFunction, nullptr, nullptr, nullptr);
    // tesmora_walked(): true for the first kWalkedRows rows a statement passes, then an error.
    sqlite3_create_function_v2(store->db_, "tesmora_walked", 0, SQLITE_UTF8, &store->walkedRows_, walkedStep, nullptr,
                               nullptr, nullptr);
    // tesmora_count_rows(id): the number of rows, keeping the ids of the first ones.
    sqlite3_create_function_v2(store->db_, "tesmora_count_rows", 1, SQLITE_UTF8, &store->countedRows_, nullptr,
                               countRowsStep, countRowsFinal, nullptr);
    // tesmora_summarised(id, text, ...): adds the texts (nulls left out) to the pair summary being
    // made (addToPairSummary), inside the statement's own pass over the rows.
    sqlite3_create_function_v2(store->db_, "tesmora_summarised", -1, SQLITE_UTF8, &store->summarised_, nullptr,
                               summarisedStep, summarisedFinal, nullptr);
    // Pages a large change frees can be given back (see flushSearchIndex). Takes effect on a new
    // file, before its first table, and on an older one when it is next vacuumed. Asked for only
    // when the file is not so already: on a file that is, SQLite writes the header page again,
    // which would make every opening a write (and its syncs) although nothing changed.
    constexpr int kIncrementalVacuum = 2;  // what PRAGMA auto_vacuum answers for INCREMENTAL
    if (pragmaInteger(store->db_, "PRAGMA auto_vacuum") != kIncrementalVacuum)
        (void)store->exec("PRAGMA auto_vacuum=INCREMENTAL");
    // The schema first, in one transaction: a file this model cannot use is left as it was. A file
    // this program found in order before, and which nothing has changed since, needs no check.
    if (!store->schemaIsCurrent())
        if (auto migrated = store->migrate(); !migrated) return migrated.error();
    if (store->shrinkAfterMigration_) {
        // Once, for a store an earlier version made; a store that cannot be shrunk now (a full
        // disk) works as it is.
        if (store->exec("VACUUM")) (void)store->exec("PRAGMA wal_checkpoint(TRUNCATE)");
        store->shrinkAfterMigration_ = false;
    }
    if (auto wal = store->exec("PRAGMA journal_mode=WAL"); !wal) return wal.error();
    store->narrowFileModes();
    if (auto identity = store->bindDeviceIdentity(); !identity) return identity.error();
    store->synchronisedBefore_ = store->metadata("synchronised").has_value();
    return store;
}

std::string SQLiteStore::folderIdentity() const {
    const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return {};
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

Expected<void> SQLiteStore::bindDeviceIdentity() {
    // The device id names this store among the devices sharing a cloud container. It is bound
    // to the folder the store lies in: a copy of the folder (a restored backup, a second
    // profile) is another device, and must not write its logs under the original's name.
    const std::string folder = folderIdentity();
    auto device = metadata("device_id");
    auto recorded = metadata("device_folder");
    if (device && (!recorded || folder.empty() || *recorded == folder)) {
        deviceID_ = *device;
        if (!recorded && !folder.empty()) return setMetadata("device_folder", folder);  // an older file
        return {};
    }
    Transaction tx(*this);
    if (auto begun = tx.begun(); !begun) return begun;
    const std::string id = makeUUID();
    if (device) {
        // The copy holds everything the original device had logged so far: it takes that up to
        // where its own pending entries begin, and sends those again under its new name.
        const auto pending = outbox();
        int64_t logged = 0;
        if (auto last = metadata("log_sequence")) logged = std::atoll(last->c_str());
        const int64_t upTo = pending.empty() ? logged : pending.front().first - 1;
        if (auto set = setMetadata("imported:" + *device, std::to_string(upTo)); !set) return set;
        if (auto cleared = exec("DELETE FROM tesmora_outbox"); !cleared) return cleared;
        int64_t sequence = 0;
        for (const auto& [old, text] : pending) {
            auto body = parseJson(text);
            if (!body || !body->is_object()) continue;
            (*body)["device"] = id;
            (*body)["sequence"] = ++sequence;
            auto st = prepare("INSERT INTO tesmora_outbox (seq, body) VALUES (?, ?)");
            if (!st) return st.error();
            StatementUse use(*st);
            const std::string renumbered = body->dump();
            sqlite3_bind_int64(*st, 1, sequence);
            sqlite3_bind_text(*st, 2, renumbered.data(), int(renumbered.size()), SQLITE_TRANSIENT);
            if (auto stepped = step(*st); !stepped) return stepped;
        }
        if (auto set = setMetadata("log_sequence", std::to_string(sequence)); !set) return set;
    }
    if (auto set = setMetadata("device_id", id); !set) return set;
    if (!folder.empty())
        if (auto set = setMetadata("device_folder", folder); !set) return set;
    if (auto committed = tx.commit(); !committed) return committed;
    deviceID_ = id;
    return {};
}

void SQLiteStore::narrowFileModes() {
    // SQLite gives the -wal and -shm files the mode of the store file.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::path file = path_;
        file += suffix;
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0077) != 0)
            ::chmod(file.c_str(), st.st_mode & 0700);
    }
}

Expected<void> SQLiteStore::exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return lastError();
    return {};
}

Expected<sqlite3_stmt*> SQLiteStore::prepare(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        return lastError();
    statements_.emplace(sql, st);
    return st;
}

Expected<void> SQLiteStore::step(sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE) return lastError();
    return {};
}

std::string SQLiteStore::text(sqlite3_stmt* st, int index) {
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, index));
    return std::string(t ? t : "", size_t(sqlite3_column_bytes(st, index)));
}

void SQLiteStore::trimStatementCache() {
    // Searches make new statement texts; called where no cached statement is in use.
    if (statements_.size() <= 500) return;
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    statements_.clear();
}

Expected<void> SQLiteStore::migrate() {
    const int version = std::max(0, pragmaInteger(db_, "PRAGMA user_version"));

    Transaction tx(*this);
    if (auto begun = tx.begun(); !begun) return begun;
    const char* fixed[] = {
        "CREATE TABLE IF NOT EXISTS tesmora_metadata (key TEXT PRIMARY KEY, value TEXT)",
        "CREATE TABLE IF NOT EXISTS tesmora_outbox (seq INTEGER PRIMARY KEY, body TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS tesmora_tombstones (uuid TEXT PRIMARY KEY)",
        "CREATE TABLE IF NOT EXISTS tesmora_unlogged (uuid TEXT PRIMARY KEY, entity TEXT NOT NULL)",
    };
    for (const char* sql : fixed)
        if (auto done = exec(sql); !done) return done;
    {
        // A deletion's condition and the version of its attribute when it was made (older files
        // have unconditional tombstones only).
        std::map<std::string, bool> tombstoneColumns;
        sqlite3_stmt* info = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA table_info(tesmora_tombstones)", -1, &info, nullptr) != SQLITE_OK)
            return lastError();
        while (sqlite3_step(info) == SQLITE_ROW)
            tombstoneColumns[reinterpret_cast<const char*>(sqlite3_column_text(info, 1))] = true;
        sqlite3_finalize(info);
        for (const char* column : {"kept_if", "kept_if_version"})
            if (!tombstoneColumns.count(column))
                if (auto done = exec(std::string("ALTER TABLE tesmora_tombstones ADD COLUMN ") + column + " TEXT");
                    !done)
                    return done;
    }

    for (const auto& entity : model_->entities()) {
        const std::string table = quoted(entity->name());
        // Existing columns of the entity's table.
        std::map<std::string, bool> columns;
        sqlite3_stmt* info = nullptr;
        std::string infoSql = "PRAGMA table_info(" + table + ")";
        if (sqlite3_prepare_v2(db_, infoSql.c_str(), -1, &info, nullptr) != SQLITE_OK) return lastError();
        while (sqlite3_step(info) == SQLITE_ROW)
            columns[reinterpret_cast<const char*>(sqlite3_column_text(info, 1))] = true;
        sqlite3_finalize(info);
        if (columns.empty()) {
            std::string sql = "CREATE TABLE " + table +
                              " (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT, sync_time REAL, sync_device TEXT, "
                              "sync_versions TEXT";
            for (const auto& a : entity->attributes()) sql += ", " + quoted(a.name) + " " + sqlType(a.type);
            sql += ")";
            if (auto done = exec(sql); !done) return done;
        } else {
            if (!columns.count("id"))
                return Error(Error::Kind::Unsupported, "the table " + entity->name() + " has no id column");
            for (const char* extra : {"uuid TEXT", "sync_time REAL", "sync_device TEXT", "sync_versions TEXT"}) {
                std::string name(extra, std::strchr(extra, ' '));
                if (!columns.count(name))
                    if (auto done = exec("ALTER TABLE " + table + " ADD COLUMN " + extra); !done) return done;
            }
            for (const auto& a : entity->attributes())
                if (!columns.count(a.name))
                    if (auto done =
                            exec("ALTER TABLE " + table + " ADD COLUMN " + quoted(a.name) + " " + sqlType(a.type));
                        !done)
                        return done;
            // Rows of older files get their stable ids.
            std::string fill = "UPDATE " + table +
                               " SET uuid = upper(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-' || "
                               "hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(6))) "
                               "WHERE uuid IS NULL";
            if (auto done = exec(fill); !done) return done;
        }
        std::string uuidIndex =
            "CREATE UNIQUE INDEX IF NOT EXISTS " + quoted(entity->name() + "_uuid") + " ON " + table + " (uuid)";
        if (auto done = exec(uuidIndex); !done) return done;
        for (const auto& a : entity->attributes())
            if (a.indexed) {
                std::string sql = "CREATE INDEX IF NOT EXISTS " + quoted(entity->name() + "_" + a.name) + " ON " +
                                  table + " (" + quoted(a.name) + ")";
                if (auto done = exec(sql); !done) return done;
            }
        if (entity->hasSearchableAttributes())
            if (auto done = migrateSearchIndex(*entity, columns); !done) return done;
    }
    if (version < model_->version()) {
        // The file records the model version it holds (never lowered for a newer file).
        if (auto done = exec("PRAGMA user_version = " + std::to_string(model_->version())); !done) return done;
    }
    if (auto recorded = recordSchemaFingerprint(); !recorded) return recorded;
    return tx.commit();
}

std::string SQLiteStore::schemaFingerprint() const {
    std::string description = std::string("store code ") + TESMORA_STORE_CODE_DIGEST + "\nfolding " +
                              searchFoldingVersion() + "\nmodel " + std::to_string(model_->version());
    for (const auto& entity : model_->entities()) {
        description += "\nentity " + entity->name();
        for (const auto& a : entity->attributes())
            description += "\n  " + a.name + " " + sqlType(a.type) + (a.indexed ? " indexed" : "") +
                           (a.searchable ? " searchable" : "");
    }
    // FNV-1a, 64 bits: it tells descriptions apart; nobody is expected to forge one.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : description) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

Expected<void> SQLiteStore::recordSchemaFingerprint() {
    // With the schema cookie, which SQLite changes with every change of the schema by any program,
    // and the model version the file records.
    const std::string value = schemaFingerprint() + " " + std::to_string(pragmaInteger(db_, "PRAGMA schema_version")) +
                              " " + std::to_string(pragmaInteger(db_, "PRAGMA user_version"));
    if (metadata(kSchemaFingerprintKey) == value) return {};
    return setMetadata(kSchemaFingerprintKey, value);
}

bool SQLiteStore::schemaIsCurrent() {
    // One statement: the fingerprint recorded, the schema cookie and model version it was recorded
    // with, and what migrate() would do to the rows whatever the schema: give rows written without
    // a stable id theirs, and fill the searched copies again for another folding. Any of these, a
    // missing table or a failure: the full migration. Rows not in the full-text index yet are
    // searched beside it and need nothing.
    std::string sql =
        "SELECT (SELECT value FROM tesmora_metadata WHERE key = ?), (SELECT schema_version FROM "
        "pragma_schema_version), (SELECT user_version FROM pragma_user_version)";
    std::vector<std::string> keys = {kSchemaFingerprintKey};
    const std::string folding = searchFoldingVersion();
    for (const auto& entity : model_->entities()) {
        sql += ", NOT EXISTS (SELECT 1 FROM " + quoted(entity->name()) + " WHERE uuid IS NULL)";
        if (!entity->hasSearchableAttributes()) continue;
        keys.push_back("search_folding:" + entity->name());
        sql += ", (SELECT value FROM tesmora_metadata WHERE key = ?" + std::to_string(keys.size()) + ") IS ?" +
               std::to_string(keys.size() + 1);
        keys.push_back(folding);
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    for (size_t i = 0; i < keys.size(); ++i)
        sqlite3_bind_text(st, int(i + 1), keys[i].data(), int(keys[i].size()), SQLITE_TRANSIENT);
    bool current = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL;
    if (current) {
        const std::string expected = schemaFingerprint() + " " + std::to_string(sqlite3_column_int64(st, 1)) + " " +
                                     std::to_string(sqlite3_column_int64(st, 2));
        current = text(st, 0) == expected;
        for (int i = 3; current && i < sqlite3_column_count(st); ++i) current = sqlite3_column_int(st, i) == 1;
    }
    sqlite3_finalize(st);
    return current;
}

Expected<void> SQLiteStore::migrateSearchIndex(const EntityDescription& entity,
                                               const std::map<std::string, bool>& columns) {
    const std::string table = quoted(entity.name());
    const std::string search = searchTableName(entity);
    const std::string pending = search + "_pending";
    std::vector<const AttributeDescription*> searchable;
    std::vector<std::string> copies;
    for (const auto& a : entity.attributes())
        if (a.searchable) {
            searchable.push_back(&a);
            copies.push_back(foldedColumnName(a));
        }
    // The searchable copies: new columns are filled from the rows, and all of them again when
    // they were made otherwise (another Unicode version).
    bool fill = false;
    for (const auto& copy : copies)
        if (!columns.count(copy)) {
            fill = true;
            if (auto done = exec("ALTER TABLE " + table + " ADD COLUMN " + quoted(copy) + " TEXT"); !done) return done;
        }
    const std::string foldingKey = "search_folding:" + entity.name();
    const std::string folding = searchFoldingVersion();
    if (metadata(foldingKey) != folding) fill = true;
    auto columnsOf = [&](const std::string& name) -> Expected<std::vector<std::string>> {
        std::vector<std::string> out;
        sqlite3_stmt* info = nullptr;
        if (sqlite3_prepare_v2(db_, ("PRAGMA table_info(" + quoted(name) + ")").c_str(), -1, &info, nullptr) !=
            SQLITE_OK)
            return lastError();
        while (sqlite3_step(info) == SQLITE_ROW) out.push_back(text(info, 1));
        sqlite3_finalize(info);
        return out;
    };
    // The full-text table, when it is made as below, and the rows changed since it was last
    // brought up to date (see flushSearchIndex).
    std::string names, oldValues, nulls, rowValues;
    for (const auto* a : searchable) {
        names += ", " + quoted(foldedColumnName(*a));
        oldValues += ", " + searchedTextSQL(*a, "old.");
        rowValues += ", " + searchedTextSQL(*a);
        nulls += ", NULL";
    }
    // Trigrams of the searched texts, as they are (folded already); only which rows hold each
    // one is kept.
    const std::string searchSQL = "CREATE VIRTUAL TABLE " + quoted(search) + " USING fts5(" + names.substr(2) +
                                  ", content='', tokenize='trigram case_sensitive 1', detail=none, columnsize=0)";
    auto schemaOf = [&](const std::string& name) -> std::optional<std::string> {
        auto st = prepare("SELECT sql FROM sqlite_master WHERE name = ?");
        if (!st) return std::nullopt;
        StatementUse use(*st);
        sqlite3_bind_text(*st, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(*st) == SQLITE_ROW) return text(*st, 0);
        return std::nullopt;
    };
    const auto existingSearch = schemaOf(search);
    bool haveIndex = existingSearch == searchSQL;
    std::vector<std::string> pendingColumns = {"id", "indexed"};
    pendingColumns.insert(pendingColumns.end(), copies.begin(), copies.end());
    auto existingPending = columnsOf(pending);
    if (!existingPending) return existingPending.error();
    if (existingSearch && !haveIndex) {
        // An index made otherwise (by an earlier version, with positions and its own copy of
        // the texts): made again, and the file shrunk after the migration.
        if (auto done = exec("DROP TABLE " + quoted(search)); !done) return done;
        shrinkAfterMigration_ = true;
    }
    if (!haveIndex && !existingPending->empty()) {
        if (auto done = exec("DROP TABLE " + quoted(pending)); !done) return done;
        existingPending->clear();
    }
    if (!existingPending->empty() && *existingPending != pendingColumns)
        if (auto done = exec("DROP TABLE " + quoted(pending)); !done) return done;
    if (!haveIndex || *existingPending != pendingColumns) {
        if (auto done = exec("CREATE TABLE IF NOT EXISTS " + quoted(pending) +
                             " (id INTEGER PRIMARY KEY, indexed INTEGER NOT NULL" + names + ")");
            !done)
            return done;
    }
    if (fill) {
        std::string update = "UPDATE " + table + " SET ";
        for (size_t i = 0; i < searchable.size(); ++i)
            update += std::string(i ? ", " : "") + quoted(foldedColumnName(*searchable[i])) +
                      " = tesmora_search_copy(" + quoted(searchable[i]->name) + ")";
        if (auto done = exec(update); !done) return done;
    }
    if (!haveIndex)
        if (auto done = exec(searchSQL); !done) return done;
    // Every write of a row notes, once per row, what the index held for it: nothing for a new
    // row, the searched texts of an existing one. The index itself takes the noted rows in many
    // at a time (flushSearchIndex): a full-text table written row by row writes a segment for
    // every statement. Searches test the noted rows beside the index.
    const std::string note = "INSERT OR IGNORE INTO " + quoted(pending) + " (id, indexed" + names + ") VALUES ";
    std::string watched;
    for (const auto* a : searchable) watched += ", " + quoted(a->name) + ", " + quoted(foldedColumnName(*a));
    const std::pair<std::string, std::string> triggers[] = {
        {pending + "_insert", "AFTER INSERT ON " + table + " BEGIN " + note + "(new.\"id\", 0" + nulls + "); END"},
        {pending + "_delete", "AFTER DELETE ON " + table + " BEGIN " + note + "(old.\"id\", 1" + oldValues + "); END"},
        {pending + "_update", "AFTER UPDATE OF " + watched.substr(2) + " ON " + table + " BEGIN " + note +
                                  "(old.\"id\", 1" + oldValues + "); END"},
    };
    for (const auto& [name, body] : triggers) {
        const std::string sql = "CREATE TRIGGER " + quoted(name) + " " + body;
        const auto existing = schemaOf(name);
        if (existing == sql) continue;
        if (existing)
            if (auto done = exec("DROP TRIGGER " + quoted(name)); !done) return done;
        if (auto done = exec(sql); !done) return done;
    }
    if (fill || !haveIndex) {
        // Built from the rows in one go.
        if (haveIndex)
            if (auto done = exec("INSERT INTO " + quoted(search) + " (" + quoted(search) + ") VALUES ('delete-all')");
                !done)
                return done;
        if (auto done = exec("INSERT INTO " + quoted(search) + " (rowid" + names + ") SELECT id" + rowValues +
                             " FROM " + table);
            !done)
            return done;
        if (auto done = exec("DELETE FROM " + quoted(pending)); !done) return done;
        if (auto done = setMetadata(foldingKey, folding); !done) return done;
    }
    // An earlier version kept an index of the copies beside the rows: the copies are read from
    // the rows.
    const std::string coveringIndex = entity.name() + "_folded";
    if (schemaOf(coveringIndex)) {
        if (auto done = exec("DROP INDEX " + quoted(coveringIndex)); !done) return done;
        shrinkAfterMigration_ = true;
    }
    // The pair summary the file keeps, made from every row: a migration runs whenever another
    // program (an earlier version among them) may have written without keeping it.
    if (auto done = exec("CREATE TABLE IF NOT EXISTS " + quoted(pairSummaryTableName(entity)) +
                         " (block INTEGER PRIMARY KEY, bits BLOB NOT NULL)");
        !done)
        return done;
    {
        PairSummary all;
        if (!addToPairSummary(entity, all, false)) return lastError("the pair summary");
        if (auto kept = keepPairSummary(entity, all, true); !kept) return kept;
    }
    // Rows written since the index was last brought up to date, when they are many.
    return flushSearchIndex(entity);
}

Expected<void> SQLiteStore::flushSearchIndex(const EntityDescription& entity) {
    const std::string table = quoted(entity.name());
    const std::string search = quoted(searchTableName(entity));
    const std::string pending = quoted(searchTableName(entity) + "_pending");
    auto countOf = [&](const std::string& sql) -> Expected<int64_t> {
        auto st = prepare(sql);
        if (!st) return st.error();
        StatementUse use(*st);
        if (sqlite3_step(*st) != SQLITE_ROW) return lastError();
        return sqlite3_column_int64(*st, 0);
    };
    auto changed = countOf("SELECT count(*) FROM " + pending);
    if (!changed) return changed.error();
    // A few rows stay noted: searches find them beside the index (see kRowsIndexedTogether).
    if (*changed < kRowsIndexedTogether) return {};
    std::string names;
    for (const auto& a : entity.attributes())
        if (a.searchable) names += ", " + quoted(foldedColumnName(a));
    // Most rows changed (Delete All, a large import): the index is made again from the rows.
    bool rebuild = false;
    if (*changed >= kSelectiveRows) {
        auto rows = countOf("SELECT count(*) FROM " + table);
        if (!rows) return rows.error();
        rebuild = *changed >= *rows;
    }
    std::string rowValues;
    for (const auto& a : entity.attributes())
        if (a.searchable) rowValues += ", " + searchedTextSQL(a, "r.");
    if (rebuild) {
        if (auto done = exec("INSERT INTO " + search + " (" + search + ") VALUES ('delete-all')"); !done) return done;
        if (auto done = exec("INSERT INTO " + search + " (rowid" + names + ") SELECT r.id" + rowValues + " FROM " +
                             table + " AS r");
            !done)
            return done;
    } else {
        // What the index held for the changed rows goes, their texts as they are now come in.
        if (auto done = exec("INSERT INTO " + search + " (" + search + ", rowid" + names + ") SELECT 'delete', id" +
                             names + " FROM " + pending + " WHERE indexed");
            !done)
            return done;
        // The few changed rows first, each then found by its id (CROSS JOIN keeps that order: the
        // planner would otherwise pass over every row of the table).
        if (auto done = exec("INSERT INTO " + search + " (rowid" + names + ") SELECT r.id" + rowValues + " FROM " +
                             pending + " AS p CROSS JOIN " + table + " AS r ON r.id = p.id");
            !done)
            return done;
    }
    // The changed rows join the pair summary the file keeps, and this connection's; for a change
    // of most rows both are made again.
    {
        PairSummary added;
        if (!addToPairSummary(entity, added, !rebuild)) return lastError("the pair summary");
        if (auto kept = keepPairSummary(entity, added, rebuild); !kept) return kept;
        if (auto summary = summaries_.find(entity.name()); summary != summaries_.end() && summary->second.made) {
            if (rebuild)
                summary->second = MadeSummary{};
            else
                for (const int64_t number : added.blockNumbers())
                    summary->second.pairs.addBlockBits(number, added.blockBits(number));
        }
    }
    if (auto done = exec("DELETE FROM " + pending); !done) return done;
    // After a large change (a bulk import, Delete All) the pages of the notes and of the index
    // made again are free: given back to the file system with the transaction, rather than
    // left in the file. Nothing happens in a file made without incremental vacuum.
    if (*changed >= kSelectiveRows) return exec("PRAGMA incremental_vacuum");
    return {};
}

Expected<void> SQLiteStore::keepPairSummary(const EntityDescription& entity, const PairSummary& added, bool replace) {
    const std::string table = quoted(pairSummaryTableName(entity));
    if (replace)
        if (auto done = exec("DELETE FROM " + table); !done) return done;
    auto read = prepare("SELECT bits FROM " + table + " WHERE block = ?");
    if (!read) return read.error();
    auto write = prepare("INSERT OR REPLACE INTO " + table + " (block, bits) VALUES (?, ?)");
    if (!write) return write.error();
    for (const int64_t number : added.blockNumbers()) {
        std::string bits = added.blockBits(number);
        if (!replace) {
            // Bits are only added: those kept for the block stay.
            StatementUse use(*read);
            sqlite3_bind_int64(*read, 1, number);
            const int rc = sqlite3_step(*read);
            if (rc == SQLITE_ROW) {
                PairSummary block;
                block.addBlockBits(number, bits);
                block.addBlockBits(number, std::string_view(static_cast<const char*>(sqlite3_column_blob(*read, 0)),
                                                            size_t(sqlite3_column_bytes(*read, 0))));
                bits = block.blockBits(number);
            } else if (rc != SQLITE_DONE) {
                return lastError();
            }
        }
        StatementUse use(*write);
        sqlite3_bind_int64(*write, 1, number);
        sqlite3_bind_blob(*write, 2, bits.data(), int(bits.size()), SQLITE_TRANSIENT);
        if (auto done = step(*write); !done) return done;
    }
    return {};
}

bool SQLiteStore::readKeptPairSummary(const EntityDescription& entity, PairSummary& summary) {
    auto st = prepare("SELECT block, bits FROM " + quoted(pairSummaryTableName(entity)));
    if (!st) return false;
    StatementUse use(*st);
    int rc;
    while ((rc = sqlite3_step(*st)) == SQLITE_ROW)
        if (!summary.addBlockBits(sqlite3_column_int64(*st, 0),
                                  std::string_view(static_cast<const char*>(sqlite3_column_blob(*st, 1)),
                                                   size_t(sqlite3_column_bytes(*st, 1)))))
            return false;
    return rc == SQLITE_DONE;
}

Expected<void> SQLiteStore::flushSearchIndexes() {
    for (const auto& entity : model_->entities())
        if (entity->hasSearchableAttributes())
            if (auto done = flushSearchIndex(*entity); !done) return done;
    return {};
}

std::optional<std::string> SQLiteStore::metadata(const std::string& key) {
    auto st = prepare("SELECT value FROM tesmora_metadata WHERE key = ?");
    if (!st) return std::nullopt;
    StatementUse use(*st);
    sqlite3_bind_text(*st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(*st) == SQLITE_ROW && sqlite3_column_type(*st, 0) != SQLITE_NULL) return text(*st, 0);
    return std::nullopt;
}

Expected<void> SQLiteStore::setMetadata(const std::string& key, const std::string& value) {
    auto st = prepare("INSERT OR REPLACE INTO tesmora_metadata (key, value) VALUES (?, ?)");
    if (!st) return st.error();
    StatementUse use(*st);
    sqlite3_bind_text(*st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(*st, 2, value.data(), int(value.size()), SQLITE_TRANSIENT);
    return step(*st);
}

void SQLiteStore::bind(sqlite3_stmt* st, int index, const AttributeValue& v) {
    if (auto s = std::get_if<std::string>(&v))
        sqlite3_bind_text(st, index, s->data(), int(s->size()), SQLITE_TRANSIENT);
    else if (auto d = std::get_if<double>(&v))
        sqlite3_bind_double(st, index, *d);
    else if (auto i = std::get_if<int64_t>(&v))
        sqlite3_bind_int64(st, index, *i);
    else if (auto b = std::get_if<bool>(&v))
        sqlite3_bind_int(st, index, *b ? 1 : 0);
    else
        sqlite3_bind_null(st, index);
}

AttributeValue SQLiteStore::column(sqlite3_stmt* st, int index, AttributeType type) {
    switch (sqlite3_column_type(st, index)) {
    case SQLITE_NULL: return std::monostate{};
    case SQLITE_INTEGER: {
        int64_t v = sqlite3_column_int64(st, index);
        if (type == AttributeType::Boolean) return v != 0;
        if (type == AttributeType::Double) return double(v);
        return v;
    }
    case SQLITE_FLOAT: {
        double v = sqlite3_column_double(st, index);
        if (type == AttributeType::Boolean) return v != 0.0;
        if (type == AttributeType::Integer) return int64_t(v);
        return v;
    }
    default: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, index));
        return std::string(text ? text : "", size_t(sqlite3_column_bytes(st, index)));
    }
    }
}

Expected<std::vector<StoreRow>> SQLiteStore::select(const EntityDescription& entity, const Predicate* predicate,
                                                    const std::vector<SortDescriptor>& sorts, size_t limit,
                                                    size_t offset, bool keysOnly) {
    trimStatementCache();
    std::vector<int> columns;
    if (keysOnly) {
        for (const auto& s : sorts) columns.push_back(entity.indexOf(s.key));
    } else {
        for (size_t i = 0; i < entity.attributes().size(); ++i) columns.push_back(int(i));
    }
    std::string head = "SELECT id";
    for (int c : columns) {
        if (c < 0) return Error(Error::Kind::Invalid, "unknown sort key");
        head += ", " + quoted(entity.attributes()[size_t(c)].name);
    }
    head += " FROM " + quoted(entity.name());
    const bool search = predicate && predicate->searchesText(entity);
    const bool known = search && searchesStillHold();
    std::vector<AttributeValue> params;
    std::string where;
    // The pair summary narrows a search where it is made already (a count made it); a pass over
    // the rows makes it.
    if (!appendWhere(entity, predicate, false, where, params, SummaryUse::IfMade))
        return Error(Error::Kind::Invalid, "the predicate names an unknown attribute");
    auto counted = known ? countedSearches_.find(searchKey(where, params)) : countedSearches_.end();
    const bool countedIDs = counted != countedSearches_.end() && counted->second.ids;
    // The first rows of a search not counted yet: see below.
    std::string walk;
    std::vector<AttributeValue> walkParams;
    if (countedIDs) {
        // Few rows: those the count found, by their ids, sorted.
        where = " WHERE \"id\" IN (SELECT value FROM json_each(?))";
        params = {*counted->second.ids};
    } else if (search && limit && !sorts.empty() && (counted != countedSearches_.end() || offset == 0)) {
        // Many rows (the count said so, or none was made): the first ones are found walking the
        // sort order, a few rows in.
        if (!appendWhere(entity, predicate, true, walk, walkParams, SummaryUse::IfMade))
            return Error(Error::Kind::Invalid, "the predicate names an unknown attribute");
        if (counted != countedSearches_.end()) {
            where = std::move(walk);
            params = std::move(walkParams);
            walk.clear();
        }
    }
    // sorted: the rows are sorted after they are found (an index of the sort order would walk).
    auto orderBy = [&](bool sorted) {
        std::string order = " ORDER BY ";
        for (const auto& s : sorts) order += (sorted ? "+" : "") + quoted(s.key) + (s.ascending ? " ASC, " : " DESC, ");
        order += (sorts.empty() || sorts.back().ascending) ? "id ASC" : "id DESC";
        if (limit || offset) order += " LIMIT ? OFFSET ?";
        return order;
    };
    for (const auto& s : sorts)
        if (entity.indexOf(s.key) < 0) return Error(Error::Kind::Invalid, "unknown sort key " + s.key);

    std::vector<StoreRow> out;
    // Runs the statement; false when a walk passed its rows without finding what it looks for.
    auto run = [&](const std::string& sql, const std::vector<AttributeValue>& values, bool walked) -> Expected<bool> {
        auto st = prepare(sql);
        if (!st) return st.error();
        StatementUse use(*st);
        int n = 1;
        for (const auto& p : values) bind(*st, n++, p);
        if (limit || offset) {
            sqlite3_bind_int64(*st, n++, limit ? int64_t(limit) : -1);
            sqlite3_bind_int64(*st, n++, int64_t(offset));
        }
        walkedRows_ = 0;
        int rc;
        while ((rc = sqlite3_step(*st)) == SQLITE_ROW) {
            StoreRow row;
            row.rowid = sqlite3_column_int64(*st, 0);
            row.values.reserve(columns.size());
            for (size_t i = 0; i < columns.size(); ++i)
                row.values.push_back(column(*st, int(i) + 1, entity.attributes()[size_t(columns[i])].type));
            out.push_back(std::move(row));
        }
        if (walked && rc != SQLITE_DONE && walkedRows_ > kWalkedRows) {
            out.clear();
            return false;
        }
        if (rc != SQLITE_DONE) return lastError();
        return true;
    };
    if (!walk.empty()) {
        // A search not counted yet: many rows hold a short text, and its first rows lie among the
        // first rows of the sort order; the walk gives up after kWalkedRows rows (few rows hold
        // it), and the rows are then found through the search's own plan (the full-text index, or
        // one pass over the rows) and sorted.
        auto found =
            run(head + " WHERE tesmora_walked() AND" + walk.substr(std::string(" WHERE").size()) + orderBy(false),
                walkParams, true);
        if (!found) return found.error();
        if (*found) return out;
    }
    if (search && !countedIDs && (counted == countedSearches_.end() || !walk.empty())) {
        // A pass over the rows: only the blocks that may hold a short text.
        where.clear();
        params.clear();
        if (!appendWhere(entity, predicate, false, where, params, SummaryUse::Make))
            return Error(Error::Kind::Invalid, "the predicate names an unknown attribute");
    }
    auto done = run(head + where + orderBy(!walk.empty()), params, false);
    if (!done) return done.error();
    return out;
}

void SQLiteStore::walkedStep(sqlite3_context* ctx, int, sqlite3_value**) {
    auto* walked = static_cast<int64_t*>(sqlite3_user_data(ctx));
    if (++*walked > kWalkedRows)
        sqlite3_result_error(ctx, "the walk passed its rows", -1);
    else
        sqlite3_result_int(ctx, 1);
}

void SQLiteStore::countRowsStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* rows = static_cast<CountedRows*>(sqlite3_user_data(ctx));
    if (rows->count++ < kSelectiveRows) rows->ids.push_back(sqlite3_value_int64(argv[0]));
}

void SQLiteStore::summarisedStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    PairSummary* summary = *static_cast<PairSummary**>(sqlite3_user_data(ctx));
    if (!summary || argc < 1) {
        sqlite3_result_error(ctx, "no summary is being made", -1);
        return;
    }
    const int64_t id = sqlite3_value_int64(argv[0]);
    for (int c = 1; c < argc; ++c) {
        if (sqlite3_value_type(argv[c]) == SQLITE_NULL) continue;
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[c]));
        summary->add(id, std::string_view(text ? text : "", size_t(sqlite3_value_bytes(argv[c]))));
    }
}

void SQLiteStore::summarisedFinal(sqlite3_context* ctx) {
    sqlite3_result_null(ctx);
}

void SQLiteStore::countRowsFinal(sqlite3_context* ctx) {
    sqlite3_result_int64(ctx, static_cast<CountedRows*>(sqlite3_user_data(ctx))->count);
}

Expected<SQLiteStore::CountedWhere> SQLiteStore::countedWhere(const EntityDescription& entity,
                                                              const Predicate* predicate) {
    trimStatementCache();
    CountedWhere counted;
    counted.search = predicate && predicate->searchesText(entity);
    if (counted.search) searchesStillHold();
    if (!appendWhere(entity, predicate, false, counted.where, counted.params, SummaryUse::Make))
        return Error(Error::Kind::Invalid, "the predicate names an unknown attribute");
    return counted;
}

Expected<size_t> SQLiteStore::count(const EntityDescription& entity, const Predicate* predicate) {
    // A search's count keeps what it found for the select of its rows that follows: whether
    // many rows match, and their ids when few do.
    auto clause = countedWhere(entity, predicate);
    if (!clause) return clause.error();
    const auto& [search, where, params] = *clause;
    auto st = prepare(std::string(search ? "SELECT tesmora_count_rows(id)" : "SELECT count(*)") + " FROM " +
                      quoted(entity.name()) + where);
    if (!st) return st.error();
    StatementUse use(*st);
    int n = 1;
    for (const auto& p : params) bind(*st, n++, p);
    countedRows_.count = 0;
    countedRows_.ids.clear();
    if (sqlite3_step(*st) != SQLITE_ROW) return lastError();
    const size_t counted = size_t(sqlite3_column_int64(*st, 0));
    if (search) {
        CountedSearch found;
        if (counted <= size_t(kSelectiveRows) && countedRows_.ids.size() == counted) {
            std::string ids = "[";
            for (int64_t id : countedRows_.ids) ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
            found.ids = ids + "]";
        }
        if (countedSearches_.size() >= 64) countedSearches_.clear();
        countedSearches_[searchKey(where, params)] = std::move(found);
    }
    countedRows_.ids.clear();
    return counted;
}

Expected<size_t> SQLiteStore::countInIDRange(const EntityDescription& entity, const Predicate* predicate, int64_t first,
                                             int64_t last) {
    auto clause = countedWhere(entity, predicate);
    if (!clause) return clause.error();
    const auto& [search, where, params] = *clause;
    const std::string key = search ? searchKey(where, params) : std::string();
    // The blocks the pair summary names are those of the range alone (the search is known by
    // its whole clause, above).
    std::string rangeWhere;
    std::vector<AttributeValue> rangeParams;
    if (search &&
        !appendWhere(entity, predicate, false, rangeWhere, rangeParams, SummaryUse::Make, std::pair(first, last)))
        return Error(Error::Kind::Invalid, "the predicate names an unknown attribute");
    // The range first: the rows are read in id order, only those of the range.
    std::string ranged = " WHERE \"id\" BETWEEN ? AND ?";
    if (!where.empty()) ranged += " AND" + (search ? rangeWhere : where).substr(std::string(" WHERE").size());
    const std::string table = quoted(entity.name());
    auto st =
        prepare(std::string(search ? "SELECT tesmora_count_rows(id)" : "SELECT count(*)") + " FROM " + table + ranged);
    if (!st) return st.error();
    StatementUse use(*st);
    sqlite3_bind_int64(*st, 1, first);
    sqlite3_bind_int64(*st, 2, last);
    int n = 3;
    for (const auto& p : search ? rangeParams : params) bind(*st, n++, p);
    countedRows_.count = 0;
    countedRows_.ids.clear();
    if (sqlite3_step(*st) != SQLITE_ROW) return lastError();
    const size_t counted = size_t(sqlite3_column_int64(*st, 0));
    if (!search) return counted;

    // A search counted range after range from its first row on is known as a whole count is
    // (see count): the ids of its rows while few are kept for the select of its rows.
    auto edge = [&](const char* which) -> std::optional<int64_t> {
        auto e = prepare(std::string("SELECT ") + which + "(id) FROM " + table);
        if (!e) return std::nullopt;
        StatementUse edgeUse(*e);
        if (sqlite3_step(*e) != SQLITE_ROW || sqlite3_column_type(*e, 0) == SQLITE_NULL) return std::nullopt;
        return sqlite3_column_int64(*e, 0);
    };
    auto& r = rangeCount_;
    if (r.key != key || r.next != first) {
        const auto start = edge("min");
        r = RangeCount{key, 0, {}, 0, !start || first <= *start};
    }
    r.next = last + 1;
    r.count += int64_t(counted);
    for (int64_t id : countedRows_.ids)
        if (r.ids.size() < size_t(kSelectiveRows)) r.ids.push_back(id);
    countedRows_.ids.clear();
    if (const auto end = edge("max"); r.fromStart && (!end || last >= *end)) {
        CountedSearch found;
        if (r.count <= kSelectiveRows && r.ids.size() == size_t(r.count)) {
            std::string ids = "[";
            for (int64_t id : r.ids) ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
            found.ids = ids + "]";
        }
        if (countedSearches_.size() >= 64) countedSearches_.clear();
        countedSearches_[key] = std::move(found);
        r = RangeCount{};
    }
    return counted;
}

Expected<std::optional<std::pair<int64_t, int64_t>>> SQLiteStore::idRange(const EntityDescription& entity) {
    const std::string table = quoted(entity.name());
    // Each of min and max alone is one step down the table's tree.
    auto st = prepare("SELECT (SELECT min(id) FROM " + table + "), (SELECT max(id) FROM " + table + ")");
    if (!st) return st.error();
    StatementUse use(*st);
    if (sqlite3_step(*st) != SQLITE_ROW) return lastError();
    if (sqlite3_column_type(*st, 0) == SQLITE_NULL) return std::optional<std::pair<int64_t, int64_t>>();
    return std::optional<std::pair<int64_t, int64_t>>(
        std::pair<int64_t, int64_t>(sqlite3_column_int64(*st, 0), sqlite3_column_int64(*st, 1)));
}

bool SQLiteStore::appendWhere(const EntityDescription& entity, const Predicate* predicate, bool walkSortOrder,
                              std::string& sql, std::vector<AttributeValue>& params, SummaryUse summaryUse,
                              std::optional<std::pair<int64_t, int64_t>> idRange) {
    if (!predicate || predicate->kind() == Predicate::Kind::True) return true;
    sql += " WHERE ";
    if (!entity.hasSearchableAttributes()) return predicate->appendSQL(entity, sql, params);
    SearchIndexUse search;
    search.walkSortOrder = walkSortOrder;
    search.useFullText = [this, &entity](const std::string& query) { return fullTextIsSelective(entity, query); };
    if (summaryUse != SummaryUse::None)
        search.rangesHolding = [this, &entity, summaryUse,
                                idRange](const std::string& folded) -> std::optional<PairSummary::IDRanges> {
            const PairSummary* summary = pairSummary(entity, summaryUse == SummaryUse::Make);
            if (!summary) return std::nullopt;
            if (!idRange) return summary->rangesHolding(folded, kSummaryRanges);
            return summary->rangesHolding(folded, kSummaryRanges, idRange->first, idRange->second);
        };
    return predicate->appendSQL(entity, sql, params, &search);
}

const PairSummary* SQLiteStore::pairSummary(const EntityDescription& entity, bool make) {
    // Made for the rows as they are: no other connection has written since (the data version the
    // search's caller read, see searchesStillHold).
    if (searchesDataVersion_ < 0) return nullptr;
    // The kept summary and the noted rows are read in one snapshot: another connection taking
    // noted rows into the index between the two reads would leave them out of both.
    const bool snapshot =
        sqlite3_get_autocommit(db_) && sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    const PairSummary* made = [&]() -> const PairSummary* {
        auto& summary = summaries_[entity.name()];
        if (!summary.made || summary.dataVersion != searchesDataVersion_) {
            summary = MadeSummary{};
            if (!make) return nullptr;
            // The summary the file keeps, else one pass over every row.
            bool read = readKeptPairSummary(entity, summary.pairs);
            if (!read) {
                summary.pairs.clear();
                read = addToPairSummary(entity, summary.pairs, false);
            }
            if (!read) {
                summary = MadeSummary{};
                return nullptr;
            }
            summary.made = true;
            summary.dataVersion = searchesDataVersion_;
        }
        // The rows noted since the search index last took rows in (which the file's summary leaves
        // out) are in the summary as well.
        if (!searchIndexCurrent(entity) && !addToPairSummary(entity, summary.pairs, true)) {
            summary = MadeSummary{};
            return nullptr;
        }
        return &summary.pairs;
    }();
    if (snapshot && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return made;
}

bool SQLiteStore::addToPairSummary(const EntityDescription& entity, PairSummary& summary, bool changedOnly) {
    // One step: the rows are added as the statement passes them, without a call per column.
    std::string sql = "SELECT tesmora_summarised(r.id";
    for (const auto& a : entity.attributes())
        if (a.searchable) sql += ", " + searchedTextSQL(a, "r.");
    sql += ")";
    if (changedOnly)
        // The few changed rows first, each then found by its id (see flushSearchIndex).
        sql += " FROM " + quoted(searchTableName(entity) + "_pending") + " AS p CROSS JOIN " + quoted(entity.name()) +
               " AS r ON r.id = p.id";
    else
        sql += " FROM " + quoted(entity.name()) + " AS r";
    auto st = prepare(sql);
    if (!st) return false;
    StatementUse use(*st);
    summarised_ = &summary;
    const bool done = sqlite3_step(*st) == SQLITE_ROW;
    summarised_ = nullptr;
    return done;
}

bool SQLiteStore::searchIndexCurrent(const EntityDescription& entity) {
    const std::string current = entity.name() + "\ncurrent";
    auto known = selectiveSearches_.find(current);
    if (known == selectiveSearches_.end()) {
        auto st = prepare("SELECT NOT EXISTS (SELECT 1 FROM " + quoted(searchTableName(entity) + "_pending") + ")");
        if (!st) return false;
        StatementUse use(*st);
        known =
            selectiveSearches_.emplace(current, sqlite3_step(*st) == SQLITE_ROW && sqlite3_column_int(*st, 0)).first;
    }
    return known->second;
}

bool SQLiteStore::fullTextIsSelective(const EntityDescription& entity, const std::string& query) {
    const std::string key = entity.name() + '\n' + query;
    if (auto known = selectiveSearches_.find(key); known != selectiveSearches_.end()) return known->second;
    // The rows not in the index yet are few (kRowsIndexedTogether): the index finds the first rows of a text quickly
    // however many hold it: look as far as the limit.
    const std::string table = quoted(searchTableName(entity));
    auto st = prepare("SELECT count(*) FROM (SELECT 1 FROM " + table + " WHERE " + table + " MATCH ? LIMIT ?)");
    if (!st) return true;  // the search itself reports what is wrong
    StatementUse use(*st);
    sqlite3_bind_text(*st, 1, query.data(), int(query.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(*st, 2, kSelectiveRows);
    if (sqlite3_step(*st) != SQLITE_ROW) return true;
    const bool selective = sqlite3_column_int64(*st, 0) < kSelectiveRows;
    if (selectiveSearches_.size() >= 64) selectiveSearches_.clear();
    selectiveSearches_[key] = selective;
    return selective;
}

std::string SQLiteStore::searchKey(const std::string& where, const std::vector<AttributeValue>& params) {
    std::string key = where;
    for (const auto& p : params) {
        key += '\x1f';
        if (auto text = std::get_if<std::string>(&p))
            key += "s" + std::to_string(text->size()) + ":" + *text;
        else if (auto d = std::get_if<double>(&p)) {
            uint64_t bits = 0;
            std::memcpy(&bits, &*d, sizeof bits);
            key += "d" + std::to_string(bits);
        } else if (auto i = std::get_if<int64_t>(&p))
            key += "i" + std::to_string(*i);
        else if (auto b = std::get_if<bool>(&p))
            key += *b ? "t" : "f";
        else
            key += "n";
    }
    return key;
}

bool SQLiteStore::searchesStillHold() {
    // Commits of other connections change the data version; this connection's own commits and
    // imports forget the searches themselves.
    int64_t version = -1;
    if (auto st = prepare("PRAGMA data_version")) {
        StatementUse use(*st);
        if (sqlite3_step(*st) == SQLITE_ROW) version = sqlite3_column_int64(*st, 0);
    }
    if (version >= 0 && version == searchesDataVersion_) return true;
    forgetSearches();
    searchesDataVersion_ = version;
    return false;
}

void SQLiteStore::forgetSearches() {
    rangeCount_ = RangeCount{};
    countedSearches_.clear();
    selectiveSearches_.clear();
}

Expected<std::vector<StoreRow>> SQLiteStore::rowsWithIDs(const EntityDescription& entity,
                                                         const std::vector<ObjectID>& ids) {
    trimStatementCache();
    std::vector<StoreRow> out;
    const size_t chunk = 50;
    for (size_t start = 0; start < ids.size(); start += chunk) {
        size_t n = std::min(chunk, ids.size() - start);
        std::string sql = "SELECT id";
        for (const auto& a : entity.attributes()) sql += ", " + quoted(a.name);
        sql += " FROM " + quoted(entity.name()) + " WHERE id IN (";
        for (size_t i = 0; i < n; ++i) sql += i ? ",?" : "?";
        sql += ")";
        auto st = prepare(sql);
        if (!st) return st.error();
        StatementUse use(*st);
        for (size_t i = 0; i < n; ++i) sqlite3_bind_int64(*st, int(i) + 1, ids[start + i]);
        int rc;
        while ((rc = sqlite3_step(*st)) == SQLITE_ROW) {
            StoreRow row;
            row.rowid = sqlite3_column_int64(*st, 0);
            for (size_t i = 0; i < entity.attributes().size(); ++i)
                row.values.push_back(column(*st, int(i) + 1, entity.attributes()[i].type));
            out.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) return lastError();
    }
    return out;
}

Expected<StoreChanges> SQLiteStore::commit(std::vector<StoreRowChange>& changes, bool logging) {
    trimStatementCache();
    forgetSearches();
    Transaction tx(*this);
    if (auto begun = tx.begun(); !begun) return begun.error();
    const double now = wallClockNow();
    StoreChanges done;
    CommitLog log;
    log.enabled = logging;
    log.noteUnlogged = !logging && synchronisedBefore_;
    for (auto& change : changes) {
        Expected<void> written = change.op == StoreRowChange::Op::Insert   ? insertRow(change, now, done, log)
                                 : change.op == StoreRowChange::Op::Update ? updateRow(change, now, done, log)
                                                                           : deleteRow(change, done, log);
        if (!written) return written.error();
    }
    if (auto appended = appendToOutbox(log); !appended) return appended.error();
    if (auto flushed = flushSearchIndexes(); !flushed) return flushed.error();
    if (auto committed = tx.commit(); !committed) return committed.error();
    return done;
}

Expected<void> SQLiteStore::insertRow(StoreRowChange& change, double now, StoreChanges& done, CommitLog& log) {
    const EntityDescription& e = *change.entity;
    std::string sql = "INSERT INTO " + quoted(e.name()) + " (uuid, sync_time, sync_device";
    for (const auto& a : e.attributes()) sql += ", " + quoted(a.name);
    for (const auto& a : e.attributes())
        if (a.searchable) sql += ", " + quoted(foldedColumnName(a));
    sql += ") VALUES (?, ?, ?";
    for (const auto& a : e.attributes()) sql += a.searchable ? ", ?, ?" : ", ?";
    sql += ")";
    auto st = prepare(sql);
    if (!st) return st.error();
    StatementUse use(*st);
    const std::string uuid = makeUUID();
    sqlite3_bind_text(*st, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(*st, 2, now);
    sqlite3_bind_text(*st, 3, deviceID_.data(), int(deviceID_.size()), SQLITE_TRANSIENT);
    int n = 4;
    for (size_t i = 0; i < e.attributes().size(); ++i) bind(*st, n++, change.values[i]);
    for (size_t i = 0; i < e.attributes().size(); ++i)
        if (e.attributes()[i].searchable) bind(*st, n++, foldedValue(change.values[i]));
    if (auto stepped = step(*st); !stepped) return stepped;
    change.rowid = sqlite3_last_insert_rowid(db_);
    done.inserted.push_back({change.entity, change.rowid, change.values});
    if (log.noteUnlogged)
        if (auto noted = noteUnlogged(e, uuid); !noted) return noted;
    if (log.enabled)
        log.changes.push_back({{"op", "upsert"},
                               {"entity", e.name()},
                               {"uuid", uuid},
                               {"version", now},
                               {"device", deviceID_},
                               {"values", valuesJson(e, change.values)}});
    return {};
}

Expected<void> SQLiteStore::updateRow(const StoreRowChange& change, double now, StoreChanges& done, CommitLog& log) {
    const EntityDescription& e = *change.entity;
    const std::string table = quoted(e.name());
    // The versions before the change: each attribute written now gets a newer one.
    double rowTime = 0;
    AttributeVersions versions;
    {
        auto st = prepare("SELECT sync_time, sync_device, sync_versions FROM " + table + " WHERE id = ?");
        if (!st) return st.error();
        StatementUse use(*st);
        sqlite3_bind_int64(*st, 1, change.rowid);
        int rc = sqlite3_step(*st);
        if (rc == SQLITE_DONE) return {};  // deleted meanwhile (by an import), and it stays deleted
        if (rc != SQLITE_ROW) return lastError();
        rowTime = sqlite3_column_double(*st, 0);
        auto stored = sqlite3_column_type(*st, 2) == SQLITE_NULL ? platform::Json()
                                                                 : parseJson(text(*st, 2)).valueOr(platform::Json());
        versions = versionsOf(e, stored, {rowTime, text(*st, 1)});
    }
    std::string sql = "UPDATE " + table + " SET sync_time = ?, sync_device = ?, sync_versions = ?";
    std::vector<size_t> written;
    for (size_t i = 0; i < e.attributes().size(); ++i)
        if (i < change.changed.size() && change.changed[i]) {
            sql += ", " + quoted(e.attributes()[i].name) + " = ?";
            if (e.attributes()[i].searchable) sql += ", " + quoted(foldedColumnName(e.attributes()[i])) + " = ?";
            written.push_back(i);
            auto& v = versions[e.attributes()[i].name];
            v = {std::max(now, v.time + 0.000001), deviceID_};
        }
    const double version = std::max(now, rowTime + 0.000001);
    sql += " WHERE id = ? RETURNING uuid";
    for (const auto& a : e.attributes()) sql += ", " + quoted(a.name);
    auto st = prepare(sql);
    if (!st) return st.error();
    StatementUse use(*st);
    int n = 1;
    const std::string versionsText = versionsJson(versions).dump();
    sqlite3_bind_double(*st, n++, version);
    sqlite3_bind_text(*st, n++, deviceID_.data(), int(deviceID_.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(*st, n++, versionsText.data(), int(versionsText.size()), SQLITE_TRANSIENT);
    for (size_t i : written) {
        bind(*st, n++, change.values[i]);
        if (e.attributes()[i].searchable) bind(*st, n++, foldedValue(change.values[i]));
    }
    sqlite3_bind_int64(*st, n++, change.rowid);
    int rc = sqlite3_step(*st);
    if (rc == SQLITE_ROW) {
        const std::string uuid = text(*st, 0);
        std::vector<AttributeValue> values;
        for (size_t i = 0; i < e.attributes().size(); ++i)
            values.push_back(column(*st, int(i) + 1, e.attributes()[i].type));
        rc = sqlite3_step(*st);
        if (rc == SQLITE_DONE && log.noteUnlogged)
            if (auto noted = noteUnlogged(e, uuid); !noted) return noted;
        // "version" and "device" stand for the whole record (what older readers go by);
        // "versions" say when each attribute changed, so that a reader merges per attribute.
        if (log.enabled)
            log.changes.push_back({{"op", "upsert"},
                                   {"entity", e.name()},
                                   {"uuid", uuid},
                                   {"version", version},
                                   {"device", deviceID_},
                                   {"values", valuesJson(e, values)},
                                   {"versions", versionsJson(versions)}});
        done.updated.push_back({change.entity, change.rowid, std::move(values)});
    }
    if (rc != SQLITE_DONE) return lastError();
    return {};
}

Expected<void> SQLiteStore::deleteRow(const StoreRowChange& change, StoreChanges& done, CommitLog& log) {
    auto st = prepare("DELETE FROM " + quoted(change.entity->name()) + " WHERE id = ? RETURNING uuid");
    if (!st) return st.error();
    StatementUse use(*st);
    sqlite3_bind_int64(*st, 1, change.rowid);
    int rc = sqlite3_step(*st);
    if (rc == SQLITE_ROW) {
        const std::string uuid = text(*st, 0);
        rc = sqlite3_step(*st);
        if (rc != SQLITE_DONE) return lastError();
        if (log.enabled) log.changes.push_back({{"op", "delete"}, {"entity", change.entity->name()}, {"uuid", uuid}});
        if (log.enabled || log.noteUnlogged)
            if (auto recorded = recordTombstone(uuid); !recorded) return recorded;
        if (log.noteUnlogged)
            if (auto noted = noteUnlogged(*change.entity, uuid); !noted) return noted;
        done.deleted.push_back({change.entity, change.rowid, {}});
    }
    if (rc != SQLITE_DONE) return lastError();
    return {};
}

Expected<void> SQLiteStore::recordTombstone(const std::string& uuid, const DeletionCondition& condition,
                                            const AttributeVersion& conditionVersion) {
    if (!condition.conditional()) {
        auto st = prepare(
            "INSERT INTO tesmora_tombstones (uuid, kept_if, kept_if_version) VALUES (?, NULL, NULL) "
            "ON CONFLICT(uuid) DO UPDATE SET kept_if = NULL, kept_if_version = NULL");
        if (!st) return st.error();
        StatementUse use(*st);
        sqlite3_bind_text(*st, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
        return step(*st);
    }
    auto st = prepare(
        "INSERT INTO tesmora_tombstones (uuid, kept_if, kept_if_version) VALUES (?, ?, ?) "
        "ON CONFLICT(uuid) DO UPDATE SET kept_if_version = excluded.kept_if_version WHERE kept_if IS NOT NULL");
    if (!st) return st.error();
    StatementUse use(*st);
    const std::string version = versionJson(conditionVersion).dump();
    sqlite3_bind_text(*st, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(*st, 2, condition.keptIfSet.data(), int(condition.keptIfSet.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(*st, 3, version.data(), int(version.size()), SQLITE_TRANSIENT);
    return step(*st);
}

Expected<void> SQLiteStore::noteUnlogged(const EntityDescription& entity, const std::string& uuid) {
    auto st = prepare("INSERT OR IGNORE INTO tesmora_unlogged (uuid, entity) VALUES (?, ?)");
    if (!st) return st.error();
    StatementUse use(*st);
    sqlite3_bind_text(*st, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(*st, 2, entity.name().data(), int(entity.name().size()), SQLITE_TRANSIENT);
    return step(*st);
}

Expected<void> SQLiteStore::appendToOutbox(const CommitLog& log) {
    if (!log.enabled || log.changes.empty()) return {};
    int64_t sequence = 1;
    if (auto last = metadata("log_sequence")) sequence = std::stoll(*last) + 1;
    if (auto set = setMetadata("log_sequence", std::to_string(sequence)); !set) return set;
    platform::Json body = {{"format", 1}, {"device", deviceID_}, {"sequence", sequence}, {"changes", log.changes}};
    auto st = prepare("INSERT INTO tesmora_outbox (seq, body) VALUES (?, ?)");
    if (!st) return st.error();
    StatementUse use(*st);
    const std::string text = body.dump();
    sqlite3_bind_int64(*st, 1, sequence);
    sqlite3_bind_text(*st, 2, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return step(*st);
}

Expected<std::optional<platform::Json>> SQLiteStore::currentRowEntry(const EntityDescription& e,
                                                                     const std::string& uuid) {
    std::string sql = "SELECT sync_time, sync_device, sync_versions";
    for (const auto& a : e.attributes()) sql += ", " + quoted(a.name);
    sql += " FROM " + quoted(e.name()) + " WHERE uuid = ?";
    auto st = prepare(sql);
    if (!st) return st.error();
    StatementUse use(*st);
    sqlite3_bind_text(*st, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(*st);
    if (rc == SQLITE_DONE) return std::optional<platform::Json>();
    if (rc != SQLITE_ROW) return lastError();
    const AttributeVersion row{sqlite3_column_double(*st, 0), text(*st, 1)};
    const auto stored = sqlite3_column_type(*st, 2) == SQLITE_NULL ? platform::Json()
                                                                   : parseJson(text(*st, 2)).valueOr(platform::Json());
    std::vector<AttributeValue> values;
    for (size_t i = 0; i < e.attributes().size(); ++i)
        values.push_back(column(*st, int(i) + 3, e.attributes()[i].type));
    return std::optional<platform::Json>(platform::Json{{"op", "upsert"},
                                                        {"entity", e.name()},
                                                        {"uuid", uuid},
                                                        {"version", row.time},
                                                        {"device", row.device},
                                                        {"values", valuesJson(e, values)},
                                                        {"versions", versionsJson(versionsOf(e, stored, row))}});
}

Expected<StoreChanges> SQLiteStore::deleteWhere(const EntityDescription& e, const Predicate* predicate,
                                                const DeletionCondition& condition, bool logging) {
    trimStatementCache();
    forgetSearches();
    if (condition.conditional() && e.indexOf(condition.keptIfSet) < 0)
        return Error(Error::Kind::Invalid, "no attribute " + condition.keptIfSet + " to keep rows by");
    std::string where;
    std::vector<AttributeValue> params;
    if (!appendWhere(e, predicate, false, where, params))
        return Error(Error::Kind::Unsupported, "the deletion's filter cannot be run in the store");
    if (condition.conditional())
        where +=
            std::string(where.empty() ? " WHERE " : " AND ") + "NOT coalesce(" + quoted(condition.keptIfSet) + ", 0)";
    // What the logs need of each deleted row: its id for the other devices, and the version of the
    // condition's attribute.
    const bool noteOnly = !logging && synchronisedBefore_;
    const bool tombstones = logging || noteOnly;
    // Every row goes: they are listed first, then the table is emptied at once, without the work
    // of each row (its note for the search index, which is emptied as well).
    const bool everyRow = where.empty();
    std::string sql = everyRow ? "SELECT id" : "DELETE FROM " + quoted(e.name()) + where + " RETURNING id";
    if (tombstones) sql += ", uuid, sync_time, sync_device, sync_versions";
    if (everyRow) sql += " FROM " + quoted(e.name());
    Transaction tx(*this);
    if (auto begun = tx.begun(); !begun) return begun.error();
    const auto entity = model_->entity(e.name());
    StoreChanges done;
    struct Gone {
        std::string uuid;
        AttributeVersion conditionVersion;
    };
    std::vector<Gone> gone;
    {
        // Not kept among the cached statements: its text follows the filter.
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &raw, nullptr) != SQLITE_OK) return lastError();
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
        for (size_t i = 0; i < params.size(); ++i) bind(raw, int(i) + 1, params[i]);
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            done.deleted.push_back({entity, sqlite3_column_int64(raw, 0), {}});
            if (!tombstones) continue;
            Gone g;
            g.uuid = text(raw, 1);
            if (condition.conditional()) {
                const AttributeVersion row{sqlite3_column_double(raw, 2), text(raw, 3)};
                const auto stored = sqlite3_column_type(raw, 4) == SQLITE_NULL
                                        ? platform::Json()
                                        : parseJson(text(raw, 4)).valueOr(platform::Json());
                g.conditionVersion = versionsOf(e, stored, row).at(condition.keptIfSet);
            }
            gone.push_back(std::move(g));
        }
        if (rc != SQLITE_DONE) return lastError();
    }
    if (everyRow)
        if (auto emptied = emptyTable(e); !emptied) return emptied.error();
    CommitLog log;
    log.enabled = logging;
    for (const auto& g : gone) {
        if (auto recorded = recordTombstone(g.uuid, condition, g.conditionVersion); !recorded) return recorded.error();
        if (noteOnly)
            if (auto noted = noteUnlogged(e, g.uuid); !noted) return noted.error();
        if (!logging) continue;
        platform::Json entry = {{"op", "delete"}, {"entity", e.name()}, {"uuid", g.uuid}};
        if (condition.conditional()) {
            entry["keptIf"] = condition.keptIfSet;
            entry["keptIfVersion"] = versionJson(g.conditionVersion);
        }
        log.changes.push_back(std::move(entry));
        if (log.changes.size() >= kChangesPerLogEntry) {
            if (auto appended = appendToOutbox(log); !appended) return appended.error();
            log.changes = platform::Json::array();
        }
    }
    if (auto appended = appendToOutbox(log); !appended) return appended.error();
    if (auto flushed = flushSearchIndexes(); !flushed) return flushed.error();
    if (auto committed = tx.commit(); !committed) return committed.error();
    return done;
}

Expected<void> SQLiteStore::emptyTable(const EntityDescription& e) {
    // With the triggers off, SQLite drops the table's pages whole instead of deleting row by row;
    // the search index the triggers would have kept is emptied here instead.
    int previous = 1;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &previous);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    auto emptied = exec("DELETE FROM " + quoted(e.name()));
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, previous, nullptr);
    if (!emptied) return emptied;
    if (!e.hasSearchableAttributes()) return {};
    const std::string search = searchTableName(e);
    if (auto done = exec("DELETE FROM " + quoted(search + "_pending")); !done) return done;
    if (auto done = exec("DELETE FROM " + quoted(pairSummaryTableName(e))); !done) return done;
    return exec("INSERT INTO " + quoted(search) + " (" + quoted(search) + ") VALUES ('delete-all')");
}

Expected<void> SQLiteStore::logChangesMadeWhileUnsynchronised() {
    trimStatementCache();
    Transaction tx(*this);
    if (auto begun = tx.begun(); !begun) return begun;
    if (!synchronisedBefore_)
        if (auto set = setMetadata("synchronised", "1"); !set) return set;
    std::vector<std::pair<std::string, std::string>> noted;  // uuid, entity
    {
        auto st = prepare("SELECT uuid, entity FROM tesmora_unlogged ORDER BY rowid");
        if (!st) return st.error();
        StatementUse use(*st);
        int rc;
        while ((rc = sqlite3_step(*st)) == SQLITE_ROW) noted.emplace_back(text(*st, 0), text(*st, 1));
        if (rc != SQLITE_DONE) return lastError();
    }
    CommitLog log;
    log.enabled = true;
    for (const auto& [uuid, entityName] : noted) {
        auto entity = model_->entity(entityName);
        if (!entity) continue;
        // The row as it is now, or its deletion (with the condition it was made with).
        auto entry = currentRowEntry(*entity, uuid);
        if (!entry) return entry.error();
        if (*entry) {
            log.changes.push_back(std::move(**entry));
        } else {
            auto st = prepare("SELECT kept_if, kept_if_version FROM tesmora_tombstones WHERE uuid = ?");
            if (!st) return st.error();
            StatementUse use(*st);
            sqlite3_bind_text(*st, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
            const int rc = sqlite3_step(*st);
            if (rc == SQLITE_ROW) {
                platform::Json deletion = {{"op", "delete"}, {"entity", entityName}, {"uuid", uuid}};
                if (sqlite3_column_type(*st, 0) != SQLITE_NULL) {
                    deletion["keptIf"] = text(*st, 0);
                    deletion["keptIfVersion"] = versionJson(
                        versionFromJson(parseJson(text(*st, 1)).valueOr(platform::Json()), AttributeVersion{}));
                }
                log.changes.push_back(std::move(deletion));
            } else if (rc != SQLITE_DONE) {
                return lastError();
            }
        }
        if (log.changes.size() >= kChangesPerLogEntry) {
            if (auto appended = appendToOutbox(log); !appended) return appended;
            log.changes = platform::Json::array();
        }
    }
    if (auto appended = appendToOutbox(log); !appended) return appended;
    if (auto cleared = exec("DELETE FROM tesmora_unlogged"); !cleared) return cleared;
    if (auto committed = tx.commit(); !committed) return committed;
    synchronisedBefore_ = true;
    return {};
}

std::vector<std::pair<int64_t, std::string>> SQLiteStore::outbox() {
    std::vector<std::pair<int64_t, std::string>> out;
    auto st = prepare("SELECT seq, body FROM tesmora_outbox ORDER BY seq");
    if (!st) return out;
    StatementUse use(*st);
    while (sqlite3_step(*st) == SQLITE_ROW) out.emplace_back(sqlite3_column_int64(*st, 0), text(*st, 1));
    return out;
}

void SQLiteStore::removeFromOutbox(int64_t sequence) {
    auto st = prepare("DELETE FROM tesmora_outbox WHERE seq = ?");
    if (!st) return;
    StatementUse use(*st);
    sqlite3_bind_int64(*st, 1, sequence);
    sqlite3_step(*st);
}

int64_t SQLiteStore::importedSequence(const std::string& device) {
    auto v = metadata("imported:" + device);
    if (!v) return 0;
    try {
        return std::stoll(*v);
    } catch (...) {
        return 0;
    }
}

Expected<void> SQLiteStore::upsertFromLog(const EntityDescription& e, const std::string& uuid,
                                          const AttributeVersion& record, const std::vector<bool>& present,
                                          const std::vector<AttributeValue>& values, const platform::Json& versions,
                                          StoreChanges& done) {
    const std::string table = quoted(e.name());
    const AttributeVersions incoming = versionsOf(e, versions, record);
    {
        bool deleted = false;
        std::optional<std::pair<std::string, AttributeVersion>> keptIf;  // a conditional deletion
        {
            auto tomb = prepare("SELECT kept_if, kept_if_version FROM tesmora_tombstones WHERE uuid = ?");
            if (!tomb) return tomb.error();
            StatementUse use(*tomb);
            sqlite3_bind_text(*tomb, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(*tomb) == SQLITE_ROW) {
                deleted = true;
                if (sqlite3_column_type(*tomb, 0) != SQLITE_NULL)
                    keptIf.emplace(text(*tomb, 0),
                                   versionFromJson(parseJson(text(*tomb, 1)).valueOr(platform::Json()), {}));
            }
        }
        if (deleted) {
            // Deleted somewhere: a deletion wins, unless it was one of unmarked rows and this change
            // marks the row after it (another device had it marked): then the row comes back.
            const int i = keptIf ? e.indexOf(keptIf->first) : -1;
            const bool revived = i >= 0 && present[size_t(i)] && isSet(values[size_t(i)]) &&
                                 newer(incoming.at(keptIf->first), keptIf->second);
            if (!revived) return {};
            auto forget = prepare("DELETE FROM tesmora_tombstones WHERE uuid = ?");
            if (!forget) return forget.error();
            StatementUse use(*forget);
            sqlite3_bind_text(*forget, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
            if (auto stepped = step(*forget); !stepped) return stepped;
        }
    }
    // The row as this store has it.
    std::string sql = "SELECT id, sync_time, sync_device, sync_versions";
    for (const auto& a : e.attributes()) sql += ", " + quoted(a.name);
    sql += " FROM " + table + " WHERE uuid = ?";
    auto st = prepare(sql);
    if (!st) return st.error();
    int64_t id = 0;
    AttributeVersion rowVersion;
    AttributeVersions local;
    std::vector<AttributeValue> merged;
    bool exists = false;
    {
        StatementUse use(*st);
        sqlite3_bind_text(*st, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
        int rc = sqlite3_step(*st);
        if (rc == SQLITE_ROW) {
            exists = true;
            id = sqlite3_column_int64(*st, 0);
            rowVersion = {sqlite3_column_double(*st, 1), text(*st, 2)};
            auto stored = sqlite3_column_type(*st, 3) == SQLITE_NULL
                              ? platform::Json()
                              : parseJson(text(*st, 3)).valueOr(platform::Json());
            local = versionsOf(e, stored, rowVersion);
            for (size_t i = 0; i < e.attributes().size(); ++i)
                merged.push_back(column(*st, int(i) + 4, e.attributes()[i].type));
        } else if (rc != SQLITE_DONE) {
            return lastError();
        }
    }
    if (!exists) {
        // New here: taken as it came.
        AttributeVersions taken;
        for (size_t i = 0; i < e.attributes().size(); ++i)
            if (present[i]) taken[e.attributes()[i].name] = incoming.at(e.attributes()[i].name);
        sql = "INSERT OR IGNORE INTO " + table + " (uuid, sync_time, sync_device, sync_versions";
        for (const auto& a : e.attributes()) sql += ", " + quoted(a.name);
        for (const auto& a : e.attributes())
            if (a.searchable) sql += ", " + quoted(foldedColumnName(a));
        sql += ") VALUES (?, ?, ?, ?";
        for (const auto& a : e.attributes()) sql += a.searchable ? ", ?, ?" : ", ?";
        sql += ")";
        auto insert = prepare(sql);
        if (!insert) return insert.error();
        StatementUse use(*insert);
        int n = 1;
        const std::string versionsText = versionsJson(taken).dump();
        sqlite3_bind_text(*insert, n++, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(*insert, n++, record.time);
        sqlite3_bind_text(*insert, n++, record.device.data(), int(record.device.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(*insert, n++, versionsText.data(), int(versionsText.size()), SQLITE_TRANSIENT);
        for (size_t i = 0; i < values.size(); ++i) bind(*insert, n++, present[i] ? values[i] : AttributeValue{});
        for (size_t i = 0; i < values.size(); ++i)
            if (e.attributes()[i].searchable)
                bind(*insert, n++, present[i] ? foldedValue(values[i]) : AttributeValue{});
        if (auto stepped = step(*insert); !stepped) return stepped;
        if (sqlite3_changes(db_) > 0)
            done.inserted.push_back({model_->entity(e.name()), sqlite3_last_insert_rowid(db_), values});
        return {};
    }
    // Each attribute takes the newer of the two changes, so that edits of different attributes
    // made on different devices all survive.
    std::vector<size_t> taken;
    for (size_t i = 0; i < e.attributes().size(); ++i) {
        const std::string& name = e.attributes()[i].name;
        if (!present[i] || !newer(incoming.at(name), local.at(name))) continue;
        taken.push_back(i);
        local[name] = incoming.at(name);
        merged[i] = values[i];
        if (newer(incoming.at(name), rowVersion)) rowVersion = incoming.at(name);
    }
    if (taken.empty()) return {};
    sql = "UPDATE " + table + " SET sync_time = ?, sync_device = ?, sync_versions = ?";
    for (size_t i : taken) {
        sql += ", " + quoted(e.attributes()[i].name) + " = ?";
        if (e.attributes()[i].searchable) sql += ", " + quoted(foldedColumnName(e.attributes()[i])) + " = ?";
    }
    sql += " WHERE id = ?";
    auto update = prepare(sql);
    if (!update) return update.error();
    StatementUse use(*update);
    int n = 1;
    const std::string versionsText = versionsJson(local).dump();
    sqlite3_bind_double(*update, n++, rowVersion.time);
    sqlite3_bind_text(*update, n++, rowVersion.device.data(), int(rowVersion.device.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(*update, n++, versionsText.data(), int(versionsText.size()), SQLITE_TRANSIENT);
    for (size_t i : taken) {
        bind(*update, n++, values[i]);
        if (e.attributes()[i].searchable) bind(*update, n++, foldedValue(values[i]));
    }
    sqlite3_bind_int64(*update, n++, id);
    if (auto stepped = step(*update); !stepped) return stepped;
    done.updated.push_back({model_->entity(e.name()), id, std::move(merged)});
    return {};
}

Expected<void> SQLiteStore::deleteFromLog(const EntityDescription& e, const std::string& uuid,
                                          const DeletionCondition& condition, const AttributeVersion& conditionVersion,
                                          StoreChanges& done, CommitLog& echoes) {
    AttributeVersion tombstoneVersion = conditionVersion;
    if (condition.conditional() && e.indexOf(condition.keptIfSet) >= 0) {
        // The newer of the two changes of the attribute (this store's, the deleting device's that
        // left it unset) decides: set, the row stays here and is sent back to the others.
        auto st = prepare("SELECT sync_time, sync_device, sync_versions, " + quoted(condition.keptIfSet) + " FROM " +
                          quoted(e.name()) + " WHERE uuid = ?");
        if (!st) return st.error();
        std::optional<std::pair<AttributeVersion, bool>> local;
        {
            StatementUse use(*st);
            sqlite3_bind_text(*st, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
            const int rc = sqlite3_step(*st);
            if (rc == SQLITE_ROW) {
                const AttributeVersion row{sqlite3_column_double(*st, 0), text(*st, 1)};
                const auto stored = sqlite3_column_type(*st, 2) == SQLITE_NULL
                                        ? platform::Json()
                                        : parseJson(text(*st, 2)).valueOr(platform::Json());
                const auto type = e.attributes()[size_t(e.indexOf(condition.keptIfSet))].type;
                local.emplace(versionsOf(e, stored, row).at(condition.keptIfSet), isSet(column(*st, 3, type)));
            } else if (rc != SQLITE_DONE) {
                return lastError();
            }
        }
        if (local && newer(local->first, conditionVersion)) {
            if (local->second) {
                auto entry = currentRowEntry(e, uuid);
                if (!entry) return entry.error();
                if (*entry) echoes.changes.push_back(std::move(**entry));
                return {};
            }
            tombstoneVersion = local->first;
        }
    }
    if (auto recorded = recordTombstone(uuid, condition, tombstoneVersion); !recorded) return recorded;
    auto st = prepare("DELETE FROM " + quoted(e.name()) + " WHERE uuid = ? RETURNING id");
    if (!st) return st.error();
    StatementUse use(*st);
    sqlite3_bind_text(*st, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(*st)) == SQLITE_ROW)
        done.deleted.push_back({model_->entity(e.name()), sqlite3_column_int64(*st, 0), {}});
    if (rc != SQLITE_DONE) return lastError();
    return {};
}

Expected<StoreChanges> SQLiteStore::applyLog(const std::string& device, int64_t sequence, const std::string& json) {
    // A log is outside input: whatever in it the reading below did not foresee ends this log's
    // import (its transaction rolled back), never the import of the others.
    try {
        return applyLogUnchecked(device, sequence, json);
    } catch (const std::exception& e) {
        return Error(Error::Kind::Corrupt, std::string("unreadable transaction log: ") + e.what());
    }
}

Expected<StoreChanges> SQLiteStore::applyLogUnchecked(const std::string& device, int64_t sequence,
                                                      const std::string& json) {
    trimStatementCache();
    forgetSearches();
    auto parsed = parseJson(json);
    if (!parsed || !parsed->is_object() || !parsed->contains("changes") || !(*parsed)["changes"].is_array())
        return Error(Error::Kind::Corrupt, "unreadable transaction log");
    const platform::Json& body = *parsed;
    Transaction tx(*this);
    if (auto begun = tx.begun(); !begun) return begun.error();
    StoreChanges done;
    // Rows a conditional deletion left here, sent back to the other devices.
    CommitLog echoes;
    echoes.enabled = true;
    for (const auto& change : body["changes"]) {
        if (!change.is_object() || !change.contains("entity") || !change["entity"].is_string() ||
            !change.contains("uuid") || !change["uuid"].is_string())
            continue;
        auto entity = model_->entity(change["entity"].get<std::string>());
        if (!entity) continue;  // an entity this model does not know
        const std::string uuid = change["uuid"].get<std::string>();
        const std::string op = change.contains("op") && change["op"].is_string() ? change["op"].get<std::string>() : "";
        if (op == "delete") {
            DeletionCondition condition;
            AttributeVersion conditionVersion;
            if (change.contains("keptIf") && change["keptIf"].is_string()) {
                condition.keptIfSet = change["keptIf"].get<std::string>();
                conditionVersion =
                    versionFromJson(change.contains("keptIfVersion") ? change["keptIfVersion"] : platform::Json(), {});
            }
            if (auto deleted = deleteFromLog(*entity, uuid, condition, conditionVersion, done, echoes); !deleted)
                return deleted.error();
        } else if (op == "upsert") {
            const auto& jv =
                change.contains("values") && change["values"].is_object() ? change["values"] : platform::Json::object();
            std::vector<AttributeValue> values;
            std::vector<bool> present;
            for (const auto& a : entity->attributes()) {
                present.push_back(jv.contains(a.name));
                values.push_back(jv.contains(a.name) ? fromJson(jv[a.name], a.type) : AttributeValue{});
            }
            AttributeVersion record;
            record.time =
                change.contains("version") && change["version"].is_number() ? change["version"].get<double>() : 0.0;
            record.device = change.contains("device") && change["device"].is_string()
                                ? change["device"].get<std::string>()
                                : device;
            // Logs of older writers have no "versions": the record's version stands for each.
            const platform::Json versions = change.contains("versions") ? change["versions"] : platform::Json();
            if (auto upserted = upsertFromLog(*entity, uuid, record, present, values, versions, done); !upserted)
                return upserted.error();
        }
    }
    // A log that came late (after it was skipped) leaves the device's position where it is.
    if (sequence > importedSequence(device))
        if (auto set = setMetadata("imported:" + device, std::to_string(sequence)); !set) return set.error();
    if (auto appended = appendToOutbox(echoes); !appended) return appended.error();
    if (auto flushed = flushSearchIndexes(); !flushed) return flushed.error();
    if (auto committed = tx.commit(); !committed) return committed.error();
    return done;
}

std::optional<SQLiteStore::BlockedLog> SQLiteStore::blockedLog(const std::string& device) {
    auto v = metadata("blocked:" + device);
    if (!v || v->empty()) return std::nullopt;
    auto j = parseJson(*v);
    if (!j || !j->is_object()) return std::nullopt;
    const auto number = [&](const char* key) -> std::optional<double> {
        auto it = j->find(key);
        if (it == j->end() || !it->is_number()) return std::nullopt;
        return it->get<double>();
    };
    auto sequence = number("sequence");
    auto attempts = number("attempts");
    auto since = number("since");
    if (!sequence || !attempts || !since || !std::isfinite(*since) || *sequence < 0 || *sequence > 9e15 ||
        *attempts < 0 || *attempts > 1e6)
        return std::nullopt;
    return BlockedLog{int64_t(*sequence), int(*attempts), *since};
}

Expected<void> SQLiteStore::setBlockedLog(const std::string& device, const std::optional<BlockedLog>& blocked) {
    if (!blocked) return setMetadata("blocked:" + device, "");
    platform::Json j = {{"sequence", blocked->sequence}, {"attempts", blocked->attempts}, {"since", blocked->since}};
    return setMetadata("blocked:" + device, j.dump());
}

std::vector<int64_t> SQLiteStore::skippedLogs(const std::string& device) {
    std::vector<int64_t> out;
    auto v = metadata("skipped:" + device);
    if (!v) return out;
    auto j = parseJson(*v);
    if (!j || !j->is_array()) return out;
    for (const auto& item : *j)
        if (item.is_number_integer()) out.push_back(item.get<int64_t>());
    return out;
}

Expected<void> SQLiteStore::skipLog(const std::string& device, int64_t sequence, bool missing) {
    Transaction tx(*this);
    if (auto begun = tx.begun(); !begun) return begun.error();
    if (missing) {
        // Remembered in case it comes after all; the oldest are forgotten past a bound.
        constexpr std::size_t kMostRemembered = 1000;
        auto skipped = skippedLogs(device);
        skipped.push_back(sequence);
        if (skipped.size() > kMostRemembered) skipped.erase(skipped.begin(), skipped.end() - kMostRemembered);
        if (auto set = setMetadata("skipped:" + device, platform::Json(skipped).dump()); !set) return set;
    }
    if (sequence > importedSequence(device))
        if (auto set = setMetadata("imported:" + device, std::to_string(sequence)); !set) return set;
    if (auto set = setMetadata("blocked:" + device, ""); !set) return set;
    return tx.commit();
}

Expected<void> SQLiteStore::forgetSkippedLog(const std::string& device, int64_t sequence) {
    auto skipped = skippedLogs(device);
    std::erase(skipped, sequence);
    return setMetadata("skipped:" + device, platform::Json(skipped).dump());
}

}  // namespace platform::data
