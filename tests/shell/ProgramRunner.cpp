/*
 * Starts the built program with posix_spawn, taking standard input from a file or a pipe and
 * sending standard output and error into scratch files in the temporary folder, then polls for its
 * end and reads those files back into a ProgramRun. runProgram writes the input to a scratch file
 * and hands it to runWithInputFile, which spawns, waits and removes its own scratch files;
 * runTesmora and runTesmoraReading take the same path. RunningTesmora keeps the child, the write
 * end of its input pipe and its two output files between calls; finish closes the pipe so the
 * child sees the end of its input, and the destructor finishes a child still running.
 */
#include "tests/shell/ProgramRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// The test process's own environment, which childEnvironment copies and filters.
extern char** environ;

namespace tesmora::test {

namespace fs = std::filesystem;

namespace {

// Binary mode keeps bytes such as PNG data unchanged.
std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The process id and the counter keep names apart, e.g. "tesmora-run-4242-3-out" for the third
// scratch file of process 4242.
fs::path scratchFile(const std::string& stem) {
    static std::atomic<int> counter{0};  // runs may start side by side
    return fs::temp_directory_path() /
           ("tesmora-run-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" + stem);
}

// TESMORA_HOME and TESMORA_CAMERA are always dropped, and so is every variable a change names;
// changes with a value are then appended, so a nullopt change only removes. E.g. {{"HOME",
// nullopt}} leaves HOME out entirely.
std::vector<std::string> childEnvironment(const EnvironmentChanges& changes) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string v = *e;
        if (v.rfind("TESMORA_HOME=", 0) == 0 || v.rfind("TESMORA_CAMERA=", 0) == 0) continue;
        bool changed = false;
        // Matching name plus "=" keeps a change to HOME from removing HOMEDIR.
        for (const auto& [name, value] : changes) changed = changed || v.rfind(name + "=", 0) == 0;
        if (!changed) env.push_back(v);
    }
    for (const auto& [name, value] : changes)
        if (value) env.push_back(name + "=" + *value);
    return env;
}

// Starts the program with stdin from stdinFd and stdout/stderr into the files.
pid_t spawn(const fs::path& program, const std::vector<std::string>& args, int stdinFd, const fs::path& out,
            const fs::path& err, const EnvironmentChanges& changes = {}) {
    // These actions run in the child before exec: stdin is duplicated from stdinFd, and stdout and
    // stderr are created or truncated with mode 0600.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<std::string> argStrings = {program.string()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv and envp point into argStrings and envStrings, which must outlive the posix_spawn call.
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto envStrings = childEnvironment(changes);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // On failure pid is -1, so callers skip waiting and the run keeps status -1.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the program's end: its exit status (-1 when killed or out of time), the signal that
// ended it, and the most memory it held.
void waitFor(pid_t pid, double timeoutSeconds, ProgramRun& run) {
    // Polls with WNOHANG every 10 ms so the deadline can be checked; wait4 also reports ru_maxrss.
    // On timeout the child is killed and reaped, status stays -1 and signal becomes SIGKILL.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        int status = 0;
        rusage usage{};
        pid_t r = ::wait4(pid, &status, WNOHANG, &usage);
        if (r == pid) {
            run.peakMemoryKb = usage.ru_maxrss;
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return;
        }
        // A wait4 error leaves run with its defaults.
        if (r < 0) return;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            run.signal = SIGKILL;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

// The fixtures folder's grandparent: "/src/tests/fixtures" gives "/src".
fs::path sourceDir() {
    return fs::path(TESMORA_FIXTURES).parent_path().parent_path();
}

fs::path examplesDir() {
    return sourceDir() / "examples";
}

// Finds the prompt line "> step\n", skips occurrence further matches, then cuts up to the next
// "\n> ". With "> show\nA\n> show\nB\n" and occurrence 1 the result is "> show\nB\n", the step
// line included.
std::string afterStep(const std::string& out, const std::string& step, int occurrence) {
    auto at = out.find("> " + step + "\n");
    for (int i = 0; i < occurrence && at != std::string::npos; ++i) at = out.find("> " + step + "\n", at + 1);
    if (at == std::string::npos) return "";
    const auto next = out.find("\n> ", at + 1);
    return out.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

std::string readWholeFile(const fs::path& file) {
    return readFile(file);
}

// A quote opens a field, a doubled quote inside adds one quote, a lone quote closes it; a comma
// ends a field and a newline ends a record. E.g. "\"a\"\"b\",\"c\"\n" gives {{"a\"b", "c"}}. Text
// after the last newline is dropped.
std::vector<std::vector<std::string>> csvRecords(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // The moved-from string is cleared so the next field starts empty.
            record.push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            record.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(record));
            record.clear();
        } else {
            field += c;
        }
    }
    return records;
}

ProgramRun runTesmora(const std::vector<std::string>& args, const std::string& input, double timeoutSeconds,
                      const EnvironmentChanges& environment) {
    return runProgram(TESMORA_BINARY, args, input, timeoutSeconds, environment);
}

namespace {

// The input is opened close-on-exec; the child still reads it through its duplicated stdin, and
// the parent closes its copy right after spawning. If the open fails, no child runs and out and
// err read as empty.
ProgramRun runWithInputFile(const fs::path& program, const std::vector<std::string>& args, const fs::path& in,
                            double timeoutSeconds, const EnvironmentChanges& environment) {
    const fs::path out = scratchFile("out"), err = scratchFile("err");
    ProgramRun run;
    int inFd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    pid_t pid = inFd >= 0 ? spawn(program, args, inFd, out, err, environment) : -1;
    if (inFd >= 0) ::close(inFd);
    if (pid > 0) waitFor(pid, timeoutSeconds, run);
    run.out = readFile(out);
    run.err = readFile(err);
    std::error_code ec;
    for (const auto& p : {out, err}) fs::remove(p, ec);
    return run;
}

}  // namespace

ProgramRun runProgram(const fs::path& program, const std::vector<std::string>& args, const std::string& input,
                      double timeoutSeconds, const EnvironmentChanges& environment) {
    const fs::path in = scratchFile("in");
    {
        // The scope closes the file so the child reads the whole input.
        std::ofstream f(in, std::ios::binary);
        f << input;
    }
    ProgramRun run = runWithInputFile(program, args, in, timeoutSeconds, environment);
    std::error_code ec;
    fs::remove(in, ec);
    return run;
}

ProgramRun runTesmoraReading(const fs::path& input, const std::vector<std::string>& args, double timeoutSeconds) {
    return runWithInputFile(TESMORA_BINARY, args, input, timeoutSeconds, {});
}

// Ignoring SIGPIPE makes a write to an ended child fail instead of killing the test. Both pipe
// ends are close-on-exec so the child holds no write end and sees end of input once finish closes
// it.
RunningTesmora::RunningTesmora(const std::vector<std::string>& args, const EnvironmentChanges& environment) {
    ::signal(SIGPIPE, SIG_IGN);  // the program may end before it read everything
    outFile_ = scratchFile("out");
    errFile_ = scratchFile("err");
    int fds[2];
    // Without a pipe nothing is started and started() returns false.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = spawn(TESMORA_BINARY, args, fds[0], outFile_, errFile_, environment);
    ::close(fds[0]);
    stdinFd_ = fds[1];
}

RunningTesmora::~RunningTesmora() {
    if (pid_ > 0) finish(5);
    std::error_code ec;
    fs::remove(outFile_, ec);
    fs::remove(errFile_, ec);
}

// Loops over partial writes and stops at the first error, such as a closed pipe.
void RunningTesmora::write(const std::string& text) {
    const char* p = text.data();
    std::size_t n = text.size();
    while (stdinFd_ >= 0 && n > 0) {
        ssize_t w = ::write(stdinFd_, p, n);
        if (w <= 0) break;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

std::string RunningTesmora::output() const {
    return readFile(outFile_);
}

bool RunningTesmora::waitForOutput(const std::string& text, double timeoutSeconds, bool errors) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // Rereads the whole file every 20 ms until the text appears.
    while (readFile(errors ? errFile_ : outFile_).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void RunningTesmora::signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
}

ProgramRun RunningTesmora::finish(double timeoutSeconds) {
    ProgramRun run;
    if (stdinFd_ >= 0) ::close(stdinFd_);
    stdinFd_ = -1;
    if (pid_ > 0) waitFor(pid_, timeoutSeconds, run);
    // Resetting pid_ keeps a later finish or the destructor from waiting again; the output files
    // stay until destruction.
    pid_ = -1;
    run.out = readFile(outFile_);
    run.err = readFile(errFile_);
    return run;
}

bool waitForFile(const fs::path& file, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    std::error_code ec;
    // An error from exists counts as the file not being there.
    while (!fs::exists(file, ec)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace tesmora::test
