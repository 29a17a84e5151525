// The peak memory of the tesmora program opening a web page, as a user meets it: a web server on
// 127.0.0.1 serves the page and `tesmora shell` runs `open URL`, then `quit`; the figure is the
// process's peak resident memory (as `/usr/bin/time -v` reports it) and its wall time. Pages of
// every shape in bench/WebPages.h, of 1.5 MiB, 7.25 MiB and 8 MiB (the most the web view takes).
//
// Goal: under 150 MB for any page up to 8 MiB. The tesmora program is the one built beside this
// bench (TESMORA_BENCH_BINARY names another, an older build to compare; give it TESMORA_RESOURCES).
//
//   webpage_memory_bench --write SHAPE MIB FILE   writes a page of that shape to FILE instead, for
//                                                 measuring by hand; SHAPE "list" lists the shapes
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "bench/WebPages.h"
#include "tests/support/FakeServer.h"

namespace fs = std::filesystem;

namespace {

const std::vector<double> kSizesMiB = {1.5, 7.25, 8};

std::size_t bytesOf(double mib) {
    return static_cast<std::size_t>(mib * 1024 * 1024);
}

// Serves the page from a process of its own, made before the page: a program this one starts
// counts this one's largest size as its own peak until it has run, so this one stays small.
class PageServer {
public:
    PageServer(const bench::PageShape& shape, std::size_t bytes) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ < 0) return;
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(fds[0]);
            const std::string page = shape.make(bytes);
            tesmora::test::FakeServer server;
            server.server.Get("/page", [&](const httplib::Request&, httplib::Response& res) {
                res.set_content(page, shape.contentType);
            });
            const int port = server.port();
            if (::write(fds[1], &port, sizeof port) != sizeof port) ::_exit(1);
            ::close(fds[1]);
            for (;;) ::pause();  // until the bench ends it, or goes
        }
        ::close(fds[1]);
        int port = 0;
        if (::read(fds[0], &port, sizeof port) == sizeof port) port_ = port;
        ::close(fds[0]);
    }
    ~PageServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    }
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page"; }
    bool running() const { return port_ > 0; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void BM_OpenPage(benchmark::State& state, const bench::PageShape& shape, double mib) {
    PageServer server(shape, bytesOf(mib));
    if (!server.running()) {
        state.SkipWithError("the page server did not start");
        return;
    }
    char tmpl[] = "/tmp/tesmora-webpage-memory-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    const fs::path script = dir / "script", screen = dir / "screen.txt";
    std::ofstream(script) << "open " << server.url() << "\nquit\n";
    double peak = 0, wall = 0;
    bool shown = true;
    for (auto _ : state) {
        std::error_code ec;
        fs::remove_all(dir / "data", ec);
        const auto outcome = bench::runChild(
            {bench::tesmoraBinary(), "--data", (dir / "data").string(), "shell", "--script", script.string()},
            screen.string());
        if (outcome.status != 0) {
            state.SkipWithError("tesmora failed");
            break;
        }
        peak = std::max(peak, outcome.peakMiB);
        wall += outcome.wallSeconds;
        state.SetIterationTime(outcome.wallSeconds);
        shown = shown && fileText(screen).find("  " + server.url() + "\n") != std::string::npos;
    }
    if (!shown) state.SkipWithError("the page was not shown");
    std::error_code ec;
    fs::remove_all(dir, ec);
    state.counters["peak_MB"] = peak * 1.048576;  // MiB to MB (10^6 bytes)
    state.counters["peak_MiB"] = peak;
    state.counters["wall_ms"] = wall * 1000 / static_cast<double>(state.iterations());
}

int writePage(const std::string& name, double mib, const std::string& file) {
    for (const auto& shape : bench::pageShapes()) {
        if (name != shape.name) continue;
        std::ofstream out(file, std::ios::binary);
        out << shape.make(bytesOf(mib));
        std::cout << file << ": " << shape.name << " (" << shape.contentType << ")\n";
        return out ? 0 : 1;
    }
    for (const auto& shape : bench::pageShapes()) std::cout << shape.name << " (" << shape.contentType << ")\n";
    return name == "list" ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--write") {
        if (argc != 5) {
            std::cerr << "usage: webpage_memory_bench --write SHAPE|list MIB FILE\n";
            return 2;
        }
        return writePage(argv[2], std::atof(argv[3]), argv[4]);
    }
    for (auto* registered : bench::registerShapes("BM_OpenPage", kSizesMiB, BM_OpenPage)) registered->Iterations(1);
    return bench::runBenchmarks(argc, argv) ? 0 : 1;
}
