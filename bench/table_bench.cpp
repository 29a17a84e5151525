// A table of 100,000 rows on the phone: shown, scrolled from end to end a screenful at a time,
// and reloaded. The cells the table holds stay those of the visible rows, whatever the number
// of rows; the counters give the cells made by the data source, the cells the table holds and
// the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

using namespace platform::ui;

namespace {

constexpr int kRows = 100000;

class LongList : public TableViewController {
public:
    int made = 0;
    int numberOfRowsInSection(TableView&, int) override { return kRows; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "Row");
            ++made;
        }
        cell->textLabel()->setText("example.com/item/" + std::to_string(ip.row));
        cell->detailTextLabel()->setText("URL");
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
};

double peakResidentMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

struct Screen {
    std::shared_ptr<Window> window;
    std::shared_ptr<LongList> list;
    std::shared_ptr<TableView> table;
    Screen() {
        platform::DeviceProfile::setCurrent(platform::DeviceProfile::phone());
        platform::ui::Screen::main().configureFromDeviceProfile();
        window = Window::create();
        window->makeKeyAndVisible();
        list = std::make_shared<LongList>();
        list->setTitle("History");
        window->setRootViewController(NavigationController::withRoot(list));
        table = list->tableView();
    }
    ~Screen() { window->setRootViewController(nullptr); }
    void report(benchmark::State& state) const {
        state.counters["rows"] = kRows;
        state.counters["cells_made"] = list->made;
        state.counters["cells_held"] = static_cast<double>(table->cellCount());
        state.counters["peak_rss_MB"] = peakResidentMegabytes();
    }
};

// From a reload to the first rendering of the screen.
void BM_TableShow(benchmark::State& state) {
    Screen s;
    for (auto _ : state) {
        s.table->reloadData();
        benchmark::DoNotOptimize(renderWindow(s.window.get()));
    }
    s.report(state);
}
BENCHMARK(BM_TableShow)->Unit(benchmark::kMillisecond);

// Top to bottom a screenful at a time (about 10,600 screens), each one's cells laid out.
void BM_TableScrollEndToEnd(benchmark::State& state) {
    Screen s;
    s.table->visibleCells();
    int screens = 0;
    for (auto _ : state) {
        s.table->setContentOffset({0, 0});
        double page = s.table->bounds().height();
        for (double y = 0; y <= s.table->maximumContentOffsetY(); y += page) {
            s.table->setContentOffset({0, y});
            ++screens;
        }
        benchmark::DoNotOptimize(s.table->visibleCells().size());
    }
    state.counters["screens"] = benchmark::Counter(screens, benchmark::Counter::kAvgIterations);
    s.report(state);
}
BENCHMARK(BM_TableScrollEndToEnd)->Unit(benchmark::kMillisecond);

// A reload while scrolled to the middle, up to the visible cells being there again.
void BM_TableReload(benchmark::State& state) {
    Screen s;
    s.table->scrollToRowAtIndexPath({0, kRows / 2}, TableViewScrollPosition::Middle, false);
    for (auto _ : state) {
        s.table->reloadData();
        benchmark::DoNotOptimize(s.table->visibleCells().size());
    }
    s.report(state);
}
BENCHMARK(BM_TableReload)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
