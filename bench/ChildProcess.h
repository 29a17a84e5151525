#pragma once
// Runs a program as a bench's subject: its exit status, the CPU time it used (user and system),
// the wall time and its peak resident memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// The tesmora program built beside the bench (TESMORA_BINARY, defined for the benches that run it),
// or the one TESMORA_BENCH_BINARY names (an older build, to compare).
inline std::string tesmoraBinary() {
    if (const char* b = std::getenv("TESMORA_BENCH_BINARY"); b && *b) return b;
#ifdef TESMORA_BINARY
    return TESMORA_BINARY;
#else
    return "tesmora";
#endif
}

struct ChildOutcome {
    int status = -1;  // -1 when it did not start or did not exit
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double peakMiB = 0;  // the most memory it held at once
};

// Runs the program (found on PATH when the name has no slash) and waits; its standard output goes
// to `output` (a file) when given, else nowhere; its standard error nowhere.
inline ChildOutcome runChild(const std::vector<std::string>& args, const std::string& output = "/dev/null") {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    ChildOutcome out;
    out.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    out.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kibibytes on Linux
    return out;
}

}  // namespace bench
