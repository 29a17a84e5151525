// The history screens over a store of 100,000 codes, each beside the bare SQLite statements
// doing the same work: the first rows of the list shown, a search with its first rows (and,
// apart, with the count that follows them), and "Delete All".
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/CodeHistory.h"
#include "core/CodeStore.h"
#include "core/Navigator.h"
#include "core/ScanRequest.h"
#include "history/HistoryViewController_iPhone.h"
#include "platform/data/FetchedResultsController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

using namespace platform::data;
using namespace tesmora;
namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 100000;
constexpr int kFirstRows = 20;
const char* kKinds[] = {"URL", "Text", "Contact Card", "Email", "Location", "Phone Call"};

// What the screens ask of their surroundings: here only the store.
class BenchNavigator : public Navigator {
public:
    ScanRequest& scanRequest() override { return request_; }
    CodeStore& codeStore() override { return store_; }

private:
    ScanRequest request_;
    CodeStore store_;
};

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

sqlite3* openBare(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tesmora_fold", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction,
                               nullptr, nullptr, nullptr);
    return db;
}

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
        std::exit(1);
    }
    return st;
}

// The columns the store reads for a code.
const char* kColumns = "id, rawData, codeType, summary, userSummary, time, scanned, starred, iCloud";

void readRows(sqlite3_stmt* st) {
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < 9; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
            else
                benchmark::DoNotOptimize(sqlite3_column_double(st, c));
        }
    sqlite3_reset(st);
}

// The store of 100,000 codes, made once; each deletion works on a fresh copy of its file.
struct Fixture {
    fs::path dir;
    fs::path templateFile;

    Fixture() {
        char tmpl[] = "/tmp/tesmora-history-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        platform::Paths::setDataFolder(dir / "template");
        {
            CodeStore store;
            auto context = store.managedObjectContext();
            for (int i = 0; i < kRecords; ++i) {
                auto code = Code::from(context->insertNewObject(Code::kEntityName));
                code->setRawData("http://example.com/item/" + std::to_string(i));
                code->setCodeType(std::string(kKinds[i % 6]));
                // "Café Ünïque" in every hundredth code; a pair ("jv") held by one code, another ("wk")
                // by one code in 500, spread evenly: no other code holds a "j", "v", "w" or "k".
                std::string summary =
                    i % 100 == 0 ? "Café Ünïque " + std::to_string(i) : "example.com/item/" + std::to_string(i);
                if (i == kRecords / 2 + 7) summary += " jv";
                if (i % 500 == 250) summary += " wk";
                code->setSummary(summary);
                code->setTime(1.3e9 + i);
                code->setScanned(i % 2 == 0);
                code->setStarred(i % 10 == 0);
                code->setICloud(false);
            }
            if (!context->save().hasValue()) std::exit(1);
        }
        templateFile = platform::Paths::documentsDir() / CodeStore::kStoreFileName;
    }
    ~Fixture() {
        platform::Paths::setDataFolder({});
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A data folder whose store is a fresh copy of the template.
    fs::path freshFolder(const std::string& name) {
        const fs::path folder = dir / name;
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::create_directories(folder / "Documents");
        fs::copy_file(templateFile, folder / "Documents" / CodeStore::kStoreFileName);
        return folder;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

std::vector<std::string> localizedKinds() {
    std::vector<std::string> out;
    for (const auto& k : CodeHistory::searchCodeTypes()) out.push_back(platform::L(k));
    return out;
}

// ---- the first rows of the list ----

void BM_FirstRows_Screen(benchmark::State& state) {
    platform::Paths::setDataFolder(fixture().freshFolder("first-rows"));
    auto navigator = std::make_shared<BenchNavigator>();
    auto row = HistoryViewCell::create();
    size_t held = 0;
    for (auto _ : state) {
        // The screen's list without its table: the UI kit's tables still make every row's cell.
        auto screen = std::make_shared<HistoryViewController_iPhone>(navigator);
        screen->loadHistoryWithFetchedResultsControllerUsingSearch(std::nullopt);
        auto list = screen->resultsController();
        benchmark::DoNotOptimize(list->numberOfObjectsInSection(0));
        for (int i = 0; i < kFirstRows; ++i) screen->configureCell(*list, *row, {0, i});
        held = list->heldObjectCount();
    }
    state.counters["held_by_list"] = double(held);
}

void BM_FirstRows_Bare(benchmark::State& state) {
    sqlite3* db = openBare(fixture().freshFolder("first-rows-bare") / "Documents" / CodeStore::kStoreFileName);
    sqlite3_stmt* count = prepare(db, "SELECT count(*) FROM Code");
    sqlite3_stmt* st =
        prepare(db, std::string("SELECT ") + kColumns + " FROM Code ORDER BY time DESC, id DESC LIMIT ? OFFSET 0");
    for (auto _ : state) {
        sqlite3_step(count);
        benchmark::DoNotOptimize(sqlite3_column_int64(count, 0));
        sqlite3_reset(count);
        sqlite3_bind_int(st, 1, kFirstRows);
        readRows(st);
    }
    sqlite3_finalize(count);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// ---- a search and its first rows ----
// Each keystroke of "CAFE unique" (1,000 codes hold it), a text every code holds, a kind's name
// ("Email": a sixth of the codes), short texts few or no codes hold, and texts no code holds: one
// and two letters (the worst case of a pass over every row), one held by a single code, one held
// by 200 codes spread over the whole store (too few for the walk to find its first rows).
struct SearchCase {
    const char* name;
    const char* text;
};
const SearchCase kSearches[] = {
    {"k1_C", "C"},
    {"k2_CA", "CA"},
    {"k3_CAF", "CAF"},
    {"k4_CAFE", "CAFE"},
    {"k6_CAFE_u", "CAFE u"},
    {"k11_CAFE_unique", "CAFE unique"},
    {"every_example", "example"},
    {"kind_email", "email"},
    {"rare_q", "q"},
    {"rare_qu", "qu"},
    {"none_z", "z"},
    {"none_zq", "zq"},
    {"none_zqx", "zqx"},
    {"one_j", "j"},
    {"one_jv", "jv"},
    {"spread_wk", "wk"},
};

// The kinds whose localized name holds the text, as the history's search finds them.
std::vector<std::string> kindsNamed(const std::string& text) {
    std::vector<std::string> out;
    const std::string folded = foldText(text, ComparisonOptions::CaseInsensitive);
    const auto& labels = CodeHistory::searchCodeTypes();
    const auto names = localizedKinds();
    for (size_t i = 0; i < labels.size(); ++i)
        if (foldText(names[i], ComparisonOptions::CaseInsensitive).find(folded) != std::string::npos)
            out.push_back(labels[i]);
    return out;
}

// A keystroke as the search table takes it: the list fetched, the rows it knows, the first rows
// filled. A list with more rows than its first page counts the rest on later turns of the run
// loop (run after the timed part: "found" is the exact count).
size_t showFirstRows(FetchedResultsController& list) {
    (void)list.performFetch();
    const size_t shown = list.numberOfObjectsKnownInSection(0);
    for (size_t i = 0; i < size_t(kFirstRows) && i < shown; ++i)
        benchmark::DoNotOptimize(list.objectAtIndexPath({0, i}));
    return shown;
}

// Each search as the first one after a change of the store (a code starred or unstarred, not
// timed): nothing the store learnt about earlier searches is of use.
void BM_Search_History(benchmark::State& state, const char* text, bool withCount) {
    platform::Paths::setDataFolder(fixture().freshFolder("search"));
    BenchNavigator navigator;
    auto context = navigator.codeStore().managedObjectContext();
    const auto kinds = localizedKinds();
    FetchRequest newest = CodeHistory::listRequest();
    newest.fetchLimit = 1;
    auto changed = Code::from(context->executeFetchRequest(newest).value().at(0));
    size_t shown = 0, found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        changed->setStarred(!changed->starred().value_or(false));
        if (!context->save().hasValue()) state.SkipWithError("the change was not saved");
        state.ResumeTiming();
        FetchedResultsController list(CodeHistory::searchRequest(text, kinds), context);
        shown = showFirstRows(list);
        // With the count: its turns on the run loop as well.
        if (withCount) platform::RunLoop::main().runUntilIdle();
        state.PauseTiming();
        platform::RunLoop::main().runUntilIdle();
        found = list.numberOfObjectsInSection(0);
        state.ResumeTiming();
    }
    state.counters["shown"] = double(shown);
    state.counters["found"] = double(found);
}

// The first search of a store just opened (the file read before, as after a launch): the
// store's first statements, its caches empty.
void BM_FirstSearchAfterOpening(benchmark::State& state, const char* text) {
    const auto kinds = localizedKinds();
    size_t found = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        platform::Paths::setDataFolder(fixture().freshFolder("first-search-" + std::to_string(run++ % 2)));
        auto navigator = std::make_unique<BenchNavigator>();
        auto context = navigator->codeStore().managedObjectContext();
        state.ResumeTiming();
        FetchedResultsController list(CodeHistory::searchRequest(text, kinds), context);
        showFirstRows(list);
        state.PauseTiming();
        platform::RunLoop::main().runUntilIdle();
        found = list.numberOfObjectsInSection(0);
        navigator.reset();
        state.ResumeTiming();
    }
    state.counters["found"] = double(found);
}

// The bare statements of the scan: every code's three texts folded and searched.
void BM_Search_BareScan(benchmark::State& state, const char* text) {
    sqlite3* db = openBare(fixture().freshFolder("search-bare") / "Documents" / CodeStore::kStoreFileName);
    const auto kinds = kindsNamed(text);
    std::string where = " WHERE (";
    for (size_t i = 0; i < kinds.size(); ++i) where += "codeType = ?" + std::to_string(i + 3) + " OR ";
    where +=
        "instr(tesmora_fold(userSummary, 3), ?1) > 0 OR instr(tesmora_fold(summary, 3), ?1) > 0 OR "
        "instr(tesmora_fold(rawData, 3), ?1) > 0)";
    sqlite3_stmt* count = prepare(db, std::string("SELECT count(*) FROM Code") + where);
    sqlite3_stmt* st = prepare(db, std::string("SELECT ") + kColumns + " FROM Code" + where +
                                       " ORDER BY time DESC, id DESC LIMIT ?2 OFFSET 0");
    size_t found = 0;
    for (auto _ : state) {
        const std::string folded = foldText(text, ComparisonOptions(3));
        for (sqlite3_stmt* s : {count, st}) {
            sqlite3_bind_text(s, 1, folded.c_str(), -1, SQLITE_TRANSIENT);
            for (size_t i = 0; i < kinds.size(); ++i)
                sqlite3_bind_text(s, int(i) + 3, kinds[i].c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(count);
        found = size_t(sqlite3_column_int64(count, 0));
        sqlite3_reset(count);
        sqlite3_bind_int(st, 2, kFirstRows);
        readRows(st);
    }
    state.counters["found"] = double(found);
    sqlite3_finalize(count);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// ---- Delete All ----

void BM_DeleteAll_Screen(benchmark::State& state) {
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        platform::Paths::setDataFolder(fixture().freshFolder("delete-" + std::to_string(run++)));
        auto navigator = std::make_shared<BenchNavigator>();
        auto screen = std::make_shared<HistoryViewController_iPhone>(navigator);
        screen->loadHistoryWithFetchedResultsControllerUsingSearch(std::nullopt);
        state.ResumeTiming();
        // The sheet's "Delete All": every code, the list following.
        screen->configureHistoryWithDeleteStarred(true, true);
        state.PauseTiming();
        if (screen->resultsController()->count() != 0) state.SkipWithError("codes were left");
        screen.reset();
        navigator.reset();
        state.ResumeTiming();
    }
}

void BM_DeleteAll_Bare(benchmark::State& state) {
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = openBare(fixture().freshFolder("delete-bare-" + std::to_string(run++)) / "Documents" /
                               CodeStore::kStoreFileName);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM Code; COMMIT;", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_FirstRows_Screen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstRows_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteAll_Screen)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteAll_Bare)->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints each history figure against its bare statements at the end of the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    // Each run's time, or the median of its repetitions.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nhistory / bare statements (time per operation):\n");
        auto ratio = [&](const std::string& history, const std::string& bare) {
            auto h = times.find(history), b = times.find(bare);
            if (h != times.end() && b != times.end() && b->second > 0)
                std::printf("  %-36s %.2fx\n", history.c_str(), h->second / b->second);
        };
        ratio("BM_FirstRows_Screen", "BM_FirstRows_Bare");
        for (const auto& [name, time] : times)
            for (const std::string prefix : {"BM_Search_History/", "BM_Search_HistoryCounted/"})
                if (name.rfind(prefix, 0) == 0) ratio(name, "BM_Search_BareScan/" + name.substr(prefix.size()));
        ratio("BM_DeleteAll_Screen", "BM_DeleteAll_Bare");
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const auto& search : kSearches) {
        // Each run saves a change and counts the list untimed: a fixed number of runs.
        benchmark::RegisterBenchmark((std::string("BM_Search_History/") + search.name).c_str(), BM_Search_History,
                                     search.text, false)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(30);
        benchmark::RegisterBenchmark((std::string("BM_Search_HistoryCounted/") + search.name).c_str(),
                                     BM_Search_History, search.text, true)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(30);
        benchmark::RegisterBenchmark((std::string("BM_Search_BareScan/") + search.name).c_str(), BM_Search_BareScan,
                                     search.text)
            ->Unit(benchmark::kMillisecond);
    }
    // "zq": the first short text no code holds, whose pass over the rows makes the letter-pair summary.
    for (const char* text : {"ca", "cafe", "zq"})
        benchmark::RegisterBenchmark((std::string("BM_FirstSearchAfterOpening/") + text).c_str(),
                                     BM_FirstSearchAfterOpening, text)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
