#include "platform/data/SQLiteStore.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <random>

namespace platform::data {

namespace {

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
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

const char* sqlType(AttributeType t) {
    switch (t) {
    case AttributeType::String: return "TEXT";
    case AttributeType::Double: return "REAL";
    case AttributeType::Integer: return "INTEGER";
    case AttributeType::Boolean: return "INTEGER";
    }
    return "";
}

nlohmann::json toJson(const AttributeValue& v) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<int64_t>(&v)) return *i;
    if (auto b = std::get_if<bool>(&v)) return *b;
    return nullptr;
}

AttributeValue fromJson(const nlohmann::json& j, AttributeType type) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_boolean()) {
        if (type == AttributeType::Boolean) return j.get<bool>();
        return int64_t(j.get<bool>() ? 1 : 0);
    }
    if (j.is_number()) {
        switch (type) {
        case AttributeType::Boolean: return j.get<double>() != 0.0;
        case AttributeType::Integer: return j.is_number_integer() ? j.get<int64_t>() : int64_t(j.get<double>());
        default: return j.get<double>();
        }
    }
    return std::monostate{};
}

class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) {
        ok_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction() {
        if (ok_ && !done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool ok() const { return ok_; }
    bool commit() {
        done_ = true;
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }

private:
    sqlite3* db_;
    bool ok_ = false;
    bool done_ = false;
};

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

}  // namespace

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

SQLiteStore::~SQLiteStore() {
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    if (db_) sqlite3_close_v2(db_);
}

std::unique_ptr<SQLiteStore> SQLiteStore::open(const std::filesystem::path& path,
                                               std::shared_ptr<const ManagedObjectModel> model, std::string& error) {
    std::unique_ptr<SQLiteStore> store(new SQLiteStore());
    store->path_ = path;
    store->model_ = std::move(model);
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    int rc = sqlite3_open_v2(path.c_str(), &store->db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error =
            "cannot open the store file: " + std::string(store->db_ ? sqlite3_errmsg(store->db_) : sqlite3_errstr(rc));
        return nullptr;
    }
    sqlite3_extended_result_codes(store->db_, 1);
    sqlite3_busy_timeout(store->db_, 5000);
    // Read before anything is written: a file that is not a store fails here, untouched.
    if (!store->exec("SELECT count(*) FROM sqlite_master", error)) {
        error = "the store file cannot be read: " + error;
        return nullptr;
    }
    // A save that returned is on disk: full syncs, and (below) the write-ahead log.
    if (!store->exec("PRAGMA synchronous=FULL", error)) return nullptr;
    sqlite3_create_function_v2(store->db_, "tesmora_fold", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               foldFunction, nullptr, nullptr, nullptr);
    // The schema first, in one transaction: a file this model cannot use is left as it was.
    if (!store->migrate(error)) return nullptr;
    if (!store->exec("PRAGMA journal_mode=WAL", error)) return nullptr;
    auto device = store->metadata("device_id");
    if (!device) {
        std::string id = makeUUID();
        if (!store->setMetadata("device_id", id, error)) return nullptr;
        device = id;
    }
    store->deviceID_ = *device;
    return store;
}

bool SQLiteStore::exec(const char* sql, std::string& error) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        error = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        return false;
    }
    return true;
}

sqlite3_stmt* SQLiteStore::prepare(const std::string& sql, std::string& error) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db_);
        return nullptr;
    }
    statements_.emplace(sql, st);
    return st;
}

void SQLiteStore::trimStatementCache() {
    // Searches make new statement texts; called where no cached statement is in use.
    if (statements_.size() <= 500) return;
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    statements_.clear();
}

bool SQLiteStore::migrate(std::string& error) {
    sqlite3_stmt* st = nullptr;
    int version = 0;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);

    Transaction tx(db_);
    if (!tx.ok()) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    bool changed = false;
    auto run = [&](const std::string& sql) {
        changed = true;
        return exec(sql.c_str(), error);
    };
    const char* fixed[] = {
        "CREATE TABLE IF NOT EXISTS tesmora_metadata (key TEXT PRIMARY KEY, value TEXT)",
        "CREATE TABLE IF NOT EXISTS tesmora_outbox (seq INTEGER PRIMARY KEY, body TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS tesmora_tombstones (uuid TEXT PRIMARY KEY)",
    };
    for (const char* sql : fixed)
        if (!exec(sql, error)) return false;

    for (const auto& entity : model_->entities()) {
        const std::string table = quoted(entity->name());
        // Existing columns of the entity's table.
        std::map<std::string, bool> columns;
        sqlite3_stmt* info = nullptr;
        std::string infoSql = "PRAGMA table_info(" + table + ")";
        if (sqlite3_prepare_v2(db_, infoSql.c_str(), -1, &info, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db_);
            return false;
        }
        while (sqlite3_step(info) == SQLITE_ROW)
            columns[reinterpret_cast<const char*>(sqlite3_column_text(info, 1))] = true;
        sqlite3_finalize(info);
        if (columns.empty()) {
            std::string sql = "CREATE TABLE " + table +
                              " (id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT, sync_time REAL, sync_device TEXT";
            for (const auto& a : entity->attributes()) sql += ", " + quoted(a.name) + " " + sqlType(a.type);
            sql += ")";
            if (!run(sql)) return false;
        } else {
            if (!columns.count("id")) {
                error = "the table " + entity->name() + " has no id column";
                return false;
            }
            for (const char* extra : {"uuid TEXT", "sync_time REAL", "sync_device TEXT"}) {
                std::string name(extra, std::strchr(extra, ' '));
                if (!columns.count(name) && !run("ALTER TABLE " + table + " ADD COLUMN " + extra)) return false;
            }
            for (const auto& a : entity->attributes())
                if (!columns.count(a.name) &&
                    !run("ALTER TABLE " + table + " ADD COLUMN " + quoted(a.name) + " " + sqlType(a.type)))
                    return false;
            // Rows of older files get their stable ids.
            std::string fill = "UPDATE " + table +
                               " SET uuid = upper(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-' || "
                               "hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(6))) "
                               "WHERE uuid IS NULL";
            if (!exec(fill.c_str(), error)) return false;
            if (sqlite3_changes(db_) > 0) changed = true;
        }
        std::string uuidIndex =
            "CREATE UNIQUE INDEX IF NOT EXISTS " + quoted(entity->name() + "_uuid") + " ON " + table + " (uuid)";
        if (!exec(uuidIndex.c_str(), error)) return false;
        for (const auto& a : entity->attributes())
            if (a.indexed) {
                std::string sql = "CREATE INDEX IF NOT EXISTS " + quoted(entity->name() + "_" + a.name) + " ON " +
                                  table + " (" + quoted(a.name) + ")";
                if (!exec(sql.c_str(), error)) return false;
            }
    }
    if (version < model_->version()) {
        // The file records the model version it holds (never lowered for a newer file).
        if (!exec(("PRAGMA user_version = " + std::to_string(model_->version())).c_str(), error)) return false;
        changed = true;
    }
    (void)changed;
    if (!tx.commit()) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

std::optional<std::string> SQLiteStore::metadata(const std::string& key) {
    std::string error;
    sqlite3_stmt* st = prepare("SELECT value FROM tesmora_metadata WHERE key = ?", error);
    if (!st) return std::nullopt;
    StatementUse use(st);
    sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                           size_t(sqlite3_column_bytes(st, 0)));
    return std::nullopt;
}

bool SQLiteStore::setMetadata(const std::string& key, const std::string& value, std::string& error) {
    sqlite3_stmt* st = prepare("INSERT OR REPLACE INTO tesmora_metadata (key, value) VALUES (?, ?)", error);
    if (!st) return false;
    StatementUse use(st);
    sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, value.data(), int(value.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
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

bool SQLiteStore::select(const EntityDescription& entity, const Predicate* predicate,
                         const std::vector<SortDescriptor>& sorts, size_t limit, size_t offset, bool keysOnly,
                         std::vector<StoreRow>& out, std::string& error) {
    trimStatementCache();
    std::vector<int> columns;
    if (keysOnly) {
        for (const auto& s : sorts) columns.push_back(entity.indexOf(s.key));
    } else {
        for (size_t i = 0; i < entity.attributes().size(); ++i) columns.push_back(int(i));
    }
    std::string sql = "SELECT id";
    for (int c : columns) {
        if (c < 0) {
            error = "unknown sort key";
            return false;
        }
        sql += ", " + quoted(entity.attributes()[size_t(c)].name);
    }
    sql += " FROM " + quoted(entity.name());
    std::vector<AttributeValue> params;
    if (predicate && predicate->kind() != Predicate::Kind::True) {
        sql += " WHERE ";
        if (!predicate->appendSQL(entity, sql, params)) {
            error = "the predicate names an unknown attribute";
            return false;
        }
    }
    sql += " ORDER BY ";
    for (const auto& s : sorts) {
        int c = entity.indexOf(s.key);
        if (c < 0) {
            error = "unknown sort key " + s.key;
            return false;
        }
        sql += quoted(s.key) + (s.ascending ? " ASC, " : " DESC, ");
    }
    sql += (sorts.empty() || sorts.back().ascending) ? "id ASC" : "id DESC";
    if (limit || offset) sql += " LIMIT ? OFFSET ?";
    sqlite3_stmt* st = prepare(sql, error);
    if (!st) return false;
    StatementUse use(st);
    int n = 1;
    for (const auto& p : params) bind(st, n++, p);
    if (limit || offset) {
        sqlite3_bind_int64(st, n++, limit ? int64_t(limit) : -1);
        sqlite3_bind_int64(st, n++, int64_t(offset));
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        StoreRow row;
        row.rowid = sqlite3_column_int64(st, 0);
        row.values.reserve(columns.size());
        for (size_t i = 0; i < columns.size(); ++i)
            row.values.push_back(column(st, int(i) + 1, entity.attributes()[size_t(columns[i])].type));
        out.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

std::optional<size_t> SQLiteStore::count(const EntityDescription& entity, const Predicate* predicate,
                                         std::string& error) {
    trimStatementCache();
    std::string sql = "SELECT count(*) FROM " + quoted(entity.name());
    std::vector<AttributeValue> params;
    if (predicate && predicate->kind() != Predicate::Kind::True) {
        sql += " WHERE ";
        if (!predicate->appendSQL(entity, sql, params)) {
            error = "the predicate names an unknown attribute";
            return std::nullopt;
        }
    }
    sqlite3_stmt* st = prepare(sql, error);
    if (!st) return std::nullopt;
    StatementUse use(st);
    int n = 1;
    for (const auto& p : params) bind(st, n++, p);
    if (sqlite3_step(st) != SQLITE_ROW) {
        error = sqlite3_errmsg(db_);
        return std::nullopt;
    }
    return size_t(sqlite3_column_int64(st, 0));
}

bool SQLiteStore::rowsWithIDs(const EntityDescription& entity, const std::vector<ObjectID>& ids,
                              std::vector<StoreRow>& out, std::string& error) {
    trimStatementCache();
    const size_t chunk = 50;
    for (size_t start = 0; start < ids.size(); start += chunk) {
        size_t n = std::min(chunk, ids.size() - start);
        std::string sql = "SELECT id";
        for (const auto& a : entity.attributes()) sql += ", " + quoted(a.name);
        sql += " FROM " + quoted(entity.name()) + " WHERE id IN (";
        for (size_t i = 0; i < n; ++i) sql += i ? ",?" : "?";
        sql += ")";
        sqlite3_stmt* st = prepare(sql, error);
        if (!st) return false;
        StatementUse use(st);
        for (size_t i = 0; i < n; ++i) sqlite3_bind_int64(st, int(i) + 1, ids[start + i]);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            StoreRow row;
            row.rowid = sqlite3_column_int64(st, 0);
            for (size_t i = 0; i < entity.attributes().size(); ++i)
                row.values.push_back(column(st, int(i) + 1, entity.attributes()[i].type));
            out.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            error = sqlite3_errmsg(db_);
            return false;
        }
    }
    return true;
}

bool SQLiteStore::commit(std::vector<StoreRowChange>& changes, bool logging, StoreChanges& done, std::string& error) {
    trimStatementCache();
    Transaction tx(db_);
    if (!tx.ok()) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    nlohmann::json log = nlohmann::json::array();
    const double now = double(std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count()) /
                       1e6;
    auto valuesJson = [](const EntityDescription& e, const std::vector<AttributeValue>& values) {
        nlohmann::json j = nlohmann::json::object();
        for (size_t i = 0; i < e.attributes().size(); ++i) j[e.attributes()[i].name] = toJson(values[i]);
        return j;
    };
    for (auto& change : changes) {
        const EntityDescription& e = *change.entity;
        const std::string table = quoted(e.name());
        if (change.op == StoreRowChange::Op::Insert) {
            std::string sql = "INSERT INTO " + table + " (uuid, sync_time, sync_device";
            for (const auto& a : e.attributes()) sql += ", " + quoted(a.name);
            sql += ") VALUES (?, ?, ?";
            for (size_t i = 0; i < e.attributes().size(); ++i) sql += ", ?";
            sql += ")";
            sqlite3_stmt* st = prepare(sql, error);
            if (!st) return false;
            StatementUse use(st);
            const std::string uuid = makeUUID();
            sqlite3_bind_text(st, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 2, now);
            sqlite3_bind_text(st, 3, deviceID_.data(), int(deviceID_.size()), SQLITE_TRANSIENT);
            for (size_t i = 0; i < e.attributes().size(); ++i) bind(st, int(i) + 4, change.values[i]);
            if (sqlite3_step(st) != SQLITE_DONE) {
                error = sqlite3_errmsg(db_);
                return false;
            }
            change.rowid = sqlite3_last_insert_rowid(db_);
            done.inserted.push_back({change.entity, change.rowid, change.values});
            if (logging)
                log.push_back({{"op", "upsert"},
                               {"entity", e.name()},
                               {"uuid", uuid},
                               {"version", now},
                               {"device", deviceID_},
                               {"values", valuesJson(e, change.values)}});
        } else if (change.op == StoreRowChange::Op::Update) {
            std::string sql =
                "UPDATE " + table + " SET sync_time = max(?, coalesce(sync_time, 0) + 0.000001), sync_device = ?";
            std::vector<size_t> written;
            for (size_t i = 0; i < e.attributes().size(); ++i)
                if (i < change.changed.size() && change.changed[i]) {
                    sql += ", " + quoted(e.attributes()[i].name) + " = ?";
                    written.push_back(i);
                }
            sql += " WHERE id = ? RETURNING uuid, sync_time";
            for (const auto& a : e.attributes()) sql += ", " + quoted(a.name);
            sqlite3_stmt* st = prepare(sql, error);
            if (!st) return false;
            StatementUse use(st);
            int n = 1;
            sqlite3_bind_double(st, n++, now);
            sqlite3_bind_text(st, n++, deviceID_.data(), int(deviceID_.size()), SQLITE_TRANSIENT);
            for (size_t i : written) bind(st, n++, change.values[i]);
            sqlite3_bind_int64(st, n++, change.rowid);
            int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                std::string uuid(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                 size_t(sqlite3_column_bytes(st, 0)));
                double version = sqlite3_column_double(st, 1);
                std::vector<AttributeValue> values;
                for (size_t i = 0; i < e.attributes().size(); ++i)
                    values.push_back(column(st, int(i) + 2, e.attributes()[i].type));
                rc = sqlite3_step(st);
                if (logging)
                    log.push_back({{"op", "upsert"},
                                   {"entity", e.name()},
                                   {"uuid", uuid},
                                   {"version", version},
                                   {"device", deviceID_},
                                   {"values", valuesJson(e, values)}});
                done.updated.push_back({change.entity, change.rowid, std::move(values)});
            }
            if (rc != SQLITE_DONE) {
                error = sqlite3_errmsg(db_);
                return false;
            }
            // A row deleted meanwhile (by an import) stays deleted.
        } else {
            std::string sql = "DELETE FROM " + table + " WHERE id = ? RETURNING uuid";
            sqlite3_stmt* st = prepare(sql, error);
            if (!st) return false;
            StatementUse use(st);
            sqlite3_bind_int64(st, 1, change.rowid);
            int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                std::string uuid(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                 size_t(sqlite3_column_bytes(st, 0)));
                rc = sqlite3_step(st);
                if (logging) {
                    log.push_back({{"op", "delete"}, {"entity", e.name()}, {"uuid", uuid}});
                    sqlite3_stmt* tomb = prepare("INSERT OR IGNORE INTO tesmora_tombstones (uuid) VALUES (?)", error);
                    if (!tomb) return false;
                    StatementUse tombUse(tomb);
                    sqlite3_bind_text(tomb, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
                    if (sqlite3_step(tomb) != SQLITE_DONE) {
                        error = sqlite3_errmsg(db_);
                        return false;
                    }
                }
                done.deleted.push_back({change.entity, change.rowid, {}});
            }
            if (rc != SQLITE_DONE) {
                error = sqlite3_errmsg(db_);
                return false;
            }
        }
    }
    if (logging && !log.empty()) {
        int64_t sequence = 1;
        if (auto last = metadata("log_sequence")) sequence = std::stoll(*last) + 1;
        if (!setMetadata("log_sequence", std::to_string(sequence), error)) return false;
        nlohmann::json body = {{"format", 1}, {"device", deviceID_}, {"sequence", sequence}, {"changes", log}};
        sqlite3_stmt* st = prepare("INSERT INTO tesmora_outbox (seq, body) VALUES (?, ?)", error);
        if (!st) return false;
        StatementUse use(st);
        std::string text = body.dump();
        sqlite3_bind_int64(st, 1, sequence);
        sqlite3_bind_text(st, 2, text.data(), int(text.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE) {
            error = sqlite3_errmsg(db_);
            return false;
        }
    }
    if (!tx.commit()) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

std::vector<std::pair<int64_t, std::string>> SQLiteStore::outbox() {
    std::vector<std::pair<int64_t, std::string>> out;
    std::string error;
    sqlite3_stmt* st = prepare("SELECT seq, body FROM tesmora_outbox ORDER BY seq", error);
    if (!st) return out;
    StatementUse use(st);
    while (sqlite3_step(st) == SQLITE_ROW)
        out.emplace_back(sqlite3_column_int64(st, 0),
                         std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                     size_t(sqlite3_column_bytes(st, 1))));
    return out;
}

void SQLiteStore::removeFromOutbox(int64_t sequence) {
    std::string error;
    sqlite3_stmt* st = prepare("DELETE FROM tesmora_outbox WHERE seq = ?", error);
    if (!st) return;
    StatementUse use(st);
    sqlite3_bind_int64(st, 1, sequence);
    sqlite3_step(st);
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

bool SQLiteStore::upsertFromLog(const EntityDescription& e, const std::string& uuid, double version,
                                const std::string& device, const std::vector<AttributeValue>& values,
                                StoreChanges& done, std::string& error) {
    const std::string table = quoted(e.name());
    {
        sqlite3_stmt* tomb = prepare("SELECT 1 FROM tesmora_tombstones WHERE uuid = ?", error);
        if (!tomb) return false;
        StatementUse use(tomb);
        sqlite3_bind_text(tomb, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(tomb) == SQLITE_ROW) return true;  // deleted somewhere: a delete wins
    }
    // Newer version (time, then device id) wins, so every device ends with the same values.
    std::string sql = "UPDATE " + table + " SET sync_time = ?, sync_device = ?";
    for (const auto& a : e.attributes()) sql += ", " + quoted(a.name) + " = ?";
    sql +=
        " WHERE uuid = ? AND (sync_time IS NULL OR sync_time < ? OR (sync_time = ? AND coalesce(sync_device, '') < ?))"
        " RETURNING id";
    sqlite3_stmt* st = prepare(sql, error);
    if (!st) return false;
    {
        StatementUse use(st);
        int n = 1;
        sqlite3_bind_double(st, n++, version);
        sqlite3_bind_text(st, n++, device.data(), int(device.size()), SQLITE_TRANSIENT);
        for (const auto& v : values) bind(st, n++, v);
        sqlite3_bind_text(st, n++, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, n++, version);
        sqlite3_bind_double(st, n++, version);
        sqlite3_bind_text(st, n++, device.data(), int(device.size()), SQLITE_TRANSIENT);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            int64_t id = sqlite3_column_int64(st, 0);
            rc = sqlite3_step(st);
            done.updated.push_back({model_->entity(e.name()), id, values});
            return rc == SQLITE_DONE || (error = sqlite3_errmsg(db_), false);
        }
        if (rc != SQLITE_DONE) {
            error = sqlite3_errmsg(db_);
            return false;
        }
    }
    // Either the row holds a newer version, or it does not exist yet.
    sql = "INSERT OR IGNORE INTO " + table + " (uuid, sync_time, sync_device";
    for (const auto& a : e.attributes()) sql += ", " + quoted(a.name);
    sql += ") VALUES (?, ?, ?";
    for (size_t i = 0; i < e.attributes().size(); ++i) sql += ", ?";
    sql += ")";
    st = prepare(sql, error);
    if (!st) return false;
    StatementUse use(st);
    int n = 1;
    sqlite3_bind_text(st, n++, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(st, n++, version);
    sqlite3_bind_text(st, n++, device.data(), int(device.size()), SQLITE_TRANSIENT);
    for (const auto& v : values) bind(st, n++, v);
    if (sqlite3_step(st) != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    if (sqlite3_changes(db_) > 0)
        done.inserted.push_back({model_->entity(e.name()), sqlite3_last_insert_rowid(db_), values});
    return true;
}

bool SQLiteStore::deleteFromLog(const EntityDescription& e, const std::string& uuid, StoreChanges& done,
                                std::string& error) {
    {
        sqlite3_stmt* tomb = prepare("INSERT OR IGNORE INTO tesmora_tombstones (uuid) VALUES (?)", error);
        if (!tomb) return false;
        StatementUse use(tomb);
        sqlite3_bind_text(tomb, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(tomb) != SQLITE_DONE) {
            error = sqlite3_errmsg(db_);
            return false;
        }
    }
    sqlite3_stmt* st = prepare("DELETE FROM " + quoted(e.name()) + " WHERE uuid = ? RETURNING id", error);
    if (!st) return false;
    StatementUse use(st);
    sqlite3_bind_text(st, 1, uuid.data(), int(uuid.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        done.deleted.push_back({model_->entity(e.name()), sqlite3_column_int64(st, 0), {}});
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool SQLiteStore::applyLog(const std::string& device, int64_t sequence, const std::string& json, StoreChanges& done,
                           std::string& error) {
    trimStatementCache();
    nlohmann::json body = nlohmann::json::parse(json, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("changes") || !body["changes"].is_array()) {
        error = "unreadable transaction log";
        return false;
    }
    Transaction tx(db_);
    if (!tx.ok()) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    StoreChanges local;
    for (const auto& change : body["changes"]) {
        if (!change.is_object() || !change.contains("entity") || !change["entity"].is_string() ||
            !change.contains("uuid") || !change["uuid"].is_string())
            continue;
        auto entity = model_->entity(change["entity"].get<std::string>());
        if (!entity) continue;  // an entity this model does not know
        const std::string uuid = change["uuid"].get<std::string>();
        const std::string op = change.value("op", "");
        if (op == "delete") {
            if (!deleteFromLog(*entity, uuid, local, error)) return false;
        } else if (op == "upsert") {
            const auto& jv =
                change.contains("values") && change["values"].is_object() ? change["values"] : nlohmann::json::object();
            std::vector<AttributeValue> values;
            for (const auto& a : entity->attributes())
                values.push_back(jv.contains(a.name) ? fromJson(jv[a.name], a.type) : AttributeValue{});
            double version =
                change.contains("version") && change["version"].is_number() ? change["version"].get<double>() : 0.0;
            std::string by = change.contains("device") && change["device"].is_string()
                                 ? change["device"].get<std::string>()
                                 : device;
            if (!upsertFromLog(*entity, uuid, version, by, values, local, error)) return false;
        }
    }
    if (!setMetadata("imported:" + device, std::to_string(sequence), error)) return false;
    if (!tx.commit()) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    for (auto& i : local.inserted) done.inserted.push_back(std::move(i));
    for (auto& u : local.updated) done.updated.push_back(std::move(u));
    for (auto& d : local.deleted) done.deleted.push_back(std::move(d));
    return true;
}

}  // namespace platform::data
