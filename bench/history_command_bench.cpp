// The history at 100,000 codes as its users meet it: `tesmora history` (every row printed) and
// `tesmora history --export csv FILE`, each in a process of its own (wall time and the process's
// peak memory), and "Delete All" chosen on the History tab of the application (in this process:
// from the sheet's button to the end of the deletion, the list shown again).
//
// Goals: `history` at most 2 s and 100 MB; the export at most 3 s and 100 MB; "Delete All" at
// most 1 s. The tesmora program is the one built beside this bench (TESMORA_BENCH_BINARY names
// another, an older build to compare).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/TesmoraAppDelegate_iPhone.h"
#include "bench/ChildProcess.h"
#include "core/Code.h"
#include "core/CodeStore.h"
#include "history/HistoryViewController.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Dialogs.h"
#include "shell/AppHost.h"

namespace fs = std::filesystem;
using namespace tesmora;

namespace {

constexpr int kCodes = 100000;

// What people scan, in turn: web addresses, networks, contact cards, texts, places, numbers.
struct Sample {
    const char* kind;
    std::string raw, summary;
};
Sample sample(int i) {
    const std::string n = std::to_string(i);
    switch (i % 6) {
    case 0: return {"URL", "https://shop.example.com/item/" + n + "?ref=poster", "shop.example.com/item/" + n};
    case 1: return {"Wi-Fi Network", "WIFI:T:WPA;S:Cafe " + n + ";P:espresso-" + n + ";;", "Cafe " + n};
    case 2:
        return {"Contact Card",
                "BEGIN:VCARD\nVERSION:3.0\nN:Rivera;Ana " + n + ";;;\nFN:Ana " + n + " Rivera\nEND:VCARD",
                "Ana " + n + " Rivera"};
    case 3: return {"Text", "Locker " + n + " north quay, code 4471", "Locker " + n + " north quay, code 4471"};
    case 4: return {"Location", "geo:52.37" + n + ",4.89" + n, "52.37" + n + ", 4.89" + n};
    default: return {"Phone Call", "tel:+3120555" + n, "+3120555" + n};
    }
}

// A data folder holding the codes, made once; each run that changes it works on a copy.
struct Fixture {
    fs::path dir;
    fs::path folder;

    Fixture() {
        char tmpl[] = "/tmp/tesmora-history-command-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        folder = dir / "template";
        // Made in a process of its own: a program this one starts counts this one's largest size
        // as its own peak until it has run (the memory of the two is one until the new program
        // is loaded), so this one stays small.
        const pid_t maker = ::fork();
        if (maker < 0) std::exit(1);
        if (maker > 0) {
            int status = 0;
            while (::waitpid(maker, &status, 0) < 0 && errno == EINTR) {}
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
            return;
        }
        platform::Paths::setDataFolder(folder);
        {
            CodeStore store;
            auto context = store.managedObjectContext();
            for (int i = 0; i < kCodes; ++i) {
                const Sample s = sample(i);
                auto code = Code::from(context->insertNewObject(Code::kEntityName));
                code->setRawData(s.raw);
                code->setCodeType(std::string(s.kind));
                code->setSummary(s.summary);
                code->setTime(1.6e9 + i * 60.0);
                code->setScanned(i % 7 != 0);
                code->setStarred(i % 10 == 0);
                code->setICloud(false);
                if (i % 50 == 0) code->setUserSummary("Kept " + std::to_string(i));
            }
            if (!context->save().hasValue()) ::_exit(1);
        }
        ::_exit(0);
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A fresh copy of the data folder.
    fs::path copy(const std::string& name) {
        const fs::path to = dir / name;
        std::error_code ec;
        fs::remove_all(to, ec);
        fs::copy(folder, to, fs::copy_options::recursive);
        return to;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

std::size_t lineCount(const fs::path& file) {
    std::size_t n = 0;
    if (std::FILE* in = std::fopen(file.c_str(), "rb")) {
        char buffer[1 << 16];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            for (std::size_t i = 0; i < got; ++i) n += buffer[i] == '\n';
        std::fclose(in);
    }
    return n;
}

// Runs the command over the fixture's folder `rounds` times; the figures are per run, the peak
// memory the largest of the runs.
void runCommand(benchmark::State& state, const std::vector<std::string>& command, const fs::path& output,
                std::size_t leastLines) {
    const fs::path data = fixture().copy("command");
    std::vector<std::string> args = {bench::tesmoraBinary(), "--data", data.string()};
    args.insert(args.end(), command.begin(), command.end());
    double wall = 0, cpu = 0, peak = 0;
    for (auto _ : state) {
        const auto outcome = bench::runChild(args);
        if (outcome.status != 0) {
            state.SkipWithError("the command failed");
            return;
        }
        wall += outcome.wallSeconds;
        cpu += outcome.cpuSeconds;
        peak = std::max(peak, outcome.peakMiB);
        state.SetIterationTime(outcome.wallSeconds);
    }
    // What it wrote holds every code (counted after timing).
    const fs::path written = output == "/dev/null" ? data / "printed.txt" : output;
    if (output == "/dev/null") bench::runChild(args, written.string());
    if (lineCount(written) < leastLines) state.SkipWithError("not every code was written");
    const double n = static_cast<double>(state.iterations());
    state.counters["wall_ms"] = wall * 1000 / n;
    state.counters["cpu_ms"] = cpu * 1000 / n;
    state.counters["peak_MiB"] = peak;
}

void BM_HistoryCommand(benchmark::State& state) {
    runCommand(state, {"history"}, "/dev/null", kCodes);
}
BENCHMARK(BM_HistoryCommand)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HistoryExportCommand(benchmark::State& state) {
    const fs::path csv = fixture().dir / "history.csv";
    runCommand(state, {"history", "--export", "csv", csv.string()}, csv, kCodes + 1);
}
BENCHMARK(BM_HistoryExportCommand)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// "Delete All" from the History tab's deletion sheet until the list shows again, empty.
void BM_DeleteAll_HistoryTab(benchmark::State& state) {
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shell::Options options;
        options.dataDir = fixture().copy("delete-" + std::to_string(run++)).string();
        if (auto e = shell::AppHost::useDataFolder(options)) {
            state.SkipWithError(e->c_str());
            return;
        }
        auto host = std::make_unique<shell::AppHost>(false, true);
        host->launch();
        auto& driver = host->driver();
        driver.tap("History");
        host->settle();
        auto phone = std::dynamic_pointer_cast<TesmoraAppDelegate_iPhone>(host->delegate());
        auto history = phone ? std::dynamic_pointer_cast<HistoryViewController>(
                                   phone->tabRootViewController(TesmoraAppDelegate_iPhone::kHistoryTab))
                             : nullptr;
        if (!history) {
            state.SkipWithError("no History tab");
            return;
        }
        history->editTapped();
        history->deleteTapped();
        host->settle();
        state.ResumeTiming();
        driver.dismissSheet("Delete All");
        host->settle();
        state.PauseTiming();
        if (history->resultsController() && history->resultsController()->count() != 0)
            state.SkipWithError("codes were left");
        host.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteAll_HistoryTab)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
