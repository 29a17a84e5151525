// The code store against bare SQLite statements doing the same work, on 100,000 codes:
// insert with save (also on an empty store and on one of 1,000 codes, the store and the bare
// statements taking turns in one loop), the newest-record check, the first 20 rows of the
// history list, a search; plus the objects the history list holds while it is scrolled from top
// to bottom.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Code.h"
#include "platform/data/Context.h"
#include "platform/data/FetchedResultsController.h"
#include "platform/data/PersistentStoreCoordinator.h"

using namespace platform::data;
using tesmora::Code;

namespace {

// Size of the shared fixture. It is also the argument value that makes BM_InsertWithSave use that
// shared fixture instead of building a smaller one of its own.
constexpr int kRecords = 100000;
// Six kinds. Fixture rows cycle through them by i % 6, so row 8 is "Contact Card". That puts
// 16,667 of the 100,000 rows under the search's exact codeType term.
const char* kKinds[] = {"URL", "Text", "Contact Card", "Email", "Location", "Phone Call"};

std::string rawOf(int i) {
    return "http://example.com/item/" + std::to_string(i);
}
// Every hundredth row (0, 100, 200, …) gets an accented summary such as "Café Ünïque 300". Every
// other row gets its address without the scheme, such as "example.com/item/301".
std::string summaryOf(int i) {
    return i % 100 == 0 ? "Café Ünïque " + std::to_string(i) : "example.com/item/" + std::to_string(i);
}

// Scalar SQL function registered as tesmora_fold on the bare connection. A NULL argument returns
// NULL, so instr() on that column yields NULL rather than a match. The text length comes from
// sqlite3_value_bytes, so no terminator is relied on.
void foldFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The optional second argument carries the folding options as an integer. With only one
    // argument the value 3 is used.
    unsigned options = argc > 1 ? unsigned(sqlite3_value_int(argv[1])) : 3u;
    std::string folded = foldText(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                                   size_t(sqlite3_value_bytes(argv[0]))),
                                  ComparisonOptions(options));
    // SQLITE_TRANSIENT makes SQLite copy the result before the local string is destroyed at
    // return.
    sqlite3_result_text(ctx, folded.data(), int(folded.size()), SQLITE_TRANSIENT);
}

// Runs one or more SQL statements. Any failure prints the SQL with SQLite's message and ends the
// process, so no benchmark runs on a half-built database.
void execOrExit(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), message ? message : "?");
        std::exit(1);
    }
}

// Owns a temporary directory holding two database files. One is the store's file, filled through
// the context. The other is the bare copy, reached through the raw handle `bare`. The destructor
// closes the bare handle, drops the context before its coordinator, then deletes the directory.
struct Fixture {
    std::filesystem::path dir;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<Context> context;
    sqlite3* bare = nullptr;

    explicit Fixture(int records = kRecords) {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a
        // string literal.
        char tmpl[] = "/tmp/tesmora-store-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        coordinator = std::make_shared<PersistentStoreCoordinator>(Code::model());
        if (auto added = coordinator->addSQLiteStore(dir / "Tesmora.sqlite"); !added) {
            std::fprintf(stderr, "store: %s\n", added.error().message.c_str());
            std::exit(1);
        }
        context = std::make_shared<Context>(ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        // Time is 1.3e9 + i, so time rises with the index and the newest row is the last one
        // inserted. Every even row is marked scanned.
        for (int i = 0; i < records; ++i) {
            auto code = std::static_pointer_cast<Code>(context->insertNewObject("Code"));
            code->setRawData(rawOf(i));
            code->setCodeType(std::string(kKinds[i % 6]));
            code->setSummary(summaryOf(i));
            code->setTime(1.3e9 + i);
            code->setScanned(i % 2 == 0);
            code->setICloud(false);
        }
        // All rows are inserted first and saved in a single save.
        if (!context->save()) std::exit(1);
        context->reset();
        // The bare statements work on a file of their own: a copy of the store's rows with their
        // plain indexes, without the search index, its notes and their triggers. Sharing the
        // store's file would index the bare rows at the store's next save, throw away each side's
        // page cache at every turn and put the log's checkpoints on either side.
        const std::filesystem::path barePath = dir / "Bare.sqlite";
        sqlite3* source = nullptr;
        // The store's file is opened on a separate connection only to write the copy. VACUUM INTO
        // writes a compacted copy to barePath, which is spliced into the SQL inside single quotes.
        sqlite3_open((dir / "Tesmora.sqlite").c_str(), &source);
        execOrExit(source, "VACUUM INTO '" + barePath.string() + "'");
        sqlite3_close(source);
        sqlite3_open(barePath.c_str(), &bare);
        // The query builds a DROP statement for each trigger, each virtual table and each table
        // whose name ends in "_pending". ESCAPE makes the underscore literal instead of a
        // one-character wildcard. ORDER BY type = 'table' sorts triggers (0) before tables (1), so
        // each trigger is dropped before the tables it names.
        std::vector<std::string> drops;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(bare,
                           "SELECT CASE type WHEN 'trigger' THEN 'DROP TRIGGER \"' ELSE 'DROP TABLE \"' END || name "
                           "|| '\"' FROM sqlite_master WHERE type = 'trigger' OR sql LIKE 'CREATE VIRTUAL TABLE%' OR "
                           "(type = 'table' AND name LIKE '%\\_pending' ESCAPE '\\') ORDER BY type = 'table'",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            drops.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        // Fewer than three DROP statements is taken to mean the store's schema lacked the search
        // index pieces, and the run stops.
        if (drops.size() < 3) {
            std::fprintf(stderr, "bare copy: the search index was not found\n");
            std::exit(1);
        }
        for (const auto& drop : drops) execOrExit(bare, drop);
        // Reclaims the pages freed by the drops, so the bare file holds only the rows and plain
        // indexes.
        execOrExit(bare, "VACUUM");
        // The bare copy runs in WAL mode with synchronous=FULL, so each bare COMMIT waits for the
        // disk.
        execOrExit(bare, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL");
        // An argument count of -1 accepts any number of arguments. SQLITE_DETERMINISTIC lets
        // SQLite treat equal inputs as giving equal results.
        sqlite3_create_function_v2(bare, "tesmora_fold", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction,
                                   nullptr, nullptr, nullptr);
    }
    // The bare handle is closed first. The context is reset before the coordinator it uses.
    // remove_all takes an error_code, so a failed delete is ignored rather than thrown.
    ~Fixture() {
        sqlite3_close(bare);
        context.reset();
        coordinator.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Function-local static built on first call. main calls it before any benchmark runs, so the
// 100,000-row build and copy happen outside every measured run. It is destroyed at process exit.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Prepares a statement on the shared fixture's bare connection. A failure prints SQLite's error
// and exits.
sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(fixture().bare, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(fixture().bare));
        std::exit(1);
    }
    return st;
}

// The columns the store reads for an object.
const char* kColumns = "id, rawData, codeType, summary, userSummary, time, scanned, starred, iCloud";

// Reads the nine columns of kColumns in order. Text columns are copied into a std::string. Every
// other type, NULL included, is read as a double. This makes the bare side touch each value of the
// row. The State parameter is unused.
void readRow(sqlite3_stmt* st, benchmark::State&) {
    for (int c = 0; c < 9; ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_TEXT)
            benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
        else
            benchmark::DoNotOptimize(sqlite3_column_double(st, c));
    }
}

// ---- insert with save ----

// A scanned code saved through the store, then the bare statements inserting a row of the same
// values (in their own transaction), in turn in one loop on a store of `range(0)` codes; the
// side that goes first changes every iteration. Wall time: the saves wait for the disk.
void BM_InsertWithSave(benchmark::State& state) {
    // Fixtures other than the shared one are cached in a static map keyed by size. Each size is
    // built once, the first time that argument runs. An argument of 0 gives an empty store.
    const int records = static_cast<int>(state.range(0));
    static std::map<int, std::unique_ptr<Fixture>> smaller;
    // operator[] inserts an empty pointer for a new size, which the null check then replaces with
    // a built fixture.
    if (records != kRecords && !smaller[records]) smaller[records] = std::make_unique<Fixture>(records);
    Fixture& f = records == kRecords ? fixture() : *smaller[records];
    sqlite3_stmt* st = nullptr;
    // Prepared once and reused for every bare insert through bind, step and reset.
    sqlite3_prepare_v2(f.bare,
                       "INSERT INTO Code (uuid, sync_time, sync_device, rawData, codeType, summary, userSummary, time, "
                       "scanned, starred, iCloud) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    using Clock = std::chrono::steady_clock;
    Clock::duration store{}, bareTime{};
    // Starts indices above any fixture row, so the inserted addresses are new. With 1,000 codes,
    // the first iteration uses i = 10,001,001. Rows added here stay in that fixture, including the
    // shared one that later benchmarks read.
    int i = 10'000'000 + records;
    auto storeSide = [&] {
        auto code = std::static_pointer_cast<Code>(f.context->insertNewObject("Code"));
        code->setRawData(rawOf(i));
        code->setCodeType(std::string("URL"));
        code->setSummary(summaryOf(i));
        code->setScanned(true);
        code->setICloud(false);
        if (!f.context->save()) state.SkipWithError("save failed");
    };
    auto bareSide = [&] {
        // BEGIN IMMEDIATE takes the write lock at once. The COMMIT below is where the synchronous
        // write to disk happens.
        sqlite3_exec(f.bare, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const std::string uuid = makeUUID(), raw = rawOf(i), summary = summaryOf(i);
        sqlite3_bind_text(st, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 2, 1.3e9);
        sqlite3_bind_text(st, 3, "bench", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 4, raw.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, "URL", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 6, summary.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 7, "", -1, SQLITE_STATIC);
        sqlite3_bind_double(st, 8, 1.3e9 + i);
        sqlite3_bind_int(st, 9, 1);
        sqlite3_bind_int(st, 10, 0);
        sqlite3_bind_int(st, 11, 0);
        // A failed step marks the benchmark as skipped with an error; the loop still resets and
        // commits.
        if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert failed");
        // Resets the statement so it can run again. All eleven parameters are rebound on every
        // call, so no earlier value carries over.
        sqlite3_reset(st);
        sqlite3_exec(f.bare, "COMMIT", nullptr, nullptr, nullptr);
    };
    // The side that goes first flips every iteration. Each side leads in half of the iterations,
    // which splits any warm-cache or disk effect of running second.
    bool storeFirst = true;
    for (auto _ : state) {
        ++i;
        const auto t0 = Clock::now();
        if (storeFirst)
            storeSide();
        else
            bareSide();
        const auto t1 = Clock::now();
        if (storeFirst)
            bareSide();
        else
            storeSide();
        const auto t2 = Clock::now();
        (storeFirst ? store : bareTime) += t1 - t0;
        (storeFirst ? bareTime : store) += t2 - t1;
        storeFirst = !storeFirst;
    }
    sqlite3_finalize(st);
    // Averages per iteration. For example, 300 iterations with 60 ms of store time and 15 ms of
    // bare time give store_us 200, bare_us 50 and ratio 4. The reported per-iteration time covers
    // both sides together.
    const double n = static_cast<double>(state.iterations());
    const double storeUs = std::chrono::duration<double, std::micro>(store).count() / n;
    const double bareUs = std::chrono::duration<double, std::micro>(bareTime).count() / n;
    state.counters["store_us"] = storeUs;
    state.counters["bare_us"] = bareUs;
    state.counters["ratio"] = storeUs / bareUs;
}

// ---- the newest-record check ----

void BM_NewestCheck_Store(benchmark::State& state) {
    auto& f = fixture();
    // Newest row by time, one row only.
    FetchRequest request("Code");
    request.sortDescriptors = {{"time", false}};
    request.fetchLimit = 1;
    for (auto _ : state) {
        auto result = f.context->executeFetchRequest(request);
        // at(0) throws if the fetch returns nothing, so this needs a non-empty store.
        auto code = std::static_pointer_cast<Code>(result->at(0));
        benchmark::DoNotOptimize(code->rawData() == "http://other" && code->scanned().value_or(false));
    }
}

void BM_NewestCheck_Bare(benchmark::State& state) {
    // id DESC breaks ties between equal times. The limit is a bound parameter, set to 1 on each
    // iteration.
    std::string sql = std::string("SELECT ") + kColumns + " FROM Code ORDER BY time DESC, id DESC LIMIT ?";
    sqlite3_stmt* st = prepare(sql.c_str());
    for (auto _ : state) {
        sqlite3_bind_int(st, 1, 1);
        if (sqlite3_step(st) == SQLITE_ROW) {
            std::string raw(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            benchmark::DoNotOptimize(raw == "http://other" && sqlite3_column_int(st, 6));
            // Reads the whole row as well, not just the two values the check uses.
            readRow(st, state);
        }
        // Reset after each run, so the next iteration executes the query from the start.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// ---- first 20 rows of the history list (row count and the first page) ----

void BM_HistoryFirst20_Store(benchmark::State& state) {
    auto& f = fixture();
    FetchRequest request("Code");
    request.sortDescriptors = {{"time", false}};
    request.fetchBatchSize = 20;
    for (auto _ : state) {
        // A new controller on each iteration, so every pass includes the initial fetch and row
        // count, not only cached rows. The batch size of 20 matches the page read below.
        FetchedResultsController list(request, f.context);
        (void)list.performFetch();
        benchmark::DoNotOptimize(list.numberOfObjectsInSection(0));
        for (size_t row = 0; row < 20; ++row) {
            // Reads rows 0 to 19 of section 0 and touches each summary.
            auto code = std::static_pointer_cast<Code>(list.objectAtIndexPath({0, row}));
            benchmark::DoNotOptimize(code->summary());
        }
    }
}

void BM_HistoryFirst20_Bare(benchmark::State& state) {
    // The bare equivalent is two statements. A count(*) supplies the row count, then LIMIT 20
    // OFFSET 0 supplies the first page.
    sqlite3_stmt* count = prepare("SELECT count(*) FROM Code");
    std::string sql = std::string("SELECT ") + kColumns + " FROM Code ORDER BY time DESC, id DESC LIMIT ? OFFSET ?";
    sqlite3_stmt* st = prepare(sql.c_str());
    for (auto _ : state) {
        sqlite3_step(count);
        benchmark::DoNotOptimize(sqlite3_column_int64(count, 0));
        sqlite3_reset(count);
        sqlite3_bind_int(st, 1, 20);
        sqlite3_bind_int(st, 2, 0);
        while (sqlite3_step(st) == SQLITE_ROW) readRow(st, state);
        sqlite3_reset(st);
    }
    sqlite3_finalize(count);
    sqlite3_finalize(st);
}

// ---- a search as the history's search field makes it ----

Predicate historySearch(const std::string& text) {
    // Case- and diacritic-insensitive containment is combined with OR. Any code of kind "Contact
    // Card" matches regardless of the text.
    const auto cd = ComparisonOptions::CaseInsensitive | ComparisonOptions::DiacriticInsensitive;
    return Predicate::orPredicate({Predicate::equal("codeType", std::string("Contact Card")),
                                   Predicate::contains("userSummary", text, cd),
                                   Predicate::contains("summary", text, cd), Predicate::contains("rawData", text, cd)});
}

void BM_Search_Store(benchmark::State& state) {
    auto& f = fixture();
    FetchRequest request("Code");
    request.sortDescriptors = {{"time", false}};
    // Accented summaries like "Café Ünïque 300" are the rows this text can match only after
    // folding.
    request.predicate = historySearch("CAFE unique");
    size_t found = 0;
    for (auto _ : state) {
        auto result = f.context->executeFetchRequest(request);
        // Only the last iteration's count reaches the counter, which is enough because every
        // iteration runs the same query.
        found = result->size();
        benchmark::DoNotOptimize(result->data());
    }
    state.counters["found"] = double(found);
}

void BM_Search_Bare(benchmark::State& state) {
    // Each text column is folded row by row with tesmora_fold and searched with instr(), which
    // returns a 1-based position or 0. The four terms mirror historySearch in the same order.
    std::string sql = std::string("SELECT ") + kColumns +
                      " FROM Code WHERE (codeType = ? OR instr(tesmora_fold(userSummary, 3), ?) > 0 OR "
                      "instr(tesmora_fold(summary, 3), ?) > 0 OR instr(tesmora_fold(rawData, 3), ?) > 0) "
                      "ORDER BY time DESC, id DESC";
    sqlite3_stmt* st = prepare(sql.c_str());
    size_t found = 0;
    for (auto _ : state) {
        // The search text is folded inside the loop, so its cost is part of each iteration's time.
        const std::string folded = foldText("CAFE unique", ComparisonOptions(3));
        sqlite3_bind_text(st, 1, "Contact Card", -1, SQLITE_STATIC);
        // Parameters 2, 3 and 4 all take the same folded text, one per searched column.
        for (int p = 2; p <= 4; ++p) sqlite3_bind_text(st, p, folded.c_str(), -1, SQLITE_TRANSIENT);
        // Reset on each iteration, so the counter reflects one full search.
        found = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            readRow(st, state);
            ++found;
        }
        sqlite3_reset(st);
    }
    state.counters["found"] = double(found);
    sqlite3_finalize(st);
}

// ---- the store on disk ----

// 100,000 codes of every kind, as a history holds them: web addresses, texts, contact cards,
// networks, telephone numbers, messages, mails, events, places and encrypted texts (about 85
// bytes of text on average), with their kinds and summaries.
std::pair<std::string, std::pair<std::string, std::string>> variedCode(std::mt19937& random) {
    // Kinds are drawn from 20 equal buckets. Buckets 0–6 give URL (35%), 7–9 Text (15%) and 10–11
    // Contact Card (10%). Buckets 12 to 17 give Wi-Fi, phone call, text message, email, event and
    // location at 5% each. Buckets 18–19 give encrypted text (10%).
    static const char* const words[] = {
        "harbour", "lantern", "quick", "brown",   "fox",    "meeting", "coffee", "garden", "station", "river", "market",
        "north",   "south",   "blue",  "green",   "red",    "cafe",    "unique", "alpha",  "beta",    "team",  "office",
        "home",    "work",    "party", "project", "review", "report",  "order",  "ticket", "museum",  "hotel"};
    static const char* const names[] = {"John", "Jane", "Müller", "José", "Anna", "Peter", "Olga", "Sören", "Émile"};
    static const char* const hosts[] = {"example.com", "shop.example.org", "news.example.net", "tesmora.example"};
    // Picks a uniformly indexed entry from any of the three arrays. std::size gives each array's
    // length.
    auto pick = [&](auto& list) { return std::string(list[random() % std::size(list)]); };
    // Joins n picked words with single spaces, with no leading space.
    auto some = [&](int n) {
        std::string out;
        for (int k = 0; k < n; ++k) out += (k ? " " : "") + pick(words);
        return out;
    };
    // A string of random decimal digits. Leading zeros are kept, so number(3) can give "007".
    auto number = [&](int digits) {
        std::string out;
        for (int k = 0; k < digits; ++k) out += char('0' + random() % 10);
        return out;
    };
    const int kind = static_cast<int>(random() % 20);
    if (kind < 7) {
        std::string raw = "https://" + pick(hosts) + "/" + pick(words) + "/" + pick(words) + "?id=" + number(6);
        // substr clamps to the string's length, so an address shorter than 50 characters is kept
        // whole as its summary.
        return {raw, {"URL", raw.substr(0, 50)}};
    }
    if (kind < 10) {
        // random() % 28 gives 0 to 27, so a text has 3 to 30 words. The first letter is then
        // capitalised.
        std::string raw = some(3 + static_cast<int>(random() % 28)) + ".";
        raw[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(raw[0])));
        return {raw, {"Text", raw.substr(0, 50)}};
    }
    if (kind < 12) {
        const std::string first = pick(names), last = pick(names);
        std::string raw = "BEGIN:VCARD\nVERSION:3.0\nN:" + last + ";" + first + ";;;\nFN:" + first + " " + last +
                          "\nTEL;TYPE=CELL:+1 555 " + number(7) + "\nEMAIL:" + pick(words) + "@" + pick(hosts) +
                          "\nADR;TYPE=WORK:;;" + number(3) + " " + pick(words) + " St;Town;;" + number(5) +
                          ";USA\nEND:VCARD";
        return {raw, {"Contact Card", first + " " + last}};
    }
    if (kind == 12) {
        const std::string ssid = some(2);
        return {"WIFI:S:" + ssid + ";T:WPA;P:" + pick(words) + "-" + number(2) + ";;", {"Wi-Fi Network", ssid}};
    }
    if (kind == 13) {
        const std::string n = "+1555" + number(7);
        return {"TEL:" + n, {"Phone Call", n}};
    }
    if (kind == 14) {
        std::string raw = "SMSTO:+1555" + number(7) + ":" + some(2 + static_cast<int>(random() % 10));
        // Offset 6 skips "SMSTO:", so the summary starts with the number, such as
        // "+15551234567:coffee team".
        return {raw, {"Text Message", raw.substr(6, 50)}};
    }
    if (kind == 15) {
        std::string raw = "mailto:" + pick(words) + "@" + pick(hosts) + "?subject=" + pick(words) + "&body=" + some(4);
        // Offset 7 skips "mailto:". The summary is the next 40 characters at most.
        return {raw, {"Email", raw.substr(7, 40)}};
    }
    if (kind == 16) {
        const std::string title = some(3);
        return {"BEGIN:VEVENT\nSUMMARY:" + title + "\nLOCATION:" + some(2) + "\nDTSTART:202403" + number(2) +
                    "T100000Z\nDTEND:20240301T110000Z\nDESCRIPTION:" + some(8) + "\nEND:VEVENT",
                {"Event", title}};
    }
    if (kind == 17)
        return {"geo:" + number(2) + "." + number(5) + "," + number(2) + "." + number(5), {"Location", "Location"}};
    std::string raw = "ENC:";
    // random() % 96 plus 24 gives a payload of 24 to 119 characters.
    const int length = 24 + static_cast<int>(random() % 96);
    static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The index is taken modulo 64, so the array's terminating character is never used.
    for (int k = 0; k < length; ++k) raw += kBase64[random() % 64];
    return {raw, {"Encrypted Text", raw.substr(0, 50)}};
}

// The size of the store's file (and write-ahead log) holding 100,000 varied codes.
void BM_StoreOnDisk_VariedCodes(benchmark::State& state) {
    // Each iteration builds a fresh store in a new temporary directory. The inner block ends the
    // context and coordinator before the files are measured.
    for (auto _ : state) {
        char tmpl[] = "/tmp/tesmora-store-size-XXXXXX";
        const std::filesystem::path dir = mkdtemp(tmpl);
        {
            auto coordinator = std::make_shared<PersistentStoreCoordinator>(Code::model());
            if (!coordinator->addSQLiteStore(dir / "Tesmora.sqlite")) std::exit(1);
            auto context = std::make_shared<Context>(ConcurrencyType::MainQueue);
            context->setPersistentStoreCoordinator(coordinator);
            // A fixed seed of 7 makes every run produce the same 100,000 codes.
            std::mt19937 random(7);
            for (int i = 0; i < kRecords; ++i) {
                auto [raw, kindAndSummary] = variedCode(random);
                auto code = std::static_pointer_cast<Code>(context->insertNewObject("Code"));
                code->setRawData(raw);
                code->setCodeType(kindAndSummary.first);
                code->setSummary(kindAndSummary.second);
                code->setTime(1.3e9 + i);
                code->setScanned(i % 2 == 0);
                code->setICloud(false);
            }
            if (!context->save()) std::exit(1);
        }
        std::uintmax_t bytes = 0;
        // Sums every regular file in the directory, so the database and any log files beside it
        // are all counted.
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.is_regular_file()) bytes += entry.file_size();
        // Decimal megabytes: 12,500,000 bytes reads as 12.5.
        state.counters["MB"] = static_cast<double>(bytes) / 1e6;
        // TESMORA_BENCH_KEEP=1 keeps the store for a look inside.
        if (const char* keep = std::getenv("TESMORA_BENCH_KEEP"); keep && *keep == '1') {
            std::fprintf(stderr, "store kept in %s\n", dir.c_str());
            // Skips the removal below, so the directory and its files remain after the run.
            continue;
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}

// ---- the history list scrolled from top to bottom ----

size_t residentKiB() {
    long pages = 0, resident = 0;
    // On Linux, /proc/self/statm lists the total size and then the resident size, both in pages. A
    // missing or unreadable file leaves resident at 0, which returns 0.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    // Pages are converted to KiB with the system page size. For example, 5,000 pages of 4,096
    // bytes give 20,000 KiB.
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) / 1024;
}

void BM_HistoryScrollAll_Memory(benchmark::State& state) {
    auto& f = fixture();
    // Resets the shared context before taking baselines, so objects from earlier benchmarks are
    // not counted as held.
    f.context->reset();
    FetchRequest request("Code");
    request.sortDescriptors = {{"time", false}};
    request.fetchBatchSize = 20;
    size_t maxLive = 0, maxHeld = 0, rows = 0;
    // Baselines are taken before the list exists. The live-object and resident-memory figures are
    // reported as growth over these values.
    const size_t liveBefore = ManagedObject::liveCount();
    const size_t rssBefore = residentKiB();
    size_t rssPeak = rssBefore;
    for (auto _ : state) {
        FetchedResultsController list(request, f.context);
        (void)list.performFetch();
        // The row count includes any rows earlier benchmarks added to the shared store.
        rows = list.numberOfObjectsInSection(0);
        for (size_t row = 0; row < rows; ++row) {
            auto code = list.objectAtIndexPath({0, row});
            benchmark::DoNotOptimize(code.get());
            // Samples only on rows 0, 500, 1,000 and so on, which keeps the reading of /proc out
            // of most rows.
            if (row % 500 == 0) {
                maxLive = std::max(maxLive, ManagedObject::liveCount() - liveBefore);
                maxHeld = std::max(maxHeld, list.heldObjectCount());
                rssPeak = std::max(rssPeak, residentKiB());
            }
        }
    }
    state.counters["rows"] = double(rows);
    state.counters["max_live_objects"] = double(maxLive);
    state.counters["max_held_by_list"] = double(maxHeld);
    // rssPeak starts at rssBefore and only grows, so the difference is never negative.
    state.counters["rss_growth_KiB"] = double(rssPeak - rssBefore);
}

// Runs on an empty store, on 1,000 codes and on the shared 100,000. A fixed 300 iterations means
// each store gains exactly 300 rows per side.
BENCHMARK(BM_InsertWithSave)
    ->ArgName("codes")
    ->Arg(0)
    ->Arg(1000)
    ->Arg(kRecords)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);
BENCHMARK(BM_NewestCheck_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewestCheck_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryFirst20_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryFirst20_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Search_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Bare)->Unit(benchmark::kMillisecond);
// One iteration, since each builds and fills a whole store of 100,000 codes.
BENCHMARK(BM_StoreOnDisk_VariedCodes)->Unit(benchmark::kSecond)->Iterations(1);
// One pass over every row.
BENCHMARK(BM_HistoryScrollAll_Memory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prints each store figure against its bare statement at the end of the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Holds per-iteration real time keyed by function name. Runs with arguments share a name, so
    // the last one overwrites the others. None of the three ratio pairs takes arguments.
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration) times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    // After the normal summary, prints store time over bare time for each pair. The ratio is
    // meaningful only because each pair is registered with the same time unit. For example, 120 µs
    // against 40 µs prints "3.00x". A pair is skipped if either side did not run or the bare time
    // is zero.
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf(
            "\nstore / bare statement (time per operation; insert with save: the ratio counter of\n"
            "each store size, the two sides interleaved):\n");
        for (const char* name : {"NewestCheck", "HistoryFirst20", "Search"}) {
            auto s = times.find(std::string("BM_") + name + "_Store");
            auto b = times.find(std::string("BM_") + name + "_Bare");
            if (s != times.end() && b != times.end() && b->second > 0)
                std::printf("  %-16s %.2fx\n", name, s->second / b->second);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the shared fixture after the benchmark flags are parsed and before any benchmark
    // runs.
    fixture();
    RatioReporter reporter;
    // The custom reporter replaces the default console output, adding the ratio table at the end.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
