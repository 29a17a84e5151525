// The web view's page reader: the time to read a page into text (the bound on the markup, the
// HTML parser, the walk over its tree) for an ordinary long page and for the deep and oversized
// pages that once took the parser minutes — 20,000 nested blocks (100 KB), 50,000 (250 KB),
// 1.3 MB of formatting tags never closed — and the largest page the web view takes (8 MB).
// Each is read on the worker queue; the figure is what one load costs the worker.
#include "platform/ui/WebView.h"

#include <benchmark/benchmark.h>

#include <string>

#include "bench/WebPages.h"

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

}  // namespace

BENCHMARK(BM_ReadPage)
    ->ArgName("page")
    ->Arg(0)  // an ordinary 1 MB page
    ->Arg(1)  // 20,000 nested blocks
    ->Arg(2)  // 50,000 nested blocks
    ->Arg(3)  // 1.3 MB of unclosed formatting
    ->Arg(4)  // an ordinary 8 MB page
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
