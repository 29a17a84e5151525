// Output that cannot be written is a failure, as the core utilities treat it: a command whose
// standard output is a full device says so on standard error and exits non-zero.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/shell/ProgramRunner.h"
#include "tests/support/TestSupport.h"

namespace tesmora::test {
namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

TEST(OutputError, ACommandWhoseOutputCannotBeWrittenFails) {
    TempDir dir;
    const std::string data = (dir.path() / "data").string();
    const std::string photo = (examplesDir() / "qr-wifi.png").string();
    struct Case {
        std::vector<std::string> args;
        std::string input;
    };
    const Case cases[] = {
        {{"--help"}, ""},
        {{"--version"}, ""},
        {{"--data", data, "history"}, ""},
        {{"--data", data, "decode", photo}, ""},
        {{"--data", data, "decode", photo, photo}, ""},
        {{"--data", data, "shell"}, "show\nshow\nquit\n"},
        // Said once, by the export itself.
        {{"--data", data, "history", "--export", "csv", "-"}, ""},
        {{"--data", data, "history", "--export", "csv", "/dev/stdout"}, ""},
    };
    for (const auto& c : cases) {
        std::string command = "env -u TESMORA_HOME TESMORA_LOG=quiet " + quoted(TESMORA_BINARY);
        for (const auto& a : c.args) command += " " + quoted(a);
        const fs::path input = dir.path() / "input.txt";
        std::ofstream(input) << c.input;
        const fs::path errors = dir.path() / "errors.txt";
        command += " < " + quoted(input.string()) + " > /dev/full 2> " + quoted(errors.string()) + "; echo $?";
        auto run = runCommand(command);
        const std::string err = readWholeFile(errors);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(run.out, "1\n") << err;
        EXPECT_NE(err.find("tesmora: cannot write standard output: No space left on device"), std::string::npos) << err;
        EXPECT_EQ(countLines(err), 1) << err;
    }
}

}  // namespace
}  // namespace tesmora::test
