// The web view's page reader: the time to read a page into text (the charset's conversion, the
// bound on the markup, the HTML parser, the walk over its tree) for an ordinary long page and for
// the deep and oversized pages that once took the parser minutes — 20,000 nested blocks (100 KB),
// 50,000 (250 KB), 1.3 MB of formatting tags never closed — and the largest page the web view
// takes (8 MB). Each is read on the worker queue; the figure is what one load costs the worker.
//
// Then every shape of bench/WebPages.h (comments of every spelling, bogus comments, raw-text
// elements left open, CDATA, stray end tags, deep nesting, many attributes, many character
// references ...) at 1, 2, 4 and 8 MiB, as BM_PageShape/SHAPE/MIB with its time per MiB, and at
// the end a table of those times: a reader linear in its page keeps them flat (or lower past
// kMaxStructureBytes, from where only the text is read); one that rescans the page for each
// construct doubles them with each size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/WebPages.h"
#include "platform/ui/WebView.h"

namespace {

using bench::ordinaryPage;
using bench::repeat;

const std::string& pageOf(int which) {
    static const std::string pages[] = {
        ordinaryPage(1 << 20),
        repeat("<div>", 20000) + "text" + repeat("</div>", 20000),
        repeat("<div>", 50000) + "text" + repeat("</div>", 50000),
        repeat("<b><i><u><s>", 1300000 / 12) + "text",
        ordinaryPage(8 << 20),
    };
    return pages[which];
}

void BM_ReadPage(benchmark::State& state) {
    const std::string& html = pageOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto page = platform::ui::readWebPage("http://site.example/", html, "text/html");
        benchmark::DoNotOptimize(page.lines.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}

const std::vector<int> kSweepMiB = {1, 2, 4, 8};

// Milliseconds per MiB of each shape at each size, for the table.
std::map<const bench::PageShape*, std::map<int, double>>& sweep() {
    static std::map<const bench::PageShape*, std::map<int, double>> results;
    return results;
}

void BM_PageShape(benchmark::State& state, const bench::PageShape& shape, int mib) {
    const std::string page = shape.make(static_cast<std::size_t>(mib) << 20);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto read = platform::ui::readWebPage("http://site.example/", page, shape.contentType);
        benchmark::DoNotOptimize(read.lines.data());
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        seconds += s;
    }
    const double perMiB =
        seconds * 1000 / static_cast<double>(state.iterations()) / (static_cast<double>(page.size()) / (1 << 20));
    state.counters["ms_per_MiB"] = perMiB;
    sweep()[&shape][mib] = perMiB;
}

void printSweep() {
    if (sweep().empty()) return;
    std::printf("\nTime per MiB (ms) of reading each shape, by page size; last column: 8 MiB over 1 MiB\n");
    std::printf("%-28s", "shape");
    for (int mib : kSweepMiB) std::printf(" %7d MiB", mib);
    std::printf("   8/1\n");
    for (const auto& shape : bench::pageShapes()) {
        const auto found = sweep().find(&shape);
        if (found == sweep().end()) continue;
        const std::map<int, double>& bySize = found->second;
        std::printf("%-28s", shape.name.c_str());
        for (int mib : kSweepMiB) {
            const auto it = bySize.find(mib);
            if (it == bySize.end())
                std::printf(" %11s", "-");
            else
                std::printf(" %11.1f", it->second);
        }
        if (bySize.count(1) && bySize.count(8) && bySize.at(1) > 0) std::printf(" %5.2f", bySize.at(8) / bySize.at(1));
        std::printf("\n");
    }
}

}  // namespace

BENCHMARK(BM_ReadPage)
    ->ArgName("page")
    ->Arg(0)  // an ordinary 1 MB page
    ->Arg(1)  // 20,000 nested blocks
    ->Arg(2)  // 50,000 nested blocks
    ->Arg(3)  // 1.3 MB of unclosed formatting
    ->Arg(4)  // an ordinary 8 MB page
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    bench::registerShapes("BM_PageShape", kSweepMiB, BM_PageShape);
    if (!bench::runBenchmarks(argc, argv)) return 1;
    printSweep();
    return 0;
}
