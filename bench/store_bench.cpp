// The code store against bare SQLite statements doing the same work, on 100,000 codes:
// insert with save, the newest-record check, the first 20 rows of the history list, a search;
// plus the objects the history list holds while it is scrolled from top to bottom.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/Code.h"
#include "platform/data/Context.h"
#include "platform/data/FetchedResultsController.h"
#include "platform/data/PersistentStoreCoordinator.h"

using namespace platform::data;
using tesmora::Code;

namespace {

constexpr int kRecords = 100000;
const char* kKinds[] = {"URL", "Text", "Contact Card", "Email", "Location", "Phone Call"};

std::string rawOf(int i) {
    return "http://example.com/item/" + std::to_string(i);
}
std::string summaryOf(int i) {
    return i % 100 == 0 ? "Café Ünïque " + std::to_string(i) : "example.com/item/" + std::to_string(i);
}

void foldFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    unsigned options = argc > 1 ? unsigned(sqlite3_value_int(argv[1])) : 3u;
    std::string folded = foldText(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                                   size_t(sqlite3_value_bytes(argv[0]))),
                                  ComparisonOptions(options));
    sqlite3_result_text(ctx, folded.data(), int(folded.size()), SQLITE_TRANSIENT);
}

struct Fixture {
    std::filesystem::path dir;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::shared_ptr<Context> context;
    sqlite3* bare = nullptr;

    Fixture() {
        char tmpl[] = "/tmp/tesmora-store-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        coordinator = std::make_shared<PersistentStoreCoordinator>(Code::model());
        if (auto added = coordinator->addSQLiteStore(dir / "Tesmora.sqlite"); !added) {
            std::fprintf(stderr, "store: %s\n", added.error().message.c_str());
            std::exit(1);
        }
        context = std::make_shared<Context>(ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        for (int i = 0; i < kRecords; ++i) {
            auto code = std::static_pointer_cast<Code>(context->insertNewObject("Code"));
            code->setRawData(rawOf(i));
            code->setCodeType(std::string(kKinds[i % 6]));
            code->setSummary(summaryOf(i));
            code->setTime(1.3e9 + i);
            code->setScanned(i % 2 == 0);
            code->setICloud(false);
        }
        if (!context->save()) std::exit(1);
        context->reset();
        sqlite3_open((dir / "Tesmora.sqlite").c_str(), &bare);
        sqlite3_exec(bare, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        sqlite3_create_function_v2(bare, "tesmora_fold", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction,
                                   nullptr, nullptr, nullptr);
    }
    ~Fixture() {
        sqlite3_close(bare);
        context.reset();
        coordinator.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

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

void readRow(sqlite3_stmt* st, benchmark::State&) {
    for (int c = 0; c < 9; ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_TEXT)
            benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
        else
            benchmark::DoNotOptimize(sqlite3_column_double(st, c));
    }
}

// ---- insert with save ----

void BM_InsertWithSave_Store(benchmark::State& state) {
    auto& f = fixture();
    int i = kRecords;
    for (auto _ : state) {
        auto code = std::static_pointer_cast<Code>(f.context->insertNewObject("Code"));
        code->setRawData(rawOf(i));
        code->setCodeType(std::string("URL"));
        code->setSummary(summaryOf(i));
        code->setScanned(true);
        code->setICloud(false);
        ++i;
        if (!f.context->save()) state.SkipWithError("save failed");
    }
}

void BM_InsertWithSave_Bare(benchmark::State& state) {
    auto& f = fixture();
    sqlite3_stmt* st = prepare(
        "INSERT INTO Code (uuid, sync_time, sync_device, rawData, codeType, summary, userSummary, time, scanned, "
        "starred, iCloud) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int i = kRecords;
    for (auto _ : state) {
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
        ++i;
        if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert failed");
        sqlite3_reset(st);
        sqlite3_exec(f.bare, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
}

// ---- the newest-record check ----

void BM_NewestCheck_Store(benchmark::State& state) {
    auto& f = fixture();
    FetchRequest request("Code");
    request.sortDescriptors = {{"time", false}};
    request.fetchLimit = 1;
    for (auto _ : state) {
        auto result = f.context->executeFetchRequest(request);
        auto code = std::static_pointer_cast<Code>(result->at(0));
        benchmark::DoNotOptimize(code->rawData() == "http://other" && code->scanned().value_or(false));
    }
}

void BM_NewestCheck_Bare(benchmark::State& state) {
    std::string sql = std::string("SELECT ") + kColumns + " FROM Code ORDER BY time DESC, id DESC LIMIT ?";
    sqlite3_stmt* st = prepare(sql.c_str());
    for (auto _ : state) {
        sqlite3_bind_int(st, 1, 1);
        if (sqlite3_step(st) == SQLITE_ROW) {
            std::string raw(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            benchmark::DoNotOptimize(raw == "http://other" && sqlite3_column_int(st, 6));
            readRow(st, state);
        }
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
        FetchedResultsController list(request, f.context);
        (void)list.performFetch();
        benchmark::DoNotOptimize(list.numberOfObjectsInSection(0));
        for (size_t row = 0; row < 20; ++row) {
            auto code = std::static_pointer_cast<Code>(list.objectAtIndexPath({0, row}));
            benchmark::DoNotOptimize(code->summary());
        }
    }
}

void BM_HistoryFirst20_Bare(benchmark::State& state) {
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
    const auto cd = ComparisonOptions::CaseInsensitive | ComparisonOptions::DiacriticInsensitive;
    return Predicate::orPredicate({Predicate::equal("codeType", std::string("Contact Card")),
                                   Predicate::contains("userSummary", text, cd),
                                   Predicate::contains("summary", text, cd), Predicate::contains("rawData", text, cd)});
}

void BM_Search_Store(benchmark::State& state) {
    auto& f = fixture();
    FetchRequest request("Code");
    request.sortDescriptors = {{"time", false}};
    request.predicate = historySearch("CAFE unique");
    size_t found = 0;
    for (auto _ : state) {
        auto result = f.context->executeFetchRequest(request);
        found = result->size();
        benchmark::DoNotOptimize(result->data());
    }
    state.counters["found"] = double(found);
}

void BM_Search_Bare(benchmark::State& state) {
    std::string sql = std::string("SELECT ") + kColumns +
                      " FROM Code WHERE (codeType = ? OR instr(tesmora_fold(userSummary, 3), ?) > 0 OR "
                      "instr(tesmora_fold(summary, 3), ?) > 0 OR instr(tesmora_fold(rawData, 3), ?) > 0) "
                      "ORDER BY time DESC, id DESC";
    sqlite3_stmt* st = prepare(sql.c_str());
    size_t found = 0;
    for (auto _ : state) {
        const std::string folded = foldText("CAFE unique", ComparisonOptions(3));
        sqlite3_bind_text(st, 1, "Contact Card", -1, SQLITE_STATIC);
        for (int p = 2; p <= 4; ++p) sqlite3_bind_text(st, p, folded.c_str(), -1, SQLITE_TRANSIENT);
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

// ---- the history list scrolled from top to bottom ----

size_t residentKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) / 1024;
}

void BM_HistoryScrollAll_Memory(benchmark::State& state) {
    auto& f = fixture();
    f.context->reset();
    FetchRequest request("Code");
    request.sortDescriptors = {{"time", false}};
    request.fetchBatchSize = 20;
    size_t maxLive = 0, maxHeld = 0, rows = 0;
    const size_t liveBefore = ManagedObject::liveCount();
    const size_t rssBefore = residentKiB();
    size_t rssPeak = rssBefore;
    for (auto _ : state) {
        FetchedResultsController list(request, f.context);
        (void)list.performFetch();
        rows = list.numberOfObjectsInSection(0);
        for (size_t row = 0; row < rows; ++row) {
            auto code = list.objectAtIndexPath({0, row});
            benchmark::DoNotOptimize(code.get());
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
    state.counters["rss_growth_KiB"] = double(rssPeak - rssBefore);
}

BENCHMARK(BM_InsertWithSave_Store)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_InsertWithSave_Bare)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_NewestCheck_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewestCheck_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryFirst20_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryFirst20_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Search_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryScrollAll_Memory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Prints each store figure against its bare statement at the end of the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration) times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nstore / bare statement (time per operation):\n");
        for (const char* name : {"InsertWithSave", "NewestCheck", "HistoryFirst20", "Search"}) {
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
    fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
