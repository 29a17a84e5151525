#pragma once
// Runs the built tesmora program as a user would: arguments, standard input, and what it
// printed and answered.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tesmora::test {

struct ProgramRun {
    int status = -1;  // exit status; -1 when it was killed or did not end in time
    int signal = 0;   // the signal that ended it (SIGKILL when it did not end in time)
    std::string out;
    std::string err;
    long peakMemoryKb = 0;  // the most memory it held at once (resident set), in KiB
};

// The number of line ends in a text.
inline int countLines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// What a `tesmora shell` run printed after the n-th (0-based) run of a step of its script, up to
// the next step ("" when the step was not run).
std::string afterStep(const std::string& out, const std::string& step, int occurrence = 0);

// The examples/ folder of the source tree.
std::filesystem::path examplesDir();
// The source tree's root.
std::filesystem::path sourceDir();

// A file's bytes ("" when it cannot be read).
std::string readWholeFile(const std::filesystem::path& file);
// The records of a CSV text whose fields are all between double quotes (a doubled quote inside
// stands for one, line ends inside are kept); each record ends with a line feed.
std::vector<std::vector<std::string>> csvRecords(const std::string& text);

// Changes to the environment the program is given: a variable set to a value, or removed
// (nullopt).
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs tesmora with the arguments and the standard input, waiting at most timeoutSeconds.
// TESMORA_HOME and TESMORA_CAMERA are not passed on; `environment` changes the rest.
ProgramRun runTesmora(const std::vector<std::string>& args, const std::string& input = "", double timeoutSeconds = 60,
                      const EnvironmentChanges& environment = {});
// The same with standard input read from a file (a folder, /proc/self/mem: what cannot be read).
ProgramRun runTesmoraReading(const std::filesystem::path& input, const std::vector<std::string>& args,
                             double timeoutSeconds = 60);
// The same with another program file (an installed copy of tesmora, say).
ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::string& input = "", double timeoutSeconds = 60,
                      const EnvironmentChanges& environment = {});

// A tesmora started in the background whose standard input the test writes step by step.
class RunningTesmora {
public:
    explicit RunningTesmora(const std::vector<std::string>& args, const EnvironmentChanges& environment = {});
    ~RunningTesmora();
    RunningTesmora(const RunningTesmora&) = delete;
    RunningTesmora& operator=(const RunningTesmora&) = delete;

    bool started() const { return pid_ > 0; }
    void write(const std::string& text);
    // What it printed on standard output so far.
    std::string output() const;
    // Waits (real time) until its output (standard error: `errors`) holds the text.
    bool waitForOutput(const std::string& text, double timeoutSeconds, bool errors = false);
    // Sends it a signal.
    void signal(int number);
    // Closes standard input and waits for the end.
    ProgramRun finish(double timeoutSeconds = 60);

private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    std::filesystem::path outFile_, errFile_;
};

// Waits (real time) until the file exists.
bool waitForFile(const std::filesystem::path& file, double timeoutSeconds);

}  // namespace tesmora::test
